/*
 * Drives one simulation run for the harness: feeds it scripted or random input, counts kills and
 * records what the run leaves. After each presented frame OnFramePresented serves the audio
 * capture, writes a checksum if asked, tests the limits and last lets SyntheticInput::Next push
 * events through PushToDesktop. That function picks the way in by the desktop's back end: SDL's
 * queue for a window, the headless back end's own Push otherwise, while stick events go to the
 * virtual joystick in both cases. OnEnding takes the last checksum, the screenshot and a final
 * marker report.
 */
#include "HarnessRun.h"

#include "AudioCapture.h"
#include "FrameChecksum.h"
#include "Screenshot.h"
#include "frontend/host/HostDevices.h"
#include "frontend/host/MapInfo.h"
#include "frontend/host/SimInfo.h"
#include "frontend/host/WindowsInfo.h"
#include "platform/base/Clock.h"
#include "platform/windows/Desktop.h"
#include "platform/input/KeyMap.h"
#include "platform/windows/Headless.h"
#include "platform/windows/SdlBackend.h"
#include "platform/windows/VirtualKeys.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zevrun {

namespace {

// Keys the synthetic player presses: letters, digits, the arrows and the
// space bar (never Esc, Pause or the chat key, which would leave the flight).
uint32_t KeyOf(uint32_t n) {
    // Any number maps to one of 41 keys: 0-25 letters, 26-35 digits, 36-39 arrows, 40 space. So 77
    // becomes 36, the left arrow. The arrows rely on their four virtual key codes being
    // consecutive from VK_LEFT.
    n %= 26 + 10 + 4 + 1;
    if (n < 26) return 'A' + n;
    if (n < 36) return '0' + (n - 26);
    if (n < 40) return plat::VK_LEFT + (n - 36);
    return plat::VK_SPACE;
}

// The virtual flight stick of a script (four axes: x, y, the throttle
// lever, the pedals), attached before the run so that the program finds it
// as its first joystick through SDL.
struct VirtualStick {
    SDL_Joystick* stick = nullptr;
    int index = -1;
    bool Attach() {
        // Once the stick is open further calls do nothing, so LoadScript can call this for each
        // stick line.
        if (stick) return true;
        // Without this hint SDL drops joystick events while no window of the program has the
        // focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
        // Four axes, four buttons and no hats.
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 4, 0);
        if (index >= 0) stick = SDL_JoystickOpen(index);
        return stick != nullptr;
    }
    ~VirtualStick() {
        // Closed before it is detached, and the subsystem is left last: the reverse of Attach.
        if (stick) SDL_JoystickClose(stick);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        if (stick || index >= 0) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
};
VirtualStick gStick;

int16_t Axis(int32_t v) {
    // Clamped first, as a bare cast would wrap 32768 to -32768.
    return int16_t(std::clamp<int32_t>(v, -32768, 32767));
}

// The SDL scan code whose key the program reads as the virtual key, found
// through the program's own key table (Num Lock on, as the script's keypad
// keys are the number pad's); SDL_SCANCODE_UNKNOWN when none.
SDL_Scancode ScancodeFor(uint32_t vk) {
    // The first pass asks the current keyboard layout, so the event fits what a real key would
    // send there. The second tries the keycode made from the scan code itself, for keys the layout
    // gives no match for. Both start at 1, since 0 is SDL_SCANCODE_UNKNOWN.
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc) {
        const SDL_Keycode key = SDL_GetKeyFromScancode(SDL_Scancode(sc));
        if (key != SDLK_UNKNOWN && plat::VirtualKeyFromSdl(key, sc, true) == vk) return SDL_Scancode(sc);
    }
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc)
        if (plat::VirtualKeyFromSdl(SDL_SCANCODE_TO_KEYCODE(sc), sc, true) == vk) return SDL_Scancode(sc);
    return SDL_SCANCODE_UNKNOWN;
}

