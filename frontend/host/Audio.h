// The audio device: numbered channels, each playing one sound at a time; a
// playing sound is replaced only by a more important one (a smaller priority
// number).  This is the interface with its defaults; the real device
// implements it.  The application holds one for its whole life.
#pragma once

#include <cstdint>

namespace vesk {

class CSound;

class CAudio {
public:
    CAudio() = default;
    virtual ~CAudio() = default;
    CAudio(const CAudio&) = delete;
    CAudio& operator=(const CAudio&) = delete;

    // Plays a loaded sound on the channel unless a more important one plays
    // there; nonzero (also when nothing was played).
    virtual int Play(uint8_t channel, const CSound& sound);
    // Stops the channel; nonzero.
    virtual int Stop(uint8_t channel);
    // Sets the channel's playing rate in samples per second.
    virtual void SetFrequency(uint8_t channel, uint32_t samplesPerSecond);
    // The recorded rate of the sound last started on the channel.
    virtual uint32_t GetFrequency(uint8_t channel);
    // Nonzero while the channel plays.
    virtual int IsPlaying(uint8_t channel);

    // Reads the sound's WAVE image (resource, scheme event or file) into its
    // image, samples and format fields; nonzero when it is loaded.  CSound::Load
    // calls it once per sound.  Loads nothing by default.
    virtual int LoadSound(CSound& sound);
};

} // namespace vesk
