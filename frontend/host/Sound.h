// A sound: a WAVE image played on a channel of the audio device.  Its users
// make it with a name, a kind, play flags and a priority; the image is loaded
// on first use and kept as long as the sound lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

class CAudio;

enum class SoundKind : uint8_t {
    Resource = 0,     // a WAVE resource of the program
    SchemeEvent = 1,  // an event of the sound scheme
    File = 2,         // a file
};

// Play flags handed to the device's play call.
inline constexpr uint32_t kSoundLoop = 1;

class CSound {
public:
    // Kind Resource keeps the name as resource name, File as path, SchemeEvent
    // as event name.  Nothing is loaded yet.
    CSound(const std::string& name, SoundKind kind, uint32_t playFlags, uint8_t priority);
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Loads the image once, through the audio device's loader; nonzero when
    // the sound is loaded (also when it already was).
    int Load(CAudio& audio);
    bool IsLoaded() const { return !image.empty(); }
    uint32_t Size() const { return uint32_t(image.size()); }

    // Fields, in the order of the record.
    std::string path;          // the file read for kind File (for SchemeEvent: the event's file, as the loader finds it)
    std::string resourceName;  // kind Resource
    std::string eventName;     // kind SchemeEvent
    SoundKind kind;
    uint32_t playFlags;        // kSoundLoop
    uint8_t priority;          // a smaller number is a more important sound
    std::vector<uint8_t> image;        // the loaded WAVE file image; empty until loaded
    const uint8_t* samples = nullptr;  // into image: the "data" chunk's contents
    uint32_t sampleBytes = 0;          // the "data" chunk's length
    const uint8_t* format = nullptr;   // into image: the "fmt " chunk's contents
};

} // namespace vesk
