// Resource archives for the kit's tests, made in code: pictures in one
// shared colour table, dialog templates and layout resources.
#pragma once

#include "formats/Bmp.h"
#include "formats/ByteIo.h"
#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBPalette.h"
#include "platform/base/Resources.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Headless.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kittest {

// Colour i of the shared test table: distinct for every i.
inline void ColourOf(int i, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = uint8_t(i);
    g = uint8_t((i * 7) & 0xFF);
    b = uint8_t(255 - i);
}

// An 8-bit .BMP whose pixel (x, y from the top) is value(x, y).
inline std::vector<uint8_t> Bmp(int w, int h, const std::function<uint8_t(int, int)>& value) {
    std::vector<uint8_t> header(40 + 1024, 0);
    formats::BmpInfoHeader info;
    info.width = w;
    info.height = h;
    info.bitCount = 8;
    info.clrUsed = 256;
    info.Store(header.data());
    for (int i = 0; i < 256; ++i) {
        uint8_t* e = header.data() + 40 + i * 4;
        ColourOf(i, e[2], e[1], e[0]);
    }
    uint32_t row = formats::BmpRowSize(w, 8);
    std::vector<uint8_t> bits(size_t(row) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bits[size_t(h - 1 - y) * row + size_t(x)] = value(x, y);
    return formats::WriteBmp(header, bits);
}

inline std::vector<uint8_t> Solid(int w, int h, uint8_t v) {
    return Bmp(w, h, [v](int, int) { return v; });
}

inline std::vector<uint8_t> Words(std::initializer_list<int> words) {
    formats::ByteWriter w;
    for (int v : words) w.u16(uint16_t(v));
    return w.take();
}

inline plat::DialogItemTemplate Control(const char* cls, uint16_t id, uint32_t style, const char* text = "") {
    plat::DialogItemTemplate it;
    it.className = cls;
    it.id = id;
    it.style = style | plat::WS_VISIBLE | plat::WS_CHILD;
    it.rect = plat::Rect::FromSize(0, 0, 20, 10);
    it.text = text;
    return it;
}

inline std::vector<uint8_t> Dialog(std::vector<plat::DialogItemTemplate> items) {
    plat::DialogTemplate t;
    t.style = plat::WS_POPUP;
    t.rect = plat::Rect::FromSize(0, 0, 100, 100);
    t.items = std::move(items);
    return t.Serialize();
}

// A headless desktop with an archive installed as the module's resources;
// the kit's caches and the shared palette start empty.
struct KitDesk {
    plat::HeadlessDesktop desk;
    plat::ResourceArchive archive;
    KitDesk() {
        vesk::CDIB::ClearResourceCaches();
        vesk::theDIBPalette.DeleteObject();
        plat::SetModuleResources(&archive);
    }
    ~KitDesk() {
        vesk::CDIB::ClearResourceCaches();
        vesk::theDIBPalette.DeleteObject();
        plat::SetModuleResources(nullptr);
    }
    // Changes to the archive after a resource was used are not seen by the caches.
    void Dib(std::string_view name, std::vector<uint8_t> bytes) { archive.Add("DIB", name, std::move(bytes)); }
    void Dib(uint32_t id, std::vector<uint8_t> bytes) { archive.Add("DIB", id, std::move(bytes)); }
};

} // namespace kittest
