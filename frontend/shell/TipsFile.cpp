#include "frontend/shell/TipsFile.h"

namespace vesk {
namespace {

// A line that starts with a NUL byte would show as an empty tip: it is no tip.
bool IsTipStart(char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ';' && c != '\0'; }

} // namespace

TipRead ReadNextTip(std::FILE* file, std::string* tip) {
    // One pass round the file at most: a file without a single tip says so
    // instead of going round for ever.
    bool wrapped = false;
    std::string line;
    for (;;) {
        line.clear();
        int c;
        bool any = false;
        while ((c = std::fgetc(file)) != EOF) {
            any = true;
            if (line.size() < kMaxTipLength) line += char(c);
            if (c == '\n') break;
            // The rest of a line longer than a tip is not a tip of its own.
        }
        if (!any) {
            if (wrapped) return TipRead::NoTips;
            wrapped = true;
            if (std::fseek(file, 0, SEEK_SET) != 0) return TipRead::Trouble;
            continue;
        }
        if (!line.empty() && IsTipStart(line[0])) break;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    *tip = line;
    return TipRead::Tip;
}

} // namespace vesk
