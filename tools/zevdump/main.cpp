// zevdump: prints a models data base as a tree.
//
//   zevdump FILE.db [--shapes] [--atoms] [--pool]
//
// A terrain data base (which shares the header's layout) is recognised and
// summed up in one line: its colours and its tiles.  Exit status 0 when the
// file was printed, 1 when it is neither kind (the models data base's fault
// named), 2 for a bad command line.
// Nodes carry the ids the engine gives the objects made from them: the world
// group is 1 and each start is numbered as the engine numbers it once chosen
// (the start itself 2, its members from 3); library nodes count from
// 0x8000000.  --shapes lists every vertex and face, --atoms shows beside each
// property value the name it would stand for as an atom, --pool lists the
// string pool.
#include "formats/TerrainDb.h"
#include "formats/WorldImage.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace formats;

namespace {

struct Options {
    bool shapes = false, atoms = false, pool = false;
};

// Prints the parsed image from the root down: the pool and colours first, then the world with its
// starts, then the library. It keeps references to the image and the options, so both must outlive
// it.
class Dumper {
public:
    Dumper(const WorldImage& t, const Options& o) : t_(t), o_(o) {}

    void run(const std::string& file, size_t bytes) {
        std::printf("%s: %zu bytes, pool %zu bytes, %zu colours, %zu nodes, %zu shapes\n", file.c_str(), bytes,
                    t_.pool.size(), t_.colours.size(), t_.nodes.size(), t_.shapes.size());
        if (o_.pool) {
            std::printf("pool:\n");
            // Each string ends in a zero byte, hence the + 1, which also moves past empty strings.
            // A pool of "ab", 0, "c", 0 lists ab at 0 and c at 3; these offsets are the numbers by
            // which atoms refer to names.
            for (size_t at = 0; at < t_.pool.size();) {
                const std::string_view s = t_.text(uint16_t(at));
                std::printf("  %5zu %.*s\n", at, int(s.size()), s.data());
                at += s.size() + 1;
            }
        }
        std::printf("colours:\n");
        for (size_t i = 0; i < t_.colours.size(); ++i) {
            const ColourEntry& c = t_.colours[i];
            std::printf("  %3zu  %3u %3u %3u  flag %u  %s\n", i, c.red, c.green, c.blue, c.flag, name(c.name).c_str());
        }
        // The root's child 0 is the world and child 1 the library; their placements are taken from
        // those entries.
        const WorldNode& root = t_.nodes[t_.root];
        std::printf("%s\n", header(t_.root, "", nullptr).c_str());
        const uint32_t world = t_.world(), library = t_.library();
        std::printf("  %s, %zu starts\n", header(world, "id 1", &root.children[0].placement).c_str(),
                    t_.nodes[world].children.size());
        props(t_.nodes[world], 4);
        // Maps a start's node to the first start number that uses it, so that a shared node is
        // walked once. With nodes 7, 9, 7 for starts 0, 1, 2, the last line printed is "start 2:
        // ..., as start 0".
        std::map<uint32_t, size_t> shown;
        const auto& starts = t_.nodes[world].children;
        for (size_t s = 0; s < starts.size(); ++s) {
            const uint32_t start = starts[s].node;
            auto it = shown.find(start);
            if (it != shown.end()) {
                std::printf("    start %zu: %s, as start %zu\n", s, label(start).c_str(), it->second);
                continue;
            }
            shown.emplace(start, s);
            std::printf("    start %zu:\n", s);
            walk(start, 2, 6, &starts[s].placement);
        }
        walk(library, kLibraryFirstId, 2, &root.children[1].placement);
    }

private:
    // An atom is an offset into the pool; one beyond its end is printed as a remark instead of
    // being read.
    std::string name(uint16_t atom) const {
        if (atom >= t_.pool.size()) return "<atom " + std::to_string(atom) + " outside the pool>";
        return std::string(t_.text(atom));
    }

    std::string label(uint32_t node) const {
        const WorldNode& n = t_.nodes[node];
        return std::string(n.isGroup() ? "group" : "definition") + " '" + name(n.name) + "'";
    }

    // Library ids are shown in hex and the rest in decimal, so 2 gives "id 2" while the first
    // library node gives "id 0x8000000".
    static std::string hexId(uint32_t id) {
        char buf[32];
        std::snprintf(buf, sizeof buf, id >= kLibraryFirstId ? "id 0x%x" : "id %u", id);
        return buf;
    }

    static std::string placement(const Placement& p) {
        char buf[160];
        // With no axis flags the matrix is left out and just the position is shown; otherwise its
        // nine numbers follow in rows of three.
        if (p.axisFlags == 0)
            std::snprintf(buf, sizeof buf, "at %d %d %d", p.x, p.y, p.z);
        else
            std::snprintf(buf, sizeof buf, "at %d %d %d axes %u [%d %d %d / %d %d %d / %d %d %d]", p.x, p.y, p.z,
                          p.axisFlags, p.m[0], p.m[1], p.m[2], p.m[3], p.m[4], p.m[5], p.m[6], p.m[7], p.m[8]);
        return buf;
    }

