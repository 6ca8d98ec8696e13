#include "engine/render/NestCell.h"

#include "engine/core/EngineState.h"
#include "engine/core/GrowList.h"

namespace sim {
namespace {

constinit CGrowList<CNestCell*> gCells;
// Slots holding a cell, and where the search for a free slot starts.
constinit int16_t gInUse = 0;
constinit int16_t gCursor = 0;

void ResetCells() {
    gCells.Clear();
    gInUse = 0;
    gCursor = 0;
}

const CRunReset gCellsReset(&ResetCells);

} // namespace

CNestCell* NestCellAt(int16_t handle) {
    if (handle < 0 || handle >= gCells.Count())
        return nullptr;
    return gCells[handle];
}

int16_t AddNestCell(CNestCell* cell) {
    // A free slot is reused only while more than an eighth of the table is
    // free; otherwise the cell goes to the end.  The search runs from the
    // slot last taken, wrapping, so that the slots freed behind it are met
    // last.
    const int16_t count = gCells.Count();
    int16_t handle = -1;
    if (count / 8 < count - gInUse) {
        if (gCursor >= count)
            gCursor = 0;
        for (int16_t i = gCursor, n = 0; n < count; ++n, i = static_cast<int16_t>(i + 1 == count ? 0 : i + 1)) {
            if (!gCells[i]) {
                handle = i;
                break;
            }
        }
        gCursor = handle >= 0 ? handle : gCursor;
    }
    if (handle < 0) {
        if (count >= 32767 || !gCells.Append(nullptr))
            return -1;
        handle = static_cast<int16_t>(gCells.Count() - 1);
    }
    gCells[handle] = cell;
    cell->handle = handle;
    gInUse = static_cast<int16_t>(gInUse + 1);
    return handle;
}

void RemoveNestCell(int16_t handle) {
    if (handle >= 0 && handle < gCells.Count() && gCells[handle]) {
        gCells[handle] = nullptr;
        gInUse = static_cast<int16_t>(gInUse - 1);
    }
}

} // namespace sim
