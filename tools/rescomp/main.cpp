// rescomp <script> <archive> [--depfile <file>]
//
// Compiles a resource script (ResourceScript.h) into a resource archive
// image.  With --depfile it also writes the files the archive was made from
// as a make rule, so that the build remakes the archive when one changes.
#include "platform/base/AtomicFile.h"
#include "tools/rescomp/ResourceScript.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A path as make rules write it: spaces, "#" and "$" escaped.
std::string MakeEscape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

bool WriteText(const std::string& path, const std::string& text) {
    std::string error;
    if (!plat::WriteFileAtomically(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, &error)) {
        std::fprintf(stderr, "rescomp: %s\n", error.c_str());
        return false;
    }
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: rescomp <script> <archive> [--depfile <file>] [--include-dir <folder>]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string depfile;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--include-dir") {
            if (i + 1 >= args.size()) return Usage();
            rescomp::AddIncludeDir(args[++i]);
        } else if (args[i] == "--depfile") {
            if (i + 1 >= args.size()) return Usage();
            depfile = args[++i];
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return Usage();
    const std::string& script = positional[0];
    const std::string& output = positional[1];

    std::vector<std::string> deps{script};
    plat::ResourceArchive archive;
    try {
        archive = rescomp::CompileScriptFile(script, &deps);
    } catch (const rescomp::ScriptError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::vector<uint8_t> image = archive.ToBytes();
    std::string error;
    if (!plat::WriteFileAtomically(output, image, &error)) {
        std::fprintf(stderr, "rescomp: %s\n", error.c_str());
        return 1;
    }
    if (!depfile.empty()) {
        std::string rule = MakeEscape(output) + ":";
        for (const std::string& d : deps) rule += " \\\n  " + MakeEscape(d);
        rule += "\n";
        if (!WriteText(depfile, rule)) return 1;
    }
    return 0;
}
