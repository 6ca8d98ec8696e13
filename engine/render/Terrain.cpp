#include "engine/render/Terrain.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/FacePlanes.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/NetScenario.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "formats/TerrainDb.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace sim {

namespace tdb = formats::terrain;

// The storage of one tile's shapes while it is active: the shape records,
// faces, points and index lists of its three levels and its saved colours,
// all at the loader's limits so that any tile the file may hold fits.
class CTerrainSlot {
public:
    ShapeRecord shapes[tdb::kLevels];
    FaceRecord faces[tdb::kLevels][tdb::kMaxShapeFaces];
    ShortVector points[tdb::kLevels][tdb::kMaxShapePoints];
    uint8_t pointBytes[tdb::kLevels][tdb::kMaxShapePoints * tdb::kPointSize];
    uint8_t indexBytes[tdb::kMaxTileIndices * 2];
    uint16_t saved[tdb::kLevels * tdb::kMaxShapeFaces];
    int32_t savedCount;
    bool present[tdb::kLevels];
    // Shape instances made at the world build for a prepared tile, until its
    // object adopts them.
    CShapeInstance* ready[tdb::kLevels];
    CTerrainSlot* nextFree;
};

namespace {

struct TerrainState {
    DefinitionNode* definition;
    uint16_t* colourMap;
    uint16_t colourCount;
    TerrainTile* tiles;
    int32_t tileCount;
    int32_t spawnRange;
    int16_t currentTile;
    int16_t detail;
    formats::TerrainTileData* scratch;
    CTerrainSlot* slots;
    CTerrainSlot* freeSlots;
    int32_t slotCapacity;
    int32_t slotsInUse;
    int32_t peakSlotsInUse;
    int32_t tilesLoaded;
    int32_t tilesRefused;
    int32_t tilesWithoutSlot;
    bool slotShortageTraced;
    // Tiles read and filled at the world build (see PrepareStartTiles):
    // preparedOf[tile] is the slot holding the tile ready, or null.
    CTerrainSlot** preparedOf;
    CTerrainSlot* preparedSlots;
    int32_t tilesPrepared;
    int32_t preparedTaken;
};

constinit TerrainState gTerrain{};
constinit CGrowList<CWorldObject*> gActiveTerrain{HeapScope::Library};

// The host's seek and read with a read-ahead window: a tile's records lie
// together in the file, and the reader asks for each face's index list on
// its own, so one host read of a window serves many of the reader's.  The
// window is the engine's own memory of fixed size; every byte still comes
// through the host's functions.
class CWindowedSource final : public formats::TerrainSource {
public:
    CWindowedSource(formats::TerrainCallbackSource::SeekFn* seek, formats::TerrainCallbackSource::ReadFn* read)
        : seek_(seek), read_(read) {}
    bool Seek(uint32_t offset) override {
        pos_ = offset;
        return true;
    }
    size_t Read(void* out, size_t size) override {
        auto* to = static_cast<uint8_t*>(out);
        size_t done = 0;
        while (done < size) {
            if (pos_ < start_ || pos_ >= start_ + filled_) {
                if (!Fill())
                    break;
            }
            const size_t n = std::min<size_t>(size - done, start_ + filled_ - pos_);
            std::memcpy(to + done, window_ + (pos_ - start_), n);
            done += n;
            pos_ += static_cast<uint32_t>(n);
        }
        return done;
    }
    // Forgets the window (the file may have changed between runs).
    void Forget() { filled_ = 0; }

private:
    bool Fill() {
        filled_ = 0;
        start_ = pos_;
        if (pos_ > 0x7FFFFFFFu || seek_(static_cast<int32_t>(pos_), 0) != static_cast<int32_t>(pos_))
            return false;
        filled_ = read_(window_, 1, sizeof window_);
        if (filled_ > sizeof window_)
            filled_ = 0;
        return filled_ > 0;
    }

