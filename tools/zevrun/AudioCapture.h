// What a headless run sounds like: after each presented frame the program's
// mixer renders that frame's time (by the run's clock) from the headless
// audio device, and the engine's sound requests are noted as they come.  At
// the end the mix is written as a WAVE file (16-bit stereo at the mixer's
// rate) and beside it, in <file>.log, one line a request and one a frame:
//
//   request F play C N K R   frame F asked channel C for sound N; the
//                            channel then holds sound K (-1: none) and
//                            R is 1 when it restarted it (position 0)
//   request F stop C         (and "cut C")
//   frame F A B L0 L1 L2     the frame's samples [A, B) of the file (stereo
//                            frames), channel 0's playing rate, and what
//                            channels 0, 1 and 2 each put into the mix (the
//                            largest absolute sample; 0: silent)
//
// Frames count from 1, the first presented; a request made while frame F is
// being made is noted with F.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vesk {
class CDirectSound;
class CSoundInfo;
} // namespace vesk

namespace zevrun {

class AudioCapture {
public:
    // The audio device and the run's sound block; null when either is
    // missing (the capture then stays silent).  Made once the run started;
    // the run's end frees the block, so the capture does not put the block's
    // functions back (after it, a sound asked for is dropped).
    AudioCapture(vesk::CDirectSound* audio, vesk::CSoundInfo* sounds);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Renders the time since the last frame; `frame` is the frame just shown
    // and `periodMs` the run's frame period (the first frame's time is one
    // period long).
    void OnFrame(uint32_t frame, uint32_t nowMs, uint32_t periodMs);
    // Writes the WAVE file and its log; false with the reason in *error.
    bool Write(const std::string& path, std::string* error) const;

    // Samples of the mix at full scale (32767 or -32768), the largest
    // absolute sample, and the samples the mixer's limiter bent.
    uint64_t FullScale() const;
    int32_t Peak() const;
    uint64_t Limited() const;

private:
    static void OnPlay(int32_t channel, int32_t sound);
    static void OnStop(int32_t channel);
    static void OnCut(int32_t channel);
    void Note(const char* what, int32_t channel, int32_t sound);
    int HeldSound(int32_t channel) const;

    static inline AudioCapture* current_ = nullptr;
    vesk::CDirectSound* audio_;
    vesk::CSoundInfo* sounds_;
    void (*play_)(int32_t, int32_t) = nullptr;
    void (*stop_)(int32_t) = nullptr;
    void (*cut_)(int32_t) = nullptr;
    uint32_t frame_ = 0;
    bool started_ = false;
    uint32_t startMs_ = 0;
    uint64_t rendered_ = 0;  // stereo frames
    uint64_t limitedAtStart_ = 0;
    std::vector<int16_t> mix_;
    std::string log_;
};

} // namespace zevrun
