// The content compiler run on small sources: what it refuses (with the file
// and line at fault), what it writes for placements, values and shapes, and
// whether the face orders it computes paint every view right.
#include "ContentTools.h"
#include "formats/WorldImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

using namespace formats;
using namespace contenttest;

namespace {

// A world with one definition "thing" drawn with thing.shp.
const char* kWorld = R"(colour grey 100 100 100
colour red 200 30 30
light lamp 255 255 200
define thing
  lod 0 thing.shp
end
group s0
  child thing
end
world WORLD
  start 0 s0
end
library LIB
  all
end
)";

struct Compiled {
    // The refusal tests search run.output for the tool's messages. The bytes are filled only when
    // the exit status is 0, so after a refusal they are empty and must not be parsed.
    RunResult run;
    std::vector<uint8_t> bytes;
};

// Writes the given files into dir, runs zevcc on top.zw there and collects what came out. The map
// has to hold an entry "top.zw", because that is the only source named on the command line; the
// shapes are reached through it.
Compiled Compile(const ScratchDir& dir, const std::map<std::string, std::string>& files) {
    for (const auto& [name, text] : files) WriteText(dir / name, text);
    Compiled c;
    const auto out = dir / "out.db";
    // An output left from an earlier compile in the same directory would be read as this one's, or
    // make a refused compile look as if it had written something.
    std::filesystem::remove(out);
    c.run = RunTool({Tool("zevcc"), (dir / "top.zw").string(), "-o", out.string(), "--depfile", (dir / "out.d").string()});
    if (c.run.status == 0) c.bytes = ReadBytes(out);
    return c;
}

struct Refusal {
    const char* what;
    std::map<std::string, std::string> files; // top.zw is kWorld unless given
    const char* where;                        // "file:line"
    const char* message;
};

