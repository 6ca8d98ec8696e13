// The tank that loses its turret to gunfire, the thrown turret, the runway
// approach strobe and the tetra (declared with the carriers).
#include "engine/core/ClassInfo.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/World.h"
#include "engine/objects/Articulate.h"
#include "engine/objects/ContactBounce.h"
#include "engine/objects/Effect.h"
#include "engine/objects/Sparks.h"
#include "engine/objects/Spout.h"
#include "engine/render/SceneManager.h"

#include <cstdlib>

namespace sim {
namespace {

CClassRecord<CTank> gTankClass("CTank");
CClassRecord<CTurret> gTurretClass("CTurret");
CClassRecord<CApproachStrobe> gStrobeClass("CApproachStrobe");
CClassRecord<CTetra> gTetraClass("CTetra");

// Both parts are looked up by name when a tank breaks up; a name that is not found simply leaves
// that part out.
constexpr const char* kTurretName = "t62~1";
constexpr const char* kHullName = "t62~2";

DefinitionNode* FindNamed(const char* name) {
    CWorld* world = TheWorld();
    return world ? world->FindDefinition(world->InternAtom(name)) : nullptr;
}

// Created at the placement and handed to the scene; a new object the scene
// kept but did not activate goes again.  Null when none stayed.
CWorldObject* MakeActive(DefinitionNode* definition, const Placement& placement) {
    CWorld* world = TheWorld();
    if (!world || !definition)
        return nullptr;
    CWorldObject* object = world->CreateObject(definition, placement);
    if (!object)
        return nullptr;
    CWorldObject* kept = ActivateNewObject(object);
    // From here on the scene's answer counts and not the created object, which the scene may not
    // have kept.
    if (kept && !(kept->flags & kObjActive)) {
        kept->Destroy();
        return nullptr;
    }
    return kept;
}

// The turret's feet in sixteenths of a world unit.
constexpr int16_t kTurretFeet[5][3] = {
    {0, 240, 3200}, {-800, 64, -800}, {-800, 64, 800}, {800, 64, 800}, {800, 64, -800},
};

} // namespace

// The tank.

CTank::CTank(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement) {}

// Only an object whose definition has the tracer keyword first can break the tank, and then with a
// chance of one in four. The tank is replaced by a hull at the same placement and a turret thrown
// upwards from 50 units above it.
int16_t CTank::OnHit(CWorldObject* other, const WorldPoint*, const ShortVector*, uint16_t, uint8_t) {
    const DefinitionNode* d = other ? other->Definition() : nullptr;
    const uint16_t tracer = Keywords().CTracer;
    // Without the test for no atom, a definition with no first keyword could match a tracer
    // keyword that is itself unset.
    if (!d || tracer == kNoAtom || d->properties.FirstKeyword() != tracer)
        return 0;
    if ((Random16() & 3) != 0)
        return 0;
    // The placement is copied first, because the object's own fields must not be used once Destroy
    // has run.
    const Placement at = placement;
    Destroy();
    MakeActive(FindNamed(kHullName), at);
    const WorldPoint top{at.position.x, at.position.y + 50, at.position.z};
    SpawnTurret(top, ShortVector{0, 16384, 0}, PerTick(10800));
    return 0;
}

// The thrown turret.

CTurret::CTurret(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CPhysicalObject(definition, id, placement) {
    hitPoints = 0;
    SetMoving(1);
    SetDynamicPose(1);
    for (uint8_t i = 0; i < 5; ++i)
        AddContactPoint(i, kTurretFeet[i], 5);
    UpdateMass();
}

void CTurret::InertiaQuery(int32_t inertia[9]) {
    // The mass goes with the inverse square of the tick rate: at 20, 881840 becomes 44092 and then
    // 17636. The stored mass is kept at 1 or more, so that the shift cannot bring it to zero.
    const int32_t f = EffectRate() > 0 ? EffectRate() : 20;
    SetMass((881840 / f) * 8 / f);
    mass = Clamp16(std::max<int32_t>(1, ((881840 / f) * 8 / f) >> massShift));
    sizeWord = Clamp16(87552 >> massShift);
    // Indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix; the amount is added to what is
    // already there.
    for (int i = 0; i < 3; ++i)
        inertia[4 * i] += sizeWord * 8000 / 256;
}

void CTurret::Tick() {
    const int32_t now = EffectTick();
    // A deathTick of -1 means that the turret has not touched anything yet and has no end set.
    if (deathTick != -1 && now == deathTick) {
        Destroy();
        return;
    }
    CPhysicalObject::Tick();
    // The turret can be destroyed during the base step, for instance by CollideWith, and must not
    // bounce after that.
    if (IsDead())
        return;
    if (collisionState & kCollTouched) {
        // Only the first touch starts the countdown, 600 ticks at a rate of 20; later bounces do
        // not extend it.
        if (deathTick == -1)
            deathTick = now + 30 * EffectRate();
        CContactBounce(*this, {.sinksInWater = true, .rebound = 4 * PerTick(2700)}).Pass();
    }
    // The contact flags are cleared after the bounce has used them, so that the next tick sees
    // only its own contacts.
    collisionState = static_cast<uint8_t>(collisionState & ~(kCollTouched | kCollPointsRotated | kCollFaceHit));
}

int16_t CTurret::CollideWith(CWorldObject*, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                             uint8_t surface) {
    // No sparks off surface kind 9.
    StrikeSplash(*this, sizeWord, point, normal, colour, surface, kSparkingGround & ~(1u << 9));
    // Destroy comes last because the splash is made from the turret itself.
    Destroy();
    return 1;
}

CTurret* SpawnTurret(const WorldPoint& point, const ShortVector& direction, int16_t speed) {
    DefinitionNode* definition = FindNamed(kTurretName);
    if (!definition)
        return nullptr;
    auto* turret = dynamic_cast<CTurret*>(MakeActive(definition, ThrownPlacement(*definition, point, direction)));
    if (!turret)
        return nullptr;
    turret->spin.Random(-17);
    const int32_t d[3] = {direction.x + RandomSpread(8192), direction.y + RandomSpread(8192),
                          direction.z + RandomSpread(8192)};
    turret->SetExtraRadius(speed / 16);
    // Sixteenths of the speed are dropped before scaling: 540 gives 33 * 64 = 2112, the velocity
    // for a direction part of 16384. The products can pass 32 bits, hence the wider type. The
    // scattered direction is not normalised, so the scatter changes the speed as well.
    const int64_t perTick = int64_t{speed / 16} * 64;
    turret->velocity = {static_cast<int32_t>(d[0] * perTick / 16384), static_cast<int32_t>(d[1] * perTick / 16384),
                        static_cast<int32_t>(d[2] * perTick / 16384)};
    turret->deathTick = -1;
    return turret;
}

// The approach strobe.

CApproachStrobe::CApproachStrobe(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingObject(definition, id, placement) {
    SetInert(1);
    SetMoving(1);
    const auto& m = placement.matrix.m;
    const int64_t length = int64_t{stepLength} * 64;
    // Scales the matrix's third row, in 16384ths, to the step; adding 8192 rounds to the nearest.
    for (int k = 0; k < 3; ++k)
        step[k] = static_cast<int32_t>((length * m[2][k] + 8192) >> 14);
}

// Runs forward one step a tick and then jumps back to the start. With a period of 5 the phase is
// set to -4 along with a jump of -4 steps, and the four ticks that bring it back to 0 each set one
// step forward, so a cycle adds up to nothing. The base class ticks first, so a velocity set here
// takes effect on the next tick.
void CApproachStrobe::Tick() {
    CMovingObject::Tick();
    if (phase != 0) {
        phase = static_cast<int16_t>(phase + 1);
        velocity = {step[0], step[1], step[2]};
    } else {
        phase = static_cast<int16_t>(1 - period);
        velocity = {step[0] * (1 - period), step[1] * (1 - period), step[2] * (1 - period)};
    }
}

// The tetra.

CTetra::CTetra(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingObject(definition, id, placement) {
    SetInert(1);
    SetMoving(1);
}

} // namespace sim
