// The network games' scenario.  Every machine of a network game runs its own
// engine; what one engine tells the others travels as records in its slot of
// the per-frame network packet, which the program carries (the engine reaches
// it only through "netinfo": SendPacket, ReceivePacket, PacketDone,
// PlayerNumber, LocalPlayerId).
//
// CNetScenario keeps one record per player of the session (at most eight), in
// the order of the latest packet's player ids, feeds the records each packet
// holds into them, predicts every remote player's aircraft placement from a
// ring of time-stamped state records, makes, replaces and removes the remote
// players' aircraft, places the local player's aircraft at a random free start
// point, keeps the machines' world clocks together and carries chat text.
//
// Records of a player's slot (kind byte first, little-endian):
//   0x11 (30) state: tick byte, pitch, heading, roll (u16), x, y, z (i32),
//             state word (u32), 5 control bytes, a spare byte
//   0x12 (4)  damage to the aircraft of a player id (u8 id, u16 damage)
//   0x13, 0x14 (1) counters of the sender's record
//   0x15 (6)  world clock (spare byte, i32 clock): taken when it is later
//   0x16 (2)  the sender's aircraft is killed by a player id
//   0x17 (24) the sender's aircraft crashed: surface material, killer slot id,
//             spare, x, y, z (i32), surface face (u16), normal (3 x i16)
//   0x18..0x25 (2) weapon copy (kind - 0x18) of the sender chases a player id
//   0x26 (42) chat: length byte and 40 bytes of text
//   0x27 (2)  the last request word of the warning sounds
// A record of any other kind, or one cut short by the end of its slot, ends
// the reading of that slot.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/Scenario.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>

namespace sim {

class CEyepoint;
class CMovingObject;

inline constexpr int kNetMaxPlayers = 8;
inline constexpr int kNetObjectSlots = 16;
inline constexpr int kNetHistoryMax = 10;
inline constexpr int kNetStateRecordBytes = 30;
inline constexpr int kNetChatRecordBytes = 42;
inline constexpr int kNetClockRecordBytes = 6;
inline constexpr int kNetMaxStarts = 30;
// The weapon slots a player's weapon copies use (kinds 0x18..0x25).
inline constexpr int kNetWeaponSlots = 14;
// How near a sender's aircraft or one of its weapon copies must be to a
// victim (as this machine sees both) for its damage record to count: the
// reach of the weapons plus what the copies' lag (up to the prediction window
// of 100 ticks at the longest setting, both aircraft near top speed) can put
// between where a copy is shown and where its owner was.
inline constexpr int32_t kNetDamageReach = 60000;
// Who has hit whom since the victim's last credited death: pairs of byte ids.
inline constexpr int kNetHitPairs = kNetMaxPlayers * kNetMaxPlayers;
// The sounds a player may make the others hear: the taunts.
inline constexpr uint8_t kNetTauntFirst = 43;
inline constexpr uint8_t kNetTauntLast = 50;

// Record kinds.
enum NetRecordKind : uint8_t {
    kNetState = 0x11,
    kNetDamage = 0x12,
    kNetCounterA = 0x13,
    kNetCounterB = 0x14,
    kNetClock = 0x15,
    kNetKilled = 0x16,
    kNetCrashed = 0x17,
    kNetWeaponTarget = 0x18,  // .. 0x25, one per object slot
    kNetChat = 0x26,
    kNetWarning = 0x27,
};

struct NetHistoryEntry {
    uint8_t state[kNetStateRecordBytes];  // the received state record, kind byte first
    uint32_t next;
    uint32_t previous;
};

// One player of the session as this engine knows it.  Records are copied
// whole when the player table is rebuilt.
struct NetPlayerRecord {
    uint8_t id;                              // the player's byte id in the packets
    CMovingObject* aircraft;                 // held (one use)
    CWorldObject* objects[kNetObjectSlots];  // the player's weapon copies, held
    uint16_t slotTimers[kNetObjectSlots];
    uint32_t controllerSlotId;               // kept by the remote aircraft across releases
    int32_t historyCount;
    NetHistoryEntry history[kNetHistoryMax];
    int32_t writeIndex;
    int32_t readIndex;
    // What the local player's aircraft writes each tick for the status record
    // (cleared once sent).
    uint32_t outgoingState;
    uint8_t outgoingControls[5];
    uint8_t spare;
    // The first 28 bytes of the history entry in use and its word at 28, as
    // the remote aircraft reads them.
    uint8_t receivedState[kNetStateRecordBytes];
    Placement predicted;
    uint32_t predictedValid;
    int32_t counterA;                        // records of kind 0x13
    int32_t counterB;                        // records of kind 0x14
    uint8_t frameOffset;                     // the sender's tick as estimated here (mod 256)
    uint8_t late;
    int16_t onTime;
    int16_t ticksSinceState;
};

class CNetScenario : public CScenario {
public:
    // The scenario's part, an eyepoint at the identity placement (one user),
    // the palette's colour-match tolerance 10, empty records, the combat
    // options 0 to 7 off, the prediction settings from "siminfo"'s
    // Prediction, ClockFrame and StatusFrame (written into "netinfo").
    CNetScenario();
    ~CNetScenario() override;

