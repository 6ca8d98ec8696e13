/*
 * Tests the sound code from the bytes of a WAVE image up to the sounds of buttons and message
 * boxes, together with the string, wildcard, file list and registry helpers it shares a host with.
 * A CSound takes its name or path when it is built, and Load then fetches the image through the
 * audio object and parses it as SetImage does. The fixture gives the tests a registry file, a
 * Media folder and a CDirectSound over a headless device. Registry entries and resources have to
 * be in place before the sounds that use them are built or loaded.
 */
#include "frontend/host/ButtonSounds.h"
#include "frontend/host/DirectSound.h"
#include "frontend/host/HostDevices.h"
#include "frontend/host/HostRoutines.h"
#include "frontend/host/InterfaceSounds.h"
#include "frontend/host/Sound.h"
#include "frontend/host/SoundInfo.h"
#include "frontend/host/SoundScheme.h"

#include "formats/ByteIo.h"
#include "formats/Wave.h"
#include "platform/base/Registry.h"
#include "platform/base/Resources.h"
#include "support/TempDir.h"

#include "platform/base/Wildcard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

// One channel of 8 bits makes a sample one byte, so the length of the vector is also the expected
// sampleBytes.
Bytes Wave(uint32_t rate, std::vector<uint8_t> samples) {
    return formats::WriteWave(formats::PcmFormat(rate, 1, 8), samples);
}

// A RIFF image made chunk by chunk.
class Riff {
public:
    // The stored length counts the contents alone. An odd-sized chunk gets a pad byte after it
    // that the length leaves out, so a reader must round up to find the next chunk: 3 bytes of
    // contents take 8 + 3 + 1 bytes in the image.
    Riff& Chunk(const char* id, const Bytes& contents, bool pad = true) {
        w_.string(id);
        w_.u32(uint32_t(contents.size()));
        w_.bytes(contents);
        if (pad && contents.size() % 2) w_.u8(0);
        return *this;
    }
    // The fields up to the block alignment take 2 + 2 + 4 + 4 + 2 = 14 bytes, and the bits per
    // sample make it 16. With 14 the bits are left out; with 12 the resize also cuts off the block
    // alignment; a size above 16 is filled with zeros.
    Riff& Format(uint16_t bytes = 16) {
        formats::ByteWriter f;
        f.u16(1);
        f.u16(1);
        f.u32(11025);
        f.u32(11025);
        f.u16(1);
        if (bytes >= 16) f.u16(8);
        Bytes b = f.take();
        b.resize(bytes, 0);
        return Chunk("fmt ", b);
    }
    // "RIFF", the length (of everything after it unless given), "WAVE", chunks.
    Bytes Take(int64_t riffLength = -1, const char* form = "WAVE") {
        const Bytes body = w_.take();
        formats::ByteWriter out;
        out.string("RIFF");
        // The 4 added to the body is the form name, which the RIFF length covers along with the
        // chunks.
        out.u32(riffLength < 0 ? uint32_t(body.size() + 4) : uint32_t(riffLength));
        out.string(form);
        out.bytes(body);
        return out.take();
    }

private:
    formats::ByteWriter w_;
};

// A registry file and a Media folder of this test's own.
class SoundTest : public ::testing::Test {
protected:
    SoundTest() {
        plat::SetRegistryPath(dir / "registry");
        std::filesystem::create_directories(media);
        audio.SetMediaFolder(media);
        EXPECT_EQ(audio.Init(), 1);
    }
    // Runs after the test body, whose local resource archive is already destroyed, and before the
    // members go. The global pointers to that archive and to audio are therefore cleared here, and
    // the registry is moved off this test's file.
    ~SoundTest() override {
        plat::SetRegistryPath(dir / "gone");
        plat::SetModuleResources(nullptr);
        Devices() = {};
    }
    static void SetDefault(const std::string& key, const std::string& text) {
        plat::HKEY k = nullptr;
        ASSERT_EQ(plat::RegCreateKey(plat::HKEY_CURRENT_USER, key.c_str(), &k), plat::ERROR_SUCCESS);
        // A null value name addresses the key's default value. The size includes the terminating
        // zero, as REG_SZ data does.
        plat::RegSetValueEx(k, nullptr, 0, plat::REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                            uint32_t(text.size() + 1));
        plat::RegCloseKey(k);
    }

