// The palettes of the kit, and the program-wide palette every button, list
// and picture is mapped to and every screen realises when it paints.
#pragma once

#include "platform/windows/Palette.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vesk {

class CDIB;

class CDIBPalette {
public:
    CDIBPalette() = default;
    CDIBPalette(const CDIBPalette&) = delete;
    CDIBPalette& operator=(const CDIBPalette&) = delete;

    // From a picture's colour table; false when it has none.
    bool CreateFromDIB(const CDIB* dib);
    void CopyFrom(const CDIBPalette* other);
    uint32_t GetEntryCount() const { return handle_ ? handle_->GetEntryCount() : 0; }
    // On a 256-entry palette display: the static colours at both ends, this
    // palette's own colours (reserved) between; false on other displays.
    bool FixStaticColors();
    // On a palette display: rebuilds the palette as the system palette
    // looks after realising it (the identity palette of the display).
    bool MakeIdentity();

    bool HasHandle() const { return handle_ != nullptr; }
    const plat::LogPalette* GetHandle() const { return handle_.get(); }
    void DeleteObject();
    const std::vector<plat::PaletteEntry>& entries() const { return entries_; }
    uint32_t GetNearestPaletteIndex(uint8_t r, uint8_t g, uint8_t b) const {
        return handle_ ? handle_->GetNearestPaletteIndex(r, g, b) : 0;
    }

private:
    void SetEntries(std::vector<plat::PaletteEntry> e);
    std::unique_ptr<plat::LogPalette> handle_;
    uint16_t count_ = 0;
    std::vector<plat::PaletteEntry> entries_;
};

// The program-wide shared palette.
extern CDIBPalette theDIBPalette;

} // namespace vesk
