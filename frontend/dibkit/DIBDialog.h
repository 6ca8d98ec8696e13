// Bitmap-skinned dialogs: a dialog template declares the controls, the
// layout resource of the same number ("DIBDLGRES") names the background
// picture and places the controls on it in pixels.
//
// A layout is little-endian 16-bit words: records of kind 1 (background
// picture id), 2 (bitmap button id, x, y), 3 (control id, x, y, width,
// height) or 4 (include another layout; only before the other kinds), ended
// by 0xFFFF.  A layout that ends without the end word, an unknown kind, an
// include too late or nested more than 8 deep fails.
#pragma once

#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBPalette.h"
#include "platform/windows/Dialog.h"

#include <map>
#include <string>
#include <vector>

namespace vesk {

class CDIBDialog : public plat::Dialog {
public:
    // Records keyed by kind and first value ("%08X" of kind * 65536 + value).
    using LayoutTable = std::map<std::string, std::vector<int16_t>>;

    explicit CDIBDialog(uint32_t templateId, plat::Window* parent = nullptr);

    bool ReadLayout(LayoutTable& table, uint32_t layoutId);
    virtual void PaintBackground(plat::DC& dc);
    // A modeless dialog whose layout fails is destroyed: false.
    bool Create(plat::Window* parent = nullptr) override;

    bool LayoutOk() const { return layoutOk_ != 0; }
    CDIB& Background() { return background_; }
    CDIBPalette& DialogPalette() { return palette_; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange() override {}
    const plat::Brush* OnCtlColor(plat::DC& dc, plat::Window* ctrl, uint32_t msg) override;
    bool OnEraseBkgnd(plat::DC&) override { return true; }
    int OnNcHitTest(plat::Point) override { return plat::HTCLIENT; }
    void OnMove(plat::Point p) override;

private:
    bool ApplyRecord(const std::vector<int16_t>& rec);

    uint32_t templateId_;
    CDIBPalette palette_;
    CDIB background_;
    int32_t layoutOk_ = 0;
    int32_t includeDepth_ = 0;
};

} // namespace vesk
