/*
 * Builds the resources of four front-end screens: the main menu, the about box, the mission list
 * and the briefing map. One set of pixel constants and button tables feeds the pictures, the
 * dialog templates and the layouts, so a control moved there moves in all three. WriteMenuArt
 * reads and checks the mission text before it writes anything, then goes screen by screen:
 * pictures and click sounds first, then the template, then the layout. The drawing helpers use
 * fixed seeds, so a run with the same text draws the same pictures.
 */
#include "tools/zevart/MenuArt.h"

#include "formats/ByteIo.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Font.h"
#include "platform/windows/Messages.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace zevart {
namespace {

// ---- The screens: the one description the outputs come from ----------------
constexpr int kScreenW = 640, kScreenH = 480;

// The main menu (template and layout 102, background 109).
constexpr int kMenuDialog = 102, kMenuBackground = 109;
// One owner-drawn button, placed in screen pixels. The name is the stem of its resource keys (name
// + U, D or F) and also its item text in the template; the label is painted into the pictures.
struct MenuButton {
    uint16_t id;
    const char* name;
    const char* label;
    int x, y, w, h;
};
const MenuButton kMenuButtons[] = {
    {1003, "MAINDEMO", "DEMONSTRATION", 95, 30, 220, 84},
    {3, "MAINMISSION", "MISSIONS", 95, 143, 220, 84},
    {5, "MAINNET", "NETWORK GAME", 95, 261, 220, 84},
    {4, "MAINPREF", "PREFERENCES", 95, 376, 220, 84},
    {6, "MAINCREDIT", "CREDITS", 478, 68, 140, 44},
};
constexpr uint16_t kQuitId = 1136;
// kQuitFrames is the number of the last frame, not the count: frames run from 0 to 13, so the
// strip holds 14.
constexpr int kQuitX = 447, kQuitY = 179, kQuitW = 180, kQuitH = 246, kQuitFrames = 13, kQuitDelay = 30, kQuitSplit = 75;

// The about box (template and layout 100, background 198).
constexpr int kAboutDialog = 100, kAboutBackground = 198;
// Already in dialog units, unlike the pixel rectangles around it, so it must not go through Dlu.
const plat::Rect kVersionDlu = plat::Rect::FromSize(250, 276, 160, 10);

// The mission list (template and layout 185, background 142).
constexpr int kMissionsDialog = 185, kMissionsBackground = 142;
const MenuButton kMissionButtons[] = {
    {1, "MISOK", "START", 473, 439, 128, 26},
    {2, "MISCANCEL", "CLOSE", 339, 439, 128, 26},
    {1057, "MISWEAPONS", "LOAD-OUT", 339, 409, 128, 26},
    {1058, "MISMAP", "MAP", 473, 409, 128, 26},
};
constexpr int kListX = 20, kListY = 90, kListW = 272, kListH = 142;
// Sixteen rows of 17 pixels need 272, while the list is 142 high, so eight full rows show at once
// and the list box needs its scroll bar.
constexpr int kEntries = 16, kEntryW = 271, kEntryH = 17;
constexpr int kSmallX = 20, kSmallY = 267, kSmallW = 272, kSmallH = 187;
constexpr int kDescX = 329, kDescY = 90, kDescFrameW = 268, kDescFrameH = 295;
constexpr int kDescW = 286, kDescH = 295;

// The briefing map (template and layout 224, background 145).
constexpr int kBriefingDialog = 224, kBriefingBackground = 145;
// The same rectangle as the map well that MapBackground fills, so a map sits at the same place on
// both screens.
constexpr int kBriefingMapX = 16, kBriefingMapY = 17, kBriefingMapW = 607, kBriefingMapH = 407;
const MenuButton kBriefingOk = {1, "MISMAPOK", "OK", 502, 437, 120, 30};

// ---- Drawing helpers ------------------------------------------------------------
int TextWidth(const std::string& text, int px, bool bold) {
    // Makes a font for each measurement and frees it on return. The size and weight must be those
    // the text is later drawn with, or the width is wrong.
    std::unique_ptr<plat::Font> f = plat::CreateFont("Sans", px, bold);
    return f->TextWidth(text);
}

// Text with its left end at x, centred on the line at cy.
void TextLeft(Canvas& c, const std::string& text, int x, int cy, int px, uint8_t colour, bool bold) {
    // Canvas::Text takes the middle of the text, so half the measured width is added: at x = 8, a
    // width of 100 gives a middle of 8 + 51 = 59.
    c.Text(text, x + (TextWidth(text, px, bold) + 2) / 2, cy, px, colour, bold);
}

// The words of a paragraph broken into lines of at most `width` pixels.
std::vector<std::string> Wrap(const std::string& text, int width, int px, bool bold) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    // Fills each line greedily. Reading by words turns any run of spaces into one, and a text
    // without words gives no lines.
    while (words >> word) {
        const std::string tried = line.empty() ? word : line + " " + word;
        // The empty test lets a word wider than the limit stand on a line of its own; without it
        // an empty line would be pushed ahead of that word.
        if (!line.empty() && TextWidth(tried, px, bold) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = tried;
        }
    }
    // The loop pushes a line when the next word does not fit, so the last one is still pending
    // here.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// A small deterministic value noise for the maps' ground, 0 to 255.
uint32_t Hash(int x, int y, uint32_t seed) {
    // The casts make the products wrap as unsigned values; the same sums in int could overflow.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (h ^ (h >> 16)) & 0xFF;
}
// Blends the hashes of the four cell corners in whole numbers, first along x, then along y. With
// corners 100 and 200, halfway through a 48-pixel cell gives 100 + 100 * 24 / 48 = 150.
// Coordinates must not be negative, or the remainders would be too.
int Noise(int x, int y, int cell, uint32_t seed) {
    const int cx = x / cell, cy = y / cell, fx = x % cell, fy = y % cell;
    const int a = int(Hash(cx, cy, seed)), b = int(Hash(cx + 1, cy, seed));
    const int c = int(Hash(cx, cy + 1, seed)), d = int(Hash(cx + 1, cy + 1, seed));
    const int top = a + (b - a) * fx / cell, bottom = c + (d - c) * fx / cell;
    return top + (bottom - top) * fy / cell;
}

void Line(Canvas& c, int x0, int y0, int x1, int y1, int thickness, uint8_t v) {
    // One step per pixel of the longer axis leaves no gaps. When both ends are the same point
    // steps is 0, and the tests below avoid the division and draw a single dot.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        const int x = steps ? x0 + (x1 - x0) * i / steps : x0, y = steps ? y0 + (y1 - y0) * i / steps : y0;
        c.Fill(x - thickness / 2, y - thickness / 2, thickness, thickness, v);
    }
}

