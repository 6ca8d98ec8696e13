// A small fight: a started engine over a flat runway at y = 0, the store
// definitions the weapons are made from (each named by its table name and
// made by its weapon class), the explosions, a bunker, a drone aircraft and
// a Zev.  The start is mission 10's, whose objective is one destroyed tok1
// target.
#pragma once

#include "engine/aircraft/AircraftFixture.h"

#include "engine/aircraft/Armament.h"
#include "engine/core/ObjectLists.h"
#include "engine/objects/Bomb.h"
#include "engine/core/EffectProbe.h"
#include "engine/objects/Explosion.h"
#include "engine/objects/Missile.h"
#include "engine/objects/Weapon.h"

#include <memory>
#include <string>
#include <vector>

namespace weapontest {

using sim::CWorldObject;

// What the weapons asked of the effects and the scenery.
struct EffectLog {
    int sparks = 0, flashes = 0, cement = 0, debris = 0, spouts = 0, craters = 0, fires = 0, fireballs = 0;
};

class CEffectSpy final : public sim::IEffectProbe {
public:
    explicit CEffectSpy(EffectLog* log) : log_(log), previous_(sim::SetEffectProbe(this)) {}
    ~CEffectSpy() { sim::SetEffectProbe(previous_); }
    CEffectSpy(const CEffectSpy&) = delete;
    CEffectSpy& operator=(const CEffectSpy&) = delete;
    void Spawned(const sim::EffectRequest& request) override {
        switch (request.what) {
        case sim::EffectSpawn::ImpactSparks: ++log_->sparks; break;
        case sim::EffectSpawn::Flash: ++log_->flashes; break;
        case sim::EffectSpawn::CementDebris: ++log_->cement; break;
        case sim::EffectSpawn::Debris: ++log_->debris; break;
        case sim::EffectSpawn::FireBall: ++log_->fireballs; break;
        case sim::EffectSpawn::Fire: ++log_->fires; break;
        case sim::EffectSpawn::Spout: ++log_->spouts; break;
        case sim::EffectSpawn::Crater: ++log_->craters; break;
        default: break;
        }
    }

private:
    EffectLog* log_;
    sim::IEffectProbe* previous_;
};

class WeaponTest : public aircrafttest::FlightTest {
protected:
    // The definitions; then the world starts (mission 10).
    void StartFight(int16_t ticksPerSecond = 20) {
        blocks.sim.ticksPerSecond = ticksPerSecond;
        // Stores: a small solid box each, named and classed as the data
        // bases define them.
        static const char* const kStores[][2] = {
            {"Mk82", "CMk82"},     {"Mk83", "CMk83"},       {"Mk84", "CMk84"},     {"Mk82HD", "CMk82HD"},
            {"Mk82LG", "CMk82LG"}, {"Mk83LG", "CMk83LG"},   {"Mk84LG", "CMk84LG"}, {"rnd105", "CArtilleryRound"},
            {"ECMpod", "CECMpod"}, {"gaspod6", "CFuelPod"}, {"rockeye", "CRockeye"}, {"AIM9L", "CAIM9L"},
            {"rapier", "CRapier"}, {"AMRAAM", "CAMRAAM"},   {"gainful", "CGainful"}, {"AGM88", "CAGM88"},
            {"AGM65", "CAGM65"},   {"helfir", "CHelfir"},   {"HVR", "CHVR"},       {"wasp", "CWasp"},
            {"durndl", "CDurndl"},
        };
        for (const auto& s : kStores) {
            const uint32_t d = Define(s[0], {{s[1], {}}}, 60, 400000, 1000000000);
            image.t.shapes.push_back(Box(-10, -10, -60, 10, 10, 60, 0));
            image.t.nodes[d].shapes[0] = static_cast<int32_t>(image.t.shapes.size() - 1);
        }
        for (const std::string& name : extraStores) {
            const uint32_t d = Define(name.c_str(), {{"CMk82", {}}}, 60, 400000, 1000000000);
            image.t.shapes.push_back(Box(-10, -10, -60, 10, 10, 60, 0));
            image.t.nodes[d].shapes[0] = static_cast<int32_t>(image.t.shapes.size() - 1);
        }
        // The explosions are scaled by their radius: ranges that stay in
        // 32 bits when scaled.
        Define("gndexp", {{"CGroundExplosion", {}}}, 256, 200000, 200000);
        Define("airexp", {{"CAirExplosion", {}}}, 256, 200000, 200000);
        const uint32_t bomblet = Define("bomblet", {{"CBomblet", {}}}, 20, 400000, 1000000000);
        image.t.shapes.push_back(Box(-20, -20, -20, 20, 20, 20, 0));  // eight sub-munitions
        image.t.nodes[bomblet].shapes[0] = static_cast<int32_t>(image.t.shapes.size() - 1);
        Define("flare", {{"CFlare", {}}}, 20, 400000, 1000000000);
        // A drone: a light Plane (20 hit points) that flies straight where
        // it is sent.
        const uint32_t drone =
            Define("drone", {{"CMovingObject", {}}, {"class", {1}}, {"hits", {20, 0}}}, 200, 400000, 1000000000);
        image.t.shapes.push_back(Box(-200, -40, -200, 200, 40, 200, 0));
        image.t.nodes[drone].shapes[0] = static_cast<int32_t>(image.t.shapes.size() - 1);
        image.t.nodes[drone].initialFlags = 0;
        Define("zev", {{"Zev", {}}, {"class", {1}}}, 500, 264000, 1000000000);
        AddStart("start10");
        Define("probe", {}, 20, 40000, 1000000000);
        DefineShape("runway", Runway(), 0x101);
        // The bunker: solid, class 11 (ammunition), dirt.
        DefineShape("bunker", Box(-300, 0, -300, 300, 150, 300, 0x04), 0x000);
        ASSERT_TRUE(Start(0));
        spy_ = std::make_unique<CEffectSpy>(&effects);
        MakeEye();
        runway = Place("runway", 0, 0, 0);
        sim::PreloadStoreShapes();
    }
    // A new engine over a new image, for the next case of a table.
    void Restart() {
        TearDown();
        image = worldtest::ImageBuilder();
        effects = EffectLog{};
        extraStores.clear();
        SetUp();
    }
    // Holds a use of the object so that the test may look at it after it
    // died (a dead object without users is freed by the scene); let go of
    // at the tear-down.
    template <class T>
    T* Keep(T* object) {
        if (object) {
            object->useCount = static_cast<uint16_t>(object->useCount + 1);
            kept_.push_back(object);
        }
        return object;
    }
    void TearDown() override {
        for (CWorldObject* o : kept_)
            o->useCount = static_cast<uint16_t>(o->useCount - 1);
        kept_.clear();
        spy_.reset();
        aircrafttest::FlightTest::TearDown();
    }

