/*
 * Holds what a carrier has on its stations, shows it, and releases it. ApplyKeywords makes the
 * stations and loads them through StoreStation::Set, which limits the count and can hang a shape
 * from the list that PreloadStoreShapes must have filled. For a target, ChooseWeaponFor notes a
 * type and station, and ShouldRelease judges the moment and has BeginRelease select that type.
 * Fire then runs the release over as many ticks as it needs, taking stations in turn from
 * NextStation; StoreStation::Release makes the weapon, redraws what is left and has the carrier's
 * mass updated.
 */
#include "engine/aircraft/Armament.h"
#include "engine/aircraft/AircraftIndex.h"

#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/objects/Weapon.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/NestLink.h"
#include "engine/render/SceneManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace sim {
namespace {

// The row number is the store type, and code below relies on it: types 2 to 4 share one shape,
// type 7 has its own fall time and targets, and ChooseWeaponFor prefers the lowest number. A row
// put in the middle would shift all of these. Row 0 stands for no store.
constexpr StoreTypeRow kStores[kStoreTypeCount + 1] = {
    {0, "", 0, 0, 0, 0, 0, 0},
    {6327, "AGM88", 0x218, 10, 500, 1, 0, 145},
    {4031, "AGM65E", 0x214, 20, 335, 1, 0, 83},
    {4031, "AGM65B", 0x211, 20, 335, 1, 0, 83},
    {4031, "AGM65D", 0x212, 20, 335, 1, 0, 83},
    {806, "helfir", 0x214, 20, 264, 2, 50, 32},
    {473, "HVR", 0x010, 5, 158, 8, 25, 20},
    {3417, "durndl", 0x100, 5, 100, 3, 50, 220},
    {15897, "Mk84LG", 0x204, 10, 264, 1, 0, 945},
    {7957, "Mk83LG", 0x204, 10, 264, 1, 0, 445},
    {4486, "Mk82LG", 0x204, 10, 264, 1, 0, 192},
    {15897, "Mk84", 0x100, 10, 264, 1, 0, 945},
    {7957, "Mk83", 0x100, 10, 264, 1, 0, 445},
    {4486, "Mk82", 0x100, 10, 264, 3, 25, 192},
    {4486, "Mk82HD", 0x100, 10, 264, 3, 25, 192},
    {1495, "AIM9L", 0x232, 10, 430, 1, 0, 23},
    {746, "rapier", 0x232, 40, 210, 1, 0, 13},
    {1495, "AMRAAM", 0x238, 50, 500, 1, 0, 48},
    {9639, "gainful", 0x238, 50, 984, 1, 0, 177},
    {3961, "ECMpod", 0, 0, 0, 0, 0, 0},
    {31005, "gaspod6", 0, 0, 0, 0, 0, 0},
    {788, "rnd105", 0x100, 3, 150, 1, 0, 75},
    {6309, "rnd210", 0x100, 3, 264, 1, 0, 600},
    {5258, "rockeye", 0, 0, 0, 0, 0, 0},
    {841, "wasp", 0, 0, 0, 0, 0, 0},
    {1419, "guybmb", 0x100, 10, 264, 100, 50, 0},
};

} // namespace

// A type out of range reads row 0, so callers get zeros and an empty name rather than an access
// past the table.
const StoreTypeRow& StoreType(int16_t type) {
    return (type >= 1 && type <= kStoreTypeCount) ? kStores[type] : kStores[0];
}

int32_t StoreTypeMass(int16_t type, int16_t count) {
    return int32_t{StoreType(type).mass} * count;
}

// The match is exact, including case. 0 means no such store, which lets ApplyKeywords try any
// keyword it does not know as a store name.
int16_t StoreTypeByText(const char* text) {
    if (!text)
        return 0;
    for (int16_t t = 1; t <= kStoreTypeCount; ++t) {
        if (std::strcmp(kStores[t].name, text) == 0)
            return t;
    }
    return 0;
}

// A fuel pod counts only the fuel in it, not its table mass; as Set empties it, a newly loaded pod
// weighs nothing until AddFuel is called.
int32_t StoreStation::Mass() const {
    if (storeType == 0)
        return 0;
    if (IsFuelPod())
        return int32_t{count} * fuel;
    return StoreTypeMass(storeType, count);
}

int32_t StoreStation::LoadedMass() const {
    return StoreTypeMass(storeType, count);
}

// Treats the station as a point mass and fills only the diagonal; the other six terms stay 0. A
// mass of 1600 gives m = 100, and with an offset of 64 along z alone, z * z is 4096, so out[0] and
// out[4] are 100 and out[8] is 0.
void StoreStation::Inertia(int32_t out[9]) const {
    for (int i = 0; i < 9; ++i)
        out[i] = 0;
    const int32_t m = Mass() / 16;
    const int32_t x = offset[0], y = offset[1], z = offset[2];
    out[0] = static_cast<int32_t>((int64_t{m} * (y * y + z * z)) >> 12);
    out[4] = static_cast<int32_t>((int64_t{m} * (x * x + z * z)) >> 12);
    out[8] = static_cast<int32_t>((int64_t{m} * (x * x + y * y)) >> 12);
}