    testsupport::TempDir dir;
    const std::string media = dir / "Media";
    CDirectSound audio{std::make_unique<plat::HeadlessAudioDevice>()};
};

TEST_F(SoundTest, TheRiffWalk) {
    // An odd number of samples makes the \"data\" chunk itself need a pad byte, so sampleBytes
    // must come out as 5 and not 6.
    const Bytes samples = {1, 2, 3, 4, 5};
    struct Case {
        const char* what;
        Bytes image;
        bool loads;
        uint32_t sampleBytes;
    };
    const Case cases[] = {
        {"plain", Wave(11025, samples), true, 5},
        {"a LIST chunk before \"fmt \"", Riff().Chunk("LIST", {'I', 'N', 'F', 'O'}).Format().Chunk("data", samples).Take(),
         true, 5},
        {"an odd chunk and its pad byte", Riff().Format().Chunk("junk", {9, 9, 9}).Chunk("data", samples).Take(), true, 5},
        {"a 14-byte \"fmt \"", Riff().Format(14).Chunk("data", samples).Take(), true, 5},
        {"not RIFF", [] { Bytes b = Wave(11025, {1}); b[0] = 'X'; return b; }(), false, 0},
        {"not WAVE", Riff().Format().Chunk("data", samples).Take(-1, "AVI "), false, 0},
        {"\"fmt \" shorter than 14 bytes", Riff().Format(12).Chunk("data", samples).Take(), false, 0},
        {"no \"data\"", Riff().Format().Take(), false, 0},
        {"\"data\" longer than the file", [&] {
             Bytes b = Riff().Format().Chunk("data", samples).Take();
             // Removes the pad byte and the last two samples, so the chunk claims 5 bytes while 3
             // are left.
             b.resize(b.size() - 3);
             return b;
         }(), false, 0},
        {"\"data\" past the RIFF length", Riff().Format().Chunk("data", samples).Take(4 + 24), false, 0},
        {"a chunk length near 4 GiB", [] {
             // The length 0xFFFFFFF8 plus the 8-byte chunk header is exactly 2^32, which wraps to
             // 0 in 32-bit arithmetic. A bounds check that adds before comparing would accept this
             // chunk.
             Bytes b = Riff().Format().Take();
             const Bytes tail = {'d', 'a', 't', 'a', 0xF8, 0xFF, 0xFF, 0xFF, 1, 2};
             b.insert(b.end(), tail.begin(), tail.end());
             // The RIFF length is stored again once the tail is in place, so that it covers the
             // added bytes (46 - 8 = 38) and the refusal can only come from the chunk's own
             // length.
             formats::StoreU32(b.data() + 4, uint32_t(b.size() - 8));
             return b;
         }(), false, 0},
        {"too short", {'R', 'I', 'F', 'F'}, false, 0},
    };
    for (const Case& c : cases) {
        CSound s("x", SoundKind::File, 0, 1);
        EXPECT_EQ(s.SetImage(c.image), c.loads ? 1 : 0) << c.what;
        EXPECT_EQ(s.IsLoaded(), c.loads) << c.what;
        EXPECT_EQ(s.sampleBytes, c.sampleBytes) << c.what;
        if (c.loads) {
            ASSERT_NE(s.samples, nullptr);
            EXPECT_EQ(Bytes(s.samples, s.samples + s.sampleBytes), samples) << c.what;
            EXPECT_EQ(s.waveFormat.samplesPerSec, 11025u) << c.what;
            EXPECT_EQ(s.waveFormat.bitsPerSample, 8) << c.what;
            EXPECT_EQ(s.Size(), c.image.size());
        } else {
            // A refused image leaves no pointers behind, whichever chunk the walk had reached when
            // it failed.
            EXPECT_EQ(s.samples, nullptr) << c.what;
            EXPECT_EQ(s.format, nullptr) << c.what;
        }
    }
}

