/*
 * Links a guest to a host, finds the BSP cell of the host's shapes that holds it, and draws the
 * guest from the priorities kept for that cell. NestObject and NestObjectForced vet a pair, drop
 * the guest's old link, make the new one and leave cells and depth keys to AfterLink. A link's
 * needs are counted in its host's cells and, through nestLink, in those of the hosts further out,
 * so inner links must release their cells before an outer link goes. DrawNestedGuest later takes a
 * base from the cell and moves it on.
 */
#include "engine/render/NestLink.h"

#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/GrowList.h"
#include "engine/core/Keywords.h"
#include "engine/core/ObjectProbe.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/WorldObject.h"
#include "engine/render/NestCell.h"
#include "engine/render/RenderState.h"
#include "engine/render/SceneManager.h"
#include "engine/render/ShapeDraw.h"
#include "engine/render/SpanView.h"

namespace sim {
namespace {

// Must stay a power of two, since kChains - 1 masks the id, and at most 256, since the result is
// kept in 8 bits.
constexpr int kChains = 256;
constexpr uint32_t kNotGuest = kObjDead | kObjSeparateDisplay | kObjHiddenMember;
constexpr uint32_t kNotHost = kObjDead | kObjHiddenMember;

struct NestState {
    // Hosts share chains: ids 44 and 300 both give 44. A walk along a chain therefore has to test
    // each link's host.
    CNestLink* chains[kChains];
    int32_t links;
};
constinit NestState gNest{};

void ResetNest() {
    // The records go with the run's heap.
    gNest = NestState{};
}
CRunReset gNestReset(&ResetNest);

// A host keeps the chain it had when its first guest came: the id it was
// chosen by goes when the host is killed, and its links must still be found
// (to be unlinked before the host is freed).
CNestLink*& ChainOf(const CWorldObject* host) {
    return gNest.chains[host->guestChain];
}

bool IsTile(const CWorldObject* o) {
    const DefinitionNode* d = o->Definition();
    return d && d->ClassAtom() == Keywords().CTerrain;
}

int32_t Approx(const CWorldObject* a, const CWorldObject* b) {
    return ApproxDistance(&a->placement.position, &b->placement.position);
}

int32_t Euclid(const CWorldObject* a, const CWorldObject* b) {
    return Distance3(&a->placement.position, &b->placement.position, nullptr);
}

// Read again when cells are released, so largestFaceCount must not change while a link's cells are
// valid, or the counts would not return to what they were.
int16_t PrioritySpan(const CWorldObject* o) {
    return static_cast<int16_t>(o->largestFaceCount);
}

CShapeInstance* FirstShape(const CWorldObject* o) {
    for (CShapeInstance* s : o->shapes)
        if (s)
            return s;
    return nullptr;
}

// The guest's position in the host's shape units, shifted so that a size v
// fits 15 bits; s is the shift FindCellFace takes.
ShortVector GuestPoint(const CWorldObject* host, const CWorldObject* guest, int64_t v, int16_t* s) {
    const CShapeInstance* shape = FirstShape(host);
    const int e = shape ? static_cast<int16_t>(shape->scaleExponent) : 0;
    // With exponent 2, a size of 20000 becomes 80000 shape units, which takes a shift of 2 to fit.
    // The offsets then move by shift - e = 0 bits, and FindCellFace brings the vertices to the
    // same scale by shifting them right by 2.
    v = e >= 0 ? v << e : v >> -e;
    int16_t shift = 0;
    while (v >= 0x8000 || v < -0x8000) {
        v >>= 1;
        ++shift;
    }
    if (shift < e)
        shift = static_cast<int16_t>(e);
    *s = shift;
    // The caller's v has to cover the offset between the two objects, because the casts below keep
    // just the low 16 bits.
    const int n = shift - e;
    const auto c = [&](int32_t d) { return static_cast<int16_t>(n >= 0 ? d >> n : d << -n); };
    const WorldPoint& g = guest->placement.position;
    const WorldPoint& h = host->placement.position;
    return {c(g.x - h.x), c(g.y - h.y), c(g.z - h.z)};
}

// Makes the face's cell on first use, then adds the span to the count for the given side. When
// memory or a slot can't be had, the handle comes back as -1 and nothing is counted.
void AddToCell(CShapeInstance* shape, int16_t face, uint8_t side, int16_t span, int16_t* handleOut) {
    ShapeFace& f = shape->faces[face];
    CNestCell* cell = f.cell >= 0 ? NestCellAt(f.cell) : nullptr;
    if (!cell) {
        cell = static_cast<CNestCell*>(MemAllocZero(sizeof(CNestCell)));
        if (!cell) {
            *handleOut = -1;
            return;
        }
        cell->shape = shape;
        cell->face = face;
        if (AddNestCell(cell) < 0) {
            MemFree(cell);
            *handleOut = -1;
            return;
        }
        f.cell = cell->handle;
    }
    if (side)
        cell->backCount = static_cast<int16_t>(cell->backCount + span);
    else
        cell->frontCount = static_cast<int16_t>(cell->frontCount + span);
    *handleOut = cell->handle;
}

void RemoveFromCell(int16_t handle, uint8_t side, int16_t span) {
    CNestCell* cell = NestCellAt(handle);
    if (!cell)
        return;
    if (side)
        cell->backCount = static_cast<int16_t>(cell->backCount - span);
    else
        cell->frontCount = static_cast<int16_t>(cell->frontCount - span);
    // The last guest out frees the cell. The face gives up its handle first, and only if it still
    // names this cell, so that it never clears another cell's entry.
    if (cell->frontCount <= 0 && cell->backCount <= 0) {
        auto* shape = static_cast<CShapeInstance*>(cell->shape);
        if (shape && cell->face >= 0 && cell->face < shape->faceCount && shape->faces[cell->face].cell == handle)
            shape->faces[cell->face].cell = kCellNone;
        RemoveNestCell(handle);
        MemFree(cell);
    }
}

CNestLink* MakeLink(CWorldObject* host, CWorldObject* guest, int32_t distance, int32_t key, uint8_t forced) {
    auto* link = new CNestLink;
    if (!link)
        return nullptr;
    link->host = host;
    link->guest = guest;
    link->distance = distance;
    link->depthKey = key;
    link->forced = forced;
    // The chain is chosen for the first guest only and must be set before ChainOf is used below;
    // choosing again later could lose the links already hung on the old chain.
    if (host->guestCount == 0)
        host->guestChain = static_cast<uint8_t>(static_cast<uint32_t>(host->id) & (kChains - 1));
    host->flags &= ~uint32_t{kObjGuestCellsValid};
    host->guestCount = static_cast<uint16_t>(host->guestCount + 1);
    guest->nestLink = link;
    CNestLink*& chain = ChainOf(host);
    link->next = chain;
    chain = link;
    ++gNest.links;
    return link;
}

void Drop(CNestLink* link) {
    link->Unlink();
    delete link;
}

// The links of a host, collected first: unlinking changes the chain.
template <class Want>
void DropLinksOf(CWorldObject* host, Want want) {
    CGrowList<CNestLink*> doomed;
    for (CNestLink* l = ChainOf(host); l; l = l->next)
        if (l->host == host && want(l))
            doomed.Append(l);
    for (CNestLink* l : doomed)
        Drop(l);
}

// A host that is itself a guest gets its cells at once. A guest that arrives with guests of its
// own, which are forced links by now, passes its new key down: linked at -200000000, its guests go
// to -300000000.
void AfterLink(CWorldObject* host, CWorldObject* guest, CNestLink* link) {
    if (link->depthKey < -kNestKeyStep)
        UpdateGuestCells(host);
    if (guest->guestCount) {
        UpdateGuestCells(host);
        link->PropagateDepthKey();
    }
}

} // namespace

// Walks the shape's BSP tree from face 0, going to the back or front child by the side p lies on,
// and returns the last face reached. A shape without faces or points gives face 0, front side.
int16_t FindCellFace(const CShapeInstance* shape, uint8_t* side, uint8_t shift, ShortVector p) {
    if (!shape || !shape->faces || shape->faceCount <= 0 || !shape->pointCache) {
        *side = 0;
        return 0;
    }
    const CWorldObject* owner = shape->owner;
    if (owner && (owner->flags & kObjDynamicPose)) {
        // Turns the point by the owner's matrix before it is compared with the cached points.
        // Entries have 14 fraction bits (16384 is one), and adding 8192 rounds to nearest.
        const auto& m = owner->placement.matrix.m;
        const int32_t v[3] = {p.x, p.y, p.z};
        int16_t r[3];
        for (int i = 0; i < 3; ++i)
            r[i] = static_cast<int16_t>((m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] + 8192) >> 14);
        p = {r[0], r[1], r[2]};
    }
    int16_t i = 0;
    // The step limit ends the walk even if the child indices form a loop.
    for (int32_t steps = shape->faceCount; steps-- > 0;) {
        const ShapeFace& f = shape->faces[i];
        const int16_t k = f.indices.At(0);
        const ShortVector v = k >= 0 && k < shape->vertexCount ? shape->pointCache[k] : ShortVector{0, 0, 0};
        // The face normals follow the vertices in the point cache.
        const ShortVector n = shape->pointCache[shape->vertexCount + i];
        // Positive means p is behind the face. With normal (0, 16384, 0), a point one unit below
        // the plane gives 16384 and counts as behind; a point in the plane gives 0 and counts as
        // front.
        const int32_t dot = static_cast<int16_t>((v.x >> shift) - p.x) * n.x +
                            static_cast<int16_t>((v.y >> shift) - p.y) * n.y +
                            static_cast<int16_t>((v.z >> shift) - p.z) * n.z;
        *side = dot > 16383 ? 1 : 0;
        const int16_t child = *side ? f.backChild : f.frontChild;
        // Face 0 is the root and so can't be a child, which lets 0 mean no child.
        if (child <= 0 || child >= shape->faceCount)
            return i;
        i = child;
    }
    return i;
}

