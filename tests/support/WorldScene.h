// The sample world drawn in-process by the static engine, for the scene
// tests and the scene benchmark.  One scene at a time (the engine's state is
// global): Start sets up the host blocks as the program does, reads the
// models and terrain data bases of the build tree, runs SIM_Init and
// SIM_Start, configures display 0 as an 8-bit surface of the given size and
// begins the display; the first SetCamera makes the eyepoint there (with a
// plain engine view), later ones move it.
// Each Frame is one program frame with the world clock held still: the tick
// (the scene manager brings what the eye reaches into the scene), the render
// pass of the eyepoint and the frame's end (palettes to the host, the span
// view's differential write).  The palette is kept as the program's host
// shows it: each changed entry lit through its light.
#pragma once

#include "engine/core/FixedMath.h"

#include "support/HostBlocks.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sim {
class CEngineView;
class CEyepoint;
} // namespace sim

namespace testsupport {

// A camera: the eye's position (world units, y up) and its heading and pitch
// (binary angles: 0x4000 a quarter turn; heading 0 looks north along +z,
// 0x4000 east along +x; positive pitch looks up).
struct SceneCamera {
    sim::WorldPoint position;
    int16_t heading;
    int16_t pitch;
};

// The scripted camera path of the moving-camera tests and benchmarks, frame
// i of n: from behind the trainee's aircraft on the runway's south end north
// along the runway, lifting off half way and climbing in a gentle right turn
// with the runway's far end in view.
SceneCamera ScriptedCamera(int i, int n);

// World clocks (sixtieths of a second since midnight) the scenes are lit at.
// The sun's angle is the clock / -79 as a 16-bit angle: 0x8000 is noon,
// below 0x3556 is night, and between 0x3556 and 0x4AAA the sun stands less
// than 15 degrees of its path above or below the horizon (dusk).
inline constexpr int32_t kNoonClock = 79 * 32768;   // angle 0x8000
inline constexpr int32_t kDuskClock = 3780000;      // 17:30, angle 0x4518
inline constexpr int32_t kNightClock = 0;           // midnight, angle 0

// What one frame handed to the span view and what its list holds.
struct SceneFrameStats {
    uint32_t polygons = 0;  // polygon records taken during the pass
    uint32_t edges = 0;     // edge records taken during the pass
    uint32_t spans = 0;     // runs of the frame's span list
    double tickSeconds = 0;    // the scenario tick
    double renderSeconds = 0;  // the render pass and the frame's end
};

struct SceneOptions {
    uint32_t mission = 18;
    std::string models;   // empty: the mission's data base in the build's bin folder
    std::string terrain;
    int width = 640;
    int height = 480;
    uint32_t seed = 0x5CE4E5;
    // The preferences' terrain detail (0..3) and ground clutter (0..3).
    uint8_t terrainDetail = 1;
    uint8_t groundClutter = 3;
};

class WorldScene {
public:
    WorldScene();
    ~WorldScene();
    WorldScene(const WorldScene&) = delete;
    WorldScene& operator=(const WorldScene&) = delete;

    // False with Error() set when something refused.
    bool Start(const SceneOptions& options);
    const std::string& Error() const { return error_; }

    void SetClock(int32_t clock);
    // Places the eye; the first call makes and activates the eyepoint.
    void SetCamera(const SceneCamera& camera);
    // The next frame is a full redraw: the span view forgets its previous
    // frame and the surface is cleared to index 0 (what a reset view takes
    // every pixel to hold).
    void ResetView();
    // One frame as described above; without `tick` the render pass and the
    // frame's end only (the world stands still: the same scene drawn again).
    SceneFrameStats Frame(bool tick = true);
    // The eye's view (null before the first SetCamera), for giving its pane
    // a panel.
    sim::CEngineView* View() const { return view_; }

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Pitch() const { return width_; }
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    // 256 colours as 0xRRGGBB.
    const uint32_t* Palette() const { return palette_; }
    // The frame through the palette, 0xFFRRGGBB per pixel, top row first.
    std::vector<uint32_t> Rgb() const;
    // The scenario's sun direction (2.14, y up), for placing cameras.
    void SunDirection(int16_t out[3]) const;
    // The program's "siminfo" block the engine reads (its option bits, for
    // switching the stars, clouds and haze between frames).
    zabi::SimInfo& Sim() { return blocks_.sim; }

    // The program's SetPalette: a changed entry is lit through its light.
    void OnSetPalette(uint32_t count, const uint8_t* indices, uint8_t* changed, const uint8_t* colours,
                      const uint8_t* lightsA, const uint8_t* lightsB);

private:
    void Stop();
    bool Fail(const std::string& why);

    HostBlocks blocks_;
    std::vector<uint8_t> image_;
    zabi::WorldImageDesc desc_{};
    std::FILE* terrain_ = nullptr;
    zabi::ViewRectRecord viewRect_{};
    std::vector<uint8_t> pixels_;
    int width_ = 0, height_ = 0;
    uint32_t palette_[256] = {};
    sim::CEyepoint* eye_ = nullptr;
    sim::CEngineView* view_ = nullptr;
    bool started_ = false;
    std::string error_;
};

} // namespace testsupport
