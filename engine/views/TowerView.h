// Further cameras a player switches to from the cockpit or outside views:
// the tower view (a fixed camera at the nearest control tower that turns to
// follow the player's object, zoomed by the view's depth shift), the target
// view (a chase camera on another aircraft, aimed so that the player's own
// object lies beyond it, stepping through friendly or enemy aircraft) and
// the free camera (flown with the numeric keypad and the stick).  At most
// one tower and one target eyepoint exist; both clear their shared instance
// when they go.
#pragma once

#include "engine/views/ExternalView.h"
#include "engine/render/TrackingEyepoint.h"

namespace sim {

class CAircraft;

// The control tower nearest the placement: a definition whose first
// property is "CTower", at its accumulated placement.  1 and its position
// when there is one, else 0.
int16_t FindNearestTower(const Placement* from, WorldPoint* out);
// The player on the tower camera watching the object; nothing without a
// tower.
void ShowTowerView(CPlayer* player, CWorldObject* object);

class CTowerView : public CEngineView {
public:
    using CEngineView::CEngineView;
    void UpdateCamera(CEyepoint* eyepoint, const Placement& target, Placement* eye) override;
    int16_t OnKey(CEyepoint* eyepoint, CPlayer* player) override;
};

inline constexpr uint16_t kTowerZoomSteps = 4;

class CTowerEyepoint : public CEyepoint {
public:
    CTowerEyepoint(const Placement* at, CWorldObject* target);
    ~CTowerEyepoint() override;
    void Update() override;
    CWorldObject* GetObject() override;
    void SetTarget(CWorldObject* object);

    Placement targetPlacement;
    uint16_t selfHeld = 0;
    uint32_t lossTick = 0;
    CWorldObject* target = nullptr;
};
CTowerEyepoint* TowerCamera();

// The nearest aircraft on the reference's side (enemies 0) or the other
// side (1) farther from the reference than the from-position is, within
// 528000; failing that the nearest of all; null when none.
CAircraft* NextViewAircraft(const Placement* from, CWorldObject* reference, int16_t enemies);
// The player on the target camera: the next friendly or enemy aircraft
// seen past the own object.
void LookAtAircraft(CPlayer* player, CWorldObject* own, int16_t enemies);
inline constexpr int32_t kViewAircraftRange = 528000;

class CTargetView : public CExternalView {
public:
    explicit CTargetView(CEyepoint* owner) : CExternalView(owner, 1) {}
    int16_t OnKey(CEyepoint* eyepoint, CPlayer* player) override;
};

class CTargetEyepoint : public CTrackingEyepoint {
public:
    CTargetEyepoint(CWorldObject* target, CWorldObject* own);
    ~CTargetEyepoint() override;
    void Update() override;
    // The orbit turned so that the own object lies beyond the target.
    void Aim();
    void SetSecond(CWorldObject* own);

    Placement secondPlacement;
    uint16_t enemies = 0;
    CWorldObject* second = nullptr;
};
CTargetEyepoint* TargetCamera();

// The free camera (Alt+S).
class CFreeEyepoint : public CEyepoint {
public:
    explicit CFreeEyepoint(const Placement* at);
    ~CFreeEyepoint() override;
    void Update() override;

    uint16_t axis = 0;  // 0 stopped, 1 right, 2 forward, 3 up
    BinaryAngle pitch = 0, heading = 0, roll = 0;
    int16_t remainder[3] = {0, 0, 0};
    int32_t speed = 0;
    uint32_t aim = 0;
};
CFreeEyepoint* FreeCamera();
// Alt+S: the free camera made on first use at the local player's eye, the
// player moved onto it, or back to the player's own eyepoint.
void ToggleFreeCamera();
// Installs the views' answers to the scenario (core/ObjectLinks.h).
void InstallViewLinks();

} // namespace sim
