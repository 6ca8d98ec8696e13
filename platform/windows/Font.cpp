/*
 * Makes fonts and measures and draws cp1252 text with them. CreateFont turns a face name into one
 * of four faces, has TrueTypeFontFile look up its file and wraps the opened face in a TtfFont;
 * when the mode is Builtin or a step fails, it returns the bitmap face instead. GetStockFont keeps
 * its fonts in g_stock, which SetTextRendering empties on a change of mode and ReleaseFonts
 * empties before it shuts SDL_ttf down, so stock pointers end there. SDL_ttf wants UTF-8, so
 * TtfFont passes its text through Cp1252ToUtf8 first.
 */
#include "platform/windows/Font.h"
#include "platform/windows/Surface.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace plat {
namespace {

// cp1252 0x80..0x9F; 0 marks the five unassigned codes.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// Three bytes are enough here, as the highest code in the cp1252 table is 0x2122. The euro sign
// 0x20AC becomes E2 82 AC, and 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

TextRendering g_mode = TextRendering::Builtin;
bool g_ttfReady = false;
std::map<int, std::unique_ptr<Font>> g_stock;

// A failed TTF_Init leaves the flag false, so the next call tries again.
bool EnsureTtf() {
    if (!g_ttfReady) g_ttfReady = TTF_Init() == 0;
    return g_ttfReady;
}

class TtfFont final : public Font {
public:
    explicit TtfFont(TTF_Font* f) : font_(f) {
        height_ = TTF_FontLineSkip(f);
        ascent_ = TTF_FontAscent(f);
        fixed_ = TTF_FontFaceIsFixedWidth(f) != 0;
        int w = 0, h = 0;
        TTF_SizeUTF8(f, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", &w, &h);
        // Mean over the 52 letters, rounded to nearest: a width of 390 gives 416 / 52 = 8.
        avg_ = (w + 26) / 52;
    }
    ~TtfFont() override {
        // TTF_Quit may have run before a font that a caller still owns is destroyed; the close is
        // then left out, as the library is down.
        if (g_ttfReady) TTF_CloseFont(font_);
    }
    int32_t Height() const override { return height_; }
    int32_t Ascent() const override { return ascent_; }
    int32_t AverageCharWidth() const override { return avg_; }
    bool IsFixedPitch() const override { return fixed_; }
    int32_t TextWidth(std::string_view text) const override {
        if (text.empty()) return 0;
        int w = 0, h = 0;
        std::string u = Cp1252ToUtf8(text);
        TTF_SizeUTF8(font_, u.c_str(), &w, &h);
        return w;
    }
    void Draw(Surface& s, int32_t x, int32_t y, std::string_view text, ColorRef colour,
              const Rect& clip) const override {
        if (text.empty()) return;
        std::string u = Cp1252ToUtf8(text);
        SDL_Color c{RedOf(colour), GreenOf(colour), BlueOf(colour), 255};
        SDL_Surface* g = TTF_RenderUTF8_Blended(font_, u.c_str(), c);
        if (!g) return;
        SDL_Surface* conv = SDL_ConvertSurfaceFormat(g, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(g);
        if (!conv) return;
        // Being inside the rendered text, the clip and the surface at once keeps both yy - y and
        // xx - x from going negative and the writes within the surface. An empty overlap gives a
        // zero Rect, and the loops do not run.
        Rect area = Rect::FromSize(x, y, conv->w, conv->h).Intersect(clip).Intersect(s.bounds());
        SDL_LockSurface(conv);
        for (int32_t yy = area.top; yy < area.bottom; ++yy) {
            // The pitch counts bytes and may exceed four times the width, hence the step in bytes
            // before the cast to pixels.
            const auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(conv->pixels) +
                                                                size_t(yy - y) * size_t(conv->pitch));
            uint32_t* dst = s.row(yy);
            for (int32_t xx = area.left; xx < area.right; ++xx) {
                uint32_t sp = src[xx - x];
                uint32_t a = sp >> 24;
                if (!a) continue;
                uint32_t d = dst[xx];
                // Weighted mean with rounding: alpha 255 gives exactly fg, and alpha 128 with 255
                // over 0 gives 32767 / 255 = 128.
                auto mix = [a](uint32_t fg, uint32_t bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
                uint32_t r = mix((sp >> 16) & 0xFF, (d >> 16) & 0xFF);
                uint32_t gg = mix((sp >> 8) & 0xFF, (d >> 8) & 0xFF);
                uint32_t b = mix(sp & 0xFF, d & 0xFF);
                dst[xx] = 0xFF000000u | (r << 16) | (gg << 8) | b;
            }
        }
        SDL_UnlockSurface(conv);
        SDL_FreeSurface(conv);
    }

private:
    TTF_Font* font_;
    int32_t height_ = 0, ascent_ = 0, avg_ = 0;
    bool fixed_ = false;
};

bool Contains(std::string_view hay, std::string_view needle) {
    // The casts to uint8_t matter: tolower is undefined for the negative values a plain char above
    // 0x7F can have.
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
    return it != hay.end();
}

} // namespace

std::string TrueTypeFontFile(bool fixed, bool bold) {
    // A configuration of its own for each look-up (a few milliseconds; the
    // fonts keep what they found), so that nothing of it stays behind.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        FcConfigDestroy(config);
        return {};
    }
    // Families are tried in the order they are added, so the generic name below serves only as the
    // fallback.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(fixed ? "DejaVu Sans Mono" : "DejaVu Sans"));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(fixed ? "monospace" : "sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before FcFontMatch, which expects a pattern already completed
    // by them.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::string file;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = reinterpret_cast<const char*>(path);
    // The path belongs to the match, so it is copied into the string before the match is
    // destroyed.
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return file;
}

void SetTextRendering(TextRendering mode) {
    // Fonts cached for the old mode must not be handed out in the new one. Pointers got from
    // GetStockFont are dead after a change.
    if (mode != g_mode) g_stock.clear();
    g_mode = mode;
}
TextRendering GetTextRendering() { return g_mode; }

std::unique_ptr<Font> CreateFont(std::string_view faceName, int32_t pixelHeight, bool bold) {
    if (g_mode == TextRendering::Builtin || !EnsureTtf()) return CreateBuiltinFont();
    bool fixed = Contains(faceName, "courier") || Contains(faceName, "fixed") || Contains(faceName, "mono") ||
                 Contains(faceName, "terminal");
    bold = bold || Contains(faceName, "bold");
    // Found once for each of the four faces.
    static std::map<int, std::string> files;
    // Bit 1 is fixed pitch and bit 0 is bold, so "Courier" gives 2 and "Sans Bold" gives 1.
    const int face = (fixed ? 2 : 0) | (bold ? 1 : 0);
    auto known = files.find(face);
    // An empty result is stored as well, so a face without a file is not looked up again.
    if (known == files.end()) known = files.emplace(face, TrueTypeFontFile(fixed, bold)).first;
    if (known->second.empty()) return CreateBuiltinFont();
    TTF_Font* f = TTF_OpenFont(known->second.c_str(), std::max(pixelHeight, 4));
    if (!f) return CreateBuiltinFont();
    return std::make_unique<TtfFont>(f);
}

const Font* GetStockFont(StockFont which) {
    int key = int(which);
    auto it = g_stock.find(key);
    if (it != g_stock.end()) return it->second.get();
    std::unique_ptr<Font> f;
    switch (which) {
    case StockFont::AnsiFixed: f = CreateFont("Courier", 13); break;
    case StockFont::DefaultGui: f = CreateFont("Sans", 11); break;
    case StockFont::System: f = CreateFont("Sans Bold", 13, true); break;
    }
    return g_stock.emplace(key, std::move(f)).first->second.get();
}

void ReleaseFonts() {
    // The cached fonts go first, while g_ttfReady still lets their destructors close the faces.
    g_stock.clear();
    if (g_ttfReady) {
        TTF_Quit();
        g_ttfReady = false;
    }
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        uint32_t cp = c;
        // Codes from 0xA0 up equal their Unicode values; just 0x80 to 0x9F need the table, where
        // an unassigned code becomes '?'.
        if (c >= 0x80 && c < 0xA0) cp = kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : uint32_t('?');
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        uint8_t c = uint8_t(text[i]);
        uint32_t cp = 0;
        size_t n = 1;
        if (c < 0x80) cp = c;
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
        else { out += '?'; ++i; continue; }
        // A sequence cut off by the end of the text gives a single '?' and ends the conversion.
        if (i + n > text.size()) { out += '?'; break; }
        // Six bits come from each following byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (uint8_t(text[i + k]) & 0x3F);
        i += n;
        if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) { out += char(cp); continue; }
        char mapped = '?';
        // The index gives the byte back: 0x2122 stands at 25, so it becomes 0x99. The zero entries
        // cannot match, as codes below 0x80 were dealt with above.
        for (size_t k = 0; k < kCp1252High.size(); ++k)
            if (kCp1252High[k] == cp) mapped = char(0x80 + k);
        out += mapped;
    }
    return out;
}

} // namespace plat
