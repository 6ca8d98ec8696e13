/*
 * Makes the burning effects: fireballs, standing fires and the trails behind moving objects. A
 * fireball slows and falls each tick and feeds its position to AttachFireTrail, which finds the
 * trail of that owner and slot in a shared sorted list or spawns one. A trail keeps recent
 * positions in a ring, builds a ribbon from them when drawn, and destroys itself once the feeding
 * stops. Fires get new random flame points whenever they are drawn and shrink in their last
 * seconds. Trails hold a use count on their owner, which has to be given back exactly once.
 */
#include "engine/objects/Fire.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/GrowList.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/render/RenderState.h"
#include "engine/core/EffectProbe.h"

#include <cstdlib>

namespace sim {
namespace {

CClassRecord<CFireBall> gFireBallClass("CFireBall");
CClassRecord<CFire> gFireClass("CFire");
CClassRecord<CFireTrail> gFireTrailClass("CFireTrail");
CClassRecord<CSmokeTrail> gSmokeTrailClass("CSmokeTrail");

struct FireRun {
    CGrowList<CFireTrail*> trails;
};
constinit FireRun gFire{};

// Empties the list without touching the trails. One that outlives this finds itself missing in
// Detach and still gives back its use count.
void ResetFire() {
    gFire.trails.Clear();
}
CRunReset gFireReset(&ResetFire);

// The live trails are kept in the order of (owner id, slot), so that a feed
// finds its trail by halving.  The index of the first trail not before the
// key.
int16_t LowerBound(int32_t id, int16_t slot) {
    // With the keys (5,0), (5,1) and (9,0), a search for (5,1) gives 1, for (7,0) gives 2 and for
    // (10,0) gives 3, the count. Callers therefore have to check the index against the count.
    int16_t lo = 0, hi = gFire.trails.Count();
    while (lo < hi) {
        const auto mid = static_cast<int16_t>(lo + (hi - lo) / 2);
        const CFireTrail* t = gFire.trails[mid];
        if (t->ownerId < id || (t->ownerId == id && t->slot < slot))
            lo = static_cast<int16_t>(mid + 1);
        else
            hi = mid;
    }
    return lo;
}

// A fresh 16-bit random value, signed for the shifts.
int32_t R() {
    return static_cast<int16_t>(Random16());
}

} // namespace

int16_t LiveFireTrails() {
    return gFire.trails.Count();
}

// Fireball.
CFireBall::CFireBall(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingEffect(definition, id, placement) {
    SetMoving(1);
    // One second plus 0 to 7 ticks, so fireballs thrown together do not vanish together.
    deathTick = EffectTick() + EffectRate() + (Random16() & 7);
}

void CFireBall::Tick() {
    // The base class tick can end the ball, so its state is tested before anything else. Feeding a
    // trail for a dead ball would be refused anyway.
    CMovingObject::Tick();
    if (IsDead())
        return;
    if (EffectTick() >= deathTick) {
        Destroy();
        return;
    }
    AttachFireTrail(this, 0, placement.position);
    // Keeps 29/32 of the speed each tick: 3200 becomes 2900. Gravity comes off after the drag and
    // on y alone.
    velocity.x = velocity.x * 29 / 32;
    velocity.y = velocity.y * 29 / 32 - EffectGravity();
    velocity.z = velocity.z * 29 / 32;
}

// The first contact of any kind ends the ball; its trail follows when it notices that the feeding
// has stopped.
int16_t CFireBall::CollideWith(CWorldObject*, const WorldPoint*, const ShortVector*, uint16_t, uint8_t) {
    Destroy();
    return 1;
}

CFireBall* SpawnFireBall(const WorldPoint& point, const int16_t direction[3]) {
    ReportEffect(EffectSpawn::FireBall);
    auto* ball = dynamic_cast<CFireBall*>(SpawnEffect(EffectDefinition(kFxFireBall), PlacementAt(point)));
    if (!ball)
        return nullptr;
    int32_t d[3];
    // Each component gets its own jitter, so balls thrown along one normal fan out.
    for (int c = 0; c < 3; ++c)
        d[c] = direction[c] + RandomSpread(8192);
    const int32_t f = EffectRate();
    const int32_t k = Random16() % 200;
    // Dividing by the tick rate keeps the speed per second about the same at any rate. At 32 ticks
    // a second k = 0 gives 3000 / 16 = 187 and k = 199 gives 3995 / 16 = 249.
    const int32_t speed = ((3000 + 5 * k) * 32 / f) / 16;
    const int32_t length = ISqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length > 0) {
        // The division comes before the factor 64, so each component is a whole multiple of 64. A
        // speed of 187 straight up gives 187 x 64 = 11968.
        ball->velocity = {speed * d[0] / length * 64, speed * d[1] / length * 64, speed * d[2] / length * 64};
    } else {
        // A direction that the jitter cancelled: straight up.
        ball->velocity = {0, speed * 64, 0};
    }
    return ball;
}

// Fire.
CFire::CFire(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingEffect(definition, id, placement) {
    EnablePreDraw(1);
    deathTick = EffectTick() + 60 * EffectRate();
}

void CFire::Setup(int16_t size, int16_t height, int32_t placedHeight) {
    const int16_t s = EffectScale(this);
    // SpawnFire puts the fire 10 units above its point. A drop of 10 thus brings the foot back to
    // the point, and a drop of 18 sinks it 8 units below.
    d = Clamp16(ToShape(placedHeight == 8 ? 10 : 18, s));
    w1 = Clamp16(ToShape(size, s) / 2);
    // Widths as fractions of half the size: w1 = 400 gives 346 here, then 300 and 200. Flame uses
    // them as the distances of the side points from the middle.
    w2 = Clamp16(w1 * 3547 / 4096);
    w3 = Clamp16(3 * w1 / 4);
    w4 = Clamp16(w1 / 2);
    h = Clamp16(ToShape(height, s));
    BuildShapes(-1);
}

void CFire::BuildShapes(int16_t flag) {
    // Setup passes -1 to fill the points without having the base class build instances again.
    if (flag >= 0)
        CMovingObject::BuildShapes(flag);
    // Each level's own points: the definition's, lowered by d.
    const DefinitionNode* def = Definition();
    for (int level = 0; level < 3; ++level) {
        const ShapeRecord* shape = def ? def->shapes[level] : nullptr;
        const auto n = static_cast<uint16_t>(shape && shape->vertexCount > 0 ? shape->vertexCount : 0);
        // A capacity equal to the point count marks the level as loaded, so a later rebuild
        // publishes the last flicker instead of starting from the definition.
        if (levels_[level].Capacity() != n) {
            levels_[level].Reserve(n, shape, n);
            levels_[level].SetCount(n);
            for (uint16_t i = 0; i < n; ++i)
                levels_[level][i].y = Clamp16(levels_[level][i].y - d);
        }
        if (CShapeInstance* instance = shapes[level])
            levels_[level].Publish(instance, EffectFaces::kAsDefined, 0);
    }
}

// Gives the flame points new random places, publishes them, and near the end shrinks the published
// copy. Heights count from the foot, so D comes off each one.
void CFire::Flame(CShapeInstance* instance, int level) {
    CEffectPoints& pts = levels_[level];
    const int n = pts.Count();
    const auto set = [&](int i, int axis, int32_t v) {
        if (i >= n)
            return;  // a shape with fewer points keeps what it has
        int16_t& c = axis == 0 ? pts[i].x : (axis == 1 ? pts[i].y : pts[i].z);
        c = Clamp16(v);
    };
    const auto get = [&](int i, int axis) -> int32_t {
        if (i >= n)
            return 0;
        return axis == 0 ? pts[i].x : (axis == 1 ? pts[i].y : pts[i].z);
    };
    const int32_t H = h, D = d, W1 = w1, W2 = w2, W3 = w3, W4 = w4;
    if (level == 0 || level == 1) {
        // For H = 256, A lies in 0 to 127, B follows half of A plus up to 63, and C lies in 128 to
        // 255. Neighbouring points thus move together and point 3 stays the highest of these.
        const int32_t A = H * (R() & 127) / 256;
        set(1, 1, A - D);
        const int32_t B = H * (R() & 63) / 256 + A / 2;
        set(2, 1, B - D);
        const int32_t C = H * (R() & 127) / 256 + H / 2;
        set(3, 1, C - D);
        const int32_t A2 = H * (R() & 127) / 256;
        set(5, 1, A2 - D);
        const int32_t B2 = H * (R() & 63) / 256 + A2 / 2;
        set(4, 1, B2 - D);
        if (level == 1) {
            set(10, 1, C * (R() & 63) / 256 - D + C / 2);
        } else {
            set(10, 1, 3 * B / 4 - D);
            set(11, 1, H * (R() & 31) / 256 - D + 3 * B / 8);
            const int32_t C1 = C * (R() & 63) / 256 + C / 2;
            set(12, 1, C1 - D);
            set(14, 1, 3 * B2 / 4 - D);
            set(13, 1, H * (R() & 32) / 256 - D + 3 * B2 / 8);
            set(19, 1, C1 * (R() & 63) / 256 - D + 3 * B / 8);
            // Point 6 mirrors point 0, as 15 mirrors 9 and 20 mirrors 18, so the flame widens and
            // narrows evenly on both sides.
            const int32_t X0 = W1 * (R() & 31) / 256 - W1;
            set(0, 0, X0);
            set(6, 0, -X0);
            set(7, 2, W2 * (R() >> 9) / 256 - W2);
            set(8, 2, W2 * (R() >> 9) / 256 - W2);
            const int32_t X9 = W1 * (R() & 31) / 256 - W3;
            set(9, 0, X9);
            set(15, 0, -X9);
            set(16, 2, 3 * get(7, 2) / 4);
            set(17, 2, 3 * get(8, 2) / 4);
            const int32_t X18 = W1 * (R() & 31) / 256 - W4;
            set(18, 0, X18);
            set(20, 0, -X18);
            set(21, 2, (get(16, 2) + get(17, 2)) * 3 / 8);
        }
    } else {
        set(1, 1, H * (R() & 127) / 256 + H / 2 - D);
    }
    pts.Publish(instance, EffectFaces::kAsDefined, 0);
    // The last three seconds the fire dies down to the ground (k in 1/256).
    const int32_t left = deathTick - EffectTick();
    const int32_t span = 3 * EffectRate();
    // Shrinks the instance's cache and not the stored points, so the factor does not build up from
    // one drawing to the next. A cache shared with other instances is left alone, as writing to it
    // would shrink them too.
    if (left < span && span > 0 && instance->CacheIsPrivate()) {
        const int32_t k = left > 0 ? left * 256 / span : 0;
        auto* cache = const_cast<ShortVector*>(instance->pointCache);
        for (int i = 0; i < n && i < instance->vertexCount; ++i) {
            // Adding D first makes the foot the fixed point. With D = 20 and k = 128 a height of
            // 100 becomes 120 / 2 - 20 = 40, while -20 stays -20.
            cache[i].y = Clamp16((cache[i].y + D) * k / 256 - D);
            cache[i].z = Clamp16(cache[i].z * k / 256);
        }
    }
}

int16_t CFire::PreDraw(int16_t) {
    // Taking the camera's matrix turns the flat flame towards the viewer, and the previous
    // placement gets the same matrix so that the two do not differ in rotation.
    placement.matrix = Render().camera.matrix;
    previous.matrix = placement.matrix;
    for (int level = 0; level < 3; ++level) {
        if (shapes[level] && shapes[level] == currentShape)
            Flame(shapes[level], level);
    }
    // With no current shape chosen, every level is prepared, so whichever is drawn has fresh
    // points.
    if (!currentShape) {
        for (int level = 0; level < 3; ++level)
            if (shapes[level])
                Flame(shapes[level], level);
    }
    return 0;
}

void CFire::Tick() {
    CMovingObject::Tick();
    if (!IsDead() && EffectTick() > deathTick)
        Destroy();
}

CFire* SpawnFire(const WorldPoint& point, int16_t size, int16_t height) {
    ReportEffect(EffectSpawn::Fire);
    // A height of 0 stands for twice the size.
    if (height == 0)
        height = static_cast<int16_t>(2 * size);
    DefinitionNode* definition = EffectDefinition(kFxFire);
    CWorld* world = TheWorld();
    if (!definition || !world || size <= 0)
        return nullptr;
    DefinitionNode* scaled = world->ScaleDefinition(definition, size);
    if (!scaled)
        return nullptr;
    WorldPoint at = point;
    at.y += 10;
    auto* fire = dynamic_cast<CFire*>(SpawnEffect(scaled, PlacementAt(at)));
    if (fire)
        fire->Setup(size, height, point.y);
    return fire;
}

// Fire trail.
CFireTrail::CFireTrail(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingEffect(definition, id, placement) {
    EnablePreDraw(1);
    SetMoving(1);
    faceMode = EffectFaces::kAsDefined;
    const DefinitionNode* def = Definition();
    const ShapeRecord* shape = def ? def->shapes[0] : nullptr;
    // PreDraw writes points 0 to 9, so ten are set up whatever the shape holds.
    points.Reserve(10, shape, 10);
    points.SetCount(10);
    for (WorldPoint& p : ring)
        p = placement.position;
}

CFireTrail::~CFireTrail() {
    Detach();
}

void CFireTrail::Attach(CWorldObject* object, int16_t which, const WorldPoint& point) {
    owner = object;
    // The id is copied because it is half of the sort key and has to stay readable after the owner
    // pointer is dropped.
    ownerId = object ? object->id : 0;
    slot = which;
    fedTick = EffectTick();
    if (owner) {
        owner->useCount = static_cast<uint16_t>(owner->useCount + 1);
        boundingRadius = owner->boundingRadius;
    }
    // Into its place in the list.
    if (gFire.trails.Append(this)) {
        const int16_t at = LowerBound(ownerId, slot);
        for (int16_t i = static_cast<int16_t>(gFire.trails.Count() - 1); i > at; --i)
            gFire.trails[i] = gFire.trails[static_cast<int16_t>(i - 1)];
        gFire.trails[at] = this;
    }
    for (WorldPoint& p : ring)
        p = point;
    newest = 0;
}

void CFireTrail::Feed(const WorldPoint& point) {
    // Steps backwards, so newest + k is the position of k feeds ago. Adding the ring size first
    // keeps the remainder from going negative when newest is 0.
    newest = static_cast<int16_t>((newest + kTrailRing - 1) % kTrailRing);
    ring[newest] = point;
    fedTick = EffectTick();
}

// Runs from Destroy and again from the destructor. The second call finds no list entry and a null
// owner, so the use count drops only once. Several trails may share a key, hence the walk over
// equal keys to find this very one.
void CFireTrail::Detach() {
    for (int16_t i = LowerBound(ownerId, slot); i < gFire.trails.Count(); ++i) {
        if (gFire.trails[i] == this) {
            gFire.trails.RemoveAt(i);
            break;
        }
        if (gFire.trails[i]->ownerId != ownerId || gFire.trails[i]->slot != slot)
            break;
    }
    if (owner) {
        owner->useCount = static_cast<uint16_t>(owner->useCount - 1);
        owner = nullptr;
    }
}

void CFireTrail::Destroy() {
    Detach();
    CMovingEffect::Destroy();
}

void CFireTrail::Tick() {
    CMovingObject::Tick();
    if (IsDead())
        return;
    // A feed one tick old still counts, so it makes no difference whether the owner or the trail
    // ticks first.
    if (owner && !owner->IsDead() && EffectTick() - fedTick < 2) {
        // The gap to the owner, in the 64-fold scale that SpawnFireBall also uses, makes the trail
        // follow it.
        velocity = {(owner->placement.position.x - placement.position.x) * 64,
                    (owner->placement.position.y - placement.position.y) * 64,
                    (owner->placement.position.z - placement.position.z) * 64};
        return;
    }
    Destroy();
}

int16_t CFireTrail::PreDraw(int16_t) {
    if (!owner)
        return 1;
    const WorldPoint& eye = Render().camera.position;
    const WorldPoint& at = placement.position;
    const auto entry = [&](int k) -> const WorldPoint& { return ring[(newest + k) % kTrailRing]; };
    const int64_t a[3] = {int64_t{owner->placement.position.x} - eye.x, int64_t{owner->placement.position.y} - eye.y,
                          int64_t{owner->placement.position.z} - eye.z};
    const WorldPoint& e1 = entry(1);
    const int64_t b[3] = {int64_t{e1.x} - at.x, int64_t{e1.y} - at.y, int64_t{e1.z} - at.z};
    // The cross product in 64 bits, shifted down until it fits 15 bits.
    int64_t c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    while (std::llabs(c[0]) > 32767 || std::llabs(c[1]) > 32767 || std::llabs(c[2]) > 32767) {
        for (int64_t& v : c)
            v /= 2;
    }
    const int32_t length = ISqrt(static_cast<int32_t>(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
    // No width can be found when the trail has not moved or is seen end on, so it is not drawn
    // this time.
    if (length == 0)
        return 1;
    int32_t n[3];
    for (int k = 0; k < 3; ++k)
        n[k] = static_cast<int32_t>(c[k] * 24576 / length);
    // The normal has length 24576, which is 6 x 4096. Along a single axis this gives half widths
    // of 24, 12 and 18 units.
    const int32_t w1[3] = {n[0] * 4 / 4096, n[1] * 4 / 4096, n[2] * 4 / 4096};
    const int32_t w2[3] = {w1[0] / 2, w1[1] / 2, w1[2] / 2};
    const int32_t w3[3] = {n[0] * 3 / 4096, n[1] * 3 / 4096, n[2] * 3 / 4096};
    const int16_t s = EffectScale(this);
    const auto put = [&](int i, const WorldPoint& p, const int32_t* w, int sign) {
        const int32_t x = p.x - at.x + (w ? sign * w[0] : 0);
        const int32_t y = p.y - at.y + (w ? sign * w[1] : 0);
        const int32_t z = p.z - at.z + (w ? sign * w[2] : 0);
        points[i] = {Clamp16(ToShape(x, s)), Clamp16(ToShape(y, s)), Clamp16(ToShape(z, s))};
    };
    put(7, entry(0), nullptr, 0);
    put(0, entry(1), w1, 1);
    put(6, entry(1), w1, -1);
    put(2, entry(3), w2, 1);
    put(4, entry(3), w2, -1);
    // Each edge draws its own ring entry, 3 to 6 feeds back, so the two sides flicker
    // independently. The tail point below goes 5 to 8 back.
    put(1, entry(3 + (Random16() & 3)), w3, 1);
    put(5, entry(3 + (Random16() & 3)), w3, -1);
    put(8, entry(2 + (Random16() & 3)), nullptr, 0);
    put(3, entry(5 + (Random16() & 3)), nullptr, 0);
    const ShortVector mid{static_cast<int16_t>((points[0].x + points[6].x) / 2),
                          static_cast<int16_t>((points[0].y + points[6].y) / 2),
                          static_cast<int16_t>((points[0].z + points[6].z) / 2)};
    // Lies halfway between the tip and the middle of points 0 and 6, so those three have to be
    // placed before it.
    points[9] = {static_cast<int16_t>((mid.x + points[7].x) / 2), static_cast<int16_t>((mid.y + points[7].y) / 2),
                 static_cast<int16_t>((mid.z + points[7].z) / 2)};
    Publish();
    return 0;
}

void AttachFireTrail(CWorldObject* object, int16_t slot, const WorldPoint& point) {
    if (!object || object->IsDead())
        return;
    const int16_t at = LowerBound(object->id, slot);
    // Goes through all trails with this key, since the owner pointer has to match as well as the
    // id.
    for (int16_t i = at; i < gFire.trails.Count(); ++i) {
        CFireTrail* t = gFire.trails[i];
        if (t->ownerId != object->id || t->slot != slot)
            break;
        if (t->owner == object) {
            t->Feed(point);
            return;
        }
    }
    auto* trail = dynamic_cast<CFireTrail*>(SpawnEffect(EffectDefinition(kFxFireTrail), PlacementAt(point)));
    if (trail)
        trail->Attach(object, slot, point);
}

// Smoke trail.  Without an owner (nothing gives it one) it shows its
// definition's shape where it was placed until its death tick.
CSmokeTrail::CSmokeTrail(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CEffect(definition, id, placement) {
    faceMode = EffectFaces::kAsDefined;
    deathTick = EffectTick() + 3 * EffectRate();
    const DefinitionNode* def = Definition();
    const ShapeRecord* shape = def ? def->shapes[0] : nullptr;
    const auto n = static_cast<uint16_t>(shape && shape->vertexCount > 0 ? shape->vertexCount : 0);
    // Room for at least 4 points, although the count stays that of the shape; Tick moves the
    // corners only when there really are 4.
    points.Reserve(n > 4 ? n : 4, shape, n);
    points.SetCount(n);
}

CSmokeTrail::~CSmokeTrail() {
    // Tick gives the use count back itself and clears the owner when it finishes, so this covers
    // only a trail that ends earlier.
    if (owner)
        owner->useCount = static_cast<uint16_t>(owner->useCount - 1);
    owner = nullptr;
}

void CSmokeTrail::Tick() {
    if (owner && !finished && points.Count() >= 4) {
        const auto& m = owner->placement.matrix.m;
        int32_t p[3];
        // The offset is turned by the owner's matrix, added to its position and taken relative to
        // the trail's own place.
        for (int k = 0; k < 3; ++k)
            p[k] = owner->placement.position.*(k == 0 ? &WorldPoint::x : (k == 1 ? &WorldPoint::y : &WorldPoint::z)) +
                   ((offset[0] * m[0][k] + offset[1] * m[1][k] + offset[2] * m[2][k]) >> 14) -
                   placement.position.*(k == 0 ? &WorldPoint::x : (k == 1 ? &WorldPoint::y : &WorldPoint::z));
        const int16_t s = EffectScale(this);
        for (int i = 0; i < 4; ++i) {
            // A released corner stays where it was last put, while the others keep following the
            // owner, and so the smoke is drawn out between them.
            if (released & (1u << i))
                continue;
            const int32_t lift = (i == 1 || i == 2) ? 34 : -34;
            points[i] = {Clamp16(ToShape(p[0], s)), Clamp16(ToShape(p[1] + lift, s)), Clamp16(ToShape(p[2], s))};
        }
        // The first release is certain, later ones have a chance of one in four. Bits 1 and 2 both
        // come before 4 and 8; drawing a corner that is already released changes nothing.
        if (released == 0 || (Random16() & 3) == 0) {
            const bool first = Random16() & 1;
            if ((released & 3) == 3)
                released |= first ? 8 : 4;
            else
                released |= first ? 2 : 1;
        }
        if (released == 15) {
            owner->useCount = static_cast<uint16_t>(owner->useCount - 1);
            owner = nullptr;
            finished = 1;
        }
        Publish();
        // Returning here means that the death tick is not looked at while the trail still follows
        // its owner.
        return;
    }
    if (EffectTick() > deathTick)
        Destroy();
}

} // namespace sim
