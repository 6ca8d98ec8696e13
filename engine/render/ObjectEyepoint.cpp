/*
 * Keeps an eyepoint at its object's position, or lets the current view place the camera when there
 * is a player.
 */
#include "engine/render/ObjectEyepoint.h"

#include "engine/core/Heap.h"
#include "engine/core/WorldObject.h"
#include "engine/render/EngineView.h"

namespace sim {

CObjectEyepoint::CObjectEyepoint(CWorldObject* object) : CEyepoint(&object->placement), object(object) {}

CObjectEyepoint::~CObjectEyepoint() {
    view = nullptr;
    // Both pointers may name one view, which must be deleted only once.
    if (secondView != firstView)
        delete secondView;
    delete firstView;
    firstView = secondView = nullptr;
    MemFree(ownedBlock);
    ownedBlock = nullptr;
}

void CObjectEyepoint::Update() {
    if (player && view)
        view->UpdateCamera(this, object->placement, &placement);
    else
        placement.position = object->placement.position;
}

} // namespace sim
