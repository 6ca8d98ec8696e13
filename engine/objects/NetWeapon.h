// The network weapon copies: the guided weapons of a network game.  Every
// machine runs every player's weapons, but only the machine of the player who
// fired one decides what it chases: there the weapon sends its target's
// player every tick as a two-byte record (24 + its weapon code, the player's
// byte id or 0), and on the other machines the network scenario hands that
// target to the copy.  A copy on another machine only steers; it neither
// rolls its own lock nor turns to decoys.  Class names "CNetAIM9L",
// "CNetAGM65" and "CNetMk82LG", named by the network models' stores.
#pragma once

#include "engine/core/GrowList.h"
#include "engine/objects/Bomb.h"
#include "engine/objects/Missile.h"

#include <cstdint>

namespace sim {

inline constexpr uint16_t kNoNetWeaponIndex = 65535;

// What the three classes add to their weapon.
struct NetWeaponState {
    uint16_t index = kNoNetWeaponIndex;  // the weapon code 0..13 on its aircraft
    uint32_t targetPlayer = 0;           // byte id of the target's player, 0 none
    const CWorldObject* lookedUp = nullptr;  // the target the player was found for
    int16_t listIndex = -1;                  // the place in its class's list

    // The code of the store its network aircraft is releasing, if any.
    void TakeReleaseCode();
    // The target's player, found again whenever the target changed.
    void LookUp(const CWorldObject* target);
    // The weapon-state record, on the machine of the player who fired it.
    void Send(uint32_t ownerId) const;
};

// Whether this machine's player fired the weapon.
bool FiredHere(uint32_t ownerId);

class CNetAIM9L final : public CMissile {
public:
    CNetAIM9L(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CNetAIM9L() override;
    void Destroy() override;
    void Launch(CWorldObject* launcher, const int16_t offset[3]) override;
    void Tick() override;
    NetWeaponState net;
};

class CNetAGM65 final : public CMissile {
public:
    CNetAGM65(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CNetAGM65() override;
    void Destroy() override;
    void Launch(CWorldObject* launcher, const int16_t offset[3]) override;
    void Tick() override;
    NetWeaponState net;
};

class CNetMk82LG final : public CBomb {
public:
    CNetMk82LG(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CNetMk82LG() override;
    void Destroy() override;
    void Launch(CWorldObject* launcher, const int16_t offset[3]) override;
    void Tick() override;
    NetWeaponState net;
};

// The live copies of each class (the run's; a copy leaves when removed).
const CGrowList<CNetAIM9L*>& NetAim9lList();
const CGrowList<CNetAGM65*>& NetAgm65List();
const CGrowList<CNetMk82LG*>& NetMk82lgList();

// The network state of a weapon of one of the three classes, or null.
NetWeaponState* NetWeaponStateOf(CWorldObject* object);

} // namespace sim
