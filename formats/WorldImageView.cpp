/*
 * Reads the records of a world image straight from its bytes, and checks a whole image so that
 * such reads stay inside it. The validator takes the header first, then walks the nodes depth
 * first from the root, checking shapes and property lists as it meets them and noting the byte
 * range of each record; at the end it holds the property entries against those ranges. The order
 * matters, since later stages read through offsets that earlier ones have checked. A failed check
 * throws FormatError, and the tables used on the way live in memory from the caller's allocator.
 */
#include "formats/WorldImageView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace formats {

// Mirrors Out::placement in the writer: flags at 0, nine 16-bit values from 2 to 19, then three
// 32-bit coordinates at 20, 24 and 28.
Placement ImageBytes::placement(uint64_t off) const {
    Placement p;
    p.axisFlags = u16(off);
    for (int i = 0; i < 9; ++i) p.m[i] = i16(off + 2 + 2 * uint64_t(i));
    p.x = i32(off + 20);
    p.y = i32(off + 24);
    p.z = i32(off + 28);
    return p;
}

// The first entry with the keyword wins. Pass null for out to ask only whether it exists; when
// nothing is found, out is left as it was.
bool PropertyListView::find(uint16_t keyword, PropertyView* out) const {
    for (PropertyView p : *this) {
        if (p.keyword() == keyword) {
            if (out) *out = p;
            return true;
        }
    }
    return false;
}

// The index is not compared with childCount() here; callers keep it below that.
ChildEntryView GroupView::child(uint16_t i) const {
    const uint32_t off = uint32_t(childEntriesOffset() + kChildEntrySize * i);
    return {off, b_.placement(off), b_.u32(uint64_t(off) + kPlacementSize)};
}

Point3 ShapeView::point(int i) const {
    // Indices from vertexCount() upwards reach the normals, which share the array. The cast
    // through uint32_t turns a negative index into a huge offset instead of one just before the
    // array.
    const uint64_t off = uint64_t(pointsOffset()) + kPointSize * uint64_t(uint32_t(i));
    return {b_.i16(off), b_.i16(off + 2), b_.i16(off + 4)};
}

std::string_view WorldImageView::atomText(uint16_t atom) const {
    const uint32_t len = poolLength();
    // Tests the range of the whole pool as well as the atom, so the pointers below stay inside the
    // image even if it has not been validated.
    if (atom >= len || !b_.contains(poolOffset(), len)) return {};
    const char* base = reinterpret_cast<const char*>(b_.data()) + poolOffset();
    const char* start = base + atom;
    const void* nul = std::memchr(start, 0, len - atom);
    return nul ? std::string_view(start, size_t(static_cast<const char*>(nul) - start))
               : std::string_view(start, len - atom);
}

ColourEntry WorldImageView::colour(uint16_t index) const {
    const uint64_t off = uint64_t(colourOffset()) + kColourEntrySize * uint64_t(index);
    return {b_.u8(off), b_.u8(off + 1), b_.u8(off + 2), b_.u8(off + 3), b_.u16(off + 4)};
}

// Child 0 of the root is the world and child 1 the library. A missing one gives 0, which no node
// can have as its offset because the header is there.
uint32_t WorldImageView::worldOffset() const {
    GroupView root = group(rootOffset());
    return root.childCount() > 0 ? root.child(0).node : 0;
}

uint32_t WorldImageView::libraryOffset() const {
    GroupView root = group(rootOffset());
    return root.childCount() > 1 ? root.child(1).node : 0;
}

