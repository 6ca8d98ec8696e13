// The cockpit's resources from one layout (see PanelArt.h).
#include "tools/zevpanel/PanelArt.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zevpanel {
namespace {

void Put16(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

int Get16(const std::vector<uint8_t>& in, size_t at) {
    return int16_t(uint16_t(in[at] | in[at + 1] << 8));
}

// Panel colour k is palette index 192 + k of the frame.
constexpr uint8_t Panel(int k) {
    return uint8_t(192 + k);
}

// The element rectangles of the 200 x 200 HUD of class 0; the other classes
// scale them with the HUD window.  Text rows are 15 pixels high.
constexpr Rect kHudSets0[kHudSets] = {
    {0, 0, 200, 200},      // 0 the HUD window (replaced by kHudRect)
    {60, 4, 150, 48},      // 1 speed scale (room for four-digit labels)
    {92, 4, 107, 60},      // 2 speed readout (its kts caption after the text)
    {60, 160, 150, 196},   // 3 altitude scale
    {92, 120, 107, 196},   // 4 altitude readout (right-aligned)
    {170, 50, 190, 150},   // 5 heading scale, bottom
    {174, 82, 189, 126},   // 6 heading readout, bottom
    {136, 4, 151, 44},     // 7 waypoint number
    {152, 4, 167, 76},     // 8 time to go
    {168, 4, 183, 76},     // 9 waypoint distance
    {10, 10, 190, 190},    // 10 pitch ladder
    {136, 110, 151, 196},  // 11 designation height (right-aligned)
    {4, 4, 19, 44},        // 12 delivery-mode word
    {95, 94, 106, 106},    // 13 boresight (its top row is the ladder's centre)
    {90, 140, 150, 156},   // 14 climb scale (60 rows: 11 marks 6 apart)
    {10, 10, 190, 190},    // 15 bomb cue and air-target diamonds
    {4, 150, 19, 196},     // 16 store word
    {4, 50, 24, 150},      // 17 heading scale, top
    {24, 82, 39, 126},     // 18 heading readout, top
    {110, 96, 125, 106},   // 19 gun cue
    {120, 72, 135, 136},   // 20 release cue
    {120, 72, 135, 136},   // 21 (no element)
    {152, 150, 167, 196},  // 22 throttle
    {92, 44, 99, 60},      // 23 speed caption
    {92, 180, 99, 196},    // 24 altitude caption
    {10, 10, 190, 190},    // 25 steering cue
    {12, 12, 188, 188},    // 26 flight-path marker
    {40, 76, 55, 124},     // 27 shoot cue
};

} // namespace

Rect HudElementRect(int set, int cls) {
    const Rect h = HudRect(cls);
    if (set == 0)
        return h;
    const int w = h.right - h.left, ht = h.bottom - h.top;
    const Rect& r = kHudSets0[set];
    // Text rows keep their 15 pixels (the font does not scale): the top
    // scales and the height stays.
    const int top = r.top * ht / 200;
    const int height = r.bottom - r.top;
    const bool text = height == 15;
    const int bottom = text ? top + height : r.bottom * ht / 200;
    return Rect{int16_t(top), int16_t(r.left * w / 200), int16_t(bottom),
                int16_t(r.right * w / 200)};
}

std::vector<uint8_t> RectTable(const std::vector<Rect>& rows) {
    std::vector<uint8_t> out;
    Put16(out, int(rows.size()) + 1);
    for (int k = 0; k < 4; ++k)
        Put16(out, 0);
    for (const Rect& r : rows) {
        Put16(out, r.top);
        Put16(out, r.left);
        Put16(out, r.bottom);
        Put16(out, r.right);
    }
    return out;
}

std::vector<uint8_t> PanelColourTable() {
    static constexpr uint8_t kGreys[19] = {255, 239, 231, 222, 206, 181, 173, 156, 148, 140,
                                           123, 99,  90,  66,  57,  41,  33,  24,  16};
    std::array<std::array<uint8_t, 3>, 56> c{};
    for (int k = 0; k < 19; ++k)
        c[k] = {kGreys[k], kGreys[k], kGreys[k]};
    c[19] = {255, 255, 0};
    c[20] = {253, 236, 52};
    c[21] = {127, 107, 0};
    c[22] = {255, 0, 0};
    c[23] = {135, 0, 0};
    c[24] = {34, 0, 0};
    c[25] = {0, 255, 0};
    c[26] = {0, 166, 0};
    c[27] = {0, 78, 0};
    c[28] = {0, 17, 0};
    c[29] = {20, 110, 255};
    c[30] = {255, 127, 127};
    c[31] = {0, 0, 0};
    c[32] = {6, 8, 221};
    for (int k : {33, 37, 41, 45})
        c[k] = {187, 187, 187};
    for (int k : {34, 38, 42, 46})
        c[k] = {113, 113, 113};
    for (int k : {35, 39, 43, 47})
        c[k] = {236, 236, 236};
    c[36] = {139, 87, 0};
    c[40] = {238, 238, 238};
    c[44] = {17, 17, 17};
    c[48] = {0, 17, 0};
    for (int k : {49, 51, 53, 55})
        c[k] = {136, 136, 136};
    c[50] = {17, 128, 0};
    c[52] = c[54] = {0, 238, 0};
    std::vector<uint8_t> out;
    Put16(out, 56);
    for (const auto& e : c)
        for (uint8_t v : e)
            Put16(out, v);
    return out;
}

// ---- glyphs ------------------------------------------------------------
namespace {

// Segments of the stroke font: A top, B upper right, C lower right, D bottom,
// E lower left, F upper left, G1/G2 middle left/right, H upper-left
// diagonal, I upper centre, J upper-right diagonal, K lower-left diagonal,
// L lower centre, M lower-right diagonal.
enum : uint16_t {
    A = 1 << 0, B = 1 << 1, C = 1 << 2, D = 1 << 3, E = 1 << 4, F = 1 << 5, G1 = 1 << 6,
    G2 = 1 << 7, H = 1 << 8, I = 1 << 9, J = 1 << 10, K = 1 << 11, L = 1 << 12, M = 1 << 13,
    G = G1 | G2
};

uint16_t Segments(int c) {
    switch (c) {
    case '0': return A | B | C | D | E | F;
    case '1': return B | C;
    case '2': return A | B | D | E | G;
    case '3': return A | B | C | D | G2;
    case '4': return B | C | F | G;
    case '5': return A | C | D | F | G;
    case '6': return A | C | D | E | F | G;
    case '7': return A | B | C;
    case '8': return A | B | C | D | E | F | G;
    case '9': return A | B | C | D | F | G;
    case 'A': return A | B | C | E | F | G;
    case 'B': return A | B | C | D | I | L | G2;
    case 'C': return A | D | E | F;
    case 'D': return A | B | C | D | I | L;
    case 'E': return A | D | E | F | G1;
    case 'F': return A | E | F | G1;
    case 'G': return A | C | D | E | F | G2;
    case 'H': return B | C | E | F | G;
    case 'I': return A | D | I | L;
    case 'J': return B | C | D | E;
    case 'K': return E | F | G1 | J | M;
    case 'L': return D | E | F;
    case 'M': return B | C | E | F | H | J;
    case 'N': return B | C | E | F | H | M;
    case 'O': return A | B | C | D | E | F;
    case 'P': return A | B | E | F | G;
    case 'Q': return A | B | C | D | E | F | M;
    case 'R': return A | B | E | F | G | M;
    case 'S': return A | C | D | F | G;
    case 'T': return A | I | L;
    case 'U': return B | C | D | E | F;
    case 'V': return E | F | K | J;
    case 'W': return B | C | E | F | K | M;
    case 'X': return H | J | K | M;
    case 'Y': return H | J | L;
    case 'Z': return A | D | J | K;
    case '+': return G | I | L;
    case '/': return J | K;
    case '\\': return H | M;
    case '*': return G | H | I | J | K | L | M;
    case '\'': return I;
    case '"': return F | I;
    case '=': return G | D;
    case '<': case '(': case '[': case '{': return J | M;
    case '>': case ')': case ']': case '}': return H | K;
    case '_': return D;
    case '|': return I | L;
    case '%': return F | J | K | C;
    case '#': return G | D | I | L | B | C;
    case '$': return A | F | G | C | D | I | L;
    case '&': return A | H | G1 | E | D | M;
    case '@': return A | B | E | F | D | G2 | L;
    case '?': return A | B | G2 | L;
    case '^': return K | M;
    case '`': return H;
    case '~': return G1 | J;
    default: return 0;
    }
}

// Rasterises the segments into a glyph box: columns x0..x2 (left, centre,
// right), rows y0..y2 (top, middle, bottom), one byte a row, MSB leftmost.
std::vector<uint8_t> Raster(uint16_t segs, int rows, int xl, int xc, int xr, int yt, int ym,
                            int yb) {
    std::vector<uint8_t> g(size_t(rows), 0);
    auto line = [&](int ax, int ay, int bx, int by) {
        const int n = std::max(std::abs(bx - ax), std::abs(by - ay));
        for (int k = 0; k <= n; ++k) {
            const int x = n ? ax + ((bx - ax) * k * 2 + n) / (2 * n) : ax;
            const int y = n ? ay + ((by - ay) * k * 2 + n) / (2 * n) : ay;
            g[size_t(y)] |= uint8_t(0x80 >> x);
        }
    };
    struct Seg {
        uint16_t bit;
        int ax, ay, bx, by;  // 0 1 2: left/centre/right, top/middle/bottom
    };
    static constexpr Seg kSegs[] = {
        {A, 0, 0, 2, 0}, {B, 2, 0, 2, 1}, {C, 2, 1, 2, 2}, {D, 0, 2, 2, 2}, {E, 0, 1, 0, 2},
        {F, 0, 0, 0, 1}, {G1, 0, 1, 1, 1}, {G2, 1, 1, 2, 1}, {H, 0, 0, 1, 1}, {I, 1, 0, 1, 1},
        {J, 2, 0, 1, 1}, {K, 1, 1, 0, 2}, {L, 1, 1, 1, 2}, {M, 1, 1, 2, 2}};
    const int xs[3] = {xl, xc, xr}, ys[3] = {yt, ym, yb};
    for (const Seg& s : kSegs)
        if (segs & s.bit)
            line(xs[s.ax], ys[s.ay], xs[s.bx], ys[s.by]);
    return g;
}

// The small letters: strokes between columns 0..4 and the rows of a
// letter: t the ascenders' top (the capitals' top), x the small letters'
// top, m their middle, b the base line, d the descenders' foot.
enum Row : uint8_t { t, x, m, b, d };
struct Stroke {
    uint8_t x0;
    Row y0;
    uint8_t x1;
    Row y1;
};

std::vector<Stroke> SmallStrokes(char c) {
    switch (c) {
    case 'a': return {{0, x, 4, x}, {4, x, 4, b}, {0, m, 4, m}, {0, m, 0, b}, {0, b, 4, b}};
    case 'b': return {{0, t, 0, b}, {0, x, 4, x}, {4, x, 4, b}, {0, b, 4, b}};
    case 'c': return {{0, x, 4, x}, {0, x, 0, b}, {0, b, 4, b}};
    case 'd': return {{4, t, 4, b}, {0, x, 4, x}, {0, x, 0, b}, {0, b, 4, b}};
    case 'e': return {{0, x, 4, x}, {4, x, 4, m}, {0, m, 4, m}, {0, x, 0, b}, {0, b, 4, b}};
    case 'f': return {{2, t, 4, t}, {2, t, 2, b}, {0, x, 4, x}};
    case 'g': return {{0, x, 4, x}, {0, x, 0, m}, {0, m, 4, m}, {4, x, 4, d}, {0, d, 4, d}};
    case 'h': return {{0, t, 0, b}, {0, x, 4, x}, {4, x, 4, b}};
    case 'i': return {{2, x, 2, b}, {2, t, 2, t}};
    case 'j': return {{4, x, 4, d}, {0, d, 4, d}, {4, t, 4, t}};
    case 'k': return {{0, t, 0, b}, {0, m, 4, x}, {0, m, 4, b}};
    case 'l': return {{2, t, 2, b}, {2, b, 4, b}};
    case 'm': return {{0, x, 0, b}, {0, x, 4, x}, {2, x, 2, b}, {4, x, 4, b}};
    case 'n': return {{0, x, 0, b}, {0, x, 4, x}, {4, x, 4, b}};
    case 'o': return {{0, x, 4, x}, {0, x, 0, b}, {4, x, 4, b}, {0, b, 4, b}};
    case 'p': return {{0, x, 0, d}, {0, x, 4, x}, {4, x, 4, m}, {0, m, 4, m}};
    case 'q': return {{4, x, 4, d}, {0, x, 4, x}, {0, x, 0, m}, {0, m, 4, m}};
    case 'r': return {{0, x, 0, b}, {0, x, 4, x}};
    case 's': return {{0, x, 4, x}, {0, x, 0, m}, {0, m, 4, m}, {4, m, 4, b}, {0, b, 4, b}};
    case 't': return {{2, t, 2, b}, {0, x, 4, x}, {2, b, 4, b}};
    case 'u': return {{0, x, 0, b}, {4, x, 4, b}, {0, b, 4, b}};
    case 'v': return {{0, x, 2, b}, {4, x, 2, b}};
    case 'w': return {{0, x, 0, b}, {4, x, 4, b}, {2, m, 2, b}, {0, b, 4, b}};
    case 'x': return {{0, x, 4, b}, {4, x, 0, b}};
    case 'y': return {{0, x, 0, m}, {0, m, 4, m}, {4, x, 4, d}, {0, d, 4, d}};
    case 'z': return {{0, x, 4, x}, {4, x, 0, b}, {0, b, 4, b}};
    default: return {};
    }
}

std::vector<uint8_t> SmallLetterGlyph(char c, int rows, const int at[5]) {
    std::vector<uint8_t> g(size_t(rows), 0);
    for (const Stroke& s : SmallStrokes(c)) {
        const int ax = s.x0, ay = at[s.y0], bx = s.x1, by = at[s.y1];
        const int n = std::max(std::abs(bx - ax), std::abs(by - ay));
        for (int k = 0; k <= n; ++k) {
            const int px = n ? ax + ((bx - ax) * k * 2 + n) / (2 * n) : ax;
            const int py = n ? ay + ((by - ay) * k * 2 + n) / (2 * n) : ay;
            g[size_t(py)] |= uint8_t(0x80 >> px);
        }
    }
    return g;
}

// A text font: large glyphs 5 wide; capitals in rows top..bottom, the small
// letters from row `small` to the base line, descenders to row `foot`.
std::vector<uint8_t> TextFont(int rows, int top, int middle, int bottom, int pointRow, int small, int foot) {
    std::vector<uint8_t> out;
    const int at[5] = {top, small, (small + bottom) / 2, bottom, foot};
    for (int c = 32; c < 128; ++c) {
        std::vector<uint8_t> g = c >= 'a' && c <= 'z' ? SmallLetterGlyph(char(c), rows, at)
                                                      : Raster(Segments(c), rows, 0, 2, 4, top, middle, bottom);
        if (c == '-') {
            // A three-pixel bar in the middle row.
            g.assign(size_t(rows), 0);
            g[size_t(middle)] = 0x70;
        } else if (c == '.') {
            g.assign(size_t(rows), 0);
            g[size_t(pointRow)] = g[size_t(pointRow + 1)] = 0x10;
        } else if (c == ',') {
            g.assign(size_t(rows), 0);
            g[size_t(pointRow)] = g[size_t(pointRow + 1)] = 0x10;
            g[size_t(pointRow + 2)] = 0x20;
        } else if (c == ':') {
            g.assign(size_t(rows), 0);
            g[size_t(middle - 2)] = g[size_t(pointRow)] = 0x10;
        } else if (c == ';') {
            g.assign(size_t(rows), 0);
            g[size_t(middle - 2)] = g[size_t(pointRow)] = 0x10;
            g[size_t(pointRow + 1)] = 0x20;
        } else if (c == '!') {
            g = Raster(I, rows, 0, 2, 4, top, middle, bottom);
            g[size_t(pointRow + 1)] = 0x20;
        }
        out.insert(out.end(), g.begin(), g.end());
    }
    return out;
}

// The small letters of the captions, 3 x 5 each (rows top first, '1' a
// pixel).
const char* SmallLetter(char c) {
    switch (c) {
    case 'k': return "100101110101101";
    case 't': return "010111010010011";
    case 's': return "011100010001110";
    case 'M': return "101111111101101";
    case 'S': return "011100010001110";
    case 'L': return "100100100100111";
    case 'A': return "010101111101101";
    case 'G': return "011100101101011";
    default: return "000000000000000";
    }
}

// Three small letters side by side in a 16 x 7 caption (one pixel apart,
// from row 1).
void SmallWord(std::vector<uint8_t>& out, const char* word) {
    std::vector<uint8_t> rows(14, 0);
    for (int k = 0; k < 3; ++k) {
        const char* bits = SmallLetter(word[k]);
        for (int r = 0; r < 5; ++r)
            for (int x = 0; x < 3; ++x)
                if (bits[r * 3 + x] == '1') {
                    const int col = k * 4 + x;
                    rows[size_t(2 * (r + 1) + col / 8)] |= uint8_t(0x80 >> (col % 8));
                }
    }
    out.insert(out.end(), rows.begin(), rows.end());
}

} // namespace

std::vector<uint8_t> Font8x15() {
    // Digits 5 x 11 from the second row; the point in column 3, rows 10 and 11.
    return TextFont(15, 1, 6, 11, 10, 5, 13);
}

std::vector<uint8_t> Font8x13() {
    return TextFont(13, 1, 5, 9, 8, 4, 11);
}

std::vector<uint8_t> Digits6x9() {
    std::vector<uint8_t> out;
    for (int d = 0; d < 10; ++d) {
        const std::vector<uint8_t> g = Raster(Segments('0' + d), 9, 0, 1, 3, 0, 4, 8);
        out.insert(out.end(), g.begin(), g.end());
    }
    return out;
}

std::vector<uint8_t> Captions() {
    std::vector<uint8_t> out;
    SmallWord(out, "kts");
    SmallWord(out, "MSL");
    SmallWord(out, "AGL");
    // The degree sign: a 4 x 4 ring, padded to the captions' 14 bytes.
    const uint8_t ring[14] = {0x60, 0x90, 0x90, 0x60};
    out.insert(out.end(), ring, ring + 14);
    return out;
}

// ---- pictures ----------------------------------------------------------
Picture DrawPanelPicture(int cls) {
    Picture p;
    p.width = kScreenW[cls];
    p.height = kPictureH[cls];
    p.pixels.assign(size_t(p.width) * p.height, 0);
    p.opaque.assign(p.pixels.size(), 0);
    const int w = p.width;
    const int s = w;  // lengths below are in 640ths of the width
    auto px = [&](int x, int y, uint8_t c) {
        if (x < 0 || y < 0 || x >= p.width || y >= p.height)
            return;
        p.pixels[size_t(y) * w + x] = c;
        p.opaque[size_t(y) * w + x] = 1;
    };
    auto fill = [&](int top, int left, int bottom, int right, uint8_t c) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                px(x, y, c);
    };
    auto sc = [&](int v) { return v * s / 640; };
        const int panelTop = kPanelTop[cls];

