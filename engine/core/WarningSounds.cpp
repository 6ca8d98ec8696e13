/*
 * Turns warning requests and vehicle state into sounds on the host's channels. Requests, levels
 * and counts gather in one shared record; Update reads them and calls Play and its relatives,
 * which note what each channel holds as they call the host. On channels 0 and 1 a lower number is
 * more urgent and replaces a higher one, so kNoSound has to compare above every sound number.
 * PollChannels has to run between updates, or a sound that ended by itself would go on blocking
 * its channel.
 */
#include "engine/core/WarningSounds.h"

#include "engine/core/EngineState.h"
#include "engine/core/Player.h"
#include "engine/render/Eyepoint.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

// The sound fields cannot start at zero like the rest: a channel holding 0 would refuse every
// positive sound number.
constexpr CWarningSounds InitialRecord() {
    CWarningSounds w{};
    w.channel0Sound = w.channel1Sound = w.channel2Sound = w.heldSound = kNoSound;
    return w;
}

constinit CWarningSounds gWarningSounds = InitialRecord();

void ResetWarningSounds() {
    gWarningSounds.Reset();
    ListenedVehicle = nullptr;
}
CRunReset gWarningSoundsReset(&ResetWarningSounds);

// The program's sound functions; a missing block or function plays nothing
// and answers that nothing plays.
const zabi::SoundInfo* Host() {
    return gEngine.blocks.soundInfo;
}
void HostPlay(int32_t channel, int16_t n) {
    if (const zabi::SoundInfo* h = Host(); h && h->PlaySound)
        h->PlaySound(channel, n);
}
void HostStop(int32_t channel) {
    if (const zabi::SoundInfo* h = Host(); h && h->StopSound)
        h->StopSound(channel);
}
void HostCut(int32_t channel) {
    if (const zabi::SoundInfo* h = Host(); h && h->CutSound)
        h->CutSound(channel);
}
bool HostPlaying(int32_t channel) {
    const zabi::SoundInfo* h = Host();
    return h && h->IsSoundPlaying && h->IsSoundPlaying(channel) != 0;
}

uint32_t SoundSwitches() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return sim ? sim->soundBits : 0;
}

} // namespace

constinit CWorldObject* ListenedVehicle = nullptr;

CWarningSounds& WarningSounds() {
    return gWarningSounds;
}

void CWarningSounds::Reset() {
    *this = InitialRecord();
}

// The explosion and missile counts and the died, injured and fainted requests are kept. On channel
// 1 sounds up to 10 play out; higher ones are cut.
void CWarningSounds::ClearRequests() {
    gunRequest = stallLevel = apuRequest = 0;
    vehicleRate = 0;
    vehicleSoundIndex = 0;
    flapsRequest = gearRequest = switchRequest = wheelsRequest = skidLevel = grassLevel = 0;
    bombRequest = decoyRequest = buttonRequest = radarLockLevel = growlLevel = hitRequest = 0;
    halonLevel = electricLevel = exclusiveSound = 0;
    if (channel1Sound > 10)
        Cut(channel1Sound);
}

void CWarningSounds::PollChannels() {
    if (!HostPlaying(1)) {
        // Compared before channel1Sound is overwritten, so that the end of an exclusive sound also
        // ends its hold on the vehicle sound.
        if (channel1Sound == heldSound)
            heldSound = kNoSound;
        channel1Sound = kNoSound;
    }
    if (!HostPlaying(0))
        channel0Sound = kNoSound;
    if (!HostPlaying(2))
        channel2Sound = kNoSound;
    RefreshListenedVehicle();
}

void CWarningSounds::Play(int16_t n) {
    // An equal number is refused too, so asking for the same sound every tick does not restart it;
    // a restart needs Stop first. With 15 playing, 16 is refused and 5 takes over.
    if (channel1Sound <= n)
        return;
    channel1Sound = n;
    if (heldSound != n)
        heldSound = kNoSound;
    HostPlay(1, n);
}

// Does nothing unless n holds the channel, so Update can stop a whole group without asking which
// one is playing.
void CWarningSounds::Stop(int16_t n) {
    if (channel1Sound != n)
        return;
    HostStop(1);
    if (heldSound == n)
        heldSound = kNoSound;
    channel1Sound = kNoSound;
}

