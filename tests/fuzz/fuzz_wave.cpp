// Fuzz target: the RIFF WAVE reader on arbitrary bytes.  Whatever it
// accepts must lie inside the image it was given.
#include "formats/Wave.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> image(data, size);
    try {
        const formats::WaveLayout layout = formats::ParseWave(image);
        if (layout.dataOffset > size || layout.dataBytes > size - layout.dataOffset) std::abort();
        if (layout.formatOffset + layout.formatBytes > size || layout.formatBytes < 14) std::abort();
        if (layout.format.channels == 0 || layout.format.blockAlign == 0) std::abort();
        const formats::Wave w = formats::ReadPcmWave(image);
        if (w.samples.size() % w.format.blockAlign) std::abort();
        // What is read back after writing is the same sound.
        const formats::Wave again = formats::ReadPcmWave(formats::WriteWave(w.format, w.samples));
        if (again.samples != w.samples || !(again.format == w.format)) std::abort();
    } catch (const formats::FormatError&) {
    }
    return 0;
}
