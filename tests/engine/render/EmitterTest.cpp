#include "RenderFixture.h"

#include "engine/core/WorldObject.h"
#include "engine/render/Emitters.h"
#include "engine/render/NestCell.h"
#include "engine/render/RenderState.h"
#include "engine/render/RenderStats.h"
#include "engine/render/ViewPane.h"

#include <gmock/gmock.h>

#include <vector>

using namespace sim;

namespace {

// A world object made before any world, that counts its relights.
class Owner : public CWorldObject {
public:
    Owner() : CWorldObject(nullptr, 1, kIdentityPlacement) { flags = 0; }
    void RelightShapes() override {
        ++relights;
        flags &= ~uint32_t{kObjRelightPending};
    }
    int relights = 0;
};

// A shape of hand-made faces over hand-made projected points (view quarter
// pixels about the centre) and camera points.
struct Shape {
    std::vector<ShortVector> camera;
    std::vector<WorldPoint> cameraL;
    std::vector<ScreenPoint> projected;
    std::vector<std::vector<uint8_t>> lists;  // little-endian i16, as in the image
    std::vector<ShapeFace> faces;
    Owner owner;

    int16_t Point(int32_t x, int32_t y, int16_t z = 1000) {
        camera.push_back({static_cast<int16_t>(x / 8), static_cast<int16_t>(y / 8), z});
        cameraL.push_back({x / 8, y / 8, z});
        projected.push_back({x, y});
        return static_cast<int16_t>(projected.size() - 1);
    }
    int16_t Behind(int16_t x, int16_t y) {
        camera.push_back({x, y, 0});
        cameraL.push_back({x, y, 0});
        projected.push_back({kBehindEye, 0});
        return static_cast<int16_t>(projected.size() - 1);
    }
    // A face over the given points; returns its index.
    int16_t Face(uint16_t colour, std::vector<int16_t> points, uint16_t flags = 0,
                 int16_t cell = kOrdinaryFace) {
        std::vector<uint8_t> bytes;
        for (int16_t p : points) {
            bytes.push_back(static_cast<uint8_t>(p));
            bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(p) >> 8));
        }
        lists.push_back(std::move(bytes));
        ShapeFace f{};
        f.flags = flags;
        f.colour = colour;
        f.vertexCount = static_cast<uint16_t>(points.size());
        f.cell = cell;
        faces.push_back(f);
        return static_cast<int16_t>(faces.size() - 1);
    }
    // Points one vertex of a face at another point number.
    void SetVertex(int16_t face, int i, int16_t point) {
        std::vector<uint8_t>& bytes = lists[static_cast<size_t>(face)];
        bytes[2 * i] = static_cast<uint8_t>(point);
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(point) >> 8);
    }
    int16_t Square(uint16_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                   uint16_t flags = 0, int16_t cell = kOrdinaryFace) {
        return Face(colour, {Point(x0, y0), Point(x1, y0), Point(x1, y1), Point(x0, y1)}, flags,
                    cell);
    }
    EmitShape Emit() {
        for (size_t i = 0; i < faces.size(); ++i)
            faces[i].indices = IndexList(lists[i].data(), static_cast<uint32_t>(lists[i].size() / 2));
        return EmitShape{&owner,
                         faces.data(),
                         static_cast<uint16_t>(faces.size()),
                         0,
                         camera.data(),
                         cameraL.data(),
                         projected.data(),
                         static_cast<uint16_t>(projected.size())};
    }
    std::vector<const ShapeFace*> List(std::vector<int16_t> which) {
        std::vector<const ShapeFace*> out;
        for (int16_t i : which)
            out.push_back(&faces[static_cast<size_t>(i)]);
        return out;
    }
};

class Emitters : public rendertest::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        Configure(64, 48);
        rendertest::CentrePane(pane, View(), 64, 48);
        Current(pane);
        ground = colours.Add(0, 120, 0);
        red = colours.Add(255, 0, 0);
        blue = colours.Add(0, 0, 255);
        SetProjection(256, 256, 4);
        SetNearPlaneScales(256, 256);
    }
    void Current(ViewPane& p) { rendertest::MakeCurrentPane(p); }
    void Run(FaceEmitter emitter, Shape& shape, std::vector<int16_t> which) {
        const EmitShape s = shape.Emit();
        const std::vector<const ShapeFace*> list = shape.List(std::move(which));
        emitter(s, static_cast<uint16_t>(list.size()), list.data());
    }
    // The view's whole area in the view's quarter pixels.
    void Fill(uint16_t colour) { AddBackgroundPolygon(colour, 4, kWhole); }

    static constexpr int16_t kWhole[8] = {-128, -96, 127, -96, 127, 96, -128, 96};
    ViewPane pane;
    uint16_t ground = 0, red = 0, blue = 0;
};

