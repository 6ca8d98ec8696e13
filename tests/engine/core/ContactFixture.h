// A started engine whose collision and contact code run for real, over a
// small world of fixture shapes: solid boxes (a hangar, a 1 ft wall), a
// runway quad, and a hall of more than 32 faces; with spies that count the
// hit and collision calls, and a physical object that bounces on its
// contact points the way the vehicle classes do.
#pragma once

#include "ScenarioFixture.h"

#include "engine/core/Collision.h"
#include "engine/core/ContactObject.h"
#include "engine/game/EngineExports.h"
#include "engine/core/Matrix.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/render/EngineView.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/SceneManager.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include <vector>

namespace contacttest {

using sim::CWorldObject;

inline constexpr uint16_t kSolid = 0x80;
inline constexpr uint8_t kRunwaySurface = 0x00;  // tarmac
inline constexpr uint8_t kHangarSurface = 0x0B;  // wall

// The calls a spy received.
struct Calls {
    int onHit = 0;
    int collideWith = 0;
    CWorldObject* other = nullptr;
    sim::WorldPoint point{};
    sim::ShortVector normal{};
    uint16_t colour = 0;
    uint8_t surface = 0;
};

// A moving object that counts its hit and collision calls; OnHit answers
// `handled`, CollideWith only records (the object stays).
class CSpyMover : public sim::CMovingObject {
public:
    using CMovingObject::CMovingObject;
    int16_t OnHit(CWorldObject* other, const sim::WorldPoint* point, const sim::ShortVector* normal,
                  uint16_t colour, uint8_t surface) override {
        calls.onHit += 1;
        Record(other, point, normal, colour, surface);
        return handled;
    }
    int16_t CollideWith(CWorldObject* other, const sim::WorldPoint* point, const sim::ShortVector* normal,
                        uint16_t colour, uint8_t surface) override {
        calls.collideWith += 1;
        Record(other, point, normal, colour, surface);
        return 0;
    }
    void Record(CWorldObject* other, const sim::WorldPoint* point, const sim::ShortVector* normal, uint16_t colour,
                uint8_t surface) {
        calls.other = other;
        calls.point = *point;
        calls.normal = *normal;
        calls.colour = colour;
        calls.surface = surface;
    }
    Calls calls;
    int16_t handled = 0;
};

// A static object that counts the hits it is told of.
class CSpyStatic : public sim::CWorldObject {
public:
    using CWorldObject::CWorldObject;
    int16_t OnHit(CWorldObject*, const sim::WorldPoint*, const sim::ShortVector*, uint16_t, uint8_t) override {
        hits += 1;
        return 0;
    }
    int hits = 0;
};

// A body on four contact points of one response law: each tick it sums
// the bounce of every filled contact slot and applies it at the point, as
// the vehicle classes do, then steps.
class CDropBody : public sim::CPhysicalObject {
public:
    // Four legs at the corners of a 40 x 40 square, or one under the centre.
    CDropBody(sim::DefinitionNode* d, int32_t id, const sim::Placement& p, uint8_t law, int16_t legLength,
              int legs = 4)
        : CPhysicalObject(d, id, p) {
        mass = 1000;
        SetMass(1000);
        const int16_t l = legLength;
        const int16_t corners[4][3] = {{-320, static_cast<int16_t>(-l), -320},
                                       {320, static_cast<int16_t>(-l), -320},
                                       {-320, static_cast<int16_t>(-l), 320},
                                       {320, static_cast<int16_t>(-l), 320}};
        const int16_t centre[3] = {0, static_cast<int16_t>(-l), 0};
        if (legs == 1) {
            AddContactPoint(0, centre, law);
        } else {
            for (uint8_t i = 0; i < 4; ++i)
                AddContactPoint(i, corners[i], law);
        }
        UpdateMass();
    }
    void InertiaQuery(int32_t m[9]) override {
        m[0] = m[4] = m[8] = 200000;
    }
    void Move() override {
        int16_t* sum = sim::ContactForceSum();
        for (uint8_t i = 0; i < contactCount; ++i) {
            sim::ContactRecord& r = contacts[i];
            for (int s = 0; s < 3; ++s) {
                if (r.slots[s].depth == sim::kSlotEmpty)
                    continue;
                if (s == 1) {
                    lastDepth = r.slots[1].depth;
                    lastSurface = r.slots[1].surface;
                    lastColour = r.slots[1].colour;
                }
                sum[0] = sum[1] = sum[2] = 0;
                int16_t v[3];
                ContactPointVelocity(r, v);
                GroundBounce(&r, s, v);
                AddForce(r.local, sum);
            }
            r.touching = 0;
        }
        CPhysicalObject::Move();
    }
    int16_t lastDepth = sim::kSlotEmpty;
    uint8_t lastSurface = 0xFF;
    uint16_t lastColour = 0;
};

class ContactTest : public scenariotest::StartedTest {
protected:
    // The world: a start with nothing in it; the fixture shapes defined in
    // the library.
    void StartWorld() {
        const uint32_t start = AddStart("start21");
        (void)start;
        Define("probe", {}, 20, 40000, 1000000000);
        DefineShape("hangar", Box(-300, 0, -400, 300, 160, 400, kHangarSurface), 0x100);
        DefineShape("wall", Box(-400, 0, -5, 400, 300, 5, kHangarSurface), 0x100);
        DefineShape("runway", Runway(), 0x101);
        DefineShape("hall", Hall(), 0x100);
        formats::Shape patch = Box(-400, 0, -5, 400, 300, 5, kHangarSurface);
        for (formats::Face& f : patch.faces)
            f.flags |= 0x08;  // ground patches: touched, never the hit
        DefineShape("patchwall", patch, 0x100);
        DefineShape("pad", Runway(), 0x101);
        // A box whose faces make one BSP path: each face's back child is the
        // next, so a point inside lies behind all six in turn.
        formats::Shape cells = Box(-300, 0, -400, 300, 160, 400, kHangarSurface);
        for (size_t i = 0; i + 1 < cells.faces.size(); ++i)
            cells.faces[i].backChild = static_cast<int16_t>(i + 1);
        DefineShape("cellbox", cells, 0x100);
        for (const auto& [name, shape] : extraShapes)
            DefineShape(name.c_str(), shape, 0x100);
        ASSERT_TRUE(Start(0));
        MakeEye();
    }

