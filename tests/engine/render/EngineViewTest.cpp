#include "RenderFixture.h"
#include "ShapeFixture.h"

#include "engine/core/Matrix.h"
#include "engine/core/MovingObject.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/Transform.h"
#include "engine/core/WorldObject.h"
#include "engine/render/Big.h"
#include "engine/render/EngineView.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/RenderPasses.h"
#include "engine/render/RenderState.h"
#include "engine/render/SpanView.h"

#include <gmock/gmock.h>

#include <memory>
#include <vector>

using namespace sim;
using rendertest::Box;
using rendertest::ShapeImage;
using rendertest::TestShape;

namespace {

// What a drawn object saw: its name and the span priority it was drawn at.
struct DrawRecord {
    int name;
    uint16_t priority;
    bool nearEye;
};

std::vector<DrawRecord>& Drawn() {
    static std::vector<DrawRecord> drawn;
    return drawn;
}

// A box in the world; with `record` its PreDraw notes the draw (and lets
// the shape draw itself).
class BoxObject : public rendertest::ShapedObject {
public:
    BoxObject(int name, WorldPoint at, const uint16_t colours[6], bool record = false)
        : ShapedObject(name, at, Box(100, colours), record), name_(name) {}
    int16_t PreDraw(int16_t) override {
        Drawn().push_back({name_, SpanViewAt(0)->Priority(), (flags & kObjNearEye) != 0});
        return 0;
    }

private:
    int name_;
};

class EngineViews : public rendertest::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        Drawn().clear();
        Configure(640, 480);
        sky = colours.Add(90, 120, 200);
        const uint8_t rgb[6][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200},
                                   {200, 200, 40}, {200, 40, 200}, {40, 200, 200}};
        for (int i = 0; i < 6; ++i)
            faces[i] = colours.Add(rgb[i][0], rgb[i][1], rgb[i][2]);
    }
    void TearDown() override {
        objects.clear();
        // The view first: it leaves its eyepoint.
        delete view;
        delete eye;
        RenderTest::TearDown();
    }
    // An active eyepoint at `at` looking toward `target`, with a plain view.
    void Eye(WorldPoint at, WorldPoint target) {
        Placement p{kIdentityMatrix, at};
        LookAtMatrix(&at, &target, &p.matrix);
        eye = new CEyepoint(&p);
        view = new CEngineView(eye);
        eye->view = view;
        eye->active = 1;
        view->Enable(1);
        // The pane's rows and width are in force before the test's sky goes in.
        view->panes[0].ApplyLimits();
        CurrentClipRect() = view->panes[0].clip;
    }
    BoxObject* Add(int name, WorldPoint at, bool record = false) {
        objects.push_back(std::make_unique<BoxObject>(name, at, faces, record));
        eye->nearList.Append(objects.back().get());
        return objects.back().get();
    }
    void Sky() {
        // The whole pane, in its quarter pixels about the centre.
        static constexpr int16_t kWhole[8] = {-1280, -960, 1279, -960, 1279, 960, -1280, 960};
        Render().currentSpanView = View();
        View()->SetPriority(kBackgroundPriority);
        AddBackgroundPolygon(sky, 4, kWhole);
    }
    std::vector<int> Order() const {
        std::vector<int> names;
        for (const DrawRecord& d : Drawn())
            names.push_back(d.name);
        return names;
    }

    uint16_t sky = 0;
    uint16_t faces[6] = {};
    CEyepoint* eye = nullptr;
    CEngineView* view = nullptr;
    std::vector<std::unique_ptr<BoxObject>> objects;
};

