// How an aircraft takes hits and collisions, how damage turns into
// malfunctions, and how its pilot leaves it.
#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/AircraftIndex.h"

#include "engine/core/BlockFloat.h"
#include "engine/core/EngineState.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/WarningSounds.h"
#include "engine/objects/Guy.h"

namespace sim {
namespace {

uint32_t CombatOptions() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    // Without a siminfo block every option reads as off.
    return sim ? sim->optionBits : 0;
}

// Where the ejection seat leaves the aircraft, body axes.
constexpr int16_t kSeatOffset[3] = {0, 44, 169};

} // namespace

// The answer is 1 in two cases: an indestructible aircraft held by the local player meets an
// object that moves or has a dynamic pose, or mid-air collisions are on and the other is a plane
// or helicopter. A null other gives 0.
int16_t CAircraft::OnHit(CWorldObject* other, const WorldPoint*, const ShortVector*, uint16_t, uint8_t) {
    const uint32_t options = CombatOptions();
    if (!(options & (zabi::kSimOptIndestructible | zabi::kSimOptMidAirCollisions)))
        return 0;
    if ((options & zabi::kSimOptIndestructible) && LocalPlayerHolds() && other &&
        (other->flags & (kObjMoves | kObjDynamicPose)))
        return 1;
    if ((options & zabi::kSimOptMidAirCollisions) && other &&
        (other->Class() == kClassPlane || other->Class() == kClassHelo))
        return 1;
    return 0;
}

int16_t CAircraft::CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal,
                               uint16_t colour, uint8_t surface) {
    if ((CombatOptions() & zabi::kSimOptIndestructible) && LocalPlayerHolds()) {
        // The normal part of the velocity reversed, a quarter of it kept.
        if (normal) {
            // The normal is 14-bit fixed point, 16384 being 1, hence the shift; 64-bit products
            // keep large velocities from overflowing.
            const int64_t vn =
                (static_cast<int64_t>(velocity.x) * normal->x + static_cast<int64_t>(velocity.y) * normal->y +
                 static_cast<int64_t>(velocity.z) * normal->z) >>
                14;
            // Five quarters cancels the approach and adds the rebound: with vn = -400, k is 500
            // and the speed along the normal becomes 100.
            const int64_t k = -vn * 5 / 4;
            velocity.x = static_cast<int32_t>(velocity.x + ((normal->x * k) >> 14));
            velocity.y = static_cast<int32_t>(velocity.y + ((normal->y * k) >> 14));
            velocity.z = static_cast<int32_t>(velocity.z + ((normal->z * k) >> 14));
        }
        // Going back to the previous position takes the aircraft out of the contact; the base
        // class's collision handling is not run.
        placement.position = previous.position;
        AircraftsMoved();
        airspeed = 0;
        return 0;
    }
    // TakeDamage recorded who hit last, so a crash after a hit counts as that attacker's kill.
    // Clearing the field stops a second collision from crediting it again.
    if (lastAttacker != 0) {
        CreditKill(lastAttacker, this);
        lastAttacker = 0;
    }
    return CPhysicalObject::CollideWith(other, point, normal, colour, surface);
}

