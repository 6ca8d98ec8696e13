// The scenario: the one current mission of a run.  It owns the time of day
// and the tick, the wind, the lighting state, the objective check with its
// latched result, the kill score and the debug keys, and answers the side
// and class rules that the rest of the engine asks instead of deciding
// itself.  Every mission derives from it (Missions.cpp); the network games
// derive from CNetScenario.
//
// The scenario is made once per run by the mission registry
// (CreateScenario) and stays current until the run ends; its constructor
// makes it the current scenario.
#pragma once

#include "abi/InputRecord.h"
#include "engine/core/Colour.h"
#include "engine/core/FixedMath.h"
#include "engine/core/HeapObject.h"

#include <cstdint>

namespace sim {

class CEngineView;
class CMovingObject;
class CWorldObject;

// Object classes by number, as the class word holds them.
inline constexpr int kClassCount = 15;
// Option bits of "siminfo" that the scenario reads beyond those named in
// abi/SimInfo.h: the cockpit's eye objects (graphics bit 3).
inline constexpr uint32_t kOptionEyeObjects = 0x00800;

// Sides 1, 2 and 7 form one camp.
bool InCamp(uint16_t side);

// A sample ring of the screen tint: 16 samples, the next slot and their sum.
struct TintRing {
    int16_t samples[16];
    uint16_t next;
    int16_t sum;
};

// Three arrays of 16 coefficients indexed by surface kind, in 1/4096; the
// contact code reads them.
struct SurfaceCoefficients {
    int16_t first[16];
    int16_t second[16];
    int16_t third[16];
};

// Indices of the light colours of the scenario.
enum LightColour : int {
    kLightOvercast = 0,
    kLightAmbient = 1,
    kLightSun = 2,
    kLightTint = 3,
    kLightNightHaze = 4,
    kLightPaletteShift = 5,
    kLightWhite = 6,
    kLightRed = 7,
    kLightCount = 8,
};

// The mission result as latched.
inline constexpr uint16_t kResultNone = 0;
inline constexpr uint16_t kResultSuccess = 1;
inline constexpr uint16_t kResultFailure = 65535;

class CScenario : public CHeapObject {
public:
    static constexpr int kStarCount = 20;
    static constexpr int kMaxEyeObjects = 20;
    static constexpr int kMaxClouds = 25;
    static constexpr int kGroundObjects = 4;
    // Ids of the sky objects the constructor makes.
    static constexpr int32_t kSkyId = 0x0FFFFFFF;
    static constexpr int32_t kFirstGroundId = 0x0FFFFFDC;
    static constexpr int32_t kFirstStarId = 0x0FFFFFC8;
    static constexpr int32_t kFirstCloudId = 0x0FFFFFE6;
    static constexpr int32_t kCloudDistance = 2376000;
    static constexpr int32_t kCloudHeight = 40000;
    static constexpr int kDefaultClouds = 12;

    // Makes itself the current scenario (tracing when one is in play already),
    // sets the base defaults (15:00, land 73, 128, 39, surface byte 3, no
    // wind), makes the world group, the sky, ground, star and cloud objects
    // and looks up the sky colours.  A mission's constructor then sets its
    // own clock, colours and wind and calls Relight.
    CScenario();
    // Not current any more when it was.  (The run never deletes its
    // scenario; tests do.)
    virtual ~CScenario();
    CScenario(const CScenario&) = delete;
    CScenario& operator=(const CScenario&) = delete;

