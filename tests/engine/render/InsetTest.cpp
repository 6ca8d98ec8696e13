// The inset window of a view: a pane with its own span view over a
// rectangle of display 0, painted when it opens, bordered by corner
// triangles over everything, and fed the view's scene by the inset emitters.
#include "../core/WorldFixture.h"
#include "RenderFixture.h"
#include "ShapeFixture.h"

#include "engine/core/ColourTable.h"
#include "engine/core/Matrix.h"
#include "engine/core/Transform.h"
#include "engine/core/WorldObject.h"
#include "engine/render/EngineView.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/RenderPasses.h"
#include "engine/render/RenderState.h"
#include "engine/render/SpanView.h"

#include <memory>
#include <string>
#include <vector>

using namespace sim;
using rendertest::Box;
using rendertest::ShapeImage;
using rendertest::TestShape;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint8_t kUntouched = 0x55;

// A box in the world.  As a backdrop its PreDraw draws the sky instead of
// the box, into the pane and into the inset pane when one is current, as
// the background drawing does.
class Box3D : public rendertest::ShapedObject {
public:
    Box3D(WorldPoint at, const uint16_t colours[6], uint16_t sky)
        : ShapedObject(1, at, Box(100, colours), sky != 0), sky_(sky) {}
    int16_t PreDraw(int16_t) override {
        static constexpr int16_t kWhole[8] = {-640, -480, 639, -480, 639, 480, -640, 480};
        RenderState& r = Render();
        CSpanView* main = r.currentSpanView;
        main->AddPolygon2D(main->TakePolygon(), sky_, 4, kWhole);
        if (ViewPane* inset = r.insetPane) {
            const ClipRect clip = CurrentClipRect();
            CurrentClipRect() = inset->clip;
            inset->spanView->SetPriority(main->Priority());
            inset->spanView->AddPolygon2D(inset->spanView->TakePolygon(), sky_, 4, kWhole);
            CurrentClipRect() = clip;
        }
        return 1;
    }

private:
    uint16_t sky_;
};

// A window of display 0: top, left, bottom, right (bottom and right exclusive).
struct Window {
    int top, left, bottom, right;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class Insets : public rendertest::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        Configure(kWidth, kHeight);
        sky = colours.Add(90, 120, 200);
        const uint8_t rgb[6][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200},
                                   {200, 200, 40}, {200, 40, 200}, {40, 200, 200}};
        for (int i = 0; i < 6; ++i)
            faces[i] = colours.Add(rgb[i][0], rgb[i][1], rgb[i][2]);
        red = colours.Add(250, 10, 10);
    }
    void TearDown() override {
        delete view;
        view = nullptr;
        delete eye;
        objects.clear();
        RenderTest::TearDown();
    }
    // An active eyepoint looking along +z at a box, with the sky behind it.
    void Scene() {
        WorldPoint at{0, 0, -3000}, target{0, 0, 0};
        Placement p{kIdentityMatrix, at};
        LookAtMatrix(&at, &target, &p.matrix);
        eye = new CEyepoint(&p);
        view = new CEngineView(eye);
        eye->view = view;
        eye->active = 1;
        view->Enable(1);
        Add({0, 0, 8000}, sky);
        Add({0, 0, 0});
    }
    void Add(WorldPoint at, uint16_t backdrop = 0) {
        objects.push_back(std::make_unique<Box3D>(at, faces, backdrop));
        eye->nearList.Append(objects.back().get());
    }
    void Fill(uint8_t v) { std::fill(display.pixels.begin(), display.pixels.end(), v); }
    // The inset colour's palette index on display 0.
    uint8_t Inset() { return IndexOf(InsetColour()); }

    // The picture the span view's last written list describes, as palette
    // indices, row by row.
    static std::vector<std::vector<uint8_t>> Listed(const CSpanView* v) {
        std::vector<std::vector<uint8_t>> rows;
        const uint32_t* w = v->PreviousList();
        for (int r = 0; r < v->Rows(); ++r) {
            std::vector<uint8_t> row;
            const uint32_t n = *w++;
            for (uint32_t k = 0; k < n; ++k, ++w)
                while (static_cast<int>(row.size()) < static_cast<int>(SpanWordEnd(*w)))
                    row.push_back(static_cast<uint8_t>(*w & 0xFF));
            rows.push_back(row);
        }
        return rows;
    }
    // Pixels of a window as characters: '#' the inset colour, 'r' red, '.'
    // anything else.
    std::vector<std::string> Picture(const Window& w) {
        std::vector<std::string> rows;
        for (int y = w.top; y < w.bottom; ++y) {
            std::string row;
            for (int x = w.left; x < w.right; ++x)
                row += Char(display.At(x, y));
            rows.push_back(row);
        }
        return rows;
    }
    std::vector<std::string> Picture(const std::vector<std::vector<uint8_t>>& listed) {
        std::vector<std::string> rows;
        for (const std::vector<uint8_t>& r : listed) {
            std::string row;
            for (uint8_t v : r)
                row += Char(v);
            rows.push_back(row);
        }
        return rows;
    }
    char Char(uint8_t v) { return v == Inset() ? '#' : v == IndexOf(red) && v ? 'r' : '.'; }

    uint16_t sky = 0;
    uint16_t red = 0;
    uint16_t faces[6] = {};
    CEyepoint* eye = nullptr;
    CEngineView* view = nullptr;
    std::vector<std::unique_ptr<Box3D>> objects;
};

