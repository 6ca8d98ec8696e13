// The moving symbols of the head-up display: the speed, altitude, climb and
// heading scales, the pitch ladder, the flight-path marker, the steering cue,
// the bomb cue, the air-target diamonds and the flag words.
//
// Every symbol keeps the picture it last put on the screen, so that drawing
// it again erases exactly that picture whatever its inputs did meanwhile;
// `Redraw` XORs the old picture and the new one only when they differ.
#pragma once

#include "engine/cockpit/HudElement.h"
#include "engine/core/FixedMath.h"

#include <cstdint>

namespace sim {

class CAircraft;

// Tables by display mode (resolution class 0..3).
struct HudModeTables {
    int16_t caret;        // caret size of the scales
    int16_t focal;        // projection focal length, pixels
    int16_t headingOffset;  // added to the heading scale's angle
    Rect16 ladder;        // the ladder's clip rectangle, HUD pixels
    int16_t spacing;      // ladder pixels per 5 degrees
    int32_t ladderScale;  // pixels x 65536 per 910 angle units
    int16_t halfWidth, halfGap, tip;
    int16_t labelLeft, labelRight, labelY;
    int16_t airTargetY;   // vertical offset of the air-target diamonds
};
const HudModeTables& HudTables(int16_t displayMode);

// A 1-bit picture of up to 24 x 24 pixels, most significant bit leftmost.
struct HudBitmap {
    int16_t width = 0, rows = 0;
    uint8_t bits[24 * 3] = {};
    bool Get(int x, int y) const { return (bits[y * 3 + x / 8] >> (7 - x % 8)) & 1; }
    void Set(int x, int y) { bits[y * 3 + x / 8] |= uint8_t(0x80 >> (x % 8)); }
};
// Pixels (c0..c1) x (r0..r1) of the bitmap XORed with its top-left at (x, y)
// of the HUD window.
void XorHudBitmap(const HudBitmap& b, int32_t x, int32_t y, int r0 = 0, int r1 = 99, int c0 = 0,
                  int c1 = 99);

// The built-in pictures.
enum HudPicture : int {
    kPicMarker = 0,   // flight-path marker, 24 x 16
    kPicPipper,       // 24 x 21
    kPicDiamond,      // 13 x 13
    kPicCross,        // 13 x 13, over the diamond
    kPicOuterDiamond, // 17 x 17, about the same centre
    kPicSteerRing,    // 8 x 7
    kPicCount
};
const HudBitmap& HudPictureOf(int which);
// The ladder label of angle -90, -85, ..., 90 (index 0..36), 16 x 9.
const HudBitmap& LadderLabel(int index);

// ---- scales ------------------------------------------------------------

// A moving tape: marks every 9 rows, a label every fifth mark, a fixed caret
// at the centre row and a spine.
class CTapeScale : public CHudElement {
public:
    void SetRect(const Rect16& r) override;
    void SetValue(int32_t v) override;
    void Draw() override;
    void Redraw() override;

    int32_t oldValue = 0, newValue = 0;
    int16_t markCount = 0;

protected:
    struct Phase {
        int32_t firstRow, firstValue;
        bool operator==(const Phase&) const = default;
    };
    virtual Phase PhaseOf(int32_t v) const = 0;
    virtual void XorFixed() = 0;  // caret and spine
    virtual void XorMarks(const Phase& p) = 0;

    Phase shown_{};
};

// Knots; 9 pixels per 10 knots, labels on the left of the marks.
class CSpeedScale : public CTapeScale {
protected:
    Phase PhaseOf(int32_t v) const override;
    void XorFixed() override;
    void XorMarks(const Phase& p) override;
};

// Feet; 9 pixels per 100 feet, labels in thousands right of the marks.
class CAltitudeScale : public CTapeScale {
protected:
    Phase PhaseOf(int32_t v) const override;
    void XorFixed() override;
    void XorMarks(const Phase& p) override;
};

// Vertical speed (tenths of a foot a minute): 11 marks 6 rows apart, a
// pointer 6 rows per 10000 from the centre.
class CClimbScale : public CHudElement {
public:
    void SetRect(const Rect16& r) override;
    void SetValue(int32_t v) override;
    void Draw() override;
    void Redraw() override;
    int32_t PointerRow(int32_t v) const;

    int32_t oldValue = 34097, newValue = 34097;
    int16_t centreRow = 0;

private:
    void XorPointer(int32_t y);
    int32_t shownRow_ = 0;
};

// Heading: a mark every 5 degrees 20 pixels apart, tens of degrees labelled.
class CHeadingScale : public CHudElement {
public:
    void SetRect(const Rect16& r) override;
    void SetAngle(uint16_t a) override;
    void Draw() override;
    void Redraw() override;
    static int32_t PixelOffset(uint16_t a) { return (int32_t(a) * 360 + 8192) >> 14; }

    uint16_t oldAngle = 0xFFFF, newAngle = 0xFFFF;
    int16_t markCount = 0, centreColumn = 0;

private:
    void XorCaret();
    void XorMarks(int32_t p);
    bool top_ = false;
    int32_t shownOffset_ = 0;
};

// ---- pitch ladder ------------------------------------------------------

class CPitchLadder : public CHudElement {
public:
    struct Picture {
        int32_t x[11], y[11];  // rotated template, pixels << 14
        int32_t k;             // the upper rung is 5k degrees
        bool operator==(const Picture&) const = default;
    };

