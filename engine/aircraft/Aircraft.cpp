/*
 * Builds and tears down the common aircraft object and keeps the state its physics, pilots and
 * displays work from: controller, autopilot and route, fuel, engines, decoys and mass.
 * ControlledUpdate decides on each call whether the computer pilot, the autopilot or the player's
 * input drives the commands. Fuel gates the engines through the kEnginesFuel bit: filling sets it,
 * running dry clears it and stops them, and no start passes without it. Engine and fuel changes
 * are recorded as flag bits for other code to act on, so a method that alters a record also raises
 * the matching bit.
 */
#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/AircraftIndex.h"

#include "engine/core/AtomPool.h"
#include "engine/core/BlockFloat.h"
#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/core/WorldNodes.h"
#include "engine/objects/Shadow.h"
#include "engine/render/SceneManager.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace sim {
namespace {

// The list does not own its aircraft. The constructor appends, and both Destroy and the destructor
// remove, so an aircraft that went through Destroy is removed a second time. AircraftsMoved
// follows each append and removal.
constinit CGrowList<CAircraft*> gAircraft;
// The spool step of the run's tick rate: set at the run's first aircraft.
constinit uint32_t gSpoolStep = 0;

// Zeroing the spool step makes the next run's first aircraft compute it again from that run's tick
// rate.
void ResetAircraftState() {
    gAircraft.Clear();
    gSpoolStep = 0;
}
CRunReset gAircraftReset(&ResetAircraftState);

// Without a scenario the tick reads as 0, so an aircraft can be built before one exists.
uint32_t ScenarioTick() {
    const CScenario* s = CurrentScenario();
    return s ? s->tick : 0;
}

} // namespace

const CGrowList<CAircraft*>& AircraftList() {
    return gAircraft;
}

uint32_t SpoolStep() {
    return gSpoolStep;
}

// The dynamic cast also answers null for a null object, so callers need only test the result.
CAircraft* AsAircraft(CWorldObject* object) {
    return dynamic_cast<CAircraft*>(object);
}