// A window of 12 by 8 pixels with corners bevelled by 3.
constexpr Window kSmall{5, 7, 13, 19};

TEST_F(Insets, OpeningPaintsTheBevelledWindowAndSetsUpItsPane) {
    Scene();
    Fill(kUntouched);
    view->OpenInset(5, 7, 13, 19, 3, 1);
    ASSERT_NE(view->inset, nullptr);
    ASSERT_NE(Inset(), 0);
    // The top corners are cut by 3, 2, 1 pixels, the bottom ones by 0, 1, 2:
    // the rows the corner triangles leave uncovered.
    EXPECT_EQ(Picture(kSmall), (std::vector<std::string>{
                                   "...######...",
                                   "..########..",
                                   ".##########.",
                                   "############",
                                   "############",
                                   "############",
                                   ".##########.",
                                   "..########..",
                               }));
    // Nothing outside the window.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (!kSmall.Contains(x, y)) {
                ASSERT_EQ(display.At(x, y), kUntouched) << x << "," << y;
            }

    const ViewPane& p = *view->inset;
    EXPECT_EQ((std::vector<int>{p.upper, p.left, p.lower, p.right}), (std::vector<int>{4, -6, -4, 6}));
    EXPECT_EQ((std::vector<int>{p.clip.top, p.clip.left, p.clip.bottom, p.clip.right}),
              (std::vector<int>{-16, -24, 16, 23}));
    EXPECT_EQ(p.depthShift, 0);
    EXPECT_EQ(view->insetBevel, 3);
    EXPECT_EQ(view->insetVariant, 1);
    // Its own span view, the sixth, over the window, every row written by XOR.
    CSpanView* v = p.spanView;
    ASSERT_EQ(SpanViewCount(), 6);
    EXPECT_EQ(SpanViewAt(5), v);
    EXPECT_EQ(v->Surface(), display.pixels.data() + 5 * kWidth + 7);
    EXPECT_EQ((std::vector<int>{v->Rows(), v->Width(), v->BandStart(), v->BandEnd()}),
              (std::vector<int>{8, 12, 0, 8}));
    EXPECT_TRUE(v->FlushSkipPending());

    // The first flush writes nothing: the painting is its picture.
    EndFrame();
    EXPECT_FALSE(v->FlushSkipPending());
    EXPECT_EQ(Picture(kSmall)[0], "...######...");
    EXPECT_EQ(display.At(7, 5), kUntouched);
}

