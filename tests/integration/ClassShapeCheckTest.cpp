// The compiler refuses a definition whose shape is too small for its class
// (the classes read those points and faces without checking), naming the
// class and the least it needs; and a spillway chaining more sheets than it
// animates.
#include "ContentTools.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace contenttest;

namespace {

std::string World(const std::string& cls, const std::string& flags = "") {
    return "colour grey 100 100 100\ndefine thing\n" + flags + "  lod 0 thing.shp\n  entries " + cls +
           "\nend\ngroup s0\n  child thing\nend\nworld WORLD\n  start 0 s0\nend\nlibrary LIB\n  all\nend\n";
}

std::string Spillway(int sheets) {
    std::string s = "colour grey\npart 1\nv -1500 800 0\nv 1500 800 0\nv 1500 0 0\nv -1500 0 0\nf 0 1 2 3\npart 0\n";
    for (int i = 0; i < sheets; ++i) {
        const int x = -1450 + i * 80, b = 4 + 4 * i;
        s += "v " + std::to_string(x) + " 800 0\nv " + std::to_string(x + 30) + " 770 0\nv " + std::to_string(x) +
             " 740 0\nv " + std::to_string(x - 30) + " 770 0\n";
        s += "decal " + std::to_string(b) + " " + std::to_string(b + 1) + " " + std::to_string(b + 2) + " " +
             std::to_string(b + 3) + "\n";
    }
    return s;
}

TEST(ClassShapeCheck, ShapesTooSmallForTheirClassAreRefused) {
    struct Case {
        const char* what;
        std::string world;
        std::string shape;
        const char* message;  // empty: accepted
    };
    const std::string triangle = "colour grey\nflags twosided\nv 0 0 0\nv 100 0 0\nv 0 100 0\nf 0 1 2\n";
    const Case cases[] = {
        {"a spout of three points", World("CSpout"), triangle, "class CSpout needs a shape of at least 4 points"},
        {"a spout of four points", World("CSpout"),
         "colour grey\nflags twosided\nv 0 0 0\nv 100 0 0\nv 0 100 0\nv 0 0 100\nf 0 1 2\nf 0 2 3\n", ""},
        {"a crater without a face", World("CCrater"), "v 0 0 0\nv 100 0 0\nv 0 100 0\n",
         "class CCrater needs a shape of at least 1 faces"},
        {"a wake of one triangle", World("CSpoutWake"), triangle, ""},
        {"a spillway of 33 sheets", World("CSpillway", "  flags host\n"), Spillway(33),
         "class CSpillway animates at most 32 sheets"},
        {"a spillway of 32 sheets", World("CSpillway", "  flags host\n"), Spillway(32), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("zevcc-class-shapes");
        WriteText(dir / "top.zw", c.world);
        WriteText(dir / "thing.shp", c.shape);
        const RunResult r = RunTool({Tool("zevcc"), (dir / "top.zw").string(), "-o", (dir / "out.db").string()});
        if (*c.message) {
            EXPECT_NE(r.status, 0) << "accepted";
            EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
            // At the lod line: the third of the definition, the fourth after a flags line.
            const std::string lodLine = c.world.find("flags") == std::string::npos ? "top.zw:3:" : "top.zw:4:";
            EXPECT_NE(r.output.find(lodLine), std::string::npos) << r.output;
        } else {
            EXPECT_EQ(r.status, 0) << r.output;
        }
    }
}

} // namespace
