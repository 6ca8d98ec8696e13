#include "RenderFixture.h"
#include "ReferenceRaster.h"

#include "engine/core/Heap.h"
#include "engine/render/RenderStats.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using namespace sim;
using rendertest::RefPolygon;

namespace {

class SpanViews : public rendertest::RenderTest {
protected:
    std::vector<uint32_t> ListRow(int row) {
        const uint32_t* p = View()->PreviousList();
        for (int r = 0; r < row; ++r)
            p += 1 + p[0];
        return std::vector<uint32_t>(p, p + 1 + p[0]);
    }

    // The surface as rows of `width` pixels (without the pitch's extra bytes).
    std::vector<uint8_t> Picture() {
        std::vector<uint8_t> out;
        for (int y = 0; y < display.height; ++y)
            for (int x = 0; x < display.width; ++x)
                out.push_back(display.At(x, y));
        return out;
    }

    // A moving scene drawn frame after frame gives after every frame exactly the
    // picture a full redraw of that frame gives.
    void CheckDifferentialFrames(const char* name) {
        std::mt19937 random(1234);
        const int w = display.width, h = display.height;
        std::vector<uint16_t> palette;
        for (int i = 0; i < 24; ++i)
            palette.push_back(colours.Add(static_cast<uint8_t>(random()),
                                          static_cast<uint8_t>(random()),
                                          static_cast<uint8_t>(random())));
        struct Mover {
            std::vector<int32_t> pairs;
            int32_t dx, dy;
            uint16_t colour;
        };
        std::vector<Mover> movers;
        for (int i = 0; i < 40; ++i) {
            Mover m;
            const int n = 3 + static_cast<int>(random() % 5);
            const int32_t cx = static_cast<int32_t>(random() % (4 * w)),
                          cy = static_cast<int32_t>(random() % (4 * h));
            for (int k = 0; k < n; ++k) {
                m.pairs.push_back(cx + static_cast<int32_t>(random() % 1200) - 600);
                m.pairs.push_back(cy + static_cast<int32_t>(random() % 1200) - 600);
            }
            m.dx = static_cast<int32_t>(random() % 61) - 30;
            m.dy = static_cast<int32_t>(random() % 61) - 30;
            m.colour = palette[random() % palette.size()];
            movers.push_back(m);
        }
        CSpanView* view = SpanViewAt(0);
        auto draw = [&](int frame) {
            Background(palette[0]);
            for (const Mover& m : movers) {
                std::vector<int16_t> pairs;
                for (size_t k = 0; k < m.pairs.size(); k += 2) {
                    pairs.push_back(static_cast<int16_t>(m.pairs[k] + frame * m.dx));
                    pairs.push_back(static_cast<int16_t>(m.pairs[k + 1] + frame * m.dy));
                }
                view->AddPolygon2D(view->TakePolygon(), m.colour,
                                   static_cast<uint16_t>(pairs.size() / 2), pairs.data());
            }
        };
        std::vector<uint8_t> reference(display.pixels.size());
        for (int frame = 0; frame < 10; ++frame) {
            if (frame == 4)
                view->SetXorBand(0,
                                 static_cast<int16_t>(h / 3));  // without another drawer XOR stores
            draw(frame);
            EndFrame();
            // Full redraw of the same frame into a blank surface.
            const int16_t bandStart = view->BandStart(), bandEnd = view->BandEnd();
            std::fill(reference.begin(), reference.end(), 0);
            view->SetSurface(reference.data());
            view->Reset();
            draw(frame);
            view->Flush();
            view->SetSurface(display.pixels.data());
            view->SetXorBand(bandStart, bandEnd);
            ASSERT_EQ(display.pixels, reference) << name << " frame " << frame;
        }
        SavePng(name);
    }
};

TEST_F(SpanViews, FourPixelRowListAndItsCoherentRow) {
    // Entries up to 19 and 21 to 29 reserved: the two colours get 20 and 30.
    display.Describe(4, 2);
    for (int i = 0; i < 256; ++i)
        display.descs[0].systemEntries[i] = (i < 20 || (i > 20 && i < 30)) ? 0xFF : 0;
    ConfigureDisplays(display.descs);
    CurrentClipRect() = {0, 0, 8, 15};
    const uint16_t ground = colours.Add(10, 20, 30);
    const uint16_t object = colours.Add(200, 100, 0);
    std::fill(display.pixels.begin(), display.pixels.end(), 0xEE);

    ASSERT_NE(Background(ground), nullptr);
    ASSERT_NE(Rect(object, 4, 0, 12, 8), nullptr);
    EndFrame();

    EXPECT_EQ(IndexOf(ground), 20);
    EXPECT_EQ(IndexOf(object), 30);
    EXPECT_THAT(ListRow(0),
                ::testing::ElementsAre(4u, 0x0000FFFFu, 0x00011414u, 0x00031E1Eu, 0x00041414u));
    EXPECT_THAT(ListRow(1), ::testing::ElementsAre(3u, 0x00011414u, 0x00031E1Eu, 0x00041414u));
    for (int y = 0; y < 2; ++y)
        EXPECT_THAT(std::vector<uint8_t>(
                        {display.At(0, y), display.At(1, y), display.At(2, y), display.At(3, y)}),
                    ::testing::ElementsAre(20, 30, 30, 20));
}

TEST_F(SpanViews, FirstFrameWritesEveryPixelAndAnIdenticalFrameNone) {
    Configure(640, 480);
    const uint16_t sky = colours.Add(90, 140, 220);
    const uint16_t red = colours.Add(220, 30, 30);
    auto frame = [&] {
        Background(sky);
        Poly(red, {400, 300, 1900, 500, 1200, 1700});
        EndFrame();
    };
    std::fill(display.pixels.begin(), display.pixels.end(), 0xEE);
    frame();
    EXPECT_EQ(std::count(display.pixels.begin(), display.pixels.end(), 0xEE), 0);
    EXPECT_FALSE(View()->FullRedrawPending());

    std::fill(display.pixels.begin(), display.pixels.end(), 0x33);
    frame();
    EXPECT_EQ(std::count(display.pixels.begin(), display.pixels.end(), 0x33),
              static_cast<long>(display.pixels.size()));
}

TEST_F(SpanViews, AFrameWithNothingAddedTouchesNothing) {
    Configure(64, 48);
    const uint16_t sky = colours.Add(90, 140, 220);
    std::fill(display.pixels.begin(), display.pixels.end(), 0x21);
    EndFrame();
    EXPECT_TRUE(View()->FullRedrawPending());
    EXPECT_EQ(std::count(display.pixels.begin(), display.pixels.end(), 0x21),
              static_cast<long>(display.pixels.size()));

    // A polygon record taken but never given edges does not count as drawing.
    View()->TakePolygon();
    EndFrame();
    EXPECT_TRUE(View()->FullRedrawPending());

    Background(sky);
    EndFrame();
    EXPECT_FALSE(View()->FullRedrawPending());
    EXPECT_EQ(display.At(63, 47), IndexOf(sky));
}

TEST_F(SpanViews, AnEmptyFrameAfterADrawnOneKeepsThePictureAndThePreviousList) {
    Configure(64, 16);
    const uint16_t sky = colours.Add(90, 140, 220);
    const uint16_t red = colours.Add(220, 30, 30);
    Background(sky);
    Rect(red, 32, 16, 64, 48);
    EndFrame();
    const std::vector<uint8_t> drawn = Picture();
    const std::vector<uint32_t> row4 = ListRow(4);

    EndFrame();  // nothing added: nothing written, the list stays
    EXPECT_EQ(Picture(), drawn);
    EXPECT_EQ(ListRow(4), row4);

    // The next drawn frame is written against the last drawn one: only the
    // rectangle changes, a pixel elsewhere is not rewritten.
    display.At(40, 2) = 0x5A;
    Background(sky);
    EndFrame();
    EXPECT_EQ(display.At(10, 6), IndexOf(sky));
    EXPECT_EQ(display.At(40, 2), 0x5A);
}

TEST_F(SpanViews, APixelNoPolygonCoversTakesTheColourOfTheRunToItsLeft) {
    // No background: before a row's first edge the run has the "no polygon"
    // colour (index 0xFF); after a polygon leaves with nothing else inside, its
    // colour runs on to the next edge, in full and in coherent rows alike.  The
    // picture is the reference painter's with each run carried to the right.
    Configure(64, 16);
    const uint16_t red = colours.Add(220, 30, 30);
    const uint16_t blue = colours.Add(30, 30, 220);
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, std::vector<int16_t>>> drawn;
        std::vector<std::pair<uint16_t, std::vector<int32_t>>> carried;
    };
    const std::vector<Case> cases = {
        {"one rectangle",
         {{red, {32, 16, 64, 16, 64, 48, 32, 48}}},
         {{red, {32, 16, 255, 16, 255, 48, 32, 48}}}},
        {"two side by side",
         {{red, {32, 16, 64, 16, 64, 48, 32, 48}}, {blue, {128, 0, 160, 0, 160, 64, 128, 64}}},
         {{red, {32, 16, 255, 16, 255, 48, 32, 48}}, {blue, {128, 0, 255, 0, 255, 64, 128, 64}}}},
        {"a higher one inside a lower one",
         {{red, {32, 16, 200, 16, 200, 48, 32, 48}}, {blue, {64, 0, 96, 0, 96, 64, 64, 64}}},
         {{red, {32, 16, 255, 16, 255, 48, 32, 48}},
          {blue, {64, 0, 255, 0, 255, 16, 64, 16}},
          {blue, {64, 16, 96, 16, 96, 48, 64, 48}},
          {blue, {64, 48, 255, 48, 255, 64, 64, 64}}}},
    };
    for (const Case& c : cases) {
        View()->Reset();
        for (const auto& [colour, pairs] : c.drawn)
            Poly(colour, pairs);
        EndFrame();
        std::vector<RefPolygon> reference;
        for (const auto& [colour, pairs] : c.carried)
            reference.push_back({IndexOf(colour), pairs});
        EXPECT_EQ(Picture(), rendertest::PaintReference(reference, 64, 16, 0xFF)) << c.name;
    }
    // The single rectangle's lists: row 4 is built in full, row 5 is coherent.
    View()->Reset();
    Poly(red, cases[0].drawn[0].second);
    EndFrame();
    const uint32_t r = 0x101u * IndexOf(red);
    EXPECT_THAT(ListRow(4), ::testing::ElementsAre(2u, 0x0008FFFFu, 0x00400000u | r));
    EXPECT_THAT(ListRow(5), ::testing::ElementsAre(3u, 0x0008FFFFu, 0x00100000u | r, 0x00400000u | r));
    EXPECT_THAT(ListRow(0), ::testing::ElementsAre(1u, 0x0040FFFFu));
}

