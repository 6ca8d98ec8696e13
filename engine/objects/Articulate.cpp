/*
 * Gives two kinds of carrier their parts through one helper, CArticulateParts, which each holds as
 * a member. Activation makes the parts, activates the carrier through its base class, then passes
 * on the kept keywords and nests the parts. Each Move runs the base's move first and then places
 * the parts from their stored offsets. Deactivation and destruction let the parts go before the
 * base does its own work. The list holds a use count on each part, which Carry and RemoveAll give
 * back when they drop it.
 */
#include "engine/objects/Articulate.h"

#include "engine/aircraft/Armament.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/GroupSpawn.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/MovingObject.h"
#include "engine/core/ObjectProbe.h"
#include "engine/core/World.h"
#include "engine/objects/Effect.h"
#include "engine/render/NestLink.h"
#include "engine/render/SceneManager.h"

#include <cstring>

namespace sim {
namespace {

CClassRecord<CIArticulate> gIArticulateClass("CIArticulate");
CClassRecord<CArticulate> gArticulateClass("CArticulate");

// The bytes of the first entry of the list (keyword, count, values).
uint32_t EntryBytes(const PropertyList& list) {
    // The keyword and the count share four bytes and each value takes four more, so an entry with
    // 3 values is 16 bytes.
    return 4u + 4u * list.Front().valueCount();
}

// The creation of one part from the "articulate" description.
int16_t CarrierPlacement(Placement* out, void* user) {
    *out = static_cast<CMovingObject*>(user)->placement;
    return 0;  // no ground placement
}

// The two carrier classes have no common base that holds the parts, so both are tried; any other
// object gives null.
CArticulateParts* PartsOf(CMovingObject* carrier) {
    if (auto* a = dynamic_cast<CArticulate*>(carrier))
        return &a->parts;
    if (auto* i = dynamic_cast<CIArticulate*>(carrier))
        return &i->parts;
    return nullptr;
}

CWorldObject* CreatePart(DefinitionNode* definition, const Placement* placement, void* user,
                         const PropertyList* lists, int16_t listCount) {
    CWorld* world = TheWorld();
    auto* carrier = static_cast<CMovingObject*>(user);
    CArticulateParts* parts = PartsOf(carrier);
    if (!world || !definition || !placement || !parts)
        return nullptr;
    CWorldObject* part = world->CreateObject(definition, *placement);
    if (!part)
        return nullptr;
    // 1.  A part that moves by itself is carried instead; its shape follows
    // the carrier's turns.
    if (auto* moving = MovingOf(part)) {
        if (moving->flags & kObjMoves)
            moving->SetMoving(1);
        moving->SetDynamicPose(1);
    }
    // 2.
    for (int16_t i = static_cast<int16_t>(listCount - 1); i >= 0; --i)
        part->ApplyProperties(lists[i]);
    // 3.
    const int64_t range = int64_t{carrier->radius} + carrier->farRange;
    // The part's range is the carrier's range plus its radius: 40000 and 500 give 40500. The sum
    // is made in 64 bits and capped, so large ranges cannot overflow. It is written after the
    // description's lists and so has the last word.
    part->farRange = static_cast<int32_t>(range > 1000000000 ? 1000000000 : range);
    // 4.  A part the scene did not keep may be gone already.
    CWorldObject* kept = ActivateNewObject(part);
    if (!kept)
        return nullptr;
    // 5.
    if (!parts->Add(carrier, kept))
        return kept;
    return kept;
}

// The test keeps a count of 0 from wrapping round to 65535.
void ReleasePart(CWorldObject* part) {
    if (part->useCount)
        part->useCount = static_cast<uint16_t>(part->useCount - 1);
}

} // namespace

// Two sources decide: the fixed keywords below, and any keyword whose text names a store type, so
// a carrier's stores reach its parts as well. The comparison with kNoAtom keeps an absent keyword
// from matching an atom that was not interned.
bool IsInheritedKeyword(uint16_t keyword) {
    const KeywordAtoms& k = Keywords();
    const uint16_t fixed[] = {k.side,  k.visual, k.radar, k.nondirectional, k.directional, k.spin,
                              k.yaw,   k.targets, k.gun,  k.flack,          k.rounds,      k.muzzleVel,
                              k.rate,  k.burst,  k.cool,  k.muzzle,         k.brain};
    for (const uint16_t f : fixed)
        if (keyword == f && f != kNoAtom)
            return true;
    CWorld* world = TheWorld();
    if (!world || keyword == kNoAtom)
        return false;
    const char* text = world->AtomText(keyword);
    return text && StoreTypeByText(text) != 0;
}

// The parts list.

CArticulateParts::~CArticulateParts() {
    // A carrier is deleted after its removal let go of its parts, or with
    // the whole world, when the parts may be gone before it: they are not
    // touched here.
    parts_.Clear();
    MemFree(inherited_);
    inherited_ = nullptr;
}

bool CArticulateParts::Add(CMovingObject* carrier, CWorldObject* part) {
    // Each matrix row is a carrier axis with 16384 as one, so the offset is the distance between
    // the two positions projected on the rows. With row 0 at (0, 16384, 0), a part 300 units along
    // world y gets 300 as its first offset. Adding 8192 before the shift rounds to the nearest
    // unit, and an offset beyond 16 bits is clamped.
    const auto& m = carrier->placement.matrix.m;
    const int64_t d[3] = {int64_t{part->placement.position.x} - carrier->placement.position.x,
                          int64_t{part->placement.position.y} - carrier->placement.position.y,
                          int64_t{part->placement.position.z} - carrier->placement.position.z};
    ArticulatePart record{part, {}};
    for (int j = 0; j < 3; ++j)
        record.offset[j] = Clamp16((d[0] * m[j][0] + d[1] * m[j][1] + d[2] * m[j][2] + 8192) >> 14);
    if (!parts_.Append(record))
        return false;
    // Counted only once the record is in the list, so a failed append leaves no count behind.
    part->useCount = static_cast<uint16_t>(part->useCount + 1);
    return true;
}

void CArticulateParts::Spawn(CMovingObject* carrier) {
    // An active carrier already has its parts, and a second set would double them. This is why the
    // carriers call Spawn before their base's activate.
    if (carrier->flags & kObjActive)
        return;
    const DefinitionNode* d = carrier->Definition();
    if (!d)
        return;
    const uint16_t articulate = Keywords().articulate;
    PropertyList rest = d->properties;
    // The whole list is searched, so a definition with several "articulate" descriptions has each
    // of them interpreted.
    while (!rest.Empty()) {
        if (rest.Front().keyword() != articulate || articulate == kNoAtom) {
            rest = rest.Skip(1);
            continue;
        }
        // The interpreter works on a copy of the cursor. Should it come back with more entries
        // than rest has, rest is used instead, so the loop always moves forward.
        PropertyList cursor = rest;
        SpawnGroup(&cursor, &CarrierPlacement, carrier, &CreatePart);
        // The interpreter leaves the cursor on the description's last entry.
        rest = (cursor.Count() <= rest.Count() ? cursor : rest).Skip(1);
    }
}

void CArticulateParts::AfterActivation(CMovingObject* carrier) {
    for (ArticulatePart& p : parts_) {
        // A dead part keeps its entry here; the next Carry drops it and releases its count.
        if (p.part->IsDead())
            continue;
        ApplyInherited(p.part);
        NestObjectForced(carrier, p.part);
    }
}

void CArticulateParts::Carry(CMovingObject* carrier) {
    const Placement& c = carrier->placement;
    const auto& m = c.matrix.m;
    // The list is compacted in place: with the second of three parts dead, the first stays at 0,
    // the third moves to 1 and the list is cut to 2. The write index never passes the read index.
    int16_t kept = 0;
    for (int16_t i = 0; i < parts_.Count(); ++i) {
        ArticulatePart p = parts_[i];
        if (p.part->IsDead()) {
            ReleasePart(p.part);
            continue;
        }
        parts_[kept++] = p;
        int32_t at[3];
        const int32_t base[3] = {c.position.x, c.position.y, c.position.z};
        for (int k = 0; k < 3; ++k) {
            // This undoes the projection made in Add, turning the offset back to world axes. Three
            // products of a 16-bit offset and a component of at most 16384 stay near 1.6 billion,
            // within 32 bits.
            const int32_t turned = p.offset[0] * m[0][k] + p.offset[1] * m[1][k] + p.offset[2] * m[2][k];
            at[k] = base[k] + ((turned + 8192) >> 14);
        }
        p.part->placement.matrix = c.matrix;
        if (auto* moving = MovingOf(p.part)) {
            moving->SetNetworkPose(carrier, at);
        } else {
            p.part->placement.position = {at[0], at[1], at[2]};
            ReportObjectCall({ObjectCall::Resort, p.part});
            // The key is taken from the new position, so it must follow the write above and come
            // before the resort.
            p.part->sweepKey = SweepKeyOf(p.part);
            ResortInRings(p.part);
        }
        p.part->flags |= kObjCarried;
        // A part whose nest link is gone or names another host is nested again, but only while the
        // carrier is active.
        if ((!p.part->nestLink || p.part->nestLink->host != carrier) && (carrier->flags & kObjActive))
            NestObjectForced(carrier, p.part);
    }
    parts_.Truncate(kept);
}

void CArticulateParts::RemoveAll(bool breakUp) {
    // Each part leaves the list before it goes: its break-up may reach back
    // into the carrier (a blast that destroys it) and remove the rest.
    while (!parts_.Empty()) {
        CWorldObject* part = parts_[0].part;
        // With the entry gone first, a nested call finds only the remaining parts and cannot
        // release this one twice.
        parts_.RemoveAt(0);
        if (!part->IsDead()) {
            if (!breakUp) {
                part->KillQuiet();
            } else {
                if (part->HasDebrisKeyword())
                    part->TakeDamage(32767, 0, 0);
                // Parts that cannot be damaged go all the same.
                if (!part->IsDead())
                    part->Destroy();
            }
        }
        // Released last, so the carrier's count still holds the part while its state is tested
        // after the damage.
        ReleasePart(part);
    }
}

void CArticulateParts::Inherit(const PropertyList& entries) {
    PropertyList rest = entries;
    while (!rest.Empty()) {
        const PropertyList one = rest.Take(1);
        rest = rest.Skip(1);
        if (!IsInheritedKeyword(one.Front().keyword()) || !one.Data())
            continue;
        const uint32_t size = EntryBytes(one);
        // Size and count are kept in 16 bits, so an entry that would pass the limit is left out.
        // With 65528 bytes kept, an entry of 8 is skipped while one of 4 still fits.
        if (uint32_t{inheritedBytes_} + size > 65535 || inheritedCount_ == 65535)
            continue;
        // A new block is filled before the old one is freed, so a failed allocation leaves the
        // kept entries as they were.
        auto* grown = static_cast<uint8_t*>(MemAlloc(inheritedBytes_ + size));
        if (!grown)
            continue;
        if (inherited_)
            std::memcpy(grown, inherited_, inheritedBytes_);
        std::memcpy(grown + inheritedBytes_, one.Data(), size);
        MemFree(inherited_);
        inherited_ = grown;
        // The old size is where the new entry starts, so the list built from it holds that entry
        // alone and present parts are not given the earlier ones again.
        const uint32_t at = inheritedBytes_;
        inheritedBytes_ = static_cast<uint16_t>(inheritedBytes_ + size);
        inheritedCount_ = static_cast<uint16_t>(inheritedCount_ + 1);
        const PropertyList copy(formats::ImageBytes(std::span<const uint8_t>(inherited_, inheritedBytes_)), at, 1);
        for (ArticulatePart& p : parts_)
            if (!p.part->IsDead())
                p.part->ApplyProperties(copy);
    }
}

void CArticulateParts::ApplyInherited(CWorldObject* part) const {
    if (!inherited_)
        return;
    const PropertyList all(formats::ImageBytes(std::span<const uint8_t>(inherited_, inheritedBytes_)), 0,
                           inheritedCount_);
    // Entries are applied one by one in the order kept, so when a keyword was kept twice the later
    // entry is applied last.
    PropertyList rest = all;
    while (!rest.Empty()) {
        part->ApplyProperties(rest.Take(1));
        rest = rest.Skip(1);
    }
}

// The physically simulated carrier.

CIArticulate::CIArticulate(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CPhysicalObject(definition, id, placement) {}

void CIArticulate::activate(CEyepoint* eyepoint) {
    parts.Spawn(this);
    // Between the two calls on purpose: Spawn does nothing for an active carrier, and the parts
    // are nested after the carrier's own activation.
    CPhysicalObject::activate(eyepoint);
    parts.AfterActivation(this);
}

void CIArticulate::deactivate(int32_t unlink) {
    // Leaving reach takes the parts away quietly: they are made anew at the
    // next activation, and nothing was destroyed.
    parts.RemoveAll(false);
    CPhysicalObject::deactivate(unlink);
}

void CIArticulate::Destroy() {
    // A blast from a breaking part can reach back to the carrier, so a call on a dead one must do
    // nothing.
    if (IsDead())
        return;
    parts.RemoveAll(true);
    CPhysicalObject::Destroy();
}

void CIArticulate::Move() {
    // The carrier moves first so that the parts take this tick's pose; if the move kills it, they
    // are not carried.
    CPhysicalObject::Move();
    if (!IsDead())
        parts.Carry(this);
}

void CIArticulate::ApplyProperties(const PropertyList& entries) {
    // The parts' share is filtered inside Inherit; the carrier itself still receives the full
    // list.
    parts.Inherit(entries);
    CPhysicalObject::ApplyProperties(entries);
}

// The default has no start tick and leaves the caller's value untouched; a derived vehicle that
// waits overrides this.
bool CIArticulate::WaitUntil(uint32_t*) const {
    return false;
}

// The plain moving carrier.

CArticulate::CArticulate(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingObject(definition, id, placement) {}

void CArticulate::activate(CEyepoint* eyepoint) {
    // The same order as in CIArticulate holds here: parts made, base activated, keywords and
    // nesting last.
    parts.Spawn(this);
    CMovingObject::activate(eyepoint);
    parts.AfterActivation(this);
}

void CArticulate::deactivate(int32_t unlink) {
    // Quiet removal, as the next activation makes the parts anew.
    parts.RemoveAll(false);
    CMovingObject::deactivate(unlink);
}

void CArticulate::Destroy() {
    if (IsDead())
        return;
    parts.RemoveAll(true);
    CMovingObject::Destroy();
}

void CArticulate::Move() {
    CMovingObject::Move();
    if (!IsDead())
        parts.Carry(this);
}

void CArticulate::ApplyProperties(const PropertyList& entries) {
    parts.Inherit(entries);
    CMovingObject::ApplyProperties(entries);
}

bool CArticulate::WaitUntil(uint32_t*) const {
    return false;
}

// False means either that the object is no carrier or that it has no start tick. The tick is
// written only if an override of WaitUntil does so, so callers should read it only after true.
bool CarrierWaitUntil(CWorldObject* object, uint32_t* tick) {
    if (auto* a = dynamic_cast<CArticulate*>(object))
        return a->WaitUntil(tick);
    if (auto* i = dynamic_cast<CIArticulate*>(object))
        return i->WaitUntil(tick);
    return false;
}

} // namespace sim
