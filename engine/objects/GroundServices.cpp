// What the world build, the scene manager, the map and the scenario use of
// the sensors, ground guns, tracers and flak.
#include "engine/aircraft/Zev.h"
#include "engine/objects/Gun.h"
#include "engine/objects/Sensor.h"
#include "engine/objects/Tracer.h"

namespace sim {

const SensorRecord* SensorOf(CWorldObject* object) {
    if (auto* gun = dynamic_cast<CGun*>(object))
        return gun->sensor.Record();
    if (auto* dish = dynamic_cast<CRadarDish*>(object))
        return dish->sensor.Record();
    if (auto* zev = dynamic_cast<Zev*>(object))
        return zev->threats.sensor.Record();
    return nullptr;
}

int16_t RadarEmitting(CWorldObject* object) {
    const auto* dish = dynamic_cast<CRadarDish*>(object);
    return dish && !dish->IsDead() ? dish->emitting : 0;
}

} // namespace sim
