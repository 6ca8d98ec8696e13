/*
 * Shows one tip at a time from a file and remembers between runs how far the reader got. The
 * constructor picks the starting offset and reads a tip, the Next button reads on from wherever
 * the open file stands, and the destructor stores that position. While the dialog lives, the
 * file's own position is the only record of progress. A null file_ means the tips could not be
 * opened: a message replaces the tip and the button is disabled.
 */
#include "frontend/shell/TipOfDayDlg.h"

#include "frontend/dibkit/DIB.h"
#include "frontend/shell/DIBMessageDlg.h"
#include "frontend/shell/TipsFile.h"
#include "platform/base/ProgramPath.h"
#include "platform/base/Resources.h"
#include "platform/windows/Button.h"

#include <sys/stat.h>

#include <ctime>

namespace vesk {
namespace {

// The C library's text of a file time, without the trailing line end.
std::string TimeText(const struct stat& st) {
    char buf[64];
    std::tm tm{};
    time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    // strftime returns 0 when the text does not fit and leaves the buffer unspecified, so an empty
    // string is used then. The result is compared with the stored stamp as text: changing this
    // format would make every saved stamp differ and send readers back to the first tip.
    std::string s = std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tm) ? buf : "";
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t')) s.pop_back();
    return s;
}

} // namespace

std::string CTipOfDayDlg::TipsFilePath() { return plat::InProgramDirectory("ZevVesk.tip"); }

CTipOfDayDlg::CTipOfDayDlg(CGamePrefs& prefs, plat::Window* parent, const std::string& tipsFile)
    : plat::Dialog(kTemplate, parent), prefs_(prefs), parentWnd_(parent) {
    m_bStartup = prefs_.tipStartUp;
    int32_t pos = prefs_.tipFilePos;
    // Binary mode keeps file positions as plain byte offsets, which can be saved and sought again
    // in another run.
    file_ = std::fopen(tipsFile.c_str(), "rb");
    if (!file_) {
        tip_ = plat::LoadString(kNoFile);
        return;
    }
    struct stat st {};
    std::string stamp = ::fstat(fileno(file_), &st) == 0 ? TimeText(st) : std::string();
    if (stamp != prefs_.tipTimeStamp) {
        // The file has changed: from its first tip again.
        prefs_.SetTipTimeStamp(stamp);
        pos = 0;
    }
    if (pos < 0 || std::fseek(file_, pos, SEEK_SET) != 0) {
        Trouble();
        // A stored position that cannot be reached: from the first tip, which
        // the dialog shows rather than an empty one.
        if (std::fseek(file_, 0, SEEK_SET) != 0) return;
    }
    ReadNextTip();
}

CTipOfDayDlg::~CTipOfDayDlg() {
    if (file_) {
        prefs_.tipStartUp = m_bStartup;
        long at = std::ftell(file_);
        // ftell gives -1 on failure, and an offset above INT32_MAX does not fit the field; both
        // are stored as 0, the first tip. The position is saved however the dialog was closed, but
        // m_bStartup changes only in OnOK, so cancelling writes the old choice back.
        prefs_.tipFilePos = at >= 0 && at <= INT32_MAX ? int32_t(at) : 0;
        prefs_.Save();
        std::fclose(file_);
    }
}

void CTipOfDayDlg::Trouble() {
    // The constructor can get here before the dialog has a window, and the box then needs the
    // parent instead.
    CDIBMessageDlg box(IsWindow() ? this : parentWnd_, plat::LoadString(kTrouble), plat::MB_OK);
    box.DoModal();
}

void CTipOfDayDlg::ReadNextTip() {
    if (!file_) return;
    // The qualifier is needed: inside the class the plain name would find this method, not the
    // free function that reads the file.
    switch (vesk::ReadNextTip(file_, &tip_)) {
    case TipRead::Tip: break;
    case TipRead::NoTips: tip_ = plat::LoadString(kNoTips); break;
    case TipRead::Trouble: Trouble(); break;
    }
}

