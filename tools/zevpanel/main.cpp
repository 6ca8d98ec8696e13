// zevpanel <output.cpp>: writes the cockpit's resources (PanelArt.h) as the
// engine's built-in resource table, one byte array per resource.
#include "tools/zevpanel/PanelArt.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zevpanel <output.cpp>\n");
        return 2;
    }
    const std::vector<zevpanel::Resource> all = zevpanel::BuildAll();
    // The text is written under a temporary name and takes the output's name only at the end, so a
    // run that fails while writing leaves an earlier output as it was.
    const std::string tmp = std::string(argv[1]) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Made by tools/zevpanel: the cockpit's built-in resources.\n"
                    "#include \"engine/cockpit/PanelResources.h\"\n\nnamespace sim {\nnamespace {\n");
    // Arrays are named r0, r1 and so on by their place in `all`; the table loop below names them
    // by the same index, so both must walk `all` in one order.
    for (size_t k = 0; k < all.size(); ++k) {
        std::fprintf(f, "alignas(4) const uint8_t r%zu[%zu] = {", k, all[k].data.size());
        for (size_t i = 0; i < all[k].data.size(); ++i)
            std::fprintf(f, "%s%u,", i % 32 ? "" : "\n", all[k].data[i]);
        std::fprintf(f, "};\n");
    }
    std::fprintf(f, "const PanelResourceEntry kTable[] = {\n");
    for (size_t k = 0; k < all.size(); ++k)
        std::fprintf(f, "    {\"%s\", %u, r%zu, %zu},\n", all[k].type.c_str(), all[k].id, k,
                     all[k].data.size());
    std::fprintf(f, "};\n} // namespace\n\nconst PanelResourceEntry* BuiltInPanelResources("
                    "uint32_t* count) {\n    *count = %zu;\n    return kTable;\n}\n\n"
                    "} // namespace sim\n",
                 all.size());
    // The last buffered text is written out by fclose, so its result counts as a write error, and
    // the || then skips the rename.
    if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
