/*
 * Turns the parsed sources into a world image: a string pool, a colour table, compiled shapes and
 * a tree of nodes that refer to each other by index. Builder interns the vocabulary and colours
 * first, then builds the world and the library by recursion from the names their groups place.
 * Each named node, model and compiled shape is made once and found again through a map, so
 * repeated use shares it. CompileImage writes the result as bytes and reads them back as a last
 * check. Bad input ends the build with a CompileError.
 */
#include "tools/zevcc/ImageBuilder.h"

#include "tools/zevcc/ClassShapes.h"
#include "tools/zevcc/EffectShapes.h"
#include "tools/zevcc/ShapeCompiler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <regex>
#include <set>
#include <tuple>

namespace zevcc {

namespace {

// Rows of an elementary rotation (row vectors: a point p goes to p . M).
struct M3 {
    double m[3][3];
    // With row vectors, A * B applies A first and B second. The result must start at zero, as the
    // loop adds into it.
    M3 operator*(const M3& o) const {
        M3 r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) r.m[i][j] += m[i][k] * o.m[k][j];
        return r;
    }
};

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
// fmod is exact, so 0, 360 and -720 count as whole turns and 359.999 does not.
bool IsWholeTurn(double degrees) { return std::fmod(degrees, 360.0) == 0.0; }

} // namespace

// Rounds the position to whole units and turns the three angles into a matrix of 16-bit
// fixed-point numbers, where 16384 stands for 1.
formats::Placement PlacementFromDegrees(const PlacementSource& p, const Where& at) {
    formats::Placement out;
    // The test is written as a negation so that a NaN, for which the comparison is false, is
    // refused too.
    for (double c : {p.x, p.y, p.z})
        if (!(std::fabs(std::round(c)) <= double(INT32_MAX))) throw CompileError(at, "a position does not fit 32 bits");
    out.x = int32_t(std::llround(p.x));
    out.y = int32_t(std::llround(p.y));
    out.z = int32_t(std::llround(p.z));
    const double h = Radians(p.heading), pt = Radians(p.pitch), r = Radians(p.roll);
    const M3 X{{{1, 0, 0}, {0, std::cos(pt), -std::sin(pt)}, {0, std::sin(pt), std::cos(pt)}}};
    const M3 Y{{{std::cos(h), 0, std::sin(h)}, {0, 1, 0}, {-std::sin(h), 0, std::cos(h)}}};
    const M3 Z{{{std::cos(r), std::sin(r), 0}, {-std::sin(r), std::cos(r), 0}, {0, 0, 1}}};
    // Roll is applied first, then pitch, then heading; another order gives another attitude as
    // soon as two angles are set.
    const M3 m = Z * X * Y;
    uint16_t flags = 0;
    // One bit for each axis that really turns: a heading of 90 alone gives flags 2.
    if (!IsWholeTurn(p.pitch)) flags |= 1;
    if (!IsWholeTurn(p.heading)) flags |= 2;
    if (!IsWholeTurn(p.roll)) flags |= 4;
    out.axisFlags = flags;
    // A heading of 90 alone gives the first row 0, 0, 16384. Without flags the exact identity is
    // written.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i * 3 + j] = flags ? int16_t(std::lround(m.m[i][j] * 16384.0)) : int16_t(i == j ? 16384 : 0);
    return out;
}

// The product is formed in 64 bits because a large size times 400 would overflow 32. Size 100
// gives 40000 and is raised to 52800, size 1000 gives 400000, and from 3300 up the result stays
// 1320000.
int32_t DefaultNearRange(int32_t size) {
    return int32_t(std::clamp<int64_t>(int64_t(size) * 400, 52800, 1320000));
}

namespace {

// Serves for one run, which moves the image out, and keeps a reference to the sources, so they
// must outlive it. Building a node may grow t_.nodes and so invalidate references into it; code
// that builds children has to hold indices and look the node up again afterwards.
class Builder {
public:
    explicit Builder(const Sources& s) : s_(s) {}

