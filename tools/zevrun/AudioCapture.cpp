/*
 * Listens in on a run's sound by putting its own functions in place of the sound block's play,
 * stop and cut pointers. Each of them passes the request on to the function it replaced and then
 * logs it. Those pointers carry no context argument, so the functions find the capture through the
 * static current_. OnFrame renders the mixer up to the run's clock after each frame; mix and log
 * grow in memory until Write puts them out.
 */
#include "AudioCapture.h"

#include "formats/Wave.h"
#include "frontend/host/DirectSound.h"
#include "frontend/host/SoundInfo.h"
#include "platform/base/AtomicFile.h"

#include <algorithm>

namespace zevrun {

AudioCapture::AudioCapture(vesk::CDirectSound* audio, vesk::CSoundInfo* sounds) : audio_(audio), sounds_(sounds) {
    if (!audio_ || !sounds_) return;
    zabi::SoundInfo& record = sounds_->Record();
    play_ = record.PlaySound;
    stop_ = record.StopSound;
    cut_ = record.CutSound;
    record.PlaySound = &AudioCapture::OnPlay;
    record.StopSound = &AudioCapture::OnStop;
    record.CutSound = &AudioCapture::OnCut;
    current_ = this;
    // The mixer's count may already stand above zero here; Limited subtracts this value to give
    // the run's own share.
    limitedAtStart_ = audio_->Mixer().samplesLimited();
}

AudioCapture::~AudioCapture() {
    // A later capture may have taken current_ over, so only the one still registered clears it.
    if (current_ != this) return;
    current_ = nullptr;
}

void AudioCapture::OnPlay(int32_t channel, int32_t sound) {
    AudioCapture* self = current_;
    if (!self) return;
    // The program's function runs first, so that Note reads the mixer as the request left it.
    if (self->play_) self->play_(channel, sound);
    self->Note("play", channel, sound);
}

void AudioCapture::OnStop(int32_t channel) {
    AudioCapture* self = current_;
    if (!self) return;
    if (self->stop_) self->stop_(channel);
    self->Note("stop", channel, -1);
}

void AudioCapture::OnCut(int32_t channel) {
    AudioCapture* self = current_;
    if (!self) return;
    if (self->cut_) self->cut_(channel);
    self->Note("cut", channel, -1);
}

int AudioCapture::HeldSound(int32_t channel) const {
    if (channel < 0 || channel >= plat::Mixer::kChannels) return -1;
    const plat::SoundRef held = audio_->Mixer().Sound(channel);
    if (!held) return -1;
    // The mixer knows only buffers, so the sound is found by comparing them; where two events
    // share a buffer, the lower number is given.
    for (int n = 0; n < vesk::kSoundEventCount; ++n)
        if (const vesk::CSound* s = sounds_->Sound(n); s && s->buffer == held) return n;
    return -1;
}

void AudioCapture::Note(const char* what, int32_t channel, int32_t sound) {
    // frame_ is the last presented frame, so with frame_ 4 a request is noted for frame 5.
    std::string line = "request " + std::to_string(frame_ + 1) + " " + what + " " + std::to_string(channel);
    if (sound >= 0) {
        const bool fresh = channel >= 0 && channel < plat::Mixer::kChannels && audio_->Mixer().IsPlaying(channel) &&
                           audio_->Mixer().Position(channel) == 0;
        line += " " + std::to_string(sound) + " " + std::to_string(HeldSound(channel)) + " " + (fresh ? "1" : "0");
    }
    log_ += line + "\n";
}

void AudioCapture::OnFrame(uint32_t frame, uint32_t nowMs, uint32_t periodMs) {
    frame_ = frame;
    if (!audio_) return;
    plat::Mixer& mixer = audio_->Mixer();
    const uint32_t rate = mixer.outputRate();
    // The first frame's time is one frame period before its present.
    if (!started_) {
        started_ = true;
        startMs_ = nowMs - periodMs;
    }
    // Counted from the start and not added up frame by frame, so that rounding does not build up:
    // at 44100 Hz, 16 ms gives 705 and 32 ms gives 1411, not 1410.
    const uint64_t due = uint64_t(nowMs - startMs_) * rate / 1000;
    const uint64_t from = rendered_;
    int32_t levels[plat::Mixer::kChannels] = {};
    if (due > rendered_) {
        const size_t n = size_t(due - rendered_);
        // The new part is filled with zeros, and rendered_ advances even when nothing is mixed, so
        // a pause keeps its length in the file.
        mix_.resize(size_t(2 * due), 0);
        // A closed device (the run paused) is silent.
        if (audio_->IsOpen()) mixer.Mix(mix_.data() + 2 * rendered_, n, levels);
        rendered_ = due;
    }
    log_ += "frame " + std::to_string(frame) + " " + std::to_string(from) + " " + std::to_string(rendered_) + " " +
            std::to_string(mixer.IsPlaying(0) ? mixer.GetFrequency(0) : 0) + " " + std::to_string(levels[0]) + " " +
            std::to_string(levels[1]) + " " + std::to_string(levels[2]) + "\n";
}

uint64_t AudioCapture::FullScale() const {
    return uint64_t(std::count_if(mix_.begin(), mix_.end(), [](int16_t v) { return v == 32767 || v == -32768; }));
}

int32_t AudioCapture::Peak() const {
    int32_t peak = 0;
    // Widened before the sign change, as -32768 has no positive int16_t: the peak can be 32768.
    for (int16_t v : mix_) peak = std::max(peak, v < 0 ? -int32_t(v) : int32_t(v));
    return peak;
}

uint64_t AudioCapture::Limited() const { return audio_ ? audio_->Mixer().samplesLimited() - limitedAtStart_ : 0; }

bool AudioCapture::Write(const std::string& path, std::string* error) const {
    const uint32_t rate = audio_ ? audio_->Mixer().outputRate() : 44100;
    std::vector<uint8_t> bytes;
    bytes.reserve(2 * mix_.size());
    for (int16_t v : mix_) {
        // Low byte first, as WAVE samples are stored: -2 is 0xFFFE and gives FE, then FF.
        bytes.push_back(uint8_t(uint16_t(v)));
        bytes.push_back(uint8_t(uint16_t(v) >> 8));
    }
    const std::vector<uint8_t> wave = formats::WriteWave(formats::PcmFormat(rate, 2, 16), bytes);
    if (!plat::WriteFileAtomically(path, wave, error)) return false;
    return plat::WriteFileAtomically(path + ".log", {reinterpret_cast<const uint8_t*>(log_.data()), log_.size()},
                                     error);
}

} // namespace zevrun