TEST_F(SoundTest, SchemeEventsTakeTheirFileFromTheRegistry) {
    EXPECT_EQ(SchemeEventKey("ZevHit"), "AppEvents\\Schemes\\Apps\\ZevVesk\\ZevHit\\.Current");
    testsupport::WriteBytes(media + "/hit.wav", Wave(22050, {1, 2, 3}));
    testsupport::WriteBytes(dir / "abs.wav", Wave(11025, {4, 5}));
    SetDefault(SchemeEventKey("ZevHit"), "hit.wav");
    SetDefault(SchemeEventKey("ZevBomb"), dir / "abs.wav");
    SetDefault(SchemeEventKey("ZevGear"), "missing.wav");
    SetDefault(SchemeEventKey("ZevWind"), "");
    struct Case {
        const char* event;
        std::string path;
        bool loads;
    };
    const Case cases[] = {
        {"ZevHit", "hit.wav", true},          // in the Media folder
        {"ZevBomb", dir / "abs.wav", true},   // a full path as it stands
        {"ZevGear", "missing.wav", false},    // no such file
        {"ZevWind", "", false},               // the user switched it off
        {"ZevDecoy", "", false},              // not in the scheme
    };
    for (const Case& c : cases) {
        CSound s(c.event, SoundKind::SchemeEvent, 0, 7);
        EXPECT_EQ(s.eventName, c.event);
        // The path is already known before Load: the constructor reads it from the registry, so a
        // later change of the entry needs a new CSound.
        EXPECT_EQ(s.path, c.path) << c.event;
        EXPECT_EQ(s.Load(audio), c.loads ? 1 : 0) << c.event;
        // A repeated Load gives the same answer, both for a sound that is already loaded and for
        // one that failed.
        EXPECT_EQ(s.Load(audio), c.loads ? 1 : 0) << c.event;
    }
    // A file that is not a WAVE image is refused.
    testsupport::WriteText(media + "/text.wav", "just some text, long enough to look like a header");
    SetDefault(SchemeEventKey("ZevAPU"), "text.wav");
    CSound bad("ZevAPU", SoundKind::SchemeEvent, 0, 1);
    EXPECT_EQ(bad.Load(audio), 0);
    // A scheme path longer than 256 characters is cut there.
    SetDefault(SchemeEventKey("ZevGrass"), std::string(300, 'g'));
    EXPECT_EQ(CSound("ZevGrass", SoundKind::SchemeEvent, 0, 1).path.size(), 256u);
}

TEST_F(SoundTest, ResourcesAndFiles) {
    plat::ResourceArchive archive;
    archive.Add("WAVE", "CLICK", Wave(22050, {7, 8}));
    archive.Add("WAVE", "BROKEN", Bytes{'R', 'I', 'F', 'F', 0, 0});
    plat::SetModuleResources(&archive);
    testsupport::WriteBytes(media + "/tune.wav", Wave(8000, {1}));
    struct Case {
        const char* name;
        SoundKind kind;
        bool loads;
    };
    // Resource names match without regard to case, so \"click\" finds CLICK. BROKEN is found, but
    // its 6 bytes are too short for a WAVE image.
    const Case cases[] = {
        {"CLICK", SoundKind::Resource, true},  {"click", SoundKind::Resource, true},
        {"BROKEN", SoundKind::Resource, false}, {"NOSUCH", SoundKind::Resource, false},
        {"tune.wav", SoundKind::File, true},   {"gone.wav", SoundKind::File, false},
        {"", SoundKind::File, false},
    };
    for (const Case& c : cases) {
        CSound s(c.name, c.kind, 0, 1);
        EXPECT_EQ(s.Load(audio), c.loads ? 1 : 0) << c.name;
    }
    // The interface's loader loads nothing.
    CAudio silent;
    // CLICK loads through CDirectSound in the table above, so the failure here is due to the plain
    // CAudio.
    CSound s("CLICK", SoundKind::Resource, 0, 1);
    EXPECT_EQ(s.Load(silent), 0);
}