    formats::TerrainCallbackSource::SeekFn* seek_;
    formats::TerrainCallbackSource::ReadFn* read_;
    uint32_t pos_ = 0;
    uint32_t start_ = 0;
    uint32_t filled_ = 0;
    uint8_t window_[16384];
};

// The file stays behind the host's functions for the run; the reader keeps
// the header and the path to the tile group.
std::optional<CWindowedSource> gSource;
std::optional<formats::TerrainDbReader> gReader;

void ResetTerrain() {
    gReader.reset();
    gSource.reset();
    gActiveTerrain.Clear();
    // The blocks themselves go with the run's heap.
    gTerrain = TerrainState{};
}
CRunReset gTerrainReset(&ResetTerrain);

int32_t ApproxLength64(int64_t x, int64_t y, int64_t z) {
    x = x < 0 ? -x : x;
    y = y < 0 ? -y : y;
    z = z < 0 ? -z : z;
    int64_t d;
    if (x >= y && x >= z)
        d = x + ((y + z) >> 2);
    else if (y >= z)
        d = y + ((x + z) >> 2);
    else
        d = z + ((x + y) >> 2);
    return d > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(d);
}

bool DisplayActive() {
    const CScenario* s = CurrentScenario();
    return s && s->displayActive;
}

void ShowWaitCursor() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    zabi::ShowWaitCursorFn* const show = sim ? sim->ShowWaitCursor : nullptr;
    if (show)
        show();
}

const TerrainDetailRow& DetailRow() {
    return kTerrainDetail[gTerrain.detail];
}

CTerrainSlot* TakeSlot() {
    CTerrainSlot* s = gTerrain.freeSlots;
    if (!s)
        return nullptr;
    gTerrain.freeSlots = s->nextFree;
    s->nextFree = nullptr;
    ++gTerrain.slotsInUse;
    gTerrain.peakSlotsInUse = std::max(gTerrain.peakSlotsInUse, gTerrain.slotsInUse);
    return s;
}

void GiveSlot(CTerrainSlot* s) {
    s->nextFree = gTerrain.freeSlots;
    gTerrain.freeSlots = s;
    --gTerrain.slotsInUse;
}

void RemoveFromActiveList(CWorldObject* object) {
    for (int16_t i = gActiveTerrain.Count(); i-- > 0;) {
        if (gActiveTerrain[i] == object)
            gActiveTerrain.RemoveAt(i);
    }
}

