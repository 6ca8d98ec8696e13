// Bitmap buttons: owner-drawn buttons painted from pictures found by the
// button's window text B: "DIB" resources B+"U" at rest, B+"D" held down,
// B+"F" with the focus.  Animated buttons play a strip B+"A" whose frame
// layout follows B in the window text; the flip button is a flap that opens
// with the focus and is pressed on its lower part.
#pragma once

#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBPalette.h"
#include "platform/windows/Button.h"

#include <string_view>

namespace vesk {

// Click sounds; the host program implements it.
class CDIBButtonSound {
public:
    virtual ~CDIBButtonSound() = default;
    virtual void Load(std::string_view baseName) = 0;
    virtual void Play(bool down) = 0;
};

class CDIBButtonBase : public plat::Button {
public:
    CDIBButtonBase(CDIBPalette* palette, CDIB* up, CDIB* down, CDIB* focus, CDIB* disabled, CDIBButtonSound* sound);

    virtual bool AutoLoad(uint32_t id, plat::Window* parent);
    // Names may be null (that picture is skipped).  false when one is missing.
    virtual bool LoadImages(const char* up, const char* down, const char* focus, const char* disabled);
    void SetPalette(const CDIBPalette* palette);
    void DrawItem(plat::DrawItemStruct& dis) override;

    bool IsPressed() const { return pressed_ != 0; }
    CDIBPalette* palette() const { return palette_; }

protected:
    void OnLButtonDown(uint32_t flags, plat::Point p) override;
    void OnLButtonUp(uint32_t flags, plat::Point p) override;
    void OnLButtonDblClk(uint32_t flags, plat::Point p) override { OnLButtonDown(flags, p); }
    bool OnEraseBkgnd(plat::DC&) override { return true; }
    // Binds to the dialog's control when not yet a window.
    bool Bind(uint32_t id, plat::Window* parent);
    void DrawPicture(plat::DC& dc, const CDIB* pic, const plat::Rect& at);

    CDIBPalette* palette_;
    CDIB* up_;
    CDIB* down_;
    CDIB* focus_;
    CDIB* disabled_;
    int32_t pressed_ = 0;
    CDIBButtonSound* sound_;
};

class CDIBButton : public CDIBButtonBase {
public:
    CDIBButton(CDIBPalette* palette, CDIBButtonSound* sound = nullptr);
    CDIB& up() { return upPic_; }
    CDIB& down() { return downPic_; }
    CDIB& focus() { return focusPic_; }

private:
    CDIB upPic_, downPic_, focusPic_, disabledPic_;
};

class CDIBAnimateButton : public CDIBButtonBase {
public:
    CDIBAnimateButton(CDIBPalette* palette, CDIBButtonSound* sound = nullptr);
    // Window text "NAME frames width height delay split".  A text without
    // the five numbers fails.
    bool AutoLoad(uint32_t id, plat::Window* parent) override;
    void DrawItem(plat::DrawItemStruct& dis) override;
    // Opens (plays frames 1 to count - 1) or closes (count - 2 down to 0).
    void Animate(bool open);
    bool IsOpen() const { return open_ != 0; }
    CDIBSequence& strip() { return strip_; }

protected:
    void OnLButtonDown(uint32_t flags, plat::Point p) override;
    void ShowFrame(int frame);

    int32_t open_ = 0;
    CDIBSequence strip_;
    CDIB placeholder_;
};

class CDIBFlipButton : public CDIBAnimateButton {
public:
    using CDIBAnimateButton::CDIBAnimateButton;
    bool AutoLoad(uint32_t id, plat::Window* parent) override;
    const plat::Rect& upper() const { return upper_; }
    const plat::Rect& lower() const { return lower_; }

protected:
    void OnLButtonDown(uint32_t flags, plat::Point p) override;
    void OnLButtonUp(uint32_t flags, plat::Point p) override;
    void OnSetFocus(plat::Window* old) override;
    void OnKillFocus(plat::Window* next) override;

private:
    plat::Rect upper_, lower_;
};

// A button whose accepted presses flip a checked flag.
class CDIBCheckButton : public CDIBButton {
public:
    using CDIBButton::CDIBButton;
    bool IsChecked() const { return checked_ != 0; }

protected:
    void OnLButtonDown(uint32_t flags, plat::Point p) override;

private:
    int32_t checked_ = 0;
};

// A button that ignores presses on the pixels of value 10 of its mask (and
// outside the mask).
class CTransDIBButton : public CDIBButton {
public:
    using CDIBButton::CDIBButton;
    CDIB& mask() { return mask_; }

protected:
    void OnLButtonDown(uint32_t flags, plat::Point p) override;

private:
    CDIB mask_;
};

} // namespace vesk
