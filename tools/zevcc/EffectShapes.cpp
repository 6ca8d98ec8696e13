/*
 * Checks one detail level of an effect class's shape against a table of least point and face
 * counts and throws a CompileError when it falls short. The caller runs it once for each level,
 * since a class may need less of its coarser levels. Classes without a row pass.
 */
#include "tools/zevcc/EffectShapes.h"

namespace zevcc {
namespace {

struct EffectMinimum {
    const char* className;
    int level;  // -1: every level
    int points;
    int faces;
    const char* why;
};

// CFire has a row for each of its levels 0 to 2, so level 1 needs 11 points where level 0 needs
// 22. A row with level 0 alone, as for CSparkGenerator, leaves the coarser levels unchecked.
const EffectMinimum kEffectMinimums[] = {
    {"CSparks", -1, 1, 1, "its sparks are the dots of its first face"},
    {"CMud", -1, 1, 1, "its drops are the dots of its first face"},
    {"CSparkles", -1, 1, 1, "its sparkles are the dots of its first face"},
    {"CChaff", -1, 1, 1, "its cloud is the dots of its first face"},
    {"CFlare", -1, 1, 1, "the flare and its trail are the points of its first face"},
    {"CFlash", -1, 3, 1, "a face to turn to the viewer"},
    {"CDust", -1, 6, 2, "two puffs of three points and one face each"},
    {"CCementDebris", -1, 15, 5, "five fragments of three points and one face each"},
    {"CFire", 0, 22, 1, "the flame points 0 to 21 it redraws"},
    {"CFire", 1, 11, 1, "the flame points 0 to 10 it redraws"},
    {"CFire", 2, 2, 1, "the foot and the tip of the flame"},
    {"CFireTrail", -1, 10, 1, "the ten points of its ribbon"},
    {"CSparkGenerator", 0, 1, 1, "its first face's normal is where the sparks fly"},
};

} // namespace

void CheckEffectShape(const std::string& className, int level, const formats::Shape& shape, const Where& at) {
    for (const EffectMinimum& m : kEffectMinimums) {
        // The loop goes on after a match, so a class may have several rows that apply to one
        // level.
        if (className != m.className || (m.level >= 0 && m.level != level))
            continue;
        // For CFire at level 1 this reads " at detail level 1 (the flame points 0 to 10 it
        // redraws)".
        const std::string where = " at detail level " + std::to_string(level) + " (" + m.why + ")";
        if (int(shape.vertices.size()) < m.points)
            throw CompileError(at, "class " + className + " needs a shape of at least " + std::to_string(m.points) +
                                       " points" + where + "; this one has " + std::to_string(shape.vertices.size()));
        if (int(shape.faces.size()) < m.faces)
            throw CompileError(at, "class " + className + " needs a shape of at least " + std::to_string(m.faces) +
                                       " faces" + where + "; this one has " + std::to_string(shape.faces.size()));
    }
}

} // namespace zevcc
