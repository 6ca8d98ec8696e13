// The meeting test of two world objects: both parties' positions over the
// last tick, their radii and whether they are tracers or weapons, the
// easy-weapon-hits option and the watched slot.
#include "engine/core/Geometry.h"

#include "engine/core/EngineState.h"
#include "engine/core/Keywords.h"
#include "engine/core/MovingObject.h"
#include "engine/core/PlayerSlot.h"

#include "abi/SimInfo.h"

namespace sim {

int16_t ObjectsCollide(CWorldObject* a, CWorldObject* b, WorldPoint* contact) {
    CollisionParty party[2]{};
    CWorldObject* objects[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        CWorldObject* o = objects[i];
        CollisionParty& p = party[i];
        p.position = o->placement.position;
        p.previous = p.position;
        if (o->flags & kObjMovingObject)
            p.previous = static_cast<CMovingObject*>(o)->previous.position;
        p.radius = o->radius;
        const DefinitionNode* d = o->Definition();
        p.tracer = d && d->ClassAtom() != 0 && d->ClassAtom() == Keywords().CTracer;
        p.weapon = o->Class() == kClassWeapon;
    }
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    const bool easy = sim && (sim->optionBits & zabi::kSimOptEasyWeaponHits);
    return PartiesCollide(&party[0], &party[1], easy, WatchedSlotId(), contact);
}

} // namespace sim
