// Lists whose items show a frame of a strip with a centred text
// (CDIBListCtrl), or two bars with numbers (CDIBListBarCtrl).  Keyed lists
// keep their items ordered by a key, the largest first; an item joins the
// end of the run of its key.
#pragma once

#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBPalette.h"
#include "platform/windows/ListBox.h"

#include <string>
#include <string_view>

namespace vesk {

// Where an item with a key goes: before the first item whose key (the
// number before its first bar) is smaller; at the end when none is.
int KeyedInsertIndex(const plat::ListBox& list, int key);
// The shown part of an item's text: after the first bar when keyed.
std::string ShownPart(const std::string& text, bool keyed);

class CDIBListCtrl : public plat::ListBox {
public:
    explicit CDIBListCtrl(CDIBPalette* palette) : palette_(palette) {}
    bool SetImage(std::string_view strip, int32_t frameWidth);
    int AddItem(int frame, std::string_view text, int key);
    void DrawItem(plat::DrawItemStruct& dis) override;
    const plat::Brush* CtlColor(plat::DC& dc, uint32_t msg) override;

    int32_t keyed = 0;
    plat::Point textOffset;
    plat::ColorRef backColour = plat::Rgb(0, 0, 0);
    plat::ColorRef textColour = plat::Rgb(255, 255, 255);

private:
    CDIBSequence strip_;
    CDIBPalette* palette_;
    plat::Brush brush_;
};

class CDIBListBarCtrl : public plat::ListBox {
public:
    explicit CDIBListBarCtrl(CDIBPalette* palette) : palette_(palette) {}
    bool SetImages(std::string_view bar1Begin, std::string_view bar1Middle, std::string_view bar1End,
                   std::string_view bar2Begin, std::string_view bar2Middle, std::string_view bar2End, int itemHeight,
                   int columnWidth);
    int AddBars(int unused, int first, int second, int key);
    void DrawItem(plat::DrawItemStruct& dis) override;
    const plat::Brush* CtlColor(plat::DC& dc, uint32_t msg) override;

    int32_t keyed = 0;
    plat::Point bar1Pos, bar2Pos;
    plat::ColorRef backColour = plat::Rgb(0, 0, 0);
    plat::ColorRef textColour = plat::Rgb(255, 255, 255);

private:
    void DrawBar(plat::DC& dc, plat::Point at, int count, int which);
    CDIB pics_[6];
    CDIBPalette* palette_;
    plat::Brush brush_;
};

} // namespace vesk
