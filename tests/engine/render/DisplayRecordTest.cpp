#include "RenderFixture.h"

#include "engine/game/BlockFunctions.h"
#include "engine/render/DisplayFunctions.h"
#include "engine/render/RenderStats.h"

#include <gmock/gmock.h>

#include <array>
#include <random>
#include <vector>

using namespace sim;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// A scenario whose haze blend halves a colour and that counts its dirty marks.
class FakeScene : public CDisplayScene {
public:
    void BlendHaze(const ColourEntry& s, ColourEntry& out) override {
        out = s;
        for (uint8_t& c : out.rgb)
            c = static_cast<uint8_t>(c / divisor);
    }
    void MarkPaletteDirty() override { ++dirty; }
    bool DisplayActive() const override { return active; }
    int dirty = 0;
    bool active = true;
    int divisor = 2;
};

class PaletteTest : public rendertest::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        SetDisplayScene(&scene);
    }
    void TearDown() override {
        SetDisplayScene(nullptr);
        RenderTest::TearDown();
    }
    // One polygon of the colour: the span view asks the palette for it.
    bool Draw(uint16_t c) { return Rect(c, 0, 0, 8, 8) != nullptr; }
    std::vector<uint8_t> Changes() {
        const DisplayRecord* r = Record();
        return std::vector<uint8_t>(r->changeList, r->changeList + r->changeCount);
    }
    std::vector<uint16_t> Fill(int n) {
        std::vector<uint16_t> c;
        for (int i = 0; i < n; ++i) {
            c.push_back(colours.Add(static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7), 200));
            Draw(c.back());
        }
        return c;
    }
    FakeScene scene;
};

TEST(ResolutionClass, LargestClassTheDisplayReaches) {
    struct Case {
        std::array<int16_t, 4> rect;  // top, left, bottom, right
        uint32_t bits;
        int16_t want;
        std::array<int16_t, 4> after;
    };
    const Case cases[] = {
        {{0, 0, 768, 1024}, 8, 2, {0, 0, 768, 1024}},
        {{0, 0, 800, 1100}, 8, 2, {0, 0, 768, 1024}},
        {{0, 0, 400, 600}, 8, 0, {0, 0, 400, 600}},
        {{0, 0, 480, 640}, 8, 0, {0, 0, 480, 640}},
        {{0, 0, 479, 640}, 8, 0, {0, 0, 479, 640}},
        {{0, 0, 624, 832}, 8, 1, {0, 0, 624, 832}},
        {{0, 0, 624, 831}, 8, 0, {0, 0, 480, 640}},
        {{0, 0, 870, 1152}, 8, 3, {0, 0, 870, 1152}},
        {{0, 0, 869, 1152}, 8, 2, {0, 0, 768, 1024}},
        {{0, 0, 2000, 2000}, 8, 3, {0, 0, 870, 1152}},
        {{100, 50, 868, 1074}, 8, 2, {0, 0, 768, 1024}},
        {{0, 0, 768, 1024}, 16, -1, {0, 0, 768, 1024}},
        {{5, 5, 400, 600}, 32, -1, {5, 5, 400, 600}},
    };
    for (const Case& c : cases) {
        std::array<int16_t, 4> rect = c.rect;
        EXPECT_EQ(ClassifyResolution(rect.data(), c.bits), c.want) << c.rect[3] << "x" << c.rect[2];
        EXPECT_EQ(rect, c.after) << c.rect[3] << "x" << c.rect[2];
        rect = c.rect;
        EXPECT_EQ(SimResolutionClass(rect.data(), static_cast<int32_t>(c.bits)), c.want);
    }
}

TEST_F(PaletteTest, ConfigurationLeavesEveryEntryAsTheHostReservesIt) {
    Configure(640, 480);
    const DisplayRecord* r = Record();
    ASSERT_NE(r->surface, nullptr);
    EXPECT_EQ(r->resolutionClass, 0);
    EXPECT_EQ(r->width, 640);
    EXPECT_EQ(r->height, 480);
    EXPECT_EQ(r->mapSize, colours.IndexSpaceSize());
    EXPECT_THAT(r->bankState, ElementsAre(1, 0, 0, 0));
    for (int i = 0; i < 256; ++i) {
        const uint8_t want = (i < 10 || i >= 246) ? 0xFF : 0;
        EXPECT_EQ(r->availability[i], want) << i;
        EXPECT_EQ(r->usedThisFrame[i], want) << i;
        EXPECT_EQ(r->usedPreviousFrame[i], want) << i;
        EXPECT_EQ(r->ownerStamp[i], kNoOwner) << i;
        EXPECT_EQ(r->palette[i].flags, 128) << i;
    }
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(r->lightsA[n].name, 256);
        EXPECT_EQ(r->lightsB[n].rgb[0], 0);
    }
    EXPECT_EQ(r->changeCount, 0);
    EXPECT_EQ(scene.dirty, 1);
    EXPECT_TRUE(View()->BuffersAllocated());
    EXPECT_EQ(View()->Rows(), 480);
    EXPECT_EQ(View()->Width(), 640);
}

