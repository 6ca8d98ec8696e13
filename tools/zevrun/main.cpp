// zevrun: the run harness.  Drives one mission through the program's own
// engine session (the real CSimulation, its mission window, the full-screen
// display output and the input objects) and reports how it ended.
//
//   zevrun [options]
//     --mission N          the engine's mission number (default 18)
//     --pair P             data-base pair: training, main or net (default:
//                          training for missions 18 and up, else main), looked
//                          for in the program's Missions folder, then beside it
//     --models F --terrain F   the data bases given directly
//     --engine F           the engine library (default zevsim.so beside zevrun)
//     --window             in an SDL window (default: headless, on a virtual
//                          clock, so a run takes no real time)
//     --frames N           end after N presented frames (default 600; during
//                          playback only when given)
//     --until-result       end once the mission result is decided
//     --record F           record the run's input into F; the mission and
//                          pair go into F.mission beside it (the recording
//                          itself has no field for them)
//     --play F             play the recording F back, as the mission and pair
//                          that F.mission names unless --mission (or --pair)
//                          is given; without --mission and F.mission the
//                          playback is refused
//     --input SEED         synthetic key and mouse input
//     --script F           the key presses of the script F, frame
//                          by frame ("FRAME down|up KEY" and "FRAME move X
//                          Y" lines; see
//                          SyntheticInput::LoadScript)
//     --device N           the Device preference: 1 mouse, 2 keyboard, 3 joystick
//     --loadout L          load the player's aircraft at the start as the
//                          program does from its load-out screen: "default"
//                          (the screen's default load-out), the store types
//                          of stations 1 to 11 and the fuel in pounds as a
//                          list ("0,0,0,10,0,0,0,10,0,0,0,2000"), or a
//                          ".lod" file;
//                          a recording notes it in F.mission (playback loads
//                          the noted one unless --loadout is given)
//     --video-mode N       the Video Mode preference (1: 640 by 480)
//     --graphics           the Graphics preferences at the program's defaults
//                          (stars, clouds, haze, high complexity, snap view
//                          and visible ordnance on); without it every option
//                          bit is 0, as the recorded flights were flown; a
//                          recording does not note it (give it again to play
//                          the run back as it was drawn)
//     --checksums F        write "frame checksum" for every presented frame
//     --timing             frames as fast as they come, on the real clock;
//                          reports the time per frame
//     --frame-times F      with --timing: write "frame ms" for every timed
//                          frame into F (frame numbers as ms-worst-frame's)
//     --no-render          the engine ticks each frame but draws nothing and
//                          nothing is shown (with --timing: the cost of the
//                          world without the picture; the engine puts the
//                          player's aircraft on the autopilot after half a
//                          second of undrawn ticks above 85 knots, so the
//                          flight differs from a drawn run)
//     --markers            reports every map marker at the end (below)
//     --view ID            a tracking camera follows the object (default: none,
//                          the player looks through the aircraft's own views
//                          from the cockpit)
//     --screenshot F       save the last shown picture as a PNG file: in a
//                          window the window's pixels read back from the
//                          renderer, headless the presented frame
//     --sound              with the engine's sounds and its engine noise (the
//                          two sound switches on), the default sound files
//                          installed in the registry where it has none; in a
//                          window through SDL's audio, headless into the
//                          headless audio device
//     --audio-out F        headless, with --sound: the mix of every frame's
//                          time written to F as a WAVE file (16-bit stereo)
//                          and the engine's sound requests and each
//                          channel's level per frame to F.log (see
//                          AudioCapture.h); reports "audio-peak P",
//                          "audio-full-scale N" (samples at full scale) and
//                          "audio-limited L" (samples the limiter bent)
//
// The options are the same headless and in a window (--script and --input
// push their events into the window's input there).
//
// Output (stdout): "frames N", "result success|failure|undecided",
// "checksum XXXXXXXX" (the last frame: its pixels and palette), "view ID"
// (the object viewed: the one given, else the player's aircraft, at the start
// or, made later, as the map last showed it; 0 when none),
// "kills K" (the enemies the engine scored as destroyed), "altitude-ft A",
// "heading-deg H", "speed-knots S", "position-x X" and "position-z Z" (the player's aircraft as
// the map last showed it, when it is there; x east, z north in world units; the
// heading in compass degrees, 0 north and 90 east, as the cockpit shows it), and with --timing "ms-per-frame X", "frames-per-second Y", and
// the median and the longest time from one presented frame to the next,
// "ms-median M", "ms-worst W" and "ms-worst-frame F" (the presented frame,
// counted from 1, that ended the longest time).  Messages the run shows go to stderr as
// "message: <text>".  Exit status 0 when the run started (and the
// screenshot was saved), 1 when it could not start or the screenshot could
// not be saved, 2 for a bad command line.
#include "AudioCapture.h"
#include "HarnessRun.h"
#include "MissionNote.h"
#include "Screenshot.h"

