// The world image as the program hands it to the engine library.
//
// The models data base carries the image with a 20-byte header whose string
// pool and colour table fields are 32-bit file offsets.  The program keeps the
// file's bytes as read (the header's offsets stay as they are in the file) and
// makes copies of the pool and the colour table in the engine's own heap
// (SIM_Malloc), because the engine grows the pool with its heap and changes
// colours in place.  Those copies travel beside the image in this descriptor,
// whose address is the host table's world-image field.
//
// The engine may replace either copy (for instance when the pool grows): it
// then writes the new address and size here.  When the run ends the program
// releases, through SIM_Free, whatever address each field holds at that time,
// once, and clears it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zabi {

// Bytes of a colour table entry: u8 red, green, blue, flag, u16 name atom.
inline constexpr uint32_t kColourEntryBytes = 6;
// The header fields the program reads (offsets from the start of the file).
inline constexpr uint32_t kImagePoolLength = 8;    // u16
inline constexpr uint32_t kImagePoolOffset = 10;   // u32
inline constexpr uint32_t kImageColourCount = 14;  // u16
inline constexpr uint32_t kImageColourOffset = 16; // u32
inline constexpr uint32_t kImageHeaderBytes = 20;

// A native record of one address space: not packed, never stored in a file.
struct WorldImageDesc {
    uint8_t* image;          // the whole models file, in the program's memory
    uint32_t imageLength;    // its length in bytes
    char* pool;              // string pool copy in the engine's heap (engine may replace)
    uint32_t poolLength;     // its length in bytes (the header's u16 at first)
    uint8_t* colours;        // colour table copy in the engine's heap (engine may replace)
    uint32_t colourCount;    // entries of kColourEntryBytes (the header's u16 at first)
};

} // namespace zabi