TEST_F(PaletteTest, DisplaysWithoutSurfaceOrOtherBitsOrNoPixelsStayDisabled) {
    struct Case {
        bool surface;
        uint16_t bits;
        int16_t bottom, right;
    };
    const Case cases[] = {
        {false, 8, 480, 640}, {true, 16, 480, 640}, {true, 8, 0, 640}, {true, 8, 480, -5}};
    for (const Case& c : cases) {
        Configure(640, 480);
        ASSERT_NE(Record()->surface, nullptr);
        zabi::DisplayDesc& d = display.descs[0];
        if (!c.surface)
            d.surface = nullptr;
        d.bitsPerPixel = c.bits;
        d.bottom = c.bottom;
        d.right = c.right;
        ConfigureDisplays(display.descs);
        EXPECT_EQ(Record()->surface, nullptr);
        EXPECT_EQ(Record()->mapWords, nullptr);
        EXPECT_EQ(View()->Surface(), nullptr);
        EXPECT_FALSE(View()->BuffersAllocated());
    }
    for (int i = 1; i < kDisplayRecords; ++i)
        EXPECT_EQ(DisplayRecordAt(i)->surface, nullptr);
}

TEST_F(PaletteTest, ExactColoursTakeFreeEntriesInTurnAndNeverEntryZero) {
    Configure(64, 48);
    const uint16_t a = colours.Add(10, 10, 10);
    const uint16_t b = colours.Add(20, 20, 20);
    ASSERT_TRUE(Draw(a));
    ASSERT_TRUE(Draw(b));
    EXPECT_EQ(IndexOf(a), 10);
    EXPECT_EQ(IndexOf(b), 11);
    EXPECT_THAT(Changes(), ElementsAre(10, 11));
    ASSERT_TRUE(Draw(a));  // owns its entry: nothing new
    EXPECT_THAT(Changes(), ElementsAre(10, 11));
    EXPECT_EQ(Record()->palette[11].rgb[0], 20);

    // A host that reserves nothing still never gets entry 0 used.
    for (auto& e : display.descs[0].systemEntries)
        e = 0;
    ConfigureDisplays(display.descs);
    EXPECT_EQ(Record()->availability[0], kEntryReserved);
    ASSERT_TRUE(Draw(b));
    EXPECT_EQ(IndexOf(b), 1);  // assignments start afresh
}

TEST_F(PaletteTest, AnAnonymousColourCloseToAnEntryInUseSharesIt) {
    Configure(64, 48);
    const uint16_t owner = colours.Add(100, 100, 100, 0);
    const uint16_t close = colours.Add(104, 102, 100, 0, true);  // d = 16 + 16 = 32 < 75
    const uint16_t otherFlag = colours.Add(100, 100, 100, 1, true);
    const uint16_t far = colours.Add(140, 100, 100, 0, true);  // d = 1600
    ASSERT_TRUE(Draw(owner));
    const auto changes = Changes();
    ASSERT_TRUE(Draw(close));
    EXPECT_EQ(IndexOf(close), IndexOf(owner));
    EXPECT_EQ(Changes(), changes);
    ASSERT_TRUE(Draw(otherFlag));
    EXPECT_NE(IndexOf(otherFlag), IndexOf(owner));
    ASSERT_TRUE(Draw(far));
    EXPECT_NE(IndexOf(far), IndexOf(owner));

    // When the owner's colour changes, the sharer loses the entry.
    EndFrame();
    Draw(owner);
    Draw(close);
    colours.At(owner).rgb[0] = 30;
    UpdateColourInDisplays(owner);
    EXPECT_EQ(Record()->palette[IndexOf(owner)].rgb[0], 30);
    EXPECT_EQ(IndexOf(close), 0);
    ASSERT_TRUE(Draw(close));
    EXPECT_NE(IndexOf(close), IndexOf(owner));
}