    // Virtual operations, in slot order.
    // 0: the objective check, every 32 ticks until a result is latched.
    virtual void CheckObjectives();
    // 1: sun, sky and light colours from the world clock.
    virtual void Relight();
    // 2: the background of one view (relights first when the clock moved
    // more than two minutes).
    virtual void DrawBackground(CEngineView* view);
    // 3, 4: the host's display comes and goes.
    virtual void BeginDisplay();
    virtual void EndDisplay();
    // 5, 6: the side rules.
    virtual int16_t AreEnemies(uint16_t a, uint16_t b);
    virtual int16_t AreAllies(uint16_t a, uint16_t b);
    // 7 to 13: the class rules.
    virtual int16_t IsRadarVisible(CWorldObject* object);
    virtual int16_t IsAirborne(CWorldObject* object);
    virtual int16_t IsMarked(CWorldObject* object);
    virtual int16_t IsCombatUnit(CWorldObject* object);
    virtual int16_t IsActiveRadar(CWorldObject* object);
    virtual int16_t IsTargetable(CWorldObject* object);
    virtual int16_t IsRunway(CWorldObject* object);
    // 14, 15: rearming and loading stores at a base; 0 for anything that is
    // not the player's aircraft type.
    virtual int16_t CanRearm(CWorldObject* object);
    virtual int16_t CanLoadStores(CWorldObject* object);
    // 16: 1 for any vehicle, 0 for none.
    virtual int16_t IsLocalVehicle(const CWorldObject* vehicle);
    // 17: always 1.
    virtual int16_t IsLocalObject(uint32_t slotId);
    // 18: reports the kill's points to the host (OnScore).
    virtual void ScoreKill(uint32_t slotId, CWorldObject* victim);
    // 19: the debug keys; `record` points at the player's input-record
    // pointer (the first field of a player).  1 when the key was consumed.
    virtual int16_t HandleKey(zabi::InputRecord* const* record);
    // 20, 21: around the scene update of every tick.
    virtual void TickBefore(uint16_t render);
    virtual void TickAfter(uint16_t render);
    // 22: draws every active eyepoint.
    virtual void RenderAll();

    // The network games: the player's aircraft at a placement, and how far a
    // point lies outside the playing area.  The single-player scenario has
    // neither (null, and -1 everywhere inside).
    virtual CWorldObject* CreatePlayerAircraft(const Placement& placement, int16_t playerIndex);
    virtual int32_t DistanceOutside(const WorldPoint& point);

    // Latches the result once: 1 for success, 65535 for failure; the host's
    // SetMissionResult hears the first result only.
    void SetResult(uint16_t success);
    // The mean wind (0 when the "no wind" option bit is set); gusts to 0.
    void SetWind(int16_t speed, BinaryAngle direction);
    // The wind vector from speed, gust, direction and gust angle.
    void UpdateWind();
    // Eye objects of the cockpit views.
    void SetEyeObject(CWorldObject* object);
    void AddEyeObject(CWorldObject* object);
    void ReleaseEyeObjects();
    void ShowEyeObjects(uint16_t on);

    // Map markers through "mapinfo" (MapReport.cpp).
    void ReportTrackedObjects();

    // Haze for the renderer.
    ColourEntry SkyGlowColour(int16_t weight, int16_t facing) const;
    int16_t HazeFactor(int32_t distance) const;
    int32_t VisibilityRange() const;
    void ApplyViewRotation(const Placement& camera);
    void GetViewPlacement(Placement* out) const;

    // The screen tint and the light sets of the displays (ScreenTint.cpp).
    // One sample 0..256 into ring A (darkening) or ring B (reddening); each
    // push drains the other ring by one sample.  Nothing when the option
    // word's bit 0x40 is set.
    void PushTintA(int16_t value);
    void PushTintB(int16_t value);
    // Clears both rings and recomputes the tint when either holds anything.
    void ResetTint();
    // A fixed magenta tint of the given strength (0 for none).
    void SetTintOverride(uint16_t strength);
    void SetCockpitLight(uint16_t mode);
    void SetCockpitLightFlag(uint16_t flag);
    void SetPaletteShift(const ColourEntry& colour);
    void SetPaletteMode(uint16_t mode);
    void MarkPaletteDirty();
    // Light n of set A and set B, as BuildLightSets hands them to the
    // displays.
    void ComputeLightSets(ColourEntry setA[4], ColourEntry setB[4]) const;
    void BuildLightSets();
    // The night-cockpit recolouring of one colour.
    void BlendHaze(const ColourEntry& source, ColourEntry* out) const;

    // One step of the gust walk (nothing without wind), then UpdateWind.
    void WalkGusts();

    // The world clock of "siminfo" (signed), 0 without the block.
    static int32_t Clock();
    static void SetClock(int32_t clock);

