/*
 * Runs a player's aircraft in a network game, where one machine flies the aircraft and the others
 * keep copies of it. Tick splits on IsLocal: LocalTick packs switches, damage, stores and controls
 * into the player's net record, while RemoteTick unpacks such a state and makes the copy match it.
 * RemoteMove then steers the copy to the predicted position instead of running the flight model.
 * Hits on a copy are sent to its owner, who decides the damage. Debris and weapons are created
 * deep inside base class calls, so the player index and weapon code reach them through gRun, which
 * must be set before those calls.
 */
#include "engine/aircraft/NetZev.h"
#include "engine/aircraft/AircraftIndex.h"

#include "abi/Blocks.h"
#include "abi/SimInfo.h"
#include "engine/aircraft/Armament.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/ColourTable.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/NetScenario.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/World.h"
#include "engine/objects/NetWeapon.h"
#include "engine/objects/Shadow.h"
#include "engine/render/ObjectEyepoint.h"
#include "engine/core/ObjectLinks.h"
#include "engine/objects/Guy.h"
#include "engine/core/Scenario.h"

#include <climits>

namespace sim {
namespace {

class CNetZevClass final : public CClassRecord<NetZev> {
public:
    using CClassRecord<NetZev>::CClassRecord;
    CEyepoint* MakeEyepoint(CWorldObject* object) override { return ViewLinks() ? ViewLinks()->CreateAircraftEyepoint(object) : nullptr; }
};
CNetZevClass gNetZevClass("NetZev");
CClassRecord<NetZevDebris> gNetZevDebrisClass("NetZevDebris");

// Row k here and row k of a player set are the same shade: faces are matched by this table's
// colour index and repainted with the set's entry at the same k, so the row order must agree in
// both tables.
constexpr uint8_t kCamouflage[kNetZevShades][3] = {{57, 69, 23}, {46, 57, 27}, {36, 46, 23}, {32, 41, 20}};
constexpr uint8_t kPlayerShades[kNetZevColourSets][kNetZevShades][3] = {
    {{93, 0, 0}, {67, 0, 0}, {54, 0, 0}, {54, 0, 0}},
    {{100, 60, 60}, {80, 40, 40}, {64, 32, 32}, {64, 32, 32}},
    {{100, 80, 0}, {100, 60, 0}, {80, 48, 0}, {80, 48, 0}},
    {{80, 60, 40}, {40, 20, 20}, {32, 16, 16}, {32, 16, 16}},
    {{20, 60, 20}, {0, 40, 20}, {0, 32, 16}, {0, 32, 16}},
    {{0, 40, 60}, {20, 0, 60}, {16, 0, 48}, {16, 0, 48}},
    {{60, 20, 80}, {40, 0, 60}, {32, 0, 48}, {32, 0, 48}},
    {{60, 60, 60}, {27, 27, 27}, {22, 22, 22}, {22, 22, 22}},
};

// The run's class-wide state: the colour indices (looked up at the first
// NetZev of the run), the debris's player, the code of the store being
// released, and whether the cockpit interior wears the local player's set.
struct NetZevRun {
    // Set once the indices below are looked up; until then they are zero and match no intended
    // colour.
    bool coloursMade;
    uint16_t camouflage[kNetZevShades];
    uint16_t players[kNetZevColourSets][kNetZevShades];
    // Read by the NetZevDebris constructor, which has no parameter for the player. Code that may
    // shed debris stores its playerIndex here first.
    int16_t debrisPlayer;
    // Holds kNoWeaponCode except while a store is being released.
    uint16_t releaseCode;
    bool cockpitRecoloured;
};
// Constant initialisation makes the values valid before any constructor of a static object runs.
constinit NetZevRun gRun{false, {}, {}, 0, kNoWeaponCode, false};

// Clearing coloursMade makes the next MakeColours look the indices up again in the world of that
// time.
void ResetNetZevRun() {
    gRun = NetZevRun{false, {}, {}, 0, kNoWeaponCode, false};
}
CRunReset gNetZevReset(&ResetNetZevRun);

void MakeColours() {
    CWorld* world = TheWorld();
    // Without a world it returns with coloursMade still false, so a later call tries again. That
    // is why the constructors and SetPlayerColours all call it.
    if (gRun.coloursMade || !world)
        return;
    CColourTable& table = world->Colours();
    const uint16_t atom = Keywords().mgColor;
    for (int k = 0; k < kNetZevShades; ++k)
        gRun.camouflage[k] = table.ColourIndex(atom, kCamouflage[k][0], kCamouflage[k][1], kCamouflage[k][2], 0);
    for (int s = 0; s < kNetZevColourSets; ++s)
        for (int k = 0; k < kNetZevShades; ++k)
            gRun.players[s][k] = table.ColourIndex(atom, kPlayerShades[s][k][0], kPlayerShades[s][k][1],
                                                   kPlayerShades[s][k][2], 0);
    gRun.coloursMade = true;
}

CNetScenario* Net() {
    // Null when there is no scenario or it is not a network one; IsLocal then treats the aircraft
    // as this machine's own.
    return dynamic_cast<CNetScenario*>(CurrentScenario());
}

uint32_t LocalPlayerId() {
    const zabi::NetInfo* net = gEngine.blocks.netInfo;
    // Zero stands for no player, so TakeDamage tests for it before it compares a source with this
    // id.
    return net && net->LocalPlayerId ? net->LocalPlayerId() : 0;
}

int32_t LocalPlayerNumber() {
    const zabi::NetInfo* net = gEngine.blocks.netInfo;
    // The fallback of -1 can never equal a colour set index, which SetPlayerColours has already
    // checked to be 0 or more.
    return net && net->PlayerNumber ? net->PlayerNumber(LocalPlayerId()) : -1;
}

// One record of the game packet, never replacing a queued one.
void SendRecord(const uint8_t* bytes, int32_t length) {
    const zabi::NetInfo* net = gEngine.blocks.netInfo;
    if (net && net->SendPacket)
        net->SendPacket(length, bytes, 0);
}

// Low byte first whatever the machine's own byte order: 0x1234 is stored as 0x34, 0x12.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The stations whose stores cross the network, in the order they are
// applied: the store type they carry, the state bits for two and for at
// least one (no "two" bit for a one-bit station), and the weapon codes of a
// release with two and with one on the station.
struct NetStation {
    int16_t station;
    int16_t storeType;
    // Zero where the station has no such bit; DecodeCount tests for that before using it.
    uint32_t twoBit;
    uint32_t oneBit;
    // -1 where a release with two on the station has no code of its own.
    int16_t twoCode;
    int16_t oneCode;
};
constexpr int16_t kAim9l = 15, kMk82lg = 10, kAgm65e = 2;
// Station 1 with two stores sends 0x00030000 and with one sends 0x00020000; its releases carry
// code 0 from two and code 1 from one. The codes index slotTimers and objects in the player's net
// record, so both ends need the same table.
constexpr NetStation kNetStations[8] = {
    {1, kAim9l, 0x00010000, 0x00020000, 0, 1},       {11, kAim9l, 0x00040000, 0x00080000, 2, 3},
    {2, kAim9l, 0x00400000, 0x00800000, 4, 5},       {10, kAim9l, 0x01000000, 0x02000000, 6, 7},
    {4, kMk82lg, 0, 0x04000000, -1, 8},              {8, kMk82lg, 0, 0x08000000, -1, 9},
    {3, kAgm65e, 0x10000000, 0x20000000, 10, 11},    {9, kAgm65e, 0x40000000, 0x80000000, 12, 13},
};

const NetStation* NetStationOf(int16_t station) {
    for (const NetStation& s : kNetStations)
        if (s.station == station)
            return &s;
    // Stations 5 to 7, among others, have no entry and so never appear in the state word.
    return nullptr;
}

// The weapon code of a release from the station holding count stores; -1
// for a station without codes.
int16_t WeaponCode(int16_t station, int32_t count) {
    const NetStation* s = NetStationOf(station);
    if (!s)
        return -1;
    // Station 3 gives code 10 with two stores and 11 with one. Station 4 gives 8 even with three,
    // because its twoCode is -1.
    return count >= 2 && s->twoCode >= 0 ? s->twoCode : s->oneCode;
}

// The "two" bit is tested first because StateWord sets the "one" bit along with it. A station
// without a "two" bit decodes to at most 1, however many stores the owner has there.
int16_t DecodeCount(const NetStation& s, uint32_t word) {
    if (s.twoBit && (word & s.twoBit))
        return 2;
    return (word & s.oneBit) ? 1 : 0;
}

constexpr int16_t kSeatOffset[3] = {0, 44, 169};
// World positions near which Rearm raises the engines' rated thrust.
constexpr WorldPoint kRearmPoints[4] = {
    {3429150, 10000, 3037060}, {3210000, 1000, -3065000}, {-2773190, 61280, -2769170}, {-3069840, 56260, 3033290}};

// Recolours the faces of a definition's shapes that wear a camouflage shade
// with the same shade of the set.
void RecolourDefinition(DefinitionNode* d, int set) {
    // The definition's own faces are changed and no undo is kept, unlike ColourSwap. A null
    // definition, as from a failed lookup, is skipped.
    if (!d)
        return;
    for (ShapeRecord* shape : d->shapes) {
        if (!shape || !shape->faces)
            continue;
        for (int16_t f = 0; f < shape->faceCount; ++f)
            for (int k = 0; k < kNetZevShades; ++k)
                if (shape->faces[f].colour == gRun.camouflage[k]) {
                    shape->faces[f].colour = gRun.players[set][k];
                    // Stops at the first match, so that a new colour which happens to equal a
                    // later camouflage shade is not replaced a second time.
                    break;
                }
    }
}

} // namespace

const uint16_t* NetZevCamouflage() {
    return gRun.camouflage;
}

const uint16_t* NetZevPlayerColours(int set) {
    // An index outside the sets gives the camouflage, so callers get a full row of kNetZevShades
    // entries in either case.
    return set >= 0 && set < kNetZevColourSets ? gRun.players[set] : gRun.camouflage;
}

uint16_t NetZevReleaseCode() {
    // Meant to be asked while a release is running; ReleaseStore and ReleaseRemoteWeapon put
    // kNoWeaponCode back as soon as Release returns.
    return gRun.releaseCode;
}

NetZev* AsNetZev(CWorldObject* object) {
    return dynamic_cast<NetZev*>(object);
}

// The buffer must hold at least 29 bytes. The word lies in bytes 20 to 23, low byte first: 0, 0,
// 3, 0 gives 0x00030000, two stores on station 1. The casts come before the shifts so that a high
// top byte does not overflow a signed int.
NetZevState ReadNetZevState(const uint8_t* r) {
    NetZevState s;
    s.word = static_cast<uint32_t>(r[20]) | static_cast<uint32_t>(r[21]) << 8 | static_cast<uint32_t>(r[22]) << 16 |
             static_cast<uint32_t>(r[23]) << 24;
    s.throttle = static_cast<int8_t>(r[24]);
    s.engineFlags[0] = r[25];
    s.engineFlags[1] = r[26];
    s.aileron = static_cast<int8_t>(r[27]);
    s.elevator = static_cast<int8_t>(r[28]);
    return s;
}

// ---------------------------------------------------------------------------
// The colour swap.

ColourSwap::~ColourSwap() {
    // Puts back colours that are still swapped and frees the undo buffers.
    Restore();
}

// Both arrays must hold count entries, or kNetZevShades if count is larger. The old swap is undone
// first, since its undo lists belong to the old colours. The new ones show after the relight
// requested here.
void ColourSwap::Set(uint16_t count, const uint16_t* from, const uint16_t* to) {
    Restore();
    count_ = count > kNetZevShades ? uint16_t{kNetZevShades} : count;
    for (uint16_t k = 0; k < count_; ++k) {
        from_[k] = from[k];
        to_[k] = to[k];
    }
    if (owner_)
        owner_->flags |= kObjRelightPending;
}

// Writes the new colours straight into the ShapeRecord the instance points to, not into a copy, so
// a Restore must follow once the relight is done. The old colours are kept in one undo list per
// shape slot.
void ColourSwap::Apply() {
    if (count_ == 0 || !owner_)
        return;
    for (int slot = 0; slot < 3; ++slot) {
        Undo& u = undo_[slot];
        const CShapeInstance* instance = owner_->shapes[slot];
        ShapeRecord* shape = instance ? instance->shape : nullptr;
        // A non-null u.faces means the slot is already swapped. Swapping it again would lose the
        // buffers and record the new colours as the old ones.
        if (!shape || !shape->faces || shape->faceCount <= 0 || u.faces)
            continue;
        const auto n = static_cast<uint32_t>(shape->faceCount);
        // Sized for the case where every face matches, so the loop below needs no check against
        // overflow.
        u.faces = static_cast<uint16_t*>(MemAlloc(n * sizeof(uint16_t)));
        u.colours = static_cast<uint16_t*>(MemAlloc(n * sizeof(uint16_t)));
        u.count = 0;
        // If either allocation fails the slot keeps its normal colours, and its null u.faces tells
        // Restore that there is nothing to undo.
        if (!u.faces || !u.colours) {
            MemFree(u.faces);
            MemFree(u.colours);
            u.faces = u.colours = nullptr;
            continue;
        }
        for (int16_t f = 0; f < shape->faceCount; ++f) {
            uint16_t& colour = shape->faces[f].colour;
            for (uint16_t k = 0; k < count_; ++k)
                if (colour == from_[k]) {
                    // Face number and old colour are noted before the colour is overwritten, as
                    // Restore has no other source for them.
                    u.faces[u.count] = static_cast<uint16_t>(f);
                    u.colours[u.count] = colour;
                    ++u.count;
                    colour = to_[k];
                    // One replacement per face: without this a new colour equal to a later from_
                    // entry would be swapped again.
                    break;
                }
        }
    }
}

// Works from the undo lists and not from count_, so it does nothing for slots that Apply skipped
// and may be called twice in a row.
void ColourSwap::Restore() {
    for (int slot = 0; slot < 3; ++slot) {
        Undo& u = undo_[slot];
        if (!u.faces)
            continue;
        // The owner, instance or shape may be null by now; the buffers are still freed in that
        // case.
        const CShapeInstance* instance = owner_ ? owner_->shapes[slot] : nullptr;
        ShapeRecord* shape = instance ? instance->shape : nullptr;
        if (shape && shape->faces)
            for (uint16_t i = 0; i < u.count; ++i)
                if (u.faces[i] < static_cast<uint16_t>(shape->faceCount))
                    shape->faces[u.faces[i]].colour = u.colours[i];
        MemFree(u.faces);
        MemFree(u.colours);
        // Null pointers mark the slot as unswapped, which lets the next Apply take it.
        u = Undo{};
    }
}

// ---------------------------------------------------------------------------
// The network aircraft.

NetZev::NetZev(DefinitionNode* definition, int32_t id, const Placement& placement) : Zev(definition, id, placement) {
    // Rearm is called here because virtual calls made while Zev is being constructed do not reach
    // the NetZev version.
    MakeColours();
    Rearm();
}

NetZev::~NetZev() = default;

bool NetZev::IsLocal() const {
    CNetScenario* net = Net();
    // Without a network scenario each aircraft counts as local and flies by the full model.
    return !net || net->IsLocalVehicle(this) != 0;
}

void NetZev::SetPlayerColours(int16_t index) {
    if (index < 0 || index >= kNetZevColourSets)
        return;
    // Repeated here in case there was no world yet when the aircraft was constructed.
    MakeColours();
    playerIndex = index;
    // Only records the swap and asks for a relight; the faces are changed in RelightShapes.
    colourSwap.Set(kNetZevShades, gRun.camouflage, gRun.players[index]);
    // The local player's cockpit wears the player's set: the free-look
    // interior and the forward views' interior (both painted in the
    // camouflage), so that the colours do not change with the view.
    if (LocalPlayerNumber() == index && !gRun.cockpitRecoloured) {
        if (CWorld* world = TheWorld())
            for (const char* interior : {"zevcpito4", "zevcpito14"})
                RecolourDefinition(world->FindDefinition(world->InternAtom(interior)), index);
        // Done once per run, because after the first pass the interior's faces no longer hold the
        // camouflage indices that RecolourDefinition looks for.
        gRun.cockpitRecoloured = true;
    }
}

// The player's colours sit in the shape records only during the base call. Leaving out the Restore
// would show them on whatever else uses the same records.
void NetZev::RelightShapes() {
    colourSwap.Apply();
    CWorldObject::RelightShapes();
    colourSwap.Restore();
}

void NetZev::BuildShapes(int16_t flag) {
    Zev::BuildShapes(flag);
    // Newly built shapes come in their normal colours, so they need a relight to take on the
    // player's set.
    if (colourSwap.Count() != 0)
        flags |= kObjRelightPending;
}

// Brings a copy to the owner's present state in one step, without the gradual changes of
// RemoteTick. With no incoming state only the record is attached.
void NetZev::AttachNetRecord(NetPlayerRecord* record, uint8_t* incoming) {
    netRecord = record;
    if (!incoming)
        return;
    const NetZevState s = ReadNetZevState(incoming);
    if ((s.engineFlags[0] | s.engineFlags[1]) & kEngRunning)
        StartEnginesNow();
    // Goes straight to fully down or fully up, where RemoteTick would start the gear travelling.
    gearState = (s.word & kNetGearDown) ? gearTravel : int8_t{0};
    PoseGear();
    // With releases false, stores the owner no longer has just vanish from the copy instead of
    // being launched.
    ApplyRemoteStores(s.word, false);
    if (!(s.word & kNetPilot) && controller) {
        delete controller;
        controller = nullptr;
    }
}

// Packs what the copies must mirror into 32 bits; RemoteTick, ApplyEngineStates and
// ApplyRemoteStores read them back, so a changed bit must be changed at both ends.
uint32_t NetZev::StateWord() const {
    uint32_t w = 0;
    if (switches & kSwTrigger)
        w |= kNetTrigger;
    if (switches & kSwFastGun)
        w |= kNetFastGun;
    // Positive while the gear is down or on its way down, so the copies start lowering it when the
    // owner does.
    if (gearState > 0)
        w |= kNetGearDown;
    for (int i = 0; i < 3 && i < legCount; ++i)
        if (legs[i].flags & kLegBroken)
            w |= kNetLegBroken << i;
    // Four notches fit in two bits. A command of 100 is sent as notch 2, which the copy turns back
    // into 85.
    const uint32_t flapNotch = flapCommand >= 127 ? 3 : flapCommand >= 85 ? 2 : flapCommand >= 42 ? 1 : 0;
    w |= flapNotch << kNetFlapShift;
    if (engineFlags & kEnginesFuel)
        w |= kNetFuel;
    if (malfunctions & kMalLeftWing)
        w |= kNetLeftWingLost;
    if (malfunctions & kMalRightWing)
        w |= kNetRightWingLost;
    if (malfunctions & kMalTail)
        w |= kNetTailLost;
    for (const NetStation& s : kNetStations) {
        const StoreStation* station = const_cast<CArmament&>(armament).Station(s.station);
        // A station loaded with another store type sends no bits, so the copies show it empty.
        if (!station || station->storeType != s.storeType || station->count == 0)
            continue;
        w |= s.oneBit;
        if (station->count == 2 && s.twoBit)
            w |= s.twoBit;
    }
    // No pilot bit together with the ejected bit means a seat left; no pilot bit alone means the
    // pilot is gone without one.
    if (controller)
        w |= kNetPilot;
    if (ejected)
        w |= kNetEjected;
    return w;
}

// The network step comes before Zev::Tick, so a copy flies this tick with the owner's latest
// controls. Decoy counts are taken first and compared afterwards to see what left.
void NetZev::Tick() {
    const uint16_t flaresBefore = flaresToRelease;
    const uint16_t chaffBefore = chaffToRelease;
    CNetScenario* net = Net();
    const bool local = IsLocal();
    if (local)
        LocalTick(net);
    else
        RemoteTick(net);
    Zev::Tick();
    if (IsDead() || !local || !netRecord)
        return;
    // The pilot killed by a hit while the airframe flies on (the slot goes,
    // and the player's death with it): the others hear of the death as of
    // any other, with the player who hit last, once.  An ejected pilot's
    // slot lives on in the seat.
    if (controller)
        hadPilot = true;
    else if (hadPilot && !ejected && !pilotDeathSent) {
        // Also read by TakeDamage, which from now on credits no further attacker for this
        // airframe.
        pilotDeathSent = true;
        const uint8_t record[2] = {kNetKilled, lastAttackerPlayer};
        SendRecord(record, 2);
        // Cleared after the report, so that the later loss of the empty airframe does not credit
        // the same player again.
        lastAttackerPlayer = 0;
    }
    // One record for every decoy that left this tick: the copies release one
    // for each.
    const uint8_t flare = kNetCounterA, chaffRecord = kNetCounterB;
    // A fall from 5 to 3 sends two records. If the count was refilled during the tick the
    // difference is zero or negative and nothing is sent.
    for (int n = flaresBefore - flaresToRelease; n > 0; --n)
        SendRecord(&flare, 1);
    for (int n = chaffBefore - chaffToRelease; n > 0; --n)
        SendRecord(&chaffRecord, 1);
}

void NetZev::LocalTick(CNetScenario* net) {
    // Too far outside the area the aircraft is kept without fuel. Back inside, or with no network
    // scenario, a cleared fuel flag brings new fuel and an engine start.
    if (net && net->DistanceOutside(placement.position) >= 52801) {
        SetFuel(0);
    } else if (!(engineFlags & kEnginesFuel)) {
        AddFuel(27728);
        StartEngines();
    }
    if (!netRecord)
        return;
    // Commands in -127..127 and engine states only, as the other machines
    // accept them.
    auto command = [](int8_t c) { return static_cast<uint8_t>(c < -127 ? int8_t{-127} : c); };
    // Bits are added and not replaced, so a brief trigger press stays in outgoingState until it is
    // cleared elsewhere.
    netRecord->outgoingState |= StateWord();
    // Only the first engine's throttle is sent; ApplyEngineStates gives it to both engines of the
    // copy.
    netRecord->outgoingControls[0] = command(engines[0].throttleCommand);
    netRecord->outgoingControls[1] = static_cast<uint8_t>(engines[0].flags & 0x7F);
    netRecord->outgoingControls[2] = static_cast<uint8_t>(engines[1].flags & 0x7F);
    netRecord->outgoingControls[3] = command(aileronCommand);
    netRecord->outgoingControls[4] = command(elevatorCommand);
}

void NetZev::RemoteTick(CNetScenario* net) {
    // Every 256 ticks the copy is rearmed. This comes before ApplyRemoteStores, which sets the
    // networked stations back to the owner's counts in the same tick.
    if (net && (net->tick & 255) == 0)
        Rearm();
    // The owner's word has no master arm bit, so the copy's switch is kept on.
    switches |= kSwMasterArm;
    gRun.debrisPlayer = playerIndex;
    if (!netRecord)
        return;
    NetPlayerRecord& r = *netRecord;
    const NetZevState s = ReadNetZevState(r.receivedState);
    const uint32_t w = s.word;
    switches = static_cast<uint16_t>((w & kNetFastGun) ? switches | kSwFastGun : switches & ~kSwFastGun);
    if (w & kNetTrigger)
        switches |= kSwTrigger;
    aileronCommand = s.aileron;
    elevatorCommand = s.elevator;

    // At most one decoy leaves per tick, flares first: two flare and one chaff record take three
    // ticks. A salvo of one makes each record release one decoy.
    if (r.counterA > 0) {
        salvoSize = 1;
        DropFlares();
        --r.counterA;
    } else if (r.counterB > 0) {
        salvoSize = 1;
        DropChaff();
        --r.counterB;
    }
    ApplyEngineStates(s);

    // The lower limits of the notches in StateWord, so a copy's command would be encoded as the
    // same notch again.
    static constexpr int8_t kFlapNotches[4] = {0, 42, 85, 127};
    flapCommand = kFlapNotches[(w >> kNetFlapShift) & 3];

    // The sign of gearState is the direction and its size the position. Changing the sign turns
    // the gear round in mid-travel, -5 becoming 5, while 0 has no sign to change and starts at 1.
    if ((w & kNetGearDown) && gearState < 1)
        gearState = static_cast<int8_t>(gearState == 0 ? 1 : -gearState);
    else if (!(w & kNetGearDown) && gearState > 0)
        gearState = static_cast<int8_t>(-gearState);

    // Damage the copy has but the owner does not is only noted, and one Repair at the end mends
    // it. If that also mends something the word still reports, the next tick's comparison breaks
    // it again.
    bool repair = false;
    for (int i = 0; i < 3 && i < legCount; ++i) {
        const bool broken = legs[i].flags & kLegBroken;
        if ((w & (kNetLegBroken << i)) && !broken) {
            legs[i].flags |= kLegBroken;
            changeFlags |= kChangeGear;
        } else if (!(w & (kNetLegBroken << i)) && broken) {
            repair = true;
        }
    }
    const bool rightLost = malfunctions & kMalRightWing;
    // The masked bit is reduced to true or false first, since the word and malfunctions use
    // different bits for the same wing.
    if (((w & kNetRightWingLost) != 0) != rightLost) {
        if (w & kNetRightWingLost)
            LoseRightWing();
        else
            repair = true;
    }
    const bool leftLost = malfunctions & kMalLeftWing;
    if (((w & kNetLeftWingLost) != 0) != leftLost) {
        if (w & kNetLeftWingLost)
            LoseLeftWing();
        else
            repair = true;
    }
    // The word has a single bit for the tail, so the side is chosen from the missing wing, left
    // wing with right tail. The wings are therefore handled first. With both wings in place
    // nothing is removed, and the test is made again next tick.
    const bool tailLost = malfunctions & kMalTail;
    if (((w & kNetTailLost) != 0) != tailLost) {
        if (!(w & kNetTailLost))
            repair = true;
        else if (malfunctions & kMalLeftWing)
            LoseRightTail();
        else if (malfunctions & kMalRightWing)
            LoseLeftTail();
    }
    ApplyRemoteStores(w, true);

    if (!(w & kNetPilot) && controller) {
        // The ejected bit tells a pilot who left in the seat from one who was killed, whose slot
        // is simply deleted.
        if (w & kNetEjected) {
            Eject();
        } else {
            delete controller;
            controller = nullptr;
        }
    } else if ((w & kNetPilot) && !controller) {
        // The owner has a pilot and the copy none, so a slot is made for it and its id noted in
        // the player's record.
        if (CPlayerSlot* slot = new CPlayerSlot(1)) {
            AttachController(slot, 1);
            r.controllerSlotId = slot->id;
        }
    }
    if (repair)
        Repair();
}

void NetZev::ApplyEngineStates(const NetZevState& s) {
    if (s.word & kNetFuel)
        engineFlags |= kEnginesFuel;
    else
        engineFlags = static_cast<uint8_t>(engineFlags & ~kEnginesFuel);
    // The packet carries the flags of two engines, whatever engineCount says.
    for (int i = 0; i < engineCount && i < 2; ++i) {
        EngineRecord& e = engines[i];
        // A stopped engine is held at the lowest throttle, so one started below begins from there
        // and takes the owner's throttle on the next call.
        if (!(e.flags & kEngRunning))
            e.throttle = e.throttleCommand = -127;
        else
            e.throttleCommand = s.throttle;
        const uint8_t f = s.engineFlags[i];
        if (f == e.flags)
            continue;
        // The exclusive or leaves the bits in which owner and copy differ. It is worked out anew
        // before each test, because the steps in between may change e.flags.
        if ((f ^ e.flags) & kEngRunning) {
            if (f & kEngRunning)
                StartEngines();
            else
                e.flags = static_cast<uint8_t>(e.flags & ~kEngRunning);
        }
        if ((f ^ e.flags) & kEngBurning)
            SetEngineBurning(i, (f & kEngBurning) != 0);
        // Copied directly, while burning, damaged and failed go through their own setters.
        e.flags = static_cast<uint8_t>((e.flags & ~kEngExtinguished) | (f & kEngExtinguished));
        if ((f ^ e.flags) & kEngDamaged)
            SetEngineDamaged(i, (f & kEngDamaged) != 0);
        if ((f ^ e.flags) & kEngFailed)
            SetEngineFailed(i, (f & kEngFailed) != 0);
    }
}

// Makes the networked stations match the word. With releases true a falling count can launch a
// weapon; otherwise the counts are just taken over.
void NetZev::ApplyRemoteStores(uint32_t word, bool releases) {
    bool changed = false;
    for (const NetStation& s : kNetStations) {
        StoreStation* station = armament.Station(s.station);
        if (!station)
            continue;
        const int16_t count = DecodeCount(s, word);
        // An empty station matches whatever type it last held.
        if (count == station->count && (count == 0 || station->storeType == s.storeType))
            continue;
        // The type must be the same, so that a changed load is not taken for a launch.
        if (releases && netRecord && station->storeType == s.storeType) {
            auto announced = [&](int16_t code) {
                // The owner has announced this weapon and the copy has no object for it yet, so it
                // is not launched twice.
                return code >= 0 && netRecord->slotTimers[code] != 0 && !netRecord->objects[code];
            };
            // Both tests can pass in one call: station 1 going from two to none releases code 0
            // and then code 1.
            if (station->count >= 2 && count < 2 && announced(s.twoCode))
                ReleaseRemoteWeapon(s.twoCode);
            if (station->count >= 1 && count == 0 && announced(s.oneCode))
                ReleaseRemoteWeapon(s.oneCode);
        }
        // The copy carries the store the owner's word speaks of.
        if (count > 0)
            station->storeType = static_cast<int8_t>(s.storeType);
        // Set from the word after any release, so the owner's count stands whatever Release did to
        // it.
        station->count = static_cast<uint8_t>(count);
        // The old shape goes first as the type or count changed; a new one is attached only while
        // stores are being shown.
        station->DetachShape();
        if (armament.shown > 0)
            station->AttachShape(this);
        changed = true;
    }
    if (changed)
        UpdateMass();
}

void NetZev::ReleaseRemoteWeapon(int code) {
    // Also keeps out -1, which would otherwise match the stations that have no twoCode.
    if (code < 0 || code >= kNetZevWeaponCodes || !netRecord)
        return;
    for (const NetStation& s : kNetStations) {
        if (s.twoCode != code && s.oneCode != code)
            continue;
        StoreStation* station = armament.Station(s.station);
        if (!station)
            return;
        // Lets code running inside Release learn, through NetZevReleaseCode, which weapon of the
        // player this is.
        gRun.releaseCode = static_cast<uint16_t>(code);
        CWeapon* weapon = station->Release(this, &kIdentityPlacement, 1);
        gRun.releaseCode = kNoWeaponCode;
        if (weapon)
            if (CNetScenario* net = Net())
                net->SetPlayerObject(*netRecord, code, weapon);
        // No code appears at two stations, so the search ends here.
        return;
    }
}

void NetZev::ReleaseStore(int16_t station) {
    // The network word has no bits for these stations, and nothing may be released from them.
    if (station >= 5 && station <= 7)
        return;
    const StoreStation* s = armament.Station(station);
    // Worked out before the base call, because the code depends on how many stores are there
    // before the release.
    const int16_t code = s ? WeaponCode(station, s->count) : int16_t{-1};
    gRun.releaseCode = code >= 0 ? static_cast<uint16_t>(code) : kNoWeaponCode;
    Zev::ReleaseStore(station);
    gRun.releaseCode = kNoWeaponCode;
}

// The missiles are allowed just on the stations that carry them in kNetStations, and at most two,
// which is as many as the state word can express.
int32_t NetZev::MaxStoreCount(int16_t station, int16_t storeType) {
    switch (storeType) {
    case kAgm65e: return station == 3 || station == 9 ? 2 : 0;
    case kMk82lg: return station == 3 || station == 4 || station == 8 || station == 9 ? 3 : 1;
    case kAim9l: return station == 1 || station == 2 || station == 10 || station == 11 ? 2 : 0;
    default: return Zev::MaxStoreCount(station, storeType);
    }
}

void NetZev::Rearm() {
    Zev::Rearm();
    // Must follow the base Rearm, so that chaff ends at zero whatever was loaded there.
    chaff = 0;
    const int32_t f = TicksPerSecond();
    // A thrust limit scaled by the tick rate squared. With f at 64 and massShift at 1: 1424000 /
    // 64 is 22250, times 8 is 178000, over 64 is 2781, shifted gives 1390.
    const int32_t limit = (1424000 / f * 8 / f) >> massShift;
    for (const WorldPoint& p : kRearmPoints) {
        if (ApproxDistance(&placement.position, &p) >= 15000)
            continue;
        // The limit keeps repeated calls from raising the thrust without end. With a limit of 2781
        // a thrust of 2000 becomes 3000, and the next call leaves that alone.
        if (engines[0].ratedThrust <= limit)
            for (int i = 0; i < 3; ++i)
                engines[i].ratedThrust = static_cast<uint16_t>(engines[i].ratedThrust * 3 / 2);
    }
    // Old attackers are forgotten and damage mended on the owner's machine only; a copy's damage
    // follows the state word.
    if (IsLocal()) {
        lastAttacker = 0;
        lastAttackerPlayer = 0;
        Repair();
    }
}

void NetZev::ControlledUpdate() {
    // A copy takes its controls from the network, so this step is left out for it.
    if (IsLocal())
        CAircraft::ControlledUpdate();
}

int16_t NetZev::TakeDamage(int16_t damage, int16_t kind, uint32_t source) {
    if (damage == 0 || IsDead())
        return 0;
    gRun.debrisPlayer = playerIndex;
    CNetScenario* net = Net();
    // A copy takes no damage here and the result is 0. Hits by other remote players are not
    // forwarded either, since this machine speaks just for its own player.
    if (!IsLocal()) {
        // The owner's machine decides; a hit made here by the local player
        // goes there.
        if (netRecord && source == LocalPlayerId() && source != 0) {
            uint8_t record[4] = {kNetDamage, netRecord->id};
            // Low byte first: damage of 300 is sent as 0x2C, 0x01.
            Put16(record + 2, static_cast<uint16_t>(damage));
            SendRecord(record, 4);
            if (net)
                net->NoteHit(net->LocalByte(), netRecord->id);
        }
        return 0;
    }
    // A remote player's hit counts only when that player's machine says so.
    // A blast or hit of nobody's (source 0) is this machine's own.
    if (source != 0 && source != UINT32_MAX && net && !net->IsLocalObject(source) && !net->applyingMessageDamage)
        return 0;
    // Damage from the aircraft's own pilot is turned into source 0, so it credits nobody.
    if (source == UINT32_MAX || (controller && source == controller->id))
        source = 0;
    // Known before the damage, which may destroy the aircraft and send its
    // kill record.
    // A pilotless airframe (its pilot's death reported) credits nobody more.
    if (source != 0 && !pilotDeathSent)
        lastAttackerPlayer = net ? net->PlayerByteOfSource(source) : uint8_t{0};
    const int16_t taken = Zev::TakeDamage(damage, kind, source);
    // An aircraft left with a single hit point is mostly given a second one. 0xE666 is 58982,
    // about nine tenths of the 16-bit range.
    if (!IsDead() && hitPoints == 1 && Random16() < 0xE666)
        hitPoints = 2;
    return taken;
}

int16_t NetZev::OnHit(CWorldObject* other, const WorldPoint*, const ShortVector*, uint16_t, uint8_t) {
    // Contacts of a copy are ignored, as its owner's machine works them out.
    if (!IsLocal())
        return 1;
    auto* otherZev = AsNetZev(other);
    if (!otherZev)
        return 0;
    // Two players collide: both aircraft go, each credited to the other.
    CNetScenario* net = Net();
    if (net) {
        // TakeDamage drops a remote player's hit unless this flag is set. It is cleared straight
        // after, so that ordinary hits are filtered again.
        net->applyingMessageDamage = true;
        TakeDamage(32767, 0, net->SourceOfPlayer(net->PlayerNumberOf(other)));
        net->applyingMessageDamage = false;
    }
    // For an aircraft that outlived even the largest 16-bit damage.
    if (!IsDead())
        Destroy();
    // The other aircraft is usually a copy, so this call sends a damage record to its owner
    // instead of harming it here.
    otherZev->TakeDamage(32767, 0, LocalPlayerId());
    return 1;
}

int16_t NetZev::CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal,
                            uint16_t colour, uint8_t surface) {
    if (!IsLocal())
        return 0;
    uint8_t record[24] = {kNetCrashed, static_cast<uint8_t>(surface & 15), lastAttackerPlayer, 0};
    // Without a contact point the aircraft's own position is sent, and without a normal one
    // pointing straight up.
    const WorldPoint at = point ? *point : placement.position;
    Put32(record + 4, static_cast<uint32_t>(at.x));
    Put32(record + 8, static_cast<uint32_t>(at.y));
    Put32(record + 12, static_cast<uint32_t>(at.z));
    Put16(record + 16, colour);
    const ShortVector n = normal ? *normal : ShortVector{0, kFix14One, 0};
    Put16(record + 18, static_cast<uint16_t>(n.x));
    Put16(record + 20, static_cast<uint16_t>(n.y));
    Put16(record + 22, static_cast<uint16_t>(n.z));
    // Sent before the base call, so that the crash record precedes the kill record should that
    // call end in Destroy.
    SendRecord(record, 24);
    return CAircraft::CollideWith(other, point, normal, colour, surface);
}

