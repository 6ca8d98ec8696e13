// The window of a run: a borderless topmost popup the size of the display
// mode, owned by the main window.  The full-screen display output is attached
// to it; it turns key and mouse messages into the input object's events,
// switches the keyboard to chat typing at the backquote key, and shows the
// cursor the engine chose ("siminfo" cursor fields).
//
// Keys arrive as virtual-key codes; the key flags handed to the input come
// from the program's key state (plat::CurrentKeyState()).  The system keys
// (Alt combinations, F10) reach the input like any other and never the
// default processing, so nothing of the window layer acts on them.
#pragma once

#include "frontend/host/Screen.h"
#include "platform/windows/Window.h"

#include <cstdint>

namespace vesk {

class CInput;

// The key of the key-message flags word (the high word of a key message's
// lParam): 0x4000 the key was down before, 0x8000 the key is going up.
inline constexpr uint32_t kKeyMsgRepeat = 0x4000;
inline constexpr uint32_t kKeyMsgTransition = 0x8000;

class CSimWindow : public plat::Window, public CScreenOwner {
public:
    static constexpr uint32_t kCursorTimer = 1;
    static constexpr uint32_t kCursorTimerMs = 250;
    static constexpr uint32_t kChatKey = 0xC0;  // the backquote key

    explicit CSimWindow(CInput* input);
    ~CSimWindow() override;

    // Makes the window (position 0, 0, the given size, owned by the
    // application's main window), topmost and in front.  Nonzero when it exists.
    int Create(int32_t width, int32_t height, CPalette* palette);

    bool IsChatTyping() const { return chatTyping_ != 0; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // The key flags of a key message (KeyFlags of Input.h) from the key state
    // and the message's flags word.
    static uint16_t KeyFlagsFor(uint32_t messageFlags);
    // The cursor's offset from the centre of a window of that size, -127 to
    // about 126 on each axis.
    static int32_t MouseOffset(int32_t position, int32_t size);
    // The input's button word from a mouse message's key flags.
    static uint16_t MouseButtons(uint32_t mouseFlags);

    // CScreenOwner.
    void ShowAndActivate() override;
    void HideWindow() override;
    CDrawContext* GetDC() override { return nullptr; }
    int ReleaseDC(CDrawContext*) override { return 0; }
    void Invalidate() override;
    SDL_Window* DisplayWindow() override;
    SDL_Renderer* DisplayRenderer() override;

protected:
    plat::LRESULT WindowProc(uint32_t msg, plat::WPARAM wp, plat::LPARAM lp) override;
    bool OnSetCursor(plat::Window* w, int hitTest, uint32_t mouseMsg) override;
    void OnTimer(uint32_t id) override;

private:
    void KeyDown(uint32_t key, uint32_t repeat, uint32_t flags);
    void KeyUp(uint32_t key, uint32_t repeat, uint32_t flags);
    void SysKey(uint32_t key, uint32_t repeat, uint32_t flags, bool down);
    void Char(uint32_t ch, uint32_t flags);
    void Mouse(uint32_t flags, plat::Point p);
    void ArmCursorTimer() { SetTimer(kCursorTimer, kCursorTimerMs); }

    CInput* input_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    CPalette* palette_ = nullptr;  // not used: the full-screen output supplies none
    int32_t chatTyping_ = 0;
};

} // namespace vesk
