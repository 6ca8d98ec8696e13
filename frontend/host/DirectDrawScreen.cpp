/*
 * Draws 8-bit frames into a back surface in memory and shows them through a display device. Init
 * picks the modes, Attach sets one and sizes the back surface, and each frame then runs from Lock
 * through EndDraw and the text context to Present. Palette edits collect in palette_ and reach the
 * device with the next Present. A back surface of zero width marks the detached state, in which
 * the frame calls do nothing.
 */
#include "frontend/host/DirectDrawScreen.h"

#include "frontend/host/SurfaceDrawContext.h"
#include "platform/display/Display.h"

#include <algorithm>
#include <cstring>

namespace vesk {

namespace {

plat::PaletteEntry ToPlat(const PaletteEntry& e) { return {e.red, e.green, e.blue, e.flags}; }

plat::Palette ToPlat(const std::array<PaletteEntry, kPaletteSize>& table) {
    plat::Palette p;
    for (int i = 0; i < kPaletteSize; ++i) p[i] = ToPlat(table[size_t(i)]);
    return p;
}

} // namespace

CDirectDrawScreen::CDirectDrawScreen(std::unique_ptr<plat::DisplayDevice> device)
    : device_(std::move(device)), back_(std::make_unique<plat::Surface8>()),
      band_(std::make_unique<plat::FrameBand>()) {
    // The table starts as the system's colours, so the entries outside the grey ramp, and the
    // flags of all entries, already hold their values when the first Attach uploads it.
    const plat::Palette system = plat::SystemPalette();
    for (int i = 0; i < kPaletteSize; ++i) {
        const plat::PaletteEntry& e = system[i];
        palette_[size_t(i)] = {e.red, e.green, e.blue, e.flags};
    }
}

CDirectDrawScreen::~CDirectDrawScreen() {
    dc_.reset();
    // The mode is given back only if the device still holds one; after a Detach it has normally
    // been restored already.
    if (device_ && device_->hasMode()) device_->RestoreMode();
}

bool CDirectDrawScreen::Attached() const { return back_->width() > 0; }

bool CDirectDrawScreen::BandSaved() const { return band_->saved(); }

int CDirectDrawScreen::Init() {
    modes_.clear();
    currentMode_ = -1;
    if (!device_) return 0;
    for (const plat::DisplayMode& m : plat::ProgramModes(device_->Modes()))
        modes_.push_back({m.width, m.height, m.bitsPerPixel});
    if (modes_.empty()) return 0;
    // The first kept mode becomes current; -1 stands for none, as after a failed Init.
    currentMode_ = 0;
    return 1;
}

int CDirectDrawScreen::Attach(CScreenOwner* owner) {
    CScreen::Attach(owner);
    const CScreenMode* mode = CurrentMode();
    if (!device_ || !mode) return 0;
    if (owner) device_->UseWindow(owner->DisplayWindow(), owner->DisplayRenderer());
    // A refusal returns before the back surface is made, so a screen that was detached stays
    // detached and Lock leaves Surface() null.
    if (!device_->SetMode({mode->width, mode->height, mode->bitsPerPixel})) return 0;
    screenWidth_ = mode->width;
    screenHeight_ = mode->height;

    // The first attach builds the palette: the system's colours, with a grey
    // ramp from 0 to 243 over entries 10 to 235 (the flags stay as they are).
    // Later attaches keep the palette and the table as they stand.
    if (!paletteMade_) {
        // The last step, k = 225, gives 225 * 255 / 236 = 243 in entry 235; k = 118 gives 127 in
        // entry 128. Entries 236 to 245 keep the system's colours although the engine may set
        // them.
        for (int k = 0; k <= 225; ++k) {
            const uint8_t grey = uint8_t(k * 255 / 236);
            PaletteEntry& e = palette_[size_t(kFirstEngineEntry + k)];
            e.red = e.green = e.blue = grey;
        }
        Upload(0, kPaletteSize);
        paletteMade_ = true;
    }
    primaryLost_ = false;

    *back_ = plat::Surface8(mode->width, mode->height);
    // The assignment above replaced the old pixels, so the pointer and pitch have to be read
    // again.
    surface_ = back_->pixels();
    pitch_ = back_->pitch();
    dc_.reset();
    return 1;
}

void CDirectDrawScreen::Detach() {
    if (device_) {
        // The front end's screens show their own colours again.
        if (sharedPalette_) {
            const std::vector<PaletteEntry> kit = sharedPalette_();
            // A shorter table is ignored as a whole, since the copy below reads exactly 256
            // entries.
            if (kit.size() >= size_t(kPaletteSize)) {
                std::copy(kit.begin(), kit.begin() + kPaletteSize, palette_.begin());
                Upload(0, kPaletteSize);
            }
        }
        device_->RestoreMode();
    }
    dc_.reset();
    *back_ = plat::Surface8();
    surface_ = nullptr;
    CScreen::Detach();
}

void CDirectDrawScreen::Lock() {
    // Cleared first, so that each early return below leaves null, which tells the caller to skip
    // the frame.
    surface_ = nullptr;
    if (!Attached()) return;
    if (device_->IsLost()) {
        // The user switched away (or minimised the window): nothing can be
        // shown, so the frame is skipped.  The back surface is memory and
        // keeps its pixels; the first Lock after the output is back draws
        // again.
        primaryLost_ = true;
        return;
    }
    primaryLost_ = false;
    back_->Restore();
    // Covers the chat lines with the engine's own rows before it draws again. The engine redraws
    // just what changed, so text left in the surface would stay there.
    if (band_->saved()) band_->Restore(*back_);
    surface_ = back_->Lock();
}

void CDirectDrawScreen::EndDraw() {
    if (surface_) {
        back_->Unlock();
        surface_ = nullptr;
    }
    // Saved before the caller writes the chat lines, so the band holds the engine's pixels without
    // text.
    if (Attached() && !back_->IsLost()) band_->Save(*back_);
}

CDrawContext* CDirectDrawScreen::GetDC() {
    // One context is out at a time and not during a lock, so text and engine never draw at once.
    // The context gets a converted copy of the palette as it stands now.
    if (!Attached() || back_->IsLost() || back_->locked() || dc_) return nullptr;
    dc_ = std::make_unique<CSurfaceDrawContext>(*back_, ToPlat(palette_));
    return dc_.get();
}

int CDirectDrawScreen::ReleaseDC(CDrawContext* context) {
    // A pointer other than the one handed out answers 0 and leaves the current context alone.
    if (!context || context != dc_.get()) return 0;
    dc_.reset();
    return 1;
}

void CDirectDrawScreen::Present() {
    if (!Attached()) return;
    if (device_->IsLost()) {
        primaryLost_ = true;
    } else {
        primaryLost_ = false;
        back_->Restore();
    }
    // The colours go out before the picture, so the new frame is not shown in the old ones.
    if (paletteChanged_) {
        Upload(kFirstEngineEntry, kEngineEntries);
        paletteChanged_ = 0;
    }
    if (!primaryLost_) device_->Present(*back_);
}

void CDirectDrawScreen::Hide() {
    if (device_) device_->Hide();
    if (owner_) owner_->Invalidate();
}

void CDirectDrawScreen::Show() {
    if (!Attached()) return;
    // Take the screen again in the current mode (a device that gave it up
    // meanwhile sets it anew), restore the surfaces and the palette.
    if (const CScreenMode* mode = CurrentMode()) {
        // Set only when the device has given the mode up; otherwise the mode in force is kept.
        if (!device_->hasMode()) device_->SetMode({mode->width, mode->height, mode->bitsPerPixel});
        screenWidth_ = mode->width;
        screenHeight_ = mode->height;
    }
    device_->Show();
    primaryLost_ = false;
    back_->Restore();
    Upload(kFirstEngineEntry, kEngineEntries);
}

// Only marks the change made through GetPaletteEntries; several changes within a frame cost one
// upload in Present.
int CDirectDrawScreen::PaletteChanged() {
    paletteChanged_ = 1;
    return 1;
}

// Needs a device and first + count of at most 256; the callers check the device and pass fixed
// ranges.
void CDirectDrawScreen::Upload(int first, int count) {
    plat::PaletteEntry entries[kPaletteSize];
    for (int i = 0; i < count; ++i) entries[i] = ToPlat(palette_[size_t(first + i)]);
    device_->SetPaletteEntries(first, count, entries);
}

int CDirectDrawScreen::FillDisplayDesc(zabi::DisplayDesc* descs) {
    if (!descs) return 0;
    // Clears kDisplayCount descriptions, so the caller's array must hold that many; only the first
    // is filled in.
    std::memset(static_cast<void*>(descs), 0, sizeof(zabi::DisplayDesc) * zabi::kDisplayCount);
    zabi::DisplayDesc& d = descs[0];
    d.bankMaskA = 64;
    d.bankMaskB = 128;
    // Null outside the drawing part of a frame, so a description taken after EndDraw has no
    // surface.
    d.surface = surface_;
    d.pitch = uint16_t(pitch_);
    const CScreenMode* mode = CurrentMode();
    d.bitsPerPixel = mode ? uint16_t(mode->bitsPerPixel) : 0;
    d.top = 0;
    d.left = 0;
    d.bottom = mode ? int16_t(mode->height) : 0;
    d.right = mode ? int16_t(mode->width) : 0;
    // Marks the system's entries, 0 to 9 here and 246 to 255 below; the engine's 10 to 245 stay 0
    // from the clearing.
    for (int i = 0; i < kFirstEngineEntry; ++i) d.systemEntries[i] = 0xFF;
    for (int i = kFirstEngineEntry + kEngineEntries; i < kPaletteSize; ++i) d.systemEntries[i] = 0xFF;
    return 1;
}

} // namespace vesk
