/*
 * Runs a network game: it reads the packets the host hands over, flies a copy of each remote
 * player's aircraft and sends the local aircraft's state. TickBefore drains the packets into the
 * players' history rings, lets PlayerTick turn each ring into a predicted placement and respawns
 * the local aircraft at a set tick. TickAfter lets go of what died, binds the local aircraft to
 * its record and sends the status. Records hold a use on their aircraft and weapon copies, so a
 * pointer is cleared together with its DropUse. Kills reported by others are credited only against
 * hits noted earlier.
 */
#include "engine/core/NetScenario.h"

#include "abi/Blocks.h"
#include "abi/SimInfo.h"
#include "engine/core/BlastLinks.h"
#include "engine/core/ObjectLinks.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Heap.h"
#include "engine/core/LibraryImage.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Trace.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/Eyepoint.h"

#include <climits>
#include <cstring>

namespace sim {

namespace {

// Five ticks before the respawn (their frames draw nothing yet) the heap's
// top is readied, changing nothing the respawn frame computes: the objects,
// shape instances, nodes and pairs that frame makes take fresh pages of the
// C library's heap, one page fault each.  Blocks below the threshold for
// blocks mapped on their own are written and freed behind one more block
// kept until the run ends, so that they stay one free stretch the frame's
// requests are served from.
constexpr uint32_t kHeapTicksAhead = 5;
constexpr int kRespawnHeapBlocks = 8;

// The four ticks after that read the engine's loaded image, a quarter each
// (LibraryImage.h): the respawn frame runs much of the engine's code for the
// first time in the run (the aircraft and its panel made, the tiles
// spawned, relit and drawn, the first full picture), which would otherwise
// come from memory a line at a time.
constexpr uint32_t kImageTicksAhead = 4;

CHeapFence gRespawnHeapFence;
CRunReset gRespawnHeapFenceReset([] { gRespawnHeapFence.Free(); });

// Null until the host has given its block, so callers test it. The same holds for NetBlock, whose
// function pointers are tested one by one as well.
zabi::SimInfo* SimBlock() {
    return gEngine.blocks.simInfo;
}

uint32_t OptionBits() {
    const zabi::SimInfo* sim = SimBlock();
    return sim ? sim->optionBits : 0;
}

// The class atom of the object's definition (0 without one).
uint16_t DefinitionClass(const CWorldObject* object) {
    // A definition with no properties has no class atom to read and also answers 0.
    const DefinitionNode* d = object ? object->Definition() : nullptr;
    return d && !d->properties.Empty() ? d->ClassAtom() : uint16_t{0};
}

zabi::NetInfo* NetBlock() {
    return gEngine.blocks.netInfo;
}

// The full 32-bit id. Packets and player records carry only its low byte, so comparisons with a
// record's id need the cast or LocalByte.
uint32_t LocalId() {
    const zabi::NetInfo* net = NetBlock();
    return net && net->LocalPlayerId ? net->LocalPlayerId() : 0;
}

int16_t PlayerNumber(uint8_t id) {
    const zabi::NetInfo* net = NetBlock();
    return net && net->PlayerNumber ? static_cast<int16_t>(net->PlayerNumber(id)) : int16_t{0};
}

void Send(int32_t length, const void* data) {
    const zabi::NetInfo* net = NetBlock();
    if (net && net->SendPacket)
        net->SendPacket(length, data, 1);
}

// Packet numbers are low byte first: 0x34, 0x12 reads as 0x1234. Going byte by byte makes
// alignment and the machine's byte order irrelevant.
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened to unsigned first, so that a top byte of 0x80 or more is not shifted into
// the sign of an int.
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void Write16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Write32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool Alive(const CWorldObject* o) {
    return o && !o->IsDead();
}

// The size of a record of that kind (kind byte included); 0 for a kind that
// ends the slot.
int32_t RecordSize(uint8_t kind) {
    switch (kind) {
    case kNetState: return kNetStateRecordBytes;
    case kNetDamage: return 4;
    case kNetCounterA:
    case kNetCounterB: return 1;
    case kNetClock: return kNetClockRecordBytes;
    case kNetKilled: return 2;
    case kNetCrashed: return 24;
    case kNetChat: return kNetChatRecordBytes;
    case kNetWarning: return 2;
    // A weapon target's kind byte carries the object slot as its offset from kNetWeaponTarget, so
    // a whole run of kinds shares the size 2.
    default: return kind >= kNetWeaponTarget && kind < kNetWeaponTarget + kNetObjectSlots ? 2 : 0;
    }
}

// Whether the state record's fields lie in their ranges: the state word has
// only the bits an aircraft publishes, the commands lie in -127..127 and the
// engine flags have no bit beyond the engine states.
bool ValidState(const uint8_t* state) {
    constexpr uint32_t kUnusedBits = 0x0000880C;
    if (Read32(state + 20) & kUnusedBits)
        return false;
    // The commands are symmetric, so -128 is the one signed byte that lies outside their range.
    const auto throttle = static_cast<int8_t>(state[24]);
    const auto aileron = static_cast<int8_t>(state[27]);
    const auto elevator = static_cast<int8_t>(state[28]);
    if (throttle == -128 || aileron == -128 || elevator == -128)
        return false;
    return (state[25] & 0x80) == 0 && (state[26] & 0x80) == 0;
}

// The placement of a state record: the angles into a matrix, the position.
void PlacementOfState(const uint8_t* state, Placement* out) {
    *out = kIdentityPlacement;
    MatrixFromAngles(static_cast<BinaryAngle>(Read16(state + 2)), static_cast<BinaryAngle>(Read16(state + 4)),
                     static_cast<BinaryAngle>(Read16(state + 6)), &out->matrix);
    out->position = {static_cast<int32_t>(Read32(state + 8)), static_cast<int32_t>(Read32(state + 12)),
                     static_cast<int32_t>(Read32(state + 16))};
}

// The position of a state record.
WorldPoint PositionOfState(const uint8_t* state) {
    return {static_cast<int32_t>(Read32(state + 8)), static_cast<int32_t>(Read32(state + 12)),
            static_cast<int32_t>(Read32(state + 16))};
}

// Every live aircraft of the world, through the object table.
template <class F>
void ForEachAircraft(F&& f) {
    CWorld* world = TheWorld();
    if (!world)
        return;
    // Follows the hash chains of the object table. The next link is read after f returns, so f
    // must not take the object out of its chain.
    for (int b = 0; b < CWorld::kBuckets; ++b)
        for (CDistance* d = world->Bucket(b); d; d = d->hashLink)
            if (auto* o = dynamic_cast<CWorldObject*>(d); o && !o->IsDead() && AircraftLinks() && AircraftLinks()->IsAircraft(o))
                f(o);
}

// The same index in found and placements belongs to one start; count is the number filled so far.
struct StartSearch {
    DefinitionNode* found[kNetMaxStarts];
    Placement placements[kNetMaxStarts];
    int32_t count;
    uint16_t prefixAtomsChecked;
};

// Collects definitions whose name begins with "start", such as "start" or "start2". It answers 0
// in each case, also when the table is full and further nodes are just passed over.
int32_t CollectStart(WorldNode* node, int32_t, WalkContext* context, void* user) {
    auto* search = static_cast<StartSearch*>(user);
    DefinitionNode* d = node->AsDefinition();
    CWorld* world = TheWorld();
    if (!d || !world || search->count >= kNetMaxStarts)
        return 0;
    const char* name = world->AtomText(d->name);
    if (!name || std::strncmp(name, "start", 5) != 0)
        return 0;
    search->found[search->count] = d;
    context->GetPlacement(&search->placements[search->count]);
    ++search->count;
    return 0;
}

} // namespace

CNetScenario::CNetScenario() {
    eyepoint = new CEyepoint(&kIdentityPlacement);
    if (eyepoint)
        eyepoint->AddUser();
    Palettes().matchTolerance = 10;
    for (NetPlayerRecord& r : players)
        r = NetPlayerRecord{};
    if (zabi::SimInfo* sim = SimBlock()) {
        // Unlimited rounds, easy hits, indestructibility, stores anywhere,
        // mid-air collisions, sun blinding, blackouts and no wind: all off.
        sim->optionBits &= ~0xFFu;
        const int32_t f = TicksPerSecond();
        // The host's setting trades delay against tolerance. With 20 ticks per second, setting 3
        // gives a window of 60 ticks and a limit of 60, and the default a window of 20 and a limit
        // of 30.
        switch (sim->prediction) {
        case 2: predictionWindow = 40; lateLimit = 2 * f; break;
        case 3: predictionWindow = 60; lateLimit = 3 * f; break;
        case 4: predictionWindow = 80; lateLimit = 4 * f; break;
        case 5: predictionWindow = 100; lateLimit = 5 * f; break;
        default: predictionWindow = 20; lateLimit = 3 * f / 2; break;
        }
        // A zero or negative interval from the host would never be reached by the counters, so a
        // default takes its place.
        clockInterval = sim->clockFrame > 0 ? sim->clockFrame : 40;
        statusInterval = sim->statusFrame > 0 ? sim->statusFrame : 5;
    } else {
        lateLimit = 3 * TicksPerSecond() / 2;
    }
    // Has to be set before ResetPlayer links a history ring, which takes its remainders by this
    // length.
    historyLength = kNetHistoryMax;
    if (zabi::NetInfo* net = NetBlock()) {
        net->historyLength = static_cast<uint32_t>(historyLength);
        net->predictionWindow = static_cast<uint32_t>(predictionWindow);
    }
}

// The local aircraft may be held twice, here and by its own player record. Each holder took its
// own use, so both are dropped.
CNetScenario::~CNetScenario() {
    if (localAircraft)
        DropUse(localAircraft);
    for (int i = 0; i < playerCount; ++i) {
        NetPlayerRecord& r = players[i];
        if (r.aircraft)
            DropUse(r.aircraft);
        for (CWorldObject*& o : r.objects)
            if (o) {
                DropUse(o);
                o = nullptr;
            }
    }
}

void CNetScenario::CheckObjectives() {}

void CNetScenario::DrawBackground(CEngineView* view) {
    Placement eye{};
    GetViewPlacement(&eye);
    // Set before the base draws, so that the background gets the tint while the eye is outside and
    // loses it once the eye is back in.
    SetTintOverride(DistanceOutside(eye.position) > 0 ? 100 : 0);
    CScenario::DrawBackground(view);
}

// Sides stand for single players here: Respawn gives the local aircraft side 1, and
// MakeRemoteAircraft looks for a free one from 2 up.
int16_t CNetScenario::AreEnemies(uint16_t a, uint16_t b) {
    return a != b ? 1 : 0;
}

int16_t CNetScenario::AreAllies(uint16_t a, uint16_t b) {
    return a == b ? 1 : 0;
}

// The class test holds even with the stores-anywhere option. Without that option the aircraft must
// also be no higher than 250, slow enough and within 15000 of a base.
int16_t CNetScenario::CanLoadStores(CWorldObject* object) {
    auto* moving = MovingOf(object);
    if (!moving || DefinitionClass(object) != Keywords().NetZev)
        return 0;
    if (OptionBits() & zabi::kSimOptStoresAnywhere)
        return 1;
    if (moving->Height() > 250 || !SlowEnoughToLoad(moving))
        return 0;
    return BaseLinks() && BaseLinks()->FindNearestBase(object->placement.position, 15000) ? 1 : 0;
}

int16_t CNetScenario::IsLocalVehicle(const CWorldObject* vehicle) {
    if (!vehicle)
        return 0;
    // Tested before the table, because the local aircraft stands in its own player's record too
    // and would be taken for a remote one there.
    if (vehicle == localAircraft)
        return 1;
    for (int i = 0; i < playerCount; ++i)
        if (players[i].aircraft == vehicle)
            return 0;
    return 1;
}

// An id that no player's record names as its controller slot counts as local; 0 stands for no slot
// and does not.
int16_t CNetScenario::IsLocalObject(uint32_t slotId) {
    if (slotId == 0)
        return 0;
    if (slotId == LocalId())
        return 1;
    for (int i = 0; i < playerCount; ++i)
        if (players[i].controllerSlotId == slotId)
            return 0;
    return 1;
}

// Reports to the host only; without its block or its OnScore the score is lost. A null victim is
// reported as class 0.
void CNetScenario::ScoreKill(uint32_t slotId, CWorldObject* victim) {
    const uint16_t victimClass = victim ? victim->Class() : uint16_t{0};
    const zabi::SimInfo* sim = SimBlock();
    if (sim && sim->OnScore)
        sim->OnScore(slotId, KillPoints(victimClass), victimClass);
}

int16_t CNetScenario::HandleKey(zabi::InputRecord* const*) {
    return 0;
}

// The pointer leads into the players table and holds until SyncPlayers rebuilds it, after which
// the entry may belong to someone else.
NetPlayerRecord* CNetScenario::RecordOf(uint8_t id) {
    for (int i = 0; i < playerCount; ++i)
        if (players[i].id == id)
            return &players[i];
    return nullptr;
}

// Clears the aircraft pointer without dropping its use, so a caller that holds an aircraft has to
// drop it first, as ReleasePlayer does.
void CNetScenario::ResetPlayer(NetPlayerRecord& r, uint8_t id) {
    r.id = id;
    r.aircraft = nullptr;
    r.onTime = 0;
    r.historyCount = 0;
    r.late = 0;
    r.predictedValid = 0;
    r.counterA = 0;
    r.counterB = 0;
    // Links the history into a ring: with a length of 4, entry 3 is followed by 0, and entry 0 is
    // preceded by 3.
    for (int k = 0; k < historyLength; ++k) {
        r.history[k].next = static_cast<uint32_t>((k + 1) % historyLength);
        r.history[k].previous = static_cast<uint32_t>((k - 1 + historyLength) % historyLength);
    }
    r.writeIndex = 0;
    r.readIndex = 0;
    for (int s = 0; s < kNetObjectSlots; ++s) {
        // Weapon copies end with their player: a live one is destroyed before its use is dropped.
        if (CWorldObject* o = r.objects[s]) {
            if (!o->IsDead())
                o->Destroy();
            DropUse(o);
            r.objects[s] = nullptr;
        }
        r.slotTimers[s] = 0;
    }
    r.controllerSlotId = 0;
}

// Takes the player's copy out of the game while the player stays in the table. The emptied history
// means that a new copy appears only once the ring has filled again.
void CNetScenario::ReleasePlayer(NetPlayerRecord& r) {
    if (CMovingObject* aircraft = r.aircraft) {
        if (!aircraft->IsDead()) {
            // Unbound before it is killed, so that the dying copy no longer reaches the record.
            aircraft->AttachNetRecord(nullptr, nullptr);
            aircraft->KillQuiet();
        }
        DropUse(aircraft);
    }
    // Kept across the reset: the player is still in the game, and credit for damage and kills is
    // looked up by this id.
    const uint32_t controller = r.controllerSlotId;
    ResetPlayer(r, r.id);
    r.controllerSlotId = controller;
}

// Rebuilds the table in the packet's order. A player already known keeps the record with its
// history and aircraft, a new id gets an empty one, and whoever is not listed is let go.
void CNetScenario::SyncPlayers(const uint8_t* ids, int32_t count) {
    if (count < 0 || count > kNetMaxPlayers)
        return;
    NetPlayerRecord table[kNetMaxPlayers]{};
    bool kept[kNetMaxPlayers] = {};
    for (int32_t n = 0; n < count; ++n) {
        int32_t old = -1;
        // The kept mark lets an old record be taken once. An id listed twice gets a fresh record
        // the second time, so two entries never share the uses of one old record.
        for (int32_t i = 0; i < playerCount; ++i)
            if (!kept[i] && players[i].id == ids[n]) {
                old = i;
                break;
            }
        if (old >= 0) {
            table[n] = players[old];
            kept[old] = true;
        } else {
            table[n] = NetPlayerRecord{};
            ResetPlayer(table[n], ids[n]);
        }
    }
    for (int32_t i = 0; i < playerCount; ++i)
        if (!kept[i]) {
            // A remote copy is killed with its record. The local aircraft goes on flying, so only
            // the record's use of it is dropped.
            if (players[i].aircraft && players[i].aircraft != localAircraft)
                ReleasePlayer(players[i]);
            else if (players[i].aircraft)
                DropUse(players[i].aircraft);
            // After ReleasePlayer the slots are already empty; this is for records that did not go
            // through it.
            for (CWorldObject*& o : players[i].objects)
                if (o) {
                    DropUse(o);
                    o = nullptr;
                }
        }
    for (int32_t n = 0; n < kNetMaxPlayers; ++n)
        players[n] = n < count ? table[n] : NetPlayerRecord{};
    playerCount = count;
    // Hits of or on a player who left credit nothing any more.
    for (int32_t i = hitCount_ - 1; i >= 0; --i)
        if (!RecordOf(hits_[i][0]) || !RecordOf(hits_[i][1])) {
            std::memmove(hits_[i], hits_[i + 1], sizeof hits_[0] * static_cast<size_t>(hitCount_ - i - 1));
            --hitCount_;
        }
    // The records were copied to other places in the table, so each aircraft is bound again to the
    // entry that is now its own.
    for (int32_t n = 0; n < count; ++n)
        if (players[n].aircraft)
            players[n].aircraft->AttachNetRecord(&players[n], nullptr);
}

// TickBefore calls this for each packet it receives, so a line waits while no packets come. The
// flag is cleared even for an empty line, and a line goes out once.
void CNetScenario::SendChat() {
    zabi::SimInfo* sim = SimBlock();
    if (!sim || !sim->chatSendFlag)
        return;
    if (sim->chatLength != 0) {
        uint8_t record[kNetChatRecordBytes] = {};
        record[0] = kNetChat;
        // The record has a fixed size and starts zeroed; a line longer than kChatMax is cut so
        // that it fits behind the two leading bytes.
        const uint8_t length = sim->chatLength > zabi::kChatMax ? uint8_t{zabi::kChatMax} : sim->chatLength;
        record[1] = length;
        std::memcpy(record + 2, sim->chatText, length);
        Send(kNetChatRecordBytes, record);
    }
    sim->chatSendFlag = 0;
}

// Compares the clocks on one packet in clockInterval: with 40, the counter climbs from 1 to 40
// over 39 packets and the next one is compared.
void CNetScenario::CheckClock(const uint8_t* packet) {
    if (clockCheck != clockInterval) {
        ++clockCheck;
        return;
    }
    // The clock sits in the upper three bytes, and the low byte is shifted out: 07 10 27 00 gives
    // 0x2710 = 10000. The sign is dropped afterwards.
    const int32_t stamp = static_cast<int32_t>(Read32(packet)) >> 8;
    const int32_t t = stamp < 0 ? -stamp : stamp;
    const int32_t local = Clock();
    // Clocks only move forward, towards the one furthest ahead. At a local 1000, a packet's 1100
    // sets the clock, 850 makes this machine send its own so that the other catches up, and 900
    // lies within the tolerance of 120.
    if (local < t) {
        SetClock(t);
    } else if (local - t > 120) {
        uint8_t record[kNetClockRecordBytes] = {kNetClock, 0};
        Write32(record + 2, static_cast<uint32_t>(local));
        Send(kNetClockRecordBytes, record);
    }
    clockCheck = 1;
}

void CNetScenario::ReadPacket(const uint8_t* packet) {
    // The packet starts with four clock bytes and a 16-bit count, followed by one id byte per
    // player and then the slots in the order of the ids.
    const int32_t count = static_cast<int16_t>(Read16(packet + 4));
    const uint8_t* ids = packet + 6;
    if (count < 0 || count > kNetMaxPlayers) {
        ++badRecords;
        return;  // a packet listing more than eight players is ignored
    }
    // The order counts too: the same players listed differently are synced again, which keeps the
    // table in the packet's order.
    bool same = count == playerCount;
    for (int32_t i = 0; same && i < count; ++i)
        same = players[i].id == ids[i];
    if (!same)
        SyncPlayers(ids, count);
    // The slots: a length byte L and L - 1 bytes of records each, all within
    // the packet's 72 slot bytes.
    const uint8_t local = static_cast<uint8_t>(LocalId());
    const uint8_t* slot = packet + 6 + count;
    const uint8_t* end = slot + 72;
    for (int32_t i = 0; i < count && slot < end; ++i) {
        const int32_t length = slot[0];
        // A length of 0 would never advance, and a longer slot than the rest would read beyond the
        // end. As the next slot cannot be found either, the remaining ones are given up.
        if (length == 0 || slot + length > end) {
            ++badRecords;
            break;
        }
        // This machine's own records come back in the packet; they are stepped over, not applied.
        if (ids[i] != local)
            if (NetPlayerRecord* sender = RecordOf(ids[i]))
                ReadSlot(*sender, slot + 1, length - 1);
        slot += length;
    }
}

// Id 0 stands for nobody, as in a crash without a killer, and is valid wherever a record may name
// a player.
bool CNetScenario::PlayerOrNone(uint8_t id) {
    return id == 0 || RecordOf(id) != nullptr;
}

// Every field of a record is checked before it is used; a record that fails
// is dropped and counted, and the reading goes on with the next.
void CNetScenario::ReadSlot(NetPlayerRecord& r, const uint8_t* p, int32_t length) {
    const uint8_t* end = p + length;
    while (p < end) {
        const uint8_t kind = p[0];
        const int32_t size = RecordSize(kind);
        // Without a known size the next record cannot be found, so the rest of the slot is
        // dropped. A record that merely fails its field checks costs only itself, because p still
        // moves on by its size.
        if (size == 0 || end - p < size) {
            ++badRecords;
            return;
        }
        switch (kind) {
        case kNetState:
            if (!ValidState(p)) {
                ++badRecords;
                break;
            }
            ReceiveState(r, p);
            break;
        case kNetDamage: {
            // Damage the sender's weapons did to a player's aircraft: applied
            // by the machine that owns it, credited to the sender, and only
            // what the sender could have done: its aircraft is here, it or a
            // weapon copy of it is within reach of the victim, the victim is
            // alive and not the sender.
            const uint8_t victim = p[1];
            // Read as signed, so 0x8000 and above come out negative and are rejected with 0.
            const auto damage = static_cast<int16_t>(Read16(p + 2));
            if (!RecordOf(victim) || damage <= 0) {
                ++badRecords;
                break;
            }
            CMovingObject* target = PlayerAircraftOf(victim);
            // Malformed records count as bad; these are well formed but claim something the sender
            // could not have done, and count as refused.
            if (!target || victim == r.id || !CouldHit(r, target)) {
                ++refusedRecords;
                break;
            }
            // Noted on machines that do not own the victim as well, because each checks later kill
            // reports against its own list.
            NoteHit(r.id, victim);
            if (victim != LocalByte())
                break;
            // A sender whose controller id is not known yet still does damage, under a source that
            // PlayerByteOfSource maps to no player.
            const uint32_t source = r.controllerSlotId != 0 ? r.controllerSlotId : UINT32_MAX;
            // Set just around the call, so that code reached from TakeDamage can tell damage from
            // a message from damage done here.
            applyingMessageDamage = true;
            target->TakeDamage(damage, 0, source);
            applyingMessageDamage = false;
            break;
        }
        case kNetCounterA:
            ++r.counterA;
            break;
        case kNetCounterB:
            ++r.counterB;
            break;
        case kNetClock: {
            const int32_t clock = static_cast<int32_t>(Read32(p + 2));
            // An older clock is ignored, so records arriving out of order cannot turn the time
            // back.
            if (clock > Clock())
                SetClock(clock);
            break;
        }
        case kNetKilled:
            if (!PlayerOrNone(p[1])) {
                ++badRecords;
                break;
            }
            // The base object's damage rule: the copy itself refuses damage.
            // The sender's own aircraft is the sender's to report; the
            // credit only goes to a player who hit it.
            if (Alive(r.aircraft))
                r.aircraft->CWorldObject::TakeDamage(32767, 0, SourceOfPlayer(CreditedKiller(p[1], r.id)));
            break;
        case kNetCrashed: {
            // The crash record holds the surface in byte 1, the killer in byte 2, the position
            // from byte 4, the face colour at 16 and the normal from 18. The colour is checked
            // against the world's index space before it is used.
            const uint16_t face = Read16(p + 16);
            CWorld* world = TheWorld();
            if (!PlayerOrNone(p[2]) || (p[1] & 0xF0) != 0 || (world && face >= world->Colours().IndexSpaceSize())) {
                ++badRecords;
                break;
            }
            if (Alive(r.aircraft)) {
                CMovingObject* aircraft = r.aircraft;
                const WorldPoint at{static_cast<int32_t>(Read32(p + 4)), static_cast<int32_t>(Read32(p + 8)),
                                    static_cast<int32_t>(Read32(p + 12))};
                const ShortVector normal{static_cast<int16_t>(Read16(p + 18)), static_cast<int16_t>(Read16(p + 20)),
                                         static_cast<int16_t>(Read16(p + 22))};
                const int32_t radius = aircraft->boundingRadius;
                // The same formula as CMovingObject::CollideWith, computed in 64 bits and capped:
                // a radius of 130 gives 13, while 6530 would give 32800 and becomes 32767.
                const int64_t charge = int64_t{radius} * radius * 4 / 5200;
                // Credited while the copy is still alive, as Destroy follows. CreditedKiller uses
                // up the noted hit, so it runs only when there is a copy to kill.
                CreditKill(SourceOfPlayer(CreditedKiller(p[2], r.id)), aircraft);
                aircraft->Destroy();
                if (CBlastLinks* blasts = BlastLinks())
                    blasts->DetonateOnSurface(&at, &normal, face, p[1],
                                              static_cast<int16_t>(charge > 32767 ? 32767 : charge), 1, nullptr, 0);
            }
            break;
        }
        case kNetChat: {
            // The length comes from the sender and may exceed the text field, so it is cut before
            // the host reads that many characters.
            const uint8_t textLength = p[1] > zabi::kChatMax ? uint8_t{zabi::kChatMax} : p[1];
            const zabi::SimInfo* sim = SimBlock();
            if (sim && sim->ShowChatLine)
                sim->ShowChatLine(reinterpret_cast<const char*>(p + 2), textLength);
            break;
        }
        case kNetWarning:
            // Only a taunt: any other sound number could start a looping
            // warning on this machine.
            if (p[1] < kNetTauntFirst || p[1] > kNetTauntLast) {
                ++badRecords;
                break;
            }
            WarningSounds().exclusiveSound = p[1];
            break;
        default: {
            // A weapon copy of the sender chases a player's aircraft.
            const int slot = kind - kNetWeaponTarget;
            // RecordSize accepts a kind for each object slot, but only the weapon slots can have a
            // target. The others are skipped at their proper size and counted as bad.
            if (slot >= kNetWeaponSlots || !PlayerOrNone(p[1])) {
                ++badRecords;
                break;
            }
            if (Alive(r.objects[slot]))
                if (CWeaponLinks* links = WeaponLinks())
                    links->SetWeaponTarget(r.objects[slot], p[1] ? PlayerAircraftOf(p[1]) : nullptr);
            r.slotTimers[slot] = 3;
            break;
        }
        }
        p += size;
    }
}

// Adds a state to the player's ring; when the ring is full, the oldest entry gives up its place.
// No copy of the aircraft is made or replaced until the ring has filled.
void CNetScenario::ReceiveState(NetPlayerRecord& r, const uint8_t* state) {
    r.ticksSinceState = 0;
    if (r.historyCount >= historyLength) {
        r.readIndex = static_cast<int32_t>(r.history[r.readIndex].next);
        --r.historyCount;
    }
    std::memcpy(r.history[r.writeIndex].state, state, kNetStateRecordBytes);
    r.writeIndex = static_cast<int32_t>(r.history[r.writeIndex].next);
    ++r.historyCount;
    if (r.historyCount < historyLength)
        return;
    // Releasing empties the ring, so the next copy comes only after another full history of
    // states.
    if (r.aircraft && r.aircraft->IsDead()) {
        ReleasePlayer(r);
        return;
    }
    // The first placement comes from PlayerTick, so the copy waits until one has been worked out.
    if (!r.aircraft && r.predictedValid)
        MakeRemoteAircraft(r);
}

void CNetScenario::MakeRemoteAircraft(NetPlayerRecord& r) {
    CWorldObject* made = CreatePlayerAircraft(r.predicted, PlayerNumber(r.id));
    auto* aircraft = MovingOf(made);
    if (!aircraft)
        return;
    // The lowest side from 2 to 15 that no aircraft uses (sides 0 and 1
    // count as used); with none free the side stays.
    bool used[16] = {true, true};
    ForEachAircraft([&](CWorldObject* o) { used[o->Side()] = true; });
    for (uint32_t side = 2; side < 16; ++side)
        if (!used[side]) {
            aircraft->SetSide(side);
            break;
        }
    // The use belongs to the record and is dropped in ReleasePlayer. The copy is also given
    // receivedState, the buffer PlayerTick refills with the state it flies by.
    AddUse(aircraft);
    r.aircraft = aircraft;
    aircraft->AttachNetRecord(&r, r.receivedState);
}

// Works out where the sender's aircraft is now: it lines up the estimated sender clock with the
// stamps in the ring, picks two states around or before that time and blends the result into the
// last prediction.
void CNetScenario::PlayerTick(NetPlayerRecord& r) {
    ++r.ticksSinceState;
    // Remembered before the flag is cleared, because the blend at the end needs to know whether
    // there was a prediction in the last tick. An early return leaves none.
    const bool wasValid = r.predictedValid != 0;
    r.predictedValid = 0;
    // The sender's clock as estimated here runs with this machine's while the
    // records come late, and at three quarters of it once they come on time:
    // the copy then falls back gradually until its newest records lie the
    // prediction window ahead (and interpolates between them), instead of
    // standing still until they do.
    if (r.late || (tick & 3) != 0)
        ++r.frameOffset;
    if (r.historyCount <= 0)
        return;

    int8_t age[kNetHistoryMax] = {};
    int8_t least = 0, most = 0;
    int32_t newest = -1;
    bool aligned = false;
    // Each pass measures the ages and, if they do not fit, shifts the estimated clock and measures
    // again. The number of passes is bounded, as a ring with widely scattered stamps may never
    // fit.
    for (int pass = 0; pass < 20; ++pass) {
        newest = -1;
        least = most = 0;
        for (int32_t n = 0, k = r.readIndex; n < r.historyCount; ++n, k = static_cast<int32_t>(r.history[k].next)) {
            // Both clocks are single bytes that wrap, and the signed difference survives the wrap:
            // an offset of 2 and a stamp of 254 give an age of 4. Positive ages lie in the past,
            // negative ones ahead.
            age[k] = static_cast<int8_t>(r.frameOffset - r.history[k].state[1]);
            if (newest < 0 || age[k] < least) {
                least = age[k];
                newest = k;
            }
            if (n == 0 || age[k] > most)
                most = age[k];
        }
        // Nothing has come from this player for too long, so its copy goes instead of being
        // extrapolated further.
        if (r.ticksSinceState > lateLimit) {
            ReleasePlayer(r);
            return;
        }
        if (pass == 19)
            return;  // no alignment found this tick
        // Fits when at least one state is past and none lies further ahead than the window. With a
        // window of 20, a least age of -30 moves the offset on by 10; if all lie ahead, the offset
        // moves until the oldest has age 0.
        if (most >= 0 && least >= -predictionWindow) {
            aligned = true;
            break;
        }
        r.late = 1;
        if (most < 0)
            r.frameOffset = static_cast<uint8_t>(r.frameOffset - most);
        else
            r.frameOffset = static_cast<uint8_t>(r.frameOffset - (predictionWindow + least));
    }
    if (!aligned)
        return;

    int32_t a = -1, b = -1;
    if (least >= 0) {
        // Every entry lies in the past: extrapolate from the last two.
        if (++r.onTime > lateLimit)
            r.late = 0;
        b = newest;
        // Relies on ring order being sending order, so that the entry before the newest is the
        // earlier state. With a single state both ends are the same, and the pose stands still.
        a = static_cast<int32_t>(r.history[newest].previous);
        if (r.historyCount < 2)
            a = newest;
        std::memcpy(r.receivedState, r.history[b].state, kNetStateRecordBytes);
    } else {
        // Some lie ahead: interpolate between the youngest past one and the next.
        if (r.onTime != 0)
            --r.onTime;
        // Finds the past state closest to now, the one with the smallest age that is not negative.
        for (int32_t n = 0, k = r.readIndex; n < r.historyCount; ++n, k = static_cast<int32_t>(r.history[k].next))
            if (age[k] >= 0 && (a < 0 || age[k] < age[a]))
                a = k;
        if (a < 0)
            a = newest;
        b = static_cast<int32_t>(r.history[a].next);
        // writeIndex is one beyond the last stored state, also in a full ring, so there is nothing
        // to interpolate towards and a serves as both ends.
        if (b == r.writeIndex)
            b = a;
        std::memcpy(r.receivedState, r.history[a].state, kNetStateRecordBytes);
    }
    Placement pa, pb, result;
    PlacementOfState(r.history[a].state, &pa);
    PlacementOfState(r.history[b].state, &pb);
    int16_t fraction = 0;
    // The part of the way from a to b in 256ths. Ages 3 and -2 give 153, between the two; ages 9
    // and 4 give 460, beyond b. Equal ages would divide by zero and keep 0.
    if (age[a] != age[b])
        fraction = static_cast<int16_t>(age[a] * 256 / (age[a] - age[b]));
    // The host's interpolation value is borrowed for the call and put back right after, so that
    // nothing else works with this player's fraction.
    zabi::SimInfo* sim = SimBlock();
    const int16_t hostFraction = sim ? sim->interpolation : int16_t{256};
    if (sim)
        sim->interpolation = fraction;
    InterpolatePlacement(&pa, &pb, &result, fraction);
    if (sim)
        sim->interpolation = hostFraction;
    if (wasValid) {
        Placement blended;
        // Goes a quarter (64 of 256) of the way to the new result, so a correction is spread over
        // several ticks: from 100 towards 200, the first step reaches 125.
        InterpolatePlacement(&r.predicted, &result, &blended, 64);
        r.predicted = blended;
    } else {
        r.predicted = result;
    }
    r.predictedValid = 1;
}

void CNetScenario::TickBefore(uint16_t) {
    const zabi::NetInfo* net = NetBlock();
    const uint8_t* packet = net && net->ReceivePacket ? net->ReceivePacket() : nullptr;
    if (!packet) {
        // Silence from the whole network is handled here, apart from the limit each player has in
        // PlayerTick. The local aircraft flies on.
        if (++ticksWithoutPacket >= lateLimit) {
            for (int i = 0; i < playerCount; ++i)
                if (players[i].aircraft != localAircraft)
                    ReleasePlayer(players[i]);
            ticksWithoutPacket = 0;
        }
    }
    // Takes all waiting packets in one tick. A packet is handed back with PacketDone before the
    // next is asked for, and is not read after that.
    while (packet) {
        ticksWithoutPacket = 0;
        SendChat();
        CheckClock(packet);
        ReadPacket(packet);
        if (net->PacketDone)
            net->PacketDone(packet);
        packet = net->ReceivePacket();
    }
    for (int i = 0; i < playerCount; ++i)
        PlayerTick(players[i]);
    // With 20 ticks per second the respawn comes at tick 15: the heap is readied at tick 10, and
    // ticks 11 to 14 read image parts 0 to 3.
    const auto respawnTick = static_cast<uint32_t>(3 * TicksPerSecond() / 4);
    if (tick + kHeapTicksAhead == respawnTick)
        gRespawnHeapFence.Prefault(kRespawnHeapBlocks);
    if (tick < respawnTick && respawnTick - tick <= kImageTicksAhead)
        ReadLibraryImagePart(static_cast<int>(kImageTicksAhead - (respawnTick - tick)),
                             static_cast<int>(kImageTicksAhead));
    if (tick == respawnTick)
        Respawn();
}

void CNetScenario::TickAfter(uint16_t) {
    // Drops only the scenario's use; the player record still holds its own until ReleasePlayer
    // below.
    if (localAircraft && localAircraft->IsDead()) {
        DropUse(localAircraft);
        localAircraft = nullptr;
    }
    attachedThisTick_ = false;
    const uint8_t local = static_cast<uint8_t>(LocalId());
    for (int i = 0; i < playerCount; ++i) {
        NetPlayerRecord& r = players[i];
        if (r.aircraft && r.aircraft->IsDead())
            ReleasePlayer(r);
        if (r.id == local) {
            // Respawn does not touch the record, so a new local aircraft is bound here at the end
            // of its first tick. Status waits for the next tick.
            if (localAircraft && !r.aircraft) {
                AddUse(localAircraft);
                r.aircraft = localAircraft;
                localAircraft->AttachNetRecord(&r, nullptr);
                attachedThisTick_ = true;
            }
            break;
        }
    }
    // A dead weapon copy is let go here, which frees its slot for the sender's next weapon.
    for (int i = 0; i < playerCount; ++i)
        for (int s = 0; s < kNetObjectSlots; ++s)
            if (CWorldObject* o = players[i].objects[s]; o && o->IsDead()) {
                DropUse(o);
                players[i].objects[s] = nullptr;
                players[i].slotTimers[s] = 0;
            }
    if (localAircraft && !attachedThisTick_)
        SendStatus();
}

// Needs a local aircraft, which TickAfter has checked. It sends on one call in statusInterval,
// counting the way CheckClock does.
void CNetScenario::SendStatus() {
    if (statusCount != statusInterval) {
        ++statusCount;
        return;
    }
    uint8_t record[kNetStateRecordBytes] = {};
    record[0] = kNetState;
    // Just the low byte of the tick: PlayerTick on the other machine compares it with its one-byte
    // clock. After it come the angles, the position from byte 8, the state word at 20 and five
    // control bytes from 24, the layout ValidState checks.
    record[1] = static_cast<uint8_t>(tick);
    BinaryAngle pitch = 0, heading = 0, roll = 0;
    MatrixAngles(&localAircraft->placement.matrix, &pitch, &heading, &roll);
    Write16(record + 2, static_cast<uint16_t>(pitch));
    Write16(record + 4, static_cast<uint16_t>(heading));
    Write16(record + 6, static_cast<uint16_t>(roll));
    Write32(record + 8, static_cast<uint32_t>(localAircraft->placement.position.x));
    Write32(record + 12, static_cast<uint32_t>(localAircraft->placement.position.y));
    Write32(record + 16, static_cast<uint32_t>(localAircraft->placement.position.z));
    if (NetPlayerRecord* own = RecordOf(static_cast<uint8_t>(LocalId()))) {
        Write32(record + 20, own->outgoingState);
        std::memcpy(record + 24, own->outgoingControls, 5);
        // Cleared once sent, so that what the aircraft published goes out in one record and not
        // again in the next.
        own->outgoingState = 0;
        std::memset(own->outgoingControls, 0, 5);
    }
    Send(kNetStateRecordBytes, record);
    statusCount = 1;
}

// Picks at random among the starts with no player within 10560. If none qualifies, it answers null
// and leaves out as the caller set it.
DefinitionNode* CNetScenario::RandomStart(Placement* out) {
    CWorld* world = TheWorld();
    if (!world)
        return nullptr;
    StartSearch search{};
    world->WalkAll(&CollectStart, &search, false);
    DefinitionNode* taken[kNetMaxStarts];
    Placement at[kNetMaxStarts];
    int32_t count = 0;
    for (int32_t s = 0; s < search.count; ++s) {
        bool anyPlayer = false;
        int32_t nearest = 0;
        for (int i = 0; i < playerCount; ++i) {
            const NetPlayerRecord& r = players[i];
            WorldPoint p;
            // The received states come first, as a player may have sent some before a copy exists
            // here. The entry read is the oldest in the ring. Players without either do not count,
            // and without any player each start is free.
            if (r.historyCount > 0)
                p = PositionOfState(r.history[r.readIndex].state);
            else if (r.aircraft)
                p = r.aircraft->placement.position;
            else
                continue;
            const int32_t d = ApproxDistance(&p, &search.placements[s].position);
            if (!anyPlayer || d < nearest)
                nearest = d;
            anyPlayer = true;
        }
        if (!anyPlayer || nearest > 10560) {
            taken[count] = search.found[s];
            at[count] = search.placements[s];
            ++count;
        }
    }
    if (count == 0)
        return nullptr;
    const int32_t pick = Random16() % count;
    *out = at[pick];
    return taken[pick];
}

void CNetScenario::Respawn() {
    if (localAircraft) {
        if (!localAircraft->IsDead())
            localAircraft->Destroy();
        DropUse(localAircraft);
        localAircraft = nullptr;
    }
    // Used as it is when no start is free: the world's origin, 80 units up.
    Placement placement = kIdentityPlacement;
    placement.position.y += 80;
    DefinitionNode* start = RandomStart(&placement);
    auto* aircraft = MovingOf(CreatePlayerAircraft(placement, PlayerNumber(static_cast<uint8_t>(LocalId()))));
    if (!aircraft)
        return;
    if (start) {
        aircraft->ApplyProperties(start->properties);
        const WorldPoint& v = aircraft->velocity;
        // Velocity is reduced from 1/64 to 1/16 units, summed in 64 bits and capped for the 32-bit
        // root: (400, 0, 300) becomes (100, 0, 75) and a speed of 125.
        const int64_t sum = int64_t{v.x >> 2} * (v.x >> 2) + int64_t{v.y >> 2} * (v.y >> 2) +
                            int64_t{v.z >> 2} * (v.z >> 2);
        const int32_t speed = ISqrt(static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum));
        // The threshold is a speed per second brought down to one tick: at 20 ticks per second, a
        // start faster than 1350 begins in flight.
        if (CAircraftLinks* links = AircraftLinks(); links && speed > 27000 / TicksPerSecond())
            links->StartInFlight(aircraft, speed);
    }
    AddUse(aircraft);
    localAircraft = aircraft;
    aircraft->SetSide(1);
    if (CPlayerSlot* slot = new CPlayerSlot(1)) {
        // The slot takes the network id, so hits and kills credited through the controller carry
        // the id that SourceOfPlayer gives for this player.
        slot->id = LocalId();
        aircraft->AttachController(slot, 0);
        slot->LinkPlayer(FirstPlayer());
    }
}

