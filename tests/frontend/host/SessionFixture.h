// What the engine-session tests share: a headless desktop on a virtual clock,
// a mission whose two data bases are small files, the stand-in engine that
// runs missions (tests/fixtures/FakeRunEngine.cpp), and devices that write
// every call into one log beside the engine's, so that the order of a run's
// steps across the program and the engine can be read from one place.
#pragma once

#include "formats/ByteIo.h"
#include "formats/TerrainDb.h"
#include "formats/WorldImage.h"
#include "frontend/host/Audio.h"
#include "frontend/host/CursorControl.h"
#include "frontend/host/DrawContext.h"
#include "frontend/host/GamePrefs.h"
#include "frontend/host/HostDevices.h"
#include "frontend/host/Mission.h"
#include "frontend/host/Network.h"
#include "frontend/host/Screen.h"
#include "frontend/host/SimPauseDialog.h"
#include "frontend/host/SimWindow.h"
#include "frontend/host/Simulation.h"
#include "platform/windows/Application.h"
#include "platform/windows/Headless.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vesk::test {

inline std::string RunEnginePath() { return std::string(ZEV_BUILD_DIR "/fixtures/fake_engine_run.so"); }

// One log file that the fakes and the stand-in engine append lines to.
class CallLog {
public:
    explicit CallLog(std::string path) : path_(std::move(path)) {
        std::ofstream(path_, std::ios::trunc);
        ::setenv("ZEV_FAKE_ENGINE_LOG", path_.c_str(), 1);
    }
    ~CallLog() { ::unsetenv("ZEV_FAKE_ENGINE_LOG"); }
    void Add(const std::string& line) const { std::ofstream(path_, std::ios::app) << line << '\n'; }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The lines that start with one of the prefixes, in order.
    std::vector<std::string> Only(std::initializer_list<const char*> prefixes) const {
        std::vector<std::string> out;
        for (const std::string& line : Lines())
            for (const char* p : prefixes)
                if (line.rfind(p, 0) == 0) {
                    out.push_back(line);
                    break;
                }
        return out;
    }
    bool Has(const std::string& line) const {
        for (const std::string& l : Lines())
            if (l == line) return true;
        return false;
    }
    void Clear() const { std::ofstream(path_, std::ios::trunc); }

private:
    std::string path_;
};

// The stand-in engine's settings for one test.
class EngineSettings {
public:
    explicit EngineSettings(const std::string& settings) { ::setenv("ZEV_FAKE_ENGINE", settings.c_str(), 1); }
    ~EngineSettings() { ::unsetenv("ZEV_FAKE_ENGINE"); }
};

// A 640 by 480 output with a surface of its own: the frame order of the real
// one (a band saved at EndDraw and put back at Lock), every call logged.
class LoggingScreen : public CScreen {
public:
    explicit LoggingScreen(const CallLog& log) : log_(log) {
        modes_.push_back({640, 480, 8});
        modes_.push_back({1024, 768, 8});
        currentMode_ = 0;
    }
    int Init() override { return 1; }
    int SetMode(int position) override {
        log_.Add("Screen.SetMode " + std::to_string(position));
        return CScreen::SetMode(position);
    }
    int Attach(CScreenOwner* owner) override {
        log_.Add("Screen.Attach");
        CScreen::Attach(owner);
        if (!attachResult) return 0;
        const CScreenMode* mode = CurrentMode();
        pitch_ = mode->width;
        pixels.assign(size_t(mode->width) * size_t(mode->height), 0);
        return 1;
    }
    void Detach() override {
        log_.Add("Screen.Detach");
        CScreen::Detach();
    }
    void Lock() override {
        ++locks;
        surface_ = lost || pixels.empty() ? nullptr : pixels.data();
    }
    void EndDraw() override {
        ++endDraws;
        CScreen::EndDraw();
    }
    void Present() override { ++presents; }
    void Hide() override { log_.Add("Screen.Hide"); }
    void Show() override { log_.Add("Screen.Show"); }
    CDrawContext* GetDC() override { return nullptr; }
    PaletteEntry* GetPaletteEntries() override { return palette; }
    int FillDisplayDesc(zabi::DisplayDesc* descs) override {
        log_.Add("Screen.FillDisplayDesc");
        if (!describe) return 0;
        std::memset(static_cast<void*>(descs), 0, sizeof(zabi::DisplayDesc) * zabi::kDisplayCount);
        const CScreenMode* mode = CurrentMode();
        descs[0].surface = pixels.data();
        descs[0].pitch = uint16_t(pitch_);
        descs[0].bitsPerPixel = 8;
        descs[0].bottom = int16_t(mode->height);
        descs[0].right = int16_t(mode->width);
        return 1;
    }
    void DropModes() {
        modes_.clear();
        currentMode_ = -1;
    }
    void SetModes(std::vector<CScreenMode> modes) {
        modes_ = std::move(modes);
        currentMode_ = modes_.empty() ? -1 : 0;
    }

    bool attachResult = true;
    bool describe = true;
    bool lost = false;
    int locks = 0, endDraws = 0, presents = 0;
    std::vector<uint8_t> pixels;
    PaletteEntry palette[kPaletteSize] = {};

private:
    const CallLog& log_;
};

