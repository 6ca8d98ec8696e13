// The nest cells of hosts with guests, as the emitters read them: a cell
// belongs to one face of a host's shape; the emitter writes the first
// priority values of the two blocks it reserves around the face (far base
// for the guests beyond it, near base for those on the eye's side), which
// the guests drawn later take their priorities from.
#pragma once

#include <cstdint>

namespace sim {

struct CNestCell {
    void* shape;        // the host's shape instance
    int16_t face;       // index in that instance's face table
    int16_t handle;     // slot in the cell table, also in the face's cell field
    int16_t eyeBehind;  // 1 when the eye is behind the face's plane (set each frame)
    uint16_t farBase;
    uint16_t nearBase;
    int16_t frontCount;  // priority values the guests in front of the face need
    int16_t backCount;   // ... and those behind it
};

// Cells by handle (0 to 32766); null for a free handle.
CNestCell* NestCellAt(int16_t handle);
// Puts the cell into a slot and writes its handle; -1 when no slot can be
// had.  A free slot is taken (the first at or after the one last taken,
// wrapping) only while more than an eighth of the slots are free; otherwise
// the table grows by one slot at the end.
int16_t AddNestCell(CNestCell* cell);
void RemoveNestCell(int16_t handle);

} // namespace sim
