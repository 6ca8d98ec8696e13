// The world object: the parsed world image, its atom pool and colour table,
// the table of live objects, the marked walks over the tree with their node
// numbering, the lookups of definitions, and object creation.
//
// One world exists per run (gEngine.world), made by the world build over the
// image the program hands over in the host table's descriptor.  It is never
// destroyed; its memory goes with the run's heap.
//
// Node numbering: a walk numbers the start group with its start index and
// every node below it in pre-order, a group's descendants following it
// immediately; a node shared by several groups is numbered anew under each.
// A static object's id is its node's index in the walk of the world from 1;
// library nodes are numbered from 0x8000000.
#pragma once

#include "abi/WorldImage.h"
#include "engine/core/AtomPool.h"
#include "engine/core/ColourTable.h"
#include "engine/core/HeapObject.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace sim {

class CDistance;
class CWorldObject;
class CShapeInstance;

// A walk goes at most this many child entries below its start group.
inline constexpr int kMaxWalkDepth = 12;
// At most this many walks run inside each other (one pair of mark bits each).
inline constexpr int kMaxNestedWalks = 4;
// Names put together from a definition name and a suffix stay below this.
inline constexpr int kSubNameBytes = 52;

// The state of one walk, on the walk's stack: its two mark bits, the path of
// child entries from the start group down to the current node, and one
// composed placement per depth, recomputed from the stale depth on.
struct WalkContext {
    uint8_t visitedMark;  // L: the group has been walked in this walk
    uint8_t interestMark; // H: something of interest was found in or at it
    const ChildEntry* path[kMaxWalkDepth];
    Placement cache[kMaxWalkDepth + 1];
    int32_t depth;
    int32_t staleDepth;

    // The accumulated world placement of the current node.
    void GetPlacement(Placement* out);
};

// The callback of a walk: negative stops the walk, 0 means "of no interest",
// positive "of interest" (the node, and the groups above it, are marked).
using WalkCallback = int32_t (*)(WorldNode* node, int32_t index, WalkContext* context, void* user);

class CWorld : public CHeapObject {
public:
    static constexpr int kBuckets = 256;

    // Over the program's descriptor: pool and colour table as handed over,
    // every bucket empty.  The image is not read until RelocateImage.
    explicit CWorld(zabi::WorldImageDesc* desc);
    CWorld(const CWorld&) = delete;
    CWorld& operator=(const CWorld&) = delete;

    // Checks the descriptor and the whole image and parses the tree into
    // native records (the relocation): shared nodes and shapes stay one
    // record; a definition with three shapes drops its most detailed one
    // unless its properties hold "allLODs" or the High Complexity option is
    // set; near ranges and shape far distances above 0x7FFFFFF become
    // 0x7FFFFFF; a definition with "alwaysActive" gets far range 1000000000.
    // The keyword atoms must be interned first.  False, with *error naming
    // the fault when asked, for an image the engine cannot use; nothing of it
    // is kept then.  Runs once.
    bool RelocateImage(const char** error = nullptr);
    bool Relocated() const { return root_ != nullptr; }

    // Atoms.
    uint16_t InternAtom(const char* text) { return pool_.Intern(text); }
    uint16_t InternAtom(std::string_view text) { return pool_.Intern(text); }
    const char* AtomText(uint16_t atom) const { return pool_.Text(atom); }
    CAtomPool& Pool() { return pool_; }
    CColourTable& Colours() { return colours_; }

    // The tree (null before RelocateImage).
    GroupNode* Root() const { return root_; }
    GroupNode* WorldGroup() const;    // root child 0: the alternatives of the start
    GroupNode* LibraryGroup() const;  // root child 1: the definitions made by name
    formats::ImageBytes Image() const { return image_; }

    // The object table: 256 chains of live objects, bucket id & 255, each
    // newest first.  Beside it an index of more chains (id & (count - 1), a
    // power of two of at least 1 024 that grows with the live objects), in
    // the same order, answers FindObject in a few steps however many objects
    // live; the 256 chains stay what the network walks.  Both are linked
    // both ways, so taking an object out costs no walk.
    CDistance* FindObject(int32_t id) const;
    CDistance* Bucket(int i) const { return buckets_[i & (kBuckets - 1)]; }
    // Puts the object at the head of its bucket / takes it out (nothing when
    // it is in no bucket).
    void LinkObject(CDistance* object);
    void UnlinkObject(CDistance* object);

