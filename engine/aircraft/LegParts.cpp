// The drawn landing-gear legs: one part object per extended leg, nested in
// the aircraft, following the leg's anchor, fold, steering and compression.
#include "engine/aircraft/Aircraft.h"

#include "engine/core/EngineState.h"
#include "engine/core/Matrix.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/render/NestLink.h"
#include "engine/render/SceneManager.h"

namespace sim {
namespace {

// A body vector turned into world axes (each component rounded).
WorldPoint ToWorld(const RotationMatrix& m, int32_t x, int32_t y, int32_t z) {
    WorldPoint w;
    w.x = static_cast<int32_t>((static_cast<int64_t>(x) * m.m[0][0] + static_cast<int64_t>(y) * m.m[1][0] +
                                static_cast<int64_t>(z) * m.m[2][0] + 8192) >> 14);
    w.y = static_cast<int32_t>((static_cast<int64_t>(x) * m.m[0][1] + static_cast<int64_t>(y) * m.m[1][1] +
                                static_cast<int64_t>(z) * m.m[2][1] + 8192) >> 14);
    w.z = static_cast<int32_t>((static_cast<int64_t>(x) * m.m[0][2] + static_cast<int64_t>(y) * m.m[1][2] +
                                static_cast<int64_t>(z) * m.m[2][2] + 8192) >> 14);
    return w;
}

bool InNetworkRun() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return sim && sim->networkRun;
}

uint32_t Now() {
    const CScenario* s = CurrentScenario();
    return s ? s->tick : 0;
}

} // namespace

int16_t CAircraft::PreDraw(int16_t) {
    // Drawn: the visible stores (when the ordnance is to be seen) and the
    // legs are kept for another 100 ticks.
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;

    if (sim && (sim->optionBits & zabi::kSimOptVisibleOrdnance)) {
        if (armament.shown == 0)
            armament.AttachAllShapes();
        armament.shown = 100;
    }
    legPartsTimer = 100;
    LayPendingShadow();
    UpdateEngineGlow();
    if (!InNetworkRun())
        PoseLegParts();
    return 0;
}

void CAircraft::PoseLegParts() {
    CWorld* world = TheWorld();
    if (!world)
        return;
    const RotationMatrix& m = placement.matrix;
    const int n = legCount < 3 ? legCount : 3;
    for (int i = 0; i < n; ++i) {
        LegRecord& leg = legs[i];
        CWorldObject*& part = legParts[i];
        if (!(leg.flags & kLegExtended) || legPartsTimer == 0 || !legPartDefinitions[i]) {
            if (part) {
                UnnestObject(part);
                part->useCount = static_cast<uint16_t>(part->useCount - 1);
                part->Destroy();
                part = nullptr;
            }
            continue;
        }
        if (!part) {
            CWorldObject* made = world->CreateObject(legPartDefinitions[i], placement);
            if (!made)
                continue;
            made->SetInert(1);
            made->flags |= kObjDynamicPose;
            part = ActivateNewObject(made);
            if (!part)
                continue;
            // Held while the leg shows it (as a shape handle holds its object).
            part->useCount = static_cast<uint16_t>(part->useCount + 1);
            // First placed at the wheel, so that the nesting sees it there.
            const int16_t* e = constants && constants->legExtensionPoints ? constants->legExtensionPoints[i] : nullptr;
            const WorldPoint wheel = e ? ToWorld(m, e[0] / 16, e[1] / 16, e[2] / 16) : WorldPoint{0, 0, 0};
            part->placement.position = {placement.position.x + wheel.x, placement.position.y + wheel.y,
                                        placement.position.z + wheel.z};
            NestObjectForced(this, part);
        }
        const WorldPoint anchor = ToWorld(m, leg.anchor[0], leg.anchor[1], leg.anchor[2]);
        part->placement.position = {placement.position.x + anchor.x, placement.position.y + anchor.y,
                                    placement.position.z + anchor.z};
        // A leg that touched this tick is pushed up by its compression.
        if (leg.lastContactTick == Now() && leg.compression < 0) {
            const int32_t c = leg.compression < -480 ? -480 : leg.compression;
            part->placement.position.y -= c >> 4;
        }
        // The leg's fold, turned by its steering, then by the aircraft.
        int32_t x = leg.rolling[0], z = leg.rolling[2];
        RotationMatrix legTurn = leg.orientation;
        if (z != 0) {
            if ((x < 0 ? -x : x) + (z < 0 ? -z : z) < 16374) {
                x *= 2;
                z *= 2;
            }
            RotationMatrix steer{kAxisGeneral,
                                 {{static_cast<Fix14>(x), 0, static_cast<Fix14>(z)},
                                  {0, 16384, 0},
                                  {static_cast<Fix14>(-z), 0, static_cast<Fix14>(x)}}};
            MulMatrix(&steer, &leg.orientation, &legTurn);
        }
        MulMatrix(&legTurn, &m, &part->placement.matrix);
    }
}

void CAircraft::ReleaseLegParts() {
    for (CWorldObject*& part : legParts) {
        if (!part)
            continue;
        UnnestObject(part);
        part->useCount = static_cast<uint16_t>(part->useCount - 1);
        part->Destroy();
        part = nullptr;
    }
}

} // namespace sim