TEST_F(SpanViews, PolygonsSharingAnEdgeShareOneRecordAndLeaveNoGap) {
    Configure(64, 48);
    const uint16_t ground = colours.Add(0, 90, 0);
    const uint16_t a = colours.Add(200, 0, 0);
    const uint16_t b = colours.Add(0, 0, 200);
    Background(ground);
    const uint32_t before = View()->EdgesTaken();
    Poly(a, {20, 20, 140, 20, 140, 140});
    Poly(b, {20, 20, 140, 140, 20, 140});
    // Two vertical edges and one diagonal; the horizontal edges cover no row.
    EXPECT_EQ(View()->EdgesTaken() - before, 3u);
    EndFrame();
    for (int y = 5; y < 35; ++y) {
        for (int x = 5; x < 35; ++x) {
            const uint8_t p = display.At(x, y);
            EXPECT_TRUE(p == IndexOf(a) || p == IndexOf(b)) << x << "," << y;
        }
    }
}

TEST_F(SpanViews, ExactPolygonsMatchTheReferencePainter) {
    Configure(160, 120);
    const uint16_t ground = colours.Add(40, 40, 40);
    std::vector<uint16_t> c;
    for (int i = 0; i < 6; ++i)
        c.push_back(colours.Add(static_cast<uint8_t>(40 * i + 30), 100,
                                static_cast<uint8_t>(200 - 30 * i)));
    // Vertical, horizontal, 45-degree and 1:2 and 2:1 edges, on and between
    // the sample rows, one polygon on the right clip limit, one concave.
    const std::vector<std::vector<int32_t>> shapes = {
        {0, 0, 639, 0, 639, 480, 0, 480},
        {10, 10, 200, 10, 200, 150, 10, 150},
        {100, 41, 300, 241, 100, 241},
        {250, 30, 450, 130, 250, 230},
        {400, 200, 639, 200, 639, 470, 400, 470},
        {30, 300, 130, 301, 130, 470, 30, 470},
        {300, 300, 500, 300, 400, 350, 500, 400, 300, 400},
        {500, 20, 560, 260, 620, 20},
    };
    std::vector<RefPolygon> reference;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const uint16_t colour = i == 0 ? ground : c[(i - 1) % c.size()];
        std::vector<int16_t> pairs(shapes[i].begin(), shapes[i].end());
        Poly(colour, pairs);
        reference.push_back({0, shapes[i]});
    }
    EndFrame();
    for (size_t i = 0; i < shapes.size(); ++i)
        reference[i].index = IndexOf(i == 0 ? ground : c[(i - 1) % c.size()]);
    EXPECT_EQ(Picture(), rendertest::PaintReference(reference, 160, 120, 0));
    SavePng("exact-polygons");
}

