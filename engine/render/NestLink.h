// Nesting links: a small object (the guest) inside or among the faces of a
// larger one drawn in BSP order (the host) is linked to the BSP cell of the
// host's shape that holds it.  Each occupied cell counts the priority values
// its guests on either side of its face need; the host's emitter reserves
// one block before the face and one after it, and the guests, drawn later in
// the same pass, take their priorities from the block on their side, so that
// they appear exactly between the right faces of the host.  A host may
// itself be a guest: its guests then sort after it (a depth key of
// -100000000 a level, added to the draw key).
//
// The links of one host are kept on one of 256 chains chosen by the host's
// id, so that their order never depends on addresses.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/HeapObject.h"

#include <cstdint>

namespace sim {

class CShapeInstance;
class CWorldObject;

inline constexpr int32_t kNestKeyStep = 100000000;

class CNestLink : public CHeapObject {
public:
    CNestLink* next = nullptr;
    CWorldObject* host = nullptr;
    CWorldObject* guest = nullptr;
    int32_t distance = 0;   // host-to-guest distance + host radius when made
    int32_t depthKey = 0;   // -100000000 a nesting level
    uint16_t cellsValid = 0;
    int16_t cell[3] = {-1, -1, -1};  // per shape slot of the host; -1 none
    uint8_t side[3] = {};            // 1 behind that cell's face
    uint8_t forced = 0;

    // Out of the tables and the cells; the guest loses its link.
    void Unlink();
    void ComputeCells();
    void ReleaseCells();
    int32_t DepthKey();
    int32_t DepthKeyFor(CWorldObject* guest);
    void PropagateDepthKey();
};

// 0 linked; 1 the altitudes differ in sign; 2 the guest keeps its nearer or
// forced link; 3 nesting impossible.
int16_t NestObject(CWorldObject* host, CWorldObject* guest);
// 0 linked (forced); 3 impossible.
int16_t NestObjectForced(CWorldObject* host, CWorldObject* guest);
// The object's own link and the links of all its guests.
void UnnestObject(CWorldObject* object);
// Every link whose host is the object.
void UnnestGuests(CWorldObject* host);
// The host's links that are not forced; its forced ones lose their cells.
void DetachUnforcedGuests(CWorldObject* host);
// Unlinks and frees the object's own link.
void FreeNestLink(CWorldObject* guest);
// Cells of every link of the host; the host gets guest-cells-valid.
void UpdateGuestCells(CWorldObject* host);
// The face of the cell of the shape holding point p (shape units >> s).
int16_t FindCellFace(const CShapeInstance* shape, uint8_t* side, uint8_t shift, ShortVector p);
// Draws a guest between the priorities of its cell in the host (instance,
// or the guest's installed draw method when null).
void DrawNestedGuest(CWorldObject* guest, CShapeInstance* instance);

// Links in the tables (tests).
int32_t NestLinkCount();

} // namespace sim