TEST_F(Emitters, AnEmptyListChangesNothingAndTheOwnerIsNotDrawn) {
    Shape shape;
    shape.owner.flags = kObjDrawn | kObjNearEye;
    const uint16_t priority = View()->Priority();
    Run(&EmitFacesSingle, shape, {});
    EXPECT_EQ(View()->Priority(), priority);
    EXPECT_EQ(View()->EdgesTaken(), 0u);
    EXPECT_EQ(shape.owner.flags, 0u);
}

TEST_F(Emitters, DrawnFacesMarkTheOwnerAndRelightComesFirst) {
    Fill(ground);
    Shape shape;
    shape.Square(red, -40, -40, 40, 40);
    shape.owner.flags = kObjNearEye | kObjRelightPending;
    Run(&EmitFacesSingle, shape, {0});
    EXPECT_EQ(shape.owner.relights, 1);
    EXPECT_EQ(shape.owner.flags, uint32_t{kObjDrawn | kObjSeen});
    EndFrame();
    EXPECT_EQ(display.At(32, 24), IndexOf(red));  // the centre
    EXPECT_EQ(display.At(21, 13), IndexOf(ground));
    EXPECT_EQ(display.At(22, 14), IndexOf(red));
}

TEST_F(Emitters, AFaceBehindTheNearPlaneTakesNoPriorityButKeepsTheNearFlag) {
    Shape shape;
    shape.Face(red, {shape.Behind(0, 0), shape.Behind(10, 0), shape.Behind(0, 10)});
    shape.owner.flags = kObjNearEye | kObjDrawn;
    const uint16_t priority = View()->Priority();
    Run(&EmitFacesSingle, shape, {0});
    EXPECT_EQ(View()->Priority(), priority);
    EXPECT_EQ(shape.owner.flags, uint32_t{kObjNearEye});

    // A face across the near plane is cut and drawn; the owner stays near.
    Shape across;
    across.Face(red, {across.Point(0, 0, 100), across.Point(64, 0, 100), across.Behind(0, 20)});
    across.owner.flags = kObjNearEye;
    Run(&EmitFacesSingleL, across, {0});
    EXPECT_EQ(View()->Priority(), priority + 1);
    EXPECT_EQ(across.owner.flags, uint32_t{kObjNearEye | kObjDrawn | kObjSeen});
}

TEST_F(Emitters, AFaceClippedAwayOnScreenUsesAPriorityAndIsNotDrawn) {
    Shape shape;
    shape.Square(red, 200, 200, 300, 300);  // beyond the pane's right and bottom
    shape.owner.flags = kObjDrawn;
    const uint16_t priority = View()->Priority();
    Run(&EmitFacesSingle, shape, {0});
    EXPECT_EQ(View()->Priority(), priority + 1);
    EXPECT_EQ(shape.owner.flags, 0u);
}

TEST_F(Emitters, FacesWithVerticesOutsideTheShapeAreDroppedAndCounted) {
    Shape shape;
    shape.Square(red, -40, -40, 40, 40);
    shape.SetVertex(0, 2, 99);
    const uint16_t priority = View()->Priority();
    Run(&EmitFacesSingle, shape, {0});
    EXPECT_EQ(View()->Priority(), priority);
    EXPECT_EQ(RenderStatistics().badVertexIndices, 1u);
}