void PutLe16(uint8_t* p, int16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

// How many tiles one place can have in reach: the tiles in a square of twice
// the reach (tile range, rebuild travel and a tile's size beyond the spawn
// range) at the spacing of the tiles nearest the origin.  No more than the
// file holds.
int32_t SlotCapacity(int32_t radius) {
    const int32_t n = gTerrain.tileCount;
    if (n <= 1)
        return n;
    const TerrainTile& first = gTerrain.tiles[0];
    int64_t spacing = 0;
    for (int32_t i = 1; i < n; ++i) {
        const int64_t dx = std::abs(int64_t{gTerrain.tiles[i].x} - first.x);
        const int64_t dz = std::abs(int64_t{gTerrain.tiles[i].z} - first.z);
        const int64_t d = std::max(dx, dz);
        if (d > 0 && (spacing == 0 || d < spacing))
            spacing = d;
    }
    if (spacing == 0)
        return n;
    const int64_t reach = int64_t{gTerrain.spawnRange} + 39600 + 2 * int64_t{radius};
    const int64_t side = 2 * reach / spacing + 2;
    return static_cast<int32_t>(std::min<int64_t>(n, side * side));
}

// Reads the tile's node and shapes into the scratch block (false, with the
// reason, when the reader refuses them).
bool ReadTile(int32_t node, const char** why) {
    try {
        gReader->LoadTile(static_cast<uint32_t>(node), *gTerrain.scratch);
    } catch (const formats::FormatError& error) {
        *why = error.what();
        return false;
    }
    return true;
}

// The slot's shape records, faces, points, index lists and saved colours
// from the tile read into the scratch block.  Nothing here depends on the
// object the slot serves: a slot filled at the world build serves the
// tile's object later as it is.
void FillSlot(CTerrainSlot& slot) {
    const TerrainState& t = gTerrain;
    const formats::TerrainTileData& data = *t.scratch;
    // 4.  The distances of the levels, stretched over missing ones.
    const TerrainDetailRow& row = DetailRow();
    int32_t nearOf[3] = {0, row.nearDistance, row.middle};
    int32_t farOf[3] = {row.nearDistance, row.middle, row.tileRange};
    if (!data.present[1]) {
        farOf[0] = row.tileRange;
    } else if (!data.present[2]) {
        farOf[0] = row.middle;
        nearOf[1] = row.middle;
        farOf[1] = row.tileRange;
    }

    // 3, 5, 6.  The shapes, their index lists in the tile's own array and
    // the saved colours, level by level and face by face.
    int32_t saved = 0;
    for (int16_t k = 0; k < tdb::kLevels; ++k) {
        slot.present[k] = data.present[size_t(k)];
        slot.ready[k] = nullptr;
        if (!data.present[size_t(k)])
            continue;
        const formats::TerrainShapeData& in = data.shapes[size_t(k)];
        const int32_t points = in.record.vertexCount + in.record.faceCount;
        for (int32_t i = 0; i < points; ++i) {
            const formats::TerrainPoint& q = in.points[size_t(i)];
            slot.points[k][i] = {q.x, q.y, q.z};
            uint8_t* b = slot.pointBytes[k] + i * tdb::kPointSize;
            PutLe16(b, q.x);
            PutLe16(b + 2, q.y);
            PutLe16(b + 4, q.z);
        }
        for (int32_t f = 0; f < in.record.faceCount; ++f) {
            const formats::TerrainFace& face = in.faces[size_t(f)];
            const formats::TerrainFaceRecord& r = face.record;
            uint8_t* list = slot.indexBytes + 2 * face.firstIndex;
            for (int32_t i = 0; i < r.indexCount; ++i)
                PutLe16(list, static_cast<int16_t>(data.indices[size_t(face.firstIndex + i)])), list += 2;
            const uint16_t colour = r.colour < t.colourCount ? t.colourMap[r.colour] : uint16_t{0};
            slot.faces[k][f] = {0,
                                r.flags,
                                colour,
                                IndexList(slot.indexBytes + 2 * face.firstIndex, static_cast<uint32_t>(r.indexCount)),
                                r.indexCount,
                                r.front,
                                r.back,
                                r.next,
                                r.surface};
            slot.saved[saved++] = colour;
        }
        // The plane table of the tile the slot held before goes with it;
        // this tile's is made with its first instance.
        FreeFacePlanes(&slot.shapes[k]);
        slot.shapes[k] = {0,
                          1,
                          nearOf[k],
                          farOf[k],
                          in.record.vertexCount,
                          in.record.scaleExponent,
                          PointArray(slot.pointBytes[k], static_cast<uint32_t>(points)),
                          in.record.chainHeads,
                          in.record.faceCount,
                          slot.faces[k],
                          slot.points[k]};
    }
    slot.savedCount = saved;
}

// The start points of a network arena: the world's definitions whose names
// begin with "start" (where the arena puts the player at the first respawn
// and after every loss), as the arena's own search finds them.
struct StartPoints {
    int32_t count;
    WorldPoint at[kNetMaxStarts];
};

int32_t CollectStartPoint(WorldNode* node, int32_t, WalkContext* context, void* user) {
    auto* starts = static_cast<StartPoints*>(user);
    DefinitionNode* d = node->AsDefinition();
    CWorld* world = TheWorld();
    if (!d || !world || starts->count >= kNetMaxStarts)
        return 0;
    const char* name = world->AtomText(d->name);
    if (!name || std::strncmp(name, "start", 5) != 0)
        return 0;
    Placement at = kIdentityPlacement;
    context->GetPlacement(&at);
    starts->at[starts->count++] = at.position;
    return 0;
}

// The first index of the tiles whose distance from the origin can lie
// within r of a place at distance d from it.
int32_t FirstTileNear(int32_t d, int32_t r) {
    const TerrainState& t = gTerrain;
    const int64_t low = int64_t{d} - r;
    int32_t lo = 0;
    int32_t hi = t.tileCount - 1;
    do {
        const int32_t mid = (lo + hi) / 2;
        if (t.tiles[mid].distance < low)
            lo = mid + 1;
        else
            hi = mid - 1;
    } while (hi > lo);
    return lo;
}

// Reads and fills, at the world build, the slots of the tiles within the
// spawn range (and a little beyond, for the eye's offset from the aircraft)
// of every start point, so that the visibility rebuild of a respawn spawns
// them without reading the file: the rebuild spawns the same tiles, with the
// same ids, and their objects take these slots as they are.  At most as many
// tiles as the pool holds; the slots go with the run's heap.
void PrepareStartTiles() {
    TerrainState& t = gTerrain;
    CWorld* world = TheWorld();
    if (!world || !gReader || !t.scratch || t.slotCapacity <= 0 || t.spawnRange <= 0)
        return;
    StartPoints starts{};
    world->WalkAll(&CollectStartPoint, &starts, false);
    if (starts.count == 0)
        return;
    const int32_t r = t.spawnRange + kPreparedTileSlack;
    // Which tiles, first counted, so that the slots are one block.
    t.preparedOf = static_cast<CTerrainSlot**>(MemAllocZero(static_cast<uint32_t>(t.tileCount) * sizeof(CTerrainSlot*)));
    if (!t.preparedOf)
        return;
    const auto wanted = [&](auto&& each) {
        for (int32_t s = 0; s < starts.count; ++s) {
            const WorldPoint& p = starts.at[s];
            const int32_t d = ApproxLength64(p.x, p.y, p.z);
            const int64_t high = int64_t{d} + r;
            for (int32_t i = FirstTileNear(d, r); i < t.tileCount && t.tiles[i].distance <= high; ++i) {
                const TerrainTile& tile = t.tiles[i];
                if (tile.node > 0 && ApproxLength64(int64_t{p.x} - tile.x, p.y, int64_t{p.z} - tile.z) < r)
                    each(i);
            }
        }
    };
    int32_t count = 0;
    // A tile near two start points counts once: marked while counting.
    CTerrainSlot* const mark = reinterpret_cast<CTerrainSlot*>(&t);
    wanted([&](int32_t i) {
        if (!t.preparedOf[i] && count < t.slotCapacity) {
            t.preparedOf[i] = mark;
            ++count;
        }
    });
    if (count == 0)
        return;
    // Zeroed: a slot's shape records hold no plane table before their fill.
    t.preparedSlots = static_cast<CTerrainSlot*>(
        MemAllocZero(static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(CTerrainSlot))));
    if (!t.preparedSlots) {
        Trace("terrain: no memory to prepare %d tiles", count);
        std::memset(t.preparedOf, 0, static_cast<size_t>(t.tileCount) * sizeof(CTerrainSlot*));
        return;
    }
    int32_t used = 0;
    for (int32_t i = 0; i < t.tileCount; ++i) {
        if (t.preparedOf[i] != mark)
            continue;
        t.preparedOf[i] = nullptr;
        const char* why = nullptr;
        // A tile the reader refuses is left to its spawn, which refuses it
        // the same way.
        if (!ReadTile(t.tiles[i].node, &why))
            continue;
        CTerrainSlot& slot = t.preparedSlots[used++];
        slot.nextFree = nullptr;
        FillSlot(slot);
        // The instances too: what they hold comes from the shape alone (the
        // owner is set when the tile's object adopts them).
        for (int16_t k = 0; k < tdb::kLevels; ++k)
            slot.ready[k] = slot.present[k] ? world->NewShapeInstance(&slot.shapes[k], nullptr) : nullptr;
        t.preparedOf[i] = &slot;
        ++t.tilesLoaded;
    }
    t.tilesPrepared = used;
}

