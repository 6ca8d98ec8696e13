/*
 * Runs the screen class against a headless display whose mode, palette, picture and counters the
 * tests read back. An Output takes the screen through Init, SetMode and Attach, in that order, and
 * its Frame then repeats the cycle of Lock, drawing, EndDraw, optional text and Present. Colours
 * travel a separate path: a test edits the table from GetPaletteEntries in place, calls
 * PaletteChanged, and finds the result on the device only after a later Present. The last steps of
 * a run, Hide, Show and Detach, are checked for what they leave on the device.
 */
#include "frontend/host/DirectDrawScreen.h"
#include "frontend/host/SurfaceDrawContext.h"

#include "platform/display/Display.h"
#include "platform/display/Png.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace vesk {
namespace {

using plat::DisplayMode;
using plat::HeadlessDisplay;

// Counts the calls the screen makes on its window. GetDC answers null, so nothing can be drawn
// through the owner itself.
class FakeOwner : public CScreenOwner {
public:
    void ShowAndActivate() override { ++shows; }
    void HideWindow() override { ++hides; }
    CDrawContext* GetDC() override { return nullptr; }
    int ReleaseDC(CDrawContext*) override { return 0; }
    void Invalidate() override { ++repaints; }
    int shows = 0, hides = 0, repaints = 0;
};

// Turns a program entry into the platform's type, so that the two tables can be compared with one
// EXPECT_EQ, flags included.
plat::PaletteEntry Plat(const PaletteEntry& e) { return {e.red, e.green, e.blue, e.flags}; }

// What the engine leaves in a frame: every pixel differs from its neighbours.
void DrawPattern(uint8_t* pixels, int32_t pitch, int32_t w, int32_t h, int seed) {
    // The values stay within 10 to 245, clear of the reserved entries: the remainder runs from 0
    // to 235. With seed 5 the pixel at x 2, y 3 gets 10 + (14 + 39 + 5) % 236 = 68. Rows are
    // stepped by pitch, which need not equal the width.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) pixels[y * pitch + x] = uint8_t(10 + (x * 7 + y * 13 + seed) % 236);
}

// Of the default modes Init keeps the two 8-bit ones of 640 by 480 and 1024 by 768, so position 0
// is 640 by 480 and position 1 is 1024 by 768.
struct Output {
    explicit Output(std::vector<DisplayMode> modes = {{320, 200, 8}, {640, 480, 8}, {640, 480, 16},
                                                      {1024, 768, 8}})
        : device(new HeadlessDisplay(std::move(modes))), screen(std::unique_ptr<plat::DisplayDevice>(device)) {}
    HeadlessDisplay* device;  // owned by the screen
    // Must stay declared after the device pointer: members are built in declaration order, and
    // this one's initialiser reads that pointer to take ownership.
    CDirectDrawScreen screen;
    FakeOwner owner;