// Logs where it is initialised: "run" (the run's window), "main" or "none".
class LoggingAudio : public CAudio {
public:
    explicit LoggingAudio(const CallLog& log) : log_(log) {}
    int Init(const void* window) override {
        const void* runWindow = CSimulation::Current() ? CSimulation::Current()->Window() : nullptr;
        const plat::Application* app = plat::GetApp();
        std::string where = !window                                      ? "none"
                            : window == runWindow                        ? "run"
                            : app && window == app->mainWindow           ? "main"
                                                                         : "other";
        log_.Add("Audio.Init " + where);
        return 1;
    }
    int Release() override {
        log_.Add("Audio.Release");
        return 1;
    }
    int Stop(uint8_t channel) override {
        stopped.push_back(channel);
        return 1;
    }
    std::vector<int> stopped;

private:
    const CallLog& log_;
};

class NullCursor : public CCursorControl {
public:
    CursorHandle SystemArrow() override { return &arrow; }
    CursorHandle SystemWait() override { return &wait; }
    void SetCurrent(CursorHandle c) override { current = c; }
    void ShowSystemCursor() override {}
    int arrow = 0, wait = 0;
    CursorHandle current = nullptr;
};

// A network object with a session of players, the first of them local.
class SessionNetwork : public CNetwork {
public:
    void AddLocal(uint32_t id) {
        AddPlayer(std::make_unique<CNetPlayer>("local", "01", id));
        localPlayer_ = players_.back().get();
    }
};

// Records the pause window's calls; Create answers `createResult`.
class FakePauseDialog : public CSimPauseDialog {
public:
    int Create(CSimulation* r, plat::Window* parent) override {
        ++creates;
        run = r;
        parentWindow = parent;
        return createResult;
    }
    void Update() override {
        ++updates;
        if (onUpdate) onUpdate();
    }
    int PreTranslate(plat::Msg&) override { return 0; }

    int createResult = 1;
    int creates = 0, updates = 0;
    std::function<void()> onUpdate;
    CSimulation* run = nullptr;
    plat::Window* parentWindow = nullptr;
};

// Takes the message boxes: records their texts and types and answers them.
class MessageApp : public plat::Application {
public:
    int DoMessageBox(std::string_view text, uint32_t type, uint32_t) override {
        texts.emplace_back(text);
        types.push_back(type);
        return answer;
    }
    std::vector<std::string> texts;
    std::vector<uint32_t> types;
    int answer = plat::IDOK;
};

// A run whose frames a test can watch and stop: `onFrame` after each
// presented frame, and the run ends after `frameLimit` frames.
class WatchedRun : public CSimulation {
public:
    using CSimulation::CSimulation;
    std::function<void(WatchedRun&)> onFrame;
    uint32_t frameLimit = 0;
    uint32_t presented = 0;

protected:
    void OnFramePresented() override {
        ++presented;
        if (onFrame) onFrame(*this);
        if (frameLimit && presented >= frameLimit) SetRunState(kRunEnded);
    }
};

// A models data base the engine's checks accept, with `starts` missions
// (0 to starts - 1), each an empty group.
inline std::vector<uint8_t> SmallWorldImage(int starts) {
    formats::WorldImage t;
    for (const char* name : {"root", "WORLD", "start", "LIB"}) {
        t.pool.insert(t.pool.end(), name, name + std::strlen(name));
        t.pool.push_back(0);
    }
    t.colours = {{0, 0, 0, 0, 0}};
    auto group = [](uint16_t name) {
        formats::WorldNode n;
        n.type = formats::kGroupNode;
        n.name = name;
        n.farRange = 500000;
        return n;
    };
    t.nodes = {group(0), group(5), group(11), group(17)};
    t.nodes[0].children = {{formats::Placement{}, 1}, {formats::Placement{}, 3}};
    for (int i = 0; i < starts; ++i) t.nodes[1].children.push_back({formats::Placement{}, 2});
    t.root = 0;
    return formats::WriteWorldImage(t);
}

// The desktop, the data bases, the devices and the log of one test.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() : log(dir / "calls.log"), screen(log), audio(log) {
        testsupport::WriteBytes(ModelsPath(), SmallWorldImage(4));
        // A sound terrain data base without land: a damaged one is reported
        // in a message box at the start.
        testsupport::WriteBytes(TerrainPath(), formats::WriteTerrainDb(formats::TerrainDb{}));
        Devices() = {};
        Devices().screen = &screen;
        Devices().audio = &audio;
        Devices().cursor = &cursor;
        Devices().network = &network;
        Devices().prefs = &prefs;
        main.Create("main", plat::WS_POPUP, plat::Rect::FromSize(0, 0, 100, 100), nullptr);
        app.mainWindow = &main;
    }
    ~SessionTest() override {
        Devices() = {};
        app.mainWindow = nullptr;
    }

    std::string ModelsPath() const { return dir / "models.db"; }
    std::string TerrainPath() const { return dir / "terrain.db"; }

    testsupport::TempDir dir;
    plat::HeadlessDesktop desk;
    MessageApp app;
    plat::Window main;  // the program's main window (hidden)
    CallLog log;
    LoggingScreen screen;
    LoggingAudio audio;
    NullCursor cursor;
    SessionNetwork network;
    CGamePrefs prefs;
};

} // namespace vesk::test
