// The cockpit's own resources and the run-length sprite blitter.
//
// Pictures (SPDX), rectangle tables (NRCT), the panel colour table (CLUT),
// the compass strips (DATA) and the built-in fonts (FONT) are made at build
// time by tools/zevpanel and linked into the engine library: the engine
// reads no file.  Every blob is checked before it is used (a built-in one
// once, at its first lookup or ahead with CheckBuiltInPanelResources); one
// that fails is treated as missing (and counted), so nothing draws from it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// One resource as the generated table holds it.
struct PanelResourceEntry {
    char type[5];  // "SPDX", "NRCT", "CLUT", "DATA", "FONT"
    uint32_t id;
    const uint8_t* data;
    uint32_t size;
};

// The resource table linked into the library (written by tools/zevpanel),
// sorted by type, then id.
const PanelResourceEntry* BuiltInPanelResources(uint32_t* count);

// Tests install another table (not owned); null restores the built-in one.
void SetPanelResources(const PanelResourceEntry* entries, uint32_t count);

// The blob of a resource when it exists and passes its check, else null
// (*size gets its length when given).  Rejected blobs are counted.
const uint8_t* FindPanelResource(const char* type, uint32_t id, uint32_t* size = nullptr);
uint32_t RejectedPanelResources();
// Checks every entry of the built-in table that is not checked yet, as its
// first lookup would (a blob that fails is counted when it is looked up,
// not here): the run's first cockpit panel looks up some 150 resources, 30
// of them for the first time.  The verdicts are kept for the life of the
// library.  It also makes the words of the table's types and ids that its
// lookups search (else made at the first lookup).
void CheckBuiltInPanelResources();

// The checks FindPanelResource applies, by type.
bool ValidSprite(const uint8_t* data, uint32_t size);
bool ValidRectTable(const uint8_t* data, uint32_t size);
bool ValidColourTable(const uint8_t* data, uint32_t size);

// Rectangle {top, left, bottom, right}.
struct Rect16 {
    int16_t top, left, bottom, right;
};

// Row `row` of rectangle table NRCT id; false (and *out unchanged) when the
// table is missing or has no such row.
bool LoadPanelRect(uint32_t id, int32_t row, Rect16* out);

// Sprite header.
int16_t SpriteWidth(const uint8_t* sprite);
int16_t SpriteHeight(const uint8_t* sprite);

// Position in a surface: {y, x}.
struct SpritePos {
    int16_t y, x;
};

// Draws an SPDX sprite: the clip {top, left, bottom, right} in the sprite's
// pixels selects the part, its top-left pixel lands at `pos`.  A clip that
// spans the sprite's whole width takes the rows path (bottom inclusive,
// stopping at the sprite's last row), any other the clipped path (bottom
// and right exclusive).  `rows` is the number of surface rows below `surface`
// that may be written (the frame's height): rows beyond it are not drawn.
// Null sprite: nothing.
void BlitRleSprite(const uint8_t* sprite, const Rect16& clip, uint8_t* surface, int32_t pitch,
                   SpritePos pos, int32_t rows = 0x7FFFFFFF);
void BlitRleSpriteRows(const uint8_t* sprite, const Rect16& clip, uint8_t* surface,
                       int32_t pitch, SpritePos pos, int32_t rows = 0x7FFFFFFF);
void BlitRleSpriteClipped(const uint8_t* sprite, const Rect16& clip, uint8_t* surface,
                          int32_t pitch, SpritePos pos);
void DrawRleSprite(const uint8_t* sprite, uint8_t* surface, int32_t pitch, SpritePos pos);

} // namespace sim