void CNestLink::ComputeCells() {
    if (cellsValid)
        return;
    int16_t s = 0;
    const ShortVector p =
        GuestPoint(host, guest, 2 * (int64_t{guest->boundingRadius} + host->boundingRadius) + host->radius, &s);
    const int16_t span = PrioritySpan(guest);
    for (int k = 2; k >= 0; --k) {
        cell[k] = -1;
        CShapeInstance* shape = host->shapes[k];
        if (!shape || !shape->faces)
            continue;
        const int16_t f = FindCellFace(shape, &side[k], static_cast<uint8_t>(s), p);
        if (shape->faces[f].cell == kCellUnset)
            continue;
        AddToCell(shape, f, side[k], span, &cell[k]);
    }
    // The hosts further out need room for this guest too: if the host takes 40 values in its own
    // host's cell and the guest 12, that cell counts 52. Outer links without cells are skipped, so
    // theirs must be computed first, as DepthKeyFor and DepthKey do before a link is made.
    for (CNestLink* h = host->nestLink; h; h = h->host->nestLink) {
        for (int k = 0; k < 3; ++k) {
            if (h->cell[k] < 0)
                continue;
            int16_t ignored;
            if (CNestCell* c = NestCellAt(h->cell[k]))
                AddToCell(static_cast<CShapeInstance*>(c->shape), c->face, h->side[k], span, &ignored);
        }
    }
    cellsValid = 1;
}

