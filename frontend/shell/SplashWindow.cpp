/*
 * Shows one picture in a topmost pop-up and takes it down on a key, a click or a timer. The
 * constructor claims g_current, which is how ShowSplashScreen refuses a second splash. Once the
 * window is up, input and the timer end in Close, which undoes what showing it did to the sound
 * and the owner; PostNcDestroy then releases g_current and gives the object up.
 */
#include "frontend/shell/SplashWindow.h"

#include "frontend/dibkit/DIBPalette.h"
#include "frontend/host/Audio.h"
#include "frontend/host/Sound.h"
#include "platform/windows/Desktop.h"

#include <algorithm>

namespace vesk {
namespace {
// Off at first, so EnableSplashScreen(true) has to come before the first ShowSplashScreen.
bool g_enabled = false;
CSplashWindow* g_current = nullptr;
} // namespace

void CSplashWindow::EnableSplashScreen(bool enable) { g_enabled = enable; }
CSplashWindow* CSplashWindow::Current() { return g_current; }

CSplashWindow::CSplashWindow(bool timed) : timed_(timed) { g_current = this; }

CSplashWindow::~CSplashWindow() {
    // The test matters when the window has already gone: PostNcDestroy cleared the pointer, and a
    // newer splash may have claimed it since.
    if (g_current == this) g_current = nullptr;
}

void CSplashWindow::ShowSplashScreen(plat::Window* owner, uint16_t pictureId, bool timed, int32_t dx, int32_t dy,
                                     CSound* sound, CAudio* audio) {
    if (!g_enabled || g_current) return;
    plat::Rect r = owner ? owner->GetWindowRect() : plat::Rect{};
    r = r.Offset(dx, dy);
    auto* splash = new CSplashWindow(timed);
    // audio_ is set only together with soundStarted_, so code that finds the flag set can use the
    // pointer without a null test.
    if (sound && audio && sound->Load(*audio)) {
        audio->Play(kMusicChannel, *sound);
        splash->soundStarted_ = true;
        splash->audio_ = audio;
    }
    // For failures before the splash is up: there is no owner to enable again, so the sound is
    // stopped and the object deleted. The destructor frees g_current, which lets a later call try
    // again.
    auto fail = [splash] {
        if (splash->soundStarted_) splash->audio_->Stop(kMusicChannel);
        delete splash;
    };
    if (!splash->picture_.LoadResource(pictureId)) {
        fail();
        return;
    }
    splash->picture_.MapToPalette(&theDIBPalette);
    splash->owner_ = owner;
    // The id is kept beside the pointer so that Close can ask whether the owner's window still
    // exists before it uses the pointer.
    splash->ownerId_ = owner ? owner->GetSafeHwnd() : 0;
    // 3, 1 in from the corner, but never past the owner's right or bottom
    // edge: the menu's window is the picture's size (the whole screen when
    // full screen), and the inset alone cut the picture's last columns and
    // row off.
    const int32_t w = splash->picture_.GetWidth(), h = splash->picture_.GetHeight();
    int32_t x = r.left + 3, y = r.top + 1;
    if (owner) {
        const plat::Rect own = owner->GetWindowRect();
        // With an owner from 0 to 640, a picture 640 wide gives min(3, 0) = 0, and one 600 wide
        // keeps 3. One 800 wide gives -160, which the outer max raises to 0, so the left edge
        // wins.
        x = std::max<int32_t>(std::min<int32_t>(x, own.right - w), own.left);
        y = std::max<int32_t>(std::min<int32_t>(y, own.bottom - h), own.top);
    }
    // A pop-up of the picture's size owned by the owner, no caption, the arrow cursor.
    splash->SetClassCursor(plat::LoadStandardCursor(plat::CursorShape::Arrow));
    if (!splash->Create("", plat::WS_POPUP, plat::Rect::FromSize(x, y, w, h), owner, 0, plat::WS_EX_TOPMOST)) {
        fail();
        return;
    }
    splash->SetWindowPos(nullptr, x, y, 0, 0, plat::SWP_NOSIZE | plat::SWP_SHOWWINDOW);
    splash->UpdateWindow();
    splash->SetFocus();
    if (owner && owner->IsWindow()) owner->EnableWindow(false);
    splash->SetFocus();
}

void CSplashWindow::HideSplashScreen() {
    if (g_current) g_current->Close();
}

int CSplashWindow::OnCreate() {
    SetFocus();
    if (timed_) SetTimer(kCloseTimer, kShowMs);
    SetTimer(kFocusTimer, 10);
    return 0;
}

void CSplashWindow::Close() {
    if (soundStarted_) {
        audio_->Stop(kMusicChannel);
        soundStarted_ = false;
    }
    plat::Window* owner = plat::IsWindow(ownerId_) ? owner_ : nullptr;
    // The owner is enabled before the splash is destroyed, since a disabled window cannot take the
    // activation back.
    if (owner) owner->EnableWindow(true);
    if (timed_) KillTimer(kCloseTimer);
    // The object goes with its window (PostNcDestroy).
    DestroyWindow();
    // No member is used from here on, because the object may already have been given up.
    if (plat::Window* main = plat::Desktop::Get().GetMainWindow()) main->UpdateWindow();
}

void CSplashWindow::PostNcDestroy() {
    if (g_current == this) g_current = nullptr;
    plat::Desktop::Get().Bury(this);
}

void CSplashWindow::OnTimer(uint32_t id) {
    if (id == kFocusTimer) SetFocus();
    else if (id == kCloseTimer) Close();
}

void CSplashWindow::OnChar(uint32_t, uint32_t, uint32_t) { Close(); }
void CSplashWindow::OnLButtonDown(uint32_t, plat::Point) { Close(); }
void CSplashWindow::OnRButtonDown(uint32_t, plat::Point) { Close(); }

void CSplashWindow::OnPaint() {
    plat::PaintDC dc(this);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    dc.RealizePalette();
    picture_.Draw(dc, 0, 0);
    dc.SelectPalette(old);
    SetFocus();
}

bool CSplashWindow::OnQueryNewPalette() {
    plat::ClientDC dc(this);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    uint32_t changed = dc.RealizePalette();
    dc.SelectPalette(old);
    // Changed palette entries mean the pixels on screen were drawn with the old mapping, so the
    // picture is painted again.
    if (changed) Invalidate();
    return changed != 0;
}

void CSplashWindow::OnPaletteChanged(plat::Window* focusWnd) {
    // Realizing a palette can itself raise this message; answering its own change would set the
    // window off in a loop.
    if (focusWnd != this) OnQueryNewPalette();
}

} // namespace vesk
