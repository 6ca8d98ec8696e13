// The background drawn behind a view: what the day, dusk, night and overcast
// skies fill the view with and which of the sky, sun, star, cloud and ground
// objects they draw; the option bits; the sun on screen; the eye objects in
// front of the scene; the sky's heights on its own copy of the points; the
// star dome's culling and the ground polygon.
#include "RenderFixture.h"
#include "ShapeFixture.h"

#include "abi/SimInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Matrix.h"
#include "engine/core/Scenario.h"
#include "engine/core/Transform.h"
#include "engine/core/WorldObject.h"
#include "engine/render/Background.h"
#include "engine/render/Big.h"
#include "engine/render/EngineView.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/RenderPasses.h"
#include "engine/render/RenderState.h"
#include "engine/render/SpanView.h"
#include "engine/render/ViewPane.h"

#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace sim;
using rendertest::Box;
using rendertest::ShapeImage;
using rendertest::TestShape;

namespace {

// What an object saw when it was drawn.
struct Note {
    int name;
    uint16_t priority;
    WorldPoint camera;
    RotationMatrix cameraMatrix;
    WorldPoint at;
};

std::vector<Note>& Notes() {
    static std::vector<Note> notes;
    return notes;
}

// An object of a given shape that notes each draw; `paint` lets the shape
// draw itself afterwards, otherwise nothing reaches the span views.
class Recorder : public rendertest::ShapedObject {
public:
    Recorder(int name, WorldPoint at, TestShape shape, bool paint)
        : ShapedObject(name, at, std::move(shape), true), name_(name), paint_(paint) {}
    int16_t PreDraw(int16_t) override {
        const RenderState& r = Render();
        Notes().push_back({name_, r.currentSpanView ? r.currentSpanView->Priority() : uint16_t{0},
                           r.camera.position, r.camera.matrix, placement.position});
        return paint_ ? 0 : 1;
    }

private:
    int name_;
    bool paint_;
};

// Names of the objects.
constexpr int kSky = 1;
constexpr int kGround = 10;  // + level
constexpr int kStar = 20;    // + star
constexpr int kCloud = 40;   // + cloud
constexpr int kEyeObject = 60;
constexpr int kEyeListObject = 61;
constexpr int kScene = 70;

// A camera looking along +z, pitched up by 20 degrees.
RotationMatrix PitchedUp() {
    RotationMatrix m{kAxisGeneral, {{16384, 0, 0}, {0, 15396, -5604}, {0, 5604, 15396}}};
    return m;
}

class BackgroundDraw : public rendertest::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        Notes().clear();
        Configure(320, 240);
        sky1 = colours.Add(150, 200, 250);
        sky2 = colours.Add(170, 210, 250);
        sky3 = colours.Add(190, 230, 250);
        sun = colours.Add(255, 255, 200);
        overcast0 = colours.Add(170, 170, 170);
        overcast1 = colours.Add(12, 12, 12);
        night = colours.Add(0, 19, 34);
        for (uint16_t& g : ground)
            g = colours.Add(static_cast<uint8_t>(60 + 10 * (&g - ground)), 120, 40);
        const uint8_t rgb[6][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200},
                                   {200, 200, 40}, {200, 40, 200}, {40, 200, 200}};
        for (int i = 0; i < 6; ++i)
            faces[i] = colours.Add(rgb[i][0], rgb[i][1], rgb[i][2]);
        host.sim.optionBits |= zabi::kSimOptStars | zabi::kSimOptClouds | zabi::kSimOptHaze;

        scenario.emplace();
        CScenario& s = *scenario;
        s.clockAtRelight = CScenario::Clock();
        s.skyColour[0] = sky1;
        s.skyColour[1] = sky2;
        s.skyColour[2] = sky3;
        s.sunColour = sun;
        s.overcastColour[0] = overcast0;
        s.overcastColour[1] = overcast1;
        s.nightColour = night;
        for (int i = 0; i < 4; ++i)
            s.groundColourIndex[i] = ground[i];
        // The sun a little above the view axis of a camera looking along +z.
        s.sunDirection[0] = 0;
        s.sunDirection[1] = 2000;
        s.sunDirection[2] = 16260;
        s.ambient = 256;
        s.lights[kLightAmbient].name = 256;
        s.lights[kLightSun].name = 256;
    }
    void TearDown() override {
        if (scenario) {
            // The objects go first: the scenario must not point at them.
            CScenario& s = *scenario;
            s.skyObject = nullptr;
            s.eyeObject = nullptr;
            for (CWorldObject*& o : s.groundObjects)
                o = nullptr;
            for (CWorldObject*& o : s.starObjects)
                o = nullptr;
            for (CWorldObject*& o : s.cloudObjects)
                o = nullptr;
            for (CWorldObject*& o : s.eyeObjects)
                o = nullptr;
        }
        objects.clear();
        // The view first: it leaves its eyepoint.
        delete view;
        view = nullptr;
        delete eye;
        eye = nullptr;
        scenario.reset();
        RenderTest::TearDown();
    }

    CScenario& S() { return *scenario; }

    // An active eyepoint at the placement, with a plain view of the given
    // depth shift (its zoom).
    void Eye(const Placement& at, uint16_t depthShift = 0) {
        eye = new CEyepoint(&at);
        view = new CEngineView(eye);
        view->depthShift = depthShift;
        eye->view = view;
        eye->active = 1;
        view->Enable(1);
    }
    void EyeAlongZ(int32_t height, uint16_t depthShift = 0) {
        Eye(Placement{kIdentityMatrix, WorldPoint{0, height, 0}}, depthShift);
    }

    Recorder* Make(int name, WorldPoint at, TestShape shape, bool paint = false) {
        objects.push_back(std::make_unique<Recorder>(name, at, std::move(shape), paint));
        return objects.back().get();
    }
    Recorder* MakeBox(int name, WorldPoint at, bool paint = false, const uint16_t* colourSet = nullptr) {
        return Make(name, at, Box(100, colourSet ? colourSet : faces), paint);
    }

    // Every background object of the scenario, as recorders that draw nothing.
    void AllObjects() {
        CScenario& s = S();
        s.skyObject = MakeBox(kSky, {0, 0, 0});
        for (int i = 0; i < 4; ++i)
            s.groundObjects[i] = MakeBox(kGround + i, {0, 0, 0});
        s.starCount = CScenario::kStarCount;
        for (int i = 0; i < CScenario::kStarCount; ++i)
            s.starObjects[i] = MakeBox(kStar + i, {0, 0, 0});
        s.cloudCount = 2;
        s.cloudObjects[0] = MakeBox(kCloud, {0, 40000, 2376000});
        s.cloudDirections[0][2] = 16383;
        s.cloudObjects[1] = MakeBox(kCloud + 1, {0, 40000, -2376000});
        s.cloudDirections[1][2] = -16383;
    }

    std::set<int> Drawn() const {
        std::set<int> names;
        for (const Note& n : Notes())
            names.insert(n.name);
        return names;
    }
    bool WasDrawn(int name) const { return Drawn().count(name) != 0; }
    int StarsDrawn() const {
        int n = 0;
        for (int name : Drawn())
            n += name >= kStar && name < kStar + CScenario::kStarCount;
        return n;
    }
    const Note* NoteOf(int name) const {
        for (const Note& n : Notes())
            if (n.name == name)
                return &n;
        return nullptr;
    }

    // The pixel where a camera-space direction projects (quarter pixels
    // about the centre, as the transforms project).
    std::pair<int, int> PixelOf(int32_t x, int32_t y, int32_t z) const {
        const Projection& p = CurrentProjection();
        const int32_t d = z >> p.depthShift;
        const int32_t qx = p.horizontalScale * x / d + 4 * display.width / 2;
        const int32_t qy = p.verticalScale * y / d + 4 * display.height / 2;
        return {qx / 4, qy / 4};
    }
    int CountPixels(uint8_t index) const {
        int n = 0;
        for (int y = 0; y < display.height; ++y)
            for (int x = 0; x < display.width; ++x)
                n += display.At(x, y) == index;
        return n;
    }

    uint16_t sky1 = 0, sky2 = 0, sky3 = 0, sun = 0, overcast0 = 0, overcast1 = 0, night = 0;
    uint16_t ground[4] = {};
    uint16_t faces[6] = {};
    std::optional<CScenario> scenario;
    CEyepoint* eye = nullptr;
    CEngineView* view = nullptr;
    std::vector<std::unique_ptr<Recorder>> objects;
};