// A sunken panel: a dark well with a bevel that reads as cut into the plate.
void Well(Canvas& c, int x, int y, int w, int h, uint8_t inside) {
    c.Fill(x, y, w, h, inside);
    // The bevel lies outside the given rectangle, so the whole of w by h stays usable. Dark comes
    // before light here, the reverse of the raised plate's edge.
    c.Bevel(x - 2, y - 2, w + 4, h + 4, 2, Shade(kSteel, 4), Shade(kSteel, 46));
}

// A riveted steel plate over the whole of a screen.
Canvas Plate(int w, int h) {
    Canvas c(w, h);
    c.Gradient(0, 0, w, h, kSteel, 26, 10);
    // Brushed streaks.
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; ++x)
            if (Hash(x / 9, y, 7) < 40 && c.at(x, y) < kSteel + kRampLength - 1) ++c.at(x, y);
    c.Bevel(0, 0, w, h, 3, Shade(kSteel, 48), Shade(kSteel, 4));
    // w - 13 mirrors 12, because the last column is w - 1. Each rivet is a dark disc with a
    // smaller light one shifted up and left.
    for (int x : {12, w - 13})
        for (int y : {12, h - 13}) {
            c.Disc(x, y, 4, Shade(kSteel, 8));
            c.Disc(x - 1, y - 1, 3, Shade(kSteel, 40));
        }
    return c;
}