// Passes the damage to the base class, then rolls for malfunctions in proportion to it. A hit that
// skips the base class still gets its rolls, while one the base class answers with 0 ends there.
int16_t CAircraft::TakeDamage(int16_t damage, int16_t kind, uint32_t source) {
    if ((CombatOptions() & zabi::kSimOptIndestructible) && LocalPlayerHolds())
        return 0;
    bool skipBase = false;
    int32_t d = damage;
    if (d > 10) {
        if (Mode() == kModeAtRest)
            SetMode(kModeMoving);
        BlockVector kick;
        kick.Random(static_cast<int16_t>(d < 31 ? -20 : -18));
        BlockAdd(&spin, &kick, &spin);
        const int32_t left = hitPoints + Armour() - d;
        // About nine in ten hits that would just destroy the aircraft leave it at 1 hit point,
        // crippled instead. With 50 hit points, 10 armour and 80 damage, left is -20 and
        // qualifies; 300 damage gives -240 and does not. At 1 hit point there is no second
        // reprieve.
        if (hitPoints > 1 && left >= -199 && left <= 0 && Random16() < 58982) {
            hitPoints = 1;
            d = 500;
            DamageRandomSurface();
            DamageRandomSurface();
            skipBase = true;
        }
    } else if (Random16() >= 16384) {
        // Of hits of 10 or less, only about a quarter reach the base class.
        skipBase = true;
    }
    if (!skipBase && CPhysicalObject::TakeDamage(damage, kind, source) == 0)
        return 0;
    if (controller)
        lastAttacker = source;

    // Damage 30 gives 8 rolls and the 500 set above gives 126. The bands below are cumulative and
    // a roll causes at most one effect; above 6553, about nine times in ten, it causes none.
    for (int32_t roll = d / 4 + 1; roll > 0; --roll) {
        const uint16_t r = Random16();
        if (r <= 326) {
            if (CPlayerSlot* slot = controller) {
                if (Random16() < 52428) {
                    slot->CountLoss();
                } else {
                    // The pilot is killed: the slot goes (letting go of the
                    // aircraft, a player who held it left watching), and the
                    // aircraft flies on without one.
                    delete slot;
                    // Later rolls in this loop test controller again, so it must not keep pointing
                    // at the deleted slot.
                    controller = nullptr;
                }
            }
        } else if (r <= 982) {
            malfunctions |= kMalFuelLeak | 0x08;
        } else if (r <= 1309) {
            if (legCount > 0) {
                // The roll that chose the band also picks the leg; the count check keeps the
                // remainder from dividing by zero.
                legs[r % legCount].flags |= kLegBroken;
                changeFlags |= kChangeGear;
            }
        } else if (r <= 1965) {
            DamageRandomSurface();
        } else if (r <= 2292) {
            malfunctions |= kMalSurfaceDamaged;
            switches = static_cast<uint16_t>(switches & ~kSwStability);
        } else if (r <= 6553) {
            if (engineCount > 0) {
                const int i = r % engineCount;
                // Damage to an engine builds up: the first hit marks it damaged, and a later one
                // sets it burning unless it has already failed.
                if (!(engines[i].flags & kEngDamaged))
                    SetEngineDamaged(i, true);
                else if (!(engines[i].flags & kEngFailed))
                    SetEngineBurning(i, true);
            }
        }
    }
    if (d >= 20 && Random16() < 32768)
        DamageRandomSurface();
    // For an aircraft saved at 1 hit point this is 500, not the damage passed in.
    return static_cast<int16_t>(d);
}

void CAircraft::DamageRandomSurface() {
    malfunctions |= kMalSurfaceDamaged;
    switches = static_cast<uint16_t>(switches & ~kSwStability);
    // The body (surface 0) is never picked; without another surface there is
    // nothing to weaken.
    if (surfaceCount < 2)
        return;
    // With 5 surfaces the remainder is 0 to 3, so the index is 1 to 4.
    const int i = Random16() % (surfaceCount - 1) + 1;
    const int16_t k = surfaces[i].forceScale;
    // The new scale is random from 0 to k - 1, so repeated hits on a surface keep weakening it. A
    // scale of 0 is skipped, as it cannot be a divisor.
    if (k != 0)
        surfaces[i].forceScale = static_cast<int16_t>(Random16() % k);
}

void CAircraft::Eject() {
    if (!controller)
        return;
    // The sound and the warning count are for a viewed aircraft only; the seat leaves either way.
    if (Viewed()) {
        const zabi::SoundInfo* sound = gEngine.blocks.soundInfo;
        if (sound && sound->SelectEngineSound)
            sound->SelectEngineSound(25);
        CWarningSounds& w = WarningSounds();
        w.lightMissileCount = static_cast<int16_t>(w.lightMissileCount + 1);
    }
    EjectSeat(this, kSeatOffset);
}

// Decides for pilots without a player; a player has to eject by key. The low hit point chance,
// about 2% a call, is tried first and so applies at any height or attitude.
uint16_t CAircraft::ShouldEject() {
    if (!controller || controller->player)
        return 0;
    if (hitPoints < 20 && Random16() < 1310)
        return 1;
    const int32_t h = Height();
    // Past this point the aircraft is below 2000 and its up axis still points upward. From 1000 up
    // only the m[2][1] test can trigger; lower down the sink rate counts too.
    if (h >= 2000 || placement.matrix.m[1][1] < 1)
        return 0;
    if (placement.matrix.m[2][1] < -8192)
        return 1;
    if (h >= 1000)
        return 0;
    // PerTick converts the limit to the velocity's time base, so the decision does not shift with
    // the tick rate.
    return velocity.y / 4 < -PerTick(13500) ? 1 : 0;
}

} // namespace sim