TEST_F(Emitters, ACellReservesPriorityBlocksAroundItsFace) {
    CNestCell cell{};
    cell.frontCount = 5;
    cell.backCount = 7;
    ASSERT_EQ(AddNestCell(&cell), 0);
    Shape shape;
    const int16_t host = shape.Square(red, -40, -40, 40, 40, 0, 0);
    const int16_t chained = shape.Square(blue, -20, -20, 20, 20);
    shape.faces[static_cast<size_t>(host)].nextFace = chained;

    // Eye in front: far block (the guests behind), the face, its chain, near block.
    View()->SetPriority(10);
    Run(&EmitFacesSingle, shape, {host});
    EXPECT_EQ(cell.farBase, 10);
    EXPECT_EQ(cell.nearBase, 10 + 7 + 2);
    EXPECT_EQ(View()->Priority(), 10 + 7 + 2 + 5);

    // Eye behind a one-sided face: both blocks, no face, no chain.
    cell.eyeBehind = 1;
    View()->SetPriority(100);
    shape.owner.flags = 0;
    const uint32_t edges = View()->EdgesTaken();
    Run(&EmitFacesSingle, shape, {host});
    EXPECT_EQ(cell.farBase, 100);
    EXPECT_EQ(cell.nearBase, 105);
    EXPECT_EQ(View()->Priority(), 112);
    EXPECT_EQ(View()->EdgesTaken(), edges);
    EXPECT_EQ(shape.owner.flags & kObjDrawn, 0u);

    // Two-sided: the face is drawn from behind too, its chain still not.
    shape.faces[static_cast<size_t>(host)].flags = kFaceTwoSided;
    View()->SetPriority(200);
    Run(&EmitFacesSingle, shape, {host});
    EXPECT_EQ(cell.nearBase, 206);
    EXPECT_EQ(View()->Priority(), 213);

    // A chain that loops back stops at the face table's length.
    cell.eyeBehind = 0;
    shape.faces[static_cast<size_t>(chained)].nextFace = chained;
    View()->SetPriority(300);
    Run(&EmitFacesSingle, shape, {host});
    EXPECT_EQ(cell.nearBase, 300 + 7 + 1 + 2);
    RemoveNestCell(0);
}

TEST_F(Emitters, AGroupOfOnePaneDrawsAsTheSinglePane) {
    Shape shape;
    shape.Square(red, -40, -40, 40, 40);
    shape.Square(blue, -10, -60, 60, 10);
    Fill(ground);
    Run(&EmitFacesMulti, shape, {0, 1});
    EndFrame();
    const std::vector<uint8_t> multi = display.pixels;
    std::fill(display.pixels.begin(), display.pixels.end(), 0);
    View()->Reset();
    Fill(ground);
    Run(&EmitFacesSingle, shape, {0, 1});
    EndFrame();
    EXPECT_EQ(display.pixels, multi);
}

TEST_F(Emitters, OnePaneFacesOffItOrWithinItDrawAsThroughTheClip) {
    // The single-pane emitters tell from the points' sides of the limits
    // which faces the clip leaves nothing of and which it keeps whole; the
    // group emitter with one pane hands every face to the clip.  Both must
    // leave the same picture, priorities, polygon and edge records,
    // statistics and owner flags.  The pane's limits are x -128..127, y -96..96.
    const auto build = [this](Shape& shape) {
        shape.Square(red, -40, -40, 40, 40);      // within
        shape.Square(red, -128, -96, 127, 96);    // on the limits
        shape.Square(blue, -300, -20, -129, 20);  // beyond the left, by a unit
        shape.Square(blue, 128, -20, 300, 20);    // beyond the right
        shape.Square(blue, -20, 97, 20, 200);     // below the bottom
        shape.Square(blue, -20, -200, 20, -97);   // above the top
        shape.Square(red, -200, 97, 200, 150);    // below, across both sides
        shape.Square(blue, 100, 60, 200, 200);    // across a corner
        shape.Square(blue, -129, -40, 40, 40);    // a unit across the left
        shape.Face(red, {shape.Point(60, -30), shape.Point(260, 0), shape.Point(60, 30)});  // across the right
        shape.Face(blue, {shape.Point(-30, 60), shape.Point(0, 97), shape.Point(30, 60)});  // a unit across the bottom
        // Below the bottom and zigzagging across both sides: more points
        // than a quarter of the room, so the side stages may run out of it
        // (and do: the clip counts an overflow).
        std::vector<int16_t> zigzag;
        for (int i = 0; i < 160; ++i)
            zigzag.push_back(shape.Point(i % 2 ? 200 : -200, 100 + i));
        shape.Face(blue, zigzag);
        // A face across the near plane still goes to the near clip.
        shape.Face(red, {shape.Point(0, 0, 100), shape.Point(64, 0, 100), shape.Behind(0, 20)});
    };
    struct Outcome {
        std::vector<uint8_t> pixels;
        uint16_t priority;
        uint32_t polygons;
        uint32_t edges;
        uint32_t overflows;
        uint32_t flags;
    };
    const auto run = [&](FaceEmitter emitter) {
        Shape shape;
        build(shape);
        // Listed five times over: the single-pane emitters take the sides
        // of the points only for a list about as long as the points.
        std::vector<int16_t> all;
        for (int round = 0; round < 5; ++round)
            for (size_t i = 0; i < shape.faces.size(); ++i)
                all.push_back(static_cast<int16_t>(i));
        std::fill(display.pixels.begin(), display.pixels.end(), 0);
        View()->Reset();
        Fill(ground);
        const uint32_t overflows = RenderStatistics().outlineOverflows;
        Run(emitter, shape, all);
        Outcome o{{}, View()->Priority(), View()->PolygonsTaken(), View()->EdgesTaken(),
                  RenderStatistics().outlineOverflows - overflows, shape.owner.flags};
        EndFrame();
        o.pixels = display.pixels;
        return o;
    };
    const std::pair<FaceEmitter, FaceEmitter> pairs[] = {{&EmitFacesSingle, &EmitFacesMulti},
                                                         {&EmitFacesSingleL, &EmitFacesMultiL}};
    for (const auto& [single, group] : pairs) {
        const Outcome a = run(single);
        const Outcome b = run(group);
        EXPECT_EQ(a.pixels, b.pixels);
        EXPECT_EQ(a.priority, b.priority);
        EXPECT_EQ(a.polygons, b.polygons);
        EXPECT_EQ(a.edges, b.edges);
        EXPECT_EQ(a.overflows, b.overflows);
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.overflows, 5u);
    }
}

