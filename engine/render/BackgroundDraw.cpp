// The background behind every view: the eye objects around the eye, the
// sun, the sky (its object, or a fill of the view), the stars, the clouds
// and the ground, by day, at dusk, at night and under an overcast sky.
//
// Everything goes into the span views of the view being drawn, at the
// priorities the render pass gives the background (from 1 up; the objects
// start after the background's last polygon).  The eye objects alone are
// drawn at 31000, in front of the whole scene.
#include "engine/core/ColourTable.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/render/Background.h"
#include "engine/render/Big.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/EngineView.h"
#include "engine/render/RenderPasses.h"
#include "engine/render/RenderState.h"
#include "engine/render/SpanView.h"
#include "engine/render/ViewPane.h"

#include <algorithm>

namespace sim {
namespace {

uint32_t OptionBits() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return sim ? sim->optionBits : 0;
}

// The span views the view draws into: the current pane's, the other panes
// of its group (the background serves three, as AddBackgroundPolygon does)
// and the inset's.
int CollectSpanViews(CSpanView* out[kMaxPaneGroup + 1]) {
    RenderState& r = Render();
    int n = 0;
    auto add = [&](CSpanView* v) {
        if (!v || !v->BuffersAllocated())
            return;
        for (int i = 0; i < n; ++i)
            if (out[i] == v)
                return;
        out[n++] = v;
    };
    add(r.currentSpanView);
    const int16_t panes = r.groupCount < 3 ? r.groupCount : int16_t{3};
    for (int16_t k = 1; k < panes; ++k)
        if (r.group[k])
            add(r.group[k]->spanView);
    if (r.insetPane)
        add(r.insetPane->spanView);
    return n;
}

// The rectangle of the whole view in view quarter pixels: the current clip
// rectangle widened over the group's panes.
ClipRect ViewRectangle() {
    RenderState& r = Render();
    ClipRect rect = CurrentClipRect();
    const int16_t panes = r.groupCount < 3 ? r.groupCount : int16_t{3};
    for (int16_t k = 0; k < panes; ++k) {
        const ViewPane* p = r.group[k];
        if (!p)
            continue;
        rect.top = std::min(rect.top, p->clip.top);
        rect.left = std::min(rect.left, p->clip.left);
        rect.bottom = std::max(rect.bottom, p->clip.bottom);
        rect.right = std::max(rect.right, p->clip.right);
    }
    return rect;
}

// One polygon over the whole view into every span view of it, at the back:
// the group's panes through AddBackgroundPolygon, the inset with its own
// rectangle at the priority the fill took in the current pane.
void FillView(uint16_t colour) {
    RenderState& r = Render();
    CSpanView* main = r.currentSpanView;
    if (!main)
        return;
    const CBackgroundFlagScope raised;
    const ClipRect v = ViewRectangle();
    const int16_t whole[8] = {v.left, v.top, v.right, v.top, v.right, v.bottom, v.left, v.bottom};
    const uint16_t priority = main->Priority();
    AddBackgroundPolygon(colour, 4, whole);
    ViewPane* inset = r.insetPane;
    if (!inset || !inset->spanView || !inset->spanView->BuffersAllocated())
        return;
    const ClipRect mainClip = CurrentClipRect();
    const ClipRect& c = inset->clip;
    const int16_t pane[8] = {c.left, c.top, c.right, c.top, c.right, c.bottom, c.left, c.bottom};
    CSpanView* view = inset->spanView;
    CurrentClipRect() = c;
    r.currentSpanView = view;
    view->SetPriority(priority);
    view->AddPolygon2D(view->TakePolygon(), colour, 4, pane);
    CurrentClipRect() = mainClip;
    r.currentSpanView = main;
}

void SetSkyColour(uint16_t index, const ColourEntry& c) {
    if (CWorld* world = TheWorld())
        world->Colours().SetColourRgb(index, c.rgb[0], c.rgb[1], c.rgb[2]);
}

void Draw(CWorldObject* object, int32_t key) {
    object->drawKey = key;
    object->DrawCollect();
}

// The eye objects: drawn around the eye in the eye object's own axes with
// the camera at the origin, at priority 31000 so that nothing of the scene
// covers them; the camera and the counter come back afterwards.
void DrawEyeObjects(CScenario& s) {
    CWorldObject* eye = s.eyeObject;
    RenderState& r = Render();
    CSpanView* view = r.currentSpanView;
    if (!eye || !view)
        return;
    const Placement camera = r.camera;
    const uint16_t priority = view->Priority();
    r.camera.matrix = eye->placement.matrix;
    r.camera.position = WorldPoint{0, 0, 0};
    view->SetPriority(kEyeObjectPriority);
    const WorldPoint origin{0, 0, 0};
    if (s.showEyeObjects) {
        const int n = std::min<int>(s.eyeObjectCount, CScenario::kMaxEyeObjects);
        for (int i = 0; i < n; ++i)
            if (CWorldObject* o = s.eyeObjects[i])
                Draw(o, ApproxDistance(&o->placement.position, &origin));
    }
    Draw(eye, ApproxDistance(&eye->placement.position, &origin));
    r.camera = camera;
    // The counter of the span view the draw began in, which the emitters
    // leave current.
    r.currentSpanView = view;
    view->SetPriority(priority);
}

// The sun disc: its outline around its centre on screen, in the "sun"
// colour, to every pane of the view's group.
void DrawSun(const CScenario& s, const SunView& sun) {
    if (!sun.visible)
        return;
    int16_t pairs[16];
    for (int i = 0; i < 8; ++i) {
        pairs[2 * i] = static_cast<int16_t>(sun.centre[0] + s.sunOutline[i][0]);
        pairs[2 * i + 1] = static_cast<int16_t>(sun.centre[1] + s.sunOutline[i][1]);
    }
    AddBackgroundPolygon(s.sunColour, 8, pairs);
}

// The sky object at the view placement, its bands moved with the eye's
// height.  The rewritten heights go into each instance's private copy of
// its points: the shared points (and the world image behind them) are
// never written.
void DrawSkyObject(CScenario& s) {
    CWorldObject* sky = s.skyObject;
    if (!sky)
        return;
    const RenderState& r = Render();
    s.GetViewPlacement(&sky->placement);
    for (CShapeInstance* instance : sky->shapes) {
        if (!instance)
            continue;
        ShortVector* points = instance->PrivateCache();
        if (points)
            SetSkyHeights(points, instance->vertexCount, r.camera.position.y);
    }
    const CBackgroundFlagScope raised;
    Draw(sky, 0);
}

// The star objects whose dome triangle may show: the dome's points turned
// into the camera's axes and projected; a triangle whose three corners lie
// beyond the same edge of the view, or all behind the eye, is left out.
void DrawStars(CScenario& s) {
    if (!(OptionBits() & zabi::kSimOptStars))
        return;
    const RenderState& r = Render();
    uint8_t codes[12];
    StarCodes(r.camera.matrix, ViewRectangle(), codes);
    const int n = std::min<int>(s.starCount, CScenario::kStarCount);
    for (int i = 0; i < n; ++i) {
        CWorldObject* star = s.starObjects[i];
        if (!star || StarOutOfView(codes, i))
            continue;
        star->placement.position = r.camera.position;
        Draw(star, 0);
    }
}

// The clouds around the eye at their height: a cloud behind the eye or
// wholly outside the view's slopes is left out; one drawn keeps its place
// relative to the eye (the camera's x and z added for the draw).
void DrawClouds(CScenario& s) {
    if (!(OptionBits() & zabi::kSimOptClouds))
        return;
    const RenderState& r = Render();
    const int n = std::min<int>(s.cloudCount, CScenario::kMaxClouds);
    for (int k = 0; k < n; ++k) {
        CWorldObject* cloud = s.cloudObjects[k];
        if (!cloud)
            continue;
        if (!(cloud->flags & kObjKept)) {
            const ShortVector direction{s.cloudDirections[k][0], s.cloudDirections[k][1],
                                        s.cloudDirections[k][2]};
            ShortVector c{};
            RotatePointsTFront(1, &direction, &c, &r.camera.matrix);
            if (c.z < 1)
                continue;
            const auto radius = static_cast<int16_t>(std::min<int32_t>(cloud->radius >> cloud->distanceShift, 32767));
            if (!PointInView(c, radius))
                continue;
        }
        const WorldPoint at = cloud->placement.position;
        cloud->placement.position.x = at.x + r.camera.position.x;
        cloud->placement.position.z = at.z + r.camera.position.z;
        cloud->DrawCollect();
        cloud->placement.position = at;
    }
}

// The ground object of the detail level for the eye's height, drawn where
// it stands (the ground planes rebuild themselves around the camera); the
// last polygon each span view then holds becomes its ground polygon when it
// is of the first ground colour.
void DrawGround(CScenario& s) {
    const RenderState& r = Render();
    const int16_t level = GroundDetailLevel(r.camera.position.y, s.rendererNight != 0);
    s.groundDetail = static_cast<uint16_t>(level);
    SetBigDetailClass(&r.camera);
    CWorldObject* ground = s.groundObjects[level];
    if (!ground)
        return;
    CSpanView* views[kMaxPaneGroup + 1];
    const int n = CollectSpanViews(views);
    for (int i = 0; i < n; ++i)
        views[i]->ForgetLastPolygon();
    Draw(ground, ApproxDistance(&ground->placement.position, &r.camera.position));
    for (int i = 0; i < n; ++i) {
        if (views[i]->LastPolygon() && views[i]->LastColour() == s.groundColourIndex[0])
            views[i]->SetGroundPolygon(views[i]->LastPolygon());
    }
}

} // namespace