// The five kinds of sky: the fill, the objects drawn and the sun.
TEST_F(BackgroundDraw, EachSkyFillsAndDrawsItsOwnParts) {
    struct Case {
        const char* name;
        bool night, overcast, dusk, noHaze;
        int fill;  // index into the fill colours below, -1: no fill
        bool skyObject, stars, clouds, sunDisc;
    };
    enum { kSky1, kOvercast0, kOvercast1, kNight };
    const Case cases[] = {
        {"day", false, false, false, false, -1, true, false, true, true},
        {"day without haze", false, false, false, true, kSky1, false, false, true, true},
        {"dusk", false, false, true, false, kSky1, false, true, true, true},
        {"overcast day", false, true, false, false, kOvercast0, false, false, false, false},
        {"clear night", true, false, false, true, kNight, false, true, true, false},
        {"overcast night", true, true, false, true, kOvercast1, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        CScenario& s = S();
        s.night = c.night;
        s.overcast = c.overcast;
        s.dusk = c.dusk;
        s.rendererNight = c.noHaze;
        if (c.noHaze)
            host.sim.optionBits &= ~uint32_t{zabi::kSimOptHaze};
        AllObjects();
        EyeAlongZ(1000);
        RenderAllEyepoints();

        const uint16_t fills[] = {sky1, overcast0, overcast1, night};
        for (int f = 0; f < 4; ++f) {
            if (f == c.fill)
                EXPECT_EQ(display.At(1, 1), IndexOf(fills[f])) << "fill " << f;
            else
                EXPECT_EQ(IndexOf(fills[f]), 0) << "no fill " << f;
        }
        EXPECT_EQ(WasDrawn(kSky), c.skyObject);
        EXPECT_EQ(StarsDrawn() > 0, c.stars);
        EXPECT_EQ(WasDrawn(kCloud), c.clouds);
        EXPECT_FALSE(WasDrawn(kCloud + 1));  // behind the eye
        const auto [sx, sy] = PixelOf(0, 2000, 16260);
        EXPECT_EQ(IndexOf(sun) != 0 && display.At(sx, sy) == IndexOf(sun), c.sunDisc);
        // The ground of the eye's height is drawn in every sky, the others not.
        EXPECT_TRUE(WasDrawn(kGround));
        EXPECT_FALSE(WasDrawn(kGround + 1));
        EXPECT_EQ(s.groundDetail, 0);
        // The fill and the sun came in the background's band, before any
        // object: the counter the objects start from lies above them.
        for (const Note& n : Notes())
            EXPECT_LT(n.priority, kObjectFirstPriority) << n.name;
    }
}

// Stars and clouds follow their option bits (here in a clear night).
TEST_F(BackgroundDraw, OptionBitsSwitchStarsAndClouds) {
    struct Case {
        uint32_t bits;
        bool stars, clouds;
    };
    const Case cases[] = {
        {zabi::kSimOptStars | zabi::kSimOptClouds, true, true},
        {zabi::kSimOptStars, true, false},
        {zabi::kSimOptClouds, false, true},
        {0, false, false},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        host.sim.optionBits &= ~uint32_t{zabi::kSimOptStars | zabi::kSimOptClouds};
        host.sim.optionBits |= c.bits;
        S().night = 1;
        S().rendererNight = 1;
        AllObjects();
        EyeAlongZ(1000);
        RenderAllEyepoints();
        EXPECT_EQ(StarsDrawn() > 0, c.stars) << c.bits;
        EXPECT_EQ(WasDrawn(kCloud), c.clouds) << c.bits;
        EXPECT_EQ(display.At(1, 1), IndexOf(night)) << c.bits;
    }
}

// The sun disc lies where the direction toward it projects, as everything
// else does, is a whole octagon, and is drawn only while it is in front.
TEST_F(BackgroundDraw, TheSunShowsOnlyInFrontWhereItsDirectionProjects) {
    AllObjects();
    // A sky filled behind the disc (no haze).
    host.sim.optionBits &= ~uint32_t{zabi::kSimOptHaze};
    // Up and to the right of the view axis.
    S().sunDirection[0] = 4000;
    S().sunDirection[1] = 3000;
    S().sunDirection[2] = 15600;
    EyeAlongZ(1000);
    RenderAllEyepoints();
    const uint8_t sunIndex = IndexOf(sun);
    ASSERT_NE(sunIndex, 0);
    const auto [x, y] = PixelOf(4000, 3000, 15600);
    EXPECT_GT(x, 160 + 40);
    EXPECT_LT(y, 120 - 30);
    // The disc around its centre is whole (a convex octagon of radius
    // 94 x 300 x 16 / 9600 = 47 quarter pixels, a slope of 1/32 from its
    // centre): every pixel within 8 of the centre.
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -8; dx <= 8; ++dx)
            if (dx * dx + dy * dy <= 64) {
                EXPECT_EQ(display.At(x + dx, y + dy), sunIndex) << dx << " " << dy;
            }
    // Its area is 4 r d with r = 47 / 4 and d = 33 / 4 pixels: about 388.
    const int disc = CountPixels(sunIndex);
    EXPECT_GT(disc, 340);
    EXPECT_LT(disc, 440);
    SavePng("background_sun");

    // Turned away from the sun: no disc (nor an entry for its colour).
    for (const int32_t sunZ : {-15600, 0}) {
        TearDown();
        SetUp();
        AllObjects();
        S().sunDirection[0] = 4000;
        S().sunDirection[1] = 3000;
        S().sunDirection[2] = static_cast<Fix14>(sunZ);
        EyeAlongZ(1000);
        RenderAllEyepoints();
        EXPECT_EQ(IndexOf(sun), 0) << sunZ;
    }
}

