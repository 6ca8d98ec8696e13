/*
 * Routes a run's window messages either to the input object or to the chat line of the current
 * CSimulation. The chatTyping_ flag decides which: KeyDown sets it at the chat key, and Enter in
 * KeyDown or Esc in Char clears it. A key passed to the input also arms a one-shot timer, whose
 * expiry posts a cursor message so that OnSetCursor reads the cursor fields of CSimInfo again. The
 * input object is borrowed, so it must outlive the window.
 */
#include "frontend/host/SimWindow.h"

#include "frontend/host/CursorControl.h"
#include "frontend/host/HostDevices.h"
#include "frontend/host/HostStrings.h"
#include "frontend/host/Input.h"
#include "frontend/host/SimInfo.h"
#include "frontend/host/Simulation.h"
#include "platform/input/KeyMap.h"
#include "platform/windows/Application.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/SdlBackend.h"

namespace vesk {

namespace {

// KeyDown compares the first two with virtual-key codes; Char compares the last two with
// characters, which is why the backquote here is 0x60 and not kChatKey's 0xC0.
constexpr uint32_t kBackspace = 0x08, kEnter = 0x0D, kEscape = 0x1B, kBackquote = 0x60;

// Null when there is no desktop or its backend is not the SDL one, so callers test the result.
plat::SdlBackend* SdlDesktop() {
    return plat::Desktop::Exists() ? dynamic_cast<plat::SdlBackend*>(&plat::Desktop::Get().backend()) : nullptr;
}

} // namespace

CSimWindow::CSimWindow(CInput* input) : input_(input) {
    SetBackgroundBrush(plat::GetStockBrush(plat::StockBrush::Black));
    SetClassCursor(plat::LoadStandardCursor(plat::CursorShape::Arrow));
}

// The keypad setting belongs to the backend and would outlast this window, so it is put back here
// even when Create failed.
CSimWindow::~CSimWindow() {
    if (IsWindow()) DestroyWindow();
    if (plat::SdlBackend* sdl = SdlDesktop()) sdl->SetKeypadDigits(false);
}

int CSimWindow::Create(int32_t width, int32_t height, CPalette* palette) {
    if (!plat::Desktop::Exists() || width <= 0 || height <= 0) return 0;
    width_ = width;
    height_ = height;
    palette_ = palette;
    plat::Application* app = plat::GetApp();
    plat::Window* owner = app ? app->mainWindow : nullptr;
    if (!Window::Create(AppTitle(), plat::WS_POPUP | plat::WS_VISIBLE, plat::Rect::FromSize(0, 0, width, height),
                        owner, 0, plat::WS_EX_TOPMOST))
        return 0;
    // With moving and sizing masked out, this call changes only the stacking order.
    SetWindowPos(nullptr, 0, 0, 0, 0, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
    SetActiveWindow();
    SetFocus();
    // The keypad flies the aircraft: its keys give the number pad's codes
    // during the run whatever Num Lock says.
    if (plat::SdlBackend* sdl = SdlDesktop()) sdl->SetKeypadDigits(true);
    return 1;
}

uint16_t CSimWindow::KeyFlagsFor(uint32_t messageFlags) {
    const plat::KeyState& keys = plat::CurrentKeyState();
    uint16_t flags = 0;
    if (keys.IsDown(plat::vk::kControl)) flags |= kKeyCtrl;
    if (keys.IsDown(plat::vk::kMenu)) flags |= kKeyAlt;
    if (keys.IsToggled(plat::vk::kCapital)) flags |= kKeyCapsLock;
    if (keys.IsDown(plat::vk::kShift)) flags |= kKeyShift;
    if (keys.IsToggled(plat::vk::kNumLock)) flags |= kKeyNumLock;
    if (keys.IsToggled(plat::vk::kScroll)) flags |= kKeyScrollLock;
    // The transition bit is set on a release, so its absence marks a press.
    if (!(messageFlags & kKeyMsgTransition)) flags |= kKeyWentDown;
    return flags;
}

// Multiplying before dividing keeps the precision of the integer result. For a size of 640, half
// is 320: position 0 gives -127, 320 gives 0 and 639 gives 319 * 127 / 320 = 126. Sizes below 2
// give 0 instead of dividing by zero, and positions outside the window are not clamped.
int32_t CSimWindow::MouseOffset(int32_t position, int32_t size) {
    const int32_t half = size >> 1;
    if (half <= 0) return 0;
    return (position - half) * 127 / half;
}

uint16_t CSimWindow::MouseButtons(uint32_t mouseFlags) {
    uint16_t buttons = 0;
    if (mouseFlags & plat::MK_LBUTTON) buttons |= kMouseLeftButton;
    if (mouseFlags & plat::MK_RBUTTON) buttons |= kMouseRightButton;
    if (mouseFlags & plat::MK_SHIFT) buttons |= kMouseShift;
    if (mouseFlags & plat::MK_CONTROL) buttons |= kMouseCtrl;
    return buttons;
}

plat::LRESULT CSimWindow::WindowProc(uint32_t msg, plat::WPARAM wp, plat::LPARAM lp) {
    const uint32_t repeat = uint32_t(lp) & 0xFFFF;
    const uint32_t flags = plat::HiWord(uintptr_t(lp));
    switch (msg) {
    case plat::WM_KEYDOWN: KeyDown(uint32_t(wp), repeat, flags); return 0;
    case plat::WM_KEYUP: KeyUp(uint32_t(wp), repeat, flags); return 0;
    case plat::WM_SYSKEYDOWN: SysKey(uint32_t(wp), repeat, flags, true); return 0;
    case plat::WM_SYSKEYUP: SysKey(uint32_t(wp), repeat, flags, false); return 0;
    case plat::WM_CHAR: Char(uint32_t(wp), flags); return 0;
    case plat::WM_MOUSEMOVE:
    case plat::WM_LBUTTONDOWN:
    case plat::WM_LBUTTONUP:
    case plat::WM_LBUTTONDBLCLK:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_RBUTTONUP: Mouse(uint32_t(wp), plat::PointOfLParam(lp)); return 0;
    default: return Window::WindowProc(msg, wp, lp);
    }
}

void CSimWindow::KeyDown(uint32_t key, uint32_t repeat, uint32_t flags) {
    if (!chatTyping_) {
        if (key == kChatKey) {
            // The key that starts a chat line goes no further.
            chatTyping_ = 1;
            if (CSimulation* run = CSimulation::Current()) run->SetTyping(true);
            return;
        }
        // Auto-repeat is dropped, so a held key reaches the input as one press.
        if (flags & kKeyMsgRepeat) return;
        if (input_) input_->OnKey(key, repeat, KeyFlagsFor(flags));
        ArmCursorTimer();
        return;
    }
    CSimulation* run = CSimulation::Current();
    if (key == kBackspace) {
        if (run) run->ChatBackspace();
    } else if (key == kEnter) {
        if (run) run->SendChat();
        chatTyping_ = 0;
    }
    // Other keys make characters (WM_CHAR), nothing more.
}

void CSimWindow::KeyUp(uint32_t key, uint32_t repeat, uint32_t flags) {
    if (chatTyping_) return;
    if (input_) input_->OnKey(key, repeat, KeyFlagsFor(flags));
    ArmCursorTimer();
}

void CSimWindow::SysKey(uint32_t key, uint32_t repeat, uint32_t flags, bool down) {
    // A release also carries the "was down" bit, so the repeat test must apply to presses only or
    // no release would get through. Chat typing is not checked: Alt combinations reach the input
    // even while a line is typed.
    if (down && (flags & kKeyMsgRepeat)) return;
    if (input_) input_->OnKey(key, repeat, KeyFlagsFor(flags));
    ArmCursorTimer();
}

void CSimWindow::Char(uint32_t ch, uint32_t flags) {
    if (!chatTyping_) return;
    CSimulation* run = CSimulation::Current();
    // CSimulation::HandleMessage leaves Esc alone while IsChatTyping() holds, so here it drops the
    // line instead of pausing the run.
    if (ch == kEscape) {
        if (run) run->CancelChat();
        chatTyping_ = 0;
        return;
    }
    // The backquote that opened the line also arrives as a character, after chatTyping_ is set,
    // and must not become its first letter. The range runs from space to 'z'; Backspace and Enter
    // fall below it, as KeyDown has handled them.
    if (ch == kBackquote || (flags & kKeyMsgRepeat) || ch < 0x20 || ch > 0x7A) return;
    if (run) run->AddChatChar(char(ch));
}

void CSimWindow::Mouse(uint32_t flags, plat::Point p) {
    if (input_) input_->OnMouse(MouseButtons(flags), MouseOffset(p.x, width_), MouseOffset(p.y, height_));
}

bool CSimWindow::OnSetCursor(plat::Window* w, int hitTest, uint32_t mouseMsg) {
    if (w != this || hitTest != plat::HTCLIENT) return Window::OnSetCursor(w, hitTest, mouseMsg);
    const CSimInfo* sim = CSimInfo::Current();
    if (CCursorControl* cursor = Devices().cursor)
        cursor->SetCurrent(sim && sim->cursorVisible ? sim->cursorHandle : nullptr);
    return true;
}

void CSimWindow::OnTimer(uint32_t id) {
    if (id != kCursorTimer) return Window::OnTimer(id);
    // As if the mouse had moved: a cursor the engine changed in answer to a
    // key shows while the mouse rests.
    PostMessage(plat::WM_SETCURSOR, GetSafeHwnd(), plat::MakeLParam(plat::HTCLIENT, int32_t(plat::WM_MOUSEMOVE)));
    // Killing the timer makes it fire once per arming; the next key arms it again.
    KillTimer(kCursorTimer);
}

void CSimWindow::ShowAndActivate() {
    ShowWindow(plat::SW_SHOW);
    SetActiveWindow();
    SetFocus();
}

void CSimWindow::HideWindow() { ShowWindow(plat::SW_HIDE); }

void CSimWindow::Invalidate() {
    // The qualified call reaches the base method that this one hides; UpdateWindow then repaints
    // at once rather than with a later paint message.
    Window::Invalidate(true);
    UpdateWindow();
}

// This is the backend's own SDL window, not one made for the run, and null without an SDL backend.
SDL_Window* CSimWindow::DisplayWindow() {
    plat::SdlBackend* sdl = SdlDesktop();
    return sdl ? sdl->window() : nullptr;
}

SDL_Renderer* CSimWindow::DisplayRenderer() {
    plat::SdlBackend* sdl = SdlDesktop();
    return sdl ? sdl->renderer() : nullptr;
}

} // namespace vesk
