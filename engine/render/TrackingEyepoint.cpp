/*
 * Keeps an outside camera on a chosen world object and lends two such cameras to players. Track
 * makes a shared camera the first time it is wanted, retargets it afterwards and then puts the
 * player on it. SetTarget moves the use count from the old object to the new one, while Update
 * copies the target's placement, drops a dead target and times the camera's hold on itself. The
 * last placement is kept, so the camera stays there after a loss.
 */
#include "engine/render/TrackingEyepoint.h"

#include "engine/core/EngineState.h"
#include "engine/core/Player.h"
#include "engine/core/RateConstants.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/render/EngineView.h"
#include "engine/core/ObjectLinks.h"
#include "engine/core/Scenario.h"

#include <cstring>

namespace sim {
namespace {

struct TrackingCameras {
    CTrackingEyepoint* main;
    CTrackingEyepoint* second;
};
constinit TrackingCameras gCameras{};

// Only the pointers are cleared here; neither camera is deleted.
void ResetCameras() {
    gCameras = TrackingCameras{};
}
CRunReset gCameraReset(&ResetCameras);

// The outside view of a person on the ground: 16000 away, 30 degrees down,
// 45 degrees to the side.
constexpr int32_t kGuyDistance = 16000;
constexpr BinaryAngle kGuyPitch = 0xEAAB;
constexpr BinaryAngle kGuyHeading = 0xE000;

bool IsGuy(const CWorldObject* object) {
    const CWorld* world = TheWorld();
    return world && object->definition && std::strcmp(world->AtomText(object->NameAtom()), "guy") == 0;
}

// The camera is taken by reference so that a new one lands in its shared slot, which the
// destructor empties again; the next call then makes a fresh camera.
void Track(CTrackingEyepoint*& camera, CPlayer* player, CWorldObject* object) {
    if (!object)
        return;
    if (!camera)
        camera = new CTrackingEyepoint(object);
    else
        camera->SetTarget(object);
    if (camera && player)
        player->SetEyepoint(camera);
}

} // namespace

CTrackingEyepoint::CTrackingEyepoint(CWorldObject* first)
    : CEyepoint(&first->placement), targetPlacement(first->placement) {
    SetView(ViewLinks() ? ViewLinks()->CreateExternalView(0) : nullptr);
    // Held before the first target is set, so that setting it does not take
    // the hold a second time.
    selfHeld = 1;
    AddUser();
    SetTarget(first);
}

CTrackingEyepoint::~CTrackingEyepoint() {
    if (target)
        target->useCount = static_cast<uint16_t>(target->useCount - 1);
    target = nullptr;
    if (gCameras.main == this)
        gCameras.main = nullptr;
    if (gCameras.second == this)
        gCameras.second = nullptr;
    // The view is unhooked before it is deleted, so nothing run by its destructor can reach it
    // through this eyepoint.
    CEngineView* own = view;
    view = nullptr;
    delete own;
}

void CTrackingEyepoint::SetTarget(CWorldObject* object) {
    if (object != target) {
        if (target)
            target->useCount = static_cast<uint16_t>(target->useCount - 1);
        target = object;
        if (!object) {
            lossTick = CurrentTick();
        } else {
            targetPlacement = object->placement;
            object->useCount = static_cast<uint16_t>(object->useCount + 1);
            if (view)
                view->ResetAngles();
            if (!selfHeld) {
                selfHeld = 1;
                AddUser();
            }
            if (IsGuy(object) && view)
                view->SetOrbit(kGuyDistance, kGuyPitch, kGuyHeading);
        }
    }
    Update();
}

void CTrackingEyepoint::Update() {
    // The nested Update cannot recurse further, because the target is null by then.
    if (target && target->IsDead()) {
        SetTarget(nullptr);  // runs Update again, without the target
        return;
    }
    if (target)
        targetPlacement = target->placement;
    if (player && view)
        view->UpdateCamera(this, targetPlacement, &placement);
    else
        placement.position = targetPlacement.position;
    // The unsigned difference stays right when the tick counter wraps. The flag is cleared before
    // RemoveUser, which comes last because the camera may go away with its last use.
    if (!target && selfHeld &&
        // Held for eight seconds after the loss.
        static_cast<int32_t>(CurrentTick() - lossTick) > DurationTicks(kEightSeconds)) {
        selfHeld = 0;
        RemoveUser();
    }
}

CWorldObject* CTrackingEyepoint::GetObject() {
    if (target && target->IsDead())
        SetTarget(nullptr);
    return target;
}

CTrackingEyepoint* MainTrackingCamera() {
    return gCameras.main;
}

CTrackingEyepoint* SecondTrackingCamera() {
    return gCameras.second;
}

void TrackObject(CPlayer* player, CWorldObject* object) {
    Track(gCameras.main, player, object);
}

void TrackObject2(CPlayer* player, CWorldObject* object) {
    Track(gCameras.second, player, object);
}

} // namespace sim