TEST_F(SpanViews, ASlopedFirstEdgeIsSteppedThroughCoherentRows) {
    // No background: the polygon's sloped left edge is the first edge of
    // every row, and no event lies between its first and last row.
    Configure(64, 40);
    const uint16_t a = colours.Add(255, 0, 0);
    Poly(a, {8, 0, 255, 0, 255, 160, 168, 160});
    EndFrame();
    std::vector<RefPolygon> reference = {{IndexOf(a), {8, 0, 255, 0, 255, 160, 168, 160}}};
    // Left of the polygon no polygon covers the pixels: index 0xFF, the low
    // byte of the "no polygon" colour.
    EXPECT_EQ(Picture(), rendertest::PaintReference(reference, 64, 40, 0xFF));
}

TEST_F(SpanViews, PriorityDecidesAndNonPositivePrioritiesNeverShow) {
    Configure(32, 32);
    const uint16_t ground = colours.Add(0, 0, 0);
    const uint16_t first = colours.Add(255, 0, 0);
    const uint16_t second = colours.Add(0, 255, 0);
    const uint16_t hidden = colours.Add(0, 0, 255);
    Background(ground);
    Rect(first, 0, 0, 64, 64);
    Rect(second, 32, 32, 96, 96);  // added later: covers the overlap
    const uint16_t saved = View()->Priority();
    View()->SetPriority(0);
    Rect(hidden, 0, 0, 127, 128);
    View()->SetPriority(40000);  // read as a negative priority
    Rect(hidden, 0, 0, 127, 128);
    View()->SetPriority(saved);
    EndFrame();
    EXPECT_EQ(display.At(4, 4), IndexOf(first));
    EXPECT_EQ(display.At(12, 12), IndexOf(second));
    EXPECT_EQ(display.At(20, 20), IndexOf(second));
    EXPECT_EQ(display.At(30, 30), IndexOf(ground));
}

