/*
 * Gives the audio interface its do-nothing defaults, so that a device overrides just what it
 * supports. Init, Release, Play and Stop report success without touching any state, while
 * LoadSound answers 0, so no sound counts as loaded.
 */
#include "frontend/host/Audio.h"

namespace vesk {

int CAudio::Init(const void*) { return 1; }
int CAudio::Release() { return 1; }
int CAudio::Play(uint8_t, const CSound&) { return 1; }
int CAudio::Stop(uint8_t) { return 1; }
void CAudio::SetFrequency(uint8_t, uint32_t) {}
uint32_t CAudio::GetFrequency(uint8_t) { return 0; }
void CAudio::SetPan(uint8_t, int32_t) {}
int32_t CAudio::GetPan(uint8_t) { return 0; }
void CAudio::SetVolume(uint8_t, int32_t) {}
int32_t CAudio::GetVolume(uint8_t) { return 0; }
void CAudio::SetChannelValue(uint8_t, int32_t) {}
int32_t CAudio::GetChannelValue(uint8_t) { return 0; }
uint8_t CAudio::GetPriority(uint8_t) { return 0; }
int CAudio::IsPlaying(uint8_t) { return 1; }
int CAudio::LoadSound(CSound&) { return 0; }

} // namespace vesk