TEST_F(PaletteTest, WithNoEntryFreeExactColoursWaitAndAnonymousOnesTakeTheNearest) {
    Configure(64, 48);
    const std::vector<uint16_t> used = Fill(236);  // entries 10 to 245
    EXPECT_EQ(IndexOf(used.back()), 245);
    const uint16_t exact = colours.Add(1, 2, 3);
    EXPECT_FALSE(Draw(exact));
    // The nearest entry of the same flags, whatever the distance: the highest
    // index among equals.
    const uint16_t poor = colours.Add(250, 0, 0, 0, true);      // d > 5000 from every entry
    const uint16_t good = colours.Add(110, 188, 200, 0, true);  // d = 100 from entry 110
    ASSERT_TRUE(Draw(poor));
    ASSERT_TRUE(Draw(good));
    const DisplayRecord* r = Record();
    const uint16_t poorWord = r->mapWords[poor];
    EXPECT_NE(poorWord >> 8, poorWord & 0xFF);  // an approximation word
    EXPECT_EQ(r->colourStamps[poor], 0u);       // owning nothing
    EndFrame();

    // Next frame, everything in use again: the good match (d <= 1000) is
    // reused from its word, the poor one (d > 5000) is looked up afresh.
    for (uint16_t c : used)
        Draw(c);
    const uint16_t goodWord = r->mapWords[good];
    Draw(good);
    EXPECT_EQ(r->mapWords[good], goodWord);
    Draw(poor);
    EXPECT_NE(r->mapWords[poor], poorWord);
}

// The nearest entry in use as a plain walk finds it: every entry from the
// top down, a strictly nearer one taking the place (-1: none takes part).
int32_t PlainNearest(const DisplayRecord* r, const ColourEntry& c, int32_t* distance) {
    int32_t nearest = -1;
    int32_t nearestD = INT32_MAX;
    for (int32_t i = kPaletteSize - 1; i >= 0; --i) {
        const PaletteEntry& p = r->palette[i];
        if (r->availability[i] != kEntryFree || !(r->usedThisFrame[i] || r->usedPreviousFrame[i]) ||
            p.flags != c.flag)
            continue;
        const int32_t dr = p.rgb[0] - c.rgb[0], dg = 2 * (p.rgb[1] - c.rgb[1]), db = p.rgb[2] - c.rgb[2];
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < nearestD) {
            nearestD = d;
            nearest = i;
        }
    }
    *distance = nearestD;
    return nearest;
}

// The entry an exact colour takes, as a plain walk finds it: the first unused
// in both frames from the next-fit entry round the palette, else with the
// background flag the first unused in this frame (-1: none).
int32_t PlainFreeEntry(const DisplayRecord* r) {
    for (uint32_t k = 0; k < kPaletteSize; ++k) {
        const uint32_t i = (r->nextFit + k) % kPaletteSize;
        if (!r->usedThisFrame[i] && !r->usedPreviousFrame[i])
            return static_cast<int32_t>(i);
    }
    if (Palettes().backgroundFlag) {
        for (uint32_t i = 0; i < kPaletteSize; ++i)
            if (!r->usedThisFrame[i])
                return static_cast<int32_t>(i);
    }
    return -1;
}