// The state is 'U' for up, 'D' for down or 'F' for focus; another letter would draw as up. Down
// swaps the bevel's colours, darkens the face and shifts the label by two pixels, while focus adds
// an amber ring and an amber label.
Canvas Button(int w, int h, const char* label, char state, int textPx) {
    Canvas c(w, h);
    const bool down = state == 'D', focus = state == 'F';
    c.Gradient(0, 0, w, h, kSteel, down ? 16 : 36, down ? 24 : 18);
    if (down) c.Bevel(0, 0, w, h, 3, Shade(kSteel, 4), Shade(kSteel, 40));
    else c.Bevel(0, 0, w, h, 3, Shade(kSteel, 54), Shade(kSteel, 6));
    if (focus) c.Bevel(5, 5, w - 10, h - 10, 2, Shade(kAmber, 54), Shade(kAmber, 38));
    const int off = down ? 2 : 0;
    c.Text(label, w / 2 + off + 1, h / 2 + off + 1, textPx, Shade(kSteel, 4));
    c.Text(label, w / 2 + off, h / 2 + off, textPx, focus ? Shade(kAmber, 56) : Shade(kSteel, 57));
    return c;
}

// ---- The main menu's pictures ----------------------------------------------------------
// Frame f of the quit flap: a hatch over an exit handle.  Frame 0 is shut;
// frames 1 to 12 swing the cover up until only its top strip (the rows down
// to the split) shows; frame 13 is the open flap with the handle pulled.
Canvas QuitFrame(int f) {
    Canvas c(kQuitW, kQuitH);
    // The well and the handle under the cover.
    c.Fill(0, 0, kQuitW, kQuitH, Shade(kSteel, 6));
    c.Bevel(0, 0, kQuitW, kQuitH, 3, Shade(kSteel, 2), Shade(kSteel, 30));
    const bool pulled = f == kQuitFrames;
    // The handle's top is 105, or 115 when pulled, which keeps it below the 76 rows that the open
    // cover still hides.
    const int hy = kQuitSplit + 30 + (pulled ? 10 : 0);
    // Drawn before the handle, which is ten pixels narrower on each side and ends above the last
    // stripe, so the stripes stay visible at its sides and underneath.
    for (int i = 0; i < 8; ++i) c.Fill(30, hy + 10 + i * 12, kQuitW - 60, 6, Shade(kAmber, i % 2 ? 30 : 44));  // hazard stripes
    c.Fill(40, hy, kQuitW - 80, 90, Shade(kRed, pulled ? 20 : 34));
    c.Bevel(40, hy, kQuitW - 80, 90, 3, Shade(kRed, pulled ? 8 : 54), Shade(kRed, pulled ? 40 : 8));
    c.Text("QUIT", kQuitW / 2 + (pulled ? 1 : 0), hy + 45 + (pulled ? 1 : 0), 26, Shade(kSteel, 58));
    // The cover: closed it spans the whole flap; open it is folded to the top strip.
    const int open = std::min(f, kQuitFrames - 1);
    // The cover shrinks evenly from the full 246 rows to 76: frame 6 gives 246 - 170 * 6 / 12 =
    // 161. Frame 13 keeps the height of frame 12 because open is capped.
    const int coverH = kQuitH - (kQuitH - (kQuitSplit + 1)) * open / (kQuitFrames - 1);
    c.Gradient(0, 0, kQuitW, coverH, kSteel, 40, 20);
    c.Bevel(0, 0, kQuitW, coverH, 3, Shade(kSteel, 56), Shade(kSteel, 6));
    // The word stays at row 41 while the cover is tall enough and moves up to its middle, row 38,
    // once the cover is down to 76 rows.
    c.Text("EXIT", kQuitW / 2, std::min(kQuitSplit / 2 + 4, coverH / 2), 30, Shade(kAmber, 54));
    // The grip needs room below the word EXIT: frame 9 still has it at 119 rows, frame 10 with 105
    // does not.
    if (coverH > kQuitSplit + 40) {
        c.Fill(kQuitW / 2 - 24, coverH - 26, 48, 10, Shade(kSteel, 10));  // the grip
        c.Bevel(kQuitW / 2 - 24, coverH - 26, 48, 10, 2, Shade(kSteel, 4), Shade(kSteel, 44));
    }
    return c;
}

} // namespace

