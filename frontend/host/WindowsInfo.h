// The shared blocks of one run and the host table that points the engine at
// them.  The table and the eight blocks are members, so their addresses stay
// fixed for as long as the object lives; it can be neither copied nor moved.
//
// The run uses it in this order: construction, Prepare, SIM_Init with Table(),
// InstallCallbacks, SIM_Start, Started, the frames, Finish, destruction.
#pragma once

#include "abi/HostTable.h"
#include "frontend/host/HudInfo.h"
#include "frontend/host/InfoBase.h"
#include "frontend/host/LoadInfo.h"
#include "frontend/host/MapInfo.h"
#include "frontend/host/NetInfo.h"
#include "frontend/host/PanelInfo.h"
#include "frontend/host/SimInfo.h"
#include "frontend/host/SoundInfo.h"
#include "frontend/host/WayInfo.h"

#include <span>
#include <vector>

namespace vesk {

class CAudio;
class CInput;
class CMission;
class CSimEngine;

class CWindowsInfo : public CInfoBase {
public:
    // Builds the eight blocks and the table.  The mission's models image goes
    // into the table when no other table holds it.
    CWindowsInfo(CMission* mission, CInput* input, CAudio* audio, CSimEngine* engine);
    ~CWindowsInfo() override;

    // Each calls the same operation of every block in list order and stops at
    // the first that answers 0: the answer is then 0, else 1.
    int Prepare() override;
    int InstallCallbacks() override;
    int Started() override;
    // Finish of every block, in list order.
    void Finish() override;

    // Calls `op` of each block in order until one answers 0; 0 then, else 1.
    static int CallEach(std::span<CInfoBase* const> blocks, int (CInfoBase::*op)());

    zabi::HostTable* Table() { return &table_; }
    const std::vector<CInfoBase*>& Blocks() const { return blocks_; }
    static CWindowsInfo* Current();
    void MakeCurrent() override;
    // The image the table was given, or null.
    zabi::WorldImageDesc* Image() const { return image_; }

    CSimInfo& Sim() { return sim_; }
    CLoadInfo& Load() { return load_; }
    CWayInfo& Way() { return way_; }
    CMapInfo& Map() { return map_; }
    CSoundInfo& Sound() { return sound_; }
    CNetInfo& Net() { return net_; }
    CHudInfo& Hud() { return hud_; }
    CPanelInfo& Panel() { return panel_; }

private:
    std::vector<CInfoBase*> blocks_;  // in table order
    zabi::HostTable table_;
    CSimInfo sim_;
    CLoadInfo load_;
    CWayInfo way_;
    CMapInfo map_;
    CSoundInfo sound_;
    CNetInfo net_;
    CHudInfo hud_;
    CPanelInfo panel_;
    CMission* mission_;
    bool tookImage_ = false;                 // this table holds the models image
    zabi::WorldImageDesc* image_ = nullptr;  // what the table was given; null when nothing
};

} // namespace vesk
