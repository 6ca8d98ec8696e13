// The aircraft types' definitions in the single-player data base: each
// named after its class with its shadow, legs and debris; its shape as
// large as the type's contact points and legs make it, with the exhaust
// faces of its engines (split by side with two or more), the afterburner
// flames of the types that have one, and its blinking light.
#include "ContentTools.h"
#include "formats/WorldImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace formats;
using namespace contenttest;

namespace {

const WorldNode* Find(const WorldImage& t, const std::string& name) {
    const WorldNode* found = nullptr;
    WalkWorldImage(t, t.library(), kLibraryFirstId, [&](const WalkStep& s) {
        const WorldNode& n = t.nodes[s.node];
        if (!n.isGroup() && t.text(n.name) == name) {
            found = &n;
            return false;
        }
        return true;
    });
    return found;
}

std::string ClassOf(const WorldImage& t, const WorldNode& n) {
    return n.properties.empty() ? "" : std::string(t.text(n.properties[0].keyword));
}

TEST(AircraftTypesContent, EveryTypeHasItsDefinitionsAndAShapeOfItsSize) {
    const std::vector<uint8_t> bytes = ReadBytes(std::string(ZEV_BIN_DIR) + "/VeskModels.db");
    ASSERT_FALSE(bytes.empty());
    const WorldImage t = ParseWorldImage(bytes);
    // Half-span, nose and tail (world units) from the contact points (the
    // F16's and F15's nozzles, at their engines' positions, reach further
    // back); the number of engines; whether it has an afterburner.
    struct Case {
        const char* type;
        int32_t halfSpan, nose, tail;
        int engines;
        bool burner;
    } cases[] = {
        {"B727", 500, 690, -770, 2, false},  {"Mirage", 143, 304, -184, 1, true},
        {"MIG29", 214, 315, -200, 2, true},  {"F16", 148, 261, -197, 1, true},
        {"Tornado", 228, 260, -268, 2, true}, {"C130", 731, 493, -633, 2, false},
        {"F15", 214, 363, -222, 2, true},    {"C5b", 1000, 920, -1200, 2, false},
        {"B52", 900, 705, -865, 4, false},   {"SU25", 260, 244, -232, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string name = c.type;
        const WorldNode* d = Find(t, name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(ClassOf(t, *d), name);
        const WorldNode* shadow = Find(t, name + "SH");
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(ClassOf(t, *shadow), "CShadow");
        for (const char* leg : {"ng", "lg", "rg"})
            EXPECT_NE(Find(t, name + leg), nullptr) << leg;
        const WorldNode* debris = Find(t, name + "De");
        ASSERT_NE(debris, nullptr);
        EXPECT_EQ(ClassOf(t, *debris), "CDebris");

        ASSERT_GE(d->shapes[0], 0);
        const Shape& s = t.shapes[static_cast<size_t>(d->shapes[0])];
        // Shape units are world units times 2 to the scale exponent.
        const int32_t unit = 1 << s.scaleExponent;
        int32_t span = 0, nose = -100000, tail = 100000;
        for (const Face& f : s.faces) {
            if ((f.surface >> 4) == 6)
                continue;  // the flames reach out behind the nozzles
            for (const int16_t i : f.indices) {
                const Point3& v = s.vertices[static_cast<size_t>(i)];
                span = std::max(span, std::abs(int32_t{v.x}) / unit);
                nose = std::max(nose, int32_t{v.z} / unit);
                tail = std::min(tail, int32_t{v.z} / unit);
            }
        }
        // Within a tenth of the contact points' reach.
        EXPECT_NEAR(span, c.halfSpan, c.halfSpan / 10);
        EXPECT_NEAR(nose, c.nose, c.nose / 10);
        EXPECT_NEAR(tail, c.tail, -c.tail / 10);
        int exhaust[2] = {}, flames[2] = {}, lights = 0;
        for (const Face& f : s.faces) {
            const int part = f.surface >> 4;
            const int side = s.vertices[static_cast<size_t>(f.indices[0])].x < 0 ? 0 : 1;
            exhaust[side] += part == 5 ? 1 : 0;
            flames[side] += part == 6 ? 1 : 0;
            lights += part == 1 ? 1 : 0;
        }
        if (c.engines == 1) {
            EXPECT_EQ(exhaust[0] + exhaust[1], 1);
        } else {
            EXPECT_GT(exhaust[0], 0);
            EXPECT_EQ(exhaust[0], exhaust[1]);
        }
        if (!c.burner)
            EXPECT_EQ(flames[0] + flames[1], 0);
        else if (c.engines == 1)
            EXPECT_GT(flames[0] + flames[1], 0);
        else
            EXPECT_TRUE(flames[0] > 0 && flames[1] > 0);
        EXPECT_GT(lights, 0);
    }
}

} // namespace
