/*
 * Makes, links and ends player slots, each tying together a player, a vehicle and an eyepoint
 * under an id unique among the live slots. The constructor puts a slot on the shared list gSlots
 * and the destructor takes it off; FindPlayerSlot and IdInUse search that list. LinkPlayer writes
 * both the slot's and the player's pointer, and SetEyepoint takes the player's view along. The
 * program hears of changes through siminfo callbacks, each tested for null before the call.
 */
#include "engine/core/PlayerSlot.h"

#include "engine/core/EngineState.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Player.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/WarningSounds.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/TrackingEyepoint.h"
#include "engine/core/Scenario.h"

namespace sim {
namespace {

constexpr int32_t kFirstCounter = 1;
// Ids 0 to 256 are never given: the program reads them as no slot.
constexpr uint32_t kLowestId = 257;
// Draws of the start value before the ids start at kLowestId instead.
constexpr int kStartDraws = 64;

struct SlotState {
    int32_t counter;
    uint32_t watched;
};
constinit SlotState gSlotState{kFirstCounter, 0};
// The records are not the list's: they are freed by their owners.
constinit CGrowList<CPlayerSlot*> gSlots;

void ResetSlots() {
    gSlots.Clear();
    gSlotState = {kFirstCounter, 0};
}
CRunReset gSlotReset(&ResetSlots);

bool InLowRange(uint32_t id) {
    return id < kLowestId;
}

bool IdInUse(uint32_t id) {
    for (const CPlayerSlot* s : gSlots) {
        if (s->id == id)
            return true;
    }
    return false;
}

zabi::SimInfo* Sim() {
    return gEngine.blocks.simInfo;
}

} // namespace

CPlayerSlot::CPlayerSlot(uint16_t kind) : kind(kind) {
    if (gSlotState.counter == kFirstCounter) {
        // A generator that was never seeded draws nothing but 0: after a
        // number of draws in the low range the ids simply start above it.
        int draws = 0;
        do
            gSlotState.counter = static_cast<int32_t>(Random32());
        while (InLowRange(static_cast<uint32_t>(gSlotState.counter)) && ++draws < kStartDraws);
        if (InLowRange(static_cast<uint32_t>(gSlotState.counter)))
            gSlotState.counter = static_cast<int32_t>(kLowestId);
    }
    // Takes the first id from the counter on that is above 256 and free: with the counter at 300
    // and slot 300 alive, the new id is 301 and the counter ends at 302. After 0xFFFFFFFF the
    // search runs through the low range and goes on at 257.
    do {
        id = static_cast<uint32_t>(gSlotState.counter);
        gSlotState.counter += 1;
    } while (InLowRange(id) || IdInUse(id));
    gSlots.Append(this);
}

CPlayerSlot::~CPlayerSlot() {
    if (player && vehicle) {
        RequestSlotWarning(SlotWarning::Died, vehicle);
        // Copied because LinkPlayer (nullptr) clears the member before TrackObject needs it.
        CPlayer* watcher = player;
        CMovingObject* watched = vehicle;
        LinkPlayer(nullptr);
        TrackObject(watcher, watched);
    }
    // Off the list first, so that a search by id made while Release runs no longer finds this
    // slot.
    gSlots.Remove(this);
    Release();
    LinkPlayer(nullptr);
    // A slot that goes without its vehicle's help leaves no eyepoint use behind.
    SetEyepoint(nullptr);
    if (zabi::SimInfo* sim = Sim(); sim && sim->OnSlotKilled)
        sim->OnSlotKilled(id);
}

void CPlayerSlot::LinkPlayer(CPlayer* newPlayer) {
    if (player == newPlayer)
        return;
    // A player has one slot at most, so its former slot lets go first. That inner call passes null
    // and therefore goes no deeper.
    if (newPlayer && newPlayer->slot && newPlayer->slot != this)
        newPlayer->slot->LinkPlayer(nullptr);
    if (player)
        player->slot = nullptr;
    if (gSlotState.watched == id)
        gSlotState.watched = 0;
    player = newPlayer;
    if (newPlayer) {
        if (newPlayer->inputIndex == 0)
            gSlotState.watched = id;
        newPlayer->slot = this;
        newPlayer->SetEyepoint(eyepoint);
    }
}

void CPlayerSlot::SetVehicle(CMovingObject* object) {
    zabi::SimInfo* sim = Sim();
    if (vehicle && sim && sim->OnVehicleReleased)
        sim->OnVehicleReleased(id, static_cast<uint32_t>(vehicle->id));
    // The release is reported before the pointer changes. With a null object the old side stays,
    // so ScoreKill can still judge a slot that has lost its vehicle.
    vehicle = object;
    if (object) {
        if (sim && sim->OnVehicleAssigned)
            sim->OnVehicleAssigned(id, static_cast<uint32_t>(object->id));
        side = object->Side();
    }
}

int32_t CPlayerSlot::AttachTo(CMovingObject* object, int16_t flag) {
    inputHandler = nullptr;
    return object ? object->AttachController(this, flag) : -1;
}

int32_t CPlayerSlot::Release() {
    return vehicle ? vehicle->DetachController(this) : -1;
}

void CPlayerSlot::SetEyepoint(CEyepoint* newEyepoint) {
    if (eyepoint == newEyepoint)
        return;
    // Must come before the member changes, since it compares the player's view with the slot's old
    // eyepoint. A player looking through another eyepoint stays there.
    if (player && (!player->eyepoint || player->eyepoint == eyepoint))
        player->SetEyepoint(newEyepoint);
    CEyepoint* old = eyepoint;
    eyepoint = newEyepoint;
    if (newEyepoint)
        newEyepoint->AddUser();
    if (old)
        old->RemoveUser();
}

void CPlayerSlot::CountLoss() {
    if (lossCount < kMaxLosses)
        ++lossCount;
    if (zabi::SimInfo* sim = Sim(); sim && sim->OnSlotLoss)
        sim->OnSlotLoss(id);
    RequestSlotWarning(SlotWarning::Injured, vehicle);
}

void CPlayerSlot::SetWait(uint32_t ticks) {
    const uint32_t now = CurrentTick();
    // The signed difference survives a wrap of the tick. At 50 ticks a second the limit is 100:
    // with waitUntil at 800, a call at tick 901 asks for the warning and one at 900 does not.
    if (static_cast<int32_t>(now - waitUntil) > DurationTicks(kTwoSeconds))
        RequestSlotWarning(SlotWarning::Fainted, vehicle);
    waitUntil = now + ticks;
}

const CGrowList<CPlayerSlot*>& PlayerSlots() {
    return gSlots;
}

CPlayerSlot* FindPlayerSlot(uint32_t id) {
    for (CPlayerSlot* s : gSlots) {
        if (s->id == id)
            return s;
    }
    return nullptr;
}

void CreditKill(uint32_t slotId, CWorldObject* victim) {
    // ScoreKill looks the slot up again by id, so a kill credited to a slot already gone scores
    // nothing.
    if (victim && victim->Class() != kClassNotClassified)
        if (CScenario* s = CurrentScenario())
            s->ScoreKill(slotId, victim);
}

uint32_t WatchedSlotId() {
    return gSlotState.watched;
}

void SetSlotIdCounter(int32_t next) {
    gSlotState.counter = next;
}

} // namespace sim