TEST_F(EngineViews, AnEyepointDrawsItsObjectsThroughThePassesIntoTheFrame) {
    Eye({0, 300, -1500}, {0, 0, 0});
    Add(1, {0, 0, 0});
    Add(2, {-500, 0, 400});
    Add(3, {500, 200, 800});
    Add(4, {0, 0, -3000});  // behind the eye
    Sky();
    RenderAllEyepoints();
    SavePng("eyepoint_world");
    const uint8_t skyIndex = IndexOf(sky);
    ASSERT_NE(skyIndex, 0);
    // The frame was ended: the sky reached the corners, the boxes the middle.
    EXPECT_EQ(display.At(2, 2), skyIndex);
    EXPECT_EQ(display.At(637, 477), skyIndex);
    int boxPixels = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            boxPixels += display.At(x, y) != skyIndex;
    EXPECT_GT(boxPixels, 2000);
    // The box at the origin lies on the line of sight: the centre is not sky.
    EXPECT_NE(display.At(320, 240), skyIndex);
    // The one behind the eye was not drawn (not even set up).
    EXPECT_EQ(objects[3]->drawMethod, nullptr);
    EXPECT_NE(objects[0]->drawMethod, nullptr);
}

// The culling limits are those of the projection: an object near a side of
// the view is drawn (and shows there), one beyond the side is not.
TEST_F(EngineViews, ObjectsNearTheSidesOfTheViewAreDrawn) {
    Eye({0, 0, -2000}, {0, 0, 0});
    struct Case {
        WorldPoint at;
        bool drawn;
    };
    // 2000 ahead, a 640-pixel pane shows about +-850 across and +-640 up
    // (slopes of 1280 / (188 x 16) and 960 / (188 x 16)); a box's sphere
    // (radius 173) reaches in from up to about 1010 and 810.
    const Case cases[] = {{{650, 0, 0}, true},   {{-650, 0, 0}, true}, {{0, 475, 0}, true},
                          {{0, -475, 0}, true},  {{1200, 0, 0}, false}, {{0, 950, 0}, false}};
    for (const Case& c : cases)
        Add(static_cast<int>(&c - cases), c.at);
    Sky();
    RenderAllEyepoints();
    const uint8_t skyIndex = IndexOf(sky);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(objects[i]->drawMethod != nullptr, cases[i].drawn) << i;
    // The drawn ones reach the frame near its sides.
    EXPECT_NE(display.At(320 + 244, 240), skyIndex);
    EXPECT_NE(display.At(320 - 244, 240), skyIndex);
    EXPECT_NE(display.At(320, 240 - 178), skyIndex);
    EXPECT_NE(display.At(320, 240 + 178), skyIndex);
}

// Each pass brings the large objects' octave and big distance to the eye's
// altitude before the objects are drawn.
TEST_F(EngineViews, APassStepsTheLargeObjectsToTheEyesAltitude) {
    ComputeEyeOctave(0);
    Eye({0, 9000, -2000}, {0, 9000, 0});
    Sky();
    RenderAllEyepoints();
    EXPECT_EQ(Big().octave, 13);
    EXPECT_EQ(Big().bigDistance, 465035);
    ComputeEyeOctave(0);
}

TEST_F(EngineViews, ObjectsAreDrawnFarToNearAndTheNearestCoversTheOthers) {
    Eye({0, 10, -2000}, {0, 10, 0});
    // Equal keys keep their order in the near list.
    Add(1, {0, 0, 0}, true);
    Add(2, {0, 0, 1000}, true);
    Add(3, {0, 0, -1000}, true);
    Add(4, {0, 0, 1000}, true);
    Sky();
    RenderAllEyepoints();
    EXPECT_EQ(Order(), (std::vector<int>{2, 4, 1, 3}));
    for (size_t i = 1; i < Drawn().size(); ++i)
        EXPECT_GT(Drawn()[i].priority, Drawn()[i - 1].priority);
    // The nearest box's face toward the eye (-z) is what the centre shows.
    EXPECT_EQ(display.At(320, 240), IndexOf(faces[4]));
}

