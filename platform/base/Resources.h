// Resources: named or numbered byte blobs of a type ("DIB", "WAVE",
// "DIALOG", "LAYOUT", "STRING", ...), compiled from a text script at build
// time into an archive that is embedded in the binary.  Each deliverable has
// its own archive; the engine reads only its own and opens no file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// A resource is known by number or by name within its type.  Type and name
// compare without regard to ASCII letter case, as resource names always have.
struct ResourceKey {
    std::string type;   // upper-cased
    uint32_t id = 0;    // used when name is empty
    std::string name;   // upper-cased; empty for a numbered resource

    bool operator<(const ResourceKey& o) const;
    bool operator==(const ResourceKey& o) const = default;
};

class ResourceArchive {
public:
    ResourceArchive() = default;

    // Parses an archive image (as the resource compiler writes it); throws
    // formats::FormatError naming what is wrong: a bad header, a truncated
    // entry, a type or name that is not 1 to 255 printable characters, a
    // duplicate, bytes after the last entry.  The bytes are copied.
    static ResourceArchive FromBytes(std::span<const uint8_t> bytes);
    // The archive image of this archive's contents.
    std::vector<uint8_t> ToBytes() const;

    // Adds or replaces a resource.  Throws std::invalid_argument for a type or
    // name that is not 1 to 255 printable ASCII characters.
    void Add(std::string_view type, uint32_t id, std::vector<uint8_t> data);
    void Add(std::string_view type, std::string_view name, std::vector<uint8_t> data);

    // The bytes of a resource, or nullopt when there is none.  The span stays
    // valid as long as the archive lives and is not changed.
    std::optional<std::span<const uint8_t>> Find(std::string_view type, uint32_t id) const;
    std::optional<std::span<const uint8_t>> Find(std::string_view type, std::string_view name) const;

    const std::map<ResourceKey, std::vector<uint8_t>>& entries() const { return entries_; }

private:
    std::map<ResourceKey, std::vector<uint8_t>> entries_;
};

// The archive embedded into the binary (program, engine library or test)
// whose code calls this: empty when that binary has none (see
// zev_add_resources in cmake/ZevResources.cmake).  Tests may install another
// (not owned); null restores the embedded one.
const ResourceArchive& ModuleResources();
void SetModuleResources(const ResourceArchive* archive);

// String table: resource type "STRING", numbered.  Empty when missing.
std::string LoadString(uint32_t id);

} // namespace plat
