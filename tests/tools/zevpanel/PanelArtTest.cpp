// zevpanel's resources: picture sizes and content rules, the sprite
// encoding, the HUD tables inside their windows, the fonts' glyph bounds.
#include "tools/zevpanel/PanelArt.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>
#include <algorithm>

using namespace zevpanel;

namespace {

int Get16(const std::vector<uint8_t>& b, size_t at) {
    return int16_t(uint16_t(b[at] | b[at + 1] << 8));
}

TEST(PanelArtTest, PicturesHaveTheirSizesAndSurviveTheEncoding) {
    for (int c = 0; c < kClasses; ++c) {
        const Picture p = DrawPanelPicture(c);
        EXPECT_EQ(p.width, kScreenW[c]);
        EXPECT_EQ(p.height, kPictureH[c]);
        const std::vector<uint8_t> sprite = EncodeSprite(p);
        EXPECT_EQ(Get16(sprite, 0), kScreenW[c]);
        EXPECT_EQ(Get16(sprite, 2), kPictureH[c]);
        const Picture back = DecodeSprite(sprite);
        EXPECT_EQ(back.opaque, p.opaque) << c;
        for (size_t i = 0; i < p.pixels.size(); ++i)
            if (p.opaque[i]) {
                ASSERT_EQ(back.pixels[i], p.pixels[i]) << c << " at " << i;
            }
    }
}

TEST(PanelArtTest, RunsStayWithinTheirLimits) {
    // Repeat runs of at most 127, literal runs of at most 125 and never empty.
    const std::vector<uint8_t> s = EncodeSprite(DrawPanelPicture(2));
    size_t at = 4;
    for (int y = 0; y < Get16(s, 2); ++y) {
        const int segments = Get16(s, at + 2);
        size_t q = at + 4;
        for (int k = 0; k < segments; ++k) {
            if (k > 0) {
                EXPECT_GT(Get16(s, q), 0) << "row " << y;
            }
            const int runs = Get16(s, q + 4);
            size_t r = q + 6;
            for (int n = 0; n < runs; ++n) {
                const int v = int8_t(s[r]);
                ASSERT_NE(v, 0) << "row " << y;
                ASSERT_GE(v, -125) << "row " << y;
                r += v > 0 ? 2 : size_t(1 - v);
            }
            q += size_t(Get16(s, q + 2));
            ASSERT_EQ(r, q) << "row " << y;
        }
        at += size_t(Get16(s, at));
    }
    EXPECT_EQ(at, s.size());
}

TEST(PanelArtTest, PictureZones) {
    for (int c = 0; c < kClasses; ++c) {
        const Picture p = DrawPanelPicture(c);
        auto at = [&](int x, int y) { return size_t(y) * p.width + x; };
        // The panel body is opaque from its first row to the bottom.
        for (int y = kPanelTop[c]; y < p.height; ++y)
            for (int x = 0; x < p.width; x += 7)
                ASSERT_TRUE(p.opaque[at(x, y)]) << c << ": " << x << "," << y;
        // The HUD window is clear glass.
        const Rect h = HudRect(c);
        for (int y = h.top; y < h.bottom; ++y)
            for (int x = h.left; x < h.right; ++x)
                ASSERT_FALSE(p.opaque[at(x, y)]) << c << ": " << x << "," << y;
        // The status window is black (panel colour 31, index 0xDF).
        const Rect s = StatusWindow(c);
        for (int y = s.top; y < s.bottom; ++y)
            for (int x = s.left; x < s.right; ++x)
                ASSERT_EQ(p.pixels[at(x, y)], 0xDF) << c;
        // Every colour is one of the panel's own (192 + 0..55).
        for (size_t i = 0; i < p.pixels.size(); ++i)
            if (p.opaque[i]) {
                ASSERT_TRUE(p.pixels[i] >= 192 && p.pixels[i] < 192 + 56) << c;
            }
    }
}

TEST(PanelArtTest, EveryHudRectangleLiesInsideItsWindow) {
    for (int c = 0; c < kClasses; ++c) {
        const Rect h = HudRect(c);
        const int w = h.right - h.left, ht = h.bottom - h.top;
        for (int set = 1; set < kHudSets; ++set) {
            const Rect r = HudElementRect(set, c);
            EXPECT_GE(r.top, 0) << set << " class " << c;
            EXPECT_GE(r.left, 0) << set << " class " << c;
            EXPECT_LE(r.bottom, ht) << set << " class " << c;
            EXPECT_LE(r.right, w) << set << " class " << c;
            EXPECT_LT(r.top, r.bottom) << set;
            EXPECT_LT(r.left, r.right) << set;
        }
        // Text rows fit the 15-row font; the widest readouts their texts.
        for (int set : {2, 4, 6, 7, 8, 9, 11, 18, 22})
            EXPECT_EQ(HudElementRect(set, c).bottom - HudElementRect(set, c).top, 15) << set;
        EXPECT_GE(HudElementRect(9, c).right - HudElementRect(9, c).left, 8 * 8) << "128.0nm";
        EXPECT_GE(HudElementRect(11, c).right - HudElementRect(11, c).left, 8 * 9 + 8)
            << "-9999'MSL";
        EXPECT_GE(HudElementRect(4, c).right - HudElementRect(4, c).left, 8 * 4 + 16) << "9.9k";
    }
}

TEST(PanelArtTest, TablesHoldTheirRows) {
    std::map<std::pair<std::string, uint32_t>, std::vector<uint8_t>> all;
    for (const Resource& r : BuildAll())
        all[{r.type, r.id}] = r.data;
    for (uint32_t id = 12000; id < 12028; ++id) {
        const std::vector<uint8_t>& t = all.at({"NRCT", id});
        ASSERT_EQ(Get16(t, 0), 5) << id;
        ASSERT_EQ(t.size(), 2u + 5 * 8) << id;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(Get16(t, 2 + 2 * k), 0) << "row 0 of " << id;
    }
    const std::vector<uint8_t>& hud = all.at({"NRCT", 12000});
    for (int c = 0; c < kClasses; ++c)
        EXPECT_EQ(Get16(hud, 2 + 8 * (c + 1)), HudRect(c).top);
    const std::vector<uint8_t>& status = all.at({"NRCT", 11003});
    ASSERT_EQ(Get16(status, 0), 10);
    for (int c = 0; c < kClasses; ++c) {
        EXPECT_EQ(Get16(status, 2 + 8 * (c + 1)), StatusWindow(c).top);
        EXPECT_EQ(Get16(status, 2 + 8 * (c + 6)), StatusWindow(c).top - kLoweredOffset[c]);
    }
    const std::vector<uint8_t>& clut = all.at({"CLUT", 901});
    ASSERT_EQ(clut.size(), 338u);
    EXPECT_EQ(Get16(clut, 0), 56);
    auto rgb = [&](int k) {
        return std::vector<int>{Get16(clut, 2 + 6 * k), Get16(clut, 4 + 6 * k), Get16(clut, 6 + 6 * k)};
    };
    EXPECT_EQ(rgb(0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(rgb(18), (std::vector<int>{16, 16, 16}));
    EXPECT_EQ(rgb(29), (std::vector<int>{20, 110, 255}));
    EXPECT_EQ(rgb(32), (std::vector<int>{6, 8, 221}));
    EXPECT_EQ(rgb(36), (std::vector<int>{139, 87, 0}));
    EXPECT_EQ(rgb(54), (std::vector<int>{0, 238, 0}));
}

TEST(PanelArtTest, GlyphsKeepToTheirCells) {
    const std::vector<uint8_t> f15 = Font8x15(), f13 = Font8x13(), d9 = Digits6x9(),
                               caps = Captions();
    ASSERT_EQ(f15.size(), 96u * 15);
    ASSERT_EQ(f13.size(), 96u * 13);
    ASSERT_EQ(d9.size(), 10u * 9);
    ASSERT_EQ(caps.size(), 4u * 14);
    for (int g = 0; g < 96; ++g) {
        // Five columns wide; the large font's strokes in rows 1..12, the
        // 13-row font's in rows 1..11; only the small letters' descenders
        // reach a row further (13 and 11), inside the cell.
        const char c = char(32 + g);
        const bool small = c >= 'a' && c <= 'z';
        for (int r = 0; r < 15; ++r) {
            EXPECT_EQ(f15[size_t(g) * 15 + r] & 0x07, 0) << c;
            if (r == 0 || r > (small ? 13 : 12)) {
                EXPECT_EQ(f15[size_t(g) * 15 + r], 0) << c << " row " << r;
            }
        }
        for (int r = 0; r < 13; ++r) {
            EXPECT_EQ(f13[size_t(g) * 13 + r] & 0x07, 0) << c;
            if (r == 0 || r > 11) {
                EXPECT_EQ(f13[size_t(g) * 13 + r], 0) << c << " row " << r;
            }
        }
    }
    // The small letters have their own pictures (mixed-case lines of the
    // status display show as written): each differs from its capital, the
    // short ones start below the capitals' top, and g, j, p, q, y reach
    // below the base line (row 11 of the large font, 9 of the other).
    for (char c = 'a'; c <= 'z'; ++c) {
        for (const auto* f : {&f15, &f13}) {
            const size_t rows = f == &f15 ? 15 : 13, base = f == &f15 ? 11 : 9;
            const auto glyph = [&](char k) {
                return std::vector<uint8_t>(f->begin() + long(size_t(k - 32) * rows),
                                            f->begin() + long(size_t(k - 32 + 1) * rows));
            };
            const std::vector<uint8_t> g = glyph(c), cap = glyph(char(c - 32));
            EXPECT_NE(g, cap) << c;
            int below = 0, top = 0;
            for (size_t r = 0; r < rows; ++r) {
                below |= r > base ? g[r] : 0;
                top |= r <= 2 ? g[r] : 0;
            }
            const bool descends = std::string("gjpqy").find(c) != std::string::npos;
            const bool tall = std::string("bdfhijklt").find(c) != std::string::npos;
            EXPECT_EQ(below != 0, descends) << c << " in the " << rows << "-row font";
            EXPECT_EQ(top != 0, tall) << c << " in the " << rows << "-row font";
        }
    }
    // Every printable letter and digit has a picture; the space none.
    for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ%'.-")) {
        int bits = 0;
        for (int r = 0; r < 15; ++r)
            bits |= f15[size_t(c - 32) * 15 + r];
        EXPECT_NE(bits, 0) << c;
    }
    for (int r = 0; r < 15; ++r)
        EXPECT_EQ(f15[r], 0);
    for (int d = 0; d < 10; ++d)
        for (int r = 0; r < 9; ++r)
            EXPECT_EQ(d9[size_t(d) * 9 + r] & 0x0F, 0) << d;
    // The small captions: three letters of 3 x 5 in rows 1..5; the degree
    // ring 4 x 4.
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 7; ++r) {
            const int bits = caps[size_t(k) * 14 + 2 * r] << 8 | caps[size_t(k) * 14 + 2 * r + 1];
            if (r == 0 || r == 6) {
                EXPECT_EQ(bits, 0) << k;
            }
            EXPECT_EQ(bits & 0x000F, 0) << k;
        }
    for (int r = 0; r < 14; ++r)
        EXPECT_EQ(caps[42 + r] & (r < 4 ? 0x0F : 0xFF), 0);
}

} // namespace