// Random frames of exact and anonymous colours on a coarse grid (so that
// equal distances are common), old colours drawn again or left to go free,
// the haze banks switched and the background flag raised now and then: the
// palette's searches answer as the plain walks over the palette itself.
TEST_F(PaletteTest, TheSearchesForAnEntryAnswerAsThePlainWalks) {
    Configure(64, 48);
    std::mt19937 random(20261219);
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    const auto shade = [&] { return static_cast<uint8_t>(100 * pick(3) + pick(3)); };
    const DisplayRecord* r = Record();
    std::vector<uint16_t> drawn;
    int exactPlaced = 0, approximated = 0, ties = 0;
    for (int frame = 0; frame < 40 && drawn.size() < 900; ++frame) {
        if (pick(4) == 0)
            SetPaletteBank(Record(), static_cast<int16_t>(1 + pick(2)), static_cast<uint16_t>(pick(2)));
        Palettes().backgroundFlag = pick(5) == 0;
        for (int k = 0; k < 40; ++k) {
            if (!drawn.empty() && pick(3) == 0) {
                Draw(drawn[pick(static_cast<uint32_t>(drawn.size()))]);
                continue;
            }
            const ColourEntry probe{{shade(), shade(), shade()}, static_cast<uint8_t>(2 * pick(2)), 0};
            int32_t want = 0, got = 0;
            const int32_t plain = PlainNearest(r, probe, &want);
            ASSERT_EQ(NearestEntryInUse(r, probe, &got), plain) << frame << " " << k;
            if (plain >= 0) {
                EXPECT_EQ(got, want);
                int32_t equal = 0;
                for (int32_t i = 0; i < kPaletteSize; ++i) {
                    const PaletteEntry& p = r->palette[i];
                    const int32_t dr = p.rgb[0] - probe.rgb[0], dg = 2 * (p.rgb[1] - probe.rgb[1]),
                                  db = p.rgb[2] - probe.rgb[2];
                    equal += r->availability[i] == kEntryFree && (r->usedThisFrame[i] || r->usedPreviousFrame[i]) &&
                             p.flags == probe.flag && dr * dr + dg * dg + db * db == want;
                }
                ties += equal > 1;
            }
            const bool anonymous = pick(3) != 0;
            const uint16_t c = colours.Add(probe.rgb[0], probe.rgb[1], probe.rgb[2], probe.flag, anonymous);
            drawn.push_back(c);
            if (anonymous) {
                ASSERT_TRUE(Draw(c));
                approximated += plain >= 0 && want < Palettes().matchTolerance;
                continue;
            }
            const int32_t free = PlainFreeEntry(r);
            ASSERT_EQ(Draw(c), free >= 0) << frame << " " << k;
            if (free >= 0) {
                EXPECT_EQ(IndexOf(c), free);
                ++exactPlaced;
            }
        }
        EndFrame();
    }
    Palettes().backgroundFlag = 0;
    // The walk met every kind of answer.
    EXPECT_GT(exactPlaced, 50);
    EXPECT_GT(approximated, 20);
    EXPECT_GT(ties, 20);
}

TEST_F(PaletteTest, AnEntryUnusedForAFrameGoesToAnotherColour) {
    Configure(64, 48);
    const std::vector<uint16_t> used = Fill(236);
    EndFrame();
    // Frame 2: all but the first colour.
    for (size_t i = 1; i < used.size(); ++i)
        Draw(used[i]);
    const uint16_t late = colours.Add(9, 9, 9);
    EXPECT_FALSE(Draw(late));  // entry 10 was used in the previous frame
    // The background flag lets the allocator take an entry of the last frame.
    sim::Palettes().backgroundFlag = 1;
    EXPECT_TRUE(Draw(late));
    sim::Palettes().backgroundFlag = 0;
    EXPECT_EQ(IndexOf(late), 10);
    EXPECT_EQ(IndexOf(used[0]), 0);  // its stamp no longer matches
}

TEST_F(PaletteTest, BankThreeTakesTheTopQuarterAtOnce) {
    Configure(64, 48);
    const std::vector<uint16_t> c = Fill(200);  // entries 10 to 209
    EXPECT_EQ(IndexOf(c[190]), 200);
    SetPaletteBank(Record(), 3, 1);
    for (int i = 192; i < 256; ++i)
        EXPECT_EQ(Record()->availability[i], kEntryReserved);
    EXPECT_EQ(IndexOf(c[190]), 0);
    EndFrame();
    EndFrame();
    ASSERT_TRUE(Draw(c[190]));
    EXPECT_LT(IndexOf(c[190]), 192);
    SetPaletteBank(Record(), 3, 0);
    EXPECT_EQ(Record()->availability[200], 0);
    EXPECT_EQ(Record()->availability[250], kEntryReserved);  // the host's own
}

