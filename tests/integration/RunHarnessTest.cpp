// The run harness (tools/zevrun) drives missions through the program's own
// engine session against the stand-in engine that runs missions: results
// and frame checksums, recordings played back frame for frame, damaged
// recordings, the real engine library, and a run in an SDL window; and the
// training mission on the real engine and data bases: the world seen through
// the player's view, its screenshot headless and in a window, and timing
// runs with and without drawing; and a crash on land in mission 1, which
// burns on the ground and does not splash.
#include "support/TempDir.h"

#include "formats/ByteIo.h"
#include "formats/Recording.h"
#include "frontend/host/RecordingArchive.h"
#include "platform/display/Png.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/wait.h>

using testsupport::TempDir;

namespace {

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Outcome {
    int status = -1;
    std::string out, err;
    // "key value" lines of the report.
    std::map<std::string, std::string> report;
    std::string operator[](const std::string& key) const {
        auto it = report.find(key);
        return it == report.end() ? std::string() : it->second;
    }
};

class RunHarnessTest : public ::testing::Test {
protected:
    RunHarnessTest() {
        formats::ByteWriter w;
        w.u32(0); w.u32(0); w.u16(4); w.u32(20); w.u16(1); w.u32(24);
        w.string(std::string("\0ab\0", 4));
        w.zeros(6);
        testsupport::WriteBytes(dir / "models.db", w.data());
        // A sound terrain data base: a damaged one is reported in a message.
        std::filesystem::create_symlink(std::string(ZEV_BIN_DIR) + "/VeskTrainingTerrain.db", dir / "terrain.db");
    }

    // zevrun with the stand-in engine and the small data bases, plus `args`.
    Outcome Run(const std::string& args, const std::string& prefix = "", bool fakeEngine = true) {
        std::string base = " --models " + Quote(dir / "models.db") + " --terrain " + Quote(dir / "terrain.db");
        if (fakeEngine) base += " --engine " + Quote(std::string(ZEV_BUILD_DIR) + "/fixtures/fake_engine_run.so");
        return RunZevrun(base + " " + args, prefix);
    }
    // zevrun on the real engine with the data bases it finds beside itself.
    Outcome RunReal(const std::string& args, const std::string& prefix = "") { return RunZevrun(" " + args, prefix); }

    Outcome RunZevrun(const std::string& args, const std::string& prefix) {
        const std::string out = dir / "out.txt", err = dir / "err.txt";
        std::string cmd = prefix + " env ZEVVESK_REGISTRY=" + Quote(dir / "registry") + " " +
                          Quote(std::string(ZEV_BIN_DIR) + "/zevrun");
        cmd += args + " >" + Quote(out) + " 2>" + Quote(err);
        Outcome o;
        const int status = std::system(cmd.c_str());
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = testsupport::ReadText(out);
        o.err = testsupport::ReadText(err);
        std::istringstream lines(o.out);
        for (std::string key, value; lines >> key >> value;) o.report[key] = value;
        return o;
    }
    std::vector<std::string> ChecksumLines(const std::string& file) {
        std::vector<std::string> lines;
        std::istringstream in(testsupport::ReadText(file));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static bool Clean(const Outcome& o) {
        return o.err.find("runtime error") == std::string::npos && o.err.find("Sanitizer") == std::string::npos;
    }

    TempDir dir;
};

// A screenshot read back: 0xRRGGBB pixels.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;

    static Picture Read(const std::string& file) {
        Picture p;
        if (plat::ReadPngArgb(file, p.width, p.height, p.rgb))
            for (uint32_t& c : p.rgb) c &= 0xFFFFFF;
        return p;
    }
    // Sky above (its commonest colour bluer than red), something else below
    // (the ground or the runway).
    bool SkyAboveGroundBelow() const {
        const uint32_t sky = Commonest(0, height / 4), ground = Commonest(height * 3 / 4, height);
        return (sky & 0xFF) > (sky >> 16) && ground != sky;
    }
    uint32_t At(int32_t x, int32_t y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
    size_t Colours() const { return std::set<uint32_t>(rgb.begin(), rgb.end()).size(); }
    // The commonest colour of rows [top, bottom).
    uint32_t Commonest(int32_t top, int32_t bottom) const {
        std::map<uint32_t, int> count;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = 0; x < width; ++x) ++count[At(x, y)];
        uint32_t best = 0;
        int most = -1;
        for (const auto& [c, n] : count)
            if (n > most) best = c, most = n;
        return best;
    }
};

TEST_F(RunHarnessTest, ReportsTheMissionResultAndAChecksumOfTheLastFrame) {
    struct Case {
        const char* args;
        const char* frames;
        const char* result;
    } cases[] = {
        {"--mission 3 --frames 50", "50", "success"},           // the stand-in decides at frame 30
        {"--mission 9 --frames 50", "50", "undecided"},         // ... and here at 90
        {"--mission 2 --until-result", "20", "success"},
        {"--mission 1 --until-result --frames 5", "5", "undecided"},
    };
    std::map<std::string, std::string> checksums;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome o = Run(c.args);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o["frames"], c.frames);
        EXPECT_EQ(o["result"], c.result);
        EXPECT_EQ(o["checksum"].size(), 8u);
        EXPECT_NE(o["checksum"], "00000000");
        checksums[c.args] = o["checksum"];
        EXPECT_TRUE(Clean(o)) << o.err;
    }
    // Headless runs are on the virtual clock: the same run gives the same frame.
    EXPECT_EQ(Run("--mission 3 --frames 50")["checksum"], checksums["--mission 3 --frames 50"]);
    EXPECT_NE(Run("--mission 3 --frames 49")["checksum"], checksums["--mission 3 --frames 50"]);
    const Outcome failure = Run("--mission 3 --frames 50", "ZEV_FAKE_ENGINE=failure=1");
    EXPECT_EQ(failure["result"], "failure");
}

