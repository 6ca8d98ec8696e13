#include "engine/core/LibraryImage.h"

#include <cstdint>
#include <link.h>

// Not read under the sanitizers that watch reads: the address sanitizer's
// guard zones lie between the statics and the constants, and the thread
// sanitizer would take a read of a static another thread writes (a
// program's own, where the engine is linked in) for a race.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEV_IMAGE_UNREAD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZEV_IMAGE_UNREAD 1
#endif
#endif

namespace sim {
namespace {

#ifdef ZEV_IMAGE_UNREAD
constexpr bool kReadable = false;
#else
constexpr bool kReadable = true;
#endif

constexpr size_t kLine = 64;
constexpr int kMostSegments = 16;

struct Segment {
    uintptr_t at;
    size_t bytes;
};

struct Image {
    Segment segments[kMostSegments];
    int count = 0;
    size_t bytes = 0;
    bool found = false;
};

int FindImage(dl_phdr_info* info, size_t, void* data) {
    auto* image = static_cast<Image*>(data);
    const auto inside = reinterpret_cast<uintptr_t>(&FindImage);
    bool ours = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        const uintptr_t at = info->dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_LOAD && inside >= at && inside < at + ph.p_memsz)
            ours = true;
    }
    if (!ours)
        return 0;
    for (int i = 0; i < info->dlpi_phnum && image->count < kMostSegments; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || ph.p_memsz == 0)
            continue;
        image->segments[image->count++] = {info->dlpi_addr + ph.p_vaddr, ph.p_memsz};
        image->bytes += ph.p_memsz;
    }
    return 1;
}

// Found once: the segments stay where they are while the library is loaded.
const Image& TheImage() {
    static const Image image = [] {
        Image found;
        if (kReadable)
            found.found = dl_iterate_phdr(&FindImage, &found) == 1;
        if (!found.found)
            found = Image{};
        return found;
    }();
    return image;
}

} // namespace

size_t LibraryImageBytes() {
    return TheImage().bytes;
}

size_t ReadLibraryImagePart(int part, int parts) {
    const Image& image = TheImage();
    if (parts <= 0 || part < 0 || part >= parts || image.bytes == 0)
        return 0;
    // The part's bytes of the segments laid end to end.
    const size_t from = image.bytes / static_cast<size_t>(parts) * static_cast<size_t>(part);
    const size_t to = part + 1 == parts ? image.bytes
                                        : image.bytes / static_cast<size_t>(parts) * static_cast<size_t>(part + 1);
    uint32_t sum = 0;
    size_t base = 0;
    for (int s = 0; s < image.count && base < to; ++s) {
        const Segment& seg = image.segments[s];
        const size_t begin = from > base ? from - base : 0;
        const size_t end = to - base < seg.bytes ? to - base : seg.bytes;
        const auto* bytes = reinterpret_cast<const volatile unsigned char*>(seg.at);
        if (begin < end) {
            // The first byte, then the first of every later line.
            for (uintptr_t at = seg.at + begin; at < seg.at + end; at = (at & ~uintptr_t{kLine - 1}) + kLine)
                sum += bytes[at - seg.at];
        }
        base += seg.bytes;
    }
    // The sum is kept only so that the reads are made.
    __asm__ volatile("" : : "r"(sum));
    return to - from;
}

} // namespace sim
