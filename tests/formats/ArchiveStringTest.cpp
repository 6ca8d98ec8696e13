/*
 * Pins the byte form of archive strings in both directions: what WriteArchiveString emits is
 * compared with a hand-written prefix and then fed back to ReadArchiveString. Malformed input goes
 * straight to the reader, which must throw FormatError instead of returning a shortened string.
 */
#include "formats/ArchiveString.h"

#include <gtest/gtest.h>

using formats::ByteReader;
using formats::ByteWriter;
using formats::FormatError;

TEST(ArchiveStringTest, LengthPrefixes) {
    struct Case {
        size_t length;
        std::vector<uint8_t> prefix;
    };
    // An all-ones value announces the next wider length: 0xFF opens a little-endian u16, and
    // 0xFFFF after it opens a u32. So 300 (0x012C) becomes FF 2C 01. 0xFFFE would fit the u16, but
    // FF FE FF is the wide-character mark, so the u32 form starts there.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        std::string s(c.length, 'a');
        s[0 % (c.length ? c.length : 1)] = c.length ? 'z' : 'a';
        ByteWriter w;
        formats::WriteArchiveString(w, s);
        // Has to stop the test on a mismatch, since std::equal below reads prefix.size() bytes
        // from the output unchecked.
        ASSERT_EQ(w.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), w.data().begin())) << c.length;
        ByteReader r(w.data());
        EXPECT_EQ(formats::ReadArchiveString(r), s) << c.length;
        EXPECT_TRUE(r.atEnd());
    }
    // A longer prefix than needed is read as well.
    const std::vector<uint8_t> loose = {0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 'h', 'i', '!'};
    ByteReader r(loose);
    EXPECT_EQ(formats::ReadArchiveString(r), "hi");
    EXPECT_EQ(r.remaining(), 1u);
}

TEST(ArchiveStringTest, RefusesWhatRunsPastTheData) {
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"length beyond the data", {0x05, 'a', 'b'}},
        {"u16 cut short", {0xFF, 0x2C}},
        {"u16 length beyond the data", {0xFF, 0x2C, 0x01, 'a'}},
        {"u32 cut short", {0xFF, 0xFF, 0xFF, 0x01, 0x00}},
        {"u32 length beyond the data", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}},
        {"wide-character mark", {0xFF, 0xFE, 0xFF, 0x01, 'a', 0}},
    };
    for (const auto& [what, bytes] : cases) {
        ByteReader r(bytes, "name");
        EXPECT_THROW(formats::ReadArchiveString(r), FormatError) << what;
    }
    const std::vector<uint8_t> beyond = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ByteReader r(beyond, "name");
    try {
        formats::ReadArchiveString(r);
        FAIL();
    } catch (const FormatError& e) {
        // The offset is where the string's prefix starts (0), not where the missing characters
        // would (7).
        EXPECT_STREQ(e.what(), "name: string length 4294967295 beyond the end of the data at offset 0");
    }
}
