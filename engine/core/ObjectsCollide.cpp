// The meeting test of two world objects: what it reads of each object, the
// easy-weapon-hits option and the watched slot, handed to PartiesCollide.
#include "engine/core/ObjectLinks.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Keywords.h"
#include "engine/core/MovingObject.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/WorldObject.h"

namespace sim {
namespace {

CollisionParty PartyOf(CWorldObject* object) {
    CollisionParty party{};
    party.position = object->placement.position;
    // An object that is no moving object stood still: it was where it is.
    const auto* moving = MovingOf(object);
    party.previous = moving ? moving->previous.position : party.position;
    party.radius = object->radius;
    const DefinitionNode* d = object->Definition();
    party.tracer = d && !d->properties.Empty() && d->ClassAtom() == Keywords().CTracer;
    party.weapon = object->Class() == kClassWeapon;
    if (party.tracer || party.weapon) {
        CWeaponLinks* links = WeaponLinks();
        const uint32_t shooter = links ? links->ShooterSlotId(object) : 0;
        party.firingSlotId = party.tracer ? shooter : 0;
        party.releasingSlotId = party.weapon ? shooter : 0;
    }
    return party;
}

} // namespace

int16_t ObjectsCollide(CWorldObject* a, CWorldObject* b, WorldPoint* contact) {
    const CollisionParty pa = PartyOf(a);
    const CollisionParty pb = PartyOf(b);
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    const bool easy = sim && (sim->optionBits & zabi::kSimOptEasyWeaponHits);
    return PartiesCollide(&pa, &pb, easy, WatchedSlotId(), contact);
}

} // namespace sim
