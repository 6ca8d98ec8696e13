// A started engine with a flat runway at y = 0 along z and a Zev on it,
// its controls driven directly by the test.
#pragma once

#include "engine/core/ContactFixture.h"

#include "engine/aircraft/Zev.h"
#include "engine/core/RateConstants.h"

namespace aircrafttest {

inline constexpr int kTicks = 20;  // ticks per second of the runs

class FlightTest : public contacttest::ContactTest {
protected:
    // The world with the runway; the aircraft at the runway's south end,
    // nose along +z, wheels just on the surface, moving.
    void StartRunway(int16_t ticksPerSecond = 20) {
        blocks.sim.ticksPerSecond = ticksPerSecond;
        Define("zev", {{"Zev", {}}, {"class", {1}}}, 500, 264000, 1000000000);
        StartWorld();
        runway = Place("runway", 0, 0, 0);
    }
    sim::Zev* SpawnZev(int32_t x, int32_t y, int32_t z, const sim::RotationMatrix* orientation = nullptr) {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {x, y, z};
        if (orientation)
            p.matrix = *orientation;
        // Made as the world image's definitions make it: by class name.
        auto* a = dynamic_cast<sim::Zev*>(sim::TheWorld()->CreateObject(Def("zev"), p));
        EXPECT_NE(a, nullptr);
        EXPECT_EQ(sim::ActivateNewObject(a), a);
        a->SetMode(sim::kModeMoving);
        return a;
    }
    void Run(int ticks) {
        for (int i = 0; i < ticks; ++i)
            Tick();
    }
    static int32_t Knots(int32_t airspeed) { return airspeed * sim::TicksPerSecond() / 270; }
    static void Throttle(sim::CAircraft* a, int8_t t) {
        for (int i = 0; i < a->engineCount; ++i)
            a->engines[i].throttleCommand = t;
    }
    static void Brakes(sim::CAircraft* a, int8_t b) {
        for (int i = 1; i < a->legCount; ++i)
            a->legs[i].brakeCommand = b;
    }
    // Pitch of the nose in binary angle units (positive up).
    static int16_t Pitch(const sim::CAircraft* a) {
        sim::BinaryAngle pitch = 0, heading = 0;
        const auto& f = a->placement.matrix.m[2];
        sim::VectorAngles(f[0], f[1], f[2], &pitch, &heading);
        return static_cast<int16_t>(pitch);
    }

    sim::CWorldObject* runway = nullptr;
};

} // namespace aircrafttest
