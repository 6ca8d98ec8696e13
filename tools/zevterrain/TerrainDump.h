// Prints a terrain data base for people and tests: header, colours, the
// groups down to the tile list and every tile with its shapes.
#pragma once

#include "formats/TerrainDb.h"

#include <ostream>

namespace zevterrain {

// faces: also every face record with its index list.
void DumpTerrain(const formats::TerrainDb& db, std::ostream& out, bool faces);

} // namespace zevterrain
