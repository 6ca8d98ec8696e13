#include "engine/render/NestCell.h"

#include "engine/core/EngineState.h"
#include "engine/core/GrowList.h"

namespace sim {
namespace {

constinit CGrowList<CNestCell*> gCells;

void ResetCells() {
    gCells.Clear();
}

const CRunReset gCellsReset(&ResetCells);

} // namespace

CNestCell* NestCellAt(int16_t handle) {
    if (handle < 0 || handle >= gCells.Count())
        return nullptr;
    return gCells[handle];
}

int16_t AddNestCell(CNestCell* cell) {
    int16_t handle = gCells.IndexOf(nullptr);
    if (handle < 0) {
        if (gCells.Count() >= 32767 || !gCells.Append(nullptr))
            return -1;
        handle = static_cast<int16_t>(gCells.Count() - 1);
    }
    gCells[handle] = cell;
    cell->handle = handle;
    return handle;
}

void RemoveNestCell(int16_t handle) {
    if (handle >= 0 && handle < gCells.Count())
        gCells[handle] = nullptr;
}

} // namespace sim