namespace {

// malloc(0) may return null, which ScratchArray would take for running out of memory, so at least
// one byte is asked for.
void* MallocScratch(size_t bytes, void*) { return std::malloc(bytes ? bytes : 1); }
void FreeScratch(void* p, void*) { std::free(p); }

// A zeroed array from the scratch allocator, given back when it goes.
template <class T>
class ScratchArray {
public:
    // Elements are made by zeroing bytes, with no constructor or destructor run, so T must be a
    // plain type for which all zeros is a valid start. The division keeps n * sizeof(T) from
    // wrapping to a small size. If the constructor throws, no block is held, so there is nothing
    // to release.
    ScratchArray(const ScratchAllocator& a, size_t n) : a_(a), n_(n) {
        if (n > SIZE_MAX / sizeof(T)) throw FormatError("world image: too large to check");
        p_ = static_cast<T*>(a_.allocate(n * sizeof(T), a_.context));
        if (!p_) throw FormatError("world image: out of memory while checking it");
        std::memset(static_cast<void*>(p_), 0, n * sizeof(T));
    }
    ~ScratchArray() { a_.release(p_, a_.context); }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
    T& operator[](size_t i) { return p_[i]; }
    size_t size() const { return n_; }
    // Exchanges the blocks but not the allocators, as a reference cannot be rebound. Both arrays
    // must therefore use the same allocator, or each block would be released to the wrong one.
    void swap(ScratchArray& o) {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
    }

private:
    const ScratchAllocator& a_;
    T* p_ = nullptr;
    size_t n_ = 0;
};

// A growing array from the scratch allocator (doubling, zeroed).
template <class T>
class ScratchVector {
public:
    explicit ScratchVector(const ScratchAllocator& a) : a_(a), items_(a, 64) {}
    // Growing doubles the array, from 64 to 128 at the 65th item, and the old block is released
    // when "bigger" goes out of scope. Pointers and references to items are stale after that, and
    // item itself must not be an element of this vector.
    void push(const T& item) {
        if (used_ == items_.size()) {
            ScratchArray<T> bigger(a_, items_.size() * 2);
            for (size_t i = 0; i < used_; ++i) bigger[i] = items_[i];
            bigger.swap(items_);
        }
        items_[used_++] = item;
    }
    size_t size() const { return used_; }
    T* data() { return &items_[0]; }
    T& operator[](size_t i) { return items_[i]; }

private:
    const ScratchAllocator& a_;
    ScratchArray<T> items_;
    size_t used_ = 0;
};

// The bytes one record of the image takes, and what it is.
enum class RecordKind : uint8_t { header, pool, colours, group, definition, children, shape, points, faces, indices };

// A half-open byte range: end is the first byte after the record.
struct Extent {
    uint64_t start = 0, end = 0;
    uint32_t owner = 0; // the node or shape the record belongs to
    RecordKind kind = RecordKind::header;
};

// One property entry as its list holds it.
struct EntryExtent {
    uint64_t start = 0, end = 0;
    uint32_t owner = 0; // the node whose list holds it
    uint16_t index = 0;
};

// What the validator remembers of a node (keyed by its offset).
struct NodeState {
    uint64_t key = 0; // offset + 1 (never 0); 0 marks an empty slot
    uint8_t state = 0; // 1 on the current path, 2 finished
    uint8_t type = 0;
    uint8_t height = 0;   // child entries on the longest path below it
    uint64_t below = 0;   // nodes below it, shared ones under every parent
};

// Open-addressing table of offsets, grown from the scratch allocator.
template <class Entry>
class OffsetTable {
public:
    explicit OffsetTable(const ScratchAllocator& a) : a_(a), slots_(a, 64) {}
    // Probes slot after slot until it meets the key or an empty slot. The loop ends because
    // insert() keeps at least half of the slots empty. Masking with size - 1 wraps the index,
    // which needs the size to be a power of two: it starts at 64 and doubles.
    Entry* find(uint32_t off) {
        const uint64_t key = uint64_t(off) + 1;
        for (size_t i = hash(key);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].key == key) return &slots_[i];
            if (slots_[i].key == 0) return nullptr;
        }
    }
    // Does not look for an existing entry, so call it only after find() returned null. The entry
    // comes back zeroed apart from its key, and the pointer lasts until the next insert(), which
    // may move the table.
    Entry* insert(uint32_t off) {
        // Keeps the table at most half full: 32 entries fit in 64 slots, and the 33rd makes it
        // 128.
        if ((used_ + 1) * 2 > slots_.size()) grow();
        const uint64_t key = uint64_t(off) + 1;
        size_t i = hash(key);
        while (slots_[i].key != 0) i = (i + 1) & (slots_.size() - 1);
        slots_[i].key = key;
        ++used_;
        return &slots_[i];
    }

