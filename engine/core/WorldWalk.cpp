// The marked walks over the world's tree, the lookups built on them, and the
// properties a new object takes from its definition and enclosing groups.
#include "engine/core/Matrix.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"

#include <algorithm>
#include <new>
#include <vector>

namespace sim {

uint32_t WalkSpan(const WorldNode* node) {
    const GroupNode* group = node ? node->AsGroup() : nullptr;
    return group ? 1 + group->descendantCount : 1;
}

PropertyList PropertyList::Skip(uint16_t n) const {
    PropertyList rest = *this;
    for (uint16_t i = 0; i < n && rest.count_ > 0; ++i) {
        rest.offset_ += rest.Front().byteSize();
        --rest.count_;
    }
    return rest;
}

PropertyList::Iterator& PropertyList::Iterator::operator++() {
    offset_ += Property(image_, offset_).byteSize();
    --left_;
    return *this;
}

bool FindProperty(const PropertyList& list, uint16_t atom, Property* out) {
    for (Property p : list) {
        if (p.keyword() == atom) {
            if (out)
                *out = p;
            return true;
        }
    }
    return false;
}

void WalkContext::GetPlacement(Placement* out) {
    for (int32_t d = staleDepth; d < depth; ++d) {
        if (d == 0)
            cache[1] = path[0]->placement;
        else
            MulPlacement(&path[d]->placement, &cache[d], &cache[d + 1]);
    }
    staleDepth = depth;
    *out = cache[depth];
}

namespace {

// Clears the pair from the group and from everything below it that carries
// it; descends only into groups that carry a bit of the pair, so a shared
// group is cleared once.
void ClearMarks(GroupNode* group, uint8_t pair) {
    group->flags = static_cast<uint8_t>(group->flags & ~pair);
    for (uint16_t i = 0; i < group->childCount; ++i) {
        WorldNode* child = group->children[i].node;
        if (!(child->flags & pair))
            continue;
        if (GroupNode* g = child->AsGroup())
            ClearMarks(g, pair);
        else
            child->flags = static_cast<uint8_t>(child->flags & ~pair);
    }
}

// One walk under way.
struct WalkRun {
    WalkCallback callback;
    void* user;
    bool callGroups;
    uint8_t pair;
    WalkContext context;

    bool Push(const ChildEntry* entry) {
        if (context.depth >= kMaxWalkDepth)
            return false;  // deeper than a walk goes: not walked
        context.path[context.depth++] = entry;
        return true;
    }

    void Pop() {
        --context.depth;
        if (context.staleDepth > context.depth)
            context.staleDepth = context.depth;
    }

    // One child entry of a group at index i (i is the index before the
    // child); sets *found when the child was of interest.  Negative when the
    // callback stopped the walk.
    int32_t Child(const ChildEntry* entry, int32_t i, bool* found) {
        WorldNode* node = entry->node;
        if (!Push(entry))
            return 0;
        int32_t r = 0;
        if (GroupNode* group = node->AsGroup()) {
            const uint8_t marks = group->flags & pair;
            // A group with only one of the two marks was walked and had
            // nothing of interest: skipped.
            if (marks == 0 || marks == pair) {
                if (callGroups) {
                    r = callback(node, i + 1, &context, user);
                    if (r < 0) {
                        Pop();
                        return r;
                    }
                    if (r > 0)
                        *found = true;
                }
                r = Group(group, i + 1);
                if (r > 0)
                    *found = true;
            }
        } else {
            r = callback(node, i + 1, &context, user);
            if (r > 0) {
                node->flags |= context.interestMark;
                *found = true;
            }
        }
        Pop();
        return r < 0 ? r : 0;
    }