// The instruments: every gauge and lamp inside the normal view's visible
// panel (below the panel's first row, above the screen's bottom, clear of
// the status window), no two overlapping, every needle reaching at most to
// one pixel inside its rectangle (the needle is two pixels wide and is
// erased from the rectangle's copy of the picture), the readouts wide and
// tall enough for their digit cells, and every lamp frame drawn at the size
// of its rectangle.
TEST(PanelArtTest, GaugesFitTheVisiblePanel) {
    namespace pl = sim::panel_layout;
    using pl::NeedleLengths;
    using pl::kNeedleLengths;
    using pl::GaugeScaled;
    using pl::kLampSize;
    using pl::kBallW;
    using pl::kBallH;
    for (int c = 0; c < kClasses; ++c) {
        SCOPED_TRACE(c);
        std::vector<std::pair<int, GaugeRect>> all;
        for (const GaugePlace& g : kGaugePlaces)
            all.push_back({g.id, PlaceRect(c, g)});
        for (const LampPlace& l : kLampPlaces)
            all.push_back({l.table, LampRect(c, l)});
        const Rect sw = StatusWindow(c);
        for (size_t i = 0; i < all.size(); ++i) {
            const auto& [id, r] = all[i];
            SCOPED_TRACE(id);
            if (id == 19) {
                // The compass strip: in the canopy frame (drawn and fed only
                // with it), left of the HUD window, its housing on screen.
                EXPECT_GE(r.top - pl::kDrumHousing, 0);
                EXPECT_LE(r.bottom + pl::kDrumHousing, pl::kFrameCut[c][0]);
                EXPECT_LE(r.right + pl::kDrumHousing, HudRect(c).left);
                EXPECT_GE(r.left - pl::kDrumHousing, pl::PostEdge(c, r.bottom + pl::kDrumHousing));
                EXPECT_EQ(r.right - r.left, 8 * pl::kDrumBytes[c]);
                EXPECT_EQ(r.bottom - r.top, pl::kDrumRows[c]);
                continue;
            }
            EXPECT_GE(r.top, pl::kPanelTop[c]);
            // The upper panel within the normal view, the lower panel (below
            // the screen's height) within the lowered view's window.
            if (r.top < pl::kScreenH[c])
                EXPECT_LE(r.bottom, pl::kScreenH[c]);
            else
                EXPECT_LE(r.bottom, std::min(pl::kLoweredOffset[c] + pl::kScreenH[c], pl::kPictureH[c]));
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, pl::kScreenW[c]);
            EXPECT_TRUE(r.right <= sw.left - 3 || r.bottom <= sw.top - 3);
            // Lamps of an indicator lie on its plate; other rectangles are
            // apart.
            for (size_t k = i + 1; k < all.size(); ++k) {
                const GaugeRect& q = all[k].second;
                const bool overlap = r.left < q.right && q.left < r.right && r.top < q.bottom &&
                                     q.top < r.bottom;
                const bool lampOnPlate = all[k].first >= 11000 && (id == 55 || id == 58);
                EXPECT_TRUE(!overlap || lampOnPlate) << "with " << all[k].first;
            }
        }
        for (const NeedleLengths& n : kNeedleLengths) {
            for (const GaugePlace& g : kGaugePlaces) {
                if (g.id != n.id)
                    continue;
                const GaugeRect r = PlaceRect(c, g);
                const int half = std::min(r.right - r.left, r.bottom - r.top) / 2;
                EXPECT_LE(n.length[c] + 2, half) << "needle " << n.id;
            }
        }
        static constexpr int kGlyphH[4] = {10, 11, 13, 15};
        static constexpr int kStep[2][4] = {{10, 11, 13, 14}, {17, 20, 21, 26}};
        for (const GaugePlace& g : kGaugePlaces) {
            if (g.art != GaugeArt::Readout)
                continue;
            const GaugeRect r = PlaceRect(c, g);
            const bool small = g.id == 79 || g.id == 16 || g.id == 17;
            const int digits = small ? 2 : g.id == 15 ? 4 : 3;
            const int step = kStep[small ? 1 : 0][c];
            EXPECT_GE(r.right - r.left, 8 + (digits - 1) * step) << g.id;
            EXPECT_GE(r.bottom - r.top, kGlyphH[c]) << g.id;
        }
        // The altimeter's and the fuel gauge's digit windows lie inside
        // their dials and hold their five cells.
        for (const GaugePlace& g : kGaugePlaces) {
            if (g.id != 5 && g.id != 14)
                continue;
            const GaugeRect r = PlaceRect(c, g);
            const int* d = (g.id == 5 ? pl::kAltimeterDigits : pl::kFuelDigits)[c];
            EXPECT_LE(d[2], r.bottom - r.top) << g.id;
            EXPECT_LE(d[3], r.right - r.left) << g.id;
            EXPECT_GE(d[3] - d[1], 8 + 4 * kStep[0][c]) << g.id;
            EXPECT_GE(d[2] - d[0], kGlyphH[c]) << g.id;
        }
        // Station labels hold their bitmaps; the station indicators their
        // four lamps.
        for (const GaugePlace& g : kGaugePlaces) {
            const GaugeRect r = PlaceRect(c, g);
            if (g.art == GaugeArt::Label) {
                EXPECT_EQ(r.right - r.left, c == 3 ? 32 : 24);
                EXPECT_EQ(r.bottom - r.top, c == 3 ? 9 : 7);
            }
        }
        const int lamp = GaugeScaled(c, kLampSize);
        for (const GaugeFrames& f : kGaugeFrames)
            for (int k = 0; k < f.count; ++k) {
                const Picture p = DrawGaugeFrame(c, f.base, k);
                if (f.base == 420) {
                    EXPECT_EQ(p.width, kBallW[c]);
                    // The ball fits the tube below its top row.
                    for (const GaugePlace& g : kGaugePlaces)
                        if (g.art == GaugeArt::Slip) {
                            const GaugeRect r = PlaceRect(c, g);
                            EXPECT_LE(kBallH[c] + 1, r.bottom - r.top);
                            EXPECT_LT(kBallW[c], r.right - r.left);
                        }
                } else if (f.base >= 280 && f.base <= 400) {
                    EXPECT_EQ(p.width, pl::kStationLamp[c]);
                    EXPECT_EQ(p.height, pl::kStationLamp[c]);
                } else {
                    EXPECT_EQ(p.width, lamp);
                    EXPECT_EQ(p.height, lamp);
                }
            }
    }
    // Every frame and every table is in the resources.
    std::map<std::pair<std::string, uint32_t>, size_t> have;
    for (const Resource& r : BuildAll())
        have[{r.type, r.id}] = r.data.size();
    for (int c = 0; c < kClasses; ++c)
        for (const GaugeFrames& f : kGaugeFrames)
            for (int k = 0; k < f.count; ++k)
                EXPECT_TRUE(have.count({"SPDX", uint32_t((c + 2) * 1000 + f.base + k)}));
    for (const GaugePlace& g : kGaugePlaces)
        EXPECT_TRUE(have.count({"NRCT", uint32_t(10000 + g.id)})) << g.id;
}

