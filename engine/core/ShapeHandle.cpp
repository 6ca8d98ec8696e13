/*
 * Builds a definition name plus suffix, spawns the object of that name and holds one use of it
 * until it is replaced or released.
 */
#include "engine/core/ShapeHandle.h"

#include "engine/core/World.h"
#include "engine/core/WorldObject.h"

#include <string_view>

namespace sim {

CShapeHandle::CShapeHandle(const WorldNode* definition, const Placement& placement) {
    Set(definition, placement, "SH");
}

CWorldObject* CShapeHandle::Set(const WorldNode* definition, const Placement& placement, const char* suffix) {
    // Read before Release, which destroys the object and clears the pointer. The old object is
    // gone even when the new spawn fails, leaving the handle empty.
    const int32_t keptRadius = object_ ? object_->boundingRadius : 0;
    Release();
    CWorld* world = TheWorld();
    if (!world)
        return nullptr;
    const std::string_view name = definition ? world->AtomText(definition->name) : "";
    const std::string_view tail = suffix ? suffix : "";
    // Using >= leaves room for the terminating zero.
    if (name.size() + tail.size() >= static_cast<size_t>(kSubNameBytes))
        return nullptr;
    char text[kSubNameBytes];
    name.copy(text, name.size());
    tail.copy(text + name.size(), tail.size());
    text[name.size() + tail.size()] = '\0';

    object_ = world->SpawnObjectByName(world->InternAtom(text), placement);
    if (object_) {
        object_->useCount = static_cast<uint16_t>(object_->useCount + 1);
        if (keptRadius != 0)
            object_->boundingRadius = keptRadius;
    }
    return object_;
}

void CShapeHandle::Release() {
    if (!object_)
        return;
    // The handle's own use is given back before the object is destroyed.
    object_->useCount = static_cast<uint16_t>(object_->useCount - 1);
    object_->Destroy();
    object_ = nullptr;
}

} // namespace sim
