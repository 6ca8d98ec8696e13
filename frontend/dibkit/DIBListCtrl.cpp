/*
 * Paints list items that combine pictures with text: a strip frame under a caption, or two bars
 * whose lengths are counts. In keyed lists the item text starts with the key and a '|', which
 * KeyedInsertIndex reads to place new items and ShownPart strips before drawing. The text is
 * therefore both sort key and data, and its format must stay the same in the adding and drawing
 * methods.
 */
#include "frontend/dibkit/DIBListCtrl.h"

#include "frontend/dibkit/DIBListBox.h"

#include <cstdio>
#include <cstdlib>

namespace vesk {

// Keeps keys in descending order, with a new item after its equals: 5 inserted into 9, 5, 2 gets
// index 2. atoi stops at the '|', so the caption does not disturb the key. The scan relies on the
// items already being in this order.
int KeyedInsertIndex(const plat::ListBox& list, int key) {
    for (int i = 0; i < list.GetCount(); ++i)
        if (std::atoi(list.GetText(i).c_str()) < key) return i;
    return list.GetCount();
}

// Cuts at the first '|' only, so a caption may hold one itself: "7|a|b" shows "a|b".
std::string ShownPart(const std::string& text, bool keyed) {
    if (!keyed) return text;
    size_t bar = text.find('|');
    return bar == std::string::npos ? text : text.substr(bar + 1);
}

bool CDIBListCtrl::SetImage(std::string_view strip, int32_t frameWidth) {
    strip_.LoadNamedResource(strip);
    strip_.frameWidth = frameWidth;
    strip_.frameHeight = strip_.GetHeight();
    strip_.frameDelay = 0;
    if (palette_) strip_.MapToPalette(palette_);
    SetItemHeight(0, strip_.GetHeight());
    SetColumnWidth(frameWidth);
    return true;
}

int CDIBListCtrl::AddItem(int frame, std::string_view text, int key) {
    int index;
    if (keyed) index = InsertString(KeyedInsertIndex(*this, key), std::to_string(key) + "|" + std::string(text));
    else index = InsertString(-1, text);
    // The frame travels with the item, so later insertions that shift indexes do not change its
    // picture.
    SetItemData(index, uintptr_t(frame));
    return index;
}

void CDIBListCtrl::DrawItem(plat::DrawItemStruct& dis) {
    if (!(dis.itemAction & plat::ODA_DRAWENTIRE)) return;
    plat::DC& dc = *dis.hDC;
    int frame = dis.itemID < 0 ? 0 : int(intptr_t(dis.itemData));
    DrawStripFrame(dc, palette_, strip_, frame, dis.rcItem.TopLeft());
    if (dis.itemID < 0) return;
    std::string shown = ShownPart(GetText(dis.itemID), keyed != 0);
    dc.SelectFont(GetFont());
    dc.SetTextColor(textColour);
    dc.SetBkMode(plat::TRANSPARENT);
    // Only left and top move, so centred text shifts by half the x offset: in a 100 wide item an
    // offset of 20 moves the centre from 50 to 60.
    plat::Rect r{dis.rcItem.left + textOffset.x, dis.rcItem.top + textOffset.y, dis.rcItem.right, dis.rcItem.bottom};
    dc.DrawText(shown, r, plat::DT_CENTER | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
}

const plat::Brush* CDIBListCtrl::CtlColor(plat::DC&, uint32_t) {
    // The brush is a member because the caller uses the pointer after the return; rebuilding it
    // picks up a changed backColour.
    brush_ = plat::Brush::SolidBrush(backColour);
    return &brush_;
}

bool CDIBListBarCtrl::SetImages(std::string_view b1, std::string_view m1, std::string_view e1, std::string_view b2,
                                std::string_view m2, std::string_view e2, int itemHeight, int columnWidth) {
    std::string_view names[6] = {b1, m1, e1, b2, m2, e2};
    // Slots 0 to 2 hold the first bar's begin, middle and end, 3 to 5 the second's; DrawBar's
    // which * 3 depends on this order.
    for (int i = 0; i < 6; ++i) pics_[i].LoadNamedResource(names[i]);
    SetItemHeight(0, itemHeight);
    SetColumnWidth(columnWidth);
    return true;
}

int CDIBListBarCtrl::AddBars(int, int first, int second, int key) {
    // The counts live in the text, where DrawItem parses them: key 7 with 3 and 2 is stored as
    // "7|3,2".
    std::string counts = std::to_string(first) + "," + std::to_string(second);
    int index;
    if (keyed) index = InsertString(KeyedInsertIndex(*this, key), std::to_string(key) + "|" + counts);
    else index = InsertString(-1, counts);
    SetItemData(index, uintptr_t(index));
    return index;
}

void CDIBListBarCtrl::DrawBar(plat::DC& dc, plat::Point at, int count, int which) {
    const CDIB& begin = pics_[which * 3];
    const CDIB& middle = pics_[which * 3 + 1];
    const CDIB& end = pics_[which * 3 + 2];
    // The pictures draw through their own colour tables.
    auto draw = [&](const CDIB& pic, int32_t x, int32_t w) {
        dc.StretchDib(x, at.y, w, pic.GetHeight(), 0, 0, pic.GetWidth(), pic.GetHeight(), pic.View(true), plat::DIB_RGB_COLORS);
    };
    int32_t x = at.x;
    draw(begin, x, begin.GetWidth());
    x += begin.GetWidth();
    // The middle picture is stretched once, not tiled: count 5 and width 3 give 15 pixels.
    int32_t mw = count * middle.GetWidth();
    draw(middle, x, mw);
    x += mw;
    draw(end, x, end.GetWidth());
}

void CDIBListBarCtrl::DrawItem(plat::DrawItemStruct& dis) {
    if (!(dis.itemAction & plat::ODA_DRAWENTIRE) || dis.itemID < 0) return;
    plat::DC& dc = *dis.hDC;
    const plat::Rect& r = dis.rcItem;
    // The item is composed off screen and copied in one step, so no half-drawn bars show. Bar
    // positions here count from the item's corner.
    plat::MemoryDC off(r.Width(), r.Height());
    off.SelectPalette(palette_ ? palette_->GetHandle() : nullptr);
    int first = 0, second = 0;
    std::string shown = ShownPart(GetText(dis.itemID), keyed != 0);
    std::sscanf(shown.c_str(), "%d,%d", &first, &second);
    off.FillSolidRect({0, 0, r.Width(), r.Height()}, backColour);
    if (first != 0) DrawBar(off, bar1Pos, first, 0);
    if (second != 0) DrawBar(off, bar2Pos, second, 1);
    const plat::LogPalette* old = dc.SelectPalette(palette_ ? palette_->GetHandle() : nullptr, false);
    dc.RealizePalette();
    dc.BitBlt(r.left, r.top, r.Width(), r.Height(), off, 0, 0);
    dc.SelectPalette(old, false);
    dc.SelectFont(plat::GetStockFont(plat::StockFont::AnsiFixed));
    dc.SetTextColor(textColour);
    dc.SetBkMode(plat::TRANSPARENT);
    int32_t beginWidth = pics_[0].GetWidth();
    // Text goes on after the copy, which would cover it, and so needs the item's origin added. A
    // zero count has no bar but still gets its label.
    dc.TextOut(r.left + bar1Pos.x + beginWidth, r.top + bar1Pos.y + 1, "+" + std::to_string(first));
    dc.TextOut(r.left + bar2Pos.x + beginWidth, r.top + bar2Pos.y + 1, "-" + std::to_string(second));
}

const plat::Brush* CDIBListBarCtrl::CtlColor(plat::DC&, uint32_t) {
    brush_ = plat::Brush::SolidBrush(backColour);
    return &brush_;
}

} // namespace vesk