Canvas MainMenuBackground() {
    Canvas c = Plate(kScreenW, kScreenH);
    // The bays the buttons stand in and the quit flap's frame.
    for (const MenuButton& b : kMenuButtons) Well(c, b.x - 6, b.y - 6, b.w + 12, b.h + 12, Shade(kSteel, 4));
    Well(c, kQuitX - 6, kQuitY - 6, kQuitW + 12, kQuitH + 12, Shade(kSteel, 4));
    // A radar scope between the buttons and the flap, with the title.
    c.Disc(380, 300, 52, Shade(kOlive, 4));
    for (int r = 12; r <= 48; r += 12) c.Ring(380, 300, r, 1, Shade(kOlive, 30));
    Line(c, 380, 300, 418, 266, 2, Shade(kOlive, 50));
    c.Ring(380, 300, 56, 4, Shade(kSteel, 40));
    c.Text("ZEV VESK", 482, 458, 30, Shade(kSteel, 4));
    c.Text("ZEV VESK", 480, 456, 30, Shade(kAmber, 54));
    c.Text("COMBAT FLIGHT SIMULATOR", 545, 150, 11, Shade(kSteel, 54));
    return c;
}

Canvas AboutBackground() {
    Canvas c = Plate(kScreenW, kScreenH);
    Well(c, 40, 40, kScreenW - 80, kScreenH - 110, Shade(kOlive, 2));
    c.Text("ZEV VESK", kScreenW / 2 + 2, 92, 56, Shade(kSteel, 2));
    c.Text("ZEV VESK", kScreenW / 2, 90, 56, Shade(kAmber, 54));
    c.Text("COMBAT FLIGHT SIMULATOR", kScreenW / 2, 136, 18, Shade(kSteel, 56));
    const char* lines[] = {"Programming", "the Zev team", "", "Flight model and engine", "the Zev team", "",
                           "Pictures and sounds", "drawn and made by the build itself"};
    int y = 190;
    for (const char* l : lines) {
        // The colour depends on the row: 190 / 22 = 8 and 8 % 3 = 2 make an olive heading, and the
        // name at 212 gives 9 % 3 = 0, amber. This holds for groups of three lines starting at
        // 190, so a new start, spacing or grouping moves the colours. Empty strings draw nothing
        // but still take a row.
        if (*l) c.Text(l, kScreenW / 2, y, 16, (y / 22) % 3 == 2 ? Shade(kOlive, 54) : Shade(kAmber, 44), false);
        y += 22;
    }
    c.Text("Click or press any key", kScreenW / 2, kScreenH - 40, 14, Shade(kSteel, 50), false);
    return c;
}

Canvas MissionListBackground() {
    Canvas c = Plate(kScreenW, kScreenH);
    c.Text("MISSIONS", 157, 40, 34, Shade(kSteel, 4));
    c.Text("MISSIONS", 155, 38, 34, Shade(kAmber, 54));
    c.Text("CHOOSE A MISSION", 156, 74, 12, Shade(kSteel, 54));
    Well(c, kListX, kListY, kListW, kListH, Shade(kSteel, 2));
    Well(c, kSmallX, kSmallY, kSmallW, kSmallH, Shade(kSteel, 2));
    Well(c, kDescX, kDescY, kDescW, kDescFrameH, Shade(kSteel, 2));
    c.Text("BRIEFING", kDescX + kDescW / 2, 66, 20, Shade(kSteel, 54));
    // The plate behind the four buttons: they span 339 to 601 and 409 to 465, which leaves a
    // margin of six or seven pixels.
    c.Gradient(333, 402, 274, 70, kSteel, 14, 20);
    c.Bevel(333, 402, 274, 70, 2, Shade(kSteel, 6), Shade(kSteel, 44));
    return c;
}

Canvas MissionDescription(const MissionText& m, bool training) {
    Canvas c(kDescW, kDescH, Shade(kOlive, 2));
    c.Fill(0, 0, kDescW, 30, Shade(kOlive, 8));
    TextLeft(c, m.title, 8, 15, 13, Shade(kAmber, 56), true);
    int y = 44;
    for (const std::string& p : m.paragraphs) {
        // Taking 18 off the width leaves nine pixels free on each side, matching the left edge at
        // 9.
        for (const std::string& line : Wrap(p, kDescW - 18, 12, false)) {
            // Leaves room for the footer. The break ends just this paragraph, but y never goes
            // back, so later paragraphs stop at their first line too and text that does not fit is
            // dropped. A single paragraph gets 14 lines, from 44 to 265.
            if (y > kDescH - 30) break;
            TextLeft(c, line, 9, y, 12, Shade(kOlive, 56), false);
            y += 17;
        }
        y += 6;
    }
    TextLeft(c, training ? "TRAINING FLIGHT" : "COMBAT MISSION", 8, kDescH - 12, 11,
             training ? Shade(kSteel, 50) : Shade(kRed, 50), true);
    return c;
}

