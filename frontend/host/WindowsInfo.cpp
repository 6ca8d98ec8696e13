/*
 * Puts the eight blocks of a run into one list and enters their record names in the host table at
 * the same indexes. The constructor also claims the mission's models image if nobody holds it, and
 * the destructor gives that claim back. The run's steps then walk the list, where a 0 from one
 * block keeps the later ones from being called, while Finish reaches all of them.
 */
#include "frontend/host/WindowsInfo.h"

#include "frontend/host/Mission.h"

#include <cstring>

namespace vesk {

namespace {
CWindowsInfo* g_current = nullptr;
}

CWindowsInfo::CWindowsInfo(CMission* mission, CInput* input, CAudio* audio, CSimEngine* engine)
    : sim_(mission, input, engine), map_(engine), sound_(audio), mission_(mission) {
    std::memset(&table_, 0, sizeof table_);
    // When the image is already in use, worldImage stays null from the memset and tookImage_ stays
    // false, so the destructor leaves the other holder's mark alone.
    if (mission_ && !mission_->Models().InUse()) {
        mission_->Models().SetInUse(true);
        tookImage_ = true;
        image_ = mission_->Models().ImageDesc();
        table_.worldImage = image_;
    }
    blocks_ = {&sim_, &load_, &way_, &map_, &sound_, &net_, &hud_, &panel_};
    char* names[zabi::kBlockCount] = {
        sim_.Record().name, load_.Record().name, way_.Record().name,   map_.Record().name,
        sound_.Record().name, net_.Record().name, hud_.Record().name, panel_.Record().name,
    };
    for (int i = 0; i < zabi::kBlockCount; ++i) table_.blocks[i] = names[i];
    table_.count = zabi::kBlockCount;
    g_current = this;
}

CWindowsInfo::~CWindowsInfo() {
    table_.worldImage = nullptr;
    // The in-use mark belongs to the table that took the image.
    if (mission_ && tookImage_) mission_->Models().SetInUse(false);
    // Another table may have become current since, and its pointer must survive this one's end.
    if (g_current == this) g_current = nullptr;
}

CWindowsInfo* CWindowsInfo::Current() { return g_current; }

void CWindowsInfo::MakeCurrent() {
    g_current = this;
    for (CInfoBase* block : blocks_) block->MakeCurrent();
}

int CWindowsInfo::CallEach(std::span<CInfoBase* const> blocks, int (CInfoBase::*op)()) {
    for (CInfoBase* block : blocks)
        if (!(block->*op)()) return 0;
    return 1;
}

int CWindowsInfo::Prepare() { return CallEach(blocks_, &CInfoBase::Prepare); }
int CWindowsInfo::InstallCallbacks() { return CallEach(blocks_, &CInfoBase::InstallCallbacks); }
int CWindowsInfo::Started() { return CallEach(blocks_, &CInfoBase::Started); }

void CWindowsInfo::Finish() {
    for (CInfoBase* block : blocks_) block->Finish();
}

} // namespace vesk
