// A strip of frames played in a child window by a worker thread, so that it
// moves while the user-interface thread sits in a modal loop.
//
// The worker and the window share only atomics: the frame to show and the
// stop flag.  The worker never waits for the user-interface thread (it asks
// for repaints by posting), so destroying the control, which stops the
// worker and waits for its end, cannot deadlock.
#pragma once

#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBPalette.h"
#include "platform/windows/Static.h"
#include "platform/windows/Worker.h"

#include <atomic>
#include <string_view>

namespace vesk {

class CDIBAnimateCtrl : public plat::Static {
public:
    explicit CDIBAnimateCtrl(CDIBPalette* palette) : palette_(palette) {}
    ~CDIBAnimateCtrl() override;

    bool Load(std::string_view strip, int32_t frameWidth, int32_t frameDelay);
    bool Play(bool loop, int32_t first = -1, int32_t last = -1);
    void Stop();
    bool IsPlaying() const { return worker_.Running(); }
    int CurrentFrame() const { return frame_.load(); }
    int FrameCount() const { return frameCount_; }
    CDIBSequence& strip() { return strip_; }

protected:
    void OnPaint() override;
    bool OnEraseBkgnd(plat::DC&) override { return true; }
    void OnDestroy() override;

private:
    void AnimateThread(plat::Worker& self, plat::WindowId window, int first, int last, bool loop, int count,
                       uint32_t delay);

    CDIBSequence strip_;
    CDIBPalette* palette_;
    int32_t first_ = -1, last_ = -1;
    int32_t loop_ = 0;
    int frameCount_ = 0;
    std::atomic<int> frame_{0};
    plat::Worker worker_;
};

} // namespace vesk