void CWarningSounds::Cut(int16_t n) {
    if (channel1Sound != n)
        return;
    HostCut(1);
    channel1Sound = kNoSound;
}

void CWarningSounds::PlayExclusive(int16_t n) {
    // When channel 1 holds something as urgent, the request is refused before the other channels
    // are touched.
    if (channel1Sound <= n)
        return;
    if (HostPlaying(0)) {
        HostCut(0);
        channel0Sound = kNoSound;
    }
    if (HostPlaying(2)) {
        HostCut(2);
        channel2Sound = kNoSound;
    }
    // Set before Play, which then finds the hold equal to n and keeps it; PlayVehicleSound is
    // refused while it lasts.
    heldSound = n;
    Play(n);
}

void CWarningSounds::PlayVehicleSound(int16_t n) {
    if (heldSound != kNoSound || channel0Sound <= n)
        return;
    channel0Sound = n;
    HostPlay(0, n);
}

void CWarningSounds::StopVehicleSound(int16_t n) {
    if (channel0Sound != n)
        return;
    HostCut(0);
    channel0Sound = kNoSound;
}

void CWarningSounds::SetVehicleRate(uint32_t rate) {
    if (const zabi::SoundInfo* h = Host(); h && h->SetSoundRate)
        h->SetSoundRate(0, static_cast<int32_t>(rate));
}

void CWarningSounds::NoteExplosion(int16_t size, int32_t x, int32_t y, int32_t z) {
    const CEyepoint* eye = MainEyepoint();
    if (!eye)
        return;
    const WorldPoint& at = eye->EyePosition();
    // The differences are taken in 64 bits because two 32-bit coordinates can lie further apart
    // than 32 bits hold.
    int64_t d[3] = {std::llabs(int64_t(x) - at.x), std::llabs(int64_t(y) - at.y), std::llabs(int64_t(z) - at.z)};
    std::sort(d, d + 3);
    // Estimates the distance without a root: offsets 300, 400 and 0 give 400 + 300 / 4 = 475
    // against a true 500. Size 30 then counts as near (600 > 475) and size 10 as far (1000 > 475).
    const int64_t distance = d[2] + (d[0] + d[1]) / 4;
    if (20 * int64_t(size) > distance)
        nearExplosionCount = static_cast<int16_t>(nearExplosionCount + 1);
    else if (100 * int64_t(size) > distance)
        farExplosionCount = static_cast<int16_t>(farExplosionCount + 1);
}