TEST_F(SpanViews, APolygonClippedAwayStillUsesAPriority) {
    Configure(32, 32);
    const uint16_t red = colours.Add(255, 0, 0);
    const uint16_t start = View()->Priority();
    EXPECT_EQ(Rect(red, 200, 0, 300, 50), nullptr);  // right of the pane
    EXPECT_EQ(View()->Priority(), start + 1);
    EXPECT_NE(Rect(red, 0, 0, 50, 50), nullptr);
    EXPECT_EQ(View()->Priority(), start + 2);
    // A colour that gets no entry is not added and takes no priority.
    const uint16_t past = static_cast<uint16_t>(colours.IndexSpaceSize() + 5);
    EXPECT_EQ(Rect(past, 0, 0, 50, 50), nullptr);
    EXPECT_EQ(View()->Priority(), start + 2);
    EXPECT_EQ(RenderStatistics().badColours, 1u);
    EndFrame();
    EXPECT_EQ(View()->Priority(), 1);
}

TEST_F(SpanViews, FewerRowsKeepThePixelsBelowMoreRowsOrAnotherWidthRewriteAll) {
    Configure(40, 40);
    const uint16_t a = colours.Add(255, 0, 0);
    const uint16_t b = colours.Add(0, 255, 0);
    Background(a);
    EndFrame();

    View()->SetRows(20);
    EXPECT_FALSE(View()->FullRedrawPending());
    std::fill(display.pixels.begin(), display.pixels.end(), 0x44);
    Background(b);
    EndFrame();
    EXPECT_EQ(display.At(5, 19), IndexOf(b));
    EXPECT_EQ(display.At(5, 20), 0x44);

    View()->SetRows(40);
    EXPECT_TRUE(View()->FullRedrawPending());
    std::fill(display.pixels.begin(), display.pixels.end(), 0x44);
    Background(b);
    EndFrame();
    EXPECT_EQ(std::count(display.pixels.begin(), display.pixels.end(), IndexOf(b)), 40 * 40);

    View()->SetWidth(30);
    EXPECT_TRUE(View()->FullRedrawPending());
    std::fill(display.pixels.begin(), display.pixels.end(), 0x44);
    Background(b);
    EndFrame();
    EXPECT_EQ(display.At(29, 39), IndexOf(b));
    EXPECT_EQ(display.At(30, 39), 0x44);
}

TEST_F(SpanViews, RowsCanBeRaisedBackAfterTheDisplayIsReconfigured) {
    // A view drawing fewer rows than its display keeps them through a new
    // configuration; raising them again must stay inside its buffers.
    Configure(40, 40);
    const uint16_t a = colours.Add(255, 0, 0);
    View()->SetRows(10);
    ConfigureDisplays(display.descs);
    EXPECT_EQ(View()->Rows(), 10);
    View()->SetRows(40);
    Background(a);
    EndFrame();
    EXPECT_EQ(display.At(39, 39), IndexOf(a));
}

TEST_F(SpanViews, TheXorBandKeepsWhatAnotherDrawerXoredThere) {
    Configure(16, 8);
    const uint16_t a = colours.Add(255, 0, 0);
    const uint16_t b = colours.Add(0, 255, 0);
    View()->SetXorBand(2, 5);
    Background(a);
    EndFrame();  // a full redraw stores, band or not
    const uint8_t ia = IndexOf(a);
    EXPECT_EQ(display.At(3, 3), ia);

    display.At(3, 3) ^= 0x0F;  // inside the band
    display.At(3, 6) ^= 0x0F;  // below it
    Background(b);
    EndFrame();
    const uint8_t ib = IndexOf(b);
    EXPECT_EQ(display.At(3, 3), ib ^ 0x0F);
    EXPECT_EQ(display.At(4, 3), ib);
    EXPECT_EQ(display.At(3, 6), ib);
    EXPECT_EQ(display.At(3, 1), ib);
}

TEST_F(SpanViews, ADotOfSizeThree) {
    Configure(16, 16);
    const uint16_t ground = colours.Add(0, 0, 0);
    const uint16_t light = colours.Add(255, 255, 0);
    Background(ground);
    ScreenPoint p[] = {{8, 9}};
    ASSERT_NE(View()->AddPoints(View()->TakePolygon(), light, 1, p, 3, nullptr), nullptr);
    EndFrame();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool lit = x >= 2 && x <= 4 && y >= 3 && y <= 5;
            EXPECT_EQ(display.At(x, y), lit ? IndexOf(light) : IndexOf(ground)) << x << "," << y;
        }
    }
}

