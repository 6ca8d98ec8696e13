#include "frontend/host/Mission.h"

namespace vesk {

void CMission::Unload() {
    terrain_.Unload();
    models_.Unload();
}

int CMission::Load(CSimEngine& engine) {
    if (!terrain_.Load(engine)) return 0;
    return models_.Load(engine) ? 1 : 0;
}

} // namespace vesk
