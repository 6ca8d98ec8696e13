/*
 * Keeps the lists of live network weapons and reports what each one chases. A weapon joins its
 * class's list when constructed and leaves it on Destroy or destruction. Launch picks up the
 * weapon code, and each later Tick flies the weapon, finds the player of its target and sends a
 * record if this machine fired it. The order matters: without a code, or before the target's
 * player is looked up, the record would be withheld or out of date.
 */
#include "engine/objects/NetWeapon.h"

#include "abi/Blocks.h"
#include "engine/aircraft/NetZev.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Keywords.h"
#include "engine/core/NetScenario.h"
#include "engine/core/RateConstants.h"

namespace sim {
namespace {

CClassRecord<CNetAIM9L> gNetAim9lClass("CNetAIM9L");
CClassRecord<CNetAGM65> gNetAgm65Class("CNetAGM65");
CClassRecord<CNetMk82LG> gNetMk82lgClass("CNetMk82LG");

constinit CGrowList<CNetAIM9L*> gAim9l;
constinit CGrowList<CNetAGM65*> gAgm65;
constinit CGrowList<CNetMk82LG*> gMk82lg;

// Drops the pointers without touching the weapons, whose listIndex may then be stale; Leave checks
// the slot's content for that reason.
void ResetNetWeapons() {
    gAim9l.Clear();
    gAgm65.Clear();
    gMk82lg.Clear();
}
CRunReset gNetWeaponReset(&ResetNetWeapons);

// A copy keeps its place in its list, so that leaving costs the same however
// many there are: the last one takes the place it leaves.
template <class T>
void Join(CGrowList<T*>& list, T* weapon) {
    // If the list cannot grow, listIndex stays at -1 and the weapon simply is not listed.
    if (list.Append(weapon))
        weapon->net.listIndex = static_cast<int16_t>(list.Count() - 1);
}

template <class T>
void Leave(CGrowList<T*>& list, T* weapon) {
    // The index is cleared first, so a second call, from the destructor after Destroy, does
    // nothing. With five entries and index 1 leaving, entry 4 moves to place 1, has its index set
    // to 1, and the list is cut to four.
    const int16_t i = weapon->net.listIndex;
    weapon->net.listIndex = -1;
    if (i < 0 || i >= list.Count() || list[i] != weapon)
        return;
    const auto last = static_cast<int16_t>(list.Count() - 1);
    if (i != last) {
        list[i] = list[last];
        list[i]->net.listIndex = i;
    }
    list.Truncate(last);
}

// Null when the current scenario is not a network one, which callers must allow for.
CNetScenario* Net() {
    return dynamic_cast<CNetScenario*>(CurrentScenario());
}

} // namespace

// An owner of 0 counts as nobody, so it cannot match a player id of 0 on this machine.
bool FiredHere(uint32_t ownerId) {
    const zabi::NetInfo* net = gEngine.blocks.netInfo;
    return ownerId != 0 && net && net->LocalPlayerId && net->LocalPlayerId() == ownerId;
}

void NetWeaponState::TakeReleaseCode() {
    // With no release in progress the index keeps its default of 65535, which Send rejects, so
    // such a weapon reports nothing.
    const uint16_t code = NetZevReleaseCode();
    if (code != kNoWeaponCode)
        index = code;
}

void NetWeaponState::LookUp(const CWorldObject* target) {
    // The answer is reused while the target stays the same and a player was found. A target whose
    // player came back as 0 is asked for again on each call, so one that gains a player later is
    // still picked up.
    if (target == lookedUp && (targetPlayer != 0 || !target))
        return;
    lookedUp = target;
    const CNetScenario* net = Net();
    targetPlayer = target && net ? net->PlayerNumberOf(target) : 0;
}

void NetWeaponState::Send(uint32_t ownerId) const {
    if (index >= kNetZevWeaponCodes || !FiredHere(ownerId))
        return;
    const zabi::NetInfo* net = gEngine.blocks.netInfo;
    if (!net || !net->SendPacket)
        return;
    // The first byte carries both the record type and the weapon: with a base of 24, code 3 is
    // sent as 27. The player id must fit in the second byte.
    const uint8_t record[2] = {static_cast<uint8_t>(kNetWeaponTarget + index), static_cast<uint8_t>(targetPlayer)};
    net->SendPacket(2, record, 1);
}

const CGrowList<CNetAIM9L*>& NetAim9lList() {
    return gAim9l;
}

const CGrowList<CNetAGM65*>& NetAgm65List() {
    return gAgm65;
}

const CGrowList<CNetMk82LG*>& NetMk82lgList() {
    return gMk82lg;
}

NetWeaponState* NetWeaponStateOf(CWorldObject* object) {
    if (auto* a = dynamic_cast<CNetAIM9L*>(object))
        return &a->net;
    if (auto* b = dynamic_cast<CNetAGM65*>(object))
        return &b->net;
    if (auto* c = dynamic_cast<CNetMk82LG*>(object))
        return &c->net;
    return nullptr;
}

// ---------------------------------------------------------------------------

CNetAIM9L::CNetAIM9L(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMissile(definition, id, placement, MissileKind::AIM9L) {
    // Tick lifts this when this machine decides the lock, when there is no target, or when the
    // life runs out; a copy chasing another machine's choice keeps it.
    SetInert(1);
    Join(gAim9l, this);
}

CNetAIM9L::~CNetAIM9L() {
    Leave(gAim9l, this);
}

void CNetAIM9L::Destroy() {
    Leave(gAim9l, this);
    CMissile::Destroy();
}

void CNetAIM9L::Launch(CWorldObject* launcher, const int16_t offset[3]) {
    net.TakeReleaseCode();
    CMissile::Launch(launcher, offset);
}

// Repeats the steps of CMissile's homing update instead of calling it, because the lock may be
// decided only on the firing machine. A change to the homing there has to be carried over here.
void CNetAIM9L::Tick() {
    if (!launched)
        return;
    CWeapon::Tick();
    if (IsDead())
        return;
    if (constants.life > 0 && static_cast<int32_t>(Age()) > constants.life) {
        // Spent: it only falls.
        SetInert(0);
        Ballistics(1);
        if (!IsDead())
            net.Send(ownerId);
        return;
    }
    if (target) {
        CNetScenario* scenario = Net();
        // Without a network scenario there is nobody else to decide, so the weapon decides for
        // itself.
        if (!scenario || scenario->IsLocalObject(ownerId)) {
            // This machine decides the lock: the seeker's roll and the flares.
            net.LookUp(target);
            SetInert(0);
            const bool changed = TrackTarget(target, Keywords().CFlare) != 0;
            if (!changed && target && SteerTo(target, constants.turn, constants.gimbal, 1) == -1)
                SetTarget(nullptr);
            // Asked again because tracking may have switched the target to a flare or steering may
            // have dropped it; the record sent below must show the new state.
            net.LookUp(target);
        } else {
            // A copy keeps what the firing machine says it chases.
            SteerTo(target, constants.turn, constants.gimbal, 1);
        }
    } else {
        SetInert(0);
        net.LookUp(nullptr);
    }
    if (MotorBurning())
        BurnMotor(constants.acceleration, constants.topSpeed, constants.burn);
    else
        Ballistics(target ? 0 : 1);
    if (!IsDead())
        net.Send(ownerId);
}

// ---------------------------------------------------------------------------

CNetAGM65::CNetAGM65(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMissile(definition, id, placement, MissileKind::AGM65) {
    Join(gAgm65, this);
}

CNetAGM65::~CNetAGM65() {
    Leave(gAgm65, this);
}

void CNetAGM65::Destroy() {
    Leave(gAgm65, this);
    CMissile::Destroy();
}

void CNetAGM65::Launch(CWorldObject* launcher, const int16_t offset[3]) {
    net.TakeReleaseCode();
    CMissile::Launch(launcher, offset);
}

void CNetAGM65::Tick() {
    if (!launched)
        return;
    CMissile::Tick();
    if (IsDead())
        return;
    // Follows the flight update, so a target lost during this tick is already reported as 0.
    net.LookUp(target);
    net.Send(ownerId);
}

// ---------------------------------------------------------------------------

CNetMk82LG::CNetMk82LG(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CBomb(definition, id, placement, BombKind::LaserGuided, 4988) {
    // Set after the base constructor has run, so these values replace whatever drag it chose.
    dragA = 236;
    dragB = 1024;
    SetInert(1);
    Join(gMk82lg, this);
}

CNetMk82LG::~CNetMk82LG() {
    Leave(gMk82lg, this);
}

void CNetMk82LG::Destroy() {
    Leave(gMk82lg, this);
    CBomb::Destroy();
}

void CNetMk82LG::Launch(CWorldObject* launcher, const int16_t offset[3]) {
    net.TakeReleaseCode();
    CBomb::Launch(launcher, offset);
}

void CNetMk82LG::Tick() {
    if (!launched)
        return;
    CBomb::Tick();
    if (IsDead())
        return;
    net.LookUp(target);
    net.Send(ownerId);
}

} // namespace sim
