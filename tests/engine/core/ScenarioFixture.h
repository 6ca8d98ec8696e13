// A started engine for the scenario's and the scene manager's tests: the
// eight blocks and the host table as the program makes them, a small world
// image with starts, SIM_Init and SIM_Start over it, and probes that record
// the ticks' steps and the sweep's calls.
#pragma once

#include "WorldFixture.h"

#include "abi/Exports.h"
#include "engine/core/ObjectLinks.h"
#include "engine/core/Scenario.h"
#include "engine/core/WorldObject.h"
#include "engine/game/WorldTick.h"
#include "engine/render/SceneManager.h"
#include "support/HostBlocks.h"

#include <string>
#include <utility>
#include <vector>

namespace scenariotest {

// A field of a packed shared record, copied out: the test macros bind
// references, which a misaligned field does not allow.
template <class T> T Val(T value) { return value; }

// Probes that log the ticks' steps and what the sweep hands on, and the
// free camera's toggle.
class LoggingHooks : public sim::ITickProbe, public sim::ISweepProbe, public sim::CViewLinks {
public:
    LoggingHooks()
        : previousProbe_(sim::SetTickProbe(this)), previousSweep_(sim::SetSweepProbe(this)),
          previousViews_(sim::SetViewLinks(this)) {}
    ~LoggingHooks() {
        sim::SetViewLinks(previousViews_);
        sim::SetSweepProbe(previousSweep_);
        sim::SetTickProbe(previousProbe_);
    }

    void Step(sim::TickStep step) override {
        switch (step) {
        case sim::TickStep::PollWarnings: log.push_back("poll"); break;
        case sim::TickStep::UpdateWarnings: log.push_back("sounds"); break;
        case sim::TickStep::ClearWarnings: log.push_back("clear"); break;
        case sim::TickStep::Flak: log.push_back("flak"); break;
        case sim::TickStep::Blasts: log.push_back("blasts"); break;
        case sim::TickStep::Resolve: log.push_back("resolve"); break;
        case sim::TickStep::Purge: log.push_back("purge"); break;
        case sim::TickStep::AgeSurfaces: log.push_back("age"); break;
        case sim::TickStep::Contacts: break;  // logged per object below
        }
    }
    void Swept(Call call, sim::CWorldObject* a, sim::CWorldObject* b) override {
        switch (call) {
        case Call::Contacts: log.push_back("contact"); break;
        case Call::Pair: pairs.push_back("pair " + std::to_string(a->id) + " " + std::to_string(b->id)); break;
        case Call::Collide: pairs.push_back("collide " + std::to_string(a->id) + " " + std::to_string(b->id)); break;
        case Call::Nest: pairs.push_back("nest " + std::to_string(a->id) + " in " + std::to_string(b->id)); break;
        }
    }
    void ToggleFreeCamera() override { log.push_back("free camera"); }
    sim::CEngineView* CreateExternalView(int16_t flag) override { return previousViews_->CreateExternalView(flag); }
    sim::CEyepoint* CreateAircraftEyepoint(sim::CWorldObject* a) override {
        return previousViews_->CreateAircraftEyepoint(a);
    }

    std::vector<std::string> log;
    std::vector<std::string> pairs;

private:
    sim::ITickProbe* previousProbe_;
    sim::ISweepProbe* previousSweep_;
    sim::CViewLinks* previousViews_;
};

// The program's side of the run: what the engine reports.
struct HostLog {
    std::vector<int32_t> results;
    std::vector<std::string> scores;
    std::vector<uint32_t> removed;
    std::vector<zabi::ChitRecord> markers;
};
HostLog& Host();

// A test over a started engine.
class StartedTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A start group under the world's alternatives; answers its node.
    uint32_t AddStart(const char* name);
    // A definition of the library (found by name).
    uint32_t Define(const char* name, std::initializer_list<worldtest::Prop> props = {}, int32_t size = 120,
                    int32_t nearRange = 40000, int32_t farRange = 80000);
    // SIM_Init and SIM_Start over the image with the start of that number.
    bool Start(int16_t startIndex, uint32_t seed = 7);

    // An air base's part: one face whose points are given (x, z at y = 0),
    // of the kind (the base's kBaseRunway, ...).
    void DefinePart(const char* name, std::vector<std::pair<int16_t, int16_t>> points, uint8_t kind) {
        formats::Shape s;
        s.farDistance = 1000000;
        formats::Face f;
        f.colour = 1;
        f.surface = kind;
        for (const auto& [x, z] : points) {
            f.indices.push_back(static_cast<int16_t>(s.vertices.size()));
            s.vertices.push_back({x, 0, z});
        }
        s.faces.push_back(f);
        s.normals.push_back({0, 16384, 0});
        const uint32_t d = Define(name, {}, 0, 1000000, 1000000000);
        image.t.shapes.push_back(s);
        image.t.nodes[d].shapes[0] = static_cast<int32_t>(image.t.shapes.size() - 1);
        image.t.nodes[d].size = 12000;
    }
    // A base whose definition names the parts by "path", with the stock.
    void DefineBase(const char* name, std::vector<const char*> parts, std::initializer_list<worldtest::Prop> stock = {}) {
        const uint32_t d = Define(name, stock, 100, 1000000, 1000000000);
        auto& props = image.t.nodes[d].properties;
        std::vector<formats::Property> head = {{image.Atom("CBase"), {}}};
        for (const char* part : parts) {
            head.push_back({image.Atom("path"), {}});
            head.push_back({image.Atom(part), {}});
        }
        props.insert(props.begin(), head.begin(), head.end());
    }

    uint16_t Atom(const char* text);
    // The live world object with the id, or null.
    sim::CWorldObject* Object(int32_t id) const;

    worldtest::ImageBuilder image;
    testsupport::HostBlocks blocks;
    std::unique_ptr<worldtest::HostImage> host;
    LoggingHooks hooks;
};

} // namespace scenariotest
