// What the scenario, the missions and the load-out functions ask of the
// aircraft and the stores table.
#include "engine/aircraft/AircraftServices.h"

#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/ThreatList.h"
#include "engine/aircraft/Zev.h"
#include "engine/aircraft/ZevController.h"
#include "engine/core/ObjectLinks.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/render/ObjectEyepoint.h"
#include "engine/render/EngineView.h"

namespace sim {

int16_t StoreTypeByName(uint16_t atom) {
    const CWorld* world = TheWorld();
    return world ? StoreTypeByText(world->AtomText(atom)) : int16_t{0};
}

uint16_t StoreTypeAtom(int16_t type) {
    CWorld* world = TheWorld();
    // The range is tested before the table is read, so type 0, an empty station, gets atom 0 and
    // never reaches StoreType().
    if (!world || type < 1 || type > kStoreTypeCount)
        return 0;
    return world->InternAtom(StoreType(type).name);
}


bool IsAircraft(const CWorldObject* o) {
    return dynamic_cast<const CAircraft*>(o) != nullptr;
}

uint16_t AircraftSpeed(CWorldObject* o) {
    const CAircraft* a = AsAircraft(o);
    // The cast keeps the 16 bits of the speed word as they are: a speed of -1 reads as 65535.
    return a ? static_cast<uint16_t>(a->airspeed) : uint16_t{0};
}

bool AircraftSettled(CWorldObject* o) {
    const CAircraft* a = AsAircraft(o);
    return a && a->Settled();
}

int32_t AircraftFuel(CWorldObject* o, int32_t* capacity) {
    CAircraft* a = AsAircraft(o);
    *capacity = 0;
    // The capacity was zeroed first, so an object that is no aircraft reports 0 of 0. `capacity`
    // is written without a test and must not be null.
    return a ? a->GetFuel(capacity) : 0;
}

void AircraftSetFuel(CWorldObject* o, int32_t eighths) {
    if (CAircraft* a = AsAircraft(o))
        a->SetFuel(eighths);
}

void AircraftRearm(CWorldObject* o) {
    if (CAircraft* a = AsAircraft(o))
        a->Rearm();
}

int16_t AircraftEcm(CWorldObject* o) {
    const CAircraft* a = AsAircraft(o);
    // Gives 1 or 0 whatever the bit's place in the switch word, so callers can compare the answer
    // with 1.
    return a && (a->switches & kSwEcm) ? int16_t{1} : int16_t{0};
}

void AircraftSetEcm(CWorldObject* o, int16_t on) {
    if (CAircraft* a = AsAircraft(o))
        a->SetEcm(on);
}

int16_t AircraftStationCount(CWorldObject* o) {
    const CAircraft* a = AsAircraft(o);
    return a ? a->armament.StationCount() : int16_t{0};
}

// `out` is written only when the answer is true; after false it still holds what the caller had in
// it.
bool AircraftStation(CWorldObject* o, int32_t station, StationState* out) {
    CAircraft* a = AsAircraft(o);
    const StoreStation* s = a ? a->armament.Station(static_cast<int16_t>(station)) : nullptr;
    if (!s)
        return false;
    out->storeType = s->storeType;
    out->count = s->count;
    out->mass = s->Mass();
    out->fuelPod = s->IsFuelPod();
    return true;
}

void AircraftLoadStation(CWorldObject* o, int32_t station, int16_t type, int16_t count) {
    if (CAircraft* a = AsAircraft(o))
        a->armament.LoadStation(static_cast<int16_t>(station), type, count);
}

int16_t CountOfStoreType(CWorldObject* o, int16_t type) {
    const CAircraft* a = AsAircraft(o);
    return a ? a->armament.CountOfType(type) : int16_t{0};
}

void CAircraft::SetGearContactTick(uint32_t tick) {
    for (int i = 0; i < legCount; ++i)
        legs[i].lastContactTick = tick;
}

// Needs a real aircraft, as the pointer is not tested. The gear state is cleared before
// PoseGear(), so that the legs are posed for the new state and not the one the aircraft had. The
// speed is cut to the 16 bits of the speed word.
void StartInFlight(CAircraft* a, int32_t speed) {
    a->airspeed = static_cast<int16_t>(speed);
    a->StartEnginesNow();
    a->gearState = 0;
    a->PoseGear();
    a->SetAutopilot(1);
}

namespace {

// What the scenarios of floor 0 ask of the aircraft.
class CAircraftLinksImpl final : public CAircraftLinks {
public:
    // The `sim::` is needed: inside the class the plain name finds this member, which would accept
    // the aircraft as a world object and call itself without end. IsAircraft below is qualified
    // for the same reason.
    void StartInFlight(CWorldObject* o, int32_t speed) override {
        if (auto* a = dynamic_cast<CAircraft*>(o))
            sim::StartInFlight(a, speed);
    }
    bool IsAircraft(const CWorldObject* o) override { return sim::IsAircraft(o); }
    // The cast only fits the service's parameter type; the service reads one mode bit and changes
    // nothing.
    bool RoutePutAside(const CWorldObject* o) override { return AircraftRoutePutAside(const_cast<CWorldObject*>(o)); }
};

// Initialized at compile time, so it is ready whatever the order of other files' static objects,
// and its address stays good for the whole run once it is handed out.
constinit CAircraftLinksImpl gAircraftLinks;

} // namespace

void InstallAircraftLinks() {
    SetAircraftLinks(&gAircraftLinks);
}

// The player's type's armament set-up, as its keyboard controller changes it.
int16_t ReleaseSettingOf(const CAircraft& a, int16_t which) {
    switch (which) {
    case kReleaseMode: return a.armament.releaseMode;
    case kReleaseQuantity: return a.armament.quantity;
    case kRippleInterval: return a.armament.rippleInterval;
    default: return 0;
    }
}
// Changes go through the armament's setters, while ReleaseSettingOf() reads the fields directly.
// An unknown selector changes nothing. The mode keeps only its low 8 bits, so 257 arrives as 1.
void SetReleaseSetting(CAircraft& a, int16_t which, int16_t value) {
    switch (which) {
    case kReleaseMode: a.armament.SetReleaseMode(static_cast<uint8_t>(value)); break;
    case kReleaseQuantity: a.armament.SetQuantity(value); break;
    case kRippleInterval: a.armament.SetRippleInterval(value); break;
    default: break;
    }
}
int16_t ArmamentNextReleaseStoreType(CMovingObject* o) {
    auto* a = dynamic_cast<CAircraft*>(o);
    // The cast of a null pointer is null, so no object and an object that is no aircraft both
    // answer 0.
    return a ? a->armament.NextReleaseStoreType() : int16_t{0};
}

// The Zev's threat list, designation, laser mark and delivery selector.
namespace {
constinit IZevActionProbe* gActionProbe = nullptr;
} // namespace

// Returns the probe that was set before, so a caller can put it back when done. Null turns probing
// off. The probe is never freed here and must live as long as it is set.
IZevActionProbe* SetZevActionProbe(IZevActionProbe* probe) {
    IZevActionProbe* previous = gActionProbe;
    gActionProbe = probe;
    return previous;
}

// Returns 1 when the action was taken and 0 when the key is left for others to use. The probe is
// told first, so it also sees actions that are then refused or unknown.
int16_t ZevCockpitAction(Zev& zev, int16_t action) {
    if (gActionProbe)
        gActionProbe->Action(zev, action);
    Zev* z = &zev;
    CThreatList& t = z->threats;
    switch (action) {
    case kZevSelectorUp: t.SelectorUp(*z); return 1;
    case kZevSelectorDown: t.SelectorDown(*z); return 1;
    case kZevDesignate: t.Designate(*z); return 1;
    case kZevClearLaserMark: t.ClearLaserMark(); return 1;
    case kZevCycleLaserMark: {
        // Only while the pilot looks from this aircraft's cockpit; in any
        // other view the key is the view's (Tab steps the target view).
        const CPlayer* player = z->controller ? z->controller->player : nullptr;
        // No controller, no player or an eyepoint of another kind all end as a null `eye`, which
        // refuses the key. The object test refuses it too when the cockpit on view is another
        // aircraft's.
        const auto* eye = dynamic_cast<const CObjectEyepoint*>(player ? player->eyepoint : nullptr);
        if (!eye || !eye->view || !eye->view->IsCockpit() || eye->object != z)
            return 0;
        t.CycleLaserMark();
        return 1;
    }
    case kZevClearThreatSelection: t.ClearThreatSelection(); return 1;
    case kZevSelectNextThreat: t.SelectNextThreat(*z); return 1;
    case kZevToggleRt: t.ToggleRt(*z); return 1;
    default: return 0;
    }
}
bool ZevUsesSeeker(CMovingObject* o, int16_t storeType) {
    auto* z = dynamic_cast<Zev*>(o);
    return z && z->threats.UsesSeeker(storeType) != 0;
}
// The free-fall impact point, at the designated point's height when there
// is one, else at the ground below.
bool ZevPredictImpact(CMovingObject* o, WorldPoint* out) {
    auto* z = dynamic_cast<Zev*>(o);
    if (!z || !out)
        return false;
    z->armament.PredictImpact(out, z->threats.designationValid ? z->threats.designationPoint.y : 1000000000);
    return true;
}

bool AircraftRouteFollowing(CWorldObject* o) {
    const CAircraft* a = AsAircraft(o);
    // This bit is in the aircraft's switch word, the put-aside bit below in the pilot's mode word;
    // one can be set without the other.
    return a && (a->switches & kSwRoute);
}

bool AircraftRoutePutAside(CWorldObject* o) {
    const CAircraft* a = AsAircraft(o);
    return a && (a->pilot.mode & kPilotRouteSaved);
}

CWaypointPath* AircraftSecondPath(CWorldObject* o) {
    const CAircraft* a = AsAircraft(o);
    return a ? a->pilot.savedRoute : nullptr;
}

// Overwrites the pointer and frees nothing, so take the old path with AircraftSecondPath() before
// the call. If the object is no aircraft the new path is not taken and stays the caller's.
void AircraftSetSecondPath(CWorldObject* o, CWaypointPath* path) {
    if (CAircraft* a = AsAircraft(o))
        a->pilot.savedRoute = path;
}

void AircraftSetRouteMode(CWorldObject* o, int16_t on) {
    if (CAircraft* a = AsAircraft(o))
        a->SetRouteMode(on);
}

void AircraftResumeRoute(CWorldObject* o) {
    if (CAircraft* a = AsAircraft(o))
        a->ResumeRoute();
}

void AircraftFollowPath(CWorldObject* o) {
    if (CAircraft* a = AsAircraft(o))
        a->FollowPath();
}

} // namespace sim
