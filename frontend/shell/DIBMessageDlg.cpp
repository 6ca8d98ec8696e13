/*
 * Shows a modal message box whose type value decides its buttons, icon and sound. OnInitDialog
 * hides all seven buttons, shows those of the type and starts the icon with its scheme sound.
 * Clicks, Enter and Esc are turned into a result that goes through Finish, which silences the box
 * before ending it. The text is drawn with the background at each paint, after FitWords has broken
 * up words too wide for the text area.
 */
#include "frontend/shell/DIBMessageDlg.h"

#include "platform/windows/Desktop.h"

namespace vesk {
namespace {
// Read when a box is built, when it opens and when it finishes, so the host must set it to null
// before destroying the object it points to.
MessageBoxSounds* g_sounds = nullptr;

std::unique_ptr<CDIBButtonSound> MakeSounds() { return g_sounds ? g_sounds->MakeButtonSounds() : nullptr; }
} // namespace

void SetMessageBoxSounds(MessageBoxSounds* sounds) { g_sounds = sounds; }

// The buttons receive a raw pointer to sounds_, which is declared before them in the class: it is
// therefore built first and destroyed after them. Without installed sounds that pointer is null.
CDIBMessageDlg::CDIBMessageDlg(plat::Window* parent, std::string_view text, uint32_t type, uint32_t)
    : CDIBDialog(kTemplate, parent),
      icon_(&theDIBPalette),
      sounds_(MakeSounds()),
      ok_(&theDIBPalette, sounds_.get()),
      cancel_(&theDIBPalette, sounds_.get()),
      yes_(&theDIBPalette, sounds_.get()),
      no_(&theDIBPalette, sounds_.get()),
      abort_(&theDIBPalette, sounds_.get()),
      retry_(&theDIBPalette, sounds_.get()),
      ignore_(&theDIBPalette, sounds_.get()),
      text_(text),
      type_(type) {}

CDIBMessageDlg::~CDIBMessageDlg() {
    // The icon's worker ends before anything it looks at goes.
    icon_.Stop();
    // The window has to go here, while the controls attached to it still exist; the members are
    // destroyed only after this body.
    if (IsWindow()) DestroyWindow();
}

// The table is indexed by the type's low four bits. MB_YESNO is 4, so OK gives IDYES here and
// CancelResult gives IDNO; values from 6 to 15 have no entry and give 0 in both.
int CDIBMessageDlg::OkResult(uint32_t type) {
    static const int r[6] = {plat::IDOK, plat::IDOK, plat::IDRETRY, plat::IDYES, plat::IDYES, plat::IDRETRY};
    uint32_t t = type & plat::MB_TYPEMASK;
    return t < 6 ? r[t] : 0;
}

int CDIBMessageDlg::CancelResult(uint32_t type) {
    static const int r[6] = {plat::IDOK, plat::IDCANCEL, plat::IDABORT, plat::IDCANCEL, plat::IDNO, plat::IDCANCEL};
    uint32_t t = type & plat::MB_TYPEMASK;
    return t < 6 ? r[t] : 0;
}

std::string_view CDIBMessageDlg::IconStrip(uint32_t type) {
    switch (type & plat::MB_ICONMASK) {
    case plat::MB_ICONSTOP: return "MESSTOPA";
    case plat::MB_ICONQUESTION: return "MESQUESTIONA";
    case plat::MB_ICONEXCLAMATION: return "MESEXCLAMATIONA";
    case plat::MB_ICONASTERISK: return "MESINFORMATIONA";
    default: return {};
    }
}

std::string_view CDIBMessageDlg::SchemeEvent(uint32_t type) {
    switch (type & plat::MB_ICONMASK) {
    case plat::MB_ICONSTOP: return "AppGPFault";
    case plat::MB_ICONQUESTION: return "SystemQuestion";
    case plat::MB_ICONEXCLAMATION: return "SystemExclamation";
    case plat::MB_ICONASTERISK: return "SystemAsterisk";
    default: return {};
    }
}

void CDIBMessageDlg::DoDataExchange() {
    icon_.SubclassDlgItem(kIcon, this);
    ok_.SubclassDlgItem(plat::IDOK, this);
    cancel_.SubclassDlgItem(plat::IDCANCEL, this);
    yes_.SubclassDlgItem(kYes, this);
    no_.SubclassDlgItem(kNo, this);
    abort_.SubclassDlgItem(kAbort, this);
    retry_.SubclassDlgItem(kRetry, this);
    ignore_.SubclassDlgItem(kIgnore, this);
}

bool CDIBMessageDlg::OnInitDialog() {
    CDIBDialog::OnInitDialog();
    // Without a usable layout the buttons, the icon and the sound are left untouched.
    if (!LayoutOk()) return true;
    CDIBButton* all[7] = {&ok_, &cancel_, &yes_, &no_, &abort_, &retry_, &ignore_};
    for (CDIBButton* b : all) b->ShowWindow(plat::SW_HIDE);
    std::vector<CDIBButton*> shown;
    switch (type_ & plat::MB_TYPEMASK) {
    case plat::MB_OK: shown = {&ok_}; break;
    case plat::MB_OKCANCEL: shown = {&cancel_, &ok_}; break;
    case plat::MB_ABORTRETRYIGNORE: shown = {&abort_, &retry_, &ignore_}; break;
    case plat::MB_YESNOCANCEL: shown = {&yes_, &no_, &cancel_}; break;
    case plat::MB_YESNO: shown = {&yes_, &no_}; break;
    case plat::MB_RETRYCANCEL: shown = {&retry_, &cancel_}; break;
    default:
        // A type that names no buttons still gets OK, or nothing could close it.
        shown = {&ok_};
        break;
    }
    for (CDIBButton* b : shown) b->ShowWindow(plat::SW_SHOW);
    std::string_view strip = IconStrip(type_);
    if (!strip.empty()) {
        icon_.Load(strip, 101, 100);
        icon_.Play(true, -1, -1);
        // IconStrip and SchemeEvent cover the same four icons, so a strip that is not empty
        // guarantees an event name for the key. MB_ICONSTOP, for instance, puts AppGPFault between
        // .Default and .Current.
        std::string key = "AppEvents\\Schemes\\Apps\\.Default\\" + std::string(SchemeEvent(type_)) + "\\.Current";
        if (g_sounds) {
            g_sounds->PlaySchemeSound(key);
            schemeSound_ = true;
        }
    } else {
        icon_.ShowWindow(plat::SW_HIDE);
    }
    CenterWindow(GetParentWindow());
    return true;
}

// Every way of closing that this class handles ends here, so the sound and the icon's worker have
// stopped before the dialog ends.
void CDIBMessageDlg::Finish(int result) {
    if (g_sounds) g_sounds->StopInterfaceSound();
    schemeSound_ = false;
    icon_.Stop();
    EndDialog(result);
}

void CDIBMessageDlg::OnOK() {
    // A type that names no buttons shows OK, which ends the box as IDOK.
    int r = OkResult(type_);
    Finish(r ? r : plat::IDOK);
}

void CDIBMessageDlg::OnCancel() {
    int r = CancelResult(type_);
    // A type outside the table gives 0 and the box stays open; OnOK can still end it, because it
    // replaces 0 by IDOK.
    if (r) Finish(r);
}

bool CDIBMessageDlg::OnCommand(plat::WPARAM wp, plat::LPARAM lp) {
    if (plat::HiWord(wp) != plat::BN_CLICKED) return CDIBDialog::OnCommand(wp, lp);
    // These five control numbers differ from the result codes, hence the mapping. Other buttons,
    // OK and Cancel among them, are left to the base class.
    switch (plat::LoWord(wp)) {
    case kAbort: Finish(plat::IDABORT); return true;
    case kRetry: Finish(plat::IDRETRY); return true;
    case kIgnore: Finish(plat::IDIGNORE); return true;
    case kYes: Finish(plat::IDYES); return true;
    case kNo: Finish(plat::IDNO); return true;
    default: return CDIBDialog::OnCommand(wp, lp);
    }
}

void CDIBMessageDlg::OnPaint() {
    plat::PaintDC dc(this);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    dc.RealizePalette();
    PaintBackground(dc);
    dc.SelectPalette(old);
}

// With room for 8 characters of a fixed font, "/usr/share/doc" first fits as "/usr/sha" and is cut
// after its last slash to "/usr/". Then "share/do" is cut to "share/", and "doc" remains, giving
// three lines.
std::string CDIBMessageDlg::FitWords(std::string_view text, const plat::Font& font, int32_t width) {
    std::string out;
    out.reserve(text.size() + 16);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '\r') ++end;
        std::string_view word = text.substr(start, end - start);
        // Each pass removes at least one character, so the loop ends even if a single character is
        // wider than the line. A width of zero or less turns the breaking off.
        while (width > 0 && word.size() > 1 && font.TextWidth(word) > width) {
            // The longest start that fits (one character at least) ...
            size_t fits = 1;
            while (fits < word.size() && font.TextWidth(word.substr(0, fits + 1)) <= width) ++fits;
            // ... ended after its last '/' when it has one.
            const size_t slash = word.substr(0, fits).rfind('/');
            // A slash at position 0 doesn't count, since cutting there would leave a line holding
            // nothing but the slash.
            if (slash != std::string_view::npos && slash > 0) fits = slash + 1;
            out.append(word.substr(0, fits));
            out += '\n';
            word.remove_prefix(fits);
        }
        out.append(word);
        if (end >= text.size()) break;
        // The separator is copied as it was, so the text's own spaces and line breaks survive.
        out += text[end];
        start = end + 1;
    }
    return out;
}