void NetZev::Destroy() {
    // Keeps a second call from sending another kill record.
    if (IsDead())
        return;
    gRun.debrisPlayer = playerIndex;
    if (IsLocal()) {
        const uint8_t record[2] = {kNetKilled, lastAttackerPlayer};
        SendRecord(record, 2);
    }
    Zev::Destroy();
}

void NetZev::Move() {
    if (IsLocal()) {
        Zev::Move();
        return;
    }
    RemoteMove();
}

void NetZev::RemoteMove() {
    if (netRecord) {
        // Set on each move so that a copy which came to rest still follows its owner.
        SetMode(kModeMoving);
        if (netRecord->predictedValid) {
            const Placement& p = netRecord->predicted;
            // The attitude is taken over at once; the position is reached through the velocity in
            // CMovingObject::Move.
            placement.matrix = p.matrix;
            // The step that lands on the predicted position; a jump too far
            // for a velocity is made at once.
            const int64_t d[3] = {int64_t{p.position.x} - placement.position.x,
                                  int64_t{p.position.y} - placement.position.y,
                                  int64_t{p.position.z} - placement.position.z};
            // The largest distance that can be multiplied by 64 in 32 bits: 33554431 times 64 is
            // 2147483584.
            constexpr int64_t kMost = INT32_MAX / 64;
            if (d[0] > kMost || d[0] < -kMost || d[1] > kMost || d[1] < -kMost || d[2] > kMost || d[2] < -kMost) {
                placement.position = p.position;
                velocity = WorldPoint{0, 0, 0};
            } else {
                // Velocity is 64 times the step wanted: a gap of 100 units gives 6400.
                velocity = WorldPoint{static_cast<int32_t>(d[0] * 64), static_cast<int32_t>(d[1] * 64),
                                      static_cast<int32_t>(d[2] * 64)};
            }
        }
    }
    CMovingObject::Move();
    AircraftsMoved();
    // The move may have destroyed the aircraft, and its shadow and parts are then left alone.
    if (IsDead())
        return;
    LayPendingShadow();
    if (CShadow* s = ShadowOf(shadow); s && Mode() != kModeAtRest) {
        CWorldObject* support = supports.Empty() ? nullptr : Support();
        // The shadow lies on the surface of the supporting object, or at height 0 when there is
        // none.
        s->SetGroundHeight(support ? SupportSurfaceHeight(support) : 0);
        s->SetPose(placement);
    }
    // PreDraw sets this to 100 when visible stores are wanted, so the shapes go 100 moves after
    // the last drawing.
    if (armament.shown > 0) {
        armament.shown = static_cast<uint8_t>(armament.shown - 1);
        if (armament.shown == 0)
            armament.DetachAllShapes();
        else
            armament.UpdateShapePoses();
    }
    if (legPartsTimer > 0) {
        legPartsTimer = static_cast<uint8_t>(legPartsTimer - 1);
        if (legPartsTimer == 0) {
            ReleaseLegParts();
        } else {
            // PreDraw does not pose the legs in a network run, so for a copy it happens here.
            PoseLegParts();
            PoseGear();
        }
    }
}

