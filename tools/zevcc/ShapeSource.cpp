/*
 * Reads a shape file into a ShapeModel, from either the block language or a subset of OBJ. Block
 * text is first nested into a tree of statements, which a builder then runs in order, appending
 * vertices and faces; running a tree lets a mirror block simply run its body twice. Faces refer to
 * vertices by index, so a vertex must be appended before a face names it. Colour, flags, surface
 * and part stay in force from one statement to the next, and bad input ends in Line::fail, which
 * the code relies on not to return.
 */
#include "tools/zevcc/ShapeSource.h"

#include "formats/WorldImageView.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace zevcc {

// Combines the words from index 'first' on by OR, so order and repeats do not matter and 'none'
// adds nothing without clearing the others. Names and numbers mix: 'solid 3' gives 0x83.
uint16_t ParseFaceFlags(const Line& l, size_t first) {
    static const std::map<std::string, uint16_t> names{
        {"none", 0},
        {"twosided", formats::kFaceTwoSided},
        {"hidden", formats::kFaceHidden},
        {"unlit", formats::kFaceUnlit},
        {"groundpatch", formats::kFaceGroundPatch},
        {"largedots", formats::kFaceLargeDots},
        {"fixeddots", formats::kFaceFixedDots},
        {"solid", 0x80},  // takes part in collisions
    };
    uint32_t flags = 0;
    for (size_t i = first; i < l.size(); ++i) {
        auto it = names.find(l[i]);
        if (it != names.end()) {
            flags |= it->second;
        } else {
            // The range is checked before the cast, so a negative number cannot wrap into
            // valid-looking bits.
            const long long v = ParseInteger(l, i);
            if (v < 0 || v > 0xFFFF) l.fail("face flags " + l[i] + " do not fit 16 bits");
            flags |= uint32_t(v);
        }
    }
    return uint16_t(flags);
}