TEST_F(RunHarnessTest, ARecordingPlaysBackWithTheSameChecksumAtEveryFrame) {
    const std::string rec = dir / "run.rec";
    const Outcome recorded = Run("--mission 3 --frames 200 --input 11 --record " + Quote(rec) + " --checksums " +
                                 Quote(dir / "recorded.txt"));
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    // Live input during a playback is not looked at.
    const Outcome played =
        Run("--mission 3 --input 12 --play " + Quote(rec) + " --checksums " + Quote(dir / "played.txt"));
    ASSERT_EQ(played.status, 0) << played.err;
    const auto a = ChecksumLines(dir / "recorded.txt"), b = ChecksumLines(dir / "played.txt");
    ASSERT_EQ(a.size(), 200u);
    // The playback runs to the recorded run's last frame.
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], a[i]) << "frame " << i + 1;
    EXPECT_EQ(played["result"], "success");
    // Another input gives other frames.
    const Outcome other = Run("--mission 3 --frames 200 --input 13");
    EXPECT_NE(other["checksum"], recorded["checksum"]);
}

// A recording says which mission it is through the note beside it: played
// back without --mission it runs as the mission it was made of (the stand-in
// engine decides mission N at frame 10 N), and without the note it is refused.
TEST_F(RunHarnessTest, APlaybackRunsAsTheMissionItWasRecordedFrom) {
    const std::string rec = dir / "mission2.rec";
    const Outcome recorded = Run("--mission 2 --frames 40 --input 4 --record " + Quote(rec));
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(recorded["result"], "success");
    const std::string note = testsupport::ReadText(rec + ".mission");
    EXPECT_EQ(note.rfind("mission 2\npair main\nrecording ", 0), 0u) << note;

    const Outcome played = Run("--play " + Quote(rec));
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played["frames"], "40");
    EXPECT_EQ(played["result"], "success");
    EXPECT_EQ(played["checksum"], recorded["checksum"]);
    // --mission still says otherwise when given.
    EXPECT_EQ(Run("--mission 18 --play " + Quote(rec))["result"], "undecided");

    std::remove((rec + ".mission").c_str());
    const Outcome unnamed = Run("--play " + Quote(rec));
    EXPECT_EQ(unnamed.status, 2);
    EXPECT_NE(unnamed.err.find("give --mission"), std::string::npos) << unnamed.err;
    EXPECT_EQ(unnamed["frames"], "");
}

// The note and the recording are replaced together when the run ends: a run
// killed before keeps the old pair, a save that fails (a file-size limit)
// keeps it too and ends with a failing status, and a note that does not
// belong to its recording is refused.
TEST_F(RunHarnessTest, TheNoteAndTheRecordingAreReplacedTogether) {
    const std::string rec = dir / "flight.rec";
    ASSERT_EQ(Run("--mission 2 --frames 40 --input 4 --record " + Quote(rec)).status, 0);
    const std::string oldRec = testsupport::ReadText(rec), oldNote = testsupport::ReadText(rec + ".mission");
    auto unchanged = [&](const char* what) {
        EXPECT_EQ(testsupport::ReadText(rec), oldRec) << what;
        EXPECT_EQ(testsupport::ReadText(rec + ".mission"), oldNote) << what;
        const Outcome played = Run("--play " + Quote(rec));
        EXPECT_EQ(played.status, 0) << what << ": " << played.err;
        EXPECT_EQ(played["result"], "success") << what;
        EXPECT_EQ(played["frames"], "40") << what;
    };

    // Killed while it runs (on the real clock, a long run).
    const std::string zevrun = Quote(std::string(ZEV_BIN_DIR) + "/zevrun");
    const std::string killed = "env ZEVVESK_REGISTRY=" + Quote(dir / "registry") + " " + zevrun + " --models " +
                               Quote(dir / "models.db") + " --terrain " + Quote(dir / "terrain.db") + " --engine " +
                               Quote(std::string(ZEV_BUILD_DIR) + "/fixtures/fake_engine_run.so") +
                               " --mission 3 --frames 100000000 --timing --no-render --input 9 --record " + Quote(rec) +
                               " >/dev/null 2>&1 & pid=$!; sleep 0.5; kill -9 $pid; wait $pid";
    ASSERT_NE(std::system(killed.c_str()), -1);
    unchanged("killed");

    // A save beyond the file-size limit (512-byte blocks) fails.
    const Outcome limited = Run("--mission 3 --frames 3000 --input 9 --record " + Quote(rec), "ulimit -f 1;");
    EXPECT_EQ(limited.status, 1) << limited.err;
    EXPECT_NE(limited.err.find("could not be saved"), std::string::npos) << limited.err;
    unchanged("over the file-size limit");

    // A recording replaced without its note.
    const std::string other = dir / "other.rec";
    ASSERT_EQ(Run("--mission 3 --frames 30 --input 5 --record " + Quote(other)).status, 0);
    std::filesystem::copy_file(other, rec, std::filesystem::copy_options::overwrite_existing);
    const Outcome mismatched = Run("--play " + Quote(rec));
    EXPECT_EQ(mismatched.status, 2);
    EXPECT_NE(mismatched.err.find("belongs to another recording"), std::string::npos) << mismatched.err;
    EXPECT_EQ(mismatched["frames"], "");
}