TEST_F(Insets, TheCornerTrianglesLieOverEverythingBelowPriority32000) {
    Scene();
    view->OpenInset(5, 7, 13, 19, 3, 0);
    CSpanView* v = view->inset->spanView;
    EndFrame();
    const int16_t whole[8] = {0, 0, 47, 0, 47, 32, 0, 32};
    struct Case {
        uint16_t priority;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        // The triangles keep every pixel the painting left out (and at the
        // bottom right one more) in the inset colour: the span view never
        // writes there, and the picture under the corners stays.
        {31999,
         {"###rrrrrr###", "##rrrrrrrr##", "#rrrrrrrrrr#", "rrrrrrrrrrrr", "rrrrrrrrrrrr",
          "rrrrrrrrrrr#", "#rrrrrrrrr##", "##rrrrrrr###"}},
        {32004, std::vector<std::string>(8, "rrrrrrrrrrrr")},
    };
    for (const Case& c : cases) {
        v->SetPriority(7);
        view->DrawInsetBorder(0);
        EXPECT_EQ(v->Priority(), 7) << "restored";
        v->SetPriority(c.priority);
        v->AddPolygonEdges(v->TakePolygon(), red, 4, whole);
        EndFrame();
        EXPECT_EQ(Picture(Listed(v)), c.listed) << c.priority;
    }
    // With fill the window is the inset colour behind everything.
    view->DrawInsetBorder(1);
    EndFrame();
    EXPECT_EQ(Picture(Listed(v)), std::vector<std::string>(8, "############"));
}

TEST_F(Insets, AFrameWithTheInsetDrawsTheViewsMiddleInsideTheWindowOnly) {
    Scene();
    RenderAllEyepoints();
    // The box lies wholly inside the middle 80 x 48 pixels the inset sees.
    const uint8_t skyIndex = IndexOf(sky);
    ASSERT_NE(skyIndex, 0);
    int boxPixels = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (display.At(x, y) != skyIndex) {
                ++boxPixels;
                ASSERT_TRUE((Window{98, 122, 142, 198}.Contains(x, y))) << x << "," << y;
            }
    ASSERT_GT(boxPixels, 100);
    const std::vector<uint8_t> before = display.pixels;

    const Window w{20, 30, 68, 110};
    view->OpenInset(20, 30, 68, 110, 6, 0);
    ASSERT_NE(view->inset, nullptr);
    CSpanView* v = view->inset->spanView;
    // The frame of the opening leaves the scene out of the inset: its list
    // must be the picture the opening painted.
    RenderAllEyepoints();
    EXPECT_EQ(Render().insetPane, nullptr);
    EXPECT_EQ(Render().emitters.shortEmitter, &EmitFacesSingle);
    for (int i = 0; i < 2; ++i) {
        RenderAllEyepoints();
        EXPECT_EQ(Render().insetPane, view->inset);
        EXPECT_EQ(Render().emitters.shortEmitter, &EmitFacesInset);
    }
    const std::vector<std::vector<uint8_t>> listed = Listed(v);
    int corner = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * kWidth + x;
            if (!w.Contains(x, y)) {
                ASSERT_EQ(display.pixels[at], before[at]) << x << "," << y;
                continue;
            }
            const uint8_t shown = display.pixels[at];
            const uint8_t wanted = listed[y - w.top][x - w.left];
            if (wanted == Inset()) {
                // Under a corner triangle: what was there before, or the
                // painting of the opening.
                ASSERT_TRUE(shown == before[at] || shown == Inset()) << x << "," << y;
                ++corner;
                continue;
            }
            // Inside, the inset's own picture: the middle of the view.
            ASSERT_EQ(shown, wanted) << x << "," << y;
            ASSERT_EQ(shown, display.At(x - w.left + 120, y - w.top + 96)) << x << "," << y;
        }
    }
    // The corner triangles of 6 rows: at the top 6 + 5 + ... + 1 pixels
    // each, at the bottom left 0 + 1 + ... + 5, at the bottom right one more
    // a row, 1 + ... + 6.
    EXPECT_EQ(corner, 21 + 21 + 15 + 21);
    EXPECT_EQ(display.At(w.left, w.top), before[w.top * kWidth + w.left]);
    EXPECT_EQ(display.At(w.left + 40, w.top + 24), display.At(160, 120));
    EXPECT_NE(display.At(w.left + 40, w.top + 24), skyIndex);
}