#include "frontend/host/AppDevices.h"
#include "frontend/host/Audio.h"
#include "frontend/host/CursorControl.h"
#include "frontend/host/GamePrefs.h"
#include "frontend/host/HostDevices.h"
#include "frontend/host/Mission.h"
#include "frontend/host/Network.h"
#include "frontend/host/Screen.h"
#include "frontend/host/DirectSound.h"
#include "frontend/host/SoundScheme.h"
#include "frontend/host/WindowsInfo.h"
#include "frontend/shell/MissionsDlg.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Clock.h"
#include "platform/base/ProgramPath.h"
#include "platform/windows/Application.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/Headless.h"
#include "platform/windows/SdlBackend.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options {
    uint32_t mission = 18;
    bool missionGiven = false;
    std::string pair;
    std::string models, terrain;
    std::string engine = vesk::kSimLibraryName;
    bool window = false;
    long frames = -1;
    bool untilResult = false;
    std::string record, play;
    long inputSeed = -1;
    int device = 1;
    int videoMode = 1;
    bool graphics = false;
    std::string checksums;
    bool timing = false;
    std::string frameTimes;
    bool render = true;
    bool markers = false;
    long view = 0;
    std::string screenshot;
    std::string script;
    bool sound = false;
    std::string audioOut;
    std::string loadoutName;                  // as given
    std::unique_ptr<vesk::CLoadOut> loadout;  // none: the aircraft as the world makes it
};

int Usage(const char* why) {
    std::fprintf(stderr, "zevrun: %s\nsee the head of tools/zevrun/main.cpp for the options\n", why);
    return 2;
}

bool Number(const char* text, long* out) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (!end || *end || end == text) return false;
    *out = n;
    return true;
}

// Messages of the run go to stderr; a question is answered with its first
// button (Yes for the pause window's question, which ends the mission).
class HarnessApp : public plat::Application {
public:
    int DoMessageBox(std::string_view text, uint32_t type, uint32_t helpId) override {
        std::fprintf(stderr, "message: %.*s\n", int(text.size()), text.data());
        std::fflush(stderr);
        return plat::Application::DoMessageBox("", type, helpId);
    }
};

// The note of a harness recording, kept beside it (MissionNote.h).  It is
// written when the run has ended, after the recording: a run killed before
// leaves the old pair, and a note that does not match its recording (a run
// killed between the two, or a recording replaced by hand) is refused at
// playback.
std::string MissionNotePath(const std::string& recording) { return recording + ".mission"; }

bool WriteMissionNote(const std::string& recording, const Options& o) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (plat::ReadWholeFile(recording, bytes, &error) != plat::ReadResult::Ok) {
        std::fprintf(stderr, "zevrun: %s\n", error.c_str());
        return false;
    }
    zevrun::MissionNote note;
    note.hasMission = true;
    note.mission = o.mission;
    note.pair = o.pair;
    if (o.loadout) note.loadout = *o.loadout;
    note.recording = zevrun::RecordingIdentity(bytes);
    const std::string text = zevrun::FormatMissionNote(note);
    if (plat::WriteFileAtomically(MissionNotePath(recording), {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                  &error))
        return true;
    std::fprintf(stderr, "zevrun: %s\n", error.c_str());
    return false;
}

