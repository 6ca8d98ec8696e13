// The class and mission registries.  Every world-object class has one class
// record and every mission one mission record; each record is a static
// object that appends itself to its registry while the library loads.  A
// definition names its class by the keyword of its first property; the
// class registry turns that name into an object of the class, the mission
// registry turns the mission number into the current scenario.
//
// A class registers itself in its own source file:
//
//   CClassRecord<CGun> gGunClass("CGun");             // Create: new CGun(...)
//
// and a class with its own eyepoint or creation derives from CClassInfo.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/GrowList.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>

namespace sim {

class CEyepoint;
class CScenario;
class CWorldObject;

class CClassInfo {
public:
    // Appends the record to the class registry.
    CClassInfo();
    CClassInfo(const CClassInfo&) = delete;
    CClassInfo& operator=(const CClassInfo&) = delete;

    // Virtual operations in slot order.
    // 1: a new object of the class, or null; the base answers null.
    virtual CWorldObject* Create(DefinitionNode* definition, int32_t id, const Placement& placement);
    // 2: the atom of the class name; the base answers 0.
    virtual uint16_t ClassAtom();
    // 3: a new eyepoint for an object of the class, or null; the base answers null.
    virtual CEyepoint* MakeEyepoint(CWorldObject* object);

protected:
    ~CClassInfo() = default;
    // The atom of the name, interned into the world on the first call of the
    // run and cached (kNoAtom while no world exists).
    uint16_t CachedAtom(const char* name);

private:
    friend void ResetClassAtoms();
    uint16_t classAtom_ = 0;
    bool cached_ = false;
};

// A class record that makes objects of T (constructed from definition, id
// and placement) under the given class name.
template <class T>
class CClassRecord : public CClassInfo {
public:
    explicit constexpr CClassRecord(const char* name) : name_(name) {}
    CWorldObject* Create(DefinitionNode* definition, int32_t id, const Placement& placement) override {
        return new T(definition, id, placement);
    }
    uint16_t ClassAtom() override { return CachedAtom(name_); }

private:
    const char* name_;
};

class CMissionInfo {
public:
    // Appends the record to the mission registry.
    CMissionInfo();
    CMissionInfo(const CMissionInfo&) = delete;
    CMissionInfo& operator=(const CMissionInfo&) = delete;

    // 1: a new scenario of the mission, which makes itself the current
    // scenario; the base answers null.
    virtual CScenario* Create();
    // 2: the mission number; the base answers 0.
    virtual int16_t Number();

protected:
    ~CMissionInfo() = default;
};

// The registries, in the order of entry.
const CGrowList<CClassInfo*>& ClassRegistry();
const CGrowList<CMissionInfo*>& MissionRegistry();

// The only way objects are made from definitions: the class named by the
// definition's first keyword (the last matching record), else the base
// visible object; then the definition's properties (and, for a static id,
// those of its enclosing groups).  Null only when the heap is full.
CWorldObject* CreateObjectForDefinition(DefinitionNode* definition, int32_t id, const Placement& placement);

// The eyepoint the object's class makes, or null.
CEyepoint* MakeEyepointFor(CWorldObject* object);

// The scenario of the mission (the last record with that number, compared
// in 16 bits), or null.
CScenario* CreateScenario(uint16_t number);

// Clears the cached class atoms (a new world has a new pool).
void ResetClassAtoms();

} // namespace sim
