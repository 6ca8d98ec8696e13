// What the display records and span views need from the layers above them:
// the world's colour table, the scenario's palette services and the views'
// relayout.  Each is a small interface installed by its owner; while none is
// installed the renderer behaves as it does before a world exists (no
// colours to draw, haze blending that copies the colour, no scenario to
// tell, no views to lay out).
#pragma once

#include "engine/core/Colour.h"

#include <cstdint>

namespace sim {

// The world's colour table as the palettes read it.
class CColourSource {
public:
    // The entry of a world colour index; an index beyond the table answers
    // the default colour's entry, as the table's own lookup does.
    virtual const ColourEntry& ColourAt(uint16_t index) const = 0;
    // Number of colours stored in the world image.
    virtual uint32_t StoredCount() const = 0;
    // Number of world colour indices the display records keep maps for.
    virtual uint32_t IndexSpaceSize() const = 0;
    // Whether the entry is an anonymous colour (name atom "mg2Color"), which
    // the palettes may approximate by a similar palette entry.
    virtual bool IsAnonymous(const ColourEntry& entry) const = 0;

protected:
    ~CColourSource() = default;
};

// The current scenario's part in the palettes.
class CDisplayScene {
public:
    // The night-cockpit recolouring of a palette colour (flag byte copied).
    virtual void BlendHaze(const ColourEntry& source, ColourEntry& out) = 0;
    // The light sets must be rebuilt before the next frame.
    virtual void MarkPaletteDirty() = 0;
    // 1 between the scenario's BeginDisplay and EndDisplay.
    virtual bool DisplayActive() const = 0;

protected:
    ~CDisplayScene() = default;
};

// The installed source; without one, the colour table of the run's world
// (none before the world exists).
void SetColourSource(CColourSource* source);
CColourSource* ColourSource();
void SetDisplayScene(CDisplayScene* scene);
CDisplayScene* DisplayScene();

// Lays out every enabled view again after the displays were rebound.
void SetViewRelayout(void (*relayout)());
void RelayoutAllViews();

// BlendHaze of the current scenario, a plain copy without one.
void SceneBlendHaze(const ColourEntry& source, ColourEntry& out);

} // namespace sim
