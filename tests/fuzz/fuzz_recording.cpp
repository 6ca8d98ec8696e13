// Fuzz target: the recording reader on arbitrary bytes.  Playback always
// ends, and a recording read back after writing is the same.
#include "formats/Recording.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace formats;
    const std::span<const uint8_t> bytes(data, size);
    const Recording r = ParseRecording(bytes);
    if (r.stop == RecordingStop::None) std::abort();
    if (r.stopOffset > size) std::abort();
    uint32_t last = 0;
    for (const RecordingEntry& e : r.entries) {
        if (e.frame <= last) std::abort();
        last = e.frame;
    }
    if (r.stop == RecordingStop::EndMarker) {
        const std::vector<uint8_t> again = WriteRecording(r.header, r.entries);
        if (again.size() > size || !std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
    }
    // The streaming reader as the input object drives it: frame by frame.
    RecordingReader reader(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    reader.ReadHeader();
    size_t n = 0;
    for (uint32_t frame = 1; frame != 0 && n <= r.entries.size(); ++n) {
        frame = reader.ReadFrameNumber();
        if (frame) reader.ReadRecord();
    }
    if (reader.stop() != r.stop) std::abort();
    return 0;
}
