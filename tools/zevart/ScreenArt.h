// The pictures and button sounds of the weapons load-out screen
// (LoadOutArt.cpp) and of the mission map (MapArt.cpp).  Each writes its
// resources through the sink, which stores the file and lists it in the
// resource script.
#pragma once

#include "tools/zevart/Art.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zevart {

using ResourceSink = void (*)(const std::string& type, const std::string& key, const std::string& file,
                              const std::vector<uint8_t>& bytes);

// A bitmap button's three pictures (B+"U", B+"D", B+"F") and its click
// sounds (WAVE B+"U", B+"D"), of the given size and label.
void WriteButton(ResourceSink sink, const std::string& base, const std::string& label, int width, int height,
                 uint32_t seed);

// Background 140, the store pictures "WEP0" to "WEP17", the station strips
// "WEPSTA1DS"/"WEPSTA1SELDS" to 6, the fuel bar and the six buttons.
void WriteLoadOutArt(ResourceSink sink);
Canvas LoadOutBackground();
Canvas StorePicture(int store);
// The strip of station list k (1 to 6), normal or selected.
Canvas StationStrip(int k, bool selected);

// Background 144, "MISMAP0" to "MISMAP15", the result pictures "MAPWIN",
// "MAPLOSE", "MAPTWIN", "MAPTLOSE" (index 0 shows the map through) and the
// three buttons.
void WriteMapArt(ResourceSink sink);
Canvas MapBackground();
Canvas MissionMap(int entry);
Canvas ResultPicture(bool success, bool training);

// Backgrounds 141 (the network game), 229 (a new game's name) and 143 (the
// network scores), the arena and badge strips, the arena pictures
// "NETWMIS0" to 3, the score window's badges, bars and square, and the
// eight buttons.
void WriteNetArt(ResourceSink sink);
Canvas NetworkBackground();
Canvas NewGameBackground();
Canvas ScoreBackground();

} // namespace zevart