TEST_F(SoundTest, TheDefaultSchemeIsWrittenOnceAndKeepsWhatTheUserSet) {
    const auto events = ProgramSoundEvents();
    ASSERT_EQ(events.size(), size_t(kSoundEventCount) + 3);
    for (int i = 0; i < kSoundEventCount; ++i) EXPECT_STREQ(events[size_t(i)], kSoundEvents[i].name);
    const std::set<std::string> names(events.begin(), events.end());
    // The set drops duplicates, so equal sizes prove that the event names are distinct.
    EXPECT_EQ(names.size(), events.size());
    for (const char* extra : {"ZevMusic", "ZevWin", "ZevLose"}) EXPECT_TRUE(names.count(extra)) << extra;

    SetDefault(SchemeEventKey("ZevHit"), "mine.wav");
    SetDefault(SchemeEventKey("ZevWind"), "");
    SetDefault(SystemSchemeEventKey("SystemQuestion"), "ask.wav");
    // The result counts the entries written. Three were set beforehand, among them ZevWind with
    // empty text: an empty entry counts as the user's choice and is kept, not filled with the
    // default.
    EXPECT_EQ(InstallDefaultSoundScheme(), int(events.size() + SystemSoundEvents().size()) - 3);
    EXPECT_EQ(InstallDefaultSoundScheme(), 0);
    EXPECT_EQ(CSound("ZevEngine", SoundKind::SchemeEvent, 0, 0).path, "ZevEngine.wav");
    EXPECT_EQ(CSound("ZevMusic", SoundKind::SchemeEvent, 0, 0).path, "ZevMusic.wav");
    EXPECT_EQ(CSound("ZevHit", SoundKind::SchemeEvent, 0, 0).path, "mine.wav");
    EXPECT_EQ(CSound("ZevWind", SoundKind::SchemeEvent, 0, 0).path, "");
    EXPECT_EQ(GetRegistryString(SystemSchemeEventKey("SystemAsterisk"), nullptr, 256), "SystemAsterisk.wav");
    EXPECT_EQ(GetRegistryString(SystemSchemeEventKey("SystemQuestion"), nullptr, 256), "ask.wav");
    // It is in the file, for the next start.
    plat::SetRegistryPath(dir / "registry");
    EXPECT_EQ(GetRegistryString(SchemeEventKey("ZevLose"), nullptr, 256), "ZevLose.wav");
}

