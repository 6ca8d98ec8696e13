// "mapinfo": the engine reports map markers and their removal here; the
// mission map window reads the markers, the player's marker and the result.
#pragma once

#include "abi/Blocks.h"
#include "frontend/host/InfoBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vesk {

class CSimEngine;

// One map marker: the record as last received, the object id it was made
// for and its label.
class CChitDope {
public:
    zabi::ChitRecord record{};
    uint32_t objectId = 0;
    std::string label;
};

// Mission result: 0 undecided, 1 success, -1 failure.
enum MissionResult : int32_t { kResultUndecided = 0, kResultSuccess = 1, kResultFailure = -1 };

class CMapInfo : public CInfoBase {
public:
    explicit CMapInfo(CSimEngine* engine);
    ~CMapInfo() override;

    int InstallCallbacks() override;

    zabi::MapInfo& Record() { return record_; }
    static CMapInfo* Current();
    void MakeCurrent() override;

    // Markers keyed by the low 16 bits of their object id.
    const std::map<uint16_t, std::unique_ptr<CChitDope>>& Markers() const { return markers_; }
    const CChitDope* PlayerMarker() const { return playerMarker_; }
    uint32_t MarkerCount() const { return markerCount_; }
    int32_t Result() const { return result_; }
    void SetResult(int32_t result) { result_ = result; }
    // The last result the map window has shown (kept for the window).
    int32_t shownResult = 0;

    // The program's functions, as the engine calls them.
    static void AddOrUpdateMarker(const zabi::ChitRecord* record, int32_t symbol);
    static void RemoveMarker(uint32_t object);

private:
    CSimEngine* engine_;
    uint32_t markerCount_ = 0;  // markers ever added in this run
    zabi::MapInfo record_;
    std::map<uint16_t, std::unique_ptr<CChitDope>> markers_;
    CChitDope* playerMarker_ = nullptr;
    int32_t result_ = kResultUndecided;
};

} // namespace vesk