// Takes back what ComputeCells added, along the same nestLink path, so it has to run before any
// link on that path is cut.
void CNestLink::ReleaseCells() {
    if (!cellsValid)
        return;
    const int16_t span = PrioritySpan(guest);
    for (int k = 0; k < 3; ++k) {
        if (cell[k] >= 0)
            RemoveFromCell(cell[k], side[k], span);
        cell[k] = -1;
    }
    for (CNestLink* h = host->nestLink; h; h = h->host->nestLink) {
        for (int k = 0; k < 3; ++k)
            if (h->cell[k] >= 0)
                RemoveFromCell(h->cell[k], h->side[k], span);
    }
    cellsValid = 0;
    host->flags &= ~uint32_t{kObjGuestCellsValid};
}

void CNestLink::Unlink() {
    // The guest's own guests are counted in outer cells through guest->nestLink, so they must let
    // go while that pointer still stands.
    if (guest->guestCount)
        DetachUnforcedGuests(guest);
    ReleaseCells();
    for (CNestLink** at = &ChainOf(host); *at; at = &(*at)->next) {
        if (*at == this) {
            *at = next;
            --gNest.links;
            break;
        }
    }
    next = nullptr;
    host->guestCount = static_cast<uint16_t>(host->guestCount ? host->guestCount - 1 : 0);
    guest->nestLink = nullptr;
    guest->flags |= kObjEnteringScene;
}

