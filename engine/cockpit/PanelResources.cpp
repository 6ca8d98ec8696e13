// Lookup and checks of the cockpit's built-in resources, and the sprite
// blitter (see PanelResources.h).
#include "engine/cockpit/PanelResources.h"

#include "engine/core/Trace.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

const PanelResourceEntry* gEntries = nullptr;
uint32_t gCount = 0;
bool gInstalled = false;
uint32_t gRejected = 0;

// The checks of the built-in table's entries, by index.
constexpr uint32_t kVerdicts = 1024;
constexpr uint8_t kUnchecked = 0, kPasses = 1, kFails = 2;
uint8_t gBuiltInVerdict[kVerdicts] = {};

inline int16_t Le16(const uint8_t* p) {
    return static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1]) << 8);
}

// The built-in table's (type, id) pairs as words, in the table's order, for
// its lookups: a type's characters from the high byte down (zeros after its
// end) over the id, so that the words order as std::strcmp and then the id
// order the entries.  Built once, with the verdicts' reach; left unbuilt
// (the lookups then compare the names) when a type has more than four
// characters.
uint64_t gBuiltInKeys[kVerdicts];
bool gKeysBuilt = false;
bool gKeysUsable = false;

// The word of a type of at most four characters; false for a longer one.
bool TypeWord(const char* type, uint32_t* word) {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) {
        if (type[i] == '\0') {
            *word = w;
            return true;
        }
        w |= uint32_t{static_cast<uint8_t>(type[i])} << (24 - 8 * i);
    }
    *word = w;
    return type[4] == '\0';
}

void BuildBuiltInKeys() {
    gKeysBuilt = true;
    uint32_t count = 0;
    const PanelResourceEntry* table = BuiltInPanelResources(&count);
    if (count > kVerdicts)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word = 0;
        if (!TypeWord(table[i].type, &word))
            return;
        gBuiltInKeys[i] = uint64_t{word} << 32 | table[i].id;
    }
    gKeysUsable = true;
}

