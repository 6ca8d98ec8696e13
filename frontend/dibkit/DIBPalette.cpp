/*
 * Builds palettes from a picture's colour table, another palette or the display's system palette.
 * SetEntries replaces the palette object and the entry list together, so both hold the same
 * colours. FixStaticColors keeps the middle of the current entries, so these must be loaded first;
 * it and MakeIdentity return false before changing anything.
 */
#include "frontend/dibkit/DIBPalette.h"

#include "frontend/dibkit/DIB.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/DeviceContext.h"

namespace vesk {

CDIBPalette theDIBPalette;

void CDIBPalette::SetEntries(std::vector<plat::PaletteEntry> e) {
    handle_ = std::make_unique<plat::LogPalette>(e);
    count_ = uint16_t(e.size());
    entries_ = std::move(e);
}

void CDIBPalette::DeleteObject() {
    handle_.reset();
    count_ = 0;
    entries_.clear();
}

bool CDIBPalette::CreateFromDIB(const CDIB* dib) {
    if (!dib) return false;
    uint32_t n = std::min<uint32_t>(dib->GetColorCount(), 256);
    if (n == 0) return false;
    std::vector<plat::PaletteEntry> e(n);
    const uint8_t* ct = dib->ColorTable();
    // Table entries are four bytes, blue first: 10, 20, 30, 0 becomes red 30, green 20, blue 10.
    for (uint32_t i = 0; i < n; ++i) e[i] = {ct[i * 4 + 2], ct[i * 4 + 1], ct[i * 4], 0};
    SetEntries(std::move(e));
    return true;
}

void CDIBPalette::CopyFrom(const CDIBPalette* other) {
    // An empty source leaves this palette as it was.
    if (!other || other == this || other->entries_.empty()) return;
    SetEntries(other->entries_);
}

bool CDIBPalette::FixStaticColors() {
    if (!(plat::GetDeviceCaps(plat::RASTERCAPS) & plat::RC_PALETTE) || plat::GetDeviceCaps(plat::SIZEPALETTE) != 256)
        return false;
    int reserved = plat::GetDeviceCaps(plat::NUMRESERVED);
    if (reserved > 256) return false;
    plat::PaletteEntry sys[256];
    plat::GetSystemPaletteEntries(0, 256, sys);
    std::vector<plat::PaletteEntry> e(256);
    // With 20 reserved, half is 10: entries 0 to 9 and 246 to 255 stay the system's.
    int half = reserved / 2;
    for (int i = 0; i < 256; ++i) {
        if (i < half || i >= 256 - half) {
            e[size_t(i)] = {sys[i].red, sys[i].green, sys[i].blue, 0};
        } else {
            // Positions past the end of a shorter palette become black.
            plat::PaletteEntry own = size_t(i) < entries_.size() ? entries_[size_t(i)] : plat::PaletteEntry{};
            e[size_t(i)] = {own.red, own.green, own.blue, plat::PC_RESERVED};
        }
    }
    SetEntries(std::move(e));
    return true;
}

bool CDIBPalette::MakeIdentity() {
    if (!(plat::GetDeviceCaps(plat::RASTERCAPS) & plat::RC_PALETTE) || plat::GetDeviceCaps(plat::SIZEPALETTE) != 256)
        return false;
    int reserved = plat::GetDeviceCaps(plat::NUMRESERVED);
    if (reserved < 1 || reserved > 256 || !handle_) return false;
    // Reset the system palette, then realise this palette in it.
    plat::SetSystemPaletteUse(plat::SYSPAL_NOSTATIC);
    plat::SetSystemPaletteUse(plat::SYSPAL_STATIC);
    plat::Desktop::Get().systemPalette().Realize(*handle_);
    plat::PaletteEntry sys[256];
    // Must follow Realize, since it reads back where the colours landed.
    plat::GetSystemPaletteEntries(0, 256, sys);
    int half = reserved / 2;
    std::vector<plat::PaletteEntry> e(256);
    for (int i = 0; i < 256; ++i) {
        bool reservedEntry = i < half || i >= 256 - half;
        // PC_NOCOLLAPSE gives a colour its own slot even when an equal one exists, so duplicates
        // don't shift later indices.
        e[size_t(i)] = {sys[i].red, sys[i].green, sys[i].blue, reservedEntry ? uint8_t(0) : plat::PC_NOCOLLAPSE};
    }
    SetEntries(std::move(e));
    return true;
}

} // namespace vesk