    // Builds the one-line summary of a node: label, id, placement and ranges. An empty id or a
    // null placement is skipped, as for the root, which has neither.
    std::string header(uint32_t node, const std::string& id, const Placement* at) const {
        const WorldNode& n = t_.nodes[node];
        std::string s = label(node);
        if (!id.empty()) s += " " + id;
        // A placement equal to the default adds nothing to the line.
        if (at && !(*at == Placement{})) s += " " + placement(*at);
        char buf[200];
        if (n.isGroup()) {
            std::snprintf(buf, sizeof buf, "  near %d inner %d far %d", n.nearRange, n.innerRange, n.farRange);
        } else {
            std::snprintf(buf, sizeof buf, "  size %d near %d far %d flags 0x%x", n.size, n.nearRange, n.farRange,
                          n.initialFlags);
        }
        return s + buf;
    }

    void props(const WorldNode& n, int indent) const {
        for (const Property& p : n.properties) {
            std::string line = std::string(size_t(indent), ' ') + "prop " + name(p.keyword);
            for (uint32_t v : p.values) {
                // Values are stored unsigned but shown signed, so 0xFFFFFFFF prints as -1.
                line += " " + std::to_string(int32_t(v));
                // A value can stand for an atom only where a string begins: at 0 or just after a
                // zero byte. With "ab", 0, "c", 0 the value 3 gets (@c) and 1 gets nothing. A
                // plain number may happen to match as well, so the name is a possible reading, not
                // a certain one.
                if (o_.atoms && v < t_.pool.size() && (v == 0 || t_.pool[v - 1] == 0))
                    line += "(@" + std::string(t_.text(uint16_t(v))) + ")";
            }
            std::printf("%s\n", line.c_str());
        }
    }

    // The index must be 0 or more, which walk checks before calling. The summary line is always
    // printed, vertices and faces only on request.
    void shape(int32_t index, int level, int indent) const {
        const Shape& s = t_.shapes[size_t(index)];
        const std::string pad(size_t(indent), ' ');
        std::printf("%slod %d: shape %d, %zu vertices, %zu faces (%d chain heads), e %d, distances %d .. %d\n",
                    pad.c_str(), level, index, s.vertices.size(), s.faces.size(), s.chainHeads, s.scaleExponent,
                    s.nearDistance, s.farDistance);
        if (!o_.shapes) return;
        for (size_t i = 0; i < s.vertices.size(); ++i)
            std::printf("%s  v%-4zu %6d %6d %6d\n", pad.c_str(), i, s.vertices[i].x, s.vertices[i].y, s.vertices[i].z);
        for (size_t f = 0; f < s.faces.size(); ++f) {
            const Face& face = s.faces[f];
            std::string idx;
            for (int16_t v : face.indices) idx += " " + std::to_string(v);
            // The child and next links are printed raw, as stored. Normals run parallel to faces,
            // so the face number f serves for both.
            std::printf("%s  f%-4zu flags 0x%x colour %u surface 0x%02x front %d back %d next %d normal %d %d %d :%s\n",
                        pad.c_str(), f, face.flags, face.colour, face.surface, face.frontChild, face.backChild,
                        face.nextFace, s.normals[f].x, s.normals[f].y, s.normals[f].z, idx.c_str());
        }
    }

    // Prints a node and everything below it, numbering from firstId. The indent is the column of
    // the topmost node, and each level goes two columns deeper: from 6, a node at depth 2 starts
    // at column 10 and its properties at 14.
    void walk(uint32_t start, uint32_t firstId, int indent, const Placement* at) const {
        WalkWorldImage(t_, start, firstId, [&](const WalkStep& step) {
            const int pad = indent + 2 * step.depth;
            // The topmost node takes its placement from the caller, which holds the parent's child
            // entry; deeper nodes use the one supplied by the step.
            const Placement* p = step.depth == 0 ? at : step.placement;
            std::printf("%*s%s\n", pad, "", header(step.node, hexId(step.id), p).c_str());
            const WorldNode& n = t_.nodes[step.node];
            props(n, pad + 4);
            // A negative index marks a detail level that has no shape.
            for (int level = 0; level < 3; ++level)
                if (n.shapes[size_t(level)] >= 0) shape(n.shapes[size_t(level)], level, pad + 4);
            return true;
        });
    }

    const WorldImage& t_;
    const Options& o_;
};

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--shapes") o.shapes = true;
        else if (a == "--atoms") o.atoms = true;
        else if (a == "--pool") o.pool = true;
        else if (file.empty() && !a.empty() && a[0] != '-') file = a;
        else {
            std::fprintf(stderr, "usage: zevdump FILE.db [--shapes] [--atoms] [--pool]\n");
            return 2;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: zevdump FILE.db [--shapes] [--atoms] [--pool]\n");
        return 2;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zevdump: cannot read %s\n", file.c_str());
        return 1;
    }
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        // The models format is tried first, and only a FormatError leads on to the terrain reader.
        const WorldImage t = ParseWorldImage(bytes);
        Dumper(t, o).run(file, bytes.size());
    } catch (const FormatError& e) {
        try {
            const TerrainDb terrain = ReadTerrainDb(bytes);
            size_t faces = 0;
            // Shape slots of a tile may be empty, so each is tested before its faces are counted.
            for (const TerrainTile& tile : terrain.tiles)
                for (const auto& shape : tile.shapes)
                    if (shape) faces += shape->faces.size();
            std::printf("%s: %zu bytes, a terrain data base: %zu colours, %zu tiles, %zu faces\n", file.c_str(),
                        bytes.size(), terrain.colours.size(), terrain.tiles.size(), faces);
            return 0;
        } catch (const FormatError&) {
        }
        // The inner handler binds no name, so e is still the error from the first attempt.
        std::fprintf(stderr, "zevdump: %s: %s\n", file.c_str(), e.what());
        return 1;
    }
    return 0;
}