void NetZev::PhysicsStep() {
    gRun.debrisPlayer = playerIndex;
    if (IsLocal()) {
        Zev::PhysicsStep();
        return;
    }
    RemoteGroundStep();
}

// Does just the parts of the physics a copy needs: nose wheel steering, gear contact, thrust and
// the upkeep of the threat list. Its path comes from RemoteMove.
void NetZev::RemoteGroundStep() {
    if ((collisionState & kCollTouched) && legCount > 0) {
        // The nose wheel steers by the stick as on the owner's machine.
        const int32_t V = airspeed;
        // The two speeds between which the steering fades out, converted to the per-tick scale of
        // airspeed.
        const int32_t k100 = PerTick(27000), k25 = PerTick(6750);
        LegRecord& nose = legs[0];
        // At high speed the wheel points straight ahead.
        if (V > k100) {
            nose.rolling[0] = 16384;
            nose.rolling[1] = nose.rolling[2] = 0;
        } else {
            int32_t angle;
            // Full steering at low speed; the second test also keeps the division below from
            // having a zero divisor. In between, the angle falls with the square of the speed
            // left: with k100 400, k25 100, V 250 and aileron 100 it is 1950, a quarter of the
            // full 7800.
            if (V <= k25 || k100 == k25)
                angle = aileron * 78;
            else
                angle = ((aileron * (k100 - V) / (k100 - k25)) * (k100 - V) * 78) / (k100 - k25);
            int16_t sn, cs;
            SinCosB(static_cast<BinaryAngle>(angle), &sn, &cs);
            nose.rolling[0] = cs;
            nose.rolling[1] = 0;
            nose.rolling[2] = sn;
        }
        // A scrubbing main wheel halves the rolling vector but keeps its direction. It is done
        // once even if both scrub. PoseLegParts doubles such a short vector again for drawing.
        for (int i = 1; i < 3 && i < legCount; ++i)
            if (legs[i].flags & (kLegScrub | kLegHardScrub)) {
                nose.rolling[0] = static_cast<int16_t>(nose.rolling[0] / 2);
                nose.rolling[2] = static_cast<int16_t>(nose.rolling[2] / 2);
                break;
            }
        nose.brake = 0;
        GearContact();
    }
    // Clears bits 0, 2 and 3 and sets bit 1, leaving the upper four: 0x5D becomes 0x52. It follows
    // the touch test above, which needs the old state.
    collisionState = static_cast<uint8_t>((collisionState & 0xF2) | 0x02);
    EngineThrust(AirDensityDivisor(placement.position.y));
    gunKeyHeld = 0;
    // The threat list is pruned on one tick in sixteen.
    if ((CurrentTick() & 15) == 0)
        threats.Prune(*this);
}

