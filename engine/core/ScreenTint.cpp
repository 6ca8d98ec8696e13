// The screen tint (blackout and redout from two running sums fed by the
// cockpit view, or a fixed override), and the two light sets of four lights
// each that the display palettes apply.
#include "engine/core/EngineState.h"
#include "engine/core/Scenario.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/RenderLinks.h"

namespace sim {
namespace {

// Option bit that keeps the tint rings empty.
constexpr uint32_t kOptionNoTint = 0x40;

uint32_t OptionBits() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return sim ? sim->optionBits : 0;
}

ColourEntry Black() { return {{0, 0, 0}, 0, 256}; }

// Applies light `l` as a filter to the working light `x`.
void Apply(ColourEntry& x, const ColourEntry& l) {
    // The name word is the share of x that is kept, out of 256, so a light of weight 256 changes
    // nothing. Black filtered by red 255 at weight 128 gets red 127 (255 * 128 >> 8) and weight
    // 128.
    const int32_t w = l.name;
    for (int i = 0; i < 3; ++i)
        x.rgb[i] = static_cast<uint8_t>((x.rgb[i] * w + l.rgb[i] * (256 - w)) >> 8);
    x.name = static_cast<uint16_t>((static_cast<int32_t>(l.name) * x.name) >> 8);
}

// The next slot holds the oldest sample, so its value leaves the sum before it is overwritten. The
// sum stays the total of the 16 slots, at most 16 * 256 = 4096 for samples of 0..256.
void Store(TintRing& ring, int16_t value) {
    ring.sum = static_cast<int16_t>(ring.sum - ring.samples[ring.next]);
    ring.samples[ring.next] = value;
    ring.sum = static_cast<int16_t>(ring.sum + value);
    ring.next = static_cast<uint16_t>((ring.next + 1) % 16);
}

// The scenario's part in the palettes, for the display records.
class ScenarioScene final : public CDisplayScene {
public:
    CScenario* scenario = nullptr;
    void BlendHaze(const ColourEntry& source, ColourEntry& out) override {
        scenario->BlendHaze(source, &out);
    }
    void MarkPaletteDirty() override { scenario->MarkPaletteDirty(); }
    bool DisplayActive() const override { return scenario->displayActive != 0; }
};

ScenarioScene gScene;

} // namespace

// The scenario pointer is set before gScene is installed, because the overrides dereference it
// without a check. Null unlinks only when gScene is the installed scene; a different one stays in
// place.
void LinkScenarioToDisplays(CScenario* scenario) {
    if (scenario) {
        gScene.scenario = scenario;
        SetDisplayScene(&gScene);
    } else if (DisplayScene() == &gScene) {
        gScene.scenario = nullptr;
        SetDisplayScene(nullptr);
    }
}

void CScenario::PushTint(TintRing& into, TintRing& other, int16_t value) {
    if (OptionBits() & kOptionNoTint)
        return;
    // The drain and the new sample happen in the same push, so sixteen pushes into one ring empty
    // the other. When both sums and the value are 0 nothing would change, and the recompute is
    // skipped.
    if (other.sum != 0) {
        Store(other, 0);
    } else if (value == 0 && into.sum == 0) {
        return;
    }
    Store(into, value);
    RecomputeTint();
}

void CScenario::PushTintA(int16_t value) { PushTint(tintA, tintB, value); }
void CScenario::PushTintB(int16_t value) { PushTint(tintB, tintA, value); }

void CScenario::ResetTint() {
    if (tintA.sum == 0 && tintB.sum == 0)
        return;
    tintA = TintRing{};
    tintB = TintRing{};
    RecomputeTint();
}

void CScenario::RecomputeTint() {
    ColourEntry& tint = lights[kLightTint];
    const int32_t a = tintA.sum;
    const int32_t b = tintB.sum;
    int32_t r = 0;
    int32_t w = 256;
    if (tintOverride != 0) {
        // An override beyond full strength is full strength: a weight below
        // 0 would turn the filter into garbage.
        tint.rgb[0] = 255;
        tint.rgb[1] = 0;
        tint.rgb[2] = 150;
        tint.name = static_cast<uint16_t>(tintOverride >= 256 ? 0 : 256 - tintOverride);
        paletteDirty = 1;
        return;
    }
    // Returns only when the tint is already neutral. After an override ends with empty rings the
    // weight is still below 256, so the last branch runs and restores r = 0 and w = 256.
    if (a == 0 && b == 0 && tint.name == 256)
        return;
    // A full ring gives weight 0. With a = 2048 and b = 1024, wa is 128 and wb 192, so r = (64 *
    // 128) >> 8 = 32 and w = (128 * 192) >> 8 = 96: the darkening also dims the red.
    if (a != 0 && b != 0) {
        const int32_t wa = 256 - a / 16;
        const int32_t wb = 256 - b / 16;
        r = ((256 - wb) * wa) >> 8;
        w = (wa * wb) >> 8;
    } else if (a != 0) {
        r = 0;
        w = 256 - a / 16;
    } else {
        r = b / 16;
        w = 256 - b / 16;
    }
    // A full ring B alone gives r = 256, which would wrap to 0 in a byte.
    tint.rgb[0] = static_cast<uint8_t>(r > 255 ? 255 : r);
    tint.rgb[1] = 0;
    tint.rgb[2] = 0;
    tint.name = static_cast<uint16_t>(w);
    paletteDirty = 1;
}

