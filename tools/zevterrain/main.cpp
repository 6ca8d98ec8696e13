// zevterrain: the terrain builder.
//   zevterrain PARAMS.txt OUT.db        builds a terrain data base
//   zevterrain --dump FILE.db [--faces] prints one
#include "TerrainBuild.h"
#include "TerrainDump.h"
#include "TerrainParams.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: zevterrain PARAMS.txt OUT.db\n       zevterrain --dump FILE.db [--faces]\n");
    return 2;
}

// Throws if the file cannot be opened; an empty file gives an empty vector.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    // Written beside the target and renamed, so a failed build leaves no half file.
    const std::filesystem::path tmp = path.string() + ".tmp";
    {
        // The inner block closes the stream before the rename, since some platforms refuse to
        // rename a file that is still open.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    std::filesystem::rename(tmp, path);
}

} // namespace

// The exit code is 0 on success, 2 for wrong arguments and 1 for a std::exception, whose message
// goes to stderr.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (!args.empty() && args[0] == "--dump") {
            // Past this check a third argument can only be --faces, so the count alone switches
            // the face listing on below.
            if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != "--faces")) return Usage();
            const formats::TerrainDb db = formats::ReadTerrainDb(ReadFile(args[1]));
            zevterrain::DumpTerrain(db, std::cout, args.size() == 3);
            return 0;
        }
        if (args.size() != 2) return Usage();
        const zevterrain::TerrainParams params = zevterrain::ReadParams(args[0]);
        // The terrain is built and encoded in memory before WriteFile opens anything, so an error
        // in either step leaves an existing output file as it was.
        WriteFile(args[1], formats::WriteTerrainDb(zevterrain::BuildTerrain(params)));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zevterrain: %s\n", e.what());
        return 1;
    }
}