// Reads the note of a recording into the options.  Empty when it was read
// (or there is none: *found false); otherwise what is wrong with it.
std::string ReadMissionNote(const std::string& recording, Options* o, bool* found) {
    const std::string name = MissionNotePath(recording);
    std::vector<uint8_t> bytes;
    std::string error;
    *found = false;
    const plat::ReadResult read = plat::ReadWholeFile(name, bytes, &error);
    if (read == plat::ReadResult::NotFound) return "";
    *found = true;
    if (read != plat::ReadResult::Ok) return error;
    zevrun::MissionNote note;
    const std::string fault =
        zevrun::ParseMissionNote({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, name, &note);
    if (!fault.empty()) return fault;
    if (!note.recording.empty()) {
        if (plat::ReadWholeFile(recording, bytes, &error) != plat::ReadResult::Ok) return error;
        if (zevrun::RecordingIdentity(bytes) != note.recording)
            return name + " belongs to another recording than " + recording +
                   " (one of the two was replaced without the other)";
    }
    if (!o->missionGiven) {
        o->mission = note.mission;
        if (o->pair.empty()) o->pair = note.pair;
    }
    if (!o->loadout && note.loadout) o->loadout = std::make_unique<vesk::CLoadOut>(*note.loadout);
    return "";
}

// A binary angle of the engine (0 along +z, growing toward -x) as a compass
// reads it: +z is north and +x east, so the compass turns the other way.
int CompassDegrees(uint16_t heading) { return int(uint16_t(-heading)) * 360 / 65536; }

const char* ResultName(int32_t result) {
    return result > 0 ? "success" : result < 0 ? "failure" : "undecided";
}

} // namespace