// The place of (type, id) in the table: the first entry not below it.
uint32_t LowerBound(const PanelResourceEntry* table, uint32_t count, const char* type, uint32_t id) {
    uint32_t lo = 0, hi = count;
    uint32_t word = 0;
    if (!gInstalled && gKeysUsable && TypeWord(type, &word)) {
        const uint64_t key = uint64_t{word} << 32 | id;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (gBuiltInKeys[mid] < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const int c = std::strcmp(table[mid].type, type);
        if (c < 0 || (c == 0 && table[mid].id < id))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

const PanelResourceEntry* Table(uint32_t* count) {
    if (!gInstalled)
        return BuiltInPanelResources(count);
    *count = gCount;
    return gEntries;
}

} // namespace

void SetPanelResources(const PanelResourceEntry* entries, uint32_t count) {
    gEntries = entries;
    gCount = entries ? count : 0;
    gInstalled = entries != nullptr;
}

uint32_t RejectedPanelResources() {
    return gRejected;
}

bool ValidSprite(const uint8_t* data, uint32_t size) {
    if (!data || size < 4)
        return false;
    const int32_t width = Le16(data), height = Le16(data + 2);
    if (width < 0 || height < 0)
        return false;
    uint32_t at = 4;
    for (int32_t r = 0; r < height; ++r) {
        if (size - at < 4)
            return false;
        const int32_t rowLength = Le16(data + at), segments = Le16(data + at + 2);
        if (rowLength < 4 || segments < 0 || uint32_t(rowLength) > size - at)
            return false;
        const uint32_t rowEnd = at + uint32_t(rowLength);
        uint32_t p = at + 4;
        int32_t column = 0;
        for (int32_t s = 0; s < segments; ++s) {
            if (rowEnd - p < 6)
                return false;
            const int32_t skip = Le16(data + p), segLength = Le16(data + p + 2),
                          runs = Le16(data + p + 4);
            if (skip < 0 || segLength < 6 || runs < 0 || uint32_t(segLength) > rowEnd - p)
                return false;
            const uint32_t segEnd = p + uint32_t(segLength);
            column += skip;
            uint32_t q = p + 6;
            for (int32_t k = 0; k < runs; ++k) {
                if (q >= segEnd)
                    return false;
                const int32_t n = static_cast<int8_t>(data[q]);
                const uint32_t bytes = n > 0 ? 2u : uint32_t(1 - n);
                if (bytes > segEnd - q)
                    return false;
                column += n > 0 ? n : -n;
                q += bytes;
            }
            if (q != segEnd || column > width)
                return false;
            p = segEnd;
        }
        if (p != rowEnd)
            return false;
        at = rowEnd;
    }
    return true;
}

bool ValidRectTable(const uint8_t* data, uint32_t size) {
    if (!data || size < 2)
        return false;
    const int32_t rows = Le16(data);
    if (rows < 1 || size != 2 + uint32_t(rows) * 8)
        return false;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* p = data + 2 + r * 8;
        if (Le16(p + 4) < Le16(p) || Le16(p + 6) < Le16(p + 2))
            return false;
    }
    return true;
}

bool ValidColourTable(const uint8_t* data, uint32_t size) {
    if (!data || size < 2)
        return false;
    const int32_t n = Le16(data);
    if (n < 1 || n > 64 || size != 2 + uint32_t(n) * 6)
        return false;
    for (int32_t k = 0; k < n * 3; ++k)
        if (Le16(data + 2 + 2 * k) < 0 || Le16(data + 2 + 2 * k) > 255)
            return false;
    return true;
}

namespace {

bool ValidBlob(const char* type, uint32_t id, const uint8_t* data, uint32_t size) {
    if (!std::strcmp(type, "SPDX"))
        return ValidSprite(data, size);
    if (!std::strcmp(type, "NRCT"))
        return ValidRectTable(data, size);
    if (!std::strcmp(type, "CLUT"))
        return ValidColourTable(data, size);
    if (!std::strcmp(type, "FONT")) {
        // 1: 8x15 text, 2: 8x13 text (96 glyphs), 3: the 6x9 digits, 4: the captions.
        static constexpr uint32_t kSizes[] = {0, 96 * 15, 96 * 13, 10 * 9, 4 * 14};
        return id >= 1 && id <= 4 && size == kSizes[id];
    }
    if (!std::strcmp(type, "DATA")) {
        static constexpr uint32_t kSizes[] = {5320, 9800, 12760};
        return id >= 128 && id <= 130 && size == kSizes[id - 128];
    }
    return false;
}

} // namespace

const uint8_t* FindPanelResource(const char* type, uint32_t id, uint32_t* size) {
    uint32_t count = 0;
    const PanelResourceEntry* table = Table(&count);
    if (!gInstalled && !gKeysBuilt)
        BuildBuiltInKeys();
    // Binary search over (type, id).
    const uint32_t lo = LowerBound(table, count, type, id);
    if (lo == count || std::strcmp(table[lo].type, type) != 0 || table[lo].id != id)
        return nullptr;
    const PanelResourceEntry& e = table[lo];
    // The built-in table is the library's own constant data: each of its
    // entries is checked once, at its first lookup (an installed table is
    // checked at every lookup).
    uint8_t* verdict = !gInstalled && lo < kVerdicts ? &gBuiltInVerdict[lo] : nullptr;
    if (verdict && *verdict == kUnchecked)
        *verdict = ValidBlob(type, id, e.data, e.size) ? kPasses : kFails;
    if (verdict ? *verdict == kFails : !ValidBlob(type, id, e.data, e.size)) {
        ++gRejected;
        Trace("cockpit resource %s %u fails its check: not used", type, id);
        return nullptr;
    }
    if (size)
        *size = e.size;
    return e.data;
}

void CheckBuiltInPanelResources() {
    if (!gKeysBuilt)
        BuildBuiltInKeys();
    uint32_t count = 0;
    const PanelResourceEntry* table = BuiltInPanelResources(&count);
    for (uint32_t i = 0; i < count && i < kVerdicts; ++i) {
        if (gBuiltInVerdict[i] == kUnchecked) {
            const PanelResourceEntry& e = table[i];
            gBuiltInVerdict[i] = ValidBlob(e.type, e.id, e.data, e.size) ? kPasses : kFails;
        }
    }
}

bool LoadPanelRect(uint32_t id, int32_t row, Rect16* out) {
    const uint8_t* t = FindPanelResource("NRCT", id);
    if (!t || row < 0 || row >= Le16(t))
        return false;
    const uint8_t* p = t + 2 + row * 8;
    *out = Rect16{Le16(p), Le16(p + 2), Le16(p + 4), Le16(p + 6)};
    return true;
}

int16_t SpriteWidth(const uint8_t* sprite) {
    return sprite ? Le16(sprite) : int16_t{0};
}
int16_t SpriteHeight(const uint8_t* sprite) {
    return sprite ? Le16(sprite + 2) : int16_t{0};
}

namespace {

// A picture's runs are short (the built-in panel pictures' some 46 pixels on
// average, at most 128), and the compiler makes a memset or memcpy of a size
// it knows to be that small into a string instruction, which takes longer to
// start than such a run takes to write.  A run is written instead with
// 16-byte stores from its start and, for the last 4 to 32 bytes, two word or
// 16-byte stores from both ends of what is left, overlapping in the middle
// (three single bytes for a run of one to three): the same bytes, none
// outside the run.

// The first and the last sizeof(Word) bytes of a run of n (sizeof(Word) to
// 2 sizeof(Word)) bytes.
template <typename Word>
inline void CopyEnds(uint8_t* out, const uint8_t* in, size_t n) {
    Word first, last;
    std::memcpy(&first, in, sizeof(Word));
    std::memcpy(&last, in + n - sizeof(Word), sizeof(Word));
    std::memcpy(out, &first, sizeof(Word));
    std::memcpy(out + n - sizeof(Word), &last, sizeof(Word));
}
template <typename Word>
inline void FillEnds(uint8_t* out, Word word, size_t n) {
    std::memcpy(out, &word, sizeof(Word));
    std::memcpy(out + n - sizeof(Word), &word, sizeof(Word));
}
struct Block16 {
    uint64_t low, high;
};

inline void CopyRun(uint8_t* out, const uint8_t* in, size_t n) {
    if (n >= 16) {
        for (; n > 32; n -= 16, out += 16, in += 16) {
            Block16 block;
            std::memcpy(&block, in, 16);
            std::memcpy(out, &block, 16);
        }
        CopyEnds<Block16>(out, in, n);
    } else if (n >= 8) {
        CopyEnds<uint64_t>(out, in, n);
    } else if (n >= 4) {
        CopyEnds<uint32_t>(out, in, n);
    } else if (n > 0) {
        const uint8_t a = in[0], b = in[n / 2], c = in[n - 1];
        out[0] = a;
        out[n / 2] = b;
        out[n - 1] = c;
    }
}

inline void FillRun(uint8_t* out, uint8_t colour, size_t n) {
    const uint64_t word = 0x0101010101010101ull * colour;
    if (n >= 16) {
        const Block16 block{word, word};
        for (; n > 32; n -= 16, out += 16)
            std::memcpy(out, &block, 16);
        FillEnds(out, block, n);
    } else if (n >= 8) {
        FillEnds(out, word, n);
    } else if (n >= 4) {
        FillEnds(out, static_cast<uint32_t>(word), n);
    } else if (n > 0) {
        out[0] = colour;
        out[n / 2] = colour;
        out[n - 1] = colour;
    }
}

// One row, every column, from the write position `out`.
void DrawRowWhole(const uint8_t* row, uint8_t* out) {
    const int32_t segments = Le16(row + 2);
    const uint8_t* p = row + 4;
    for (int32_t s = 0; s < segments; ++s) {
        out += Le16(p);
        const int32_t runs = Le16(p + 4);
        const uint8_t* q = p + 6;
        for (int32_t k = 0; k < runs; ++k) {
            const int32_t n = static_cast<int8_t>(*q);
            if (n > 0) {
                FillRun(out, q[1], size_t(n));
                out += n;
                q += 2;
            } else {
                CopyRun(out, q + 1, size_t(-n));
                out += -n;
                q += 1 - n;
            }
        }
        p += Le16(p + 2);
    }
}

// One row, columns [left, right) only, column `left` landing at `out`: each
// run's part inside the columns is filled or copied whole.
void DrawRowClipped(const uint8_t* row, uint8_t* out, int32_t left, int32_t right) {
    const int32_t segments = Le16(row + 2);
    const uint8_t* p = row + 4;
    int32_t x = 0;
    for (int32_t s = 0; s < segments && x < right; ++s) {
        x += Le16(p);
        const int32_t runs = Le16(p + 4);
        const uint8_t* q = p + 6;
        for (int32_t k = 0; k < runs && x < right; ++k) {
            const int32_t n = static_cast<int8_t>(*q);
            const int32_t len = n > 0 ? n : -n;
            const int32_t from = std::max(x, left), to = std::min(x + len, right);
            if (from < to) {
                if (n > 0)
                    FillRun(out + (from - left), q[1], size_t(to - from));
                else
                    CopyRun(out + (from - left), q + 1 + (from - x), size_t(to - from));
            }
            x += len;
            q += n > 0 ? 2 : 1 - n;
        }
        p += Le16(p + 2);
    }
}

} // namespace

void BlitRleSpriteRows(const uint8_t* sprite, const Rect16& clip, uint8_t* surface,
                       int32_t pitch, SpritePos pos, int32_t rows) {
    if (!sprite)
        return;
    const int32_t height = Le16(sprite + 2);
    const uint8_t* row = sprite + 4;
    int32_t destRow = pos.y;
    for (int32_t r = 0; r < height; ++r) {
        if (r >= clip.top && r <= clip.bottom) {
            // The frame ends the rows written, whatever the picture's height.
            if (destRow >= rows)
                break;
            if (destRow >= 0)
                DrawRowWhole(row, surface + std::ptrdiff_t(destRow) * pitch + pos.x);
            ++destRow;
        }
        row += Le16(row);
    }
}

void BlitRleSpriteClipped(const uint8_t* sprite, const Rect16& clip, uint8_t* surface,
                          int32_t pitch, SpritePos pos) {
    if (!sprite)
        return;
    const uint8_t* row = sprite + 4;
    for (int32_t r = 0; r < clip.top; ++r)
        row += Le16(row);
    if (clip.bottom <= clip.top)
        return;
    uint8_t* dest = surface + std::ptrdiff_t(pos.y) * pitch + pos.x;
    for (int32_t r = clip.top; r < clip.bottom; ++r) {
        DrawRowClipped(row, dest, clip.left, clip.right);
        dest += pitch;
        row += Le16(row);
    }
}

void BlitRleSprite(const uint8_t* sprite, const Rect16& clip, uint8_t* surface, int32_t pitch,
                   SpritePos pos, int32_t rows) {
    if (!sprite)
        return;
    if (clip.left == 0 && clip.right == Le16(sprite))
        BlitRleSpriteRows(sprite, clip, surface, pitch, pos, rows);
    else
        BlitRleSpriteClipped(sprite, clip, surface, pitch, pos);
}

void DrawRleSprite(const uint8_t* sprite, uint8_t* surface, int32_t pitch, SpritePos pos) {
    if (!sprite)
        return;
    BlitRleSpriteRows(sprite, Rect16{0, 0, Le16(sprite + 2), Le16(sprite)}, surface, pitch, pos);
}

} // namespace sim