TEST_F(EngineViews, AltitudeBandsOrderTheBatches) {
    struct Case {
        int32_t eyeY;
        std::vector<int> order;
        bool lowFirst;
    };
    // Object 1 is below altitude 0 and far, object 2 above and near.
    const Case cases[] = {
        {500, {1, 2}, true},
        {0, {2, 1}, false},   // at altitude 0 the high batch goes first
        {-500, {2, 1}, false},
    };
    for (const Case& c : cases) {
        Drawn().clear();
        objects.clear();
        // The view first: it leaves its eyepoint.
        delete view;
        delete eye;
        Eye({0, c.eyeY, -2000}, {0, c.eyeY, 0});
        Add(1, {0, -50, 1000}, true);
        Add(2, {0, 50, 0}, true);
        Sky();
        RenderAllEyepoints();
        EXPECT_EQ(Order(), c.order) << c.eyeY;
        ASSERT_EQ(Drawn().size(), 2u);
        // The high batch is raised over every lower band.
        const DrawRecord& high = Drawn()[c.lowFirst ? 1 : 0];
        EXPECT_GE(high.priority, kObjectPriority + kHighBand) << c.eyeY;
        if (c.lowFirst) {
            EXPECT_GE(Drawn()[0].priority, kObjectPriority);
            EXPECT_LT(Drawn()[0].priority, kLargeNearBand);
        }
    }
}

TEST_F(EngineViews, TakenObjectsAreThoseWithinTheirNearRangeAndNearOnesClipAtTheEye) {
    Eye({0, 10, -1000}, {0, 10, 0});
    BoxObject* atRange = Add(1, {0, 0, 0}, true);
    atRange->nearRange = 1000 + 10 / 4;  // key exactly its near range: not taken
    BoxObject* inside = Add(2, {0, 0, 500}, true);
    BoxObject* close = Add(3, {0, 10, -900}, true);  // key 100 < 173 / 0.75
    BoxObject* dead = Add(4, {0, 0, 200}, true);
    dead->flags |= kObjDead;
    Sky();
    RenderAllEyepoints();
    EXPECT_EQ(Order(), (std::vector<int>{2, 3}));
    ASSERT_EQ(Drawn().size(), 2u);
    EXPECT_FALSE(Drawn()[0].nearEye);
    EXPECT_TRUE(Drawn()[1].nearEye);
    (void)inside;
    (void)close;
}

TEST_F(EngineViews, PaneLayoutAndProjectionFollowTheDisplays) {
    struct Case {
        int16_t top, left, bottom, right;  // display 1, or none when right is 0
        int16_t paneCount;
        int16_t upper1, left1, lower1, right1;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1, 0, 0, 0, 0},
        // A display to the right of display 0: placed 216 pixels further out.
        {0, 640, 480, 1280, 2, 240, 536, -240, 1176},
        // One in the left half, half as tall, lower down: moved further left.
        {100, 0, 340, 320, 2, 140, -536, -100, -216},
    };
    std::vector<uint8_t> second(1280 * 480);
    for (const Case& c : cases) {
        display.descs[1] = display.descs[0];
        if (c.right) {
            zabi::DisplayDesc& d = display.descs[1];
            d.surface = second.data();
            d.pitch = 1280;
            d.top = c.top;
            d.left = c.left;
            d.bottom = c.bottom;
            d.right = c.right;
        } else {
            display.descs[1].surface = nullptr;
        }
        ConfigureDisplays(display.descs);
        delete view;
        view = nullptr;
        delete eye;
        Eye({0, 0, 0}, {0, 0, 10});
        EXPECT_EQ(view->paneCount, c.paneCount);
        const ViewPane& p0 = view->panes[0];
        EXPECT_EQ((std::vector<int>{p0.upper, p0.left, p0.lower, p0.right}),
                  (std::vector<int>{240, -320, -240, 320}));
        EXPECT_EQ((std::vector<int>{p0.clip.top, p0.clip.left, p0.clip.bottom, p0.clip.right}),
                  (std::vector<int>{-960, -1280, 960, 1279}));
        // 640 * 4824 / 4096 = 753.75, down to a multiple of 4.
        EXPECT_EQ((std::vector<int>{p0.projection[0], p0.projection[1], p0.projection[2], p0.projection[3]}),
                  (std::vector<int>{752, -752, 752, -752}));
        EXPECT_EQ(CurrentProjection().horizontalScale, 188);
        EXPECT_EQ(CurrentProjection().verticalScale, -188);
        if (c.paneCount == 2) {
            const ViewPane& p1 = view->panes[1];
            EXPECT_EQ(p1.spanView, SpanViewAt(1));
            EXPECT_EQ((std::vector<int>{p1.upper, p1.left, p1.lower, p1.right}),
                      (std::vector<int>{c.upper1, c.left1, c.lower1, c.right1}))
                << c.left;
            EXPECT_EQ(p1.projection[0], 752);
        }
    }
}

