#include "support/WorldScene.h"
#include "support/ScreenDesc.h"

#include "engine/game/EngineExports.h"
#include "engine/core/EngineState.h"
#include "engine/game/FrameHooks.h"
#include "engine/core/Matrix.h"
#include "engine/core/Scenario.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/EngineView.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/SpanView.h"
#include "formats/ByteIo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace testsupport {
namespace {

WorldScene* gScene = nullptr;
std::FILE* gTerrain = nullptr;

void SetPaletteCallback(int32_t, uint32_t count, const uint8_t* indices, uint8_t* changed, const uint8_t* colours,
                        const uint8_t* lightsA, const uint8_t* lightsB) {
    if (gScene)
        gScene->OnSetPalette(count, indices, changed, colours, lightsA, lightsB);
}

int32_t TerrainSeek(int32_t offset, int32_t origin) {
    if (!gTerrain || origin < 0 || origin > 2)
        return -1;
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    if (std::fseek(gTerrain, offset, whence) != 0)
        return -1;
    return static_cast<int32_t>(std::ftell(gTerrain));
}

uint32_t TerrainRead(void* buffer, uint32_t size, uint32_t count) {
    if (!gTerrain || !buffer)
        return 0;
    return static_cast<uint32_t>(std::fread(buffer, 1, size_t(size) * count, gTerrain));
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out->clear();
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out->insert(out->end(), chunk, chunk + n);
    std::fclose(f);
    return true;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The runs of the list a span view wrote last: per row a count and the words.
uint32_t CountSpans(const sim::CSpanView* view) {
    const uint32_t* list = view->PreviousList();
    if (!list)
        return 0;
    uint32_t spans = 0;
    for (int16_t r = 0; r < view->Rows(); ++r) {
        const uint32_t n = *list++;
        spans += n;
        list += n;
    }
    return spans;
}

} // namespace

SceneCamera ScriptedCamera(int i, int n) {
    const int64_t t = n > 1 ? int64_t{i} * 65536 / (n - 1) : 0;  // 0 to 65536
    const int64_t half = 32768;
    const int64_t climb = t > half ? t - half : 0;                 // 0 to 32768
    SceneCamera c;
    c.position.x = static_cast<int32_t>(climb * climb * 3000 / (half * half));
    c.position.y = static_cast<int32_t>(120 + climb * climb * 6000 / (half * half));
    c.position.z = static_cast<int32_t>(-49500 + t * 70000 / 65536);
    c.heading = static_cast<int16_t>(climb * 0x1000 / half);
    c.pitch = static_cast<int16_t>(-0x80 - climb * 0x280 / half);
    return c;
}

WorldScene::WorldScene() = default;

WorldScene::~WorldScene() {
    Stop();
}

bool WorldScene::Fail(const std::string& why) {
    error_ = why;
    Stop();
    return false;
}

bool WorldScene::Start(const SceneOptions& o) {
    Stop();
    error_.clear();
    const std::string bin = ZEV_BIN_DIR;
    const bool training = o.mission >= 18;
    const std::string models =
        !o.models.empty() ? o.models : bin + (training ? "/VeskTrainingModels.db" : "/VeskModels.db");
    const std::string terrain =
        !o.terrain.empty() ? o.terrain : bin + (training ? "/VeskTrainingTerrain.db" : "/VeskTerrain.db");

    // A fresh engine: the static library keeps its state and heap across runs.
    sim::ResetEngineRun();
    gScene = this;
    started_ = true;

    // The models data base as the program hands it over: the file's bytes,
    // and copies of its pool and colour table in the engine's heap.
    if (!ReadFile(models, &image_) || image_.size() < zabi::kImageHeaderBytes)
        return Fail("cannot read the models data base " + models);
    const uint8_t* header = image_.data();
    const uint32_t poolLength = formats::LoadU16(header + zabi::kImagePoolLength);
    const uint32_t poolOffset = formats::LoadU32(header + zabi::kImagePoolOffset);
    const uint32_t colourCount = formats::LoadU16(header + zabi::kImageColourCount);
    const uint32_t colourOffset = formats::LoadU32(header + zabi::kImageColourOffset);
    const uint32_t colourBytes = colourCount * zabi::kColourEntryBytes;
    if (poolOffset > image_.size() || poolLength > image_.size() - poolOffset || colourOffset > image_.size() ||
        colourBytes > image_.size() - colourOffset)
        return Fail("the header of " + models + " points outside the file");
    desc_ = {};
    desc_.image = image_.data();
    desc_.imageLength = static_cast<uint32_t>(image_.size());
    desc_.pool = static_cast<char*>(SIM_Malloc(poolLength));
    desc_.poolLength = poolLength;
    desc_.colours = static_cast<uint8_t*>(SIM_Malloc(colourBytes));
    desc_.colourCount = colourCount;
    if (!desc_.pool || !desc_.colours)
        return Fail("the engine's heap refused the copies");
    std::memcpy(desc_.pool, header + poolOffset, poolLength);
    std::memcpy(desc_.colours, header + colourOffset, colourBytes);

    terrain_ = std::fopen(terrain.c_str(), "rb");
    if (!terrain_)
        return Fail("cannot open the terrain data base " + terrain);
    gTerrain = terrain_;

    // The program's blocks: its preferences' defaults, the clock held still.
    zabi::SimInfo& s = blocks_.sim;
    s = zabi::SimInfo{};
    std::strcpy(s.name, zabi::kBlockNames[0]);
    s.inputRecords[0] = &blocks_.input;
    s.ticksPerSecond = 20;
    s.clockStep = 0;
    s.interpolation = 256;
    s.runWord = zabi::kRunRunning;
    s.missionNumber = static_cast<int16_t>(o.mission);
    s.videoMode = 1;
    s.terrainDetail = o.terrainDetail;
    s.groundClutter = o.groundClutter;
    s.optionBits = zabi::kSimOptBlackouts | zabi::kSimOptMidAirCollisions | zabi::kSimOptWind | zabi::kSimOptClouds |
                   zabi::kSimOptHaze | zabi::kSimOptHighComplexity | zabi::kSimOptSnapView | zabi::kSimOptStars |
                   zabi::kSimOptVisibleOrdnance;
    s.TerrainSeek = &TerrainSeek;
    s.TerrainRead = &TerrainRead;
    blocks_.table.worldImage = &desc_;
    if (SIM_Init(&blocks_.table) != 1)
        return Fail("SIM_Init refused the host table");
    s.SetPalette = &SetPaletteCallback;
    if (SIM_Start(o.seed) != 1)
        return Fail("SIM_Start refused mission " + std::to_string(o.mission));

    // The program's first frame after the start: one tick without drawing,
    // with the report of the map markers.
    SIM_ProcessEvent(1, 0, nullptr, 0);

    // The world build's hooks do not make the display records and span views
    // yet; the renderer's own set-up makes them.
    if (!sim::DisplayRecordAt(0)) {
        sim::CreateDisplayRecords();
        sim::CreateSpanViews();
    }

    // Display 0 as the program describes its screen: an 8-bit surface,
    // entries 0 to 9 and 246 to 255 the system's.
    width_ = o.width;
    height_ = o.height;
    pixels_.assign(size_t(width_) * size_t(height_), 0);
    std::fill(std::begin(palette_), std::end(palette_), 0u);
    for (zabi::DisplayDesc& d : s.displays)
        d = zabi::DisplayDesc{};
    zabi::DisplayDesc& d = s.displays[0];
    d = ScreenDesc(pixels_.data(), width_, height_, width_);
    const int16_t rect[4] = {d.top, d.left, d.bottom, d.right};
    viewRect_.zero = 0;
    std::memcpy(viewRect_.rect1, rect, sizeof rect);
    std::memcpy(viewRect_.rect2, rect, sizeof rect);
    s.viewRect = &viewRect_;
    if (!s.SimConfigureDisplay || !s.SimBeginDisplay)
        return Fail("the engine wrote no display functions");
    s.SimConfigureDisplay(s.displays);
    s.SimBeginDisplay();
    if (!sim::SpanViewAt(0) || !sim::SpanViewAt(0)->BuffersAllocated())
        return Fail("display 0 has no span view");

    return true;
}

void WorldScene::Stop() {
    if (!started_)
        return;
    // The view first: it leaves its eyepoint.
    delete view_;
    view_ = nullptr;
    delete eye_;
    eye_ = nullptr;
    if (blocks_.sim.SimEndDisplay && sim::CurrentScenario())
        blocks_.sim.SimEndDisplay();
    sim::ResetEngineRun();
    if (terrain_)
        std::fclose(terrain_);
    terrain_ = nullptr;
    gTerrain = nullptr;
    if (gScene == this)
        gScene = nullptr;
    desc_ = {};
    image_.clear();
    started_ = false;
}

void WorldScene::SetClock(int32_t clock) {
    sim::CScenario::SetClock(clock);
}

void WorldScene::SetCamera(const SceneCamera& c) {
    if (!started_ || !sim::CurrentScenario())
        return;
    // The engine's own look-at: toward a point far along the direction.
    const double kTurn = 3.14159265358979323846 / 32768;
    const double h = c.heading * kTurn, p = c.pitch * kTurn, far = 1000000;
    const sim::WorldPoint target{c.position.x + static_cast<int32_t>(std::lround(far * std::sin(h) * std::cos(p))),
                                 c.position.y + static_cast<int32_t>(std::lround(far * std::sin(p))),
                                 c.position.z + static_cast<int32_t>(std::lround(far * std::cos(h) * std::cos(p)))};
    sim::Placement at;
    at.position = c.position;
    sim::LookAtMatrix(&c.position, &target, &at.matrix);
    if (eye_) {
        eye_->placement = at;
        return;
    }
    // The first placement makes the eyepoint there, used and active, with the
    // plain view: its first rebuild gathers what the eye reaches from there.
    eye_ = new sim::CEyepoint(&at);
    view_ = new sim::CEngineView(eye_);
    eye_->AddUser();
    eye_->SetView(view_);
    eye_->SetActive(1);
    if (!eye_->active || view_->paneCount < 1)
        error_ = "the eyepoint's view has no pane";
}

void WorldScene::ResetView() {
    std::fill(pixels_.begin(), pixels_.end(), uint8_t{0});
    if (sim::CSpanView* v = sim::SpanViewAt(0))
        v->Reset();
}

SceneFrameStats WorldScene::Frame(bool tick) {
    SceneFrameStats stats;
    if (!eye_)
        return stats;
    // The steps of SIM_ProcessEvent(0, 1, surface, pitch), with the render
    // pass of the one active eyepoint taken apart so that the span view's
    // records can be counted before the frame's end rewinds them.
    auto start = std::chrono::steady_clock::now();
    sim::SetFrameSurface(pixels_.data(), static_cast<uint16_t>(width_));
    if (tick)
        sim::ScenarioTick(1);
    stats.tickSeconds = Since(start);
    start = std::chrono::steady_clock::now();
    sim::CSpanView* span = sim::SpanViewAt(0);
    if (eye_->active && eye_->view)
        eye_->view->RenderView(eye_);
    eye_->changed = 0;
    stats.polygons = span->PolygonsTaken();
    stats.edges = span->EdgesTaken();
    sim::EndFrame();
    stats.renderSeconds = Since(start);
    sim::gEngine.frameDone = 1;
    stats.spans = CountSpans(span);
    return stats;
}

std::vector<uint32_t> WorldScene::Rgb() const {
    std::vector<uint32_t> out(pixels_.size());
    for (size_t i = 0; i < pixels_.size(); ++i)
        out[i] = 0xFF000000u | palette_[pixels_[i]];
    return out;
}

void WorldScene::SunDirection(int16_t out[3]) const {
    const sim::CScenario* s = sim::CurrentScenario();
    for (int i = 0; i < 3; ++i)
        out[i] = s ? s->sunDirection[i] : int16_t{0};
}

void WorldScene::OnSetPalette(uint32_t count, const uint8_t* indices, uint8_t* changed, const uint8_t* colours,
                              const uint8_t* lightsA, const uint8_t* lightsB) {
    if (!indices || !changed || !colours)
        return;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t i = indices[k];
        changed[i] = 0;
        // Colour entry: u8 red, green, blue, flags, u16 light index; light
        // entry: u8 red, green, blue, unused, i16 weight.  The program adds
        // 25 to every lit channel.
        const uint8_t* c = colours + 6 * size_t(i);
        const uint8_t* lights = (c[3] & 1) ? lightsB : lightsA;
        const uint16_t light = formats::LoadU16(c + 4);
        if (!lights || light >= 4)
            continue;
        const uint8_t* l = lights + 6 * size_t(light);
        const int32_t weight = formats::LoadI16(l + 4);
        uint32_t rgb = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const auto lit = static_cast<uint8_t>(((int32_t(c[ch]) * weight) >> 8) + l[ch]);
            rgb = (rgb << 8) | static_cast<uint32_t>(std::min(lit + 25, 255));
        }
        palette_[i] = rgb;
    }
}

} // namespace testsupport
