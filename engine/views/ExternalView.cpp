/*
 * Runs a chase camera that orbits a moving object at an adjustable distance. Key handling only
 * sets targets: wanted angles, held-key requests and a zoom rate. The camera update then slews the
 * actual angles towards them, applies the zoom and places the eye. The orbit is measured from the
 * direction of travel, taken from a lag point that is towed behind the object and must be seeded
 * before use. When the eye would fall below a surface it is lifted, and a flag then blocks further
 * pitch steps in the raising direction until the eye is clear again.
 */
#include "engine/views/ExternalView.h"

#include "abi/InputRecord.h"
#include "engine/core/EngineState.h"
#include "engine/core/Matrix.h"
#include "engine/core/MovingObject.h"
#include "engine/core/NetScenario.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Player.h"
#include "engine/core/RateConstants.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/WorldObject.h"
#include "engine/objects/Guy.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/ObjectEyepoint.h"
#include "engine/views/TowerView.h"
#include "engine/render/TrackingEyepoint.h"
#include "engine/views/ViewKeys.h"

namespace sim {
namespace {

constexpr BinaryAngle kStartPitch = 0xF8E4;  // -10 degrees
constexpr BinaryAngle kHeadingStep = 0x1000; // 22.5 degrees
constexpr int16_t kHeadingNear = 3640;       // 20 degrees
constexpr int16_t kPitchNear = 1820;         // 10 degrees
constexpr int16_t kHeadingRequest = 91;
constexpr int16_t kPitchRequest = 60;
constexpr int32_t kLagStart = 750;
constexpr int32_t kZoomSpan = 135000;        // a second of Shift+Up/Down
constexpr uint16_t kWeaponClass = 8;

// Multiplies by a 14-bit fraction, where 16384 is 1.0, and rounds to nearest through the added
// half. The 64-bit product keeps large distances from overflowing. For example 750 times 8192 (one
// half) is 375.5 after rounding is added, giving 375.
int32_t Round14(int32_t a, int32_t b) {
    return static_cast<int32_t>((int64_t{a} * b + 8192) >> 14);
}

// The unsigned subtraction wraps and the signed cast picks the shorter turn, so crossing zero
// needs no special case: from 0xF000 to 0x1000 gives 0x2000, a turn of 45 degrees.
int16_t AngleDiff(BinaryAngle to, BinaryAngle from) {
    return static_cast<int16_t>(static_cast<uint16_t>(to - from));
}

int32_t Abs32(int32_t v) {
    return v < 0 ? -v : v;
}

// floor(sqrt(n)) of a 64-bit square: three 16-bit differences squared
// pass 31 bits.
int32_t ISqrt64(int64_t n) {
    if (n <= 0)
        return 0;
    int64_t r = 0;
    int64_t bit = int64_t{1} << 62;
    // Starts at the largest power of four not above n, since each result bit uses two bits of the
    // square. For n = 10 this is 4; the loop below then builds r as 4, then 3, which is the floor
    // of the root.
    while (bit > n)
        bit >>= 2;
    while (bit) {
        if (n >= r + bit) {
            n -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<int32_t>(r);
}

uint32_t Options() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return sim ? sim->optionBits : 0;
}

bool NetworkRun() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return sim && sim->networkRun;
}

// The object a tracking camera follows, unless it is a weapon.
CWorldObject* TrackedNonWeapon(CEyepoint* e) {
    CWorldObject* o = e ? e->GetObject() : nullptr;
    return o && o->Class() != kWeaponClass ? o : nullptr;
}

} // namespace

CExternalView::CExternalView(CEyepoint* owner, uint8_t flag) : CEngineView(owner), aircraftFlag(flag) {
    ResetAngles();
    distance = kExternalDistanceDefault;
}

// Clearing all the flags also drops the lag point, so the next camera update seeds it afresh.
void CExternalView::ResetAngles() {
    wantedPitch = pitch = kStartPitch;
    wantedHeading = heading = 0;
    pitchRequest = headingRequest = 0;
    pitchRate = headingRate = 0;
    zoomRate = 0;
    flags = 0;
}

// Jumps straight to the wanted angles instead of slewing, and has the lag point seeded again.
// Unlike ResetAngles it keeps the wanted angles, the zoom rate and the held-above flag.
void CExternalView::Reset() {
    flags = static_cast<uint8_t>(flags & ~kLagReady);
    pitch = wantedPitch;
    heading = wantedHeading;
    pitchRequest = headingRequest = 0;
    pitchRate = headingRate = 0;
}

// Moves the wanted pitch to the next of a row of fixed stops 15 degrees apart. The stops are
// absolute pitches, so the travel pitch is added before the search and taken off at the end. Past
// the last stop nothing matches and the wanted pitch stays as it was.
void CExternalView::StepPitch(int16_t direction) {
    const auto p = static_cast<int16_t>(wantedPitch + travelPitch);
    int32_t stop = p;
    if (direction <= 0) {
        // Each threshold lies 364 units (2 degrees) above its stop, so a pitch already at or just
        // above a stop goes on to the next one. With level travel, the starting -1820 first
        // exceeds -3276 and goes to -3640, from -10 to -20 degrees.
        static constexpr int16_t kAbove[] = {7645, 4915, 2184, -546, -3276, -6007, -8738, -11468};
        static constexpr int16_t kTo[] = {7281, 4551, 1820, -910, -3640, -6371, -9102, -11832};
        for (int i = 0; i < 8; ++i) {
            if (p > kAbove[i]) {
                stop = kTo[i];
                break;
            }
        }
    } else {
        // A higher pitch swings the eye lower behind the object, so it is refused while a surface
        // is holding the eye up.
        if (flags & kHeldAbove)
            return;
        static constexpr int16_t kBelow[] = {-9466, -6735, -4004, -1274, 1456, 4187, 6917, 9648};
        static constexpr int16_t kTo[] = {-9102, -6371, -3640, -910, 1820, 4551, 7281, 10012};
        for (int i = 0; i < 8; ++i) {
            if (p < kBelow[i]) {
                stop = kTo[i];
                break;
            }
        }
    }
    wantedPitch = static_cast<BinaryAngle>(stop - travelPitch);
}

void CExternalView::UpdateCamera(CEyepoint*, const Placement& object, Placement* eye) {
    const WorldPoint& at = object.position;
    const Fix14* fwd = object.matrix.m[2];
    // Seeds the lag point 750 units behind the object along its forward axis, which gives a usable
    // travel direction before the object has moved.
    if (!(flags & kLagReady)) {
        VectorAngles(fwd[0], fwd[1], fwd[2], &travelPitch, &travelHeading);
        lagDistance = static_cast<int16_t>(kLagStart);
        lagPoint.x = at.x - Round14(kLagStart, fwd[0]);
        lagPoint.y = at.y - Round14(kLagStart, fwd[1]);
        lagPoint.z = at.z - Round14(kLagStart, fwd[2]);
        flags |= kLagReady;
    }
    // The differences are kept to 16 bits, so the lag point must stay within that range of the
    // object on each axis.
    const auto dx = static_cast<int16_t>(at.x - lagPoint.x);
    const auto dy = static_cast<int16_t>(at.y - lagPoint.y);
    const auto dz = static_cast<int16_t>(at.z - lagPoint.z);
    const int32_t length = ISqrt64(int64_t{dx} * dx + int64_t{dy} * dy + int64_t{dz} * dz);
    BinaryAngle dirPitch = travelPitch;
    BinaryAngle dirHeading = travelHeading;
    VectorAngles(dx, dy, dz, &dirPitch, &dirHeading);
    // The travel angles close an eighth of the gap per call, which smooths the view's turning. The
    // division truncates, so a gap under 8 units is left alone.
    travelPitch = static_cast<BinaryAngle>(travelPitch + AngleDiff(dirPitch, travelPitch) / 8);
    travelHeading = static_cast<BinaryAngle>(travelHeading + AngleDiff(dirHeading, travelHeading) / 8);

    // While a key is held, the target moves on another 22.5 degrees as soon as the view is within
    // 20 degrees of it, so the turn runs on without stopping at each step. Only the sign of the
    // request matters.
    if (headingRequest && Abs32(AngleDiff(wantedHeading, heading)) < kHeadingNear)
        wantedHeading = static_cast<BinaryAngle>(wantedHeading + (headingRequest > 0 ? kHeadingStep : -kHeadingStep));
    if (pitchRequest && Abs32(AngleDiff(wantedPitch, pitch)) < kPitchNear)
        StepPitch(pitchRequest > 0 ? 1 : 0);
    // Once the slew reports arrival, the angles are set exactly to the targets and the requests
    // end.
    if (SlewViewAngles(&pitchRate, &headingRate, &pitch, &heading, wantedPitch, wantedHeading)) {
        pitchRequest = headingRequest = 0;
        pitch = wantedPitch;
        heading = wantedHeading;
    }

    RotationMatrix axes;
    // The eye's position uses the unsmoothed direction, while its matrix below uses the smoothed
    // travel angles, so the object can drift off the view's centre during a turn.
    MatrixPitchHeading(static_cast<BinaryAngle>(pitch + dirPitch), static_cast<BinaryAngle>(heading + dirHeading),
                       &axes);

    // The lag point keeps its distance behind the object, longer the
    // steeper the travel.
    const int32_t absDirPitch = Abs32(static_cast<int16_t>(dirPitch));
    // Level travel gives 750 units, 30 degrees (5461) gives 1749, and straight up or down gives
    // 3750. The lag distance approaches this by a thirty-second of the gap per call.
    const int32_t wantedLag = ((absDirPitch * 3000) >> 14) + kLagStart;
    lagDistance = static_cast<int16_t>(lagDistance + (wantedLag - lagDistance) / 32);
    const int32_t e = length - lagDistance;
    // The lag point is only ever pulled towards the object, never pushed away. The horizontal pull
    // fades with steepness, from full when level to half at 45 degrees and none when vertical,
    // while the height takes its full share.
    if (e > 0 && length > 0) {
        const int32_t across = ((16384 - absDirPitch) * e) >> 14;
        lagPoint.y += static_cast<int32_t>(int64_t{e} * dy / length);
        lagPoint.x += static_cast<int32_t>(int64_t{across} * dx / length);
        lagPoint.z += static_cast<int32_t>(int64_t{across} * dz / length);
    }

    if (zoomRate != 0) {
        const int32_t r = zoomRate;
        // Zooming slows close to the object: this term is a quarter of the rate at distance 8000
        // and grows to the full rate at 160000, where it meets the other branch. The next addition
        // adds a further part proportional to distance.
        if (distance <= 160000)
            distance += static_cast<int32_t>(((((int64_t{distance} - 8000) * 3072 / 152000) + 1024) * r) >> 12);
        else
            distance += r;
        distance += static_cast<int32_t>(int64_t{r} * distance / 320000);
        if (distance < kExternalDistanceMin)
            distance = kExternalDistanceMin;
        if (distance > kExternalDistanceMax)
            distance = kExternalDistanceMax;
    }

    // The distance is held in sixteenths of a position unit, so 16000 puts the eye 1000 units
    // back. The negative sign puts it behind the object along the view axis.
    const int32_t back = -distance >> 4;
    eye->position.x = at.x + Round14(back, axes.m[2][0]);
    eye->position.y = at.y + Round14(back, axes.m[2][1]);
    eye->position.z = at.z + Round14(back, axes.m[2][2]);

    int32_t h = HighestSurfaceBelow(eye->position.x, eye->position.y, eye->position.z, nullptr, nullptr, nullptr, 0);
    // Nothing below the eye: the eye has gone under a surface; measure
    // from above everything.
    if (h == 0)
        h = HighestSurfaceBelow(eye->position.x, 1000000000, eye->position.z, nullptr, nullptr, nullptr, 0);
    h += kExternalSurfaceClearance;
    if (eye->position.y >= h) {
        flags = static_cast<uint8_t>(flags & ~kHeldAbove);
        MatrixPitchHeading(static_cast<BinaryAngle>(pitch + travelPitch), static_cast<BinaryAngle>(heading + travelHeading),
                           &eye->matrix);
    } else {
        // The eye is lifted to the clearance height and the pitch worked out again from that
        // height and the level distance to the object. Wanted and actual pitch are both
        // overwritten and the rate zeroed, so the slew does not pull the eye back down.
        const int64_t ox = int64_t{eye->position.x} - at.x;
        const int64_t oz = int64_t{eye->position.z} - at.z;
        const int32_t across = ISqrt64(ox * ox + oz * oz);
        const BinaryAngle a = Atan2L(h - at.y, across);
        eye->position.y = h;
        MatrixPitchHeading(static_cast<BinaryAngle>(travelPitch - dirPitch + a),
                           static_cast<BinaryAngle>(heading + travelHeading), &eye->matrix);
        pitchRate = 0;
        flags |= kHeldAbove;
        wantedPitch = pitch = static_cast<BinaryAngle>(a - dirPitch + 45);
    }
}

int16_t CExternalView::OnKey(CEyepoint* e, CPlayer* p) {
    const zabi::InputRecord* in = p ? p->input : nullptr;
    // Input comes from the player, so past this test p is not null. A result of 1 means the key
    // was used, 0 that it was not.
    if (!in || in->keyCode == 0)
        return 0;
    const uint8_t key = in->keyCode;
    const bool snap = (Options() & zabi::kSimOptSnapView) != 0;
    if (!in->keyDown) {
        switch (key) {
        case viewkey::kLeft:
        case viewkey::kRight:
            headingRequest = 0;
            break;
        case viewkey::kUp:
        case viewkey::kDown:
            // Both are cleared because Shift may have been released before the arrow key, so the
            // release cannot tell zooming from pitching.
            zoomRate = 0;
            pitchRequest = 0;
            break;
        default:
            break;
        }
        return 0;
    }
    auto* own = dynamic_cast<CObjectEyepoint*>(e);
    const bool shift = (in->buttons & zabi::kInputShift) != 0;
    switch (key) {
    case viewkey::kEnter:
    case viewkey::kInsert: {
        // In a network game a player who has lost the aircraft flies again:
        // the slot (if any) lets the player go, and the scenario makes the
        // player a new aircraft.  Elsewhere an ordinary key.
        auto* net = dynamic_cast<CNetScenario*>(CurrentScenario());
        if (!NetworkRun() || !net || !p)
            return 0;
        if (p->slot && !PersonLanded(p->slot->vehicle))
            return 0;
        if (p->slot)
            p->slot->LinkPlayer(nullptr);
        net->Respawn();
        return 1;
    }
    case viewkey::kDelete:
        // A pilot hanging under his parachute cuts it away.
        if (p && p->slot && PersonDropChute(p->slot->vehicle))
            return 1;
        return 0;
    case '1':
    case '2':
        if (aircraftFlag && own && own->firstView)
            return own->firstView->OnKey(e, p);
        return 0;
    case '3':
        if (!aircraftFlag || !own)
            return 0;
        // Pressing the key while this view is already the player's current one switches back to
        // the first view; otherwise it selects the second.
        if (e->view == this && e->player && e->player->eyepoint == e)
            own->UseFirstView();
        else
            own->UseSecondView();
        p->SetEyepoint(e);
        return 1;
    case '4':
    case '5': {
        // A view without the aircraft flag may be following a weapon, which is refused as the
        // object to look from.
        CWorldObject* from = aircraftFlag ? (e ? e->GetObject() : nullptr) : TrackedNonWeapon(e);
        if (!from)
            return 0;
        LookAtAircraft(p, from, key == '5' ? 1 : 0);
        return 1;
    }
    case '6': {
        CWorldObject* from = aircraftFlag ? (e ? e->GetObject() : nullptr) : TrackedNonWeapon(e);
        if (!from)
            return 0;
        ShowTowerView(p, from);
        return 1;
    }
    case '7': {
        CWorldObject* weapon = p->lastLaunchedWeapon;
        CTrackingEyepoint* cam = MainTrackingCamera();
        // Works as a toggle: it follows the last launched weapon, or restores the former eyepoint
        // if there is none or the main camera already has it as its target.
        if (weapon && !(cam && cam->target == weapon))
            TrackObject(p, weapon);
        else
            p->RestoreEyepoint();
        return 1;
    }
    case viewkey::kLeft:
    case viewkey::kRight: {
        const int16_t sign = key == viewkey::kLeft ? -1 : 1;
        headingRequest = static_cast<int16_t>(sign * kHeadingRequest);
        // Without the snap option a press sets the target two steps ahead, 45 degrees, instead of
        // one.
        for (int i = 0; i < (snap ? 1 : 2); ++i)
            wantedHeading = static_cast<BinaryAngle>(wantedHeading + sign * kHeadingStep);
        return 1;
    }
    case viewkey::kUp:
    case viewkey::kDown: {
        const bool up = key == viewkey::kUp;
        if (shift) {
            const int16_t f = TicksPerSecond();
            // Dividing by the tick rate keeps the zoom speed the same in real time: at 30 ticks a
            // second the rate is 4500. Up gives a negative rate and moves the eye closer.
            const int32_t rate = f > 0 ? kZoomSpan / f : 0;
            zoomRate = static_cast<int16_t>(up ? -rate : rate);
        } else {
            pitchRequest = static_cast<int16_t>(up ? -kPitchRequest : kPitchRequest);
            for (int i = 0; i < (snap ? 1 : 2); ++i)
                StepPitch(up ? 0 : 1);
        }
        return 1;
    }
    default:
        return 0;
    }
}

// The chase camera as the aircraft make it and the views set it, through
// their seam.
void CExternalView::SetOrbit(int32_t orbitDistance, BinaryAngle orbitPitch, BinaryAngle orbitHeading) {
    distance = orbitDistance;
    pitch = wantedPitch = orbitPitch;
    heading = wantedHeading = orbitHeading;
}

} // namespace sim