// The compass strips: each of the eight planes is the first shifted left by
// its number of pixels, and the window the panel's heading puts on screen
// has the card's mark for that heading at its centre (N at 0, E at 90, ...),
// the heading the HUD's scale and the heading dial show.
TEST(PanelArtTest, CompassStripsShowTheHeadingAtTheWindowsCentre) {
    namespace pl = sim::panel_layout;
    for (int index : {1, 2, 3, 4}) {
        SCOPED_TRACE(index);
        const int i = index - 1;
        const std::vector<uint8_t> strip = CompassStrip(index);
        const int stride = pl::kDrumStride[i], rows = pl::kDrumRows[i], w = 8 * pl::kDrumBytes[i];
        ASSERT_EQ(strip.size(), size_t(8 * rows * stride));
        auto bit = [&](int plane, int x, int y) {
            return (strip[(size_t(plane) * rows + y) * stride + x / 8] >> (7 - x % 8)) & 1;
        };
        for (int plane = 1; plane < 8; ++plane)
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x + plane < 8 * stride; ++x)
                    ASSERT_EQ(bit(plane, x, y), bit(0, x + plane, y)) << plane;
        for (int deg = 0; deg < 360; deg += 30) {
            const uint16_t value = uint16_t(deg * 65536 / 360);  // the panel's heading
            const int p = ((32768 - pl::kDrumScale[i] * int(value)) >> 16) + pl::kDrumOffset[i];
            ASSERT_GE(p, 0);
            ASSERT_LE(p / 8 + pl::kDrumBytes[i], stride);
            // The long mark of a 30-degree label stands on the bottom row
            // within a pixel of the window's centre.
            const int centre = p + w / 2;
            EXPECT_TRUE(bit(0, centre, rows - 1) || bit(0, centre - 1, rows - 1) || bit(0, centre + 1, rows - 1))
                << deg;
            EXPECT_TRUE(bit(0, centre, rows - rows / 3) || bit(0, centre - 1, rows - rows / 3) ||
                        bit(0, centre + 1, rows - rows / 3))
                << deg;
            EXPECT_EQ(pl::DrumDegrees(index, centre) / 5, deg / 5) << deg;
        }
        // Heading 10: north's long mark lies to the right of the centre
        // (the figures fall to the right), 340's to the left.
        const uint16_t ten = uint16_t(10 * 65536 / 360);
        const int p = ((32768 - pl::kDrumScale[i] * int(ten)) >> 16) + pl::kDrumOffset[i];
        const int off = (10 * pl::kDrumScale[i] + 180) / 360, centre = p + w / 2;
        const int longRow = rows - rows / 3;
        auto near = [&](int x) { return bit(0, x - 1, longRow) || bit(0, x, longRow) || bit(0, x + 1, longRow); };
        EXPECT_TRUE(near(centre + off));
        EXPECT_FALSE(near(centre - off));
        EXPECT_EQ(pl::DrumDegrees(index, centre + off), 0);
    }
}

