// The scene manager: which world objects are in the scene, which eyepoints
// have them in reach, in which lists they stand, and in which order the
// engine updates, moves and pair-tests them every tick.
//
// Objects of the scene are linked into two rings each: ActiveRing (every
// scene object, by sweep key) through their first ring link, and SweepRing
// (by sweep key) or LargeRing (large objects, by bounding radius, largest
// first) through the second.  Dead objects found by the sweep wait in
// RetiredRing; objects out of every eyepoint's reach wait in DormantList.
//
// All distances are the approximate one (largest axis difference plus a
// quarter of the other two).
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/GrowList.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>
#include <typeinfo>

namespace sim {

class CDistance;
class CEyepoint;
class CGroup;
class CMovingObject;
class CWorldObject;

// Thresholds.
inline constexpr int32_t kReachMargin = 52800;      // in reach: distance - far range <= this
inline constexpr int32_t kNearMargin = 5000;
inline constexpr int32_t kFullRebuildTravel = 39600;
inline constexpr int32_t kNearRebuildTravel = 3750;
inline constexpr int32_t kRetireThreshold = 100;
inline constexpr int32_t kMaxGathered = 1024;       // activations of one rebuild
inline constexpr int32_t kSentinelKey = 1000000000;

// The flags set together when an object enters the scene (re-sort pending
// and the renderer's own bit).
inline constexpr uint32_t kObjEnteringScene = 0x84000000;
inline constexpr uint32_t kObjResortPending = 0x4000000;

// A ring of objects through one of their two ring links, closed by two
// sentinels (static base objects, id 0).
struct SceneRing {
    CWorldObject* low;   // sentinel at the low end (ActiveRing/SweepRing: key -1e9)
    CWorldObject* high;  // sentinel at the high end
    int link;            // 0 or 1: the ring link it runs through
};

// The eyepoint list and the active slot are the eyepoints' (Eyepoint.h).
struct SceneState {
    CGrowList<CDistance*> dormant;          // DormantList (groups among them)
    CGrowList<CGroup*> groups;              // GroupList
    CGrowList<CWorldObject*> ticking;       // TickList
    CGrowList<CWorldObject*> contact;       // ContactList
    CGrowList<CWorldObject*> sensing;       // gathered by the sweep of this tick
    SceneRing activeRing;
    SceneRing sweepRing;
    SceneRing largeRing;
    SceneRing retiredRing;
    int32_t removalCount;
    uint32_t removalMask;
    int32_t sensingCursor;
    bool closed;                            // the world build closed the rings
};

SceneState& Scene();

// World build: links each ring's two sentinels to each other, with their
// keys.  Any object still linked is forgotten.
void CloseSceneRings();

// The scene's passes of the world's tick, which engine/game/WorldTick.cpp
// (RunWorldTick) runs in this order between its other work.
// Whether the world build closed the rings (nothing of the scene runs before).
bool SceneRunning();
// After many removals, every eyepoint that lost objects resets its far
// reference.
void RetireFarReferences();
// Each eyepoint in use rebuilds its visibility; eyepoints nobody uses go.
void RebuildEyepoints();
// The tick walk: every live object of TickList ticks (objects appended while
// it runs are first updated on the next tick).
void TickWalk();
// The move walk: every moving object of TickList moves and is re-sorted; the
// moved ones make up ContactList.
void MoveWalk();
// The sweep: the dead retired, the detectable gathered, the pairs tested.
void SweepScene();
// The contact points of every object of ContactList still due.
void CheckContacts();
// One sensing scan of the gathered detectable objects: the walk from the
// cursor asks each scanner among them (below) until one does work.
void SensingPass();
// The scanners: the objects whose Senses can do work (guns, radar dishes,
// aircraft).  Every other object keeps the base Senses, which answers 0 and
// changes nothing, so the sensing pass asks only the scanners and reads no
// other object.  A class that overrides Senses adds each of its objects in
// its constructor and removes it in its destructor.  The set empties with
// the run.
void AddScanner(const CWorldObject* object);
void RemoveScanner(const CWorldObject* object);
bool IsScanner(const CWorldObject* object);
// Every eyepoint keeps its placement and updates.
void UpdateEyepointPlacements();

// A new object into the scene: the object when it stayed, null when it went
// dormant or was destroyed (and deleted when nobody uses it).
CWorldObject* ActivateNewObject(CWorldObject* object);
// Watches the new objects handed to the scene, each told just before the
// scene decides on it (the world's and the objects' tests read what was
// spawned with one).  Unset, ActivateNewObject only tests a null pointer.
class IActivateProbe {
public:
    virtual void Activating(CWorldObject* object) = 0;

protected:
    ~IActivateProbe() = default;
};
// Installs the probe (null: none); answers the one it replaces.
IActivateProbe* SetActivateProbe(IActivateProbe* probe);
// Links an object into the rings (its activate and ActivateNewObject).
void ActivateObjectInScene(CWorldObject* object);
// Unlinks it from its two rings (its deactivate).
void RemoveObjectFromScene(CWorldObject* object);
void AddDormantObject(CDistance* object);
// 1 when an object of the definition at the point would be in some
// eyepoint's reach (or the definition is always present).
int16_t CanPlaceNear(const WorldPoint* point, const DefinitionNode* definition);
// The nearest scene object of that definition name, not `from` itself, not
// dead and not a hidden member, nearer than the limit; or null.
CWorldObject* FindNearestNamed(CWorldObject* from, uint16_t name, int32_t limit);
// A moving object's range countdown ran out.
void UpdateMainEyepointRange(CMovingObject* object);
// The sweep key: the approximate distance of the position from the origin
// minus the bounding radius.
int32_t SweepKeyOf(const CWorldObject* object);
// The sweep of the tick alone (dead objects retired, the detectable
// gathered, the pairs tested), with the pairs handed to `test` in the order
// the sweep tests them; null takes the engine's pair test.
using SweepPairTest = void (*)(CWorldObject* first, CWorldObject* second);
void SweepWith(SweepPairTest test);
// Watches what the sweep's pair tests and the contact pass hand on, each
// call just before it is made (the scene manager's tests read the pairs
// with one).  Unset, the sweep only tests a null pointer.
class ISweepProbe {
public:
    enum class Call {
        Nest,      // NestObject(second, first): the guest first, the host second
        Collide,   // CollideObjects(first, second), two moving objects
        Pair,      // AddCollisionPair(first, second), a mover and a resting object
        Contacts,  // CheckContactPoints(first)
    };
    virtual void Swept(Call call, CWorldObject* first, CWorldObject* second) = 0;

protected:
    ~ISweepProbe() = default;
};
// Installs the probe (null: none); answers the one it replaces.
ISweepProbe* SetSweepProbe(ISweepProbe* probe);
// The longest key window the sweep walks as it stands once its broad phase
// is up (0: the broad phase for every window, from the first object on;
// negative: the default).
inline constexpr int32_t kSweepWindowLimit = 8;
void SetSweepWindowLimit(int32_t limit);
// Re-sorts the object in ActiveRing and, unless large, in SweepRing.
void ResortInRings(CWorldObject* object);
// The same re-sort put off: the rings and their index stand as they were
// until FinishResorts, which leaves them as the re-sorts one by one in the
// order asked would (nothing may read the rings in between).  An object
// asked for twice, or one the index does not hold, finishes those put off
// first and is re-sorted at once.
void ResortInRingsLater(CWorldObject* object);
void FinishResorts();
// A class (exactly, not those derived from it) whose objects' re-sorts the
// move walk puts off while their moves stay quiet: one whose Move is the
// moving object's own (CMovingObject::MoveStaysQuiet), or one whose Move
// reads nothing of the rings either and that gives the test telling when
// it stays quiet (made before the move).  Put off always (objects that
// overtake many others still to move, as a battery's tracers do), or only
// where ActiveRing's index is large enough to be merged and the merges find
// the movers passing others (short moves, which a search finds in a few
// steps where the index stays in the caches or the movers stand far apart).
// A class added again is kept once, as it was first added.
using QuietMoveTest = bool (*)(const CMovingObject* moving);
enum class PutOff : uint8_t { kAlways, kToMerge };
void AddQuietMoverClass(const std::type_info* type, QuietMoveTest staysQuiet = nullptr,
                        PutOff when = PutOff::kAlways);
// Whether the move walk puts quiet moves' re-sorts off (it does unless told
// not to: the tests compare a run with every re-sort made at once), and how
// many it has put off since the library was loaded.
void PutOffQuietResorts(bool on);
uint64_t QuietResortsPutOff();

// Ring walking, for tests and the render passes: the neighbours through a
// ring's link.
CWorldObject* RingNext(const SceneRing& ring, CWorldObject* object);
CWorldObject* RingPrev(const SceneRing& ring, CWorldObject* object);
bool InRing(const SceneRing& ring, const CWorldObject* object);

} // namespace sim
