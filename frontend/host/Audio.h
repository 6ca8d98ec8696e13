// The audio device: numbered channels, each playing one sound at a time; a
// playing sound is replaced only by a more important one (a smaller priority
// number).  This is the interface with its defaults; the real device
// (DirectSound.h) implements it.  The application holds one for its whole
// life.  Channels in use: the engine's events 0 to 2, the front end's music
// 1 and button clicks 3.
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

    // Opens the device for the window in front (on this platform the sound
    // goes to the program's one output whichever window that is); nonzero on
    // success.  1 by default.
    virtual int Init(const void* window = nullptr);
    // Stops and lets go of every channel and of the device; nonzero.
    virtual int Release();
    // Plays a loaded sound on the channel unless a more important one plays
    // there; nonzero (also when nothing was played).
    virtual int Play(uint8_t channel, const CSound& sound);
    // Stops the channel; nonzero.
    virtual int Stop(uint8_t channel);
    // Sets the channel's playing rate in samples per second (0: the sound's
    // own rate).
    virtual void SetFrequency(uint8_t channel, uint32_t samplesPerSecond);
    // The recorded rate of the sound last started on the channel.
    virtual uint32_t GetFrequency(uint8_t channel);
    // Pan and volume in hundredths of a decibel (plat::Mixer's units).
    virtual void SetPan(uint8_t channel, int32_t pan);
    virtual int32_t GetPan(uint8_t channel);
    virtual void SetVolume(uint8_t channel, int32_t volume);
    virtual int32_t GetVolume(uint8_t channel);
    // A value kept per channel by devices that want one; nothing by default
    // (and in every device).
    virtual void SetChannelValue(uint8_t channel, int32_t value);
    virtual int32_t GetChannelValue(uint8_t channel);
    // The priority of the sound last put into the channel.
    virtual uint8_t GetPriority(uint8_t channel);
    // Nonzero while the channel plays.
    virtual int IsPlaying(uint8_t channel);

    // Reads the sound's WAVE image (resource, scheme event or file) into its
    // image, samples and format fields; nonzero when it is loaded.  CSound::Load
    // calls it once per sound.  Loads nothing by default.
    virtual int LoadSound(CSound& sound);
};

} // namespace vesk
