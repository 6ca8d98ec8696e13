// People: the ejection seat that throws the pilot out of his aircraft, the
// parachute that brings him down, the pilot (or paratrooper) himself, and
// the paratrooper store that drops a man under a parachute from a transport.
//
// The seat, the parachute and the man are flying debris (Debris.h): rigid
// bodies with contact points, a shadow and a lifespan after they first
// touch.  EjectSeat spawns the man ("guy") mounted in the seat ("seat"); the
// seat's rocket burns for 3f/4 ticks, after f + 1 ticks it opens a parachute
// ("chute") for him and lets him go once he drifts clear of it.  The
// parachute unfolds its three shapes, brakes against the air and pulls the
// man through two harness lines.  The man who landed hard is hurt or
// killed; at the end of his life on the ground he may be captured, and the
// player who flew him then watches him from the tracking camera.
#pragma once

#include "engine/objects/Debris.h"
#include "engine/objects/Weapon.h"

#include <cstdint>

namespace sim {

class CEjectChute;

// The shared part of the three people classes: their mass is the debris
// mass, kept so that forces (the rocket, the canopy's drag, the harness and
// the ground) move them.
class CPersonDebris : public CDebris {
public:
    // The debris, its mass properties computed again with the mass kept
    // (the debris constructor cannot reach this class's query).
    CPersonDebris(DefinitionNode* definition, int32_t id, const Placement& placement);
    void InertiaQuery(int32_t inertia[9]) override;
};

class CGuy : public CPersonDebris {
public:
    CGuy(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CGuy() override;
    void Destroy() override;
    void Tick() override;

    // Holds a use of the parachute (null drops it).
    void SetChute(CEjectChute* chute);

    CEjectChute* chute = nullptr;

private:
    void Landing();
};

class CSeat : public CPersonDebris {
public:
    CSeat(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CSeat() override;
    void Destroy() override;
    void Tick() override;
    void Move() override;

    // The passenger with a use held (null drops him).
    void SetPassenger(CGuy* guy);

    int32_t creationTick = 0;
    CGuy* passenger = nullptr;
    int16_t separated = 0;
    uint8_t rocketIntensity = 5;
};

class CEjectChute : public CPersonDebris {
public:
    CEjectChute(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CEjectChute() override;
    void activate(CEyepoint* eyepoint) override;
    void BuildShapes(int16_t flag) override;
    void Tick() override;

    void SetPassenger(CWorldObject* guy);
    // One unfold step of the highest points, of all the others.
    void TopStep();
    void RestStep();

    CWorldObject* passenger = nullptr;
    int8_t topStep = 0;
    int8_t restStep = 0;
    int16_t drag = 4;
    int16_t stiffness = 0;  // the harness lines' K

private:
    // Writes the present unfold state into every shape instance.
    void Shape();
    void Harness(CMovingObject* guy);

    int8_t topShown = 0;   // the step last applied (points at step / 32)
    int8_t restShown = 0;
    bool folded = false;
};

// The paratrooper store: a free-falling weapon that drops its man under a
// parachute between f/2 and 5f/2 - 1 ticks after it was made (at once when
// released later).
class CGuyBomb : public CWeapon {
public:
    CGuyBomb(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Tick() override;

    int32_t dropTick = 0;
};

// The seat thrown out of the aircraft at the offset (world units in its
// body axes) with the pilot in it; the aircraft's player slot goes to the
// pilot.  Null when "seat" or "guy" could not be made.
CSeat* EjectSeat(CMovingObject* aircraft, const int16_t offset[3]);
// A parachute at the source's placement with its spin and velocity,
// holding the passenger (may be null); null when none was made.
CEjectChute* SpawnChute(CMovingObject* source, CWorldObject* passenger);

// The harness stretch law: the tension factor of a line of length L (0 when
// slack; the stretch counts at most 100).
int32_t HarnessStretch(int32_t length);

// Whether the object is a person on foot who has landed (the outside view's
// respawn in a network game); a person's parachute destroyed and let go
// (false when there is none).  PeopleServices.cpp.
bool PersonLanded(CWorldObject* vehicle);
bool PersonDropChute(CWorldObject* vehicle);

} // namespace sim