    // The canopy frame above the panel: the bow across the top and the two
    // side posts slanting in toward the panel.
    using namespace sim::panel_layout;
    // The bow stops at the HUD window, which may reach the screen's top.
    const Rect hud = HudRect(cls);
    fill(0, 0, Scaled(cls, kBowHeight), hud.left, Panel(14));
    fill(0, hud.right, Scaled(cls, kBowHeight), w, Panel(14));
    for (int y = 0; y < panelTop; ++y) {
        // The post's last column is its dark edge.
        const int post = PostEdge(cls, y);
        fill(y, 0, y + 1, post, Panel(13));
        fill(y, w - post, y + 1, w, Panel(13));
        px(post - 1, y, Panel(16));
        px(w - post, y, Panel(16));
    }

    // The instrument panel: a coaming, the panel body, a lower panel seen in
    // the lowered view.
    fill(panelTop, 0, panelTop + sc(8), w, Panel(16));
    fill(panelTop + sc(8), 0, kScreenH[cls], w, Panel(9));
    fill(kScreenH[cls], 0, p.height, w, Panel(11));
    for (int x = 0; x < w; ++x)
        px(x, kScreenH[cls], Panel(14));

    // Dials: dark faces with light rings and ticks, in two rows.
    auto dial = [&](int cx, int cy, int r) {
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x) {
                const int d = x * x + y * y;
                if (d <= r * r)
                    px(cx + x, cy + y, d >= (r - 2) * (r - 2) ? Panel(2) : Panel(17));
            }
        for (int k = 0; k < 12; ++k) {
            static constexpr int kCos[12] = {100, 87, 50, 0, -50, -87, -100, -87, -50, 0, 50, 87};
            const int c = kCos[k], sn = kCos[(k + 9) % 12];
            for (int t = r - 6; t < r - 2; ++t)
                px(cx + c * t / 100, cy + sn * t / 100, Panel(0));
        }
    };
    // The instruments' faces under their gauges: dials, lamp sockets, the
    // readouts' black windows, the slip tube and the lamp plates.
    for (const GaugePlace& g : kGaugePlaces) {
        const GaugeRect q = PlaceRect(cls, g);
        switch (g.art) {
        case GaugeArt::Dial: {
            const int half = (q.right - q.left) / 2;
            dial(q.left + half, q.top + half, half - 1);
            break;
        }
        case GaugeArt::Lamp:
        case GaugeArt::Knob:
            fill(q.top, q.left, q.bottom, q.right, Panel(16));
            break;
        case GaugeArt::Readout:
            fill(q.top, q.left, q.bottom, q.right, Panel(31));
            break;
        case GaugeArt::Slip:
            fill(q.top, q.left, q.bottom, q.right, Panel(17));
            break;
        case GaugeArt::LampGroup:
            fill(q.top, q.left, q.bottom, q.right, Panel(12));
            break;
        case GaugeArt::Drum:
            // The compass's housing on the bow, its window white: the strip's
            // marks XOR 0x0F make it dark grey.
            fill(q.top - kDrumHousing, q.left - kDrumHousing, q.bottom + kDrumHousing,
                 q.right + kDrumHousing, Panel(14));
            fill(q.top, q.left, q.bottom, q.right, Panel(0));
            break;
        case GaugeArt::Station: {
            const int l = kStationLamp[cls];
            fill(q.top - 1, q.left - 1, q.bottom + 1, q.right + 1, Panel(12));
            for (int k = 0; k < 4; ++k) {
                const int x = q.left + ((k & 1) ? kStationDx[cls] : 0);
                const int y = q.top + ((k & 2) ? kStationDy[cls] : 0);
                fill(y, x, y + l, x + l, Panel(16));
            }
            break;
        }
        case GaugeArt::Label:
            fill(q.top, q.left, q.bottom, q.right, Panel(17));
            break;
        }
        // The altimeter's and the fuel gauge's digit windows.
        if (g.id == 5 || g.id == 14) {
            const int* d = (g.id == 5 ? kAltimeterDigits : kFuelDigits)[cls];
            fill(q.top + d[0], q.left + d[1], q.top + d[2], q.left + d[3], Panel(31));
        }
    }
    for (const LampPlace& l : kLampPlaces) {
        const GaugeRect q = LampRect(cls, l);
        fill(q.top, q.left, q.bottom, q.right, Panel(16));
    }

    // The forward gauges' captions in the panel's text font, dark on the
    // panel body: the capitals' ink rows of each glyph.
    {
        const std::vector<uint8_t> font = cls < 2 ? Font8x13() : Font8x15();
        const int rows = cls < 2 ? 13 : 15;
        for (const GaugeCaption& c : kGaugeCaptions) {
            const GaugeRect r = CaptionRect(cls, c);
            for (int k = 0; c.text[k]; ++k) {
                const uint8_t* g = &font[size_t(c.text[k] - 32) * size_t(rows)];
                for (int y = 0; y < kCaptionInk[cls]; ++y)
                    for (int x = 0; x < 8; ++x)
                        if (g[1 + y] & (0x80 >> x))
                            px(r.left + 8 * k + x, r.top + y, Panel(16));
            }
        }
    }

    // The status window, black (colour 0xDF) inside a light frame.
    const Rect sw = StatusWindow(cls);
    fill(sw.top - 3, sw.left - 3, sw.bottom + 3, sw.right + 3, Panel(4));
    fill(sw.top, sw.left, sw.bottom, sw.right, Panel(31));

    // The round displays: dark bezels, then each rectangle black (colour
    // 0xDF), which the two horizon displays' span difference starts from.
    for (int k = 0; k < 3; ++k) {
        const Rect r = RoundDisplayRect(cls, k);
        fill(r.top - kRoundBezel, r.left - kRoundBezel, r.bottom + kRoundBezel, r.right + kRoundBezel,
             Panel(16));
    }
    for (int k = 0; k < 3; ++k) {
        const Rect r = RoundDisplayRect(cls, k);
        fill(r.top, r.left, r.bottom, r.right, Panel(31));
    }
    return p;
}