CAircraft::CAircraft(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CPhysicalObject(definition, id, placement) {
    armament.owner = this;
    SetClass(kClassPlane);
    AddScanner(this);
    creationTick = ScenarioTick();
    gAircraft.Append(this);
    AircraftsMoved();
    // A full spool of 65536 is spread over about three seconds. At 20 ticks per second the step is
    // 65536 / 60 = 1092, so 61 steps cover the whole range.
    if (gSpoolStep == 0)
        gSpoolStep = static_cast<uint32_t>(65536 / (3 * TicksPerSecond()));
    // The shifted 2 lands in the two-bit field under kSwExtinguisherMask, so that field starts at
    // 2 while stability is on and the other switches are off.
    switches = static_cast<uint16_t>(kSwStability | (2 << 12));
    gunDamage = 5;
    // The pilot's commanded speed starts at 200 knots: a route or a hold
    // whose definition names no "vel" is flown at that speed, not at 0
    // (which would close the throttles and open the speed brake).
    pilot.speed = static_cast<uint16_t>(54000 / TicksPerSecond());
    // The controller works through the controlled member, whose methods hand out this aircraft's
    // own fields. It must therefore not outlive the aircraft, and the destructor deletes it.
    flightController = new CAircraftController(&controlled);
    for (EngineRecord& e : engines) {
        // -127 is the bottom of the throttle range: FuelFlow and EngineRpm add 127, which turns
        // -127..127 into 0..254.
        e.throttle = -127;
        e.throttleCommand = -127;
    }
    SetMode(kModeAtRest);
    SetMoving(1);
    SetDynamicPose(1);
    EnablePreDraw(1);
    // The drawn legs are made by the first ticks, so that the first picture
    // of the aircraft already shows them.
    legPartsTimer = 100;
    // The shadow (the definition named like this one with "SH"), laid on
    // the ground under the aircraft.
    shadow = new CShapeHandle(definition, placement);
    shadowBase = definition;
    shadowSuffix = "SH";
    shadowPending = true;
    LayPendingShadow();
    // SetGearTime must run before gearState is set, because it computes the gearTravel that the
    // state starts from.
    SetGearTime(30);
    gearState = gearTravel;
    collisionState = static_cast<uint8_t>(collisionState | kCollMoved);
}

void CAircraft::SetShadow(const WorldNode* base, const char* suffix) {
    shadowBase = base;
    shadowSuffix = suffix;
    // The cached definition belongs to the previous name, so it is forgotten and the next attempt
    // looks the new one up.
    shadowDefinition = nullptr;
    shadowPending = true;
    if (shadow)
        shadow->Set(base, placement, suffix);
    LayPendingShadow();
}

void CAircraft::LayPendingShadow() {
    if (!shadowPending || !shadow)
        return;
    // An empty handle is filled only when the definition exists and can be placed here. A refused
    // placement returns with shadowPending still set, while a missing definition clears it, so the
    // lookup is not repeated on every move.
    if (!ShadowOf(shadow)) {
        // Looked up once: the library's definitions stay for the run.
        if (!shadowDefinition)
            shadowDefinition = FindShadowDefinition();
        if (!shadowDefinition) {
            shadowPending = false;  // the world image has none
            return;
        }
        // No eyepoint reaches it yet: the next move or draw tries again.
        if (!CanPlaceNear(&placement.position, shadowDefinition))
            return;
        shadow->Set(shadowBase, placement, shadowSuffix);
    }
    shadowPending = false;
    // The handle is asked again because Set may have left it without a shadow; height and pose are
    // given only to one that exists.
    if (CShadow* s = ShadowOf(shadow)) {
        s->SetGroundHeight(0);
        s->SetPose(placement);
    }
}

DefinitionNode* CAircraft::FindShadowDefinition() const {
    CWorld* world = TheWorld();
    if (!world || !shadowBase)
        return nullptr;
    const std::string_view name = world->AtomText(shadowBase->name);
    const std::string_view tail = shadowSuffix ? shadowSuffix : "";
    char text[kSubNameBytes];
    // The comparison is >= so that one byte stays free for the terminator, which string_view's
    // copy does not write. A name too long for the buffer counts as having no shadow.
    if (name.size() + tail.size() >= sizeof text)
        return nullptr;
    name.copy(text, name.size());
    tail.copy(text + name.size(), tail.size());
    text[name.size() + tail.size()] = '\0';
    return world->FindDefinition(world->InternAtom(text));
}

CAircraft::~CAircraft() {
    RemoveScanner(this);
    gAircraft.Remove(this);
    AircraftsMoved();
    // The legs come from MemAllocZero in SetLegs, so they go back through MemFree and not through
    // delete.
    MemFree(legs);
    legs = nullptr;
    // A slot still holding the aircraft must not keep its controller.
    if (controller && controller->inputHandler == flightController)
        controller->SetInputHandler(nullptr);
    delete flightController;
    flightController = nullptr;
    delete shadow;
    shadow = nullptr;
    CWaypointPath::Release(pilot.savedRoute);
    pilot.savedRoute = nullptr;
    FreeGlowColours();
}

void CAircraft::Destroy() {
    if (Viewed())
        WarningSounds().ClearRequests();
    // Leaving the list here, before the destructor runs, keeps a destroyed aircraft from being met
    // by code that walks AircraftList.
    gAircraft.Remove(this);
    AircraftsMoved();
    sensor.Reset();
    if (shadow)
        shadow->Release();
    ReleaseLegParts();
    CPhysicalObject::Destroy();
}

int32_t CAircraft::AttachController(CPlayerSlot* slot, int16_t flag) {
    if (!slot)
        return -1;
    slot->SetInputHandler(flightController);
    if (CPhysicalObject::AttachController(slot, flag) != 0)
        return -1;
    // SetRouteMode does nothing without a controller, so it has to come after the base class has
    // attached the slot.
    if (flag)
        SetRouteMode(1);
    return 0;
}

int32_t CAircraft::DetachController(CPlayerSlot* slot) {
    if (slot && slot == controller) {
        if (Viewed())
            WarningSounds().ClearRequests();
        // The slot may have been given another input handler meanwhile; only this aircraft's own
        // controller is taken out of it.
        if (slot->inputHandler == flightController)
            slot->SetInputHandler(nullptr);
    }
    return CPhysicalObject::DetachController(slot);
}

void ComputerPilotUpdate(CAircraft* a);

// A slot without a player goes straight to the computer pilot. For a player, a working autopilot
// ends the update early, so the player's input is applied only when the autopilot is off or has
// just given up.
void CAircraft::ControlledUpdate() {
    if (!controller)
        return;
    if (!controller->player) {
        ComputerPilotUpdate(this);
        return;
    }
    if (pilot.mode & kPilotRouteSaved)
        ResumeRoute();
    // A player's autopilot flies the route or holds height and heading, and
    // gives up below 85 knots.
    if (switches & kSwAutopilot) {
        const int16_t f = TicksPerSecond();
        // 22950 is 85 knots on the scale where 54000 is 200 (270 per knot), divided by the tick
        // rate to match the airspeed per tick. Testing f first keeps the division from meeting a
        // zero rate.
        if (f > 0 && airspeed >= 22950 / f) {
            pilot.avoidance[0] = pilot.avoidance[1] = 0;
            if (switches & kSwRoute)
                FlyMode();
            else
                HoldAltitudeHeading();
            return;
        }
        // Switching off loads the controller's channels from the present commands, and the update
        // then goes on below, so the player has control within this same tick.
        SetAutopilot(0);
    }
    // Back near the route's present point: the route goes on from there.
    if ((switches & kSwRoute) && path && path->cursor) {
        const int32_t dx = std::abs(path->cursor->x - placement.position.x);
        const int32_t dz = std::abs(path->cursor->z - placement.position.z);
        // The longer side plus a quarter of the shorter approximates the distance without a square
        // root. For dx 12000 and dz 16000 it gives 16000 + 3000 = 19000 where the true value is
        // 20000, which counts as near even for a small aircraft.
        const int32_t d = dx > dz ? dx + dz / 4 : dz + dx / 4;
        if (d < (radius <= 700 ? 20000 : 25000)) {
            ResumeRoute();
            FollowPath();
        }
    }
    flightController->Apply();
    // In fast time (frames not drawn for half a second) the autopilot takes
    // over above 85 knots.
    const CScenario* s = CurrentScenario();
    const int16_t f = TicksPerSecond();
    if (s && f > 0 && s->ticksSinceRender >= static_cast<uint32_t>(f / 2) && airspeed >= 22950 / f)
        SetAutopilot(1);
}

void CAircraft::ClearFlapsAndBrakes() {
    flapCommand = 0;
    for (int i = 0; i < legCount; ++i)
        legs[i].brakeCommand = 0;
}

void CAircraft::SetAutopilot(int16_t on) {
    // Asking for the state already set must do nothing: a real change zeroes the flap and brake
    // commands, and repeated calls would keep wiping them.
    if (((switches & kSwAutopilot) != 0) == (on != 0))
        return;
    ClearFlapsAndBrakes();
    changeFlags |= kChangeSwitches;
    if (on) {
        switches |= kSwAutopilot;
        SetMode(kModeMoving);
    } else {
        switches = static_cast<uint16_t>(switches & ~kSwAutopilot);
        flightController->LoadChannelsFromCommands();
    }
}

// For a computer pilot route mode brings the autopilot and ECM with it, and leaving it drops the
// autopilot and resumes the route. For a player the autopilot is left as it is.
void CAircraft::SetRouteMode(int16_t on) {
    if (!controller || ((switches & kSwRoute) != 0) == (on != 0))
        return;
    const bool player = controller->player != nullptr;
    if (!player)
        ClearFlapsAndBrakes();
    if (on) {
        switches |= kSwRoute;
        if (!player) {
            switches |= kSwAutopilot;
            SetEcm(1);
        }
        if (path) {
            pilot.subState = 0;
            // A path without a cursor has not been started, so its first point is fetched now.
            // FollowPath tests kSwRoute, which is why the switch is set before this step.
            if (!path->cursor)
                FollowPath();
            if (player && pilot.Mode() == kPilotTakeOff)
                pilot.subState = 1;
        }
    } else {
        switches = static_cast<uint16_t>(switches & ~kSwRoute);
        if (!player) {
            SetAutopilot(0);
            ResumeRoute();
        }
    }
    changeFlags |= kChangeSwitches;
    // Both the block and its callback are optional. The early return above means that the callback
    // hears only of real changes.
    if (const zabi::WayInfo* way = gEngine.blocks.wayInfo; way && way->OnAutopilotChanged)
        way->OnAutopilotChanged(static_cast<uint32_t>(id), on ? 1 : 0);
}

// Moves to the next point and, when the old point was the last, ends the route in one of three
// ways: a player drops out of route mode, a computer pilot on a detour resumes its saved route,
// and any other computer pilot just loses its cursor.
void CAircraft::FollowPath() {
    if (!controller || !(switches & kSwRoute) || !path)
        return;
    // The path wraps after its last point: that is where the route ends.
    const bool last = path->cursor && path->AtLastPoint();
    // Whether this was the last point is read before Advance, since afterwards the cursor has
    // already wrapped. The path itself is tested again after the call.
    path->Advance(this);
    if (!last || !path)
        return;
    if (controller->player) {
        path->cursor = nullptr;
        SetRouteMode(0);
    } else if (pilot.mode & kPilotRouteSaved) {
        // The mode is read before ResumeRoute, which may replace it. A take-off is then put back
        // at sub-state 2, holding the direction the aircraft has now.
        const bool takeOff = pilot.Mode() == kPilotTakeOff;
        ResumeRoute();
        if (takeOff) {
            pilot.SetMode(kPilotTakeOff);
            pilot.subState = 2;
            pilot.heldDirection[0] = placement.matrix.m[2][0];
            pilot.heldDirection[1] = placement.matrix.m[2][2];
        }
    } else {
        path->cursor = nullptr;
    }
}

// The controller's view of the aircraft.
int8_t& CAircraftControls::AileronCommand() { return a_->aileronCommand; }
// The accessors that return a reference give the live field, so what the controller writes takes
// effect on the aircraft at once, without a setter or a change flag.
int8_t& CAircraftControls::ElevatorCommand() { return a_->elevatorCommand; }
int8_t& CAircraftControls::RudderCommand() { return a_->rudderCommand; }
int8_t CAircraftControls::ElevatorPosition() { return a_->elevator; }
int8_t& CAircraftControls::PitchTrim() { return a_->pitchTrim; }
int8_t& CAircraftControls::RudderTrim() { return a_->rudderTrim; }
int8_t& CAircraftControls::FlapCommand() { return a_->flapCommand; }
int8_t& CAircraftControls::GearState() { return a_->gearState; }
uint16_t CAircraftControls::Switches() { return a_->switches; }
uint8_t CAircraftControls::EngineFlags() { return a_->engineFlags; }
int16_t CAircraftControls::Airspeed() { return a_->airspeed; }
int CAircraftControls::EngineCount() { return a_->engineCount; }
// Engine and leg numbers are not checked here; callers must stay below EngineCount and LegCount.
int8_t CAircraftControls::Throttle(int engine) { return a_->engines[engine].throttle; }
int8_t& CAircraftControls::ThrottleCommand(int engine) { return a_->engines[engine].throttleCommand; }
int CAircraftControls::LegCount() { return a_->legCount; }
int8_t& CAircraftControls::Brake(int leg) { return a_->legs[leg].brake; }
int8_t& CAircraftControls::BrakeCommand(int leg) { return a_->legs[leg].brakeCommand; }
int32_t CAircraftControls::Height() { return a_->placement.position.y; }
void CAircraftControls::RaiseHeight(int32_t units) {
    a_->placement.position.y += units;
    // The position changes here outside the normal move, so the aircraft index has to be told.
    AircraftsMoved();
}
bool CAircraftControls::HeldByLocalPlayer() { return a_->LocalPlayerHolds(); }
void CAircraftControls::SetAutopilot(int16_t on) { a_->SetAutopilot(on); }
void CAircraftControls::SetEcm(int16_t on) { a_->SetEcm(on); }
void CAircraftControls::SetRouteMode(int16_t on) { a_->SetRouteMode(on); }
void CAircraftControls::ResumeRoute() { a_->ResumeRoute(); }
void CAircraftControls::FollowPath() { a_->FollowPath(); }
void CAircraftControls::StartEngines() { a_->StartEngines(); }
void CAircraftControls::StopEngines() { a_->StopEngines(); }
void CAircraftControls::Eject() { a_->Eject(); }

// Replaces any earlier legs. A count of zero or less, or a failed allocation, leaves a null array
// with legCount 0, so loops bounded by legCount never touch it.
void CAircraft::SetLegs(int count) {
    MemFree(legs);
    legs = nullptr;
    legCount = 0;
    if (count <= 0)
        return;
    legs = static_cast<LegRecord*>(MemAllocZero(static_cast<uint32_t>(sizeof(LegRecord) * count)));
    if (!legs)
        return;
    legCount = static_cast<int8_t>(count);
    // The block arrives zeroed, and a rolling direction of all zeros would have no length; 16384
    // is 1.0 in Fix14.
    for (int i = 0; i < count; ++i)
        legs[i].rolling[0] = 16384;
}

void CAircraft::SetGearTime(int16_t tenths) {
    // Converts tenths of a second to ticks: 30 tenths at 20 ticks per second give 60. The result
    // has to fit an int8_t. The present state is then clamped to the new range, -gearTravel to
    // gearTravel.
    gearTravel = static_cast<int8_t>(TicksPerSecond() * tenths / 10);
    if (gearState > gearTravel)
        gearState = gearTravel;
    if (gearState < -gearTravel)
        gearState = static_cast<int8_t>(-gearTravel);
}

// Fuel.

int32_t CAircraft::GetFuel(int32_t* capacity) {
    // Counts the two internal tanks only; fuel in pods is not included. Without type constants the
    // capacity reads as 0.
    if (capacity)
        *capacity = constants ? static_cast<int32_t>(constants->tankCapacity[0] + constants->tankCapacity[1]) : 0;
    return tanks[0] + tanks[1];
}

// Shares fuel out in rounds until all is placed or a round places nothing; what still has no room
// is dropped. With 100 to add, room for 20 in the first tank, plenty in the second and no pods,
// the first round puts in 20 and 50, and later rounds put the remaining 30 into the second tank.
void CAircraft::AddFuel(int32_t amount) {
    changeFlags |= kChangeFuel;
    int32_t left = amount;
    while (left > 0) {
        const int32_t before = left;
        // Half of what is left to each tank, each filled to its capacity.
        const int32_t halves[2] = {left / 2, left - left / 2};
        left = 0;
        for (int t = 0; t < 2; ++t) {
            // Without type constants a tank has no capacity and takes nothing, so constants must
            // be set before fuelling. Room is floored at 0 in case a tank already holds more than
            // its capacity.
            const int32_t cap = constants ? static_cast<int32_t>(constants->tankCapacity[t]) : 0;
            const int32_t room = cap - tanks[t] > 0 ? cap - tanks[t] : 0;
            const int32_t put = halves[t] < room ? halves[t] : room;
            tanks[t] += put;
            left += halves[t] - put;
        }
        // The rest equally among the fuel pods that are not full.
        int16_t pods = 0;
        // Stations are numbered from 1 to StationCount inclusive.
        for (int16_t i = 1; i <= armament.StationCount(); ++i) {
            const StoreStation* s = armament.Station(i);
            if (s->IsFuelPod() && s->fuel < s->LoadedMass())
                ++pods;
        }
        if (pods > 0 && left > 0) {
            const int32_t share = left / pods;
            int32_t rest = left - share * pods;
            left = 0;
            for (int16_t i = 1; i <= armament.StationCount(); ++i) {
                StoreStation* s = armament.Station(i);
                if (!s->IsFuelPod() || s->fuel >= s->LoadedMass())
                    continue;
                // The first pod takes the remainder of the division: 10 among three pods gives 4,
                // 3 and 3. What AddFuel returns is counted as not placed and goes into the next
                // round.
                left += s->AddFuel(share + rest);
                rest = 0;
            }
        }
        if (left == before)
            break;
    }
    // Fuel is available only when some is aboard.
    if (GetFuel(nullptr) > 0) {
        // The bit is only ever set here, never cleared; SetFuel and BurnFuel clear it. Pods are
        // searched when the tanks are empty, since GetFuel leaves them out.
        engineFlags |= kEnginesFuel;
    } else {
        for (int16_t i = 1; i <= armament.StationCount(); ++i) {
            const StoreStation* s = armament.Station(i);
            if (s->IsFuelPod() && s->fuel > 0) {
                engineFlags |= kEnginesFuel;
                break;
            }
        }
    }
}

// Empties everything and clears the fuel bit first, so that the bit after AddFuel tells whether
// any fuel went aboard. If none did, the engines stop.
void CAircraft::SetFuel(int32_t amount) {
    for (int16_t i = 1; i <= armament.StationCount(); ++i) {
        StoreStation* s = armament.Station(i);
        if (s->IsFuelPod())
            s->fuel = 0;
    }
    tanks[0] = tanks[1] = 0;
    engineFlags = static_cast<uint8_t>(engineFlags & ~kEnginesFuel);
    AddFuel(amount);
    if (!(engineFlags & kEnginesFuel))
        StopEngines();
}

// The type's flow k is divided among the engines in sixteenths and scaled by throttle, which is
// floored at 16 so that idling still burns. With k 32 and two running engines, s is 256: full
// throttle gives (254 + 254) / 16 = 31, idle gives 32 / 16 = 2.
int16_t CAircraft::FuelFlow(int16_t k) const {
    if (engineCount <= 0)
        return 0;
    const int32_t s = k * 16 / engineCount;
    int32_t sum = 0;
    for (int i = 0; i < engineCount; ++i) {
        if (!(engines[i].flags & kEngRunning))
            continue;
        int32_t t = engines[i].throttle + 127;
        if (t < 16)
            t = 16;
        sum += t * s / 256;
    }
    // A leak adds s to the result whatever the throttle, even with no engine running. In the
    // example above the flow rises from 31 to 287.
    if (malfunctions & kMalFuelLeak)
        return static_cast<int16_t>((sum + 16 * s) / 16);
    return static_cast<int16_t>(sum / 16);
}

// Pods are drained before the internal tanks, the fullest pod first, and the tanks supply only
// what is still owed. Taking from the fuller tank each time keeps the two close to level.
void CAircraft::BurnFuel() {
    int32_t amount = constants ? FuelFlow(constants->fuelFlow) : 0;
    while (amount > 0) {
        const int32_t before = amount;
        StoreStation* fullest = nullptr;
        for (int16_t i = 1; i <= armament.StationCount(); ++i) {
            StoreStation* s = armament.Station(i);
            if (s->IsFuelPod() && s->fuel > 0 && (!fullest || s->fuel > fullest->fuel))
                fullest = s;
        }
        if (fullest) {
            amount -= fullest->DrawFuel(amount);
            changeFlags |= kChangeFuel;
        }
        if (amount > 0) {
            int32_t& tank = tanks[0] >= tanks[1] ? tanks[0] : tanks[1];
            const int32_t take = tank < amount ? tank : amount;
            tank -= take;
            amount -= take;
        }
        // A whole round that drew nothing means that pods and tanks are all empty. This is also
        // what ends the loop when the demand cannot be met.
        if (amount == before) {
            engineFlags = static_cast<uint8_t>(engineFlags & ~kEnginesFuel);
            StopEngines();
            return;
        }
    }
}

// Engines.

void CAircraft::StartEngine(int i) {
    EngineRecord& e = engines[i];
    if (e.flags & kEngFailed)
        return;
    // Marks a request only: the running bit is left alone, so a running engine can be marked as
    // starting too, as SetEngineDamaged does.
    e.flags = static_cast<uint8_t>((e.flags | kEngStarting) & ~kEngStopping);
    engineFlags |= kEnginesChanged;
}

void CAircraft::StopEngine(int i) {
    EngineRecord& e = engines[i];
    e.flags = static_cast<uint8_t>((e.flags | kEngStopping) & ~(kEngStarting | kEngRunning));
    engineFlags |= kEnginesChanged;
}

void CAircraft::SetEngineDamaged(int i, bool on) {
    EngineRecord& e = engines[i];
    if (e.flags & kEngFailed)
        return;
    // Both setting and clearing the damage send an active engine through starting again. A failed
    // engine is beyond damage and is left untouched.
    e.flags = static_cast<uint8_t>(on ? (e.flags | kEngDamaged) : (e.flags & ~kEngDamaged));
    if (e.flags & (kEngRunning | kEngStarting))
        StartEngine(i);
    changeFlags |= kChangeEngine;
}

// Fire always brings damage with it, but putting it out leaves the damage in place and clears the
// extinguished mark, ready for another fire.
void CAircraft::SetEngineBurning(int i, bool on) {
    EngineRecord& e = engines[i];
    if (on)
        e.flags = static_cast<uint8_t>(e.flags | kEngBurning | kEngDamaged);
    else
        e.flags = static_cast<uint8_t>(e.flags & ~(kEngBurning | kEngExtinguished));
    changeFlags |= kChangeEngine;
}

void CAircraft::SetEngineFailed(int i, bool on) {
    EngineRecord& e = engines[i];
    if (on) {
        // Failure replaces damage instead of adding to it. Clearing the failure later does not
        // restart the engine; it only lets StartEngine accept it again.
        e.flags = static_cast<uint8_t>((e.flags | kEngFailed) & ~kEngDamaged);
        if (e.flags & kEngRunning)
            StopEngine(i);
    } else {
        e.flags = static_cast<uint8_t>(e.flags & ~kEngFailed);
    }
    changeFlags |= kChangeEngine;
    engineFlags |= kEnginesChanged;
}

void CAircraft::StartEngines() {
    if (!(engineFlags & kEnginesFuel))
        return;
    // With an auxiliary unit that is not yet running, this call starts only that unit. The main
    // engines need another call once it runs.
    if ((engineFlags & kEnginesHaveApu) && !(engines[kApu].flags & kEngRunning)) {
        StartEngine(kApu);
        return;
    }
    for (int i = 0; i < engineCount; ++i) {
        if (!(engines[i].flags & kEngRunning))
            StartEngine(i);
    }
}

void CAircraft::StartEnginesNow() {
    if (!(engineFlags & kEnginesFuel))
        return;
    auto run = [](EngineRecord& e) {
        if (e.flags & kEngRunning)
            return;
        e.flags = static_cast<uint8_t>((e.flags | kEngRunning) & ~(kEngStarting | kEngStopping));
        // 65536 is full spool, so the engine skips the whole run-up.
        e.spool = 65536;
    };
    for (int i = 0; i < engineCount; ++i)
        run(engines[i]);
    if (engineFlags & kEnginesHaveApu)
        run(engines[kApu]);
    engineFlags |= kEnginesRunning;
}

int16_t CAircraft::StopEngines() {
    int16_t any = 0;
    for (int i = 0; i < engineCount; ++i) {
        if (engines[i].flags & kEngRunning) {
            StopEngine(i);
            any = 1;
        }
    }
    // The auxiliary unit is stopped only together with a main engine; running alone it is left on,
    // and the answer is then 0.
    if (any && (engineFlags & kEnginesHaveApu) && (engines[kApu].flags & kEngRunning))
        StopEngine(kApu);
    return any;
}

int32_t CAircraft::EngineRpm(int i) const {
    const EngineRecord& e = engines[i];
    const int32_t t = 244 * (e.throttle + 127);
    const int32_t k500 = PerTick(135000);
    // Adds an eighth of the spool and the mean of throttle and airspeed to a base of 65536, where
    // k500 stands for 500 knots. Standing still at full spool, idle gives 8192 + 65536 = 73728 and
    // full throttle 104716.
    const int32_t v = t + static_cast<int32_t>(e.spool / 8) + (airspeed * 65536 / k500 - t) / 2 + 65536;
    if (e.spool != 65536)
        return (v - 4096) * static_cast<int32_t>(e.spool / 256) / 256 + 4096;
    return v;
}

// Queries.

bool CAircraft::CanFireGun() const {
    if (gunRounds == 0 || (malfunctions & kMalGunFailed))
        return false;
    // Leg 0 touching in this tick or the one before counts as being on the ground, which blocks
    // the gun.
    if (legCount > 0 && ScenarioTick() - legs[0].lastContactTick <= 1)
        return false;
    return true;
}

int16_t CAircraft::TyreSoundLevel() const {
    const uint32_t now = ScenarioTick();
    int16_t level = 0;
    // The loop starts at 1, so leg 0 never makes a tyre sound. One hard scrub settles the answer
    // at 2, while a plain scrub must wait for the other legs.
    for (int i = 1; i < legCount; ++i) {
        const LegRecord& l = legs[i];
        if (l.lastContactTick != now || l.surfaceKind != 0)
            continue;
        if (l.flags & kLegHardScrub)
            return 2;
        if (l.flags & kLegScrub)
            level = 1;
    }
    return level;
}

// Without an ECM pod the switch is cleared even when asked on. The pod count is returned either
// way, so a caller can tell why it stayed off.
int16_t CAircraft::SetEcm(int16_t on) {
    const int16_t pods = armament.CountOfType(kEcmPodType);
    if (pods > 0 && on)
        switches |= kSwEcm;
    else
        switches = static_cast<uint16_t>(switches & ~kSwEcm);
    changeFlags |= kChangeSwitches;
    return pods;
}

bool CAircraft::Settled() const {
    if (malfunctions != 0)
        return false;
    for (const EngineRecord& e : engines) {
        // 7 covers the damaged, failed and burning bits. All six records are looked at, the
        // auxiliary unit's among them.
        if (e.flags & 7)
            return false;
    }
    for (int i = 0; i < legCount; ++i) {
        if (legs[i].flags & kLegBroken)
            return false;
    }
    return true;
}

bool CAircraft::LocalPlayerHolds() const {
    return controller && controller->player && controller->player->inputIndex == 0;
}

void CAircraft::SetAfterburner(int16_t) {}

void CAircraft::Rearm() {
    changeFlags |= kChangeGun;
    flaresToRelease = chaffToRelease = 0;
    salvoStart = 0;
    roundFraction = 0;
}

void CAircraft::DropChaff() {
    if (chaff == 0)
        return;
    if (salvoStart == 0)
        salvoStart = ScenarioTick();
    // A salvo takes at most what is left: size 5 with 3 in stock moves 3. The rounds only pass
    // from the stock to the release count here.
    const uint16_t n = salvoSize < chaff ? salvoSize : chaff;
    chaff = static_cast<uint16_t>(chaff - n);
    chaffToRelease = static_cast<uint16_t>(chaffToRelease + n);
}

void CAircraft::DropFlares() {
    if (flares == 0)
        return;
    // Seven ticks back: the first flare leaves at the next decoy step.
    if (salvoStart == 0)
        salvoStart = ScenarioTick() - 7;
    const uint16_t n = salvoSize < flares ? salvoSize : flares;
    flares = static_cast<uint16_t>(flares - n);
    flaresToRelease = static_cast<uint16_t>(flaresToRelease + n);
}


// Mass.

void CAircraft::EmptyMassProperties(int32_t*, int32_t*) {}

// The base adds up the armament alone, at shift 0 for the unscaled mass; the inertia and moment
// are needed only to make the call.
int32_t CAircraft::FixedMass() {
    int32_t inertia[9] = {};
    int32_t moment[3];
    return armament.MassProperties(inertia, 0, moment);
}

void CAircraft::InertiaQuery(int32_t inertia[9]) {
    for (int i = 0; i < 9; ++i)
        inertia[i] = 0;
    int32_t m = 0;
    EmptyMassProperties(&m, inertia);
    const int16_t shift = static_cast<int16_t>(massShift);
    m += (tanks[0] + tanks[1]) >> shift;
    int32_t moment[3];
    m += armament.MassProperties(inertia, shift, moment);
    // The mass is kept in an int16_t and divides the moments below, so it is held within 1..32767.
    if (m <= 0 || m > 32767)
        m = m <= 0 ? 1 : 32767;
    mass = static_cast<int16_t>(m);
    // The centre of gravity moves to the stores' moment; body points follow
    // so that they stay where they are on the airframe.
    int16_t shiftBy[3];
    // Only the change since the last update is applied, so repeated calls do not add up. If the
    // offset was 10 and is now 14, a contact point at 100 moves to 96, and the next call with the
    // same load moves nothing.
    for (int k = 0; k < 3; ++k)
        shiftBy[k] = static_cast<int16_t>(moment[k] / m - centreOffset_[k]);
    for (int k = 0; k < 3; ++k)
        centreOffset_[k] = static_cast<int16_t>(centreOffset_[k] + shiftBy[k]);
    if (shiftBy[0] != 0 || shiftBy[1] != 0 || shiftBy[2] != 0) {
        for (uint8_t i = 0; i < contactCount; ++i) {
            for (int k = 0; k < 3; ++k)
                contacts[i].local[k] = static_cast<int16_t>(contacts[i].local[k] - shiftBy[k]);
        }
        for (uint16_t i = 0; i < surfaceCount; ++i) {
            for (int k = 0; k < 3; ++k)
                surfaces[i].position[k] = static_cast<int16_t>(surfaces[i].position[k] - shiftBy[k]);
        }
    }
}

void CAircraft::UpdateMassAndBalance() {
    UpdateMass();
}

// Definition keywords.

void CAircraft::ApplyProperties(const PropertyList& entries) {
    CPhysicalObject::ApplyProperties(entries);
    const KeywordAtoms& k = Keywords();
    for (const Property p : entries) {
        const uint16_t keyword = p.keyword();
        if (keyword == kNoAtom)
            continue;
        if (keyword == k.gun) {
            if (p.valueCount() >= 1)
                gunDamage = static_cast<uint8_t>(p.value(0) & 0xFF);
        } else if (keyword == k.refuel) {
            // A single value is multiplied by 8, so 500 becomes 4000. Any other number of values
            // asks for 1000000, which AddFuel cuts down to the room there is.
            SetFuel(p.valueCount() == 1 ? p.intValue(0) * 8 : 1000000);
        } else if (keyword == k.vel0) {
            // Airspeed is the length of the velocity at a quarter of its scale, so (1200, 0, 1600)
            // gives 500. Dividing before squaring also keeps the sum of squares small.
            const int32_t x = velocity.x / 4, y = velocity.y / 4, z = velocity.z / 4;
            airspeed = static_cast<int16_t>(ISqrt(x * x + y * y + z * z));
        } else if (keyword == k.highAltitudeBombing) {
            switches |= kSwHighAltitudeBombing;
        }
    }
    ApplyPilotKeywords(entries);
    Sensor()->ApplyKeywords(entries);
    // The local player's aircraft does not take its stations from these entries.
    if (!LocalPlayerHolds())
        ApplyStationKeywords(entries);
}

void CAircraft::ApplyStationKeywords(const PropertyList& entries) {
    armament.ApplyKeywords(entries);
}

} // namespace sim