// The eye objects are drawn in the eye object's own axes about the origin,
// the list first, at 31000; the camera and the counter come back; and the
// cockpit covers a scene object that stands even nearer to the eye.
TEST_F(BackgroundDraw, EyeObjectsAreDrawnAt31000InFrontOfEverything) {
    CScenario& s = S();
    AllObjects();
    const uint16_t cockpit[6] = {sky3, sky3, sky3, sky3, sky3, sky3};
    Recorder* eyeObject = MakeBox(kEyeObject, {0, 0, 1000}, true, cockpit);
    Recorder* listed = MakeBox(kEyeListObject, {5000, 0, 1000});
    // The eye object's own axes: turned a quarter about y.
    RotationMatrix own{};
    MatrixRotY(0x4000, &own);
    eyeObject->placement.matrix = own;
    // Its position in the world's axes: 1000 along its own forward axis, so
    // that it lies straight ahead once its axes are the camera's.
    eyeObject->placement.position = {own.m[2][0] * 1000 / 16384, own.m[2][1] * 1000 / 16384,
                                     own.m[2][2] * 1000 / 16384};
    s.eyeObject = eyeObject;
    s.eyeObjects[0] = listed;
    s.eyeObjectCount = 1;
    s.showEyeObjects = 1;
    EyeAlongZ(1000);
    const WorldPoint eyeAt = view->eyepoint->EyePosition();
    // A scene box between the eye and where the cockpit is seen.
    const uint16_t scene[6] = {ground[3], ground[3], ground[3], ground[3], ground[3], ground[3]};
    Recorder* near = MakeBox(kScene, {0, 1000, 400}, true, scene);
    eye->nearList.Append(near);
    RenderAllEyepoints();

    const Note* first = NoteOf(kEyeListObject);
    const Note* cockpitNote = NoteOf(kEyeObject);
    const Note* sceneNote = NoteOf(kScene);
    ASSERT_TRUE(first && cockpitNote && sceneNote);
    EXPECT_LT(first - Notes().data(), cockpitNote - Notes().data());
    EXPECT_EQ(first->priority, kEyeObjectPriority);
    EXPECT_GE(cockpitNote->priority, kEyeObjectPriority);
    for (const Note* n : {first, cockpitNote}) {
        EXPECT_EQ(n->camera.x, 0);
        EXPECT_EQ(n->camera.y, 0);
        EXPECT_EQ(n->camera.z, 0);
        EXPECT_EQ(std::memcmp(&n->cameraMatrix, &own, sizeof own), 0);
    }
    // The rest of the background and the scene had the eye's camera and
    // their own priorities back.
    const Note* ground0 = NoteOf(kGround);
    ASSERT_NE(ground0, nullptr);
    EXPECT_EQ(ground0->camera.y, eyeAt.y);
    EXPECT_LT(ground0->priority, kObjectFirstPriority);
    EXPECT_LT(sceneNote->priority, kEyeObjectPriority);
    EXPECT_EQ(sceneNote->camera.y, eyeAt.y);
    // The cockpit ahead covers the nearer scene box at the centre.
    ASSERT_NE(IndexOf(sky3), 0);
    EXPECT_EQ(display.At(160, 120), IndexOf(sky3));
    EXPECT_NE(IndexOf(ground[3]), 0);  // the scene box was drawn
}

