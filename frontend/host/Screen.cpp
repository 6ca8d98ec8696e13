/*
 * Default display output that forwards window and drawing context requests to its owner and keeps
 * the current mode's position. Without an owner, between Detach and the next Attach, those
 * requests do nothing or give null or 0.
 */
#include "frontend/host/Screen.h"

namespace vesk {

int CScreen::Attach(CScreenOwner* owner) {
    owner_ = owner;
    active_ = 1;
    return 1;
}

void CScreen::Detach() {
    active_ = 0;
    owner_ = nullptr;
}

CDrawContext* CScreen::GetDC() { return owner_ ? owner_->GetDC() : nullptr; }

CPalette* CScreen::GetPalette() { return nullptr; }

void CScreen::Lock() {}

int CScreen::ReleaseDC(CDrawContext* context) {
    return owner_ && context ? owner_->ReleaseDC(context) : 0;
}

void CScreen::Present() {}

void CScreen::Show() {
    if (owner_) owner_->ShowAndActivate();
}

int CScreen::SetMode(int position) {
    if (position < 0 || size_t(position) >= modes_.size()) return 0;
    currentMode_ = position;
    return 1;
}

int CScreen::PaletteChanged() { return 0; }

void CScreen::Hide() {
    if (owner_) owner_->HideWindow();
}

void CScreen::EndDraw() { surface_ = nullptr; }

const CScreenMode* CScreen::CurrentMode() const {
    // Covers the starting value -1 as well as a list that has become shorter than the stored
    // position.
    if (currentMode_ < 0 || size_t(currentMode_) >= modes_.size()) return nullptr;
    return &modes_[size_t(currentMode_)];
}

} // namespace vesk
