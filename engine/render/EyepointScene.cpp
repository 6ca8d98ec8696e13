// The scene manager's bookkeeping of one eyepoint: the full and near
// rebuilds of its lists, its group membership and boundaries, and the range
// states of moving objects towards it.
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Group.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Scenario.h"
#include "engine/core/WorldObject.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/NestLink.h"
#include "engine/render/SceneManager.h"
#include "engine/render/Terrain.h"

#include <algorithm>
#include <vector>

namespace sim {
namespace {

int64_t Beyond(int32_t distance, int32_t range) {
    return static_cast<int64_t>(distance) - range;
}

int32_t Distance(const WorldPoint& p, const CDistance* o) {
    return ApproxDistance(&p, &o->placement.position);
}

// Near enough to be drawn: within 5000 of the near range, and shown now.
bool Drawable(const WorldPoint& eye, CWorldObject* o) {
    return Beyond(Distance(eye, o), o->nearRange) < kNearMargin + 1 && o->IsVisibleNow();
}

// Out of every reach of this eyepoint: its bit goes; with no bit left the
// object is deactivated and waits in DormantList.
void Forget(CDistance* o, uint32_t bit) {
    o->eyepointMask &= ~bit;
    if (o->eyepointMask == 0) {
        o->deactivate(1);
        Scene().dormant.Append(o);
    }
}

// Working lists of the rebuilds, kept from tick to tick so that a rebuild
// takes nothing from the heap once they have grown.
constinit CGrowList<CDistance*> gGathered;
constinit CGrowList<CWorldObject*> gMembers;

// The order of the last full rebuild's walk of ActiveRing: the walk follows
// each object's link to the next, a miss the next could not overlap, so it
// asks for the lines of the object a few places ahead in the last walk's
// order (hints only: objects come and go and the ring is re-sorted between
// rebuilds, and a stale entry costs a useless fetch, nothing else).
std::vector<CWorldObject*> gRingOrder;

void ReleaseWorkingLists() {
    gGathered.Clear();
    gMembers.Clear();
    gRingOrder = {};
}

CRunReset gWorkingListsReset(&ReleaseWorkingLists);

// How far ahead the walks over the near lists ask for an object's lines.
constexpr int16_t kNearLookahead = 8;
// How far ahead the walk of ActiveRing asks for them.
constexpr size_t kRingLookahead = 8;

// The lines of an object that the rebuilds read: its flags and placement,
// its ranges and eyepoint mask, its ring links (hints only).  Inlined by
// force: GCC finds a function of prefetches alone free of side effects.
[[gnu::always_inline]] inline void FetchObject(const CWorldObject* o) {
    __builtin_prefetch(&o->flags);
    __builtin_prefetch(&o->eyepointMask);
    __builtin_prefetch(reinterpret_cast<const char*>(&o->ring[0] + 1) - 1);
}

uint32_t ScenarioTickNow() {
    const CScenario* s = CurrentScenario();
    return s ? s->tick : 0;
}

} // namespace

void CEyepoint::SortGroupsById() {
    std::sort(groups.begin(), groups.end(), [](const CGroup* a, const CGroup* b) { return a->id < b->id; });
}

void CEyepoint::RebuildVisibility() {
    SceneState& s = Scene();
    const WorldPoint eye = EyePosition();
    // 1.
    rebuildPosition = farReference;
    NoteEyepointPlaceChanged();
    if (ApproxDistance(&eye, &farReference) < kFullRebuildTravel) {
        UpdateNearLists();
        return;
    }
    if (!s.closed)
        return;
    // 2.
    farReference = eye;
    rebuildPosition = eye;
    NoteEyepointPlaceChanged();
    SpawnTerrainTiles(eye);

    // 3.  Dormant objects that came within reach; the dead go once nobody
    // uses them.  More than the gathering holds wait for the next rebuild.
    CGrowList<CDistance*>& gathered = gGathered;
    gathered.Truncate(0);
    {
        int16_t kept = 0;
        CGrowList<CDistance*>& dormant = s.dormant;
        for (int16_t i = 0; i < dormant.Count(); ++i) {
            CDistance* o = dormant[i];
            if (o->IsDead()) {
                if (o->useCount == 0) {
                    delete o;
                    continue;
                }
            } else if (Beyond(Distance(eye, o), o->farRange) <= kReachMargin && gathered.Count() < kMaxGathered &&
                       gathered.Append(o)) {
                continue;
            }
            dormant[kept++] = o;
        }
        dormant.Truncate(kept);
    }
    for (CDistance* o : gathered)
        o->activate(this);

    // 4.
    groups.Truncate(0);
    boundaries.Truncate(0);
    hidden.Truncate(0);
    inRange.Truncate(0);
    nearList.Truncate(0);

    // 5.
    const SceneRing& ring = s.activeRing;
    const size_t hinted = gRingOrder.size();
    size_t place = 0;
    for (CWorldObject* o = ring.high->ring[0].prev; o != ring.low; ++place) {
        if (place + kRingLookahead < hinted)
            FetchObject(gRingOrder[place + kRingLookahead]);
        if (place < hinted)
            gRingOrder[place] = o;
        else
            gRingOrder.push_back(o);
        CWorldObject* below = o->ring[0].prev;
        const int32_t d = Distance(eye, o);
        if (!o->IsDead() && Beyond(d, o->farRange) <= kReachMargin) {
            o->eyepointMask |= maskBit;
            if (Beyond(d, o->nearRange) <= kReachMargin)
                inRange.Append(o);
        } else {
            o->eyepointMask &= ~maskBit;
            if (o->eyepointMask == 0 && o->farRange < kAlwaysPresent) {
                o->deactivate(1);
                s.dormant.Append(o);
            }
        }
        o = below;
    }
    gRingOrder.resize(place);

    // 6.
    const SceneRing& retired = s.retiredRing;
    for (CWorldObject* o = retired.low->ring[0].next; o != retired.high;) {
        CWorldObject* next = o->ring[0].next;
        Forget(o, maskBit);
        o = next;
    }

    // 7.
    {
        int16_t kept = 0;
        CGrowList<CGroup*>& list = s.groups;
        for (int16_t i = 0; i < list.Count(); ++i) {
            CGroup* g = list[i];
            if (!g->IsDead() && Beyond(Distance(eye, g), g->farRange) <= kReachMargin) {
                g->eyepointMask |= maskBit;
                list[kept++] = g;
                if (g->nearRange != 0)
                    groups.Append(g);
                continue;
            }
            g->eyepointMask &= ~maskBit;
            if (g->eyepointMask == 0) {
                g->deactivate(1);
                s.dormant.Append(g);
            } else {
                list[kept++] = g;
            }
        }
        list.Truncate(kept);
    }

    // 8.
    if (active) {
        SortGroupsById();
        RebuildMembership();
    }
    ResetNearReference();
    UpdateNearLists();
    int16_t kept = 0;
    CGrowList<CWorldObject*>& ticking = s.ticking;
    for (int16_t i = 0; i < ticking.Count(); ++i) {
        if (i + kNearLookahead < ticking.Count())
            FetchObject(ticking[static_cast<int16_t>(i + kNearLookahead)]);
        CWorldObject* o = ticking[i];
        if (!(o->flags & kObjActive))
            continue;
        ticking[kept++] = o;
        // Only what moves can have come nearer or gone further since the
        // last test.
        if (active && (o->flags & kObjMoves)) {
            if (auto* moving = MovingOf(o))
                UpdateRangeState(moving);
        }
    }
    ticking.Truncate(kept);
}

void CEyepoint::UpdateNearLists() {
    if (!active)
        return;
    if (GroupBoundaryCrossed())
        return;
    const WorldPoint eye = EyePosition();
    // 1.
    nearPosition = nearReference;
    if (ApproxDistance(&eye, &nearPosition) < kNearRebuildTravel)
        return;
    nearReference = eye;
    nearPosition = eye;

    // 2.
    boundaries.Truncate(0);
    for (CGroup* g : groups) {
        if (g->drawKey == stamp)
            continue;
        const int32_t d = Distance(eye, g);
        const int64_t i = Beyond(d, g->nearRange);
        const int64_t j = Beyond(d, g->innerRange);
        if (i < 1 && j < 1) {
            if (j > -kNearMargin)
                boundaries.Append({g, 0});
        } else if (i < 1) {
            if (i > -kNearMargin || j < kNearMargin)
                boundaries.Append({g, 1});
        } else if (i < kNearMargin) {
            boundaries.Append({g, 0});
        }
    }

    // 3.  These walks run over every object near the eye whenever the eye
    // has travelled far enough, and after every full rebuild (which the
    // deaths of many objects bring about too); each reads an object's
    // flags, position and near range, whose lines are asked for a few
    // places ahead (hints only).
    auto filter = [&](CGrowList<CWorldObject*>& list) {
        int16_t kept = 0;
        for (int16_t k = 0; k < list.Count(); ++k) {
            if (k + kNearLookahead < list.Count()) {
                const CWorldObject* ahead = list[k + kNearLookahead];
                __builtin_prefetch(&ahead->flags);
                __builtin_prefetch(&ahead->nearRange);
            }
            CWorldObject* o = list[k];
            if (Drawable(eye, o))
                list[kept++] = o;
            else
                inRange.Append(o);
        }
        list.Truncate(kept);
    };
    filter(nearList);
    filter(largeNear);

    // 4.
    int16_t kept = 0;
    for (int16_t k = 0; k < inRange.Count(); ++k) {
        if (k + kNearLookahead < inRange.Count()) {
            const CWorldObject* ahead = inRange[k + kNearLookahead];
            __builtin_prefetch(&ahead->flags);
            __builtin_prefetch(&ahead->nearRange);
        }
        CWorldObject* o = inRange[k];
        if (Drawable(eye, o)) {
            o->flags |= kObjEnteringScene;
            if (o->flags & kObjLarge)
                AddNearLarge(o);
            else
                nearList.Append(o);
            continue;
        }
        if (o->guestCount != 0 && !o->IsVisibleNow())
            UnnestGuests(o);
        inRange[kept++] = o;
    }
    inRange.Truncate(kept);
}

int16_t CEyepoint::GroupBoundaryCrossed() {
    const WorldPoint eye = EyePosition();
    for (const BoundaryRecord& r : boundaries) {
        const int32_t d = Distance(eye, r.group);
        const uint16_t state = d <= r.group->nearRange && d > r.group->innerRange ? 1 : 0;
        if (state != r.betweenRadii) {
            RebuildMembership();
            return 1;
        }
    }
    return 0;
}

void CEyepoint::RebuildMembership() {
    const WorldPoint eye = EyePosition();
    // The stamp marks the draw keys of hidden members, so it must be a value
    // no distance takes: minus the tick would be 0 before the first tick,
    // the draw key of an object where the eye stands or never keyed, and
    // every such object would be taken as hidden until the next full
    // rebuild.  One less than minus the tick is negative from the start.
    stamp = -static_cast<int32_t>(ScenarioTickNow()) - 1;
    boundaries.Truncate(0);
    for (CGroup* g : groups) {
        const int32_t d = Distance(eye, g);
        const bool stamped = g->drawKey == stamp;
        if (!stamped) {
            const int64_t i = Beyond(d, g->nearRange);
            const int64_t j = Beyond(d, g->innerRange);
            if (i < 1 && j < 1) {
                if (j > -kNearMargin)
                    boundaries.Append({g, 0});
            } else if (i < 1) {
                if (i > -kNearMargin || j < kNearMargin)
                    boundaries.Append({g, 1});
            } else if (i < kNearMargin) {
                boundaries.Append({g, 0});
            }
        }
        if (stamped || d > g->nearRange || d <= g->innerRange)
            g->SetDistance(stamp);
    }

    // Every object of the four lists goes where it belongs now.
    CGrowList<CWorldObject*>& all = gMembers;
    all.Truncate(0);
    // A full rebuild keeps the large-near list and puts every object in
    // reach into the in-range list, so a large object can stand in both:
    // it is gathered once, else each rebuild would add another copy to the
    // large-near list and draw it once more every frame.
    int16_t largeFrom = 0, largeTo = 0;
    auto gatheredLarge = [&](const CWorldObject* o) {
        for (int16_t k = largeFrom; k < largeTo; ++k) {
            if (all[k] == o)
                return true;
        }
        return false;
    };
    for (CGrowList<CWorldObject*>* list : {&nearList, &largeNear, &inRange, &hidden}) {
        if (list == &largeNear)
            largeFrom = all.Count();
        for (int16_t k = 0; k < list->Count(); ++k) {
            if (k + kNearLookahead < list->Count())
                __builtin_prefetch(&(*list)[static_cast<int16_t>(k + kNearLookahead)]->flags);
            CWorldObject* o = (*list)[k];
            if (list != &largeNear && list != &nearList && (o->flags & kObjLarge) && gatheredLarge(o))
                continue;
            all.Append(o);
        }
        if (list == &largeNear)
            largeTo = all.Count();
        list->Truncate(0);
    }
    for (int16_t k = 0; k < all.Count(); ++k) {
        if (k + kNearLookahead < all.Count())
            FetchObject(all[static_cast<int16_t>(k + kNearLookahead)]);
        CWorldObject* o = all[k];
        if (o->drawKey == stamp)
            hidden.Append(o);
        else if (Drawable(eye, o))
            (o->flags & kObjLarge) ? AddNearLarge(o) : static_cast<void>(nearList.Append(o));
        else
            inRange.Append(o);
    }
}

void CEyepoint::AddNearLarge(CWorldObject* object) {
    object->nearDrawBound = 0x7FFFFFFF;
    // Already listed (an object that entered the in-range list while it
    // stayed in this list): one entry, one draw.
    if (largeNear.IndexOf(object) >= 0)
        return;
    if (!largeNear.Append(object))
        return;
    int16_t i = static_cast<int16_t>(largeNear.Count() - 1);
    while (i > 0 && largeNear[static_cast<int16_t>(i - 1)]->id > object->id) {
        largeNear[i] = largeNear[static_cast<int16_t>(i - 1)];
        --i;
    }
    largeNear[i] = object;
}

void CEyepoint::ActivateGroupMembers(CGroup* group) {
    SceneState& s = Scene();
    if (s.groups.IndexOf(group) < 0)
        s.groups.Append(group);
    group->flags &= ~uint32_t{kObjNew};
    if (!group->members)
        return;
    const WorldPoint eye = EyePosition();
    for (uint16_t i = 0; i < group->childCount; ++i) {
        CDistance* m = group->members[i];
        if (!m)
            continue;
        const int64_t r = Beyond(Distance(eye, m), m->farRange);
        if (m->flags & kObjNew) {
            if (r < kReachMargin)
                m->activate(this);
            else
                AddDormantObject(m);
        } else if (r < kReachMargin) {
            if (!(m->flags & kObjActive))
                m->activate(this);
        } else if (m->flags & kObjActive) {
            Forget(m, maskBit);
        }
    }
}

void CEyepoint::UpdateRangeState(CMovingObject* object) {
    const int32_t b = object->boundingRadius;
    if (b == 0) {
        object->rangeCountdown = 32767;
        return;
    }
    const int32_t d = Distance(rebuildPosition, object);
    auto countdown = [](int64_t v) {
        return static_cast<int16_t>(v > 32767 ? 32767 : v);
    };
    const int64_t a = Beyond(d, object->farRange) - kReachMargin;
    if (a > 0) {
        object->SetRangeState(0);
        object->rangeCountdown = countdown(a / b);
        return;
    }
    const int64_t c = Beyond(d, object->nearRange) - kReachMargin;
    if (c > 0) {
        object->SetRangeState(4);
        object->rangeCountdown = countdown(std::min(-a, c) / b);
        return;
    }
    const int64_t e = Beyond(Distance(nearPosition, object), object->nearRange) - kNearMargin;
    if (e > 0) {
        object->SetRangeState(6);
        object->rangeCountdown = countdown(std::min(-c, e) / b);
        return;
    }
    object->SetRangeState(7);
    const int64_t q = e / b;
    object->rangeCountdown = countdown((q < 0 ? -q : q) / 2);
}

} // namespace sim
