// One run of the harness: the program's engine session, watched after each
// presented frame (checksum, frame limit, mission result) and, headless,
// fed with synthetic input that a seed decides.
#pragma once

#include "frontend/host/Simulation.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zevrun {

class AudioCapture;

struct RunLimits {
    uint32_t frames = 0;        // end after this many presented frames; 0: no limit
    bool untilResult = false;   // end once the mission result is decided
};

// Synthetic input: before each frame some key, mouse move or button event,
// drawn from a small generator.  `push` hands each event to the window layer.
class SyntheticInput {
public:
    struct Event {
        enum Kind { KeyDown, KeyUp, Move, ButtonDown, ButtonUp, Stick } kind;
        uint32_t key;
        int32_t x, y;
        int button;
        int32_t lever = 0, pedals = 0;
    };
    SyntheticInput(uint32_t seed, int32_t width, int32_t height) : state_(seed ? seed : 1), width_(width), height_(height) {}
    // The events of the next frame (zero to three; a script's for that frame).
    void Next(const std::function<void(const Event&)>& push);
    // Input from a script instead of the generator: one event a line,
    // "FRAME down|up KEY" ('#' starts a comment), the key a virtual-key code
    // in hex (0x62), a keypad key (kp0..kp9), '=' or '-', or one letter or
    // digit; or "FRAME move X Y", the mouse to that point of the screen; or
    // "FRAME stick X Y LEVER PEDALS", the axes (-32768..32767) of a virtual
    // SDL flight stick that the script attaches before the run.  The frames count from 1, the first presented.  False, with the
    // line in *error, when a line cannot be read.
    bool LoadScript(const std::string& path, std::string* error);

private:
    uint32_t Draw();
    struct Timed {
        uint32_t frame;
        Event event;
    };
    std::vector<Timed> script_;
    bool scripted_ = false;
    size_t nextEvent_ = 0;
    uint32_t frame_ = 0;

    uint32_t state_;
    int32_t width_, height_;
    uint32_t heldKey_ = 0;
    bool buttonDown_ = false;
};

class HarnessRun : public vesk::CSimulation {
public:
    // With a load-out the player's aircraft is loaded with it at the start,
    // as the program loads the one its load-out screen shows.
    HarnessRun(vesk::CMission* mission, bool network, RunLimits limits, std::FILE* checksums, SyntheticInput* input,
               std::string engineLibrary, const vesk::CLoadOut* loadOut = nullptr);

    // Puts the local player's view on the object through the engine's "view
    // object" call: a tracking camera follows it.  Object 0 leaves the
    // player on its own views (the cockpit of its aircraft) and answers the
    // vehicle of the local slot, or the first map marker of the start (the
    // player's aircraft) when the slot drives none.  The object viewed, or
    // 0 when the engine has no such object or no such call.
    uint32_t ViewObject(uint32_t object);

    // Counts the kills the engine scores from now on (the program's score
    // function still hears of each); call after the run started.
    void CountKills();
    // The enemies destroyed since CountKills (scores of one point or more).
    static int32_t Kills() { return kills_; }

    // Hands each presented frame's time to the capture (headless sound).
    void SetAudioCapture(AudioCapture* capture) { audio_ = capture; }

    // Saves the last shown picture into this PNG file when the run ends.
    void SetScreenshot(std::string path) { screenshot_ = std::move(path); }
    // The screenshot was written.
    bool ScreenshotSaved() const { return screenshotSaved_; }

    // When the run began to end (after its last frame).
    std::chrono::steady_clock::time_point EndingTime() const { return endingTime_; }

    // Keeps the real time between one presented frame and the next (the
    // first from the start of the loop), in milliseconds.
    void KeepFrameTimes(bool keep) { keepFrameTimes_ = keep; }
    const std::vector<double>& FrameTimes() const { return frameTimes_; }

    uint32_t Presented() const { return presented_; }
    uint32_t LastChecksum() const { return lastChecksum_; }
    int32_t Result() const { return result_; }
    // The player's aircraft as its map marker last showed it (height in
    // tenths of a foot, heading in binary angle units, speed in knots);
    // false when the run reported none.
    bool PlayerAircraft(int32_t* height, uint16_t* heading, int32_t* knots) const {
        *height = playerHeight_, *heading = playerHeading_, *knots = playerKnots_;
        return playerReported_;
    }
    // Where it stood (world units, x east and z north).
    void PlayerPosition(int32_t* x, int32_t* z) const { *x = playerX_, *z = playerZ_; }
    // Its object id (0 when the run reported none).
    uint32_t PlayerObject() const { return playerReported_ ? playerObject_ : 0; }

    // Every map marker as the run's end showed it (the player's among them).
    struct Marker {
        uint32_t object;
        std::string label;
        uint16_t side;
        int32_t x, y, z;  // world units, x east and z north
        uint16_t heading;
        int32_t knots;
    };
    const std::vector<Marker>& Markers() const { return markers_; }

protected:
    void OnFramePresented() override;
    void OnEnding() override;

private:
    static void OnScore(uint32_t slot, int32_t points, int32_t objectClass);
    static inline int32_t kills_ = 0;
    static inline void (*programScore_)(uint32_t, int32_t, int32_t) = nullptr;

    RunLimits limits_;
    std::FILE* checksums_;
    SyntheticInput* input_;
    AudioCapture* audio_ = nullptr;
    uint32_t presented_ = 0;
    uint32_t lastChecksum_ = 0;
    int32_t result_ = 0;
    std::chrono::steady_clock::time_point endingTime_{};
    std::string screenshot_;
    bool screenshotSaved_ = false;
    bool keepFrameTimes_ = false;
    std::chrono::steady_clock::time_point lastPresent_{};
    std::vector<double> frameTimes_;
    std::vector<Marker> markers_;
    bool playerReported_ = false;
    int32_t playerHeight_ = 0;
    uint16_t playerHeading_ = 0;
    int32_t playerKnots_ = 0;
    int32_t playerX_ = 0, playerZ_ = 0;
    uint32_t playerObject_ = 0;
};

} // namespace zevrun
