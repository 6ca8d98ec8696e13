// The world object: construction over the descriptor, the parse of the image
// into native records, the object table and object creation.
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/Distance.h"
#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/WorldObject.h"
#include "engine/render/SceneManager.h"

#include <functional>
#include <new>
#include <span>
#include <unordered_map>

namespace sim {
namespace {

// Whether the descriptor's pool can be read as names: at most 65535 bytes,
// ending with a NUL, present when it has a length.
bool PoolUsable(const zabi::WorldImageDesc* desc) {
    if (!desc)
        return false;
    // An empty pool passes without a look at its pointer. For any other length the next test
    // checks the pointer and the size before it reads the last byte, and poolLength - 1 cannot
    // wrap because zero has left here.
    if (desc->poolLength == 0)
        return true;
    return desc->pool && desc->poolLength <= kMaxPoolBytes && desc->pool[desc->poolLength - 1] == '\0';
}

// The count must fit 16 bits, and only an empty table may come without a pointer. The constructor
// uses this to decide whether to attach the table, and RelocateImage uses it again to refuse the
// image.
bool ColoursUsable(const zabi::WorldImageDesc* desc) {
    return desc && desc->colourCount <= 0xFFFF && (desc->colourCount == 0 || desc->colours);
}

// Keeps an unusable pool away from the constructor's pool_ member by passing null in its place.
// The verdict itself is kept in poolUsable_, for RelocateImage to report.
zabi::WorldImageDesc* PoolDesc(zabi::WorldImageDesc* desc) {
    return PoolUsable(desc) ? desc : nullptr;
}

// The size is held against the heap limit before it is narrowed to 32 bits, so an oversized
// request gives null and not a block for a cut-off size.
void* ScratchAlloc(size_t bytes, void*) {
    return bytes <= kHeapLimit ? MemAlloc(static_cast<uint32_t>(bytes)) : nullptr;
}

void ScratchFree(void* block, void*) {
    MemFree(block);
}

Placement FromImage(const formats::Placement& p) {
    Placement out{};
    out.matrix.flags = p.axisFlags;
    // The nine values are stored row by row: value 5 goes to m[1][2].
    for (int i = 0; i < 9; ++i)
        out.matrix.m[i / 3][i % 3] = p.m[i];
    out.position = {p.x, p.y, p.z};
    return out;
}

// Never answers null: a failed allocation throws, which unwinds the whole recursive parse to the
// handler in RelocateImage. The parser therefore uses its new records without testing them.
template <class T>
T* NewRecord() {
    void* block = MemAllocZero(sizeof(T));
    if (!block)
        throw std::bad_alloc();
    return new (block) T{};
}

template <class T>
T* NewArray(uint32_t count) {
    // An empty array is a null pointer, so readers must go by the count kept beside it.
    if (count == 0)
        return nullptr;
    void* block = MemAllocZero(static_cast<uint32_t>(count * sizeof(T)));
    if (!block)
        throw std::bad_alloc();
    T* items = static_cast<T*>(block);
    for (uint32_t i = 0; i < count; ++i)
        new (&items[i]) T{};
    return items;
}

template <class V>
using OffsetMap =
    std::unordered_map<uint32_t, V, std::hash<uint32_t>, std::equal_to<uint32_t>, HeapAllocator<std::pair<const uint32_t, V>>>;

// One pass over the validated image: every node and shape becomes one
// native record, found again by its offset when it is shared.
class ImageParser {
public:
    ImageParser(formats::ImageBytes image, bool allDetail) : image_(image), view_(), allDetail_(allDetail) {
        view_ = formats::WorldImageView(std::span<const uint8_t>(image.data(), image.size()));
    }

