// "loadinfo": the engine's functions that read and change the stores of the
// aircraft whose id the program writes before each use.
#pragma once

#include "abi/Blocks.h"
#include "frontend/host/InfoBase.h"

namespace vesk {

class CLoadInfo : public CInfoBase {
public:
    CLoadInfo();
    ~CLoadInfo() override;

    zabi::LoadInfo& Record() { return record_; }
    static CLoadInfo* Current();
    void MakeCurrent() override;

private:
    zabi::LoadInfo record_;
};

} // namespace vesk
