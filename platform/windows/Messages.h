// Message numbers, styles, notification codes and the other constants of the
// window layer.  Values are those of the window system the front end was
// written for, so that code written against it reads the same here.
#pragma once

#include <cstdint>

namespace plat {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// ---- Messages -------------------------------------------------------------
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;          // lParam: client origin in parent (screen) coordinates
constexpr uint32_t WM_SIZE = 0x0005;          // lParam: client width, height
constexpr uint32_t WM_ACTIVATE = 0x0006;      // wParam: WA_*
constexpr uint32_t WM_SETFOCUS = 0x0007;      // wParam: id of the window that lost the focus
constexpr uint32_t WM_KILLFOCUS = 0x0008;     // wParam: id of the window that gets the focus
constexpr uint32_t WM_ENABLE = 0x000A;
constexpr uint32_t WM_SETTEXT = 0x000C;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;    // wParam: DC*; nonzero result: erased
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
constexpr uint32_t WM_SETCURSOR = 0x0020;     // lParam low word: hit-test code
constexpr uint32_t WM_DRAWITEM = 0x002B;      // lParam: DrawItemStruct*
constexpr uint32_t WM_MEASUREITEM = 0x002C;
constexpr uint32_t WM_SETFONT = 0x0030;       // wParam: const Font*
constexpr uint32_t WM_GETFONT = 0x0031;
constexpr uint32_t WM_NOTIFY = 0x004E;        // wParam: control id; lParam: NotifyHeader*
constexpr uint32_t WM_NCDESTROY = 0x0082;
constexpr uint32_t WM_NCHITTEST = 0x0084;     // lParam: screen point
constexpr uint32_t WM_GETDLGCODE = 0x0087;    // lParam: Msg* or 0
constexpr uint32_t WM_KEYDOWN = 0x0100;       // wParam: virtual key; lParam bit 30: was down
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;          // wParam: character (cp1252)
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_INITDIALOG = 0x0110;
constexpr uint32_t WM_COMMAND = 0x0111;       // wParam: id | code << 16; lParam: control id
constexpr uint32_t WM_TIMER = 0x0113;         // wParam: timer id
constexpr uint32_t WM_CTLCOLORBTN = 0x0135;   // wParam: DC*; lParam: Window*; result: const Brush*
constexpr uint32_t WM_CTLCOLORDLG = 0x0136;
constexpr uint32_t WM_CTLCOLORLISTBOX = 0x0134;
constexpr uint32_t WM_CTLCOLORSTATIC = 0x0138;
constexpr uint32_t WM_CTLCOLOREDIT = 0x0133;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;     // wParam: MK_*; lParam: client point
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;    // wParam high word: signed delta (120 a notch)
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t WM_QUERYNEWPALETTE = 0x030F;
constexpr uint32_t WM_PALETTECHANGED = 0x0311; // wParam: id of the window that realised
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;

// Private messages of the layer (above WM_APP's range the program uses).
constexpr uint32_t WM_PLAT_INVALIDATE = 0xBF00; // posted by other threads: repaint the window

// Edit field messages.
constexpr uint32_t EM_GETSEL = 0x00B0;    // result: start | end << 16
constexpr uint32_t EM_SETSEL = 0x00B1;    // wParam: start, lParam: end (-1: the end of the text)
constexpr uint32_t EM_REPLACESEL = 0x00C2; // lParam: const char*
constexpr uint32_t EM_LIMITTEXT = 0x00C5; // wParam: the most bytes (0: no limit)

// Dialog messages.
constexpr uint32_t DM_GETDEFID = WM_USER + 0;
constexpr uint32_t DM_SETDEFID = WM_USER + 1;
constexpr uint32_t DC_HASDEFID = 0x534B;

// ---- Window styles --------------------------------------------------------
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_DISABLED = 0x08000000u;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000u;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_BORDER = 0x00800000u;
constexpr uint32_t WS_VSCROLL = 0x00200000u;
constexpr uint32_t WS_HSCROLL = 0x00100000u;
constexpr uint32_t WS_GROUP = 0x00020000u;
constexpr uint32_t WS_TABSTOP = 0x00010000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
// A window whose children take part in the dialog manager's Tab and arrow
// moves of the dialog it stands in (property pages).
constexpr uint32_t WS_EX_CONTROLPARENT = 0x00010000u;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200u;  // a sunken edge (edit fields, lists)
constexpr uint32_t WS_EX_TRANSPARENT = 0x00000020u;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008u;
constexpr uint32_t WS_EX_NOACTIVATE = 0x08000000u;  // not activated by clicks

constexpr uint32_t DS_MODALFRAME = 0x80;
constexpr uint32_t DS_SETFONT = 0x40;
constexpr uint32_t DS_CENTER = 0x0800;
constexpr uint32_t DS_CONTROL = 0x0400;  // a dialog inside another (property pages)

constexpr uint32_t BS_PUSHBUTTON = 0x0;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr uint32_t BS_CHECKBOX = 0x2;
constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr uint32_t BS_RADIOBUTTON = 0x4;
constexpr uint32_t BS_GROUPBOX = 0x7;
constexpr uint32_t BS_AUTORADIOBUTTON = 0x9;
constexpr uint32_t BS_OWNERDRAW = 0xB;
constexpr uint32_t BS_TYPEMASK = 0xF;

constexpr uint32_t SS_LEFT = 0x0;
constexpr uint32_t SS_CENTER = 0x1;
constexpr uint32_t SS_RIGHT = 0x2;
constexpr uint32_t SS_BLACKRECT = 0x4;
constexpr uint32_t SS_GRAYRECT = 0x5;
constexpr uint32_t SS_WHITERECT = 0x6;
constexpr uint32_t SS_BLACKFRAME = 0x7;
constexpr uint32_t SS_GRAYFRAME = 0x8;
constexpr uint32_t SS_WHITEFRAME = 0x9;
constexpr uint32_t SS_SIMPLE = 0xB;
constexpr uint32_t SS_OWNERDRAW = 0xD;
constexpr uint32_t SS_TYPEMASK = 0x1F;
constexpr uint32_t SS_ETCHEDFRAME = 0x12;
constexpr uint32_t SS_NOTIFY = 0x100;
constexpr uint32_t SS_CENTERIMAGE = 0x200;  // text centred vertically
constexpr uint32_t SS_NOPREFIX = 0x80;      // "&" is shown, not taken as a mnemonic

constexpr uint32_t ES_LEFT = 0x0;
constexpr uint32_t ES_CENTER = 0x1;
constexpr uint32_t ES_RIGHT = 0x2;
constexpr uint32_t ES_MULTILINE = 0x4;
constexpr uint32_t ES_AUTOVSCROLL = 0x40;
constexpr uint32_t ES_AUTOHSCROLL = 0x80;
constexpr uint32_t ES_READONLY = 0x800;
constexpr uint32_t ES_WANTRETURN = 0x1000;
constexpr uint32_t ES_NUMBER = 0x2000;

constexpr uint32_t LBS_NOTIFY = 0x1;
constexpr uint32_t LBS_SORT = 0x2;
constexpr uint32_t LBS_OWNERDRAWFIXED = 0x10;
constexpr uint32_t LBS_HASSTRINGS = 0x40;
constexpr uint32_t LBS_MULTICOLUMN = 0x200;
constexpr uint32_t LBS_WANTKEYBOARDINPUT = 0x400;
constexpr uint32_t LBS_NOINTEGRALHEIGHT = 0x100;

constexpr uint32_t CBS_DROPDOWNLIST = 0x3;
constexpr uint32_t CBS_OWNERDRAWFIXED = 0x10;
constexpr uint32_t CBS_SORT = 0x100;
constexpr uint32_t CBS_HASSTRINGS = 0x200;

// ---- Notifications (high word of WM_COMMAND's wParam) ----------------------
constexpr uint32_t BN_CLICKED = 0;
constexpr uint32_t BN_DOUBLECLICKED = 5;
constexpr uint32_t STN_CLICKED = 0;
constexpr uint32_t LBN_SELCHANGE = 1;
constexpr uint32_t LBN_DBLCLK = 2;
constexpr uint32_t LBN_SETFOCUS = 4;
constexpr uint32_t LBN_KILLFOCUS = 5;
constexpr uint32_t CBN_SELCHANGE = 1;
constexpr uint32_t CBN_DROPDOWN = 7;
constexpr uint32_t CBN_CLOSEUP = 8;
constexpr uint32_t CBN_SELENDOK = 9;
constexpr uint32_t CBN_SELENDCANCEL = 10;
constexpr uint32_t EN_SETFOCUS = 0x100;
constexpr uint32_t EN_KILLFOCUS = 0x200;
constexpr uint32_t EN_CHANGE = 0x300;
constexpr uint32_t EN_MAXTEXT = 0x501;   // typing stopped at the text limit

// WM_NOTIFY codes of the tab control.
constexpr uint32_t TCN_SELCHANGE = uint32_t(-551);
constexpr uint32_t TCN_SELCHANGING = uint32_t(-552);  // a nonzero answer keeps the tab

constexpr uint32_t BST_UNCHECKED = 0x0;
constexpr uint32_t BST_CHECKED = 0x1;
constexpr uint32_t BST_PUSHED = 0x4;
constexpr uint32_t BST_FOCUS = 0x8;

// List and combo results.
constexpr int LB_ERR = -1;
constexpr int CB_ERR = -1;

// ---- Dialog codes, results, message-box types -------------------------------
constexpr uint32_t DLGC_WANTARROWS = 0x1;
constexpr uint32_t DLGC_WANTTAB = 0x2;
constexpr uint32_t DLGC_WANTALLKEYS = 0x4;
constexpr uint32_t DLGC_WANTMESSAGE = 0x4;
constexpr uint32_t DLGC_DEFPUSHBUTTON = 0x10;
constexpr uint32_t DLGC_UNDEFPUSHBUTTON = 0x20;
constexpr uint32_t DLGC_RADIOBUTTON = 0x40;
constexpr uint32_t DLGC_WANTCHARS = 0x80;
constexpr uint32_t DLGC_STATIC = 0x100;
constexpr uint32_t DLGC_BUTTON = 0x2000;
constexpr uint32_t DLGC_HASSETSEL = 0x8;  // an edit field: the dialog selects its text when tabbing in

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_TYPEMASK = 0xF;
constexpr uint32_t MB_ICONSTOP = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t MB_ICONASTERISK = 0x40;
constexpr uint32_t MB_ICONMASK = 0xF0;

// ---- Owner drawing ----------------------------------------------------------
constexpr uint32_t ODT_LISTBOX = 2;
constexpr uint32_t ODT_COMBOBOX = 3;
constexpr uint32_t ODT_BUTTON = 4;
constexpr uint32_t ODT_STATIC = 5;
constexpr uint32_t ODA_DRAWENTIRE = 0x1;
constexpr uint32_t ODA_SELECT = 0x2;
constexpr uint32_t ODA_FOCUS = 0x4;
constexpr uint32_t ODS_SELECTED = 0x1;
constexpr uint32_t ODS_GRAYED = 0x2;
constexpr uint32_t ODS_DISABLED = 0x4;
constexpr uint32_t ODS_CHECKED = 0x8;
constexpr uint32_t ODS_FOCUS = 0x10;
constexpr uint32_t ODS_COMBOBOXEDIT = 0x1000;

// ---- Hit-test codes ---------------------------------------------------------
constexpr int HTERROR = -2;
constexpr int HTTRANSPARENT = -1;
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;

// ---- Mouse key flags --------------------------------------------------------
constexpr uint32_t MK_LBUTTON = 0x1;
constexpr uint32_t MK_RBUTTON = 0x2;
constexpr uint32_t MK_SHIFT = 0x4;
constexpr uint32_t MK_CONTROL = 0x8;

// ---- Activation -------------------------------------------------------------
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t WA_CLICKACTIVE = 2;

// ---- ShowWindow / SetWindowPos ------------------------------------------------
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWNA = 8;
constexpr int SW_SHOW = 5;

constexpr uint32_t SWP_NOSIZE = 0x1;
constexpr uint32_t SWP_NOMOVE = 0x2;
constexpr uint32_t SWP_NOZORDER = 0x4;
constexpr uint32_t SWP_NOREDRAW = 0x8;
constexpr uint32_t SWP_NOACTIVATE = 0x10;
constexpr uint32_t SWP_SHOWWINDOW = 0x40;
constexpr uint32_t SWP_HIDEWINDOW = 0x80;

// RedrawWindow flags.
constexpr uint32_t RDW_INVALIDATE = 0x1;
constexpr uint32_t RDW_ERASE = 0x4;
constexpr uint32_t RDW_UPDATENOW = 0x100;

// ---- Text drawing -----------------------------------------------------------
constexpr uint32_t DT_TOP = 0x0;
constexpr uint32_t DT_LEFT = 0x0;
constexpr uint32_t DT_CENTER = 0x1;
constexpr uint32_t DT_RIGHT = 0x2;
constexpr uint32_t DT_VCENTER = 0x4;
constexpr uint32_t DT_BOTTOM = 0x8;
constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_SINGLELINE = 0x20;
constexpr uint32_t DT_NOCLIP = 0x100;
constexpr uint32_t DT_CALCRECT = 0x400;
constexpr uint32_t DT_NOPREFIX = 0x800;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// ---- System metrics and device capabilities -----------------------------------
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int RASTERCAPS = 38;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int RC_PALETTE = 0x0100;

// Palette entry flags and system palette use.
constexpr uint8_t PC_RESERVED = 0x01;
constexpr uint8_t PC_EXPLICIT = 0x02;
constexpr uint8_t PC_NOCOLLAPSE = 0x04;
constexpr int SYSPAL_STATIC = 1;
constexpr int SYSPAL_NOSTATIC = 2;

// Image colour use of the image drawing calls.
constexpr int DIB_RGB_COLORS = 0;
constexpr int DIB_PAL_COLORS = 1;

} // namespace plat