    // No objective check in a network game.
    void CheckObjectives() override;
    // The magenta tint outside the playing area, then the base's drawing.
    void DrawBackground(CEngineView* view) override;
    // Sides: enemies when they differ (side 0 too), allies when equal.
    int16_t AreEnemies(uint16_t a, uint16_t b) override;
    int16_t AreAllies(uint16_t a, uint16_t b) override;
    // Stores load on a "NetZev" near any base, low and slow.
    int16_t CanLoadStores(CWorldObject* object) override;
    // The local aircraft and anything not owned by a player record.
    int16_t IsLocalVehicle(const CWorldObject* vehicle) override;
    int16_t IsLocalObject(uint32_t slotId) override;
    // Every kill scores its class's points, no side test, no penalty.
    void ScoreKill(uint32_t slotId, CWorldObject* victim) override;
    // No debug keys in network games.
    int16_t HandleKey(zabi::InputRecord* const* record) override;
    // Packets in, the records, the first aircraft at 3/4 s.
    void TickBefore(uint16_t render) override;
    // Record upkeep and the status record.
    void TickAfter(uint16_t render) override;

    void ResetPlayer(NetPlayerRecord& record, uint8_t id);
    void ReleasePlayer(NetPlayerRecord& record);
    void SyncPlayers(const uint8_t* ids, int32_t count);
    void PlayerTick(NetPlayerRecord& record);
    // A free start point ("start..." definitions more than 10560 from every
    // player); its placement written out, or null (placement untouched).
    DefinitionNode* RandomStart(Placement* out);
    // (Re)makes the local player's aircraft.
    void Respawn();
    void SetPlayerObject(NetPlayerRecord& record, int32_t slot, CWorldObject* object);
    uint8_t PlayerNumberOf(const CWorldObject* aircraft) const;
    CMovingObject* PlayerAircraftOf(uint8_t id) const;
    // Players are known by their byte ids in the records and by the slot ids
    // that their aircraft's weapons and hits carry here: the local player's
    // own id, a remote player's the id of its aircraft's pilot slot on this
    // machine.  The byte id of the player whose slot id that is (0 for any
    // other source), and the slot id of a player's byte id (0 unknown).
    uint8_t PlayerByteOfSource(uint32_t source) const;
    uint32_t SourceOfPlayer(uint8_t id) const;
    // The byte id of the local player.
    uint8_t LocalByte() const;

    // One received state record (30 bytes, kind first) into the record.
    void ReceiveState(NetPlayerRecord& record, const uint8_t* state);
    // The records of one player's slot.
    void ReadSlot(NetPlayerRecord& sender, const uint8_t* records, int32_t length);
    // The record of a byte id in use, or null.
    NetPlayerRecord* RecordOf(uint8_t id);

    // Fields, in order.
    NetPlayerRecord players[kNetMaxPlayers]{};
    int32_t playerCount = 0;
    int32_t ticksWithoutPacket = 0;
    uint16_t clockCheck = 0;
    uint16_t statusCount = 0;
    CMovingObject* localAircraft = nullptr;

    // Settings fixed at construction.
    int32_t historyLength = kNetHistoryMax;
    int32_t predictionWindow = 20;
    int32_t lateLimit = 30;
    int32_t clockInterval = 40;
    int32_t statusInterval = 5;
    CEyepoint* eyepoint = nullptr;
    // Set while a damage record from another machine is applied: the damage
    // that player's machine found its weapons did here.
    bool applyingMessageDamage = false;
    // Records dropped for a field out of range or a slot cut short.
    uint32_t badRecords = 0;
    // Well-formed records that claim what their sender could not have done
    // (damage out of reach, to a dead aircraft or without the sender's
    // aircraft here; a kill credited to a player who never hit the victim):
    // dropped, or for a death record its credit dropped.
    uint32_t refusedRecords = 0;

    // A player's damage on another's aircraft, as this machine has seen or
    // sent it; a death record may credit the killer once for it.
    void NoteHit(uint8_t killer, uint8_t victim);
    // The killer byte a death record of `victim` may credit: the named one
    // when it hit the victim (the hit is used up), else 0 (and counted).
    uint8_t CreditedKiller(uint8_t killer, uint8_t victim);
    // Whether the sender's aircraft (alive, here) or one of its weapon
    // copies lies within reach of the victim's aircraft.
    bool CouldHit(const NetPlayerRecord& sender, const CWorldObject* victim) const;

private:
    // Whether a player byte of a record names nobody (0) or a player of the
    // session.
    bool PlayerOrNone(uint8_t id);
    void ReadPacket(const uint8_t* packet);
    void SendChat();
    void CheckClock(const uint8_t* packet);
    void MakeRemoteAircraft(NetPlayerRecord& record);
    void SendStatus();
    bool attachedThisTick_ = false;
    uint8_t hits_[kNetHitPairs][2] = {};
    int32_t hitCount_ = 0;
};

} // namespace sim
