// One mission as the shell hands it to a run: the engine's mission number
// and its two data bases.  The terrain data base opens at construction and
// stays open until destruction; the models data base is read at each Load.
#pragma once

#include "frontend/host/GameDB.h"

#include <cstdint>
#include <string>

namespace vesk {

class CSimEngine;

// The data-base pairs in the program's folder.
inline constexpr const char* kModelsDB = "VeskModels.db";
inline constexpr const char* kTerrainDB = "VeskTerrain.db";
inline constexpr const char* kNetModelsDB = "VeskNetModels.db";
inline constexpr const char* kNetTerrainDB = "VeskNetTerrain.db";
inline constexpr const char* kTrainingModelsDB = "VeskTrainingModels.db";
inline constexpr const char* kTrainingTerrainDB = "VeskTrainingTerrain.db";

class CMission {
public:
    CMission(uint32_t number, std::string terrainPath, std::string modelsPath)
        : number_(number), terrain_(std::move(terrainPath)), models_(std::move(modelsPath)) {}
    virtual ~CMission() = default;
    CMission(const CMission&) = delete;
    CMission& operator=(const CMission&) = delete;

    // Unload of the terrain, then of the models data base.
    virtual void Unload();
    // Load of the terrain, then of the models data base: 1 when both answer
    // nonzero; their DataBaseError passes through.
    virtual int Load(CSimEngine& engine);

    // Why the engine may have refused these data bases: the models data base
    // read afresh from its file and checked as the engine checks it (the
    // check's own text: the fault and its offset), and the mission number
    // against the starts it holds.  Empty when neither is at fault.
    std::string DataBaseFault() const;
    // Whether the engine will find the land in the terrain data base: its
    // header, colours and tile list read and checked as the engine reads
    // them at the start.  A refused file gives a flat world (the run goes
    // on); the text says so and names the fault.  Empty when it is sound or
    // cannot be opened (which Load reports).
    std::string TerrainFault() const;

    uint32_t Number() const { return number_; }
    CTerrainDB& Terrain() { return terrain_; }
    CGameDB& Models() { return models_; }

private:
    uint32_t number_;
    CTerrainDB terrain_;
    CGameDB models_;
};

} // namespace vesk
