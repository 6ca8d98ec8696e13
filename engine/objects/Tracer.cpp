/*
 * Fires short-lived rounds, flies them and turns their hits into damage, sparks and surface
 * effects. FireTracer creates the object from a definition kept for the run, gives it a velocity
 * and activates it; Tick then applies gravity and ends it at its expiry. Hits arrive through
 * OnHit, or through CollideWith, which passes them on as surface hits. The run state also holds a
 * count that the constructor raises and Destroy lowers, so a round has to end through Destroy for
 * the count to stay right.
 */
#include "engine/objects/Tracer.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Keywords.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/World.h"
#include "engine/objects/Dust.h"
#include "engine/objects/Sparks.h"
#include "engine/render/SceneManager.h"

#include <cstdlib>
#include <type_traits>
#include <typeinfo>

namespace sim {
namespace {

CClassRecord<CTracer> gTracerClass("CTracer");

struct TracerRunState {
    // Set once the lookup has been made, even if it found nothing, so that later shots do not
    // search again.
    bool sought = false;
    DefinitionNode* definition = nullptr;
    int32_t inFlight = 0;
};
constinit TracerRunState gRun;

void ResetRun() {
    gRun = TracerRunState{};
}
CRunReset gRunReset(&ResetRun);

uint32_t Now() {
    return CurrentTick();
}

// While the world is not yet relocated, InitTracers leaves sought false, so this returns null and
// the next shot tries again.
DefinitionNode* TracerDefinition() {
    if (!gRun.sought)
        InitTracers();
    return gRun.definition;
}

uint16_t ClassAtomOf(const CWorldObject* object) {
    const DefinitionNode* d = object ? object->Definition() : nullptr;
    return d && !d->properties.Empty() ? d->ClassAtom() : uint16_t{0};
}

bool IsDecoy(const CWorldObject* o) {
    const uint16_t c = ClassAtomOf(o);
    // Atom 0 means the object has no class atom, so it is refused before it can be compared with a
    // keyword.
    return c != 0 && (c == Keywords().CFlare || c == Keywords().CChaff);
}

bool LocalPlayerIn(const CMovingObject* o) {
    return o->controller && o->controller->player && o->controller->player->inputIndex == 0;
}

} // namespace

// A tracer moves as the moving object does, so the move walk may put its
// re-sort in the scene's rings off while the move stays quiet.
static_assert(std::is_same_v<decltype(&CTracer::Move), void (CMovingObject::*)()>,
              "a tracer with a move of its own may read the scene's rings as it moves");

void InitTracers() {
    AddQuietMoverClass(&typeid(CTracer));
    if (CWorld* world = TheWorld(); world && world->Relocated()) {
        gRun.sought = true;
        gRun.definition = world->FindDefinition(world->InternAtom("tracer"));
    }
}

int32_t TracersInFlight() {
    return gRun.inFlight;
}

CTracer::CTracer(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingObject(definition, id, placement) {
    flags &= ~kObjDetectable;
    expiry = Now() + static_cast<uint32_t>(5 * TicksPerSecond());
    gRun.inFlight += 1;
}

CTracer* FireTracer(int16_t speed, const Placement& placement, uint16_t damage, int16_t spread) {
    DefinitionNode* def = TracerDefinition();
    CWorld* world = TheWorld();
    if (!def || !world)
        return nullptr;
    CWorldObject* made = world->CreateObject(def, placement);
    auto* t = dynamic_cast<CTracer*>(made);
    if (!t) {
        // An object of another class is of no use here and is taken down again before the call
        // fails.
        if (made) {
            made->Destroy();
            delete made;
        }
        return nullptr;
    }
    const Fix14* f = placement.matrix.m[2];
    // The 2.14 axis shifted by 10 gives 16 velocity units per unit of speed: speed 100 along one
    // axis becomes 1600. A spread of 10 then moves a component by -36 to 36, as the remainder
    // keeps its sign.
    int32_t v[3] = {(f[0] * speed) >> 10, (f[1] * speed) >> 10, (f[2] * speed) >> 10};
    if (spread != 0)
        for (int32_t& c : v)
            c += (static_cast<int16_t>(Random16()) % spread) * 4;
    t->velocity = {v[0], v[1], v[2]};
    t->damage = damage;
    // Velocity counts 1/64 world unit a tick, so the radius grows by about one tick of travel:
    // 1600 / 64 = 25.
    t->SetExtraRadius(ApproxLength(v[0], v[1], v[2]) / 64);
    t->expiry = Now() + static_cast<uint32_t>(5 * TicksPerSecond());
    t->SetMoving(1);
    if (ActivateNewObject(t) != t)
        return nullptr;
    return t;
}

void CTracer::Tick() {
    const CScenario* s = CurrentScenario();
    velocity.y -= s ? s->gravity[0] : 0;
    CMovingObject::Tick();
    // The signed difference survives the wrap of the tick counter: now 5 and expiry 0xFFFFFFFE
    // give 7, which is expired.
    if (!IsDead() && static_cast<int32_t>(Now() - expiry) >= 0)
        Destroy();
}

void CTracer::Destroy() {
    // Counted down only while alive, so that a second Destroy does not count the same round twice.
    if (!IsDead())
        gRun.inFlight -= 1;
    CMovingObject::Destroy();
}

void BulletImpactEffects(const WorldPoint& point, const ShortVector& normal, uint16_t colour, uint8_t material) {
    switch (material & 0x0F) {
    case 0:
    case 8:
    case 9:
        SpawnSparkles(point, normal, colour, material);
        if (point.y != 0 && Random16() < 32768)
            SpawnCementDebris(point, normal);
        break;
    case 1:
    case 4:
    case 5:
    case 6:
        // 16121 / 16384 is the cosine of about 10 degrees: steeper ground throws mud, flatter
        // ground dust.
        if (normal.y <= 16121)
            SpawnMud(point, normal, colour, material);
        else
            SpawnDust(point, normal, colour, material);
        break;
    case 3:
    case 10:
        SpawnMud(point, normal, colour, material);
        break;
    case 7:
        SpawnSparkles(point, normal, colour, material);
        break;
    default:
        break;
    }
}

int16_t CTracer::OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                       uint8_t surface) {
    if (IsDead())
        return 1;
    const WorldPoint at = point ? *point : placement.position;
    if (!other) {
        // A face of the ground or of a still shape.
        const ShortVector n = normal ? *normal : ShortVector{0, kFix14One, 0};
        BulletImpactEffects(at, n, colour, surface);
        Destroy();
        return 1;
    }
    bool flyOn = false;
    // Half of the hits take this branch. On a moving object they let the round fly on after doing
    // its damage, and the sparks inherit a quarter of the velocity figures.
    if (Random16() < 32768) {
        int16_t v[3] = {PerTick(37800), 0, 0};
        auto* moving = (other->flags & kObjMovingObject) ? MovingOf(other) : nullptr;
        if (moving) {
            flyOn = true;
            v[0] = static_cast<int16_t>(moving->velocity.x / 4);
            v[1] = static_cast<int16_t>(moving->velocity.y / 4);
            v[2] = static_cast<int16_t>(moving->velocity.z / 4);
        }
        const uint16_t c = ClassAtomOf(other);
        if (other->Class() != kClassWeapon && c != Keywords().CDebris && !IsDecoy(other)) {
            const ShortVector none{0, 0, 0};
            SpawnImpactSparks(at, 5, v, &none, 0, 0, 0);
        }
    }
    if (auto* moving = (other->flags & kObjMovingObject) ? MovingOf(other) : nullptr)
        if (LocalPlayerIn(moving))
            WarningSounds().hitRequest = 1;
    if (!IsDecoy(other))
        other->TakeDamage(static_cast<int16_t>(damage), 1, ownerId);
    if (!flyOn && !IsDead())
        Destroy();
    return 1;
}

int16_t CTracer::CollideWith(CWorldObject*, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                             uint8_t surface) {
    // Dropping the object sends the hit down the surface branch: effects and the end of the round,
    // but no damage.
    return OnHit(nullptr, point, normal, colour, surface);
}

void CTracer::ScoreKill(CWorldObject* victim) {
    if (victim && victim->Class() >= 1)
        CreditKill(ownerId, victim);
}

} // namespace sim
