// The models data bases the build makes: read back through the validating
// reader, checked for what the engine looks up and what the missions'
// objective rules count, compiled again to the same bytes, and dumped.
#include "ContentTools.h"
#include "formats/WorldImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <sstream>

using namespace formats;
using namespace contenttest;

namespace {

// One built file and the missions that are read from it. Starts are found by their place among
// WORLD's children, so a file also holds starts below `first`: VeskNetModels has 18 of them, of
// which only 14 to 17 are checked.
struct DataBase {
    const char* name;
    int first, last;        // the mission numbers its starts serve
    const char* zevClass;   // class of the definition "zev"
};

// The tests below recognise the network data base by `first == 14`. If its range changes, the
// checks for the meteor and for the start points must change with it, or they apply to the wrong
// file.
const DataBase kDataBases[] = {
    {"VeskModels", 0, 11, "Zev"},
    {"VeskNetModels", 14, 17, "NetZev"},
    {"VeskTrainingModels", 18, 21, "Zev"},
};

// ASSERT_ cannot be used in a function that returns a value, so a missing file is only recorded as
// a failure here and the empty bytes still go on to the parser.
WorldImage Load(const DataBase& db) {
    const std::vector<uint8_t> bytes = ReadBytes(std::string(ZEV_BIN_DIR) + "/" + db.name + ".db");
    EXPECT_FALSE(bytes.empty()) << db.name << ".db was not built";
    return ParseWorldImage(bytes);
}

std::string Text(const WorldImage& t, uint16_t atom) { return std::string(t.text(atom)); }

// The engine's mission number of a start: the first run of digits in its
// name, or none.
std::optional<int> MissionNumberOf(const std::string& name) {
    // The cast to unsigned char is needed because isdigit is undefined for negative values, which
    // a plain char may hold.
    size_t i = 0;
    while (i < name.size() && !std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    // No digits gives nullopt and not 0, so that an unnumbered start cannot pass for mission 0.
    if (i == name.size()) return std::nullopt;
    // Digits after the first run are ignored: "a17b2" goes 0, 1, 17 and stops at the b.
    int n = 0;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) n = n * 10 + (name[i++] - '0');
    return n;
}

// The first library definition of that name, as the engine's lookup finds it.
const WorldNode* FindDefinition(const WorldImage& t, const std::string& name) {
    // Stays null when the name is absent, which callers must check before using the result. The
    // pointer leads into the image's own nodes, so the image has to outlive it.
    const WorldNode* found = nullptr;
    WalkWorldImage(t, t.library(), kLibraryFirstId, [&](const WalkStep& s) {
        const WorldNode& n = t.nodes[s.node];
        // Groups are passed over even when they bear the name, since only a definition has the
        // class and shapes the callers look at.
        if (!n.isGroup() && t.text(n.name) == name) {
            found = &n;
            return false;
        }
        return true;
    });
    return found;
}

// The class is the keyword of the first property, so the order of a definition's properties
// matters. A definition without properties has the class "".
std::string ClassOf(const WorldImage& t, const WorldNode& n) {
    return n.properties.empty() ? "" : Text(t, n.properties[0].keyword);
}

// An object of a start, with the property lists that apply to it in the
// order the engine applies them (its definition's, then the enclosing
// groups' from the innermost out).
struct Placed {
    // Both members point into the WorldImage and own nothing, so a Placed is valid only while that
    // image lives unchanged.
    const WorldNode* definition;
    std::vector<const std::vector<Property>*> lists;
};

std::vector<Placed> ObjectsOf(const WorldImage& t, uint32_t start) {
    std::vector<Placed> out;
    WalkWorldImage(t, start, 2, [&](const WalkStep& s) {
        const WorldNode& n = t.nodes[s.node];
        if (n.isGroup()) return true;
        Placed p{&n, {&n.properties}};
        // The path ends with the object itself, whose list is already in front, so the loop starts
        // one before it and goes outwards. For a path of three nodes k takes the values 1 and 0:
        // the inner group, then the outer. Testing before decrementing keeps the unsigned index
        // from wrapping inside the loop.
        for (size_t k = s.path.size() - 1; k-- > 0;) p.lists.push_back(&t.nodes[s.path[k]].properties);
        out.push_back(p);
        return true;
    });
    return out;
}

// True when the keyword stands anywhere in the object's own list or in that of an enclosing group,
// so a group can give a property such as "alwaysActive" to everything in it.
bool Has(const WorldImage& t, const Placed& p, const std::string& keyword) {
    for (const auto* list : p.lists)
        for (const Property& e : *list)
            if (Text(t, e.keyword) == keyword) return true;
    return false;
}

// The tag that "chit" or "token" entries give this object ("" when none):
// the keyword, then an entry naming the tag, then one naming the definition.
std::string TagOf(const WorldImage& t, const Placed& p, const std::string& keyword) {
    // Lists run from the definition outwards and each match overwrites the last, so the outermost
    // group that names this definition decides the tag.
    std::string tag;
    const std::string self = Text(t, p.definition->name);
    for (const auto* list : p.lists)
        for (size_t i = 0; i + 2 < list->size(); ++i) {
            // For an object named "tank", the list token, tok1, truck, token, tok2, tank gives
            // tok2: the first three entries name another definition, the next three name this one.
            if (Text(t, (*list)[i].keyword) != keyword) continue;
            if (Text(t, (*list)[i + 2].keyword) == self) tag = Text(t, (*list)[i + 1].keyword);
            // Together with the loop's own step this moves on three entries. Without it a tag or
            // name spelt like the keyword would be read as the start of another triple.
            i += 2; // the tag and the name are consumed
        }
    return tag;
}

// The last "side" entry with a value wins, so an enclosing group overrides the definition. Only
// the low four bits are the side: a value of 0x21 gives 1. Without an entry the side is 0.
int SideOf(const WorldImage& t, const Placed& p) {
    int side = 0;
    for (const auto* list : p.lists)
        for (const Property& e : *list)
            if (Text(t, e.keyword) == "side" && !e.values.empty()) side = int(e.values[0] & 15);
    return side;
}

TEST(ModelsDataBases, HoldWhatTheEngineLooksUp) {
    for (const DataBase& db : kDataBases) {
        SCOPED_TRACE(db.name);
        const WorldImage t = Load(db);
        ASSERT_GE(t.nodes[t.root].children.size(), 2u);
        EXPECT_EQ(t.text(t.nodes[t.world()].name), "WORLD");
        const auto& starts = t.nodes[t.world()].children;
        // Starts count from 0, hence last + 1. This is an ASSERT because the loop below indexes
        // the starts up to `last`.
        ASSERT_EQ(starts.size(), size_t(db.last + 1)) << "one start for every number up to the last served";
        for (int m = db.first; m <= db.last; ++m)
            EXPECT_EQ(MissionNumberOf(Text(t, t.nodes[starts[size_t(m)].node].name)), m) << "start " << m;

        struct Needed {
            std::string name, cls;
        };
        // An empty class means that any class will do and only the definition's presence is
        // required.
        std::vector<Needed> needed{{"SKY", ""}, {"terhex", "CTerrain"}, {"zev", db.zevClass}, {"LOSpulse", "CPulse"},
                                   {"tracer", "CTracer"}, {"cloud1", ""}, {"cloud2", ""}, {"cloud3", ""},
                                   {"zevng", ""}, {"zevlg", ""}, {"zevrg", ""}, {"powerplant", "CBig"}};
        for (const char* s : {"wave", "pine1", "dune1", "cactus", "yucca", "treetop"}) needed.push_back({s, ""});
        for (int i = 1; i <= 4; ++i) needed.push_back({"GROUND" + std::to_string(i), "CBigSkip"});
        // The star names have two digits, from STARS00 to STARS19, so numbers below 10 need the
        // extra zero.
        for (int i = 0; i < 20; ++i) needed.push_back({(i < 10 ? "STARS0" : "STARS") + std::to_string(i), ""});
        // The comma joins both push_backs into the one statement the `if` governs, so both names
        // are asked for in the network data base only.
        if (db.first == 14) needed.push_back({"metor", "Meteor"}), needed.push_back({"ASTER00", ""});
        for (const Needed& n : needed) {
            const WorldNode* d = FindDefinition(t, n.name);
            ASSERT_NE(d, nullptr) << n.name << " is missing from the library";
            if (!n.cls.empty()) {

                EXPECT_EQ(ClassOf(t, *d), n.cls) << n.name;
            }
            // A negative shape index means no shape. These two definitions are exempt, all others
            // must have something to draw at the first level.
            if (n.name != "terhex" && n.name != "LOSpulse") {
                EXPECT_GE(d->shapes[0], 0) << n.name << " has no shape";
            }
        }

        // The colours the scenario asks for by name, with the values it asks
        // for, so that it finds the stored entries the sky and ground use.
        struct Named {
            const char* name;
            uint8_t r, g, b, flag;
        };
        const Named named[] = {{"mgColor", 0, 0, 0, 0}, {"altColor", 255, 184, 105, 1}, {"sun", 0, 0, 0, 1},
                               {"sky1", 0, 0, 0, 3},    {"sky2", 0, 0, 0, 3},          {"sky3", 0, 0, 0, 3},
                               {"ground1", 0, 0, 0, 0}, {"ground4", 0, 0, 0, 0},       {"night", 0, 19, 34, 3},
                               {"overcast", 0, 0, 0, 3}, {"overcast", 10, 10, 10, 3}};
        for (const Named& c : named) {
            const auto atom = t.findAtom(c.name);
            ASSERT_TRUE(atom) << c.name;
            // The name's atom is part of the entry looked for, so the same red, green and blue
            // under another name do not count. "overcast" is listed twice with different values,
            // and each row is looked up on its own.
            const ColourEntry want{c.r, c.g, c.b, c.flag, *atom};
            EXPECT_NE(std::find(t.colours.begin(), t.colours.end(), want), t.colours.end()) << "colour " << c.name;
        }
        // Every face colour of a shape is a stored colour.
        for (const Shape& s : t.shapes)
            for (const Face& f : s.faces) EXPECT_LT(f.colour, t.colours.size());
    }
}

// The player's aircraft's companions that its code finds by name: the shadow,
// the four damaged airframes with the control surfaces each keeps (face part
// types) and their broken wing tips where the wing-tip contact points move,
// their shadows (flat) and debris, and the cockpit interior in the four
// camouflage greens that a network game recolours.
TEST(ModelsDataBases, HoldThePlayersAircraftsDefinitionSet) {
    // The damaged rows form two pairs: zevlw~ and zevrr~ keep parts 12 and 14 and have the left
    // tip at -211, while zevrw~ and zevlr~ keep 11 and 13 and have the right tip at 234. A null
    // debris means that none is looked for.
    struct Airframe {
        const char* name;
        std::set<int> parts;  // part types of the detailed level's faces
        int leftTip, rightTip;  // x of the wing tips, world units
        const char *shadow, *debris;
    };
    // 8 elevators, 9 rudders, 11/13 and 12/14 the left and right aileron halves.
    const Airframe airframes[] = {
        {"zev", {0, 5, 8, 9, 11, 12, 13, 14}, -285, 285, "zevSH", nullptr},
        {"zevlw~", {0, 5, 8, 9, 12, 14}, -211, 285, "zevSHlw", "zevlwDe"},
        {"zevrw~", {0, 5, 8, 9, 11, 13}, -285, 234, "zevSHrw", "zevrwDe"},
        {"zevlr~", {0, 5, 8, 9, 11, 13}, -285, 234, "zevSHlr", "zevlrDe"},
        {"zevrr~", {0, 5, 8, 9, 12, 14}, -211, 285, "zevSHrr", "zevrrDe"},
    };
    for (const DataBase& db : kDataBases) {
        SCOPED_TRACE(db.name);
        const WorldImage t = Load(db);
        for (const Airframe& a : airframes) {
            SCOPED_TRACE(a.name);
            const WorldNode* d = FindDefinition(t, a.name);
            ASSERT_NE(d, nullptr);
            ASSERT_GE(d->shapes[0], 0);
            ASSERT_GE(d->shapes[1], 0) << "a distant level";
            const Shape& s = t.shapes[size_t(d->shapes[0])];
            std::set<int> parts;
            // Starting from 0 suits an airframe that spans x = 0. Only vertices that a face uses
            // are measured, so a stray vertex cannot move a tip.
            int lo = 0, hi = 0;
            for (const Face& f : s.faces) {
                // The part type is what lies above the low four bits of `surface`: 0xB3 gives 11,
                // a left aileron half.
                parts.insert(f.surface >> 4);
                for (int16_t i : f.indices) {
                    lo = std::min(lo, int(s.vertices[size_t(i)].x));
                    hi = std::max(hi, int(s.vertices[size_t(i)].x));
                }
            }
            // The sets must be equal, so a surface that should be gone fails the test just as a
            // missing one does.
            EXPECT_EQ(parts, a.parts);
            // Vertices are stored scaled up by a power of two, and the shift brings them back to
            // world units. It rounds downwards, so with an exponent of 2, -1141 becomes -286 while
            // 1141 becomes 285; the tolerance of 2 takes this up.
            EXPECT_NEAR(lo >> s.scaleExponent, a.leftTip, 2);
            EXPECT_NEAR(hi >> s.scaleExponent, a.rightTip, 2);

            const WorldNode* shadow = FindDefinition(t, a.shadow);
            ASSERT_NE(shadow, nullptr) << a.shadow;
            EXPECT_EQ(ClassOf(t, *shadow), "CShadow");
            ASSERT_GE(shadow->shapes[0], 0);
            for (const Point3& p : t.shapes[size_t(shadow->shapes[0])].vertices) EXPECT_EQ(p.y, 0) << a.shadow;
            if (a.debris) {
                const WorldNode* debris = FindDefinition(t, a.debris);
                ASSERT_NE(debris, nullptr) << a.debris;
                // The network aircraft's debris wears its player's colours.
                EXPECT_EQ(ClassOf(t, *debris), std::string(db.name) == "VeskNetModels" ? "NetZevDebris" : "CDebris");
                EXPECT_GE(debris->shapes[0], 0);
            }
        }

        const WorldNode* cockpit = FindDefinition(t, "zevcpito4");
        ASSERT_NE(cockpit, nullptr);
        // Every level must use exactly these four colours: a fifth one fails, and so does a level
        // that leaves one out.
        const std::set<std::array<uint8_t, 3>> camouflage{{57, 69, 23}, {46, 57, 27}, {36, 46, 23}, {32, 41, 20}};
        for (int level = 0; level < 3; ++level) {
            ASSERT_GE(cockpit->shapes[size_t(level)], 0) << "level " << level;
            std::set<std::array<uint8_t, 3>> used;
            for (const Face& f : t.shapes[size_t(cockpit->shapes[size_t(level)])].faces) {
                const ColourEntry& c = t.colours[f.colour];
                used.insert({c.red, c.green, c.blue});
            }
            EXPECT_EQ(used, camouflage) << "level " << level;
        }
    }
}

TEST(ModelsDataBases, PoolStartsWithTheEngineVocabulary) {
    std::vector<std::string> words;
    std::ifstream in(ModelsSource() / "vocabulary.txt");
    std::string line;
    std::set<std::string> seen;
    while (std::getline(in, line)) {
        // Drops a comment. Without a '#' find gives npos, and substr then keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream ws(line);
        std::string w;
        // A repeated word counts at its first place only, because the pool is expected to hold
        // each word once.
        while (ws >> w)
            if (seen.insert(w).second) words.push_back(w);
    }
    // Also stops the test when the vocabulary file could not be opened, as the loops below would
    // then have nothing to compare and would pass.
    ASSERT_GT(words.size(), 300u);
    for (const char* must : {"side", "chit", "token", "alwaysActive", "allLODs", "V50", "tok19", "terhex", "WORLD",
                             "CTerrain", "Zev", "NetZev", "mg2Color", "guybmb"})
        EXPECT_TRUE(seen.count(must)) << must << " is not in the vocabulary";
    for (const DataBase& db : kDataBases) {
        SCOPED_TRACE(db.name);
        const WorldImage t = Load(db);
        // An atom is the offset of its text in the pool, and each text takes its length and one
        // byte more. If "side" and "chit" came first they would lie at 0 and 5, and the next word
        // at 10. So the order of the words in the vocabulary file fixes their atoms.
        size_t at = 0;
        for (const std::string& w : words) {
            // ASSERT, since one wrong word shifts the offset of every word after it.
            ASSERT_EQ(t.text(uint16_t(at)), w) << "at pool offset " << at;
            at += w.size() + 1;
        }
    }
}

// What each mission's objective rule counts.
struct MissionNeeds {
    // The test below compares `check` with fixed texts. A spelling that matches none of them adds
    // no check, so both places must be changed together.
    int mission;
    int tok1, tok2;    // at least this many always-present targets
    const char* check; // a further check by name
};

// Every mission outside the network data base needs a row, or the test stops at the null check on
// `need`. The counts are lower bounds, so a world may hold more targets than its rule requires.
const MissionNeeds kMissions[] = {
    {0, 1, 3, ""},        {1, 4, 4, "tok1 on a path"}, {2, 1, 0, "tok1 on a path"}, {3, 1, 1, "tok1 waits"},
    {4, 1, 1, ""},        {5, 1, 5, ""},              {6, 2, 3, "tok2 carry guybmb"}, {7, 1, 0, "tok1 on a path"},
    {8, 3, 0, ""},        {9, 10, 4, ""},             {10, 1, 0, ""},                 {11, 1, 0, ""},
    {18, 1, 0, "tok1 is the player"}, {19, 1, 0, "tok1 is the player"}, {20, 5, 0, ""}, {21, 1, 1, ""},
};

TEST(ModelsDataBases, StartsHoldWhatTheObjectiveRulesCount) {
    for (const DataBase& db : kDataBases) {
        const WorldImage t = Load(db);
        const auto& starts = t.nodes[t.world()].children;
        for (int m = db.first; m <= db.last; ++m) {
            SCOPED_TRACE(std::string(db.name) + " mission " + std::to_string(m));
            const std::vector<Placed> objects = ObjectsOf(t, starts[size_t(m)].node);
            if (db.first == 14) {
                // rfind from position 0 can match only at the front, so this asks whether the name
                // begins with "start".
                const bool startPoint = std::any_of(objects.begin(), objects.end(), [&](const Placed& p) {
                    return Text(t, p.definition->name).rfind("start", 0) == 0;
                });
                EXPECT_TRUE(startPoint) << "no start point for the players";
                // Network missions have no row in kMissions and no single player's aircraft to
                // look for, so the rest of the loop is not for them.
                continue;
            }
            // The player's aircraft is the first object on the map.
            const Placed* firstChit = nullptr;
            for (const Placed& p : objects)
                if (!TagOf(t, p, "chit").empty() && Has(t, p, "alwaysActive")) {
                    // Objects come in the order of the walk. One with a chit but without
                    // "alwaysActive" is passed over, as it may not be there when the mission
                    // begins.
                    firstChit = &p;
                    break;
                }
            ASSERT_NE(firstChit, nullptr);
            EXPECT_EQ(Text(t, firstChit->definition->name), "zev");
            EXPECT_EQ(TagOf(t, *firstChit, "chit"), "zev");
            EXPECT_EQ(SideOf(t, *firstChit), 1);

            const MissionNeeds* need = nullptr;
            for (const MissionNeeds& n : kMissions)
                if (n.mission == m) need = &n;
            ASSERT_NE(need, nullptr);
            int tok1 = 0, tok2 = 0;
            for (const Placed& p : objects) {
                const std::string tag = TagOf(t, p, "token");
                if (tag.empty()) continue;
                EXPECT_TRUE(Has(t, p, "alwaysActive")) << Text(t, p.definition->name) << " is a target but not always present";
                // Made a std::string so that the comparisons below compare the text and not the
                // addresses of two literals.
                const std::string check = need->check;
                if (tag == "tok1") {
                    ++tok1;
                    // The named check applies to each tok1 object of the mission, so a single
                    // truck without a path fails it.
                    if (check == "tok1 on a path") {

                        EXPECT_TRUE(Has(t, p, "path"));
                    }
                    if (check == "tok1 waits") {
                        EXPECT_TRUE(Has(t, p, "wait"));
                    }
                    if (check == "tok1 is the player") {

                        EXPECT_EQ(Text(t, p.definition->name), "zev");
                    }
                }
                if (tag == "tok2") {
                    ++tok2;
                    if (check == "tok2 carry guybmb") {

                        EXPECT_TRUE(Has(t, p, "guybmb"));
                    }
                }
            }
            EXPECT_GE(tok1, need->tok1);
            EXPECT_GE(tok2, need->tok2);
        }
    }
}

// Comparing two fresh compiles shows output that varies from run to run; comparing one of them
// with the build's file shows a built data base that no longer matches its source.
TEST(ModelsDataBases, CompileToTheSameBytesEveryTime) {
    ScratchDir dir("models-again");
    for (const DataBase& db : kDataBases) {
        SCOPED_TRACE(db.name);
        const std::string source = (ModelsSource() / (std::string(db.name) + ".zw")).string();
        const auto a = dir / (std::string(db.name) + "-a.db"), b = dir / (std::string(db.name) + "-b.db");
        ASSERT_EQ(RunTool({Tool("zevcc"), source, "-o", a.string()}).status, 0);
        ASSERT_EQ(RunTool({Tool("zevcc"), source, "-o", b.string()}).status, 0);
        const std::vector<uint8_t> built = ReadBytes(std::string(ZEV_BIN_DIR) + "/" + db.name + ".db");
        EXPECT_EQ(ReadBytes(a), ReadBytes(b));
        EXPECT_EQ(ReadBytes(a), built) << "the build's data base differs from a fresh compile";
        // And the writer gives back the bytes it reads.
        EXPECT_EQ(WriteWorldImage(ParseWorldImage(built)), built);
    }
}

TEST(ModelsDataBases, DumpToolPrintsEachDataBase) {
    for (const DataBase& db : kDataBases) {
        SCOPED_TRACE(db.name);
        const RunResult r = RunTool({Tool("zevdump"), std::string(ZEV_BIN_DIR) + "/" + db.name + ".db"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("group 'WORLD' id 1"), std::string::npos);
        EXPECT_NE(r.output.find("start " + std::to_string(db.last) + ":"), std::string::npos);
        EXPECT_NE(r.output.find("definition 'SKY' id 0x8"), std::string::npos);
        EXPECT_NE(r.output.find("definition 'zev' id "), std::string::npos);
    }
    // A text file is no world image: the tool has to end with a non-zero status and say what it
    // expected.
    const RunResult bad = RunTool({Tool("zevdump"), (ModelsSource() / "colours.txt").string()});
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.output.find("world image"), std::string::npos) << bad.output;
}

} // namespace
