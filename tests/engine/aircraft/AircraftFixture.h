// A started engine with a flat runway at y = 0 along z and a Zev on it,
// its controls driven directly by the test.
#pragma once

#include "engine/core/ContactFixture.h"

#include "engine/aircraft/Zev.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/objects/Base.h"

#include <vector>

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
    // A base made and placed as the world makes it.
    sim::CBase* PlaceBase(const char* name, int32_t x, int32_t y, int32_t z) {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {x, y, z};
        auto* b = dynamic_cast<sim::CBase*>(sim::TheWorld()->CreateObject(Def(name), p));
        EXPECT_NE(b, nullptr) << name;
        if (b) {
            EXPECT_EQ(sim::ActivateNewObject(b), b);
        }
        return b;
    }
    // The local player (input record 0) takes the aircraft through a slot
    // of its own, its channels named as given (none: all the keyboard's).
    void Hold(sim::CAircraft* a, std::vector<const char*> names = {}) {
        blocks.sim.inputRecords[0] = &input;
        player = new sim::CPlayer(0);
        names.resize(sim::kChannelNames, nullptr);
        player->SetNames(names.data());
        slot = new sim::CPlayerSlot(0);
        slot->LinkPlayer(player);
        ASSERT_EQ(slot->AttachTo(a, 0), 0);
    }
    // One tick with a key event in the input record.
    void Key(uint8_t key, bool down = true, uint8_t buttons = 0) {
        input.keyCode = key;
        input.keyDown = down ? 1 : 0;
        input.buttons = buttons;
        Tick();
        input.keyCode = 0;
        input.keyDown = 0;
        input.buttons = 0;
    }
    void TearDown() override {
        // The slot goes with the aircraft that holds it.
        delete player;
        player = nullptr;
        contacttest::ContactTest::TearDown();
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
    zabi::InputRecord input{};
    sim::CPlayer* player = nullptr;
    sim::CPlayerSlot* slot = nullptr;
};

} // namespace aircrafttest
