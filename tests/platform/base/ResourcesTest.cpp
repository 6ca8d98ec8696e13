/*
 * Tests the archive of resources addressed by type and by number or name. It first reads the
 * archive built into this program, then swaps in another one, and finally works on the byte image
 * that ToBytes writes and FromBytes reads. The last test breaks a valid image in one way at a time
 * and expects each result to be refused with a FormatError.
 */
#include "formats/ByteIo.h"
#include "platform/base/Resources.h"

#include <gtest/gtest.h>

#include <functional>

using formats::FormatError;
using plat::ResourceArchive;

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A missing entry and one without data both come out as an empty vector, so tests of mere presence
// look at the result of Find itself.
std::vector<uint8_t> AsVector(std::optional<std::span<const uint8_t>> s) {
    return s ? std::vector<uint8_t>(s->begin(), s->end()) : std::vector<uint8_t>{};
}

} // namespace

// This test program embeds tests/platform/base/resources/test.rc, so this
// runs the whole path: script, compiler, build rule, embedded image, lookup.
TEST(ResourcesTest, TheEmbeddedArchiveIsFoundByNumberAndName) {
    EXPECT_EQ(plat::LoadString(1), "Hello, world");
    EXPECT_EQ(plat::LoadString(2), "caf\xE9 \"quoted\"");
    EXPECT_EQ(plat::LoadString(3), "") << "missing";

    // The length is given because the data has a NUL as its third byte; without it the view would
    // end after "BM".
    const auto tiny = Bytes(std::string_view("BM\x00\x01\x02zev", 8));
    EXPECT_EQ(AsVector(plat::ModuleResources().Find("DIB", 109)), tiny);
    EXPECT_EQ(AsVector(plat::ModuleResources().Find("dib", 109)), tiny) << "types ignore letter case";
    EXPECT_EQ(AsVector(plat::ModuleResources().Find("WAVE", "ZevButton")), tiny) << "names too";
    EXPECT_FALSE(plat::ModuleResources().Find("WAVE", 109));
    EXPECT_FALSE(plat::ModuleResources().Find("DIB", "109")) << "a name is not a number";
    EXPECT_FALSE(plat::ModuleResources().Find("DIB", ""));

    const std::vector<uint8_t> layout = {0x80, 0x02, 0xE0, 0x01, 0x01, 0xFF, 0xFE, 0xFF,
                                         0x78, 0x56, 0x34, 0x12, 'a', 'b'};
    EXPECT_EQ(AsVector(plat::ModuleResources().Find("LAYOUT", 102)), layout);
}

TEST(ResourcesTest, AnInstalledArchiveReplacesTheEmbeddedOne) {
    ResourceArchive other;
    other.Add("string", 1, Bytes("Other"));
    plat::SetModuleResources(&other);
    EXPECT_EQ(plat::LoadString(1), "Other");
    EXPECT_FALSE(plat::ModuleResources().Find("DIB", 109));
    // The installed archive is a local of this test, so the embedded one is put back before it
    // goes out of scope.
    plat::SetModuleResources(nullptr);
    EXPECT_EQ(plat::LoadString(1), "Hello, world");
}

TEST(ResourcesTest, ImagesRoundTrip) {
    ResourceArchive a;
    a.Add("DIB", 109, Bytes("pixels"));
    a.Add("dib", "MainQuitA", Bytes("more"));
    a.Add("STRING", 0, {});
    a.Add("STRING", 0xFFFFFFFFu, Bytes("last"));
    // Adding the same type and number again replaces the data and makes no second entry.
    a.Add("DIB", 109, Bytes("replaced"));
    const ResourceArchive b = ResourceArchive::FromBytes(a.ToBytes());
    EXPECT_EQ(b.entries(), a.entries());
    EXPECT_EQ(AsVector(b.Find("DIB", 109)), Bytes("replaced"));
    EXPECT_EQ(AsVector(b.Find("DIB", "MAINQUITA")), Bytes("more"));
    EXPECT_EQ(AsVector(b.Find("STRING", 0xFFFFFFFFu)), Bytes("last"));
    // Checks the optional itself, since this entry was added without data.
    EXPECT_TRUE(b.Find("STRING", 0u));
    EXPECT_THROW(a.Add("", 1, {}), std::invalid_argument);
    EXPECT_THROW(a.Add("DIB", "bad\nname", {}), std::invalid_argument);
    // The image stores the length of a type in one byte, which ends at 255, so 256 characters are
    // one too many.
    EXPECT_THROW(a.Add("DIB", std::string(256, 'X'), {}), std::invalid_argument);
}

