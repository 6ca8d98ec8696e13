// The nest cell table: which slot a new cell takes.
#include "RenderFixture.h"

#include "engine/render/NestCell.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using NestCells = rendertest::RenderTest;

// A freed slot is taken again only while more than an eighth of the table
// is free, searched from the slot last taken and wrapping to slot 0; else
// the cell goes to the end.
TEST_F(NestCells, AFreeSlotIsReusedOnlyWhileAnEighthOfTheTableIsFree) {
    std::vector<sim::CNestCell> cells(16);
    size_t next = 0;
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(sim::AddNestCell(&cells[next++]), i);
    struct Step {
        const char* what;
        std::vector<int16_t> release;  // handles released first
        int16_t handle;                // the next cell's
    };
    const Step steps[] = {
        {"8 slots, 2 free: the first free one", {2, 6}, 2},
        {"8 slots, 1 free: appended", {}, 8},
        {"9 slots, 1 free: appended", {}, 9},
        {"10 slots, 3 free: searched from the slot last taken", {0, 1}, 6},
        {"10 slots, 2 free: the search wraps to slot 0", {}, 0},
        {"10 slots, 1 free: appended", {}, 10},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        for (int16_t h : s.release) {
            ASSERT_NE(sim::NestCellAt(h), nullptr);
            sim::RemoveNestCell(h);
            EXPECT_EQ(sim::NestCellAt(h), nullptr);
        }
        sim::CNestCell* cell = &cells[next++];
        EXPECT_EQ(sim::AddNestCell(cell), s.handle);
        EXPECT_EQ(cell->handle, s.handle);
        EXPECT_EQ(sim::NestCellAt(s.handle), cell);
    }
}

} // namespace
