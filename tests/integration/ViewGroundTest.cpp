// The ground in the player's views at every single-player mission's start:
// zevrun (real engine, headless) switches to a view, and the picture is
// checked against the horizon the camera's pose implies.  The rows under
// that horizon must show the ground (no sky-coloured row), the rows well
// above it the sky.  The pose comes from the geometry the views are built
// on: the outside view looks 10 degrees down, the tower camera looks from
// 540 over the base's tower (2500 east of the base's origin) at the
// player's aircraft, whose place zevrun reports.
#include "support/TempDir.h"

#include "engine/cockpit/PanelLayout.h"
#include "platform/display/Png.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using testsupport::TempDir;

struct Report {
    int status = -1;
    std::map<std::string, std::string> values;
    std::string err;
    double Number(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? NAN : std::atof(it->second.c_str());
    }
};

Report Zevrun(const TempDir& dir, const std::string& args) {
    const std::string out = dir / "out.txt", err = dir / "err.txt";
    const std::string cmd = "env ZEVVESK_REGISTRY='" + std::string(dir / "registry") + "' '" +
                            std::string(ZEV_BIN_DIR) + "/zevrun' " + args + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(cmd.c_str());
    Report r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(testsupport::ReadText(out));
    for (std::string key, value; lines >> key >> value;) r.values[key] = value;
    r.err = testsupport::ReadText(err);
    return r;
}

struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF; }
    // The share of row y's pixels in the colour c.
    double Share(int y, uint32_t c) const {
        int n = 0;
        for (int x = 0; x < width; ++x) n += At(x, y) == c ? 1 : 0;
        return double(n) / width;
    }
};

// The engine's focal length in pixels for a full-screen pane `width` wide
// (its projection scale), and the row of the horizon of level ground seen
// by a camera pitched `pitch` radians (negative: looking down).
double HorizonRow(int width, int height, double pitch) {
    const int focal = (width * 4824 / 4096) & ~3;
    return height / 2.0 + focal * std::tan(pitch);
}

struct MissionStart {
    int mission;
    double baseX, baseZ;  // the home base's origin
};

// Every single-player mission; the homebase stands at the world's origin
// except in mission 19.
const MissionStart kStarts[] = {
    {0, 0, 0},  {1, 0, 0},  {2, 0, 0},  {3, 0, 0},  {4, 0, 0},  {5, 0, 0},  {6, 0, 0},  {7, 0, 0},
    {8, 0, 0},  {9, 0, 0},  {10, 0, 0}, {11, 0, 0}, {18, 0, 0}, {19, 618444, -319796}, {20, 0, 0},
    {21, 0, 0},
};

// Rows more than `below` under the horizon show no sky colour (the ground,
// the runway and what stands on them); rows more than `above` over it are
// mostly sky (the hills reach up into a band above the horizon).
void ExpectGroundUnder(const Shot& s, double horizon, int below, int above, const std::string& what) {
    SCOPED_TRACE(what + ", horizon at row " + std::to_string(horizon));
    const uint32_t sky = s.At(s.width / 2, 0);
    int skyRows = 0, firstSkyRow = -1;
    for (int y = std::max(0, int(std::ceil(horizon)) + below); y < s.height; ++y) {
        if (s.Share(y, sky) > 0.02) {
            ++skyRows;
            if (firstSkyRow < 0) firstSkyRow = y;
        }
    }
    EXPECT_EQ(skyRows, 0) << "sky colour under the horizon from row " << firstSkyRow;
    for (int y = 0; y < int(horizon) - above; ++y)
        ASSERT_GT(s.Share(y, sky), 0.8) << "row " << y << " above the horizon is not sky";
}

class ViewGroundTest : public ::testing::Test {
protected:
    Shot Take(int mission, char key, int mode, Report* report) {
        return Take(mission, std::string("2 down ") + key + "\n3 up " + key + "\n", mode, report);
    }
    // The picture after a script of key presses ("FRAME down|up KEY" lines).
    Shot Take(int mission, const std::string& presses, int mode, Report* report, int frames = 20,
              const std::string& pair = "") {
        const std::string script = dir / "view.txt", shot = dir / "view.png";
        testsupport::WriteText(script, presses.empty() ? std::string("1 up 0x30\n") : presses);
        *report = Zevrun(dir, "--mission " + std::to_string(mission) + (pair.empty() ? "" : " --pair " + pair) +
                                  " --device 2 --video-mode " +
                                  std::to_string(mode) + " --frames " + std::to_string(frames) + " --script '" + script + "' --screenshot '" +
                                  shot + "'");
        Shot s;
        plat::ReadPngArgb(shot, s.width, s.height, s.rgb);
        return s;
    }
    TempDir dir;
};

TEST_F(ViewGroundTest, TheOutsideViewShowsTheGroundUnderItsHorizonInEveryMission) {
    for (const MissionStart& m : kStarts) {
        for (int mode : {1, 2}) {
            Report r;
            const Shot s = Take(m.mission, '3', mode, &r);
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(s.width, mode == 1 ? 640 : 1024);
            // 10 degrees down; from 2500 units the eye's height over the
            // ground moves the horizon of the far ground by less than a row.
            const double horizon = HorizonRow(s.width, s.height, -10.0 * M_PI / 180.0);
            ExpectGroundUnder(s, horizon, 4, 40, "mission " + std::to_string(m.mission) + " outside, mode " +
                                                     std::to_string(mode));
        }
    }
}