TEST(ContentCompiler, RefusesWhatTheRendererCannotDrawWithFileAndLine) {
    const std::vector<Refusal> cases{
        {"non-planar face",
         {{"thing.shp", "colour grey\nv 0 0 0\nv 100 0 0\nv 100 0 100\nv 0 30 100\nf 0 3 2 1\n"}},
         "thing.shp:6:", "not planar"},
        {"concave face",
         {{"thing.shp", "colour grey\nv 0 0 0\nv 0 0 100\nv 100 0 100\nv 50 0 50\nv 100 0 0\nf 0 1 2 3 4\n"}},
         "thing.shp:7:", "concave at vertex 3"},
        {"face crossing itself",
         {{"thing.shp", "colour grey\nv 0 0 100\nv 59 0 -81\nv -95 0 31\nv 95 0 31\nv -59 0 -81\nf 0 1 2 3 4\n"}},
         "thing.shp:7:", "crosses itself"},
        {"vertex index out of range",
         {{"thing.shp", "colour grey\nv 0 0 0\nv 100 0 0\nv 100 0 100\nf 0 1 7\n"}},
         "thing.shp:5:", "vertex index 7 is out of range"},
        {"relative index before the first vertex",
         {{"thing.shp", "colour grey\nv 0 0 0\nv 100 0 0\nf -1 -2 -3\n"}}, "thing.shp:4:", "out of range"},
        {"OBJ index out of range",
         {{"top.zw", std::string(kWorld).replace(std::string(kWorld).find("thing.shp"), 9, "thing.obj colour grey")},
          {"thing.obj", "v 0 0 0\nv 1 0 0\nv 1 0 1\nf 1 2 4\n"}},
         "thing.obj:4:", "vertex index 4 is out of range"},
        {"too many dots on a face sized by depth",
         {{"thing.shp", [] {
               std::string s = "colour lamp\nflags largedots\n", f = "f";
               for (int i = 0; i < 151; ++i) s += "v " + std::to_string(i) + " 0 0\n", f += " " + std::to_string(i);
               return s + f + "\n";
           }()}},
         "thing.shp:154:", "at most 150"},
        {"unknown colour", {{"thing.shp", "colour blue\nbox 0 0 0 10 10 10\n"}}, "thing.shp:2:", "unknown colour 'blue'"},
        {"decal off its face",
         {{"thing.shp", "colour grey\nbox 0 0 0 100 100 100\nv 10 10 101.5\nv 10 90 101.5\nv 90 90 101.5\nv 90 10 101.5\n"
                        "colour red\ndecal -4 -3 -2 -1\n"}},
         "thing.shp:8:", "decal must lie in the plane"},
        {"no order right from every side",
         {{"thing.shp", "order exact\ncolour grey\nflags twosided\nv 0 0 0\nv 100 0 0\nv 100 100 0\nv 0 100 0\n"
                        "v 100 0 100\nv 100 100 100\nf 0 1 2 3\nf 1 4 5 2\n"}},
         "thing.shp:", "no drawing order fits"},
        {"a start missing",
         {{"thing.shp", "colour grey\nbox 0 0 0 10 10 10\n"},
          {"top.zw", std::string(kWorld).replace(std::string(kWorld).find("start 0 s0"), 10, "start 0 s0\n  start 2 s0")}},
         "top.zw:10:", "start 1 is missing"},
        {"a group containing itself",
         {{"thing.shp", "colour grey\nbox 0 0 0 10 10 10\n"},
          {"top.zw", std::string(kWorld).replace(std::string(kWorld).find("child thing"), 11, "child thing\n  child s0")}},
         "top.zw:9:", "group 's0' contains itself"},
        {"a fraction without its bits",
         {{"thing.shp", "colour grey\nbox 0 0 0 10 10 10\n"},
          {"top.zw", std::string(kWorld).replace(std::string(kWorld).find("  lod 0"), 7, "  prop drag 0.5\n  lod 0")}},
         "top.zw:5:", "needs its fraction bits"},
        {"nesting deeper than the walks go",
         {{"thing.shp", "colour grey\nbox 0 0 0 10 10 10\n"},
          {"top.zw", [] {
               std::string s = std::string(kWorld);
               std::string groups;
               // Each group holds the next one, g1 to g12, and the last holds the thing. With s0
               // pointing at g1, the walk from the world passes through 13 groups before it meets
               // the thing.
               for (int i = 1; i <= 12; ++i)
                   groups += "group g" + std::to_string(i) + "\n  child " + (i == 12 ? "thing" : "g" + std::to_string(i + 1)) + "\nend\n";
               s.replace(s.find("child thing"), 11, "child g1");
               // The groups go in front of the world's text, so g1 names g2 before g2 is defined.
               // This moves the line numbers of kWorld, but the case names no line.
               return groups + s;
           }()}},
         "", "nesting too deep"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("zevcc-refusal");
        std::map<std::string, std::string> files = c.files;
        // emplace does nothing when the key is already there, so a case that brings its own top.zw
        // keeps it and the others get kWorld.
        files.emplace("top.zw", kWorld);
        const Compiled r = Compile(dir, files);
        EXPECT_NE(r.run.status, 0) << "accepted";
        EXPECT_NE(r.run.output.find(c.where), std::string::npos) << r.run.output;
        EXPECT_NE(r.run.output.find(c.message), std::string::npos) << r.run.output;
        // Compile removed any older out.db before the run, so a file found here can only come from
        // the refused compile itself.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.db")) << "a refused compile leaves no output";
    }
}

// Finds a node by the text of its name and returns the first match. The reference points into t,
// so the image must outlive it. A missing name throws, which ends the test with a failure instead
// of going on with a wrong node.
const WorldNode& Named(const WorldImage& t, const std::string& name) {
    for (const WorldNode& n : t.nodes)
        if (t.text(n.name) == name) return n;
    throw std::runtime_error("no node " + name);
}

TEST(ContentCompiler, WritesPlacementsValuesRangesAndScaledShapes) {
    ScratchDir dir("zevcc-values");
    const std::string top = R"(colour grey 100 100 100
define thing
  lod 0 thing.shp
  prop Thing 5 -3 0x10 0.5f14 1.25f8 name @12
  entries chit marker thing
end
define point
  size 40
  near 5000
  far always
end
group s0
  child thing at 100 20 -30 heading 90
  child point at 0 0 0 pitch 90
  child point at 0 0 0 roll 90
  child point at 1000 0 0 heading 30 pitch 10
  child point at 0 0 0 heading 360
end
world WORLD
  start 0 s0
end
library LIB
  all
end
)";
    const Compiled c = Compile(dir, {{"top.zw", top}, {"thing.shp", "colour grey\nbox -300 0 -100 300 50 100\n"}});
    // Without this stop a failed compile would hand empty bytes to the parser, and the tool's own
    // message would be lost.
    ASSERT_EQ(c.run.status, 0) << c.run.output;
    const WorldImage t = ParseWorldImage(c.bytes);

    const auto& kids = Named(t, "s0").children;
    ASSERT_EQ(kids.size(), 5u);
    // Copies the nine entries row by row: 0 to 2 are the right axis, 3 to 5 the up axis, 6 to 8
    // the forward axis. 16384 stands for 1.0.
    auto matrix = [](const Placement& p) { return std::vector<int16_t>(p.m, p.m + 9); };
    // A positive heading turns the forward axis (row 2) toward -x, pitch lifts
    // it, roll lifts the right axis (row 0).
    EXPECT_EQ(matrix(kids[0].placement), (std::vector<int16_t>{0, 0, 16384, 0, 16384, 0, -16384, 0, 0}));
    // The flags tell which turns a placement has: 1 for pitch, 2 for heading, 4 for roll. They add
    // up, so the child with both heading and pitch below has 3.
    EXPECT_EQ(kids[0].placement.axisFlags, 2);
    EXPECT_EQ(kids[0].placement.x, 100);
    EXPECT_EQ(kids[0].placement.y, 20);
    EXPECT_EQ(kids[0].placement.z, -30);
    EXPECT_EQ(matrix(kids[1].placement), (std::vector<int16_t>{16384, 0, 0, 0, 0, -16384, 0, 16384, 0}));
    EXPECT_EQ(kids[1].placement.axisFlags, 1);
    EXPECT_EQ(matrix(kids[2].placement), (std::vector<int16_t>{0, 16384, 0, -16384, 0, 0, 0, 0, 16384}));
    EXPECT_EQ(kids[2].placement.axisFlags, 4);
    // With heading 30 and pitch 10 the forward axis comes to about (-8068, 2845, 13973). The
    // tolerance of 1 leaves room for either way of rounding to whole numbers.
    const double h = 30 * std::numbers::pi / 180, p = 10 * std::numbers::pi / 180;
    const Placement& general = kids[3].placement;
    EXPECT_EQ(general.axisFlags, 3);
    EXPECT_NEAR(general.m[6], -16384 * std::sin(h) * std::cos(p), 1);
    EXPECT_NEAR(general.m[7], 16384 * std::sin(p), 1);
    EXPECT_NEAR(general.m[8], 16384 * std::cos(h) * std::cos(p), 1);
    EXPECT_EQ(kids[4].placement, Placement{}) << "a whole turn is no turn";

    const WorldNode& thing = Named(t, "thing");
    // The prop line gives one property, and each of the three words after entries gives another
    // without values, in the order written.
    ASSERT_EQ(thing.properties.size(), 4u);
    EXPECT_EQ(t.text(thing.properties[0].keyword), "Thing");
    // The values are stored as 32-bit words: -3 becomes 0xFFFFFFFD, 0.5f14 is 0.5 x 2^14 = 8192
    // and 1.25f8 is 1.25 x 2^8 = 320. A plain word is stored as the number of its atom, and the @
    // makes an atom of the text "12" where a bare 12 would be a number.
    EXPECT_EQ(thing.properties[0].values,
              (std::vector<uint32_t>{5, 0xFFFFFFFDu, 16, 8192, 320, *t.findAtom("name"), *t.findAtom("12")}));
    EXPECT_EQ(t.text(thing.properties[1].keyword), "chit");
    EXPECT_EQ(t.text(thing.properties[3].keyword), "thing");
    EXPECT_TRUE(thing.properties[2].values.empty());
    // Size from the farthest vertex; shape units are world units x 2^e with
    // the size landing in 8192..16383.
    EXPECT_EQ(thing.size, 321);
    // The farthest corner (300, 50, 100) lies about 320.2 from the origin, which rounds up to 321.
    // 321 x 2^5 = 10272 falls in the range, so the exponent is 5 and the corner at -300 is stored
    // as -300 x 32 = -9600.
    const Shape& box = t.shapes.at(size_t(thing.shapes[0]));
    EXPECT_EQ(box.scaleExponent, 5);
    EXPECT_NE(std::find(box.vertices.begin(), box.vertices.end(), Point3{-9600, 1600, 3200}), box.vertices.end());
    bool up = false;
    for (size_t f = 0; f < box.faces.size(); ++f) up |= box.normals[f] == Point3{0, 16384, 0};
    EXPECT_TRUE(up) << "the top face's unit normal";
    EXPECT_EQ(thing.nearRange, 128400) << "400 x the size by default";
    EXPECT_EQ(thing.farRange, thing.nearRange);
    const WorldNode& point = Named(t, "point");
    // The definition's "far always" is carried upward: from point to the group s0, and from there
    // to the world, although their other member, thing, has a finite range.
    EXPECT_EQ(point.farRange, kAlwaysPresent);
    EXPECT_EQ(Named(t, "s0").farRange, kAlwaysPresent) << "a group holding an always-present member";
    EXPECT_EQ(Named(t, "WORLD").farRange, kAlwaysPresent);

    const std::vector<uint8_t> depBytes = ReadBytes(dir / "out.d");
    const std::string deps(depBytes.begin(), depBytes.end());
    EXPECT_NE(deps.find("thing.shp"), std::string::npos) << deps;
}