TEST_F(PaletteTest, BanksOneAndTwoHoldHazeCopiesOfBankZero) {
    Configure(64, 48);
    const uint16_t a = colours.Add(100, 60, 20);
    ASSERT_TRUE(Draw(a));
    const uint8_t e = IndexOf(a);
    SetPaletteBank(Record(), 1, 1);
    const DisplayRecord* r = Record();
    EXPECT_EQ(r->availability[e | 64], kEntryFixed);
    EXPECT_EQ(r->palette[e | 64].rgb[0], 50);
    EXPECT_EQ(r->palette[e | 64].light, 1);
    EXPECT_EQ(r->availability[e | 128], 0);  // bank 2 still off
    // A new colour in bank 0 brings its partner along.
    const uint16_t b = colours.Add(200, 100, 40);
    ASSERT_TRUE(Draw(b));
    const uint8_t f = IndexOf(b);
    EXPECT_LT(f, 64);
    EXPECT_EQ(r->palette[f | 64].rgb[0], 100);
    EXPECT_EQ(r->palette[f | 64].light, 1);
    EXPECT_THAT(Changes(), ::testing::Contains(f | 64));
    // Light points keep their own colour, not the blend, in bank 1.
    const uint16_t lamp = colours.Add(240, 200, 100);
    ScreenPoint dot[] = {{4, 4}};
    ASSERT_NE(View()->AddPoints(View()->TakePolygon(), lamp, 1, dot, 1, nullptr), nullptr);
    const uint8_t l = IndexOf(lamp);
    EXPECT_EQ(r->palette[l | 64].rgb[0], 240);
    EXPECT_EQ(r->palette[l | 64].light, 1);
    // Switching an already-on bank on again does nothing.
    const uint16_t count = r->changeCount;
    SetPaletteBank(Record(), 1, 1);
    EXPECT_EQ(r->changeCount, count);
    // A relit scene blends anew.
    scene.divisor = 4;
    RefreshPaletteBanks();
    EXPECT_EQ(r->palette[e | 64].rgb[0], 25);
    EXPECT_EQ(r->bankState[1], 1);
    EXPECT_EQ(r->bankState[2], 0);
}

TEST_F(PaletteTest, EntriesAndHostColours) {
    Configure(64, 48);
    DisplayRecord* r = Record();
    const ColourEntry c{{1, 2, 3}, 1, 0};
    EXPECT_EQ(SetPaletteEntry(r, c, 5, 2), 0);  // the host reserves 5
    EXPECT_EQ(r->changeCount, 0);
    EXPECT_EQ(SetPaletteEntry(r, c, 40, 2), 40);
    EXPECT_EQ(r->availability[40], kEntryFixed);
    EXPECT_EQ(r->palette[40].light, 2);
    EXPECT_EQ(r->palette[40].flags, 1);

    struct Case {
        uint16_t bits;
        uint16_t want;
    };
    // Reserved entries of the host: 0 to 9 (no mask bit) and 246 to 255 (both).
    const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 246}, {3, 247}};
    for (const Case& k : cases)
        EXPECT_EQ(PlaceHostColour(r, c, k.bits), k.want) << k.bits;
    EXPECT_EQ(r->palette[246].light, 3);
    EXPECT_EQ(r->availability[246], kEntryFixed);
    for (int i = 0; i < 8; ++i)
        PlaceHostColour(r, c, 3);
    EXPECT_EQ(PlaceHostColour(r, c, 3), 0);  // all ten taken
    SetPaletteBank(r, 3, 1);                 // entries 192 and up reserved
    EXPECT_EQ(PlaceHostColour(r, c, 3), 192);
    SetPaletteBank(r, 0, 0);  // bank 0 all reserved
    const uint8_t colour[6] = {9, 8, 7, 0, 0, 0};
    EXPECT_EQ(SimPaletteIndex(0, colour, 3), 193u);
    EXPECT_EQ(SimPaletteIndex(5, colour, 3), 0u);
    EXPECT_EQ(SimPaletteIndex(-1, colour, 3), 0u);
    EXPECT_EQ(SimPaletteIndex(0x10000, colour, 3), 194u);  // the low 16 bits name display 0
}

