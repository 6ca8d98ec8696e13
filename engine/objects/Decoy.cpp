/*
 * Keeps the decoys of each aircraft in a singly linked ring and moves, redraws and ends the two
 * kinds of them. A spawn function builds the object from its effect definition, links it in as the
 * new ring head and gives it its starting velocity. From then on Tick slows it and pulls it down,
 * while PreDraw gives its points new random places. The table of ring heads is shared by the
 * decoys of one run and is emptied by the run reset. A decoy has to leave its ring before it goes
 * away, so Destroy and the destructor both unlink it.
 */
#include "engine/objects/Decoy.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/GrowList.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/core/EffectProbe.h"

#include <cstdlib>

namespace sim {
namespace {

CClassRecord<CChaff> gChaffClass("CChaff");
CClassRecord<CFlare> gFlareClass("CFlare");

// The ring head of every aircraft that has decoys out.
struct RingHead {
    CWorldObject* aircraft;
    CDecoy* head;
    bool operator==(const RingHead&) const = default;
};
struct DecoyRun {
    CGrowList<RingHead> rings;
};
constinit DecoyRun gDecoys{};

void ResetDecoys() {
    gDecoys.rings.Clear();
}
CRunReset gDecoysReset(&ResetDecoys);

// An aircraft has at most one entry, because LinkToOwner appends only after this search has
// failed. The index holds good only until an entry is removed from the table.
int16_t FindRing(const CWorldObject* aircraft) {
    for (int16_t i = 0; i < gDecoys.rings.Count(); ++i) {
        if (gDecoys.rings[i].aircraft == aircraft)
            return i;
    }
    return -1;
}

// The ranges go into the definition before the spawn, and that definition is the one
// EffectDefinition returns for each decoy of the kind, so they stay there until the next spawn
// writes them again. The result is null when the spawn is refused or the object is not a T.
template <class T>
T* SpawnDecoy(EffectKind kind, CMovingObject* aircraft, const Placement& at, const WorldPoint& velocity) {
    DefinitionNode* definition = EffectDefinition(kind);
    if (!definition || !aircraft)
        return nullptr;
    // The decoy can be seen as far away as its aircraft.
    definition->nearRange = aircraft->nearRange;
    definition->farRange = aircraft->farRange;
    auto* decoy = dynamic_cast<T*>(SpawnEffect(definition, at));
    if (!decoy)
        return nullptr;
    decoy->LinkToOwner(aircraft);
    decoy->velocity = velocity;
    return decoy;
}

} // namespace

CDecoy* DecoyRingHead(const CWorldObject* aircraft) {
    const int16_t i = FindRing(aircraft);
    return i >= 0 ? gDecoys.rings[i].head : nullptr;
}

// A null, foreign or unlinked decoy also leads back to the aircraft, so a walk that stops at the
// aircraft ends there too.
CWorldObject* NextDecoy(CWorldObject* aircraft, CWorldObject* decoy) {
    if (decoy == aircraft) {
        CWorldObject* head = DecoyRingHead(aircraft);
        return head ? head : aircraft;
    }
    const auto* d = dynamic_cast<const CDecoy*>(decoy);
    return d && d->link ? d->link : aircraft;
}

CDecoy::CDecoy(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingEffect(definition, id, placement) {
    EnablePreDraw(1);
    SetMoving(1);
    // Eight seconds of life: at 20 ticks a second that is 160 ticks.
    deathTick = EffectTick() + 8 * EffectRate();
}

// Does nothing after Destroy, since Unlink returns at once when the link is already null.
CDecoy::~CDecoy() {
    Unlink();
}

// New decoys go in front. After A and then B are linked, the head is B, B links to A and A links
// to the aircraft. If the table cannot take a new entry, the decoy stays unlinked and takes no use
// of the aircraft.
void CDecoy::LinkToOwner(CWorldObject* aircraft) {
    if (!aircraft || link)
        return;
    const int16_t i = FindRing(aircraft);
    if (i >= 0) {
        link = gDecoys.rings[i].head;
        gDecoys.rings[i].head = this;
    } else {
        link = aircraft;
        if (!gDecoys.rings.Append({aircraft, this})) {
            link = nullptr;
            return;
        }
    }
    aircraft->useCount = static_cast<uint16_t>(aircraft->useCount + 1);
}

CWorldObject* CDecoy::Owner() const {
    const CWorldObject* at = link;
    // The ring holds decoys up to the aircraft; a ring longer than any
    // could be is cut.
    for (int guard = 0; at && guard < 32767; ++guard) {
        // The first object in the chain that is not a decoy is the owner.
        const auto* d = dynamic_cast<const CDecoy*>(at);
        if (!d)
            return const_cast<CWorldObject*>(at);
        at = d->link;
    }
    return nullptr;
}

void CDecoy::Unlink() {
    if (!link)
        return;
    // The owner is found by following the link, so this must come before the link is cleared.
    CWorldObject* aircraft = Owner();
    const int16_t i = FindRing(aircraft);
    if (i >= 0) {
        RingHead& ring = gDecoys.rings[i];
        if (ring.head == this) {
            // A head that links straight to the aircraft is the only decoy, and its ring entry
            // goes with it. Otherwise the link must be another decoy, which makes the cast below
            // it valid.
            if (link == aircraft)
                gDecoys.rings.RemoveAt(i);
            else
                ring.head = static_cast<CDecoy*>(link);
        } else {
            // The links run one way only, so the decoy in front of this one is found from the
            // head. The cast gives null at the aircraft and ends the search.
            for (CDecoy* d = ring.head; d;) {
                if (d->link == this) {
                    d->link = link;
                    break;
                }
                d = dynamic_cast<CDecoy*>(d->link);
            }
        }
    }
    // Gives back the use that LinkToOwner took.
    if (aircraft)
        aircraft->useCount = static_cast<uint16_t>(aircraft->useCount - 1);
    link = nullptr;
}

void CDecoy::Destroy() {
    Unlink();
    CMovingEffect::Destroy();
}

// A moving object passes without effect and gets 0; a hit by anything else, or by nothing known,
// ends the decoy and gives 1.
int16_t CDecoy::OnHit(CWorldObject* other, const WorldPoint*, const ShortVector*, uint16_t, uint8_t) {
    if (other && (other->flags & kObjMoves))
        return 0;
    Destroy();
    return 1;
}

int16_t CDecoy::CollideWith(CWorldObject*, const WorldPoint*, const ShortVector*, uint16_t, uint8_t) {
    Destroy();
    return 1;
}

// Chaff.
CChaff::CChaff(DefinitionNode* definition, int32_t id, const Placement& placement) : CDecoy(definition, id, placement) {
    faceMode = EffectFaces::kOneDotFace;
    const DefinitionNode* def = Definition();
    const ShapeRecord* shape = def ? def->shapes[0] : nullptr;
    // At least one point, even without a shape, so the cloud has something to scatter.
    const int16_t n = shape && shape->vertexCount > 0 ? shape->vertexCount : int16_t{1};
    points.Reserve(static_cast<uint16_t>(n), nullptr, 0);
    points.SetCount(static_cast<uint16_t>(n));
}

// Moves every step-th point from the given one. Drawing the bound b first, from 1 to r, and then
// each coordinate within it crowds the points towards the centre: with r = 4 no coordinate passes
// 3.
void CChaff::Scatter(int from, int step) {
    // A cloud too small to have a size in shape units scatters within one
    // unit.
    const int32_t r = radius > 0 ? radius : 1;
    for (int i = from; i < points.Count(); i += step) {
        const int32_t b = static_cast<int32_t>(Random16() % static_cast<uint32_t>(r)) + 1;
        points[i] = {Clamp16(RandomSpread(b)), Clamp16(RandomSpread(b)), Clamp16(RandomSpread(b))};
    }
}

void CChaff::Setup() {
    radius = Clamp16(ToShape(5, EffectScale(this)));
    Scatter(0, 1);
    Publish();
}

void CChaff::Tick() {
    CMovingObject::Tick();
    if (IsDead())
        return;
    radius = Clamp16(radius + ToShape(5, EffectScale(this)));
    // A quarter of the speed goes each tick, as in 400, 300, 225, 168. With gravity taken off as
    // well, the fall settles near four times the gravity step.
    velocity.x = velocity.x * 3 / 4;
    velocity.z = velocity.z * 3 / 4;
    velocity.y = velocity.y * 3 / 4 - EffectGravity();
    // Past its end the cloud thins by one point a tick: ten points last nine more ticks and the
    // tenth destroys it.
    if (EffectTick() > deathTick) {
        if (points.Count() <= 1) {
            Destroy();
            return;
        }
        points.SetCount(static_cast<uint16_t>(points.Count() - 1));
    }
    collisionState = static_cast<uint8_t>(collisionState & ~(kCollTouched | kCollPointsRotated | kCollFaceHit));
}

int16_t CChaff::PreDraw(int16_t) {
    // Only a quarter of the points move in one tick: tick 6 starts at 2 and takes 2, 6, 10 and so
    // on. Four ticks in a row reach them all.
    Scatter(EffectTick() & 3, 4);
    Publish();
    return 0;
}

// Flare.
CFlare::CFlare(DefinitionNode* definition, int32_t id, const Placement& placement) : CDecoy(definition, id, placement) {
    faceMode = EffectFaces::kAsDefined;
    const DefinitionNode* def = Definition();
    const ShapeRecord* shape = def ? def->shapes[0] : nullptr;
    const auto n = static_cast<uint16_t>(shape && shape->vertexCount > 0 ? shape->vertexCount : 0);
    // The points start as a copy of the shape's own, because the definition's faces go on using
    // their numbers.
    points.Reserve(n, shape, n);
    points.SetCount(n);
}

void CFlare::Tick() {
    CMovingObject::Tick();
    if (IsDead())
        return;
    if (EffectTick() >= deathTick) {
        Destroy();
        return;
    }
    // Loses one part in 64 each tick, so 640 becomes 630; far less drag than chaff has.
    velocity.x = (velocity.x * 63) >> 6;
    velocity.y = ((velocity.y * 63) >> 6) - EffectGravity();
    velocity.z = (velocity.z * 63) >> 6;
    collisionState = static_cast<uint8_t>(collisionState & ~(kCollTouched | kCollPointsRotated | kCollFaceHit));
}

int16_t CFlare::PreDraw(int16_t) {
    const int32_t v[3] = {velocity.x, velocity.y, velocity.z};
    const int32_t a[3] = {std::abs(v[0]), std::abs(v[1]), std::abs(v[2])};
    const int big = a[0] >= a[1] && a[0] >= a[2] ? 0 : (a[1] >= a[2] ? 1 : 2);
    // Estimates a quarter of the speed without a square root: the largest part plus a quarter of
    // the other two. For (800, 400, 0) it is 900 / 4 + 1 = 226. The added 1 keeps the divisor
    // above zero.
    const int32_t m = (a[big] + (a[(big + 1) % 3] + a[(big + 2) % 3]) / 4) / 4 + 1;
    const int16_t s = EffectScale(this);
    const int32_t jitter = ToShape(16, s);
    // Point 0 keeps its place, and the others trail behind it against the velocity. As k stays
    // below half of m, the trail is shorter than an eighth of the velocity, apart from the jitter.
    for (int i = 1; i < points.Count(); ++i) {
        const int32_t k = static_cast<int32_t>(Random32() % static_cast<uint32_t>(m)) / 2;
        int32_t p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = RandomSpread(jitter + 1) - ToShape(static_cast<int32_t>(int64_t{v[c] / 4} * k / m), s);
        points[i] = {Clamp16(p[0]), Clamp16(p[1]), Clamp16(p[2])};
    }
    if (shapes[0])
        points.Publish(shapes[0], faceMode, colour);
    return 0;
}

void SpawnChaff(CMovingObject* aircraft, const Placement& at, const WorldPoint& velocity) {
    ReportEffect({EffectSpawn::Chaff, aircraft, at.position, velocity});
    if (CChaff* chaff = SpawnDecoy<CChaff>(kFxChaff, aircraft, at, velocity))
        chaff->Setup();
}

void SpawnFlare(CMovingObject* aircraft, const Placement& at, const WorldPoint& velocity) {
    ReportEffect({EffectSpawn::Flare, aircraft, at.position, velocity});
    if (CFlare* flare = SpawnDecoy<CFlare>(kFxFlare, aircraft, at, velocity)) {
        // Thrown down and away along the aircraft's own down direction.
        const auto& up = aircraft->placement.matrix.m[1];
        // The impulse comes after SpawnDecoy, which assigns the velocity outright.
        flare->AddImpulse(static_cast<int16_t>(-up[0]), static_cast<int16_t>(-up[1]), static_cast<int16_t>(-up[2]),
                          PerTick(13500));
    }
}

} // namespace sim