// The slot's use moves from the old object to the new one; a null object just empties the slot,
// and an index out of range is ignored.
void CNetScenario::SetPlayerObject(NetPlayerRecord& r, int32_t slot, CWorldObject* object) {
    if (slot < 0 || slot >= kNetObjectSlots)
        return;
    if (r.objects[slot])
        DropUse(r.objects[slot]);
    r.objects[slot] = object;
    if (object)
        AddUse(object);
}

uint8_t CNetScenario::PlayerNumberOf(const CWorldObject* aircraft) const {
    if (!aircraft)
        return 0;
    for (int i = 0; i < playerCount; ++i)
        if (players[i].aircraft == aircraft)
            return players[i].id;
    return 0;
}

uint8_t CNetScenario::LocalByte() const {
    return static_cast<uint8_t>(LocalId());
}

// Turns a damage source into the player byte that packets carry; 0 and UINT32_MAX both mean no
// player. SourceOfPlayer goes the other way.
uint8_t CNetScenario::PlayerByteOfSource(uint32_t source) const {
    if (source == 0 || source == UINT32_MAX)
        return 0;
    if (source == LocalId())
        return LocalByte();
    for (int i = 0; i < playerCount; ++i)
        if (players[i].controllerSlotId == source)
            return players[i].id;
    return 0;
}