// A map of the ground: shaded land with contour lines, a river, roads, the
// home airfield and a grid with its letters.  The training area is flatter
// and has the range boxes.
Canvas SmallMap(bool training) {
    Canvas c(kSmallW, kSmallH);
    const uint32_t seed = training ? 21 : 11;
    for (int y = 0; y < kSmallH; ++y)
        for (int x = 0; x < kSmallW; ++x) {
            // Three parts broad noise to one part fine; dividing by 4 keeps the sum in 0 to 255.
            const int n = (Noise(x, y, 48, seed) * 3 + Noise(x, y, 16, seed + 1)) / 4;
            const int height = training ? n / 2 : n;
            c.at(x, y) = Shade(kOlive, 8 + height / 10);
            // Contours every 32 steps of height.
            if (height % 32 == 0 && height > 0) c.at(x, y) = Shade(kAmber, 30);
        }
    // A river from the north-west to the south.
    for (int y = 0; y < kSmallH; ++y) {
        // The y / 3 carries the river 62 pixels east by the bottom row, and the sine swings it up
        // to 30 pixels to either side of that course.
        const int x = 60 + int(std::lround(30.0 * std::sin(y / 23.0))) + y / 3;
        c.Fill(x, y, 5, 1, Shade(kSteel, 44));
    }
    // Roads and the airfield.
    Line(c, 0, 150, kSmallW, 96, 1, Shade(kAmber, 48));
    Line(c, 180, 0, 150, kSmallH, 1, Shade(kAmber, 48));
    c.Fill(196, 128, 46, 5, Shade(kSteel, 20));
    c.Fill(196, 129, 46, 3, Shade(kSteel, 50));
    if (training) {
        for (int i = 0; i < 2; ++i) {
            const int bx = 110 + i * 70, by = 30 + i * 10;
            c.Bevel(bx, by, 40, 28, 1, Shade(kRed, 44), Shade(kRed, 44));
        }
    } else {
        // The front line, dashed.
        for (int y = 0; y < kSmallH; y += 8) c.Fill(128 + int(std::lround(10.0 * std::sin(y / 17.0))), y, 2, 5, Shade(kRed, 46));
    }
    // The grid with its letters and numbers.
    for (int x = 34; x < kSmallW; x += 34) c.Fill(x, 0, 1, kSmallH, Shade(kOlive, 30));
    for (int y = 34; y < kSmallH; y += 34) c.Fill(0, y, kSmallW, 1, Shade(kOlive, 30));
    for (int i = 0; i < 8; ++i) c.Text(std::string(1, char('A' + i)), i * 34 + 8, 7, 9, Shade(kOlive, 56), false);
    for (int i = 1; i < 6; ++i) c.Text(std::to_string(i), 5, i * 34 + 8, 9, Shade(kOlive, 56), false);
    c.Bevel(0, 0, kSmallW, kSmallH, 1, Shade(kSteel, 40), Shade(kSteel, 40));
    return c;
}

