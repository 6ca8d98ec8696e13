/*
 * Draws filled shapes, lines, text and pictures into a 32-bit surface, and supplies the shared
 * stock and system-colour brushes. Callers pass logical coordinates; each drawing call adds the
 * origin to get surface pixels and limits the result to the clip rectangle. That rectangle is cut
 * to the surface's bounds on construction and afterwards only narrowed, which is what lets the
 * picture loops write through raw row pointers. DrawText splits and measures text, then hands each
 * finished line to TextOut, so font, colours and background mode apply to both alike.
 */
#include "platform/windows/DeviceContext.h"

#include "platform/windows/Desktop.h"

#include <array>
#include <cstdlib>
#include <vector>

namespace plat {

// The brushes are function-local statics, so the returned pointers stay valid and are shared by
// all callers. They are not to be deleted.
const Brush* GetStockBrush(StockBrush which) {
    static const Brush black = Brush::SolidBrush(Rgb(0, 0, 0));
    static const Brush white = Brush::SolidBrush(Rgb(255, 255, 255));
    static const Brush gray = Brush::SolidBrush(Rgb(128, 128, 128));
    static const Brush ltgray = Brush::SolidBrush(Rgb(192, 192, 192));
    static const Brush dkgray = Brush::SolidBrush(Rgb(64, 64, 64));
    static const Brush hollow{Brush::Kind::Hollow, 0};
    switch (which) {
    case StockBrush::Black: return &black;
    case StockBrush::White: return &white;
    case StockBrush::Gray: return &gray;
    case StockBrush::LtGray: return &ltgray;
    case StockBrush::DkGray: return &dkgray;
    case StockBrush::Hollow: return &hollow;
    }
    return &black;
}

ColorRef GetSysColor(SysColor which) {
    switch (which) {
    case SysColor::ButtonFace: return Rgb(192, 192, 192);
    case SysColor::ButtonHighlight: return Rgb(255, 255, 255);
    case SysColor::ButtonShadow: return Rgb(128, 128, 128);
    case SysColor::ButtonText: return Rgb(0, 0, 0);
    case SysColor::Window: return Rgb(255, 255, 255);
    case SysColor::WindowText: return Rgb(0, 0, 0);
    case SysColor::Highlight: return Rgb(0, 0, 128);
    case SysColor::HighlightText: return Rgb(255, 255, 255);
    case SysColor::GrayText: return Rgb(128, 128, 128);
    case SysColor::Desktop: return Rgb(0, 64, 64);
    }
    return 0;
}

const Brush* GetSysColorBrush(SysColor which) {
    // Built once, on the first call, and indexed by the enumerator's position. The size 10 must
    // match the number of SysColor values, so a new colour needs a larger array as well as its
    // case in GetSysColor.
    static std::array<Brush, 10> brushes = [] {
        std::array<Brush, 10> b{};
        for (int i = 0; i < 10; ++i) b[size_t(i)] = Brush::SolidBrush(GetSysColor(SysColor(i)));
        return b;
    }();
    return &brushes[size_t(which)];
}

// Without a surface the clip is empty. With one it never reaches past the surface's bounds, and
// the row loops below rely on that instead of checking bounds for each pixel.
DC::DC(Surface* surface, Point origin, const Rect& clip)
    : surface_(surface), origin_(origin), clip_(surface ? clip.Intersect(surface->bounds()) : Rect{}) {}

// Takes a logical rectangle, while clip_ is kept in surface pixels. The clip can only shrink here;
// DrawText gets the wider one back by saving and restoring it.
void DC::IntersectClipRect(const Rect& r) { clip_ = clip_.Intersect(r.Offset(origin_.x, origin_.y)); }

// Only the pointer is kept, so the font must outlive its selection. The previous one, null if none
// was selected, is returned so that the caller can put it back.
const Font* DC::SelectFont(const Font* f) {
    const Font* old = font_;
    font_ = f;
    return old;
}

const LogPalette* DC::SelectPalette(const LogPalette* p, bool) {
    const LogPalette* old = palette_;
    palette_ = p;
    return old;
}

uint32_t DC::RealizePalette() {
    if (!palette_ || !Desktop::Exists()) return 0;
    return Desktop::Get().systemPalette().Realize(*palette_);
}

void DC::FillRect(const Rect& r, const Brush* brush) {
    // A null or hollow brush paints nothing and leaves the pixels as they are.
    if (!brush || brush->kind == Brush::Kind::Hollow || !surface_) return;
    surface_->Fill(r.Offset(origin_.x, origin_.y).Intersect(clip_), ArgbOf(brush->colour));
}

void DC::FillSolidRect(const Rect& r, ColorRef c) {
    if (surface_) surface_->Fill(r.Offset(origin_.x, origin_.y).Intersect(clip_), ArgbOf(c));
}

void DC::FrameRect(const Rect& r, ColorRef c) { Draw3dRect(r, c, c); }

void DC::Draw3dRect(const Rect& r, ColorRef tl, ColorRef br) {
    if (r.IsEmpty()) return;
    // The top and left edges stop one pixel short, so the top-right and bottom-left corners belong
    // to the second colour. For 0, 0, 10, 5 the top edge covers x 0 to 8, and the right edge takes
    // x 9 for all five rows.
    FillSolidRect({r.left, r.top, r.right - 1, r.top + 1}, tl);
    FillSolidRect({r.left, r.top, r.left + 1, r.bottom - 1}, tl);
    FillSolidRect({r.right - 1, r.top, r.right, r.bottom}, br);
    FillSolidRect({r.left, r.bottom - 1, r.right, r.bottom}, br);
}

void DC::Plot(int32_t lx, int32_t ly, uint32_t argb) {
    Point p{lx + origin_.x, ly + origin_.y};
    if (surface_ && clip_.Contains(p)) surface_->set(p.x, p.y, argb);
}

void DC::LineTo(int32_t x, int32_t y) {
    // Bresenham from the current position, leaving out the end point.
    int32_t x0 = pos_.x, y0 = pos_.y;
    int32_t dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
    int32_t dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
    int32_t err = dx + dy;
    uint32_t argb = ArgbOf(penColour_);
    while (!(x0 == x && y0 == y)) {
        Plot(x0, y0, argb);
        // Both tests use this one value, taken before err changes, so a step may go diagonally.
        // From 0, 0 to 3, 1 err starts at 2 and the pixels are 0, 0, then 1, 0, then 2, 1.
        int32_t e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
    // The next LineTo starts by drawing this point, so joined lines plot each joint once.
    pos_ = {x, y};
}

void DC::SetPixel(int32_t x, int32_t y, ColorRef c) { Plot(x, y, ArgbOf(c)); }

ColorRef DC::GetPixel(int32_t x, int32_t y) const {
    Point p{x + origin_.x, y + origin_.y};
    if (!surface_ || !clip_.Contains(p)) return CLR_INVALID;
    return ColorRefOfArgb(surface_->at(p.x, p.y));
}

namespace {

// Lets text be measured and drawn when no font is selected.
const Font* FontOr(const Font* f) { return f ? f : GetStockFont(StockFont::System); }

// One line of text with its mnemonic prefixes resolved: the shown text and
// the index of the underlined character (or -1).
struct ShownLine {
    std::string text;
    int underline = -1;
};

ShownLine StripPrefix(std::string_view s, bool prefix) {
    ShownLine out;
    if (!prefix) {
        out.text = s;
        return out;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        // "&File" gives "File" with underline 0, and "a&&b" gives "a&b" with none. An ampersand at
        // the very end has nothing to mark and is kept as text. With several marks the last one
        // wins.
        if (s[i] == '&' && i + 1 < s.size()) {
            ++i;
            if (s[i] != '&') out.underline = int(out.text.size());
        }
        out.text += s[i];
    }
    return out;
}

// Splits text into lines: at line breaks, and with wrap > 0 between words
// so that no line is wider than wrap unless one word is.
std::vector<std::string> SplitLines(std::string_view text, bool single, int32_t wrap, const Font* font) {
    std::vector<std::string> paragraphs;
    if (single) {
        std::string one;
        for (char c : text) one += (c == '\r' || c == '\n') ? ' ' : c;
        paragraphs.push_back(one);
    } else {
        std::string cur;
        for (char c : text) {
            if (c == '\r') continue;
            if (c == '\n') {
                paragraphs.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        // Added even when empty, so empty text still counts as one line and a final line break
        // opens another.
        paragraphs.push_back(cur);
    }
    if (wrap <= 0) return paragraphs;
    std::vector<std::string> lines;
    for (const std::string& p : paragraphs) {
        std::vector<std::string> words;
        size_t start = 0;
        for (size_t i = 0; i <= p.size(); ++i) {
            // The end of the paragraph closes the last word. Consecutive spaces yield empty words,
            // which put the spaces back when the words are joined again.
            if (i == p.size() || p[i] == ' ') {
                words.push_back(p.substr(start, i - start));
                start = i + 1;
            }
        }
        std::string line;
        bool have = false;
        for (const std::string& w : words) {
            if (!have) {
                line = w;
                have = true;
                continue;
            }
            std::string cand = line + " " + w;
            // The width is measured without the prefix marks, since they take no room when shown.
            // An empty line accepts the next word whatever its width.
            if (font->TextWidth(StripPrefix(cand, true).text) <= wrap || line.empty()) {
                line = cand;
            } else {
                lines.push_back(line);
                line = w;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

std::string ShownText(std::string_view text) { return StripPrefix(text, true).text; }

void DC::TextOut(int32_t x, int32_t y, std::string_view text) {
    if (!surface_) return;
    const Font* f = FontOr(font_);
    int32_t sx = x + origin_.x, sy = y + origin_.y;
    // The background is filled before the glyphs are drawn, or it would cover them.
    if (bkMode_ == OPAQUE)
        surface_->Fill(Rect::FromSize(sx, sy, f->TextWidth(text), f->Height()).Intersect(clip_), ArgbOf(bkColour_));
    f->Draw(*surface_, sx, sy, text, textColour_, clip_);
}

Size DC::GetTextExtent(std::string_view text) const {
    const Font* f = FontOr(font_);
    return {f->TextWidth(text), f->Height()};
}

int32_t DC::DrawText(std::string_view text, Rect& r, uint32_t format) {
    const Font* f = FontOr(font_);
    bool prefix = !(format & DT_NOPREFIX);
    bool single = (format & DT_SINGLELINE) != 0;
    std::vector<std::string> raw = SplitLines(text, single, (format & DT_WORDBREAK) ? r.Width() : 0, f);
    int32_t lineH = f->Height();
    int32_t height = int32_t(raw.size()) * lineH;
    // Measuring returns before the surface check, so it also works on a context without one.
    if (format & DT_CALCRECT) {
        int32_t widest = 0;
        for (const auto& l : raw) widest = std::max(widest, f->TextWidth(StripPrefix(l, prefix).text));
        // With DT_WORDBREAK the rectangle is only ever narrowed: at width 100, a widest line of 60
        // sets it to 60.
        if (!(format & DT_WORDBREAK) || widest < r.Width()) r.right = r.left + widest;
        r.bottom = r.top + height;
        return height;
    }
    if (!surface_) return height;
    Rect saved = clip_;
    if (!(format & DT_NOCLIP)) clip_ = clip_.Intersect(r.Offset(origin_.x, origin_.y));
    int32_t y = r.top;
    // Vertical placement applies to single-line text only. A rectangle from 10 to 40 with a line
    // height of 16 puts the text at 10 + 14 / 2 = 17.
    if (single && (format & DT_VCENTER)) y = r.top + (r.Height() - lineH) / 2;
    else if (single && (format & DT_BOTTOM)) y = r.bottom - lineH;
    for (const auto& l : raw) {
        ShownLine s = StripPrefix(l, prefix);
        int32_t w = f->TextWidth(s.text);
        int32_t x = r.left;
        if (format & DT_CENTER) x = r.left + (r.Width() - w) / 2;
        else if (format & DT_RIGHT) x = r.right - w;
        TextOut(x, y, s.text);
        if (s.underline >= 0) {
            // The bar starts after the width of the text before the marked character. It is drawn
            // after TextOut, whose opaque background could otherwise cover it.
            int32_t ux = x + f->TextWidth(std::string_view(s.text).substr(0, size_t(s.underline)));
            int32_t uw = f->TextWidth(std::string_view(s.text).substr(size_t(s.underline), 1));
            FillSolidRect(Rect::FromSize(ux, y + f->Ascent() + 1, uw, 1), textColour_);
        }
        y += lineH;
    }
    clip_ = saved;
    return height;
}

void DC::StretchDib(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                    const DibView& dib, int usage) {
    // Besides skipping empty blocks, this keeps w and h from being zero where they divide below.
    if (!surface_ || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || dib.width <= 0 || dib.height <= 0) return;
    if (!dib.bits && !dib.rowTable) return;
    if (dib.bitCount != 8 && dib.bitCount != 24) return;
    // Colours are resolved once per call instead of per pixel. All 256 entries get a value, opaque
    // black past the end of the table or palette, so any source byte is a valid index.
    std::array<uint32_t, 256> lut{};
    if (dib.bitCount == 8) {
        for (uint32_t v = 0; v < 256; ++v) {
            if (usage == DIB_PAL_COLORS) {
                if (palette_ && v < palette_->GetEntryCount()) {
                    const PaletteEntry& e = palette_->entries()[v];
                    lut[v] = ArgbOf(Rgb(e.red, e.green, e.blue));
                } else {
                    // With no palette selected, the index itself serves as a grey level.
                    lut[v] = palette_ ? 0xFF000000u : ArgbOf(Rgb(uint8_t(v), uint8_t(v), uint8_t(v)));
                }
            } else if (dib.colours && v < dib.colourCount) {
                const uint8_t* q = dib.colours + v * 4;
                lut[v] = ArgbOf(Rgb(q[2], q[1], q[0]));
            } else {
                lut[v] = 0xFF000000u;
            }
        }
    }
    Rect dst = Rect::FromSize(x + origin_.x, y + origin_.y, w, h).Intersect(clip_);
    // The unclipped corner is the base for scaling, so clipping hides part of the picture without
    // shifting or rescaling the rest.
    int32_t ox = x + origin_.x, oy = y + origin_.y;
    for (int32_t dy = dst.top; dy < dst.bottom; ++dy) {
        // The product is taken in 64 bits so that large sizes do not overflow. Stretching 10
        // source rows to 25, destination row 7 reads row 70 / 25 = 2 of the block.
        int32_t srcY = sy + int32_t((int64_t(dy - oy) * sh) / h);
        // Parts of the block outside the picture leave the destination untouched.
        if (srcY < 0 || srcY >= dib.height) continue;
        const uint8_t* row = dib.Row(srcY);
        uint32_t* out = surface_->row(dy);
        for (int32_t dx = dst.left; dx < dst.right; ++dx) {
            int32_t srcX = sx + int32_t((int64_t(dx - ox) * sw) / w);
            if (srcX < 0 || srcX >= dib.width) continue;
            if (dib.bitCount == 8) {
                out[dx] = lut[row[srcX]];
            } else {
                const uint8_t* q = row + size_t(srcX) * 3;
                out[dx] = ArgbOf(Rgb(q[2], q[1], q[0]));
            }
        }
    }
}

void DC::BitBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC& src, int32_t sx, int32_t sy) {
    if (!surface_ || !src.surface_ || w <= 0 || h <= 0) return;
    Rect srcRect = Rect::FromSize(sx + src.origin_.x, sy + src.origin_.y, w, h).Intersect(src.surface_->bounds());
    // When the source block is cut at its left or top, the destination moves by the same amount.
    // With a source origin of 0 and sx of -5, copying starts at x + 5.
    int32_t dx0 = x + origin_.x + (srcRect.left - (sx + src.origin_.x));
    int32_t dy0 = y + origin_.y + (srcRect.top - (sy + src.origin_.y));
    Rect dst = Rect::FromSize(dx0, dy0, srcRect.Width(), srcRect.Height()).Intersect(clip_);
    for (int32_t dy = dst.top; dy < dst.bottom; ++dy) {
        // Adds whatever the destination clip removed at the left, so source and destination pixels
        // stay paired.
        const uint32_t* sp = src.surface_->row(srcRect.top + (dy - dy0)) + srcRect.left + (dst.left - dx0);
        uint32_t* dp = surface_->row(dy) + dst.left;
        for (int32_t i = 0; i < dst.Width(); ++i) dp[i] = sp[i];
    }
}

// SurfaceHolder is the first base, so the bitmap already exists when DC's constructor receives its
// address and bounds.
MemoryDC::MemoryDC(int32_t width, int32_t height)
    : SurfaceHolder{Surface(width, height)}, DC(&held, {0, 0}, held.bounds()) {}

} // namespace plat