std::vector<uint8_t> EncodeSprite(const Picture& p) {
    std::vector<uint8_t> out;
    Put16(out, p.width);
    Put16(out, p.height);
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* px = &p.pixels[size_t(y) * p.width];
        const uint8_t* op = &p.opaque[size_t(y) * p.width];
        const size_t rowStart = out.size();
        Put16(out, 0);
        Put16(out, 0);
        int segments = 0, x = 0, last = 0;
        while (x < p.width) {
            if (!op[x]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < p.width && op[end])
                ++end;
            const size_t segStart = out.size();
            Put16(out, x - last);
            Put16(out, 0);
            Put16(out, 0);
            int runs = 0;
            for (int k = x; k < end;) {
                int same = 1;
                while (k + same < end && same < 127 && px[k + same] == px[k])
                    ++same;
                if (same >= 3) {
                    out.push_back(uint8_t(same));
                    out.push_back(px[k]);
                    k += same;
                } else {
                    // Literal bytes up to the next run of three.
                    int n = 0;
                    while (k + n < end && n < 125) {
                        if (k + n + 2 < end && px[k + n] == px[k + n + 1] &&
                            px[k + n] == px[k + n + 2])
                            break;
                        ++n;
                    }
                    out.push_back(uint8_t(-n));
                    out.insert(out.end(), px + k, px + k + n);
                    k += n;
                }
                ++runs;
            }
            const int segLength = int(out.size() - segStart);
            out[segStart + 2] = uint8_t(segLength);
            out[segStart + 3] = uint8_t(segLength >> 8);
            out[segStart + 4] = uint8_t(runs);
            out[segStart + 5] = uint8_t(runs >> 8);
            ++segments;
            last = end;
            x = end;
        }
        const int rowLength = int(out.size() - rowStart);
        out[rowStart] = uint8_t(rowLength);
        out[rowStart + 1] = uint8_t(rowLength >> 8);
        out[rowStart + 2] = uint8_t(segments);
        out[rowStart + 3] = uint8_t(segments >> 8);
    }
    return out;
}