void CDIBMessageDlg::PaintBackground(plat::DC& dc) {
    CDIBDialog::PaintBackground(dc);
    plat::Window* area = GetDlgItem(kTextArea);
    if (!area) return;
    plat::ClientDC tdc(area);
    // Only over the part of the background being painted now.
    tdc.IntersectClipRect(area->ScreenToClient(ClientToScreen(PaintClip())));
    // This must be the font given to FitWords below, or the lines broken there would not match the
    // width they are drawn in.
    tdc.SelectFont(plat::GetStockFont(plat::StockFont::AnsiFixed));
    tdc.SetTextColor(plat::Rgb(0, 255, 0));
    tdc.SetBkMode(plat::TRANSPARENT);
    plat::Rect client = area->GetClientRect();
    plat::Rect measure{0, 0, client.Width(), 0};
    const std::string shown = FitWords(text_, *plat::GetStockFont(plat::StockFont::AnsiFixed), client.Width());
    // DT_CALCRECT only measures: h is the height of the wrapped text, and nothing is drawn yet.
    int32_t h = tdc.DrawText(shown, measure, plat::DT_CALCRECT | plat::DT_WORDBREAK);
    // Centres the block vertically: an area 100 high with 40 of text starts at 30. Text taller
    // than the area gets a negative top and loses lines at both ends.
    plat::Rect r{0, (client.Height() - h) / 2, client.right, client.bottom};
    tdc.DrawText(shown, r, plat::DT_WORDBREAK | plat::DT_CENTER);
}

} // namespace vesk
