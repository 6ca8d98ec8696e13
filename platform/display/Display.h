// The display device the program's full-screen output stands on: a list of
// modes, a hardware palette of 256 entries, and the presentation of an 8-bit
// frame through that palette.
//
// The SDL back end shows the frame through a streaming texture scaled with
// nearest sampling to the window, keeping the mode's 4:3 shape (bars where
// the window has another shape), full screen on the desktop or in a window;
// with SDL's software renderer and a window of the mode's size, the frame is
// converted straight into the window's surface.
// The headless back end keeps the last presented picture in memory, where
// tests read it or save it as PNG.
#pragma once

#include "platform/display/Palette.h"
#include "platform/display/Surface.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace plat {

struct DisplayMode {
    int32_t width = 0, height = 0, bitsPerPixel = 0;
    bool operator==(const DisplayMode&) const = default;
};

// The modes the program runs in: 640 by 480 and 1024 by 768 at 8 bits.
bool IsProgramMode(const DisplayMode& mode);
// The program's modes among those a device offers, in the device's order.
std::vector<DisplayMode> ProgramModes(const std::vector<DisplayMode>& offered);

// Writes the frame as 0xAARRGGBB pixels through the palette; `outPitch` is
// in pixels.  The output must hold frame.height() rows of outPitch pixels.
void ConvertFrame(const Surface8& frame, const Palette& palette, uint32_t* out, int32_t outPitch);
// The same pixels, stored past the processor's caches, for an output this
// process only writes (a window's image or a locked texture).  `keep`, when
// given, is made the frame's size and receives a copy of the frame.
void StreamFrame(const Surface8& frame, const Palette& palette, uint32_t* out, int32_t outPitch,
                 Surface8* keep = nullptr);

class DisplayDevice {
public:
    virtual ~DisplayDevice() = default;

    // Every mode the device offers, in its order.
    virtual std::vector<DisplayMode> Modes() const = 0;
    // Takes the screen (or opens the window) at the mode's size and shows
    // it.  False when the device cannot.
    virtual bool SetMode(const DisplayMode& mode) = 0;
    // Gives the screen back to the desktop; nothing is shown until the
    // next SetMode.
    virtual void RestoreMode() = 0;
    // Steps aside for the desktop's windows (the pause window) and comes
    // back; the mode stays.
    virtual void Hide() = 0;
    virtual void Show() = 0;
    // True while the output cannot show anything (the user switched away
    // or minimised it); the display output treats its surfaces as lost.
    virtual bool IsLost() const = 0;
    // Shows the frame through the hardware palette.  False without a mode.
    virtual bool Present(const Surface8& frame) = 0;
    // Shows the frames in this window and renderer (not owned) from the next
    // SetMode on; null for both: in a window of the device's own.  Devices
    // without windows ignore it.
    virtual void UseWindow(SDL_Window* window, SDL_Renderer* renderer) {
        (void)window;
        (void)renderer;
    }

    // The picture shown last, as 0xAARRGGBB pixels of width x height: the
    // headless device's copy of it; the SDL device shows its last frame again
    // and reads the window's pixels back from the renderer (scaled and with
    // its bars, as on the screen).  False when nothing is shown or the pixels
    // cannot be read.
    virtual bool ReadPicture(std::vector<uint32_t>& argb, int32_t& width, int32_t& height) {
        (void)argb;
        (void)width;
        (void)height;
        return false;
    }

    // The hardware palette: entries change at the next Present.
    void SetPaletteEntries(int first, int count, const PaletteEntry* entries);
    const Palette& palette() const { return palette_; }
    // How often SetPaletteEntries was called (the uploads to the hardware).
    uint32_t paletteUploads() const { return paletteUploads_; }

    bool hasMode() const { return hasMode_; }
    const DisplayMode& mode() const { return mode_; }
    bool shown() const { return shown_; }

protected:
    Palette palette_ = SystemPalette();
    uint32_t paletteUploads_ = 0;
    DisplayMode mode_;
    bool hasMode_ = false;
    bool shown_ = false;
};

class HeadlessDisplay final : public DisplayDevice {
public:
    // A device offering the given modes; by default the two program modes
    // and two the program does not use.
    HeadlessDisplay();
    explicit HeadlessDisplay(std::vector<DisplayMode> offered) : offered_(std::move(offered)) {}