// The slot prepared for the tile, taken (null when there is none).
CTerrainSlot* TakePrepared(int16_t tile) {
    TerrainState& t = gTerrain;
    if (!t.preparedOf || tile < 0 || tile >= t.tileCount)
        return nullptr;
    CTerrainSlot* s = t.preparedOf[tile];
    t.preparedOf[tile] = nullptr;
    if (s)
        ++t.preparedTaken;
    return s;
}

CClassRecord<CTerrain> gTerrainClass("CTerrain");
CClassRecord<CMyTerrain> gMyTerrainClass("CMyTerrain");

} // namespace

CGrowList<CWorldObject*>& ActiveTerrainList() {
    return gActiveTerrain;
}

int32_t CompareTileDistance(const TerrainTile* a, const TerrainTile* b) {
    return a->distance - b->distance;
}

void LoadTerrain() {
    CWorld* world = TheWorld();
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    ResetTerrain();
    if (!world || !sim)
        return;
    // 1.
    DefinitionNode* definition = world->FindDefinition(world->InternAtom("terhex"));
    if (!definition)
        return;
    // 2.  A detail byte beyond the table is taken as the farthest row.
    gTerrain.detail = static_cast<int16_t>(std::min<uint8_t>(sim->terrainDetail, 3));
    const TerrainDetailRow& row = DetailRow();
    definition->nearRange = row.tileRange;
    definition->farRange = row.tileRange;
    gTerrain.spawnRange = row.tileRange - kTerrainSpawnMargin;
    // The block's function fields are not aligned: copied out first.
    zabi::TerrainSeekFn* const seek = sim->TerrainSeek;
    zabi::TerrainReadFn* const read = sim->TerrainRead;
    if (!seek || !read)
        return;
    // 3.
    if (!DisplayActive())
        ShowWaitCursor();

    gSource.emplace(seek, read);
    formats::TerrainChildEntry* entries = nullptr;
    formats::TerrainColour* colours = nullptr;
    try {
        // 4, 5.
        gReader.emplace(*gSource);
        const uint16_t count = gReader->ColourCount();
        colours = static_cast<formats::TerrainColour*>(MemAlloc(uint32_t{count} * sizeof(formats::TerrainColour) + 1));
        gTerrain.colourMap = static_cast<uint16_t*>(MemAlloc(uint32_t{count} * 2 + 2));
        const int32_t n = gReader->TileCount();
        entries = static_cast<formats::TerrainChildEntry*>(MemAlloc(static_cast<uint32_t>(n) *
                                                                    sizeof(formats::TerrainChildEntry) + 1));
        gTerrain.tiles = static_cast<TerrainTile*>(MemAlloc(static_cast<uint32_t>(n) * sizeof(TerrainTile) + 1));
        gTerrain.scratch = static_cast<formats::TerrainTileData*>(MemAlloc(sizeof(formats::TerrainTileData)));
        if (!colours || !gTerrain.colourMap || !entries || !gTerrain.tiles || !gTerrain.scratch) {
            Trace("terrain: no memory for the tile table");
            MemFree(colours);
            MemFree(entries);
            ResetTerrain();
            return;
        }
        new (gTerrain.scratch) formats::TerrainTileData;
        gReader->ReadColours({colours, count});
        for (uint16_t i = 0; i < count; ++i) {
            const formats::TerrainColour& c = colours[i];
            gTerrain.colourMap[i] = world->Colours().ColourIndex(Keywords().mgColor, c.r, c.g, c.b, c.flag);
        }
        gTerrain.colourCount = count;
        // 6.
        gReader->ReadTileEntries({entries, static_cast<size_t>(n)});
        for (int32_t i = 0; i < n; ++i) {
            const formats::TerrainChildEntry& e = entries[i];
            gTerrain.tiles[i] = {e.placement.x, e.placement.z,
                                 ApproxLength64(e.placement.x, e.placement.y, e.placement.z),
                                 static_cast<int32_t>(e.nodeOffset)};
        }
        gTerrain.tileCount = n;
    } catch (const formats::FormatError& error) {
        Trace("terrain: the data base was refused: %s", error.what());
        MemFree(colours);
        MemFree(entries);
        ResetTerrain();
        return;
    }
    MemFree(colours);
    MemFree(entries);
    // 7.  A stable sort: equal distances keep the file's order, the same in
    // every run.
    std::stable_sort(gTerrain.tiles, gTerrain.tiles + gTerrain.tileCount,
                     [](const TerrainTile& a, const TerrainTile& b) { return CompareTileDistance(&a, &b) < 0; });
    gTerrain.definition = definition;

    // The pool of tile slots, for the tiles one place can have in reach.
    if (gTerrain.spawnRange > 0 && gTerrain.tileCount > 0) {
        const int32_t capacity = SlotCapacity(definition->size);
        gTerrain.slots = static_cast<CTerrainSlot*>(
            MemAllocZero(static_cast<uint32_t>(capacity) * static_cast<uint32_t>(sizeof(CTerrainSlot))));
        if (gTerrain.slots) {
            gTerrain.slotCapacity = capacity;
            for (int32_t i = capacity; i-- > 0;) {
                gTerrain.slots[i].nextFree = gTerrain.freeSlots;
                gTerrain.freeSlots = &gTerrain.slots[i];
            }
        } else {
            Trace("terrain: no memory for %d tiles", capacity);
        }
    }
    PrepareStartTiles();
}