int main(int argc, char** argv) {
    plat::SetProgramName("zevrun");
    // A file-size limit makes a write fail (and the save report it) instead
    // of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](long* n) {
            if (i + 1 >= argc) return false;
            return n ? Number(argv[++i], n) : (++i, true);
        };
        long n = 0;
        if (a == "--mission" && value(&n) && n >= 0) o.mission = uint32_t(n), o.missionGiven = true;
        else if (a == "--pair" && value(nullptr)) o.pair = argv[i];
        else if (a == "--models" && value(nullptr)) o.models = argv[i];
        else if (a == "--terrain" && value(nullptr)) o.terrain = argv[i];
        else if (a == "--engine" && value(nullptr)) o.engine = argv[i];
        else if (a == "--window") o.window = true;
        else if (a == "--frames" && value(&n) && n >= 0) o.frames = n;
        else if (a == "--until-result") o.untilResult = true;
        else if (a == "--record" && value(nullptr)) o.record = argv[i];
        else if (a == "--play" && value(nullptr)) o.play = argv[i];
        else if (a == "--input" && value(&n) && n >= 0) o.inputSeed = n;
        else if (a == "--script" && value(nullptr)) o.script = argv[i];
        else if (a == "--device" && value(&n) && n >= 1 && n <= 4) o.device = int(n);
        else if (a == "--video-mode" && value(&n)) o.videoMode = int(n);
        else if (a == "--graphics") o.graphics = true;
        else if (a == "--loadout" && value(nullptr)) o.loadoutName = argv[i];
        else if (a == "--checksums" && value(nullptr)) o.checksums = argv[i];
        else if (a == "--timing") o.timing = true;
        else if (a == "--frame-times" && value(nullptr)) o.frameTimes = argv[i];
        else if (a == "--no-render") o.render = false;
        else if (a == "--markers") o.markers = true;
        else if (a == "--view" && value(&n) && n > 0 && n <= 0xFFFFFFFFL) o.view = n;
        else if (a == "--screenshot" && value(nullptr)) o.screenshot = argv[i];
        else if (a == "--sound") o.sound = true;
        else if (a == "--audio-out" && value(nullptr)) o.audioOut = argv[i], o.sound = true;
        else return Usage(("cannot read " + a).c_str());
    }
    if (!o.record.empty() && !o.play.empty()) return Usage("--record and --play exclude each other");
    if (!o.audioOut.empty() && o.window)
        return Usage("--audio-out is headless (in a window the sound goes to SDL's audio)");
    if (!o.loadoutName.empty()) {
        o.loadout = std::make_unique<vesk::CLoadOut>();
        if (o.loadoutName.find(',') != std::string::npos) {
            std::string list = o.loadoutName;
            std::replace(list.begin(), list.end(), ',', ' ');
            if (!zevrun::ParseLoadOut(list.c_str(), o.loadout.get())) return Usage(("cannot read --loadout " + o.loadoutName).c_str());
        } else if (o.loadoutName != "default") {
            try {
                o.loadout->Load(o.loadoutName);
                o.loadout->EmptyWhatDoesNotFit();
            } catch (const std::exception& e) {
                return Usage(e.what());
            }
        }
    }
    if (!o.play.empty()) {
        bool found = false;
        const std::string fault = ReadMissionNote(o.play, &o, &found);
        if (!fault.empty()) {
            if (!o.missionGiven) return Usage((fault + ": give --mission").c_str());
            std::fprintf(stderr, "zevrun: %s; played as --mission %u\n", fault.c_str(), o.mission);
        } else if (!found && !o.missionGiven) {
            return Usage(("the recording " + o.play + " does not say which mission it is (no " + MissionNotePath(o.play) +
                          "): give --mission")
                             .c_str());
        }
    }

    const std::string program = plat::ProgramDirectory();
    const std::string missions = program + "/Missions";
    if (o.pair.empty()) o.pair = o.mission >= 18 ? "training" : "main";
    const char* models = o.pair == "training" ? vesk::kTrainingModelsDB : o.pair == "net" ? vesk::kNetModelsDB : vesk::kModelsDB;
    const char* terrain =
        o.pair == "training" ? vesk::kTrainingTerrainDB : o.pair == "net" ? vesk::kNetTerrainDB : vesk::kTerrainDB;
    if (o.pair != "training" && o.pair != "main" && o.pair != "net") return Usage("the pair is training, main or net");
    if (o.models.empty()) o.models = vesk::FindDataBase(missions, program, models);
    if (o.terrain.empty()) o.terrain = vesk::FindDataBase(missions, program, terrain);

    std::unique_ptr<plat::HeadlessDesktop> headless;
    if (o.window) {
        try {
            plat::Desktop::Init(std::make_unique<plat::SdlBackend>("zevrun", plat::Size{640, 480}, false));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zevrun: %s\n", e.what());
            return 1;
        }
    } else {
        headless = std::make_unique<plat::HeadlessDesktop>(plat::Size{640, 480});
    }
    // Timing runs read the real clock; other headless runs the virtual one.
    if (o.timing) plat::SetCurrentClock(nullptr);

    int status = 0;
    {
        HarnessApp app;
        vesk::AppDevices devices = vesk::MakeAppDevices(!o.window, false);
        vesk::CGamePrefs prefs;
        prefs.device = uint8_t(o.device);
        prefs.videoMode = uint8_t(o.videoMode);
        if (o.graphics) prefs.optionBits |= vesk::DefaultGraphicsOptionBits();
        if (o.sound) {
            prefs.sound = 1;
            prefs.soundBits = vesk::kSoundEffects | vesk::kSoundEngineNoise;
            // As the program does at its start: a fresh registry gets the
            // sound files of the Media folder.
            vesk::InstallDefaultSoundScheme();
        }
        vesk::Devices() = {};
        vesk::Devices().screen = devices.screen.get();
        vesk::Devices().audio = devices.audio.get();
        vesk::Devices().network = devices.network.get();
        vesk::Devices().cursor = devices.cursor.get();
        vesk::Devices().prefs = &prefs;
        devices.screen->Init();
        if (!o.window) zevrun::ReadPictureFromBackSurface(devices.screen.get());
        devices.audio->Init(nullptr);

        std::FILE* checksums = nullptr;
        if (!o.checksums.empty() && !(checksums = std::fopen(o.checksums.c_str(), "w"))) {
            std::fprintf(stderr, "zevrun: cannot write %s\n", o.checksums.c_str());
            status = 1;
        }
        std::unique_ptr<zevrun::SyntheticInput> input;
        if (o.inputSeed >= 0) input = std::make_unique<zevrun::SyntheticInput>(uint32_t(o.inputSeed), 640, 480);
        if (!o.script.empty()) {
            input = std::make_unique<zevrun::SyntheticInput>(1u, 640, 480);
            std::string error;
            if (!input->LoadScript(o.script, &error)) {
                std::fprintf(stderr, "zevrun: %s\n", error.c_str());
                status = 2;
            }
        }

        zevrun::RunLimits limits;
        limits.frames = o.frames >= 0 ? uint32_t(o.frames) : (o.play.empty() ? 600u : 0u);
        limits.untilResult = o.untilResult;
        if (status == 0) {
            vesk::CMission mission(o.mission, o.terrain, o.models);
            zevrun::HarnessRun run(&mission, false, limits, checksums, input.get(), o.engine, o.loadout.get());
            run.SetPaced(!o.timing);
            run.KeepFrameTimes(o.timing);
            run.SetRendering(o.render);
            run.SetScreenshot(o.screenshot);
            const bool playback = !o.play.empty();
            if (!run.Start(nullptr, playback, playback ? o.play : o.record)) {
                std::fprintf(stderr, "zevrun: the run did not start\n");
                status = 1;
            } else {
                run.CountKills();
                std::unique_ptr<zevrun::AudioCapture> capture;
                if (!o.audioOut.empty()) {
                    capture = std::make_unique<zevrun::AudioCapture>(
                        dynamic_cast<vesk::CDirectSound*>(vesk::Devices().audio),
                        run.Blocks() ? &run.Blocks()->Sound() : nullptr);
                    run.SetAudioCapture(capture.get());
                }
                uint32_t viewed = run.ViewObject(uint32_t(o.view));
                // The frames are timed, not the start (the data bases read)
                // nor the end (everything released).
                const auto begin = std::chrono::steady_clock::now();
                run.RunLoop();
                // The recording was saved as the run ended; its note follows
                // it.  A recording that could not be saved keeps the old pair.
                if (!o.record.empty() && (run.RecordingFailed() || !WriteMissionNote(o.record, o))) status = 1;
                const double ms = std::chrono::duration<double, std::milli>(run.EndingTime() - begin).count();
                // A network arena makes the player's aircraft after the start
                // (at three quarters of a second): the one the map showed last.
                if (!o.view && !viewed) viewed = run.PlayerObject();
                std::printf("frames %u\nresult %s\nchecksum %08x\nview %u\nkills %d\n", run.Presented(),
                            ResultName(run.Result()), run.LastChecksum(), viewed, zevrun::HarnessRun::Kills());
                int32_t height = 0, knots = 0;
                uint16_t heading = 0;
                if (run.PlayerAircraft(&height, &heading, &knots)) {
                    int32_t x = 0, z = 0;
                    run.PlayerPosition(&x, &z);
                    std::printf("altitude-ft %d\nheading-deg %d\nspeed-knots %d\nposition-x %d\nposition-z %d\n",
                                height / 10, CompassDegrees(heading), knots, x, z);
                }
                if (o.markers)
                    for (const zevrun::HarnessRun::Marker& m : run.Markers())
                        std::printf("marker %u %s %u %d %d %d %d %d\n", m.object, m.label.c_str(), m.side, m.x, m.y, m.z,
                                    CompassDegrees(m.heading), m.knots);
                if (o.timing && run.Presented() > 0)
                    std::printf("ms-per-frame %.4f\nframes-per-second %.1f\n", ms / run.Presented(),
                                1000.0 * run.Presented() / ms);
                if (o.timing && !run.FrameTimes().empty()) {
                    std::vector<double> times = run.FrameTimes();
                    if (!o.frameTimes.empty()) {
                        if (FILE* f = std::fopen(o.frameTimes.c_str(), "w")) {
                            for (size_t k = 0; k < times.size(); ++k) std::fprintf(f, "%zu %.4f\n", k + 2, times[k]);
                            std::fclose(f);
                        } else {
                            std::fprintf(stderr, "zevrun: cannot write %s\n", o.frameTimes.c_str());
                            status = 1;
                        }
                    }
                    // The frame that took longest: the number of the frame
                    // presented at the end of that time (the first timed one
                    // is frame 2, the time from the first picture to the second).
                    const size_t worst = size_t(std::max_element(times.begin(), times.end()) - times.begin());
                    std::sort(times.begin(), times.end());
                    std::printf("ms-median %.4f\nms-worst %.4f\nms-worst-frame %zu\n", times[times.size() / 2],
                                times.back(), worst + 2);
                }
                if (capture) {
                    run.SetAudioCapture(nullptr);
                    std::string error;
                    if (!capture->Write(o.audioOut, &error)) {
                        std::fprintf(stderr, "zevrun: %s\n", error.c_str());
                        status = 1;
                    }
                    std::printf("audio-peak %d\naudio-full-scale %llu\naudio-limited %llu\n", capture->Peak(),
                                (unsigned long long)capture->FullScale(), (unsigned long long)capture->Limited());
                }
                if (!o.screenshot.empty() && !run.ScreenshotSaved()) {
                    std::fprintf(stderr, "zevrun: no picture saved in %s\n", o.screenshot.c_str());
                    status = 1;
                }
            }
        }
        if (checksums) std::fclose(checksums);
        devices.audio->Release();
        vesk::Devices() = {};
    }
    headless.reset();
    if (o.window) plat::Desktop::Shutdown();
    return status;
}