TEST_F(ViewGroundTest, TheTowerViewLooksFromOverTheTowerAtTheAircraftInEveryMission) {
    for (const MissionStart& m : kStarts) {
        for (int mode : {1, 2}) {
            Report r;
            const Shot s = Take(m.mission, '6', mode, &r);
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(s.width, mode == 1 ? 640 : 1024);
            const double x = r.Number("position-x"), z = r.Number("position-z");
            const double y = r.Number("altitude-ft") * 10.0;  // a tenth of a foot a unit
            ASSERT_FALSE(std::isnan(x) || std::isnan(z) || std::isnan(y));
            const double dx = x - (m.baseX + 2500), dz = z - m.baseZ;
            const double pitch = std::atan2(y - 540.0, std::hypot(dx, dz));
            const double horizon = HorizonRow(s.width, s.height, pitch);
            ExpectGroundUnder(s, horizon, 4, 40, "mission " + std::to_string(m.mission) + " tower, mode " +
                                                     std::to_string(mode));
        }
    }
}

// Presses of `key` (a script key name), one every fourth frame from `frame`.
std::string Presses(const std::string& key, int count, int frame) {
    std::string out;
    for (int i = 0; i < count; ++i, frame += 4)
        out += std::to_string(frame) + " down " + key + "\n" + std::to_string(frame + 1) + " up " + key + "\n";
    return out;
}

// The forward cockpit view is the same picture however it was reached: the
// first view of the run, the view the "1" key gives (once, and again, and
// back from the panel view and the outside view), and the head turned back
// ahead (Up then Down, four steps left then four right).  The interior's
// struts were drawn black in the first view: they kept the colours of the
// lights they were made under, before the first relight.  The panel's mask
// lay 134 rows under the picture (about the screen's centre, not the raised
// projection centre): the scene drew over the canopy's posts above it, and
// what it left there depended on the views seen before.
TEST_F(ViewGroundTest, TheForwardViewIsTheSamePictureHoweverItWasReached) {
    const std::string ways[] = {"",
                                Presses("1", 1, 10),
                                Presses("1", 2, 10),
                                Presses("2", 1, 10) + Presses("1", 1, 30),
                                Presses("3", 1, 10) + Presses("1", 1, 30),
                                Presses("0x26", 1, 10) + Presses("0x28", 1, 30),
                                Presses("0x25", 4, 10) + Presses("0x27", 4, 30)};
    for (int mission : {18, 19}) {
        Shot first;
        for (const std::string& way : ways) {
            // In the air (mission 19) only the "1" key's ways so far: after
            // the panel view or a head turn the panel's averaging gauges
            // start again and the scenery's small objects differ.
            if (mission == 19 && &way - ways > 2)
                break;
            SCOPED_TRACE("mission " + std::to_string(mission) + ", keys: " + way);
            Report r;
            const Shot s = Take(mission, way, 1, &r, 90);
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(s.width, 640);
            if (first.rgb.empty()) {
                first = s;
                continue;
            }
            int differing = 0;
            for (size_t i = 0; i < s.rgb.size(); ++i) differing += (s.rgb[i] & 0xFFFFFF) != (first.rgb[i] & 0xFFFFFF);
            EXPECT_EQ(differing, 0);
        }
    }
}

// The canopy's side posts are the panel picture's alone: one colour from
// the bow to the coaming, inside each post's dark edge, in the network
// arenas (14 to 16, the interior in its network colours) and in the
// single-player missions.  The mask lay under the picture's rows, so the
// scene was drawn over the posts' upper part and left the pixels of earlier
// frames there (the network arenas showed bright noise on the left post).
TEST_F(ViewGroundTest, TheCanopyPostsShowOnlyTheirPictureInEveryArena) {
    namespace layout = sim::panel_layout;
    struct Run {
        int mission;
        const char* pair;
    };
    for (const Run run : {Run{14, "net"}, Run{15, "net"}, Run{16, "net"}, Run{0, ""}, Run{18, ""}}) {
        for (int mode : {1, 2}) {
            SCOPED_TRACE("mission " + std::to_string(run.mission) + ", mode " + std::to_string(mode));
            Report r;
            const Shot s = Take(run.mission, "", mode, &r, 30, run.pair);
            ASSERT_EQ(r.status, 0) << r.err;
            const int cls = mode == 1 ? 0 : 2;
            ASSERT_EQ(s.width, layout::kScreenW[cls]);
            const uint32_t post = s.At(0, layout::kPanelTop[cls] / 2);
            int noise = 0, firstRow = -1;
            for (int y = layout::Scaled(cls, layout::kBowHeight); y < layout::kPanelTop[cls]; ++y) {
                const int edge = layout::PostEdge(cls, y);
                for (int x = 0; x < edge - 1; ++x) {
                    const bool off = s.At(x, y) != post || s.At(s.width - 1 - x, y) != post;
                    noise += off ? 1 : 0;
                    if (off && firstRow < 0)
                        firstRow = y;
                }
            }
            EXPECT_EQ(noise, 0) << "from row " << firstRow;
        }
    }
}

} // namespace