// zevrun's messages from the program's code it runs carry its own name.
TEST_F(RunHarnessTest, ItsMessagesSayZevrun) {
    std::filesystem::create_directories(dir / "registry");  // a settings file that cannot be read
    const Outcome o = Run("--mission 2 --frames 5");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("zevrun: cannot read " + (dir / "registry")), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("zevvesk:"), std::string::npos) << o.err;
}

// A note that cannot be read is named with its fault, never as missing.
TEST_F(RunHarnessTest, AnUnreadableNoteIsNamedWithItsFault) {
    const std::string rec = dir / "noted.rec";
    ASSERT_EQ(Run("--mission 2 --frames 20 --input 4 --record " + Quote(rec)).status, 0);
    struct Case {
        const char* what;
        std::string note;
        const char* fault;  // empty: played
    };
    const Case cases[] = {
        {"a negative mission", "mission -1\npair main\n", "not a number from 0 to 65535"},
        {"a hexadecimal mission", "mission 0x12\n", "not a number from 0 to 65535"},
        {"a bad load-out", "mission 2\nloadout 1 2 3\n", "the load-out is not 11 store types"},
        {"a store type past a byte", "mission 2\nloadout 0 0 0 256 0 0 0 0 0 0 0 2000\n",
         "the load-out is not 11 store types"},
        {"an unknown pair", "mission 2\npair moon\n", "the pair is training, main or net"},
        {"an empty note", "", "names no mission"},
        {"a binary note", std::string("\x01\x02\0mission\xff\n", 13), "not text"},
        {"CR LF line ends", "mission 2\r\npair main\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(rec + ".mission", std::ios::binary | std::ios::trunc) << c.note;
        const Outcome o = Run("--play " + Quote(rec));
        if (!*c.fault) {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o["result"], "success");
            continue;
        }
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(c.fault), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(rec + ".mission"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("(no "), std::string::npos) << "reported as missing: " << o.err;
    }
}

TEST_F(RunHarnessTest, ADamagedRecordingEndsThePlaybackCleanly) {
    auto header = [](uint32_t word, uint8_t kind) {
        formats::ByteWriter w;
        w.u32(word);
        w.u32(777);
        w.u8(kind);
        return w;
    };
    auto entry = [](formats::ByteWriter& w, uint32_t frame, uint8_t fill) {
        w.u32(frame);
        for (int i = 0; i < 12; ++i) w.u8(uint8_t(i == 0 ? 0 : fill));
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int status;          // 0: played until it stopped; 1: never started
        uint32_t maxFrames;  // at most this many frames were shown
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}, 1, 0});
    cases.push_back({"not a recording", header(0x00000001, 1).data(), 1, 0});
    cases.push_back({"unknown input kind", header(0x01000000, 9).data(), 1, 0});
    {
        formats::ByteWriter w = header(0x01000000, 1);
        entry(w, 1, 5);
        entry(w, 2, 6);
        w.u32(3);
        w.u8(1);  // an entry cut short
        cases.push_back({"cut inside an entry", w.data(), 0, 3});
    }
    {
        formats::ByteWriter w = header(0x01000000, 2);
        entry(w, 5, 5);
        entry(w, 4, 6);  // frames must rise
        entry(w, 9, 7);
        w.u32(0);
        cases.push_back({"frames going back", w.data(), 0, 6});
    }
    {
        formats::ByteWriter w = header(0x01000000, 1);
        entry(w, 1, 5);
        entry(w, 0xFFFFFFFF, 9);  // far beyond any run
        cases.push_back({"a frame never reached", w.data(), 0, 30});
    }
    {
        formats::ByteWriter w = header(0x01000000, 1);
        for (int i = 0; i < 300; ++i) w.u8(uint8_t(i * 37 + 11));
        cases.push_back({"noise after the header", w.data(), 0, 600});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / "damaged.rec";
        testsupport::WriteBytes(file, c.bytes);
        const Outcome o = Run("--mission 3 --frames 30 --play " + Quote(file));
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_TRUE(Clean(o)) << o.err;
        if (c.status == 0) {
            EXPECT_LE(std::stoul(o["frames"]), c.maxFrames);
        }
        // No message box for a file that is not a recording.
        EXPECT_EQ(o.err.find("message:"), std::string::npos) << o.err;
    }
}

