// The tips file: from any position in any bytes, reading tips ends, and every
// tip is a line that starts as a tip, at most the longest tip, without its
// line end.
#include "frontend/shell/TipsFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // The first two bytes: where the stored position points.
    std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const size_t start = (size_t(data[0]) | size_t(data[1]) << 8) % text.size();
    std::FILE* file = fmemopen(text.data(), text.size(), "rb");
    if (!file) return 0;
    std::fseek(file, long(start), SEEK_SET);
    std::string tip;
    for (int i = 0; i < 8; ++i) {
        const vesk::TipRead r = vesk::ReadNextTip(file, &tip);
        if (r != vesk::TipRead::Tip) break;
        if (tip.empty() || tip.size() > vesk::kMaxTipLength) std::abort();
        const char c = tip[0];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';' || c == '\0') std::abort();
        if (tip.back() == '\n' || tip.back() == '\r') std::abort();
    }
    std::fclose(file);
    return 0;
}
