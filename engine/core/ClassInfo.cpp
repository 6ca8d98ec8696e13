/*
 * Collects class and mission records as their constructors run, then answers creation requests by
 * searching those lists. An object request goes from definition to class atom to record to the
 * record's virtual Create, after which the world applies the definition's properties. Atoms are
 * interned lazily and stay cached in the records until ResetClassAtoms clears them.
 */
#include "engine/core/ClassInfo.h"

#include "engine/core/AtomPool.h"
#include "engine/core/EngineState.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"

namespace sim {
namespace {

// Filled by the records' constructors while the library loads.
constinit CGrowList<CClassInfo*> gClasses(HeapScope::Library);
constinit CGrowList<CMissionInfo*> gMissions(HeapScope::Library);

CRunReset gClassAtomReset(&ResetClassAtoms);

uint16_t ClassAtomOf(const WorldNode* definition) {
    const DefinitionNode* d = definition ? definition->AsDefinition() : nullptr;
    return d && !d->properties.Empty() ? d->ClassAtom() : kNoAtom;
}

CClassInfo* FindClass(uint16_t atom) {
    if (atom == kNoAtom)
        return nullptr;
    // Searching from the end lets a later record override an earlier one of the same name; an
    // empty list starts at -1 and skips the loop.
    for (int16_t i = static_cast<int16_t>(gClasses.Count() - 1); i >= 0; --i) {
        if (gClasses[i]->ClassAtom() == atom)
            return gClasses[i];
    }
    return nullptr;
}

} // namespace

CClassInfo::CClassInfo() {
    // Only the pointer is stored: the derived part is not constructed yet, so its virtual
    // ClassAtom cannot be reached here.
    gClasses.Append(this);
}

CWorldObject* CClassInfo::Create(DefinitionNode*, int32_t, const Placement&) {
    return nullptr;
}

uint16_t CClassInfo::ClassAtom() {
    return 0;
}

CEyepoint* CClassInfo::MakeEyepoint(CWorldObject*) {
    return nullptr;
}

uint16_t CClassInfo::CachedAtom(const char* name) {
    if (!cached_) {
        CWorld* world = TheWorld();
        // Returning before cached_ is set lets a later call, once a world exists, intern the name.
        if (!world)
            return kNoAtom;
        classAtom_ = world->InternAtom(name);
        cached_ = true;
    }
    return classAtom_;
}

void ResetClassAtoms() {
    for (CClassInfo* record : gClasses) {
        record->classAtom_ = 0;
        record->cached_ = false;
    }
}

CMissionInfo::CMissionInfo() {
    gMissions.Append(this);
}

CScenario* CMissionInfo::Create() {
    return nullptr;
}

int16_t CMissionInfo::Number() {
    return 0;
}

const CGrowList<CClassInfo*>& ClassRegistry() {
    return gClasses;
}

const CGrowList<CMissionInfo*>& MissionRegistry() {
    return gMissions;
}

CWorldObject* CreateObjectForDefinition(DefinitionNode* definition, int32_t id, const Placement& placement) {
    CWorldObject* object = nullptr;
    if (CClassInfo* record = FindClass(ClassAtomOf(definition)))
        object = record->Create(definition, id, placement);
    // Reached both when no record matches and when the record's Create answers null.
    if (!object)
        object = new CWorldObject(definition, id, placement);
    if (!object)
        return nullptr;
    if (CWorld* world = TheWorld())
        world->ApplyDefinitionProperties(object);
    return object;
}

CEyepoint* MakeEyepointFor(CWorldObject* object) {
    if (!object)
        return nullptr;
    CClassInfo* record = FindClass(ClassAtomOf(object->definition));
    return record ? record->MakeEyepoint(object) : nullptr;
}

CScenario* CreateScenario(uint16_t number) {
    for (int16_t i = static_cast<int16_t>(gMissions.Count() - 1); i >= 0; --i) {
        // The cast makes a Number of -1 match 65535.
        if (static_cast<uint16_t>(gMissions[i]->Number()) == number)
            return gMissions[i]->Create();
    }
    return nullptr;
}

} // namespace sim
