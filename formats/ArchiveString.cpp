/*
 * Converts between strings and their length-prefixed form, where 0xFF and then 0xFFFF lead on to a
 * wider length field.
 */
#include "formats/ArchiveString.h"

#include <stdexcept>

namespace formats {

std::string ReadArchiveString(ByteReader& r) {
    const size_t start = r.pos();
    uint32_t length = r.u8();
    if (length == 0xFF) {
        length = r.u16();
        if (length == 0xFFFE) r.fail("wide-character string not supported", start);
        if (length == 0xFFFF) length = r.u32();
    }
    // Tested before the bytes are read, so the error names the start of the string.
    if (length > r.remaining())
        r.fail("string length " + std::to_string(length) + " beyond the end of the data", start);
    return r.string(length);
}

void WriteArchiveString(ByteWriter& w, std::string_view s) {
    if (s.size() < 0xFF) {
        w.u8(uint8_t(s.size()));
    } else if (s.size() < 0xFFFE) {
        // A size of 65534 already needs the u32 form, since 0xFFFE would read back as the
        // wide-character mark.
        w.u8(0xFF);
        w.u16(uint16_t(s.size()));
    } else if (s.size() <= 0xFFFFFFFFu) {
        w.u8(0xFF);
        w.u16(0xFFFF);
        w.u32(uint32_t(s.size()));
    } else {
        throw std::length_error("archive string of 4 GiB or more");
    }
    w.string(s);
}

} // namespace formats