    formats::WorldImage run() {
        // Interned before anything else, so the vocabulary's atoms do not depend on what the world
        // contains.
        for (const std::string& w : s_.vocabulary) intern(w, Where{"vocabulary", 0});
        // Must come before the nodes, since compiling a shape looks its colours up by name.
        colours();
        if (!s_.world) throw CompileError("the sources give no world");
        if (!s_.library) throw CompileError("the sources give no library");
        formats::WorldNode root;
        root.type = formats::kGroupNode;
        root.name = intern(s_.rootName, {});
        t_.nodes.push_back(root);
        t_.root = 0;
        // The world goes first, so a node used by both gets its index there and the library only
        // refers to it.
        const uint32_t world = worldGroup();
        const uint32_t library = libraryGroup();
        t_.nodes[0].children = {{formats::Placement{}, world}, {formats::Placement{}, library}};
        // Needs the children and their far ranges, so it comes last.
        t_.nodes[0].farRange = groupFar(0);
        return std::move(t_);
    }

private:
    // Returns the name's atom, its byte offset in a pool of NUL-terminated strings. In an empty
    // pool "AB" gets 0 and "CDE" gets 3; a known name gets its old atom back.
    uint16_t intern(const std::string& name, const Where& at) {
        auto it = atoms_.find(name);
        if (it != atoms_.end()) return it->second;
        if (name.size() >= 100) throw CompileError(at, "the name '" + name + "' is 100 characters or longer");
        if (name.find('\0') != std::string::npos) throw CompileError(at, "a name cannot hold a NUL");
        // Keeps every offset within 16 bits, counting the closing NUL.
        if (t_.pool.size() + name.size() + 1 > 0xFFFF)
            throw CompileError(at, "the string pool grows beyond 65535 bytes");
        const uint16_t atom = uint16_t(t_.pool.size());
        t_.pool.insert(t_.pool.end(), name.begin(), name.end());
        t_.pool.push_back(0);
        atoms_.emplace(name, atom);
        return atom;
    }

    void colours() {
        for (const ColourSource& c : s_.colours) {
            if (t_.colours.size() == 0xFFFF) throw CompileError(c.at, "more than 65535 colours");
            // Unnamed colours share the atom of "mgColor" in the image but are still found by
            // their source name.
            const uint16_t atom = intern(c.named ? c.name : "mgColor", c.at);
            // emplace keeps the first entry of a repeated name, so lookups find that one, though
            // the later colour still takes a place in the table.
            colourIndex_.emplace(c.name, uint16_t(t_.colours.size()));
            t_.colours.push_back({c.red, c.green, c.blue, c.flag, atom});
        }
    }

    uint16_t colour(const std::string& name, const Where& at) const {
        auto it = colourIndex_.find(name);
        if (it == colourIndex_.end()) throw CompileError(at, "unknown colour '" + name + "'");
        return it->second;
    }

    // Turns one word into 32 bits, trying a forced name, an integer, a fixed-point number and a
    // plain name in that order. The @ lets a name look like a number: "@12" is the atom of "12".
    uint32_t value(const PropertySource& p, const std::string& w) {
        if (!w.empty() && w[0] == '@') return intern(w.substr(1), p.at);
        if (IsInteger(w)) {
            const Line l{p.at, {w}};
            const long long v = ParseInteger(l, 0);
            // Takes signed and unsigned values alike; -1 is stored as 0xFFFFFFFF.
            if (v < INT32_MIN || v > UINT32_MAX) throw CompileError(p.at, "'" + w + "' does not fit 32 bits");
            return uint32_t(v);
        }
        static const std::regex fixed(R"(([-+]?[0-9]*\.?[0-9]+)f([0-9]+))");
        std::smatch m;
        // The digits after f are the fraction bits: "1.5f14" becomes 1.5 * 16384 = 24576.
        if (std::regex_match(w, m, fixed)) {
            const int bits = std::stoi(m[2]);
            if (bits > 30) throw CompileError(p.at, "'" + w + "' has more than 30 fraction bits");
            const double v = std::round(std::ldexp(std::stod(m[1]), bits));
            if (v < INT32_MIN || v > INT32_MAX) throw CompileError(p.at, "'" + w + "' does not fit 32 bits");
            return uint32_t(int32_t(v));
        }
        // A bare decimal would otherwise pass silently as a name.
        if (IsNumber(w))
            throw CompileError(p.at, "'" + w + "' needs its fraction bits, for example " + w + "f14, or @ for a name");
        return intern(w, p.at);
    }

    std::vector<formats::Property> properties(const std::vector<PropertySource>& src) {
        std::vector<formats::Property> out;
        for (const PropertySource& p : src) {
            formats::Property prop{intern(p.keyword, p.at), {}};
            for (const std::string& w : p.values) prop.values.push_back(value(p, w));
            if (prop.values.size() > 0xFFFF) throw CompileError(p.at, "too many values");
            out.push_back(std::move(prop));
        }
        if (out.size() > 0xFFFF) throw CompileError("more than 65535 properties on one node");
        return out;
    }

    // The radius pass and the compile pass both ask for the model, and the map makes the second a
    // lookup. References into a std::map stay valid as it grows.
    const ShapeModel& model(const LodSource& lod) {
        const auto key = std::make_pair(lod.file.string(), lod.colour);
        auto it = models_.find(key);
        if (it == models_.end()) it = models_.emplace(key, LoadShape(lod.file, lod.colour)).first;
        return it->second;
    }

