/*
 * Sizes and fills a dialog from the layout resource that carries its template number. OnInitDialog
 * reads the whole layout, includes followed, into a sorted table, then applies the records to the
 * live window and its controls, and last centres the window. A failure in reading or applying
 * clears layoutOk_ and ends the dialog. Create checks that flag afterwards, and OnMove drags the
 * parent window along only while it is set.
 */
#include "frontend/dibkit/DIBDialog.h"

#include "formats/ByteIo.h"
#include "frontend/dibkit/DIBButton.h"
#include "platform/base/Resources.h"
#include "platform/windows/Desktop.h"

#include <cstdio>

namespace vesk {
namespace {
constexpr int kMaxIncludeDepth = 8;

// Fixed-width hex makes the map's text order the numeric one: kind first, then id. Kind 2 with id
// 1001 gives "000203E9". The uint16_t cast keeps ids above 32767, which are negative here, from
// borrowing from the kind.
std::string KeyOf(int16_t kind, int16_t first) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", uint32_t(kind) * 65536u + uint16_t(first));
    return buf;
}
} // namespace

CDIBDialog::CDIBDialog(uint32_t templateId, plat::Window* parent) : Dialog(templateId, parent), templateId_(templateId) {}

bool CDIBDialog::ReadLayout(LayoutTable& table, uint32_t layoutId) {
    auto data = plat::ModuleResources().Find("DIBDLGRES", layoutId);
    if (!data) return false;
    formats::ByteReader r(*data, "layout");
    bool includesAllowed = true;
    bool result = true;
    try {
        for (;;) {
            uint16_t kind = r.u16();
            if (kind == 0xFFFF) return result;
            if (kind >= 1 && kind <= 3) {
                includesAllowed = false;
                size_t words = kind == 1 ? 2 : kind == 2 ? 4 : 6;
                std::vector<int16_t> rec{int16_t(kind)};
                for (size_t i = 1; i < words; ++i) rec.push_back(r.i16());
                // Includes come first, so a layout's own record replaces an included one of the
                // same kind and id.
                table[KeyOf(int16_t(kind), rec[1])] = rec;
            } else if (kind == 4) {
                uint16_t other = r.u16();
                // The depth counts the includes now open, not their total, so side-by-side
                // includes do not add up, while a layout that includes itself ends here.
                if (!includesAllowed || includeDepth_ >= kMaxIncludeDepth) return false;
                ++includeDepth_;
                result = ReadLayout(table, other);
                --includeDepth_;
                if (!result) return false;
            } else {
                return false;
            }
        }
    } catch (const formats::FormatError&) {
        // A record cut short or no end word.
        return false;
    }
}

bool CDIBDialog::ApplyRecord(const std::vector<int16_t>& rec) {
    switch (rec[0]) {
    case 1: {
        if (!background_.LoadResource(uint16_t(rec[1]))) return false;
        // Key order applies a background record before the buttons, so the palette is filled
        // before they load. A second background keeps the first one's palette and is mapped to it.
        if (!palette_.HasHandle()) {
            palette_.CreateFromDIB(&background_);
            palette_.FixStaticColors();
        }
        background_.MapToPalette(&palette_);
        plat::Window* parent = GetParentWindow();
        plat::Rect at = parent && parent->IsWindow() ? parent->GetWindowRect() : GetWindowRect();
        SetWindowPos(nullptr, at.left, at.top, background_.GetWidth() + 2 * plat::GetSystemMetrics(plat::SM_CXBORDER),
                     background_.GetHeight() + plat::GetSystemMetrics(plat::SM_CYBORDER),
                     plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        return true;
    }
    case 2: {
        auto* button = dynamic_cast<CDIBButtonBase*>(GetDlgItem(uint16_t(rec[1])));
        if (!button || !button->AutoLoad(uint16_t(rec[1]), this)) return false;
        button->SetWindowPos(nullptr, rec[2], rec[3], 0, 0, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        return true;
    }
    case 3: {
        plat::Window* c = GetDlgItem(uint16_t(rec[1]));
        if (!c) return false;
        c->MoveWindow(rec[2], rec[3], rec[4], rec[5]);
        return true;
    }
    default: return false;
    }
}

bool CDIBDialog::OnInitDialog() {
    Dialog::OnInitDialog();
    LayoutTable table;
    includeDepth_ = 0;
    layoutOk_ = ReadLayout(table, templateId_) ? 1 : 0;
    if (layoutOk_) {
        for (const auto& [key, rec] : table) {
            if (!ApplyRecord(rec)) {
                layoutOk_ = 0;
                break;
            }
        }
    }
    if (!layoutOk_) {
        EndDialog(plat::IDCANCEL);
        return true;
    }
    // A background 640 wide on a screen 800 wide gives x = 400 - 320 = 80.
    int32_t x = plat::GetDeviceCaps(plat::HORZRES) / 2 - background_.GetWidth() / 2;
    int32_t y = plat::GetDeviceCaps(plat::VERTRES) / 2 - background_.GetHeight() / 2;
    SetWindowPos(nullptr, x, y, 0, 0, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    return true;
}

bool CDIBDialog::Create(plat::Window* parent) {
    if (!Dialog::Create(parent)) return false;
    // OnInitDialog returns true for a bad layout too, so the flag is what tells failure here.
    if (!layoutOk_) {
        DestroyWindow();
        return false;
    }
    return true;
}

void CDIBDialog::PaintBackground(plat::DC& dc) { background_.Draw(dc, 0, 0); }

const plat::Brush* CDIBDialog::OnCtlColor(plat::DC& dc, plat::Window* ctrl, uint32_t msg) {
    // Tests single style bits, not the button type: owner-drawn (0xB) matches, a plain push button
    // (0) does not.
    if (msg == plat::WM_CTLCOLORBTN && ctrl && (ctrl->GetStyle() & (0x1 | 0x2 | 0x8)))
        return plat::GetStockBrush(plat::StockBrush::Hollow);
    return Dialog::OnCtlColor(dc, ctrl, msg);
}

void CDIBDialog::OnMove(plat::Point) {
    plat::Window* parent = GetParentWindow();
    if (!layoutOk_ || !parent || !parent->IsWindow()) return;
    plat::Rect me = GetWindowRect();
    parent->SetWindowPos(nullptr, me.left, me.top, 0, 0, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

} // namespace vesk
