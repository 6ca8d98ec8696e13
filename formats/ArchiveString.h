// Strings as the application framework's archives store them: a length
// prefix and the bytes, no terminator.  The prefix is one byte when the
// length is below 255; else the byte 0xFF and a u16 when below 0xFFFE; else
// 0xFF, the u16 0xFFFF and a u32.  Used by the ".lod" load-out files.
#pragma once

#include "formats/ByteIo.h"

#include <string>
#include <string_view>

namespace formats {

// Reads one string.  Throws FormatError for a prefix that is cut short, for
// the u16 0xFFFE (the framework's mark of a wide-character string, which no
// file of ours holds) and for a length beyond the end of the data.  A longer
// prefix than needed for the length is accepted.
std::string ReadArchiveString(ByteReader& r);

// Appends one string with the shortest prefix.  Throws std::length_error for
// a string of 4 GiB or more.
void WriteArchiveString(ByteWriter& w, std::string_view s);

} // namespace formats
