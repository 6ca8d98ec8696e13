// Fakes of the devices the shared blocks use, and the stand-in engine
// library built from tests/fixtures.
#pragma once

#include "frontend/host/Audio.h"
#include "frontend/host/CursorControl.h"
#include "frontend/host/GamePrefs.h"
#include "frontend/host/HostDevices.h"
#include "frontend/host/Input.h"
#include "frontend/host/Network.h"
#include "frontend/host/Screen.h"
#include "frontend/host/SimEngine.h"
#include "frontend/host/Sound.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::test {

// A field of a packed shared record, copied out: the test macros would bind
// references to it, which a packed (misaligned) field does not allow.
template <class T> T Val(T value) { return value; }

inline std::string FixturePath(const char* name) { return std::string(ZEV_BUILD_DIR "/fixtures/") + name; }

// A 640 by 480 output whose description says what the real one says.
class FakeScreen : public CScreen {
public:
    FakeScreen() { modes_.push_back({640, 480, 8}); currentMode_ = 0; pitch_ = 640; }
    PaletteEntry* GetPaletteEntries() override { return palette; }
    int FillDisplayDesc(zabi::DisplayDesc* descs) override {
        ++fills;
        if (!describe) return 0;
        std::memset(descs, 0, sizeof(zabi::DisplayDesc) * zabi::kDisplayCount);
        descs[0].bankMaskA = 64;
        descs[0].bankMaskB = 128;
        descs[0].surface = pixels;
        descs[0].pitch = 640;
        descs[0].bitsPerPixel = 8;
        descs[0].bottom = 480;
        descs[0].right = 640;
        for (int i = 0; i < 10; ++i) descs[0].systemEntries[i] = descs[0].systemEntries[255 - i] = 0xFF;
        return 1;
    }
    int Init() override { return 1; }
    int PaletteChanged() override { ++paletteChanges; return 1; }

    PaletteEntry palette[kPaletteSize] = {};
    uint8_t pixels[16] = {};
    bool describe = true;
    int fills = 0;
    int paletteChanges = 0;
};

// Records every call as text.
class FakeAudio : public CAudio {
public:
    int Play(uint8_t channel, const CSound& sound) override {
        log.push_back("play " + std::to_string(channel) + " " + sound.eventName);
        return 1;
    }
    int Stop(uint8_t channel) override {
        log.push_back("stop " + std::to_string(channel));
        return 1;
    }
    void SetFrequency(uint8_t channel, uint32_t rate) override {
        log.push_back("rate " + std::to_string(channel) + " " + std::to_string(rate));
    }
    uint32_t GetFrequency(uint8_t) override { return recordedRate; }
    int IsPlaying(uint8_t channel) override { return channel == playingChannel; }
    int LoadSound(CSound& sound) override {
        log.push_back("load " + sound.eventName);
        sound.image.assign(4, 0);
        return 1;
    }

    std::vector<std::string> log;
    uint32_t recordedRate = 22050;
    int playingChannel = 0;
};

class FakeCursor : public CCursorControl {
public:
    CursorHandle SystemArrow() override { return &arrow; }
    CursorHandle SystemWait() override { return &wait; }
    void SetCurrent(CursorHandle cursor) override { current = cursor; ++sets; }
    void ShowSystemCursor() override { ++shows; }

    int arrow = 0, wait = 0;
    CursorHandle current = nullptr;
    int sets = 0, shows = 0;
};

class FakeInput : public CInput {
public:
    FakeInput() {
        SetChannelName(0, "aileron");
        SetChannelName(1, "elevator");
    }
};

// Installs fakes as the application's devices for one test and takes them
// away again.
class DevicesScope {
public:
    DevicesScope() {
        Devices() = {};
        Devices().screen = &screen;
        Devices().cursor = &cursor;
        Devices().network = &network;
        Devices().prefs = &prefs;
    }
    ~DevicesScope() { Devices() = {}; }

    FakeScreen screen;
    FakeCursor cursor;
    CNetwork network;
    CGamePrefs prefs;
};

// The stand-in engine library, with its test controls.
class FakeEngine : public CSimEngine {
public:
    explicit FakeEngine(const char* name = "fake_engine.so") : CSimEngine(FixturePath(name)) {}

    std::string Log() { return Control<const char*()>("FakeEngine_Log")(); }
    void ClearLog() { Control<void()>("FakeEngine_ClearLog")(); }
    int LiveBlocks() { return Control<int()>("FakeEngine_LiveBlocks")(); }
    int BadFrees() { return Control<int()>("FakeEngine_BadFrees")(); }
    // The n-th SIM_Malloc from now answers null.
    void FailMalloc(int n) { Control<void(int)>("FakeEngine_FailMalloc")(n); }
    // The engine grows its string pool, as interning does.
    int GrowPool(uint32_t extra) { return Control<int(uint32_t)>("FakeEngine_GrowPool")(extra); }

private:
    template <class F> F* Control(const char* name) {
        void* f = Symbol(name);
        if (!f) throw std::runtime_error(std::string("fake engine lacks ") + name);
        return reinterpret_cast<F*>(f);
    }
};

} // namespace vesk::test
