/*
 * Splits a source file into lines of words and turns single words into numbers. ReadLines drops
 * comments and blank lines, so a Line it returns has at least one word; the parsers then fetch
 * words through Line::operator[], which turns a missing word into an error at that line. Failures
 * leave as CompileError. FilesRead is shared by the whole program and grows with every successful
 * open.
 */
#include "tools/zevcc/Source.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zevcc {

const std::string& Line::operator[](size_t i) const {
    // words.at(0) is the statement's name; it exists for every line ReadLines returns.
    if (i >= words.size()) fail("'" + words.at(0) + "' needs more values");
    return words[i];
}

void Line::arity(size_t min, size_t max, const char* usage) const {
    if (words.size() < min || (max && words.size() > max)) fail(std::string("usage: ") + usage);
}

std::vector<std::filesystem::path>& FilesRead() {
    static std::vector<std::filesystem::path> files;
    return files;
}

std::vector<Line> ReadLines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CompileError(path.string() + ": cannot read the file");
    // Added only once the file has opened; a file read twice is listed twice.
    FilesRead().push_back(path);
    std::vector<Line> out;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        // Binary mode keeps the CR of a CRLF line end, which would otherwise stick to the last
        // word.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        Line l{{path.string(), number}, {}};
        size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == ' ' || c == '\t') {
                ++i;
            } else if (c == '#') {
                break;
            } else if (c == '"') {
                const size_t end = text.find('"', i + 1);
                if (end == std::string::npos) throw CompileError(l.at, "unterminated quoted word");
                l.words.push_back(text.substr(i + 1, end - i - 1));
                i = end + 1;
            } else {
                // A quote inside a word is an ordinary character: ab"c d" gives the words ab"c and
                // d".
                size_t end = i;
                while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '#') ++end;
                l.words.push_back(text.substr(i, end - i));
                i = end;
            }
        }
        if (!l.words.empty()) out.push_back(std::move(l));
    }
    return out;
}

bool IsInteger(const std::string& w) {
    if (w.empty()) return false;
    size_t i = (w[0] == '-' || w[0] == '+') ? 1 : 0;
    if (i >= w.size()) return false;
    if (w.size() > i + 2 && w[i] == '0' && (w[i + 1] == 'x' || w[i + 1] == 'X')) {
        for (size_t k = i + 2; k < w.size(); ++k)
            if (!std::isxdigit(static_cast<unsigned char>(w[k]))) return false;
        return true;
    }
    for (size_t k = i; k < w.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(w[k]))) return false;
    return true;
}

bool IsNumber(const std::string& w) {
    if (IsInteger(w)) return true;
    if (w.empty()) return false;
    char* end = nullptr;
    std::strtod(w.c_str(), &end);
    // The last character must be a digit or a point, which keeps out the "inf" and "nan" that
    // strtod accepts; 1e5 passes.
    return end && *end == 0 && (std::isdigit(static_cast<unsigned char>(w.back())) || w.back() == '.');
}

long long ParseInteger(const Line& l, size_t i) {
    const std::string& w = l[i];
    if (!IsInteger(w)) l.fail("'" + w + "' is not an integer");
    errno = 0;
    // The base is given outright because base 0 would read a leading zero as octal: 010 is 10
    // here, 0x10 is 16.
    const bool hex = w.find_first_of("xX") != std::string::npos;
    const long long v = std::strtoll(w.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE) l.fail("'" + w + "' is out of range");
    return v;
}

double ParseNumber(const Line& l, size_t i) {
    const std::string& w = l[i];
    if (!IsNumber(w)) l.fail("'" + w + "' is not a number");
    if (IsInteger(w)) return double(ParseInteger(l, i));
    return std::strtod(w.c_str(), nullptr);
}

} // namespace zevcc
