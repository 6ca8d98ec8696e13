// Decoys: chaff clouds and flares that an aircraft throws and that the
// seekers may follow instead of it.  The decoys of an aircraft form its
// ring: the ring starts at the aircraft's ring head and each decoy links to
// the next, the last one to the aircraft itself, so that walking the ring
// finds the owner.  A linked decoy holds one use of its aircraft.
#pragma once

#include "engine/objects/Effect.h"

#include <cstdint>

namespace sim {

class CDecoy : public CMovingEffect {
public:
    CDecoy(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CDecoy() override;
    void Destroy() override;
    int16_t OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                  uint8_t surface) override;
    int16_t CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                        uint8_t surface) override;

    // The link takes the aircraft's ring head and the head becomes this decoy.
    void LinkToOwner(CWorldObject* aircraft);
    void Unlink();
    // The aircraft at the end of the ring (null when unlinked).
    CWorldObject* Owner() const;

    CWorldObject* link = nullptr;  // the next decoy, or the aircraft
};

class CChaff : public CDecoy {
public:
    CChaff(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Setup();
    void Tick() override;
    int16_t PreDraw(int16_t flag) override;

    int16_t radius = 0;

private:
    void Scatter(int from, int step);
};

class CFlare : public CDecoy {
public:
    CFlare(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Tick() override;
    int16_t PreDraw(int16_t flag) override;
};

// The first decoy of the aircraft's ring, or null.
CDecoy* DecoyRingHead(const CWorldObject* aircraft);
// The decoy after this one in the ring of the aircraft's released decoys:
// from the aircraft itself the first, after the last the aircraft again.
CWorldObject* NextDecoy(CWorldObject* aircraft, CWorldObject* decoy);

void SpawnChaff(CMovingObject* aircraft, const Placement& at, const WorldPoint& velocity);
void SpawnFlare(CMovingObject* aircraft, const Placement& at, const WorldPoint& velocity);

} // namespace sim
