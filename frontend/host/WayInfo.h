// "wayinfo": the engine's waypoint functions and two program functions that
// the engine calls when a waypoint is reached or the autopilot changes.
#pragma once

#include "abi/Blocks.h"
#include "frontend/host/InfoBase.h"

namespace vesk {

class CWayInfo : public CInfoBase {
public:
    CWayInfo();
    ~CWayInfo() override;

    int InstallCallbacks() override;

    zabi::WayInfo& Record() { return record_; }
    static CWayInfo* Current();
    void MakeCurrent() override;

private:
    zabi::WayInfo record_;
};

} // namespace vesk
