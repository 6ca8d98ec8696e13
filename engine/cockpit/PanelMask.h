// The base of the cockpit panel: it keeps the 3-D scene out of the panel's
// area (the panel's outlines go to the pane's span view every frame in front
// of everything, in one constant colour, so the span writer never touches
// what the panel drew), drives the panel from the view renderer (layout,
// then the picture, then the per-frame update) and relights the panel's
// colours for the time of day and the panel brightness.  Also the raster
// routines the panel's instruments draw with.
#pragma once

#include "engine/cockpit/PanelResources.h"
#include "engine/render/ViewPane.h"

#include <cstdint>

namespace sim {

class CEngineView;
struct DisplayRecord;

// The panel's outlines as the cockpit view gives them: up to four polygons
// of (x, y) pixel pairs about the screen's centre, y upward (BuildMask moves
// them to the pane's projection centre).
struct PanelOutlineRecord {
    uint16_t count = 0;  // outlines used, 0..4
    const int16_t* outlines[4] = {};
    int16_t counts[4] = {};
    int16_t xOffset = 0, yOffset = 0;
};

inline constexpr uint16_t kPanelMaskPriority = 32000;
inline constexpr int kPanelOutlinePoints = 64;

class CPanelMask : public CPanePanel {
public:
    CPanelMask(const PanelOutlineRecord* record, CEngineView* view, DisplayRecord* display);
    ~CPanelMask() override = default;

    // The outlines clipped to the current clip limits, in the pane's quarter
    // pixels.
    virtual void BuildMask(ViewPane& pane);
    // The panel's colour table into palette entries 192 + j, for the
    // scenario's light level (RelightAt: for the given one, 64 at night to
    // 256 in full day).
    void Relight() override;
    void RelightAt(int32_t light);
    // The panel's own steps, run by Render.
    virtual void Layout(ViewPane& pane) { BuildMask(pane); }
    virtual void DrawPicture() {}
    virtual void Update() {}
    // The frame's entry, before the scene: layout after a span reset or on
    // the first frame, the picture in the frame after, the update in every
    // frame from then on; then the mask polygons.
    void Render(ViewPane& pane) override;
    void SetBrightness(uint16_t b);

    uint16_t drawn = 0;
    uint16_t laidOut = 0;
    const PanelOutlineRecord* maskRecord;
    int16_t outlines[4][kPanelOutlinePoints * 2] = {};
    int16_t outlineCounts[4] = {};
    CEngineView* view;
    DisplayRecord* display;
    int16_t panelTop;
    const uint8_t* picture = nullptr;
    const uint8_t* colourTable = nullptr;
    uint8_t tint[4] = {191, 78, 33, 0};
    uint16_t brightness = 256;
    uint16_t maskColour;  // the world colour of the mask polygons
};

// The world colour the masks are drawn in ("panelMask", black).
uint16_t PanelMaskColour();

// Raster routines on 8-bit surfaces.
void SetRect16(Rect16* r, int16_t left, int16_t top, int16_t right, int16_t bottom);
void OffsetRect16(Rect16* r, int16_t dx, int16_t dy);
void CopyRect8(const uint8_t* source, int32_t sourcePitch, uint8_t* dest, int32_t destPitch,
               int32_t width, int32_t height);
// A two-pixel-wide line in colour 192.
void DrawNeedle(uint8_t* surface, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The same pixels copied back from a background picture whose top-left
// pixel is (backgroundLeft, backgroundTop) of the surface.
void EraseNeedle(uint8_t* surface, int32_t pitch, const uint8_t* background,
                 int32_t backgroundPitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 int32_t backgroundLeft, int32_t backgroundTop);
void OrLine(uint8_t* surface, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
            uint8_t bits);
void AndLine(uint8_t* surface, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
             uint8_t mask);
// The change between two 1-bit pictures: pixels set only in the new one get
// colour 192, pixels set only in the old one the background's pixel.
// Answers width / 8; a width not a multiple of 8 draws nothing.
int32_t BlitMaskChange(const uint8_t* newBits, const uint8_t* oldBits, uint8_t* dest,
                       int32_t pitch, const uint8_t* background, int32_t backgroundPitch,
                       int32_t width, int32_t height);
struct EdgeEntry {
    uint16_t value;
    int16_t x;
};
// One entry per row from y0 to y1 (y1 >= y0).
void FillEdgeTable(EdgeEntry* out, uint16_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

} // namespace sim
