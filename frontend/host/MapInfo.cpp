/*
 * Turns the engine's marker callbacks into a table of labelled markers and a mission result. The
 * callbacks are static and carry no object pointer, so they act on the one current CMapInfo and do
 * nothing when there is none. Early markers are also mirrored into the current CSimInfo, and
 * removal clears both places.
 */
#include "frontend/host/MapInfo.h"

#include "frontend/host/SimEngine.h"
#include "frontend/host/SimInfo.h"

#include <cstring>

namespace vesk {

namespace {
CMapInfo* g_current = nullptr;
}

CMapInfo::CMapInfo(CSimEngine* engine) : engine_(engine) {
    std::memset(&record_, 0, sizeof record_);
    std::strcpy(record_.name, "mapinfo");
    g_current = this;
}

CMapInfo::~CMapInfo() {
    // A newer object may have become current since, and it must stay so.
    if (g_current == this) g_current = nullptr;
}

CMapInfo* CMapInfo::Current() { return g_current; }
void CMapInfo::MakeCurrent() { g_current = this; }

int CMapInfo::InstallCallbacks() {
    record_.AddOrUpdateMarker = &CMapInfo::AddOrUpdateMarker;
    record_.RemoveMarker = &CMapInfo::RemoveMarker;
    return 1;
}

void CMapInfo::AddOrUpdateMarker(const zabi::ChitRecord* record, int32_t) {
    CMapInfo* self = g_current;
    if (!self || !record) return;
    const uint32_t object = record->objectId;
    // Object 0x00020005 is filed under 5, so a later record with the same low half updates that
    // marker.
    const uint16_t key = uint16_t(object);

    auto found = self->markers_.find(key);
    if (found != self->markers_.end()) {
        // An update replaces the record alone; label and object id stay as first resolved.
        std::memcpy(&found->second->record, record, sizeof(zabi::ChitRecord));
        return;
    }

    // The first markers of a run also go into the marker-id table, in the
    // order of their arrival; the first is the player's vehicle.
    if (self->markerCount_ < kMarkerIdSlots) {
        if (CSimInfo* sim = CSimInfo::Current()) sim->markerIds[self->markerCount_] = object;
    }
    // Removal never lowers this count, so a freed id slot is not handed to a later marker.
    ++self->markerCount_;

    auto marker = std::make_unique<CChitDope>();
    marker->objectId = object;
    const char* label = self->engine_ ? self->engine_->CallGetName(record->labelAtom) : nullptr;
    marker->label = label ? label : "";
    std::memcpy(&marker->record, record, sizeof(zabi::ChitRecord));
    CChitDope* added = marker.get();
    self->markers_.emplace(key, std::move(marker));

    if (added->label == "zev" && !self->playerMarker_) self->playerMarker_ = added;
}

void CMapInfo::RemoveMarker(uint32_t object) {
    CMapInfo* self = g_current;
    if (!self) return;
    if (CSimInfo* sim = CSimInfo::Current()) {
        for (uint32_t& id : sim->markerIds)
            if (id == object) id = 0;
    }
    auto found = self->markers_.find(uint16_t(object));
    if (found == self->markers_.end()) return;
    if (found->second.get() == self->playerMarker_) {
        // The player's aircraft is gone.
        self->playerMarker_ = nullptr;
        // A result already set, success included, outlives the loss of the aircraft.
        if (self->result_ == kResultUndecided) self->result_ = kResultFailure;
    }
    self->markers_.erase(found);
}

} // namespace vesk
