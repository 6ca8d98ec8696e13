// The cockpit's built-in resources, their checks, and the sprite blitter's
// two paths.
#include "CockpitFixture.h"

#include "engine/cockpit/PanelResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace sim;
using cockpittest::Canvas;

namespace {

// A small sprite writer: rows of segments {skip, runs}, each run either a
// repeat {n > 0, colour} or a literal {0, bytes...}.
struct Run {
    int repeat;  // > 0: repeat count; 0: literal
    std::vector<uint8_t> bytes;
};
struct Segment {
    int skip;
    std::vector<Run> runs;
};
using Row = std::vector<Segment>;

void Put(std::vector<uint8_t>& o, int v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}

std::vector<uint8_t> Sprite(int width, const std::vector<Row>& rows) {
    std::vector<uint8_t> o;
    Put(o, width);
    Put(o, int(rows.size()));
    for (const Row& row : rows) {
        const size_t start = o.size();
        Put(o, 0);
        Put(o, int(row.size()));
        for (const Segment& s : row) {
            const size_t seg = o.size();
            Put(o, s.skip);
            Put(o, 0);
            Put(o, int(s.runs.size()));
            for (const Run& r : s.runs) {
                if (r.repeat > 0) {
                    o.push_back(uint8_t(r.repeat));
                    o.push_back(r.bytes[0]);
                } else {
                    o.push_back(uint8_t(-int(r.bytes.size())));
                    o.insert(o.end(), r.bytes.begin(), r.bytes.end());
                }
            }
            const int len = int(o.size() - seg);
            o[seg + 2] = uint8_t(len);
            o[seg + 3] = uint8_t(len >> 8);
        }
        const int len = int(o.size() - start);
        o[start] = uint8_t(len);
        o[start + 1] = uint8_t(len >> 8);
    }
    return o;
}

// Three rows of 12 columns: a skip, repeats and literals; a transparent row.
std::vector<uint8_t> Fixture() {
    return Sprite(12, {
        {{2, {{3, {7}}, {0, {1, 2, 3}}}}, {2, {{2, {9}}}}},  // ..777123..99
        {},                                                  // transparent
        {{0, {{0, {5}}, {11, {6}}}}},                        // 566666666666
    });
}

std::vector<std::string> Rows(const Canvas& c) {
    std::vector<std::string> out;
    for (int y = 0; y < c.height; ++y) {
        std::string s;
        for (int x = 0; x < c.width; ++x) {
            const uint8_t p = c.Get(x, y);
            s += p == 0xEE ? '.' : char(p < 10 ? '0' + p : 'a' + p - 10);
        }
        out.push_back(s);
    }
    return out;
}

TEST(PanelResourcesTest, RowsPathDrawsEveryRowOnceAndSkipsTransparentOnes) {
    const std::vector<uint8_t> s = Fixture();
    Canvas c(14, 4, 0xEE);
    // Full width with bottom at the height: every row exactly once.
    BlitRleSprite(s.data(), Rect16{0, 0, 3, 12}, c.pixels.data(), 14, SpritePos{0, 1});
    EXPECT_EQ(Rows(c), (std::vector<std::string>{"." "..777123..99" ".", "..............",
                                                 ".566666666666.", ".............."}));
}

TEST(PanelResourcesTest, ClippedPathCutsRunsAndSkipsAtTheColumns) {
    const std::vector<uint8_t> s = Fixture();
    Canvas c(8, 4, 0xEE);
    // Columns 3..8 of rows 0..2 (bottom and right exclusive); column 3 lands at x 0.
    BlitRleSpriteClipped(s.data(), Rect16{0, 3, 3, 9}, c.pixels.data(), 8, SpritePos{0, 0});
    EXPECT_EQ(Rows(c), (std::vector<std::string>{"77123...", "........", "666666..", "........"}));
    // A clip starting inside the skip of a later segment.
    Canvas d(4, 1, 0xEE);
    BlitRleSpriteClipped(s.data(), Rect16{0, 9, 1, 12}, d.pixels.data(), 4, SpritePos{0, 0});
    EXPECT_EQ(Rows(d), (std::vector<std::string>{".99."}));
    // Any clip not spanning the whole width goes the clipped way.
    Canvas e(8, 4, 0xEE);
    BlitRleSprite(s.data(), Rect16{0, 3, 3, 9}, e.pixels.data(), 8, SpritePos{0, 0});
    EXPECT_EQ(e.pixels, c.pixels);
}

TEST(PanelResourcesTest, EveryColumnWindowOfTheClippedPathIsThatWindowOfTheWholeSprite) {
    // Windows starting and ending inside skips, repeats and literals, and
    // on their edges: each is the matching columns of the sprite drawn whole.
    const std::vector<uint8_t> s = Fixture();
    Canvas whole(12, 3, 0xEE);
    DrawRleSprite(s.data(), whole.pixels.data(), 12, SpritePos{0, 0});
    for (int16_t left = 0; left <= 12; ++left)
        for (int16_t right = left; right <= 12; ++right) {
            Canvas c(12, 3, 0xEE);
            BlitRleSpriteClipped(s.data(), Rect16{0, left, 3, right}, c.pixels.data(), 12, SpritePos{0, 0});
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 12; ++x)
                    ASSERT_EQ(c.Get(x, y), x < right - left ? whole.Get(left + x, y) : 0xEE)
                        << "columns " << left << ".." << right << " at " << x << "," << y;
        }
}

