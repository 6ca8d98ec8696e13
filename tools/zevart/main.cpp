// zevart <output folder>
//
// Draws the pictures of the bitmap message box (background, the seven
// buttons in their up, down and focus states, the four animated icon
// strips), synthesises the buttons' click sounds, and writes the box's
// dialog template and layout resource, all from the one description below,
// with the resource script "zevart.rc" that lists them; the shell's splash
// picture and tip-of-the-day bulb (ShellArt.h); and the main menu's, about
// box's and mission list's art (MenuArt.h).  The output depends
// on nothing but this program and the DejaVu faces, so every build makes the
// same files.
#include "formats/ByteIo.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Font.h"
#include "platform/windows/Messages.h"
#include "tools/zevart/Art.h"
#include "tools/zevart/MenuArt.h"
#include "tools/zevart/ShellArt.h"
#include "tools/zevart/ScreenArt.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace zevart;

namespace {

// ---- The message box: the one description the outputs come from ------------
constexpr int kBackground = 121;
constexpr int kDialog = 217;
constexpr int kWidth = 464, kHeight = 368;
constexpr int kButtonW = 100, kButtonH = 32;

struct ButtonSpec {
    uint16_t id;
    const char* name;
    const char* label;
    int x, y;
};
const ButtonSpec kButtons[] = {
    {1, "MESOK", "OK", 357, 328},          {2, "MESCANCEL", "Cancel", 240, 328}, {1080, "MESYES", "Yes", 7, 328},
    {1081, "MESNO", "No", 123, 328},        {1082, "MESABORT", "Abort", 7, 328},  {1083, "MESRETRY", "Retry", 123, 328},
    {1084, "MESIGNORE", "Ignore", 240, 328},
};
constexpr uint16_t kIconId = 1088;
constexpr int kIconX = 10, kIconY = 60, kIconW = 101, kIconH = 109, kIconFrames = 6;
constexpr uint16_t kTextId = 1079;
const plat::Rect kTextDlu = plat::Rect::FromSize(82, 20, 212, 148);

enum class Glyph { Stop, Question, Exclamation, Information };
struct IconSpec {
    const char* name;
    Glyph glyph;
    Ramp ramp;
};
const IconSpec kIcons[] = {{"MESSTOPA", Glyph::Stop, kRed},
                           {"MESQUESTIONA", Glyph::Question, kSteel},
                           {"MESEXCLAMATIONA", Glyph::Exclamation, kAmber},
                           {"MESINFORMATIONA", Glyph::Information, kOlive}};

// ---- Writing ------------------------------------------------------------------
std::string g_out;
std::string g_script;

void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream f(g_out + "/" + name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "zevart: cannot write %s/%s\n", g_out.c_str(), name.c_str());
        std::exit(1);
    }
}

void Resource(const std::string& type, const std::string& key, const std::string& file, const std::vector<uint8_t>& bytes) {
    WriteFile(file, bytes);
    g_script += type + " " + key + " \"" + file + "\"\n";
}

// ---- Pictures -------------------------------------------------------------------
Canvas Background() {
    Canvas c(kWidth, kHeight);
    c.Gradient(0, 0, kWidth, kHeight, kSteel, 30, 12);
    c.Bevel(0, 0, kWidth, kHeight, 3, Shade(kSteel, 50), Shade(kSteel, 4));
    // Title band.
    c.Gradient(6, 6, kWidth - 12, 22, kSteel, 40, 24);
    c.Text("ZEV VESK", kWidth / 2, 17, 14, Shade(kAmber, 50));
    // The text panel where the template's text area lies.
    plat::Rect t = plat::DialogUnitsToPixels(kTextDlu);
    c.Fill(t.left, t.top, t.Width(), t.Height(), Shade(kOlive, 2));
    c.Bevel(t.left - 2, t.top - 2, t.Width() + 4, t.Height() + 4, 2, Shade(kSteel, 6), Shade(kSteel, 48));
    // The icon well.
    c.Fill(kIconX, kIconY, kIconW, kIconH, Shade(kSteel, 6));
    c.Bevel(kIconX - 2, kIconY - 2, kIconW + 4, kIconH + 4, 2, Shade(kSteel, 6), Shade(kSteel, 48));
    // The button bar.
    c.Gradient(4, 322, kWidth - 8, 42, kSteel, 10, 20);
    return c;
}

Canvas Button(const char* label, char state) {
    Canvas c(kButtonW, kButtonH);
    bool down = state == 'D', focus = state == 'F';
    c.Gradient(0, 0, kButtonW, kButtonH, kSteel, down ? 18 : 38, down ? 26 : 22);
    if (down) c.Bevel(0, 0, kButtonW, kButtonH, 2, Shade(kSteel, 6), Shade(kSteel, 44));
    else c.Bevel(0, 0, kButtonW, kButtonH, 2, Shade(kSteel, 56), Shade(kSteel, 8));
    if (focus) c.Bevel(3, 3, kButtonW - 6, kButtonH - 6, 1, Shade(kAmber, 52), Shade(kAmber, 40));
    int off = down ? 1 : 0;
    c.Text(label, kButtonW / 2 + off, kButtonH / 2 + off, 15, focus ? Shade(kAmber, 56) : Shade(kSteel, 58));
    return c;
}