TEST_F(SpanViews, PointsOutsideTheClipTestAreLeftOutButUseAPriority) {
    Configure(16, 16);
    const uint16_t light = colours.Add(255, 255, 0);
    // Right and bottom keep 12 quarter pixels for the dot itself.
    ScreenPoint outside[] = {{-1, 8}, {52, 8}, {8, 53}, {8, -1}};
    const uint16_t start = View()->Priority();
    EXPECT_EQ(View()->AddPoints(View()->TakePolygon(), light, 4, outside, 1, nullptr), nullptr);
    EXPECT_EQ(View()->Priority(), start + 1);
    ScreenPoint edge[] = {{51, 52}};
    EXPECT_NE(View()->AddPoints(View()->TakePolygon(), light, 1, edge, 1, nullptr), nullptr);
}

TEST_F(SpanViews, AfterSkipNextFlushTheFollowingFrameWritesTheDifferenceToTheSkippedOne) {
    Configure(32, 32);
    const uint16_t a = colours.Add(255, 0, 0);
    const uint16_t b = colours.Add(0, 255, 0);
    const uint16_t c = colours.Add(0, 0, 255);
    Background(a);
    EndFrame();
    View()->SkipNextFlush();
    Background(b);
    EndFrame();
    EXPECT_EQ(display.At(10, 10), IndexOf(a));  // nothing written
    Background(b);
    Rect(c, 0, 0, 40, 40);
    EndFrame();
    EXPECT_EQ(display.At(5, 5), IndexOf(c));
    EXPECT_EQ(display.At(20, 20), IndexOf(a));  // b == b: not written
}

TEST_F(SpanViews, APolygonOnTheRightClipLimitReachesTheLastColumn) {
    Configure(20, 10);
    const uint16_t ground = colours.Add(0, 0, 0);
    const uint16_t red = colours.Add(255, 0, 0);
    Background(ground);
    Rect(red, 40, 0, 79, 40);  // 79 = 4 x 20 - 1
    EndFrame();
    EXPECT_EQ(display.At(19, 5), IndexOf(red));
    EXPECT_EQ(display.At(9, 5), IndexOf(ground));
    EXPECT_EQ(display.At(10, 5), IndexOf(red));
}

TEST_F(SpanViews, DifferentialFramesEqualFullRedrawsAt640x480) {
    Configure(640, 480, 16);
    CheckDifferentialFrames("moving-640x480");
    EXPECT_EQ(RenderStatistics().framesDropped, 0u);
}

TEST_F(SpanViews, DifferentialFramesEqualFullRedrawsAt1024x768) {
    Configure(1024, 768);
    CheckDifferentialFrames("moving-1024x768");
}

TEST_F(SpanViews, RowsFullOfEdgesOutgrowTheListsAndStillDrawRight) {
    // 512 one-pixel columns: over a thousand edges in every row, far more
    // than 65 words a row.
    Configure(1024, 64);
    const uint16_t ground = colours.Add(0, 0, 0);
    const uint16_t a = colours.Add(255, 0, 0);
    const uint16_t b = colours.Add(0, 0, 255);
    Background(ground);
    for (int i = 0; i < 512; ++i)
        Rect((i & 1) ? a : b, 8 * i, 0, 8 * i + 4, 256);
    EndFrame();
    std::vector<RefPolygon> reference = {{IndexOf(ground), {0, 0, 4095, 0, 4095, 256, 0, 256}}};
    for (int i = 0; i < 512; ++i)
        reference.push_back(
            {IndexOf((i & 1) ? a : b), {8 * i, 0, 8 * i + 4, 0, 8 * i + 4, 256, 8 * i, 256}});
    EXPECT_EQ(Picture(), rendertest::PaintReference(reference, 1024, 64, 0));
    EXPECT_EQ(RenderStatistics().framesDropped, 0u);
}

TEST_F(SpanViews, AFrameWhoseListCannotGrowIsDroppedAndTheNextRedrawsInFull) {
    Configure(256, 64);
    const uint16_t ground = colours.Add(0, 0, 0);
    const uint16_t a = colours.Add(255, 0, 0);
    // 128 columns: each row needs far more than 65 words.
    auto columns = [&] {
        Background(ground);
        for (int i = 0; i < 128; ++i)
            Rect(a, 8 * i, 0, 8 * i + 4, 256);
    };
    columns();
    EndFrame();  // the record pools and one of the two lists have grown
    const std::vector<uint8_t> shown = display.pixels;
    EXPECT_EQ(display.At(0, 10), IndexOf(a));
    EXPECT_EQ(display.At(1, 10), IndexOf(ground));
    {
        // Leave the heap nothing to grow the other list with.
        void* hog = MemAlloc(kHeapLimit - HeapLiveBytes() - 4096);
        ASSERT_NE(hog, nullptr);
        Background(a);
        for (int i = 0; i < 128; ++i)
            Rect(ground, 8 * i, 0, 8 * i + 4, 256);
        EndFrame();
        MemFree(hog);
    }
    EXPECT_EQ(RenderStatistics().framesDropped, 1u);
    EXPECT_EQ(display.pixels, shown);
    EXPECT_TRUE(View()->FullRedrawPending());
    std::fill(display.pixels.begin(), display.pixels.end(), 0x77);
    columns();
    EndFrame();
    EXPECT_EQ(display.pixels, shown);
}

