#pragma once

// The aircraft near a point, for the computer pilots' scans (collision
// avoidance, the line of fire) that would otherwise look at every aircraft
// of the list for each pilot.
//
// The index holds the aircraft's positions as they were when it was built:
// it is built at the first query after it went stale, and it goes stale
// when the scenario's tick changes, an aircraft moves (its Move, a network
// step, a raise or a step back) or joins or leaves the list.  Code that
// sets an aircraft's position anywhere else calls AircraftsMoved() before
// the next query.  A small fleet is not indexed: every aircraft is a
// candidate.

#include "engine/core/FixedMath.h"

#include <cstdint>
#include <vector>

namespace sim {

void AircraftsMoved();

// The positions in AircraftList() of every aircraft whose position differs
// from `at` by less than `reach` on each axis (and perhaps of others), in
// ascending order: visiting them in that order is visiting the list with
// the others left out.
void AircraftsNear(const WorldPoint& at, int64_t reach, std::vector<int32_t>* out);

// The largest radius among the aircraft of the list (as AircraftsNear saw
// them), for a reach that allows for the other's size.
int32_t LargestAircraftRadius();

// Testing: off, every aircraft is a candidate (the scans walk the whole
// list, as without the index).
void SetAircraftIndexUse(bool on);
// Testing: every query also walks the whole list and counts the aircraft
// within reach that the index left out (which must stay 0).
void SetAircraftIndexCheck(bool on);
int64_t AircraftIndexMisses();

} // namespace sim
