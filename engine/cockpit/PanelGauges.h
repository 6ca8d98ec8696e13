// The instruments of the cockpit panel: every gauge by id, the round
// displays (PanelFeed.h) and the shared drawing state, laid out on the
// visible window of the panel picture and fed every frame by the panel.
#pragma once

#include "engine/cockpit/Gauge.h"
#include "engine/cockpit/StatusDisplay.h"
#include "engine/core/HeapObject.h"

#include <cstdint>

namespace sim {

struct DisplayRecord;
struct PanelRoundDisplays;

// What the gauges show this frame, as the panel computes it from the
// aircraft (ReadGaugeFeed in CockpitPanel.h).
struct GaugeFeed {
    uint32_t change = 0;        // change flags (all bits in the first frame)
    uint16_t airspeedNeedle = 0;  // 65536 per 600 knots
    uint16_t heading = 0;         // the panel's heading
    uint16_t gNeedle = 0;         // g-meter angle, shake included
    int32_t climb = 0;            // averaged, tenths of a foot a minute
    int32_t slip = 0;             // averaged, -256..256
    int32_t clock = 0;            // world clock, 1/60 s
    uint16_t fullFrame = 1;       // the canopy frame's gauges are fed
    uint16_t gearDown = 0;
    uint32_t approach = 0;        // approach-speed lamps (bits 0x01 slow, 0x02 on, 0x04 fast)
    uint32_t gearWord = 0;        // three 3-bit fields
    uint8_t hudDamaged = 0, brake = 0, slow = 0, buffet = 0, gunReady = 0;
    uint8_t fire[3] = {};         // engine 0, auxiliary unit, engine 1 (blinking)
    uint8_t caution = 0;
    uint8_t threatChanged = 0;
    int32_t chaff = 0, flares = 0, salvo = 0;
    uint8_t autopilot = 0, ecm = 0, stability = 0;
    uint8_t threatLamps[5] = {};  // lamps 20..24
    uint8_t pageLamps[4] = {};    // lamps 25..28
    uint8_t switchLamps[5] = {};  // lamps 30..34
    uint8_t selectorFrame = 0;    // knob 35
    StatusSource status;          // the status display's page and report
    // The lower panel (fed in the lowered view only).
    uint16_t lowered = 0;
    uint16_t engineNeedles[8] = {};  // ids 6..13
    int32_t gunRounds = 0, quantity = 0, interval = 0;
    uint8_t releaseFrame = 0, masterArm = 0, fastGun = 0;
    // The altimeter (tenths of a foot), the flap dial's angle (0..16384).
    int32_t altitude = 0;
    int32_t flapAngle = 0;
    // The fuel gauge (lowered view, on a fuel change 0x08): the internal
    // tanks and the total with the fuel pods.
    int32_t fuelLeft = 0, fuelRight = 0, fuelTotal = 0;
    // The stations (on a station change 0x00040000): each indicator's lamp
    // word (0x01 next, 0x02 next but one, 0x04 selected, 0x08 selected and
    // empty) and each label's store type.
    uint8_t stationLamps[11] = {};
    int8_t storeTypes[11] = {};
};

class CPanelGauges : public CHeapObject {
public:
    explicit CPanelGauges(DisplayRecord* display);
    ~CPanelGauges();
    CPanelGauges(const CPanelGauges&) = delete;
    CPanelGauges& operator=(const CPanelGauges&) = delete;

    // The visible window of the picture {top, left, bottom, right} and the
    // view mode (0 normal, 1 lowered).
    void Layout(const Rect16& window, int16_t variant);
    // Background copies and sprite frames from the picture.
    void LoadResources(const uint8_t* picture);
    // The display's surface again (the frame may have moved).
    void Rebase(DisplayRecord* display);
    // Everything is drawn again at the next update (after the picture was
    // drawn again).
    void Invalidate();
    void Update(const GaugeFeed& feed);

    // The gauge of an id (null for an id without one).
    CGauge* Gauge(int id) const;
    CSpriteGauge* Lamp(int id) { return id >= 0 && id < kGaugeIds ? &lamps[id] : nullptr; }

    DisplayRecord* display;
    Rect16 window{0, 0, 0, 0};
    int16_t variant = 0;
    CClockGauge clock;
    CNeedleGauge airspeed, heading, gMeter;
    CClimbNeedleGauge climb;
    CSpriteGauge lamps[kGaugeIds];  // the plain sprite gauges, by id
    CGearIndicator gear;
    CTriLampIndicator approach{11007}, approachB{11010};
    CSlipBall slip;
    CCounterReadout chaffLeft{3}, flaresLeft{3};
    CSmallReadout salvo;
    CNeedleGauge engine[8];  // ids 6..13
    CCounterReadout rounds{4};
    CSmallReadout quantity, interval;
    CQuadrantNeedleGauge flap;
    CAltimeter altimeter;
    CFuelGauge fuel;
    CDrumCounter compass;
    CStationIndicator stations[11];  // ids 64..74
    CStoreLabel labels[11];          // ids 80..90
    CStatusDisplay status;
    PanelRoundDisplays* round = nullptr;

private:
    template <class F>
    void ForEach(F f);
};

// Ids of the plain sprite gauges with their frames: count x base, slot.
struct SpriteGaugeFrames {
    uint8_t id;
    int16_t count;
    uint16_t base;
    int16_t slot;
};
extern const SpriteGaugeFrames kSpriteGaugeFrames[];
extern const int kSpriteGaugeCount;

// At the start of the run (the host configuring its displays): the gauge
// set of the display's first panel loads its background copies and sprite
// frames from the display's panel picture, as the panel would when it is
// made (they depend on the display's resolution class alone), so that the
// frame making the panel does not.  Only while no set was made in the run;
// a panel made later at another class loads its own, as before.
void PrepareCockpitGauges(DisplayRecord* display);

} // namespace sim
