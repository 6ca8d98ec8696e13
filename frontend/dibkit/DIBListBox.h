// Lists and drop-down lists whose item i is frame i of a picture strip (a
// normal strip and a selected one of the same frames).
#pragma once

#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBPalette.h"
#include "platform/windows/ComboBox.h"
#include "platform/windows/ListBox.h"

#include <string_view>

namespace vesk {

// Draws frame `frame` of a strip at a point; nothing when the strip has no
// such frame.
void DrawStripFrame(plat::DC& dc, const CDIBPalette* palette, CDIBSequence& strip, int frame, plat::Point at);

class CDIBListBox : public plat::ListBox {
public:
    explicit CDIBListBox(CDIBPalette* palette) : palette_(palette) {}
    bool SetImages(std::string_view normal, std::string_view selected, int32_t frameWidth);
    void DrawItem(plat::DrawItemStruct& dis) override;
    const plat::Brush* CtlColor(plat::DC& dc, uint32_t msg) override;
    CDIBSequence& normal() { return normal_; }
    CDIBSequence& selected() { return selected_; }

private:
    CDIBSequence normal_, selected_;
    CDIBPalette* palette_;
};

class CDIBComboBox : public plat::ComboBox {
public:
    explicit CDIBComboBox(CDIBPalette* palette) : palette_(palette) {}
    bool SetImages(std::string_view normal, std::string_view selected, int32_t frameWidth);
    void DrawItem(plat::DrawItemStruct& dis) override;
    const plat::Brush* CtlColor(plat::DC& dc, uint32_t msg) override;

private:
    CDIBSequence normal_, selected_;
    CDIBPalette* palette_;
};

} // namespace vesk