    // Answers the same record each time an offset is asked for, so nodes shared in the image stay
    // shared in memory. Whatever is not a group is read as a definition.
    WorldNode* Node(uint32_t offset) {
        if (auto found = nodes_.find(offset); found != nodes_.end())
            return found->second;
        return view_.nodeType(offset) == kGroupNode ? static_cast<WorldNode*>(Group(offset))
                                                    : static_cast<WorldNode*>(Definition(offset));
    }

private:
    GroupNode* Group(uint32_t offset) {
        const formats::GroupView g = view_.group(offset);
        GroupNode* node = NewRecord<GroupNode>();
        // Entered before the children are read: a reference to this offset met further down finds
        // the record and does not start parsing it again.
        nodes_.emplace(offset, node);
        node->type = kGroupNode;
        node->name = g.name();
        node->offset = offset;
        node->childCount = g.childCount();
        node->descendantCount = g.descendantCount();
        node->properties = PropertyList(image_, g.propertiesOffset(), g.propertyCount());
        node->nearRange = g.nearRange();
        node->innerRange = g.innerRange();
        node->farRange = g.farRange();
        node->children = NewArray<ChildEntry>(node->childCount);
        for (uint16_t i = 0; i < node->childCount; ++i) {
            const formats::ChildEntryView entry = g.child(i);
            node->children[i].placement = FromImage(entry.placement);
            node->children[i].node = Node(entry.node);
        }
        return node;
    }

    DefinitionNode* Definition(uint32_t offset) {
        const formats::DefinitionView d = view_.definition(offset);
        DefinitionNode* node = NewRecord<DefinitionNode>();
        nodes_.emplace(offset, node);
        node->type = kDefinitionNode;
        node->name = d.name();
        node->offset = offset;
        node->initialFlags = d.initialFlags();
        node->size = d.size();
        node->nearRange = d.nearRange();
        node->farRange = d.farRange();
        node->properties = PropertyList(image_, d.propertiesOffset(), d.propertyCount());
        // Offset 0 means that the definition has no shape at this level.
        for (int level = 0; level < 3; ++level)
            node->shapes[level] = d.shapeOffset(level) ? Shape(d.shapeOffset(level)) : nullptr;

        const KeywordAtoms& k = Keywords();
        // Without High Complexity the most detailed of three levels goes,
        // unless the definition asks to keep them all.
        if (!allDetail_ && node->shapes[0] && node->shapes[1] && node->shapes[2] &&
            !FindProperty(node->properties, k.allLODs)) {
            // The remaining levels move down, so that slot 0 holds the finest one kept: A, B, C
            // becomes B, C, null. A definition with only two levels never gets here and keeps
            // both. The dropped record stays in shapes_, where another definition may still share
            // it.
            node->shapes[0] = node->shapes[1];
            node->shapes[1] = node->shapes[2];
            node->shapes[2] = nullptr;
        }
        if (node->nearRange > kRangeLimit)
            node->nearRange = kRangeLimit;
        // The property overrides whatever far range the image gave.
        if (FindProperty(node->properties, k.alwaysActive))
            node->farRange = kAlwaysPresent;
        return node;
    }

    ShapeRecord* Shape(uint32_t offset) {
        if (auto found = shapes_.find(offset); found != shapes_.end())
            return found->second;
        const formats::ShapeView s = view_.shape(offset);
        ShapeRecord* shape = NewRecord<ShapeRecord>();
        shapes_.emplace(offset, shape);
        shape->offset = offset;
        shape->flags = 1;  // relocated: reached once, whatever shares it
        shape->nearDistance = s.nearDistance();
        shape->farDistance = s.farDistance() > kRangeLimit ? kRangeLimit : s.farDistance();
        shape->vertexCount = s.vertexCount();
        shape->scaleExponent = s.scaleExponent();
        shape->chainHeads = s.chainHeadCount();
        shape->faceCount = s.faceCount();
        // The validator has checked that the arrays lie inside the image.
        const auto points = static_cast<uint32_t>(shape->vertexCount + shape->faceCount);
        // The array holds vertexCount plus faceCount points: 8 vertices and 6 faces make 14. An
        // index check against vertexCount alone would therefore not cover all of it.
        if (points)
            shape->points = PointArray(image_.data() + s.pointsOffset(), points);
        shape->faces = NewArray<FaceRecord>(static_cast<uint32_t>(shape->faceCount));
        for (int16_t f = 0; f < shape->faceCount; ++f) {
            const formats::FaceView face = s.face(f);
            FaceRecord& r = shape->faces[f];
            r.offset = face.offset();
            r.flags = face.flags();
            r.colour = face.colour();
            r.vertexCount = face.vertexCount();
            if (r.vertexCount > 0)
                r.indices = IndexList(image_.data() + face.indexListOffset(), static_cast<uint32_t>(r.vertexCount));
            r.frontChild = face.frontChild();
            r.backChild = face.backChild();
            r.nextFace = face.nextFace();
            r.surface = face.surface();
        }
        return shape;
    }