bool CTipOfDayDlg::OnInitDialog() {
    plat::Dialog::OnInitDialog();
    if (!file_)
        if (plat::Window* next = GetDlgItem(kNextTip)) next->EnableWindow(false);
    return true;
}

void CTipOfDayDlg::DoDataExchange() {
    if (auto* b = dynamic_cast<plat::Button*>(GetDlgItem(kStartUp))) b->SetCheck(m_bStartup ? 1 : 0);
    if (plat::Window* t = GetDlgItem(kTipText)) t->SetWindowText(tip_);
}

bool CTipOfDayDlg::OnCommand(plat::WPARAM wp, plat::LPARAM lp) {
    if (plat::LoWord(wp) == kNextTip && plat::HiWord(wp) == plat::BN_CLICKED) {
        ReadNextTip();
        // Only the text is refreshed. DoDataExchange would also reset the check box to m_bStartup
        // and lose a tick that OnOK has not read yet.
        if (plat::Window* t = GetDlgItem(kTipText)) t->SetWindowText(tip_);
        return true;
    }
    return plat::Dialog::OnCommand(wp, lp);
}

void CTipOfDayDlg::OnOK() {
    if (auto* b = dynamic_cast<plat::Button*>(GetDlgItem(kStartUp))) m_bStartup = b->GetCheck() ? 1 : 0;
    prefs_.tipStartUp = m_bStartup;
    // Saved here too because the destructor skips saving when there is no tips file.
    prefs_.Save();
    EndDialog(plat::IDOK);
}

const plat::Brush* CTipOfDayDlg::OnCtlColor(plat::DC& dc, plat::Window* ctrl, uint32_t msg) {
    // The tip text gets a white ground to blend with the white panel that OnPaint fills.
    if (ctrl && ctrl->GetDlgCtrlID() == kTipText) {
        dc.SetTextColor(plat::Rgb(0, 0, 0));
        dc.SetBkColor(plat::Rgb(255, 255, 255));
        return plat::GetStockBrush(plat::StockBrush::White);
    }
    return plat::Dialog::OnCtlColor(dc, ctrl, msg);
}

void CTipOfDayDlg::OnPaint() {
    plat::PaintDC dc(this);
    plat::Window* frame = GetDlgItem(kFrame);
    if (!frame) return;
    plat::Rect r = frame->GetRectInParent();
    dc.FillSolidRect(r, plat::Rgb(255, 255, 255));
    CDIB bulb;
    // These stay 0 when the bitmap is missing, so the heading then starts at the frame's left
    // edge.
    int32_t bw = 0, bh = 0;
    if (bulb.LoadResource(kBulbBitmap)) {
        bw = bulb.GetWidth();
        bh = bulb.GetHeight();
        // Drawn in its own colours: this is a plain dialog, not a bitmap screen.
        int32_t w = std::min(bw, r.Width());
        // Source and target have the same size, so a bulb wider than the frame is cut off, not
        // shrunk.
        dc.StretchDib(r.left, r.top, w, bh, 0, 0, w, bh, bulb.View(true), plat::DIB_RGB_COLORS);
    }
    if (!headingFont_) headingFont_ = plat::CreateFont("Times New Roman", 22, true);
    dc.SelectFont(headingFont_.get());
    dc.SetBkMode(plat::TRANSPARENT);
    dc.SetTextColor(plat::Rgb(0, 0, 0));
    // A bulb 40 wide and 50 high beside a font 26 high gives a band that starts 40 in and is 50
    // high; without the bulb it starts at 0 and is 26 high.
    plat::Rect band{r.left + bw, r.top, r.right, r.top + std::max(bh, headingFont_->Height())};
    dc.DrawText(plat::LoadString(kHeading), band, plat::DT_LEFT | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
}

} // namespace vesk