// The sky takes the view placement and its bands follow the eye's height,
// written into the instance's own copy of its points: the shape's points in
// the world image and the points its other instances share stay as they were.
TEST_F(BackgroundDraw, SkyHeightsGoIntoAPrivateCopyOfItsPoints) {
    TestShape shape;
    const int16_t ys[12] = {8000, 360, 360, 8000, 228, 228, 0, 0, -2000, -2000, -2000, -2000};
    for (int i = 0; i < 12; ++i)
        shape.Vertex(static_cast<int16_t>(i % 2 ? 8000 : -8000), ys[i], 2000);
    shape.Face(sky1, {0, 3, 2, 1}, {0, 0, -16384});
    shape.Face(sky2, {1, 2, 5, 4}, {0, 0, -16384});
    shape.chainHeads = 2;
    Recorder* skyObject = Make(kSky, {0, 0, 0}, shape);
    S().skyObject = skyObject;
    CShapeInstance* own = skyObject->Instance();
    const std::vector<uint8_t> imageBefore = skyObject->Image().pointBytes;
    // Another instance of the same shape record shares the points.
    CShapeInstance other(&skyObject->Image().record, skyObject);
    ASSERT_EQ(own->sourcePoints, other.sourcePoints);

    RotationMatrix heading{};
    MatrixRotY(0x2000, &heading);
    Eye(Placement{heading, WorldPoint{500, 100000, -700}});
    RenderAllEyepoints();

    ASSERT_TRUE(WasDrawn(kSky));
    ASSERT_TRUE(own->CacheIsPrivate());
    const ShortVector* p = own->pointCache;
    // Eye height 100000: the horizon at -172, the lower band's top at 56,
    // the middle band's at 188; the other vertices keep their heights.
    const int16_t want[12] = {8000, 188, 188, 8000, 56, 56, -172, -172, -2000, -2000, -2000, -2000};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(p[i].y, want[i]) << i;
    EXPECT_EQ(skyObject->Image().pointBytes, imageBefore);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(other.pointCache[i].y, ys[i]) << i;
        EXPECT_EQ(own->sourcePoints[i].y, ys[i]) << i;
    }
    // The view placement: at the eye, turned by the heading only.
    EXPECT_EQ(skyObject->placement.position.x, 500);
    EXPECT_EQ(skyObject->placement.position.y, 100000);
    EXPECT_EQ(skyObject->placement.position.z, -700);
    EXPECT_EQ(std::memcmp(&skyObject->placement, &Render().viewPlacement, sizeof(Placement)), 0);
}

