/*
 * Plays a strip in a window: a worker thread steps the frame number and asks for repaints, and
 * OnPaint draws whichever frame is current. Load comes before Play, which hands the worker its own
 * copies of frame count and delay. Load, Play and destruction stop a running worker first, so no
 * two animations run at once.
 */
#include "frontend/dibkit/DIBAnimateCtrl.h"

#include "platform/windows/Desktop.h"

namespace vesk {

CDIBAnimateCtrl::~CDIBAnimateCtrl() { Stop(); }

bool CDIBAnimateCtrl::Load(std::string_view strip, int32_t frameWidth, int32_t frameDelay) {
    Stop();
    strip_.LoadNamedResource(strip);
    strip_.frameHeight = strip_.GetHeight();
    strip_.frameWidth = frameWidth;
    strip_.frameDelay = frameDelay;
    int32_t w = GetClientRect().Width();
    // A strip 600 wide in a client area 100 wide gives 6; if frames are 150 wide, only 4 fit and 4
    // is kept.
    frameCount_ = w > 0 ? strip_.GetWidth() / w : 0;
    // The count is the control's; frames must also lie within the strip.
    if (frameWidth > 0) frameCount_ = std::min(frameCount_, strip_.GetWidth() / frameWidth);
    else frameCount_ = 0;
    strip_.frameCount = uint8_t(std::min(frameCount_, 255));
    frame_.store(0);
    strip_.SetFrame(0);
    return true;
}

bool CDIBAnimateCtrl::Play(bool loop, int32_t first, int32_t last) {
    Stop();
    loop_ = loop ? 1 : 0;
    first_ = first;
    last_ = last;
    plat::WindowId window = GetSafeHwnd();
    int count = frameCount_;
    uint32_t delay = uint32_t(std::max(strip_.frameDelay, 0));
    worker_.Start([this, window, first, last, loop, count, delay](plat::Worker& self) {
        AnimateThread(self, window, first, last, loop, count, delay);
    });
    return true;
}

void CDIBAnimateCtrl::Stop() {
    // The request must precede the join, or a looping animation would never end.
    worker_.RequestStop();
    worker_.Join();
}

void CDIBAnimateCtrl::AnimateThread(plat::Worker& self, plat::WindowId window, int first, int last, bool loop,
                                    int count, uint32_t delay) {
    // Both ends at -1 mean the whole strip. An empty strip then gets last = -1 and is turned away
    // by the range test.
    if (first == -1 && last == -1) {
        first = 0;
        last = count - 1;
    }
    if (first < 0 || last < 0 || first >= count || last >= count) return;
    int cur = first;
    frame_.store(cur);
    plat::InvalidateFromAnyThread(window);
    if (!self.Sleep(delay)) return;
    while (!self.StopRequested()) {
        if (last > cur) ++cur;
        else if (cur == last) {
            if (!loop) return;
            cur = first;
        } else {
            // With last before first, only the first frame is shown.
            return;
        }
        if (self.StopRequested() || !plat::IsWindow(window)) return;
        frame_.store(cur);
        plat::InvalidateFromAnyThread(window);
        if (!self.Sleep(delay)) return;
    }
}

void CDIBAnimateCtrl::OnPaint() {
    plat::PaintDC dc(this);
    strip_.SetFrame(frame_.load());
    int32_t w = std::max(strip_.frameWidth, 1), h = std::max(strip_.frameHeight, 1);
    // Sizes of at least 1 keep the off-screen bitmap valid before a strip is loaded.
    plat::MemoryDC off(w, h);
    off.SelectPalette(palette_ ? palette_->GetHandle() : nullptr);
    if (frameCount_ > 0) strip_.DrawFrame(off, 0, 0);
    const plat::LogPalette* old = dc.SelectPalette(palette_ ? palette_->GetHandle() : nullptr);
    dc.RealizePalette();
    dc.BitBlt(0, 0, w, h, off, 0, 0);
    dc.SelectPalette(old);
}

void CDIBAnimateCtrl::OnDestroy() {
    Stop();
    Static::OnDestroy();
}

} // namespace vesk
