// What the aircraft and the views use of the people: the ejection seat
// thrown out of an aircraft, a pilot on foot who has touched the ground,
// his parachute cut away.
#include "engine/core/MovingObject.h"
#include "engine/objects/Guy.h"

namespace sim {

bool PersonLanded(CWorldObject* vehicle) {
    const auto* guy = dynamic_cast<const CGuy*>(vehicle);
    return guy && guy->deathTick >= 0;
}
bool PersonDropChute(CWorldObject* vehicle) {
    auto* guy = dynamic_cast<CGuy*>(vehicle);
    if (!guy || !guy->chute)
        return false;
    CEjectChute* chute = guy->chute;
    guy->SetChute(nullptr);
    if (!chute->IsDead())
        chute->Destroy();
    return true;
}

} // namespace sim