// The round displays: inside the panel picture and the rows the lowered view
// shows, clear of every gauge, the status window and each other (bezels
// included), black (0xDF) in the picture; their tables in screen pixels and
// moved up for the lowered view; the faces of their sizes, the bank
// display's opaque only inside its ring's inner circle, the sector
// display's opaque everywhere, in the scope's colours.
TEST(PanelArtTest, RoundDisplaysTheirPlacesTablesAndFaces) {
    namespace pl = sim::panel_layout;
    std::map<std::pair<std::string, uint32_t>, std::vector<uint8_t>> all;
    for (const Resource& r : BuildAll())
        all[{r.type, r.id}] = r.data;
    static constexpr int kBankFaceW[4] = {96, 112, 143, 161}, kBankFaceH[4] = {96, 114, 143, 161};
    static constexpr int kSectorFace[4] = {97, 127, 155, 175};
    for (int c = 0; c < kClasses; ++c) {
        SCOPED_TRACE(c);
        const Picture p = DrawPanelPicture(c);
        const int b = kRoundBezel;
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const Rect r = RoundDisplayRect(c, k);
            EXPECT_GE(r.top - b, pl::kPanelTop[c]);
            EXPECT_GE(r.top, pl::kLoweredOffset[c]);
            EXPECT_LE(r.bottom, pl::LoweredBottom(c));
            EXPECT_GE(r.left - b, 0);
            EXPECT_LE(r.right + b, kScreenW[c]);
            // Square, of the sizes by index.
            const int size = k == 0 ? pl::kAttitudeSize[c] : k == 1 ? pl::kBankSize[c] : pl::kSectorSize[c];
            EXPECT_EQ(r.bottom - r.top, size);
            EXPECT_EQ(r.right - r.left, size);
            auto apart = [&](int top, int left, int bottom, int right) {
                return r.right + b <= left || right <= r.left - b || r.bottom + b <= top ||
                       bottom <= r.top - b;
            };
            for (const GaugePlace& g : kGaugePlaces) {
                const GaugeRect q = PlaceRect(c, g);
                EXPECT_TRUE(apart(q.top, q.left, q.bottom, q.right)) << "gauge " << g.id;
            }
            for (const LampPlace& l : kLampPlaces) {
                const GaugeRect q = LampRect(c, l);
                EXPECT_TRUE(apart(q.top, q.left, q.bottom, q.right)) << "lamp " << l.table;
            }
            const Rect sw = StatusWindow(c);
            EXPECT_TRUE(apart(sw.top - 3, sw.left - 3, sw.bottom + 3, sw.right + 3));
            for (int j = 0; j < 3; ++j) {
                const Rect q = RoundDisplayRect(c, j);
                if (j == k)
                    continue;
                EXPECT_TRUE(r.right <= q.left || q.right <= r.left || r.bottom <= q.top ||
                            q.bottom <= r.top)
                    << "display " << j;
            }
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    const size_t i = size_t(y) * p.width + x;
                    ASSERT_TRUE(p.opaque[i] && p.pixels[i] == 0xDF) << x << "," << y;
                }
            const std::vector<uint8_t>& t = all.at({"NRCT", uint32_t(pl::kRoundTable[k])});
            ASSERT_EQ(Get16(t, 0), 10);
            ASSERT_EQ(t.size(), 2u + 10 * 8);
            const int rows[2] = {c + 1, c + 6};
            for (int v = 0; v < 2; ++v) {
                const size_t at = 2 + 8 * size_t(rows[v]);
                const int dy = v ? kLoweredOffset[c] : 0;
                EXPECT_EQ(Get16(t, at), r.top - dy);
                EXPECT_EQ(Get16(t, at + 2), r.left);
                EXPECT_EQ(Get16(t, at + 4), r.bottom - dy);
                EXPECT_EQ(Get16(t, at + 6), r.right);
            }
            // The lowered view shows it whole.
            EXPECT_GE(Get16(t, 2 + 8 * (c + 6)), 0);
            EXPECT_LE(Get16(t, 2 + 8 * (c + 6) + 4), pl::kScreenH[c]);
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(Get16(t, 2 + 2 * j), 0) << "row 0";
        }

        const Picture bank = DecodeSprite(all.at({"SPDX", uint32_t(911 + c)}));
        EXPECT_EQ(bank.width, kBankFaceW[c]);
        EXPECT_EQ(bank.height, kBankFaceH[c]);
        EXPECT_EQ(bank.width, pl::kBankFace[c][3] - pl::kBankFace[c][1]);
        EXPECT_EQ(bank.height, pl::kBankFace[c][2] - pl::kBankFace[c][0]);
        // In the display's rectangle: no opaque pixel reaches the ring.
        const int half = pl::kBankSize[c] / 2, inner = half - pl::kBankRing[c];
        int opaque = 0, aircraft = 0;
        for (int y = 0; y < bank.height; ++y)
            for (int x = 0; x < bank.width; ++x) {
                if (!bank.opaque[size_t(y) * bank.width + x])
                    continue;
                ++opaque;
                const int dx = x + pl::kBankFace[c][1] - half, dy = y + pl::kBankFace[c][0] - half;
                ASSERT_LT(dx * dx + dy * dy, (inner - 1) * (inner - 1)) << x << "," << y;
                aircraft += bank.pixels[size_t(y) * bank.width + x] == 192 + 19;
            }
        EXPECT_GT(opaque, inner * inner * 2);
        EXPECT_GT(aircraft, inner) << "the fixed aircraft's wings";

        const Picture sector = DecodeSprite(all.at({"SPDX", uint32_t(921 + c)}));
        EXPECT_EQ(sector.width, kSectorFace[c]);
        EXPECT_EQ(sector.height, kSectorFace[c]);
        const Rect sr = RoundDisplayRect(c, 2);
        EXPECT_EQ(sector.width, sr.right - sr.left) << "the face is the display's rectangle";
        EXPECT_EQ(sector.height, sr.bottom - sr.top);
        for (uint8_t o : sector.opaque)
            ASSERT_EQ(o, 1);
        // Where a line can reach (within half the width of the centre) the
        // face has no line bit (0x06) set: the lines' OR shows and their
        // AND 0xF9 restores the face.
        const int sc = sector.width / 2;
        for (int y = 0; y < sector.height; ++y)
            for (int x = 0; x < sector.width; ++x) {
                const int d = (x - sc) * (x - sc) + (y - sc) * (y - sc);
                if (d < sc * sc) {
                    const uint8_t v = sector.pixels[size_t(y) * sector.width + x];
                    ASSERT_EQ(v & 0x06, 0) << x << "," << y;
                    ASSERT_TRUE(v == 192 + 48 || v == 192 + 49) << x << "," << y;
                }
            }
    }
}