TEST_F(SpanViews, PolygonsBeyondARefusedRecordBlockAreDroppedAndCounted) {
    Configure(1024, 8);
    const uint16_t ground = colours.Add(0, 0, 0);
    const uint16_t a = colours.Add(255, 0, 0);
    Background(ground);
    void* hog = MemAlloc(kHeapLimit - HeapLiveBytes() - 64);
    ASSERT_NE(hog, nullptr);
    int added = 0;
    for (int i = 0; i < 120; ++i)
        added += Rect(a, 8 * i, 0, 8 * i + 4, 32) != nullptr;
    MemFree(hog);
    EXPECT_LT(added, 120);
    EXPECT_GT(RenderStatistics().poolFailures, 0u);
    EndFrame();
    EXPECT_EQ(display.At(0, 0), IndexOf(a));
}

TEST_F(SpanViews, AnOutlineLargerThanTheStageBuffersIsDroppedAndCounted) {
    Configure(64, 64);
    const uint16_t a = colours.Add(255, 0, 0);
    std::vector<ScreenPoint> star;
    for (int i = 0; i < 400; ++i)
        star.push_back({(i & 1) ? 10 : 200, i});  // a zigzag crossing x = 100 at every edge
    CurrentClipRect() = {0, 100, 255, 255};
    const uint16_t start = View()->Priority();
    EXPECT_EQ(View()->AddPolygon(View()->TakePolygon(), a, 400, star.data()), nullptr);
    EXPECT_EQ(View()->Priority(), start + 1);
    EXPECT_EQ(RenderStatistics().outlineOverflows, 1u);
}

TEST_F(SpanViews, DisplaysTallerThan1024RowsAreDrawnToTheBottom) {
    Configure(64, 1100);
    const uint16_t a = colours.Add(255, 0, 0);
    const uint16_t b = colours.Add(0, 255, 0);
    Background(a);
    Rect(b, 0, 4 * 1050, 40, 4 * 1100);
    EndFrame();
    EXPECT_EQ(display.At(63, 1099), IndexOf(a));
    EXPECT_EQ(display.At(5, 1099), IndexOf(b));
    EXPECT_EQ(display.At(5, 1049), IndexOf(a));
}

TEST_F(SpanViews, EdgesHandedInOutsideThePaneStayInsideTheSurface) {
    Configure(32, 16, 8);
    const uint16_t ground = colours.Add(0, 0, 0);
    const uint16_t a = colours.Add(255, 0, 0);
    std::fill(display.pixels.begin(), display.pixels.end(), 0x5A);
    Background(ground);
    // Straight into the edge lists, past every side of the pane.
    const int16_t wild[] = {-400, -300, 600, -20, 900, 700, -50, 300};
    ASSERT_NE(View()->AddPolygonEdges(View()->TakePolygon(), a, 4, wild), nullptr);
    EndFrame();
    for (int y = 0; y < 16; ++y)
        for (int x = 32; x < 40; ++x)
            EXPECT_EQ(display.At(x, y), 0x5A);  // the pitch's extra bytes
    EXPECT_EQ(display.At(16, 8), IndexOf(a));
}

// ---- random scenes ----------------------------------------------------------

// Seeded scenes of many overlapping polygons and dots handed straight to the
// edge lists (so that every slope is exact and the reference painter sees the
// same edges): priorities set out of order, some never shown, polygons off
// every side of the pane, on the right clip limit, one row high, degenerate
// (no area, repeated points, an edge walked there and back), and neighbours
// sharing an edge.
struct RandomScene {
    struct Shape {
        int16_t priority;
        uint16_t colour;  // index into the scene's colours
        std::vector<int16_t> pairs;
        int16_t dotSize = 0;  // a dot at pairs[0], pairs[1] when nonzero
    };
    std::vector<Shape> shapes;
};

