// The network aircraft: the player's aircraft type in a network game.  One
// machine owns each player's aircraft and flies it with the full flight
// model; it publishes its state each tick into its player's network record,
// which the network scenario sends.  Every other machine runs a copy that
// takes its pose from the record's prediction and its controls, engines,
// gear, flaps, lost parts, stores, decoys and pilot from the published state,
// without a computer pilot or aerodynamics.  What changes the game (damage to
// another player's aircraft, crashes, kills, decoys, taunts) goes out as
// short records through "netinfo".  Each player's aircraft, its debris and
// the local cockpit wear that player's colour set.  Class name "NetZev".
#pragma once

#include "engine/aircraft/Zev.h"
#include "engine/objects/Debris.h"

#include <cstdint>

namespace sim {

struct NetPlayerRecord;
class CNetScenario;

inline constexpr int kNetZevColourSets = 8;
inline constexpr int kNetZevShades = 4;
// Weapon codes: the record's object slot of a released store, 0..13.
inline constexpr int kNetZevWeaponCodes = 14;
inline constexpr uint16_t kNoWeaponCode = 65535;

// Bits of the published state word.
inline constexpr uint32_t kNetTrigger = 0x00000001;
inline constexpr uint32_t kNetFastGun = 0x00000002;
inline constexpr uint32_t kNetGearDown = 0x00000010;
inline constexpr uint32_t kNetLegBroken = 0x00000020;  // << leg 0..2
inline constexpr uint32_t kNetFlapShift = 8;           // 2 bits
inline constexpr uint32_t kNetFuel = 0x00000400;
inline constexpr uint32_t kNetLeftWingLost = 0x00001000;
inline constexpr uint32_t kNetRightWingLost = 0x00002000;
inline constexpr uint32_t kNetTailLost = 0x00004000;
inline constexpr uint32_t kNetPilot = 0x00100000;
inline constexpr uint32_t kNetEjected = 0x00200000;

// The published state of one tick: the state word and the five control
// bytes (throttle command of engine 0, the flags of engines 0 and 1, the
// aileron and elevator commands), as they cross the network in the state
// record (bytes 20..28).
struct NetZevState {
    uint32_t word = 0;
    int8_t throttle = 0;
    uint8_t engineFlags[2] = {};
    int8_t aileron = 0;
    int8_t elevator = 0;
};
NetZevState ReadNetZevState(const uint8_t* stateRecord);

// Faces of an object's shapes shown in other colours while it is relit: the
// shape records' faces of a from-colour take the matching to-colour, and get
// their own back after (the records are shared by every object of the
// definition).
class ColourSwap {
public:
    explicit ColourSwap(CWorldObject* owner) : owner_(owner) {}
    ~ColourSwap();
    ColourSwap(const ColourSwap&) = delete;
    ColourSwap& operator=(const ColourSwap&) = delete;

    // The colours (count of them, at most four); the owner is marked for a
    // relight so that the next draw shows them.
    void Set(uint16_t count, const uint16_t* from, const uint16_t* to);
    void Apply();
    void Restore();
    uint16_t Count() const { return count_; }

private:
    struct Undo {
        uint16_t* faces = nullptr;  // engine heap
        uint16_t* colours = nullptr;
        uint16_t count = 0;
    };
    CWorldObject* owner_;
    uint16_t count_ = 0;
    uint16_t from_[kNetZevShades] = {};
    uint16_t to_[kNetZevShades] = {};
    Undo undo_[3];
};

class NetZev : public Zev {
public:
    NetZev(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~NetZev() override;

    void Destroy() override;
    void Tick() override;
    int16_t OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                  uint8_t surface) override;
    int16_t CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal,
                        uint16_t colour, uint8_t surface) override;
    int16_t TakeDamage(int16_t damage, int16_t kind, uint32_t source) override;
    // 15: relit in the player's colours.
    void RelightShapes() override;
    // 5: new shapes are relit in the player's colours before they are drawn.
    void BuildShapes(int16_t flag) override;
    void Move() override;
    void AttachNetRecord(NetPlayerRecord* record, uint8_t* incoming) override;
    int32_t MaxStoreCount(int16_t station, int16_t storeType) override;
    void ReleaseStore(int16_t station) override;
    void AfterPhysics() override;
    void ControlledUpdate() override;
    void Rearm() override;
    void DamageRandomSurface() override;
    void Eject() override;
    void PhysicsStep() override;
    void PlayTaunt(int16_t sound) override;
    void SendChatMessage(int16_t number) override;

    // The player's colour set (0..7; any other index is refused).
    void SetPlayerColours(int16_t index);
    // The published engine states of a copy.
    void ApplyEngineStates(const NetZevState& state);
    // The published store counts of a copy; with releases the stores that
    // went are released as weapon copies.
    void ApplyRemoteStores(uint32_t word, bool releases);
    void ReleaseRemoteWeapon(int code);

    // The state word of this tick, as the owner publishes it.
    uint32_t StateWord() const;
    // Whether this machine owns the aircraft (the scenario's locality test).
    bool IsLocal() const;

    ColourSwap colourSwap{this};
    bool ejected = false;
    int16_t playerIndex = 0;
    NetPlayerRecord* netRecord = nullptr;
    // The byte id of the player who hit the local aircraft last (0: none, or
    // no player): the killer its crash and kill records name.
    uint8_t lastAttackerPlayer = 0;
    // The local aircraft had its pilot (a slot) and has reported the death
    // of that pilot while the airframe flew on.
    bool hadPilot = false;
    bool pilotDeathSent = false;

private:
    void RemoteTick(CNetScenario* scenario);
    void LocalTick(CNetScenario* scenario);
    void RemoteGroundStep();
    void RemoteMove();
};

// The aircraft's player's colour set is the debris's too.
class NetZevDebris : public CDebris {
public:
    NetZevDebris(DefinitionNode* definition, int32_t id, const Placement& placement);
    void BuildShapes(int16_t flag) override;
    void RelightShapes() override;

    ColourSwap colourSwap{this};
    int16_t playerIndex = 0;
};

// The run's colour indices of the four camouflage shades and of player set
// k's shades (filled at the run's first NetZev; 0 before).
const uint16_t* NetZevCamouflage();
const uint16_t* NetZevPlayerColours(int set);
// The weapon code of the store being released by a network aircraft this
// moment (kNoWeaponCode when none); a network weapon takes it at launch.
uint16_t NetZevReleaseCode();
// The network aircraft behind an object, or null.
NetZev* AsNetZev(CWorldObject* object);

// A network player's aircraft in that player's colours (nothing for another
// object).
void SetNetPlayerColours(CWorldObject* aircraft, int16_t playerIndex);

} // namespace sim
