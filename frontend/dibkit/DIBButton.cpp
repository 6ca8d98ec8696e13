/*
 * Buttons that paint a picture chosen by their state, or the current frame of a strip. AutoLoad
 * binds the control first, because the window text supplies the resource names and the strip
 * layout, then loads the pictures and sizes the window. The base class only points to pictures,
 * which the derived classes own. Animated buttons change their look by setting the strip's frame
 * and redrawing, from the mouse and focus handlers.
 */
#include "frontend/dibkit/DIBButton.h"

#include "platform/base/Clock.h"
#include "platform/windows/Desktop.h"

#include <cstdio>
#include <string>

namespace vesk {

CDIBButtonBase::CDIBButtonBase(CDIBPalette* palette, CDIB* up, CDIB* down, CDIB* focus, CDIB* disabled,
                               CDIBButtonSound* sound)
    : palette_(palette), up_(up), down_(down), focus_(focus), disabled_(disabled), sound_(sound) {}

bool CDIBButtonBase::Bind(uint32_t id, plat::Window* parent) {
    if (IsWindow()) return true;
    return SubclassDlgItem(id, parent);
}

bool CDIBButtonBase::AutoLoad(uint32_t id, plat::Window* parent) {
    if (!Bind(id, parent)) return false;
    std::string b = GetWindowText();
    // The result is not used: a button may lack some pictures, and the first one that did load
    // gives the window its size.
    LoadImages((b + "U").c_str(), (b + "D").c_str(), (b + "F").c_str(), nullptr);
    if (sound_) sound_->Load(b);
    for (const CDIB* pic : {up_, down_, focus_, disabled_}) {
        if (pic && !pic->IsPlaceholder()) {
            SetWindowPos(nullptr, 0, 0, pic->GetWidth(), pic->GetHeight(),
                         plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_NOREDRAW);
            break;
        }
    }
    return true;
}

bool CDIBButtonBase::LoadImages(const char* up, const char* down, const char* focus, const char* disabled) {
    bool all = true;
    const char* names[4] = {up, down, focus, disabled};
    CDIB* pics[4] = {up_, down_, focus_, disabled_};
    for (int i = 0; i < 4; ++i)
        if (names[i] && pics[i] && !pics[i]->LoadNamedResource(names[i])) all = false;
    // Only a palette without a handle is filled, so among buttons sharing one palette the first
    // complete set defines it. This must come before the mapping below, which needs the entries.
    if (all && palette_ && !palette_->HasHandle() && up_) palette_->CreateFromDIB(up_);
    for (CDIB* p : pics)
        if (p && palette_) p->MapToPalette(palette_);
    return all;
}

void CDIBButtonBase::SetPalette(const CDIBPalette* palette) {
    if (!palette_ || !palette) return;
    // Copies into the shared palette object rather than changing the pointer, then remaps this
    // button's own pictures.
    palette_->CopyFrom(palette);
    for (CDIB* p : {up_, down_, focus_, disabled_})
        if (p) p->MapToPalette(palette_);
}

void CDIBButtonBase::DrawPicture(plat::DC& dc, const CDIB* pic, const plat::Rect& at) {
    if (!pic) return;
    const plat::LogPalette* old = dc.SelectPalette(palette_ ? palette_->GetHandle() : nullptr, false);
    dc.RealizePalette();
    pic->Draw(dc, at.left, at.top);
    dc.SelectPalette(old, false);
}

void CDIBButtonBase::DrawItem(plat::DrawItemStruct& dis) {
    const CDIB* pic = up_;
    // The order matters when several states are set: a held button that also has the focus shows
    // down_. A null choice paints nothing.
    if (dis.itemState & plat::ODS_SELECTED) pic = down_;
    else if (dis.itemState & plat::ODS_FOCUS) pic = focus_;
    else if (dis.itemState & plat::ODS_DISABLED) pic = disabled_;
    DrawPicture(*dis.hDC, pic, dis.rcItem);
}

void CDIBButtonBase::OnLButtonDown(uint32_t flags, plat::Point p) {
    pressed_ = 1;
    if (sound_) sound_->Play(true);
    Button::OnLButtonDown(flags, p);
}

void CDIBButtonBase::OnLButtonUp(uint32_t flags, plat::Point p) {
    // A release without a recorded press makes no sound.
    if (pressed_) {
        pressed_ = 0;
        if (sound_) sound_->Play(false);
    }
    Button::OnLButtonUp(flags, p);
}

// The base receives addresses of members not yet constructed, so its constructor may store them
// but not use them.
CDIBButton::CDIBButton(CDIBPalette* palette, CDIBButtonSound* sound)
    : CDIBButtonBase(palette, &upPic_, &downPic_, &focusPic_, &disabledPic_, sound) {}

CDIBAnimateButton::CDIBAnimateButton(CDIBPalette* palette, CDIBButtonSound* sound)
    : CDIBButtonBase(palette, &placeholder_, &placeholder_, &placeholder_, &placeholder_, sound) {}

bool CDIBAnimateButton::AutoLoad(uint32_t id, plat::Window* parent) {
    if (!Bind(id, parent)) return false;
    char name[256] = {};
    int frames = 0, width = 0, height = 0, delay = 0, split = 0;
    std::string text = GetWindowText();
    // Text such as "DOOR 5 80 60 50 30" loads DOORA with 5 frames of 80 by 60, a delay of 50 and
    // the split at row 30. The width 255 leaves room in name for the terminating zero.
    if (std::sscanf(text.c_str(), "%255s %d %d %d %d %d", name, &frames, &width, &height, &delay, &split) != 6)
        return false;
    // The strip holds the opening frames and the pressed one after them.
    if (frames < 1 || frames > 254 || width <= 0 || height <= 0 || delay < 0) return false;
    strip_.LoadNamedResource(std::string(name) + "A");
    strip_.frameCount = uint8_t(frames);
    strip_.frameWidth = width;
    strip_.frameHeight = height;
    strip_.frameDelay = delay;
    strip_.splitRow = split;
    strip_.SetFrame(0);
    open_ = 0;
    SetWindowPos(nullptr, 0, 0, width, height,
                 plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_NOREDRAW);
    return true;
}

void CDIBAnimateButton::DrawItem(plat::DrawItemStruct& dis) {
    plat::DC& dc = *dis.hDC;
    const plat::LogPalette* old = dc.SelectPalette(palette_ ? palette_->GetHandle() : nullptr, false);
    dc.RealizePalette();
    strip_.DrawFrame(dc, dis.rcItem.left, dis.rcItem.top);
    dc.SelectPalette(old, false);
}

void CDIBAnimateButton::ShowFrame(int frame) {
    strip_.SetFrame(frame);
    RedrawWindow();
}

// Blocks the calling thread until the last frame: 5 frames with a delay of 50 take four steps, 200
// ms. With a single frame only the open flag changes.
void CDIBAnimateButton::Animate(bool open) {
    plat::ShowCursor(false);
    uint32_t delay = uint32_t(std::max(strip_.frameDelay, 0));
    int count = strip_.frameCount;
    if (open) {
        for (int f = 1; f <= count - 1; ++f) {
            ShowFrame(f);
            plat::CurrentClock().SleepMs(delay);
        }
    } else {
        for (int f = count - 2; f >= 0; --f) {
            // Closing waits before each step because the last open frame is already on show.
            plat::CurrentClock().SleepMs(delay);
            ShowFrame(f);
        }
    }
    plat::ShowCursor(true);
    open_ = open ? 1 : 0;
}

void CDIBAnimateButton::OnLButtonDown(uint32_t flags, plat::Point p) {
    Animate(!open_);
    CDIBButtonBase::OnLButtonDown(flags, p);
}

bool CDIBFlipButton::AutoLoad(uint32_t id, plat::Window* parent) {
    if (!CDIBAnimateButton::AutoLoad(id, parent)) return false;
    upper_ = {0, 0, strip_.frameWidth, strip_.splitRow};
    lower_ = {0, strip_.splitRow + 1, strip_.frameWidth, strip_.frameHeight};
    strip_.SetFrame(0);
    RedrawWindow();
    return true;
}

void CDIBFlipButton::OnLButtonDown(uint32_t flags, plat::Point p) {
    // A press on the upper part only closes an open flap; it never counts as a click.
    if (upper_.Contains(p) && open_) {
        Animate(false);
        SetFocus();
        return;
    }
    if (!lower_.Contains(p)) {
        SetFocus();
        return;
    }
    if (open_) {
        // Remembered for OnLButtonUp, which puts this frame back after the pressed one.
        strip_.savedFrame = strip_.currentFrame;
        ShowFrame(strip_.frameCount);
        pressed_ = 1;
        // Calls Button directly, since the classes between would toggle the flap and play the
        // click sound.
        Button::OnLButtonDown(flags, p);
        SetFocus();
        return;
    }
    // The first press on a closed flap only opens it. Opening before SetFocus means OnSetFocus
    // finds it open and does not play the strip again.
    Animate(true);
    SetFocus();
}

void CDIBFlipButton::OnLButtonUp(uint32_t flags, plat::Point p) {
    // Presses that merely opened or closed the flap leave pressed_ at 0, so their release is
    // dropped here.
    if (!pressed_) return;
    ShowFrame(strip_.savedFrame);
    pressed_ = 0;
    Button::OnLButtonUp(flags, p);
}

void CDIBFlipButton::OnSetFocus(plat::Window* old) {
    if (!open_) Animate(true);
    CDIBAnimateButton::OnSetFocus(old);
}

void CDIBFlipButton::OnKillFocus(plat::Window* next) {
    if (open_) Animate(false);
    CDIBAnimateButton::OnKillFocus(next);
}

void CDIBCheckButton::OnLButtonDown(uint32_t flags, plat::Point p) {
    // Flips on the press, not the release. Double clicks arrive here too, so a quick second press
    // flips it back.
    checked_ = !checked_;
    CDIBButton::OnLButtonDown(flags, p);
}

void CTransDIBButton::OnLButtonDown(uint32_t flags, plat::Point p) {
    // The click point is used unscaled as a mask position. An unloaded mask is the 4 by 4
    // placeholder of zeros, so only that corner accepts presses.
    const uint8_t* m = mask_.GetPixelAddress(p.x, p.y);
    if (!m || *m == 10) return;
    CDIBButton::OnLButtonDown(flags, p);
}

} // namespace vesk
