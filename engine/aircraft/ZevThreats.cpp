// The Zev's threat list reports and own sensor, and the aircraft's gun
// round (a tracer from the gun's emission point).
#include "engine/aircraft/Zev.h"

#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/objects/Tracer.h"

namespace sim {


int16_t Zev::Senses(CWorldObject** sensing, int16_t count) {
    return threats.sensor.Scan(this, sensing, count);
}

void Zev::WarnMissile(CWorldObject* weapon, int16_t kind, int16_t level) {
    threats.WarnMissile(*this, weapon, kind, level);
    // A missile warning also goes on to the base aircraft, once the threat list has taken it; the
    // three reports that follow end at the threat list.
    CAircraft::WarnMissile(weapon, kind, level);
}

void Zev::WarnAttack(CWorldObject* attacker, int16_t strength, int16_t flag, int16_t kind) {
    threats.WarnAttack(*this, attacker, strength, flag, kind);
}

void Zev::WarnDetected(CWorldObject* observer, int16_t kind) {
    threats.WarnDetected(*this, observer, kind);
}

void Zev::PulseResult(CWorldObject* pulse, int16_t result) {
    threats.PulseResult(pulse, result);
}

void CAircraft::FireGunRound() {
    if (!constants)
        return;
    // Half of the PerTick(1350) that FireTracer receives, divided by 16, so the spread follows the
    // tick rate together with the shot.
    const int16_t spread = static_cast<int16_t>((PerTick(1350) / 2) / 16);
    // A copy, so that moving the start to the emission point leaves the aircraft's own placement
    // alone.
    Placement at = placement;
    EmissionPoint(static_cast<int16_t>(airspeed / 16), &at, spread);
    // A quarter of the airspeed is added to the muzzle speed: 400 adds 100.
    const auto speed = static_cast<int16_t>(constants->muzzleSpeed + airspeed / 4);
    // FireTracer may answer null, and then nothing is marked; a round fired without a controller
    // gets owner 0.
    if (CTracer* t = FireTracer(speed, at, gunDamage, PerTick(1350)))
        t->ownerId = controller ? controller->id : 0;
}

} // namespace sim
