// The player's aircraft's list of what concerns it: radars that track it,
// missiles locked on it and what its own sensor sees; beside it the
// designated ground point, the four-position delivery selector and the
// slewable weapon seeker.  The radar-warning display, the scope and the HUD
// draw from the list, the keys pick threats and laser targets in it, and
// guided weapons take their targets from it.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/objects/Sensor.h"

#include <cstdint>

namespace sim {

class CAircraft;
class CWorldObject;

// Entry flags.
inline constexpr uint8_t kThreatMissile = 0x01;
inline constexpr uint8_t kThreatSelected = 0x02;
inline constexpr uint8_t kThreatMarked = 0x04;
inline constexpr uint8_t kThreatInHud = 0x08;
inline constexpr uint8_t kThreatLaserMark = 0x10;
inline constexpr uint8_t kThreatOnScope = 0x20;
inline constexpr uint8_t kThreatRadar = 0x40;
inline constexpr uint8_t kThreatAircraft = 0x80;

// threatFlags.
inline constexpr uint8_t kThreatDisplayOn = 0x01;
inline constexpr uint8_t kThreatListChanged = 0x02;
inline constexpr uint8_t kThreatRefreshed = 0x10;

// Change flags of the aircraft that the list sets.
inline constexpr uint32_t kChangeThreats = 0x10000;
inline constexpr uint32_t kChangeSelector = 0x100000;

// Panel switches.
inline constexpr uint8_t kPanelRt = 0x01;
inline constexpr uint8_t kPanelProbeDesignation = 0x04;

// The y of a designation waiting for its probe.
inline constexpr int32_t kDesignationPending = 999990;

struct ThreatEntry {
    CWorldObject* tracker;  // one use count held
    uint32_t lastSeen;
    uint8_t signal;
    uint8_t flags;
    int16_t display[4];
    int16_t bearing;
};

class CThreatList {
public:
    CThreatList();
    ~CThreatList();
    CThreatList(const CThreatList&) = delete;
    CThreatList& operator=(const CThreatList&) = delete;

    // Reports.
    void WarnAttack(CAircraft& self, CWorldObject* tracker, int16_t signal, int16_t missile, int16_t kind);
    void WarnDetected(CAircraft& self, CWorldObject* tracker, int16_t kind);
    void WarnMissile(CAircraft& self, CWorldObject* weapon, int16_t kind, int16_t level);
    // The designation probe's answer (the probe carries the hit point).
    void PulseResult(CWorldObject* pulse, int16_t hit);

    // Once per cockpit frame; and every 16 ticks.
    void Update(CAircraft& self);
    void Prune(CAircraft& self);
    void SelectNextThreat(CAircraft& self);
    void ClearThreatSelection();
    void CycleLaserMark();
    void ClearLaserMark();
    void SelectorUp(CAircraft& self);
    void SelectorDown(CAircraft& self);
    void ToggleRt(CAircraft& self);
    void Designate(CAircraft& self);
    int16_t UsesSeeker(int16_t storeType) const;
    CWorldObject* BestAirTarget(CAircraft& self, int16_t storeType, uint16_t* quality);
    // The target a released guided store takes: the first laser-marked
    // entry's tracker for laser guidance (1), the first selected one's for
    // radar guidance (3); null otherwise.
    CWorldObject* GuidedTarget(int16_t guidance) const;
    // Every tracker's use count dropped; the array freed.
    void Clear(CAircraft* self);

    int16_t Count() const { return count; }
    const ThreatEntry& Entry(int16_t i) const { return entries[i]; }
    ThreatEntry& Entry(int16_t i) { return entries[i]; }
    int16_t Find(const CWorldObject* tracker) const;

    ThreatEntry* entries = nullptr;  // engine heap, grown one entry at a time
    int16_t count = 0;
    uint8_t threatFlags = kThreatDisplayOn;
    uint8_t selector = 0;            // 0, 1, 3, 2 in key order
    uint8_t panelSwitches = 0x0D;    // the HUD's mode word and the panel's switches
    uint8_t mfdPage = 1;
    uint8_t designationValid = 0;
    WorldPoint designationPoint{};
    int16_t seekerX = 0, seekerY = 0, seekerRateX = 0, seekerRateY = 0;
    uint8_t seekerZoom = 0;
    int16_t hudFailureCountdown = 0;
    // The failing HUD's blinking (the cockpit panel runs it): the toggles
    // left in the burst (255 when a new burst is to be drawn), and whether
    // the HUD is dark.
    uint8_t hudFlickerCount = 255;
    uint8_t hudFlickerState = 0;
    // The aircraft's own sensor (visual, reports only).
    CSensor sensor;

private:
    void RemoveAt(CAircraft* self, int16_t i);
    bool Stale(const ThreatEntry& e, uint32_t now) const;
    static int16_t BearingTo(const CAircraft& self, const CWorldObject* tracker);
};

} // namespace sim
