// The head-up display (see Hud.h).
#include "engine/cockpit/Hud.h"

#include "engine/cockpit/HudDraw.h"

#include <initializer_list>

namespace sim {

// Builds and owns the elements of the HUD and decides which of them are on the screen. Two inputs
// drive it: SetMode swaps elements in and out of the eleven mode slots, and SetWeaponMode fills
// the active list and sets the slot mask that guards those slots. Frame, origin and display mode
// reach the elements through the shared Hud() context, which Rebase must refresh before anything
// is drawn into a new frame. Old elements are hidden before their slot pointers are replaced,
// because nothing would erase them afterwards.
CHud::CHud(int16_t displayMode, uint8_t* frame, int32_t pitch) : displayMode_(displayMode) {
    setNumber = 0;
    LoadRect(displayMode);
    originX_ = rect.left;
    originY_ = rect.top;
    width_ = int16_t(rect.right - rect.left);
    height_ = int16_t(rect.bottom - rect.top);
    // The context has to hold the display mode before element rectangles are set: SetRect of the
    // steering cue, bomb cue and target diamonds reads it for the focal length.
    Rebase(frame, pitch);
    SetupFonts();

    blank = new CHudElement;
    speedScale = new CSpeedScale;
    speedReadout = new CCaptionNumberElement;
    altitudeScale = new CAltitudeScale;
    altitudeReadout = new CAltitudeReadout;
    headingScale = new CHeadingScale;
    headingReadout = new CHeadingReadout;
    waypointNumber = new CWaypointNumber;
    timeToGo = new CTimeToGo;
    waypointDistance = new CFixedNumberElement;
    pitchLadder = new CPitchLadder;
    designationHeight = new CDesignationHeight;
    deliveryWord = new CDeliveryWord;
    boresight = new CBoresight;
    climbScale = new CClimbScale;
    bombCue = new CBombCue;
    targetDiamonds = new CTargetDiamonds;
    storeWord = new CStoreWord;
    gunCue = new CGunCue;
    releaseCue = new CWordFlag("RELEASE");
    throttle = new CThrottleReadout;
    speedCaption = new CSpeedCaption;
    altitudeCaption = new CAltitudeCaption;
    steeringCue = new CSteeringCue;
    flightPathMarker = new CFlightPathMarker;
    shootCue = new CWordFlag("SHOOT");

    complete_ = true;
    for (int k = 0; k < kElements; ++k)
        complete_ = complete_ && Element(k);
    // No element is dereferenced until all are known to exist. The mode switches and
    // SurfaceCleared make the same test.
    if (!complete_)
        return;

    speedReadout->SetStyle(0);
    headingReadout->SetStyle(3);
    waypointDistance->SetDecimals(1);
    waypointDistance->SetSuffix("nm");
    static constexpr int16_t kSets[kElements] = {0,  1,  2,  3,  4,  5,  6,  7,  8,
                                                 9,  10, 11, 12, 13, 14, 15, 15, 16,
                                                 19, 20, 22, 23, 24, 25, 26, 27};
    // Element 0, the blank, gets no rectangle. The bomb cue and target diamonds share set 15, and
    // sets 17 and 18 are left for the heading elements, which SetWeaponMode moves there.
    for (int k = 1; k < kElements; ++k) {
        Element(k)->setNumber = kSets[k];
        Element(k)->LoadRect(displayMode);
    }
    // A provisional filling that keeps the slots from being null. The slot mask is 0 until
    // SetWeaponMode, which reassigns all eleven slots first.
    CHudElement* const start[kSlotCount] = {altitudeScale, speedScale,  headingScale, steeringCue,
                                            waypointNumber, timeToGo,   waypointDistance,
                                            pitchLadder,   climbScale,  speedCaption,
                                            altitudeCaption};
    for (int s = 0; s < kSlotCount; ++s)
        slots_[s] = start[s];
}

CHud::~CHud() {
    for (int k = 0; k < kElements; ++k)
        delete Element(k);
    // Another HUD may have taken over the context through its own Rebase; its data must survive
    // this one's destruction.
    if (Hud().current == this)
        Hud() = HudContext{};
}

CHudElement* CHud::Element(int k) const {
    CHudElement* const all[kElements] = {
        blank,          speedScale,      speedReadout,     altitudeScale,    altitudeReadout,
        headingScale,   headingReadout,  waypointNumber,   timeToGo,         waypointDistance,
        pitchLadder,    designationHeight, deliveryWord,   boresight,        climbScale,
        bombCue,        targetDiamonds,  storeWord,        gunCue,           releaseCue,
        throttle,       speedCaption,    altitudeCaption,  steeringCue,      flightPathMarker,
        shootCue};
    return k >= 0 && k < kElements ? all[k] : nullptr;
}

void CHud::Rebase(uint8_t* frame, int32_t pitch) {
    // Eye and camera are not touched here, though the cues project with them.
    HudContext& h = Hud();
    h.frame = frame;
    h.pitch = pitch;
    h.originX = originX_;
    h.originY = originY_;
    h.displayMode = displayMode_;
    h.width = width_;
    h.height = height_;
    h.colourWord = 0xC0C0C0C0;
    h.halfColourWord = 0x0000C0C0;
    h.current = this;
}

uint16_t CHud::SlotBit(int slot) {
    // Bit 7 is unused, so the later slots don't match their bit numbers. Slots 10a and 10b share
    // bit 10 and are switched together.
    if (slot <= 6)
        return uint16_t(1u << slot);
    if (slot == kSlotLadder)
        return 1u << 8;
    if (slot == kSlotClimb)
        return 1u << 9;
    return 1u << 10;
}

void CHud::AssignModeElements() {
    if (!complete_)
        return;
    // Only pointers change here. Whoever calls this with elements on the screen must hide them
    // first.
    if (modeWord_ & kScales) {
        slots_[0] = speedScale;
        slots_[1] = altitudeScale;
        slots_[2] = headingScale;
        slots_[kSlotClimb] = climbScale;
        slots_[kSlot10a] = speedCaption;
        slots_[kSlot10b] = altitudeCaption;
    } else {
        slots_[0] = speedReadout;
        slots_[1] = altitudeReadout;
        slots_[2] = headingReadout;
        slots_[kSlotClimb] = slots_[kSlot10a] = slots_[kSlot10b] = blank;
    }
    if (modeWord_ & kNavigation) {
        slots_[3] = steeringCue;
        slots_[4] = waypointNumber;
        slots_[5] = timeToGo;
        slots_[6] = waypointDistance;
    } else {
        slots_[3] = slots_[4] = slots_[5] = slots_[6] = blank;
    }
    // Slot 1 holds either the altitude scale or its readout by now, so one call styles whichever
    // was chosen.
    slots_[1]->SetStyle((modeWord_ & kMsl) ? 1 : 2);
    slots_[kSlotLadder] = (modeWord_ & kLadder) ? pitchLadder : blank;
}

void CHud::ShowSlot(int slot) {
    if (slotMask_ & SlotBit(slot))
        slots_[slot]->SetVisible(1);
}

void CHud::SetMode(uint16_t word) {
    if (!complete_ || word == modeWord_)
        return;
    // While the weapon mode is off nothing is shown, so the new word only selects elements for the
    // next switch-on.
    if (weaponMode_ == -1) {
        modeWord_ = word;
        AssignModeElements();
        return;
    }
    // Only groups whose bit changed are touched: going from 0x03 to 0x07 gives 0x04, so no group
    // is hidden and just the altitude style and caption change.
    const uint16_t c = modeWord_ ^ word;
    auto hide = [this](std::initializer_list<int> slots) {
        for (int s : slots) {
            slots_[s]->SetVisible(0);
            slots_[s]->ForceHidden();
        }
    };
    if (c & kScales)
        hide({0, 1, 2, kSlotClimb, kSlot10a, kSlot10b});
    if (c & kNavigation)
        hide({3, 4, 5, 6});
    if (c & kLadder)
        hide({kSlotLadder});
    modeWord_ = word;
    AssignModeElements();
    if (c & kScales) {
        for (int s : {0, 1, 2, int(kSlotClimb), int(kSlot10a), int(kSlot10b)})
            ShowSlot(s);
        // The speed caption's Draw is a plain toggle that takes no value, so it needs a call of
        // its own.
        if (slotMask_ & SlotBit(kSlot10a))
            slots_[kSlot10a]->Draw();
    }
    if (c & kNavigation)
        for (int s = 3; s <= 6; ++s)
            ShowSlot(s);
    if (c & kLadder)
        ShowSlot(kSlotLadder);
    if (c & kMsl)
        altitudeCaption->SetValue((modeWord_ & kMsl) ? 1 : 2);
}

void CHud::HideAll() {
    for (int s = 0; s < kSlotCount; ++s)
        if (slotMask_ & SlotBit(s))
            slots_[s]->SetVisible(0);
}

void CHud::MarkModeSlotsVisible() {
    for (int s = 0; s < kSlotCount; ++s)
        if (slotMask_ & SlotBit(s))
            slots_[s]->visible = 1;
}

void CHud::SetWeaponMode(int16_t mode) {
    if (!complete_)
        return;
    // Normalised before the comparison, so that 7 while mode 0 is active counts as no change.
    if (mode != -1 && mode != 1 && mode != 2)
        mode = 0;
    if (mode == weaponMode_)
        return;
    if (mode == -1) {
        for (int i = 0; i < activeCount_; ++i) {
            active_[i]->SetVisible(0);
            active_[i]->ForceHidden();
        }
        HideAll();
        activeCount_ = 0;
        weaponMode_ = -1;
        return;
    }
    for (int i = 0; i < activeCount_; ++i)
        active_[i]->SetVisible(0);
    HideAll();
    // Matters on the first switch-on, when the slots may still hold the constructor's filling.
    AssignModeElements();

    activeCount_ = 0;
    auto add = [this](CHudElement* e) {
        // The flag is set directly, so nothing is drawn until the element gets a value or an
        // explicit Draw.
        e->visible = 1;
        active_[activeCount_++] = e;
    };
    add(deliveryWord);
    add(boresight);
    if (mode == 0) {
        add(flightPathMarker);
        add(gunCue);
        add(throttle);
        add(storeWord);
        add(shootCue);
    } else if (mode == 1) {
        add(gunCue);
        add(targetDiamonds);
        add(throttle);
        add(storeWord);
        add(shootCue);
        add(releaseCue);
    } else {
        add(gunCue);
        add(bombCue);
        add(storeWord);
        add(throttle);
        add(designationHeight);
        add(shootCue);
    }
    // 0x77F has bits 0-6, 8, 9 and 10. 0x57F lacks bit 9, so the climb scale is shown in mode 0
    // only.
    slotMask_ = mode == 0 ? 0x77F : 0x57F;
    MarkModeSlotsVisible();

    weaponMode_ = mode;
    // The set number selects the rectangle, so it must change before LoadRect.
    headingScale->setNumber = mode == 0 ? 5 : 17;
    headingReadout->setNumber = mode == 0 ? 6 : 18;
    headingScale->LoadRect(displayMode_);
    headingReadout->LoadRect(displayMode_);

    deliveryWord->SetValue(mode);
    boresight->Draw();
    slots_[kSlot10a]->Draw();
    altitudeCaption->SetValue((modeWord_ & kMsl) ? 1 : 2);
}

void CHud::SurfaceCleared() {
    if (!complete_)
        return;
    for (int k = 0; k < kElements; ++k) {
        CHudElement* e = Element(k);
        if (e->drawn) {
            // The pixels are already gone. With the flag still set, Draw would take the call for
            // an erase.
            e->drawn = 0;
            e->Draw();
        }
    }
}

} // namespace sim