    // A box of six solid faces, outward normals, in the order -x, +x, -y,
    // +y, -z, +z.
    static formats::Shape Box(int16_t x0, int16_t y0, int16_t z0, int16_t x1, int16_t y1, int16_t z1,
                              uint8_t surface) {
        formats::Shape s;
        s.farDistance = 1000000;
        s.vertices = {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0},
                      {x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}};
        const std::vector<std::vector<int16_t>> faces = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1},
                                                         {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 5, 6, 2}};
        const std::vector<formats::Point3> normals = {{-16384, 0, 0}, {16384, 0, 0}, {0, -16384, 0},
                                                      {0, 16384, 0},  {0, 0, -16384}, {0, 0, 16384}};
        for (size_t i = 0; i < faces.size(); ++i) {
            formats::Face f;
            f.flags = kSolid;
            f.colour = 1;
            f.indices = faces[i];
            f.surface = surface;
            s.faces.push_back(f);
            s.normals.push_back(normals[i]);
        }
        return s;
    }
    // A flat runway 1500 x 20000 at y = 0, tarmac, colour 1.
    static formats::Shape Runway() {
        formats::Shape s;
        s.farDistance = 1000000;
        s.vertices = {{-750, 0, -10000}, {-750, 0, 10000}, {750, 0, 10000}, {750, 0, -10000}};
        formats::Face f;
        f.colour = 1;
        f.indices = {0, 1, 2, 3};
        f.surface = kRunwaySurface;
        s.faces.push_back(f);
        s.normals.push_back({0, 16384, 0});
        return s;
    }
    // A floor of 6 x 6 solid tiles (100 x 100 each, upward) at y = 0 and a
    // row of four solid walls along x = 300: 40 faces.
    static formats::Shape Hall() {
        formats::Shape s;
        s.farDistance = 1000000;
        for (int i = 0; i < 6; ++i) {
            for (int k = 0; k < 6; ++k) {
                const auto x = static_cast<int16_t>(-300 + 100 * i);
                const auto z = static_cast<int16_t>(-300 + 100 * k);
                const auto base = static_cast<int16_t>(s.vertices.size());
                s.vertices.push_back({x, 0, z});
                s.vertices.push_back({x, 0, static_cast<int16_t>(z + 100)});
                s.vertices.push_back({static_cast<int16_t>(x + 100), 0, static_cast<int16_t>(z + 100)});
                s.vertices.push_back({static_cast<int16_t>(x + 100), 0, z});
                formats::Face f;
                f.flags = kSolid;
                f.colour = 1;
                f.indices = {base, static_cast<int16_t>(base + 1), static_cast<int16_t>(base + 2),
                             static_cast<int16_t>(base + 3)};
                s.faces.push_back(f);
                s.normals.push_back({0, 16384, 0});
            }
        }
        for (int k = 0; k < 4; ++k) {
            const auto z = static_cast<int16_t>(-300 + 150 * k);
            const auto base = static_cast<int16_t>(s.vertices.size());
            s.vertices.push_back({300, 0, z});
            s.vertices.push_back({300, 300, z});
            s.vertices.push_back({300, 300, static_cast<int16_t>(z + 150)});
            s.vertices.push_back({300, 0, static_cast<int16_t>(z + 150)});
            formats::Face f;
            f.flags = kSolid;
            f.colour = 1;
            f.indices = {base, static_cast<int16_t>(base + 1), static_cast<int16_t>(base + 2),
                         static_cast<int16_t>(base + 3)};
            s.faces.push_back(f);
            s.normals.push_back({-16384, 0, 0});
        }
        return s;
    }

    void DefineShape(const char* name, const formats::Shape& shape, uint16_t flags) {
        const uint32_t d = Define(name, {}, 0, 1000000, 1000000000);
        image.t.shapes.push_back(shape);
        image.t.nodes[d].shapes[0] = static_cast<int32_t>(image.t.shapes.size() - 1);
        image.t.nodes[d].initialFlags = flags;
        int32_t size = 0;
        for (const formats::Point3& v : shape.vertices)
            size = std::max({size, std::abs(int32_t{v.x}), std::abs(int32_t{v.y}), std::abs(int32_t{v.z})});
        image.t.nodes[d].size = size;
    }

    void MakeEye() {
        eye = new sim::CEyepoint(&sim::kIdentityPlacement);
        eye->AddUser();
        eye->SetView(new sim::CEngineView());
        eye->SetActive(1);
    }

    sim::DefinitionNode* Def(const char* name) { return sim::TheWorld()->FindDefinition(Atom(name)); }

    // A resting object of a fixture shape in the scene.
    CWorldObject* Place(const char* name, int32_t x, int32_t y, int32_t z) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {x, y, z};
        auto* o = new CSpyStatic(Def(name), sim::TheWorld()->NextDynamicId(), at);
        return sim::ActivateNewObject(o);
    }
    template <class T, class... Args>
    T* Launch(sim::WorldPoint at, sim::WorldPoint velocity, Args... args) {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = at;
        auto* m = new T(Def("probe"), sim::TheWorld()->NextDynamicId(), p, args...);
        m->velocity = velocity;
        m->SetMoving(1);
        EXPECT_EQ(sim::ActivateNewObject(m), m);
        return m;
    }

    void Tick() { SIM_ProcessEvent(0, 0, nullptr, 0); }
    int16_t Gravity() const { return sim::CurrentScenario()->gravity[0]; }

    sim::CEyepoint* eye = nullptr;
    // Shapes of a test's own, defined by StartWorld with the fixture's.
    std::vector<std::pair<std::string, formats::Shape>> extraShapes;
};

} // namespace contacttest