TEST_F(RunHarnessTest, TheRealEngineLibraryIsLoadedAndAFailedStartIsReported) {
    const Outcome o = Run("--mission 3 --frames 5", "", false);
    // Whatever the engine makes of these small data bases, a run that does
    // not start says why in the program's message box.
    if (o.status == 1) {
        EXPECT_NE(o.err.find("message: "), std::string::npos) << o.err;
    } else {
        EXPECT_EQ(o.status, 0) << o.err;
    }
    EXPECT_TRUE(Clean(o)) << o.err;
}

TEST_F(RunHarnessTest, InAnSdlWindowARecordingPlaysBackAsHeadless) {
    std::string prefix;
    if (!std::getenv("DISPLAY")) {
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no X display and no xvfb-run";
        prefix = "xvfb-run -a -s '-screen 0 1024x768x24'";
    }
    const std::string rec = dir / "window.rec";
    const Outcome recorded = Run("--mission 3 --frames 40 --input 5 --record " + Quote(rec) + " --checksums " +
                                 Quote(dir / "headless.txt"));
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    // The X libraries keep a few blocks to the end of the process, which a
    // sanitizer build would call leaks; the headless runs check our own.
    const Outcome shown = Run("--window --play " + Quote(rec) + " --checksums " + Quote(dir / "window.txt"),
                              prefix + " env SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0");
    if (shown.status == 1 && shown.err.find("SDL") != std::string::npos) GTEST_SKIP() << shown.err;
    ASSERT_EQ(shown.status, 0) << shown.err;
    const auto a = ChecksumLines(dir / "headless.txt"), b = ChecksumLines(dir / "window.txt");
    ASSERT_GE(b.size(), 30u);
    for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], a[i]) << "frame " << i + 1;
}

// The training mission on the real engine: the player looks from the
// cockpit of the start's aircraft (the first object of the map report) from
// the first frame, so the frame shows the world; a view of an object the
// engine does not know leaves the player there, and --view of the aircraft
// puts a tracking camera behind it.
TEST_F(RunHarnessTest, TheTrainingMissionShowsTheWorldThroughThePlayersView) {
    const std::string shot = dir / "training.png";
    const Outcome o = RunReal("--mission 18 --frames 40 --screenshot " + Quote(shot));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(Clean(o)) << o.err;
    EXPECT_EQ(o["frames"], "40");
    EXPECT_NE(o["view"], "0");
    const Picture p = Picture::Read(shot);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    EXPECT_GE(p.Colours(), 3u);
    EXPECT_TRUE(p.SkyAboveGroundBelow()) << std::hex << p.Commonest(0, 120) << " " << p.Commonest(360, 480);
    // The same run draws the same frame.
    EXPECT_EQ(RunReal("--mission 18 --frames 40")["checksum"], o["checksum"]);

    const Outcome unknown = RunReal("--mission 18 --frames 40 --view 999999 --screenshot " + Quote(dir / "none.png"));
    ASSERT_EQ(unknown.status, 0) << unknown.err;
    EXPECT_EQ(unknown["view"], "0");
    EXPECT_EQ(unknown["checksum"], o["checksum"]) << "still the cockpit";
    // The aircraft named by its id: the tracking camera's outside picture.
    const std::string outside = dir / "outside.png";
    const Outcome tracked = RunReal("--mission 18 --frames 40 --view " + o["view"] + " --screenshot " + Quote(outside));
    EXPECT_EQ(tracked["view"], o["view"]);
    EXPECT_NE(tracked["checksum"], o["checksum"]);
    EXPECT_TRUE(Picture::Read(outside).SkyAboveGroundBelow());
}

// With --graphics the engine gets the Graphics preferences' defaults, as the
// program hands them over from a fresh registry: the same start is drawn
// with its clouds and haze, and the same every time; without it nothing of
// the picture changes.
TEST_F(RunHarnessTest, TheGraphicsDefaultsDrawTheSameStartWithCloudsAndHaze) {
    const std::string plain = dir / "plain.png", dressed = dir / "dressed.png";
    const Outcome without = RunReal("--mission 18 --frames 40 --screenshot " + Quote(plain));
    const Outcome with = RunReal("--mission 18 --frames 40 --graphics --screenshot " + Quote(dressed));
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_TRUE(Clean(with)) << with.err;
    EXPECT_EQ(with["frames"], "40");
    EXPECT_NE(with["checksum"], without["checksum"]);
    EXPECT_EQ(RunReal("--mission 18 --frames 40 --graphics")["checksum"], with["checksum"]);
    const Picture a = Picture::Read(plain), b = Picture::Read(dressed);
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    EXPECT_TRUE(b.SkyAboveGroundBelow());
    size_t changed = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) changed += a.rgb[i] != b.rgb[i];
    EXPECT_GT(changed, a.rgb.size() / 100) << "the haze reaches the far ground";
}