void SpawnTerrainTiles(const WorldPoint& p) {
    TerrainState& t = gTerrain;
    CWorld* world = TheWorld();
    if (t.tileCount <= 0 || !t.definition || !world)
        return;
    const int32_t d = ApproxLength64(p.x, p.y, p.z);
    const int32_t r = t.spawnRange;
    if (r <= 0)
        return;
    const int64_t high = int64_t{d} + r;
    for (int32_t i = FirstTileNear(d, r); i < t.tileCount && t.tiles[i].distance <= high; ++i) {
        TerrainTile& tile = t.tiles[i];
        if (tile.node <= 0 || ApproxLength64(int64_t{p.x} - tile.x, p.y, int64_t{p.z} - tile.z) >= r)
            continue;
        if (!t.freeSlots) {
            // Tried again at the next rebuild.
            ++t.tilesWithoutSlot;
            if (!t.slotShortageTraced)
                Trace("terrain: all %d tile slots in use", t.slotCapacity);
            t.slotShortageTraced = true;
            continue;
        }
        t.currentTile = static_cast<int16_t>(i);
        Placement at = kIdentityPlacement;
        at.position = {tile.x, 0, tile.z};
        if (CWorldObject* made = world->SpawnObject(t.definition, at)) {
            tile.node = -tile.node;
            if (auto* terrain = dynamic_cast<CTerrain*>(made))
                terrain->ClaimTile();
        }
    }
}

