/*
 * Converts dialog templates to and from a compact binary form and turns dialog units into pixels.
 * Parse and Serialize go through the same fields in the same order, so a change to one needs the
 * same change in the other and a new kVersion. Malformed input ends in a format error, not a
 * partial template.
 */
#include "platform/windows/DialogTemplate.h"

#include "formats/ByteIo.h"

namespace plat {
namespace {

constexpr uint16_t kVersion = 1;
constexpr size_t kMaxItems = 1024;

std::string ReadStr(formats::ByteReader& r) {
    uint16_t n = r.u16();
    return r.string(n);
}

void WriteStr(formats::ByteWriter& w, const std::string& s) {
    // The length prefix has 16 bits, so a longer text is refused rather than cut.
    if (s.size() > 0xFFFF) throw formats::FormatError("dialog template: text too long");
    w.u16(uint16_t(s.size()));
    w.string(s);
}

Rect ReadRect(formats::ByteReader& r) {
    // Separate declarators are read from left to right; as function arguments the four reads would
    // have no fixed order.
    int16_t x = r.i16(), y = r.i16(), cx = r.i16(), cy = r.i16();
    return Rect::FromSize(x, y, cx, cy);
}

void WriteRect(formats::ByteWriter& w, const Rect& r) {
    w.i16(int16_t(r.left));
    w.i16(int16_t(r.top));
    w.i16(int16_t(r.Width()));
    w.i16(int16_t(r.Height()));
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    // The 64-bit product cannot overflow, and halves round away from zero: 5 * 6 / 4 gives 8, -5
    // gives -8.
    int64_t p = int64_t(a) * b;
    return int32_t(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

} // namespace

DialogTemplate DialogTemplate::Parse(std::span<const uint8_t> bytes) {
    formats::ByteReader r(bytes, "dialog template");
    if (r.string(4) != "ZDLG") r.fail("no dialog template signature", 0);
    if (r.u16() != kVersion) r.fail("unknown dialog template version", 4);
    DialogTemplate t;
    t.style = r.u32();
    t.exStyle = r.u32();
    t.rect = ReadRect(r);
    t.pointSize = r.u16();
    t.fontFace = ReadStr(r);
    t.title = ReadStr(r);
    uint16_t n = r.u16();
    if (n > kMaxItems) r.fail("too many controls", r.pos());
    for (uint16_t i = 0; i < n; ++i) {
        DialogItemTemplate it;
        it.style = r.u32();
        it.exStyle = r.u32();
        it.rect = ReadRect(r);
        it.id = r.u16();
        it.className = ReadStr(r);
        it.text = ReadStr(r);
        t.items.push_back(std::move(it));
    }
    if (!r.atEnd()) r.fail("bytes after the last control", r.pos());
    return t;
}

std::vector<uint8_t> DialogTemplate::Serialize() const {
    formats::ByteWriter w;
    w.string("ZDLG");
    w.u16(kVersion);
    w.u32(style);
    w.u32(exStyle);
    WriteRect(w, rect);
    w.u16(pointSize);
    WriteStr(w, fontFace);
    WriteStr(w, title);
    w.u16(uint16_t(items.size()));
    for (const auto& it : items) {
        w.u32(it.style);
        w.u32(it.exStyle);
        WriteRect(w, it.rect);
        w.u16(it.id);
        WriteStr(w, it.className);
        WriteStr(w, it.text);
    }
    return w.take();
}

int32_t DialogUnitsToPixelsX(int32_t dlu) { return MulDiv(dlu, 6, 4); }
int32_t DialogUnitsToPixelsY(int32_t dlu) { return MulDiv(dlu, 13, 8); }

// Converts edges, not sizes, so controls that touch still touch after rounding. A one-unit width
// from 1 to 2 becomes 2 to 3, one pixel, though one unit alone gives 2.
Rect DialogUnitsToPixels(const Rect& d) {
    return {DialogUnitsToPixelsX(d.left), DialogUnitsToPixelsY(d.top), DialogUnitsToPixelsX(d.right),
            DialogUnitsToPixelsY(d.bottom)};
}

} // namespace plat