// Mission 1's crash off the runway: the player takes off, pulls up, rolls
// right, and pushes the stick forward into the grass beside the airfield
// (frame 1290 or so), where no runway or other large object lies under the
// point of impact.  The ground there is the terrain's: the wreck burns on
// it, and no water splash (whose wake is a flat cyan disc filling the
// cockpit's view) comes up out of the grass.
TEST_F(RunHarnessTest, ACrashOnLandInMissionOneBurnsAndDoesNotSplash) {
    const std::string script = dir / "crash.txt";
    const std::string text = "1 down =\n2 up =\n200 down =\n260 up =\n510 down kp2\n516 up kp2\n"
                             "700 down kp6\n715 up kp6\n1100 down kp8\n1140 up kp8\n";
    testsupport::WriteBytes(script, std::vector<uint8_t>(text.begin(), text.end()));
    const auto cyan = [](uint32_t c) { return (c >> 16) <= 0x40 && ((c >> 8) & 0xFF) >= 0xC0 && (c & 0xFF) >= 0xC0; };
    const auto fire = [](uint32_t c) { return (c >> 16) >= 0xE0 && ((c >> 8) & 0xFF) >= 0x80 && (c & 0xFF) <= 0x40; };
    struct Moment {
        int frames;
        bool burning;  // the fire of the impact in view
    };
    for (const Moment m : {Moment{1292, true}, Moment{1340, false}}) {
        SCOPED_TRACE("frame " + std::to_string(m.frames));
        const std::string shot = dir / ("crash-" + std::to_string(m.frames) + ".png");
        const Outcome o = RunReal("--mission 1 --pair main --device 2 --loadout default --frames " +
                                  std::to_string(m.frames) + " --script " + Quote(script) + " --screenshot " + Quote(shot));
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(Clean(o)) << o.err;
        EXPECT_EQ(o["result"], "failure") << "crashed";
        const Picture p = Picture::Read(shot);
        ASSERT_EQ(p.width, 640);
        ASSERT_EQ(p.height, 480);
        const auto cyanPixels = std::count_if(p.rgb.begin(), p.rgb.end(), cyan);
        const auto firePixels = std::count_if(p.rgb.begin(), p.rgb.end(), fire);
        EXPECT_LT(cyanPixels, 640 * 480 / 100) << "a splash on land";
        if (m.burning) {
            EXPECT_GE(firePixels, 640 * 480 / 100) << "the wreck burns";
        }
        // The grass fills the view: green above red and blue.
        const uint32_t ground = p.Commonest(0, 480);
        EXPECT_GT((ground >> 8) & 0xFF, ground >> 16) << std::hex << ground;
        EXPECT_GT((ground >> 8) & 0xFF, ground & 0xFF) << std::hex << ground;
    }
}

// --markers lists the map's markers as the run ended, the player's aircraft
// among them where the report puts it; without it there is no such line.
TEST_F(RunHarnessTest, TheMarkersReportListsThePlayersAircraft) {
    const Outcome o = RunReal("--mission 6 --frames 20 --markers");
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream lines(o.out);
    std::string line;
    int players = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("marker ", 0) != 0) continue;
        std::istringstream w(line.substr(7));
        std::string id, label, side, x, y, z, heading, knots;
        ASSERT_TRUE(bool(w >> id >> label >> side >> x >> y >> z >> heading >> knots)) << line;
        if (label != "zev") continue;
        ++players;
        EXPECT_EQ(id, o["view"]);
        EXPECT_EQ(side, "1");
        EXPECT_EQ(x, o["position-x"]);
        EXPECT_EQ(z, o["position-z"]);
        EXPECT_EQ(knots, o["speed-knots"]);
    }
    EXPECT_EQ(players, 1) << o.out;
    EXPECT_EQ(RunReal("--mission 6 --frames 20").out.find("marker "), std::string::npos);
}

