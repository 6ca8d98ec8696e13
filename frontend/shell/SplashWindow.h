// The splash window: a picture laid over the main menu at start-up for
// seven seconds (when timed), or until the user types or clicks; the menu
// under it is disabled meanwhile.  There is never more than one.
#pragma once

#include "frontend/dibkit/DIB.h"
#include "platform/windows/Window.h"

#include <cstdint>

namespace vesk {

class CAudio;
class CSound;

class CSplashWindow : public plat::Window {
public:
    static constexpr uint32_t kCloseTimer = 3;     // 7000 ms, timed splashes only
    static constexpr uint32_t kFocusTimer = 9;     // 10 ms: keeps the keyboard focus
    static constexpr uint32_t kShowMs = 7000;
    static constexpr uint8_t kMusicChannel = 1;

    static void EnableSplashScreen(bool enable);
    // Shows the splash over `owner` (its window rectangle moved by dx, dy),
    // picture `pictureId`, with a sound played on the music channel of
    // `audio` when both are given.  Does nothing when splashes are not
    // enabled or one is up; shows nothing when the picture is missing or the
    // window cannot be made.
    static void ShowSplashScreen(plat::Window* owner, uint16_t pictureId, bool timed, int32_t dx, int32_t dy,
                                 CSound* sound = nullptr, CAudio* audio = nullptr);
    static void HideSplashScreen();
    // The splash that is up, or null.
    static CSplashWindow* Current();

protected:
    int OnCreate() override;
    void OnPaint() override;
    bool OnEraseBkgnd(plat::DC&) override { return true; }
    void OnTimer(uint32_t id) override;
    void OnChar(uint32_t ch, uint32_t repeat, uint32_t flags) override;
    void OnLButtonDown(uint32_t flags, plat::Point p) override;
    void OnRButtonDown(uint32_t flags, plat::Point p) override;
    bool OnQueryNewPalette() override;
    void OnPaletteChanged(plat::Window* focusWnd) override;
    void PostNcDestroy() override;

private:
    explicit CSplashWindow(bool timed);
    ~CSplashWindow() override;
    void Close();

    CDIB picture_;
    bool timed_;
    bool soundStarted_ = false;
    plat::Window* owner_ = nullptr;
    plat::WindowId ownerId_ = 0;
    CAudio* audio_ = nullptr;
};

} // namespace vesk