TEST_F(Emitters, ThreePanesGetTheSamePolygonOneAboveTheMainPane) {
    // Displays 1 and 2 beside display 0, with surfaces of their own.
    std::vector<uint8_t> second(64 * 48), third(64 * 48);
    display.descs[1] = display.descs[0];
    display.descs[1].surface = second.data();
    display.descs[2] = display.descs[0];
    display.descs[2].surface = third.data();
    ConfigureDisplays(display.descs);
    ViewPane panes[3];
    for (int i = 0; i < 3; ++i) {
        panes[i] = pane;
        panes[i].spanView = SpanViewAt(static_cast<int16_t>(i));
        panes[i].ApplyLimits();
    }
    Current(panes[0]);
    RenderState& r = Render();
    r.group[1] = &panes[1];
    r.group[2] = &panes[2];
    r.groupCount = 3;
    panes[0].spanView->SetPriority(20);

    Shape shape;
    shape.Square(red, -40, -40, 40, 40);
    Run(&EmitFacesMulti, shape, {0});
    EXPECT_EQ(panes[0].spanView->Priority(), 21);
    EXPECT_EQ(panes[1].spanView->Priority(), 22);
    EXPECT_EQ(panes[2].spanView->Priority(), 22);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(panes[i].spanView->EdgesTaken(), 2u) << i;
    EXPECT_EQ(r.currentSpanView, panes[0].spanView);
    EXPECT_EQ(CurrentClipRect().right, panes[0].clip.right);

    EndFrame();
    EXPECT_EQ(second[24 * 64 + 32], IndexOf(red));
    EXPECT_EQ(third[24 * 64 + 32], IndexOf(red));
}

class InsetEmitters : public Emitters {
protected:
    void SetUp() override {
        Emitters::SetUp();
        // The main pane only sees the view's bottom-right quarter; the inset
        // (16 x 16 pixels at the display's top-left) sees its middle.
        pane.clip = {0, 0, 96, 127};
        Current(pane);
        insetView = new CSpanView(kSpanWordsPerRow);
        insetView->BindArea(Record(), 0, 0, 16, 16);
        rendertest::CentrePane(inset, insetView, 16, 16);
        Render().insetPane = &inset;
    }
    void TearDown() override {
        delete insetView;
        Emitters::TearDown();
    }
    CSpanView* insetView = nullptr;
    ViewPane inset;
};

TEST_F(InsetEmitters, VariantZeroAlsoDrawsWhatOnlyTheInsetSees) {
    Shape shape;
    shape.Square(red, -20, -20, -4, -4);  // outside the main pane, inside the inset
    Run(&EmitFacesInset, shape, {0});
    EXPECT_EQ(insetView->EdgesTaken(), 2u);
    EXPECT_EQ(shape.owner.flags & kObjDrawn, uint32_t{kObjDrawn});
    EXPECT_EQ(Render().currentSpanView, View());
}