// A network arena flown alone: the player's aircraft is made three quarters
// of a second in, at a start point, and the report names it (the map shows
// it) with where it stands: on the ground at one of the pads (80 units, a
// tenth of a foot each, up) or in the air at an air start (20000 or 24000
// up), inside the arena.
TEST_F(RunHarnessTest, ANetworkArenaFlownAloneReportsThePlayersAircraft) {
    const Outcome o = RunReal("--mission 14 --pair net --frames 60");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(Clean(o)) << o.err;
    EXPECT_NE(o["view"], "0");
    ASSERT_FALSE(o["altitude-ft"].empty()) << o.out;
    const int feet = std::stoi(o["altitude-ft"]);
    EXPECT_TRUE(feet < 20 || (feet > 1900 && feet < 2500)) << feet;
    EXPECT_LT(std::abs(std::stoi(o["position-x"]) - 3168000), 844800 / 2);  // 84480 ft in tenths
    EXPECT_LT(std::abs(std::stoi(o["position-z"]) - 3168000), 844800 / 2);  // 84480 ft in tenths
}

// Timing runs on the real clock report frames per second with drawing and
// without; a recording plays back headless in either way to the same end.
TEST_F(RunHarnessTest, TimingRunsReportFramesPerSecondWithAndWithoutDrawing) {
    const std::string rec = dir / "timing.rec";
    const Outcome recorded = RunReal("--mission 18 --frames 60 --input 3 --record " + Quote(rec));
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    for (const char* mode : {"", "--no-render"}) {
        SCOPED_TRACE(mode);
        const Outcome o = RunReal(std::string("--timing --play ") + Quote(rec) + " " + mode);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(Clean(o)) << o.err;
        EXPECT_EQ(o["frames"], "60");
        EXPECT_EQ(o["result"], recorded["result"]);
        EXPECT_GT(std::stod(o["frames-per-second"]), 0.0);
        // A frame without drawing may take less than the 0.1 microseconds shown.
        EXPECT_GE(std::stod(o["ms-per-frame"]), 0.0);
    }
    // Nothing is shown without drawing, so there is no picture to save.
    const Outcome blind = RunReal("--mission 18 --frames 5 --no-render --screenshot " + Quote(dir / "blind.png"));
    EXPECT_EQ(blind.status, 1);
    EXPECT_NE(blind.err.find("no picture saved"), std::string::npos) << blind.err;
    EXPECT_EQ(blind["frames"], "5");
}

// In an SDL window under X the training mission shows the same world: the
// window's pixels read back from the renderer are the headless frame's.
TEST_F(RunHarnessTest, InAnSdlWindowTheTrainingMissionShowsTheWorld) {
    std::string prefix;
    if (!std::getenv("DISPLAY")) {
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no X display and no xvfb-run";
        prefix = "xvfb-run -a -s '-screen 0 1280x1024x24'";
    }
    const std::string headless = dir / "headless.png", window = dir / "window.png";
    const Outcome expected = RunReal("--mission 18 --frames 30 --screenshot " + Quote(headless));
    ASSERT_EQ(expected.status, 0) << expected.err;
    const Outcome shown = RunReal("--window --mission 18 --frames 30 --screenshot " + Quote(window),
                                  prefix + " env SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0");
    if (shown.status == 1 && shown.err.find("SDL") != std::string::npos) GTEST_SKIP() << shown.err;
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown["checksum"], expected["checksum"]);
    const Picture a = Picture::Read(headless), b = Picture::Read(window);
    ASSERT_EQ(b.width, 640);
    ASSERT_EQ(b.height, 480);
    EXPECT_GE(b.Colours(), 3u);
    EXPECT_TRUE(b.SkyAboveGroundBelow()) << std::hex << b.Commonest(0, 120) << " " << b.Commonest(360, 480);
    EXPECT_TRUE(a.rgb == b.rgb) << "the window's pixels differ from the frame's";
}

