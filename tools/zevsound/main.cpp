// zevsound <recipes> <folder> [--stamp <file>]
//
// Synthesises every sound of a recipe file (Synth.h) into <folder>/<name>.wav,
// writing only files whose bytes changed, and touches the stamp file when
// given, so that the build knows the folder is up to date.
#include "platform/base/AtomicFile.h"
#include "tools/zevsound/Synth.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Exit codes are 2 for a wrong command line, 1 for a read, parse, folder or write failure, and
    // 0 when every file is up to date.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string stamp;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        // A trailing --stamp without a value falls through to the positional list, so "a b
        // --stamp" counts three names and ends in the usage message.
        if (args[i] == "--stamp" && i + 1 < args.size())
            stamp = args[++i];
        else
            positional.push_back(args[i]);
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: zevsound <recipes> <folder> [--stamp <file>]\n");
        return 2;
    }
    std::vector<uint8_t> text;
    std::string error;
    if (plat::ReadWholeFile(positional[0], text, &error) != plat::ReadResult::Ok) {
        std::fprintf(stderr, "zevsound: %s\n", error.c_str());
        return 1;
    }
    try {
        // Parsing comes before the folder is created, so a recipe error leaves the disk untouched.
        const auto recipes = zevsound::ParseRecipes({reinterpret_cast<const char*>(text.data()), text.size()},
                                                    positional[0]);
        std::filesystem::create_directories(positional[1]);
        for (const zevsound::Recipe& r : recipes) {
            const std::string path = positional[1] + "/" + r.name + ".wav";
            const std::vector<uint8_t> wave = zevsound::RenderWave(r);
            std::vector<uint8_t> old;
            // An old file that can't be read counts as changed and is written anew.
            if (plat::ReadWholeFile(path, old) == plat::ReadResult::Ok && old == wave) continue;
            if (!plat::WriteFileAtomically(path, wave, &error)) {
                std::fprintf(stderr, "zevsound: %s\n", error.c_str());
                return 1;
            }
        }
    } catch (const zevsound::RecipeError& e) {
        // No program prefix here, since parse errors already begin with the source name and line.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const std::filesystem::filesystem_error& e) {
        std::fprintf(stderr, "zevsound: %s\n", e.what());
        return 1;
    }
    // The stamp comes last and is empty: a run that failed above returns before it, so the build
    // does not take the folder for finished.
    if (!stamp.empty() && !plat::WriteFileAtomically(stamp, {}, &error)) {
        std::fprintf(stderr, "zevsound: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