void NetZev::AfterPhysics() {
    Zev::AfterPhysics();
    // The infra-red missiles chasing this aircraft, by the best seeker view.
    uint16_t best = 0;
    for (CNetAIM9L* m : NetAim9lList())
        if (m && !m->IsDead() && m->target == this) {
            const uint16_t q = IrSeekerQuality(&m->placement, &placement);
            // 65535 is not a usable quality and is left out, as it would otherwise win over any
            // real view.
            if (q != 65535 && q > best)
                best = q;
        }
    // No view gives level 0, a quality of 1 to 128 gives 1 and anything better gives 2.
    WarningSounds().radarLockLevel = static_cast<int16_t>(best == 0 ? 0 : best <= 128 ? 1 : 2);
}

void NetZev::DamageRandomSurface() {
    gRun.debrisPlayer = playerIndex;
    Zev::DamageRandomSurface();
}

void NetZev::Eject() {
    // Set even when there is no controller, and before the seat leaves, so that Tick does not
    // report the empty cockpit as a killed pilot.
    ejected = true;
    if (!controller)
        return;
    // Sound and warning count change just for the aircraft being viewed.
    if (Viewed()) {
        const zabi::SoundInfo* sound = gEngine.blocks.soundInfo;
        if (sound && sound->SelectEngineSound)
            sound->SelectEngineSound(25);
        CWarningSounds& w = WarningSounds();
        w.lightMissileCount = static_cast<int16_t>(w.lightMissileCount + 1);
    }
    EjectSeat(this, kSeatOffset);
}