RandomScene MakeRandomScene(std::mt19937& random, int w, int h, int colourCount, bool ties) {
    auto between = [&](int lo, int hi) {
        return lo + static_cast<int>(random() % static_cast<uint32_t>(hi - lo + 1));
    };
    RandomScene scene;
    const int count = between(20, 300);
    // Unique priorities in a shuffled order (or, for ties, drawn from a few).
    std::vector<int16_t> priorities;
    for (int i = 0; i < 2 * count; ++i)
        priorities.push_back(static_cast<int16_t>(2 + i));
    std::shuffle(priorities.begin(), priorities.end(), random);
    for (int i = 0; i < count; ++i) {
        RandomScene::Shape s;
        // Dots need room for their clip test (12 quarter pixels inside).
        const int kind = between(w >= 4 && h >= 4 ? 0 : 1, 9);
        s.priority = ties ? static_cast<int16_t>(between(1, 6)) : priorities[static_cast<size_t>(i)];
        if (between(0, 14) == 0)
            s.priority = static_cast<int16_t>(between(-40000, 0));  // never shows
        s.colour = static_cast<uint16_t>(between(1, colourCount - 1));
        // Vertex rows on three levels d apart, d a power of two: every edge
        // spans 0, d or 2d quarter pixels and so steps exactly.
        const int d = 1 << between(0, 9);
        const int y0 = between(-2 * d - 8, 4 * h + 8);
        const int x0 = between(-200, 4 * w + 200);
        auto x = [&] { return static_cast<int16_t>(x0 + between(-400, 400)); };
        auto level = [&](int l) { return static_cast<int16_t>(y0 + l * d); };
        switch (kind) {
        case 0: {  // dot
            s.dotSize = static_cast<int16_t>(between(1, 5));
            s.pairs = {static_cast<int16_t>(between(0, 4 * w - 13)),
                       static_cast<int16_t>(between(0, 4 * h - 13))};
            break;
        }
        case 1: {  // on the right clip limit
            const auto r = static_cast<int16_t>(4 * w - 1);
            s.pairs = {x(), level(0), r, level(0), r, level(2), x(), level(2)};
            break;
        }
        case 2: {  // degenerate: a line, a point, or an edge there and back
            const int16_t a = x(), b = x();
            switch (between(0, 2)) {
            case 0: s.pairs = {a, level(0), b, level(0), x(), level(0)}; break;
            case 1: s.pairs = {a, level(1), a, level(1), a, level(1)}; break;
            default: s.pairs = {a, level(0), b, level(2), a, level(0), b, level(2)}; break;
            }
            break;
        }
        case 3: {  // two neighbours sharing an edge
            const int16_t a = x(), b = x(), c = x(), e = x(), f = x(), g = x();
            s.pairs = {a, level(0), b, level(0), c, level(2), e, level(2)};
            scene.shapes.push_back(s);
            s.pairs = {b, level(0), f, level(0), g, level(2), c, level(2)};
            s.priority = ties ? static_cast<int16_t>(between(1, 6)) : priorities[static_cast<size_t>(count + i)];
            s.colour = static_cast<uint16_t>(between(1, colourCount - 1));
            break;
        }
        default: {  // any outline on the three levels, crossing itself at will
            const int n = between(3, 8);
            for (int k = 0; k < n; ++k) {
                s.pairs.push_back(x());
                s.pairs.push_back(level(between(0, 2)));
            }
            break;
        }
        }
        scene.shapes.push_back(s);
    }
    return scene;
}

// The painter's picture of a scene: shapes of priority above 0 painted in
// ascending priority (equal priorities in the order drawn) over the
// background.
std::vector<uint8_t> PaintScene(const RandomScene& scene, const std::vector<uint8_t>& indices,
                                int w, int h, uint8_t background) {
    std::vector<const RandomScene::Shape*> order;
    for (const RandomScene::Shape& s : scene.shapes)
        if (s.priority > 0)
            order.push_back(&s);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto* a, const auto* b) { return a->priority < b->priority; });
    std::vector<RefPolygon> polygons;
    for (const RandomScene::Shape* s : order) {
        if (s->dotSize) {
            const int32_t x = s->pairs[0], r = (s->pairs[1] + 3) >> 2, z = s->dotSize;
            polygons.push_back({indices[s->colour],
                                {x, 4 * r, x + 4 * z, 4 * r, x + 4 * z, 4 * (r + z), x, 4 * (r + z)}});
        } else {
            polygons.push_back({indices[s->colour], std::vector<int32_t>(s->pairs.begin(), s->pairs.end())});
        }
    }
    std::vector<uint8_t> out = rendertest::PaintReference(polygons, w, h, background);
    return out;
}

class RandomSpanScenes : public SpanViews {
protected:
    void SetUp() override {
        SpanViews::SetUp();
        for (int i = 0; i < 24; ++i)
            palette.push_back(colours.Add(static_cast<uint8_t>(37 * i), static_cast<uint8_t>(255 - 11 * i),
                                          static_cast<uint8_t>(90 + 7 * i)));
    }

    // Adds the scene's shapes: through the clip stages (clip) or straight
    // into the edge lists.
    void Draw(const RandomScene& scene, bool clip) {
        CSpanView* view = View();
        for (const RandomScene::Shape& s : scene.shapes) {
            view->SetPriority(static_cast<uint16_t>(s.priority));
            const uint16_t colour = palette[s.colour];
            if (s.dotSize) {
                ScreenPoint p{s.pairs[0], s.pairs[1]};
                view->AddPoints(view->TakePolygon(), colour, 1, &p, static_cast<uint16_t>(s.dotSize), nullptr);
            } else if (clip) {
                view->AddPolygon2D(view->TakePolygon(), colour, static_cast<uint16_t>(s.pairs.size() / 2),
                                   s.pairs.data());
            } else {
                view->AddPolygonEdges(view->TakePolygon(), colour, static_cast<uint16_t>(s.pairs.size() / 2),
                                      s.pairs.data());
            }
        }
    }

