// Reading the compiler's text sources: lines of whitespace-separated words,
// "#" to the end of a line is a comment, "quoted words" may hold spaces.
// Every word remembers its file and line for error messages.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace zevcc {

struct Where {
    std::string file;
    int line = 0;
    std::string str() const { return file + ":" + std::to_string(line); }
};

// A refusal, with the place in the sources that caused it.
class CompileError : public std::runtime_error {
public:
    CompileError(const Where& at, const std::string& msg) : std::runtime_error(at.str() + ": " + msg) {}
    explicit CompileError(const std::string& msg) : std::runtime_error(msg) {}
};

struct Line {
    Where at;
    std::vector<std::string> words;
    const std::string& operator[](size_t i) const;
    size_t size() const { return words.size(); }
    [[noreturn]] void fail(const std::string& msg) const { throw CompileError(at, msg); }
    // Requires between min and max words (max 0: no limit).
    void arity(size_t min, size_t max, const char* usage) const;
};

// Reads a source file into its non-empty lines.
std::vector<Line> ReadLines(const std::filesystem::path& path);

// Number parsing with the line's position in errors.
double ParseNumber(const Line& l, size_t i);            // decimal with optional fraction
long long ParseInteger(const Line& l, size_t i);         // decimal or 0x hex, optional sign
bool IsInteger(const std::string& w);
bool IsNumber(const std::string& w);

// Every file the sources read, for the build's dependency list.
std::vector<std::filesystem::path>& FilesRead();

} // namespace zevcc
