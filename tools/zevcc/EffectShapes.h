// What the effect classes read of each detail level of their shapes: the
// least points and faces a definition of that class must give.  The
// compiler refuses a definition whose shape has fewer, naming the class,
// the detail level and the minimum.
#pragma once

#include "formats/WorldImage.h"
#include "tools/zevcc/Source.h"

#include <string>

namespace zevcc {

// Throws CompileError at `at` when the shape of detail level `level` does
// not serve the effect class.
void CheckEffectShape(const std::string& className, int level, const formats::Shape& shape, const Where& at);

} // namespace zevcc
