// The note beside a harness recording ("F.mission"): the mission, the data
// bases' pair and the load-out it was flown with, and which recording it
// belongs to.  The recording itself has no field for them.
//
//   mission N            0 to 65535 (the last such line counts)
//   pair P               training, main or net (the first counts)
//   loadout T1 ... T11 F the store types of stations 1 to 11 (0 to 255) and
//                        the fuel in pounds (the first counts)
//   recording SIZE HASH  the recording's size in bytes and its FNV-1a hash
//                        (eight hexadecimal digits)
//
// Other lines are ignored.  Lines may end in CR LF.  A note comes from
// outside: a line of a known kind that cannot be read is a fault, named with
// its line.
#pragma once

#include "frontend/host/LoadOut.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zevrun {

struct MissionNote {
    bool hasMission = false;
    uint32_t mission = 0;
    std::string pair;                       // empty: none given
    std::optional<vesk::CLoadOut> loadout;  // stations and fuel (no name)
    std::string recording;                  // "SIZE HASH"; empty: none given
};

// A load-out as numbers apart (spaces between): the store types of stations 1
// to 11 (bytes, as in a ".lod" file), then the fuel in pounds (0 to
// 16777215).  As with a file, a store its station does not carry is Empty.
bool ParseLoadOut(const char* text, vesk::CLoadOut* load);

// "SIZE HASH" of a recording's bytes.
std::string RecordingIdentity(std::span<const uint8_t> bytes);

// Reads the text of the note `name` (named in the messages) into `out`.
// Empty when it was read; otherwise what is wrong with it.
std::string ParseMissionNote(std::string_view text, const std::string& name, MissionNote* out);

// The text of a note: one line of each kind given, in the order above.
std::string FormatMissionNote(const MissionNote& note);

} // namespace zevrun
