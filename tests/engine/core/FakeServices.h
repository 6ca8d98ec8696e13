// Services for the world's tests: the objects handed to the scene are
// recorded, and whether an eyepoint would see one and whether the scene
// keeps it are set by the test.  The detonations are the real explosions',
// watched through their probe.
#pragma once

#include "engine/core/Services.h"
#include "engine/core/WorldObject.h"
#include "engine/objects/Explosion.h"

#include <functional>
#include <vector>

namespace worldtest {

struct Detonation {
    bool surface;
    sim::WorldPoint point;
    sim::ShortVector normal;
    uint16_t colour;
    uint8_t material;
    int16_t charge;
    int16_t full;
    uint32_t owner;
};

class FakeServices : public sim::CServices, public sim::IBlastProbe {
public:
    FakeServices() : scope_(this) { previousProbe_ = sim::SetBlastProbe(this); }
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;
    ~FakeServices() { sim::SetBlastProbe(previousProbe_); }

    int16_t CanPlaceNear(const sim::WorldPoint*, const sim::DefinitionNode* definition) override {
        return definition && canPlace ? 1 : 0;
    }
    sim::CWorldObject* ActivateNewObject(sim::CWorldObject* object) override {
        activated.push_back(object);
        object->flags |= flagsOnActivate;
        return keepNewObjects ? object : nullptr;
    }
    // The real explosions run; their probe notes each.
    void Detonated(const sim::DetonationNote& n) override {
        detonations.push_back({n.surface, n.point, n.normal, n.face, n.material, n.charge, n.full, n.owner});
    }

    // Answers.
    bool canPlace = true;
    bool keepNewObjects = true;
    uint32_t flagsOnActivate = 0;

    // Calls.
    std::vector<sim::CWorldObject*> activated;
    std::vector<Detonation> detonations;

private:
    sim::CServicesScope scope_;
    sim::IBlastProbe* previousProbe_ = nullptr;
};

} // namespace worldtest
