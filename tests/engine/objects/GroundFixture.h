// A started world with the runway, the probe and tracer definitions, gun
// sites of every kind and a truck target, for the ground weapons' tests.
#pragma once

#include "engine/aircraft/AircraftFixture.h"

#include "engine/core/World.h"
#include "engine/objects/Base.h"
#include "engine/objects/Gun.h"
#include "engine/objects/Sensor.h"
#include "engine/objects/Tracer.h"

#include <vector>

namespace groundtest {

using worldtest::Prop;

class GroundTest : public aircrafttest::FlightTest {
protected:
    // A test's own definitions come before the start.  Without probes no
    // sensor confirms what it saw (no "LOSpulse" definition).
    void StartGround(bool probes = true) {
        Define("tracer", {{"CTracer", {}}}, 10, 1000000, 1000000000);
        if (probes)
            Define("LOSpulse", {{"CPulse", {}}}, 10, 1000000, 1000000000);
        DefineBox("truck", {{"class", {4}}, {"detectable", {}}, {"side", {3}}}, 120);
        Define("aasite",
               {{"CGun", {}}, {"class", {5}}, {"detectable", {}}, {"radar", {}}, {"side", {3}}, {"targets", {1, 4}},
                {"nondirectional", {12000}}, {"gun", {5}}, {"rounds", {400}}, {"muzzleVel", {2800}},
                {"rate", {100}}, {"burst", {8, 14}}, {"cool", {15, 30}}, {"brain", {4}}},
               120, 1000000, 1000000000);
        Define("flaksite",
               {{"CGun", {}}, {"class", {5}}, {"detectable", {}}, {"radar", {}}, {"side", {3}}, {"flack", {}},
                {"targets", {1}}, {"nondirectional", {30000}}, {"rounds", {400}}, {"muzzleVel", {2000}},
                {"rate", {128}}, {"burst", {4, 6}}, {"cool", {10, 20}}, {"brain", {7}}},
               120, 1000000, 1000000000);
        StartRunway();
    }

    // A definition with a solid box shape of half-width r around its origin.
    uint32_t DefineBox(const char* name, std::initializer_list<Prop> props, int16_t r) {
        const uint32_t d = Define(name, props, r, 1000000, 1000000000);
        image.t.shapes.push_back(Box(static_cast<int16_t>(-r), static_cast<int16_t>(-r), static_cast<int16_t>(-r), r, r, r, 0));
        image.t.nodes[d].shapes[0] = static_cast<int32_t>(image.t.shapes.size() - 1);
        image.t.nodes[d].initialFlags = 0x100;
        return d;
    }

    sim::CWorldObject* Make(const char* name, int32_t x, int32_t y, int32_t z, int16_t side = -1) {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {x, y, z};
        sim::CWorldObject* o = sim::TheWorld()->CreateObject(Def(name), p);
        EXPECT_NE(o, nullptr);
        if (side >= 0)
            o->SetSide(static_cast<uint32_t>(side));
        EXPECT_EQ(sim::ActivateNewObject(o), o);
        return o;
    }
    template <class T>
    T* MakeAs(const char* name, int32_t x, int32_t y, int32_t z, int16_t side = -1) {
        auto* o = dynamic_cast<T*>(Make(name, x, y, z, side));
        EXPECT_NE(o, nullptr) << name;
        return o;
    }
    // The Zev held in the air where it is put (position and velocity set
    // back after every tick), detectable, on side 1.
    sim::Zev* HoverZev(int32_t x, int32_t y, int32_t z) {
        sim::Zev* a = SpawnZev(x, y, z);
        a->flags |= sim::kObjDetectable;
        a->SetSide(1);
        hover_ = a;
        hoverAt_ = {x, y, z};
        return a;
    }
    void KeepHovering() {
        if (hover_ && !hover_->IsDead()) {
            hover_->placement.position = hoverAt_;
            hover_->velocity = {0, 0, 0};
        }
    }
    void TickHeld(int n) {
        for (int i = 0; i < n; ++i) {
            Tick();
            KeepHovering();
        }
    }

    sim::Zev* hover_ = nullptr;
    sim::WorldPoint hoverAt_{};
};

} // namespace groundtest
