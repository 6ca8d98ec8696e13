#include "frontend/host/Audio.h"

namespace vesk {

int CAudio::Play(uint8_t, const CSound&) { return 1; }
int CAudio::Stop(uint8_t) { return 1; }
void CAudio::SetFrequency(uint8_t, uint32_t) {}
uint32_t CAudio::GetFrequency(uint8_t) { return 0; }
int CAudio::IsPlaying(uint8_t) { return 1; }
int CAudio::LoadSound(CSound&) { return 0; }

} // namespace vesk
