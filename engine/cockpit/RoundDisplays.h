// The panel's round displays: the attitude display (a disc split into sky
// and ground by the horizon, with a small pitch ladder), the bank display (a
// sky and ground ring about a fixed face, turned by the roll) and the threat
// sector display (lines from the centre toward the radars tracking the
// aircraft).
//
// The two horizon displays keep one span list per row of their rectangle
// and write only the difference from the last frame's list by XOR, so the
// panel picture must hold colour 0xDF inside each disc before the first
// frame.
#pragma once

#include "engine/cockpit/PanelMask.h"
#include "engine/cockpit/PanelResources.h"
#include "engine/core/HeapObject.h"

#include <cstdint>

namespace sim {

class CAircraft;
struct DisplayRecord;

inline constexpr uint16_t kScopeSky = 0xE0E0, kScopeGround = 0xE4E4, kScopeOutside = 0xDFDF;

// A point of a round display {y, x}, pixels relative to its rectangle.
struct ScopePoint {
    int32_t y, x;
};

class CRoundScope : public CHeapObject {
public:
    CRoundScope() = default;
    virtual ~CRoundScope();
    CRoundScope(const CRoundScope&) = delete;
    CRoundScope& operator=(const CRoundScope&) = delete;

    void SetDisplay(DisplayRecord* d);
    // Screen pixels; false when a buffer could not be had.
    virtual bool SetRect(const Rect16& r);
    void BuildCircle(int16_t* left, int16_t* right, int32_t radius);
    void Flush();
    // Both span lists back to all outside: the picture under the disc was
    // drawn again.
    void Forget();
    // c0 left of the line in its rows, c1 above it, c2 right of it, c3 below.
    static void SideColours(ScopePoint a, ScopePoint b, int32_t centre, uint16_t c[4]);
    // The rows of the disc split by the line from a to b, then Flush.
    void FillDisc(ScopePoint a, ScopePoint b);
    bool Ready() const { return spansNew_ && spansOld_ && edges_ && left_ && right_; }

    int16_t width = 0, height = 0, halfWidth = 0, halfHeight = 0;
    int16_t top = 0, left = 0;  // screen pixels
    int16_t index = 1;
    DisplayRecord* display = nullptr;
    const int16_t* LeftChord() const { return left_; }
    const int16_t* RightChord() const { return right_; }

protected:
    uint8_t* Origin() const;
    void Release();
    // Row r of the new list: the disc's part [L, R) coloured cl left of x
    // and cr from x on, with the inner chord [il, ir) left outside when
    // il < ir.
    uint32_t* EmitRow(uint32_t* out, int32_t L, int32_t R, int32_t x, uint16_t cl, uint16_t cr,
                      int32_t il, int32_t ir);
    // The fill, with the inner circle kept from row `ringWidth` to `innerEnd`
    // when `inner` tables are given.
    void Fill(ScopePoint a, ScopePoint b, const int16_t* innerL, const int16_t* innerR,
              int32_t ringWidth, int32_t innerEnd);

    uint32_t* spansNew_ = nullptr;
    uint32_t* spansOld_ = nullptr;
    EdgeEntry* edges_ = nullptr;
    int16_t* left_ = nullptr;
    int16_t* right_ = nullptr;
};

class CHorizonScope : public CRoundScope {
public:
    static constexpr int kMaxLines = 20;
    struct Line {
        int16_t x0, y0, x1, y1;  // sixteenths of a pixel in the rectangle
    };

    void SetRectFromTable(int16_t variant);
    bool SetRect(const Rect16& r) override;
    void Update(int16_t pitch, int16_t roll);

    int16_t lastPitch = 17185, lastRoll = 17185;
    int16_t lineCount = 0;
    Line lines[kMaxLines] = {};
    int16_t spacing = 0, axisHalf = 0;
};

class CHorizonSpriteScope : public CRoundScope {
public:
    ~CHorizonSpriteScope() override;
    void SetRectFromTable(int16_t variant);
    bool SetRect(const Rect16& r) override;
    void Update(int16_t roll);
    void DrawFace();

    const uint8_t* face = nullptr;
    Rect16 faceRect{0, 0, 0, 0};
    uint16_t faceDrawn = 0;
    int16_t ringWidth = 0, innerEnd = 0;

private:
    int16_t* innerLeft_ = nullptr;
    int16_t* innerRight_ = nullptr;
};

class CSectorScope : public CHeapObject {
public:
    void SetDisplay(DisplayRecord* d);
    void SetRectFromTable(int16_t variant);
    void SetRect(const Rect16& r);
    void Update(CAircraft* aircraft, uint16_t heading, uint32_t change);
    // The fifth-strongest signal of the list (the smallest present with
    // fewer than five entries, 0 with none).
    static uint8_t FifthStrongest(const uint8_t* signals, int n);

    DisplayRecord* display = nullptr;
    int16_t index = 1;
    int16_t top = 0, left = 0, width = 0, height = 0, halfWidth = 0, halfHeight = 0;
    int16_t minLength = 0;
    const uint8_t* face = nullptr;
    uint8_t redrawAll = 1;
    uint8_t flagsSeen = 0xFF;
    uint8_t markerShown = 0;
    int16_t markerX = 0, markerY = 0;
    int16_t sweep = 0;
    struct Spoke {
        uint8_t signal, flags;
        int16_t dx, dy;
        int16_t bearing;
    };
    Spoke spokes[6] = {};

private:
    uint8_t* Origin() const;
    int32_t Pitch() const;
    // The face was drawn over the display in this update.
    bool covered_ = false;
    // The line's end offset for an angle and a signal.
    void Compute(int16_t angle, uint8_t signal, int16_t* dx, int16_t* dy) const;
    void Line(int16_t dx, int16_t dy, bool erase, uint8_t bits);
    void Marker(bool draw);
    void EraseAll(CAircraft* aircraft);
    void SweepStep(CAircraft* aircraft);
};

// The three displays of a panel.
struct PanelRoundDisplays : public CHeapObject {
    CHorizonScope horizon;
    CHorizonSpriteScope bank;
    CSectorScope sector;
};

} // namespace sim