TEST(PanelResourcesTest, LongestRunsAndSinglePixelLiterals) {
    const std::vector<uint8_t> s = Sprite(130, {{{0, {{0, {4}}, {127, {8}}, {0, {3, 2}}}}}});
    ASSERT_TRUE(ValidSprite(s.data(), uint32_t(s.size())));
    Canvas c(130, 1, 0xEE);
    DrawRleSprite(s.data(), c.pixels.data(), 130, SpritePos{0, 0});
    EXPECT_EQ(c.Get(0, 0), 4);
    for (int x = 1; x < 128; ++x)
        ASSERT_EQ(c.Get(x, 0), 8) << x;
    EXPECT_EQ(c.Get(128, 0), 3);
    EXPECT_EQ(c.Get(129, 0), 2);
}

// What a row of the sprite shows, byte by byte: -1 where it is transparent.
std::vector<int> PlainRow(int width, const Row& row) {
    std::vector<int> out(size_t(width), -1);
    int x = 0;
    for (const Segment& s : row) {
        x += s.skip;
        for (const Run& r : s.runs) {
            const int n = r.repeat > 0 ? r.repeat : int(r.bytes.size());
            for (int k = 0; k < n; ++k)
                out[size_t(x + k)] = r.repeat > 0 ? r.bytes[0] : r.bytes[size_t(k)];
            x += n;
        }
    }
    return out;
}

TEST(PanelResourcesTest, RunsOfEveryLengthDrawExactlyTheirBytesOnBothPaths) {
    // Random rows of fills (1 to 127) and literals (1 to 128) of every
    // length, side by side and between skips, drawn into a frame whose
    // bytes around the picture must stay untouched: the rows path whole and
    // the clipped path in random column windows, each against the rows
    // read byte by byte.
    uint32_t seed = 12345;
    const auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(range));
    };
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<Row> rows(8);
        int width = 0;
        for (Row& row : rows) {
            int x = 0;
            const int segments = 1 + next(4);
            for (int g = 0; g < segments; ++g) {
                Segment seg{next(3) == 0 ? 0 : next(20), {}};
                const int runs = 1 + next(6);
                for (int k = 0; k < runs; ++k) {
                    const int n = next(2) ? 1 + next(next(3) == 0 ? 128 : 24) : 1 + next(127);
                    ::Run r{0, {}};
                    if (next(2)) {
                        r.repeat = std::min(n, 127);
                        r.bytes = {uint8_t(1 + next(200))};
                    } else {
                        for (int b = 0; b < n; ++b)
                            r.bytes.push_back(uint8_t(1 + next(200)));
                    }
                    seg.runs.push_back(r);
                    x += r.repeat > 0 ? r.repeat : n;
                }
                x += seg.skip;
                row.push_back(seg);
            }
            width = std::max(width, x);
        }
        const std::vector<uint8_t> s = Sprite(width, rows);
        ASSERT_TRUE(ValidSprite(s.data(), uint32_t(s.size()))) << trial;
        const int pitch = width + 32, height = int(rows.size()) + 2;
        Canvas whole(pitch, height, 0xEE);
        BlitRleSprite(s.data(), Rect16{0, 0, int16_t(rows.size()), int16_t(width)}, whole.pixels.data(), pitch,
                      SpritePos{1, 16});
        for (int y = 0; y < height; ++y) {
            const std::vector<int> plain =
                y >= 1 && y <= int(rows.size()) ? PlainRow(width, rows[size_t(y - 1)]) : std::vector<int>();
            for (int x = 0; x < pitch; ++x) {
                const int want = x >= 16 && x < 16 + width && !plain.empty() ? plain[size_t(x - 16)] : -1;
                ASSERT_EQ(whole.Get(x, y), want < 0 ? 0xEE : want) << "trial " << trial << " at " << x << "," << y;
            }
        }
        for (int w = 0; w < 6; ++w) {
            const int left = next(width), right = left + next(width - left + 1);
            Canvas c(pitch, height, 0xEE);
            BlitRleSpriteClipped(s.data(), Rect16{0, int16_t(left), int16_t(rows.size()), int16_t(right)},
                                 c.At(16, 1), pitch, SpritePos{0, 0});
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < pitch; ++x) {
                    const bool inside = y >= 1 && y <= int(rows.size()) && x >= 16 && x < 16 + right - left;
                    ASSERT_EQ(c.Get(x, y), inside ? whole.Get(x + left, y) : 0xEE)
                        << "trial " << trial << " columns " << left << ".." << right << " at " << x << "," << y;
                }
        }
    }
}

