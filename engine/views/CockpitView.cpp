/*
 * Runs the pilot's view from an aircraft: head movement, view modes, the panel and its mouse
 * buttons, the g tint and the shake. Look keys set a wanted pitch and heading; BeginMove puts the
 * view into free look, UpdateCamera slews the head, and ApplyMode settles it in the wanted mode. A
 * change of mode runs Layout, which shifts the panes and makes the panels. Clicks go from OnKey
 * through HitTest to ClickAction, which changes the aircraft. The views share interiors, outlines
 * and mouse tables through gCockpit.
 */
#include "engine/views/CockpitView.h"

#include "abi/InputRecord.h"
#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/Armament.h"
#include "engine/aircraft/ThreatList.h"
#include "engine/aircraft/Zev.h"
#include "engine/aircraft/ZevController.h"
#include "engine/cockpit/CockpitPanel.h"
#include "engine/core/EngineState.h"
#include "engine/core/Matrix.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/Scenario.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/ObjectEyepoint.h"
#include "engine/render/SpanView.h"
#include "engine/render/TrackingEyepoint.h"
#include "engine/views/ExternalView.h"
#include "engine/views/TowerView.h"
#include "engine/views/ViewKeys.h"

#include <algorithm>

namespace sim {
namespace {

constexpr BinaryAngle kHeadingStep = 0x1000;  // 22.5 degrees
constexpr int16_t kNear = 3640;               // 20 degrees
constexpr BinaryAngle kHalfTurn = 0x8000;
constexpr int16_t kHeadingRequest = 91;
constexpr int16_t kPitchRequest = 60;
constexpr int16_t kSlideStep = 8;
// The pilot's eye in the aircraft's axes and the interiors about the head.
constexpr int16_t kPilotOffset[3] = {0, 44, 169};
constexpr WorldPoint kInteriorOffset{0, -176, -677};
constexpr int16_t kShakeBuffet = 42;

constinit CockpitShared gCockpit{};

void ResetCockpit() {
    gCockpit = CockpitShared{};
}
CRunReset gCockpitReset(&ResetCockpit);

// The 16-bit subtraction wraps, so the result is the shorter way round: from 0xF000 to 0x1000 it
// gives 0x2000, which is +45 degrees and not -315.
int16_t AngleDiff(BinaryAngle to, BinaryAngle from) {
    return static_cast<int16_t>(static_cast<uint16_t>(to - from));
}

int32_t Abs32(int32_t v) {
    return v < 0 ? -v : v;
}

// Multiplies by a fraction in which 16384 stands for one and rounds to the nearest: 169 times 8192
// gives 84.5, returned as 85. The 64-bit product keeps large operands from overflowing.
int32_t Round14(int32_t a, int32_t b) {
    return static_cast<int32_t>((int64_t{a} * b + 8192) >> 14);
}

uint32_t Options() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return sim ? sim->optionBits : 0;
}

// The projection centre's rise by class (640x480, 832x624, 1024x768,
// 1152x870) and mode.
constexpr int16_t kCentreShift[4][3] = {{134, 324, 134}, {182, 424, 182}, {224, 522, 224}, {255, 590, 255}};

// The mouse rectangles of the panel in panel pixels: top, left, bottom,
// right, cursor shape; a row of zeros ends a table.
constexpr int16_t kMouseTables[7][14][5] = {
    {{575, 11, 603, 39, 1}, {575, 42, 603, 70, 1}, {575, 73, 603, 101, 1}, {575, 104, 603, 132, 1},
     {518, 88, 546, 116, 1}, {518, 119, 546, 147, 1}, {518, 150, 546, 178, 1}, {575, 135, 603, 163, 1},
     {575, 166, 603, 194, 1}, {575, 197, 603, 225, 1}, {575, 228, 603, 255, 1}},
    {{612, 136, 661, 170, 3}, {612, 102, 661, 136, 2}, {484, 30, 519, 59, 4}, {519, 30, 548, 59, 5},
     {482, 229, 513, 258, 4}, {513, 229, 542, 258, 5}, {606, 12, 626, 29, 4}, {626, 12, 645, 29, 5},
     {606, 29, 626, 46, 4}, {626, 29, 645, 46, 5}, {606, 229, 626, 246, 4}, {626, 229, 645, 246, 5},
     {606, 246, 626, 263, 4}, {626, 246, 645, 263, 5}},
    {{602, 290, 631, 319, 1}, {632, 314, 649, 331, 4}, {649, 314, 666, 331, 5}, {632, 331, 649, 348, 4},
     {649, 331, 666, 348, 5}},
    {{295, 104, 347, 136, 3}, {295, 70, 347, 104, 2}, {361, 14, 385, 37, 1}, {361, 39, 385, 62, 1},
     {361, 64, 385, 87, 1}, {361, 89, 385, 112, 1}, {361, 114, 385, 137, 1}},
    {{284, 272, 307, 293, 1}, {284, 295, 307, 316, 1}, {284, 318, 307, 339, 1}, {284, 341, 307, 362, 1},
     {284, 364, 307, 385, 1}},
    {{315, 272, 337, 293, 1}, {315, 295, 337, 316, 1}, {315, 318, 337, 339, 1}, {315, 341, 337, 362, 1},
     {315, 364, 337, 385, 1}},
    {{219, 184, 250, 260, 1}, {219, 285, 250, 361, 1}, {219, 387, 250, 462, 1}, {223, 131, 252, 163, 1}},
};

// The panel's outlines in panel pixels of each class: A the top edge of the
// instrument panel (the coaming, with the head-up display's hood in the
// middle), B the canopy frame (the bow from the left sill over the top to
// the right sill).  The points are laid out by the same rule in every class,
// scaled to the class's width; the panel pictures are drawn to them.
struct ClassShape {
    // The outline points are stored relative to originX and originY, with y turned to count
    // upward; countA and countB are the numbers of coaming and canopy points.
    int16_t width, height, originX, originY, countA, countB;
};
constexpr ClassShape kClasses[4] = {
    {640, 480, 600, 245, 8, 24}, {832, 624, 600, 177, 10, 24}, {1024, 768, 600, 107, 10, 26},
    {1152, 870, 600, 57, 10, 24}};
// The outlines in gCockpit point into this array, so it has to outlive them. The row length
// follows the largest countB, 26 points of two coordinates; a class with more points needs a
// longer row.
int16_t gOutlinePoints[4][2][26 * 2];

// Coaming in thousandths of the width (x) and height (y) of the display.
constexpr int16_t kCoaming8[8][2] = {{0, 1000}, {0, 640}, {190, 610}, {330, 560},
                                     {670, 560}, {810, 610}, {1000, 640}, {1000, 1000}};
constexpr int16_t kCoaming10[10][2] = {{0, 1000}, {0, 650}, {120, 630}, {250, 600}, {340, 555},
                                       {660, 555}, {750, 600}, {880, 630}, {1000, 650}, {1000, 1000}};

void BuildOutlines() {
    for (int c = 0; c < 4; ++c) {
        const ClassShape& k = kClasses[c];
        int16_t* a = gOutlinePoints[c][0];
        for (int i = 0; i < k.countA; ++i) {
            const int16_t* q = k.countA == 8 ? kCoaming8[i] : kCoaming10[i];
            // In class 0 the point {190, 610} becomes x 121 and y 292, stored as -479 and -47
            // about the origin 600, 245.
            const int32_t x = k.width * q[0] / 1000;
            const int32_t y = k.height * q[1] / 1000;
            a[2 * i] = static_cast<int16_t>(x - k.originX);
            a[2 * i + 1] = static_cast<int16_t>(k.originY - y);
        }
        // The canopy bow: a frame 3% of the width wide, rising from both
        // sills at 70% of the height to the top edge, outer edge then inner.
        int16_t* b = gOutlinePoints[c][1];
        // The outer edge is written from the front of the list and the inner edge from its back,
        // so the points run from the left sill over the top to the right sill and return along the
        // inside. countB has to be even and at least 4, or points are left out or half - 1 is zero
        // in the division.
        const int half = k.countB / 2;
        for (int i = 0; i < half; ++i) {
            const int32_t t = i * 1000 / (half - 1);  // 0 .. 1000 along the bow
            const int32_t side = t < 500 ? 0 : 1;
            const int32_t u = side ? 1000 - t : t;    // 0 at a sill, 500 at the top
            // Odd points are set in by 3% of the width. Point 3 of class 0 has t = u = 272, so x
            // is 19 + 29 = 48 and y is 336 - 182 = 154; it is stored as -552, 91, and its inner
            // partner, point 20, lies 16 pixels further in at -536, 91.
            const int32_t inset = side ? k.width - k.width * 3 / 100 * (i % 2) : k.width * 3 / 100 * (i % 2);
            const int32_t x = side ? inset - (k.width * (500 - u) / 5000) : inset + (k.width * (500 - u) / 5000);
            const int32_t y = k.height * 700 / 1000 - (k.height * 700 / 1000) * u / 500;
            b[2 * i] = static_cast<int16_t>(x - k.originX);
            b[2 * i + 1] = static_cast<int16_t>(k.originY - y);
            b[2 * (k.countB - 1 - i)] = static_cast<int16_t>(x + (side ? -k.width / 40 : k.width / 40) - k.originX);
            b[2 * (k.countB - 1 - i) + 1] = static_cast<int16_t>(k.originY - y);
        }
        // The forward and the panel view, the two modes that carry a panel, share the same points;
        // only the outline records are separate.
        for (int m = 0; m < 2; ++m) {
            PanelOutline& o = gCockpit.outlines[m][c];
            o.style = 2;
            o.pointsA = gOutlinePoints[c][0];
            o.pointsB = gOutlinePoints[c][1];
            o.countA = static_cast<uint16_t>(k.countA);
            o.countB = static_cast<uint16_t>(k.countB);
            o.xOffset = static_cast<int16_t>(k.originX - 600);
            o.yOffset = static_cast<int16_t>(480 - k.originY);
        }
    }
}

void BuildMouseTables() {
    for (int t = 0; t < 7; ++t) {
        for (int e = 0; e < 14; ++e) {
            const int16_t* r = kMouseTables[t][e];
            int16_t* o = gCockpit.mouse[t][e];
            // Panel pixels become pointer units, with 127 for half of a 640 by 480 display: row
            // 575 becomes 335 * 127 / 240 = 177. Rows past 480 thus lie beyond 127, and HitTest
            // adds a mouse offset to reach them.
            o[0] = static_cast<int16_t>((r[0] - 240) * 127 / 240);
            o[1] = static_cast<int16_t>((r[1] - 320) * 127 / 320);
            o[2] = static_cast<int16_t>((r[2] - 240) * 127 / 240);
            o[3] = static_cast<int16_t>((r[3] - 320) * 127 / 320);
            o[4] = r[4];
        }
    }
}

CWorldObject* MakeInterior(const char* name) {
    CWorld* world = TheWorld();
    if (!world)
        return nullptr;
    CWorldObject* o = world->CreateObjectByName(world->InternAtom(name), kIdentityPlacement);
    if (!o)
        return nullptr;
    o->placement.position = kInteriorOffset;
    // Its shapes are built; it stays out of the scene (the background draws it).
    o->activate(nullptr);
    // The extra use stands for the pointer kept in gCockpit.
    o->useCount = static_cast<uint16_t>(o->useCount + 1);
    return o;
}

void BuildShared() {
    // The constructor of each cockpit view comes here, but the work is done once until
    // ResetCockpit clears the flag. Without a world the interiors stay null, which
    // SetInteriorOrientation allows for.
    if (gCockpit.built)
        return;
    gCockpit.built = 1;
    gCockpit.interiorSwitch = 1;
    gCockpit.detailSwitch = 1;
    gCockpit.freeLookInterior = MakeInterior("zevcpito4");
    gCockpit.forwardInterior = MakeInterior("zevcpito14");
    BuildOutlines();
    BuildMouseTables();
}

int16_t ResolutionClass(const DisplayRecord* d) {
    // A missing display record counts as class 0, and the clamp keeps the result a valid index
    // into the four-row class tables.
    const int16_t c = d ? d->resolutionClass : 0;
    return c < 0 ? int16_t{0} : c > 3 ? int16_t{3} : c;
}

void SetInteriorOrientation(CWorldObject* o, const RotationMatrix& m) {
    if (o)
        o->placement.matrix = m;
}

} // namespace