TEST_F(SoundTest, ButtonSoundsPlayDownAndUpOnChannelThree) {
    plat::ResourceArchive archive;
    archive.Add("WAVE", "MESOKD", Wave(22050, Bytes(400, 200)));
    archive.Add("WAVE", "MESOKU", Wave(22050, Bytes(300, 60)));
    archive.Add("WAVE", "MESNOD", Wave(22050, Bytes(200, 250)));
    archive.Add("WAVE", "MISOKD", Wave(22050, Bytes(200, 250)));
    plat::SetModuleResources(&archive);
    // A CButtonSounds built without an argument gets its audio from Devices(), so this must be set
    // first; half, further down, is handed the pointer instead.
    Devices().audio = &audio;

    CButtonSounds sounds;
    // Load takes a base name and adds D for the down sound and U for the up sound.
    sounds.Load("MESOK");
    EXPECT_TRUE(sounds.Loaded());
    ASSERT_TRUE(sounds.DownSound() && sounds.UpSound());
    EXPECT_EQ(sounds.DownSound()->resourceName, "MESOKD");
    EXPECT_EQ(sounds.UpSound()->resourceName, "MESOKU");
    sounds.Play(true);
    EXPECT_EQ(audio.Mixer().Sound(CButtonSounds::kChannel), sounds.DownSound()->buffer);
    EXPECT_EQ(audio.IsPlaying(CButtonSounds::kChannel), 1);
    sounds.Play(false);  // priority 0 does not replace priority 0: the click plays out
    EXPECT_EQ(audio.Mixer().Sound(CButtonSounds::kChannel), sounds.DownSound()->buffer);
    // The channel has to be freed first, since an equal priority does not take it over from the
    // down sound.
    audio.Stop(CButtonSounds::kChannel);
    sounds.Play(false);
    EXPECT_EQ(audio.Mixer().Sound(CButtonSounds::kChannel), sounds.UpSound()->buffer);
    for (int ch = 0; ch < CDirectSound::kChannels; ++ch) {
        if (ch != CButtonSounds::kChannel) {
            EXPECT_EQ(audio.IsPlaying(uint8_t(ch)), 0) << ch;
        }
    }

    // A second button sharing the object keeps the first button's sounds.
    sounds.Load("MISOK");
    EXPECT_EQ(sounds.BaseName(), "MISOK");
    // MISOKD is in the archive and could have been loaded, so the old name here shows that the
    // second Load changed the base name only.
    EXPECT_EQ(sounds.DownSound()->resourceName, "MESOKD");

    // A button whose up sound is missing: releasing plays nothing, pressing
    // still plays the down sound.
    audio.Stop(CButtonSounds::kChannel);
    CButtonSounds half(&audio);
    half.Load("MESNO");
    half.Play(false);
    EXPECT_EQ(audio.IsPlaying(CButtonSounds::kChannel), 0);
    half.Play(true);
    EXPECT_EQ(audio.IsPlaying(CButtonSounds::kChannel), 1);
    EXPECT_EQ(audio.Mixer().Sound(CButtonSounds::kChannel), half.DownSound()->buffer);

    // Without an audio device the buttons stay silent.
    Devices().audio = nullptr;
    CButtonSounds mute;
    mute.Load("MESOK");
    mute.Play(true);
    // The sound object still exists without a device, so callers can reach it; only its samples
    // are not loaded.
    EXPECT_FALSE(mute.DownSound()->IsLoaded());
}

TEST_F(SoundTest, TheMessageBoxsSchemeSoundPlaysOnChannelThreeUntilStopped) {
    testsupport::WriteBytes(media + "/ding.wav", Wave(22050, Bytes(2000, 200)));
    SetDefault(SystemSchemeEventKey("SystemAsterisk"), "ding.wav");
    CInterfaceSounds sounds(&audio);
    sounds.PlaySchemeSound(SystemSchemeEventKey("SystemAsterisk"));
    ASSERT_NE(sounds.SchemeSound(), nullptr);
    // The registry entry has already been turned into a file name at this point, which is why the
    // kind is File and not SchemeEvent.
    EXPECT_EQ(sounds.SchemeSound()->kind, SoundKind::File);
    EXPECT_EQ(sounds.SchemeSound()->priority, 1);
    EXPECT_EQ(audio.IsPlaying(CInterfaceSounds::kChannel), 1);
    EXPECT_EQ(audio.Mixer().Sound(CInterfaceSounds::kChannel), sounds.SchemeSound()->buffer);
    // The box's buttons click on the same channel, through their own object.
    std::unique_ptr<CDIBButtonSound> clicks = sounds.MakeButtonSounds();
    ASSERT_NE(dynamic_cast<CButtonSounds*>(clicks.get()), nullptr);
    sounds.StopInterfaceSound();
    EXPECT_EQ(audio.IsPlaying(CInterfaceSounds::kChannel), 0);
    // Stopping also lets go of the sound object, so a pointer taken from SchemeSound() must not be
    // kept across this call.
    EXPECT_EQ(sounds.SchemeSound(), nullptr);
    // An icon whose event has no file plays nothing.
    sounds.PlaySchemeSound(SystemSchemeEventKey("SystemHand"));
    EXPECT_EQ(audio.IsPlaying(CInterfaceSounds::kChannel), 0);
}