TerrainStatus Terrain() {
    const TerrainState& t = gTerrain;
    return {t.tiles,          t.tileCount,      t.spawnRange,       t.detail,
            t.definition,     t.slotCapacity,   t.slotsInUse,       t.peakSlotsInUse,
            t.tilesLoaded,    t.tilesRefused,   t.tilesWithoutSlot, t.tilesPrepared,
            t.preparedTaken};
}

// ---------------------------------------------------------------------------

CTerrain::CTerrain(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement), tileIndex_(gTerrain.currentTile) {
    hitPoints = 0;
    slot_ = TakeSlot();
}

CTerrain::~CTerrain() {
    RemoveFromActiveList(this);
    GiveTileBack();
    ReleaseSlot();
}

void CTerrain::GiveTileBack() {
    if (owner_ && tileIndex_ >= 0 && tileIndex_ < gTerrain.tileCount) {
        TerrainTile& tile = gTerrain.tiles[tileIndex_];
        if (tile.node < 0)
            tile.node = -tile.node;
    }
    owner_ = false;
}

void CTerrain::ReleaseSlot() {
    if (slot_)
        GiveSlot(slot_);
    slot_ = nullptr;
}

const uint16_t* CTerrain::SavedColours() const {
    return slot_ && slot_->savedCount > 0 ? slot_->saved : nullptr;
}

