// The display output: the interface through which the program puts the
// engine's picture on the screen, with default behaviour; the real output
// (full screen, 8 bits per pixel) implements it.  The application holds one
// for its whole life.
#pragma once

#include "abi/DisplayDesc.h"

#include <cstdint>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;

namespace vesk {

// One entry of the output's 256-entry palette.
struct PaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;
    bool operator==(const PaletteEntry&) const = default;
};
static_assert(sizeof(PaletteEntry) == 4);
inline constexpr int kPaletteSize = 256;

// One display mode the device offers.
struct CScreenMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
};

// The drawing context for text over the frame (DrawContext.h), and the
// platform's palette object, which the display output only passes on.
class CDrawContext;
class CPalette;

// What the display output needs of the window it is attached to.
class CScreenOwner {
public:
    virtual ~CScreenOwner() = default;
    virtual void ShowAndActivate() = 0;                // show the window, bring it to the front
    virtual void HideWindow() = 0;
    virtual CDrawContext* GetDC() = 0;                 // the window's drawing context, or null
    virtual int ReleaseDC(CDrawContext* context) = 0;  // nonzero when released
    // Repaints the whole window at once (the output stepped aside for the
    // desktop's windows).  Nothing by default.
    virtual void Invalidate() {}
    // The SDL window and renderer the window layer shows everything in; the
    // full-screen output draws its frames there while it is attached.  Null:
    // the output's display device opens a window of its own.
    virtual SDL_Window* DisplayWindow() { return nullptr; }
    virtual SDL_Renderer* DisplayRenderer() { return nullptr; }
};

class CScreen {
public:
    CScreen() = default;
    virtual ~CScreen() = default;
    CScreen(const CScreen&) = delete;
    CScreen& operator=(const CScreen&) = delete;

    // Stores the owner and sets active; 1.
    virtual int Attach(CScreenOwner* owner);
    // Clears active and the owner.
    virtual void Detach();
    // The owner window's drawing context; null without an owner.
    virtual CDrawContext* GetDC();
    // The palette object for the owner window: none by default.
    virtual CPalette* GetPalette();
    // Makes the surface address valid for this frame (or null): nothing by default.
    virtual void Lock();
    // Gives a drawing context of GetDC back; nonzero when released.
    virtual int ReleaseDC(CDrawContext* context);
    // Shows the finished frame: nothing by default.
    virtual void Present();
    // Shows the owner window and brings it to the front.
    virtual void Show();
    // Makes the mode at that list position current: 1; 0 (nothing changes)
    // when the position holds no mode.
    virtual int SetMode(int position);
    // The palette entries were written: 0 by default.
    virtual int PaletteChanged();
    // Hides the owner window.
    virtual void Hide();
    // The frame is drawn: clears the surface address.
    virtual void EndDraw();
    // The output's 256 palette entries.
    virtual PaletteEntry* GetPaletteEntries() = 0;
    // Clears the five display descriptions at `descs` and fills the first
    // (surface, pitch, depth, size, entries reserved by the system); 1 on success.
    virtual int FillDisplayDesc(zabi::DisplayDesc* descs) = 0;
    // Opens the device and lists its modes; nonzero on success.
    virtual int Init() = 0;

    CScreenOwner* Owner() const { return owner_; }
    bool IsActive() const { return active_ != 0; }
    const std::vector<CScreenMode>& Modes() const { return modes_; }
    // The current mode, or null when the list is empty.
    const CScreenMode* CurrentMode() const;
    uint8_t* Surface() const { return surface_; }
    int32_t Pitch() const { return pitch_; }

protected:
    CScreenOwner* owner_ = nullptr;
    int32_t active_ = 0;
    std::vector<CScreenMode> modes_;  // in the order the device offered them
    int currentMode_ = -1;            // position in modes_
    uint8_t* surface_ = nullptr;      // pixels of the current frame, or null
    int32_t pitch_ = 0;
};

} // namespace vesk