// A scripted recording flies the training mission's Zev: '=' starts the
// engines and then opens the throttle, the keypad's 2 pulls the stick back.
// Played twice it gives the same frames; against the same recording with the
// engines left at idle the frames agree until the throttle opens, then the
// aircraft has rolled away from where the other still stands.
TEST_F(RunHarnessTest, AScriptedFlightOfTheTrainingZevPlaysBackFrameForFrame) {
    struct Press {
        uint32_t down, up;
        uint8_t key;
    };
    const auto write = [&](const std::string& path, const std::vector<Press>& presses, uint32_t last) {
        auto archive = vesk::CRecordingArchive::CreateRecording(path);
        ASSERT_NE(archive, nullptr);
        archive->WriteHeader(0x5EED0018u, uint8_t(formats::RecordingInputKind::Keyboard));
        zabi::InputRecord r{};
        for (const Press& p : presses) {
            r.keyCode = p.key;
            r.keyDown = 1;
            archive->WriteEntry(p.down, r);
            r.keyDown = 0;
            archive->WriteEntry(p.up, r);
        }
        r.keyCode = 0;
        archive->WriteEntry(last, r);
        ASSERT_TRUE(archive->Finish());
    };
    constexpr uint8_t kEquals = 0xBB, kNumpad2 = 0x62;
    constexpr uint32_t kThrottle = 300, kLast = 2200;
    const std::string flown = dir / "flown.rec", idle = dir / "idle.rec";
    write(flown, {{1, 2, kEquals}, {kThrottle, kThrottle + 60, kEquals}, {1900, 1905, kNumpad2}}, kLast);
    write(idle, {{1, 2, kEquals}, {kThrottle, kThrottle + 60, 'Q'}, {1900, 1905, 'Q'}}, kLast);

    std::vector<std::string> runs[3];
    const std::string files[3] = {flown, flown, idle};
    for (int i = 0; i < 3; ++i) {
        const std::string sums = dir / ("sums" + std::to_string(i) + ".txt");
        const Outcome o = RunReal("--mission 18 --play " + Quote(files[i]) + " --checksums " + Quote(sums));
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(Clean(o)) << o.err;
        EXPECT_EQ(o["frames"], std::to_string(kLast));
        runs[i] = ChecksumLines(sums);
        ASSERT_EQ(runs[i].size(), kLast);
    }
    for (size_t f = 0; f < kLast; ++f) ASSERT_EQ(runs[1][f], runs[0][f]) << "frame " << f + 1;
    for (size_t f = 0; f < kThrottle; ++f) ASSERT_EQ(runs[2][f], runs[0][f]) << "frame " << f + 1;
    size_t differing = 0;
    for (size_t f = kThrottle; f < kLast; ++f) differing += runs[2][f] != runs[0][f] ? 1 : 0;
    EXPECT_GT(differing, (kLast - kThrottle) * 9 / 10);

    // Live random input recorded and played back gives the same frames too.
    const std::string rec = dir / "random.rec";
    const Outcome recorded = RunReal("--mission 18 --frames 400 --input 21 --record " + Quote(rec) + " --checksums " +
                                     Quote(dir / "recorded.txt"));
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const Outcome played = RunReal("--play " + Quote(rec) + " --checksums " + Quote(dir / "played.txt"));
    ASSERT_EQ(played.status, 0) << played.err;
    const auto a = ChecksumLines(dir / "recorded.txt"), b = ChecksumLines(dir / "played.txt");
    ASSERT_EQ(a.size(), 400u);
    ASSERT_EQ(b.size(), a.size());
    for (size_t f = 0; f < b.size(); ++f) ASSERT_EQ(b[f], a[f]) << "frame " << f + 1;
}

// The player's views in the training mission, each from a scripted
// recording played back: the key presses (frame down, frame up, key) and
// the frame whose picture is kept.  The flight opens the throttle at frame
// 300 and pulls the stick back at 1900, as the scripted flight above.
struct ViewPress {
    uint32_t down, up;
    uint8_t key;
    uint8_t buttons = 0;
};
struct ViewShot {
    const char* name;
    std::vector<ViewPress> presses;
    uint32_t frames;
    int mission = 18;
};

std::vector<ViewPress> Flight(std::vector<ViewPress> more) {
    constexpr uint8_t kEquals = 0xBB, kNumpad2 = 0x62;
    std::vector<ViewPress> p = {{1, 2, kEquals}, {300, 360, kEquals}, {1900, 1905, kNumpad2}};
    p.insert(p.end(), more.begin(), more.end());
    return p;
}

void WriteViewRecording(const std::string& path, std::vector<ViewPress> presses, uint32_t last) {
    std::sort(presses.begin(), presses.end(), [](const ViewPress& a, const ViewPress& b) { return a.down < b.down; });
    auto archive = vesk::CRecordingArchive::CreateRecording(path);
    ASSERT_NE(archive, nullptr);
    archive->WriteHeader(0x5EED0018u, uint8_t(formats::RecordingInputKind::Keyboard));
    zabi::InputRecord r{};
    for (const ViewPress& p : presses) {
        r.keyCode = p.key;
        r.buttons = p.buttons;
        r.keyDown = 1;
        archive->WriteEntry(p.down, r);
        r.keyDown = 0;
        archive->WriteEntry(p.up, r);
    }
    r = zabi::InputRecord{};
    archive->WriteEntry(last, r);
    ASSERT_TRUE(archive->Finish());
}

std::vector<ViewPress> Climb(std::vector<ViewPress> more) {
    constexpr uint8_t kNumpad2 = 0x62;
    more.push_back({70, 74, kNumpad2});
    return more;
}

// The clock goes on half an hour for each 'N': mission 19's start at 7:30
// becomes dusk at 19:30 after twenty-four.
std::vector<ViewPress> ToDusk(uint32_t from) {
    std::vector<ViewPress> p;
    for (uint32_t i = 0; i < 24; ++i) p.push_back({from + 2 * i, from + 2 * i + 1, 'N'});
    return p;
}

// Nine half hours on: mission 19's 7:30 becomes noon.
std::vector<ViewPress> ToNoon(uint32_t from) {
    std::vector<ViewPress> p;
    for (uint32_t i = 0; i < 9; ++i) p.push_back({from + 2 * i, from + 2 * i + 1, 'N'});
    return p;
}

