/*
 * Keeps the record of each observer: its mask bit, its place in the shared list, the active slot,
 * and the view and player attached to it. Attaching a player or view leads through SetActive,
 * which hands the slot over and rebuilds what the eye reaches. Drawing then asks RenderPlacement
 * for the camera. Moves, lists and rebuilds are tied together by the reference points, which must
 * be reset before a rebuild that has to be full.
 */
#include "engine/render/Eyepoint.h"

#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Matrix.h"
#include "engine/core/ObjectProbe.h"
#include "engine/core/Player.h"
#include "engine/core/Trace.h"
#include "engine/core/WorldObject.h"
#include "engine/render/EngineView.h"
#include "engine/core/Scenario.h"

namespace sim {
namespace {

constinit CGrowList<CEyepoint*> gEyepoints;
constinit uint32_t gEyepointPlacesChange = 0;

// The change count goes up instead of back to 0, so nothing built at an earlier count can pass for
// current.
void ResetEyepoints() {
    gEyepoints.Clear();
    ++gEyepointPlacesChange;
    for (CEyepoint*& e : ActiveEyepoints)
        e = nullptr;
}
CRunReset gEyepointReset(&ResetEyepoints);

// Two orientations closer than about 10 degrees: the dot products of their
// up rows and of their forward rows (low 14 bits cleared) both above this.
constexpr int32_t kCloseOrientation = 0xFC20000;

// Equal unit rows give 0x4000 x 0x4000 = 0x10000000; the limit 0xFC20000 is about 0.985 of that,
// the cosine of 10 degrees.
int32_t RowDot(const Fix14* a, const Fix14* b) {
    return (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) & ~0x3FFF;
}

// Stepping against the sign of x cannot overflow: x = 1000 gives -499999000.
WorldPoint FarFrom(const WorldPoint& eye) {
    WorldPoint p = eye;
    p.x = eye.x >= 0 ? eye.x - kReferenceReset : eye.x + kReferenceReset;
    return p;
}

} // namespace

constinit CEyepoint* ActiveEyepoints[kActiveEyepointSlots] = {};

CGrowList<CEyepoint*>& EyepointList() {
    return gEyepoints;
}

uint32_t EyepointPlacesChange() {
    return gEyepointPlacesChange;
}

void NoteEyepointPlaceChanged() {
    ++gEyepointPlacesChange;
}

CEyepoint::CEyepoint(const Placement* at)
    : placement(*at), previousPlacement(*at), renderPlacement(*at) {
    uint32_t taken = 0;
    for (const CEyepoint* e : gEyepoints)
        taken |= e->maskBit;
    if (taken == 0xFFFFFFFFu) {
        Trace("Too many eyepoints");
        maskBit = 0;
    } else {
        // With taken = 1011 binary, taken + 1 is 1100 and the result 0100, so the bit of a deleted
        // eyepoint is used again.
        maskBit = ~taken & (taken + 1);  // the lowest clear bit
    }
    gEyepoints.Append(this);
    ResetFarReference();
    rebuildPosition = farReference;
    ++gEyepointPlacesChange;
    ResetNearReference();
    nearPosition = nearReference;
}

CEyepoint::~CEyepoint() {
    CPlayer::ForgetEyepoint(this);
    // The eye must move before the rebuild, which clears maskBit from objects out of reach; a bit
    // left set would pass to the next eyepoint given it.
    placement.position = {kEyeGone, kEyeGone, kEyeGone};
    ReportObjectCall({ObjectCall::RebuildVisibility, nullptr, this});
    RebuildVisibility();
    // An eyepoint deleted while it held its slot leaves no pointer behind.
    if (ActiveEyepoints[slot] == this)
        ActiveEyepoints[slot] = nullptr;
    gEyepoints.Remove(this);
    ++gEyepointPlacesChange;
}

void CEyepoint::Update() {}

CWorldObject* CEyepoint::GetObject() {
    return nullptr;
}

void CEyepoint::AddUser() {
    userCount = static_cast<uint16_t>(userCount + 1);
}

void CEyepoint::RemoveUser() {
    if (userCount == 0)
        return;
    userCount = static_cast<uint16_t>(userCount - 1);
    if (userCount == 0)
        SetActive(0);
}

void CEyepoint::SetActive(int16_t on) {
    // Without a view a request to activate falls through to the deactivation below.
    if (on && view) {
        CEyepoint* holder = ActiveEyepoints[slot];
        if (holder && holder != this)
            holder->SetActive(0);
        ActiveEyepoints[slot] = this;
        // Set before the rebuilds, because RebuildVisibility renews membership and near lists only
        // for an active eyepoint.
        active = 1;
        view->Enable(1);
        ReportObjectCall({ObjectCall::SortGroupsById, nullptr, this});
        SortGroupsById();
        ReportObjectCall({ObjectCall::RebuildMembership, nullptr, this});
        RebuildMembership();
        // Without this, an eye that had moved little would get only the near update.
        ResetFarReference();
        ReportObjectCall({ObjectCall::RebuildVisibility, nullptr, this});
        RebuildVisibility();
        return;
    }
    if (active && ActiveEyepoints[slot] == this)
        ActiveEyepoints[slot] = nullptr;
    active = 0;
    if (view)
        view->Enable(0);
}

void CEyepoint::SetView(CEngineView* newView) {
    if (newView == view)
        return;
    changed = 1;
    if (view)
        view->Enable(0);
    view = newView;
    if (player && view)
        view->Reset();
    if (active && view)
        view->Enable(1);
}

void CEyepoint::SetPlayer(CPlayer* newPlayer) {
    if (newPlayer == player)
        return;
    if (player && player->inputIndex == 0)
        SetActive(0);
    // Users are counted only between none and some, so swapping one player for another keeps the
    // count.
    const bool had = player != nullptr;
    player = newPlayer;
    if (had && !newPlayer)
        RemoveUser();
    else if (!had && newPlayer)
        AddUser();
    if (newPlayer && newPlayer->inputIndex == 0)
        SetActive(1);
    if (newPlayer && view)
        view->Reset();
    changed = 1;
}

const Placement& CEyepoint::RenderPlacement() {
    const uint32_t tick = CurrentTick();
    // A placement changed after the first call in a tick shows only from the next tick.
    if (renderTick == tick)
        return renderPlacement;
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    renderPlacement = placement;
    if (sim && sim->networkRun && !changed) {
        const auto& a = previousPlacement.matrix.m;
        const auto& b = placement.matrix.m;
        if (RowDot(a[1], b[1]) > kCloseOrientation && RowDot(a[2], b[2]) > kCloseOrientation) {
            InterpolatePlacement(&previousPlacement, &placement, &renderPlacement, sim->interpolation);
            OrthonormaliseMatrix(&renderPlacement.matrix);
        } else {
            // A larger turn counts as a jump: the current placement is used unblended, and
            // blending stays off until the flag is cleared.
            changed = 1;
        }
    }
    renderTick = tick;
    return renderPlacement;
}

int32_t CEyepoint::DistanceTo(const CWorldObject* object) const {
    return ApproxDistance(&placement.position, &object->placement.position);
}

void CEyepoint::ResetFarReference() {
    farReference = FarFrom(placement.position);
}

// The reset holds until UpdateNearLists next renews the lists and stores the eye here.
void CEyepoint::ResetNearReference() {
    nearReference = FarFrom(placement.position);
}

} // namespace sim
