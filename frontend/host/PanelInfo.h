// "panelinfo": bound by the engine and never read; only its name is set.
#pragma once

#include "abi/Blocks.h"
#include "frontend/host/InfoBase.h"

namespace vesk {

class CPanelInfo : public CInfoBase {
public:
    CPanelInfo();
    ~CPanelInfo() override;

    zabi::PanelInfo& Record() { return record_; }
    static CPanelInfo* Current();
    void MakeCurrent() override;

private:
    zabi::PanelInfo record_;
};

} // namespace vesk