const ViewShot kViewShots[] = {
    {"cockpit_runway_noon", {}, 40},
    // Mission 19 in level flight at noon: the full panel with every gauge,
    // the HUD on by the delivery selector's first step ('0': navigation).
    {"cockpit_level_noon", [] {
         std::vector<ViewPress> p = ToNoon(10);
         p.push_back({40, 41, '0'});
         return p;
     }(), 60, 19},
    // "2": the panel view, the lower panel's instruments at noon.
    {"cockpit_lowered_noon", [] {
         std::vector<ViewPress> p = ToNoon(10);
         p.push_back({30, 31, '2'});
         return p;
     }(), 60, 19},
    // Mission 19 starts in the air: the stick comes back for a climb.
    {"cockpit_climb_dusk", Climb([] {
         std::vector<ViewPress> p = ToDusk(10);
         p.push_back({80, 81, '0'});
         return p;
     }()), 160, 19},
    // Half a quarter turn round to the left side, 10 degrees above.
    {"outside_orbit", {{2, 3, '3'}, {5, 6, 0x27}}, 60},
    // The tower camera over the tower's roof on the aircraft rolling for
    // take-off far down the runway.
    // "4": the nearest friendly aircraft, the Zev parked at mission 19's
    // base, with the player's own (in the air, far off) beyond it.
    {"target_parked", {{2, 3, '4'}}, 40, 19},
    {"tower_takeoff", Flight({{1700, 1701, '6'}, }), 1880},
};

// Each view at 640 x 480 and 1024 x 768 matches its golden image (write
// them with ZEV_UPDATE_GOLDEN=1).
TEST_F(RunHarnessTest, ThePlayersViewsMatchTheirGoldens) {
    const bool update = std::getenv("ZEV_UPDATE_GOLDEN") != nullptr;
    for (const ViewShot& v : kViewShots) {
        for (int mode : {1, 2}) {
            const std::string size = mode == 1 ? "640x480" : "1024x768";
            const std::string name = std::string("view_") + v.name + "_" + size + ".png";
            SCOPED_TRACE(name);
            const std::string rec = dir / (std::string(v.name) + ".rec"), shot = dir / name;
            WriteViewRecording(rec, v.presses, v.frames + 10);
            const Outcome o = RunReal("--mission " + std::to_string(v.mission) + " --video-mode " + std::to_string(mode) + " --frames " +
                                      std::to_string(v.frames) + " --play " + Quote(rec) + " --screenshot " + Quote(shot));
            ASSERT_EQ(o.status, 0) << o.err;
            const Picture got = Picture::Read(shot);
            ASSERT_EQ(got.width, mode == 1 ? 640 : 1024);
            EXPECT_GE(got.Colours(), 3u);
            const std::string golden = std::string(ZEV_SOURCE_DIR) + "/tests/golden/" + name;
            if (update) {
                std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
                continue;
            }
            const Picture want = Picture::Read(golden);
            ASSERT_EQ(want.width, got.width) << "no golden " << golden;
            EXPECT_TRUE(want.rgb == got.rgb) << "differs from " << golden;
        }
    }
}

// A recording that switches views (cockpit, panel view, outside, tower,
// free look, back) plays back frame for frame, and its frames part from a
// run without the switches at the first one.
TEST_F(RunHarnessTest, ARecordingThatSwitchesViewsPlaysBackFrameForFrame) {
    constexpr uint32_t kLast = 400, kFirstSwitch = 50;
    const std::vector<ViewPress> switches = {{kFirstSwitch, 51, '2'}, {90, 91, '3'}, {130, 131, 0x27},
                                             {170, 171, '6'},         {210, 211, 0x28}, {250, 251, '6'},
                                             {290, 291, 0x25},        {330, 331, '1'}};
    const std::string with = dir / "switching.rec", without = dir / "still.rec";
    WriteViewRecording(with, switches, kLast);
    WriteViewRecording(without, {}, kLast);
    std::vector<std::string> runs[3];
    const std::string files[3] = {with, with, without};
    for (int i = 0; i < 3; ++i) {
        const std::string sums = dir / ("views" + std::to_string(i) + ".txt");
        const Outcome o = RunReal("--mission 18 --play " + Quote(files[i]) + " --checksums " + Quote(sums));
        ASSERT_EQ(o.status, 0) << o.err;
        runs[i] = ChecksumLines(sums);
        ASSERT_EQ(runs[i].size(), kLast);
    }
    for (size_t f = 0; f < kLast; ++f) ASSERT_EQ(runs[1][f], runs[0][f]) << "frame " << f + 1;
    for (size_t f = 0; f < kFirstSwitch - 1; ++f) ASSERT_EQ(runs[2][f], runs[0][f]) << "frame " << f + 1;
    // Each view between the switches shows its own picture.
    std::set<std::string> seen;
    for (uint32_t f : {70u, 110u, 150u, 190u, 230u, 270u, 310u}) seen.insert(runs[0][f]);
    EXPECT_EQ(seen.size(), 7u);
}

} // namespace