TEST_F(InsetEmitters, VariantOneDrawsInTheInsetOnlyWhatThePaneDrew) {
    Shape shape;
    shape.Square(red, -20, -20, -4, -4);
    shape.Square(blue, 4, 4, 20, 20);  // in both
    Run(&EmitFacesInsetSeen, shape, {0});
    EXPECT_EQ(insetView->EdgesTaken(), 0u);
    EXPECT_EQ(shape.owner.flags & kObjDrawn, 0u);
    Run(&EmitFacesInsetSeen, shape, {1});
    EXPECT_EQ(insetView->EdgesTaken(), 2u);
    EXPECT_EQ(insetView->Priority(), View()->Priority() + 1);
}

TEST_F(Emitters, LightPointSizesFollowTheirDepth) {
    Fill(ground);
    const uint16_t lamp = colours.Add(255, 255, 255);
    Shape shape;
    // Pane pixels (x, 10) for x = 4, 16, 28, 40, 52: depths 9001, 9000, 4001, 4000, 50.
    const int16_t depths[] = {9001, 9000, 4001, 4000, 50};
    std::vector<int16_t> points;
    for (int i = 0; i < 5; ++i)
        points.push_back(shape.Point(4 * (4 + 12 * i) - 128, 40 - 96, depths[i]));
    points.push_back(shape.Behind(0, 0));  // left out
    shape.Face(lamp, points, 0, kSpecialFace);
    Run(&EmitFacesSingle, shape, {0});
    EndFrame();
    const uint8_t lit = IndexOf(lamp);
    const int want[] = {1, 2, 2, 3, 3};
    for (int i = 0; i < 5; ++i) {
        const int x = 4 + 12 * i;
        int size = 0;
        while (size < 6 && display.At(x + size, 10) == lit)
            ++size;
        EXPECT_EQ(size, want[i]) << depths[i];
        EXPECT_EQ(display.At(x, 10 + want[i]), IndexOf(ground));
    }
}

TEST_F(Emitters, FixedDotSizesAndFacesWithoutAnyProjectedPoint) {
    Fill(ground);
    const uint16_t lamp = colours.Add(255, 255, 255);
    Shape shape;
    shape.Face(lamp, {shape.Point(16 - 128, 16 - 96, 100)}, kFaceFixedDots | kFaceLargeDots,
               kSpecialFace);
    shape.Face(lamp, {shape.Point(48 - 128, 16 - 96, 100000 / 10)}, kFaceFixedDots,
               kSpecialFace);
    shape.Face(lamp, {shape.Behind(0, 0), shape.Behind(4, 4)}, 0, kSpecialFace);
    const uint16_t priority = View()->Priority();
    Run(&EmitFacesSingle, shape, {2});
    EXPECT_EQ(View()->Priority(), priority);
    Run(&EmitFacesSingle, shape, {0, 1});
    EndFrame();
    const uint8_t lit = IndexOf(lamp);
    EXPECT_EQ(display.At(5, 5), lit);  // size 2 although near
    EXPECT_EQ(display.At(12, 4), lit);
    EXPECT_EQ(display.At(13, 4), IndexOf(ground));  // size 1
}

TEST_F(Emitters, AGroundPatchJoinsTheGroundPolygonAtItsPriority) {
    const uint16_t sky = colours.Add(100, 150, 255);
    Render().groundColour = ground;
    View()->SetPriority(1);
    const int16_t skyPairs[] = {-128, -96, 127, -96, 127, 0, -128, 0};
    AddBackgroundPolygon(sky, 4, skyPairs);
    const int16_t groundPairs[] = {-128, 0, 127, 0, 127, 96, -128, 96};
    SpanPolygon* groundPolygon =
        View()->AddPolygon2D(View()->TakePolygon(), ground, 4, groundPairs);
    ASSERT_NE(groundPolygon, nullptr);
    View()->SetGroundPolygon(groundPolygon);
    View()->SetPriority(100);

    Shape shape;
    shape.Square(red, -80, -80, -40, -40);
    shape.Square(blue, -60, -60, -20, -20, kFaceGroundPatch, kSpecialFace);
    Run(&EmitFacesSingle, shape, {0, 1});
    EXPECT_EQ(View()->Priority(), 102);
    EXPECT_EQ(groundPolygon->priority, 2);
    EndFrame();
    EXPECT_EQ(display.At(13, 9), IndexOf(red));      // the object covers the patch
    EXPECT_EQ(display.At(22, 18), IndexOf(ground));  // the patch in ground colour
    EXPECT_EQ(display.At(30, 5), IndexOf(sky));
    EXPECT_EQ(display.At(30, 40), IndexOf(ground));
}

} // namespace
