// What the pair table, the collision pass and the contact-point tests share
// (internal to the collision code).
#pragma once

#include "engine/core/Collision.h"
#include "engine/core/GrowList.h"

#include <cstdint>

namespace sim {

// v shifted left by n (right by -n when n < 0), kept to 32 bits.
int32_t ShiftBy(int64_t v, int n);

// The objects whose per-tick pair list became non-empty this tick, in the
// order they got their first pair; the pairs with an inert b put aside by
// the pass.
CGrowList<CWorldObject*>& PairObjectList();
CGrowList<CCollisionPair*>& DeferredPairList();
// The pass number a pair is listed under (AddCollisionPair lists a pair once
// a pass); ResolveCollisions starts the next.
uint32_t PairListPass();
void NextPairListPass();

// Frees the side lists of the pair and of every pair up its chain (a mover
// unnested: the pairs above may go in the purge, and no chain may lead to
// them).
void FreeChainSides(CCollisionPair* p);

// The tick's hit record: the earliest face crossing of one mover.
struct HitRecord {
    int32_t time;  // -1: none; larger is earlier
    CWorldObject* mover;
    CWorldObject* other;
    WorldPoint point;
    Fix14 normal[3];
    uint16_t colour;
    uint8_t surface;
};
HitRecord& TickHit();

// The contact points of the pair's mover relative to b (1/16 units), made
// by the first face that needs them in one pair test.
struct PairPoints {
    int32_t (*points)[3];
    int32_t count;
    bool ready;
};
PairPoints& CurrentPairPoints();

} // namespace sim