    std::vector<uint8_t> Indices() {
        std::vector<uint8_t> out;
        for (uint16_t c : palette)
            out.push_back(IndexOf(c));
        return out;
    }

    std::vector<uint16_t> palette;
};

TEST_F(RandomSpanScenes, EveryPixelIsThePaintersFrameAfterFrame) {
    // Frames follow each other on one surface, so the differential writer
    // must leave exactly the painter's picture; every fourth frame starts
    // from a reset over a surface of garbage.
    const int sizes[][2] = {{128, 96}, {67, 41}, {3, 20}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        Configure(w, h, 5);
        std::mt19937 random(static_cast<uint32_t>(77 + w));
        for (int frame = 0; frame < 20; ++frame) {
            if (frame % 4 == 3) {
                View()->Reset();
                std::fill(display.pixels.begin(), display.pixels.end(), 0xC3);
            }
            RandomScene scene = MakeRandomScene(random, w, h, static_cast<int>(palette.size()), false);
            if (frame % 5 == 2) {
                // A horizon band: bars eight rows high leaning every way,
                // their edges passing many others from row to row.
                for (int i = 0; i < 150; ++i) {
                    const auto top = static_cast<int16_t>(4 * (h / 2) + static_cast<int>(random() % 5) - 2);
                    const auto a = static_cast<int16_t>(static_cast<int>(random() % (4 * w + 200)) - 100);
                    const auto b = static_cast<int16_t>(a + static_cast<int>(random() % 801) - 400);
                    const auto bottom = static_cast<int16_t>(top + 32);
                    scene.shapes.push_back(RandomScene::Shape{
                        static_cast<int16_t>(1000 + i), static_cast<uint16_t>(1 + random() % (palette.size() - 1)),
                        {a, top, static_cast<int16_t>(a + 9), top, static_cast<int16_t>(b + 9), bottom, b, bottom}});
                }
            }
            View()->SetPriority(1);
            Background(palette[0]);
            Draw(scene, false);
            EndFrame();
            const std::vector<uint8_t> indices = Indices();
            ASSERT_EQ(Picture(), PaintScene(scene, indices, w, h, indices[0]))
                << w << "x" << h << " frame " << frame << " (" << scene.shapes.size() << " shapes)";
        }
    }
    EXPECT_EQ(RenderStatistics().framesDropped, 0u);
    SavePng("random-scene");
}

TEST_F(RandomSpanScenes, ScenesWithTiesAndUncoveredPixelsKeepTheirLists) {
    // What the painter cannot tell: equal priorities (the one entered first
    // keeps the pixels, a new choice takes the one entered last), pixels no
    // polygon covers (the run to the left goes on), the clip stages' own
    // vertices, a dot sharing its edges with a polygon's and a dot too wide
    // for 16.16 pixels.  The lists and pictures of these seeded frames are
    // fixed: any change to them is a change of what the frame shows.
    Configure(120, 90);
    std::mt19937 random(4242);
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            hash ^= (v >> (8 * k)) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    for (int frame = 0; frame < 24; ++frame) {
        RandomScene scene = MakeRandomScene(random, 120, 90, static_cast<int>(palette.size()), frame % 2 == 0);
        if (frame % 3 == 0) {
            // A dot and a rectangle on the dot's outline, both ways round.
            const int16_t x = static_cast<int16_t>(8 * frame), r = static_cast<int16_t>(2 * frame), z = 3;
            RandomScene::Shape dot{static_cast<int16_t>(500 + frame), 5, {x, static_cast<int16_t>(4 * r)}, z};
            RandomScene::Shape box{static_cast<int16_t>(501 + frame), 6,
                                   {x, static_cast<int16_t>(4 * r), static_cast<int16_t>(x + 4 * z),
                                    static_cast<int16_t>(4 * r), static_cast<int16_t>(x + 4 * z),
                                    static_cast<int16_t>(4 * (r + z)), x, static_cast<int16_t>(4 * (r + z))}};
            scene.shapes.push_back(frame % 2 ? dot : box);
            scene.shapes.push_back(frame % 2 ? box : dot);
            scene.shapes.push_back(RandomScene::Shape{static_cast<int16_t>(700 + frame), 7,
                                                      {static_cast<int16_t>(400 - frame), 40}, 30000});
        }
        if (frame % 3 != 1) {
            View()->SetPriority(1);
            Background(palette[0]);
        }
        Draw(scene, frame % 4 >= 2);
        EndFrame();
        const uint32_t* list = View()->PreviousList();
        for (int row = 0; row < 90; ++row) {
            for (uint32_t k = 0; k <= list[0]; ++k)
                mix(list[k]);
            list += 1 + list[0];
        }
        for (uint8_t p : Picture())
            mix(p);
    }
    EXPECT_EQ(hash, 6476821957262066685ull);
}

} // namespace
