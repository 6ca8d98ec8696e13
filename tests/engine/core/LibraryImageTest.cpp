#include "engine/core/LibraryImage.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace sim;

namespace {

// A static of the image the reads pass over (this test links the engine
// statically: its image is the test program's).
unsigned char gPattern[3 * 4096 + 100];

TEST(LibraryImage, PartsCoverTheImageAndChangeNoByte) {
    const size_t bytes = LibraryImageBytes();
    if (bytes == 0)
        GTEST_SKIP() << "the image is not read under the address or the thread sanitizer";
    // Code, constants and statics: at least this program's own statics.
    EXPECT_GT(bytes, sizeof gPattern);

    for (size_t i = 0; i < sizeof gPattern; ++i)
        gPattern[i] = static_cast<unsigned char>(i * 7 + 3);
    unsigned char before[sizeof gPattern];
    std::memcpy(before, gPattern, sizeof gPattern);

    for (int parts : {1, 3, 4, 7}) {
        size_t covered = 0;
        for (int part = 0; part < parts; ++part) {
            const size_t n = ReadLibraryImagePart(part, parts);
            EXPECT_GE(n, bytes / static_cast<size_t>(parts)) << part << " of " << parts;
            EXPECT_LT(n, bytes / static_cast<size_t>(parts) + static_cast<size_t>(parts)) << part << " of " << parts;
            covered += n;
        }
        EXPECT_EQ(covered, bytes) << parts;
    }
    EXPECT_EQ(std::memcmp(before, gPattern, sizeof gPattern), 0);
}

TEST(LibraryImage, NoPartOutsideTheCut) {
    EXPECT_EQ(ReadLibraryImagePart(-1, 4), 0u);
    EXPECT_EQ(ReadLibraryImagePart(4, 4), 0u);
    EXPECT_EQ(ReadLibraryImagePart(0, 0), 0u);
    EXPECT_EQ(ReadLibraryImagePart(0, -2), 0u);
}

} // namespace