TEST(PanelResourcesTest, RowsPathStopsAtTheFrame) {
    // A picture taller than the window asked: the rows path stops at the
    // frame's last row instead of writing past it.
    std::vector<Row> rows(6, Row{{0, {{4, {1}}}}});
    const std::vector<uint8_t> s = Sprite(4, rows);
    std::vector<uint8_t> buffer(4 * 6, 0xEE);
    BlitRleSpriteRows(s.data(), Rect16{0, 0, 6, 4}, buffer.data(), 4, SpritePos{1, 0}, 4);
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(buffer[size_t(y) * 4], y >= 1 && y < 4 ? 1 : 0xEE) << y;
}

TEST(PanelResourcesTest, MalformedSpritesAreRejected) {
    const std::vector<uint8_t> good = Fixture();
    ASSERT_TRUE(ValidSprite(good.data(), uint32_t(good.size())));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 3)});
    auto patched = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    cases.push_back({"taller than its rows", patched(2, 9)});
    cases.push_back({"row longer than the blob", patched(5, 0x40)});
    cases.push_back({"run past the width", Sprite(4, {{{0, {{5, {1}}}}}})});
    cases.push_back({"skip past the width", Sprite(4, {{{6, {{1, {1}}}}}})});
    cases.push_back({"segment length short of its runs", patched(10, 7)});
    cases.push_back({"negative width", patched(1, 0x80)});
    for (const Case& c : cases)
        EXPECT_FALSE(ValidSprite(c.bytes.data(), uint32_t(c.bytes.size()))) << c.what;
}

