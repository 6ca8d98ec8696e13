#include "frontend/host/Sound.h"

#include "frontend/host/Audio.h"

namespace vesk {

CSound::CSound(const std::string& name, SoundKind kind_, uint32_t playFlags_, uint8_t priority_)
    : kind(kind_), playFlags(playFlags_), priority(priority_) {
    switch (kind) {
    case SoundKind::Resource: resourceName = name; break;
    case SoundKind::SchemeEvent: eventName = name; break;
    case SoundKind::File: path = name; break;
    }
}

int CSound::Load(CAudio& audio) {
    if (IsLoaded()) return 1;
    return audio.LoadSound(*this) && IsLoaded() ? 1 : 0;
}

} // namespace vesk
