// Fuzz target of the engine's world over an image from outside: the input is
// the models image as the program hands it over (its pool and colour table
// copied into the engine heap by the header's fields, as far as they lie
// inside).  Whatever the world accepts is walked, looked up, made into
// objects, damaged and scaled, and nothing may read or write outside a
// buffer.
#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Group.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "formats/ByteIo.h"

#include <cstring>
#include <vector>

using namespace sim;

namespace {

// At most this many objects are made per walk, so that a tree of many
// shared paths stays quick.
constexpr int kMaxObjects = 400;

struct Run {
    int made = 0;
};

int32_t MakeObjects(WorldNode* node, int32_t index, WalkContext* context, void* user) {
    auto* run = static_cast<Run*>(user);
    if (run->made >= kMaxObjects)
        return -1;
    ++run->made;
    Placement p;
    context->GetPlacement(&p);
    if (GroupNode* g = node->AsGroup()) {
        CGroup* group = CGroup::Create(g, p, index);
        if (group) {
            group->activate(nullptr);
            group->deactivate(0);
        }
        return 1;
    }
    CWorldObject* o = TheWorld()->GetOrCreateObject(node->AsDefinition(), p, index);
    if (o) {
        for (int level = 0; level < 3; ++level) {
            if (const ShapeRecord* s = o->Definition()->shapes[level]) {
                WorldPoint w;
                TransformShapePoint(s, static_cast<int16_t>(s->vertexCount - 1), &w, &p);
            }
        }
        o->TakeDamage(static_cast<int16_t>(index), static_cast<int16_t>(index & 1), 0);
    }
    return (index & 3) ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetEngineRun();
    std::vector<uint8_t> image(data, data + size);
    zabi::WorldImageDesc desc{};
    desc.image = image.data();
    desc.imageLength = static_cast<uint32_t>(image.size());
    if (size >= 20) {
        const uint32_t poolLength = formats::LoadU16(data + 8), poolOffset = formats::LoadU32(data + 10);
        const uint32_t colours = formats::LoadU16(data + 14), colourOffset = formats::LoadU32(data + 16);
        if (poolOffset <= size && poolLength <= size - poolOffset) {
            desc.pool = static_cast<char*>(MemAlloc(poolLength));
            std::memcpy(desc.pool, data + poolOffset, poolLength);
            desc.poolLength = poolLength;
        }
        if (colourOffset <= size && colours * 6u <= size - colourOffset) {
            desc.colours = static_cast<uint8_t*>(MemAlloc(colours * 6u));
            std::memcpy(desc.colours, data + colourOffset, colours * 6u);
            desc.colourCount = colours;
        }
    }
    CWorld* world = new CWorld(&desc);
    gEngine.world = world;
    InternKeywords(*world);
    if (world->RelocateImage()) {
        Run run;
        world->WalkAll(&MakeObjects, &run, true);
        world->WalkLibrary(&MakeObjects, &run, false);
        world->FindNodeByText("tank");
        if (GroupNode* lib = world->LibraryGroup()) {
            for (uint16_t i = 0; i < lib->childCount && i < 20; ++i) {
                const uint16_t name = lib->children[i].node->name;
                world->FindDefinitionFlagged(name);
                if (DefinitionNode* d = world->FindDefinition(name)) {
                    DefinitionNode* scaled = world->ScaleDefinition(d, 300 + i);
                    delete world->CreateObject(scaled, kIdentityPlacement);
                    world->SpawnObjectByName(name, kIdentityPlacement);
                }
            }
        }
        for (uint16_t c = 0; c < 40; ++c)
            world->Colours().ColourIndex(Keywords().mg2Color, static_cast<uint8_t>(c * 7), 1, 2, 0);
    }
    ResetEngineRun();
    return 0;
}