TEST(ContentCompiler, ReadsObjShapesFacingOutward) {
    // A unit cube as OBJ writes it: right-handed, counter-clockwise outside.
    const char* cube = "o cube\nusemtl red\n"
                       "v 0 0 0\nv 100 0 0\nv 100 100 0\nv 0 100 0\nv 0 0 100\nv 100 0 100\nv 100 100 100\nv 0 100 100\n"
                       "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2/1 3/2 7/3 6/4\n";
    ScratchDir dir("zevcc-obj");
    std::string top = kWorld;
    // Only the file name changes; the extension is what tells the compiler to read the shape as
    // OBJ, with indices from 1. The last face also carries texture indices after a slash, which
    // must not be taken for vertices.
    top.replace(top.find("thing.shp"), 9, "thing.obj");
    const Compiled c = Compile(dir, {{"top.zw", top}, {"thing.obj", cube}});
    ASSERT_EQ(c.run.status, 0) << c.run.output;
    const WorldImage t = ParseWorldImage(c.bytes);
    const Shape& s = t.shapes.at(size_t(Named(t, "thing").shapes[0]));
    ASSERT_EQ(s.faces.size(), 6u);
    for (size_t f = 0; f < 6; ++f) {
        double cx = 0, cy = 0, cz = 0;
        // Sums the face's corners; divided by n below, they give its centre. The comma joins three
        // additions in one loop body.
        for (int16_t v : s.faces[f].indices) cx += s.vertices[size_t(v)].x, cy += s.vertices[size_t(v)].y, cz += s.vertices[size_t(v)].z;
        const double n = s.faces[f].indices.size();
        // The cube's centre is (50, 50, -50) in world units once z is turned.
        const double scale = std::ldexp(1.0, s.scaleExponent);
        // The dot product of the stored normal with the way from the cube's centre to the face's
        // centre. It is positive when the normal points out. The term for z adds 50 because the
        // centre's z is -50 after the turn.
        const double out = (cx / n - 50 * scale) * s.normals[f].x + (cy / n - 50 * scale) * s.normals[f].y +
                           (cz / n + 50 * scale) * s.normals[f].z;
        EXPECT_GT(out, 0) << "face " << f << " faces inward";
        // Colours are numbered from 0 in the order the world defines them: grey is 0 and red is 1.
        EXPECT_EQ(s.faces[f].colour, 1) << "usemtl names the colour";
    }
}

