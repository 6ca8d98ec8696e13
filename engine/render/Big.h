// Large objects seen from afar: a CBig object is drawn only while the eye
// lies within a distance that grows with the eye's altitude.  The eye
// octave, the big distance and the ground detail class are engine-wide and
// follow the main eyepoint and the scenario's background drawing.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/WorldObject.h"

#include <cstdint>

namespace sim {

class CBig : public CWorldObject {
public:
    // A CBig decides itself whether it is drawn: it asks PreDraw.
    CBig(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CBig() override = default;

    // 0 lets the object be drawn the ordinary way; 1 when it lies beyond the
    // big distance (not drawn, its draw range kept current).
    int16_t PreDraw(int16_t slot) override;

    // Once per eyepoint before its objects are drawn: when the altitude left
    // [base, 2 base), the octave, its base and the big distance are taken
    // again from the camera's height.
    static void StepForEye(int16_t slot, int32_t altitude);
};

// The engine-wide state above.
struct BigState {
    int16_t octave;       // 0..19
    int32_t octaveBase;   // 2^(n - 1) for a height of n bits, 0 at or below 0
    int32_t bigDistance;  // world units
    int16_t detailClass;  // 0..3
    int16_t indices[150]; // the identity index list
};
BigState& Big();

// The octave and big distance for a camera height.
void ComputeEyeOctave(int32_t height);
// The detail class: 0 when the placement lies below 3500, else by the
// camera's height (below 9020: 1, below 18880: 2, else 3).
void SetBigDetailClass(const Placement* placement);
// The identity list is filled from the start; this fills it again.
void InitBigIndexTable();

} // namespace sim