private:
    size_t hash(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1); }
    void grow() {
        ScratchArray<Entry> bigger(a_, slots_.size() * 2);
        // The swap comes first because hash() and the probing below work on slots_. From here on
        // "bigger" holds the old, smaller table, whose entries are put in again under the new
        // size.
        bigger.swap(slots_);
        for (size_t i = 0; i < bigger.size(); ++i) {
            if (bigger[i].key == 0) continue;
            size_t j = hash(bigger[i].key);
            while (slots_[j].key != 0) j = (j + 1) & (slots_.size() - 1);
            slots_[j] = bigger[i];
        }
    }
    const ScratchAllocator& a_;
    ScratchArray<Entry> slots_;
    size_t used_ = 0;
};

struct ShapeSeen {
    uint64_t key = 0;
};

// "count" is the longest use of the list that has been checked so far.
struct ListSeen {
    uint64_t key = 0;
    uint16_t count = 0;
};

// The counts are those of the last check made at this offset; a shape that brings different ones
// has its faces checked again.
struct FacesSeen {
    uint64_t key = 0;
    int faces = 0, vertices = 0;
};

std::string Hex(uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    // Builds the digits from the lowest up, each put in front: 26 gives "a", then "1a". The loop
    // body runs at least once so that 0 gives "0x0".
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return "0x" + s;
}

class Validator {
public:
    Validator(std::span<const uint8_t> image, const ScratchAllocator& a)
        : b_(image), v_(image), a_(a), nodes_(a), shapes_(a), lists_(a), faces_(a), records_(a), entries_(a) {}

    // The order is fixed: names can be checked only once the pool is known to lie in the image,
    // the root's children can be read only after the walk has checked them, and the last step
    // needs the ranges of all records.
    WorldImageInfo run() {
        header();
        walk();
        rootShape();
        propertiesInsideTheirLists();
        return info_;
    }

private:
    [[noreturn]] void fail(const std::string& msg) const { throw FormatError("world image: " + msg); }

    std::string nameOf(uint16_t atom) const {
        if (atom >= v_.poolLength()) return "";
        return " '" + std::string(v_.atomText(atom)) + "'";
    }
    // Reads the first four bytes of the node, so they must have been checked before this is
    // called.
    std::string nodeLabel(uint32_t off) const {
        const uint8_t type = b_.u8(off);
        const char* kind = type == kGroupNode ? "group" : type == kDefinitionNode ? "definition" : "node";
        return std::string(kind) + nameOf(b_.u16(uint64_t(off) + 2)) + " at offset " + Hex(off);
    }
    // The descriptions of what is checked are put into words only when a
    // check fails: on the way through, validation allocates nothing.
    void need(uint64_t off, uint64_t len, const auto& what) const {
        if (!b_.contains(off, len))
            fail(what() + " (" + std::to_string(len) + " bytes at offset " + Hex(off) +
                 ") lies outside the image of " + std::to_string(b_.size()) + " bytes");
    }
    // An atom is the offset of a name's first byte: one that points into a
    // name would read as another name, which no lookup by name finds.
    void atom(uint16_t a, const auto& what) const {
        if (a >= v_.poolLength())
            fail(what() + ": atom " + std::to_string(a) + " lies outside the string pool of " +
                 std::to_string(v_.poolLength()) + " bytes");
        const uint64_t pool = v_.poolOffset();
        if (a > 0 && b_.u8(pool + a - 1) != 0) {
            uint16_t first = a;
            while (first > 0 && b_.u8(pool + first - 1) != 0) --first;
            fail(what() + ": atom " + std::to_string(a) + " points into the middle of the name '" +
                 std::string(v_.atomText(first)) + "' at offset " + std::to_string(first) +
                 " of the string pool (image offset " + Hex(pool + a) + ")");
        }
    }
    void record(uint64_t off, uint64_t len, uint32_t owner, RecordKind kind) {
        // Empty blocks are left out. Their offset is often 0, and they occupy no bytes that a
        // property could run into.
        if (len > 0) records_.push({off, off + len, owner, kind});
    }