// Returns the part that did not fit, so that a caller can pass it on: with room for 1000 and 900
// held, adding 300 fills the pod and returns 200.
int32_t StoreStation::AddFuel(int32_t amount) {
    const int32_t room = LoadedMass();
    if (fuel + amount > room) {
        const int32_t left = fuel + amount - room;
        fuel = room;
        return left;
    }
    fuel += amount;
    return 0;
}

// Returns what was really given, which is less than asked for when the pod runs dry.
int32_t StoreStation::DrawFuel(int32_t amount) {
    if (fuel < amount) {
        const int32_t given = fuel;
        fuel = 0;
        return given;
    }
    fuel -= amount;
    return amount;
}

// The carrier's allowance limits the count; without a carrier the count asked for is its own
// limit. The fields are set before the shape is attached, because AttachShape picks the shape from
// them.
void StoreStation::Set(int16_t stationNumber, CMovingObject* carrier, int16_t type, int16_t n, bool attach) {
    if (type < 0 || type > kStoreTypeCount)
        type = 0;
    const int32_t allowance = carrier ? carrier->MaxStoreCount(stationNumber, type) : n;
    if (n > allowance)
        n = static_cast<int16_t>(allowance);
    if (n < 0)
        n = 0;
    // A count of 0 also clears the type, so a station set empty does not keep the name of a store.
    storeType = static_cast<int8_t>(n == 0 ? 0 : type);
    count = static_cast<uint8_t>(n);
    // A lone store gets a rack only where more than three may hang: an allowance of 3 gives
    // capacity 1 for one store and 3 for two, an allowance of 6 gives 6 even for one.
    rackCapacity = static_cast<uint8_t>((n > 1 || allowance > 3) ? allowance : 1);
    flags = 0;
    fuel = 0;
    DetachShape();
    if (attach)
        AttachShape(carrier);
}

// The shapes go first, while the stations that point to them still exist. The stations were built
// in place in a raw block, so each destructor is called by hand before the block is freed.
CArmament::~CArmament() {
    DetachAllShapes();
    for (int16_t i = 0; i < stationCount; ++i)
        stations[i].~StoreStation();
    MemFree(stations);
}

// Works once: with stations already made it returns false and leaves them alone, as it does for a
// count of 0 or less and when memory runs out.
bool CArmament::MakeStations(int16_t count) {
    if (stations || count <= 0)
        return false;
    void* block = MemAlloc(static_cast<uint32_t>(sizeof(StoreStation) * count));
    if (!block)
        return false;
    stations = static_cast<StoreStation*>(block);
    for (int16_t i = 0; i < count; ++i)
        new (&stations[i]) StoreStation();
    stationCount = count;
    return true;
}

// Station numbers start at 1, which leaves 0 free to mean none; the array index is one less.
// Callers must check for null.
StoreStation* CArmament::Station(int16_t number) {
    if (number < 1 || number > stationCount)
        return nullptr;
    return &stations[number - 1];
}

void CArmament::LoadStation(int16_t number, int16_t type, int16_t n) {
    if (StoreStation* s = Station(number))
        s->Set(number, owner, type, n);
}

int16_t CArmament::CountOfType(int16_t type) const {
    int16_t sum = 0;
    for (int16_t i = 0; i < stationCount; ++i) {
        if (stations[i].storeType == type)
            sum = static_cast<int16_t>(sum + stations[i].count);
    }
    return sum;
}

// The inertia is added to what the caller passes in, while the moment is started afresh. Mass and
// inertia are summed in full and shifted once at the end, which loses less than shifting each
// station's share; the moment is shifted station by station.
int32_t CArmament::MassProperties(int32_t inertia[9], int16_t shift, int32_t moment[3]) const {
    moment[0] = moment[1] = moment[2] = 0;
    int32_t sum[9] = {};
    int32_t mass = 0;
    for (int16_t i = 0; i < stationCount; ++i) {
        const StoreStation& s = stations[i];
        const int32_t m = s.Mass();
        mass += m;
        for (int k = 0; k < 3; ++k)
            moment[k] += static_cast<int32_t>((int64_t{m} * s.offset[k]) >> shift);
        int32_t one[9];
        s.Inertia(one);
        for (int k = 0; k < 9; ++k)
            sum[k] += one[k];
    }
    for (int k = 0; k < 9; ++k)
        inertia[k] += sum[k] >> shift;
    return mass >> shift;
}

} // namespace sim

// ---------------------------------------------------------------------------
// Table readers, store shapes and release.