TEST_F(Insets, ClosingReleasesTheSpanViewAndLaterFramesGoWithoutIt) {
    Scene();
    view->OpenInset(20, 30, 68, 110, 6, 1);
    CSpanView* insetView = view->inset->spanView;
    RenderAllEyepoints();
    RenderAllEyepoints();
    EXPECT_EQ(Render().emitters.shortEmitter, &EmitFacesInsetSeen);
    ASSERT_EQ(Render().insetPane, view->inset);

    view->CloseInset();
    EXPECT_EQ(view->inset, nullptr);
    EXPECT_EQ(Render().insetPane, nullptr);
    ASSERT_EQ(SpanViewCount(), 5);
    for (int16_t i = 0; i < SpanViewCount(); ++i)
        EXPECT_NE(SpanViewAt(i), insetView);
    view->CloseInset();  // nothing left to close

    // A new sky: span view 0 alone writes the window again.
    sky = colours.Add(10, 200, 10);
    objects[0] = std::make_unique<Box3D>(WorldPoint{0, 0, 8000}, faces, sky);
    eye->nearList.Clear();
    for (auto& o : objects)
        eye->nearList.Append(o.get());
    RenderAllEyepoints();
    EXPECT_EQ(Render().emitters.shortEmitter, &EmitFacesSingle);
    EXPECT_EQ(Render().insetPane, nullptr);
    for (int y = 20; y < 68; ++y)
        for (int x = 30; x < 110; ++x)
            ASSERT_EQ(display.At(x, y), IndexOf(sky)) << x << "," << y;
}

TEST_F(Insets, DisablingOrDeletingTheViewClosesTheInset) {
    Scene();
    view->OpenInset(20, 30, 68, 110, 6, 0);
    view->Enable(0);
    EXPECT_EQ(view->inset, nullptr);
    EXPECT_EQ(SpanViewCount(), 5);

    view->Enable(1);
    view->OpenInset(20, 30, 68, 110, 6, 0);
    ASSERT_EQ(SpanViewCount(), 6);
    delete view;
    view = nullptr;
    EXPECT_EQ(SpanViewCount(), 5);
    // A later frame has no view to draw and no inset to flush.
    EndFrame();
}

TEST_F(Insets, ASecondOpeningReplacesTheFirst) {
    Scene();
    view->OpenInset(20, 30, 68, 110, 6, 0);
    view->OpenInset(5, 7, 13, 19, 3, 1);
    ASSERT_EQ(SpanViewCount(), 6);
    EXPECT_EQ(SpanViewAt(5), view->inset->spanView);
    EXPECT_EQ(view->inset->spanView->Surface(), display.pixels.data() + 5 * kWidth + 7);
    EXPECT_EQ(view->inset->right, 6);
}