    // A target of class `cls` at the point with a static id (so that its
    // loss is remembered), tagged tok1 for the mission's objective.
    CWorldObject* Target(const char* name, int32_t x, int32_t y, int32_t z, uint16_t cls, int32_t id) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {x, y, z};
        auto* o = new contacttest::CSpyStatic(Def(name), id, at);
        o->SetClass(cls);
        sim::TagId(sim::TargetList(), id, Atom("tok1"));
        return Keep(sim::ActivateNewObject(o));
    }
    sim::CMovingObject* Drone(int32_t x, int32_t y, int32_t z, int32_t vz) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {x, y, z};
        auto* d = dynamic_cast<sim::CMovingObject*>(sim::TheWorld()->GetOrCreateObject(Def("drone"), at, 4100));
        EXPECT_NE(d, nullptr);
        d->velocity = {0, 0, vz};
        d->SetMoving(1);
        d->SetMode(sim::kModeMoving);
        sim::TagId(sim::TargetList(), d->id, Atom("tok1"));
        return Keep(dynamic_cast<sim::CMovingObject*>(sim::ActivateNewObject(d)));
    }
    // A weapon of the store made at the placement (not launched).
    sim::CWeapon* Make(const char* name, const sim::Placement& at) {
        auto* w = sim::AsWeapon(sim::TheWorld()->CreateObject(Def(name), at));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static sim::Placement At(int32_t x, int32_t y, int32_t z) {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {x, y, z};
        return p;
    }
    // Ticks until the mission's result is latched (or the limit).
    bool RunUntilWon(int limit) {
        for (int i = 0; i < limit; ++i) {
            Tick();
            for (int32_t r : scenariotest::Host().results)
                if (r == 1)
                    return true;
        }
        return false;
    }

    EffectLog effects;
    // More store definitions (rack variants) made before the start.
    std::vector<std::string> extraStores;

private:
    std::vector<CWorldObject*> kept_;
    std::unique_ptr<CEffectSpy> spy_;
};

} // namespace weapontest
