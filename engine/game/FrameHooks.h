// What the frame step calls on the world: the frame's surface for display
// record 0 and span view 0, one tick of the current scenario, its render pass
// and its map-marker report.  Without a scenario nothing ticks and nothing is
// drawn or reported.
//
// A probe, installed by tests, sees every call (and the arguments) before the
// call does its work.
#pragma once

#include <cstdint>

namespace sim {

// Gives display record 0 and span view 0 the frame's surface and row pitch.
void SetFrameSurface(uint8_t* surface, uint16_t pitch);
// One tick of the current scenario; render is 1 when the frame is drawn.
void ScenarioTick(uint16_t render);
// The current scenario draws every active eyepoint into its display.
void ScenarioRenderAll();
// The current scenario sends its map markers through "mapinfo".
void ScenarioReportTrackedObjects();

class CFrameProbe {
public:
    virtual void OnSurface(uint8_t* /*surface*/, uint16_t /*pitch*/) {}
    virtual void OnTick(uint16_t /*render*/) {}
    virtual void OnRenderAll() {}
    virtual void OnReport() {}

protected:
    ~CFrameProbe() = default;
};

// Installs the probe (null removes it).
void SetFrameProbe(CFrameProbe* probe);

} // namespace sim