int32_t CNestLink::DepthKey() {
    ComputeCells();
    return host->nestLink ? host->nestLink->DepthKey() - kNestKeyStep : -kNestKeyStep;
}

// Returns the key for g as a fellow of X, or 0 if g is not in the same cell and on the same side
// as X in each shape of T where X has a cell. Real keys are negative, so 0 is free to mean
// refusal. Hosts further out are asked in turn.
int32_t CNestLink::DepthKeyFor(CWorldObject* g) {
    // This link holds host X in its host T.
    ComputeCells();
    CWorldObject* t = host;
    int16_t s = 0;
    const ShortVector p = GuestPoint(t, g, int64_t{g->boundingRadius} - g->radius + t->boundingRadius + t->radius, &s);
    for (int k = 2; k >= 0; --k) {
        CShapeInstance* shape = t->shapes[k];
        if (!shape || cell[k] < 0)
            continue;
        uint8_t sd = 0;
        const int16_t f = FindCellFace(shape, &sd, static_cast<uint8_t>(s), p);
        const CNestCell* c = NestCellAt(cell[k]);
        if (!c || c->face != f || sd != side[k])
            return 0;
    }
    if (t->nestLink) {
        const int32_t r = t->nestLink->DepthKeyFor(g);
        return r == 0 ? 0 : r - kNestKeyStep;
    }
    return -kNestKeyStep;
}

void CNestLink::PropagateDepthKey() {
    for (CNestLink* m = ChainOf(guest); m; m = m->next) {
        if (m->host != guest)
            continue;
        m->depthKey = depthKey - kNestKeyStep;
        if (m->guest->guestCount)
            m->PropagateDepthKey();
    }
}

int16_t NestObject(CWorldObject* x, CWorldObject* g) {
    // 1.
    if ((g->flags & kNotGuest) || (x->flags & kNotHost) || !x->IsVisibleNow())
        return 3;
    // 2.
    if ((x->placement.position.y < 0) != (g->placement.position.y < 0))
        return 1;
    // 3.  Tiles host nothing here: they are drawn under the large objects
    // standing on them, and a guest drawn in a tile's cells would be too.
    if (IsTile(x))
        return 3;
    // 4, 5.
    const int32_t a = Approx(x, g);
    // A low estimate that spares the exact distance: with a = 800 and radius 50 it is 750, so a
    // link at 700 stays at once, while one at 760 is compared with the exact value. A tie keeps
    // the old link.
    const int32_t limit = a - a / 8 + x->radius;
    int32_t d;
    if (CNestLink* l = g->nestLink) {
        if (l->distance <= limit || l->forced)
            return 2;
        d = Euclid(x, g) + x->radius;
        if (l->distance <= d)
            return 2;
    } else {
        d = Euclid(x, g) + x->radius;
    }
    // 6.
    int32_t key = -kNestKeyStep;
    if (CNestLink* h = x->nestLink) {
        const int32_t k = h->DepthKeyFor(g);
        if (k == 0)
            return 3;
        key = k - kNestKeyStep;
    }
    // 7.
    if (g->nestLink)
        Drop(g->nestLink);
    // Dropping a link already detaches the unforced guests; this serves a guest that had no link.
    if (g->guestCount)
        DetachUnforcedGuests(g);
    // 8.
    CNestLink* link = MakeLink(x, g, d, key, 0);
    if (!link)
        return 3;
    AfterLink(x, g, link);
    return 0;
}

