#include "engine/core/GroupSpawn.h"

#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Random.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/core/EffectProbe.h"
#include "engine/render/SceneManager.h"

namespace sim {
namespace {

constexpr int32_t kFromHigh = 1000000000;

struct Alternative {
    WorldNode* node;
    Placement relative;   // the node's placement inside its enclosing groups
    PropertyList attributes;
    int16_t chance;       // -1: none stated
};

// The attribute lists handed down to an object: the alternative's own first,
// then the properties of every group passed on the way down.
struct AttributeChain {
    PropertyList lists[kMaxAttributeLists];
    int16_t count = 0;

    bool Push(const PropertyList& list) {
        if (count >= kMaxAttributeLists)
            return false;
        lists[count++] = list;
        return true;
    }
};

struct Maker {
    SpawnCreateFn create;
    void* user;
};

// The descriptions being made at the moment (nested through the objects they
// make) and the objects made since the outermost one began: state of the
// library, like the rest of the engine's (one thread runs it), not of a
// thread (with thread-local blocks in the loaded library, the leak
// checker's scan of the threads failed after the library was unloaded).
constinit int gNesting = 0;
constinit int32_t gObjectsMade = 0;

class NestingGuard {
public:
    NestingGuard() {
        if (gNesting++ == 0)
            gObjectsMade = 0;
    }
    ~NestingGuard() { --gNesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    // Whether this description may make objects at all.
    static bool Allowed() { return gNesting <= kMaxSpawnNesting; }
    // Counts one object about to be made; false once the budget is spent.
    static bool TakeObject() {
        if (gObjectsMade >= kMaxSpawnObjects)
            return false;
        ++gObjectsMade;
        return true;
    }
};

// The placement put on the highest surface under it (moved up by that
// height when there is one).
void PutOnGround(Placement* at) {
    const int32_t h = HighestSurfaceBelow(at->position.x, kFromHigh, at->position.z, nullptr, nullptr, nullptr, 0);
    if (h != 0)
        at->position.y += h;
}

void MakeObject(DefinitionNode* definition, const Placement& at, const AttributeChain& chain, const Maker& maker) {
    if (!NestingGuard::TakeObject())
        return;
    if (maker.create) {
        maker.create(definition, &at, maker.user, chain.lists, chain.count);
        return;
    }
    CWorld* world = TheWorld();
    if (!world || !CanPlaceNear(&at.position, definition))
        return;
    CWorldObject* object = world->CreateObject(definition, at);
    if (!object)
        return;
    for (int16_t i = static_cast<int16_t>(chain.count - 1); i >= 0; --i)
        object->ApplyProperties(chain.lists[i]);
    ActivateNewObject(object);
}

void MakeNode(WorldNode* node, const Placement& at, int16_t level, AttributeChain chain, const Maker& maker,
              int depth) {
    if (DefinitionNode* d = node->AsDefinition()) {
        MakeObject(d, at, chain, maker);
        return;
    }
    GroupNode* g = node->AsGroup();
    if (!g || depth > kMaxAttributeLists)
        return;
    if (!g->properties.Empty())
        chain.Push(g->properties);
    const auto childLevel = static_cast<int16_t>(level - 1);
    for (uint16_t i = 0; i < g->childCount; ++i) {
        const ChildEntry& c = g->children[i];
        if (!c.node)
            continue;
        Placement child;
        MulPlacement(&c.placement, &at, &child);
        if (childLevel == 1)
            PutOnGround(&child);
        MakeNode(c.node, child, childLevel, chain, maker, depth + 1);
    }
}

int32_t AtMostCopies(int32_t n) {
    return n < kMaxCopies ? n : kMaxCopies;
}

// The number of copies the head entry asks for (at most kMaxCopies).
int32_t CopyCount(const Property& head) {
    const uint16_t n = head.valueCount();
    if (n == 0)
        return 1;
    auto a = static_cast<int32_t>(head.value(0));
    if (n == 1)
        return AtMostCopies(a);
    auto b = static_cast<int32_t>(head.value(1));
    // A range written high to low is the same range.
    if (b < a) {
        const int32_t t = a;
        a = b;
        b = t;
    }
    const int64_t span = int64_t{b} - a + 1;
    return AtMostCopies(static_cast<int32_t>(a + static_cast<int64_t>(Random16()) % span));
}

// The definition or group of that name, with its placement in the library.
bool FindAlternative(uint16_t name, Alternative* out) {
    CWorld* world = TheWorld();
    if (!world)
        return false;
    out->relative = kIdentityPlacement;
    out->node = world->FindDefinitionFlagged(name, &out->relative);
    return out->node != nullptr;
}

} // namespace

void CompleteChances(int16_t* chances, int count) {
    int32_t left = 100;
    int32_t open = 0;
    for (int i = 0; i < count; ++i) {
        if (chances[i] < 0)
            ++open;
        else
            left -= chances[i];
    }
    // Stated chances above 100 leave nothing to share (never a negative
    // share, which would shift the draw onto the later alternatives).
    if (left < 0)
        left = 0;
    for (int i = 0; i < count && open > 0; ++i) {
        if (chances[i] >= 0)
            continue;
        const int32_t share = left / open;
        chances[i] = static_cast<int16_t>(share);
        left -= share;
        --open;
    }
}

void SpawnGroup(PropertyList* cursor, SpawnPlacementFn placementFn, void* user, SpawnCreateFn create) {
    if (!cursor || cursor->Empty())
        return;
    const KeywordAtoms& k = Keywords();
    const Property head = cursor->Front();
    const int32_t copies = CopyCount(head);
    if (cursor->Count() < 2)
        return;

    Alternative alternatives[kMaxAlternatives];
    int16_t chances[kMaxAlternatives];
    int count = 0;
    PropertyList rest = cursor->Skip(1);
    if (rest.Front().keyword() == k.openBrace) {
        // The block: alternatives up to the matching "}".  Each starts with
        // the entry naming its definition; the entries after it up to the
        // next "|" are its attributes (an unknown name starts none).
        PropertyList at = rest.Skip(1);
        Alternative* current = nullptr;
        uint16_t attributeCount = 0;
        bool startsAlternative = true;
        int16_t depth = 0;
        auto close = [&]() {
            if (current)
                current->attributes = current->attributes.Take(attributeCount);
            current = nullptr;
            attributeCount = 0;
        };
        while (!at.Empty()) {
            const Property p = at.Front();
            const uint16_t keyword = p.keyword();
            if (depth == 0 && keyword == k.closeBrace)
                break;
            if (depth == 0 && keyword == k.bar) {
                close();
                startsAlternative = true;
            } else if (startsAlternative) {
                startsAlternative = false;
                Alternative a{};
                if (count < kMaxAlternatives && FindAlternative(keyword, &a)) {
                    a.attributes = at.Skip(1);
                    alternatives[count] = a;
                    chances[count] = p.valueCount() >= 1 ? static_cast<int16_t>(p.value(0)) : int16_t{-1};
                    current = &alternatives[count++];
                }
            } else {
                if (keyword == k.openBrace)
                    ++depth;
                else if (keyword == k.closeBrace)
                    --depth;
                ++attributeCount;
            }
            at = at.Skip(1);
        }
        close();
        // The cursor ends on the "}" (on the last entry when it is missing).
        *cursor = at.Empty() ? rest.Skip(static_cast<uint16_t>(rest.Count() - 1)) : at;
    } else {
        Alternative a{};
        if (FindAlternative(rest.Front().keyword(), &a)) {
            alternatives[0] = a;
            chances[0] = 100;
            count = 1;
        }
        *cursor = rest;
    }
    CompleteChances(chances, count);

    const NestingGuard nesting;
    if (!NestingGuard::Allowed())
        return;
    const Maker maker{create, user};
    for (int32_t copy = 0; copy < copies; ++copy) {
        int32_t r = Random16() % 100;
        int chosen = -1;
        for (int i = 0; i < count; ++i) {
            if (chances[i] > r) {
                chosen = i;
                break;
            }
            r -= chances[i];
        }
        if (chosen < 0)
            continue;
        const Alternative& a = alternatives[chosen];
        Placement base = kIdentityPlacement;
        const int16_t level = placementFn ? placementFn(&base, user) : int16_t{0};
        if (level == 1)
            PutOnGround(&base);
        Placement at;
        MulPlacement(&a.relative, &base, &at);
        AttributeChain chain;
        if (!a.attributes.Empty())
            chain.Push(a.attributes);
        MakeNode(a.node, at, level, chain, maker, 0);
    }
}

namespace {

struct NamedResult {
    CWorldObject* object;
};

// The named object is made wherever it is asked for (no eyepoint test): the
// caller sees it at once.
CWorldObject* CreateNamed(DefinitionNode* definition, const Placement* at, void* user, const PropertyList* lists,
                          int16_t listCount) {
    CWorld* world = TheWorld();
    if (!world || !definition || !at)
        return nullptr;
    CWorldObject* object = world->CreateObject(definition, *at);
    if (!object)
        return nullptr;
    for (int16_t i = static_cast<int16_t>(listCount - 1); i >= 0; --i)
        object->ApplyProperties(lists[i]);
    object = ActivateNewObject(object);
    auto* result = static_cast<NamedResult*>(user);
    if (!result->object)
        result->object = object;
    return object;
}

} // namespace

CWorldObject* SpawnNamedObject(const char* name, const Placement& placement, const int32_t velocity[3]) {
    ReportEffect({EffectSpawn::Named, nullptr, placement.position, {velocity[0], velocity[1], velocity[2]}, name});
    CWorld* world = TheWorld();
    if (!world || !name)
        return nullptr;
    Alternative a{};
    if (!FindAlternative(world->InternAtom(name), &a))
        return nullptr;
    Placement at;
    MulPlacement(&a.relative, &placement, &at);
    // An effect made by name may be made while descriptions are being made
    // (a destroyed piece's explosion), and its group may blow it up again.
    const NestingGuard nesting;
    if (!NestingGuard::Allowed())
        return nullptr;
    NamedResult result{nullptr};
    MakeNode(a.node, at, 0, AttributeChain{}, Maker{&CreateNamed, &result}, 0);
    CWorldObject* object = result.object;
    if (object && velocity && (object->flags & kObjMoves)) {
        auto* moving = static_cast<CMovingObject*>(object);
        moving->velocity.x += velocity[0];
        moving->velocity.y += velocity[1];
        moving->velocity.z += velocity[2];
    }
    return object;
}

} // namespace sim