namespace sim {
namespace {

// The store shapes found in the world, and the launch rail; for the run.
struct StoreShapes {
    CGrowList<DefinitionNode*> list;
    DefinitionNode* rail = nullptr;
};
constinit StoreShapes gShapes;

// The list must be emptied for a new run, as PreloadStoreShapes does nothing while it holds
// anything and would leave pointers to the old definitions.
void ResetStoreShapes() {
    gShapes.list.Clear();
    gShapes.rail = nullptr;
}
CRunReset gStoreShapesReset(&ResetStoreShapes);

// The 12 bytes hold a base of at most 7 characters, a suffix of one and the closing zero.
void ShapeNameWith(int16_t type, const char* suffix, char out[12]) {
    char base[8];
    StoreShapeName(type, base);
    std::snprintf(out, 12, "%s%s", base, suffix);
}

DefinitionNode* FindShapeOf(int16_t type, const char* suffix) {
    char name[12];
    ShapeNameWith(type, suffix, name);
    return FindStoreShape(name);
}

// A body offset (1/16 units) turned into world axes, in whole units.
WorldPoint OffsetInWorld(const Placement& carrier, const int16_t offset[3]) {
    // Matrix entries count 16384 as 1, and each row is one body axis in world terms. The last
    // shift rounds down, not toward zero: along an axis an offset of 40 gives 2 and one of -40
    // gives -3.
    const auto& m = carrier.matrix.m;
    int32_t w[3];
    for (int k = 0; k < 3; ++k) {
        const int32_t rotated = offset[0] * m[0][k] + offset[1] * m[1][k] + offset[2] * m[2][k];
        // Rounded to whole 1/16 units, then an arithmetic shift.
        w[k] = ((rotated + 8192) >> 14) >> 4;
    }
    return {carrier.position.x + w[0], carrier.position.y + w[1], carrier.position.z + w[2]};
}

// The mount angle tilts the store about its x axis before the carrier's own turn. The position
// comes from the carrier's untilted matrix, so the angle does not move the store.
Placement PylonPlacement(const CMovingObject* carrier, const StoreStation& s) {
    Placement at = carrier->placement;
    if (s.mountAngle != 0) {
        RotationMatrix x;
        MatrixRotX(s.mountAngle, &x);
        MulMatrix(&x, &carrier->placement.matrix, &at.matrix);
    }
    at.position = OffsetInWorld(carrier->placement, s.offset);
    return at;
}

// Returns null without a world or definition, or when the definition makes some other object,
// which is then destroyed and deleted here because nobody else holds it.
CWeapon* MakeWeapon(DefinitionNode* definition, const Placement& at, int16_t type) {
    CWorld* world = TheWorld();
    if (!world || !definition)
        return nullptr;
    CWorldObject* made = world->CreateObject(definition, at);
    CWeapon* weapon = AsWeapon(made);
    if (!weapon) {
        // A definition that does not make a weapon is no store.
        if (made) {
            made->Destroy();
            delete made;
        }
        return nullptr;
    }
    weapon->storeType = static_cast<int8_t>(type);
    return weapon;
}

} // namespace

void StoreRangeBand(int16_t type, int32_t* minimum, int32_t* maximum) {
    *minimum = int32_t{StoreType(type).minRange} * 1000;
    *maximum = int32_t{StoreType(type).maxRange} * 1000;
}

// The tests run in a fixed order and the first bit found decides; without 0x200 the store is
// unguided and gives 0. Thus 0x214 gives 1, 0x232 gives 2, 0x218 gives 3 and 0x211 gives 4.
// ChooseWeaponFor turns the kinds into demands on the target.
int16_t GuidanceKind(int16_t type) {
    const uint16_t f = StoreType(type).flags;
    if (!(f & 0x200))
        return 0;
    if (f & 0x004)
        return 1;
    if (f & 0x002)
        return 2;
    if (f & 0x008)
        return 3;
    if (f & 0x001)
        return 4;
    return 0;
}

int16_t StoreAimCone(int16_t type) {
    return (type >= 2 && type <= 4) ? int16_t{16241} : int16_t{0};
}

// Types 2 to 4 lose their last letter, so AGM65E, AGM65B and AGM65D all look for the shape AGM65.
void StoreShapeName(int16_t type, char out[8]) {
    const char* name = StoreType(type).name;
    std::snprintf(out, 8, "%s", name);
    if (type >= 2 && type <= 4)
        out[std::strlen(out) - 1] = 0;
}

// The library's first definition of that name, compared as text (the
// names with rack suffixes are not interned, so that the pool keeps its
// size).
DefinitionNode* FindLibraryDefinition(const CWorld& world, const char* name) {
    const GroupNode* library = world.LibraryGroup();
    if (!library)
        return nullptr;
    for (uint16_t i = 0; i < library->childCount; ++i) {
        WorldNode* node = library->children[i].node;
        if (node && node->IsDefinition() && std::strcmp(world.AtomText(node->name), name) == 0)
            return node->AsDefinition();
    }
    return nullptr;
}

// Needs a relocated world and runs only while the list is empty, so calling it again costs little.
// Shapes are later looked up in this list alone; until it is filled, each search gives null.
void PreloadStoreShapes() {
    CWorld* world = TheWorld();
    if (!world || !world->Relocated() || !gShapes.list.Empty())
        return;
    gShapes.rail = FindLibraryDefinition(*world, "rail3");
    // AttachShape can only find shapes with these endings. A rack count of 5 or more has no entry
    // here and falls through to its other choices.
    static constexpr const char* kSuffixes[] = {"", "1", "2", "3", "4", "P"};
    for (int16_t t = 1; t <= kStoreTypeCount; ++t) {
        for (const char* suffix : kSuffixes) {
            char name[12];
            ShapeNameWith(t, suffix, name);
            DefinitionNode* d = FindLibraryDefinition(*world, name);
            // Types 2 to 4 share one definition: listed once.
            if (d && gShapes.list.IndexOf(d) < 0)
                gShapes.list.Append(d);
        }
    }
}

DefinitionNode* FindStoreShape(const char* name) {
    const CWorld* world = TheWorld();
    if (!world || !name)
        return nullptr;
    for (DefinitionNode* d : gShapes.list) {
        if (std::strcmp(world->AtomText(d->name), name) == 0)
            return d;
    }
    return nullptr;
}

DefinitionNode* LaunchRailShape() {
    return gShapes.rail;
}

CWeapon* ReleaseStoreByType(int16_t type, int16_t speed, const Placement& placement, int16_t armed) {
    if (type < 1 || type > kStoreTypeCount)
        return nullptr;
    CWeapon* w = MakeWeapon(FindShapeOf(type, ""), placement, type);
    if (!w)
        return nullptr;
    const Fix14* f = placement.matrix.m[2];
    // Row 2 is the body's z axis, the way the store leaves. The shift by 10 turns speed into 1/64
    // units a tick: along one axis a speed of 100 gives 16384 * 100 >> 10 = 1600, which is 25
    // units a tick.
    w->velocity = {(f[0] * speed) >> 10, (f[1] * speed) >> 10, (f[2] * speed) >> 10};
    const int16_t zero[3] = {0, 0, 0};
    if (armed)
        w->Launch(nullptr, zero);
    else
        w->Drop(nullptr, zero);
    // Out of every eye's reach it goes dormant (or is gone): not the
    // caller's to use.
    return AsWeapon(ActivateNewObject(w));
}

// Works in two ways. With a carrier it makes a live object, nests it on the carrier and keeps it
// in visible. Without one it makes a loose object placed about the given point and hands it to the
// caller, leaving visible as it was.
CWorldObject* StoreStation::AttachShape(CMovingObject* carrier, const WorldPoint* point) {
    if (storeType < 1 || storeType > kStoreTypeCount)
        return nullptr;
    if (carrier)
        DetachShape();
    DefinitionNode* d = nullptr;
    if (rackCapacity < 2) {
        if (count == 0)
            return nullptr;
        d = FindShapeOf(storeType, "");
    } else {
        const char capacity[2] = {static_cast<char>('0' + rackCapacity % 10), 0};
        const char now[2] = {static_cast<char>('0' + count % 10), 0};
        const bool capacityRack = FindShapeOf(storeType, capacity) != nullptr;
        // The shape for the number left comes first: a rack of 3 with 2 left looks for the name
        // plus 2. Failing that, P is tried, but only for a type with no shape for its full rack.
        // The last resort is the launch rail if a shape for 1 exists, otherwise the single store.
        d = FindShapeOf(storeType, now);
        if (!d && !capacityRack)
            d = FindShapeOf(storeType, "P");
        if (!d)
            d = FindShapeOf(storeType, "1") ? LaunchRailShape() : FindShapeOf(storeType, "");
    }
    CWorld* world = TheWorld();
    if (!d || !world)
        return nullptr;
    CWorldObject* made = nullptr;
    if (carrier) {
        Placement at = PylonPlacement(carrier, *this);
        // Objects beyond every eye's range go dormant when activated, so the range is made huge
        // before the object is created. It is set on the shared definition, which is why Release
        // sets it again for the weapon.
        d->farRange = 1000000000;
        made = world->CreateObject(d, at);
        if (!made)
            return nullptr;
        if (CWeapon* w = AsWeapon(made))
            w->storeType = storeType;
        // The station's hold on the object is counted before activation, which can drop the
        // object, and is taken back if that happens. Otherwise DetachShape gives it up.
        made->useCount = static_cast<uint16_t>(made->useCount + 1);
        if (!ActivateNewObject(made)) {
            made->useCount = static_cast<uint16_t>(made->useCount - 1);
            return nullptr;
        }
        NestObjectForced(carrier, made);
        visible = made;
    } else {
        Placement at = kIdentityPlacement;
        const WorldPoint p = point ? *point : WorldPoint{0, 0, 0};
        at.position = {offset[0] / 16 - p.x, offset[1] / 16 - p.y, offset[2] / 16 - p.z};
        made = world->CreateObject(d, at);
        if (!made)
            return nullptr;
        made->activate(nullptr);
        const int32_t a = std::abs(at.position.x), b = std::abs(at.position.y), c = std::abs(at.position.z);
        const int32_t big = std::max({a, b, c});
        // A rough distance without a square root, the largest part plus a quarter of the other
        // two: 8, 4 and -4 give 8 + 8 / 4 = 10.
        made->drawKey = big + (a + b + c - big) / 4;
    }
    made->SetFaceGroupVisible(kPartCarried, 0);
    return made;
}

void StoreStation::DetachShape() {
    CWorldObject* v = visible;
    if (!v)
        return;
    // The pointer is cleared before the object is destroyed, and the station's hold is given up
    // last because v is still used until then.
    visible = nullptr;
    v->Destroy();
    v->useCount = static_cast<uint16_t>(v->useCount - 1);
}

// Builds the pose just as PylonPlacement does; the two must agree, or a store would jump when the
// shown shape gives way to the released weapon.
void StoreStation::UpdateShapePose(CMovingObject* carrier) {
    auto* v = MovingOf(visible);
    if (!v || !carrier)
        return;
    if (mountAngle != 0) {
        RotationMatrix x;
        MatrixRotX(mountAngle, &x);
        MulMatrix(&x, &carrier->placement.matrix, &v->placement.matrix);
    } else {
        v->placement.matrix = carrier->placement.matrix;
    }
    const WorldPoint at = OffsetInWorld(carrier->placement, offset);
    const int32_t p[3] = {at.x, at.y, at.z};
    v->SetNetworkPose(carrier, p);
    AircraftsMoved();  // the carried one may be an aircraft
    if (!v->nestLink)
        NestObjectForced(carrier, v);
}

// Null does not mean that nothing was spent: the count falls before the weapon is made, and a
// weapon that goes dormant on activation is also returned as null.
CWeapon* StoreStation::Release(CMovingObject* carrier, const Placement* aim, int16_t armed) {
    if (count == 0 || !carrier)
        return nullptr;
    // The count falls first because AttachShape chooses its shape by it. storeType must stay even
    // when the last store goes, as the weapon is still made from it below.
    count = static_cast<uint8_t>(count - 1);
    if (visible) {
        DetachShape();
        AttachShape(carrier);
    }
    // A player looking through the carrier's own eyepoint: the object that
    // eyepoint is mounted on is readied for drawing again (its pre-draw
    // keeps the stores that are left shown).
    if (const CPlayerSlot* slot = carrier->controller;
        slot && slot->player && slot->eyepoint && slot->player->eyepoint == slot->eyepoint)
        if (CWorldObject* mounted = slot->eyepoint->GetObject())
            mounted->PreDraw(1);
    DefinitionNode* d = FindShapeOf(storeType, "");
    if (!d)
        return nullptr;
    const Placement at = PylonPlacement(carrier, *this);
    // Replaces the huge range that AttachShape may have put on this same definition, so the weapon
    // is seen as far as its carrier.
    d->farRange = carrier->farRange;
    CWeapon* w = MakeWeapon(d, at, storeType);
    if (!w)
        return nullptr;
    w->SetLaunchAim(aim);
    if (armed)
        w->Launch(carrier, offset);
    else
        w->Drop(carrier, offset);
    CWeapon* kept = AsWeapon(ActivateNewObject(w));
    // Has to follow the drop in count, so that the carrier no longer counts the mass of this
    // store.
    carrier->UpdateMass();
    return kept;
}

// ---------------------------------------------------------------------------
// The armament's keywords, selection and release program.

void CArmament::ApplyKeywords(const PropertyList& entries) {
    // Goes through the entries twice, because the stations can be made only once and their number
    // must be known first. The second pass fills them in the order of their entries.
    const KeywordAtoms& k = Keywords();
    int16_t pylons = 0;
    for (const Property p : entries) {
        if (p.keyword() == k.sta)
            ++pylons;
    }
    if (pylons > 0 && stationCount == 0)
        MakeStations(pylons);
    const CWorld* world = TheWorld();
    int16_t next = 1;
    bool loaded = false;
    for (const Property p : entries) {
        const uint16_t keyword = p.keyword();
        if (keyword == kNoAtom)
            continue;
        if (keyword == k.sta) {
            // An entry with too few values still uses up its station number, so the ones after it
            // keep theirs.
            StoreStation* s = Station(next++);
            if (s && p.valueCount() >= 3) {
                // The values come as x, z, y in whole units, then degrees: 5, 3, -2 and 90 give
                // the offset {80, -32, 48} and a mountAngle of 16384.
                s->offset[0] = static_cast<int16_t>(p.intValue(0) * 16);
                s->offset[2] = static_cast<int16_t>(p.intValue(1) * 16);
                s->offset[1] = static_cast<int16_t>(p.intValue(2) * 16);
                if (p.valueCount() >= 4)
                    s->mountAngle = static_cast<uint16_t>(p.intValue(3) * 65536 / 360);
            }
            continue;
        }
        if (keyword == k.releaseMode && p.valueCount() >= 1) {
            releaseMode = static_cast<uint8_t>(p.intValue(0));
            continue;
        }
        if (keyword == k.ripCount && p.valueCount() >= 1) {
            quantity = static_cast<int16_t>(p.intValue(0));
            continue;
        }
        if (keyword == k.ripInterval && p.valueCount() >= 1) {
            rippleInterval = static_cast<int16_t>(p.intValue(0));
            continue;
        }
        // Any other keyword is tried as a store name, with the station number first and then the
        // count, which is 1 if not given. LoadStation ignores a number that has no station.
        const int16_t type = world ? StoreTypeByText(world->AtomText(keyword)) : int16_t{0};
        if (type != 0 && p.valueCount() >= 1) {
            LoadStation(static_cast<int16_t>(p.intValue(0)), type,
                        static_cast<int16_t>(p.valueCount() >= 2 ? p.intValue(1) : 1));
            loaded = true;
        }
    }
    // The mass is worked out once, after the last load, not for each station.
    if (loaded && owner)
        owner->UpdateMass();
}

void CArmament::AttachAllShapes() {
    shown = 'd';
    for (int16_t i = 0; i < stationCount; ++i)
        stations[i].AttachShape(owner);
}

void CArmament::DetachAllShapes() {
    shown = 0;
    for (int16_t i = 0; i < stationCount; ++i)
        stations[i].DetachShape();
}

void CArmament::UpdateShapePoses() {
    for (int16_t i = 0; i < stationCount; ++i)
        stations[i].UpdateShapePose(owner);
}

void CArmament::SelectAll() {
    for (int16_t i = 0; i < stationCount; ++i)
        stations[i].flags |= kStationSelected;
}

// Replaces the whole selection: empty stations and those with other types are cleared, so
// NextStation hands out this type alone.
void CArmament::SelectType(int16_t type) {
    for (int16_t i = 0; i < stationCount; ++i) {
        StoreStation& s = stations[i];
        if (s.Loaded() && s.storeType == type)
            s.flags |= kStationSelected;
        else
            s.flags &= static_cast<uint8_t>(~kStationSelected);
    }
}

int16_t CArmament::SelectedType() const {
    for (int16_t i = 0; i < stationCount; ++i) {
        if (stations[i].Loaded() && (stations[i].flags & kStationSelected))
            return stations[i].storeType;
    }
    return 0;
}

// Returns the new state, 1 for selected; 0 also comes back for a station that does not exist.
int16_t CArmament::ToggleSelected(int16_t number) {
    StoreStation* s = Station(number);
    if (!s)
        return 0;
    s->flags ^= kStationSelected;
    return (s->flags & kStationSelected) ? 1 : 0;
}

void CArmament::ClearSelection() {
    for (int16_t i = 0; i < stationCount; ++i)
        stations[i].flags &= static_cast<uint8_t>(~kStationSelected);
}

// False means nothing changed, either because the mode is above 4 or because it is already set.
bool CArmament::SetReleaseMode(uint8_t mode) {
    if (mode > 4 || mode == releaseMode)
        return false;
    releaseMode = mode;
    return true;
}

// With the limit of 99, the doubled quantity of mode 4 is at most 198, which still fits the 8 bits
// of toRelease.
void CArmament::SetQuantity(int16_t n) {
    quantity = static_cast<int16_t>(n < 0 ? 0 : n > 99 ? 99 : n);
}

void CArmament::SetRippleInterval(int16_t tens) {
    rippleInterval = static_cast<int16_t>(tens < 0 ? 0 : tens);
}

// Counts stores, not pairs: with a quantity of 3, mode 3 gives 3 and mode 4 gives 6, which Fire
// releases two at a time.
int16_t CArmament::StoresPerRelease() const {
    switch (releaseMode) {
    case 0: return quantity;
    case 1: return 1;
    case 2: return 2;
    case 3: return quantity;
    case 4: return static_cast<int16_t>(2 * quantity);
    default: return 0;
    }
}

// Returns the number of the next loaded and selected station, or 0 after one full round without
// any. The cursor moves past each station tried, so calls in a row go round the stations: of
// three, with the first empty and the cursor at 0, it returns 2 and leaves the cursor at 2.
int16_t CArmament::NextStation() {
    if (stationCount <= 0)
        return 0;
    auto usable = [this](int32_t number) {
        return number >= 1 && number <= stationCount && stations[number - 1].Loaded() &&
               (stations[number - 1].flags & kStationSelected);
    };
    if (!releaseOrder) {
        for (int16_t tries = 0; tries < stationCount; ++tries) {
            // The cursor also serves as the index into releaseOrder, which can have another
            // length, so it is brought back into range before each use.
            if (cursor < 0 || cursor >= stationCount)
                cursor = 0;
            const int16_t i = cursor;
            cursor = static_cast<int8_t>(cursor + 1 >= stationCount ? 0 : cursor + 1);
            if (usable(i + 1))
                return static_cast<int16_t>(i + 1);
        }
        return 0;
    }
    int16_t length = 0;
    // The release order is a list of station numbers ended by 0.
    while (releaseOrder[length] != 0)
        ++length;
    if (length == 0)
        return 0;
    for (int16_t tries = 0; tries < length; ++tries) {
        if (cursor < 0 || cursor >= length)
            cursor = 0;
        const int8_t number = releaseOrder[cursor];
        cursor = static_cast<int8_t>(cursor + 1 >= length ? 0 : cursor + 1);
        if (usable(number))
            return number;
    }
    return 0;
}

// Asks which type would go next without using up a turn, by putting the cursor back.
int16_t CArmament::NextReleaseStoreType() {
    const int8_t kept = cursor;
    const int16_t n = NextStation();
    cursor = kept;
    return n ? stations[n - 1].storeType : int16_t{0};
}

// One step of the release, to be called each tick. Bit 1 of the result says that something was
// released and bit 2 that more is to come. When toRelease is 0 the call starts a new program, so a
// caller must stop once bit 2 is missing.
int16_t CArmament::Fire() {
    if (toRelease == 0) {
        carried = 0;
        toRelease = static_cast<uint8_t>(StoresPerRelease());
    }
    int32_t interval = int32_t{rippleInterval} * 10;
    if (interval < 70)
        interval = 70;
    const int16_t f = TicksPerSecond() > 0 ? TicksPerSecond() : int16_t{20};
    // Time is kept in milliseconds: each release adds the interval to carried and each tick pays
    // off the budget. At 20 ticks the budget is 50; with an interval of 250, carried ends the
    // first call at 200, then falls to 150, 100, 50 and 0, and the sixth call releases again. What
    // remains is carried over, so uneven intervals stay right on average.
    const int32_t budget = 1000 / f;
    int16_t result = 0;
    bool ended = toRelease == 0;
    while (!ended && carried < budget) {
        const int16_t first = NextStation();
        if (first == 0) {
            ended = true;
            break;
        }
        toRelease = static_cast<uint8_t>(toRelease - 1);
        // Mode 0 drops the store unarmed straight from the station; the other modes go through the
        // owner, which must exist for anything to leave.
        if (releaseMode == 0) {
            stations[first - 1].Release(owner, &kIdentityPlacement, 0);
        } else if (owner) {
            owner->ReleaseStore(first);
        }
        result |= 1;
        carried = static_cast<int16_t>(carried + interval);
        if (toRelease == 0) {
            ended = true;
        } else if (releaseMode == 2 || releaseMode == 4) {
            // The second store of a pair goes in the same tick and adds no interval. If the only
            // station left is the first one again, just one store goes now and the rest follow at
            // the next interval.
            const int16_t second = NextStation();
            if (second != 0 && second != first) {
                if (owner)
                    owner->ReleaseStore(second);
                toRelease = static_cast<uint8_t>(toRelease - 1);
                if (toRelease == 0)
                    ended = true;
            }
        }
    }
    if (!ended) {
        carried = static_cast<int16_t>(carried - budget);
        result |= 2;
        return result;
    }
    toRelease = 0;
    carried = 0;
    // Without a player the settings go back to single release, because BeginRelease makes a salvo
    // only from mode 1. A player's own settings are kept.
    if (!(owner && owner->controller && owner->controller->player)) {
        releaseMode = 1;
        quantity = 2;
        rippleInterval = 25;
    }
    return result;
}

void CArmament::PredictImpact(WorldPoint* out, int32_t targetHeight) {
    if (!owner)
        return;
    const WorldPoint& at = owner->placement.position;
    // A targetHeight of 1000000000 stands for no target, and the owner's own height is used for
    // the fall.
    const int32_t h = targetHeight == 1000000000 ? owner->Height() : at.y - targetHeight;
    const WorldPoint& v = owner->velocity;
    const int32_t f = TicksPerSecond();
    int64_t T;
    if (chosenType == 7) {
        // Type 7 gets a fixed time of two and a half seconds, 50 ticks at 20 a second, whatever
        // its height.
        T = 2 * f + f / 2;
    } else {
        const CScenario* s = CurrentScenario();
        const int32_t g = s && s->gravity[0] > 0 ? s->gravity[0] : 1;
        // The fall from the release height h: v.y T - g T^2 / 2 = -64 h
        // (velocity in 1/64 unit a tick), T = (vy + sqrt(vy^2 + 128 g h)) / g.
        const auto w = static_cast<int16_t>(v.y >> 2);
        // Both terms are kept at 1/256 of their size to fit the root, so the root is multiplied by
        // 16. In level flight with g = 8 and h = 400, p is 1600, the root 40, sroot 640 and T = 80
        // ticks; a v.x of 640 then carries the store 800 units.
        const int64_t q = (int64_t{w} * w) >> 4;
        const int64_t p = (int64_t{g} * h * 2) >> 2;
        const int64_t sum = q + p;
        const int64_t root = ISqrt(static_cast<int32_t>(std::min<int64_t>(std::llabs(sum), 0x7FFFFFFF)));
        const int64_t sroot = root * 16;
        T = (v.y + sroot) / g;
        if (T < 0)
            T = 0;
    }
    out->x = at.x + static_cast<int32_t>((v.x * T + 32) >> 6);
    out->y = at.y - h;
    out->z = at.z + static_cast<int32_t>((v.z * T + 32) >> 6);
}

// Picks the lowest type number among the stations that suit the target, and the first station
// where types are equal. chosenStation is an index from 0, not a station number, and counts only
// while chosenType is not 0.
int16_t CArmament::ChooseWeaponFor(CWorldObject* target) {
    CScenario* scenario = CurrentScenario();
    if (!owner || !target || !scenario) {
        chosenType = 0;
        return 0;
    }
    const WorldPoint& a = owner->placement.position;
    const WorldPoint& b = target->placement.position;
    const int32_t d = ApproxDistance(&a, &b);
    const bool airborne = scenario->IsAirborne(target) != 0;
    int16_t best = -1;
    for (int16_t i = 0; i < stationCount; ++i) {
        const StoreStation& s = stations[i];
        if (!s.Loaded() || (s.flags & kStationExcluded))
            continue;
        const int16_t type = s.storeType;
        int32_t lo, hi;
        StoreRangeBand(type, &lo, &hi);
        if (d < lo || d > hi)
            continue;
        if (IsTvGuided(type) && scenario->night)
            continue;
        if (airborne) {
            if (!IsAirToAir(type))
                continue;
        } else {
            if (IsAirToAir(type))
                continue;
            const int16_t kind = GuidanceKind(type);
            if (kind != 0) {
                bool suits = true;
                switch (kind) {
                case 1: suits = scenario->IsMarked(target) != 0; break;
                case 2: suits = scenario->IsCombatUnit(target) != 0; break;
                case 3: suits = scenario->IsActiveRadar(target) != 0; break;
                default: break;
                }
                // The demands of the guidance rule out only stores with a motor; a guided store
                // without one may still be chosen and is released by its predicted impact.
                if (!suits && HasMotor(type))
                    continue;
            }
            if (type == 7 && !scenario->IsRunway(target))
                continue;
        }
        if (best < 0 || type < stations[best].storeType)
            best = i;
    }
    if (best < 0) {
        chosenType = 0;
        return 0;
    }
    chosenType = static_cast<uint8_t>(stations[best].storeType);
    chosenStation = static_cast<int8_t>(best);
    // Starts the comparison in ShouldRelease afresh, so a reading from an earlier choice cannot
    // set off a release.
    previousQuality = 0;
    return 1;
}

// Prepares a release but lets nothing go: it sets the mode, quantity and interval and selects the
// type. Mode 0 is turned into 1, since it would drop the store unarmed.
int16_t CArmament::BeginRelease(int16_t index) {
    if (index < 0 || index >= stationCount)
        return 0;
    if (releaseMode == 0)
        releaseMode = 1;
    const int16_t type = stations[index].storeType;
    if (releaseMode == 1) {
        const int16_t salvo = StoreSalvoCount(type);
        if (salvo > 1 && CountOfType(type) > 1) {
            releaseMode = 3;
            // Picks a number from half the salvo to all of it: a salvo of 8 gives 4 + (0 to 4), so
            // 4 to 8.
            quantity = static_cast<int16_t>(salvo / 2 + Random16() % (salvo - salvo / 2 + 1));
            rippleInterval = StoreSalvoInterval(type);
        }
    }
    // The whole type is selected, not just the chosen station, so that a salvo can draw on every
    // station that carries it.
    SelectType(type);
    return 1;
}

// Returns 1 when the moment has come and the release is prepared. Unguided stores with a motor go
// by aim alone, guided ones with a motor by aim and seeker, and those without a motor by where
// they would fall.
int16_t CArmament::ShouldRelease(CWorldObject* target, int16_t aimCosine) {
    if (chosenType == 0 || !owner || !target)
        return 0;
    const int16_t type = chosenType;
    const bool motor = HasMotor(type);
    const bool guided = (StoreType(type).flags & 0x200) != 0;
    if (motor && !guided) {
        if (aimCosine >= 16382)
            return BeginRelease(chosenStation);
        return 0;
    }
    if (motor) {
        if (aimCosine < 16136)
            return 0;
        const uint16_t q = SeekerQuality(type, &owner->placement, &target->placement);
        // Waits until the quality has levelled off: it must be at least 129 and have risen by no
        // more than 1 since the last call. Readings of 100, 140 and 141 release on the third; a
        // fall only stores the new value.
        if (previousQuality <= q && q < previousQuality + 2 && q >= 129)
            return BeginRelease(chosenStation);
        previousQuality = static_cast<uint8_t>(q > 255 ? 255 : q);
        return 0;
    }
    WorldPoint impact;
    // The fall is worked out to the target's own height, so that the two points compared below lie
    // level.
    PredictImpact(&impact, target->placement.position.y);
    if (ApproxDistance(&impact, &target->placement.position) < 1500)
        return BeginRelease(chosenStation);
    return 0;
}

} // namespace sim