    void SetRect(const Rect16& r) override;
    void SetAttitude(int32_t pitch, int32_t roll) override;
    void Draw() override;
    void Redraw() override;
    Picture Compute(int16_t pitch, int16_t roll) const;
    // The rung angle folded into -90..90.
    static int32_t Fold(int32_t angle);

    int16_t pitch = -12345, roll = -12345, oldPitch = -12345, oldRoll = -12345;
    int32_t centreX = 0, centreY = 0;
    Rect16 clip{0, 0, 0, 0};  // sixteenths of a pixel

private:
    void XorPicture(const Picture& p);
    Picture shown_{};
};

// ---- markers and cues --------------------------------------------------

// A symbol placed at a point clamped into its rectangle.  Hiding only
// erases: the marker comes back at its next position.  Before its first
// position it has no place and draws nothing.
class CMarkerElement : public CHudElement {
public:
    void SetVisible(int16_t on) override;
    void SetPosition(int32_t x, int32_t y) override;
    void Draw() override;

    int32_t x = 0, y = 0;

protected:
    virtual void XorAt(int32_t x, int32_t y) = 0;
    int32_t shownX_ = 0, shownY_ = 0;
    bool placed_ = false;
};

class CFlightPathMarker : public CMarkerElement {
protected:
    void XorAt(int32_t x, int32_t y) override;
};

// The steering cue: a ring toward the next waypoint with a stub giving the
// octant of its bearing.
class CSteeringCue : public CMarkerElement {
public:
    void SetRect(const Rect16& r) override;
    void SetValue(int32_t octant) override;
    void Draw() override;
    // Places the cue toward `point` (the aircraft's current waypoint when
    // null); behind the eye it goes to the left or right edge on
    // `fallbackRow`.
    void Steer(CAircraft* aircraft, int32_t fallbackRow, const WorldPoint* point, BinaryAngle heading);

    int16_t octant = -1;
    int16_t focal = 0;
    int32_t cx = 0, cy = 0;  // the boresight point

protected:
    void XorAt(int32_t x, int32_t y) override;

private:
    int16_t shownOctant_ = -1;
};

// The bomb cue: the fall line from the boresight to the predicted impact
// with its pipper, and the designation diamond.
class CBombCue : public CHudElement {
public:
    void SetRect(const Rect16& r) override;
    void Draw() override;
    // Offsets from the aircraft in world units.
    void SetPoints(const int32_t designation[3], const int32_t impact[3]);
    // Erases what is shown.
    void Clear();

    uint8_t impactShown = 0, designationShown = 0;
    int32_t ix = 0, iy = 0, dx = 0, dy = 0;
    int32_t cx = 0, cy = 0;
    int16_t focal = 0;

private:
    struct Picture {
        bool line = false, pipper = false, diamond = false;
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, px = 0, py = 0, qx = 0, qy = 0;
    };
    Picture Compute() const;
    void XorPicture(const Picture& p);
    Picture shown_{};
};

// The diamonds over the marked air targets of the aircraft's threat list.
class CTargetDiamonds : public CHudElement {
public:
    static constexpr int kMax = 30;
    struct Entry {
        int16_t x, y;
        uint8_t state;
    };

    void SetRect(const Rect16& r) override;
    void Draw() override;
    void Update(CAircraft* aircraft);

    uint8_t state = 0;
    uint8_t count = 0;
    Entry entries[kMax] = {};
    Rect16 inner{0, 0, 0, 0};
    int16_t focal = 0;
    int32_t cx = 0, cy = 0;

private:
    void XorEntries(const Entry* e, int n);
    Entry shown_[kMax] = {};
    int shownCount_ = 0;
};

// A word or picture chosen by a value; nothing for 0.
class CHudFlag : public CHudElement {
public:
    void SetVisible(int16_t on) override;
    void SetRect(const Rect16& r) override;
    void SetValue(int32_t v) override;
    void Draw() override;

    int32_t value = 0;

protected:
    // Draws the picture of v; false when v has none.
    virtual bool XorPicture(int32_t v) = 0;
    int32_t shownValue_ = 0;
};

// X across the rectangle.
class CGunCue : public CHudFlag {
protected:
    bool XorPicture(int32_t v) override;
};

// A fixed word in the 8x15 font.
class CWordFlag : public CHudFlag {
public:
    explicit CWordFlag(const char* word) : word_(word) {}

protected:
    bool XorPicture(int32_t v) override;
    const char* word_;
};

// NAV, PAVE, CCIP for the weapon modes 0, 1, 2.
class CDeliveryWord : public CHudFlag {
public:
    void SetValue(int32_t m) override { CHudFlag::SetValue(m + 1); }

protected:
    bool XorPicture(int32_t v) override;
};

// SAFE, or the name of the store type.
class CStoreWord : public CHudFlag {
public:
    static const char* NameOf(int32_t type);

protected:
    bool XorPicture(int32_t v) override;
};

// The kts caption: drawn by the HUD itself, whatever its value.
class CSpeedCaption : public CHudFlag {
public:
    void Draw() override;

protected:
    bool XorPicture(int32_t v) override;
};

// 1 MSL, 2 AGL.
class CAltitudeCaption : public CHudFlag {
protected:
    bool XorPicture(int32_t v) override;
};

// The eye frame of the view being drawn: offsets turned by its rows (right,
// up, forward), products summed, rounded, shifted right 14.
void ToEyeFrame(const RotationMatrix& m, const int64_t in[3], int64_t out[3]);

} // namespace sim