Picture DecodeSprite(const std::vector<uint8_t>& s) {
    Picture p;
    p.width = Get16(s, 0);
    p.height = Get16(s, 2);
    p.pixels.assign(size_t(p.width) * p.height, 0);
    p.opaque.assign(p.pixels.size(), 0);
    size_t at = 4;
    for (int y = 0; y < p.height; ++y) {
        const int rowLength = Get16(s, at), segments = Get16(s, at + 2);
        size_t q = at + 4;
        int x = 0;
        for (int k = 0; k < segments; ++k) {
            x += Get16(s, q);
            const int segLength = Get16(s, q + 2), runs = Get16(s, q + 4);
            size_t r = q + 6;
            for (int n = 0; n < runs; ++n) {
                const int c = int8_t(s[r]);
                const int len = c > 0 ? c : -c;
                for (int i = 0; i < len; ++i, ++x) {
                    p.pixels[size_t(y) * p.width + x] = c > 0 ? s[r + 1] : s[r + 1 + i];
                    p.opaque[size_t(y) * p.width + x] = 1;
                }
                r += c > 0 ? 2 : size_t(1 - c);
            }
            q += size_t(segLength);
        }
        at += size_t(rowLength);
    }
    return p;
}

Picture DrawGaugeFrame(int cls, int base, int frame) {
    using namespace sim::panel_layout;
    Picture p;
    const int i = cls;
    if (base >= 280 && base <= 400) {
        // The station lamps: A and B (the next releases) green, C (selected,
        // loaded) yellow, D (selected, empty) red; C carries the station's
        // number in a pixel row of dots.
        const int l = kStationLamp[cls];
        p.width = p.height = l;
        p.pixels.assign(size_t(l) * l, Panel(16));
        p.opaque.assign(p.pixels.size(), 1);
        const int on = base == 280 ? 25 : base == 290 ? 22 : 19;
        const int off = base == 280 ? 27 : base == 290 ? 24 : 21;
        for (int y = 1; y < l - 1; ++y)
            for (int x = 1; x < l - 1; ++x)
                p.pixels[size_t(y) * l + x] = Panel(frame ? on : off);
        if (base >= 300) {
            const int station = (base - 300) / 10 + 1;
            const int y = l - 3;
            for (int k = 0; k < station && 2 + 2 * (k % 4) < l - 2; ++k) {
                const int x = 2 + 2 * (k % 4), row = y - 2 * (k / 4);
                if (row > 0)
                    p.pixels[size_t(row) * l + x] = Panel(16);
            }
        }
        return p;
    }
    if (base == 420) {
        // The slip ball: tube-coloured side columns, so that a move of one
        // pixel covers the ball's old edge.
        p.width = kBallW[i];
        p.height = kBallH[i];
    } else {
        p.width = p.height = GaugeScaled(cls, kLampSize);
    }
    p.pixels.assign(size_t(p.width) * p.height, Panel(16));
    p.opaque.assign(p.pixels.size(), 1);
    auto px = [&](int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < p.width && y < p.height)
            p.pixels[size_t(y) * p.width + x] = c;
    };
    const int w = p.width, h = p.height;
    if (base == 420) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int dx = 2 * x - (w - 1), dy = 2 * y - (h - 1);
                const int rx = w - 2, ry = h - 1;
                const bool in = x > 0 && x < w - 1 && dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry;
                px(x, y, in ? Panel(2) : Panel(17));
            }
        return p;
    }
    if (base == 440) {
        // The release-mode knob, its pointer at 9, 10:30, 12, 1:30 and 3.
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                px(x, y, Panel(12));
        const int c = w / 2;
        static constexpr int kDx[5] = {-2, -1, 0, 1, 2}, kDy[5] = {0, -1, -2, -1, 0};
        for (int t = 0; t < (c - 1) / 2; ++t)
            px(c + kDx[frame] * t, c + kDy[frame] * t, Panel(0));
        return p;
    }
    if (base == 0) {
        // The delivery selector knob, its pointer at 12, 3, 6 and 9 o'clock.
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                px(x, y, Panel(12));
        const int c = w / 2;
        static constexpr int kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};
        for (int t = 0; t < c - 1; ++t)
            px(c + kDx[frame] * t, c + kDy[frame] * t, Panel(0));
        return p;
    }
    // Lamps: a dark rim, the glass dark when off (even frames) and lit when
    // on; the gear lamps red moving, dark up, green down.
    uint8_t glass;
    struct Colours {
        int base;
        uint8_t off, on;
    };
    static constexpr Colours kColours[] = {
        {450, 21, 19}, {460, 27, 25}, {20, 24, 22},  {50, 27, 25},  {60, 27, 25},
        {70, 21, 19},  {80, 21, 19},  {90, 21, 19},  {100, 27, 25}, {130, 21, 19},
        {250, 24, 22}, {260, 24, 22}, {270, 24, 22}, {430, 27, 25}, {470, 21, 19},
        {40, 21, 19},  {170, 27, 25}};
    if (base == 150) {
        glass = Panel(frame == 0 ? 22 : frame == 1 ? 17 : 25);
    } else if (base == 230) {
        static constexpr uint8_t kTri[6] = {21, 19, 27, 25, 24, 22};
        glass = Panel(kTri[frame]);
    } else {
        glass = Panel(17);
        for (const Colours& c : kColours)
            if (c.base == base)
                glass = Panel(frame ? c.on : c.off);
    }
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
            px(x, y, glass);
    return p;
}

