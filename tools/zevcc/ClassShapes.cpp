/*
 * Refuses shapes that are too small for the class that will use them, by throwing a CompileError
 * at the definition's place in the source. CheckClassShape compares the shape with the table's row
 * for the class, then follows the sheet chain if the class is CSpillway. A class with neither a
 * row nor a chain passes unchecked.
 */
#include "tools/zevcc/ClassShapes.h"

#include <set>

namespace zevcc {
namespace {

// The text in why goes into the error message in brackets, so it should read as a reason there.
struct Minimum {
    const char* className;
    int points;
    int faces;
    const char* why;
};

const Minimum kMinimums[] = {
    {"CSpout", 4, 1, "the column's top and the three points of its foot"},
    {"CSpoutWake", 3, 1, "its first face takes the wake's colour"},
    {"CCrater", 3, 1, "its first face is the crater"},
    {"CTarget", 3, 1, "the board"},
};

// A spillway animates at most this many sheets chained behind its last lip.
constexpr int kMaxSpillwaySheets = 32;

// Finds the last face whose surface has 1 in its high four bits and walks the nextFace chain from
// it. A shape without such a face has nothing to check.
void CheckSpillway(const formats::Shape& shape, const Where& at) {
    int lastLip = -1;
    for (size_t f = 0; f < shape.faces.size(); ++f)
        if ((shape.faces[f].surface & 0xF0) == 0x10)
            lastLip = int(f);
    if (lastLip < 0)
        return;
    std::set<int> seen;
    int n = 0;
    // A link of 0 or less, one past the last face, or one already seen ends the walk, so a chain
    // that loops is counted once round and cannot hang the check.
    for (int f = shape.faces[size_t(lastLip)].nextFace; f > 0 && f < int(shape.faces.size()) && seen.insert(f).second;
         f = shape.faces[size_t(f)].nextFace) {
        // The 32nd sheet still passes; the 33rd throws.
        if (++n > kMaxSpillwaySheets)
            throw CompileError(at, "class CSpillway animates at most " + std::to_string(kMaxSpillwaySheets) +
                                       " sheets chained behind its last lip face; this shape chains more");
        if (shape.faces[size_t(f)].indices.size() < 4)
            throw CompileError(at, "class CSpillway needs sheets of at least 4 points; sheet face " +
                                       std::to_string(f) + " has " +
                                       std::to_string(shape.faces[size_t(f)].indices.size()));
    }
}

} // namespace

void CheckClassShape(const std::string& className, const formats::Shape& shape, const Where& at) {
    for (const Minimum& m : kMinimums) {
        if (className != m.className)
            continue;
        if (int(shape.vertices.size()) < m.points)
            throw CompileError(at, "class " + className + " needs a shape of at least " + std::to_string(m.points) +
                                       " points (" + m.why + "); this one has " +
                                       std::to_string(shape.vertices.size()));
        if (int(shape.faces.size()) < m.faces)
            throw CompileError(at, "class " + className + " needs a shape of at least " + std::to_string(m.faces) +
                                       " faces (" + m.why + "); this one has " + std::to_string(shape.faces.size()));
    }
    if (className == "CSpillway")
        CheckSpillway(shape, at);
}

} // namespace zevcc
