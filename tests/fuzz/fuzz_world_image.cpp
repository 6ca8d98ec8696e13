// The world image reader on arbitrary bytes: validation refuses or accepts
// without reading outside the buffer; an accepted image parses into a tree
// that writes back to an image reading back the same tree.
#include "formats/WorldImage.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    formats::WorldImageInfo info;
    try {
        info = formats::ValidateWorldImage(bytes);
    } catch (const formats::FormatError&) {
        return 0;
    }
    const formats::WorldImage tree = formats::ParseWorldImage(bytes); // must not refuse what was accepted
    if (tree.nodes.size() != info.groupCount + info.definitionCount || tree.shapes.size() != info.shapeCount) std::abort();
    const std::vector<uint8_t> again = formats::WriteWorldImage(tree);
    if (!(formats::ParseWorldImage(again) == tree)) std::abort();
    // The numbered walk of the world, cut short: shared groups can make it
    // very long, and only its numbering is of interest here.
    uint32_t steps = 0, last = 0;
    formats::WalkWorldImage(tree, tree.world(), formats::kWorldFirstId, [&](const formats::WalkStep& s) {
        if (steps && s.id <= last) std::abort(); // ids only grow
        last = s.id;
        return ++steps < 10000;
    });
    return 0;
}
