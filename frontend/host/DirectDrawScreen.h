// The full-screen display output: 8 bits per pixel at 640 by 480 or 1024 by
// 768, an off-screen back surface that the engine draws into, the screen's
// 256-entry palette with the entries the system keeps (0 to 9 and 246 to
// 255), and a band surface that protects the engine's differential drawing
// from the chat lines drawn over the top of the frame.
//
// It stands on a plat::DisplayDevice (platform/display/Display.h): the SDL
// display (full screen on the desktop or in a window, drawing into the window
// layer's SDL window when the owner offers one) or the headless display in
// tests.  This header names the device's types only, so that it can be used
// beside the window layer's headers.
//
// Frame order kept by the engine session: Lock; when Surface() is not null
// the engine step with Surface() and Pitch(), EndDraw, the chat lines through
// GetDC and ReleaseDC, Present.
#pragma once

#include "frontend/host/DrawContext.h"
#include "frontend/host/Screen.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace plat {
class DisplayDevice;
class FrameBand;
class Surface8;
} // namespace plat

namespace vesk {

class CSurfaceDrawContext;

class CDirectDrawScreen final : public CScreen {
public:
    // The output over the device (owned); a null device makes Init fail.
    explicit CDirectDrawScreen(std::unique_ptr<plat::DisplayDevice> device);
    ~CDirectDrawScreen() override;

    // Lists the device's modes and keeps 640x480x8 and 1024x768x8 in its
    // order; the first becomes current.  Nonzero when one was kept.
    int Init() override;
    // Takes the screen in the current mode and makes the surfaces; on the
    // first attach of the program's life it also builds the palette (the
    // system's colours with a grey ramp in entries 10 to 235).  0 when the
    // device refuses the mode.
    int Attach(CScreenOwner* owner) override;
    // Hands the screen back: the kit's shared palette (when it has 256
    // entries) goes to the hardware first; the surfaces are released.
    void Detach() override;
    // Puts the saved band back and locks the back surface: Surface() is its
    // first pixel, or null while the output is lost (minimised, switched
    // away); the first Lock after the output is back restores it.
    void Lock() override;
    // Unlocks and saves the band (the top 40 rows) of the back surface.
    void EndDraw() override;
    // A context over the back surface, or null (not attached, lost, locked,
    // or a context is already out).
    CDrawContext* GetDC() override;
    int ReleaseDC(CDrawContext* context) override;
    // Restores a lost screen, uploads entries 10 to 245 when they changed, and
    // shows the back surface.
    void Present() override;
    // Steps aside for the pause window; Show comes back, restores the
    // surfaces and uploads entries 10 to 245.
    void Hide() override;
    void Show() override;
    int PaletteChanged() override;
    PaletteEntry* GetPaletteEntries() override { return palette_.data(); }
    int FillDisplayDesc(zabi::DisplayDesc* descs) override;

    // Where Detach finds the entries of the control kit's shared screen
    // palette (theDIBPalette); none by default.
    void SetSharedPalette(std::function<std::vector<PaletteEntry>()> source) { sharedPalette_ = std::move(source); }

    plat::DisplayDevice* Device() const { return device_.get(); }
    // The surface the engine draws into (empty while detached).
    const plat::Surface8& BackSurface() const { return *back_; }
    bool BandSaved() const;
    bool PalettePending() const { return paletteChanged_ != 0; }
    // The whole current mode: 0, 0, width, height.
    int32_t ScreenWidth() const { return screenWidth_; }
    int32_t ScreenHeight() const { return screenHeight_; }

    // The first and the count of the palette entries the engine may set.
    static constexpr int kFirstEngineEntry = 10;
    static constexpr int kEngineEntries = 236;

private:
    void Upload(int first, int count);
    bool Attached() const;

    std::unique_ptr<plat::DisplayDevice> device_;
    bool paletteMade_ = false;   // the first attach built the palette
    bool primaryLost_ = false;   // the screen was lost and not restored yet
    std::unique_ptr<plat::Surface8> back_;  // the drawing surface while attached
    std::unique_ptr<plat::FrameBand> band_;
    int32_t screenWidth_ = 0, screenHeight_ = 0;
    std::array<PaletteEntry, kPaletteSize> palette_{};  // the output's copy of the hardware palette
    int32_t paletteChanged_ = 0;
    std::unique_ptr<CSurfaceDrawContext> dc_;  // the context handed out, if any
    std::function<std::vector<PaletteEntry>()> sharedPalette_;
};

} // namespace vesk