void StarCodes(const RotationMatrix& camera, const ClipRect& rect, uint8_t codes[12]) {
    const Placement turn{camera, WorldPoint{0, 0, 0}};
    ShortVector eye[12];
    ScreenPoint screen[12];
    TransformProjectPointsT(12, kStarDomePoints, eye, screen, &turn, 0);
    for (int i = 0; i < 12; ++i)
        codes[i] = screen[i].x == kBehindEye ? kBehindEyeCode : OutCode(screen[i].x, screen[i].y, rect);
}

void DrawScenarioBackground(CScenario& s, CEngineView* view) {
    RenderState& r = Render();
    if (!view || !r.currentSpanView)
        return;
    DrawEyeObjects(s);
    if (!s.night && !s.overcast) {
        const Projection& p = CurrentProjection();
        const SunView sun = ProjectSun(r.camera.matrix, s.sunDirection, p.horizontalScale, p.verticalScale,
                                       static_cast<int16_t>(p.depthShift));
        ApplySunGlare(s, sun.z);
        const auto q = static_cast<int16_t>(sun.z > 0 ? 256 - sun.z / 64 : 256);
        if (s.dusk) {
            SetSkyColour(s.skyColour[0], s.SkyGlowColour(q, r.camera.matrix.m[2][0]));
            FillView(BackgroundFillColour(s));
            DrawStars(s);
        } else if (s.rendererNight) {
            FillView(BackgroundFillColour(s));
        } else {
            DrawSkyObject(s);
        }
        DrawSun(s, sun);
        DrawGround(s);
        DrawClouds(s);
    } else if (!s.night) {
        FillView(BackgroundFillColour(s));
        DrawGround(s);
    } else if (!s.overcast) {
        FillView(BackgroundFillColour(s));
        DrawStars(s);
        DrawClouds(s);
        DrawGround(s);
    } else {
        FillView(BackgroundFillColour(s));
        DrawGround(s);
    }
}

void DrawSpaceBackground(CScenario& s, CEngineView* view, CWorldObject* const* rocks, int count, bool relit) {
    RenderState& r = Render();
    if (!view || !r.currentSpanView)
        return;
    DrawEyeObjects(s);
    FillView(s.nightColour);
    DrawStars(s);
    for (int i = 0; i < count; ++i) {
        CWorldObject* rock = rocks[i];
        if (!rock)
            continue;
        rock->placement.position = r.camera.position;
        if (relit)
            rock->flags |= kObjRelightPending;
        Draw(rock, 0);
    }
}

} // namespace sim