CockpitShared& Cockpit() {
    return gCockpit;
}

// Out-of-range arguments take the nearest row or column instead of reading outside the table.
int16_t CockpitCentreShift(int16_t resolutionClass, int32_t mode) {
    const int c = resolutionClass < 0 ? 0 : resolutionClass > 3 ? 3 : resolutionClass;
    const int m = mode < 0 ? 0 : mode > 2 ? 2 : static_cast<int>(mode);
    return kCentreShift[c][m];
}

// ---------------------------------------------------------------------------
// The head and the view modes.

CCockpitViewBase::CCockpitViewBase(CEyepoint* owner) : CEngineView(owner) {
    // BuildShared has to come first, because the interiors are read from what it made.
    BuildShared();
    interiorA = gCockpit.freeLookInterior;
    interiorB = gCockpit.interiorSwitch ? gCockpit.forwardInterior : nullptr;
}

CAircraft* CCockpitViewBase::Aircraft() const {
    return eyepoint ? dynamic_cast<CAircraft*>(eyepoint->GetObject()) : nullptr;
}

bool CCockpitViewBase::CurrentForLocalPlayer() const {
    // Input index 0 is taken as the local player. The view must also be the one its eyepoint shows
    // now, so a waiting view of the same eyepoint answers false.
    return eyepoint && eyepoint->view == this && eyepoint->player && eyepoint->player->inputIndex == 0;
}