// Replaces even a nearer or forced link, and doesn't ask whether the guest shares its host's cell
// further out. DepthKey still computes the outer cells first.
int16_t NestObjectForced(CWorldObject* x, CWorldObject* g) {
    if ((g->flags & kNotGuest) || (x->flags & kNotHost) || !(g->flags & kObjActive))
        return 3;
    const int32_t d = Approx(x, g) + x->radius;
    const int32_t key = x->nestLink ? x->nestLink->DepthKey() - kNestKeyStep : -kNestKeyStep;
    if (g->nestLink)
        Drop(g->nestLink);
    if (g->guestCount)
        DetachUnforcedGuests(g);
    CNestLink* link = MakeLink(x, g, d, key, 1);
    if (!link)
        return 3;
    AfterLink(x, g, link);
    return 0;
}

void UnnestObject(CWorldObject* o) {
    if (o->nestLink)
        Drop(o->nestLink);
    // Dropping the object's own link leaves its forced guests linked; these go here.
    if (o->guestCount)
        UnnestGuests(o);
}

void UnnestGuests(CWorldObject* x) {
    DropLinksOf(x, [](CNestLink*) { return true; });
}

void DetachUnforcedGuests(CWorldObject* x) {
    // Forced links stay on the chain but fall back to a single level without cells, as their host
    // may be about to leave its own host. AfterLink sets their keys again if it gets a new one.
    for (CNestLink* l = ChainOf(x); l; l = l->next) {
        if (l->host == x && l->forced) {
            l->depthKey = -kNestKeyStep;
            l->ReleaseCells();
        }
    }
    DropLinksOf(x, [](CNestLink* l) { return !l->forced; });
}

void FreeNestLink(CWorldObject* guest) {
    if (guest->nestLink)
        Drop(guest->nestLink);
}

void UpdateGuestCells(CWorldObject* x) {
    for (CNestLink* l = ChainOf(x); l; l = l->next)
        if (l->host == x)
            l->ComputeCells();
    x->flags |= kObjGuestCellsValid;
}

void DrawNestedGuest(CWorldObject* guest, CShapeInstance* instance) {
    CNestLink* link = guest->nestLink;
    if (!link)
        return;
    CWorldObject* host = link->host;
    host->flags |= kObjGuestsInView;
    if (!(host->flags & kObjInSeparateList) || !host->currentShape)
        return;
    // Cells are kept by shape slot, so the slot of the shape now being drawn picks the cell.
    int k = 0;
    while (k < 3 && host->shapes[k] != host->currentShape)
        ++k;
    if (k == 3 || !link->cellsValid || link->cell[k] < 0)
        return;
    CNestCell* cell = NestCellAt(link->cell[k]);
    CSpanView* view = Render().currentSpanView;
    if (!cell || !view)
        return;
    const uint16_t saved = view->Priority();
    // Equal values mean guest and eye are on the same side of the face, so the near block applies.
    const bool sameSide = link->side[k] == cell->eyeBehind;
    uint16_t& base = sameSide ? cell->nearBase : cell->farBase;
    view->SetPriority(base);
    if (instance) {
        ReportObjectCall({ObjectCall::Draw, nullptr, nullptr, instance});
        DrawShapeInstance(instance);
    }
    else if (guest->drawMethod && guest->currentShape)
        guest->drawMethod(guest->currentShape);
    // The next guest in this block starts where this one stopped: from base 500, a guest using 12
    // values leaves 512. The view then gets its own priority back.
    base = view->Priority();
    view->SetPriority(saved);
}

int32_t NestLinkCount() {
    return gNest.links;
}

} // namespace sim
