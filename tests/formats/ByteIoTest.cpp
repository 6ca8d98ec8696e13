/*
 * Checks that ByteWriter and ByteReader agree on a packed little-endian layout, and that a reader
 * refuses access past its end without losing its place.
 */
#include "formats/ByteIo.h"

#include <gtest/gtest.h>

using formats::ByteReader;
using formats::ByteWriter;
using formats::FormatError;

TEST(ByteIo, RoundTripIsLittleEndian) {
    ByteWriter w;
    w.u8(0x12);
    w.i16(-2);
    w.u32(0xA1B2C3D4u);
    w.string("ab");
    // No padding and no length or terminator for the string, so the reader has to be told to take
    // 2 characters.
    const std::vector<uint8_t> expect{0x12, 0xFE, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1, 'a', 'b'};
    ASSERT_EQ(w.data(), expect);

    ByteReader r(w.data());
    EXPECT_EQ(r.u8(), 0x12);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.u32(), 0xA1B2C3D4u);
    EXPECT_EQ(r.string(2), "ab");
    EXPECT_TRUE(r.atEnd());
}

TEST(ByteIo, ReadsPastTheEndAreRefused) {
    const uint8_t three[3] = {1, 2, 3};
    ByteReader r(three, 3, "header");
    EXPECT_THROW(r.u32(), FormatError);
    EXPECT_EQ(r.pos(), 0u) << "a refused read must not move the cursor";
    EXPECT_EQ(r.u16At(1), 0x0302);
    EXPECT_THROW(r.u16At(2), FormatError);
    // SIZE_MAX + 2 wraps round to 1, which would pass a plain "end <= 3" check.
    EXPECT_THROW(r.viewAt(SIZE_MAX, 2), FormatError) << "offset overflow";
    EXPECT_THROW(r.seek(4), FormatError);
    try {
        r.u32At(0);
        FAIL();
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("header"), std::string::npos);
    }
}
