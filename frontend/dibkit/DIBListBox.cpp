/*
 * Fills list and combo boxes with one empty string per frame of a strip, so that the item index
 * alone selects the frame to paint. SetImages loads and maps both strips and takes the item size
 * from the normal one; DrawItem later picks a strip from the item's state and hands it to
 * DrawStripFrame. That function changes the strip's current frame, so a strip carries state from
 * one draw to the next.
 */
#include "frontend/dibkit/DIBListBox.h"

namespace vesk {

void DrawStripFrame(plat::DC& dc, const CDIBPalette* palette, CDIBSequence& strip, int frame, plat::Point at) {
    // Frames beyond the strip draw nothing.
    if (frame < 0 || frame >= strip.FramesInPicture()) return;
    // DrawFrame takes no frame number, so the frame must be made current first.
    strip.SetFrame(frame);
    const plat::LogPalette* old = dc.SelectPalette(palette ? palette->GetHandle() : nullptr, false);
    dc.RealizePalette();
    strip.DrawFrame(dc, at.x, at.y);
    // Puts back the caller's palette, as the DC is borrowed.
    dc.SelectPalette(old, false);
}

namespace {
bool LoadStrips(CDIBSequence& normal, CDIBSequence& selected, std::string_view n, std::string_view s, int32_t frameWidth,
                const CDIBPalette* palette) {
    normal.LoadNamedResource(n);
    selected.LoadNamedResource(s);
    for (CDIBSequence* q : {&normal, &selected}) {
        q->frameWidth = frameWidth;
        q->frameHeight = q->GetHeight();
        q->frameDelay = 0;
        if (palette) q->MapToPalette(palette);
    }
    // Success hangs on the normal strip alone. A zero width is refused because it gives no frames.
    return frameWidth > 0 && !normal.IsPlaceholder();
}
} // namespace

bool CDIBListBox::SetImages(std::string_view normal, std::string_view selected, int32_t frameWidth) {
    // Without a usable strip the box gets no new items, yet the result is still true.
    if (!LoadStrips(normal_, selected_, normal, selected, frameWidth, palette_)) return true;
    SetItemHeight(0, normal_.GetHeight());
    SetColumnWidth(frameWidth);
    int frames = normal_.FramesInPicture();
    for (int i = 0; i < frames; ++i) AddString("");
    SetCurSel(0);
    return true;
}

void CDIBListBox::DrawItem(plat::DrawItemStruct& dis) {
    if (!(dis.itemAction & (plat::ODA_DRAWENTIRE | plat::ODA_SELECT)) || dis.itemID < 0) return;
    CDIBSequence& strip = (dis.itemState & plat::ODS_SELECTED) ? selected_ : normal_;
    DrawStripFrame(*dis.hDC, palette_, strip, dis.itemID, dis.rcItem.TopLeft());
}

const plat::Brush* CDIBListBox::CtlColor(plat::DC&, uint32_t) { return plat::GetStockBrush(plat::StockBrush::Black); }

bool CDIBComboBox::SetImages(std::string_view normal, std::string_view selected, int32_t frameWidth) {
    if (!LoadStrips(normal_, selected_, normal, selected, frameWidth, palette_)) return true;
    // Index -1 is the closed box's selection field, 0 the items of the open list.
    SetItemHeight(-1, normal_.GetHeight());
    SetItemHeight(0, normal_.GetHeight());
    int frames = normal_.FramesInPicture();
    for (int i = 0; i < frames; ++i) AddString("");
    return true;
}

void CDIBComboBox::DrawItem(plat::DrawItemStruct& dis) {
    // With no item chosen the field shows frame 0.
    int frame = dis.itemID < 0 ? 0 : dis.itemID;
    bool sel;
    if (dis.itemAction & plat::ODA_DRAWENTIRE) sel = (dis.itemState & plat::ODS_FOCUS) != 0;
    else if (dis.itemAction & plat::ODA_SELECT) sel = (dis.itemState & plat::ODS_SELECTED) != 0;
    else sel = true;
    // Items of the open list show the selected strip for the highlighted one.
    if ((dis.itemAction & plat::ODA_DRAWENTIRE) && !(dis.itemState & plat::ODS_COMBOBOXEDIT) &&
        (dis.itemState & plat::ODS_SELECTED))
        sel = true;
    // Example: an open-list item drawn whole, selected but without focus, starts as normal and is
    // switched to selected above; the closed field in that state stays normal.
    DrawStripFrame(*dis.hDC, palette_, sel ? selected_ : normal_, frame, dis.rcItem.TopLeft());
}

const plat::Brush* CDIBComboBox::CtlColor(plat::DC&, uint32_t) { return plat::GetStockBrush(plat::StockBrush::Black); }

} // namespace vesk
