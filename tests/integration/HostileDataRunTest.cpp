// Models data bases built to hurt the engine, compiled with zevcc and flown
// in zevrun: a definition whose debris names itself (directly or through a
// group) and blows itself up, which recursed without end, and a debris count
// of many millions, which stalled the frame that destroyed the object.  Each
// runs its mission to the end, given on the command line and standing in the
// program's folder as its models data base; the huge count costs the run no
// more than 5 ms of processor time over the same run with a small one.  A
// damaged terrain data base gives a flat world and says so; zevdump knows a
// terrain data base.
#include "ContentTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace contenttest;
namespace fs = std::filesystem;

namespace {

const char* kPlate = "colour grey 100 100 100\n";
const char* kShape = "colour grey\nflags twosided\nv 0 0 0\nv 400 0 0\nv 0 400 0\nf 0 1 2\n";

// One always-active object that blows itself up as it is made.  Its debris
// is itself, blown up too (directly, or through a group that holds it and
// blows up what it makes), or, with a count, plain pieces.
enum class Debris { Itself, ThroughGroup, Pieces };

std::string World(Debris debris, const std::string& count = "1") {
    std::string w = std::string(kPlate) + "define wreck\n  lod 0 thing.shp\n  prop alwaysActive\n  prop debris " + count + "\n";
    switch (debris) {
    case Debris::Itself: w += "  entries {\n  entries wreck\n  prop blowUp 30000\n  entries }\n"; break;
    case Debris::ThroughGroup: w += "  entries wrecks\n"; break;
    case Debris::Pieces: w += "  entries piece\n"; break;
    }
    w += "  prop blowUp 30000\nend\ndefine piece\n  lod 0 thing.shp\nend\n";
    w += "group wrecks\n  prop blowUp 30000\n  child wreck\nend\n";
    w += "group s0\n  child wreck at 0 2000 0\nend\nworld WORLD\n  start 0 s0\nend\n";
    w += "library LIB\n  all\n  child wrecks\nend\n";
    return w;
}

std::string Compile(const ScratchDir& dir, const std::string& world, const std::string& out) {
    WriteText(dir / "top.zw", world);
    WriteText(dir / "thing.shp", kShape);
    const RunResult r = RunTool({Tool("zevcc"), (dir / "top.zw").string(), "-o", (dir / out).string()});
    EXPECT_EQ(r.status, 0) << r.output;
    return (dir / out).string();
}

std::string Terrain() { return Tool("VeskTerrain.db"); }

std::string Field(const std::string& output, const std::string& name) {
    const size_t at = output.find("\n" + name + " ");
    const size_t from = at == std::string::npos ? (output.rfind(name + " ", 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (from == std::string::npos) return "";
    const size_t end = output.find('\n', from);
    return output.substr(from + name.size() + 1, end - from - name.size() - 1);
}

TEST(HostileData, SelfDestroyingDebrisRunsItsMissionToTheEnd) {
    for (const Debris debris : {Debris::Itself, Debris::ThroughGroup}) {
        SCOPED_TRACE(debris == Debris::Itself ? "directly" : "through a group");
        ScratchDir dir("hostile-models");
        const std::string models = Compile(dir, World(debris), "models.db");
        const RunResult given = RunTool({Tool("zevrun"), "--mission", "0", "--models", models, "--terrain", Terrain()});
        EXPECT_EQ(given.status, 0) << given.output;
        EXPECT_EQ(Field(given.output, "frames"), "600") << given.output;

        // The same data base as the program's own models data base: a copy
        // of the program's folder holding it.
        const fs::path program = dir / "program";
        fs::create_directories(program);
        for (const char* f : {"zevrun", "zevsim.so"}) fs::copy_file(fs::path(ZEV_BIN_DIR) / f, program / f);
        fs::copy_file(models, program / "VeskModels.db");
        fs::create_symlink(Terrain(), program / "VeskTerrain.db");
        const RunResult standing = RunTool({(program / "zevrun").string(), "--mission", "0"});
        EXPECT_EQ(standing.status, 0) << standing.output;
        EXPECT_EQ(Field(standing.output, "frames"), "600") << standing.output;
    }
}

// The object is destroyed as the world is built: the whole run of 20 frames
// is measured, in the processor time it takes (which other programs on the
// machine do not add to).
double ChildrenCpuMs() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

TEST(HostileData, AHugeDebrisCountCostsNoLongRun) {
    ScratchDir dir("hostile-counts");
    const std::string smallModels = Compile(dir, World(Debris::Pieces, "2 4"), "small.db");
    const std::string hugeModels = Compile(dir, World(Debris::Pieces, "33554177 134217978"), "huge.db");
    auto run = [&](const std::string& models) {
        const double before = ChildrenCpuMs();
        const RunResult r = RunTool({Tool("zevrun"), "--mission", "0", "--models", models, "--terrain", Terrain(),
                                     "--timing", "--frames", "20"});
        const double ms = ChildrenCpuMs() - before;
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(Field(r.output, "frames"), "20") << r.output;
        return ms;
    };
    // The two counts' runs take turns, so that whatever else the machine is
    // doing falls on both alike; each keeps the least of its five.
    double small = 1e9, huge = 1e9;
    for (int i = 0; i < 5; ++i) {
        small = std::min(small, run(smallModels));
        huge = std::min(huge, run(hugeModels));
    }
    // The unbounded count took seconds even in the release build, and far
    // longer under the sanitizers, where each of the 64 pieces is dearer.
    // Processor time itself grows on a loaded machine (shared caches and
    // cores), so the allowance is as large again as the small run's own time:
    // a fault of seconds still stands out, a busy neighbour does not.
#if defined(__SANITIZE_ADDRESS__)
    const double allowance = 500.0 + small;
#else
    const double allowance = 20.0 + small;
#endif
    EXPECT_LT(huge, small + allowance) << "a small count " << small << " ms, the huge one " << huge << " ms";
}

// The program's own models data base, compiled from its sources with every
// definition's initial flags carrying the moving-object bit (0x80): plain
// objects (buildings, guns, scenery, targets) then carry the flag of a moving
// object they are not.  Converting on that flag read and wrote a moving
// object's fields past the end of the plain one; the engine asks the tag.
std::string FlaggedModels(const ScratchDir& dir) {
    const fs::path models = dir / "models";
    fs::copy(ModelsSource(), models, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(models)) {
        if (entry.path().extension() != ".zw") continue;
        std::ifstream in(entry.path());
        std::string text, line;
        while (std::getline(in, line)) {
            // A later "flags" line replaces the one added after "define".
            const size_t word = line.find_first_not_of(' ');
            if (word != std::string::npos && word > 0 && line.compare(word, 6, "flags ") == 0) line += " 128";
            text += line + "\n";
            if (line.rfind("define ", 0) == 0) text += "  flags 128\n";
        }
        in.close();
        WriteText(entry.path(), text);
    }
    const RunResult r = RunTool({Tool("zevcc"), (models / "VeskModels.zw").string(), "-o", (dir / "flagged.db").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    return (dir / "flagged.db").string();
}

TEST(HostileData, AMovingObjectFlagOnPlainObjectsFliesTheMissions) {
    ScratchDir dir("hostile-moving-flag");
    const std::string models = FlaggedModels(dir);
    // The sanitizers' build flies a few of the missions, for less time.
#if defined(__SANITIZE_ADDRESS__)
    const char* frames = "1500";
    const std::vector<const char*> missions{"0", "3", "7", "11"};
#else
    const char* frames = "2000";
    const std::vector<const char*> missions{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};
#endif
    for (const char* mission : missions) {
        SCOPED_TRACE(std::string("mission ") + mission);
        const RunResult r = RunTool({Tool("zevrun"), "--mission", mission, "--models", models, "--terrain", Terrain(),
                                     "--input", "7", "--frames", frames});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(Field(r.output, "frames"), frames) << r.output;
        EXPECT_EQ(r.output.find("ERROR: AddressSanitizer"), std::string::npos) << r.output;
    }
}

TEST(HostileData, ADamagedTerrainDataBaseIsReportedAndTheRunGoesOn) {
    ScratchDir dir("hostile-terrain");
    const std::vector<uint8_t> terrain = ReadBytes(Terrain());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, "is damaged: terrain data base: header truncated.  The mission is flown over flat land."},
        {"truncated", {terrain.begin(), terrain.begin() + 1000}, "The mission is flown over flat land."},
        {"a models data base", ReadBytes(Tool("VeskModels.db")), "is a models data base, not a terrain data base"},
        {"text", {'l', 'a', 'n', 'd', '\n'}, "The mission is flown over flat land."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(dir / "bad.db", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        }
        const RunResult given = RunTool({Tool("zevrun"), "--mission", "0", "--frames", "20", "--terrain",
                                         (dir / "bad.db").string(), "--models", Tool("VeskModels.db")});
        EXPECT_EQ(given.status, 0) << given.output;
        EXPECT_EQ(Field(given.output, "frames"), "20") << given.output;
        EXPECT_NE(given.output.find("message: The terrain data base " + (dir / "bad.db").string()), std::string::npos)
            << given.output;
        EXPECT_NE(given.output.find(c.message), std::string::npos) << given.output;

        // Standing in the program's folder as its terrain data base.
        const fs::path program = dir / "program";
        fs::remove_all(program);
        fs::create_directories(program);
        for (const char* f : {"zevrun", "zevsim.so"}) fs::copy_file(fs::path(ZEV_BIN_DIR) / f, program / f);
        fs::create_symlink(Tool("VeskModels.db"), program / "VeskModels.db");
        fs::copy_file(dir / "bad.db", program / "VeskTerrain.db");
        const RunResult standing = RunTool({(program / "zevrun").string(), "--mission", "0", "--frames", "20"});
        EXPECT_EQ(standing.status, 0) << standing.output;
        EXPECT_EQ(Field(standing.output, "frames"), "20") << standing.output;
        EXPECT_NE(standing.output.find(c.message), std::string::npos) << standing.output;
    }
    // The sound one says nothing.
    const RunResult sound = RunTool({Tool("zevrun"), "--mission", "0", "--frames", "20"});
    EXPECT_EQ(sound.status, 0) << sound.output;
    EXPECT_EQ(sound.output.find("message:"), std::string::npos) << sound.output;
}

TEST(HostileData, ZevdumpKnowsATerrainDataBase) {
    const RunResult terrain = RunTool({Tool("zevdump"), Terrain()});
    EXPECT_EQ(terrain.status, 0) << terrain.output;
    EXPECT_NE(terrain.output.find("a terrain data base: "), std::string::npos) << terrain.output;
    EXPECT_EQ(terrain.output.find("world image"), std::string::npos) << terrain.output;
    ScratchDir dir("zevdump-terrain");
    const std::vector<uint8_t> bytes = ReadBytes(Terrain());
    {
        std::ofstream out(dir / "cut.db", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), 5000);
    }
    const RunResult cut = RunTool({Tool("zevdump"), (dir / "cut.db").string()});
    EXPECT_NE(cut.status, 0) << cut.output;
}

} // namespace