    int32_t Group(GroupNode* group, int32_t index) {
        int32_t i = index;
        bool found = false;
        if (!(group->flags & context.visitedMark)) {
            group->flags |= context.visitedMark;
            for (uint16_t c = 0; c < group->childCount; ++c) {
                const ChildEntry* entry = &group->children[c];
                if (const int32_t r = Child(entry, i, &found); r < 0)
                    return r;
                i += static_cast<int32_t>(WalkSpan(entry->node));
            }
            if (found)
                group->flags |= context.interestMark;
            return found ? 1 : 0;
        }
        // Reached again through another parent: only what was of interest.
        for (uint16_t c = 0; c < group->childCount; ++c) {
            const ChildEntry* entry = &group->children[c];
            if (entry->node->flags & context.interestMark) {
                if (const int32_t r = Child(entry, i, &found); r < 0)
                    return r;
            }
            i += static_cast<int32_t>(WalkSpan(entry->node));
        }
        return 1;
    }
};

} // namespace

int32_t CWorld::Walk(WalkCallback callback, void* user, GroupNode* start, int32_t startIndex, bool callGroups) {
    if (!start || !callback)
        return 0;
    uint8_t pair = 0;
    for (int k = 0; k < kMaxNestedWalks; ++k) {
        const auto p = static_cast<uint8_t>(0x03 << (2 * k));
        if (!(walkPairs_ & p)) {
            pair = p;
            break;
        }
    }
    if (!pair) {
        Trace("Too many walks inside each other");
        return 0;
    }
    walkPairs_ |= pair;

    WalkRun run{callback, user, callGroups, pair, {}};
    run.context.visitedMark = static_cast<uint8_t>(pair & (pair >> 1));
    run.context.interestMark = static_cast<uint8_t>(pair & ~run.context.visitedMark);
    run.context.cache[0] = kIdentityPlacement;
    const int32_t result = run.Group(start, startIndex);
    ClearMarks(start, pair);
    walkPairs_ = static_cast<uint8_t>(walkPairs_ & ~pair);
    return result;
}

int32_t CWorld::WalkAll(WalkCallback callback, void* user, bool callGroups) {
    return Walk(callback, user, WorldGroup(), kWorldFirstIndex, callGroups);
}

int32_t CWorld::WalkLibrary(WalkCallback callback, void* user, bool callGroups) {
    return Walk(callback, user, LibraryGroup(), kLibraryFirstIndex, callGroups);
}

namespace {

struct FindRequest {
    uint16_t name;
    bool groups;
    Placement* placement;
    WorldNode* found;
};

int32_t MatchName(WorldNode* node, int32_t, WalkContext* context, void* user) {
    auto* request = static_cast<FindRequest*>(user);
    if (node->name != request->name || (!request->groups && !node->IsDefinition()))
        return 0;
    request->found = node;
    if (request->placement)
        context->GetPlacement(request->placement);
    return -1;
}

// Every definition the walk reaches: the first of each name is kept.
struct IndexRequest {
    HeapVector<CWorld::DefinitionPlace>* places;
    std::vector<uint8_t> seen;
    bool full = false;  // the engine heap could not hold the index
};

int32_t IndexName(WorldNode* node, int32_t, WalkContext* context, void* user) {
    auto* request = static_cast<IndexRequest*>(user);
    if (!node->IsDefinition() || request->seen[node->name])
        return 0;
    request->seen[node->name] = 1;
    CWorld::DefinitionPlace place{node->name, node->AsDefinition(), {}};
    context->GetPlacement(&place.placement);
    try {
        request->places->push_back(place);
    } catch (const std::bad_alloc&) {
        // The walk stops (and clears its marks) at a negative answer.
        request->full = true;
        return -1;
    }
    return 0;
}

} // namespace

bool CWorld::BuildDefinitionIndex() {
    if (definitionIndexBuilt_)
        return true;
    if (!LibraryGroup())
        return false;
    IndexRequest request{&definitionIndex_, std::vector<uint8_t>(65536, 0)};
    definitionIndex_.clear();
    WalkLibrary(&IndexName, &request, false);
    if (request.full) {
        // The engine heap is full: the lookups walk the library as before.
        definitionIndex_.clear();
        return false;
    }
    std::sort(definitionIndex_.begin(), definitionIndex_.end(),
              [](const DefinitionPlace& a, const DefinitionPlace& b) { return a.name < b.name; });
    definitionIndexBuilt_ = true;
    return true;
}

DefinitionNode* CWorld::FindDefinition(uint16_t name, Placement* placement) {
    // With every pair of marks taken (walks inside each other) the walk
    // reports so and finds nothing; the index answers only where the walk
    // would run.
    bool pairFree = false;
    for (int k = 0; k < kMaxNestedWalks; ++k)
        pairFree = pairFree || !(walkPairs_ & (0x03 << (2 * k)));
    if (pairFree && BuildDefinitionIndex()) {
        const auto at = std::lower_bound(definitionIndex_.begin(), definitionIndex_.end(), name,
                                         [](const DefinitionPlace& p, uint16_t n) { return p.name < n; });
        if (at == definitionIndex_.end() || at->name != name)
            return nullptr;
        if (placement)
            *placement = at->placement;
        return at->node;
    }
    FindRequest request{name, false, placement, nullptr};
    WalkLibrary(&MatchName, &request, false);
    return request.found ? request.found->AsDefinition() : nullptr;
}


WorldNode* CWorld::FindDefinitionFlagged(uint16_t name, Placement* placement) {
    FindRequest request{name, true, placement, nullptr};
    WalkLibrary(&MatchName, &request, true);
    return request.found;
}

namespace {

// A group's children first, then inside each child group.  A group searched
// once without success is marked (when a pair of marks is free) and not
// searched again through another parent: the answer would be the same.
WorldNode* SearchByText(const CWorld& world, GroupNode* group, std::string_view text, uint8_t mark, int depth) {
    for (uint16_t i = 0; i < group->childCount; ++i) {
        WorldNode* child = group->children[i].node;
        if (world.AtomText(child->name) == text)
            return child;
    }
    if (depth >= kMaxWalkDepth + 1)
        return nullptr;
    for (uint16_t i = 0; i < group->childCount; ++i) {
        GroupNode* child = group->children[i].node->AsGroup();
        if (!child || (mark && (child->flags & mark)))
            continue;
        if (WorldNode* found = SearchByText(world, child, text, mark, depth + 1))
            return found;
        child->flags |= mark;
    }
    return nullptr;
}

} // namespace

WorldNode* CWorld::FindNodeByText(std::string_view text) {
    if (!root_)
        return nullptr;
    uint8_t mark = 0;
    for (int k = 0; k < kMaxNestedWalks && !mark; ++k) {
        const auto p = static_cast<uint8_t>(0x03 << (2 * k));
        if (!(walkPairs_ & p))
            mark = p;
    }
    walkPairs_ |= mark;
    WorldNode* found = SearchByText(*this, root_, text, mark, 0);
    if (mark) {
        ClearMarks(root_, mark);
        walkPairs_ = static_cast<uint8_t>(walkPairs_ & ~mark);
    }
    return found;
}

void CWorld::ApplyDefinitionProperties(CWorldObject* object) {
    const DefinitionNode* definition = object->Definition();
    if (!object->HasStaticId()) {
        if (definition && !definition->properties.Empty())
            object->ApplyProperties(definition->properties);
        return;
    }
    // Find the node from the world group down, entering only the group whose
    // range of indices holds the id; keep the groups on the way.
    GroupNode* enclosing[kMaxWalkDepth + 1];
    int count = 0;
    bool found = false;
    GroupNode* group = WorldGroup();
    int32_t index = kWorldFirstIndex;
    const int32_t id = object->id;
    while (group && !found && count <= kMaxWalkDepth && id > index &&
           id - index <= static_cast<int32_t>(group->descendantCount)) {
        enclosing[count++] = group;
        GroupNode* next = nullptr;
        int32_t i = index;
        for (uint16_t c = 0; c < group->childCount && !next && !found; ++c) {
            WorldNode* child = group->children[c].node;
            const int32_t childId = i + 1;
            const auto span = static_cast<int32_t>(WalkSpan(child));
            if (childId == id) {
                found = true;
            } else if (child->IsGroup() && id > childId && id - childId < span) {
                next = child->AsGroup();
                index = childId;
            }
            i += span;
        }
        group = next;
    }
    if (definition)
        object->ApplyProperties(definition->properties);
    if (!found)
        return;
    for (int k = count - 1; k >= 0; --k) {
        if (!enclosing[k]->properties.Empty())
            object->ApplyProperties(enclosing[k]->properties);
    }
}

} // namespace sim