// A star whose dome triangle lies wholly beyond one edge of the view, or
// wholly behind the eye, is not drawn; one across the view is.
TEST_F(BackgroundDraw, StarTrianglesWhollyOffOneEdgeAreSkipped) {
    CScenario& s = S();
    s.night = 1;
    s.rendererNight = 1;
    AllObjects();
    // A narrow view (depth shift 2), pitched up by 20 degrees.
    Eye(Placement{PitchedUp(), WorldPoint{0, 1000, 0}}, 2);
    RenderAllEyepoints();
    // Star 0 (points 0, 1, 2): every corner above the view.
    EXPECT_FALSE(WasDrawn(kStar + 0));
    // Star 5 (points 6, 1, 2): every corner right of the view.
    EXPECT_FALSE(WasDrawn(kStar + 5));
    // Star 17 (points 11, 8, 9): behind the eye.
    EXPECT_FALSE(WasDrawn(kStar + 17));
    // Star 6 (points 2, 6, 7) spans the view; star 2 (0, 3, 4) has a corner
    // behind the eye and is kept.
    EXPECT_TRUE(WasDrawn(kStar + 6));
    EXPECT_TRUE(WasDrawn(kStar + 2));
    // A star drawn is drawn at the camera.
    const Note* n = NoteOf(kStar + 6);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->at.y, 1000);

    // The codes themselves: point 0 above, point 6 right and below, point 9
    // behind the eye.
    uint8_t codes[12];
    StarCodes(PitchedUp(), CurrentClipRect(), codes);
    EXPECT_EQ(codes[0], 4);
    EXPECT_EQ(codes[6], 2 | 8);
    EXPECT_EQ(codes[9], kBehindEyeCode);
}