void CWarningSounds::Update() {
    // The event chain: at most one of the requests whose step ends the
    // chain is served per tick; the rest wait.
    auto chain = [this]() {
        // One explosion is taken per tick. Stop(1) is needed because Play refuses the number
        // already playing; the chain then goes on.
        if (nearExplosionCount > 0) {
            --nearExplosionCount;
            Stop(7), Stop(1), Play(1);
        }
        // A one-shot request is used up even when Play refuses it, as it does here while sound 1
        // holds the channel.
        if (faintedRequest) {
            faintedRequest = 0;
            Play(4);
            return;
        }
        // A level, not a one-shot: it stays set and is applied again each time the chain gets
        // here. Stopping 5 first lets the less urgent 6 follow it.
        if (gunRequest == 0)
            Stop(5), Stop(6);
        else if (gunRequest == 1)
            Stop(6), Play(5);
        else
            Stop(5), Play(6);
        if (farExplosionCount > 0) {
            --farExplosionCount;
            Stop(7), Stop(1), Play(7);
        }
        if (heavyMissileCount > 0) {
            --heavyMissileCount;
            Stop(8), Stop(9), Play(9);
            return;
        }
        if (lightMissileCount > 0) {
            --lightMissileCount;
            Stop(8), Stop(9), Play(8);
            return;
        }
        if (hitRequest) {
            hitRequest = 0;
            Play(10);
            return;
        }
        // The other growl sounds are stopped first, or a rise from 11 to 13 would be refused.
        switch (growlLevel) {
        case 0: Stop(11), Stop(12), Stop(13); break;
        case 1: Stop(12), Stop(13), Play(11); break;
        case 2: Stop(11), Stop(13), Play(12); break;
        case 3: Stop(11), Stop(12), Play(13); break;
        default: break;
        }
        if (halonLevel)
            Play(14);
        else
            Stop(14);
        // Levels 1 to 42 play 15 and 43 upward plays 16.
        if (stallLevel == 0)
            Stop(15), Stop(16);
        else if (stallLevel > 42)
            Stop(15), Play(16);
        else
            Stop(16), Play(15);
        // Each return from here on leaves the later levels (skid, grass, radar lock, electric) as
        // they were for this tick, neither started nor stopped.
        if (bombRequest) {
            bombRequest = 0;
            Play(26);
            return;
        }
        if (decoyRequest) {
            decoyRequest = 0;
            Play(27);
            return;
        }
        if (buttonRequest) {
            buttonRequest = 0;
            Play(28);
            return;
        }
        if (gearRequest) {
            gearRequest = 0;
            Play(19);
            return;
        }
        if (flapsRequest == 1 || flapsRequest == 2) {
            const int16_t n = flapsRequest == 1 ? 18 : 17;
            flapsRequest = 0;
            Stop(18), Stop(17), Play(n);
            return;
        }
        if (apuRequest) {
            apuRequest = 0;
            Play(20);
            return;
        }
        if (exclusiveSound) {
            PlayExclusive(exclusiveSound);
            exclusiveSound = 0;
            return;
        }
        if (wheelsRequest) {
            wheelsRequest = 0;
            Stop(21), Play(21);
            return;
        }
        // Requests 1, 2 and 3 play 23, 22 and 24; another non-zero value only stops the three.
        if (switchRequest) {
            Stop(23), Stop(22), Stop(24);
            if (switchRequest >= 1 && switchRequest <= 3)
                Play(static_cast<int16_t>(switchRequest == 1 ? 23 : switchRequest == 2 ? 22 : 24));
            switchRequest = 0;
            return;
        }
        if (skidLevel == 0)
            Cut(29), Cut(30);
        else if (skidLevel == 1)
            Cut(30), Play(29);
        else
            Cut(29), Play(30);
        if (grassLevel) {
            Play(31);
            return;
        }
        Cut(31);
        if (radarLockLevel == 1) {
            Stop(33), Play(32);
            return;
        }
        if (radarLockLevel) {
            Stop(32), Play(33);
            return;
        }
        Stop(32), Stop(33);
        // 39 is the highest number in the chain, so it sounds only on a free channel 1, and is
        // tried again while the level lasts.
        if (electricLevel)
            Play(39);
        else
            Cut(39);
    };
    // With effects switched off the requests stay pending; the died and injured sounds below are
    // played regardless.
    if (SoundSwitches() & kSoundEffects)
        chain();

    if (diedRequest) {
        diedRequest = 0;
        PlayExclusive(2);
    }
    // If both came in one tick, sound 2 already holds the channel, so 3 is refused and its request
    // is spent.
    if (injuredRequest) {
        injuredRequest = 0;
        PlayExclusive(3);
    }
    if (vehicleRate != 0 && (SoundSwitches() & kSoundEngineNoise)) {
        // An index outside the table is no sound.
        const int16_t s = vehicleSoundIndex >= 0 && vehicleSoundIndex < 9 ? kVehicleSounds[vehicleSoundIndex] : kNoSound;
        // A change from a lower to a higher number would be refused by PlayVehicleSound, so the
        // old sound is stopped first.
        if (channel0Sound != s && channel0Sound != kNoSound)
            StopVehicleSound(channel0Sound);
        PlayVehicleSound(s);
        SetVehicleRate(vehicleRate);
    } else if (channel0Sound != kNoSound) {
        StopVehicleSound(channel0Sound);
    }
}

void RefreshListenedVehicle() {
    const CPlayer* first = FirstPlayer();
    CWorldObject* now = first && first->eyepoint ? first->eyepoint->GetObject() : nullptr;
    if (now == ListenedVehicle)
        return;
    ListenedVehicle = now;
    gWarningSounds.ClearRequests();
}

void RequestSlotWarning(SlotWarning kind, const CWorldObject* vehicle) {
    // The null test matters because ListenedVehicle can be null as well, and the two would compare
    // equal.
    if (!vehicle || vehicle != ListenedVehicle)
        return;
    CWarningSounds& w = WarningSounds();
    switch (kind) {
    case SlotWarning::Died: w.diedRequest = 1; break;
    case SlotWarning::Injured: w.injuredRequest = 1; break;
    case SlotWarning::Fainted: w.faintedRequest = 1; break;
    }
}

} // namespace sim