// A box with a second, coarser level from 5000 on; its PreDraw notes the
// level it is drawn at.
class TwoLevelBox : public rendertest::ShapedObject {
public:
    TwoLevelBox(WorldPoint at, const uint16_t colours[6])
        : ShapedObject(1, at, Box(100, colours), true), coarseShape_(Box(100, colours)),
          coarseImage_(coarseShape_, 0, 5000, kRangeLimit) {
        coarse_ = std::make_unique<CShapeInstance>(&coarseImage_.record, this);
        shapes[1] = coarse_.get();
    }
    ~TwoLevelBox() override { shapes[1] = nullptr; }
    int16_t PreDraw(int16_t) override {
        level = currentShape == shapes[1] ? 1 : 0;
        return 0;
    }
    int level = -1;

private:
    TestShape coarseShape_;
    ShapeImage coarseImage_;
    std::unique_ptr<CShapeInstance> coarse_;
};

// The view's depth shift (the tower's zoom) magnifies: the transforms and the
// view limits take it + 4, and the detail levels switch that many times
// farther out, at the plain shift.
TEST_F(EngineViews, TheZoomMagnifiesAndKeepsTheFinerLevelsFartherOut) {
    struct Case {
        uint16_t zoom;
        int32_t ahead;
        int level;
    };
    const Case cases[] = {{0, 4900, 0}, {0, 5100, 1}, {2, 5100, 0}, {2, 19900, 0}, {2, 20100, 1}};
    for (const Case& c : cases) {
        delete view;
        delete eye;
        Eye({0, 0, -c.ahead}, {0, 0, 0});
        view->depthShift = c.zoom;
        view->Layout();
        TwoLevelBox box({0, 0, 0}, faces);
        eye->nearList.Append(&box);
        Sky();
        RenderAllEyepoints();
        eye->nearList.Clear();
        EXPECT_EQ(box.level, c.level) << c.zoom << " " << c.ahead;
        EXPECT_EQ(CurrentProjection().depthShift, c.zoom + 4);
        EXPECT_EQ(Render().viewDepthShift, c.zoom);
        const ViewLimits& l = CurrentViewLimits();
        const int shift = c.zoom + 4;
        EXPECT_EQ((std::vector<int>{l.top, l.left, l.bottom, l.right}),
                  (std::vector<int>{-960 >> shift, -1280 >> shift, 960 >> shift, 1279 >> shift}));
    }
}

TEST_F(EngineViews, ProjectionScaleTable) {
    const int16_t cases[][2] = {{640, 752}, {320, 376}, {800, 940}, {1024, 1204}, {3, 0}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PaneProjectionScale(c[0]), c[1]) << c[0];
}