    void header() {
        if (b_.size() < kWorldHeaderSize)
            fail("truncated header: " + std::to_string(b_.size()) + " bytes, need " +
                 std::to_string(kWorldHeaderSize));
        need(v_.poolOffset(), v_.poolLength(), [] { return std::string("string pool"); });
        // With a NUL as its last byte, every name in the pool ends inside it. An empty pool passes
        // here, but then the first atom checked is refused, and every node has a name.
        if (v_.poolLength() > 0 && b_.u8(uint64_t(v_.poolOffset()) + v_.poolLength() - 1) != 0)
            fail("string pool at offset " + Hex(v_.poolOffset()) + " does not end with a NUL");
        need(v_.colourOffset(), uint64_t(v_.colourCount()) * kColourEntrySize,
             [] { return std::string("colour table"); });
        record(0, kWorldHeaderSize, 0, RecordKind::header);
        record(v_.poolOffset(), v_.poolLength(), 0, RecordKind::pool);
        record(v_.colourOffset(), uint64_t(v_.colourCount()) * kColourEntrySize, 0, RecordKind::colours);
        for (uint16_t i = 0; i < v_.colourCount(); ++i)
            atom(v_.colour(i).name, [&] { return "colour " + std::to_string(i) + " name"; });
    }

    void properties(uint32_t off, uint16_t count, uint32_t node, const auto& owner) {
        // Counts entries per node, before the test for a shared list, so a list used by two nodes
        // counts twice.
        info_.propertyEntryCount += count;
        if (count == 0) return;
        // A list shared by several nodes is checked once for its longest use.
        if (ListSeen* seen = lists_.find(off)) {
            // A list checked for 3 entries covers a later use with 2. The other way round, the
            // whole list is checked again with the larger count, which may put entries in entries_
            // twice; that only repeats a comparison.
            if (seen->count >= count) return;
            seen->count = count;
        } else {
            lists_.insert(off)->count = count;
        }
        uint64_t p = off;
        for (uint16_t i = 0; i < count; ++i) {
            auto what = [&] { return owner() + " property " + std::to_string(i); };
            // The 4-byte head has to be inside the image before the value count can be read from
            // it; the second need() then covers the values too. With 2 values the entry takes 12
            // bytes and the next one starts right behind it.
            need(p, 4, what);
            atom(b_.u16(p), [&] { return what() + " keyword"; });
            const uint16_t n = b_.u16(p + 2);
            need(p, 4 + 4ull * n, [&] { return what() + " with " + std::to_string(n) + " values"; });
            entries_.push({p, p + 4 + 4ull * n, node, i});
            p += 4 + 4ull * n;
        }
    }

    // Checks a node's own record (not its children); returns its type.
    uint8_t record(uint32_t off, const auto& from) {
        if (off == 0) fail(from() + " points at offset 0 (no node)");
        // These four bytes hold the type, flags and name that the label reads, so they are checked
        // before any message can name the node.
        need(off, 4, [&] { return from() + ": node"; });
        const uint8_t type = b_.u8(off);
        if (type != kGroupNode && type != kDefinitionNode)
            fail(from() + ": node at offset " + Hex(off) + " has type " + std::to_string(type) +
                 " (1 group, 2 definition)");
        auto label = [&] { return nodeLabel(off); };
        // The full size depends on the type, so it can be tested only now, and must be before the
        // views below read further fields.
        need(off, type == kGroupNode ? kGroupNodeSize : kDefinitionNodeSize, label);
        atom(b_.u16(uint64_t(off) + 2), [&] { return label() + " name"; });
        if (b_.u8(uint64_t(off) + 1) != 0)
            fail(nodeLabel(off) + " has flags " + Hex(b_.u8(uint64_t(off) + 1)) + " (marks must be clear in a file)");
        if (type == kGroupNode) {
            // A group without children may hold any child offset: the range is tested and recorded
            // only when there are entries.
            GroupView g = v_.group(off);
            if (g.childCount() > 0)
                need(g.childEntriesOffset(), uint64_t(g.childCount()) * kChildEntrySize,
                     [&] { return label() + ": " + std::to_string(g.childCount()) + " child entries"; });
            record(off, kGroupNodeSize, off, RecordKind::group);
            record(g.childEntriesOffset(), uint64_t(g.childCount()) * kChildEntrySize, off, RecordKind::children);
            properties(g.propertiesOffset(), g.propertyCount(), off, label);
            ++info_.groupCount;
            info_.childEntryCount += g.childCount();
        } else {
            DefinitionView d = v_.definition(off);
            record(off, kDefinitionNodeSize, off, RecordKind::definition);
            properties(d.propertiesOffset(), d.propertyCount(), off, label);
            for (int level = 0; level < 3; ++level)
                if (d.shapeOffset(level) != 0)
                    shape(d.shapeOffset(level), [&] { return label() + " shape " + std::to_string(level); });
            ++info_.definitionCount;
        }
        return type;
    }

