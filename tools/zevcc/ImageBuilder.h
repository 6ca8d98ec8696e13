// Assembles the world image from the sources: the string pool (the
// vocabulary first, then every name in the order the tree uses it), the
// colour table, the nodes in pre-order from the root (root, world with one
// start per mission number, library), the compiled shapes, ranges and
// placements.  The result is deterministic: the same sources give the same
// bytes.
#pragma once

#include "formats/WorldImage.h"
#include "tools/zevcc/WorldSource.h"

#include <vector>

namespace zevcc {

// A placement from a position in world units and heading, pitch and roll in
// degrees: the matrix is Z(roll) X(pitch) Y(heading) with 14 fraction bits,
// rounded; a positive heading turns the forward axis toward -x, a positive
// pitch lifts it, a positive roll lifts the right axis.
formats::Placement PlacementFromDegrees(const PlacementSource& p, const Where& at);

// Default ranges of a definition of the given size without its own.
int32_t DefaultNearRange(int32_t size);

formats::WorldImage BuildImage(const Sources& sources);

// BuildImage, written out and read back through the validating reader.
std::vector<uint8_t> CompileImage(const Sources& sources);

} // namespace zevcc