TEST_F(SoundTest, SharedRoutines) {
    plat::ResourceArchive archive;
    archive.Add("STRING", 105, Bytes{'h', 'e', 'l', 'p'});
    archive.Add("STRING", 106, Bytes(300, 'x'));
    // An empty string that exists and a missing one both leave the text empty. Only the return
    // value tells them apart: true for 107, false for 108.
    archive.Add("STRING", 107, Bytes{});
    plat::SetModuleResources(&archive);
    std::string text = "old";
    EXPECT_TRUE(LoadResString(105, text));
    EXPECT_EQ(text, "help");
    EXPECT_TRUE(LoadResString(106, text));
    // Longer strings are cut to 255 characters; the resource has 300.
    EXPECT_EQ(text.size(), 255u);
    EXPECT_TRUE(LoadResString(107, text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(LoadResString(108, text));
    EXPECT_EQ(text, "");

    // The pattern must cover the whole name, and case is ignored. A star may take nothing (\"ac\")
    // and must be able to stretch: in \"abcbc\" the first \"bc\" leaves two characters over, so
    // the star takes \"bc\" and the pattern's end matches the last two. \"*.*\" also accepts a
    // name without a dot.
    const struct { const char* name; const char* pattern; bool match; } wild[] = {
        {"demo1.dmo", "*.dmo", true},  {"DEMO1.DMO", "*.dmo", true},  {"demo1.dmo", "*.rec", false},
        {"a.dmo.bak", "*.dmo", false}, {"x", "?", true},              {"xy", "?", false},
        {"abc", "a*c", true},          {"ac", "a*c", true},           {"abcbc", "a*bc", true},
        {"abcb", "a*bc", false},       {"", "*", true},               {"anything", "*", true},
        {"noext", "*.*", true},
    };
    for (const auto& w : wild) EXPECT_EQ(plat::MatchesWildcard(w.name, w.pattern), w.match) << w.name << " " << w.pattern;

    const std::string missions = dir / "Missions";
    // A folder whose name fits the pattern, to show that the list holds files only.
    std::filesystem::create_directories(missions + "/folder.dmo");
    for (const char* f : {"b.dmo", "a.dmo", "C.DMO", "d.rec"}) testsupport::WriteText(missions + "/" + f, "x");
    std::vector<std::string> files = {"kept"};
    ListFiles(files, missions + "/*.dmo");
    // New names are added behind what the list already held, and only they are sorted. The order
    // is by character code, so the capital C comes before a.
    EXPECT_EQ(files, (std::vector<std::string>{"kept", "C.DMO", "a.dmo", "b.dmo"}));
    ListFiles(files, dir / "nowhere/*.dmo");
    EXPECT_EQ(files.size(), 4u);

    SetDefault("Software\\Test", "default text");
    EXPECT_EQ(GetRegistryString("Software\\Test", nullptr, 256), "default text");
    // An empty value name means the default value, just as null does. The limit of 7 cuts
    // \"default text\" after its first word.
    EXPECT_EQ(GetRegistryString("Software\\Test", "", 7), "default");
    // A value or key that does not exist reads as empty text, the same as an entry that was set to
    // empty.
    EXPECT_EQ(GetRegistryString("Software\\Test", "named", 256), "");
    EXPECT_EQ(GetRegistryString("Software\\Nothing", nullptr, 256), "");
}

} // namespace
} // namespace vesk