// Layout runs only on a real change; the key handler that alters the interior switches without
// changing the mode calls Layout itself.
void CCockpitViewBase::SetMode(int32_t newMode) {
    if (newMode == mode)
        return;
    mode = newMode;
    Layout();
}

// At rest in the panel view the pitch is 0 while the wanted pitch is kPanelViewPitch, so a resting
// head first takes up its wanted angles as the start of the move. A moving head keeps the angles
// it has reached. Clearing the requests stops a held key from adding steps.
void CCockpitViewBase::SetHead(BinaryAngle p, BinaryAngle h) {
    if (!moving) {
        pitch = wantedPitch;
        heading = wantedHeading;
    }
    wantedPitch = p;
    wantedHeading = h;
    pitchRequest = headingRequest = 0;
}

// Starts the head towards the wanted angles. The old wantedMode has to be tested before it is
// replaced: a head leaving the panel view starts at kPanelViewPitch, since that view looks down
// without turning the head. The new wantedMode follows from the angles alone, and free look serves
// until ApplyMode ends the move.
void CCockpitViewBase::BeginMove() {
    if (wantedMode == kCockpitPanelView) {
        pitch = kPanelViewPitch;
        if (eyepoint)
            eyepoint->changed = 1;
    }
    if (wantedPitch == 0 && wantedHeading == 0)
        wantedMode = kCockpitForward;
    else if (wantedPitch == kPanelViewPitch && wantedHeading == 0)
        wantedMode = kCockpitPanelView;
    else
        wantedMode = kCockpitFreeLook;
    SetMode(kCockpitFreeLook);
    if (enabled) {
        if (CScenario* sc = CurrentScenario()) {
            sc->SetEyeObject(interiorA);
            sc->ShowEyeObjects(1);
        }
    }
    moving = 1;
}

// Ends a move at the wanted angles at once. A head at rest in the wanted mode of the local
// player's current view needs nothing more; a caller that wants the full pass sets moving first.
// Otherwise the mode, eye object, rates and head matrix are brought into line, and both interiors
// turn with the head.
void CCockpitViewBase::ApplyMode() {
    // The panel view looks down by its projection centre, not by the head.
    pitch = wantedMode == kCockpitPanelView ? BinaryAngle{0} : wantedPitch;
    heading = wantedHeading;
    if (!moving && CurrentForLocalPlayer() && mode == wantedMode)
        return;
    SetMode(wantedMode);
    if (mode == kCockpitForward || mode == kCockpitPanelView) {
        if (CScenario* sc = CurrentScenario()) {
            sc->SetEyeObject(interiorB);
            sc->ShowEyeObjects(0);
        }
    }
    moving = 0;
    pitchRequest = headingRequest = 0;
    pitchRate = headingRate = 0;
    head = kIdentityPlacement;
    if (pitch != 0 || heading != 0)
        MatrixPitchHeading(pitch, heading, &head.matrix);
    SetInteriorOrientation(interiorA, head.matrix);
    SetInteriorOrientation(interiorB, head.matrix);
}

void CCockpitViewBase::StepPitch(int16_t up) {
    // Read as signed, angles below the horizon are negative. The limits, 45 degrees up and 25
    // down, are tested before the step, so the last step may end beyond them. BeginMove runs even
    // when the angle stays as it is.
    const auto p = static_cast<int16_t>(wantedPitch);
    if (up > 0) {
        if (p < 8192)
            wantedPitch = static_cast<BinaryAngle>(wantedPitch + kHeadPitchStep);
    } else {
        if (p > -4551)
            wantedPitch = static_cast<BinaryAngle>(wantedPitch - kHeadPitchStep);
    }
    BeginMove();
}

void CCockpitViewBase::Enable(int16_t on) {
    if (on == enabled)
        return;
    CScenario* sc = CurrentScenario();
    // The eye object and the tint are given up before the base class switches the view off; on the
    // way in, the interior that suits the mode is set after the base class has switched it on.
    if (!on && sc) {
        sc->SetEyeObject(nullptr);
        sc->ResetTint();
    }
    CEngineView::Enable(on);
    if (CAircraft* a = Aircraft())
        a->SetSeparateDisplay(on ? int16_t{1} : int16_t{0});
    if (on && sc) {
        if (mode == kCockpitForward || mode == kCockpitPanelView) {
            sc->SetEyeObject(interiorB);
            sc->ShowEyeObjects(0);
        } else {
            sc->SetEyeObject(interiorA);
            sc->ShowEyeObjects(1);
        }
    }
}