TEST_F(Insets, HostileWindowsOpenNothingOrStayInside) {
    struct Case {
        int top, left, bottom, right, bevel;
        bool opens;
        int bevelUsed;
    };
    const Case cases[] = {
        {-4, 10, 20, 30, 0, false, 0},      // above the display
        {10, -1, 20, 30, 0, false, 0},      // left of it
        {100, 10, 241, 30, 0, false, 0},    // below
        {10, 300, 20, 321, 0, false, 0},    // right
        {10, 10, 10, 30, 0, false, 0},      // no row
        {10, 30, 20, 10, 0, false, 0},      // right before left
        {-32768, -32768, 32767, 32767, 0, false, 0},
        {0, 0, 240, 320, 4, true, 4},       // the whole display
        {10, 10, 16, 20, 1000, true, 3},    // bevel beyond half the height
        {10, 10, 11, 11, 5, true, 0},       // one pixel
        {200, 300, 240, 320, 65535, true, 10},
    };
    Scene();
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.top) + "," + std::to_string(c.left) + "," +
                                 std::to_string(c.bottom) + "," + std::to_string(c.right);
        Fill(kUntouched);
        view->OpenInset(static_cast<int16_t>(c.top), static_cast<int16_t>(c.left),
                        static_cast<int16_t>(c.bottom), static_cast<int16_t>(c.right),
                        static_cast<uint16_t>(c.bevel), 0);
        ASSERT_EQ(view->inset != nullptr, c.opens) << name;
        EXPECT_EQ(SpanViewCount(), c.opens ? 6 : 5) << name;
        if (c.opens) {
            EXPECT_EQ(view->insetBevel, c.bevelUsed) << name;
            // Frames into the window, filled red, then a full redraw.
            for (int i = 0; i < 3; ++i) {
                CSpanView* v = view->inset->spanView;
                view->DrawInsetBorder(0);
                const ClipRect clip = CurrentClipRect();
                CurrentClipRect() = view->inset->clip;
                const int16_t big[8] = {-32000, -32000, 32000, -32000, 32000, 32000, -32000, 32000};
                v->AddPolygon2D(v->TakePolygon(), red, 4, big);
                CurrentClipRect() = clip;
                if (i == 1)
                    v->Reset();
                EndFrame();
            }
        } else {
            EndFrame();
        }
        const Window w{c.top, c.left, c.bottom, c.right};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (!c.opens || !w.Contains(x, y)) {
                    ASSERT_EQ(display.At(x, y), kUntouched) << name << " at " << x << "," << y;
                }
        if (c.opens) {
            // The middle of the window shows the red.
            EXPECT_EQ(display.At((c.left + c.right) / 2, (c.top + c.bottom) / 2), IndexOf(red)) << name;
        }
        view->CloseInset();
    }

    // Display 0 without a surface.
    display.descs[0].surface = nullptr;
    ConfigureDisplays(display.descs);
    view->OpenInset(5, 7, 13, 19, 3, 0);
    EXPECT_EQ(view->inset, nullptr);
    EXPECT_EQ(SpanViewCount(), 5);
}

TEST_F(Insets, ANewDisplayConfigurationKeepsTheInsetOnItsWindowOrDropsIt) {
    Scene();
    view->OpenInset(20, 30, 68, 110, 6, 0);
    CSpanView* v = view->inset->spanView;
    // The same displays again: still the window, not display 0's top left.
    ConfigureDisplays(display.descs);
    EXPECT_EQ(v->Surface(), display.pixels.data() + 20 * kWidth + 30);
    EXPECT_EQ((std::vector<int>{v->Rows(), v->Width()}), (std::vector<int>{48, 80}));
    EXPECT_TRUE(v->BuffersAllocated());

    // A display too small for the window: the inset draws nowhere.
    rendertest::HostDisplay small;
    small.Describe(64, 48);
    ConfigureDisplays(small.descs);
    EXPECT_EQ(v->Surface(), nullptr);
    EXPECT_FALSE(v->BuffersAllocated());
    RenderAllEyepoints();
    EXPECT_EQ(Render().insetPane, nullptr);
    SetDisplaySurface(0, small.pixels.data(), 64);
    EXPECT_EQ(v->Surface(), nullptr);
}

// The inset colour over a real world: its table's black "inset".
class InsetColours : public worldtest::WorldTest {};

TEST_F(InsetColours, TheInsetColourIsTheWorldsNamedBlackInset) {
    worldtest::ImageBuilder b;
    b.Child(worldtest::ImageBuilder::kWorld, b.AddGroup("start0"));
    const char* error = "";
    ASSERT_TRUE(MakeWorld(b.t, &error)) << error;
    const uint16_t c = InsetColour();
    const ColourEntry* e = world->Colours().ColourEntryAt(c);
    EXPECT_EQ(e->name, world->InternAtom("inset"));
    EXPECT_EQ((std::vector<int>{e->rgb[0], e->rgb[1], e->rgb[2], e->flag}), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(InsetColour(), c);
}

} // namespace