namespace {

// A statement with the block it opens (mirror, loft).
struct Statement {
    Line line;
    std::vector<Statement> body;
};

// Recursive descent over the lines. The index i is shared by reference, so when a nested call
// returns at its 'end' the caller carries on with the line after it. A null opener marks the top
// level, where running out of lines is the normal finish and 'end' is an error.
std::vector<Statement> ParseBlocks(const std::vector<Line>& lines, size_t& i, const Line* opener) {
    std::vector<Statement> out;
    while (i < lines.size()) {
        const Line& l = lines[i++];
        if (l[0] == "end") {
            if (!opener) l.fail("'end' without 'mirror', 'translate' or 'loft'");
            return out;
        }
        Statement s{l, {}};
        if (l[0] == "mirror" || l[0] == "loft" || l[0] == "translate") s.body = ParseBlocks(lines, i, &l);
        out.push_back(std::move(s));
    }
    // Reached inside a block only when the lines run out, so the error points at the line that
    // opened it.
    if (opener) opener->fail("'" + (*opener)[0] + "' has no matching 'end'");
    return out;
}

int AxisOf(const Line& l, size_t i) {
    const std::string& a = l[i];
    if (a == "x") return 0;
    if (a == "y") return 1;
    if (a == "z") return 2;
    l.fail("axis must be x, y or z, not '" + a + "'");
}

// Returns a reference so that mirror can flip one sign in place; any axis other than 0 or 1 means
// z.
double& Component(Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The point at A along the axis with the other two coordinates u, v (in
// the axis order: x -> (y, z), y -> (x, z), z -> (x, y)).
Vec3 Across(int axis, double a, double u, double v) {
    switch (axis) {
    case 0: return {a, u, v};
    case 1: return {u, a, v};
    default: return {u, v, a};
    }
}

// Sums the cross products of successive corners, which gives a vector along the normal with twice
// the polygon's area as its length. The unit square (0,0,0), (1,0,0), (1,1,0), (0,1,0) gives
// (0,0,2). Reversing the corners flips it; callers use only the direction.
Vec3 NewellNormal(const std::vector<Vec3>& pts) {
    Vec3 n;
    for (size_t i = 0; i < pts.size(); ++i) n = n + pts[i].cross(pts[(i + 1) % pts.size()]);
    return n;
}

class ShapeBuilder {
public:
    explicit ShapeBuilder(ShapeModel& m) : m_(m) {}

    void run(const std::vector<Statement>& body) {
        for (const Statement& s : body) statement(s);
    }

private:
    // Attributes copied into each new face. They are not saved around blocks: a colour set inside
    // a mirror or translate stays in force after its 'end', and the second pass of a mirror starts
    // with what the first one left.
    struct State {
        std::string colour;
        uint16_t flags = 0;
        uint8_t surface = 0, part = 0, mirroredPart = 0;
    };

    // Inside translate blocks the offset applies first, then the mirrors.
    Vec3 place(Vec3 v) const {
        // The mirror planes therefore pass through the shape's origin even when the mirror stands
        // inside a translate: with offset 10 and x mirrored, x = 2 becomes -12, not 8.
        v = v + offset_;
        return {v.x * sign_.x, v.y * sign_.y, v.z * sign_.z};
    }
    // Only an odd number of flipped axes turns the winding; mirroring in both x and y is a half
    // turn and keeps it.
    bool mirrored() const { return sign_.x * sign_.y * sign_.z < 0; }

    // Stores the placed position and returns its index. Equal points are not merged, so each call
    // adds a vertex and earlier indices stay valid.
    int vertex(const Vec3& v) {
        m_.vertices.push_back(place(v));
        return int(m_.vertices.size() - 1);
    }

    ShapeFace newFace(const Line& l) const {
        if (state_.colour.empty()) l.fail("no colour given for this face (use 'colour NAME' first)");
        ShapeFace f;
        f.colour = state_.colour;
        f.flags = state_.flags;
        f.surface = state_.surface;
        // Only mirroring across x swaps the part, so left and right copies can differ while y and
        // z copies keep it.
        f.part = sign_.x < 0 ? state_.mirroredPart : state_.part;
        f.at = l.at;
        return f;
    }

    // A primitive's face, turned so that it faces along 'outward'.
    void primitiveFace(const Line& l, std::vector<int> verts, const Vec3& outward) {
        // The stored vertices are already offset and mirrored, so 'outward' must be given in that
        // same placed space. The caller's list need only go round the face; its direction is
        // settled here.
        std::vector<Vec3> pts;
        for (int v : verts) pts.push_back(m_.vertices[size_t(v)]);
        if (NewellNormal(pts).dot(outward) < 0) std::reverse(verts.begin(), verts.end());
        ShapeFace f = newFace(l);
        f.vertices = std::move(verts);
        m_.faces.push_back(std::move(f));
    }

    // Indices count from 0, and negative ones count back from the newest vertex. In a mirror block
    // only negative ones follow the copy: three 'v' lines and 'f -3 -2 -1' in an empty shape give
    // 0 1 2 on the first pass and 5 4 3 on the second.
    std::vector<int> indices(const Line& l) const {
        std::vector<int> out;
        for (size_t i = 1; i < l.size(); ++i) {
            const long long v = ParseInteger(l, i);
            const long long n = static_cast<long long>(m_.vertices.size());
            const long long idx = v < 0 ? n + v : v;
            if (idx < 0 || idx >= n)
                l.fail("vertex index " + l[i] + " is out of range (the shape has " + std::to_string(n) +
                       " vertices so far)");
            out.push_back(int(idx));
        }
        // Hand-written faces carry their side in their winding, which an odd mirror turns, so it
        // is turned back here. Primitives skip this because primitiveFace checks the normal.
        if (mirrored()) std::reverse(out.begin(), out.end());
        return out;
    }

    void statement(const Statement& s) {
        const Line& l = s.line;
        const std::string& op = l[0];
        if (op == "colour") {
            // The arity counts include the statement word itself; 0 as the upper count goes with
            // open-ended lists.
            l.arity(2, 2, "colour NAME");
            state_.colour = l[1];
        } else if (op == "surface") {
            l.arity(2, 2, "surface N (0..15)");
            const long long v = ParseInteger(l, 1);
            if (v < 0 || v > 15) l.fail("surface kind must be 0..15");
            state_.surface = uint8_t(v);
        } else if (op == "part") {
            l.arity(2, 3, "part N [M] (0..15; M when mirrored across x)");
            for (size_t k = 1; k < l.size(); ++k) {
                const long long v = ParseInteger(l, k);
                if (v < 0 || v > 15) l.fail("part type must be 0..15");
            }
            state_.part = uint8_t(ParseInteger(l, 1));
            // The last word serves as M, so 'part 3' gives 3 on both sides and 'part 3 5' gives 5
            // to faces mirrored across x.
            state_.mirroredPart = uint8_t(ParseInteger(l, l.size() - 1));
        } else if (op == "flags") {
            l.arity(2, 0, "flags WORD...");
            // Replaces the earlier flags rather than adding to them.
            state_.flags = ParseFaceFlags(l, 1);
        } else if (op == "v") {
            l.arity(4, 4, "v X Y Z");
            vertex({ParseNumber(l, 1), ParseNumber(l, 2), ParseNumber(l, 3)});
        } else if (op == "f" || op == "decal") {
            l.arity(2, 0, "f I J K ...");
            ShapeFace f = newFace(l);
            f.vertices = indices(l);
            if (op == "decal") {
                if (lastFace_ < 0) l.fail("a decal needs a face before it to lie on");
                // A decal leaves lastFace_ alone, so several decals in a row all lie on the same
                // face.
                f.decalOf = lastFace_;
                m_.faces.push_back(std::move(f));
            } else {
                m_.faces.push_back(std::move(f));
                lastFace_ = int(m_.faces.size() - 1);
            }
        } else if (op == "box") {
            l.arity(7, 7, "box X0 Y0 Z0 X1 Y1 Z1");
            box(l);
        } else if (op == "prism") {
            prism(l);
        } else if (op == "loft") {
            loft(s);
        } else if (op == "mirror") {
            l.arity(2, 2, "mirror AXIS ... end");
            const int axis = AxisOf(l, 1);
            run(s.body);
            const Vec3 saved = sign_;
            // The sign is negated, not set to -1, so nested mirrors combine: x around y gives four
            // copies. Restoring it afterwards keeps later statements out of the mirror.
            Component(sign_, axis) = -Component(sign_, axis);
            run(s.body);
            sign_ = saved;
        } else if (op == "translate") {
            l.arity(4, 4, "translate X Y Z ... end");
            const Vec3 saved = offset_;
            // Nested translates add up.
            offset_ = offset_ + Vec3{ParseNumber(l, 1), ParseNumber(l, 2), ParseNumber(l, 3)};
            run(s.body);
            offset_ = saved;
        } else if (op == "order") {
            l.arity(2, 2, "order bsp | exact");
            if (l[1] == "bsp") m_.bsp = true;
            else if (l[1] == "exact") m_.exact = true;
            else l.fail("the order is 'bsp' or 'exact'");
        } else {
            l.fail("unknown shape statement '" + op + "'");
        }
    }

    void box(const Line& l) {
        double c[6];
        for (int i = 0; i < 6; ++i) c[i] = ParseNumber(l, size_t(i + 1));
        const double x0 = std::min(c[0], c[3]), x1 = std::max(c[0], c[3]);
        const double y0 = std::min(c[1], c[4]), y1 = std::max(c[1], c[4]);
        const double z0 = std::min(c[2], c[5]), z1 = std::max(c[2], c[5]);
        if (x0 == x1 || y0 == y1 || z0 == z1) l.fail("a box needs a size in all three axes");
        int v[8];
        // The bits of i pick the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is (x1,
        // y0, z1).
        for (int i = 0; i < 8; ++i) v[i] = vertex({i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0});
        // Outward directions in placed space: with x mirrored, the x1 face lies at -x1 and must
        // face -x.
        const Vec3 sx{sign_.x, 0, 0}, sy{0, sign_.y, 0}, sz{0, 0, sign_.z};
        primitiveFace(l, {v[0], v[2], v[6], v[4]}, sx * -1);
        primitiveFace(l, {v[1], v[5], v[7], v[3]}, sx);
        primitiveFace(l, {v[0], v[4], v[5], v[1]}, sy * -1);
        primitiveFace(l, {v[2], v[3], v[7], v[6]}, sy);
        primitiveFace(l, {v[0], v[1], v[3], v[2]}, sz * -1);
        primitiveFace(l, {v[4], v[6], v[7], v[5]}, sz);
        // A decal after a box lies on its z1 face.
        lastFace_ = int(m_.faces.size() - 1);
    }

    // Callers check the word count first, since l.size() - first is unsigned and would wrap on a
    // shorter line.
    std::vector<std::pair<double, double>> outline(const Line& l, size_t first) const {
        if ((l.size() - first) % 2 != 0 || l.size() - first < 6)
            l.fail("an outline needs at least three U V pairs");
        std::vector<std::pair<double, double>> pts;
        for (size_t i = first; i + 1 < l.size(); i += 2) pts.emplace_back(ParseNumber(l, i), ParseNumber(l, i + 1));
        return pts;
    }

    // Side faces between two rings of the same outline, and caps.
    void sides(const Line& l, const std::vector<int>& a, const std::vector<int>& b, const Vec3& centre) {
        const size_t n = a.size();
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            std::vector<int> quad;
            // An apex ring repeats one index, so dropping duplicates turns the quad into a
            // triangle: rings 0 1 2 and 3 3 3 give 0 1 3 first. Between two apexes only two
            // indices remain and the face is skipped.
            for (int v : {a[i], a[j], b[j], b[i]})
                if (std::find(quad.begin(), quad.end(), v) == quad.end()) quad.push_back(v);
            if (quad.size() < 3) continue;
            Vec3 mid;
            for (int v : quad) mid = mid + m_.vertices[size_t(v)];
            mid = mid * (1.0 / double(quad.size()));
            // Outward is taken as the way from the centre to the middle of the face, which holds
            // while the centre lies behind that face's plane.
            primitiveFace(l, quad, mid - centre);
        }
    }

    void prism(const Line& l) {
        if (l.size() < 10) l.fail("usage: prism AXIS A0 A1 U V U V U V ...");
        const int axis = AxisOf(l, 1);
        const double a0 = ParseNumber(l, 2), a1 = ParseNumber(l, 3);
        if (a0 == a1) l.fail("a prism needs a length along its axis");
        const auto pts = outline(l, 4);
        std::vector<int> r0, r1;
        double cu = 0, cv = 0;
        for (const auto& [u, v] : pts) {
            // The two rings are stored interleaved: outline point k adds its a0 vertex and then
            // its a1 vertex, which matters to later faces that use indices.
            r0.push_back(vertex(Across(axis, a0, u, v)));
            r1.push_back(vertex(Across(axis, a1, u, v)));
            cu += u / double(pts.size());
            cv += v / double(pts.size());
        }
        // Both centres go through place so that their difference points out of each end under any
        // mirror, whichever of a0 and a1 is larger.
        const Vec3 c0 = place(Across(axis, a0, cu, cv)), c1 = place(Across(axis, a1, cu, cv));
        primitiveFace(l, r0, c0 - c1);
        primitiveFace(l, r1, c1 - c0);
        sides(l, r0, r1, (c0 + c1) * 0.5);
        lastFace_ = int(m_.faces.size() - 1);
    }

    void loft(const Statement& s) {
        const Line& l = s.line;
        if (l.size() < 8) l.fail("usage: loft AXIS U V U V U V ... then section lines and end");
        const int axis = AxisOf(l, 1);
        const auto pts = outline(l, 2);
        struct Ring {
            std::vector<int> v;
            Vec3 centre;
        };
        std::vector<Ring> rings;
        for (const Statement& sec : s.body) {
            const Line& sl = sec.line;
            if (sl[0] != "section") sl.fail("a loft holds only 'section A S [CU CV]' lines");
            sl.arity(3, 5, "section A S [CU CV]");
            if (sl.size() == 4) sl.fail("a section's centre needs both CU and CV");
            const double a = ParseNumber(sl, 1), scale = ParseNumber(sl, 2);
            const double cu = sl.size() == 5 ? ParseNumber(sl, 3) : 0, cv = sl.size() == 5 ? ParseNumber(sl, 4) : 0;
            if (scale < 0) sl.fail("a section's scale cannot be negative");
            Ring r;
            r.centre = place(Across(axis, a, cu, cv));
            if (scale == 0) {
                const int apex = vertex(Across(axis, a, cu, cv));
                // The single apex index is repeated to the outline's length, because sides pairs
                // the two rings entry by entry.
                r.v.assign(pts.size(), apex);
            } else {
                // The outline is scaled about its own (0, 0) and then moved: u = 2 with scale 0.5
                // and CU 3 lands at 4.
                for (const auto& [u, v] : pts) r.v.push_back(vertex(Across(axis, a, cu + u * scale, cv + v * scale)));
            }
            rings.push_back(std::move(r));
        }
        if (rings.size() < 2) l.fail("a loft needs at least two sections");
        for (size_t i = 0; i + 1 < rings.size(); ++i) {
            // Each body line has added exactly one ring, so body[i + 1] is the line of the second
            // section. Only neighbours are compared; the sections may run either way along the
            // axis.
            if (Component(rings[i].centre, axis) == Component(rings[i + 1].centre, axis))
                s.body[i + 1].line.fail("two sections of a loft at the same place");
            sides(l, rings[i].v, rings[i + 1].v, (rings[i].centre + rings[i + 1].centre) * 0.5);
        }
        const Ring& first = rings.front();
        const Ring& last = rings.back();
        // Equal first entries mean an apex, which needs no cap. Otherwise the cap faces away from
        // the neighbouring section, which the check for two sections guarantees.
        if (first.v[0] != first.v[1]) primitiveFace(l, first.v, first.centre - rings[1].centre);
        if (last.v[0] != last.v[1]) primitiveFace(l, last.v, last.centre - rings[rings.size() - 2].centre);
        lastFace_ = int(m_.faces.size() - 1);
    }

    ShapeModel& m_;
    State state_;
    // Each component is 1 or -1.
    Vec3 sign_{1, 1, 1};
    Vec3 offset_;
    // Index into the model's faces of the one the next decal lies on; -1 until there is one.
    int lastFace_ = -1;
};

ShapeModel LoadText(const std::filesystem::path& path) {
    const std::vector<Line> lines = ReadLines(path);
    size_t i = 0;
    const std::vector<Statement> body = ParseBlocks(lines, i, nullptr);
    ShapeModel m;
    m.name = path.string();
    ShapeBuilder(m).run(body);
    return m;
}

ShapeModel LoadObj(const std::filesystem::path& path, const std::string& defaultColour) {
    const std::vector<Line> lines = ReadLines(path);
    ShapeModel m;
    m.name = path.string();
    // The default holds until the first usemtl, and each usemtl affects only the faces after it.
    std::string colour = defaultColour;
    for (const Line& l : lines) {
        const std::string& op = l[0];
        if (op == "v") {
            l.arity(4, 5, "v X Y Z [W]");
            // Negating z changes the handedness of the coordinates; W is accepted but not used.
            m.vertices.push_back({ParseNumber(l, 1), ParseNumber(l, 2), -ParseNumber(l, 3)});
        } else if (op == "f") {
            l.arity(4, 0, "f A B C ...");
            if (colour.empty()) l.fail("face without a colour (usemtl NAME, or a colour on the definition's lod line)");
            ShapeFace f;
            f.colour = colour;
            f.at = l.at;
            for (size_t i = 1; i < l.size(); ++i) {
                // Only the vertex number of a corner such as 7/1/3 is kept. It is wrapped in a
                // line of its own so that ParseInteger can read it with the original position.
                const std::string w = l[i].substr(0, l[i].find('/'));
                Line one{l.at, {"f", w}};
                const long long v = ParseInteger(one, 1);
                const long long n = static_cast<long long>(m.vertices.size());
                // OBJ counts from 1: with 8 vertices, 1 becomes 0, while 8 and -1 both become 7.
                const long long idx = v < 0 ? n + v : v - 1;
                if (v == 0 || idx < 0 || idx >= n)
                    l.fail("vertex index " + w + " is out of range (" + std::to_string(n) + " vertices so far)");
                f.vertices.push_back(int(idx));
            }
            // Mirroring z turns the winding: the face keeps its side.
            std::reverse(f.vertices.begin(), f.vertices.end());
            m.faces.push_back(std::move(f));
        } else if (op == "usemtl") {
            l.arity(2, 2, "usemtl NAME");
            colour = l[1];
        } else if (op == "o" || op == "g" || op == "s" || op == "vt" || op == "vn" || op == "mtllib" ||
                   op == "l" || op == "vp") {
            // Groups, smoothing, texture and normal data do not matter here.
        } else {
            l.fail("unsupported OBJ statement '" + op + "'");
        }
    }
    return m;
}

} // namespace

// The extension must match '.obj' exactly, in lower case; anything else is read as block text,
// which does not use defaultColour and must name its own colours.
ShapeModel LoadShape(const std::filesystem::path& path, const std::string& defaultColour) {
    if (path.extension() == ".obj") return LoadObj(path, defaultColour);
    return LoadText(path);
}

} // namespace zevcc
