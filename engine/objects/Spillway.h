// Water pouring over a lip: a spillway, a weir, a waterfall.  The shape has
// one to five lip faces (part type 1) and, chained behind the last of them,
// small four-cornered sheet faces.  Close up, each sheet is dropped from a
// random place along a lip; its bottom corner falls first, then the two side
// corners, then the top, so that it stretches like falling water; at the
// foot it is collected, hidden and started again later.  Everything happens
// in the object's own copy of its shape's points, before each draw.
#pragma once

#include "engine/core/WorldObject.h"

#include <cstdint>

namespace sim {

class CSpillway : public CWorldObject {
public:
    static constexpr int kMaxLips = 5;
    static constexpr int kMaxSheets = 32;

    struct Lip {
        ShortVector topLeft, topRight, bottomLeft, bottomRight;
        ShortVector vector;  // topRight - topLeft
    };
    enum SheetState : int16_t { kWaiting = 0, kFalling1, kFalling2, kFalling3, kFalling4, kFalling5, kDone };
    struct Sheet {
        int16_t face;          // in the first shape instance's face table
        int16_t corner[4];     // vertex numbers: A top, B left, C right, D bottom
        int32_t position[4][3];  // 10 fraction bits
        int32_t velocity[3][3];  // A; B and C; D
        int16_t state;
        uint32_t startTick;
        uint16_t u;            // along the lip, 0..65535
        int16_t release[2];    // heights at which B and C, then A, start to fall
    };

    CSpillway(DefinitionNode* definition, int32_t id, const Placement& placement);

    void activate(CEyepoint* eyepoint) override;
    int16_t PreDraw(int16_t level) override;

    // The lips, sheets and fall step from the first shape instance.
    void SetUp();
    void InitSheet(Sheet& sheet);
    int16_t CanStartAt(int32_t u) const;
    void Launch(Sheet& sheet);
    void Animate();

    int16_t lipCount = 0;
    Lip lips[kMaxLips]{};
    Sheet sheets[kMaxSheets]{};
    int16_t sheetCount = 0;
    int32_t top = 0, floor = 0;
    int16_t fall[3]{};

private:
    int16_t axis_ = 0;  // 0: the lip runs along x, 2: along z
};

} // namespace sim