Canvas IconFrame(const IconSpec& icon, int frame) {
    Canvas c(kIconW, kIconH, Shade(kSteel, 6));
    int cx = kIconW / 2, cy = kIconH / 2;
    // A glow that swells and fades over the six frames.
    int pulse = frame < 3 ? frame : 6 - frame;
    for (int r = 0; r < 4; ++r) c.Ring(cx, cy, 40 + pulse * 2 + r * 2, 2, Shade(icon.ramp, 10 + pulse * 6 - r * 3));
    uint8_t body = Shade(icon.ramp, 30 + pulse * 4);
    uint8_t mark = Shade(kSteel, 58);
    switch (icon.glyph) {
    case Glyph::Stop:
        c.Disc(cx, cy, 36, body);
        c.Fill(cx - 22, cy - 6, 44, 12, mark);
        break;
    case Glyph::Question:
        c.Disc(cx, cy, 36, body);
        c.Text("?", cx, cy, 52, mark);
        break;
    case Glyph::Exclamation:
        for (int y = 0; y < 64; ++y) c.Fill(cx - y / 2, cy - 32 + y, y + 1, 1, body);
        c.Text("!", cx, cy + 8, 40, Shade(kSteel, 2));
        break;
    case Glyph::Information:
        c.Disc(cx, cy, 36, body);
        c.Text("i", cx, cy, 52, mark);
        break;
    }
    return c;
}

// ---- Sounds ---------------------------------------------------------------------
constexpr ClickVoice kMessageBoxClick = {25, 40, 1400.0, 2100.0, 90.0, 140.0, 0.65, 0.35, 20000.0};

// ---- Template and layout ------------------------------------------------------------
std::vector<uint8_t> DialogTemplate() {
    plat::DialogTemplate t;
    t.style = plat::WS_POPUP | plat::DS_SETFONT;
    t.rect = plat::Rect::FromSize(0, 0, kWidth * 4 / 6, kHeight * 8 / 13);
    t.title = "Zev Vesk";
    for (const ButtonSpec& b : kButtons) {
        plat::DialogItemTemplate it;
        it.className = "BUTTON";
        it.id = b.id;
        it.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_OWNERDRAW;
        it.rect = plat::Rect::FromSize(b.x * 4 / 6, b.y * 8 / 13, 40, 14);
        it.text = b.name;
        t.items.push_back(it);
    }
    plat::DialogItemTemplate icon;
    icon.className = "STATIC";
    icon.id = kIconId;
    icon.style = plat::WS_CHILD | plat::WS_VISIBLE;
    icon.rect = plat::Rect::FromSize(7, 37, 67, 67);
    t.items.push_back(icon);
    plat::DialogItemTemplate text;
    text.className = "STATIC";
    text.id = kTextId;
    text.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::SS_BLACKFRAME;
    text.exStyle = plat::WS_EX_TRANSPARENT;
    text.rect = kTextDlu;
    t.items.push_back(text);
    return t.Serialize();
}

std::vector<uint8_t> Layout() {
    formats::ByteWriter w;
    w.u16(1);
    w.u16(kBackground);
    for (const ButtonSpec& b : kButtons) {
        w.u16(2);
        w.u16(b.id);
        w.i16(int16_t(b.x));
        w.i16(int16_t(b.y));
    }
    for (int v : {3, int(kIconId), kIconX, kIconY, kIconW, kIconH}) w.i16(int16_t(v));
    w.u16(0xFFFF);
    return w.take();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zevart <output folder>\n");
        return 2;
    }
    g_out = argv[1];
    std::filesystem::create_directories(g_out);
    plat::SetTextRendering(plat::TextRendering::TrueType);
    g_script = "// Made by zevart: the pictures, sounds, template and layout of the message box, the splash and the bulb.\n";

    Resource("DIB", std::to_string(kBackground), "bg121.bmp", Background().Bmp());
    uint32_t seed = 12345;
    for (const ButtonSpec& b : kButtons) {
        for (char state : {'U', 'D', 'F'}) {
            std::string n = std::string(b.name) + state;
            Resource("DIB", n, n + ".bmp", Button(b.label, state).Bmp());
        }
        for (bool down : {false, true}) {
            std::string n = std::string(b.name) + (down ? 'D' : 'U');
            Resource("WAVE", n, n + ".wav", Wave(Click(kMessageBoxClick, down, seed++), 22050));
        }
    }
    for (const IconSpec& i : kIcons) {
        Canvas strip(kIconW * kIconFrames, kIconH);
        for (int f = 0; f < kIconFrames; ++f) strip.Blit(IconFrame(i, f), f * kIconW, 0);
        Resource("DIB", i.name, std::string(i.name) + ".bmp", strip.Bmp());
    }
    Resource("DIALOG", std::to_string(kDialog), "dlg217.bin", DialogTemplate());
    Resource("DIBDLGRES", std::to_string(kDialog), "lay217.bin", Layout());
    // The splash picture and the tip of the day's bulb.
    Resource("DIB", std::to_string(kSplashPicture), "splash210.bmp", SplashPicture().Bmp());
    Resource("DIB", std::to_string(kTipBulb), "bulb103.bmp", TipBulb().Bmp());
    // The main menu, the about box, the mission list and the briefing map.
    if (!WriteMenuArt(Resource, ZEV_MISSION_TEXT)) return 1;
    // The weapons load-out screen and the mission map.
    WriteLoadOutArt(Resource);
    WriteMapArt(Resource);
    // The network-game screens and the score window.
    WriteNetArt(Resource);
    std::vector<uint8_t> script(g_script.begin(), g_script.end());
    WriteFile("zevart.rc", script);
    plat::ReleaseFonts();
    return 0;
}
