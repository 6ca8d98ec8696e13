// What the engine's classes read of their shapes without checking: the
// least points and faces the first detail level of a definition of that
// class must have, and the longest chain of faces a spillway animates.  The
// compiler refuses a definition whose shape has fewer, naming the class and
// the minimum, so that no world image reads past a shape.
#pragma once

#include "formats/WorldImage.h"
#include "tools/zevcc/Source.h"

#include <string>

namespace zevcc {

// Throws CompileError at `at` when the shape (the definition's first
// detail level) does not serve the class.
void CheckClassShape(const std::string& className, const formats::Shape& shape, const Where& at);

} // namespace zevcc
