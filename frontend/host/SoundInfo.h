// "soundinfo": the engine's sound events become sounds on the channels of
// the audio device.  The block makes the 51 event sounds of a run.
#pragma once

#include "abi/Blocks.h"
#include "frontend/host/InfoBase.h"
#include "frontend/host/Sound.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vesk {

class CAudio;

inline constexpr int kSoundEventCount = 51;

// One row of the sound-event table: the sound-scheme event and whether the
// sound loops.
struct SoundEvent {
    const char* name;
    bool loop;
};
extern const SoundEvent kSoundEvents[kSoundEventCount];
// The priority of event sound n: n, except the two stand-ins of the far
// explosion (41 and 42), which share its priority 1.
uint8_t SoundEventPriority(int n);

class CSoundInfo : public CInfoBase {
public:
    explicit CSoundInfo(CAudio* audio);
    ~CSoundInfo() override;

    // Makes the 51 sounds; 0 when memory runs out on the way.
    int Prepare() override;
    int InstallCallbacks() override;

    zabi::SoundInfo& Record() { return record_; }
    static CSoundInfo* Current();
    void MakeCurrent() override;

    // Sound n of the table, or null.
    CSound* Sound(int n) const;
    size_t SoundCount() const { return sounds_.size(); }
    // Cleared by the run while its pause window is up.
    bool SoundsEnabled() const { return soundsEnabled_ != 0; }
    void SetSoundsEnabled(bool on) { soundsEnabled_ = on ? 1 : 0; }

    // The program's functions, as the engine calls them.
    static void PlaySound(int32_t channel, int32_t sound);
    static void StopSound(int32_t channel);
    static void CutSound(int32_t channel);
    static void SetSoundRate(int32_t channel, int32_t level);
    static int32_t IsSoundPlaying(int32_t channel);

private:
    CAudio* audio_;
    zabi::SoundInfo record_;
    std::vector<std::unique_ptr<CSound>> sounds_;  // index = sound number
    uint32_t soundsEnabled_ = 1;
};

} // namespace vesk