void CTerrain::BuildShapes(int16_t) {
    TerrainState& t = gTerrain;
    for (int16_t k = 0; k < tdb::kLevels; ++k)
        SetShapeInstance(k, nullptr);
    if (!slot_ || !gReader || !t.scratch || tileIndex_ < 0 || tileIndex_ >= t.tileCount)
        return;
    slot_->savedCount = 0;
    TerrainTile& tile = t.tiles[tileIndex_];
    const int32_t node = tile.node < 0 ? -tile.node : tile.node;
    if (node == 0)
        return;
    // 1.
    if (!DisplayActive())
        ShowWaitCursor();
    // 2.  A slot filled at the world build takes the place of the one taken
    // from the pool, which is kept aside: the pool's count stays the same.
    if (CTerrainSlot* ready = TakePrepared(tileIndex_)) {
        slot_->nextFree = nullptr;
        ready->nextFree = nullptr;
        slot_ = ready;
    } else {
        const char* why = nullptr;
        if (!ReadTile(node, &why)) {
            // Never tried again: the tile stays a hole in the land.
            Trace("terrain: tile %d at (%d, %d) refused: %s", tileIndex_, tile.x, tile.z, why);
            ++t.tilesRefused;
            tile.node = 0;
            return;
        }
        ++t.tilesLoaded;
        FillSlot(*slot_);
    }

    CWorld* world = TheWorld();
    for (int16_t k = 0; k < tdb::kLevels; ++k) {
        if (!slot_->present[k])
            continue;
        ShapeRecord& shape = slot_->shapes[k];
        CShapeInstance* instance = slot_->ready[k];
        slot_->ready[k] = nullptr;
        if (!instance)
            instance = world ? world->NewShapeInstance(&shape, this) : NewShapeInstanceFor(&shape, this);
        SetShapeInstance(k, instance);
        if (instance && !(flags & kObjDynamicPose) && placement.matrix.flags != kAxisIdentity)
            instance->CachePoints(placement.matrix);
    }
}

void CTerrain::activate(CEyepoint* eyepoint) {
    if (flags & kObjActive)
        return;
    CWorldObject::activate(eyepoint);
    // The tile's shapes are its own, not the definition's.
    uint16_t most = 0;
    for (const CShapeInstance* s : shapes) {
        if (s && s->faceCount > most)
            most = s->faceCount;
    }
    largestFaceCount = most;
    gActiveTerrain.Append(this);
    SetExtraRadius(0);
    flags |= kObjRelightPending;
    nearRange = gTerrain.definition ? DetailRow().tileRange : nearRange;
}

void CTerrain::deactivate(int32_t unlink) {
    RemoveFromActiveList(this);
    CWorldObject::deactivate(unlink);
    GiveTileBack();
    ReleaseSlot();
}

CMyTerrain::CMyTerrain(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement) {
    hitPoints = 0;
}

CMyTerrain::~CMyTerrain() {
    RemoveFromActiveList(this);
}

void CMyTerrain::activate(CEyepoint* eyepoint) {
    if (flags & kObjActive)
        return;
    CWorldObject::activate(eyepoint);
    gActiveTerrain.Append(this);
}

void CMyTerrain::deactivate(int32_t unlink) {
    RemoveFromActiveList(this);
    CWorldObject::deactivate(unlink);
}

} // namespace sim