TEST(PanelResourcesTest, ABlobThatFailsItsCheckIsMissingAndCounted) {
    const std::vector<uint8_t> good = Fixture();
    std::vector<uint8_t> bad = good;
    bad[2] = 40;  // more rows than it holds
    const std::vector<uint8_t> table = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0};
    const std::vector<uint8_t> badTable = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 2, 0, 3, 0, 4, 0};
    const PanelResourceEntry entries[] = {
        {"NRCT", 7, table.data(), uint32_t(table.size())},
        {"NRCT", 8, badTable.data(), uint32_t(badTable.size())},
        {"SPDX", 1, good.data(), uint32_t(good.size())},
        {"SPDX", 2, bad.data(), uint32_t(bad.size())},
    };
    SetPanelResources(entries, 4);
    const uint32_t before = RejectedPanelResources();
    EXPECT_EQ(FindPanelResource("SPDX", 1), good.data());
    EXPECT_EQ(FindPanelResource("SPDX", 2), nullptr);
    EXPECT_EQ(FindPanelResource("SPDX", 3), nullptr);
    EXPECT_EQ(FindPanelResource("CLUT", 1), nullptr);
    Rect16 r{9, 9, 9, 9};
    EXPECT_TRUE(LoadPanelRect(7, 1, &r));
    EXPECT_EQ((std::vector<int16_t>{r.top, r.left, r.bottom, r.right}),
              (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_FALSE(LoadPanelRect(7, 2, &r));  // no such row: unchanged
    EXPECT_FALSE(LoadPanelRect(8, 1, &r));  // bottom above top: rejected
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(RejectedPanelResources() - before, 2u);
    SetPanelResources(nullptr, 0);
    // The built-in table: every resource passes.
    EXPECT_NE(FindPanelResource("SPDX", 901), nullptr);
    EXPECT_NE(FindPanelResource("CLUT", 901), nullptr);
    for (uint32_t id = 1; id <= 4; ++id)
        EXPECT_NE(FindPanelResource("FONT", id), nullptr) << id;
    for (uint32_t id = 12000; id < 12028; ++id)
        EXPECT_NE(FindPanelResource("NRCT", id), nullptr) << id;
    EXPECT_EQ(RejectedPanelResources() - before, 2u);
}

// The built-in table checked ahead (as the display configuration does):
// counted nothing, and every entry's lookup answers as its check does,
// an entry's verdict being kept under its own place in the table.
TEST(PanelResourcesTest, TheBuiltInTableCheckedAheadAnswersAsItsChecks) {
    SetPanelResources(nullptr, 0);
    const uint32_t before = RejectedPanelResources();
    CheckBuiltInPanelResources();
    EXPECT_EQ(RejectedPanelResources(), before);
    uint32_t count = 0;
    const PanelResourceEntry* table = BuiltInPanelResources(&count);
    ASSERT_GT(count, 30u);
    for (uint32_t i = 0; i < count; ++i) {
        const PanelResourceEntry& e = table[i];
        const std::string type = e.type;
        bool valid = true;
        if (type == "SPDX")
            valid = ValidSprite(e.data, e.size);
        else if (type == "NRCT")
            valid = ValidRectTable(e.data, e.size);
        else if (type == "CLUT")
            valid = ValidColourTable(e.data, e.size);
        uint32_t size = 0;
        EXPECT_EQ(FindPanelResource(e.type, e.id, &size), valid ? e.data : nullptr) << type << " " << e.id;
        if (valid) {
            EXPECT_EQ(size, e.size) << type << " " << e.id;
        }
    }
    EXPECT_EQ(RejectedPanelResources(), before) << "the built-in resources all pass";
}

// Requests beside the built-in table's entries: a type that is a prefix of
// one, or has one as its prefix, types before and after all of them, ids
// next to a type's first and last.  Each is found exactly when the table
// holds its type and id.
TEST(PanelResourcesTest, ALookUpFindsExactlyTheTypeAndIdTheTableHolds) {
    SetPanelResources(nullptr, 0);
    uint32_t count = 0;
    const PanelResourceEntry* table = BuiltInPanelResources(&count);
    const auto holds = [&](const std::string& type, uint32_t id) {
        for (uint32_t i = 0; i < count; ++i) {
            if (type == table[i].type && id == table[i].id)
                return true;
        }
        return false;
    };
    std::vector<std::pair<std::string, uint32_t>> requests = {
        {"", 0}, {"A", 901}, {"ZZZZ", 901}, {"\xFF", 901}, {"SPD", 901}, {"SPDXX", 901}, {"SPDXA", 901},
        {"NRC", 10000}, {"NRCTZ", 10000}, {"CLU", 901}, {"CLUTCLUT", 901}, {"FON", 1}, {"DAT", 128}};
    for (uint32_t i = 0; i < count; ++i) {
        for (const int64_t step : {-1, 0, 1}) {
            const int64_t id = int64_t{table[i].id} + step;
            if (id >= 0 && id <= int64_t{UINT32_MAX})
                requests.push_back({table[i].type, static_cast<uint32_t>(id)});
        }
    }
    const uint32_t before = RejectedPanelResources();
    for (const auto& [type, id] : requests)
        EXPECT_EQ(FindPanelResource(type.c_str(), id) != nullptr, holds(type, id)) << type << " " << id;
    EXPECT_EQ(RejectedPanelResources(), before);
}

TEST(PanelResourcesTest, NullPictureDrawsNothing) {
    Canvas c(4, 4, 0xEE);
    BlitRleSprite(nullptr, Rect16{0, 0, 4, 4}, c.pixels.data(), 4, SpritePos{0, 0});
    DrawRleSprite(nullptr, c.pixels.data(), 4, SpritePos{0, 0});
    EXPECT_EQ(c.Changed(0xEE), 0);
}

} // namespace
