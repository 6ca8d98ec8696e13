// The air base: its runways, taxiways and parking places (the first face of
// each part definition that its definition names by "path") and its stock
// of each store type, which caps what an aircraft near it may load per
// station.  Active bases are kept in one list.
#pragma once

#include "engine/core/WorldObject.h"

#include <cstdint>

namespace sim {

class CMovingObject;
class CWaypointPath;

// Part kinds: the high nibble of the first face's part byte.
inline constexpr uint8_t kBaseRunway = 0x40;
inline constexpr uint8_t kBaseTaxiway = 0x20;
inline constexpr uint8_t kBaseParking = 0x30;
inline constexpr int16_t kBaseStockTypes = 26;
inline constexpr int16_t kUnlimitedStock = 32767;

struct BasePart {
    Placement placement;        // the part definition's, in the world
    DefinitionNode* definition;
    int32_t claimTick;          // last landing claim by a computer pilot
};

class CBase : public CWorldObject {
public:
    CBase(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CBase() override;

    void activate(CEyepoint* eyepoint) override;
    void deactivate(int32_t unlink) override;
    void Destroy() override;
    // Store names set stocks; "path" names a part definition.
    void ApplyProperties(const PropertyList& entries) override;

    // The part's kind (0 without a face), point count and points.
    static uint8_t PartKind(const BasePart& part);
    static int16_t PartPointCount(const BasePart& part);
    static WorldPoint PartPoint(const BasePart& part, int16_t i);

    const BasePart* FindTakeoffRunway(const Placement& aircraft) const;
    bool NearestTaxiPoint(const Placement& at, WorldPoint* out) const;
    const BasePart* NearestTaxiway(const Placement& aircraft, const WorldPoint& point, int16_t* segment) const;
    const BasePart* FindParking(const Placement& aircraft) const;
    // Makes every parking place unusable.
    void ClearParking();
    int16_t Stock(int16_t storeType) const;

    int16_t stock[kBaseStockTypes];
    uint16_t partCount = 0;
    BasePart* parts = nullptr;  // engine heap

private:
    void Leave();
};

// The active base with the smallest plane distance, when below the radius.
CBase* FindNearestBase(const WorldPoint& point, int32_t radius);
// Installs the bases' answers to the scenarios (core/ObjectLinks.h).
void InstallBaseLinks();

// A base as the block functions, the missions and the computer pilot ask of
// it (nothing for an object that is not a base): its stock of a store type (32767
// unlimited), its taxi point nearest to a placement; its paths for a computer
// pilot filled into the given path: the taxiway with the segment nearest to
// a point (its index, -1 none).
int16_t BaseStock(CWorldObject* base, int16_t storeType);
bool BaseNearestTaxiPoint(CWorldObject* base, const Placement& at, WorldPoint* out);
int16_t BaseTaxiwayPath(CWorldObject* base, const WorldPoint& point, CMovingObject* object, CWaypointPath* path);
// The runway to take off along (from its threshold down the runway, the
// cursor on the point down the runway; the runway's claim tick, null for
// none), and a parking place's path.
uint32_t* BaseTakeoffRunway(CWorldObject* base, CMovingObject* object, CWaypointPath* path);
bool BaseParkingPath(CWorldObject* base, CMovingObject* object, CWaypointPath* path);
// Makes every parking place of the base unusable.
void ClearBaseParking(CWorldObject* base);

} // namespace sim
