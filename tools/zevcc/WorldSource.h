// World sources (.zw): definitions, groups, the world with its starts, the
// library, colours and the vocabulary, read into one model.
//
// Statements at the top level:
//   include PATH           reads another .zw file (paths relative to the file)
//   vocabulary PATH        a list of names, put first into the string pool in
//                          their order (the names the engine interns)
//   colours PATH           a file of colour statements:
//   colour NAME R G B      a surface colour, shaded by the sun (stored under
//                          the atom "mgColor", the world's plain colours)
//   light NAME R G B       a light colour (flag 1), never shaded; light-point
//                          faces of fixed objects show only at night or dusk
//   named NAME R G B FLAG  a colour stored under its own name, for the colours
//                          the engine looks up by name ("sky1", "sun", ...)
//   root NAME              the root group's name (default "ROOT")
//   define NAME ... end    an object definition:
//     size N | auto        radius in world units (auto: the farthest vertex)
//     near N               near range (default from the size)
//     far N | always       far range (default the near range)
//     flags WORD...        initial object flags: large detectable kept inert
//                          separate host night day notdusk predraw, or numbers
//     lod L FILE [colour NAME] [near N] [far N]
//                          the shape of detail level L (0 the most detailed)
//                          from a .shp or .obj file, used between the near
//                          and far distances
//     prop KEYWORD VALUE...  a property entry (the first one names the class)
//     entries NAME...      one entry without values per name ("chit" "zev" ...)
//   group NAME ... end     a group:
//     near N, inner N, far N | always | auto (default auto: far enough for
//     every member), prop, entries as above, and
//     child NAME [at X Y Z] [heading H] [pitch P] [roll R]
//                          a member placed in the group (world units, degrees)
//   world NAME ... end     the world group: its starts, one per mission number
//     start N NAME [at ...]   the start chosen for mission number N
//     fill NAME            the node that stands in the numbers no start serves
//     prop, entries, far as for a group
//   library NAME ... end   the library group: child lines as for a group, and
//     all                  every definition not already a member, in source order
//
// Property values: integers (decimal or 0x hex, 32 bits), fixed-point numbers
// written with their fraction bits (0.5f14 is 8192, 1.25f8 is 320), and names,
// which become atoms (@WORD forces a name, for names that look like numbers).
#pragma once

#include "tools/zevcc/Source.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zevcc {

struct PropertySource {
    std::string keyword;
    std::vector<std::string> values;
    Where at;
};

struct PlacementSource {
    double x = 0, y = 0, z = 0;
    double heading = 0, pitch = 0, roll = 0; // degrees
};

struct ChildSource {
    std::string name;
    PlacementSource placement;
    Where at;
};

struct LodSource {
    int level = 0;
    std::filesystem::path file;
    std::string colour;
    std::optional<int32_t> nearDistance, farDistance;
    Where at;
};

struct DefinitionSource {
    std::string name;
    Where at;
    std::optional<int32_t> size, nearRange, farRange;
    uint16_t flags = 0;
    std::vector<LodSource> lods;
    std::vector<PropertySource> properties;
};

struct GroupSource {
    std::string name;
    Where at;
    int32_t nearRange = 0, innerRange = 0;
    std::optional<int32_t> farRange; // none: auto
    std::vector<PropertySource> properties;
    std::vector<ChildSource> children;
    bool all = false; // the library's "all"
};

struct WorldSourceBlock {
    GroupSource group;                    // name, ranges, properties
    std::map<int, ChildSource> starts;    // by mission number
    std::optional<ChildSource> fill;
};

struct ColourSource {
    std::string name;
    uint8_t red = 0, green = 0, blue = 0, flag = 0;
    bool named = false; // stored under its own name rather than "mgColor"
    Where at;
};

struct Sources {
    std::string rootName = "ROOT";
    std::vector<std::string> vocabulary;
    std::vector<ColourSource> colours;
    std::vector<DefinitionSource> definitions;
    std::vector<GroupSource> groups;
    std::optional<WorldSourceBlock> world;
    std::optional<GroupSource> library;
    // Every node name: true for a group, false for a definition, with its index.
    std::map<std::string, std::pair<bool, size_t>> nodes;
};

Sources ReadSources(const std::filesystem::path& top);

} // namespace zevcc