// Clouds keep their place about the eye: drawn with the camera's x and z
// added, and put back; one outside the view's slopes is left out, as is one
// kept (flag 4) from that test.
TEST_F(BackgroundDraw, CloudsAreCulledAndDrawnAboutTheEye) {
    CScenario& s = S();
    AllObjects();
    s.cloudCount = 4;
    // Far to the right of the view (x / z = 2.5).
    s.cloudObjects[2] = MakeBox(kCloud + 2, {2000000, 40000, 800000});
    s.cloudDirections[2][0] = 15200;
    s.cloudDirections[2][2] = 6080;
    // The same, but flagged 4: drawn without the test.
    s.cloudObjects[3] = MakeBox(kCloud + 3, {2000000, 40000, 800000});
    s.cloudObjects[3]->flags |= kObjKept;
    s.cloudDirections[3][0] = 15200;
    s.cloudDirections[3][2] = 6080;
    Eye(Placement{kIdentityMatrix, WorldPoint{30000, 1000, -50000}});
    RenderAllEyepoints();
    const Note* ahead = NoteOf(kCloud);
    ASSERT_NE(ahead, nullptr);
    EXPECT_EQ(ahead->at.x, 30000);
    EXPECT_EQ(ahead->at.y, 40000);
    EXPECT_EQ(ahead->at.z, 2376000 - 50000);
    EXPECT_EQ(s.cloudObjects[0]->placement.position.x, 0);
    EXPECT_EQ(s.cloudObjects[0]->placement.position.z, 2376000);
    EXPECT_FALSE(WasDrawn(kCloud + 1));
    EXPECT_FALSE(WasDrawn(kCloud + 2));
    EXPECT_TRUE(WasDrawn(kCloud + 3));
}

// The ground: the object of the eye's detail level, where it stands, the
// big detail class from the camera, and the last polygon of "ground1"
// taken as the span view's ground polygon.
TEST_F(BackgroundDraw, TheGroundOfTheDetailLevelGivesTheGroundPolygon) {
    struct Case {
        int32_t height;
        int16_t level, bigClass;
        bool ownColour;  // the ground's faces are "ground1"
    };
    const Case cases[] = {
        {1000, 0, 0, true},
        {10000, 1, 2, true},
        {30000, 2, 3, true},
        {1000, 0, 0, false},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        CScenario& s = S();
        AllObjects();
        const uint16_t g1[6] = {ground[0], ground[0], ground[0], ground[0], ground[0], ground[0]};
        const uint16_t g2[6] = {ground[1], ground[1], ground[1], ground[1], ground[1], ground[1]};
        // Each level's ground is a box just ahead of and below the eye.
        for (int i = 0; i < 4; ++i)
            s.groundObjects[i] = MakeBox(kGround + i, {0, c.height - 150, 600}, true, c.ownColour ? g1 : g2);
        EyeAlongZ(c.height);
        view->RenderView(eye);  // the frame not ended yet
        CSpanView* sv = View();
        EXPECT_EQ(s.groundDetail, c.level) << c.height;
        EXPECT_EQ(Big().detailClass, c.bigClass) << c.height;
        EXPECT_EQ(Drawn().count(kGround + c.level), 1u) << c.height;
        EXPECT_EQ(Drawn().count(kGround + (c.level + 1) % 4), 0u) << c.height;
        EXPECT_EQ(s.groundObjects[c.level]->placement.position.y, c.height - 150) << c.height;
        SpanPolygon* own = sv->GroundPolygon();
        if (c.ownColour) {
            ASSERT_NE(sv->LastPolygon(), nullptr);
            EXPECT_EQ(own, sv->LastPolygon()) << c.height;
            EXPECT_EQ(own->colour & 0xFF, IndexOf(ground[0])) << c.height;
        } else {
            ASSERT_NE(IndexOf(ground[1]), 0);
            EXPECT_NE(own, sv->LastPolygon());
            EXPECT_EQ(own->priority, 0);  // the empty record of the span view
        }
        EndFrame();
        // Each frame starts again without a ground polygon.
        EXPECT_EQ(sv->GroundPolygon()->priority, 0);
        EXPECT_EQ(sv->LastPolygon(), nullptr);
    }
}

