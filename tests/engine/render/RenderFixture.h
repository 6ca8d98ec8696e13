// A world's worth of renderer for tests: a colour table, the host blocks
// (with a SetPalette that records what it is sent), the five display records
// and span views, and display 0 configured over an in-memory 8-bit surface.
#pragma once

#include "../core/EngineFixture.h"

#include "support/HostBlocks.h"
#include "support/PngFile.h"
#include "support/ScreenDesc.h"

#include "engine/game/EngineExports.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/PolygonClip.h"
#include "engine/render/RenderLinks.h"
#include "engine/render/RenderState.h"
#include "engine/render/SpanView.h"
#include "engine/render/ViewPane.h"

#include <cstring>
#include <string>
#include <vector>

namespace rendertest {

inline constexpr uint16_t kAnonAtom = 0x4D32;

// The world's colour table: stored colours first, index 0 the default.
class FakeColours : public sim::CColourSource {
public:
    explicit FakeColours(uint32_t stored = 64) : stored_(stored), entries_(stored + 1024) {}

    const sim::ColourEntry& ColourAt(uint16_t index) const override {
        return index < entries_.size() ? entries_[index] : entries_[0];
    }
    uint32_t StoredCount() const override { return stored_; }
    uint32_t IndexSpaceSize() const override { return static_cast<uint32_t>(entries_.size()); }
    bool IsAnonymous(const sim::ColourEntry& e) const override { return e.name == kAnonAtom; }

    // A new exact colour (or anonymous one) at the next index.
    uint16_t Add(uint8_t r, uint8_t g, uint8_t b, uint8_t flag = 0, bool anonymous = false) {
        const uint16_t i = next_++;
        entries_[i] = sim::ColourEntry{{r, g, b}, flag, anonymous ? kAnonAtom : uint16_t{1}};
        return i;
    }
    sim::ColourEntry& At(uint16_t i) { return entries_[i]; }
    void Grow(uint32_t size) { entries_.resize(size); }

private:
    uint32_t stored_;
    std::vector<sim::ColourEntry> entries_;
    uint16_t next_ = 1;
};

// What the host's SetPalette was sent.
struct PaletteCall {
    int32_t display;
    std::vector<uint8_t> indices;
    std::vector<sim::PaletteEntry> colours;  // the whole palette as sent
};

inline std::vector<PaletteCall>& PaletteCalls() {
    static std::vector<PaletteCall> calls;
    return calls;
}

inline void RecordSetPalette(int32_t display, uint32_t count, const uint8_t* indices,
                             uint8_t* changed, const uint8_t* colours, const uint8_t*,
                             const uint8_t*) {
    PaletteCall call{display, std::vector<uint8_t>(indices, indices + count), {}};
    call.colours.resize(256);
    std::memcpy(call.colours.data(), colours, 256 * sizeof(sim::PaletteEntry));
    for (uint32_t i = 0; i < count; ++i)
        changed[indices[i]] = 0;
    PaletteCalls().push_back(std::move(call));
}

// One host display: its surface and its five descriptions (only the first used).
struct HostDisplay {
    int width = 0, height = 0, pitch = 0;
    std::vector<uint8_t> pixels;
    zabi::DisplayDesc descs[zabi::kDisplayCount]{};

    // The host reserves entries 0 to 9 and 246 to 255, as the program does.
    void Describe(int w, int h, int extraPitch = 0) {
        width = w;
        height = h;
        pitch = w + extraPitch;
        pixels.assign(static_cast<size_t>(pitch) * h, 0);
        descs[0] = testsupport::ScreenDesc(pixels.data(), w, h, pitch);
    }
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * pitch + x]; }
    uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * pitch + x]; }
};

class RenderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        PaletteCalls().clear();
        host.sim.SetPalette = nullptr;
        ASSERT_EQ(SIM_Init(&host.table), 1u);
        host.sim.SetPalette = &RecordSetPalette;
        sim::SetColourSource(&colours);
        sim::CreateDisplayRecords();
        sim::CreateSpanViews();
    }
    void TearDown() override {
        sim::SetColourSource(nullptr);
        EngineTest::TearDown();
    }

    void Configure(int width, int height, int extraPitch = 0) {
        display.Describe(width, height, extraPitch);
        sim::ConfigureDisplays(display.descs);
        sim::CurrentClipRect() = {0, 0, static_cast<int16_t>(4 * height),
                                  static_cast<int16_t>(4 * width - 1)};
    }

    sim::DisplayRecord* Record() { return sim::DisplayRecordAt(0); }
    sim::CSpanView* View() { return sim::SpanViewAt(0); }

    // A polygon in pane quarter pixels through the short clip stages.
    sim::SpanPolygon* Poly(uint16_t colour, std::vector<int16_t> pairs,
                           sim::CSpanView* view = nullptr) {
        if (!view)
            view = View();
        return view->AddPolygon2D(view->TakePolygon(), colour,
                                  static_cast<uint16_t>(pairs.size() / 2), pairs.data());
    }
    sim::SpanPolygon* Rect(uint16_t colour, int x0, int y0, int x1, int y1,
                           sim::CSpanView* view = nullptr) {
        const auto a = static_cast<int16_t>(x0), b = static_cast<int16_t>(y0);
        const auto c = static_cast<int16_t>(x1), d = static_cast<int16_t>(y1);
        return Poly(colour, {a, b, c, b, c, d, a, d}, view);
    }
    // The background polygon of a pane: the whole pane, right side on the
    // right clip limit.
    sim::SpanPolygon* Background(uint16_t colour) {
        return Rect(colour, 0, 0, 4 * display.width - 1, 4 * display.height);
    }

    // The palette index colour c owns on display 0 (0 when none).
    uint8_t IndexOf(uint16_t c) {
        const sim::DisplayRecord* r = Record();
        const uint32_t e = r->mapWords[c] & 0xFF;
        return r->colourStamps[c] == r->ownerStamp[e] ? static_cast<uint8_t>(e) : 0;
    }

    void SavePng(const std::string& name) {
        testsupport::Rgb palette[256];
        for (int i = 0; i < 256; ++i) {
            const sim::PaletteEntry& p = Record()->palette[i];
            palette[i] = {p.rgb[0], p.rgb[1], p.rgb[2]};
        }
        testsupport::WritePalettedPng(
            std::string(ZEV_BUILD_DIR) + "/test-output/render/" + name + ".png",
            display.pixels.data(), display.width, display.height, display.pitch, palette);
    }

    testsupport::HostBlocks host;
    FakeColours colours;
    HostDisplay display;
};

// A pane of width x height pixels centred on the projection, drawing into
// `view` (its rows and width applied).
inline void CentrePane(sim::ViewPane& pane, sim::CSpanView* view, int16_t width, int16_t height) {
    pane.upper = static_cast<int16_t>(height / 2);
    pane.left = static_cast<int16_t>(-width / 2);
    pane.lower = static_cast<int16_t>(-height / 2);
    pane.right = static_cast<int16_t>(width / 2);
    pane.SetClipLimits();
    pane.spanView = view;
    pane.ApplyLimits();
}

// Makes `pane` the one pane being drawn: current and main span view, clip.
inline void MakeCurrentPane(sim::ViewPane& pane) {
    sim::RenderState& r = sim::Render();
    r.currentSpanView = pane.spanView;
    r.mainSpanView = pane.spanView;
    r.mainClip = pane.clip;
    sim::CurrentClipRect() = pane.clip;
    r.group[0] = &pane;
    r.groupCount = 1;
}

} // namespace rendertest