void CCockpitViewBase::UpdateCamera(CEyepoint*, const Placement& aircraft, Placement* eye) {
    *eye = aircraft;
    if (enabled) {
        // The interiors are shared by the cockpit views, so a resting head writes its orientation
        // on each call. This also replaces the blend left by the last call of a move.
        if (!moving) {
            SetInteriorOrientation(interiorA, head.matrix);
            SetInteriorOrientation(interiorB, head.matrix);
        } else {
            // A held key keeps the head turning: once it is within 20 degrees of its goal, the
            // goal moves on by 22.5. With the goal at 0x2000 and the head at 0x1400 the gap is
            // 3072, under 3640, and a left turn makes the goal 0x3000.
            if (headingRequest && Abs32(AngleDiff(wantedHeading, heading)) < kNear) {
                wantedHeading = static_cast<BinaryAngle>(wantedHeading + (headingRequest > 0 ? kHeadingStep : -kHeadingStep));
                BeginMove();
            }
            if (pitchRequest && Abs32(AngleDiff(wantedPitch, pitch)) < kNear)
                StepPitch(pitchRequest > 0 ? 1 : 0);
            // The eye takes the new head matrix, while the interiors take a blend of the old and
            // the new one, so the old orientation has to be saved before the slew changes it.
            const Placement old = head;
            if (SlewViewAngles(&pitchRate, &headingRate, &pitch, &heading, wantedPitch, wantedHeading))
                ApplyMode();
            head = kIdentityPlacement;
            if (pitch != 0 || heading != 0)
                MatrixPitchHeading(pitch, heading, &head.matrix);
            Placement blended;
            InterpolatePlacement(&old, &head, &blended, 128);
            SetInteriorOrientation(interiorA, blended.matrix);
            SetInteriorOrientation(interiorB, blended.matrix);
        }
    }
    // The head's rotation is relative to the aircraft, so it is combined with the aircraft's own,
    // for a disabled view too.
    MulMatrix(&head.matrix, &aircraft.matrix, &eye->matrix);
}

void CCockpitViewBase::UpdateGTint() {
    CAircraft* a = Aircraft();
    CScenario* sc = CurrentScenario();
    if (!a || !sc)
        return;
    // Gravity of zero or less gives no tint and must not reach the divisions below.
    const int32_t g = sc->gravity[0];
    if (g <= 0)
        return;
    const int32_t g6 = sc->gravity[2];
    const int32_t gm2 = sc->gravity[3];
    // Adding gravity to the vertical acceleration gives the load the pilot feels: without any
    // acceleration it reads 1 g. The rotation brings it into the aircraft's axes, where y decides
    // the tint.
    const ShortVector world{a->acceleration[0], static_cast<int16_t>(a->acceleration[1] + g), a->acceleration[2]};
    ShortVector body;
    RotateByMatrix(&world, &body, &a->placement);
    // The panel's g-meter and slip ball read the same load.
    if (auto* cockpit = dynamic_cast<CCockpitView*>(this)) {
        cockpit->gLoad[0] = body.x;
        cockpit->gLoad[1] = body.y;
        cockpit->gLoad[2] = body.z;
    }
    int32_t level = 0;
    bool red = false;
    // The tint grows with the load past the limit and is full at one g beyond it: half a g over
    // gravity[2] gives 128. Loads under gravity[3] use the other tint. Between the limits a level
    // of 0 is still pushed.
    if (body.y > g6) {
        level = (body.y - g6) * 256 / g;
    } else if (body.y < gm2) {
        level = (gm2 - body.y) * 256 / g;
        red = true;
    }
    if (level > 256)
        level = 256;
    // While the controller waits, the tint is full whatever the load.
    if (a->controller && a->controller->Waiting(sc->tick))
        level = 256;
    if (red)
        sc->PushTintB(static_cast<int16_t>(level));
    else
        sc->PushTintA(static_cast<int16_t>(level));
}