namespace {

// All the rows side by side in one picture, entry i starting at i * 271. The vector must hold at
// least sixteen entries, which WriteMenuArt checks before it calls this.
Canvas ListStrip(const std::vector<MissionText>& missions, bool selected) {
    Canvas c(kEntries * kEntryW + 0, kEntryH);
    for (int i = 0; i < kEntries; ++i) {
        const int x = i * kEntryW;
        // Entries 0 to 3 are the training flights; the same split is used for the descriptions and
        // in MissionMap.
        const bool training = i < 4;
        if (selected) c.Gradient(x, 0, kEntryW, kEntryH, kAmber, 34, 22);
        else c.Fill(x, 0, kEntryW, kEntryH, Shade(kSteel, 2));
        c.Fill(x + 4, 6, 5, 5, training ? Shade(kSteel, 50) : Shade(kRed, 44));
        TextLeft(c, missions[size_t(i)].title, x + 14, kEntryH / 2, 11, selected ? Shade(kSteel, 2) : Shade(kOlive, 54),
                 selected);
    }
    return c;
}

// Shared by all the buttons written here, so their clicks differ by direction and seed alone.
constexpr ClickVoice kMenuClick = {20, 34, 900.0, 1500.0, 70.0, 120.0, 0.6, 0.4, 18000.0};

plat::DialogItemTemplate Item(const char* cls, uint16_t id, uint32_t style, plat::Rect dlu, const std::string& text = {},
                              uint32_t exStyle = 0) {
    plat::DialogItemTemplate it;
    it.className = cls;
    it.id = id;
    // Callers pass just the styles that set their control apart; child and visible are added here
    // for all of them.
    it.style = plat::WS_CHILD | plat::WS_VISIBLE | style;
    it.exStyle = exStyle;
    it.rect = dlu;
    it.text = text;
    return it;
}

// A pixel rectangle in dialog units (the layout places the controls in
// pixels; the template's places only matter before it does).
plat::Rect Dlu(int x, int y, int w, int h) { return plat::Rect::FromSize(x * 4 / 6, y * 8 / 13, w * 4 / 6, h * 8 / 13); }

plat::DialogTemplate Screen(const std::string& title) {
    plat::DialogTemplate t;
    t.style = plat::WS_POPUP | plat::DS_SETFONT;
    t.rect = Dlu(0, 0, kScreenW, kScreenH);
    t.title = title;
    return t;
}

plat::DialogItemTemplate OwnerButton(const MenuButton& b) {
    // The item's text carries the button's name, the stem of its picture keys, and not the label
    // the player sees.
    return Item("BUTTON", b.id, plat::WS_TABSTOP | plat::BS_OWNERDRAW, Dlu(b.x, b.y, b.w, b.h), b.name);
}

// Builds a layout as a stream of 16-bit words: a 1 and the background's number, then one tagged
// record per control, then an end mark. The constructor writes the head and Take the end, so the
// records must be added in between and Take called once, last.
class Layout {
public:
    explicit Layout(int background) {
        w_.u16(1);
        w_.u16(uint16_t(background));
    }
    void Button(const MenuButton& b) { Button(b.id, b.x, b.y); }
    void Button(uint16_t id, int x, int y) {
        // Tag 2 is a button: id and position without a size, four words in all.
        w_.u16(2);
        w_.u16(id);
        w_.i16(int16_t(x));
        w_.i16(int16_t(y));
    }
    void Place(uint16_t id, int x, int y, int w, int h) {
        // Tag 3 is a control with a size: six words, the tag and id included.
        for (int v : {3, int(id), x, y, w, h}) w_.i16(int16_t(v));
    }
    std::vector<uint8_t> Take() {
        w_.u16(0xFFFF);
        return w_.take();
    }

private:
    formats::ByteWriter w_;
};

} // namespace

std::vector<MissionText> ReadMissionText(const std::string& text) {
    std::vector<MissionText> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool paragraphOpen = false;
    // Points into the vector, which may move its entries when it grows, so it is set again after
    // each emplace_back.
    MissionText* current = nullptr;
    while (std::getline(in, line)) {
        ++number;
        // WriteMenuArt opens the file in binary mode, so a Windows line end leaves its carriage
        // return on the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A comment is skipped without closing the paragraph, so the text before and after it
        // still joins up.
        if (!line.empty() && line[0] == '#') continue;
        // The prefixes are tested ahead of the text, so a paragraph line that begins with "entry "
        // or "title " is read as a directive.
        if (line.rfind("entry ", 0) == 0) {
            const int entry = std::atoi(line.c_str() + 6);
            // Entries must count up from 0 without gaps, because the position in the vector serves
            // as the entry number.
            if (entry != int(out.size()))
                throw std::runtime_error("line " + std::to_string(number) + ": entry " + std::to_string(out.size()) +
                                         " expected");
            out.emplace_back();
            current = &out.back();
            paragraphOpen = false;
        } else if (line.rfind("title ", 0) == 0) {
            if (!current) throw std::runtime_error("line " + std::to_string(number) + ": a title before the first entry");
            // A second title in the same entry replaces the first.
            current->title = line.substr(6);
        } else if (line.find_first_not_of(" \t") == std::string::npos) {
            // Just marks the break; the next paragraph is made when its text arrives, so several
            // blank lines in a row add no empty ones.
            paragraphOpen = false;
        } else {
            if (!current) throw std::runtime_error("line " + std::to_string(number) + ": text before the first entry");
            if (!paragraphOpen) current->paragraphs.emplace_back();
            std::string& p = current->paragraphs.back();
            // Lines of one paragraph are joined by a space, and the empty test keeps that space
            // off the front. Wrap breaks the lines afresh later.
            p += (p.empty() ? "" : " ") + line;
            paragraphOpen = true;
        }
    }
    return out;
}

