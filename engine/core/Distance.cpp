/*
 * Ties an object's life to the world's object table: construction links it, and a kill or
 * destruction unlinks it. Killing does not free the memory, so holders can still read the dead
 * flag. Ids and the quiet flag decide whether a killed object's id is recorded as released.
 */
#include "engine/core/Distance.h"

#include "engine/core/EngineState.h"
#include "engine/core/FacePlanes.h"
#include "engine/core/Heap.h"
#include "engine/core/ObjectLists.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"

namespace sim {

CDefinitionHolder::~CDefinitionHolder() {
    if (DefinitionNode* d = definition ? definition->AsDefinition() : nullptr; d && d->temporary) {
        // The shapes' points and planes go first, because the shape list is reached through the
        // node.
        for (ShapeRecord* shape : d->shapes) {
            if (shape) {
                MemFree(shape->nativePoints);
                FreeFacePlanes(shape);
            }
        }
        MemFree(d);
    }
}

CDistance::CDistance(WorldNode* definition, int32_t id, const Placement& placement, int32_t nearRange,
                     int32_t farRange, uint32_t flags)
    : CDefinitionHolder(definition),
      flags(flags | kObjNew),
      placement(placement),
      nearRange(nearRange),
      farRange(farRange),
      id(id) {
    if (CWorld* world = TheWorld())
        world->LinkObject(this);
}

CDistance::~CDistance() {
    if (CWorld* world = TheWorld())
        world->UnlinkObject(this);
}

void CDistance::activate(CEyepoint*) {
    Trace("%s CDistance::activate called", TheWorld() ? TheWorld()->AtomText(NameAtom()) : "");
}

void CDistance::deactivate(int32_t) {
    Trace("%s CDistance::deactivate called", TheWorld() ? TheWorld()->AtomText(NameAtom()) : "");
}

void CDistance::Destroy() {
    Kill();
}

void CDistance::SetInert(int16_t on) {
    if (on)
        flags |= kObjInert;
    else
        flags &= ~uint32_t{kObjInert};
}

// The id is cleared last, since the released-id list needs it; the dead flag makes a second call
// do nothing.
void CDistance::Kill() {
    if (IsDead())
        return;
    flags |= kObjDead;
    if (HasStaticId() && !(flags & kObjQuietKill))
        AppendReleasedId(id);
    if (CWorld* world = TheWorld())
        world->UnlinkObject(this);
    id = -1;
}

void CDistance::KillQuiet() {
    if (IsDead())
        return;
    flags |= kObjQuietKill;
    // Destroy is virtual, so overrides see the quiet flag too. It must not free the object, whose
    // flags are written afterwards.
    Destroy();
    flags &= ~uint32_t{kObjQuietKill};
}

} // namespace sim
