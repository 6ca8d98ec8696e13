// The head-up display of one cockpit panel: its 26 elements, the drawing
// context they share, and the switching of groups of them by the HUD mode
// word and the weapon mode.  It draws nothing itself.
#pragma once

#include "engine/cockpit/HudElement.h"
#include "engine/cockpit/HudSymbols.h"

#include <cstdint>

namespace sim {

class CHud : public CHudElement {
public:
    // HUD mode word bits.
    static constexpr uint16_t kScales = 0x01;     // scales instead of readouts
    static constexpr uint16_t kNavigation = 0x02; // the navigation group
    static constexpr uint16_t kMsl = 0x04;        // altitude above sea level
    static constexpr uint16_t kLadder = 0x08;     // the pitch ladder

    // Mode slots: 0-6 by number, then slots 8, 9, 10a and 10b.
    enum Slot : int { kSlotLadder = 7, kSlotClimb = 8, kSlot10a = 9, kSlot10b = 10, kSlotCount = 11 };

    // Builds the HUD for a display of resolution class `displayMode` whose
    // frame is `frame` (re-based every frame with Rebase).
    CHud(int16_t displayMode, uint8_t* frame, int32_t pitch);
    ~CHud() override;

    void Draw() override {}

    // The frame the elements draw into from now on.
    void Rebase(uint8_t* frame, int32_t pitch);

    void SetMode(uint16_t word);
    // -1 off, 0, 1 or 2 (any other value counts as 0).
    void SetWeaponMode(int16_t mode);
    void AssignModeElements();
    void HideAll();
    void MarkModeSlotsVisible();
    // The frame was cleared under the HUD: every element that was on the
    // screen is drawn again.
    void SurfaceCleared();

    uint16_t ModeWord() const { return modeWord_; }
    int16_t WeaponMode() const { return weaponMode_; }
    uint16_t SlotMask() const { return slotMask_; }
    CHudElement* SlotElement(int slot) const { return slots_[slot]; }
    int16_t ActiveCount() const { return activeCount_; }
    CHudElement* ActiveElement(int i) const { return active_[i]; }

    // The elements, in the order they are built.
    CHudElement* blank = nullptr;
    CSpeedScale* speedScale = nullptr;
    CCaptionNumberElement* speedReadout = nullptr;
    CAltitudeScale* altitudeScale = nullptr;
    CAltitudeReadout* altitudeReadout = nullptr;
    CHeadingScale* headingScale = nullptr;
    CHeadingReadout* headingReadout = nullptr;
    CWaypointNumber* waypointNumber = nullptr;
    CTimeToGo* timeToGo = nullptr;
    CFixedNumberElement* waypointDistance = nullptr;
    CPitchLadder* pitchLadder = nullptr;
    CDesignationHeight* designationHeight = nullptr;
    CDeliveryWord* deliveryWord = nullptr;
    CBoresight* boresight = nullptr;
    CClimbScale* climbScale = nullptr;
    CBombCue* bombCue = nullptr;
    CTargetDiamonds* targetDiamonds = nullptr;
    CStoreWord* storeWord = nullptr;
    CGunCue* gunCue = nullptr;
    CWordFlag* releaseCue = nullptr;
    CThrottleReadout* throttle = nullptr;
    CSpeedCaption* speedCaption = nullptr;
    CAltitudeCaption* altitudeCaption = nullptr;
    CSteeringCue* steeringCue = nullptr;
    CFlightPathMarker* flightPathMarker = nullptr;
    CWordFlag* shootCue = nullptr;

    static constexpr int kElements = 26;
    // Element k of the build order (0..25).
    CHudElement* Element(int k) const;

    // False when an element could not be made (the heap was full): the HUD
    // then shows nothing.
    bool Complete() const { return complete_; }

private:
    // The slot's guarding bit of the slot mask.
    static uint16_t SlotBit(int slot);
    void ShowSlot(int slot);

    uint16_t modeWord_ = 0;
    CHudElement* active_[50] = {};
    int16_t activeCount_ = 0;
    int16_t weaponMode_ = -1;
    uint16_t slotMask_ = 0;
    CHudElement* slots_[kSlotCount] = {};
    bool complete_ = false;
    int16_t displayMode_ = 0;
    int16_t originX_ = 0, originY_ = 0, width_ = 0, height_ = 0;
};

} // namespace sim
