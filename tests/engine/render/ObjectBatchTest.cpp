#include "RenderFixture.h"
#include "ShapeFixture.h"

#include "engine/core/Heap.h"
#include "engine/core/Matrix.h"
#include "engine/core/Transform.h"
#include "engine/core/WorldObject.h"
#include "engine/render/EngineView.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/RenderPasses.h"
#include "engine/render/RenderStats.h"

#include <gmock/gmock.h>

#include <memory>
#include <vector>

using namespace sim;
using rendertest::Box;

namespace {

std::vector<int>& DrawnNames() {
    static std::vector<int> drawn;
    return drawn;
}

// A box whose draw check notes its name (and lets the shape draw itself).
class NamedBox : public rendertest::ShapedObject {
public:
    NamedBox(int name, WorldPoint at, const uint16_t colours[6])
        : ShapedObject(name, at, Box(100, colours), true), name_(name) {}
    int16_t PreDraw(int16_t) override {
        DrawnNames().push_back(name_);
        return 0;
    }

private:
    int name_;
};

// More objects in view than one batch of a pass holds: a grid of boxes
// ahead of the eye and, nearest of all, the player's own.
class ObjectBatches : public rendertest::RenderTest {
protected:
    static constexpr int kNearest = 9999;

    void SetUp() override {
        RenderTest::SetUp();
        DrawnNames().clear();
        Configure(640, 480);
        for (int i = 0; i < 6; ++i)
            faces[i] = colours.Add(static_cast<uint8_t>(40 * i), 90, static_cast<uint8_t>(200 - 30 * i));
        WorldPoint at{0, 300, -5000};
        WorldPoint target{0, 0, 0};
        Placement p{kIdentityMatrix, at};
        LookAtMatrix(&at, &target, &p.matrix);
        eye = new CEyepoint(&p);
        view = new CEngineView(eye);
        eye->view = view;
        eye->active = 1;
        view->Enable(1);
        view->panes[0].ApplyLimits();
        CurrentClipRect() = view->panes[0].clip;
    }
    void TearDown() override {
        objects.clear();
        delete view;
        delete eye;
        RenderTest::TearDown();
    }
    void Add(int name, WorldPoint at) {
        objects.push_back(std::make_unique<NamedBox>(name, at, faces));
        eye->nearList.Append(objects.back().get());
    }
    // `count` boxes 5000 to 8000 ahead, then the nearest 1000 ahead.
    void Crowd(int count) {
        for (int i = 0; i < count; ++i)
            Add(i, {(i % 30) * 100 - 1500, 50, (i / 30) * 120});
        Add(kNearest, {0, 50, -4000});
    }
    int Count(int name) const {
        return static_cast<int>(std::count(DrawnNames().begin(), DrawnNames().end(), name));
    }

    uint16_t faces[6] = {};
    CEyepoint* eye = nullptr;
    CEngineView* view = nullptr;
    std::vector<std::unique_ptr<NamedBox>> objects;
};

TEST_F(ObjectBatches, SevenHundredBoxesInViewAreAllDrawnTheNearestLast) {
    Crowd(700);
    for (int frame = 0; frame < 2; ++frame) {
        DrawnNames().clear();
        RenderAllEyepoints();
        ASSERT_EQ(DrawnNames().size(), 701u) << frame;
        EXPECT_EQ(DrawnNames().back(), kNearest) << frame;
        for (int i = 0; i < 700; ++i)
            ASSERT_EQ(Count(i), 1) << i;
    }
    EXPECT_EQ(RenderStatistics().objectsDropped, 0u);
    // The nearest box's face toward the eye covers the middle of the view.
    EXPECT_EQ(display.At(320, 240), IndexOf(faces[4]));
}

TEST_F(ObjectBatches, WithoutRoomForAnotherBatchTheFarthestAreLeftOutAndCounted) {
    Crowd(700);
    // The heap cannot give a second batch: 600 of the 701 are drawn.
    void* hog = MemAlloc(kHeapLimit - HeapLiveBytes() - 4096);
    ASSERT_NE(hog, nullptr);
    RenderAllEyepoints();
    MemFree(hog);
    EXPECT_EQ(RenderStatistics().objectsDropped, 101u);
    ASSERT_EQ(DrawnNames().size(), 600u);
    EXPECT_EQ(DrawnNames().back(), kNearest);
    // The ones left out are the farthest: the last rows of the grid.
    EXPECT_EQ(Count(0), 1);
    EXPECT_EQ(Count(690), 0);
    EXPECT_EQ(Count(699), 0);
}

} // namespace