TEST(ResourcesTest, TruncatedAndHostileImagesAreRefused) {
    ResourceArchive a;
    a.Add("DIB", 109, Bytes("pixels"));
    a.Add("WAVE", "CLICK", Bytes("pcm"));
    const std::vector<uint8_t> good = a.ToBytes();
    ASSERT_NO_THROW(ResourceArchive::FromBytes(good));
    // Tries each shorter length from zero up to one byte less than the whole, so a cut inside any
    // field has to be noticed.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(ResourceArchive::FromBytes({good.data(), n}), FormatError) << "cut at " << n;

    // Entry layout after the 12-byte header: type length, type, name length,
    // name, u32 id, u32 size, data.  The first entry is DIB 109 (sorted).
    using Patch = std::function<void(std::vector<uint8_t>&)>;
    // The patches rely on fixed offsets. In the first entry the type length is at 12, DIB at 13 to
    // 15, the name length at 16, the id at 17 to 20, the size at 21 to 24 and the six data bytes
    // at 25 to 30. The second entry starts at 31. Changing the names or data above moves these.
    const std::pair<const char*, Patch> cases[] = {
        {"bad magic", [](auto& b) { b[0] = 'X'; }},
        {"unknown version", [](auto& b) { b[4] = 2; }},
        {"unknown flags", [](auto& b) { b[6] = 1; }},
        {"count beyond the entries", [](auto& b) { b[8] = 3; }},
        {"count below the entries", [](auto& b) { b[8] = 1; }},
        {"huge count", [](auto& b) { b[8] = b[9] = b[10] = b[11] = 0xFF; }},
        {"empty type", [](auto& b) { b[12] = 0; }},
        {"type length past the end", [](auto& b) { b[12] = 0xFF; }},
        {"control byte in the type", [](auto& b) { b[13] = 0x01; }},
        {"numbered entry with a name", [](auto& b) { b[16] = 1; }},
        {"data size past the end", [](auto& b) { b[21] = 0xFF; b[22] = b[23] = b[24] = 0xFF; }},
        {"trailing bytes", [](auto& b) { b.push_back(0); }},
        {"duplicate entry", [](auto& b) {
             // A second copy of the first entry, counted in.
             std::vector<uint8_t> entry(b.begin() + 12, b.begin() + 12 + 1 + 3 + 1 + 4 + 4 + 6);
             b.insert(b.end(), entry.begin(), entry.end());
             // The count is raised to match the added entry, so that the image is refused for the
             // duplicate and not for trailing bytes.
             b[8] = 3;
         }},
        {"names differing only in case", [](auto& b) {
             // A copy of the second entry (WAVE CLICK at 31) named "click".
             std::vector<uint8_t> entry(b.begin() + 31, b.end());
             // In the copied entry the type length and WAVE take bytes 0 to 4 and the name length
             // byte 5, so the name starts at 6.
             for (size_t i = 0; i < 5; ++i) entry[6 + i] = uint8_t("click"[i]);
             b.insert(b.end(), entry.begin(), entry.end());
             b[8] = 3;
         }},
    };
    for (const auto& [what, patch] : cases) {
        // Each patch gets a new copy of the valid image, so the damage does not add up from case
        // to case.
        std::vector<uint8_t> bad = good;
        patch(bad);
        EXPECT_THROW(ResourceArchive::FromBytes(bad), FormatError) << what;
    }
}