    void shape(uint32_t off, const auto& from) {
        // Several definitions may use the same shape. It is checked and counted once, and messages
        // name the first place that led to it.
        if (shapes_.find(off)) return;
        shapes_.insert(off);
        auto label = [&] { return "shape at offset " + Hex(off) + " (" + from() + ")"; };
        need(off, kShapeRecordSize, label);
        ShapeView s = v_.shape(off);
        if (b_.u8(uint64_t(off) + 1) != 0) fail(label() + " has its relocation mark set");
        // Negative counts are refused before they are converted to uint64_t below, where they
        // would turn into huge sizes.
        const int vc = s.vertexCount(), fc = s.faceCount(), heads = s.chainHeadCount();
        if (vc < 0) fail(label() + " has a negative vertex count " + std::to_string(vc));
        if (fc < 0) fail(label() + " has a negative face count " + std::to_string(fc));
        if (heads < 0 || heads > fc)
            fail(label() + " has " + std::to_string(heads) + " chain heads for " + std::to_string(fc) + " faces");
        if (vc + fc > 0)
            need(s.pointsOffset(), uint64_t(vc + fc) * kPointSize, [&] { return label() + ": point array"; });
        if (fc > 0) need(s.facesOffset(), uint64_t(fc) * kFaceRecordSize, [&] { return label() + ": face records"; });
        record(off, kShapeRecordSize, off, RecordKind::shape);
        record(s.pointsOffset(), uint64_t(vc + fc) * kPointSize, off, RecordKind::points);
        record(s.facesOffset(), uint64_t(fc) * kFaceRecordSize, off, RecordKind::faces);
        // Face records shared by several shape records are checked once for
        // the same counts (the checks depend on the vertex count).
        FacesSeen* seen = faces_.find(s.facesOffset());
        // The pointer from find() stays valid through the loop, because face() adds nothing to
        // this table.
        if (!seen || seen->faces != fc || seen->vertices != vc) {
            for (int f = 0; f < fc; ++f) face(s, f, label);
            if (!seen) seen = faces_.insert(s.facesOffset());
            seen->faces = fc;
            seen->vertices = vc;
        }
        // Both follow face links by index and so must come after face() has kept those links below
        // the face count.
        chains(s, label);
        bsp(s, label);
        ++info_.shapeCount;
        info_.faceCount += uint32_t(fc);
    }

    void face(const ShapeView& s, int f, const auto& shapeLabel) {
        FaceView face = s.face(f);
        auto label = [&] { return shapeLabel() + " face " + std::to_string(f); };
        const int n = face.vertexCount();
        const uint16_t flags = face.flags();
        const bool lights = (flags & 0x68) != 0 && (flags & kFaceGroundPatch) == 0;
        // The smaller limit holds for a face with any of the 0x68 bits set, unless its ground
        // patch or fixed dots flag is set as well; all other faces get the general limit.
        const int limit = lights && !(flags & kFaceFixedDots) ? kMaxSizedLightVertices : kMaxFaceVertices;
        if (n < 0 || n > limit)
            fail(label() + " has " + std::to_string(n) + " vertices (0 to " + std::to_string(limit) + ")");
        if (n > 0) need(face.indexListOffset(), 2ull * uint32_t(n), [&] { return label() + ": vertex index list"; });
        record(face.indexListOffset(), 2ull * uint32_t(n > 0 ? n : 0), s.offset(), RecordKind::indices);
        for (int i = 0; i < n; ++i) {
            const int idx = face.index(i);
            // The bound is the vertex count and not the length of the point array: an index just
            // past the vertices would lie inside the array but pick up a normal.
            if (idx < 0 || idx >= s.vertexCount())
                fail(label() + " vertex " + std::to_string(i) + " is point " + std::to_string(idx) +
                     ", outside the shape's " + std::to_string(s.vertexCount()) + " vertices");
        }
        if (face.colour() >= v_.colourCount())
            fail(label() + " colour " + std::to_string(face.colour()) + " is beyond the " +
                 std::to_string(v_.colourCount()) + " colours of the image");
        const int16_t links[3] = {face.frontChild(), face.backChild(), face.nextFace()};
        const char* names[3] = {"front child", "back child", "next face"};
        // A link of 0 or less means none, so only the upper bound is tested. It also means that no
        // link can lead to face 0.
        for (int k = 0; k < 3; ++k)
            if (links[k] > 0 && links[k] >= s.faceCount())
                fail(label() + " " + names[k] + " " + std::to_string(links[k]) + " is beyond the " +
                     std::to_string(s.faceCount()) + " faces");
    }

