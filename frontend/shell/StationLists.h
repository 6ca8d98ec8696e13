// The store types that each station's list offers on the weapons load-out
// screen, entry by entry.  Stations pair off across the aircraft: 1 and 11
// use list 1, 2 and 10 list 2, ... station 6 (the centre line) list 6.  The
// screen and the generator of its list pictures both read this one table,
// so a picture strip always has the entries the list holds.
#pragma once

#include <cstdint>
#include <vector>

namespace vesk::stations {

inline const std::vector<uint8_t> kLists[6] = {
    {0, 1, 2, 6, 9, 10, 11, 12},
    {0, 6, 8, 9, 10, 11, 12, 13, 14},
    {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
    {0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
    {0, 9, 10, 11, 12, 13, 14, 15, 16},
    {0},
};

// The list (1..6) of station 1..11.
inline int ListOf(int station) { return station <= 6 ? station : 12 - station; }

} // namespace vesk::stations
