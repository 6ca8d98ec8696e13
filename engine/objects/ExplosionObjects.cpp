/*
 * Turns a blast into a short-lived object whose points fly apart. A spawn function takes a
 * definition, scales it by the blast radius, creates and activates the object, stores the details
 * of the hit and calls SetUp, which fills the points and a velocity for each. From then on every
 * Tick does the work due at that tick, adds the velocities to the points and publishes them to the
 * shape instances, while PreDraw recolours the faces through private colours. SetUp has to follow
 * the spawn, because the constructors know neither the hit nor the radius.
 */
#include "engine/objects/ExplosionObjects.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/Colour.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/EngineState.h"
#include "engine/core/Matrix.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/World.h"
#include "engine/objects/Explosion.h"
#include "engine/objects/Crater.h"
#include "engine/objects/Fire.h"
#include "engine/objects/Sparks.h"
#include "engine/core/Scenario.h"
#include "engine/render/SceneManager.h"

#include <cstdlib>

namespace sim {
namespace {

CClassRecord<CGroundExplosion> gGroundExplosionClass("CGroundExplosion");
CClassRecord<CAirExplosion> gAirExplosionClass("CAirExplosion");

// The two definitions, looked up once per run.
struct ExplosionDefinitions {
    bool sought = false;
    DefinitionNode* ground = nullptr;
    DefinitionNode* air = nullptr;
};
constinit ExplosionDefinitions gDefs;

// Clearing sought along with the pointers makes the next call of Definitions search again, instead
// of handing out pointers found in an earlier run.
void ResetDefinitions() {
    gDefs = ExplosionDefinitions{};
}
CRunReset gDefinitionsReset(&ResetDefinitions);

// The search is marked as done only when a relocated world exists, so an early call gets nulls and
// a later one still searches. After a real search a definition that was not found stays null until
// the reset.
const ExplosionDefinitions& Definitions() {
    if (!gDefs.sought) {
        if (CWorld* world = TheWorld(); world && world->Relocated()) {
            gDefs.sought = true;
            gDefs.ground = world->FindDefinition(world->InternAtom("gndexp"));
            gDefs.air = world->FindDefinition(world->InternAtom("airexp"));
        }
    }
    return gDefs;
}

uint32_t Now() {
    return CurrentTick();
}

// Splits the count into batches of at most 40, so 100 sparks go out as 40, 40 and 20. A count of
// zero or less throws nothing.
void ThrowSparks(const WorldPoint* at, int16_t count, int16_t speed, const ShortVector* normal, uint8_t material,
                 uint16_t colour) {
    const int16_t v[3] = {speed, 0, 0};
    while (count > 0) {
        const auto batch = static_cast<int16_t>(count > 40 ? 40 : count);
        SpawnImpactSparks(*at, batch, v, normal, material, colour, 0);
        count = static_cast<int16_t>(count - batch);
    }
}

// Every failure ends in null, and the callers rely on that: their dynamic_cast of null gives null,
// so the set-up is skipped.
CWorldObject* Spawn(DefinitionNode* definition, const Placement& at, int16_t radius) {
    CWorld* world = TheWorld();
    if (!world || !definition)
        return nullptr;
    DefinitionNode* scaled = world->ScaleDefinition(definition, radius);
    if (!scaled)
        return nullptr;
    CWorldObject* made = world->CreateObject(scaled, at);
    if (!made)
        return nullptr;
    return ActivateNewObject(made);
}

// The ten directions the ground explosion's first 36 points fly along
// (1.0 = 32768).
constexpr int32_t kDirections[10][3] = {
    {-128, -17280, 27904}, {17280, -27904, 0}, {27776, 0, 17408}, {-128, 17280, 27904}, {-27904, 0, 17152},
    {-17280, -27904, 0},   {17280, 27904, 0},  {-17280, 27904, 0}, {-27904, 0, 0},       {27904, 0, 0},
};
constexpr int kPieces = 12;
constexpr int kPiecePoints = 36;

// The direction nearest to the point: the one most along it.
int NearestDirection(const ShortVector& p) {
    // Compares plain dot products and not angles, and a tie keeps the lower index. The point (100,
    // 0, 0) scores 2777600 with entry 2 and 2790400 with entry 9, so 9 wins; a point at the origin
    // scores 0 throughout and gets entry 0.
    int best = 0;
    int64_t bestDot = INT64_MIN;
    for (int k = 0; k < 10; ++k) {
        const int64_t dot = int64_t{p.x} * kDirections[k][0] + int64_t{p.y} * kDirections[k][1] +
                            int64_t{p.z} * kDirections[k][2];
        if (dot > bestDot) {
            bestDot = dot;
            best = k;
        }
    }
    return best;
}

// Holds the value at the 16-bit limits, so 40000 becomes 32767 and a point flying far out does not
// wrap round to the opposite side.
int16_t I16(int32_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

} // namespace

// The three colours belong to this body alone and go back to the world's table here. A 0 means
// that no colour is held.
CExplosionBody::~CExplosionBody() {
    if (CWorld* world = TheWorld()) {
        for (uint16_t& c : colours) {
            if (c)
                world->Colours().FreeColour(c);
            c = 0;
        }
    }
}

// Meant to run once per body, since the new colours overwrite the old ones without freeing them.
// The face loop stops at 64, the size of faceColour.
void CExplosionBody::SetUpColours(const ShapeRecord* shape) {
    CWorld* world = TheWorld();
    if (!world)
        return;
    for (uint16_t& c : colours)
        c = world->Colours().AllocColour(0, 0, 0, 0);
    const int faces = shape ? shape->faceCount : 0;
    for (int f = 0; f < faces && f < 64; ++f)
        faceColour[f] = static_cast<uint8_t>(Random16() % 3);
}

// Sets or clears the hidden flag on every face each time, so the look depends on the arguments
// alone and not on the previous call. That lets a freshly built instance catch up in one call.
void CExplosionBody::Publish(CWorldObject* object, int16_t pieces, bool piecesShown, bool restShown) const {
    points.PublishAll(object, EffectFaces::kAsDefined);
    for (CShapeInstance* s : object->shapes) {
        if (!s || !s->faces)
            continue;
        for (uint16_t f = 0; f < s->faceCount; ++f) {
            ShapeFace& face = s->faces[f];
            const bool shown = f < pieces ? piecesShown : restShown;
            if (shown)
                face.flags &= static_cast<uint16_t>(~kFaceHidden);
            else
                face.flags |= kFaceHidden;
            // Pieces keep the colour of their definition. The test against 64 comes before the
            // lookup to keep the index inside faceColour, and a colour of 0 leaves the face as it
            // is.
            if (f >= pieces && f < 64 && colours[faceColour[f]])
                face.colour = colours[faceColour[f]];
        }
    }
}

void CExplosionBody::Ramp(int16_t i, bool masked) const {
    CWorld* world = TheWorld();
    if (!world)
        return;
    for (uint16_t c : colours) {
        if (!c)
            continue;
        // Each colour its own flicker: (Random16 & 15) - 8 for the ground
        // explosion, Random16 % 15 - 8 for the air explosion.
        const uint16_t r = Random16();
        // The masked form gives -8 to 7, the other -8 to 6.
        const auto jitter = static_cast<int16_t>((masked ? (r & 15) : (r % 15)) - 8);
        uint8_t rgb[3];
        HueRamp(rgb, static_cast<int16_t>(i + jitter));
        world->Colours().SetColourRgb(c, rgb[0], rgb[1], rgb[2]);
    }
}

// Velocities stay constant, so the spread is linear. The loop stops at the shorter list, which
// matters once the ground explosion has cut its points to 36 and still holds all its velocities.
void CExplosionBody::Move() {
    for (uint16_t i = 0; i < points.Count() && i < velocities.Count(); ++i) {
        ShortVector& p = points[i];
        const ShortVector& v = velocities[i];
        p = {I16(p.x + v.x), I16(p.y + v.y), I16(p.z + v.z)};
    }
}

CGroundExplosion::CGroundExplosion(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement) {
    flags |= kObjTicks;
    SetInert(1);
    const uint32_t now = Now();
    // Tick compares these two phases for equality, so their work happens only if the object is
    // ticked on exactly that tick. Made at tick 100, it has its phases at 101 and 105 and goes at
    // 108.
    firstPhase = now + 1;
    secondPhase = now + 5;
    endTick = now + 8;
    EnablePreDraw(1);
}

void CGroundExplosion::SetUp(int16_t r) {
    const DefinitionNode* d = Definition();
    const ShapeRecord* shape = d ? d->shapes[0] : nullptr;
    const auto n = static_cast<uint16_t>(shape && shape->vertexCount > 0 ? shape->vertexCount : 0);
    // If either list cannot be reserved the object is left without points or private colours, but
    // it still ticks, throws its sparks and ends on time.
    if (!body.points.Reserve(n, shape, n) || !body.velocities.Reserve(n, nullptr, 0))
        return;
    body.points.SetCount(n);
    body.velocities.SetCount(n);
    body.SetUpColours(shape);
    // Distances in world units have to pass through ToShape, because the points are stored in the
    // units of the scaled shape.
    const int16_t s = EffectScale(this);
    const int32_t L = ToShape(72, s);
    const int32_t reach = ToShape(r / 8, s);
    for (uint16_t i = 0; i < n; ++i) {
        ShortVector& p = body.points[i];
        if (i < kPiecePoints) {
            // Reads the definition's point before the next statement overwrites it. With a reach
            // of 1000 and entry 9 the new x is 1000 x 27904 >> 15 = 851.
            const int k = NearestDirection(p);
            p = {I16(static_cast<int32_t>(int64_t{reach} * kDirections[k][0] >> 15)),
                 I16(static_cast<int32_t>(int64_t{reach} * kDirections[k][1] >> 15)),
                 I16(static_cast<int32_t>((int64_t{reach} * kDirections[k][2] >> 15) - L))};
        } else {
            p = {I16(p.x / 8), I16(p.y / 8), I16(p.z / 8 - L)};
        }
        // Outward from the centre, which lies L below the surface point.
        body.velocities[i] = {p.x, p.y, I16(p.z + L)};
    }
    // The pieces fly as compact fragments: their points' velocities drawn
    // to an eighth of their spread about the piece's mean.
    const int faces = shape ? shape->faceCount : 0;
    for (int f = 0; f < kPieces && f < faces; ++f) {
        const FaceRecord& face = shape->faces[f];
        int32_t mean[3] = {0, 0, 0};
        int m = 0;
        for (int16_t j = 0; j < face.vertexCount; ++j) {
            const int idx = face.indices.At(j);
            if (idx < 0 || idx >= n)
                continue;
            mean[0] += body.velocities[idx].x;
            mean[1] += body.velocities[idx].y;
            mean[2] += body.velocities[idx].z;
            ++m;
        }
        if (m == 0)
            continue;
        // The mean is complete before any velocity changes. Velocities of 80, 160 and 240 have the
        // mean 160 and become 150, 160 and 170, so the piece travels as before but spreads far
        // more slowly.
        for (int32_t& c : mean)
            c /= m;
        for (int16_t j = 0; j < face.vertexCount; ++j) {
            const int idx = face.indices.At(j);
            if (idx < 0 || idx >= n)
                continue;
            ShortVector& v = body.velocities[idx];
            v = {I16(mean[0] + (v.x - mean[0]) / 8), I16(mean[1] + (v.y - mean[1]) / 8),
                 I16(mean[2] + (v.z - mean[2]) / 8)};
        }
    }
    body.Publish(this, kPieces, false, true);
}

// The base class call comes first, as the instances have to exist before they can be filled. The
// conditions are those of Tick, so a rebuild in mid-explosion shows the same faces.
void CGroundExplosion::BuildShapes(int16_t flag) {
    CWorldObject::BuildShapes(flag);
    const uint32_t now = Now();
    body.Publish(this, kPieces, now >= firstPhase, now < secondPhase);
}

int16_t CGroundExplosion::PreDraw(int16_t) {
    // The signed cast keeps a passed end tick a small negative number instead of a huge unsigned
    // one. The ramp value falls from 240 with 8 ticks left to 44 with 1 left.
    const int32_t left = static_cast<int32_t>(endTick - Now());
    body.Ramp(static_cast<int16_t>(left * 224 / 8 + 16), true);
    // The caller draws it.
    return 0;
}

void CGroundExplosion::Tick() {
    const uint32_t now = Now();
    const int32_t rho = radius;
    if (now == firstPhase && rho >= 1000) {
        // Gives 0 to 3 fireballs, so even a large blast may throw none.
        const int n = Random16() & 3;
        const int16_t direction[3] = {normal.x, normal.y, normal.z};
        for (int i = 0; i < n; ++i)
            SpawnFireBall(impact, direction);
    }
    if (now == secondPhase) {
        ThrowSparks(&impact, sparks, static_cast<int16_t>((rho * 4 / 8) * 16), &normal, material, face);
        sparks = 0;
        const uint8_t kind = material & 15;
        // In 1/16384 units 14188 is about 0.866, the cosine of 30 degrees: steeper surfaces get no
        // craters and no fire.
        const bool level = normal.y > 14188;
        const bool cratered = kind == 0 || kind == 3 || kind == 4 || kind == 5 || kind == 7 || kind == 9 ||
                              kind == 10;
        if (level && cratered) {
            const int32_t s = rho * 5 / 8;
            const int32_t f = TicksPerSecond();
            Placement at = kIdentityPlacement;
            // A radius up to 321 gives a reach of at most 200 and a single crater on the impact
            // point itself; above that the craters are scattered.
            if (s <= 200) {
                at.position = impact;
                SpawnCrater(at, normal, face, kind, static_cast<int16_t>(s), 0, 0);
                if (Random16() & 1)
                    SpawnFire(impact, static_cast<int16_t>(rho / 3), static_cast<int16_t>(rho / 2));
            } else {
                // The number grows with the square of the reach. A radius of 1000 gives s = 625
                // and 390625 / 80000 = 4 craters.
                int32_t n = static_cast<int32_t>(int64_t{s} * s / 80000);
                n = n < 1 ? 1 : n > 25 ? 25 : n;
                BinaryAngle bearing = Random16();
                for (int32_t i = 0; i < n; ++i) {
                    // Here s is above 200, so the divisor is never zero. For s = 625 the distance
                    // runs from 50 to 574.
                    const int32_t d = 50 + static_cast<int32_t>(Random16() % (s - 100));
                    at.position = {impact.x + ((SinB(bearing) * d) >> 14), impact.y,
                                   impact.z + ((CosB(bearing) * d) >> 14)};
                    // A point on the surface plane through the impact.
                    if (normal.y != 0) {
                        const int64_t dx = at.position.x - impact.x, dz = at.position.z - impact.z;
                        // Solves the plane equation for y: with dx = 100, dz = 0, normal.x = 2000
                        // and normal.y = 16000 the point lies 12 lower than the impact.
                        at.position.y = impact.y - static_cast<int32_t>((dx * normal.x + dz * normal.z) / normal.y);
                    }
                    bool longLived;
                    // Of several craters the last is long-lived for certain, the others one time
                    // in four; a lone crater has an even chance. The lives are three minutes or
                    // twenty seconds in ticks.
                    if (i + 1 < n)
                        longLived = (Random16() & 3) == 0;
                    else
                        longLived = n > 1 || (Random16() & 1);
                    SpawnCrater(at, normal, face, kind, 200, longLived ? 3 * 60 * f : 20 * f, 0);
                    if (longLived && (Random16() & 1))
                        SpawnFire(at.position, 106, 160);
                    // Advances by half a step to one and a half steps, so the craters spread round
                    // the impact without a regular pattern. With 4 craters a step is 16383 and the
                    // turn 8191 to 24573.
                    bearing = static_cast<BinaryAngle>(bearing + (65535 / n) / 2 + Random16() % (65535 / n));
                }
            }
        }
    }
    if (now >= endTick) {
        Destroy();
        return;
    }
    // From this tick the Publish below hides every face after the pieces, so their points need no
    // more moving.
    if (now == secondPhase && body.points.Count() > kPiecePoints)
        body.points.SetCount(kPiecePoints);
    body.Move();
    body.Publish(this, kPieces, now >= firstPhase, now < secondPhase);
}

CAirExplosion::CAirExplosion(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement) {
    flags |= kObjTicks;
    SetInert(1);
    // Sparks and end share one tick, so Tick has to throw the sparks before its end test, which
    // returns.
    endTick = sparkTick = Now() + 5;
    EnablePreDraw(1);
}

void CAirExplosion::SetUp() {
    const DefinitionNode* d = Definition();
    const ShapeRecord* shape = d ? d->shapes[0] : nullptr;
    const auto n = static_cast<uint16_t>(shape && shape->vertexCount > 0 ? shape->vertexCount : 0);
    if (!body.points.Reserve(n, shape, n) || !body.velocities.Reserve(n, nullptr, 0))
        return;
    body.points.SetCount(n);
    body.velocities.SetCount(n);
    body.SetUpColours(shape);
    // Turned at random, a fifth of the size, growing by that every tick.
    // Drawn one by one: the order of a call's arguments is the compiler's.
    const BinaryAngle pitch = Random16();
    const BinaryAngle heading = Random16();
    const BinaryAngle roll = Random16();
    RotationMatrix turn;
    MatrixFromAngles(pitch, heading, roll, &turn);
    for (uint16_t i = 0; i < n; ++i) {
        const ShortVector p = body.points[i];
        ShortVector q;
        for (int k = 0; k < 3; ++k) {
            // The shift takes out the matrix's 1/16384 scale. A turned coordinate of 500 starts at
            // 100 and gains 100 a tick, so four moves bring it to full size.
            const int32_t c = (p.x * turn.m[0][k] + p.y * turn.m[1][k] + p.z * turn.m[2][k]) >> 14;
            (k == 0 ? q.x : k == 1 ? q.y : q.z) = I16(c / 5);
        }
        body.points[i] = q;
        body.velocities[i] = q;
    }
    body.Publish(this, 0, true, true);
}

void CAirExplosion::BuildShapes(int16_t flag) {
    CWorldObject::BuildShapes(flag);
    body.Publish(this, 0, true, true);
}

int16_t CAirExplosion::PreDraw(int16_t) {
    const int32_t left = static_cast<int32_t>(endTick - Now());
    // Runs from 240 with 5 ticks left to 112 with 1 left, so the ball stays higher on the ramp
    // than the ground explosion does at its end.
    body.Ramp(static_cast<int16_t>(left * 160 / 5 + 80), false);
    // The caller draws it.
    return 0;
}

void CAirExplosion::Tick() {
    const uint32_t now = Now();
    if (now == sparkTick && sparks > 0) {
        const WorldPoint at = placement.position;
        ThrowSparks(&at, static_cast<int16_t>(sparks), static_cast<int16_t>((radius * 4 / 8) * 16), nullptr, 0, 0);
        sparks = 0;
    }
    if (now >= endTick) {
        Destroy();
        return;
    }
    body.Move();
    body.Publish(this, 0, true, true);
}

CWorldObject* SpawnGroundExplosion(const WorldPoint* point, const ShortVector* normal, uint8_t material,
                                   uint16_t face, int16_t radius, int16_t sparks) {
    Placement at;
    PlacementFromNormalRoll(Random16(), point, normal, &at);
    // Lifts the object off the surface along the normal, by 16384 / 256 = 64 units for a
    // full-length one. The exact point is kept in impact, from which sparks, fireballs and craters
    // start.
    at.position = {point->x + normal->x / 256, point->y + normal->y / 256, point->z + normal->z / 256};
    CWorldObject* made = Spawn(Definitions().ground, at, radius);
    if (auto* g = dynamic_cast<CGroundExplosion*>(made)) {
        g->impact = *point;
        g->normal = *normal;
        g->material = material;
        g->face = face;
        g->sparks = sparks;
        g->SetUp(radius);
    }
    return made;
}

CWorldObject* SpawnAirExplosion(const WorldPoint* point, int16_t radius, int16_t sparks) {
    Placement at = kIdentityPlacement;
    at.position = *point;
    CWorldObject* made = Spawn(Definitions().air, at, radius);
    // An object of another class is returned as it is, without set-up.
    if (auto* a = dynamic_cast<CAirExplosion*>(made)) {
        a->sparks = static_cast<uint16_t>(sparks);
        a->SetUp();
    }
    return made;
}

} // namespace sim