    // The renderer follows "next face" links until one is 0 or less: no loops.
    void chains(const ShapeView& s, const auto& label) {
        const int fc = s.faceCount();
        if (fc == 0) return;
        // 0 is unvisited, 1 on the chain being followed, 2 known to end. With links 1 to 2 and 2
        // to 1, starting at face 1 marks both and comes back to a face in state 1, which is the
        // loop.
        ScratchArray<uint8_t> state(a_, size_t(fc));
        for (int f = 0; f < fc; ++f) {
            if (state[size_t(f)]) continue;
            for (int j = f;;) {
                if (state[size_t(j)] == 1)
                    fail(label() + " face " + std::to_string(j) + " lies on a loop of chained faces");
                if (state[size_t(j)] == 2) break;
                state[size_t(j)] = 1;
                const int n = s.face(j).nextFace();
                if (n <= 0) break;
                j = n;
            }
            // Goes along the same chain again and marks it finished, stopping where it joined an
            // older one. Later chains can then end at these faces without being taken for loops,
            // and the total work stays proportional to the number of faces.
            for (int j = f; state[size_t(j)] == 1;) {
                state[size_t(j)] = 2;
                const int n = s.face(j).nextFace();
                if (n <= 0) break;
                j = n;
            }
        }
    }

    // The BSP walk from face 0 must be a tree: every face reached at most once.
    void bsp(const ShapeView& s, const auto& label) {
        const int fc = s.faceCount();
        if (fc == 0) return;
        ScratchArray<uint8_t> seen(a_, size_t(fc));
        // A tree never has more than fc faces waiting. If fc + 1 entries are on the stack, some
        // face must be there twice, so a full stack already proves that this is no tree.
        ScratchArray<int16_t> stack(a_, size_t(fc) + 1);
        size_t top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const int f = stack[--top];
            // Faces that the walk never reaches are not refused; the rule is only that none is
            // reached twice.
            if (seen[size_t(f)])
                fail(label() + " face " + std::to_string(f) + " is reached twice in the BSP tree from face 0");
            seen[size_t(f)] = 1;
            FaceView face = s.face(f);
            for (int child : {int(face.frontChild()), int(face.backChild())}) {
                if (child <= 0) continue;
                if (top >= stack.size())
                    fail(label() + " face " + std::to_string(child) + " is reached twice in the BSP tree from face 0");
                stack[top++] = int16_t(child);
            }
        }
    }

    // One group on the current path: the child entry to take next, and the height and number of
    // nodes below it gathered so far.
    struct Frame {
        uint32_t off;
        uint16_t next;
        uint8_t height;
        uint64_t below;
    };

    std::string path(const Frame* frames, int depth) const {
        std::string p;
        for (int i = 0; i < depth; ++i) {
            if (i) p += " > ";
            const uint16_t a = b_.u16(uint64_t(frames[i].off) + 2);
            p += a < v_.poolLength() ? std::string(v_.atomText(a)) : Hex(frames[i].off);
        }
        return p;
    }

    // Depth-first over every node from the root, each node's record checked
    // once; loops, nesting depth and descendant counts checked on the way.
    void walk() {
        constexpr int kMaxDepth = kMaxWalkDepth + 1; // child entries below the root
        // One more than a 32-bit count can hold. A sum that stops here can never equal the stored
        // descendant count, so an overflow is always reported as a mismatch.
        constexpr uint64_t kCap = uint64_t(UINT32_MAX) + 1;
        // Index 0 is the root. Groups are pushed only down to depth kMaxDepth, which is the last
        // slot of this array.
        Frame frames[kMaxDepth + 1];
        const uint32_t root = v_.rootOffset();
        if (record(root, [] { return std::string("header root offset"); }) != kGroupNode) fail("root " + nodeLabel(root) + " is not a group");
        NodeState* rs = nodes_.insert(root);
        rs->state = 1;
        rs->type = kGroupNode;
        int depth = 0;
        frames[0] = {root, 0, 0, 0};
        for (;;) {
            Frame& top = frames[depth];
            GroupView g = v_.group(top.off);
            if (top.next == g.childCount()) {
                // All children are done, so the sum is complete. For a definition and a group with
                // 2 nodes below it the sum is 1 + 3 = 4; listing that group a second time makes it
                // 7.
                if (top.below != g.descendantCount())
                    fail(nodeLabel(top.off) + " gives descendant count " + std::to_string(g.descendantCount()) +
                         " but " + (top.below >= kCap ? std::string("more than 2^32") : std::to_string(top.below)) +
                         " nodes lie below it");
                // Looked up again instead of keeping a pointer, because nodes inserted since may
                // have moved the table.
                NodeState* st = nodes_.find(top.off);
                st->state = 2;
                st->height = top.height;
                st->below = top.below;
                if (depth == 0) {
                    info_.depth = top.height;
                    return;
                }
                Frame& parent = frames[depth - 1];
                // The finished group counts as one node in its parent, plus everything below it.
                parent.below = std::min(kCap, parent.below + 1 + top.below);
                parent.height = uint8_t(std::max<int>(parent.height, top.height + 1));
                --depth;
                continue;
            }
            // Advanced before going down, so that the group continues with its next entry when it
            // is on top again.
            const uint16_t i = top.next++;
            const ChildEntryView entry = g.child(i);
            const uint32_t parent = top.off;
            auto from = [&] { return nodeLabel(parent) + " child entry " + std::to_string(i); };
            NodeState* st = nodes_.find(entry.node);
            // State 1 means the node is still open further up the path, so entering it would never
            // end.
            if (st && st->state == 1)
                fail(from() + ": " + nodeLabel(entry.node) + " contains itself (path " + path(frames, depth + 1) + ")");
            if (!st) {
                const uint8_t type = record(entry.node, from);
                st = nodes_.insert(entry.node);
                st->type = type;
                if (type == kGroupNode) {
                    // Tested before the push, as one frame more would lie outside the array.
                    // Definitions get no frame and meet their depth check further down.
                    if (depth + 1 > kMaxDepth)
                        fail("nesting too deep: " + nodeLabel(entry.node) + " lies " + std::to_string(depth + 1) +
                             " levels below the root (path " + path(frames, depth + 1) + "); the walks go " +
                             std::to_string(kMaxWalkDepth) + " levels below the world and library at most");
                    st->state = 1;
                    frames[++depth] = {entry.node, 0, 0, 0};
                    continue;
                }
                // A definition is finished at once with height 0 and nothing below it, so it can
                // share the code below with groups that were finished earlier.
                st->state = 2;
            }
            // A shared group is not walked again, so its known height is added to the depth at
            // which it is met now. One with 3 levels below it, met at depth 5, reaches depth 8 and
            // is refused if that is beyond the limit.
            if (depth + 1 + st->height > kMaxDepth)
                fail("nesting too deep: " + nodeLabel(entry.node) + " reached " + std::to_string(depth + 1) +
                     " levels below the root (path " + path(frames, depth + 1) + ") has " +
                     std::to_string(st->height) + " more levels below it; the walks go " +
                     std::to_string(kMaxWalkDepth) + " levels below the world and library at most");
            // A finished node adds its whole count here, which gives the number for every parent
            // although its subtree was walked once.
            top.below = std::min(kCap, top.below + 1 + st->below);
            top.height = uint8_t(std::max<int>(top.height, st->height + 1));
        }
    }

    void rootShape() {
        // The walk has already checked these child nodes, so their types can be read directly.
        // Children after the second are allowed and put to no use here.
        GroupView root = v_.group(v_.rootOffset());
        if (root.childCount() < 2)
            fail("root " + nodeLabel(root.offset()) + " has " + std::to_string(root.childCount()) +
                 " children; it needs the world and the library");
        const uint32_t world = root.child(0).node, library = root.child(1).node;
        if (b_.u8(world) != kGroupNode) fail("the world, " + nodeLabel(world) + ", is not a group");
        if (b_.u8(library) != kGroupNode) fail("the library, " + nodeLabel(library) + ", is not a group");
        info_.alternativeCount = v_.group(world).childCount();
        if (info_.alternativeCount == 0) fail("the world, " + nodeLabel(world) + ", has no starts");
    }

    std::string recordLabel(const Extent& r) const {
        switch (r.kind) {
        case RecordKind::header: return "header";
        case RecordKind::pool: return "string pool";
        case RecordKind::colours: return "colour table";
        case RecordKind::group:
        case RecordKind::definition: return nodeLabel(r.owner);
        case RecordKind::children: return "child entries of " + nodeLabel(r.owner);
        case RecordKind::shape: return "shape at offset " + Hex(r.owner);
        case RecordKind::points: return "point array of the shape at offset " + Hex(r.owner);
        case RecordKind::faces: return "face records of the shape at offset " + Hex(r.owner);
        case RecordKind::indices: return "a vertex index list of the shape at offset " + Hex(r.owner);
        }
        return "record";
    }

    // A property's values end inside its own list: the entries must not
    // share a byte with any other record (a value count that runs on would
    // read the following record as values, and the next entry from it).
    void propertiesInsideTheirLists() {
        const size_t n = records_.size();
        if (n == 0 || entries_.size() == 0) return;
        Extent* r = records_.data();
        // Sorting in place gives up the order in which the records were found, which nothing needs
        // after the walk.
        std::sort(r, r + n, [](const Extent& x, const Extent& y) { return x.start < y.start; });
        // reach[i]: the record reaching furthest among the first i + 1.
        ScratchArray<uint32_t> reach(a_, n);
        // Records may overlap or lie inside one another, so the last one to start need not be the
        // last to end; this keeps the index of the furthest end up to each position.
        for (size_t i = 0; i < n; ++i)
            reach[i] = uint32_t(i == 0 || r[i].end > r[reach[i - 1]].end ? i : reach[i - 1]);
        for (size_t e = 0; e < entries_.size(); ++e) {
            const EntryExtent& entry = entries_[e];
            // The records that start before the entry ends.
            const size_t k = size_t(std::lower_bound(r, r + n, entry.end,
                                                     [](const Extent& x, uint64_t end) { return x.start < end; }) -
                                    r);
            if (k == 0) continue;
            // Only the furthest-reaching of the records that start before the entry ends has to be
            // tested: if that one stops at or before the entry's start, so do the others. For an
            // entry at 100 to 112, a record at 104 to 136 overlaps, while one starting at 112 is
            // not among those looked at.
            const Extent& hit = r[reach[k - 1]];
            if (hit.end <= entry.start) continue;
            // Entries are compared with records_ only and not with each other, so nodes may share
            // a property list.
            const uint16_t keyword = b_.u16(entry.start), count = b_.u16(entry.start + 2);
            fail(nodeLabel(entry.owner) + " property " + std::to_string(entry.index) + nameOf(keyword) + " with " +
                 std::to_string(count) + " values (bytes " + Hex(entry.start) + " to " + Hex(entry.end) + ") " +
                 (hit.start >= entry.start ? "runs into the " : "lies inside the ") + recordLabel(hit) +
                 " (bytes " + Hex(hit.start) + " to " + Hex(hit.end) + ")");
        }
    }

    ImageBytes b_;
    WorldImageView v_;
    const ScratchAllocator& a_;
    // The keys are offsets of node records, shape records, property lists and face record arrays
    // in turn, so that whatever is shared is recognised by where it lies.
    OffsetTable<NodeState> nodes_;
    OffsetTable<ShapeSeen> shapes_;
    OffsetTable<ListSeen> lists_;
    OffsetTable<FacesSeen> faces_;
    ScratchVector<Extent> records_;
    ScratchVector<EntryExtent> entries_;
    WorldImageInfo info_;
};

} // namespace

ScratchAllocator DefaultScratchAllocator() { return {MallocScratch, FreeScratch, nullptr}; }

WorldImageInfo ValidateWorldImage(std::span<const uint8_t> image, const ScratchAllocator& scratch) {
    // The validator keeps a reference to the allocator, which must outlive this call. The tables
    // are released by their destructors, also when a check throws.
    return Validator(image, scratch).run();
}

} // namespace formats