    int32_t shape(const LodSource& lod, const ShapeOptions& o) {
        // The key must hold every option that definition() sets; one left out would let two
        // different shapes share an index.
        const auto key = std::make_tuple(lod.file.string(), lod.colour, o.scaleExponent, o.bsp, o.nearDistance, o.farDistance);
        auto it = shapes_.find(key);
        if (it != shapes_.end()) return it->second;
        formats::Shape s = CompileShape(model(lod), [this](const std::string& n, const Where& at) { return colour(n, at); }, o);
        const int32_t index = int32_t(t_.shapes.size());
        t_.shapes.push_back(std::move(s));
        shapes_.emplace(key, index);
        return index;
    }

    // Fills the node reserved at index. The levels are sorted and must run 0, 1, 2 without a gap
    // or repeat.
    void definition(uint32_t index, const DefinitionSource& d) {
        formats::WorldNode& n0 = t_.nodes[index];
        n0.type = formats::kDefinitionNode;
        n0.name = intern(d.name, d.at);
        n0.initialFlags = d.flags;
        std::vector<formats::Property> props = properties(d.properties);
        std::vector<LodSource> lods = d.lods;
        std::sort(lods.begin(), lods.end(), [](const LodSource& a, const LodSource& b) { return a.level < b.level; });
        for (size_t k = 0; k < lods.size(); ++k)
            if (lods[k].level != int(k))
                throw CompileError(lods[k].at, "detail level " + std::to_string(k) + " is missing below level " +
                                                   std::to_string(lods[k].level));
        // Taken over all levels, so that one size and one scale exponent serve the whole
        // definition.
        double radius = 0;
        for (const LodSource& lod : lods) radius = std::max(radius, ShapeRadius(model(lod)));
        const int32_t size = d.size ? *d.size : int32_t(std::ceil(radius));
        const int16_t e = ScaleExponent(size);
        // Levels the definition does not give stay -1.
        std::array<int32_t, 3> shapes{-1, -1, -1};
        int32_t nearDistance = 0;
        for (size_t k = 0; k < lods.size(); ++k) {
            const LodSource& lod = lods[k];
            ShapeOptions o;
            o.scaleExponent = e;
            o.bsp = (d.flags & 0x100) != 0;
            // By default a level begins where the finer one ends: if level 0 reaches to 1000,
            // level 1 starts at 1000.
            o.nearDistance = lod.nearDistance ? *lod.nearDistance : nearDistance;
            if (lod.farDistance) o.farDistance = *lod.farDistance;
            else if (k + 1 < lods.size())
                throw CompileError(lod.at, "detail level " + std::to_string(k) +
                                               " needs a far distance, since a coarser level follows");
            else o.farDistance = 0x7FFFFFF;
            if (o.farDistance <= o.nearDistance)
                throw CompileError(lod.at, "a detail level's far distance must lie beyond its near distance");
            nearDistance = o.farDistance;
            shapes[k] = shape(lod, o);
            // The first property's keyword serves as the class name. The checks run after shape()
            // even when the shape came from the map, since another class may have compiled it.
            if (k == 0 && !d.properties.empty())
                CheckClassShape(d.properties[0].keyword, t_.shapes[size_t(shapes[k])], lod.at);
            if (!d.properties.empty())
                CheckEffectShape(d.properties[0].keyword, int(k), t_.shapes[size_t(shapes[k])], lod.at);
        }
        formats::WorldNode& n = t_.nodes[index];
        n.properties = std::move(props);
        n.size = size;
        n.nearRange = d.nearRange ? *d.nearRange : DefaultNearRange(size);
        n.farRange = d.farRange ? *d.farRange : n.nearRange;
        n.shapes = shapes;
    }

    formats::ChildRef child(const ChildSource& c) {
        return {PlacementFromDegrees(c.placement, c.at), node(c.name, c.at)};
    }

    // Children passed in come before the group's own, which keeps the world's starts at the front.
    void group(uint32_t index, const GroupSource& g, std::vector<formats::ChildRef> children) {
        t_.nodes[index].type = formats::kGroupNode;
        t_.nodes[index].name = intern(g.name, g.at);
        std::vector<formats::Property> props = properties(g.properties);
        for (const ChildSource& c : g.children) children.push_back(child(c));
        if (children.size() > 0xFFFF) throw CompileError(g.at, "a group holds at most 65535 children");
        // Taken only now, because building the children may have moved the node.
        formats::WorldNode& n = t_.nodes[index];
        n.properties = std::move(props);
        n.children = std::move(children);
        n.nearRange = g.nearRange;
        n.innerRange = g.innerRange;
        // groupFar reads the node's children, so they must be in place already.
        n.farRange = g.farRange ? *g.farRange : groupFar(index);
    }

