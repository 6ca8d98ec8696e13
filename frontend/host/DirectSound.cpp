/*
 * Plays sounds on the channels of a mixer that feeds one audio output. Init opens the output over
 * the mixer, Play decides by priority whether a sound may take the channel, and PutSound turns its
 * samples into a mixer buffer and starts it. The priority and rate records stand beside the
 * mixer's own channel state, and the getters check the channel number before reading them.
 */
#include "frontend/host/DirectSound.h"

#include "frontend/host/Sound.h"
#include "platform/base/ProgramPath.h"
#include "platform/sound/SoundBuffer.h"

#include <span>

namespace vesk {

CDirectSound::CDirectSound(std::unique_ptr<plat::AudioDevice> output, uint32_t outputRate)
    : output_(std::move(output)), outputRate_(outputRate), mixer_(outputRate),
      mediaFolder_(plat::InProgramDirectory("Media")) {}

// Members are destroyed in reverse order, so the mixer would go before the output that was opened
// over it; Release closes the output first.
CDirectSound::~CDirectSound() { Release(); }

int CDirectSound::Init(const void*) {
    Release();
    if (!output_ || !output_->Open(mixer_, outputRate_)) {
        Release();
        return 0;
    }
    // Clears the records left from an earlier opening, to match the emptied channels.
    priorities_.fill(0);
    frequencies_.fill(0);
    return 1;
}

int CDirectSound::Release() {
    mixer_.Reset();
    if (output_) output_->Close();
    return 1;
}

// Empties the channel and records the priority before looking at the samples, so a sound that
// cannot be played still silences what was there. The converted buffer is kept in the sound, and
// later plays reuse it without converting again.
bool CDirectSound::PutSound(int channel, const CSound& sound) {
    if (!IsOpen()) return false;
    mixer_.Clear(channel);
    priorities_[size_t(channel)] = sound.priority;
    if (!sound.samples || sound.sampleBytes == 0) return false;
    if (!sound.buffer) {
        const formats::WaveFormat& f = sound.waveFormat;
        if (!formats::IsPlayablePcm(f)) return false;
        sound.buffer = plat::SoundBuffer::FromPcm(f.samplesPerSec, f.channels, f.bitsPerSample,
                                                  std::span<const uint8_t>(sound.samples, sound.sampleBytes));
        if (!sound.buffer) return false;
    }
    return mixer_.Play(channel, sound.buffer, (sound.playFlags & kSoundLoop) != 0);
}

int CDirectSound::Play(uint8_t channel, const CSound& sound) {
    if (!Valid(channel)) return 1;
    // A playing channel takes only a more important sound (a smaller
    // number); an equal priority keeps the playing sound.
    const bool put = !HasBuffer(channel) || !mixer_.IsPlaying(channel) || GetPriority(channel) > sound.priority;
    // The rate is recorded only when the sound has really started.
    if (put && PutSound(channel, sound)) frequencies_[channel] = sound.waveFormat.samplesPerSec;
    return 1;
}

int CDirectSound::Stop(uint8_t channel) {
    if (!Valid(channel)) return 0;
    mixer_.Stop(channel);
    return 1;
}

// Does nothing on a channel without a sound, so a rate set before the first Play is not
// remembered.
void CDirectSound::SetFrequency(uint8_t channel, uint32_t samplesPerSecond) {
    if (HasBuffer(channel)) mixer_.SetFrequency(channel, samplesPerSecond);
}

uint32_t CDirectSound::GetFrequency(uint8_t channel) { return HasBuffer(channel) ? frequencies_[channel] : 0; }

void CDirectSound::SetPan(uint8_t channel, int32_t pan) {
    if (HasBuffer(channel)) mixer_.SetPan(channel, pan);
}

int32_t CDirectSound::GetPan(uint8_t channel) { return HasBuffer(channel) ? mixer_.GetPan(channel) : 0; }

void CDirectSound::SetVolume(uint8_t channel, int32_t volume) {
    if (HasBuffer(channel)) mixer_.SetVolume(channel, volume);
}

int32_t CDirectSound::GetVolume(uint8_t channel) { return HasBuffer(channel) ? mixer_.GetVolume(channel) : 0; }

uint8_t CDirectSound::GetPriority(uint8_t channel) { return Valid(channel) ? priorities_[channel] : 0; }

int CDirectSound::IsPlaying(uint8_t channel) { return HasBuffer(channel) && mixer_.IsPlaying(channel) ? 1 : 0; }

int CDirectSound::LoadSound(CSound& sound) { return LoadSoundImage(sound, mediaFolder_); }

} // namespace vesk
