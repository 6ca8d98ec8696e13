// zevcc: compiles a world source (.zw, with the files it includes) into a
// models data base.
//
//   zevcc SOURCE.zw -o OUTPUT.db [--depfile OUTPUT.d]
//
// Errors name the file and line at fault; nothing is written then.
#include "tools/zevcc/ImageBuilder.h"
#include "tools/zevcc/WorldSource.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: zevcc SOURCE.zw -o OUTPUT.db [--depfile OUTPUT.d]\n");
    return 2;
}

std::string MakeEscape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

// Writes beside the target and renames at the end, so a write error found here leaves an earlier
// output as it was.
void WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
    const std::filesystem::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + temp.string());
        out.write(static_cast<const char*>(data), std::streamsize(size));
        if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    // The inner block has closed the stream by now, which passes its buffered bytes on before the
    // file takes its final name.
    std::filesystem::rename(temp, path);
}

} // namespace

int main(int argc, char** argv) {
    std::string source, output, depfile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) output = argv[++i];
        else if (a == "--depfile" && i + 1 < argc) depfile = argv[++i];
        else if (!a.empty() && a[0] != '-' && source.empty()) source = a;
        else return Usage();
    }
    if (source.empty() || output.empty()) return Usage();
    try {
        const zevcc::Sources sources = zevcc::ReadSources(source);
        // The whole image is built in memory first, so a refused source never touches the output.
        const std::vector<uint8_t> bytes = zevcc::CompileImage(sources);
        WriteFile(output, bytes.data(), bytes.size());
        if (!depfile.empty()) {
            std::string deps = MakeEscape(output) + ":";
            // Listed after compiling, so that files read through ReadLines during that step are
            // included.
            for (const auto& f : zevcc::FilesRead()) deps += " " + MakeEscape(f.string());
            deps += "\n";
            WriteFile(depfile, deps.data(), deps.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zevcc: %s\n", e.what());
        return 1;
    }
    return 0;
}