    // Fields, in order.
    uint16_t skyColour[3]{};         // "sky1", "sky2", "sky3"
    uint16_t sunColour{};            // "sun"
    uint16_t overcastColour[2]{};    // "overcast" black, "overcast" 10, 10, 10
    uint16_t nightColour{};          // "night"
    ColourEntry groundColour{};      // the land colour
    ColourEntry skyColours[4]{};     // upper, middle, lower sky, horizon
    ColourEntry sunsetColour{};
    ColourEntry glowColours[2]{};
    int16_t sunHeightWeight{};
    uint16_t starCount{};
    uint16_t eyeObjectCount{};
    uint16_t cloudCount{};
    CWorldObject* skyObject{};
    CWorldObject* groundObjects[kGroundObjects]{};
    CWorldObject* starObjects[kStarCount]{};
    CWorldObject* eyeObject{};
    CWorldObject* cloudObjects[kMaxClouds]{};
    Fix14 cloudDirections[kMaxClouds][3]{};
    uint16_t showEyeObjects{};
    CWorldObject* eyeObjects[kMaxEyeObjects]{};
    int16_t sunOutline[8][2]{};
    Fix14 sunDirection[3]{};
    TintRing tintA{};
    TintRing tintB{};
    uint16_t tintOverride{};
    ColourEntry lights[kLightCount]{};  // the name word is the weight
    uint16_t paletteDirty{};
    int32_t lastReportTick{};
    uint16_t result{};
    uint16_t playerSide{};
    Placement viewPlacement{};
    int16_t gravity[4]{};            // g, 3g, 6g, -2g
    SurfaceCoefficients surfaces{};
    uint16_t groundColourIndex[4]{}; // "ground1" .. "ground4"
    uint16_t groundDetail{};
    uint8_t defaultSurface{};
    uint32_t tick{};
    uint32_t ticksSinceRender{};
    int32_t clockAtRelight{};
    uint8_t relit{};
    ColourEntry currentLight{};
    uint8_t rendererNight{};         // no haze
    uint16_t overcast{};
    uint16_t night{};
    uint16_t ambient{};              // 64..256
    int16_t windSpeed{};
    BinaryAngle windDirection{};
    int16_t gustSpeed{};
    int16_t gustAngle{};
    ShortVector wind{};
    uint16_t dusk{};
    uint16_t lowSun{};
    uint16_t cockpitLightMode{};
    uint16_t cockpitLight{};
    uint16_t paletteMode{};          // the panel light factor, 256
    uint16_t displayActive{};

private:
    // Parts of the construction (Lighting.cpp): the sun at the clock, the
    // world group, the sky, ground, star and cloud objects, the colours
    // they use, and the eight light colours.
    void ComputeSunDirection();
    void MakeWorldGroup();
    void MakeSkyObjects();
    void MakeClouds();
    void LookUpSkyColours();
    void SetLightColours();
    // The parts of Relight.
    void RelightNight(ColourEntry& overcastLight);
    void RelightDay(uint16_t a, ColourEntry& overcastLight, ColourEntry& sun);
    void RelightGround();
    void PushTint(TintRing& into, TintRing& other, int16_t value);
    void RecomputeTint();
};

// The network games' base, CNetScenario, is in NetScenario.h.

// Slow enough to rearm or load stores: the velocity (shifted right by 2) at
// most 1350 / f.
bool SlowEnoughToLoad(const CMovingObject* object);

// The scenario in play, or null.
CScenario* CurrentScenario();
// The tick counter of the scenario in play; 0 without one.
uint32_t CurrentTick();

// Makes the scenario the display records' palette scene (its haze blend,
// dirty mark and display state); null unlinks the linked one.
void LinkScenarioToDisplays(CScenario* scenario);

// The 15 class-name atoms, indexed by class ("Notclassified" .. "Power"),
// and the points of a kill by class.
uint16_t ClassNameAtom(uint16_t objectClass);
int16_t KillPoints(uint16_t objectClass);

// Discovery (MapReport.cpp): the pair step, and the pairs of an object in
// the scene with every other object of the scene's sorted list.
void DiscoverPair(CScenario& scenario, CWorldObject* object, CWorldObject* other);
void DiscoverNeighbours(CScenario& scenario, CWorldObject* object);

// Whether a target of the target list counts as destroyed (no live object and a released id, or a live dead object), or
// as gone or dead (no live object, or a dead one).
bool TargetDestroyed(int32_t id);
bool TargetGoneOrDead(int32_t id);

} // namespace sim