namespace {

// The forward gauges' captions: each lies on the visible panel of the
// normal view next to its gauge (within a quarter of the dial's size),
// clear of every gauge, lamp, the status window and each other, and the
// picture holds its glyphs' ink there (dark on the panel body), exactly.
TEST(PanelArtTest, ForwardGaugesCarryTheirCaptions) {
    namespace pl = sim::panel_layout;
    for (int c = 0; c < kClasses; ++c) {
        SCOPED_TRACE(c);
        const Picture p = DrawPanelPicture(c);
        const std::vector<uint8_t> font = c < 2 ? Font8x13() : Font8x15();
        const int rows = c < 2 ? 13 : 15;
        std::vector<GaugeRect> taken;
        for (const GaugePlace& g : kGaugePlaces)
            taken.push_back(PlaceRect(c, g));
        for (const LampPlace& l : kLampPlaces)
            taken.push_back(LampRect(c, l));
        const Rect sw = StatusWindow(c);
        taken.push_back({sw.top - 3, sw.left - 3, sw.bottom + 3, sw.right + 3});
        auto overlap = [](const GaugeRect& a, const GaugeRect& b) {
            return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        };
        for (const pl::GaugeCaption& caption : pl::kGaugeCaptions) {
            SCOPED_TRACE(caption.text);
            const GaugeRect r = pl::CaptionRect(c, caption);
            EXPECT_GE(r.top, pl::kPanelTop[c] + pl::Scaled(c, 8));
            EXPECT_LE(r.bottom, pl::kScreenH[c]);
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, pl::kScreenW[c]);
            for (const GaugeRect& t : taken)
                EXPECT_FALSE(overlap(r, t)) << t.left << "," << t.top;
            taken.push_back(r);
            const GaugePlace* gauge = nullptr;
            for (const GaugePlace& g : kGaugePlaces)
                gauge = g.id == caption.id ? &g : gauge;
            ASSERT_NE(gauge, nullptr);
            const GaugeRect q = PlaceRect(c, *gauge);
            const int reach = std::max(q.right - q.left, q.bottom - q.top) / 4 + r.bottom - r.top;
            const int dx = std::max({0, q.left - r.right, r.left - q.right});
            const int dy = std::max({0, q.top - r.bottom, r.top - q.bottom});
            EXPECT_LE(std::max(dx, dy), reach) << "from gauge " << caption.id;
            // The ink, glyph by glyph: set bits dark, the rest panel body.
            int ink = 0;
            for (int k = 0; caption.text[k]; ++k) {
                const uint8_t* glyph = &font[size_t(caption.text[k] - 32) * size_t(rows)];
                for (int y = 0; y < pl::kCaptionInk[c]; ++y)
                    for (int x = 0; x < 8 && r.left + 8 * k + x < r.right; ++x) {
                        const uint8_t want = (glyph[1 + y] & (0x80 >> x)) ? 192 + 16 : 192 + 9;
                        ink += want == 192 + 16;
                        ASSERT_EQ(p.pixels[size_t(r.top + y) * size_t(p.width) + size_t(r.left + 8 * k + x)], want)
                            << k << ": " << x << "," << y;
                    }
                // Nothing of a glyph lies outside the ink rows.
                EXPECT_EQ(glyph[0], 0);
                for (int y = 1 + pl::kCaptionInk[c]; y < rows; ++y)
                    EXPECT_EQ(glyph[y], 0) << caption.text[k];
            }
            EXPECT_GT(ink, 8 * pl::CaptionWidth(caption.text) / 5);
        }
    }
}

} // namespace
