// A started engine with wheeled vehicles on the ground plane: a truck of
// four wheels under a box hull, placed on a heading with a route, and the
// engine ticked for real (contacts, rigid body, driver).
#pragma once

#include "../core/ContactFixture.h"

#include "engine/core/WaypointPath.h"
#include "engine/objects/IVehicle.h"

#include <vector>

namespace vehicletest {

using sim::CIVehicle;

class VehicleTest : public contacttest::ContactTest {
protected:
    // The truck: wheels 16 units out, 30 ahead and behind, 8 below the centre.
    static formats::Shape TruckShape(uint8_t wheelSurfaceByte = 0x30) {
        formats::Shape s = Box(-18, -4, -40, 18, 20, 40, 0);
        for (formats::Face& f : s.faces)
            f.flags = 0;
        const auto base = static_cast<int16_t>(s.vertices.size());
        s.vertices.push_back({-16, -8, 30});
        s.vertices.push_back({16, -8, 30});
        s.vertices.push_back({16, -8, -30});
        s.vertices.push_back({-16, -8, -30});
        formats::Face wheels;
        wheels.colour = 1;
        wheels.indices = {base, static_cast<int16_t>(base + 1), static_cast<int16_t>(base + 2),
                          static_cast<int16_t>(base + 3)};
        wheels.surface = wheelSurfaceByte;
        s.faces.push_back(wheels);
        s.normals.push_back({0, -16384, 0});
        // The roof corners keep a rolled truck off its top.
        formats::Face roof = s.faces[3];
        roof.surface = 0x20;
        s.faces.push_back(roof);
        s.normals.push_back({0, 16384, 0});
        return s;
    }

    void SetUp() override {
        ContactTest::SetUp();
        DefineVehicles();
        StartWorld();
        Tick();
    }
    // The fixture's definitions, made before the world starts.
    virtual void DefineVehicles() {
        // A tarmac yard 8000 across, a pond and a marsh beside it, and the
        // craters.
        DefineShape("yard", Flat(-4000, -4000, 4000, 4000, 0x00), 0x101);
        DefineShape("pond", Flat(5000, -1000, 7000, 1000, 0x01), 0x101);
        DefineShape("marsh", Flat(-7000, -1000, -5000, 1000, 0x09), 0x101);
        DefineShape("crater", Flat(-60, -60, 60, 60, 0x04), 0);
        DefineShape("crateru", Flat(-60, -60, 60, 60, 0x04), 0);
        image.t.nodes[image.t.nodes.size() - 1].properties.insert(
            image.t.nodes[image.t.nodes.size() - 1].properties.begin(), {image.Atom("CCrater"), {}});
        image.t.nodes[image.t.nodes.size() - 2].properties.insert(
            image.t.nodes[image.t.nodes.size() - 2].properties.begin(), {image.Atom("CCrater"), {}});
        DefineVehicle("truck", TruckShape(), {{"inertia", {1000, 8, 4, 2}}});
        {
            formats::Shape bare = TruckShape();
            bare.faces.resize(6);
            bare.normals.resize(6);
            DefineVehicle("nowheels", bare, {});
        }
        DefineVehicle("truck1w", OneWheel(), {{"inertia", {1000, 8, 4, 2}}, {"fourWheelDrive", {}}});
    }
    void DefineVehicle(const char* name, const formats::Shape& shape, std::vector<worldtest::Prop> props) {
        const uint32_t d = image.AddDefinition(name, {{"CIVehicle", {}}, {"class", {4}}}, 40, 1000000, 1000000000);
        for (const worldtest::Prop& p : props)
            image.t.nodes[d].properties.push_back({image.Atom(p.keyword), p.values});
        image.t.shapes.push_back(shape);
        image.t.nodes[d].shapes[0] = static_cast<int32_t>(image.t.shapes.size() - 1);
        image.Child(worldtest::ImageBuilder::kLibrary, d);
    }
    // A level square at y = 0 of the surface byte.
    static formats::Shape Flat(int16_t x0, int16_t z0, int16_t x1, int16_t z1, uint8_t surface) {
        formats::Shape s;
        s.farDistance = 1000000;
        s.vertices = {{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}};
        formats::Face f;
        f.colour = 1;
        f.indices = {0, 1, 2, 3};
        f.surface = surface;
        s.faces.push_back(f);
        s.normals.push_back({0, 16384, 0});
        return s;
    }
    static formats::Shape OneWheel() {
        formats::Shape s = TruckShape();
        formats::Face& w = s.faces[6];
        w.indices.resize(1);
        return s;
    }

    // A vehicle at (x, z) on the heading, its wheels on the ground, with a
    // route through the points (cursor on the first).
    CIVehicle* Vehicle(int32_t x, int32_t z, sim::BinaryAngle heading, std::vector<sim::WorldPoint> route,
                       const char* name = "truck", size_t cursor = 0) {
        sim::Placement p = sim::kIdentityPlacement;
        sim::MatrixRotY(heading, &p.matrix);
        p.position = {x, 9, z};
        auto* v = dynamic_cast<CIVehicle*>(sim::TheWorld()->CreateObjectByName(Atom(name), p));
        EXPECT_NE(v, nullptr);
        if (!v)
            return nullptr;
        if (!route.empty()) {
            v->path = new sim::CWaypointPath();
            v->path->SetPoints(v, route.data(), route.data() + cursor, static_cast<uint16_t>(route.size()));
        }
        EXPECT_EQ(sim::ActivateNewObject(v), v);
        return v;
    }
    void Run(int ticks) {
        for (int i = 0; i < ticks; ++i)
            Tick();
    }
};

} // namespace vehicletest
