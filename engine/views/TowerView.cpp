/*
 * Puts players on shared cameras and moves those cameras in their Update methods. The eyepoint
 * constructors register themselves in gShared, and the show and toggle functions read the pointer
 * back from there after new, so a camera that still exists is reused. SetTarget and SetSecond
 * count the uses of the watched objects, and a copy of the last placement remains when such an
 * object is lost. Keys for the tower and target views arrive through OnKey, which zooms, turns,
 * steps to another aircraft or hands the player back with RestoreEyepoint. The free camera instead
 * reads the local player's input record inside its Update.
 */
#include "engine/views/TowerView.h"


#include "engine/aircraft/Armament.h"
#include "engine/objects/Explosion.h"
#include "engine/objects/Tracer.h"

#include "abi/InputRecord.h"
#include "engine/aircraft/Aircraft.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Matrix.h"
#include "engine/core/ObjectLinks.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include <cstdio>
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/core/WorldNodes.h"
#include "engine/core/WorldObject.h"
#include "engine/render/ObjectEyepoint.h"
#include "engine/views/CockpitView.h"
#include "engine/views/ViewKeys.h"

namespace sim {
namespace {

// The eyepoints enter themselves here on construction and take themselves out on destruction, so a
// null pointer means that the camera has to be made.
struct SharedCameras {
    CTowerEyepoint* tower;
    CTargetEyepoint* target;
    CFreeEyepoint* free;
};
constinit SharedCameras gShared{};

// Forgets the cameras without deleting them.
void ResetShared() {
    gShared = SharedCameras{};
}
CRunReset gSharedReset(&ResetShared);

// State of one tower walk. The any flag is needed because a zero found position could also be a
// real tower.
struct TowerSearch {
    uint16_t atom;
    WorldPoint from;
    int32_t best;
    WorldPoint found;
    int16_t any;
};

int32_t VisitTower(WorldNode* node, int32_t, WalkContext* context, void* user) {
    auto* search = static_cast<TowerSearch*>(user);
    const DefinitionNode* d = node ? node->AsDefinition() : nullptr;
    if (!d || d->properties.Empty() || d->ClassAtom() != search->atom)
        return 0;
    Placement at;
    context->GetPlacement(&at);
    const int32_t distance = ApproxDistance(&search->from, &at.position);
    // The strict comparison keeps the first of two towers at equal distance.
    if (distance < search->best) {
        search->best = distance;
        search->found = at.position;
        search->any = 1;
    }
    return 0;
}

// The own aircraft of the local player: the vehicle of the slot played from
// input record 0.
CWorldObject* LocalVehicle() {
    for (CPlayer* p : Players()) {
        if (p->inputIndex == 0 && p->slot && p->slot->vehicle && !p->slot->vehicle->IsDead())
            return p->slot->vehicle;
    }
    return nullptr;
}

// The held-target bookkeeping the tower shares with the tracking cameras.
void HoldSelf(CEyepoint* e, uint16_t* selfHeld) {
    if (!*selfHeld) {
        *selfHeld = 1;
        e->AddUser();
    }
}

} // namespace

int16_t FindNearestTower(const Placement* from, WorldPoint* out) {
    CWorld* world = TheWorld();
    if (!world || !world->Relocated() || !from)
        return 0;
    // The starting best distance is also a limit: a tower 1000000000 or more away is not found.
    TowerSearch search{world->InternAtom("CTower"), from->position, 1000000000, {}, 0};
    world->WalkAll(&VisitTower, &search, false);
    if (!search.any)
        return 0;
    if (out)
        *out = search.found;
    return 1;
}

void ShowTowerView(CPlayer* player, CWorldObject* object) {
    if (!object)
        return;
    WorldPoint tower;
    if (!FindNearestTower(&object->placement, &tower))
        return;
    Placement at = kIdentityPlacement;
    at.position = tower;
    if (!gShared.tower) {
        new CTowerEyepoint(&at, object);
        if (gShared.tower && player)
            player->SetEyepoint(gShared.tower);
        return;
    }
    // Both placements are set, so the jump to another tower leaves no difference between the
    // previous and the current one.
    gShared.tower->placement = at;
    gShared.tower->previousPlacement = at;
    // The player goes on before SetTarget, which ends in Update, and Update drops the target of an
    // eyepoint that has no player.
    if (player)
        player->SetEyepoint(gShared.tower);
    gShared.tower->SetTarget(object);
}

CTowerEyepoint::CTowerEyepoint(const Placement* at, CWorldObject* first)
    : CEyepoint(at), targetPlacement(first ? first->placement : *at) {
    SetView(new CTowerView(this));
    gShared.tower = this;
    // Set together with AddUser, so that HoldSelf, reached through SetTarget, does not add a
    // second hold.
    selfHeld = 1;
    AddUser();
    SetTarget(first);
}

CTowerEyepoint::~CTowerEyepoint() {
    // The use is given back by hand because SetTarget would also run Update in the middle of
    // destruction.
    if (target)
        target->useCount = static_cast<uint16_t>(target->useCount - 1);
    target = nullptr;
    if (gShared.tower == this)
        gShared.tower = nullptr;
    CEngineView* own = view;
    // Cleared before the delete, so the base destructor, which runs afterwards, finds no view.
    view = nullptr;
    delete own;
}

// Moves the use count from the old object to the new one. Setting the same object again leaves the
// counts alone and only runs Update.
void CTowerEyepoint::SetTarget(CWorldObject* object) {
    if (object != target) {
        if (target)
            target->useCount = static_cast<uint16_t>(target->useCount - 1);
        target = object;
        if (!object) {
            // targetPlacement is left as it was, so the camera goes on facing the place where the
            // object was last seen while the release time in Update runs.
            lossTick = CurrentTick();
        } else {
            targetPlacement = object->placement;
            object->useCount = static_cast<uint16_t>(object->useCount + 1);
            HoldSelf(this, &selfHeld);
        }
    }
    Update();
}

void CTowerEyepoint::Update() {
    // SetTarget calls Update again, but with target already null this branch is not taken a second
    // time, so the recursion ends there. The return keeps the outer call from repeating the work.
    if (target && (target->IsDead() || !player)) {
        SetTarget(nullptr);
        return;
    }
    if (target)
        targetPlacement = target->placement;
    if (player && view)
        view->UpdateCamera(this, targetPlacement, &placement);
    // The unsigned subtraction stays right when the tick counter wraps: a loss at 0xFFFFFFF0 and a
    // current tick of 0x10 give 32 ticks. Clearing selfHeld first means the hold is returned once.
    if (!target && selfHeld &&
        static_cast<int32_t>(CurrentTick() - lossTick) > DurationTicks(kEightSeconds)) {
        selfHeld = 0;
        RemoveUser();
    }
}

// More than a getter: a dead target is released here, so callers receive null for it even before
// the next Update.
CWorldObject* CTowerEyepoint::GetObject() {
    if (target && target->IsDead())
        SetTarget(nullptr);
    return target;
}

CTowerEyepoint* TowerCamera() {
    return gShared.tower;
}

// Writes only the matrix; the eye position stays where ShowTowerView or the constructor put it.
void CTowerView::UpdateCamera(CEyepoint*, const Placement& target, Placement* eye) {
    const WorldPoint from = eye->position;
    LookAtMatrix(&from, &target.position, &eye->matrix);
}

int16_t CTowerView::OnKey(CEyepoint*, CPlayer* player) {
    const zabi::InputRecord* in = player ? player->input : nullptr;
    if (!in || !in->keyDown)
        return 0;
    switch (in->keyCode) {
    case viewkey::kDown:
        // The shift stays within 0 to kTowerZoomSteps. At either end the key still returns 1, so
        // it counts as handled although nothing changes.
        if (depthShift < kTowerZoomSteps) {
            ++depthShift;
            Layout();
        }
        return 1;
    case viewkey::kUp:
        if (depthShift > 0) {
            --depthShift;
            Layout();
        }
        return 1;
    case '6':
        player->RestoreEyepoint();
        return 1;
    default:
        return 0;
    }
}

// Steps outward through the aircraft by distance from the reference. With the watched one at 20000
// and others at 15000 and 30000, the first pass gives 30000; the next call finds none beyond that
// and its second pass gives 15000. If only one aircraft qualifies, it is returned again.
CAircraft* NextViewAircraft(const Placement* from, CWorldObject* reference, int16_t enemies) {
    CScenario* sc = CurrentScenario();
    if (!reference || !sc)
        return nullptr;
    const uint16_t side = reference->Side();
    int32_t lower = from ? ApproxDistance(&from->position, &reference->placement.position) : 0;
    for (int pass = 0; pass < 2; ++pass) {
        CAircraft* best = nullptr;
        int32_t bestDistance = kViewAircraftRange;
        for (CAircraft* a : AircraftList()) {
            if (a == reference || a->IsDead())
                continue;
            const int16_t counts = enemies == 1 ? sc->AreEnemies(side, a->Side()) : sc->AreAllies(side, a->Side());
            if (!counts)
                continue;
            const int32_t d = ApproxDistance(&reference->placement.position, &a->placement.position);
            // Both bounds are strict, so an aircraft exactly as far away as the current one is
            // passed over, as is one at distance 0.
            if (d > lower && d < bestDistance) {
                best = a;
                bestDistance = d;
            }
        }
        if (best)
            return best;
        // Starts again from the nearest once nothing lies beyond the current aircraft.
        lower = 0;
    }
    return nullptr;
}

void LookAtAircraft(CPlayer* player, CWorldObject* own, int16_t enemies) {
    if (!own)
        return;
    // The own placement serves as both starting point and reference, so the search begins with the
    // nearest aircraft.
    CAircraft* t = NextViewAircraft(&own->placement, own, enemies);
    if (!t)
        return;
    if (!gShared.target) {
        new CTargetEyepoint(t, own);
        if (!gShared.target)
            return;
        if (player)
            player->SetEyepoint(gShared.target);
    } else {
        if (player)
            player->SetEyepoint(gShared.target);
        gShared.target->SetTarget(t);
        gShared.target->SetSecond(own);
    }
    // Stored for CTargetView::OnKey, which steps on through the same side and compares the side
    // keys with it.
    gShared.target->enemies = enemies;
    gShared.target->Aim();
}

// At least one of the two objects must exist, since the second placement is taken from first when
// own is null.
CTargetEyepoint::CTargetEyepoint(CWorldObject* first, CWorldObject* own)
    : CTrackingEyepoint(first), secondPlacement(own ? own->placement : first->placement) {
    // The base constructor has already made a view. It is deleted only after SetView has put the
    // target view in its place, so view does not point at a deleted object.
    CEngineView* made = view;
    SetView(new CTargetView(this));
    delete made;
    gShared.target = this;
    SetSecond(own);
}

CTargetEyepoint::~CTargetEyepoint() {
    SetSecond(nullptr);
    if (gShared.target == this)
        gShared.target = nullptr;
}

// On null the use is given back but secondPlacement keeps its last value, which Aim can still use.
// Unlike the tower's SetTarget, this does not run Update, so the destructor can call it.
void CTargetEyepoint::SetSecond(CWorldObject* own) {
    if (own == second)
        return;
    if (second)
        second->useCount = static_cast<uint16_t>(second->useCount - 1);
    second = own;
    if (own) {
        own->useCount = static_cast<uint16_t>(own->useCount + 1);
        secondPlacement = own->placement;
    }
}

void CTargetEyepoint::Update() {
    if (second && second->IsDead())
        SetSecond(nullptr);
    // Refreshed ahead of the base Update, so both placements are current when Aim compares them.
    if (second)
        secondPlacement = second->placement;
    CTrackingEyepoint::Update();
}

void CTargetEyepoint::Aim() {
    changed = 1;
    // Brings secondPlacement up to date before the direction is taken from it.
    Update();
    auto* v = dynamic_cast<CExternalView*>(view);
    if (!v || !target)
        return;
    // The direction from the tracked aircraft to the own object, in the
    // view's travel frame.
    int32_t dx = secondPlacement.position.x - targetPlacement.position.x;
    int32_t dy = secondPlacement.position.y - targetPlacement.position.y;
    int32_t dz = secondPlacement.position.z - targetPlacement.position.z;
    // Halves all three parts together until each fits in 16 bits, which keeps the direction. For
    // example (100000, -40000, 500) becomes (25000, -10000, 125) after two rounds.
    while (dx > 32767 || dx < -32767 || dy > 32767 || dy < -32767 || dz > 32767 || dz < -32767) {
        dx >>= 1;
        dy >>= 1;
        dz >>= 1;
    }
    RotationMatrix travel;
    MatrixPitchHeading(v->travelPitch, v->travelHeading, &travel);
    ShortVector d{static_cast<int16_t>(dx), static_cast<int16_t>(dy), static_cast<int16_t>(dz)};
    ShortVector local;
    Placement frame{travel, {0, 0, 0}};
    RotateByMatrix(&d, &local, &frame);
    BinaryAngle p = 0, h = 0;
    VectorAngles(local.x, local.y, local.z, &p, &h);
    // Current and wanted angles are set alike, so the view has no remaining turn to make and the
    // new aim holds at once.
    v->wantedPitch = v->pitch = static_cast<BinaryAngle>(p - 910);
    v->wantedHeading = v->heading = h;
    Update();
}

CTargetEyepoint* TargetCamera() {
    return gShared.target;
}

int16_t CTargetView::OnKey(CEyepoint* e, CPlayer* player) {
    const zabi::InputRecord* in = player ? player->input : nullptr;
    if (!in || in->keyCode == 0)
        return 0;
    const uint8_t key = in->keyCode;
    // Arrow keys are passed on before the keyDown test, so the external view also receives their
    // releases.
    if (key == viewkey::kLeft || key == viewkey::kRight || key == viewkey::kUp || key == viewkey::kDown)
        return CExternalView::OnKey(e, player);
    if (!in->keyDown)
        return 0;
    auto* t = dynamic_cast<CTargetEyepoint*>(e);
    if (!t)
        return 0;
    auto next = [&] {
        // Distances are measured from the second object. Once that is gone the search returns null
        // and the player leaves the camera.
        CAircraft* a = NextViewAircraft(&t->targetPlacement, t->second, static_cast<int16_t>(t->enemies));
        if (a) {
            t->SetTarget(a);
            t->Aim();
        } else {
            player->RestoreEyepoint();
        }
    };
    switch (key) {
    case viewkey::kTab:
        next();
        return 1;
    case '4':
    case '5': {
        const uint16_t wanted = key == '5' ? 1 : 0;
        // The key of the other side switches over and steps; the key of the side already shown
        // leaves the camera.
        if (t->enemies != wanted) {
            t->enemies = wanted;
            next();
        } else {
            player->RestoreEyepoint();
        }
        return 1;
    }
    default:
        return 0;
    }
}

CFreeEyepoint::CFreeEyepoint(const Placement* at) : CEyepoint(at) {
    SetView(new CEngineView(this));
    gShared.free = this;
}

CFreeEyepoint::~CFreeEyepoint() {
    if (gShared.free == this)
        gShared.free = nullptr;
    CEngineView* own = view;
    view = nullptr;
    delete own;
}

// Works in a fixed order: angles, then keys, then the matrix, which both the gun and the movement
// use. Keys therefore change the speed in the same update, but a switch of the aiming mode acts on
// the angles only in the next.
void CFreeEyepoint::Update() {
    CPlayer* local = nullptr;
    for (CPlayer* p : Players())
        if (p->inputIndex == 0)
            local = p;
    const zabi::InputRecord* in = local ? local->input : nullptr;
    CWorldObject* own = LocalVehicle();
    // While aim is 0 and the local player has a living vehicle, the camera turns to face it and
    // the stick is ignored; roll keeps its last value.
    if (aim == 0 && own) {
        AnglesToPoint(&placement.position, &own->placement.position, &pitch, &heading);
    } else if (in) {
        // Heading and pitch add up from update to update, while roll follows the stick directly
        // and returns to 0 with it. A channel value of 36 changes heading by -258 or pitch by 258,
        // and on channel 0 sets roll to -3072.
        heading = static_cast<BinaryAngle>(heading + (in->channels[0] * -258) / 36);
        pitch = static_cast<BinaryAngle>(pitch + (in->channels[1] * 258) / 36);
        roll = static_cast<BinaryAngle>((in->channels[0] * 256) / -3);
    }
    // The speed step is half the present speed but at least 800, so repeated presses of one key
    // give 800, 1600, 2400, 3600.
    const int32_t half = (speed < 0 ? -speed : speed) / 2;
    const int32_t m = half < 800 ? 800 : half;
    if (in && in->keyDown && in->keyCode) {
        struct Move {
            uint8_t key;
            uint16_t axis;
            int16_t sign;
        };
        static constexpr Move kMoves[] = {
            {viewkey::kNumpad4, 1, -1}, {viewkey::kNumpad2, 2, -1}, {viewkey::kNumpad1, 3, -1},
            {viewkey::kNumpad6, 1, 1},  {viewkey::kNumpad8, 2, 1},  {viewkey::kNumpad7, 3, 1},
        };
        if (in->keyCode == 'X') {
            // Flips between 0 and all bits set; only the test against 0 matters.
            aim = ~aim;
            std::printf("Num unsorted=%d\n", static_cast<int>(largeNear.Count()));
            for (CWorldObject* o : largeNear) {
                const CWorld* w = TheWorld();
                std::printf("  %d %s\n", static_cast<int>(o->id), w ? w->AtomText(o->NameAtom()) : "");
            }
        } else if (in->keyCode == viewkey::kNumpad5) {
            speed = 0;
            axis = 0;
        } else if (in->keyCode == viewkey::kEnter) {
            // A store of type 2 dropped live from the eye.
            ReleaseStoreByType(2, 0, placement, 1);
        } else if (in->keyCode == 'B') {
            const WorldPoint at{0, 1000, 5000};
            MakeAirExplosion(&at, 1000);
        }
        for (const Move& mv : kMoves) {
            if (in->keyCode != mv.key)
                continue;
            // Movement runs along one axis at a time. A key for another axis keeps the size of the
            // speed and takes its own sign: -1600 along axis 1 becomes 1600 along axis 2 with
            // numpad 8.
            if (axis == 0 || speed == 0)
                speed = mv.sign * 800;
            else if (axis == mv.axis)
                speed += mv.sign * m;
            else
                speed = mv.sign * (speed < 0 ? -speed : speed);
            axis = mv.axis;
        }
    }
    MatrixFromAngles(pitch, heading, roll, &placement.matrix);
    // The gun: a tracer from the eye on every other tick while fire is held.
    if (in && (in->buttons & zabi::kInputFire)) {
        const CScenario* s = CurrentScenario();
        if (s && (s->tick & 1))
            FireTracer(static_cast<int16_t>(140000 / TicksPerSecond()), placement, 5, 0);
    }
    if (axis != 0) {
        if (speed > -800 && speed < 800)
            speed = speed < 0 ? 800 : -800;
        // Built in the camera's own frame, then turned by its matrix, so forward means where the
        // camera looks.
        WorldPoint v{0, 0, 0};
        if (axis == 1)
            v.x = speed;
        else if (axis == 2)
            v.z = speed;
        else
            v.y = speed;
        WorldPoint r;
        RotatePointsL(1, &v, &r, &placement.matrix);
        // Speeds are in 64ths of a unit. The shift takes the whole units and the mask carries the
        // rest: 800 along an unrotated axis moves 12 units and keeps 32, then moves 13 and keeps
        // 0. Negative sums work too, as -100 gives -2 and a rest of 28.
        const int32_t sx = remainder[0] + r.x, sy = remainder[1] + r.y, sz = remainder[2] + r.z;
        placement.position.x += sx >> 6;
        placement.position.y += sy >> 6;
        placement.position.z += sz >> 6;
        remainder[0] = static_cast<int16_t>(sx & 63);
        remainder[1] = static_cast<int16_t>(sy & 63);
        remainder[2] = static_cast<int16_t>(sz & 63);
    }
    MatrixFromAngles(pitch, heading, roll, &placement.matrix);
}

CFreeEyepoint* FreeCamera() {
    return gShared.free;
}

void ToggleFreeCamera() {
    CPlayer* local = nullptr;
    for (CPlayer* p : Players())
        if (p->inputIndex == 0)
            local = p;
    if (!local)
        return;
    if (gShared.free && local->eyepoint == gShared.free) {
        local->RestoreEyepoint();
        return;
    }
    if (!gShared.free) {
        // The starting placement is copied on creation only; later toggles return to the camera
        // where it was left.
        const Placement at = local->eyepoint ? local->eyepoint->placement : kIdentityPlacement;
        new CFreeEyepoint(&at);
        if (!gShared.free)
            return;
        gShared.free->AddUser();
    }
    local->SetEyepoint(gShared.free);
}

namespace {

// What the scenario asks of the views.
class CViewLinksImpl final : public CViewLinks {
public:
    // The qualified name is needed, because a plain call would find this method again and recurse
    // without end.
    void ToggleFreeCamera() override { ::sim::ToggleFreeCamera(); }
    CEngineView* CreateExternalView(int16_t aircraftFlag) override {
        return new CExternalView(nullptr, static_cast<uint8_t>(aircraftFlag));
    }
    CEyepoint* CreateAircraftEyepoint(CWorldObject* aircraft) override { return MakeAircraftEyepoint(aircraft); }
};

constinit CViewLinksImpl gViewLinks;

} // namespace

void InstallViewLinks() {
    // The links object is static, so the pointer handed over stays valid while the program runs.
    SetViewLinks(&gViewLinks);
}

} // namespace sim