uint32_t CNetScenario::SourceOfPlayer(uint8_t id) const {
    if (id == 0)
        return 0;
    if (id == LocalByte())
        return LocalId();
    for (int i = 0; i < playerCount; ++i)
        if (players[i].id == id)
            return players[i].controllerSlotId;
    return 0;
}

// A dead aircraft answers null like a missing one, so callers need no test of their own.
CMovingObject* CNetScenario::PlayerAircraftOf(uint8_t id) const {
    for (int i = 0; i < playerCount; ++i)
        if (players[i].id == id && players[i].aircraft)
            return players[i].aircraft->IsDead() ? nullptr : players[i].aircraft;
    return nullptr;
}

// Keeps a pair of killer and victim once, however many hits there were. A repeated hit does not
// make the pair younger, so it can still be the first to go when the list is full.
void CNetScenario::NoteHit(uint8_t killer, uint8_t victim) {
    if (killer == 0 || victim == 0 || killer == victim)
        return;
    for (int32_t i = 0; i < hitCount_; ++i)
        if (hits_[i][0] == killer && hits_[i][1] == victim)
            return;
    if (hitCount_ == kNetHitPairs) {
        // Full (players come and go): the oldest pair goes.
        std::memmove(hits_[0], hits_[1], sizeof hits_ - sizeof hits_[0]);
        --hitCount_;
    }
    hits_[hitCount_][0] = killer;
    hits_[hitCount_][1] = victim;
    ++hitCount_;
}

