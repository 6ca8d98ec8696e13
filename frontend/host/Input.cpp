#include "frontend/host/Input.h"

#include "frontend/host/RecordingArchive.h"
#include "platform/input/KeyMap.h"

namespace vesk {

namespace {

constexpr uint8_t kF1 = plat::vk::kF1, kF8 = plat::vk::kF1 + 7;

} // namespace

CInput::CInput(CRecordingArchive* archive) : archive_(archive) {
    if (archive_ && archive_->IsLoading()) nextFrame_ = archive_->FirstFrame();
}

bool CInput::IsPlayingBack() const { return archive_ && archive_->IsLoading(); }

bool CInput::IsRecording() const { return archive_ && archive_->IsStoring(); }

formats::RecordingStop CInput::PlaybackStop() const {
    return IsPlayingBack() ? archive_->Stop() : formats::RecordingStop::None;
}

bool CInput::OffsetInRange(int32_t x, int32_t y) {
    return x >= -kMouseOffsetMax && x <= kMouseOffsetMax && y >= -kMouseOffsetMax && y <= kMouseOffsetMax;
}

void CInput::Update(uint32_t frame) {
    if (IsPlayingBack()) {
        // Only the recording moves the record: events since the last frame
        // are overwritten or dropped.
        changed_ = nextFrame_ != 0 && nextFrame_ == frame;
        if (changed_) {
            if (archive_->ReadRecord(building_)) {
                nextFrame_ = archive_->ReadFrameNumber();
            } else {
                // The bytes ended inside the entry: playback is over.
                changed_ = 0;
                nextFrame_ = 0;
            }
        }
    }
    // The key reaches the engine in exactly one frame.
    sent_.keyCode = 0;
    sent_.keyDown = 0;
    if (changed_) {
        sent_ = building_;
        building_.keyCode = 0;
        building_.keyDown = 0;
        changed_ = 0;
        if (IsRecording()) {
            archive_->WriteEntry(frame, sent_);
            lastRecordedFrame_ = frame;
        }
    }
    // A key event that came in the same frame as another one goes into the
    // next frame's record, so that a tap shorter than a frame reaches the
    // engine as a press and then a release.
    if (pendingCount_ > 0 && !IsPlayingBack()) {
        const PendingKey next = pending_[0];
        for (uint32_t i = 1; i < pendingCount_; ++i) pending_[i - 1] = pending_[i];
        --pendingCount_;
        ApplyKey(next.key, next.flags);
    }
}

void CInput::EndRecording(uint32_t lastFrame) {
    if (!IsRecording() || lastFrame <= lastRecordedFrame_) return;
    zabi::InputRecord held = sent_;
    held.keyCode = 0;
    held.keyDown = 0;
    archive_->WriteEntry(lastFrame, held);
    lastRecordedFrame_ = lastFrame;
}

bool CInput::TakeKeyDown(uint8_t key) {
    if (sent_.keyCode != key || !sent_.keyDown) return false;
    sent_.keyCode = 0;
    sent_.keyDown = 0;
    return true;
}

void CInput::OnKey(uint32_t key, uint32_t, uint16_t flags) {
    // The record carries one key event a frame: a second one waits its turn
    // (in order) unless a playback moves the record.
    if (!IsPlayingBack() && (building_.keyCode != 0 || pendingCount_ > 0)) {
        if (pendingCount_ < kPendingKeys) pending_[pendingCount_++] = PendingKey{key, flags};
        return;
    }
    ApplyKey(key, flags);
}

void CInput::ApplyKey(uint32_t key, uint16_t flags) {
    changed_ = 1;
    building_.keyCode = uint8_t(key);
    building_.keyDown = 0;
    const bool capsLock = (flags & kKeyCapsLock) != 0;
    if (flags & kKeyWentDown) {
        building_.keyDown = 1;
        if (flags & kKeyShift) SetButtons(zabi::kInputShift);
        if (flags & kKeyAlt) SetButtons(zabi::kInputAlt);
        if (flags & kKeyCtrl) SetButtons(zabi::kInputLook);
        if (capsLock) {
            // F1 to F8 carry the look bit only with Ctrl (the preset chat
            // keys), whatever Caps Lock says.
            if (key < kF1 || key > kF8)
                SetButtons(zabi::kInputLook);
            else if (!plat::CurrentKeyState().IsDown(plat::vk::kControl))
                ClearButtons(zabi::kInputLook);
        }
    } else {
        ClearButtons(zabi::kInputAlt);
        if (key == plat::vk::kShift) ClearButtons(zabi::kInputShift);
        if (!capsLock) ClearButtons(zabi::kInputLook);
    }
}

void CInput::OnMouse(uint16_t buttons, int32_t x, int32_t y) {
    if (plat::CurrentKeyState().IsToggled(plat::vk::kCapital)) SetButtons(zabi::kInputLook);
    if (!OffsetInRange(x, y) || !HasButtons(zabi::kInputLook)) return;
    // Look mode: the mouse turns the view (channels 6 and 7); its left
    // button is only held, never fires.
    changed_ = 1;
    const bool left = (buttons & kMouseLeftButton) != 0;
    if (left && !leftDown_) {
        SetButtons(zabi::kInputButtonHeld);
        leftDown_ = 1;
    } else if (!left && leftDown_) {
        ClearButtons(zabi::kInputButtonHeld);
        leftDown_ = 0;
    }
    SetChannel(6, x);
    SetChannel(7, y);
}

int CInput::IsReady() { return 1; }

} // namespace vesk
