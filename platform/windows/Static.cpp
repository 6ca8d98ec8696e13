/*
 * Paints a static control and reports clicks on it to its parent. The type bits of the style
 * choose between a plain shape, drawing by the parent, and text; only the text path uses the font
 * and the parent's colours.
 */
#include "platform/windows/Static.h"

namespace plat {

// Without SS_NOTIFY the control is transparent to the mouse, so clicks go to what lies beneath it.
int Static::OnNcHitTest(Point) { return (GetStyle() & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT; }

void Static::OnLButtonDown(uint32_t, Point) {
    if ((GetStyle() & SS_NOTIFY) && GetParent())
        GetParent()->SendMessage(WM_COMMAND, MakeWParam(GetDlgCtrlID(), STN_CLICKED), LPARAM(GetSafeHwnd()));
}

void Static::OnPaint() {
    PaintDC dc(this);
    Rect r = GetClientRect();
    uint32_t type = GetStyle() & SS_TYPEMASK;
    switch (type) {
    case SS_BLACKRECT: dc.FillSolidRect(r, Rgb(0, 0, 0)); return;
    case SS_GRAYRECT: dc.FillSolidRect(r, GetSysColor(SysColor::ButtonShadow)); return;
    case SS_WHITERECT: dc.FillSolidRect(r, Rgb(255, 255, 255)); return;
    case SS_BLACKFRAME: dc.FrameRect(r, Rgb(0, 0, 0)); return;
    case SS_GRAYFRAME: dc.FrameRect(r, GetSysColor(SysColor::ButtonShadow)); return;
    case SS_WHITEFRAME: dc.FrameRect(r, Rgb(255, 255, 255)); return;
    case SS_ETCHEDFRAME:
        // Two nested outlines with their colours swapped give the look of a groove.
        dc.Draw3dRect(r, GetSysColor(SysColor::ButtonShadow), GetSysColor(SysColor::ButtonHighlight));
        dc.Draw3dRect(r.Inflate(-1, -1), GetSysColor(SysColor::ButtonHighlight), GetSysColor(SysColor::ButtonShadow));
        return;
    case SS_OWNERDRAW: {
        DrawItemStruct dis;
        dis.CtlType = ODT_STATIC;
        dis.CtlID = GetDlgCtrlID();
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hwndItem = this;
        dis.hDC = &dc;
        dis.rcItem = r;
        if (Window* p = GetParent()) p->SendMessage(WM_DRAWITEM, GetDlgCtrlID(), LPARAM(&dis));
        return;
    }
    default: break;
    }
    dc.SelectFont(GetFont());
    const Brush* bg = nullptr;
    // The parent may set up the DC here and return a background brush; with none, the background
    // is left unpainted. Grey for a disabled control is set afterwards, so it overrides the
    // parent's text colour.
    if (Window* p = GetParent())
        bg = reinterpret_cast<const Brush*>(p->SendMessage(WM_CTLCOLORSTATIC, WPARAM(&dc), LPARAM(this)));
    if (bg) dc.FillRect(r, bg);
    if (!IsWindowEnabled()) dc.SetTextColor(GetSysColor(SysColor::GrayText));
    dc.SetBkMode(TRANSPARENT);
    uint32_t fmt = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    fmt |= type == SS_SIMPLE ? DT_SINGLELINE : DT_WORDBREAK;
    // DT_VCENTER works only on a single line, so word breaking is dropped: DT_CENTER with
    // DT_WORDBREAK becomes DT_CENTER with DT_SINGLELINE and DT_VCENTER.
    if (GetStyle() & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    if (GetStyle() & SS_NOPREFIX) fmt |= DT_NOPREFIX;
    dc.DrawText(GetWindowText(), r, fmt);
}

} // namespace plat