std::vector<uint8_t> CompassStrip(int index) {
    using namespace sim::panel_layout;
    const int i = index - 1;
    const int stride = kDrumStride[i], rows = kDrumRows[i], width = 8 * stride;
    // One plane of the card: marks every 10 degrees standing on the bottom,
    // longer every 30 with the label above (N, E, S, W and the tens); the
    // figures fall to the right, as on a standby compass.
    std::vector<uint8_t> card(size_t(rows) * width, 0);
    auto px = [&](int x, int y) {
        if (x >= 0 && x < width && y >= 0 && y < rows)
            card[size_t(y) * width + x] = 1;
    };
    const int scale = kDrumScale[i], origin = kDrumOffset[i] + 4 * kDrumBytes[i];
    const int glyphH = rows >= 25 ? 7 : 5, glyphTop = 2;
    for (int m = -720; m <= 1080; m += 10) {
        // Figures fall to the right (the window moves left as h grows).
        const int x = origin - (m * scale + (m >= 0 ? 180 : -180)) / 360;
        if (x < -8 || x >= width + 8)
            continue;
        const int deg = ((m % 360) + 360) % 360;
        const int tick = deg % 30 == 0 ? rows / 3 : rows / 5;
        for (int y = rows - 1; y >= rows - tick; --y)
            px(x, y);
        if (deg % 30 != 0)
            continue;
        std::string text = deg == 0 ? "N" : deg == 90 ? "E" : deg == 180 ? "S" : deg == 270 ? "W"
                                                                                      : std::to_string(deg / 10);
        const int gw = glyphH == 5 ? 3 : 4, advance = gw + 1;
        const int textW = int(text.size()) * advance - 1;
        for (size_t k = 0; k < text.size(); ++k) {
            const std::vector<uint8_t> g = Raster(Segments(text[k]), glyphH, 0, (gw - 1) / 2, gw - 1, 0,
                                                  glyphH / 2, glyphH - 1);
            const int x0 = x - textW / 2 + int(k) * advance;
            for (int r = 0; r < glyphH; ++r)
                for (int b = 0; b < gw; ++b)
                    if (g[size_t(r)] & (0x80 >> b))
                        px(x0 + b, glyphTop + r);
        }
    }
    // Eight planes, plane p shifted left by p pixels, MSB leftmost.
    std::vector<uint8_t> out(size_t(8) * rows * stride, 0);
    for (int pl = 0; pl < 8; ++pl)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x) {
                const int from = x + pl;
                if (from < width && card[size_t(y) * width + from])
                    out[(size_t(pl) * rows + y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
            }
    return out;
}

Picture DrawBankFace(int cls) {
    using namespace sim::panel_layout;
    const int* f = kBankFace[cls];
    Picture p;
    p.width = f[3] - f[1];
    p.height = f[2] - f[0];
    p.pixels.assign(size_t(p.width) * p.height, 0);
    p.opaque.assign(p.pixels.size(), 0);
    // Centre and radii in the face's own pixels (the face sits at f[1], f[0]
    // in the display's rectangle, whose disc is centred on its halves).
    const int half = kBankSize[cls] / 2;
    const int cx = half - f[1], cy = half - f[0];
    const int radius = BankFaceRadius(cls);
    auto px = [&](int x, int y, uint8_t c) {
        const int dx = x - cx, dy = y - cy;
        if (x < 0 || y < 0 || x >= p.width || y >= p.height || dx * dx + dy * dy > radius * radius)
            return;
        p.pixels[size_t(y) * p.width + x] = c;
        p.opaque[size_t(y) * p.width + x] = 1;
    };
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            px(x, y, Panel(17));
    // Bank marks every 30 degrees over the upper half, longer at level and
    // at 90 degrees: sin and cos in hundredths.
    static constexpr int kSin[7] = {-100, -87, -50, 0, 50, 87, 100};
    static constexpr int kCos[7] = {0, 50, 87, 100, 87, 50, 0};
    for (int k = 0; k < 7; ++k) {
        const int inner = (k == 0 || k == 3 || k == 6) ? radius * 3 / 4 : radius * 6 / 7;
        for (int t = inner; t <= radius; ++t)
            px(cx + kSin[k] * t / 100, cy - kCos[k] * t / 100, Panel(0));
    }
    // The fixed aircraft: wings across the centre, a fin mark above and a
    // centre dot.
    const int span = radius * 2 / 3, gap = std::max(2, radius / 8);
    for (int x = gap; x <= span; ++x)
        for (int t = 0; t < 2; ++t) {
            px(cx - x, cy + t, Panel(19));
            px(cx + x, cy + t, Panel(19));
        }
    for (int y = 1; y <= gap; ++y)
        px(cx, cy - y, Panel(19));
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            px(cx + x, cy + y, Panel(19));
    return p;
}

Picture DrawSectorFace(int cls) {
    using namespace sim::panel_layout;
    Picture p;
    p.width = p.height = kSectorSize[cls];
    // Opaque in every pixel: drawn at every update, it wipes the last
    // frame's lines.
    p.pixels.assign(size_t(p.width) * p.height, Panel(16));
    p.opaque.assign(p.pixels.size(), 1);
    const int c = p.width / 2, r = p.width / 2;
    auto at = [&](int x, int y) -> uint8_t& { return p.pixels[size_t(y) * p.width + x]; };
    // The scope dark green (panel colour 48), its rings, cross and aircraft
    // mark grey (49): the lines' bits 0x02 and 0x04 turn the green bright
    // and leave the grey as it is.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int d = (x - c) * (x - c) + (y - c) * (y - c);
            if (d <= r * r)
                at(x, y) = Panel(48);
            const int half = r / 2;
            if ((d <= r * r && d >= (r - 1) * (r - 1)) || (d <= half * half && d >= (half - 1) * (half - 1)))
                at(x, y) = Panel(49);
        }
    for (int t = 2; t < 6; ++t) {
        at(c, t) = at(c, p.height - 1 - t) = Panel(49);
        at(t, c) = at(p.width - 1 - t, c) = Panel(49);
    }
    for (int t = -2; t <= 2; ++t)
        at(c + t, c + 2) = Panel(49);
    at(c, c) = at(c, c + 1) = Panel(49);
    return p;
}

