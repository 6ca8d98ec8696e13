/*
 * Turns the engine's numbered sound events into plays on the audio device's channels. Prepare
 * makes one CSound per row of the event table, and InstallCallbacks puts the static functions into
 * the record through which the engine calls them. Those functions get no object, so they find the
 * block through g_current, which the constructor and MakeCurrent set. Until Prepare has run,
 * PlaySound finds no sound and does nothing.
 */
#include "frontend/host/SoundInfo.h"

#include "frontend/host/Audio.h"
#include "platform/base/Clock.h"

#include <cstring>
#include <new>

namespace vesk {

// The row number is the event's number and, but for rows 41 and 42, its priority, so moving a row
// changes both. FarExplosionVariant also picks rows 1, 41 and 42 by number.
const SoundEvent kSoundEvents[kSoundEventCount] = {
    {"ZevEngine", true},         {"ZevExplosionFar", false},  {"ZevDied", false},
    {"ZevInjured", false},       {"ZevFainted", false},       {"ZevSlowGun", true},
    {"ZevFastGun", true},        {"ZevExplosionClose", false}, {"ZevLightMissle", false},
    {"ZevHeavyMissle", false},   {"ZevHit", false},           {"ZevGrowl1", true},
    {"ZevGrowl2", true},         {"ZevGrowl3", true},         {"ZevHalon", true},
    {"ZevStall", true},          {"ZevStallIntermitent", true}, {"ZevFlapsDown", false},
    {"ZevFlapsUp", false},       {"ZevGear", false},          {"ZevAPU", false},
    {"ZevWheels", false},        {"ZevToggleDown", false},    {"ZevToggleUp", false},
    {"ZevKnobTurn", false},      {"ZevWind", true},           {"ZevBomb", false},
    {"ZevDecoy", false},         {"ZevButton", false},        {"ZevSkid1", true},
    {"ZevSkid2", true},          {"ZevGrass", true},          {"ZevRadarLocking", true},
    {"ZevRadarLocked", true},    {"ZevJetSound", true},       {"ZevABJet", true},
    {"ZevTurboFan1", true},      {"ZevTurboFan2", true},      {"ZevDiesel", true},
    {"ZevElectric", true},       {"ZevRocket", true},         {"ZevExplosion2", false},
    {"ZevExplosion3", false},    {"ZevTaunt1", false},        {"ZevTaunt2", false},
    {"ZevTaunt3", false},        {"ZevTaunt4", false},        {"ZevTaunt5", false},
    {"ZevTaunt6", false},        {"ZevTaunt7", false},        {"ZevTaunt8", false},
};

uint8_t SoundEventPriority(int n) { return n == 41 || n == 42 ? 1 : uint8_t(n); }

namespace {

CSoundInfo* g_current = nullptr;

void EmptySoundFunction() {}
void SelectEngineSound(int32_t) {}

// The far explosion has two stand-ins; the millisecond clock picks one of the three.
int FarExplosionVariant() {
    static constexpr int kVariants[3] = {1, 41, 42};
    // At 3001 ms the remainder is 1, which picks event 41.
    return kVariants[plat::CurrentClock().Milliseconds() % 3];
}

} // namespace

CSoundInfo::CSoundInfo(CAudio* audio) : audio_(audio) {
    // The callbacks in the record stay cleared until InstallCallbacks sets them.
    std::memset(&record_, 0, sizeof record_);
    std::strcpy(record_.name, "soundinfo");
    g_current = this;
}

CSoundInfo::~CSoundInfo() {
    // A block made current later keeps its place when an older one is destroyed.
    if (g_current == this) g_current = nullptr;
}

CSoundInfo* CSoundInfo::Current() { return g_current; }
void CSoundInfo::MakeCurrent() { g_current = this; }

int CSoundInfo::Prepare() {
    record_.unused20 = 0;
    record_.unused22 = 0;
    // Destroys the sounds of an earlier call, so pointers got from Sound before are no longer
    // valid.
    sounds_.clear();
    try {
        sounds_.reserve(kSoundEventCount);
        for (int n = 0; n < kSoundEventCount; ++n)
            sounds_.push_back(std::make_unique<CSound>(kSoundEvents[n].name, SoundKind::SchemeEvent,
                                                       kSoundEvents[n].loop ? kSoundLoop : 0,
                                                       SoundEventPriority(n)));
    } catch (const std::bad_alloc&) {
        // The sounds made so far stay in the list; Sound answers null for the numbers after them.
        return 0;
    }
    return 1;
}

int CSoundInfo::InstallCallbacks() {
    record_.emptyFn24 = &EmptySoundFunction;
    record_.emptyFn28 = &EmptySoundFunction;
    record_.SelectEngineSound = &SelectEngineSound;
    record_.PlaySound = &CSoundInfo::PlaySound;
    record_.StopSound = &CSoundInfo::StopSound;
    record_.CutSound = &CSoundInfo::CutSound;
    record_.SetSoundRate = &CSoundInfo::SetSoundRate;
    record_.IsSoundPlaying = &CSoundInfo::IsSoundPlaying;
    record_.emptyFn56 = &EmptySoundFunction;
    return 1;
}

CSound* CSoundInfo::Sound(int n) const {
    if (n < 0 || size_t(n) >= sounds_.size()) return nullptr;
    return sounds_[size_t(n)].get();
}

void CSoundInfo::PlaySound(int32_t channel, int32_t n) {
    CSoundInfo* self = g_current;
    if (!self || !self->soundsEnabled_ || !self->audio_) return;
    if (n < 0 || n >= kSoundEventCount) return;
    // Swapped after the range check; all three variants are inside the table.
    if (n == 1) n = FarExplosionVariant();
    CSound* sound = self->Sound(n);
    if (!sound) return;
    sound->Load(*self->audio_);
    self->audio_->Play(uint8_t(channel), *sound);
}

// Does not ask soundsEnabled_, unlike PlaySound and SetSoundRate, so a channel can still be
// silenced while sounds are off.
void CSoundInfo::StopSound(int32_t channel) {
    CSoundInfo* self = g_current;
    if (self && self->audio_) self->audio_->Stop(uint8_t(channel));
}

void CSoundInfo::CutSound(int32_t channel) { StopSound(channel); }

void CSoundInfo::SetSoundRate(int32_t channel, int32_t level) {
    CSoundInfo* self = g_current;
    if (!self || !self->soundsEnabled_ || !self->audio_) return;
    const uint8_t ch = uint8_t(channel);
    // 0x10000 is the recorded rate; the product wraps in 32 bits.
    const uint32_t recorded = self->audio_->GetFrequency(ch);
    // The level counts in steps of 256: with level 0x18000 and a frequency of 22050, 384 * 22050
    // >> 8 gives 33075, one and a half times the rate.
    const uint32_t rate = (uint32_t(level >> 8) * recorded) >> 8;
    self->audio_->SetFrequency(ch, rate);
}

int32_t CSoundInfo::IsSoundPlaying(int32_t channel) {
    CSoundInfo* self = g_current;
    // Answers 0 while sounds are off, even if the channel is still playing.
    if (!self || !self->soundsEnabled_ || !self->audio_) return 0;
    return self->audio_->IsPlaying(uint8_t(channel)) ? 1 : 0;
}

} // namespace vesk