    formats::ImageBytes image_;
    formats::WorldImageView view_;
    bool allDetail_;
    // The maps serve only the parse. They go with the parser, while the records they point to
    // stay, reached from the root.
    OffsetMap<WorldNode*> nodes_;
    OffsetMap<ShapeRecord*> shapes_;
};

} // namespace

CWorld* TheWorld() {
    return gEngine.world;
}

// Construction reports no fault. A null descriptor or an unusable pool or colour table is only
// noted or left unattached here, and RelocateImage turns it into an error text.
CWorld::CWorld(zabi::WorldImageDesc* desc) : desc_(desc), pool_(PoolDesc(desc)), poolUsable_(PoolUsable(desc)) {
    if (ColoursUsable(desc))
        colours_.Attach(desc->colours, desc->colourCount);
}

// Makes the image usable in a fixed order: descriptor checks, validation of the bytes, the room
// for node ids, then the parse. Each failure answers false and, when error is given, sets it to a
// fixed text; success leaves error untouched. A second call after a success is refused and leaves
// the parsed world as it is.
bool CWorld::RelocateImage(const char** error) {
    const char* fault = nullptr;
    if (root_)
        fault = "the world image has been relocated already";
    else if (!desc_ || !desc_->image)
        fault = "no world image";
    else if (!poolUsable_)
        fault = "the world image's string pool is not a list of names";
    else if (!ColoursUsable(desc_))
        fault = "the world image's colour table is missing";
    if (fault) {
        if (error)
            *error = fault;
        return false;
    }

    const std::span<const uint8_t> bytes(desc_->image, desc_->imageLength);
    try {
        // Must come before anything is read through a view: the parser follows offsets and counts
        // from the image without bounds checks of its own.
        formats::ValidateWorldImage(bytes, {&ScratchAlloc, &ScratchFree, nullptr});
    } catch (const formats::FormatError&) {
        if (error)
            *error = "the world image is damaged";
        return false;
    } catch (const std::bad_alloc&) {
        if (error)
            *error = "out of memory while checking the world image";
        return false;
    }
    const formats::WorldImageView view(bytes);
    // Ids of world nodes must stay below the library's, and the library's
    // below the dynamic ids.
    if (view.group(view.worldOffset()).descendantCount() >= uint32_t(kLibraryFirstIndex - kWorldFirstIndex) ||
        view.group(view.libraryOffset()).descendantCount() >= uint32_t(kFirstDynamicId - kLibraryFirstIndex)) {
        // The comparison is strict: a descendant count equal to the gap between the two first
        // indices is already refused.
        if (error)
            *error = "the world image has too many nodes to number";
        return false;
    }

    image_ = formats::ImageBytes(bytes);
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    // Without a simulation info block the option counts as off, so definitions with three levels
    // lose their finest one.
    const bool allDetail = sim && (sim->optionBits & zabi::kSimOptHighComplexity);
    try {
        ImageParser parser(image_, allDetail);
        WorldNode* root = parser.Node(view.rootOffset());
        root_ = root->AsGroup();
    } catch (const std::bad_alloc&) {
        root_ = nullptr;
        // Together with the null root this puts the world back to its state before the call, so
        // relocation can be tried again.
        image_ = formats::ImageBytes();
        if (error)
            *error = "out of memory while reading the world image";
        return false;
    }
    return true;
}

// The root's first child is the world and its second the library. Both accessors answer null until
// RelocateImage has succeeded.
GroupNode* CWorld::WorldGroup() const {
    return root_ && root_->childCount > 0 ? root_->children[0].node->AsGroup() : nullptr;
}

GroupNode* CWorld::LibraryGroup() const {
    return root_ && root_->childCount > 1 ? root_->children[1].node->AsGroup() : nullptr;
}

// Answers the most recently linked object when several share the id, or null. With 1024 index
// chains, id 1300 is looked for in chain 276, whose objects all come from table chain 20 (276
// modulo 256).
CDistance* CWorld::FindObject(int32_t id) const {
    // A chain of the index holds the objects of one chain of the table whose
    // ids agree in more bits, newest first as there: the first with the id
    // is the table's first.
    if (idChains_) {
        for (CDistance* o = idChains_[static_cast<uint32_t>(id) & (idChainCount_ - 1)]; o; o = o->idLink) {
            if (o->id == id)
                return o;
        }
        // A miss in the index is final and the table is not searched as well. This holds because
        // LinkObject enters every object into the index once there is one.
        return nullptr;
    }
    for (CDistance* o = buckets_[id & (kBuckets - 1)]; o; o = o->hashLink) {
        if (o->id == id)
            return o;
    }
    return nullptr;
}

namespace {

// Each object remembers the address of the pointer that leads to it, be that the chain head or the
// link of the object before it. That is why head must be the stored head itself and not a copy.
// The old head's slot is redirected before head is overwritten.
void LinkAtHead(CDistance*& head, CDistance* object, CDistance* CDistance::*link, CDistance** CDistance::*slot) {
    object->*link = head;
    if (head)
        head->*slot = &(object->*link);
    head = object;
    object->*slot = &head;
}

// Takes the object out without a search and without knowing its chain, since its slot works alike
// at the head and in the middle. A null slot means that it is in no such chain, and nothing
// happens.
void LinkOut(CDistance* object, CDistance* CDistance::*link, CDistance** CDistance::*slot) {
    CDistance** at = object->*slot;
    if (!at)
        return;
    CDistance* next = object->*link;
    *at = next;
    if (next)
        next->*slot = at;
    object->*link = nullptr;
    object->*slot = nullptr;
}

} // namespace

// Builds a larger index from the table: 1024 chains at first, then twice as many each time, so the
// count stays a power of two and count - 1 works as a mask. On failure it answers false with the
// old index, if any, intact and in use.
bool CWorld::GrowIdIndex() {
    constexpr uint32_t kFirstIdChains = 1024;
    uint32_t count = idChainCount_ ? idChainCount_ * 2 : kFirstIdChains;
    if (count > (1u << 24))
        return false;
    auto* chains = static_cast<CDistance**>(MemAllocZero(count * sizeof(CDistance*)));
    auto* tails = static_cast<CDistance**>(MemAllocZero(count * sizeof(CDistance*)));
    if (!chains || !tails) {
        MemFree(chains);
        MemFree(tails);
        return false;
    }
    // Every chain of the index draws from one chain of the table (its
    // count is a multiple of 256), so appending each table chain in its
    // order keeps the index's chains newest first.
    for (CDistance* head : buckets_) {
        // The walk follows hashLink only, so the idLink and idSlot values of the old index can be
        // overwritten on the way. Each object ends its chain with a null link until the next one
        // is appended through it.
        for (CDistance* o = head; o; o = o->hashLink) {
            CDistance*& tail = tails[static_cast<uint32_t>(o->id) & (count - 1)];
            CDistance** at = tail ? &tail->idLink : &chains[static_cast<uint32_t>(o->id) & (count - 1)];
            *at = o;
            o->idSlot = at;
            o->idLink = nullptr;
            tail = o;
        }
    }
    MemFree(tails);
    // The old chains may go only now, when no object's idSlot points into them any more.
    MemFree(idChains_);
    idChains_ = chains;
    idChainCount_ = count;
    return true;
}

// The object enters the table before the index is touched, because GrowIdIndex rebuilds from the
// table and so picks it up by itself; linking it again after a successful growth would enter it
// twice.
void CWorld::LinkObject(CDistance* object) {
    LinkAtHead(buckets_[object->id & (kBuckets - 1)], object, &CDistance::hashLink, &CDistance::hashSlot);
    linkedCount_ += 1;
    // The index grows when objects outnumber chains: the first object creates it, and the 1025th
    // linked at once doubles it to 2048. If growth fails, the object joins the old index, or just
    // the table when there is none, and the next link tries again.
    if (idChains_ && static_cast<uint32_t>(linkedCount_) <= idChainCount_)
        LinkAtHead(idChains_[static_cast<uint32_t>(object->id) & (idChainCount_ - 1)], object, &CDistance::idLink,
                   &CDistance::idSlot);
    else if (!GrowIdIndex() && idChains_)
        LinkAtHead(idChains_[static_cast<uint32_t>(object->id) & (idChainCount_ - 1)], object, &CDistance::idLink,
                   &CDistance::idSlot);
}

// The null slot test keeps a second call from lowering the count again. The index never shrinks
// here.
void CWorld::UnlinkObject(CDistance* object) {
    if (!object->hashSlot)
        return;
    LinkOut(object, &CDistance::hashLink, &CDistance::hashSlot);
    LinkOut(object, &CDistance::idLink, &CDistance::idSlot);
    linkedCount_ -= 1;
}

CWorldObject* CWorld::GetOrCreateObject(DefinitionNode* definition, const Placement& placement, int32_t id) {
    // An object already carrying the id is answered as it stands, with its dead flag cleared; the
    // definition and placement given are then ignored, and the definition may be null. If the
    // object found is not a CWorldObject, the cast gives null and a new object is made.
    if (auto* live = dynamic_cast<CWorldObject*>(FindObject(id))) {
        live->flags &= ~uint32_t{kObjDead};
        return live;
    }
    if (!definition)
        return nullptr;
    return CreateObjectForDefinition(definition, id, placement);
}

CWorldObject* CWorld::CreateObject(DefinitionNode* definition, const Placement& placement) {
    return GetOrCreateObject(definition, placement, NextDynamicId());
}

CWorldObject* CWorld::CreateObjectByName(uint16_t name, const Placement& placement) {
    DefinitionNode* definition = FindDefinition(name);
    return definition ? CreateObject(definition, placement) : nullptr;
}

// Takes charge of a temporary definition: when no object can be made it is freed here, so the
// caller must not use it after that.
CWorldObject* CWorld::SpawnObject(DefinitionNode* definition, const Placement& placement) {
    if (!definition)
        return nullptr;
    CWorldObject* object = nullptr;
    // The place is tested first, so a refused spawn uses up no dynamic id.
    if (CanPlaceNear(&placement.position, definition))
        object = CreateObject(definition, placement);
    if (!object) {
        if (definition->temporary)
            MemFree(definition);
        return nullptr;
    }
    // The scene's answer: null when the object did not stay (it may be gone).
    return ActivateNewObject(object);
}

CWorldObject* CWorld::SpawnObjectByName(uint16_t name, const Placement& placement) {
    DefinitionNode* definition = FindDefinition(name);
    return definition ? SpawnObject(definition, placement) : nullptr;
}

CShapeInstance* CWorld::NewShapeInstance(ShapeRecord* shape, CWorldObject* object) {
    return NewShapeInstanceFor(shape, object);
}

// Looks up the definition named by the object's own name followed by the suffix. A null suffix
// counts as empty and finds the name itself.
DefinitionNode* FindSubDefinition(const CWorldObject* object, const char* suffix) {
    CWorld* world = TheWorld();
    if (!world || !object || !object->definition)
        return nullptr;
    const std::string_view name = world->AtomText(object->NameAtom());
    const std::string_view tail = suffix ? suffix : "";
    // One byte is kept for the NUL. A name that does not fit gives null instead of being cut,
    // since a shortened name could match another definition.
    if (name.size() + tail.size() >= static_cast<size_t>(kSubNameBytes))
        return nullptr;
    char text[kSubNameBytes];
    name.copy(text, name.size());
    tail.copy(text + name.size(), tail.size());
    // string_view::copy writes no terminator, so it is set by hand.
    text[name.size() + tail.size()] = '\0';
    return world->FindDefinition(world->InternAtom(text));
}

} // namespace sim
