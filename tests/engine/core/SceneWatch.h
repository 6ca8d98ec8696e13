// What the world's and the objects' tests watch of the real scene: the
// objects handed to it (its activate probe), and an eyepoint of theirs that
// stands at the origin, where the tests put their objects, or looks away so
// that nothing is in reach.  The detonations are the real explosions',
// watched through their probe.
#pragma once

#include "engine/core/WorldObject.h"
#include "engine/objects/Explosion.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/SceneManager.h"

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

class SceneWatch : public sim::IActivateProbe, public sim::IBlastProbe {
public:
    SceneWatch() {
        previousActivate_ = sim::SetActivateProbe(this);
        previousBlast_ = sim::SetBlastProbe(this);
    }
    SceneWatch(const SceneWatch&) = delete;
    SceneWatch& operator=(const SceneWatch&) = delete;
    ~SceneWatch() {
        sim::SetBlastProbe(previousBlast_);
        sim::SetActivateProbe(previousActivate_);
    }

    // Makes the eyepoint, once the run was reset (the fixture's SetUp); it
    // goes with the run's heap.  It has a user, so that a tick keeps it.
    void Open() {
        eye = new sim::CEyepoint(&sim::kIdentityPlacement);
        eye->AddUser();
        Sees(true);
    }
    // No eyepoint of the watch (for tests of the eyepoints themselves).
    void Close() {
        delete eye;
        eye = nullptr;
    }
    // The eyepoint at the origin (every object near it in reach), or so far
    // away that no object of the tests is.
    void Sees(bool near) {
        const sim::WorldPoint at = near ? sim::WorldPoint{0, 0, 0} : sim::WorldPoint{kAway, kAway, kAway};
        eye->placement.position = at;
        eye->rebuildPosition = at;
        eye->farReference = at;
        sim::NoteEyepointPlaceChanged();
    }

    void Activating(sim::CWorldObject* object) override {
        activated.push_back(object);
        object->flags |= flagsOnActivate;
        // The eyepoint turns away as the object is handed over: the scene
        // does not keep it.
        if (!keepNewObjects)
            Sees(false);
    }
    // The real explosions run; their probe notes each.
    void Detonated(const sim::DetonationNote& n) override {
        detonations.push_back({n.surface, n.point, n.normal, n.face, n.material, n.charge, n.full, n.owner});
    }

    static constexpr int32_t kAway = 600000000;

    sim::CEyepoint* eye = nullptr;
    // False: the eyepoint turns away (and stays away) as the next new object
    // is handed over, so that the scene destroys it.
    bool keepNewObjects = true;
    // Flags the test gives each new object as it is handed over (a piece
    // that starts moving as it enters).
    uint32_t flagsOnActivate = 0;

    // Calls.
    std::vector<sim::CWorldObject*> activated;
    std::vector<Detonation> detonations;

private:
    sim::IActivateProbe* previousActivate_ = nullptr;
    sim::IBlastProbe* previousBlast_ = nullptr;
};

} // namespace worldtest
