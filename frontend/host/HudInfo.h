// "hudinfo": the head-up display's colour set (0 to 4), which the engine
// reads and changes; the program leaves it 0 at the start.
#pragma once

#include "abi/Blocks.h"
#include "frontend/host/InfoBase.h"

namespace vesk {

class CHudInfo : public CInfoBase {
public:
    CHudInfo();
    ~CHudInfo() override;

    zabi::HudInfo& Record() { return record_; }
    static CHudInfo* Current();
    void MakeCurrent() override;

private:
    zabi::HudInfo record_;
};

} // namespace vesk
