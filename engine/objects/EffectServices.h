// Effects that other parts of the engine make: the sparks and dust where a
// contact point slides on a surface, the sparks and smoke a moving object
// emits, and throwing a rock-debris piece.
#pragma once

#include "engine/core/FixedMath.h"

#include <cstdint>

namespace sim {

class CMovingObject;
class CWorldObject;

// Sparks, spray or dust where the contact point (its number is the burst's
// key) slides on the surface: intensity 1..10 sparks.
void SpawnContactSparks(CMovingObject* owner, uint8_t pointIndex, const int32_t point[3], int16_t intensity,
                        const int16_t velocity[3], const Fix14 normal[3], uint8_t surface, uint16_t colour);
// Sparks or smoke in the air at the point, moving with the velocity: the
// speed is the burst's key, the intensity its count; mode nonzero throws
// the large dots.
void SpawnEmittedSparks(CMovingObject* owner, int16_t speed, const int32_t point[3], int16_t intensity,
                        const int16_t velocity[3], const Placement* placement, int16_t mode);

// Installs the effects' answers to the floor below (core/ObjectLinks.h).
void InstallEffectLinks();

// A rock-debris piece thrown along the direction (three i16 of the debris)
// at the speed; false for anything that is not such a piece.
bool LaunchDebris(CWorldObject* piece, const ShortVector& direction, int16_t speed);

} // namespace sim