// Returns 1 when a key is used up. The tint is refreshed first, so it follows the load on calls
// without a key too. A key release only ends a held request. The view keys 1 to 7 work even when
// this view is disabled; the look keys do not.
int16_t CCockpitViewBase::OnKey(CEyepoint* e, CPlayer* p) {
    if (enabled)
        UpdateGTint();
    const zabi::InputRecord* in = p ? p->input : nullptr;
    if (!in || in->keyCode == 0)
        return 0;
    const uint8_t key = in->keyCode;
    if (!in->keyDown) {
        if (key == viewkey::kLeft || key == viewkey::kRight)
            headingRequest = 0;
        else if (key == viewkey::kUp || key == viewkey::kDown)
            pitchRequest = 0;
        return 0;
    }
    auto* own = dynamic_cast<CObjectEyepoint*>(e);
    switch (key) {
    case '1':
    case '2':
        // Setting moving makes ApplyMode take its full path even if the view is already in that
        // mode, and the head jumps there without slewing.
        SetHead(key == '1' ? BinaryAngle{0} : kPanelViewPitch, 0);
        wantedMode = key == '1' ? kCockpitForward : kCockpitPanelView;
        moving = 1;
        ApplyMode();
        if (own)
            own->UseFirstView();
        if (e)
            p->SetEyepoint(e);
        return 1;
    case '3':
        // The outside view handles its own key; without one the key is still used up.
        if (own && own->secondView)
            return own->secondView->OnKey(e, p);
        return 1;
    case '4':
    case '5':
        LookAtAircraft(p, e ? e->GetObject() : nullptr, key == '5' ? 1 : 0);
        return 1;
    case '6':
        ShowTowerView(p, e ? e->GetObject() : nullptr);
        return 1;
    case '7':
        // Without a launched weapon TrackObject does nothing, and the key is still used up.
        TrackObject(p, p->lastLaunchedWeapon);
        return 1;
    default:
        break;
    }
    if (!enabled)
        return 0;
    const bool snap = (Options() & zabi::kSimOptSnapView) != 0;
    switch (key) {
    case viewkey::kLeft:
    case viewkey::kRight: {
        const int16_t sign = key == viewkey::kLeft ? 1 : -1;
        // UpdateCamera reads only the request's sign. A press turns by 22.5 degrees with the snap
        // option and by 45 without it; the goal moves on from there while the key is held.
        headingRequest = static_cast<int16_t>(sign * kHeadingRequest);
        const int32_t step = snap ? kHeadingStep : 2 * kHeadingStep;
        wantedHeading = static_cast<BinaryAngle>(wantedHeading + sign * step);
        BeginMove();
        return 1;
    }
    case viewkey::kUp:
        pitchRequest = kPitchRequest;
        StepPitch(1);
        return 1;
    case viewkey::kDown:
        pitchRequest = -kPitchRequest;
        StepPitch(0);
        return 1;
    case 'H':
        return 1;
    case 'L': {
        CScenario* sc = CurrentScenario();
        // Without a scenario the brightness is the full 256.
        const auto brightness = static_cast<int16_t>(256 - (sc ? sc->paletteMode : 0));
        for (int16_t i = 0; i < paneCount; ++i)
            if (CCockpitPanel* panel = AsCockpitPanel(panes[i].panel))
                panel->SetBrightness(static_cast<uint16_t>(std::clamp<int16_t>(brightness, 0, 256)));
        return 1;
    }
    case 'R':
        // Looks straight back, or ahead again when already looking back. ApplyMode follows
        // BeginMove directly, so the view jumps instead of slewing.
        SetHead(0, wantedHeading == kHalfTurn ? BinaryAngle{0} : kHalfTurn);
        BeginMove();
        ApplyMode();
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// The cockpit view with its panel.

CCockpitView::CCockpitView(CEyepoint* owner) : CCockpitViewBase(owner) {}

void CCockpitView::Enable(int16_t on) {
    if (on == enabled)
        return;
    if (!on) {
        if (DisplayRecord* d = DisplayRecordAt(0)) {
            SetPaletteBank(d, 1, 0);
            SetPaletteBank(d, 2, 0);
            SetPaletteBank(d, 3, 0);
        }
        HideCursor();
    }
    CCockpitViewBase::Enable(on);
}

void CCockpitView::Layout() {
    // The switch may have changed since the last layout, so the interior is looked up afresh.
    interiorB = gCockpit.interiorSwitch ? gCockpit.forwardInterior : nullptr;
    if (mode != kCockpitFreeLook) {
        if (CScenario* sc = CurrentScenario(); sc && enabled)
            sc->SetEyeObject(interiorB);
    }
    if (!enabled)
        return;
    for (ViewPane& p : panes)
        p.cameraOffset = kIdentityPlacement;
    // shake is the offset UpdateCamera has worked into the pane edges; a new layout starts without
    // one.
    shake[0] = shake[1] = 0;
    CEngineView::Layout();
    CSpanView* display0 = SpanViewAt(0);
    for (int16_t i = 0; i < paneCount; ++i) {
        ViewPane& p = panes[i];
        if (display0 && p.spanView == display0) {
            BuildPanePanel(&p);
            continue;
        }
        const DisplayRecord* d = p.spanView ? p.spanView->Record() : nullptr;
        // Displays without the panel use the forward shift in the panel view too. A class 0 pane
        // from 240 to -240 is shifted by 134 to 106 and -374, so it keeps its 480 rows while the
        // projection centre moves up the screen.
        const int16_t dy = CockpitCentreShift(ResolutionClass(d), mode == kCockpitFreeLook ? kCockpitFreeLook : 0);
        p.upper = static_cast<int16_t>(p.upper - dy);
        p.lower = static_cast<int16_t>(p.lower - dy);
        p.SetClipLimits();
    }
    CloseInset();
    ShowWingStores();
}

void CCockpitView::BuildPanePanel(ViewPane* pane) {
    DisplayRecord* d = pane->spanView ? pane->spanView->Record() : DisplayRecordAt(0);
    const int16_t cls = ResolutionClass(d);
    if (mode == kCockpitForward || mode == kCockpitPanelView) {
        const auto m = static_cast<int16_t>(mode);
        PanelRequest request{d, &gCockpit.outlines[m][cls], this, pane, m, cls, 1};
        // The pane owns one panel at a time, so the old one goes before its pointer is
        // overwritten.
        pane->DeletePanel();
        pane->panel = MakeCockpitPanel(request);
        if (!pane->panel && d)
            SetPaletteBank(d, 3, 0);
    } else if (d) {
        SetPaletteBank(d, 1, 0);
        SetPaletteBank(d, 2, 0);
    }
    // Moving both edges by the same amount keeps the pane's height; the clip limits are derived
    // from the edges and have to be set again.
    const int16_t dy = CockpitCentreShift(cls, mode);
    pane->upper = static_cast<int16_t>(pane->upper - dy);
    pane->lower = static_cast<int16_t>(pane->lower - dy);
    pane->SetClipLimits();
}

void CCockpitView::ShowWingStores() {
    CScenario* sc = CurrentScenario();
    if (!sc)
        return;
    // Releasing first clears the stores of an earlier free look, whether or not new ones are
    // shown.
    sc->ReleaseEyeObjects();
    // Looking round, the pilot sees the stores of the three outermost
    // stations on each wing, drawn about the eye as the eye objects are.
    CAircraft* a = Aircraft();
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    if (mode != kCockpitFreeLook || !a || !sim || !(sim->optionBits & kOptionEyeObjects))
        return;
    const WorldPoint pilot{kPilotOffset[0], kPilotOffset[1], kPilotOffset[2]};
    const int16_t n = a->armament.stationCount;
    int16_t wanted[6];
    int16_t count = 0;
    // Pairs are taken from the tips inward: nine stations give 0, 8, 1, 7, 2, 6. With five, the
    // middle index 2 comes up twice and is listed once. Indexes outside the station range are
    // dropped, so six places are enough.
    for (int16_t i = 0; i < 3; ++i) {
        for (const int16_t k : {i, static_cast<int16_t>(n - 1 - i)}) {
            bool listed = k < 0 || k >= n;
            for (int16_t j = 0; j < count; ++j)
                listed = listed || wanted[j] == k;
            if (!listed)
                wanted[count++] = k;
        }
    }
    for (int16_t j = 0; j < count; ++j) {
        // Station counts from 1, while the list holds indexes from 0.
        StoreStation* station = a->armament.Station(static_cast<int16_t>(wanted[j] + 1));
        CWorldObject* shown = station ? station->AttachShape(nullptr, &pilot) : nullptr;
        if (!shown)
            continue;
        // A shape that finds no room in the scenario's list still belongs to this method, which
        // has to delete it.
        if (sc->eyeObjectCount >= CScenario::kMaxEyeObjects) {
            shown->deactivate(0);
            delete shown;
            continue;
        }
        sc->AddEyeObject(shown);
    }
}

void CCockpitView::UpdateCamera(CEyepoint* e, const Placement& aircraft, Placement* eye) {
    CCockpitViewBase::UpdateCamera(e, aircraft, eye);
    const ShortVector offset{kPilotOffset[0], kPilotOffset[1], kPilotOffset[2]};
    // The rows of the aircraft's matrix are its axes. The offset is turned by the aircraft and not
    // by the head, so looking round does not move the eye. With an identity matrix 0, 44, 169 is
    // added unchanged.
    eye->position.x = aircraft.position.x + Round14(offset.x, aircraft.matrix.m[0][0]) +
                      Round14(offset.y, aircraft.matrix.m[1][0]) + Round14(offset.z, aircraft.matrix.m[2][0]);
    eye->position.y = aircraft.position.y + Round14(offset.x, aircraft.matrix.m[0][1]) +
                      Round14(offset.y, aircraft.matrix.m[1][1]) + Round14(offset.z, aircraft.matrix.m[2][1]);
    eye->position.z = aircraft.position.z + Round14(offset.x, aircraft.matrix.m[0][2]) +
                      Round14(offset.y, aircraft.matrix.m[1][2]) + Round14(offset.z, aircraft.matrix.m[2][2]);
    CAircraft* a = Aircraft();
    int16_t next[2] = {0, 0};
    if (a && (a->buffet > kShakeBuffet || a->TyreSoundLevel() != 0)) {
        // The remainder of a signed value keeps its sign, so each offset lies between -3 and 3.
        next[0] = static_cast<int16_t>(static_cast<int16_t>(Random16()) % 4);
        next[1] = static_cast<int16_t>(static_cast<int16_t>(Random16()) % 4);
    }
    // Only the difference from the last shake is applied. Going from 2 to -1 moves left and right
    // by -3, and once the shaking stops the offset of 0 puts the edges back. The pane's size stays
    // the same.
    if (next[0] != shake[0] || next[1] != shake[1]) {
        for (int16_t i = 0; i < paneCount; ++i) {
            ViewPane& p = panes[i];
            p.left = static_cast<int16_t>(p.left + next[0] - shake[0]);
            p.right = static_cast<int16_t>(p.right + next[0] - shake[0]);
            p.upper = static_cast<int16_t>(p.upper + next[1] - shake[1]);
            p.lower = static_cast<int16_t>(p.lower + next[1] - shake[1]);
            p.SetClipLimits();
        }
        shake[0] = next[0];
        shake[1] = next[1];
    }
}

void CCockpitView::DrawPanels() {
    if (enabled && (mode == kCockpitForward || mode == kCockpitPanelView)) {
        for (int16_t i = 0; i < paneCount; ++i)
            if (CCockpitPanel* panel = AsCockpitPanel(panes[i].panel))
                panel->RefreshStatusArea();
    }
    CloseInset();
}

void CCockpitView::RefreshPanels() {
    if (mode != kCockpitForward && mode != kCockpitPanelView)
        return;
    for (int16_t i = 0; i < paneCount; ++i)
        if (CCockpitPanel* panel = AsCockpitPanel(panes[i].panel))
            panel->UpdateHudColour();
}

// Sets the cursor for the button under the pointer and, on a fresh press, carries out its action.
// In the panel view the offset 190 adds 100 to y, so a pointer at 77 reaches 177, the value for
// panel row 575. The result is table * 100 + entry, both counted from 1, such as 203 for the third
// button of the second table, or 0 for no hit.
int16_t CCockpitView::HitTest(const zabi::InputRecord& in, int16_t mouseOffset) {
    const int32_t x = in.channels[6];
    const int32_t y = in.channels[7] + mouseOffset * 127 / 240;
    const bool click = clickState == 2 && (in.buttons & zabi::kInputButtonHeld);
    for (int16_t t = 0; t < 7; ++t) {
        for (int16_t e = 0; e < 14; ++e) {
            const int16_t* r = gCockpit.mouse[t][e];
            // A zero shape ends a shorter table; the second table fills all 14 rows and ends with
            // the loop.
            if (r[4] == 0)
                break;
            if (r[1] <= x && x < r[3] && r[0] <= y && y < r[2]) {
                SetCursorShape(r[4]);
                const auto hit = static_cast<int16_t>((t + 1) * 100 + e + 1);
                if (click) {
                    // The aircraft is changed before the panels are told of the click; the sound
                    // is requested only when the local player holds the aircraft.
                    const int16_t sound = ClickAction(static_cast<int16_t>(t + 1), static_cast<int16_t>(e + 1));
                    CAircraft* a = Aircraft();
                    if (sound && a && a->LocalPlayerHolds())
                        WarningSounds().switchRequest = sound;
                    for (int16_t i = 0; i < paneCount; ++i)
                        if (CCockpitPanel* panel = AsCockpitPanel(panes[i].panel))
                            panel->Click(hit);
                }
                return hit;
            }
        }
    }
    SetCursorShape(0);
    return 0;
}

// Carries out one panel button and returns the switch sound to play, or 0 for none. The table
// picks the group and the entry the button within it, in the order of kMouseTables.
int16_t CCockpitView::ClickAction(int16_t table, int16_t entry) {
    CAircraft* a = Aircraft();
    if (!a)
        return 0;
    // The three switch sounds, as the warning sounds' switch request has them.
    constexpr int16_t kSoundA = 2, kSoundB = 1, kSoundC = 3;
    constexpr uint32_t kMarkStations = 0xC0000, kMarkRelease = 0x80000, kMarkPanel = 0x100000,
                       kMarkThreats = 0x10000, kMarkDisplay = 0x200000;
    // A two-digit setting stepped as the panel's up and down buttons step it
    // (0: +10 up to 90, 1: -10 down from above 10, 2: +1 up to 99, 3: -1
    // down to 0); the sound says which way it went.
    auto step = [](int16_t value, int16_t button) -> int16_t {
        // The result stays within two digits: +10 takes 89 to 99 but leaves 90 and above alone,
        // and -10 takes 11 to 1 but leaves 10 as it is.
        switch (button) {
        case 0: return value < 90 ? static_cast<int16_t>(value + 10) : value;
        case 1: return value > 10 ? static_cast<int16_t>(value - 10) : value;
        case 2: return value < 99 ? static_cast<int16_t>(value + 1) : value;
        default: return value > 0 ? static_cast<int16_t>(value - 1) : value;
        }
    };
    CArmament& arms = a->armament;
    auto* zev = dynamic_cast<Zev*>(a);
    switch (table) {
    case 1: {
        // The station buttons, through the keyboard controller.
        auto* controller = a->controller ? dynamic_cast<CZevController*>(a->controller->inputHandler) : nullptr;
        return controller && controller->ToggleStation(entry) ? kSoundA : kSoundB;
    }
    case 2:
        if (entry == 1 || entry == 2) {
            // The release-mode selector, one step: 1-2-0-4-3 one way, back
            // the other; nothing past either end.
            static constexpr uint8_t kUp[5] = {4, 2, 0, 3, 3}, kDown[5] = {2, 1, 1, 4, 0};
            // A mode above 4 is read as 0, which keeps the index inside the two tables.
            const uint8_t mode = arms.releaseMode <= 4 ? arms.releaseMode : uint8_t{0};
            arms.SetReleaseMode(entry == 1 ? kUp[mode] : kDown[mode]);
            a->changeFlags |= kMarkStations;
            return kSoundC;
        }
        if (entry >= 3 && entry <= 6) {
            const uint16_t bit = entry <= 4 ? kSwMasterArm : kSwFastGun;
            const bool on = entry == 3 || entry == 5;
            // Each switch has an on and an off button. Pressing the one that already holds marks
            // no change but still sounds.
            if (((a->switches & bit) != 0) != on) {
                a->switches = static_cast<uint16_t>(on ? a->switches | bit : a->switches & ~bit);
                a->changeFlags |= bit == kSwMasterArm ? kMarkStations : kMarkRelease;
            }
            return on ? kSoundB : kSoundA;
        }
        if (entry >= 7 && entry <= 14) {
            // The two groups of four share one button order: entry 9 is button 2 and adds 1 to the
            // quantity, entry 12 is button 1 and takes 10 off the ripple interval.
            const int16_t button = static_cast<int16_t>((entry - 7) % 4);
            if (entry <= 10)
                arms.SetQuantity(step(arms.quantity, button));
            else
                arms.SetRippleInterval(step(arms.rippleInterval, button));
            a->changeFlags |= kMarkStations;
            return button % 2 == 0 ? kSoundB : kSoundA;
        }
        return 0;
    case 3:
        if (entry == 1) {
            // One turning engine is enough for the button to mean stop; it starts the engines only
            // when all of them stand still.
            bool running = false;
            for (int i = 0; i < a->engineCount; ++i)
                running = running || a->EngineRpm(i) > 0;
            if (!running) {
                a->StartEngines();
                return kSoundA;
            }
            a->StopEngines();
            return kSoundB;
        }
        if (entry >= 2 && entry <= 5) {
            const int16_t button = static_cast<int16_t>(entry - 2);
            a->settingC = step(a->settingC, button);
            a->changeFlags |= kChangeSwitches;
            return button % 2 == 0 ? kSoundB : kSoundA;
        }
        return 0;
    case 4: {
        if (!zev)
            return kSoundB;
        CThreatList& t = zev->threats;
        // Entries 1 to 3 return no sound from here and set no mark; the later ones do both. For
        // the three toggles the sound follows the state after the change.
        int16_t sound = entry >= 4 ? kSoundA : int16_t{0};
        if (entry == 1)
            t.SelectorUp(*zev);
        else if (entry == 2)
            t.SelectorDown(*zev);
        else if (entry == 3)
            t.ToggleRt(*zev);
        else if (entry == 4)
            zev->SetRouteMode((a->switches & kSwRoute) ? int16_t{0} : int16_t{1});
        else if (entry >= 5 && entry <= 7) {
            const uint8_t bit = static_cast<uint8_t>(entry == 5 ? 0x04 : entry == 6 ? 0x08 : 0x10);
            t.panelSwitches = static_cast<uint8_t>(t.panelSwitches ^ bit);
            sound = (t.panelSwitches & bit) ? kSoundA : kSoundB;
        }
        if (entry >= 4)
            a->changeFlags |= kMarkPanel;
        return sound;
    }
    case 5: {
        if (!zev)
            return kSoundB;
        CThreatList& t = zev->threats;
        a->changeFlags |= kMarkThreats;
        if (entry == 3) {
            t.SelectNextThreat(*zev);
            return kSoundA;
        }
        // Indexed by entry; entry 3 has returned above, so its 0 is not used.
        static constexpr uint8_t kBits[6] = {0, 0x01, 0x20, 0, 0x04, 0x08};
        if (entry < 1 || entry > 5)
            return 0;
        t.threatFlags = static_cast<uint8_t>(t.threatFlags ^ kBits[entry]);
        return (t.threatFlags & kBits[entry]) ? kSoundA : kSoundB;
    }
    case 6: {
        // The display's page: the first button switches it off and on, the
        // next three choose a page while it is on.
        if (!zev)
            return kSoundB;
        uint8_t& page = zev->threats.mfdPage;
        int16_t sound = kSoundB;
        if (entry == 1) {
            sound = page != 0 ? kSoundA : kSoundB;
            page = page != 0 ? uint8_t{0} : uint8_t{1};
        } else if (entry >= 2 && entry <= 4) {
            if (page != 0) {
                // Entries 2, 3 and 4 choose pages 3, 2 and 1. Page 0 means off, so a page button
                // pressed then changes nothing, and switching on starts at page 1.
                page = static_cast<uint8_t>(5 - entry);
                sound = kSoundA;
            }
        } else if (entry == 5) {
            return page != 0 ? kSoundA : kSoundB;
        }
        a->changeFlags |= kMarkDisplay;
        return sound;
    }
    case 7:
        if (entry >= 1 && entry <= 3) {
            // An extinguisher shot into a burning engine, while shots remain.
            const uint16_t shots = static_cast<uint16_t>((a->switches & kSwExtinguisherMask) >> 12);
            // The count of shots sits in the switches from bit 12 up. A shot is spent only on an
            // engine that exists and has flag 0x04 set; with two left, 1 is written back. The
            // sound comes either way.
            const int engine = entry - 1;
            if (shots != 0 && engine < a->engineCount && (a->engines[engine].flags & 0x04)) {
                a->engines[engine].flags = static_cast<uint8_t>(a->engines[engine].flags | 0x40);
                a->switches = static_cast<uint16_t>((a->switches & ~kSwExtinguisherMask) | ((shots - 1) << 12));
            }
            return kSoundA;
        }
        // Once this has armed the release, a second press fails the test and returns 0 until the
        // release is over.
        if (entry == 4 && (a->switches & kSwMasterArm) && !(a->switches & (kSwReleaseArmed | kSwReleaseRunning))) {
            // The jettison: every station, all of its stores, at once.
            arms.SelectAll();
            arms.SetQuantity(99);
            arms.SetRippleInterval(25);
            arms.SetReleaseMode(0);
            a->switches = static_cast<uint16_t>((a->switches & ~kSwReleaseRunning) | kSwReleaseArmed);
            a->changeFlags |= kMarkStations;
            return kSoundC;
        }
        return 0;
    default:
        return 0;
    }
}

// Moves the sliding panel, follows the mouse button and takes the panel's own keys; other keys go
// on to the base class.
int16_t CCockpitView::OnKey(CEyepoint* e, CPlayer* p) {
    const zabi::InputRecord* in = p ? p->input : nullptr;
    PanelSlideState& slide = PanelSlide();
    // The panel slides by 8 for each call until a key release clears the rate or an end, 0 or
    // kPanelSlideMax, is reached, where the offset is clamped.
    if (slide.rate != 0) {
        slide.offset = static_cast<int16_t>(slide.offset + slide.rate);
        if (slide.offset <= 0 || slide.offset >= kPanelSlideMax) {
            slide.offset = slide.offset <= 0 ? int16_t{0} : kPanelSlideMax;
            slide.rate = 0;
        }
        if (enabled)
            RefreshPanels();
    }
    if (!in || !(in->buttons & zabi::kInputLook)) {
        mouseLook = 0;
        clickState = 0;
    } else {
        mouseLook = 1;
        // HitTest has to see the state before it is advanced below. State 1 waits for the button
        // to be up, 2 is ready and 3 is pressed. A press found in state 2 acts once and moves on
        // to 3; holding it does nothing more until a release leads back to 2. A button already
        // down when looking starts is therefore ignored.
        if (clickState != 0)
            HitTest(*in, mode == kCockpitPanelView ? int16_t{190} : int16_t{0});
        if ((mode == kCockpitForward || mode == kCockpitPanelView) && CurrentForLocalPlayer()) {
            const bool button = (in->buttons & zabi::kInputButtonHeld) != 0;
            if (clickState == 0)
                clickState = 1;
            else if ((clickState == 1 || clickState == 3) && !button)
                clickState = 2;
            else if (clickState == 2 && button)
                clickState = 3;
        } else {
            clickState = 0;
        }
    }
    int16_t handled = 0;
    if (in && in->keyCode && enabled) {
        const uint8_t key = in->keyCode;
        const bool alt = (in->buttons & zabi::kInputAlt) != 0;
        if (in->keyDown) {
            if (key == viewkey::kPageUp || key == 'Y') {
                slide.rate = -kSlideStep;
                handled = 1;
            } else if (key == viewkey::kPageDown || key == 'U') {
                slide.rate = kSlideStep;
                handled = 1;
            } else if (key == 'C' && alt) {
                if (zabi::HudInfo* hud = gEngine.blocks.hudInfo)
                    hud->colourSet = static_cast<uint16_t>(hud->colourSet >= 4 ? 0 : hud->colourSet + 1);
                RefreshPanels();
                handled = 1;
            } else if (key == 'H' && alt && gCockpit.interiorSwitch) {
                const uint16_t was = gCockpit.detailSwitch;
                // Turning the detail off gives the outlines style 1 and turning it on gives 2. The
                // mode stays the same, so Layout has to be called directly to rebuild the panels.
                gCockpit.detailSwitch = static_cast<uint16_t>(!was);
                for (auto& row : gCockpit.outlines)
                    for (PanelOutline& o : row)
                        o.style = was ? 1 : 2;
                Layout();
                handled = 1;
            } else if (key == 'I' && alt) {
                gCockpit.interiorSwitch = static_cast<uint16_t>(!gCockpit.interiorSwitch);
                // The detail follows the interior both ways, so switching the interior back on
                // also restores full detail. Layout then picks up the changed interior.
                gCockpit.detailSwitch = gCockpit.interiorSwitch;
                for (auto& row : gCockpit.outlines)
                    for (PanelOutline& o : row)
                        o.style = gCockpit.interiorSwitch ? 2 : 0;
                Layout();
                handled = 1;
            }
        } else if (key == viewkey::kPageUp || key == viewkey::kPageDown || key == 'Y' || key == 'U') {
            slide.rate = 0;
            handled = 1;
        }
    }
    if (mouseLook)
        ShowCursor();
    else
        HideCursor();
    // The base class refreshes the tint itself, so the call below is needed only for keys handled
    // here.
    if (!handled)
        return CCockpitViewBase::OnKey(e, p);
    if (enabled)
        UpdateGTint();
    return 1;
}

// Gives a null aircraft no eyepoint. Both views are in place before UseFirstView makes the cockpit
// the current one; the base class's keys 1 and 3 switch between them later.
CObjectEyepoint* MakeAircraftEyepoint(CWorldObject* aircraft) {
    if (!aircraft)
        return nullptr;
    auto* e = new CObjectEyepoint(aircraft);
    if (!e)
        return nullptr;
    e->firstView = new CCockpitView(e);
    e->secondView = new CExternalView(e, 1);
    e->UseFirstView();
    return e;
}

// The cockpit view as the aircraft and the panel reach it, through its
// seam.
bool CockpitViewLoad(const CEngineView* view, int16_t load[2]) {
    // Any other kind of view, or null, gives a load of zero and false. The values are those of the
    // last UpdateGTint, which runs from OnKey while the view is enabled.
    const auto* cockpit = dynamic_cast<const CCockpitView*>(view);
    load[0] = cockpit ? cockpit->gLoad[0] : int16_t{0};
    load[1] = cockpit ? cockpit->gLoad[1] : int16_t{0};
    return cockpit != nullptr;
}

} // namespace sim