// In a window: the event goes into SDL's queue, as the keyboard and the
// mouse would put it, and the program reads it through the SDL back end.
void PushToSdl(const SyntheticInput::Event& e) {
    SDL_Event ev{};
    switch (e.kind) {
    case SyntheticInput::Event::KeyDown:
    case SyntheticInput::Event::KeyUp: {
        const SDL_Scancode sc = ScancodeFor(e.key);
        // A virtual key that no scan code leads to is dropped without a message.
        if (sc == SDL_SCANCODE_UNKNOWN) return;
        ev.type = e.kind == SyntheticInput::Event::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.state = e.kind == SyntheticInput::Event::KeyDown ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.scancode = sc;
        ev.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        if (ev.key.keysym.sym == SDLK_UNKNOWN) ev.key.keysym.sym = SDL_SCANCODE_TO_KEYCODE(sc);
        // The keypad's digits are the number pad's while Num Lock is on.
        if (e.key >= plat::VK_NUMPAD0 && e.key <= plat::VK_NUMPAD0 + 9) SDL_SetModState(SDL_Keymod(SDL_GetModState() | KMOD_NUM));
        // Read after Num Lock has been set above, so that a keypad event carries it.
        ev.key.keysym.mod = uint16_t(SDL_GetModState());
        break;
    }
    case SyntheticInput::Event::Move:
        ev.type = SDL_MOUSEMOTION;
        ev.motion.x = e.x;
        ev.motion.y = e.y;
        break;
    case SyntheticInput::Event::ButtonDown:
    case SyntheticInput::Event::ButtonUp:
        ev.type = e.kind == SyntheticInput::Event::ButtonDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.button = uint8_t(e.button ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT);
        ev.button.state = e.kind == SyntheticInput::Event::ButtonDown ? SDL_PRESSED : SDL_RELEASED;
        ev.button.x = e.x;
        ev.button.y = e.y;
        break;
    case SyntheticInput::Event::Stick: return;
    }
    SDL_PushEvent(&ev);
}

void PushToDesktop(const SyntheticInput::Event& e) {
    // Handled before the desktop is looked at, because the joystick belongs to SDL and not to a
    // back end. The values stay on the axes until the next stick event changes them.
    if (e.kind == SyntheticInput::Event::Stick) {
        if (!gStick.stick) return;
        SDL_JoystickSetVirtualAxis(gStick.stick, 0, Axis(e.x));
        SDL_JoystickSetVirtualAxis(gStick.stick, 1, Axis(e.y));
        SDL_JoystickSetVirtualAxis(gStick.stick, 2, Axis(e.lever));
        SDL_JoystickSetVirtualAxis(gStick.stick, 3, Axis(e.pedals));
        return;
    }
    if (!plat::Desktop::Exists()) return;
    // The back end's type tells a windowed run from a headless one; with a back end of neither
    // type the event is dropped.
    if (dynamic_cast<plat::SdlBackend*>(&plat::Desktop::Get().backend())) {
        PushToSdl(e);
        return;
    }
    auto* backend = dynamic_cast<plat::HeadlessBackend*>(&plat::Desktop::Get().backend());
    if (!backend) return;
    plat::InputEvent ev;
    switch (e.kind) {
    case SyntheticInput::Event::KeyDown: ev.type = plat::InputEvent::Type::KeyDown; break;
    case SyntheticInput::Event::KeyUp: ev.type = plat::InputEvent::Type::KeyUp; break;
    case SyntheticInput::Event::Move: ev.type = plat::InputEvent::Type::MouseMove; break;
    case SyntheticInput::Event::ButtonDown: ev.type = plat::InputEvent::Type::ButtonDown; break;
    case SyntheticInput::Event::ButtonUp: ev.type = plat::InputEvent::Type::ButtonUp; break;
    case SyntheticInput::Event::Stick: return;
    }
    ev.key = e.key;
    ev.pt = {e.x, e.y};
    ev.button = e.button;
    backend->Push(ev);
}

} // namespace

// A 32-bit xorshift generator: the same starting state gives the same input run after run. The
// state must not start at zero, because shifts and exclusive-ors of zero stay zero and every draw
// would be 0.
uint32_t SyntheticInput::Draw() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

