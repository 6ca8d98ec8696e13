/*
 * Turns a sound's name into a wave image held in memory. The constructor settles where the bytes
 * come from, LoadSoundImage fetches them from the module's resources or a file, and SetImage
 * parses and keeps them. Load goes through the audio object and does nothing for a sound already
 * loaded.
 */
#include "frontend/host/Sound.h"

#include "frontend/host/Audio.h"
#include "frontend/host/HostRoutines.h"
#include "frontend/host/SoundScheme.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Resources.h"
#include "platform/sound/SoundBuffer.h"

#include <filesystem>

namespace vesk {

CSound::CSound(const std::string& name, SoundKind kind_, uint32_t playFlags_, uint8_t priority_)
    : kind(kind_), playFlags(playFlags_), priority(priority_) {
    switch (kind) {
    case SoundKind::Resource: resourceName = name; break;
    case SoundKind::SchemeEvent:
        eventName = name;
        // Looked up once, here, so a later registry change does not alter this path.
        path = GetRegistryString(SchemeEventKey(name), nullptr, kSchemePathMax);
        break;
    case SoundKind::File: path = name; break;
    }
}

int CSound::Load(CAudio& audio) {
    if (IsLoaded()) return 1;
    return audio.LoadSound(*this) && IsLoaded() ? 1 : 0;
}

int CSound::SetImage(std::vector<uint8_t> bytes) {
    // The old image goes before parsing, so a malformed wave leaves the sound empty.
    Unload();
    formats::WaveLayout layout;
    try {
        layout = formats::ParseWave(bytes);
    } catch (const formats::FormatError&) {
        return 0;
    }
    image = std::move(bytes);
    // Points into image's own storage, hence set after the move; with a dataOffset of 44, samples
    // is image.data() + 44.
    samples = image.data() + layout.dataOffset;
    sampleBytes = layout.dataBytes;
    format = image.data() + layout.formatOffset;
    waveFormat = layout.format;
    return 1;
}

void CSound::Unload() {
    image.clear();
    image.shrink_to_fit();
    samples = nullptr;
    sampleBytes = 0;
    format = nullptr;
    waveFormat = {};
    buffer.reset();
}

int LoadSoundImage(CSound& sound, const std::string& folder) {
    if (sound.IsLoaded()) return 1;
    std::vector<uint8_t> bytes;
    if (sound.kind == SoundKind::Resource) {
        const auto found = plat::ModuleResources().Find("WAVE", sound.resourceName);
        if (!found) return 0;
        bytes.assign(found->begin(), found->end());
    } else {
        // A sound-scheme event without a file has an empty path.
        if (sound.path.empty()) return 0;
        std::filesystem::path file(sound.path);
        // "a.wav" with folder "snd" becomes snd/a.wav; absolute paths ignore the folder.
        if (file.is_relative() && !folder.empty()) file = std::filesystem::path(folder) / file;
        if (plat::ReadWholeFile(file.string(), bytes) != plat::ReadResult::Ok) return 0;
    }
    return sound.SetImage(std::move(bytes));
}

} // namespace vesk