void NetZev::PlayTaunt(int16_t sound) {
    // Sounds in this range are also sent to the other machines; any sound is then handed to the
    // base here.
    if (sound >= kNetTauntFirst && sound <= kNetTauntLast) {
        const uint8_t record[2] = {kNetWarning, static_cast<uint8_t>(sound)};
        SendRecord(record, 2);
    }
    Zev::PlayTaunt(sound);
}

void NetZev::SendChatMessage(int16_t number) {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    if (sim && sim->SetChatLine)
        sim->SetChatLine(nullptr, number);
}

// ---------------------------------------------------------------------------
// The debris.

NetZevDebris::NetZevDebris(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CDebris(definition, id, placement), playerIndex(gRun.debrisPlayer) {
    MakeColours();
    // A player index outside the sets is shown in the first one, while playerIndex keeps the value
    // it was given.
    const int set = playerIndex >= 0 && playerIndex < kNetZevColourSets ? playerIndex : 0;
    colourSwap.Set(kNetZevShades, gRun.camouflage, gRun.players[set]);
}

void NetZevDebris::BuildShapes(int16_t flag) {
    CDebris::BuildShapes(flag);
    // Needs no test of the count as in NetZev, because the constructor has always set a swap.
    flags |= kObjRelightPending;
}

void NetZevDebris::RelightShapes() {
    // As for the aircraft, the colours are in the shape records just for the length of the base
    // call.
    colourSwap.Apply();
    CWorldObject::RelightShapes();
    colourSwap.Restore();
}

// The seam the network missions call when they give a player an aircraft.
void SetNetPlayerColours(CWorldObject* aircraft, int16_t playerIndex) {
    // Objects of another type, and null, are passed over.
    if (NetZev* z = AsNetZev(aircraft))
        z->SetPlayerColours(playerIndex);
}

} // namespace sim
