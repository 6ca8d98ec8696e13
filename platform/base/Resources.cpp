/*
 * Keeps typed byte blobs in an ordered map and turns that map into a flat image and back. Lookups
 * for the running binary go from LoadString through ModuleResources, which chooses between an
 * installed archive and the embedded one, parsed when first needed. Types and names are
 * upper-cased both when stored and when looked up, so matching ignores ASCII case while the map
 * compares exactly.
 */
#include "platform/base/Resources.h"

#include "formats/ByteIo.h"

#include <cstdio>
#include <stdexcept>
#include <tuple>

// The archive embedded by the build (cmake/ZevResources.cmake): a u64 byte
// count followed by the archive image.  Hidden, so that the program and the
// engine library each find their own; a binary without an archive gets the
// empty default of ResourceBlobDefault.cpp.
extern "C" __attribute__((visibility("hidden"))) const unsigned char zev_resource_blob[];

namespace plat {

namespace {

// Archive image, little-endian:
//   "ZRSC", u16 version 1, u16 flags 0, u32 entry count, then per entry:
//   u8 type length (1..255), type; u8 name length (0: numbered), name;
//   u32 id (0 when named); u32 data size; data.  Nothing follows the last.
constexpr uint8_t kMagic[4] = {'Z', 'R', 'S', 'C'};
constexpr uint16_t kVersion = 1;

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// Types and names are printable ASCII, 1 to 255 bytes (names may be absent).
bool ValidLabel(std::string_view s) {
    // An empty label passes here because FromBytes needs it for the name of a numbered entry;
    // CheckLabel turns it down.
    if (s.size() > 255) return false;
    for (char c : s)
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) return false;
    return true;
}

void CheckLabel(std::string_view s, const char* what) {
    if (!ValidLabel(s) || s.empty())
        throw std::invalid_argument(std::string("resource ") + what + " must be 1 to 255 printable characters");
}

const ResourceArchive* g_installed = nullptr;

const ResourceArchive& EmbeddedArchive() {
    // The static is initialised on the first call, so an unusable image is reported a single time
    // and the binary then runs with an empty archive.
    static const ResourceArchive archive = [] {
        const uint8_t* blob = zev_resource_blob;
        // Two 32-bit halves, low half first, make the 64-bit count; the image itself starts after
        // these eight bytes.
        uint64_t size = uint64_t(formats::LoadU32(blob)) | uint64_t(formats::LoadU32(blob + 4)) << 32;
        if (size == 0) return ResourceArchive();
        try {
            return ResourceArchive::FromBytes({blob + 8, size_t(size)});
        } catch (const formats::FormatError& e) {
            std::fprintf(stderr, "embedded resources unusable: %s\n", e.what());
            return ResourceArchive();
        }
    }();
    return archive;
}

} // namespace

bool ResourceKey::operator<(const ResourceKey& o) const {
    // Within a type, numbered resources come first because their name is empty, then named ones:
    // STRING 2, STRING 10, STRING "A". ToBytes writes in this order, so equal contents give equal
    // images whatever the order of adding.
    return std::tie(type, name, id) < std::tie(o.type, o.name, o.id);
}

void ResourceArchive::Add(std::string_view type, uint32_t id, std::vector<uint8_t> data) {
    CheckLabel(type, "type");
    // ToBytes stores the size in 32 bits, so a longer blob would be written with a cut-off size.
    if (data.size() > UINT32_MAX) throw std::invalid_argument("resource larger than 4 GiB");
    // Replacing an entry ends the validity of spans that Find returned for it earlier.
    entries_.insert_or_assign(ResourceKey{Upper(type), id, {}}, std::move(data));
}

void ResourceArchive::Add(std::string_view type, std::string_view name, std::vector<uint8_t> data) {
    CheckLabel(type, "type");
    CheckLabel(name, "name");
    if (data.size() > UINT32_MAX) throw std::invalid_argument("resource larger than 4 GiB");
    entries_.insert_or_assign(ResourceKey{Upper(type), 0, Upper(name)}, std::move(data));
}

std::optional<std::span<const uint8_t>> ResourceArchive::Find(std::string_view type, uint32_t id) const {
    auto it = entries_.find(ResourceKey{Upper(type), id, {}});
    if (it == entries_.end()) return std::nullopt;
    return std::span<const uint8_t>(it->second);
}

std::optional<std::span<const uint8_t>> ResourceArchive::Find(std::string_view type, std::string_view name) const {
    // With an empty name the key would equal that of numbered resource 0, and the lookup would
    // return that one.
    if (name.empty()) return std::nullopt;
    auto it = entries_.find(ResourceKey{Upper(type), 0, Upper(name)});
    if (it == entries_.end()) return std::nullopt;
    return std::span<const uint8_t>(it->second);
}

std::vector<uint8_t> ResourceArchive::ToBytes() const {
    formats::ByteWriter w;
    w.bytes(kMagic, 4);
    w.u16(kVersion);
    w.u16(0);
    w.u32(uint32_t(entries_.size()));
    for (const auto& [key, data] : entries_) {
        w.u8(uint8_t(key.type.size()));
        w.string(key.type);
        w.u8(uint8_t(key.name.size()));
        w.string(key.name);
        w.u32(key.name.empty() ? key.id : 0);
        w.u32(uint32_t(data.size()));
        w.bytes(data.data(), data.size());
    }
    return w.take();
}

ResourceArchive ResourceArchive::FromBytes(std::span<const uint8_t> bytes) {
    formats::ByteReader r(bytes, "resource archive");
    uint8_t magic[4];
    r.bytes(magic, 4);
    if (!std::equal(magic, magic + 4, kMagic)) r.fail("not a resource archive", 0);
    if (uint16_t v = r.u16(); v != kVersion) r.fail("unknown version " + std::to_string(v), 4);
    if (r.u16() != 0) r.fail("unknown flags", 6);
    const uint32_t count = r.u32();
    ResourceArchive archive;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = r.pos();
        std::string type = r.string(r.u8());
        std::string name = r.string(r.u8());
        const uint32_t id = r.u32();
        const uint32_t size = r.u32();
        if (type.empty() || !ValidLabel(type) || !ValidLabel(name)) r.fail("bad resource type or name", at);
        if (!name.empty() && id != 0) r.fail("named resource with a number", at);
        std::span<const uint8_t> data = r.view(size);
        // Upper-casing before the insert makes "dib" and "DIB" the same key, so an image holding
        // both under one number is refused as a duplicate instead of silently keeping one.
        ResourceKey key{Upper(type), name.empty() ? id : 0, Upper(name)};
        if (!archive.entries_.emplace(std::move(key), std::vector<uint8_t>(data.begin(), data.end())).second)
            r.fail("duplicate resource " + type + " " + (name.empty() ? std::to_string(id) : name), at);
    }
    if (!r.atEnd()) r.fail("unexpected bytes after the last resource", r.pos());
    return archive;
}

// Chosen anew on each call; a reference obtained before SetModuleResources still points to the
// former archive.
const ResourceArchive& ModuleResources() { return g_installed ? *g_installed : EmbeddedArchive(); }

void SetModuleResources(const ResourceArchive* archive) { g_installed = archive; }

std::string LoadString(uint32_t id) {
    auto data = ModuleResources().Find("STRING", id);
    if (!data) return {};
    // The length comes from the entry, so no terminator is needed and zero bytes inside the text
    // are kept.
    return std::string(reinterpret_cast<const char*>(data->data()), data->size());
}

} // namespace plat