// Confirms a claimed killer against the noted hits and removes the pair, so one noted hit backs
// one kill. A claim without a pair counts as refused and credits nobody.
uint8_t CNetScenario::CreditedKiller(uint8_t killer, uint8_t victim) {
    if (killer == 0)
        return 0;
    for (int32_t i = 0; i < hitCount_; ++i)
        if (hits_[i][0] == killer && hits_[i][1] == victim) {
            std::memmove(hits_[i], hits_[i + 1], sizeof hits_[0] * static_cast<size_t>(hitCount_ - i - 1));
            --hitCount_;
            return killer;
        }
    ++refusedRecords;
    return 0;
}

namespace {

// Within the damage reach on every axis: the positions come from the other
// machines' records and may lie anywhere, so the differences are taken wide.
bool WithinReach(const WorldPoint& a, const WorldPoint& b) {
    const auto d = [](int32_t p, int32_t q) {
        const int64_t v = int64_t{p} - q;
        return v < 0 ? -v : v;
    };
    // The reach is a box and not a sphere: a point may lie the full reach away on all three axes
    // at once.
    return d(a.x, b.x) <= kNetDamageReach && d(a.y, b.y) <= kNetDamageReach && d(a.z, b.z) <= kNetDamageReach;
}

} // namespace

// The sender needs a live copy here even when one of its weapons is the one in reach, and a record
// bound to the local aircraft never qualifies.
bool CNetScenario::CouldHit(const NetPlayerRecord& r, const CWorldObject* victim) const {
    if (!victim || !Alive(r.aircraft) || r.aircraft == localAircraft)
        return false;
    const WorldPoint at = victim->placement.position;
    if (WithinReach(r.aircraft->placement.position, at))
        return true;
    for (const CWorldObject* o : r.objects)
        if (Alive(o) && WithinReach(o->placement.position, at))
            return true;
    return false;
}

} // namespace sim
