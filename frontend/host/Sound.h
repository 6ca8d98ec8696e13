// A sound: a WAVE image played on a channel of the audio device.  Its users
// make it with a name, a kind, play flags and a priority; the image is loaded
// on first use and kept as long as the sound lives.
//
// A sound-scheme event's file comes from the current user's registry: the
// default value of "AppEvents\Schemes\Apps\ZevVesk\<event>\.Current"
// (SoundScheme.h), read when the sound is made.  Relative file names are
// looked for in the program's Media folder.
#pragma once

#include "formats/Wave.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class SoundBuffer;
}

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
    // as event name, with the event's file from the scheme as path.  Nothing
    // is loaded yet.
    CSound(const std::string& name, SoundKind kind, uint32_t playFlags, uint8_t priority);
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Loads the image once, through the audio device's loader; nonzero when
    // the sound is loaded (also when it already was).
    int Load(CAudio& audio);
    bool IsLoaded() const { return !image.empty(); }
    uint32_t Size() const { return uint32_t(image.size()); }

    // Takes a WAVE file image and finds its "fmt " and "data" chunks (walked
    // against the image's real length, formats/Wave.h).  0, and the sound
    // stays without image, when the image is refused.
    int SetImage(std::vector<uint8_t> bytes);
    // Lets go of the image.
    void Unload();

    // Fields, in the order of the record.
    std::string path;          // the file read for kinds File and SchemeEvent
    std::string resourceName;  // kind Resource
    std::string eventName;     // kind SchemeEvent
    SoundKind kind;
    uint32_t playFlags;        // kSoundLoop
    uint8_t priority;          // a smaller number is a more important sound
    std::vector<uint8_t> image;        // the loaded WAVE file image; empty until loaded
    const uint8_t* samples = nullptr;  // into image: the "data" chunk's contents
    uint32_t sampleBytes = 0;          // the "data" chunk's length
    const uint8_t* format = nullptr;   // into image: the "fmt " chunk's contents

    // The "fmt " chunk's fields, read when the image was taken.
    formats::WaveFormat waveFormat;
    // The samples as the mixer plays them, made by the audio device on the
    // first play and shared by later plays (the samples never change).
    mutable std::shared_ptr<const plat::SoundBuffer> buffer;
};

// The program's loader: kind Resource from the program's "WAVE" resources,
// kinds SchemeEvent and File from the file at the sound's path (a relative
// path inside `folder`).  Nonzero when loaded; a sound that cannot be found,
// read or parsed stays without image.
int LoadSoundImage(CSound& sound, const std::string& folder);

} // namespace vesk