TEST_F(EngineViews, TheSphereTestAgainstTheViewLimits) {
    SetProjection(188, -188, kProjectionShift);
    // Limits of a 640 by 480 pane in pixels (clip >> 4... as the view sets them).
    CurrentViewLimits() = ViewLimits{-60, -80, 60, 79};
    struct Case {
        ShortVector p;
        int16_t r;
        bool in;
    };
    const Case cases[] = {
        {{0, 0, 1000}, 10, true},
        {{0, 0, 0}, 10, false},       // at the eye
        {{0, 0, -100}, 200, false},   // behind
        {{500, 0, 1000}, 10, false},  // right of the view
        {{440, 0, 1000}, 40, true},   // its sphere reaches in
        {{0, -380, 1000}, 10, false},
        {{-400, 0, 1000}, 10, true},
        {{-450, 0, 1000}, 10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointInView(c.p, c.r), c.in) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST_F(EngineViews, TheFirstRenderAfterAViewIsMadeRelightsAndThenOnlyAfterTravel) {
    Eye({100, 0, 0}, {100, 0, 10});
    EXPECT_EQ(LastRelightPosition().x, 1000000000);
    RenderAllEyepoints();
    EXPECT_EQ(LastRelightPosition().x, 100);
    eye->placement.position.x = 100 + kRelightDistance;  // exactly the distance: no relight
    eye->renderTick = 0xFFFFFFFEu;
    RenderAllEyepoints();
    EXPECT_EQ(LastRelightPosition().x, 100);
    eye->placement.position.x = 101 + kRelightDistance;
    eye->renderTick = 0xFFFFFFFDu;
    RenderAllEyepoints();
    EXPECT_EQ(LastRelightPosition().x, 101 + kRelightDistance);
}

TEST_F(EngineViews, InANetworkRunAChangedEyepointIsSkippedOnce) {
    Eye({0, 10, -1000}, {0, 10, 0});
    Add(1, {0, 0, 0}, true);
    host.sim.networkRun = 1;
    eye->changed = 1;
    RenderAllEyepoints();
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(eye->changed, 0);
    RenderAllEyepoints();
    EXPECT_EQ(Order(), (std::vector<int>{1}));
    host.sim.networkRun = 0;
}

// The copies a pane group is drawn from last only for its pass: afterwards
// the render state points at the view's own panes (which the copies were
// written back to), and at nothing once the view is gone.
TEST_F(EngineViews, AfterAGroupThePaneGroupIsTheViewsOwnPanes) {
    std::vector<uint8_t> second(640 * 480);
    display.descs[1] = display.descs[0];
    display.descs[1].surface = second.data();
    display.descs[1].left = 640;
    display.descs[1].right = 1280;
    ConfigureDisplays(display.descs);
    Eye({0, 10, -1000}, {0, 10, 0});
    ASSERT_EQ(view->paneCount, 2);
    Add(1, {0, 0, 0});
    Sky();
    RenderAllEyepoints();
    const RenderState& r = Render();
    ASSERT_EQ(r.groupCount, 2);
    // The group is started by the last pane.
    EXPECT_EQ(r.group[0], &view->panes[1]);
    EXPECT_EQ(r.group[1], &view->panes[0]);
    // A background polygon handed in after the pass (as the host's panel
    // drawing may) reaches both panes' span views.
    const uint16_t before = SpanViewAt(1)->Priority();
    static constexpr int16_t kCorner[8] = {0, 0, 40, 0, 40, 40, 0, 40};
    AddBackgroundPolygon(sky, 4, kCorner);
    EXPECT_EQ(SpanViewAt(1)->Priority(), before + 1);
    delete view;
    view = nullptr;
    EXPECT_EQ(r.group[0], nullptr);
    EXPECT_EQ(r.group[1], nullptr);
    EXPECT_EQ(r.groupCount, 0);
}

// A box that moves: drawn between its previous and current placement.
class MovingBox : public CMovingObject {
public:
    MovingBox(WorldPoint from, WorldPoint to, const uint16_t colours[6])
        : CMovingObject(nullptr, kFirstDynamicId, Placement{kIdentityMatrix, to}),
          shape_(Box(100, colours)), image_(shape_, 0) {
        previous.position = from;
        radius = 173;
        nearRange = 200000;
        distanceShift = 0;
        instance_ = std::make_unique<CShapeInstance>(&image_.record, this);
        shapes[0] = instance_.get();
    }
    ~MovingBox() override { shapes[0] = currentShape = nullptr; }

private:
    TestShape shape_;
    ShapeImage image_;
    std::unique_ptr<CShapeInstance> instance_;
};

// The host's fraction of the frame reaches the shapes: a moving object is
// drawn that far from its previous placement toward its current one, and an
// object that only carries the moving flag (the image's flags can set it) is
// drawn where it stands.
TEST_F(EngineViews, TheHostsFractionPlacesMovingObjectsAndOnlyThem) {
    struct Case {
        int16_t fraction;
        int32_t movingAt;  // where the moving box is drawn, in x
    };
    const Case cases[] = {{256, 400}, {128, 0}, {64, -200}, {0, -400}};
    for (const Case& c : cases) {
        objects.clear();
        delete view;
        delete eye;
        Eye({0, 0, -2000}, {0, 0, 0});
        host.sim.interpolation = c.fraction;
        MovingBox mover({-400, 0, 0}, {400, 0, 0}, faces);
        eye->nearList.Append(&mover);
        BoxObject* flagged = Add(2, {0, 450, 0});
        flagged->flags |= kObjMovingObject;
        Sky();
        RenderAllEyepoints();
        eye->nearList.Clear();
        // The pixel column of a point 2000 ahead.
        const int32_t magnify = 1 << CurrentProjection().depthShift;
        auto column = [&](int32_t x) { return 320 + x * 188 * magnify / 2000 / 4; };
        const uint8_t skyIndex = IndexOf(sky);
        for (const Case& other : cases)
            EXPECT_EQ(display.At(column(other.movingAt), 240) != skyIndex, &other == &c)
                << c.fraction << " at " << other.movingAt;
        EXPECT_NE(display.At(320, 240 - 450 * 188 * magnify / 2000 / 4), skyIndex) << c.fraction;
        View()->Reset();
        std::fill(display.pixels.begin(), display.pixels.end(), 0);
    }
    host.sim.interpolation = 256;
}

TEST_F(EngineViews, SlewingStepsTowardTheWantedAngles) {
    struct Case {
        uint32_t options;
        int16_t rateA, rateB;
        BinaryAngle a, b, wantedA, wantedB;
        int16_t arrived, wantRateA, wantRateB;
    };
    const Case cases[] = {
        {0, 700, 5, 0, 0, 20000, 1000, 1, 0, 0},           // no "Snap View": arrives at once
        {0x8000, 700, 5, 0, 0, 364, 65172, 1, 0, 0},       // within 2 degrees both ways
        {0x8000, 0, 0, 0, 0, 4000, 65536 - 4000, 0, 364, -364},
        {0x8000, 1456, 0, 0, 0, 1200, 500, 0, 1092, 364},  // toward 728: one step down
        {0x8000, 0, 0, 0, 0, 200, 400, 0, 200, 364},       // a small remainder is taken whole
    };
    for (const Case& c : cases) {
        host.sim.optionBits = c.options;
        int16_t ra = c.rateA, rb = c.rateB;
        BinaryAngle a = c.a, b = c.b;
        EXPECT_EQ(SlewViewAngles(&ra, &rb, &a, &b, c.wantedA, c.wantedB), c.arrived) << c.wantedA;
        EXPECT_EQ(ra, c.wantRateA) << c.wantedA;
        EXPECT_EQ(rb, c.wantRateB) << c.wantedA;
        if (!c.arrived) {
            EXPECT_EQ(a, static_cast<BinaryAngle>(c.a + ra));
            EXPECT_EQ(b, static_cast<BinaryAngle>(c.b + rb));
        }
    }
    host.sim.optionBits = 0;
}

} // namespace