TEST_F(PaletteTest, ChangesGoToTheHostOncePerFrame) {
    Configure(64, 48);
    const uint16_t a = colours.Add(10, 10, 10);
    const uint16_t b = colours.Add(20, 20, 20);
    Draw(a);
    Draw(b);
    EndFrame();
    ASSERT_EQ(rendertest::PaletteCalls().size(), 1u);
    EXPECT_EQ(rendertest::PaletteCalls()[0].display, 0);
    EXPECT_THAT(rendertest::PaletteCalls()[0].indices, ElementsAre(10, 11));
    EXPECT_EQ(rendertest::PaletteCalls()[0].colours[11].rgb[0], 20);
    EXPECT_EQ(Record()->changeCount, 0);
    EXPECT_EQ(Record()->changeFlags[10], 0);  // cleared by the host
    Draw(a);
    Draw(b);
    EndFrame();
    EXPECT_EQ(rendertest::PaletteCalls().size(), 1u);  // nothing changed

    // Without the host's function the changes are dropped, and later ones
    // are still listed.
    host.sim.SetPalette = nullptr;
    const uint16_t c = colours.Add(30, 30, 30);
    Draw(c);
    EndFrame();
    EXPECT_EQ(Record()->changeCount, 0);
    host.sim.SetPalette = &rendertest::RecordSetPalette;
    colours.At(c).rgb[1] = 99;
    Draw(c);
    UpdateColourInDisplays(c);
    EndFrame();
    ASSERT_EQ(rendertest::PaletteCalls().size(), 2u);
    EXPECT_THAT(rendertest::PaletteCalls()[1].indices, ElementsAre(IndexOf(c)));
}

TEST_F(PaletteTest, ALightChangeResendsExactlyTheEntriesInUseUnderIt) {
    Configure(64, 48);
    const uint16_t a = colours.Add(100, 60, 20);
    Draw(a);
    SetPaletteBank(Record(), 2, 1);  // entries 128 to 191: copies with light 2
    EndFrame();
    rendertest::PaletteCalls().clear();

    LightEntry same{};
    MakeColour(&same, 0, 0, 0, 256);
    SetLightB(2, same);
    Draw(a);
    EndFrame();
    EXPECT_TRUE(rendertest::PaletteCalls().empty());

    LightEntry dusk{};
    MakeColour(&dusk, 40, 20, 0, 200);
    SetLightB(2, dusk);
    Draw(a);
    EndFrame();
    ASSERT_EQ(rendertest::PaletteCalls().size(), 1u);
    std::vector<uint8_t> want;
    for (int i = 128; i < 192; ++i)
        want.push_back(static_cast<uint8_t>(i));
    std::vector<uint8_t> sent = rendertest::PaletteCalls()[0].indices;
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, want);
    EXPECT_EQ(Record()->lightsB[2].name, 200);
}

TEST_F(PaletteTest, GrowingAndDroppingTheColourMaps) {
    Configure(64, 48);
    const uint32_t before = Record()->mapSize;
    colours.Grow(before + 100);
    const auto late = static_cast<uint16_t>(before + 50);
    colours.At(late) = ColourEntry{{5, 6, 7}, 0, rendertest::kAnonAtom};
    EXPECT_FALSE(Draw(late));
    ResizeColourMaps(before + 100);
    EXPECT_EQ(Record()->mapSize, before + 100);
    EXPECT_EQ(Record()->mapWords[before + 99], 0);
    ASSERT_TRUE(Draw(late));
    const uint8_t e = IndexOf(late);
    EXPECT_NE(e, 0);

    // Dropping the anonymous colours clears their stamps and ages every
    // approximation word out.
    const uint32_t counter = sim::Palettes().frameCounter;
    InvalidateColourMaps();
    EXPECT_EQ(sim::Palettes().frameCounter, counter + 16);
    EXPECT_EQ(sim::Palettes().frameStamp, static_cast<uint16_t>((counter + 16) * 256));
    EXPECT_EQ(Record()->colourStamps[late], 0u);
    EXPECT_EQ(IndexOf(late), 0);
}

TEST_F(PaletteTest, TheSiminfoWriterFillsTheDisplaySlots) {
    // Fields of the packed block are read by value.
    const auto resolution = host.sim.SimResolutionClass;
    const auto configure = host.sim.SimConfigureDisplay;
    const auto paletteIndex = host.sim.SimPaletteIndex;
    const auto clip = host.sim.SimClipPolygon;
    const auto unused258 = host.sim.unusedFn258;
    const auto unused262 = host.sim.unusedFn262;
    EXPECT_EQ(resolution, &SimResolutionClass);
    EXPECT_EQ(configure, &ConfigureRunDisplays);
    EXPECT_EQ(paletteIndex, &SimPaletteIndex);
    EXPECT_EQ(clip, &SimClipPolygon);
    EXPECT_EQ(unused258, nullptr);
    EXPECT_EQ(unused262, nullptr);
    display.Describe(1024, 768);
    host.sim.SimConfigureDisplay(display.descs);
    EXPECT_EQ(Record()->resolutionClass, 2);
    EXPECT_EQ(Record()->surface, display.pixels.data());
}

} // namespace