    // Far enough that the group is within reach whenever a member is.
    int32_t groupFar(uint32_t index) const {
        // A member at 300, 400, 0 with far range 52800 asks for 500 + 52800 = 53300; the largest
        // such sum wins. One member that is always present makes the group so too.
        double far = 0;
        for (const formats::ChildRef& c : t_.nodes[index].children) {
            const int32_t childFar = t_.nodes[c.node].farRange;
            if (childFar >= formats::kAlwaysPresent) return formats::kAlwaysPresent;
            const double d = std::sqrt(double(c.placement.x) * c.placement.x + double(c.placement.y) * c.placement.y +
                                       double(c.placement.z) * c.placement.z);
            far = std::max(far, std::ceil(d) + childFar);
        }
        return int32_t(std::min<double>(far, formats::kAlwaysPresent));
    }

    // The node of a name, made on first use (so nodes come in pre-order).
    uint32_t node(const std::string& name, const Where& at) {
        auto done = built_.find(name);
        if (done != built_.end()) {
            if (done->second == kBuilding) throw CompileError(at, "group '" + name + "' contains itself");
            return done->second;
        }
        auto it = s_.nodes.find(name);
        if (it == s_.nodes.end()) throw CompileError(at, "unknown definition or group '" + name + "'");
        // The index is reserved before the children are built, which gives pre-order, and the mark
        // below lets a group that reaches itself be caught instead of recursing for ever.
        const uint32_t index = uint32_t(t_.nodes.size());
        t_.nodes.emplace_back();
        built_[name] = kBuilding;
        if (it->second.first) group(index, s_.groups[it->second.second], {});
        else definition(index, s_.definitions[it->second.second]);
        built_[name] = index;
        return index;
    }

    // Child n of the world is start n, so gaps must be filled to keep the numbers: with starts 0
    // and 2 and a fill node, the children begin 0, fill, 2. The block must have at least one
    // start, as the highest number is read from the last.
    uint32_t worldGroup() {
        const WorldSourceBlock& w = *s_.world;
        const uint32_t index = uint32_t(t_.nodes.size());
        t_.nodes.emplace_back();
        built_[w.group.name] = kBuilding;
        std::vector<formats::ChildRef> starts;
        const int last = w.starts.rbegin()->first;
        for (int n = 0; n <= last; ++n) {
            auto it = w.starts.find(n);
            if (it != w.starts.end()) starts.push_back(child(it->second));
            else if (w.fill) starts.push_back(child(*w.fill));
            else
                throw CompileError(w.group.at, "start " + std::to_string(n) +
                                                   " is missing (give it, or name a 'fill' node for the numbers no start serves)");
        }
        group(index, w.group, std::move(starts));
        built_[w.group.name] = index;
        return index;
    }

    uint32_t libraryGroup() {
        const GroupSource& lib = *s_.library;
        const uint32_t index = uint32_t(t_.nodes.size());
        t_.nodes.emplace_back();
        built_[lib.name] = kBuilding;
        GroupSource g = lib;
        // Adds the definitions the library does not list itself, in source order and with a
        // default placement. Those already built for the world are referred to, not built again.
        if (lib.all) {
            std::set<std::string> listed;
            for (const ChildSource& c : lib.children) listed.insert(c.name);
            for (const DefinitionSource& d : s_.definitions)
                if (!listed.count(d.name)) g.children.push_back({d.name, {}, d.at});
        }
        group(index, g, {});
        built_[lib.name] = index;
        return index;
    }

    // Marks a node under construction in built_; it cannot be taken for a real index.
    static constexpr uint32_t kBuilding = UINT32_MAX;
    const Sources& s_;
    formats::WorldImage t_;
    std::map<std::string, uint16_t> atoms_;
    std::map<std::string, uint16_t> colourIndex_;
    std::map<std::string, uint32_t> built_;
    std::map<std::pair<std::string, std::string>, ShapeModel> models_;
    std::map<std::tuple<std::string, std::string, int16_t, bool, int32_t, int32_t>, int32_t> shapes_;
};

} // namespace

formats::WorldImage BuildImage(const Sources& sources) { return Builder(sources).run(); }

// Parses the written bytes only to see whether the reader accepts them and drops the result, so a
// format error shows here and not when the image is loaded.
std::vector<uint8_t> CompileImage(const Sources& sources) {
    const formats::WorldImage t = BuildImage(sources);
    std::vector<uint8_t> bytes = formats::WriteWorldImage(t);
    try {
        formats::ParseWorldImage(bytes);
    } catch (const formats::FormatError& e) {
        throw CompileError(std::string("the image would be refused: ") + e.what());
    }
    return bytes;
}

} // namespace zevcc
