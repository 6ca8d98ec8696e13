// Small world images for the engine's tests, built with the formats writer,
// and a world made over them as the world build makes it: the descriptor
// with the pool and colour copies in the engine heap, the keywords interned,
// the image relocated.
#pragma once

#include "EngineFixture.h"

#include "abi/SimInfo.h"
#include "abi/WorldImage.h"
#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/World.h"
#include "formats/WorldImage.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace worldtest {

// One property as text: a keyword and its 32-bit values.
struct Prop {
    const char* keyword;
    std::vector<uint32_t> values;
};

// Builds a tree for formats::WriteWorldImage: names go into the pool once
// (the first equal name is the atom, as the engine interns).
class ImageBuilder {
public:
    // With two plain colours for the shapes' faces, or with an empty colour
    // table (and a pool of just "root", "WORLD" and "LIB").
    explicit ImageBuilder(bool colours = true) {
        t.nodes.resize(3);
        t.root = 0;
        t.nodes[0] = Group("root");
        t.nodes[1] = Group("WORLD");
        t.nodes[2] = Group("LIB");
        t.nodes[0].children = {{{}, 1}, {{}, 2}};
        if (colours)
            t.colours = {{0, 0, 0, 0, Atom("mgColor")}, {90, 80, 70, 0, Atom("mgColor")}};
    }

    uint16_t Atom(std::string_view name) {
        if (auto a = t.findAtom(name))
            return *a;
        const auto atom = static_cast<uint16_t>(t.pool.size());
        t.pool.insert(t.pool.end(), name.begin(), name.end());
        t.pool.push_back(0);
        return atom;
    }

    std::vector<formats::Property> Props(std::initializer_list<Prop> props) {
        std::vector<formats::Property> out;
        for (const Prop& p : props)
            out.push_back({Atom(p.keyword), p.values});
        return out;
    }

    static constexpr uint32_t kWorld = 1;
    static constexpr uint32_t kLibrary = 2;

    // A new group or definition node; answers its index.
    uint32_t AddGroup(const char* name, std::initializer_list<Prop> props = {}, int32_t nearRange = 0,
                      int32_t innerRange = 0, int32_t farRange = 500000) {
        formats::WorldNode n = Group(name);
        n.properties = Props(props);
        n.nearRange = nearRange;
        n.innerRange = innerRange;
        n.farRange = farRange;
        t.nodes.push_back(n);
        return static_cast<uint32_t>(t.nodes.size() - 1);
    }
    uint32_t AddDefinition(const char* name, std::initializer_list<Prop> props = {}, int32_t size = 120,
                           int32_t nearRange = 40000, int32_t farRange = 80000) {
        formats::WorldNode n;
        n.type = formats::kDefinitionNode;
        n.name = Atom(name);
        n.properties = Props(props);
        n.size = size;
        n.nearRange = nearRange;
        n.farRange = farRange;
        t.nodes.push_back(n);
        return static_cast<uint32_t>(t.nodes.size() - 1);
    }
    // A shape with a square of four vertices and one face per given colour.
    int32_t AddShape(int16_t scale = 0, int32_t farDistance = 100000, std::initializer_list<uint16_t> colours = {0}) {
        formats::Shape s;
        s.farDistance = farDistance;
        s.scaleExponent = scale;
        s.vertices = {{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}};
        for (uint16_t c : colours) {
            formats::Face f;
            f.colour = c;
            f.indices = {0, 1, 2, 3};
            s.faces.push_back(f);
            s.normals.push_back({0, 16384, 0});
        }
        t.shapes.push_back(s);
        return static_cast<int32_t>(t.shapes.size() - 1);
    }
    void Child(uint32_t parent, uint32_t child, formats::Placement at = {}) {
        t.nodes[parent].children.push_back({at, child});
    }
    static formats::Placement At(int32_t x, int32_t y, int32_t z) {
        formats::Placement p;
        p.x = x;
        p.y = y;
        p.z = z;
        return p;
    }

    formats::WorldImage t;

private:
    formats::WorldNode Group(const char* name) {
        formats::WorldNode n;
        n.type = formats::kGroupNode;
        n.name = Atom(name);
        return n;
    }
};

// The bytes and the descriptor the program hands over; the pool and colour
// copies live in the engine heap, as SIM_Malloc gives them.
struct HostImage {
    std::vector<uint8_t> bytes;
    zabi::WorldImageDesc desc{};

    explicit HostImage(std::vector<uint8_t> image) : bytes(std::move(image)) {
        const formats::WorldImageView v(bytes);
        desc.image = bytes.data();
        desc.imageLength = static_cast<uint32_t>(bytes.size());
        desc.poolLength = v.poolLength();
        desc.pool = static_cast<char*>(sim::MemAlloc(desc.poolLength));
        if (desc.poolLength)
            std::memcpy(desc.pool, bytes.data() + v.poolOffset(), desc.poolLength);
        desc.colourCount = v.colourCount();
        const uint32_t colourBytes = desc.colourCount * zabi::kColourEntryBytes;
        desc.colours = static_cast<uint8_t*>(sim::MemAlloc(colourBytes));
        if (colourBytes)
            std::memcpy(desc.colours, bytes.data() + v.colourOffset(), colourBytes);
    }
    HostImage(const HostImage&) = delete;
    HostImage& operator=(const HostImage&) = delete;
};

// A test with a "siminfo" block (option bits) and a world made over an image.
class WorldTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        sim::gEngine.blocks.simInfo = &simInfo;
    }

    // Makes the world over the builder's image; false when it was refused.
    bool MakeWorld(const formats::WorldImage& image, const char** error = nullptr) {
        return MakeWorldFromBytes(formats::WriteWorldImage(image), error);
    }
    bool MakeWorldFromBytes(std::vector<uint8_t> bytes, const char** error = nullptr) {
        host = std::make_unique<HostImage>(std::move(bytes));
        world = new sim::CWorld(&host->desc);
        sim::gEngine.world = world;
        sim::InternKeywords(*world);
        return world->RelocateImage(error);
    }

    uint16_t Atom(const char* text) { return world->InternAtom(text); }

    zabi::SimInfo simInfo{};
    std::unique_ptr<HostImage> host;
    sim::CWorld* world = nullptr;
};

} // namespace worldtest