    // A failed ASSERT leaves only this method, not the test that called it; the calling test then
    // goes on with a screen that is not attached.
    void Start(int mode = 0) {
        ASSERT_EQ(screen.Init(), 1);
        ASSERT_EQ(screen.SetMode(mode), 1);
        ASSERT_EQ(screen.Attach(&owner), 1);
    }
    // One frame as the engine session runs it: Lock, the engine's drawing,
    // EndDraw, chat text, Present.  False when Lock gave no surface.
    bool Frame(int seed, const char* chat = nullptr) {
        screen.Lock();
        uint8_t* s = screen.Surface();
        // Leaves before EndDraw and Present, so a frame without a surface adds nothing to the
        // device's count of presents.
        if (!s) return false;
        const CScreenMode& m = *screen.CurrentMode();
        DrawPattern(s, screen.Pitch(), m.width, m.height, seed);
        screen.EndDraw();
        if (chat) {
            CDrawContext* dc = screen.GetDC();
            EXPECT_NE(dc, nullptr);
            // EXPECT_NE records a null context but does not stop, so the drawing still needs its
            // own guard.
            if (dc) {
                // Opaque text fills each character cell with the background colour, so a test can
                // demand that every pixel of a cell is either red or black.
                dc->SetBkMode(BkMode::Opaque);
                dc->SetBkColor(MakeColorRef(0, 0, 0));
                dc->SetTextColor(MakeColorRef(255, 0, 0));
                dc->TextOut(4, 1, chat);
                EXPECT_EQ(screen.ReleaseDC(dc), 1);
            }
        }
        // Present comes after the context is released, so the picture shown includes the text
        // while the back surface still holds it.
        screen.Present();
        return true;
    }
};

TEST(DirectDrawScreen, InitKeepsTheProgramModesInTheDevicesOrder) {
    struct Case {
        std::vector<DisplayMode> offered;
        int result;
        std::vector<std::pair<int32_t, int32_t>> kept;
    };
    // Both size and depth decide. In the first case 800 by 600 is dropped although it has 8 bits,
    // and in the second 640 by 480 is dropped at 16 bits but kept at 8. When nothing remains, Init
    // answers 0.
    const Case cases[] = {
        {{{1024, 768, 8}, {800, 600, 8}, {640, 480, 8}}, 1, {{1024, 768}, {640, 480}}},
        {{{640, 480, 16}, {640, 480, 8}}, 1, {{640, 480}}},
        {{{640, 480, 16}, {1024, 768, 32}, {800, 600, 8}}, 0, {}},
        {{}, 0, {}},
    };
    for (const Case& c : cases) {
        CDirectDrawScreen screen(std::make_unique<HeadlessDisplay>(c.offered));
        EXPECT_EQ(screen.Init(), c.result);
        ASSERT_EQ(screen.Modes().size(), c.kept.size());
        for (size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(screen.Modes()[i].width, c.kept[i].first);
            EXPECT_EQ(screen.Modes()[i].height, c.kept[i].second);
            EXPECT_EQ(screen.Modes()[i].bitsPerPixel, 8);
        }
        // Init alone makes the first kept mode current; no SetMode call is needed. With an empty
        // list there is no current mode.
        EXPECT_EQ(screen.CurrentMode(), c.kept.empty() ? nullptr : &screen.Modes()[0]);
    }
    CDirectDrawScreen none(nullptr);
    EXPECT_EQ(none.Init(), 0);
}

TEST(DirectDrawScreen, PositionOneOnAOneModeDeviceKeepsTheFirstMode) {
    Output out({{640, 480, 8}});
    ASSERT_EQ(out.screen.Init(), 1);
    // SetMode takes a position in the kept list. With one mode only position 0 exists, so 1 is
    // refused and the earlier choice stands.
    EXPECT_EQ(out.screen.SetMode(1), 0);
    EXPECT_EQ(out.screen.CurrentMode()->width, 640);
    ASSERT_EQ(out.screen.Attach(&out.owner), 1);
    EXPECT_EQ(out.device->mode(), (DisplayMode{640, 480, 8}));
}

TEST(DirectDrawScreen, AttachFailsWhenTheDeviceRefusesTheMode) {
    Output out;
    ASSERT_EQ(out.screen.Init(), 1);
    // Refusal is switched on after Init, so the mode list is good and the failure can come only
    // from Attach.
    out.device->RefuseModes(true);
    EXPECT_EQ(out.screen.Attach(&out.owner), 0);
    // Lock may be called after a failed Attach; it just leaves the surface null, which is how a
    // caller learns that it must not draw.
    out.screen.Lock();
    EXPECT_EQ(out.screen.Surface(), nullptr);
    CDirectDrawScreen uninitialised(std::make_unique<HeadlessDisplay>());
    EXPECT_EQ(uninitialised.Attach(&out.owner), 0);  // no mode
}

TEST(DirectDrawScreen, TheFirstAttachBuildsAGreyRampBetweenTheReservedEntries) {
    Output out;
    out.Start();
    const plat::Palette system = plat::SystemPalette();
    const PaletteEntry* table = out.screen.GetPaletteEntries();
    for (int i = 0; i < 256; ++i) {
        plat::PaletteEntry want = system[i];
        // The ramp stops at 235 although the program may write up to 245: entries 236 to 245 keep
        // the system colours. Only red, green and blue are replaced, so the flags must still be
        // the system's.
        if (i >= 10 && i <= 235) {
            // Integer division rounds down: entry 10 gives 0, entry 11 gives 255 / 236 = 1, and
            // entry 235 gives 225 * 255 / 236 = 243, so the ramp never reaches full white.
            const uint8_t grey = uint8_t((i - 10) * 255 / 236);
            want.red = want.green = want.blue = grey;
        }
        EXPECT_EQ(Plat(table[i]), want) << i;
        EXPECT_EQ(out.device->palette()[i], want) << i;
    }
    EXPECT_EQ(table[235].red, 243);  // the ramp ends at 243
    EXPECT_EQ(Plat(table[245]), system[245]);
}

TEST(DirectDrawScreen, ASecondRunKeepsTheLastRunsColours) {
    Output out;
    out.Start();
    out.screen.GetPaletteEntries()[100] = {1, 2, 3, 0};
    out.screen.PaletteChanged();
    // PaletteChanged alone does not reach the device; this frame's Present carries entry 100 over
    // before the run ends.
    out.Frame(0);
    out.screen.Detach();
    EXPECT_FALSE(out.device->hasMode());
    // Read after Detach, so that only uploads made by the second Attach could change it.
    const uint32_t uploads = out.device->paletteUploads();
    ASSERT_EQ(out.screen.Attach(&out.owner), 1);
    EXPECT_EQ(out.device->paletteUploads(), uploads);  // no new palette
    EXPECT_EQ(out.screen.GetPaletteEntries()[100], (PaletteEntry{1, 2, 3, 0}));
    EXPECT_EQ(out.device->palette()[100], (plat::PaletteEntry{1, 2, 3, 0}));
}

TEST(DirectDrawScreen, FillDisplayDescDescribesTheBackSurface) {
    for (int mode : {0, 1}) {
        Output out;
        out.Start(mode);
        const CScreenMode& m = *out.screen.CurrentMode();
        std::array<zabi::DisplayDesc, zabi::kDisplayCount> descs;
        // Filled with a non-zero pattern first, so that each zero found below must have been
        // written by the call.
        std::memset(static_cast<void*>(descs.data()), 0xAB, sizeof descs);
        EXPECT_EQ(out.screen.FillDisplayDesc(descs.data()), 1);
        const zabi::DisplayDesc& d = descs[0];
        // The casts copy the fields out, because the test macros would otherwise bind references
        // to members of a packed record.
        EXPECT_EQ(uint32_t(d.bankMaskA), 64u);
        EXPECT_EQ(uint32_t(d.bankMaskB), 128u);
        EXPECT_EQ(static_cast<const uint8_t*>(d.surface), out.screen.BackSurface().pixels());
        EXPECT_EQ(int32_t(d.pitch), out.screen.BackSurface().pitch());
        EXPECT_EQ(int32_t(d.bitsPerPixel), 8);
        EXPECT_EQ(int32_t(d.top), 0);
        EXPECT_EQ(int32_t(d.left), 0);
        EXPECT_EQ(int32_t(d.bottom), m.height);
        EXPECT_EQ(int32_t(d.right), m.width);
        EXPECT_EQ(uint32_t(d.reserved), 0u);
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(d.systemEntries[i], (i < 10 || i > 245) ? 0xFF : 0x00) << i;
        // The other four descriptions are cleared whole.
        const uint8_t* rest = reinterpret_cast<const uint8_t*>(&descs[1]);
        for (size_t i = 0; i < sizeof(zabi::DisplayDesc) * 4; ++i) ASSERT_EQ(rest[i], 0) << i;
    }
}

TEST(DirectDrawScreen, PaletteChangesGoToTheScreenOnceAtTheNextPresent) {
    Output out;
    out.Start();
    PaletteEntry* table = out.screen.GetPaletteEntries();
    // Attach has already uploaded the ramp, so the test counts from here and not from zero.
    const uint32_t before = out.device->paletteUploads();
    table[50] = {200, 100, 50, 0};
    EXPECT_EQ(out.screen.PaletteChanged(), 1);
    table[51] = {10, 20, 30, 0};
    out.screen.PaletteChanged();
    // Entry 50 still has the ramp's grey, 40 * 255 / 236 = 43, although the table already says
    // 200: two PaletteChanged calls have only left work for Present.
    EXPECT_EQ(out.device->palette()[50].red, 40 * 255 / 236);  // still the ramp
    ASSERT_TRUE(out.Frame(0));
    EXPECT_EQ(out.device->paletteUploads(), before + 1);
    EXPECT_EQ(out.device->palette()[50], (plat::PaletteEntry{200, 100, 50, 0}));
    EXPECT_EQ(out.device->palette()[51], (plat::PaletteEntry{10, 20, 30, 0}));
    ASSERT_TRUE(out.Frame(1));
    EXPECT_EQ(out.device->paletteUploads(), before + 1);  // nothing changed since
}

TEST(DirectDrawScreen, ReservedEntriesAreWrittenOnlyByDetach) {
    Output out;
    out.Start();
    const plat::Palette system = plat::SystemPalette();
    PaletteEntry* table = out.screen.GetPaletteEntries();
    // Whatever the table holds in the reserved entries, Present and Show
    // write 10 to 245 only.
    for (int i : {0, 9, 246, 255}) table[i] = {7, 7, 7, 0};
    // The two outermost entries that Present does write, set apart from their reserved neighbours
    // 9 and 246 to pin down both ends of the range.
    table[10] = table[245] = {9, 9, 9, 0};
    out.screen.PaletteChanged();
    out.Frame(0);
    out.screen.Hide();
    out.screen.Show();
    for (int i : {0, 9, 246, 255}) EXPECT_EQ(out.device->palette()[i], system[i]) << i;
    EXPECT_EQ(out.device->palette()[10], (plat::PaletteEntry{9, 9, 9, 0}));
    EXPECT_EQ(out.device->palette()[245], (plat::PaletteEntry{9, 9, 9, 0}));

    // Detach hands the kit's 256 entries to the screen, reserved ones too.
    std::vector<PaletteEntry> kit(255);
    for (int i = 0; i < 255; ++i) kit[size_t(i)] = {uint8_t(i), uint8_t(255 - i), 5, 0};
    // The callback holds the vector by reference and is asked at Detach. The entry pushed later is
    // therefore seen by the second Detach without setting the callback again.
    out.screen.SetSharedPalette([&] { return kit; });
    out.screen.Detach();
    EXPECT_EQ(out.device->palette()[0], system[0]);  // fewer than 256: nothing
    ASSERT_EQ(out.screen.Attach(&out.owner), 1);
    // Brings the kit to 256 entries, following the same rule as the loop above: {i, 255 - i, 5} at
    // i = 255.
    kit.push_back({255, 0, 5, 0});
    out.screen.Detach();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(out.device->palette()[i], Plat(kit[size_t(i)])) << i;
}

TEST(DirectDrawScreen, TheBandHandsTheEngineItsOwnPixelsBackAfterTheChatText) {
    Output out;
    out.Start();
    ASSERT_TRUE(out.Frame(3, "Incoming!"));
    // The chat line was drawn over the band after the engine step ...
    const plat::Surface8& back = out.screen.BackSurface();
    plat::Surface8 engine(640, 480);
    // Seed 3 is the one given to Frame, so this separate surface holds what the engine drew,
    // without any text.
    DrawPattern(engine.pixels(), engine.pitch(), 640, 480, 3);
    EXPECT_FALSE(back.SamePixels(engine));
    EXPECT_TRUE(out.screen.BandSaved());
    // ... and shown: the text's cells are red and black, below it the frame.
    const std::vector<uint32_t>& shown = out.device->picture();
    bool red = false;
    for (int y = 1; y < 11; ++y)
        for (int x = 4; x < 4 + 9 * 6; ++x) {
            // The picture holds one 32-bit ARGB value per pixel in rows of 640. The loops cover
            // nine characters of 6 by 10 pixels starting at (4, 1), that is columns 4 to 57 and
            // rows 1 to 10.
            const uint32_t p = shown[size_t(y) * 640 + size_t(x)];
            EXPECT_TRUE(p == 0xFFFF0000u || p == 0xFF000000u) << x << "," << y << " " << std::hex << p;
            // Without this flag a band of plain black cells, with no letters in them, would pass
            // the check above.
            red = red || p == 0xFFFF0000u;
        }
    EXPECT_TRUE(red);
    // The next Lock puts the band back: the engine finds its frame as it left it.
    out.screen.Lock();
    ASSERT_NE(out.screen.Surface(), nullptr);
    // The reference taken earlier is to the screen's own surface, so it shows the restored pixels
    // without being fetched again.
    EXPECT_TRUE(back.SamePixels(engine));
    out.screen.EndDraw();
}

TEST(DirectDrawScreen, PresentShowsTheFrameThroughThePalette) {
    Output out;
    out.Start();
    PaletteEntry* table = out.screen.GetPaletteEntries();
    // Gives each index a colour of its own, so a wrong index shows up. Green wraps at 256: entry
    // 100 becomes {100, 44, 155}.
    for (int i = 10; i < 246; ++i) table[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 0};
    out.screen.PaletteChanged();
    ASSERT_TRUE(out.Frame(5));
    testsupport::TempDir dir;
    const std::string png = dir / "frame.png";
    ASSERT_TRUE(out.device->SavePicture(png));
    int32_t w = 0, h = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(plat::ReadPngArgb(png, w, h, argb));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    const plat::Surface8& back = out.screen.BackSurface();
    for (int32_t y = 0; y < h; y += 7)
        for (int32_t x = 0; x < w; x += 5) {
            const PaletteEntry& e = table[back.At(x, y)];
            // Packs the entry as opaque ARGB; {100, 44, 155} becomes 0xFF642C9B.
            const uint32_t want = 0xFF000000u | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
            ASSERT_EQ(argb[size_t(y * w + x)], want) << x << "," << y;
        }
}

TEST(DirectDrawScreen, ALostScreenDrawsNothingUntilItIsBack) {
    Output out;
    out.Start();
    ASSERT_TRUE(out.Frame(0));
    const uint32_t presents = out.device->presents();
    out.device->SetLost(true);
    // Lock gives no surface while the screen is lost, so Frame answers false and never reaches
    // Present.
    EXPECT_FALSE(out.Frame(1));
    EXPECT_FALSE(out.Frame(2));
    EXPECT_EQ(out.device->presents(), presents);
    // Restored (a minimised window shown again): the next frame draws, with
    // no pause window in between.
    out.device->SetLost(false);
    EXPECT_TRUE(out.Frame(3));
    EXPECT_EQ(out.device->presents(), presents + 1);
    out.screen.Hide();
    EXPECT_EQ(out.owner.repaints, 1);
    EXPECT_FALSE(out.device->shown());
    out.screen.Show();
    EXPECT_TRUE(out.device->shown());
    EXPECT_TRUE(out.Frame(4));
    // Counts only the frames with seeds 3 and 4; Hide and Show add no present of their own.
    EXPECT_EQ(out.device->presents(), presents + 2);
}

TEST(DirectDrawScreen, OneDrawingContextAtATimeAndOnlyOutsideTheLock) {
    Output out;
    EXPECT_EQ(out.screen.GetDC(), nullptr);  // not attached
    out.Start();
    out.screen.Lock();
    EXPECT_EQ(out.screen.GetDC(), nullptr);  // the engine draws
    out.screen.EndDraw();
    CDrawContext* dc = out.screen.GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(out.screen.GetDC(), nullptr);
    plat::Surface8 elsewhere(8, 8);
    CSurfaceDrawContext other(elsewhere, plat::SystemPalette());
    // A context the screen did not hand out is refused, and so is null. Neither attempt ends the
    // loan of dc, which is why its own release still answers 1.
    EXPECT_EQ(out.screen.ReleaseDC(&other), 0);
    EXPECT_EQ(out.screen.ReleaseDC(nullptr), 0);
    EXPECT_EQ(out.screen.ReleaseDC(dc), 1);
    EXPECT_NE(out.screen.GetDC(), nullptr);
}

} // namespace
} // namespace vesk
