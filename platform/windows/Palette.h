// Logical palettes and the display's system palette.
//
// Our surfaces are 32-bit, so a palette only says which colour an 8-bit
// pixel value stands for when an image is drawn through palette indices.
// The display is no palette device unless the desktop is set up as one
// (tests do, to check what the front end does on such a display); then a
// small model of the system palette with its twenty static colours answers
// the realisation and system-palette calls.
#pragma once

#include "platform/base/PaletteEntry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {


// A logical palette (the object a palette handle names).
class LogPalette {
public:
    LogPalette() = default;
    explicit LogPalette(std::vector<PaletteEntry> entries) : entries_(std::move(entries)) {}

    uint32_t GetEntryCount() const { return uint32_t(entries_.size()); }
    const std::vector<PaletteEntry>& entries() const { return entries_; }
    void SetEntries(std::vector<PaletteEntry> e) { entries_ = std::move(e); }
    void Resize(uint32_t n) { entries_.resize(n); }
    // The index of the entry nearest to a colour (squared distance in RGB;
    // the first of equals, so an exact match wins).
    uint32_t GetNearestPaletteIndex(uint8_t r, uint8_t g, uint8_t b) const;

private:
    std::vector<PaletteEntry> entries_;
};

// The twenty static colours of the system palette: entries 0-9 and 246-255.
const std::array<PaletteEntry, 20>& StaticColors();

// The system palette of a palette display.
class SystemPalette {
public:
    SystemPalette();

    bool isPaletteDevice() const { return paletteDevice_; }
    void setPaletteDevice(bool on) { paletteDevice_ = on; }
    int reservedCount() const { return use_ == SYSPAL_STATIC_USE ? 20 : 2; }
    const std::array<PaletteEntry, 256>& entries() const { return entries_; }

    // Switches between static colours and none (only black and white kept);
    // returns the previous use (1 static, 2 no static).
    int SetUse(int use);
    // Realises a logical palette in the foreground: its entries fill the
    // system entries that are not reserved, in order.  Returns how many
    // system entries changed.  0 when this is no palette device.
    uint32_t Realize(const LogPalette& palette);

private:
    static constexpr int SYSPAL_STATIC_USE = 1;
    bool paletteDevice_ = false;
    int use_ = SYSPAL_STATIC_USE;
    std::array<PaletteEntry, 256> entries_{};
};

} // namespace plat