// Reads one event a line, as frame, action and arguments, such as "12 down A", "12 move 100 50" or
// "12 stick 0 -32768 0 0". Text after # is cut off and blank lines are skipped. Frame numbers
// start at 1 and may repeat but not fall, because Next walks the list forward only. The first bad
// line ends the reading with its number in *error.
bool SyntheticInput::LoadScript(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string frame, action, key;
        if (!(words >> frame)) continue;
        std::string rest;
        uint32_t code = 0;
        if (action.clear(), words >> action && action == "stick") {
            long v[4] = {0, 0, 0, 0};
            char* end = nullptr;
            const unsigned long at = std::strtoul(frame.c_str(), &end, 10);
            // Reading one more word must fail, which refuses trailing text, and *end must be the
            // terminator, which refuses a frame such as "12x".
            bool ok = bool(words >> v[0] >> v[1] >> v[2] >> v[3]) && !(words >> rest) && end && !*end && at > 0 &&
                      (script_.empty() || at >= script_.back().frame);
            // This is the range of an SDL axis, so Axis leaves scripted values unchanged.
            for (long a : v) ok = ok && a >= -32768 && a <= 32767;
            if (!ok) {
                *error = path + ":" + std::to_string(number) + ": cannot read \"" + line + "\"";
                return false;
            }
            // Attached while the script is read, so a script without a stick line adds no
            // joystick.
            if (!gStick.Attach()) {
                *error = std::string("no SDL virtual joystick: ") + SDL_GetError();
                return false;
            }
            Event stick{Event::Stick, 0, int32_t(v[0]), int32_t(v[1]), 0};
            stick.lever = int32_t(v[2]);
            stick.pedals = int32_t(v[3]);
            script_.push_back({uint32_t(at), stick});
            continue;
        }
        if (action == "move") {
            long x = -1, y = -1;
            char* end = nullptr;
            const unsigned long at = std::strtoul(frame.c_str(), &end, 10);
            // Positions count from 0, so with a width_ of 640 the last column accepted is 639.
            if (!(words >> x >> y) || (words >> rest) || !end || *end || at == 0 || x < 0 || y < 0 ||
                x >= width_ || y >= height_ || (!script_.empty() && at < script_.back().frame)) {
                *error = path + ":" + std::to_string(number) + ": cannot read \"" + line + "\"";
                return false;
            }
            script_.push_back({uint32_t(at), {Event::Move, 0, int32_t(x), int32_t(y), 0}});
            continue;
        }
        bool ok = bool(words >> key) && !(words >> rest) && (action == "down" || action == "up");
        if (ok) {
            // Capital letters and digits have their ASCII codes as virtual keys. "kp7" gives
            // VK_NUMPAD0 + 7 and "0x1B" gives 27. A name that fits no branch, a small letter for
            // one, leaves code at 0 and is refused by the range test below.
            if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9')))
                code = uint32_t(key[0]);
            else if (key == "=")
                code = plat::VK_OEM_PLUS;
            else if (key == "-")
                code = plat::VK_OEM_MINUS;
            else if (key.size() == 3 && key.compare(0, 2, "kp") == 0 && key[2] >= '0' && key[2] <= '9')
                code = plat::VK_NUMPAD0 + uint32_t(key[2] - '0');
            else if (key.size() > 2 && key.compare(0, 2, "0x") == 0)
                code = uint32_t(std::strtoul(key.c_str() + 2, nullptr, 16));
            ok = code > 0 && code < 256;
        }
        char* end = nullptr;
        const unsigned long at = std::strtoul(frame.c_str(), &end, 10);
        ok = ok && end && *end == 0 && at > 0 && (script_.empty() || at >= script_.back().frame);
        if (!ok) {
            *error = path + ":" + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
        script_.push_back({uint32_t(at), {action == "down" ? Event::KeyDown : Event::KeyUp, code, 0, 0, 0}});
    }
    // Set only after the whole file has been read. From then on Next makes no random input, even
    // if the script holds no events.
    scripted_ = true;
    return true;
}

void SyntheticInput::Next(const std::function<void(const Event&)>& push) {
    if (scripted_) {
        // Raised before the comparison, so the first call is frame 1. As the call comes after the
        // frame was presented, an event for frame 5 can show its effect in frame 6 at the
        // earliest.
        ++frame_;
        // Events of one frame go out together, in file order.
        while (nextEvent_ < script_.size() && script_[nextEvent_].frame <= frame_)
            push(script_[nextEvent_++].event);
        return;
    }
    // One draw decides the whole step through separate bits. A held key is released when the low
    // two bits are 0 (one call in four); with none held, one is pressed when the low three bits
    // are 1 (one in eight). At most one key is down at a time.
    const uint32_t r = Draw();
    if (heldKey_ && (r & 3) == 0) {
        push({Event::KeyUp, heldKey_, 0, 0, 0});
        heldKey_ = 0;
    } else if (!heldKey_ && (r & 7) == 1) {
        heldKey_ = KeyOf(Draw());
        push({Event::KeyDown, heldKey_, 0, 0, 0});
    }
    // The position is drawn even when no mouse event uses it; leaving a draw out would change all
    // the later input of the same starting state.
    const int32_t x = int32_t(Draw() % uint32_t(width_)), y = int32_t(Draw() % uint32_t(height_));
    // Bit 4 moves the mouse in half of the calls. Bits 8-11 are all zero in one call of sixteen,
    // which turns the button's state over, and bit 12 gives the button number.
    if ((r >> 4) & 1) push({Event::Move, 0, x, y, 0});
    if (((r >> 8) & 15) == 0) {
        push({buttonDown_ ? Event::ButtonUp : Event::ButtonDown, 0, x, y, int((r >> 12) & 1)});
        buttonDown_ = !buttonDown_;
    }
}

HarnessRun::HarnessRun(vesk::CMission* mission, bool network, RunLimits limits, std::FILE* checksums,
                       SyntheticInput* input, std::string engineLibrary, const vesk::CLoadOut* loadOut)
    : CSimulation(mission, loadOut, network, network, std::move(engineLibrary)), limits_(limits),
      checksums_(checksums), input_(input) {}