// ---- Do the computed face orders paint every view right? ----

struct V3 {
    double x, y, z;
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
    V3 cross(const V3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
};

// Vertices are in shape units, world units x 2^scaleExponent, and the eyes and rays below use the
// same units. Going to double keeps the products from overflowing 16 bits.
V3 At(const Shape& s, int v) { return {double(s.vertices[size_t(v)].x), double(s.vertices[size_t(v)].y), double(s.vertices[size_t(v)].z)}; }
V3 NormalOf(const Shape& s, size_t f) { return {double(s.normals[f].x), double(s.normals[f].y), double(s.normals[f].z)}; }

// The renderer's face test: the face turns toward the eye when t < 0.
bool Facing(const Shape& s, size_t f, const V3& eye) { return NormalOf(s, f).dot(At(s, s.faces[f].indices[0]) - eye) < 0; }

// Where the ray from the eye through p meets face f, or a negative value.
double Hit(const Shape& s, size_t f, const V3& eye, const V3& dir) {
    const Face& face = s.faces[f];
    // The sum of the cross products round the outline is a normal twice as long as the face's
    // area. It follows the order of the corners, so the inside test below works whichever way the
    // face is wound. The stored normal is rounded to steps of 1/16384 and is not used here.
    V3 n{0, 0, 0};
    for (size_t i = 0; i < face.indices.size(); ++i)
        n = n + At(s, face.indices[i]).cross(At(s, face.indices[(i + 1) % face.indices.size()]));
    const double denom = n.dot(dir);
    // The ray runs along the plane of the face, so it has no single meeting point.
    if (std::fabs(denom) < 1e-12) return -1;
    // The distance is counted in lengths of dir, which is not normalised: WrongRays passes p -
    // eye, so a hit at p itself gives 1. Zero or less lies at the eye or behind it.
    const double t = n.dot(At(s, face.indices[0]) - eye) / denom;
    if (t <= 0) return -1;
    const V3 q = eye + dir * t;
    for (size_t i = 0; i < face.indices.size(); ++i) {
        const V3 a = At(s, face.indices[i]), b = At(s, face.indices[(i + 1) % face.indices.size()]);
        // A point is inside when it is on the inner side of each edge, which holds for convex
        // faces only. The tolerance grows with the face's area, so a point on an edge counts as a
        // hit.
        if ((b - a).cross(q - a).dot(n) < -1e-6 * n.dot(n)) return -1;
    }
    return t;
}

// The faces the renderer lists, in painting order.
void BackFaceList(const Shape& s, const V3& eye, std::vector<size_t>& out) {
    // The first chainHeads faces each start a chain through nextFace. A decal comes after the face
    // it lies on and is therefore painted over it.
    for (int h = 0; h < s.chainHeads; ++h) {
        int f = h;
        for (;;) {
            const Face& face = s.faces[size_t(f)];
            // A face that is not drawn ends its chain, so the decals of a face turned away are not
            // listed either.
            if ((face.flags & kFaceHidden) || (!(face.flags & kFaceTwoSided) && !Facing(s, size_t(f), eye))) break;
            out.push_back(size_t(f));
            f = face.nextFace;
            if (f <= 0) break;
        }
    }
}

// Walks the tree from the far side of each face's plane to the near side, so that nearer faces are
// painted later and cover the farther ones. The walk starts at face 0, which is why a child index
// of 0 can mean that there is no child.
void BspList(const Shape& s, int f, const V3& eye, std::vector<size_t>& out) {
    const Face& face = s.faces[size_t(f)];
    const bool front = Facing(s, size_t(f), eye);
    auto self = [&] {
        if ((face.flags & kFaceHidden) || !(front || (face.flags & kFaceTwoSided))) return;
        out.push_back(size_t(f));
        // Faces chained to this node share its fate: they are listed after it without a facing
        // test of their own, and are left out when the node is not drawn. A hidden one is passed
        // over without ending the chain.
        for (int c = face.nextFace; c > 0; c = s.faces[size_t(c)].nextFace)
            if (!(s.faces[size_t(c)].flags & kFaceHidden)) out.push_back(size_t(c));
    };
    // With the eye in front of the plane, whatever lies behind it is farther away and goes first;
    // with the eye behind, the front side goes first. Both sides are visited even when the node's
    // own face is not drawn.
    const int first = front ? face.backChild : face.frontChild, second = front ? face.frontChild : face.backChild;
    if (first > 0) BspList(s, first, eye, out);
    self();
    if (second > 0) BspList(s, second, eye, out);
}

// Casts rays from eyes all round the shape through points of its faces and
// counts the rays where the last painted face is not the nearest one.
int WrongRays(const Shape& s, bool bsp, int& rays) {
    // The distance of the farthest vertex from the origin. The eyes stand at three times this
    // distance, so they are outside the shape on every side.
    double size = 0;
    for (const Point3& v : s.vertices) size = std::max(size, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
    int wrong = 0;
    rays = 0;
    for (int e = 0; e < 300; ++e) {
        // Eyes spread evenly over a sphere (a golden-angle spiral).
        const double y = 1 - 2 * (e + 0.5) / 300, r = std::sqrt(1 - y * y), a = e * 2.399963229728653;
        const V3 eye{3 * size * r * std::cos(a), 3 * size * y, 3 * size * r * std::sin(a)};
        std::vector<size_t> order;
        if (bsp) BspList(s, 0, eye, order);
        else BackFaceList(s, eye, order);
        for (size_t f = 0; f < s.faces.size(); ++f) {
            const Face& face = s.faces[f];
            // Rays are aimed only at faces turned toward the eye, which are the ones a viewer
            // could see.
            if ((face.flags & kFaceHidden) || !Facing(s, f, eye)) continue;
            V3 c{0, 0, 0};
            for (int16_t v : face.indices) c = c + At(s, v) * (1.0 / double(face.indices.size()));
            // Takes one point more than the face has corners: 60 per cent of the way from the
            // centre to each corner, then the centre itself. A four-sided face gives five rays,
            // all clear of its edges.
            for (size_t k = 0; k <= face.indices.size(); ++k) {
                const V3 p = k == face.indices.size() ? c : c + (At(s, face.indices[k]) - c) * 0.6;
                const V3 dir = p - eye;
                double nearest = 1e300, nextNearest = 1e300;
                size_t nearestFace = 0;
                // Faces turned away count here too, though the lists do not paint them when they
                // are one-sided. That is right for closed solids, where a front face always lies
                // before the back one.
                for (size_t g = 0; g < s.faces.size(); ++g) {
                    if (s.faces[g].flags & kFaceHidden) continue;
                    const double t = Hit(s, g, eye, dir);
                    if (t < 0) continue;
                    // The order of the three steps matters: the old nearest must be saved as the
                    // second before it is overwritten.
                    if (t < nearest) nextNearest = nearest, nearest = t, nearestFace = g;
                    else nextNearest = std::min(nextNearest, t);
                }
                // Skips rays that meet nothing and rays whose two nearest faces lie at the same
                // depth, where neither is the right answer. A ray that meets a single face keeps
                // 1e300 as its second and is counted.
                if (nearest == 1e300 || nextNearest - nearest < 1e-6) continue; // an edge or a decal
                // The last listed face that the ray meets is the one left on the screen. If none
                // is met the value stays SIZE_MAX, which matches no face and counts as wrong.
                size_t painted = SIZE_MAX;
                for (size_t g : order)
                    if (Hit(s, g, eye, dir) >= 0) painted = g;
                ++rays;
                if (painted != nearestFace) ++wrong;
            }
        }
    }
    return wrong;
}

struct OrderCase {
    const char* what;
    const char* shape;
    const char* flags; // definition flags ("host" asks for BSP)
    bool bsp;
};

TEST(ContentCompiler, FaceOrdersPaintEveryViewRight) {
    const std::vector<OrderCase> cases{
        {"a tower on a wider block", "order exact\ncolour grey\nbox -300 0 -300 300 100 300\ncolour red\nbox -60 100 -60 60 400 60\n", "", false},
        {"an L of two blocks with a decal",
         "order exact\ncolour grey\nbox 0 0 0 400 100 100\ncolour red\nv 150 20 100\nv 150 80 100\nv 350 80 100\nv 350 20 100\n"
         "decal -4 -3 -2 -1\ncolour grey\nbox 0 0 100 100 100 400\n",
         "", false},
        {"a slab overhanging its block", "order exact\ncolour grey\nbox -300 0 -200 300 250 200\ncolour red\nbox -340 250 -240 340 280 240\n", "", false},
        {"two crossing walls in a BSP tree", "colour grey\nbox -400 0 -20 400 200 20\ncolour red\nbox -20 0 -400 20 150 400\n", "host", true},
        {"a tower on a block in a BSP tree", "colour grey\nbox -300 0 -300 300 100 300\ncolour red\nbox -60 100 -60 60 400 60\n", "host", true},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("zevcc-order");
        std::string top = kWorld;
        // The flag belongs to the definition, not to the shape file, so the line is put in before
        // its first level. The case's bsp field has to agree with it, as it picks the walk that
        // WrongRays imitates.
        if (*c.flags) top.replace(top.find("  lod 0"), 7, std::string("  flags ") + c.flags + "\n  lod 0");
        const Compiled r = Compile(dir, {{"top.zw", top}, {"thing.shp", c.shape}});
        ASSERT_EQ(r.run.status, 0) << r.run.output;
        const WorldImage t = ParseWorldImage(r.bytes);
        const Shape& s = t.shapes.at(size_t(Named(t, "thing").shapes[0]));
        int rays = 0;
        EXPECT_EQ(WrongRays(s, c.bsp, rays), 0);
        // Guards against an empty success: zero wrong rays would also be the result if all of them
        // had been skipped. Two whole boxes can give at most 6 faces x 5 points x 300 eyes = 9000.
        EXPECT_GT(rays, 1000);
        if (c.bsp) {
            EXPECT_EQ(s.chainHeads, int(s.faces.size()) - 0) << "every BSP node is a chain head";
        }
    }
}

} // namespace

namespace {

// A shape of n points in a row with one dot face through them all, and of
// f triangles over its first points.
std::string Points(int n, int triangles = 0) {
    // Without triangles the shape has n points and one face. With them it has n + 3 x triangles
    // points and as many faces as triangles: Points(3, 4) has 15 points and 4 faces.
    std::string s = "colour grey\nflags twosided\n";
    for (int i = 0; i < n; ++i)
        s += "v " + std::to_string(i * 10) + " " + std::to_string((i % 3) * 10) + " " + std::to_string((i % 2) * 7) + "\n";
    if (triangles == 0) {
        s += "flags twosided fixeddots\nf";
        for (int i = 0; i < n; ++i)
            s += " " + std::to_string(i);
        return s + "\n";
    }
    // Each triangle brings three vertices of its own and names them by counting back from the
    // latest, so the face line is the same whatever n is.
    for (int t = 0; t < triangles; ++t)
        s += "v " + std::to_string(1000 + t * 100) + " 0 0\nv " + std::to_string(1000 + t * 100) + " 0 50\nv " +
             std::to_string(1050 + t * 100) + " 0 0\nf -3 -2 -1\n";
    return s;
}

std::string EffectWorld(const std::string& cls, int levels) {
    std::string s = "colour grey 100 100 100\ndefine fx\n";
    // Level k is drawn with l<k>.shp, and the test must write its files under these names. Each
    // level but the last gets a far limit: for three levels 1000, 2000 and none.
    for (int k = 0; k < levels; ++k)
        s += "  lod " + std::to_string(k) + " l" + std::to_string(k) + ".shp" + (k + 1 < levels ? " far " + std::to_string(1000 * (k + 1)) : "") + "\n";
    s += "  entries " + cls + "\n  prop allLODs\nend\ngroup s0\n  child fx\nend\nworld WORLD\n  start 0 s0\nend\nlibrary LIB\n  all\nend\n";
    return s;
}

} // namespace

TEST(ContentCompiler, RefusesEffectShapesTooSmallForTheirClass) {
    struct Case {
        const char* cls;
        // The number of shapes also sets how many levels EffectWorld writes. Most refused cases
        // miss one limit by a single point or face, and Points(3, 1) has the same 6 points as the
        // accepted Points(0, 2), so only the face count can tell them apart.
        std::vector<std::string> levels;  // the shapes of levels 0, 1, 2
        const char* message;              // empty: accepted
    } const cases[] = {
        {"CFire", {Points(22), Points(11), Points(2)}, ""},
        {"CFire", {Points(21), Points(11), Points(2)}, "class CFire needs a shape of at least 22 points at detail level 0"},
        {"CFire", {Points(22), Points(10), Points(2)}, "class CFire needs a shape of at least 11 points at detail level 1"},
        {"CFire", {Points(22), Points(11), Points(1)}, "class CFire needs a shape of at least 2 points at detail level 2"},
        {"CFireTrail", {Points(9)}, "class CFireTrail needs a shape of at least 10 points"},
        {"CDust", {Points(0, 2)}, ""},
        {"CDust", {Points(3, 1)}, "class CDust needs a shape of at least 2 faces"},
        {"CCementDebris", {Points(3, 4)}, "class CCementDebris needs a shape of at least 5 faces"},
        {"CCementDebris", {Points(0, 4)}, "class CCementDebris needs a shape of at least 15 points"},
        {"CSparks", {Points(40)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.message);
        ScratchDir dir("zevcc-effect-shapes");
        std::map<std::string, std::string> files{{"top.zw", EffectWorld(c.cls, int(c.levels.size()))}};
        for (size_t k = 0; k < c.levels.size(); ++k)
            files["l" + std::to_string(k) + ".shp"] = c.levels[k];
        const Compiled r = Compile(dir, files);
        if (std::string(c.message).empty()) {
            EXPECT_EQ(r.run.status, 0) << r.run.output;
        } else {
            EXPECT_NE(r.run.status, 0) << "accepted";
            // Only the text is checked, not the file and line. Points(0, 4), with 12 points and 4
            // faces, is short of both limits of its class, and the message about points must be in
            // the output.
            EXPECT_NE(r.run.output.find(c.message), std::string::npos) << r.run.output;
        }
    }
}