    std::vector<DisplayMode> Modes() const override { return offered_; }
    bool SetMode(const DisplayMode& mode) override;
    void RestoreMode() override;
    void Hide() override { shown_ = false; }
    void Show() override { shown_ = hasMode_; }
    bool IsLost() const override { return lost_; }
    bool Present(const Surface8& frame) override;
    bool ReadPicture(std::vector<uint32_t>& argb, int32_t& width, int32_t& height) override;

    // Stands for the user switching away (true) and back (false).
    void SetLost(bool lost) { lost_ = lost; }
    // Makes SetMode fail, as a device that refuses the mode would.
    void RefuseModes(bool refuse) { refuse_ = refuse; }
    // On: a present remembers the presented surface instead of copying it,
    // and the picture is converted from that surface when it is asked for.
    // For a caller that asks for the picture only while the surface still
    // holds the presented frame (before it draws the next one) and keeps
    // the surface: a run that takes one screenshot after its last present
    // saves a copy of every frame.  A surface whose size changed since the
    // present gives no picture.  Off (the default): every present is copied.
    void PictureFromPresentedSurface(bool on);

    // The last presented picture (0xAARRGGBB, width x height of the frame).
    // A present keeps the 8-bit frame (or, see above, where it is) and its
    // palette; the picture is converted from them when it is first asked
    // for, so a headless run that looks at no picture pays no conversion.
    const std::vector<uint32_t>& picture() const;
    int32_t pictureWidth() const { return pictureWidth_; }
    int32_t pictureHeight() const { return pictureHeight_; }
    uint32_t presents() const { return presents_; }
    // Saves the last presented picture as a PNG file.
    bool SavePicture(const std::string& path) const;

private:
    std::vector<DisplayMode> offered_;
    Surface8 frame_;
    const Surface8* presented_ = nullptr;  // the presented surface, when not copied
    bool byReference_ = false;
    Palette framePalette_{};
    mutable std::vector<uint32_t> picture_;
    mutable bool converted_ = false;
    int32_t pictureWidth_ = 0, pictureHeight_ = 0;
    uint32_t presents_ = 0;
    bool lost_ = false;
    bool refuse_ = false;
};

struct SdlDisplayOptions {
    bool fullscreen = true;        // full screen on the desktop, else a window
    std::string title = "Zev Vesk";
    // A window and renderer to draw into (not owned), when the program keeps
    // one window for everything; null: the display makes its own.
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

class SdlDisplay final : public DisplayDevice {
public:
    explicit SdlDisplay(SdlDisplayOptions options = {});
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    std::vector<DisplayMode> Modes() const override;
    bool SetMode(const DisplayMode& mode) override;
    void RestoreMode() override;
    void Hide() override;
    void Show() override;
    bool IsLost() const override;
    bool Present(const Surface8& frame) override;
    bool ReadPicture(std::vector<uint32_t>& argb, int32_t& width, int32_t& height) override;
    // Gives up the current mode and any window of its own when the target
    // changes.
    void UseWindow(SDL_Window* window, SDL_Renderer* renderer) override;

    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    const std::string& error() const { return error_; }

private:
    void DestroyOwned();
    // Draws the last frame into the renderer, without showing it.
    void DrawShown();
    // The window surface the frame is converted into directly, bypassing
    // the texture; null when the texture has to take it.
    SDL_Surface* DirectSurface(const Surface8& frame);
    // Converts the frame into the surface, keeping a copy of it (for
    // ReadPicture) unless it is the kept one; shows the window surface.
    bool DrawDirect(SDL_Surface* surface, const Surface8& frame);
    bool ShowDirect();

    SdlDisplayOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    // The size of the last frame in the texture; 0 until a frame of the
    // current mode was shown.
    int32_t shownWidth_ = 0, shownHeight_ = 0;
    // SDL's software renderer, which draws into the window's surface.
    bool softwareRenderer_ = false;
    // The last frame went straight into the window's surface: these are
    // that frame and its palette, not the texture.
    bool direct_ = false;
    Surface8 directFrame_;
    Palette directPalette_{};
    bool videoInit_ = false;
    std::string error_;
};

} // namespace plat
