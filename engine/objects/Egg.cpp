/*
 * Hatches groups of objects around an invisible egg and takes them back when the egg is
 * deactivated. ApplyProperties turns the description into distances and ticks, activate arms the
 * timer, and Tick calls Hatch once it is due. Hatch gives each "create" group to SpawnGroup, which
 * gets EggPlacement and EggCreate as callbacks with the egg as user pointer; PlaceOne chooses the
 * positions. The objects list holds a use count on each entry, so every way out of the list has to
 * give that count back. A hatch-once egg lets its objects go and kills itself.
 */
#include "engine/objects/Egg.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/Collision.h"
#include "engine/core/Geometry.h"
#include "engine/core/Keywords.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/core/GroupSpawn.h"
#include "engine/core/Scenario.h"
#include "engine/render/SceneManager.h"

#include <climits>

namespace sim {
namespace {

CClassRecord<CEgg> gEggClass("CEgg");

constexpr int kPlacementTries = 100;

// A value drawn uniformly from a to b (either order).
int32_t Draw(int32_t a, int32_t b) {
    // The bounds are swapped if needed, and both ends can be drawn: Draw(3, 1) has a span of 3 and
    // gives 1, 2 or 3.
    if (b < a) {
        const int32_t t = a;
        a = b;
        b = t;
    }
    const int64_t span = int64_t{b} - a + 1;
    return static_cast<int32_t>(a + static_cast<int64_t>(Random16()) % span);
}

int32_t Now() {
    return static_cast<int32_t>(CurrentTick());
}

int32_t EightSeconds() {
    return 8 * TicksPerSecond();
}

int16_t EggPlacement(Placement* out, void* user) {
    return static_cast<CEgg*>(user)->PlaceOne(out);
}

CWorldObject* EggCreate(DefinitionNode* definition, const Placement* at, void* user, const PropertyList* lists,
                        int16_t listCount) {
    CWorld* world = TheWorld();
    if (!world || !definition || !at)
        return nullptr;
    CWorldObject* object = world->CreateObject(definition, *at);
    if (!object)
        return nullptr;
    // The lists are applied from last to first, so lists[0] comes last and can override what the
    // others set.
    for (int16_t i = static_cast<int16_t>(listCount - 1); i >= 0; --i)
        object->ApplyProperties(lists[i]);
    object->flags |= kObjHatched;
    // Held before it enters the scene, so that the scene never deletes it
    // under the egg.
    ++object->useCount;
    auto* egg = static_cast<CEgg*>(user);
    // When the list can't grow, the hold and the flag are undone. The object still enters the
    // world, but the egg won't remove it later.
    if (!egg->objects.Append(object)) {
        --object->useCount;
        object->flags &= ~kObjHatched;
    }
    ActivateNewObject(object);
    return object;
}

void Release(CWorldObject* object) {
    if (object->useCount)
        --object->useCount;
}

} // namespace

CEgg::CEgg(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement) {
    flags |= kObjInert | kObjSeparateDisplay | kObjTicks;
}

// A hatch-once egg gives back its holds and leaves the objects alive; any other egg removes them.
CEgg::~CEgg() {
    if (!hatchOnce)
        RemoveHatched();
    else
        for (CWorldObject* o : objects)
            Release(o);
    objects.Clear();
    used.Clear();
}

void CEgg::ApplyProperties(const PropertyList& entries) {
    CWorldObject::ApplyProperties(entries);
    const KeywordAtoms& k = Keywords();
    int16_t depth = 0;
    for (const Property p : entries) {
        const uint16_t keyword = p.keyword();
        if (keyword == k.openBrace) {
            ++depth;
            continue;
        }
        if (keyword == k.closeBrace) {
            --depth;
            continue;
        }
        // Keywords inside braces belong to a nested description, so the egg reads just those at
        // depth 0.
        if (depth != 0)
            continue;
        const uint16_t n = p.valueCount();
        // Values are scaled by 10 and the outer radius comes first: "50 20" gives a ring from 200
        // to 500, and "50" alone one from 0 to 500.
        if (keyword == k.radius && n >= 1) {
            hasRing_ = true;
            if (n == 1) {
                ringInner = 0;
                ringOuter = 10 * p.intValue(0);
            } else {
                ringInner = 10 * p.intValue(1);
                ringOuter = 10 * p.intValue(0);
            }
        } else if (keyword == k.height && n >= 1) {
            // One value is a range to both sides of the egg: 30 gives -300 to 300. Two values are
            // the low and the high end.
            hasHeight_ = true;
            if (n == 1) {
                heightLow = -10 * p.intValue(0);
                heightHigh = 10 * p.intValue(0);
            } else {
                heightLow = 10 * p.intValue(0);
                heightHigh = 10 * p.intValue(1);
            }
        } else if (keyword == k.poly) {
            poly = 1;
        } else if (keyword == k.terrain) {
            // The stored level is one more than the value given, so 0 still means that the keyword
            // was absent; without a value it is 1.
            terrainLevel = static_cast<uint8_t>(n >= 1 ? p.intValue(0) + 1 : 1);
        } else if (keyword == k.hatchOnce) {
            hatchOnce = 1;
        } else if (keyword == k.minSep && n == 1) {
            minSeparation = 10 * p.intValue(0);
        } else if (keyword == k.wait && n >= 1) {
            // The wait is drawn here, when the properties are applied, so later activations reuse
            // it. Two minutes at 20 ticks per second make 2400 ticks.
            const int32_t minutes = n == 1 ? p.intValue(0) : Draw(p.intValue(0), p.intValue(1));
            hatchDelay = minutes * 60 * TicksPerSecond();
        }
    }
}

void CEgg::activate(CEyepoint* eyepoint) {
    CWorldObject::activate(eyepoint);
    if (farRange >= kAlwaysPresent)
        hatchOnce = 1;
    // Clearing the mark lets the egg hatch anew after each activation. Without a delay nextAction
    // is 0, so the next Tick hatches.
    hatched = 0;
    nextAction = hatchDelay ? Now() + hatchDelay : 0;
}

void CEgg::deactivate(int32_t unlink) {
    RemoveHatched();
    CWorldObject::deactivate(unlink);
}

void CEgg::Tick() {
    if (IsDead() || Now() < nextAction)
        return;
    // Once hatched, the egg just drops its dead objects, every eight seconds.
    if (hatched) {
        PruneHatched();
        nextAction = Now() + EightSeconds();
        return;
    }
    Hatch();
    nextAction = Now() + EightSeconds();
    if (hatchOnce) {
        // Its objects stay in the world on their own.
        for (CWorldObject* o : objects) {
            Release(o);
            o->flags &= ~kObjHatched;
        }
        // The list is emptied before the egg dies, so a later RemoveHatched finds nothing to kill.
        objects.Truncate(0);
        KillQuiet();
    }
}

void CEgg::Hatch() {
    // Set before the definition is checked, so an egg without one isn't tried again until it is
    // next activated.
    hatched = 1;
    // The separation counts within one hatch; positions from an earlier one don't matter.
    used.Truncate(0);
    const DefinitionNode* d = Definition();
    if (!d)
        return;
    const KeywordAtoms& k = Keywords();
    PropertyList rest = d->properties;
    while (!rest.Empty()) {
        if (rest.Front().keyword() != k.create) {
            rest = rest.Skip(1);
            continue;
        }
        PropertyList cursor = rest;
        SpawnGroup(&cursor, &EggPlacement, this, &EggCreate);
        // SpawnGroup moves the cursor past what it read. A cursor with more entries left than
        // before is rejected, and the extra Skip(1) makes each pass shorten the list, so the loop
        // ends.
        rest = (cursor.Count() <= rest.Count() ? cursor : rest).Skip(1);
    }
}

void CEgg::RemoveHatched() {
    for (CWorldObject* o : objects) {
        Release(o);
        o->flags &= ~kObjHatched;
        // The object may have died since the last prune, so it isn't killed a second time.
        if (!o->IsDead())
            o->KillQuiet();
    }
    objects.Truncate(0);
}

// Compacts the list in place, keeping its order: A, dead B, C becomes A, C. Dropping the hold
// stops the egg from keeping dead objects in use.
void CEgg::PruneHatched() {
    int16_t kept = 0;
    for (int16_t i = 0; i < objects.Count(); ++i) {
        CWorldObject* o = objects[i];
        if (o->IsDead()) {
            Release(o);
            continue;
        }
        objects[kept++] = o;
    }
    objects.Truncate(kept);
}

// The used positions are kept in order of x, so that only those within the
// separation along x are compared: a hatch of n objects costs about n times
// the objects near each, not n squared.
int16_t CEgg::FirstUsedFrom(int32_t x) const {
    // Binary search for the first entry whose x is not below the given one. With x values 10, 20,
    // 20, 30 and 20 asked for, it answers 1; it answers Count() when all are smaller.
    int16_t lo = 0, hi = used.Count();
    while (lo < hi) {
        const auto mid = static_cast<int16_t>((lo + hi) / 2);
        if (used[mid].x < x)
            lo = static_cast<int16_t>(mid + 1);
        else
            hi = mid;
    }
    return lo;
}

bool CEgg::TooNear(const WorldPoint& p) const {
    // Worked out in 64 bits and clamped, since a point near the lower limit would wrap. With a
    // separation of 100 and p.x at 500, entries with x from 400 to 599 are compared.
    const int64_t from = int64_t{p.x} - minSeparation;
    for (int16_t i = FirstUsedFrom(static_cast<int32_t>(from < INT32_MIN ? INT32_MIN : from)); i < used.Count(); ++i) {
        if (int64_t{used[i].x} - p.x >= minSeparation)
            break;
        if (ApproxDistance(&used[i], &p) < minSeparation)
            return true;
    }
    return false;
}

void CEgg::RecordUsed(const WorldPoint& p) {
    // If the list can't grow, the position is still used, but later ones aren't kept apart from
    // it.
    if (!used.Append(p))
        return;
    // Moved down to its place in the order of x.
    for (int16_t i = static_cast<int16_t>(used.Count() - 1); i > 0 && used[i - 1].x > used[i].x; --i) {
        const WorldPoint t = used[i];
        used[i] = used[i - 1];
        used[i - 1] = t;
    }
}

int16_t CEgg::PlaceOne(Placement* out) {
    Placement at = placement;
    const CShapeInstance* shape = shapes[0];
    const int16_t e = shape ? static_cast<int16_t>(shape->scaleExponent) : int16_t{0};
    for (int attempt = 0; attempt < kPlacementTries; ++attempt) {
        // Each try starts again from the egg's own placement, so offsets of failed tries don't add
        // up.
        at = placement;
        if (hasRing_) {
            const int32_t r = Draw(ringInner, ringOuter);
            const auto a = static_cast<BinaryAngle>(Random16());
            // Sine and cosine have 16384 as 1.0, hence the shift by 14: r = 500 with a cosine of
            // 8192 moves x by 250.
            at.position.x += static_cast<int32_t>((int64_t{CosB(a)} * r) >> 14);
            at.position.z += static_cast<int32_t>((int64_t{SinB(a)} * r) >> 14);
        }
        if (hasHeight_) {
            int64_t span = int64_t{heightHigh} - heightLow;
            if (span < 0)
                span = -span;
            int64_t rise = 0;
            if (span > 0) {
                // The span is halved until it fits 15 bits, and the draw is scaled back up. A span
                // of 100000 needs shift 2, giving a rise of 4 to 100000 in steps of 4.
                int shift = 0;
                while ((span >> shift) > 0x7FFF)
                    ++shift;
                rise = (static_cast<int64_t>(Random16()) % (span >> shift) + 1) << shift;
            }
            at.position.y += static_cast<int32_t>((heightLow < heightHigh ? heightLow : heightHigh) + rise);
        }
        if (poly) {
            // Without a shape, faces or a positive radius, every try fails and the last ring and
            // height position is used.
            if (!shape || !shape->faces || radius <= 0)
                continue;
            const int32_t x = Draw(-radius + 1, radius - 1);
            const int32_t z = Draw(-radius + 1, radius - 1);
            // The offset is brought into shape units to compare it with the vertices: with e = 2,
            // x = 10 becomes 40.
            const int32_t sx = e >= 0 ? x << e : x >> -e;
            const int32_t sz = e >= 0 ? z << e : z >> -e;
            bool inside = false;
            for (uint16_t f = 0; f < shape->faceCount && !inside; ++f) {
                const ShapeFace& face = shape->faces[f];
                if (face.vertexCount < 3 || !PointInFaceXZ(sx, sz, shape->pointCache, &face, shape->vertexCount))
                    continue;
                const int16_t first = face.indices.At(0);
                if (first < 0 || first >= shape->vertexCount)
                    continue;
                const ShortVector v = shape->pointCache[first];
                // The face normals follow the vertices in the point cache, one per face.
                const ShortVector n = shape->pointCache[shape->vertexCount + f];
                // A vertical face has no single height at a point, and the division below would be
                // by zero.
                if (n.y == 0)
                    continue;
                // Solves the face's plane for y at (sx, sz). With v.y = 8, normal (4, 8, 0) and sx
                // 10 beyond v.x, y is 8 - 40 / 8 = 3.
                const int64_t sy =
                    v.y - (int64_t{n.x} * (sx - v.x) + int64_t{n.z} * (sz - v.z)) / n.y;
                // Replaces all three coordinates, so a point on a face overrides the ring and
                // height offsets drawn above.
                at.position.x = placement.position.x + x;
                at.position.z = placement.position.z + z;
                at.position.y = placement.position.y + static_cast<int32_t>(e >= 0 ? sy >> e : sy << -e);
                inside = true;
            }
            if (!inside)
                continue;
        }
        if (minSeparation > 0 && TooNear(at.position))
            continue;
        break;
    }
    // After the last failed try the last position stands.
    RecordUsed(at.position);
    *out = at;
    return terrainLevel;
}

} // namespace sim