bool WriteMenuArt(const MenuResourceSink& resource, const std::string& missionTextPath) {
    std::ifstream file(missionTextPath, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    std::vector<MissionText> missions;
    try {
        // A failed open is still recorded in the stream here. Throwing puts it on the same path as
        // the parse errors, with one message that names the file. The try block ends before the
        // first write, so an exception from the sink goes on to the caller.
        if (!file) throw std::runtime_error("cannot be read");
        missions = ReadMissionText(buffer.str());
        if (missions.size() != size_t(kEntries))
            throw std::runtime_error("holds " + std::to_string(missions.size()) + " entries, not 16");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zevart: %s: %s\n", missionTextPath.c_str(), e.what());
        return false;
    }

    auto dib = [&](const std::string& key, const Canvas& c) {
        resource("DIB", key, "menu_" + key + ".bmp", c.Bmp());
    };
    // Each click takes the next seed, so adding or moving a button changes the sounds of those
    // written after it.
    uint32_t seed = 777;
    auto buttons = [&](const MenuButton& b, int textPx) {
        for (char state : {'U', 'D', 'F'}) dib(std::string(b.name) + state, Button(b.w, b.h, b.label, state, textPx));
        // Pressing and letting go have sounds of their own; focus has a picture but no sound.
        for (bool down : {false, true}) {
            const std::string n = std::string(b.name) + (down ? 'D' : 'U');
            resource("WAVE", n, "menu_" + n + ".wav", Wave(Click(kMenuClick, down, seed++), 22050));
        }
    };

    // The main menu.
    dib(std::to_string(kMenuBackground), MainMenuBackground());
    // The 84-pixel buttons get the large lettering and the 44-pixel CREDITS button the small.
    for (const MenuButton& b : kMenuButtons) buttons(b, b.h > 60 ? 20 : 16);
    // Fourteen frames of 180 pixels make a strip 2520 wide, with frame f at f * 180.
    Canvas strip(kQuitW * (kQuitFrames + 1), kQuitH);
    for (int f = 0; f <= kQuitFrames; ++f) strip.Blit(QuitFrame(f), f * kQuitW, 0);
    dib("MAINQUITA", strip);
    {
        plat::DialogTemplate t = Screen("Zev Vesk");
        for (const MenuButton& b : kMenuButtons) t.items.push_back(OwnerButton(b));
        char quit[64];
        // The flap's settings travel in the item's text, here "MAINQUIT 13 180 246 30 75". The
        // first figure is the last frame's number, and the sizes must match the strip above.
        std::snprintf(quit, sizeof quit, "MAINQUIT %d %d %d %d %d", kQuitFrames, kQuitW, kQuitH, kQuitDelay, kQuitSplit);
        t.items.push_back(Item("BUTTON", kQuitId, plat::WS_TABSTOP | plat::BS_OWNERDRAW, Dlu(kQuitX, kQuitY, kQuitW, kQuitH), quit));
        resource("DIALOG", std::to_string(kMenuDialog), "dlg102.bin", t.Serialize());
        Layout l(kMenuBackground);
        for (const MenuButton& b : kMenuButtons) l.Button(b);
        l.Button(kQuitId, kQuitX, kQuitY);
        resource("DIBDLGRES", std::to_string(kMenuDialog), "lay102.bin", l.Take());
    }

    // The about box.
    dib(std::to_string(kAboutBackground), AboutBackground());
    {
        plat::DialogTemplate t = Screen("About Zev Vesk");
        // The version line has no record in the layout, so its place in the template is the one
        // given. 0xFFFF is the usual id for a static control that is not looked up.
        t.items.push_back(Item("STATIC", 0xFFFF, plat::SS_RIGHT, kVersionDlu, "Version 1.3.0 OEM 3/25/97", plat::WS_EX_TRANSPARENT));
        resource("DIALOG", std::to_string(kAboutDialog), "dlg100.bin", t.Serialize());
        resource("DIBDLGRES", std::to_string(kAboutDialog), "lay100.bin", Layout(kAboutBackground).Take());
    }

    // The mission list.
    dib(std::to_string(kMissionsBackground), MissionListBackground());
    for (const MenuButton& b : kMissionButtons) buttons(b, 13);
    dib("MISLISTDS", ListStrip(missions, false));
    dib("MISLISTSELDS", ListStrip(missions, true));
    for (int i = 0; i < kEntries; ++i) dib("MISDESC" + std::to_string(i), MissionDescription(missions[size_t(i)], i < 4));
    dib("MISSMLTRAINMAP1", SmallMap(true));
    dib("MISSMLMAP1", SmallMap(false));
    {
        plat::DialogTemplate t = Screen("Missions");
        for (const MenuButton& b : kMissionButtons) t.items.push_back(OwnerButton(b));
        // The ids 3, 1096 and 1095 tie these items to the Place records below, so a change to one
        // must be made in both.
        t.items.push_back(Item("LISTBOX", 3,
                               plat::WS_TABSTOP | plat::WS_VSCROLL | plat::LBS_OWNERDRAWFIXED | plat::LBS_NOTIFY |
                                   plat::LBS_NOINTEGRALHEIGHT,
                               Dlu(kListX, kListY, kListW, kListH)));
        t.items.push_back(Item("STATIC", 1096, plat::SS_BLACKFRAME, Dlu(kSmallX, kSmallY, kSmallW, kSmallH)));
        t.items.push_back(Item("STATIC", 1095, plat::SS_BLACKFRAME, Dlu(kDescX, kDescY, kDescFrameW, kDescFrameH)));
        resource("DIALOG", std::to_string(kMissionsDialog), "dlg185.bin", t.Serialize());
        Layout l(kMissionsBackground);
        for (const MenuButton& b : kMissionButtons) l.Button(b);
        l.Place(3, kListX, kListY, kListW, kListH);
        l.Place(1096, kSmallX, kSmallY, kSmallW, kSmallH);
        l.Place(1095, kDescX, kDescY, kDescFrameW, kDescFrameH);
        resource("DIBDLGRES", std::to_string(kMissionsDialog), "lay185.bin", l.Take());
    }

    // The briefing map's screen (the maps themselves are the mission map's).
    {
        Canvas bg = Plate(kScreenW, kScreenH);
        // Leaves an empty well of the same size as the static control below.
        Well(bg, kBriefingMapX, kBriefingMapY, kBriefingMapW, kBriefingMapH, Shade(kSteel, 2));
        bg.Text("BRIEFING MAP", 140, 452, 22, Shade(kAmber, 54));
        dib(std::to_string(kBriefingBackground), bg);
        buttons(kBriefingOk, 14);
        plat::DialogTemplate t = Screen("Briefing Map");
        t.items.push_back(OwnerButton(kBriefingOk));
        t.items.push_back(Item("STATIC", 1120, plat::SS_BLACKFRAME,
                               Dlu(kBriefingMapX, kBriefingMapY, kBriefingMapW, kBriefingMapH)));
        resource("DIALOG", std::to_string(kBriefingDialog), "dlg224.bin", t.Serialize());
        Layout l(kBriefingBackground);
        l.Button(kBriefingOk);
        l.Place(1120, kBriefingMapX, kBriefingMapY, kBriefingMapW, kBriefingMapH);
        resource("DIBDLGRES", std::to_string(kBriefingDialog), "lay224.bin", l.Take());
    }
    return true;
}

} // namespace zevart