std::vector<Resource> BuildAll() {
    std::vector<Resource> all;
    for (int c = 0; c < kClasses; ++c)
        all.push_back({"SPDX", uint32_t(901 + c), EncodeSprite(DrawPanelPicture(c))});
    for (int set = 0; set < kHudSets; ++set) {
        std::vector<Rect> rows;
        for (int c = 0; c < kClasses; ++c)
            rows.push_back(HudElementRect(set, c));
        all.push_back({"NRCT", uint32_t(12000 + set), RectTable(rows)});
    }
    {
        // The status window in screen pixels, then in the lowered view.
        std::vector<Rect> rows;
        for (int c = 0; c < kClasses; ++c)
            rows.push_back(StatusWindow(c));
        rows.push_back(Rect{0, 0, 0, 0});
        for (int c = 0; c < kClasses; ++c) {
            Rect r = StatusWindow(c);
            r.top = int16_t(r.top - kLoweredOffset[c]);
            r.bottom = int16_t(r.bottom - kLoweredOffset[c]);
            rows.push_back(r);
        }
        all.push_back({"NRCT", 11003, RectTable(rows)});
    }
    for (int k = 0; k < 3; ++k) {
        // The round displays' rectangles in screen pixels, then in the
        // lowered view.
        std::vector<Rect> rows;
        for (int c = 0; c < kClasses; ++c)
            rows.push_back(RoundDisplayRect(c, k));
        rows.push_back(Rect{0, 0, 0, 0});
        for (int c = 0; c < kClasses; ++c) {
            Rect r = RoundDisplayRect(c, k);
            r.top = int16_t(r.top - kLoweredOffset[c]);
            r.bottom = int16_t(r.bottom - kLoweredOffset[c]);
            rows.push_back(r);
        }
        all.push_back({"NRCT", uint32_t(sim::panel_layout::kRoundTable[k]), RectTable(rows)});
    }
    for (int c = 0; c < kClasses; ++c) {
        all.push_back({"SPDX", uint32_t(911 + c), EncodeSprite(DrawBankFace(c))});
        all.push_back({"SPDX", uint32_t(921 + c), EncodeSprite(DrawSectorFace(c))});
    }
    for (const GaugePlace& g : kGaugePlaces) {
        std::vector<Rect> rows;
        for (int c = 0; c < kClasses; ++c) {
            const GaugeRect q = PlaceRect(c, g);
            rows.push_back(Rect{int16_t(q.top), int16_t(q.left), int16_t(q.bottom), int16_t(q.right)});
        }
        all.push_back({"NRCT", uint32_t(10000 + g.id), RectTable(rows)});
    }
    for (const LampPlace& l : kLampPlaces) {
        std::vector<Rect> rows;
        for (int c = 0; c < kClasses; ++c) {
            const GaugeRect q = LampRect(c, l);
            rows.push_back(Rect{int16_t(q.top), int16_t(q.left), int16_t(q.bottom), int16_t(q.right)});
        }
        all.push_back({"NRCT", uint32_t(l.table), RectTable(rows)});
    }
    for (int c = 0; c < kClasses; ++c)
        for (const GaugeFrames& f : kGaugeFrames)
            for (int k = 0; k < f.count; ++k)
                all.push_back({"SPDX", uint32_t((c + 2) * 1000 + f.base + k),
                               EncodeSprite(DrawGaugeFrame(c, f.base, k))});
    for (int index = 1; index <= 4; index += 1) {
        // DATA 128 for index 1, 129 for 2 and 3 (one strip), 130 for 4.
        if (index == 3)
            continue;
        all.push_back({"DATA", uint32_t(index == 1 ? 128 : index == 2 ? 129 : 130), CompassStrip(index)});
    }
    all.push_back({"CLUT", 901, PanelColourTable()});
    all.push_back({"FONT", 1, Font8x15()});
    all.push_back({"FONT", 2, Font8x13()});
    all.push_back({"FONT", 3, Digits6x9()});
    all.push_back({"FONT", 4, Captions()});
    std::sort(all.begin(), all.end(), [](const Resource& a, const Resource& b) {
        return a.type != b.type ? a.type < b.type : a.id < b.id;
    });
    return all;
}

} // namespace zevpanel