    // The marked walk below a group (see WalkContext).  The result is the
    // start group's: negative when the callback stopped the walk, 1 when
    // something was of interest, else 0.  A fifth nested walk, or a node
    // more than kMaxWalkDepth entries below the start, is not walked.
    int32_t Walk(WalkCallback callback, void* user, GroupNode* start, int32_t startIndex, bool callGroups);
    int32_t WalkAll(WalkCallback callback, void* user, bool callGroups);
    int32_t WalkLibrary(WalkCallback callback, void* user, bool callGroups);

    // The first definition of the library with that name, with its
    // accumulated placement when asked; null when none.
    DefinitionNode* FindDefinition(uint16_t name, Placement* placement = nullptr);
    // A name's first definition in the library's walk and its placement.
    struct DefinitionPlace {
        uint16_t name;
        DefinitionNode* node;
        Placement placement;
    };
    // Forgets the names' index of FindDefinition (built again at the next
    // lookup): for a change to the tree under the root.
    void ForgetDefinitionIndex() {
        definitionIndex_.clear();
        definitionIndexBuilt_ = false;
    }
    // The same walking groups too, so that a group of that name is found.
    WorldNode* FindDefinitionFlagged(uint16_t name, Placement* placement = nullptr);
    // The first node named so, searched from the root: a group's children in
    // order first, then inside each child group in order.
    WorldNode* FindNodeByText(std::string_view text);

    // Object creation.  CreateObject takes the next dynamic id.
    CWorldObject* CreateObject(DefinitionNode* definition, const Placement& placement);
    CWorldObject* CreateObjectByName(uint16_t name, const Placement& placement);
    // Creates and activates the object only when some eyepoint would see it;
    // otherwise null, and a temporary scaled definition is freed.
    CWorldObject* SpawnObject(DefinitionNode* definition, const Placement& placement);
    CWorldObject* SpawnObjectByName(uint16_t name, const Placement& placement);
    // The live object with that id, its dead flag cleared; else a new one.
    CWorldObject* GetOrCreateObject(DefinitionNode* definition, const Placement& placement, int32_t id);
    // The new object's properties: its definition's, and for a static id
    // those of every group enclosing its node, innermost first.
    void ApplyDefinitionProperties(CWorldObject* object);
    // A temporary copy of the definition and its shapes scaled by
    // factor / 256, or null when the heap cannot hold it.
    DefinitionNode* ScaleDefinition(const DefinitionNode* definition, int32_t factor);
    // A new shape instance of the shape for the object, or null.
    CShapeInstance* NewShapeInstance(ShapeRecord* shape, CWorldObject* object);

    int32_t NextDynamicId() { return nextDynamicId_++; }
    int32_t PeekDynamicId() const { return nextDynamicId_; }

private:
    zabi::WorldImageDesc* desc_;
    // Rebuilds the id index with more chains from the 256 (false, and the
    // old index kept, when the heap cannot serve it).
    bool GrowIdIndex();

    CDistance* buckets_[kBuckets] = {};
    CDistance** idChains_ = nullptr;
    uint32_t idChainCount_ = 0;  // a power of two, 0 before the first object
    int32_t linkedCount_ = 0;
    GroupNode* root_ = nullptr;
    CAtomPool pool_;
    bool poolUsable_;  // the program's pool could be taken over as it came
    CColourTable colours_;
    formats::ImageBytes image_;
    uint8_t walkPairs_ = 0;  // the mark pairs of the walks under way
    // FindDefinition's answers: for each name the first definition of the
    // library's walk that has it, with its accumulated placement, sorted by
    // name.  Made by one walk of the library at the first lookup (the walk
    // each lookup would make visits the same nodes in the same order up to
    // its match), so a lookup no longer walks the tree: the library does
    // not change once the image is read.  On the engine heap, like the world
    // itself, whose release at the run's end frees it without a destructor.
    HeapVector<DefinitionPlace> definitionIndex_;
    bool definitionIndexBuilt_ = false;
    bool BuildDefinitionIndex();
    int32_t nextDynamicId_ = kFirstDynamicId;
};

// The world of the run, or null.
CWorld* TheWorld();

// The definition named like the object's definition followed by the suffix,
// or null (also when the two together would not stay below 52 characters).
DefinitionNode* FindSubDefinition(const CWorldObject* object, const char* suffix);

// Point p of the shape in world coordinates: rotated by the placement's
// matrix when its axis flags are not 0 (each component rounded), shifted by
// the shape's scale exponent, then moved by the placement's position.
void TransformShapePoint(const ShapeRecord* shape, int16_t point, WorldPoint* out, const Placement* placement);

// The scale exponent of a size: above 16383 minus the halvings that bring it
// to 16383 or below; 6 for 0 (and for a negative size); otherwise one less
// than the doublings that bring it to 16384 or more.
int16_t ScaleExponent(int32_t value);

} // namespace sim
