// The keywords of moving objects: start speed, path and controller.
#include "engine/core/Keywords.h"
#include "engine/core/MovingObject.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Random.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/render/SceneManager.h"

namespace sim {
namespace {

// How far away the object an "offset" names may be.
constexpr int32_t kOffsetReach = 25000;

// "vel0" in knots: the value, or for two values a draw in the range.  Only
// for an entry with values.
int16_t StartSpeed(const Property& p) {
    const auto first = static_cast<int32_t>(p.value(0));
    if (p.valueCount() != 2)
        return static_cast<int16_t>(first);
    const int32_t span = static_cast<int32_t>(p.value(1)) - first + 1;
    // A range whose ends are swapped by one has no width: its first value.
    if (span == 0)
        return static_cast<int16_t>(first);
    return static_cast<int16_t>(first + static_cast<int32_t>(Random16()) % span);
}

} // namespace

void CMovingObject::ApplyProperties(const PropertyList& entries) {
    CWorldObject::ApplyProperties(entries);

    const KeywordAtoms& k = Keywords();
    PropertyList rest = entries;
    while (!rest.Empty()) {
        const Property p = rest.Front();
        const uint16_t keyword = p.keyword();
        if (keyword == kNoAtom) {
            rest = rest.Skip(1);
            continue;
        }
        if (keyword == k.vel0) {
            // Without a value there is no speed to read: the velocity stays.
            if (p.valueCount() == 0) {
                rest = rest.Skip(1);
                continue;
            }
            const auto s = static_cast<int16_t>(StartSpeed(p) * 270 / TicksPerSecond());
            const Fix14* forward = placement.matrix.m[2];
            velocity = {(forward[0] * s) >> 12, (forward[1] * s) >> 12, (forward[2] * s) >> 12};
        } else if (keyword == k.path) {
            if (rest.Count() >= 2) {
                const uint16_t name = rest.Skip(1).Front().keyword();
                Placement at = kIdentityPlacement;
                CWorld* world = TheWorld();
                if (DefinitionNode* definition = world ? world->FindDefinition(name, &at) : nullptr) {
                    if (!path)
                        path = new CWaypointPath();
                    if (path)
                        path->InitFromDefinition(this, definition, at);
                }
            }
            rest = rest.Skip(2);
            continue;
        } else if (keyword == k.vrandom) {
            if (path && p.valueCount() >= 1)
                path->Scatter(static_cast<int32_t>(p.value(0)) * 10);
        } else if (keyword == k.offset) {
            if (path && rest.Count() >= 2) {
                const uint16_t name = rest.Skip(1).Front().keyword();
                if (CWorldObject* that = FindNearestNamed(this, name, kOffsetReach))
                    path->Offset(placement.position.x - that->placement.position.x,
                                 placement.position.z - that->placement.position.z);
            }
            rest = rest.Skip(2);
            continue;
        } else if (keyword == k.skipTo) {
            if (path && p.valueCount() >= 1)
                path->SkipTo(this, static_cast<int16_t>(p.value(0)));
        } else if (keyword == k.pilot || keyword == k.driver) {
            if (auto* slot = new CPlayerSlot(1))
                AttachController(slot, 1);
        }
        rest = rest.Skip(1);
    }
}

} // namespace sim
