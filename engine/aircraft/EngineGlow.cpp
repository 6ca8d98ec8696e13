// The engines' look: the glowing exhaust faces and the afterburner flames.
#include "engine/aircraft/Aircraft.h"

#include "engine/core/ColourTable.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/core/WorldNodes.h"

namespace sim {
namespace {

constexpr uint8_t kPartExhaustFace = 0x50;
constexpr uint8_t kPartAfterburnerFace = 0x60;
constexpr uint32_t kFullSpool = 65536;

} // namespace

void CAircraft::BuildShapes(int16_t flag) {
    CPhysicalObject::BuildShapes(flag);
    UpdateAfterburnerFaces();
}

// The high nibble of a face's part picks the exhaust and afterburner faces out of each shape. The
// glow itself is left to UpdateEngineGlow, called once at the end.
void CAircraft::UpdateAfterburnerFaces() {
    if (engineCount <= 0)
        return;
    CWorld* world = TheWorld();
    const bool switchOn = (switches & kSwAfterburner) != 0;
    for (CShapeInstance* s : shapes) {
        if (!s || !s->faces)
            continue;
        for (uint16_t f = 0; f < s->faceCount; ++f) {
            ShapeFace& face = s->faces[f];
            const uint8_t part = face.part & 0xF0;
            if (part != kPartExhaustFace && part != kPartAfterburnerFace)
                continue;
            int e = 0;
            // With several engines the side decides: a first vertex at negative x means engine 0,
            // and anything else, a bad index or missing points included, falls to engine 1.
            if (engineCount > 1) {
                const int16_t first = face.indices.At(0);
                if (!s->sourcePoints || first < 0 || first >= s->vertexCount || s->sourcePoints[first].x >= 0)
                    e = 1;
            }
            EngineRecord& en = engines[e];
            if (part == kPartAfterburnerFace) {
                if (switchOn && en.spool == kFullSpool)
                    face.flags &= static_cast<uint16_t>(~kFaceHidden);
                else
                    face.flags |= kFaceHidden;
                continue;
            }
            // The colour entry is made once per engine and shared by its exhaust faces, so a later
            // change of glow sets that one entry and touches no face. 0 means no entry.
            if (en.glowColour == 0 && world)
                en.glowColour = world->Colours().AllocColour(0, 0, 0, 0);
            if (en.glowColour != 0)
                face.colour = en.glowColour;
        }
    }
    UpdateEngineGlow();
}

void CAircraft::UpdateEngineGlow() {
    CWorld* world = TheWorld();
    if (!world)
        return;
    for (int i = 0; i < engineCount; ++i) {
        const EngineRecord& en = engines[i];
        if (en.glowColour == 0)
            continue;
        if ((switches & kSwAfterburner) && en.spool == kFullSpool) {
            world->Colours().SetColourRgb(en.glowColour, 255, 255, 89);
            continue;
        }
        // Throttle 127 gives v 254 and, at full spool, the colour 253, 182, 104. Half spool
        // (32768) halves v to 127 and gives 126, 91, 52.
        int32_t v = en.throttle + 127;
        if (en.spool != kFullSpool)
            v = static_cast<int32_t>(int64_t{v} * en.spool / 256 / 256);
        world->Colours().SetColourRgb(en.glowColour, static_cast<uint8_t>(v * 255 >> 8),
                                      static_cast<uint8_t>(v * 23 >> 5), static_cast<uint8_t>(v * 105 >> 8));
    }
}

void CAircraft::FreeGlowColours() {
    CWorld* world = TheWorld();
    for (EngineRecord& en : engines) {
        if (en.glowColour != 0 && world)
            world->Colours().FreeColour(en.glowColour);
        // Zeroed even without a world, so that the next UpdateAfterburnerFaces allocates a new
        // entry.
        en.glowColour = 0;
    }
}

} // namespace sim