void HarnessRun::CountKills() {
    kills_ = 0;
    vesk::CWindowsInfo* blocks = Blocks();
    if (!blocks) return;
    zabi::SimInfo& record = blocks->Sim().Record();
    // With the function already in place a second call only resets the count. Saving it again
    // would make programScore_ point at OnScore, which would then call itself without end.
    if (record.OnScore == &HarnessRun::OnScore) return;
    programScore_ = record.OnScore;
    record.OnScore = &HarnessRun::OnScore;
}

void HarnessRun::OnScore(uint32_t slot, int32_t points, int32_t objectClass) {
    // Only scores of at least one point count as kills; zero and negative scores are just passed
    // on to the program's function.
    if (points >= 1) ++kills_;
    if (programScore_) programScore_(slot, points, objectClass);
}

uint32_t HarnessRun::ViewObject(uint32_t object) {
    vesk::CWindowsInfo* blocks = Blocks();
    if (!blocks) return 0;
    vesk::CSimInfo& sim = blocks->Sim();
    // Object 0 asks for the default: the own vehicle, or the first marker when there is no
    // vehicle.
    if (!object) return sim.vehicleId ? sim.vehicleId : sim.markerIds[0];
    const zabi::SimInfo& record = sim.Record();
    // Without the engine's function or a first player nothing can be asked, and the answer is 0,
    // as for an unknown object.
    if (!object || !record.SimViewObject || !sim.players[0]) return 0;
    // The engine answers 0 in the low half for an object it knows.
    if ((record.SimViewObject(sim.players[0], object) & 0xFFFF) != 0) return 0;
    return object;
}

void HarnessRun::OnFramePresented() {
    if (keepFrameTimes_) {
        const auto now = std::chrono::steady_clock::now();
        // The first frame has no predecessor, which the default time point marks, so 100 frames
        // give 99 times.
        if (lastPresent_ != std::chrono::steady_clock::time_point{})
            frameTimes_.push_back(std::chrono::duration<double, std::milli>(now - lastPresent_).count());
        lastPresent_ = now;
    }
    // Raised before the audio capture is called, as its log counts frames from 1; the frame limit
    // below uses the same count.
    ++presented_;
    if (audio_) audio_->OnFrame(presented_, plat::CurrentClock().Milliseconds(), FramePeriod());
    // Summing every frame's pixels costs about as much as presenting it: only
    // when every frame's checksum is asked for (the last one is taken at the end).
    if (checksums_) {
        lastChecksum_ = FrameChecksum(vesk::Devices().screen);
        std::fprintf(checksums_, "%u %08x\n", FrameCounter(), lastChecksum_);
    }
    // The last result read stays in result_ when there is no current map.
    if (const vesk::CMapInfo* map = vesk::CMapInfo::Current()) result_ = map->Result();
    // A limit of 0 means none; with 300 the run is ended once the 300th frame has been presented.
    if (limits_.frames && presented_ >= limits_.frames) SetRunState(vesk::kRunEnded);
    if (limits_.untilResult && result_ != vesk::kResultUndecided) SetRunState(vesk::kRunEnded);
    if (input_) input_->Next(PushToDesktop);
}

void HarnessRun::OnEnding() {
    // Taken first, so that the checksum, the screenshot and the report below do not count in the
    // run's time.
    endingTime_ = std::chrono::steady_clock::now();
    // The display output still holds and shows the last frame.
    if (presented_ > 0) {
        lastChecksum_ = FrameChecksum(vesk::Devices().screen);
        if (!screenshot_.empty()) screenshotSaved_ = SaveScreenshot(vesk::Devices().screen, screenshot_);
    }
    // The markers as they stand now: a report with the run frozen, so that
    // no tick is added to the run.
    if (vesk::CWindowsInfo* blocks = Blocks()) {
        zabi::SimInfo& record = blocks->Sim().Record();
        // The run word is kept and put back, as the freeze is meant for this one report only.
        const int16_t run = record.runWord;
        record.runWord = zabi::kRunFrozen;
        Engine().CallProcessEvent(1, 0, nullptr, 0);
        record.runWord = run;
    }
    if (const vesk::CMapInfo* map = vesk::CMapInfo::Current()) {
        // Read after the report above, so that result and markers include what it brought.
        result_ = map->Result();
        if (const vesk::CChitDope* player = map->PlayerMarker()) {
            playerReported_ = true;
            playerObject_ = player->objectId;
            playerHeight_ = player->record.placement.y;
            playerHeading_ = player->record.heading;
            playerKnots_ = player->record.speedKnots;
            playerX_ = player->record.placement.x;
            playerZ_ = -player->record.placement.z;  // the marker's z is negated
        }
        markers_.clear();
        // The values are copied out, so that markers_ does not depend on the map's own marker
        // objects.
        for (const auto& [key, m] : map->Markers())
            markers_.push_back({m->objectId, m->label, m->record.side, m->record.placement.x, m->record.placement.y,
                                -m->record.placement.z, m->record.heading, m->record.speedKnots});
    }
}

} // namespace zevrun