void CScenario::SetTintOverride(uint16_t strength) {
    if (strength == tintOverride)
        return;
    tintOverride = strength;
    RecomputeTint();
}

void CScenario::SetCockpitLight(uint16_t mode) {
    if (mode == cockpitLightMode)
        return;
    cockpitLightMode = mode;
    paletteDirty = 1;
    RefreshPaletteBanks();
}

void CScenario::SetCockpitLightFlag(uint16_t flag) { cockpitLight = flag; }

void CScenario::SetPaletteShift(const ColourEntry& colour) {
    lights[kLightPaletteShift] = colour;
    paletteDirty = 1;
}

void CScenario::SetPaletteMode(uint16_t mode) {
    if (mode == paletteMode)
        return;
    paletteMode = mode;
    paletteDirty = 1;
}

void CScenario::MarkPaletteDirty() { paletteDirty = 1; }

void CScenario::ComputeLightSets(ColourEntry setA[4], ColourEntry setB[4]) const {
    const ColourEntry& sun = lights[kLightSun];
    const ColourEntry& tint = lights[kLightTint];
    // Works on a copy, so x and y can go on collecting filters after a finished version is stored.
    // Sun and tint come last and therefore act on all lights of both sets.
    auto finish = [&](ColourEntry x) {
        Apply(x, sun);
        Apply(x, tint);
        return x;
    };

    ColourEntry a0 = Black();
    Apply(a0, lights[kLightOvercast]);
    Apply(a0, lights[kLightAmbient]);
    setA[0] = finish(a0);
    setB[0] = finish(Black());

    ColourEntry x = Black();
    ColourEntry y = Black();
    if (cockpitLightMode != 0) {
        Apply(x, lights[kLightRed]);
        y = x;
    } else {
        Apply(x, lights[kLightOvercast]);
        Apply(x, lights[kLightAmbient]);
        Apply(x, lights[kLightNightHaze]);
        Apply(y, lights[kLightNightHaze]);
    }
    setA[1] = finish(x);
    setB[1] = finish(y);
    Apply(x, lights[kLightPaletteShift]);
    Apply(y, lights[kLightPaletteShift]);
    setA[2] = finish(x);
    setB[2] = finish(y);

    ColourEntry panel = Black();
    if (paletteMode != 0) {
        const int32_t ambientWeight = lights[kLightAmbient].name;
        // Scales the ambient darkening by paletteMode / 256: an ambient weight of 64 gives 64 at
        // mode 256 and 160 at mode 128.
        panel.name = static_cast<uint16_t>((ambientWeight - 256) * paletteMode / 256 + 256);
    }
    setA[3] = finish(panel);
    setB[3] = finish(Black());
}

void CScenario::BuildLightSets() {
    ColourEntry setA[4];
    ColourEntry setB[4];
    ComputeLightSets(setA, setB);
    for (int16_t n = 0; n < 4; ++n) {
        SetLightA(n, setA[n]);
        SetLightB(n, setB[n]);
    }
}

void CScenario::BlendHaze(const ColourEntry& s, ColourEntry* out) const {
    if (cockpitLightMode == 0) {
        *out = s;
        return;
    }
    // The recoloured target keeps the brightness in red and cuts green and blue: l = 200 gives
    // 200, 82, 34.
    const int32_t l = Luminance(s.rgb);
    const int32_t g = l * 105 / 256;
    const int32_t b = 44 * l / 256;
    ColourEntry o = s;
    if (!(s.flag & 1) || (s.flag & 2)) {
        // The darker the ambient light, the stronger the recolouring: weight 64 gives k = 0 and
        // the target alone, weight 256 gives k = 192 and only a quarter of it.
        const int32_t k = static_cast<int32_t>(lights[kLightAmbient].name) - 64;
        const int32_t j = 256 - k;
        o.rgb[0] = static_cast<uint8_t>((s.rgb[0] * k + l * j) / 256);
        o.rgb[1] = static_cast<uint8_t>((g * j + s.rgb[1] * k) / 256);
        o.rgb[2] = static_cast<uint8_t>((b * j + s.rgb[2] * k) / 256);
    } else {
        o.rgb[0] = static_cast<uint8_t>(s.rgb[0] / 2 + l / 2);
        o.rgb[1] = static_cast<uint8_t>(g / 2 + s.rgb[1] / 2);
        o.rgb[2] = static_cast<uint8_t>(b / 2 + s.rgb[2] / 2);
    }
    o.flag = s.flag;
    *out = o;
}

} // namespace sim
