// Builds the whole terrain data base document from its parameters.
#pragma once

#include "TerrainParams.h"

#include "formats/TerrainDb.h"

namespace zevterrain {

// Throws std::runtime_error when the parameters cannot give a valid file.
formats::TerrainDb BuildTerrain(const TerrainParams& params);

} // namespace zevterrain