// A ground patch of an object joins the frame's ground polygon in the first
// ground colour: it shows as ground, and the ground keeps its colour.
TEST_F(BackgroundDraw, AGroundPatchShowsAsGroundAndLeavesTheGroundItsColour) {
    CScenario& s = S();
    // A day without haze: the sky is a "sky1" fill.
    s.rendererNight = 1;
    host.sim.optionBits &= ~uint32_t{zabi::kSimOptHaze};
    AllObjects();
    const uint16_t g1[6] = {ground[0], ground[0], ground[0], ground[0], ground[0], ground[0]};
    for (int i = 0; i < 4; ++i)
        s.groundObjects[i] = MakeBox(kGround + i, {0, 850, 800}, true, g1);
    // The patch stands over the sky, above the ground box; its own colour
    // is not the ground's.
    TestShape patch;
    patch.SquareZ(faces[0], 0, 40, kFaceGroundPatch | kFaceTwoSided);
    patch.chainHeads = 1;
    Recorder* patched = Make(kScene, {0, 1100, 500}, std::move(patch), true);
    EyeAlongZ(1000);
    eye->nearList.Append(patched);
    RenderAllEyepoints();
    SavePng("ground_patch");
    ASSERT_TRUE(WasDrawn(kScene));
    const uint8_t groundIndex = IndexOf(ground[0]);
    ASSERT_NE(groundIndex, 0);
    const auto [px, py] = PixelOf(0, 100, 500);   // the patch's centre
    const auto [gx, gy] = PixelOf(0, -150, 700);  // the ground box's front
    EXPECT_EQ(display.At(px, py), groundIndex);
    EXPECT_EQ(display.At(gx, gy), groundIndex);
    EXPECT_EQ(display.At(gx, gy + 10), groundIndex);
    EXPECT_EQ(display.At(gx, gy - 10), groundIndex);
    EXPECT_EQ(display.At(px, py - 40), IndexOf(sky1));
}

// A fill covers every span view of the view: both panes of a group over two
// displays and the inset window.
TEST_F(BackgroundDraw, AFillCoversEveryPaneOfTheGroupAndTheInset) {
    // Display 1 to the right of display 0, with a surface of its own.
    std::vector<uint8_t> second(320 * 240, 0);
    display.descs[1] = display.descs[0];
    zabi::DisplayDesc& d1 = display.descs[1];
    d1.surface = second.data();
    d1.pitch = 320;
    d1.left = 320;
    d1.right = 640;
    ConfigureDisplays(display.descs);
    // An inset window over part of display 0.
    CSpanView* insetView = new CSpanView(kSpanWordsPerRow);
    insetView->BindArea(DisplayRecordAt(0), 100, 130, 40, 60);
    ViewPane inset;
    inset.upper = 20;
    inset.lower = -20;
    inset.left = -30;
    inset.right = 30;
    inset.SetClipLimits();
    inset.spanView = insetView;

    S().night = 1;
    S().rendererNight = 1;
    AllObjects();
    EyeAlongZ(1000);
    ASSERT_EQ(view->paneCount, 2);
    view->inset = &inset;
    RenderAllEyepoints();
    view->inset = nullptr;

    auto indexOn = [](int display, uint16_t c) {
        const DisplayRecord* r = DisplayRecordAt(display);
        const uint32_t e = r->mapWords[c] & 0xFF;
        return r->colourStamps[c] == r->ownerStamp[e] ? static_cast<uint8_t>(e) : uint8_t{0};
    };
    const uint8_t night0 = indexOn(0, night), night1 = indexOn(1, night);
    ASSERT_NE(night0, 0);
    ASSERT_NE(night1, 0);
    for (const auto& [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}}) {
        EXPECT_EQ(display.At(x, y), night0) << x << " " << y;
        EXPECT_EQ(second[static_cast<size_t>(y) * 320 + x], night1) << x << " " << y;
    }
    // The inset's list: every row one run of the fill, its whole width.
    const uint32_t* list = insetView->PreviousList();
    const uint32_t word = night0 * 257u;
    for (int row = 0; row < 40; ++row) {
        const uint32_t n = *list++;
        ASSERT_GE(n, 1u) << row;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t w = list[i];
            if (SpanWordEnd(w) > (i ? SpanWordEnd(list[i - 1]) : 0u)) {
                EXPECT_EQ(w & 0xFFFF, word) << row;
            }
        }
        EXPECT_EQ(SpanWordEnd(list[n - 1]), 60u) << row;
        list += n;
    }
    delete insetView;
}

} // namespace
