// What the world asks of the scene manager (whether an eyepoint would see an
// object, a new object handed to the scene), where the world's and the
// objects' tests still put a fake in their place (CServicesScope,
// tests/engine/core/FakeServices.h).  The defaults run the real code
// (Services.cpp): render/SceneManager.cpp.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>

namespace sim {

class CWorldObject;

class CServices {
public:
    virtual ~CServices() = default;

    // Scene manager (the scene rings and the update walk).
    // 1 when the definition is always present or some eyepoint would see an
    // object of it at the point; 0 for a null definition.
    virtual int16_t CanPlaceNear(const WorldPoint* point, const DefinitionNode* definition);
    // Hands a new object to the scene; the object when it stayed in it, else
    // null (it went dormant, or was destroyed and deleted).
    virtual CWorldObject* ActivateNewObject(CWorldObject* object);
};

// The services in use: the defaults unless a test installed its own.
CServices& Services();

// Installs services for the scope's life (tests); the previous ones return.
class CServicesScope {
public:
    explicit CServicesScope(CServices* services);
    ~CServicesScope();
    CServicesScope(const CServicesScope&) = delete;
    CServicesScope& operator=(const CServicesScope&) = delete;

private:
    CServices* previous_;
};

} // namespace sim
