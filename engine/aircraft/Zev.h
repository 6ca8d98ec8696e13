// The player's aircraft type: a twin-engined ground-attack jet with a gun,
// eleven store stations, split ailerons that open as a speed brake, twin
// fins and a stability augmentation system.  Class name "Zev".
#pragma once

#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/ThreatList.h"

namespace sim {

class CShapeInstance;

// Malfunction bits of the type.
inline constexpr uint32_t kMalLeftAileron = 0x1;
inline constexpr uint32_t kMalRightAileron = 0x2;
inline constexpr uint32_t kMalLeftWing = 0x40000;
inline constexpr uint32_t kMalRightWing = 0x80000;
inline constexpr uint32_t kMalTail = 0x100000;
inline constexpr uint32_t kMalHudDamaged = 0x200000;

class Zev : public CAircraft {
public:
    Zev(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~Zev() override;

    int32_t MaxStoreCount(int16_t station, int16_t storeType) override;
    void PoseGear() override;
    void Rearm() override;
    void FireGunRound() override;
    // The release step, the pilot's cockpit panels drawn first.
    int16_t StepRelease() override;
    // 22: a store released from the station: aimed along the seeker for the
    // stores it serves, else straight, a laser-guided store given the
    // laser-marked target and a radar-guided one the selected threat.
    void ReleaseStore(int16_t station) override;
    // The own sensor of the threat list (its target is the aircraft's).
    CSensor* Sensor() override;
    // 39: the threat list's best infra-red target, worked out once a tick.
    CWorldObject* BestAirTarget(int16_t storeType, uint16_t* quality) override;
    void PhysicsStep() override;
    void AfterPhysics() override;
    void SetEngineSound(int32_t rate) override;
    void PlayEngineSound() override;
    // 36: the panel's copy of the route-mode switch follows.
    void SetRouteMode(int16_t on) override;
    void Destroy() override;
    int32_t AttachController(CPlayerSlot* slot, int16_t flag) override;
    int16_t TakeDamage(int16_t damage, int16_t kind, uint32_t source) override;
    // A wing part or, after that, the tail part on the other side goes.
    void DamageRandomSurface() override;
    // 6: the control surfaces of the drawn instance, then the base's.
    int16_t PreDraw(int16_t flag) override;
    // Moves the paired surface vertices of the instance's own point cache
    // to where the controls stand and shows the aileron halves in use.
    void AnimateSurfaces(CShapeInstance* s);

    // 55: a taunt (sounds 43..50) for the cockpit's exclusive channel.
    virtual void PlayTaunt(int16_t sound);
    // 56: a preset chat message; nothing for the single-player type.
    virtual void SendChatMessage(int16_t number);
    // The store type of the next release, kept for the displays.
    void RefreshDisplayStoreType();

    // The part losses: the damaged airframe's definition, its shadow, its
    // aerodynamics and contact points, and the debris of the lost part.
    void LoseLeftWing();
    void LoseRightWing();
    void LoseLeftTail();
    void LoseRightTail();
    // The aircraft made whole: the intact airframe, its surfaces and contact
    // points as built, no malfunction, legs unbroken, gear down, engines
    // stopped, lifted to the touchdown height when lower.
    void Repair();
    void EmptyMassProperties(int32_t* massSum, int32_t inertia[9]) override;
    int32_t FixedMass() override;
    // The threat list's reports, the designation probe's answer, and the
    // own sensor's scan (ThreatList.h).
    int16_t Senses(CWorldObject** sensing, int16_t count) override;
    void WarnMissile(CWorldObject* weapon, int16_t kind, int16_t level) override;
    void WarnAttack(CWorldObject* attacker, int16_t strength, int16_t flag, int16_t kind) override;
    void WarnDetected(CWorldObject* observer, int16_t kind) override;
    void PulseResult(CWorldObject* pulse, int16_t result) override;

    // The coefficient callbacks (the body's is the shared one).
    static void LeftWingCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag);
    static void RightWingCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag);
    static void TailCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag);
    static void FinCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag);

    int32_t recoil = 0;

private:
    void RestoreSurfaces();
    void SwapAirframe(int variant, const char* shadowSuffix);
    void FinishPartLoss(const char* debris);
    ContactRecord* AirframePointRecord(int k);
    bool IndestructibleLocal() const;

public:
    uint8_t gunKeyHeld = 0;
    CThreatList threats;
    uint8_t displayStoreType = 0;
};

// The type constants of this run (filled at the run's first Zev).
const AircraftTypeConstants& ZevConstants();
// The airframe variants of this run: 0 the definition the first Zev was
// made from, 1..4 its damaged forms ("lw~", "rw~", "lr~", "rr~"); null when
// the world image lacks one.
DefinitionNode* ZevVariant(int i);
// The Zev the player flies: the last one made, or the one the local player
// took last; null once it is gone.
Zev* CurrentPlayerAircraft();

} // namespace sim
