// Group descriptions in a definition's property list, and the one
// interpreter that reads them: the wreckage a destroyed object leaves
// ("debris"), the parts of an articulated object ("articulate") and the
// groups an egg hatches ("create").
//
// A description is a head entry whose values give the number of copies
// (none: 1; n; a, b: drawn from a to b), then either one entry naming a
// definition or group, or a block "{" name [percent] attributes... "|" ...
// "}" of alternatives.  Alternatives without a stated chance share what the
// stated ones leave of 100.  For each copy one alternative is drawn (or none,
// when the chances add up to less than 100) and made at the placement the
// caller's placement callback gives.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>

namespace sim {

class CWorldObject;

// The placement callback fills the base placement of one copy and answers
// its terrain level; the creation callback makes one object of the
// definition at the placement and applies the attribute lists (each a run of
// property entries) from the last to the first.
using SpawnPlacementFn = int16_t (*)(Placement* out, void* user);
using SpawnCreateFn = CWorldObject* (*)(DefinitionNode* definition, const Placement* placement, void* user,
                                        const PropertyList* lists, int16_t listCount);

// The most alternatives of one block that are read (the rest are ignored)
// and the deepest chain of attribute lists passed down through groups.
inline constexpr int kMaxAlternatives = 32;
inline constexpr int kMaxAttributeLists = 16;

// What a data base may ask of the interpreter.  A description asks for at
// most kMaxCopies copies (a larger count, or a range reaching past it, makes
// that many).  Making an object may make more: a destroyed piece spawns its
// own debris, an articulated part its parts.  Descriptions read while
// kMaxSpawnNesting others are being made make nothing, and all the objects
// made from one outermost description (nested ones included) are at most
// kMaxSpawnObjects; the copies past that are not made.  So a definition whose
// debris names itself and blows up ends after a few generations.
inline constexpr int32_t kMaxCopies = 64;
inline constexpr int kMaxSpawnNesting = 4;
inline constexpr int32_t kMaxSpawnObjects = 256;

// Reads one description at the cursor (on its head entry), leaves the cursor
// on the description's last entry and makes the objects it decides on: each
// through create when given, otherwise only where an eyepoint would see it
// (then its attribute lists are applied and it is activated).
void SpawnGroup(PropertyList* cursor, SpawnPlacementFn placement, void* user, SpawnCreateFn create);

// One object of the named definition at the placement (no ground placement),
// its velocity raised by the given one when it moves; null when none was made.
CWorldObject* SpawnNamedObject(const char* name, const Placement& placement, const int32_t velocity[3]);

// The chances of the alternatives of a block completed in place: an entry
// below 0 has none stated and takes its share of what the stated ones leave
// of 100 (never below 0).
void CompleteChances(int16_t* chances, int count);

} // namespace sim
