/*
 * Feeds made-up key and mouse events to the keyboard and mouse inputs and checks the 12-byte
 * record they send for each frame, live, recorded and played back. Events enter through OnKey and
 * OnMouse, Update(frame) closes the frame, and SentRecord shows what went out. With an archive
 * attached, the same Update either writes entries or takes them from the recording. The header is
 * written or read before an input is built on the archive. Caps Lock and held keys live in a state
 * shared by the process, which the fixture resets around each test.
 */
#include "frontend/host/Input.h"
#include "frontend/host/MouseInput.h"
#include "frontend/host/RecordingArchive.h"

#include "platform/input/KeyMap.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vesk {
namespace {

namespace vk = plat::vk;

using Bytes = std::vector<uint8_t>;

// Comparing raw bytes covers the whole record at once, including the fields a test does not name.
Bytes RecordBytes(const zabi::InputRecord& r) {
    Bytes b(12);
    std::memcpy(b.data(), &r, 12);
    return b;
}

// Channels that the list does not reach stay 0 from r{}. The loop does not check the length, so
// the list must not be longer than r.channels.
zabi::InputRecord MakeRecord(uint8_t buttons, std::vector<int8_t> channels, uint8_t key = 0, uint8_t down = 0) {
    zabi::InputRecord r{};
    r.buttons = buttons;
    for (size_t i = 0; i < channels.size(); ++i) r.channels[i] = channels[i];
    r.keyCode = key;
    r.keyDown = down;
    return r;
}

// The keyboard state the input objects ask about (Caps Lock, Ctrl held).
class InputTest : public ::testing::Test {
protected:
    InputTest() { Reset(); }
    ~InputTest() override { Reset(); }
    // Runs before and after each test because the key state outlives the input objects: a Ctrl or
    // Caps Lock left on would put later tests into look mode.
    static void Reset() {
        plat::CurrentKeyState().ReleaseAll();
        plat::CurrentKeyState().SetLocks(false, false, false);
    }
    static void CapsLock(bool on) { plat::CurrentKeyState().SetLocks(on, false, false); }
    static void CtrlHeld(bool held) { plat::CurrentKeyState().OnKey(vk::kControl, held); }
};

// Plays a short series of key events and checks the record of the last one. The cases pin what
// clears a modifier bit: a key-up of 'A' drops Alt but leaves Shift, which goes with Shift's own
// key-up.
TEST_F(InputTest, KeysSetAndClearTheModifierBits) {
    struct Event {
        uint32_t key;
        uint16_t flags;
        bool ctrlHeld;
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
        uint8_t buttons, key, down;
    };
    const uint16_t D = kKeyWentDown, S = kKeyShift, C = kKeyCtrl, A = kKeyAlt, L = kKeyCapsLock;
    // F5 is kF1 + 4, and so on. With Caps Lock on, F5 and F8 clear the look bit, even if an
    // earlier key had set it, while F9 keeps it. Holding Ctrl brings it back for F5.
    const Case cases[] = {
        {"Shift+A", {{'A', uint16_t(D | S), false}}, zabi::kInputShift, 'A', 1},
        {"Alt+A", {{'A', uint16_t(D | A), false}}, zabi::kInputAlt, 'A', 1},
        {"any key up clears Alt", {{'A', uint16_t(D | A), false}, {'A', A, false}}, 0, 'A', 0},
        {"only Shift's own key-up clears Shift",
         {{vk::kShift, uint16_t(D | S), false}, {'A', uint16_t(D | S), false}, {'A', S, false}},
         zabi::kInputShift, 'A', 0},
        {"Shift up", {{vk::kShift, uint16_t(D | S), false}, {vk::kShift, 0, false}}, 0, vk::kShift, 0},
        {"Ctrl is look mode", {{vk::kControl, uint16_t(D | C), true}}, zabi::kInputLook, vk::kControl, 1},
        {"a key-up without Caps Lock ends look mode",
         {{vk::kControl, uint16_t(D | C), true}, {vk::kControl, 0, false}}, 0, vk::kControl, 0},
        {"Caps Lock is look mode", {{'A', uint16_t(D | L), false}}, zabi::kInputLook, 'A', 1},
        {"and stays over a key-up", {{'A', uint16_t(D | L), false}, {'A', L, false}}, zabi::kInputLook, 'A', 0},
        {"F5 with Caps Lock is no chat key", {{vk::kF1 + 4, uint16_t(D | L), false}}, 0, vk::kF1 + 4, 1},
        {"F8 with Caps Lock after a look key",
         {{'A', uint16_t(D | L), false}, {vk::kF1 + 7, uint16_t(D | L), false}}, 0, vk::kF1 + 7, 1},
        {"F9 with Caps Lock is look mode", {{vk::kF1 + 8, uint16_t(D | L), false}}, zabi::kInputLook, vk::kF1 + 8, 1},
        {"Ctrl+F5 with Caps Lock is the chat key",
         {{vk::kF1 + 4, uint16_t(D | C | L), true}}, zabi::kInputLook, vk::kF1 + 4, 1},
        {"Ctrl+F1 without Caps Lock", {{vk::kF1, uint16_t(D | C), true}}, zabi::kInputLook, vk::kF1, 1},
        {"F5 alone", {{vk::kF1 + 4, D, false}}, 0, vk::kF1 + 4, 1},
    };
    for (const Case& c : cases) {
        CInput input;
        for (const Event& e : c.events) {
            // The shared key state must agree with the event's flags before OnKey runs, as it
            // would on a real keyboard.
            CtrlHeld(e.ctrlHeld);
            input.OnKey(e.key, 1, e.flags);
        }
        // One event a frame: the record of the last one.
        uint32_t frame = 1;
        // Update sends one key event a frame. A key in the building record or in the queue means
        // another frame is needed. With two events the first Update sends one, the second sends
        // the other, and the loop ends with frame at 3, so frame - 1 is the number of updates and
        // must equal the number of events.
        do input.Update(frame++);
        while (input.BuildingRecord().keyCode != 0 || input.PendingKeys() > 0);
        EXPECT_EQ(frame - 1, c.events.size()) << c.what;
        const zabi::InputRecord& r = input.SentRecord();
        EXPECT_EQ(r.buttons, c.buttons) << c.what;
        EXPECT_EQ(r.keyCode, c.key) << c.what;
        EXPECT_EQ(r.keyDown, c.down) << c.what;
        EXPECT_EQ(r.zero, 0) << c.what;
        Reset();
    }
}

TEST_F(InputTest, AKeyReachesTheEngineInExactlyOneFrame) {
    CInput input;
    input.OnKey('G', 1, kKeyWentDown | kKeyShift);
    input.Update(1);
    EXPECT_EQ(RecordBytes(input.SentRecord()), RecordBytes(MakeRecord(zabi::kInputShift, {}, 'G', 1)));
    // Held down (auto-repeats never reach the input): the next frames see
    // no key, the modifier stays.
    input.Update(2);
    EXPECT_EQ(RecordBytes(input.SentRecord()), RecordBytes(MakeRecord(zabi::kInputShift, {})));
    // Pressed and released within one frame: the press in this frame, the
    // release in the next.
    input.OnKey('H', 1, kKeyWentDown);
    input.OnKey('H', 1, 0);
    input.Update(3);
    EXPECT_EQ(input.SentRecord().keyCode, 'H');
    EXPECT_EQ(input.SentRecord().keyDown, 1);
    input.Update(4);
    EXPECT_EQ(input.SentRecord().keyCode, 'H');
    EXPECT_EQ(input.SentRecord().keyDown, 0);
    input.Update(5);
    EXPECT_EQ(input.SentRecord().keyCode, 0);
}

// Taps typed faster than the frames (a burst of six events in one frame,
// two more while they drain) reach the engine one a frame in the order
// typed, with each one's modifiers; the recording holds them at those frames
// and its playback gives the same records.
TEST_F(InputTest, KeyEventsOfOneFrameReachTheEngineInTheNextFramesInOrder) {
    struct Key {
        uint8_t key, down, buttons;
    };
    // Indexed by frame - 1. The first six events are queued before frame 1 and go out in frames 1
    // to 6. The G pair arrives before frame 3, when four events are still waiting, and so goes out
    // in frames 7 and 8.
    const Key expected[] = {{0xBB, 1, 0}, {0xBB, 0, 0}, {0x10, 1, zabi::kInputShift}, {0xBB, 1, zabi::kInputShift},
                            {0xBB, 0, zabi::kInputShift}, {0x10, 0, 0}, {'G', 1, 0}, {'G', 0, 0}};
    auto recording = CRecordingArchive::InMemory();
    // The arguments are the seed and the input kind.
    recording->WriteHeader(7, 1);
    std::vector<Bytes> live;
    {
        // The input works on the recording through a plain pointer, so it lives in an inner block
        // and is gone before the recording is finished and read.
        CInput input(recording.get());
        input.OnKey(0xBB, 1, kKeyWentDown);
        input.OnKey(0xBB, 1, 0);
        input.OnKey(0x10, 1, kKeyWentDown | kKeyShift);
        input.OnKey(0xBB, 1, kKeyWentDown | kKeyShift);
        input.OnKey(0xBB, 1, kKeyShift);
        input.OnKey(0x10, 1, 0);
        for (uint32_t f = 1; f <= 10; ++f) {
            if (f == 3) {
                input.OnKey('G', 1, kKeyWentDown);
                input.OnKey('G', 1, 0);
            }
            input.Update(f);
            live.push_back(RecordBytes(input.SentRecord()));
            const zabi::InputRecord& r = input.SentRecord();
            if (f <= 8) {
                EXPECT_EQ(r.keyCode, expected[f - 1].key) << "frame " << f;
                EXPECT_EQ(r.keyDown, expected[f - 1].down) << "frame " << f;
                EXPECT_EQ(r.buttons, expected[f - 1].buttons) << "frame " << f;
            } else {
                EXPECT_EQ(r.keyCode, 0) << "frame " << f;
            }
        }
        EXPECT_EQ(input.PendingKeys(), 0u);
        // Adds an entry at frame 10, though no event happened there.
        input.EndRecording(10);
    }
    ASSERT_TRUE(recording->Finish());
    const formats::Recording parsed = formats::ParseRecording(recording->Bytes());
    std::vector<uint32_t> frames;
    for (const auto& e : parsed.entries) frames.push_back(e.frame);
    // Frame 9, where the key disappears, has no entry: a key lasts one frame, on playback too, so
    // its going need not be stored. The 10 comes from EndRecording.
    EXPECT_EQ(frames, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 10}));

    auto playback = CRecordingArchive::FromBytes(recording->Bytes());
    ASSERT_TRUE(playback->ReadHeader());
    // Gets no events at all; what it sends comes from the recording alone.
    CInput replay(playback.get());
    for (uint32_t f = 1; f <= 10; ++f) {
        replay.Update(f);
        EXPECT_EQ(RecordBytes(replay.SentRecord()), live[f - 1]) << "frame " << f;
    }
}

// Both inputs offer eight name slots, with null for a channel they do not name. The keyboard input
// names none, the mouse its two steering axes.
TEST_F(InputTest, ChannelNames) {
    CInput keyboard;
    CMouseInput mouse;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(keyboard.ChannelNames()[i], nullptr) << i;
    EXPECT_STREQ(mouse.ChannelNames()[0], "aileron");
    EXPECT_STREQ(mouse.ChannelNames()[1], "elevator");
    for (int i = 2; i < 8; ++i) EXPECT_EQ(mouse.ChannelNames()[i], nullptr) << i;
    EXPECT_EQ(keyboard.IsReady(), 1);
    EXPECT_EQ(mouse.IsReady(), 1);
}

// Gives the same mouse events to both inputs. Outside look mode the mouse input steers with
// channels 0 and 1 while the keyboard input sends nothing. In look mode both put the position into
// channels 6 and 7.
TEST_F(InputTest, MouseEventsToRecordBytes) {
    struct Move {
        uint16_t buttons;
        int32_t x, y;
    };
    struct Case {
        const char* what;
        bool capsLock;
        std::vector<Move> moves;
        zabi::InputRecord keyboard;  // what the keyboard input sends
        zabi::InputRecord mouse;     // what the mouse input sends
    };
    const uint16_t L = kMouseLeftButton, R = kMouseRightButton;
    // A position counts when both values lie within -127 to 127. {128, 0} and {0, -128} are
    // dropped whole, not clamped, so the earlier {5, 6} stays. In look mode a dropped event does
    // not even set the look bit.
    const Case cases[] = {
        {"steering", false, {{0, 10, -20}}, MakeRecord(0, {}), MakeRecord(0, {10, -20})},
        {"the edges", false, {{0, -127, 127}}, MakeRecord(0, {}), MakeRecord(0, {-127, 127})},
        {"outside the range: ignored whole", false, {{0, 5, 6}, {0, 128, 0}, {0, 0, -128}}, MakeRecord(0, {}),
         MakeRecord(0, {5, 6})},
        {"left button fires", false, {{L, 1, 2}},  MakeRecord(0, {}),
         MakeRecord(zabi::kInputFire | zabi::kInputButtonHeld, {1, 2})},
        {"and stops", false, {{L, 1, 2}, {0, 3, 4}}, MakeRecord(0, {}), MakeRecord(0, {3, 4})},
        {"right button is Enter", false, {{R, 0, 0}}, MakeRecord(0, {}), MakeRecord(0, {0, 0}, vk::kReturn, 1)},
        // Pressed and released before the frame: the press first (the
        // release follows in the next frame).
        {"released", false, {{R, 0, 0}, {0, 0, 0}}, MakeRecord(0, {}), MakeRecord(0, {0, 0}, vk::kReturn, 1)},
        {"look mode turns the view", true, {{0, 30, -40}},
         MakeRecord(zabi::kInputLook, {0, 0, 0, 0, 0, 0, 30, -40}),
         MakeRecord(zabi::kInputLook, {0, 0, 0, 0, 0, 0, 30, -40})},
        {"and the left button only holds", true, {{L, 30, -40}},
         MakeRecord(zabi::kInputLook | zabi::kInputButtonHeld, {0, 0, 0, 0, 0, 0, 30, -40}),
         MakeRecord(zabi::kInputLook | zabi::kInputButtonHeld, {0, 0, 0, 0, 0, 0, 30, -40})},
        {"look mode, outside the range", true, {{0, 200, 0}}, MakeRecord(0, {}), MakeRecord(0, {})},
    };
    for (const Case& c : cases) {
        // Caps Lock comes from the shared key state here, since mouse events carry no key flags.
        CapsLock(c.capsLock);
        CInput keyboard;
        CMouseInput mouse;
        for (const Move& m : c.moves) {
            keyboard.OnMouse(m.buttons, m.x, m.y);
            mouse.OnMouse(m.buttons, m.x, m.y);
        }
        keyboard.Update(1);
        mouse.Update(1);
        EXPECT_EQ(RecordBytes(keyboard.SentRecord()), RecordBytes(c.keyboard)) << c.what;
        EXPECT_EQ(RecordBytes(mouse.SentRecord()), RecordBytes(c.mouse)) << c.what;
    }
}

// The position 300 is out of range and would be ignored, but the button state that comes with it
// is still used. Otherwise the fire bit would stay set after the button was let go.
TEST_F(InputTest, AReleaseOutsideTheWindowStillStopsTheGuns) {
    CMouseInput mouse;
    mouse.OnMouse(kMouseLeftButton, 0, 0);
    mouse.Update(1);
    ASSERT_EQ(mouse.SentRecord().buttons, zabi::kInputFire | zabi::kInputButtonHeld);
    mouse.OnMouse(0, 300, 0);  // released with the cursor beyond the range
    mouse.Update(2);
    EXPECT_EQ(mouse.SentRecord().buttons, 0);
}

// A scripted run: what happens before the engine step of each frame.
using Script = std::function<void(CInput&, uint32_t frame)>;

// Mixes steering, a shifted key and both buttons so that a recording holds several kinds of
// change. At frame 9 two mouse events arrive, (-11, 11) and then (1, 1); the later one decides the
// record. For the 30 frames used, positions stay well inside the accepted range.
void SampleScript(CInput& in, uint32_t f) {
    if (f % 3 == 0) in.OnMouse(0, int32_t(f) - 20, 20 - int32_t(f));
    if (f == 4) in.OnKey('A', 1, kKeyWentDown | kKeyShift);
    if (f == 6) in.OnKey('A', 1, kKeyShift);
    if (f == 7) in.OnMouse(kMouseLeftButton, 1, 1);
    if (f == 9) in.OnMouse(0, 1, 1);
    if (f == 10) in.OnMouse(kMouseRightButton, 2, 2);
    if (f == 11) in.OnMouse(0, 2, 2);
}

// Records `frames` frames of the script with a mouse input and answers the
// sent record of every frame.
std::vector<Bytes> RecordRun(CRecordingArchive& archive, uint32_t frames, const Script& script) {
    // The header has to be in the archive before the input adds entries.
    archive.WriteHeader(0x12345678, 1);
    CMouseInput input(&archive);
    std::vector<Bytes> sent;
    for (uint32_t f = 1; f <= frames; ++f) {
        script(input, f);
        input.Update(f);
        sent.push_back(RecordBytes(input.SentRecord()));
    }
    // EXPECT rather than ASSERT, because the ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(archive.Finish());
    return sent;
}

TEST_F(InputTest, APlayedBackRecordingGivesTheSameRecordsFrameByFrame) {
    auto recording = CRecordingArchive::InMemory();
    const std::vector<Bytes> live = RecordRun(*recording, 30, SampleScript);
    const Bytes file = recording->Bytes();

    // An entry for each frame in which the record changed, then the end marker.
    const formats::Recording parsed = formats::ParseRecording(file);
    EXPECT_EQ(parsed.stop, formats::RecordingStop::EndMarker);
    EXPECT_EQ(parsed.header.seed, 0x12345678u);
    EXPECT_EQ(parsed.header.inputKind, 1);
    std::vector<uint32_t> frames;
    for (const auto& e : parsed.entries) frames.push_back(e.frame);
    // Frames 3, 6, 9 and so on come from the steering, the others from keys and buttons. Frame 5
    // is absent although 'A' vanishes from the record there, as a key leaving the record makes no
    // entry.
    EXPECT_EQ(frames, (std::vector<uint32_t>{3, 4, 6, 7, 9, 10, 11, 12, 15, 18, 21, 24, 27, 30}));

    auto playback = CRecordingArchive::FromBytes(file);
    ASSERT_TRUE(playback->ReadHeader());
    EXPECT_EQ(playback->Seed(), 0x12345678u);
    CMouseInput input(playback.get());
    EXPECT_TRUE(input.IsPlayingBack());
    // The next frame number is known before the first Update; frames 1 and 2 send the empty
    // record.
    EXPECT_EQ(input.NextRecordedFrame(), 3u);
    for (uint32_t f = 1; f <= 30; ++f) {
        // Live events during playback are overwritten by the recording.
        input.OnKey('Z', 1, kKeyWentDown | kKeyAlt);
        input.OnMouse(kMouseLeftButton, 99, 99);
        input.Update(f);
        // Stops at the first difference, since later frames would probably differ as well.
        ASSERT_EQ(RecordBytes(input.SentRecord()), live[f - 1]) << "frame " << f;
        // The last entry is at frame 30, so until then there must be another one ahead.
        if (f < 30) {
            EXPECT_NE(input.NextRecordedFrame(), 0u) << f;
        }
    }
    EXPECT_EQ(input.NextRecordedFrame(), 0u);
    EXPECT_EQ(input.PlaybackStop(), formats::RecordingStop::EndMarker);
}

// Fifty frames without an event store no entries, leaving the nine header bytes and a four-byte
// end marker.
TEST_F(InputTest, AQuietKeyboardRunIsThirteenBytes) {
    testsupport::TempDir dir;
    const std::string path = dir / "quiet.rec";
    {
        std::string error;
        auto archive = CRecordingArchive::CreateRecording(path, &error);
        ASSERT_TRUE(archive) << error;
        archive->WriteHeader(777, 2);
        CInput input(archive.get());
        for (uint32_t f = 1; f <= 50; ++f) input.Update(f);
        EXPECT_TRUE(archive->Finish());
    }
    // Format word 0, 0, 0, 1; then the seed 777, which is 0x0309, low byte first as 09 03 00 00;
    // then input kind 2. The final four zeros are a frame number of 0, the end marker.
    EXPECT_EQ(testsupport::ReadBytes(path), (Bytes{0, 0, 0, 1, 0x09, 0x03, 0, 0, 2, 0, 0, 0, 0}));

    auto playback = CRecordingArchive::OpenPlayback(path);
    ASSERT_TRUE(playback);
    ASSERT_TRUE(playback->ReadHeader());
    EXPECT_EQ(playback->InputKind(), 2);
    CInput input(playback.get());
    EXPECT_EQ(input.NextRecordedFrame(), 0u);  // ends at once
    EXPECT_EQ(input.PlaybackStop(), formats::RecordingStop::EndMarker);

    std::string error;
    EXPECT_EQ(CRecordingArchive::OpenPlayback(dir / "missing.rec", &error), nullptr);
    EXPECT_FALSE(error.empty());
    // The parent folder is missing, so the file cannot be created and the answer is null.
    EXPECT_EQ(CRecordingArchive::CreateRecording(dir / "no/such/folder.rec", &error), nullptr);
}

TEST_F(InputTest, AnInputThatReplacesAnotherStartsAtTheSameFrame) {
    // Each entry is a frame number and a record. The third value of the record lands in channel 0,
    // which the last check reads.
    const formats::RecordingEntry entries[] = {{2, {0, 0, 5}}, {4, {0, 0, 6}}};
    auto archive = CRecordingArchive::FromBytes(formats::WriteRecording({1, 3}, entries));
    ASSERT_TRUE(archive->ReadHeader());
    {
        // Building an input already looks at the first entry. That must not use it up, or the
        // second input would start at frame 4 and miss the 5 of frame 2.
        CInput first(archive.get());  // the joystick input that was not ready
        EXPECT_EQ(first.NextRecordedFrame(), 2u);
    }
    CMouseInput second(archive.get());
    EXPECT_EQ(second.NextRecordedFrame(), 2u);
    second.Update(1);
    second.Update(2);
    EXPECT_EQ(second.SentRecord().channels[0], 5);
}

// Nine bytes: the format word, a four-byte seed, and the input kind, which a case can replace with
// an unknown one.
Bytes Header(uint8_t kind = 1) { return {0, 0, 0, 1, 1, 2, 3, 4, kind}; }

void Append(Bytes& b, std::initializer_list<uint8_t> more) { b.insert(b.end(), more); }

// Builds a 16-byte entry by hand so that cases can break the rules of the format: the frame number
// with its low byte first, then a 12-byte record that is zero except for channel 0 at offset 2.
void AppendEntry(Bytes& b, uint32_t frame, int8_t channel0) {
    Append(b, {uint8_t(frame), uint8_t(frame >> 8), uint8_t(frame >> 16), uint8_t(frame >> 24)});
    Bytes rec(12, 0);
    rec[2] = uint8_t(channel0);
    b.insert(b.end(), rec.begin(), rec.end());
}

// Playback ends at the first entry that breaks the format, and the input goes on sending the last
// good record. Frame numbers must rise from entry to entry. The frame number of the next entry is
// read ahead, right after the current record, while its record is read when that frame comes.
TEST_F(InputTest, HostileRecordingsEndThePlaybackCleanly) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool header;                   // ReadHeader's answer
        formats::RecordingStop stop;
        uint32_t endsAtFrame;          // NextRecordedFrame is 0 after this frame's Update (0: from the start)
        std::vector<int8_t> channel0;  // channel 0 sent at frames 1, 2, ...
    };
    std::vector<Case> cases;
    {
        // Frame 2 has no entry and repeats the 10 of frame 1. After the record of frame 3 there is
        // no further frame number, so playback stops there and 30 stays.
        Bytes b = Header();
        AppendEntry(b, 1, 10);
        AppendEntry(b, 3, 30);
        cases.push_back({"no end marker", b, true, formats::RecordingStop::Truncated, 3, {10, 10, 30, 30}});
    }
    {
        Bytes b = Header();
        AppendEntry(b, 2, 20);
        // The second 2 is not higher than the first, which ends playback within frame 2. Neither
        // 21 nor the entry for frame 4 is sent.
        AppendEntry(b, 2, 21);
        AppendEntry(b, 4, 40);
        Append(b, {0, 0, 0, 0});
        cases.push_back({"a frame number repeated", b, true, formats::RecordingStop::FrameOrder, 2, {0, 20, 20, 20}});
    }
    {
        Bytes b = Header();
        // The falling number is seen as soon as frame 3 has been read, so its 30 stays in force.
        AppendEntry(b, 3, 30);
        AppendEntry(b, 1, 10);
        Append(b, {0, 0, 0, 0});
        cases.push_back({"frame numbers falling", b, true, formats::RecordingStop::FrameOrder, 3, {0, 0, 30, 30}});
    }
    {
        Bytes b = Header();
        AppendEntry(b, 1, 10);
        // The frame number is complete, so after frame 1 the next frame is still 2. The record has
        // three bytes instead of twelve, which shows when frame 2 asks for it; channel 0 keeps its
        // 10.
        Append(b, {2, 0, 0, 0, 0, 0, 99});  // the entry of frame 2 breaks off
        cases.push_back({"an entry cut short", b, true, formats::RecordingStop::Truncated, 2, {10, 10, 10}});
    }
    {
        // The entry after the header is well formed but must not be played: channel 0 stays 0, not
        // 10.
        Bytes b = Header(9);
        AppendEntry(b, 1, 10);
        Append(b, {0, 0, 0, 0});
        cases.push_back({"an unknown input kind", b, false, formats::RecordingStop::UnknownKind, 0, {0, 0}});
    }
    {
        // The length is right and the format word has its bytes reversed, so the reason must be
        // the format and not a short file.
        Bytes b = {1, 0, 0, 0, 1, 2, 3, 4, 1};
        cases.push_back({"a wrong format word", b, false, formats::RecordingStop::BadFormat, 0, {0}});
    }
    cases.push_back({"an empty file", {}, false, formats::RecordingStop::Truncated, 0, {0}});
    cases.push_back({"a header cut short", {0, 0, 0, 1, 5}, false, formats::RecordingStop::Truncated, 0, {0}});

    for (const Case& c : cases) {
        auto archive = CRecordingArchive::FromBytes(c.bytes);
        EXPECT_EQ(archive->ReadHeader(), c.header) << c.what;
        // Built even when ReadHeader has failed: the input must then act as a playback that is
        // already over.
        CMouseInput input(archive.get());
        // With a bad header this holds before the first Update, too.
        if (c.endsAtFrame == 0) {
            EXPECT_EQ(input.NextRecordedFrame(), 0u) << c.what;
        }
        for (uint32_t f = 1; f <= c.channel0.size(); ++f) {
            // The 50 must not show up even after playback has stopped. An input given a playback
            // archive does not fall back to live events.
            input.OnMouse(0, 50, 50);  // ignored during playback
            input.Update(f);
            EXPECT_EQ(input.SentRecord().channels[0], c.channel0[f - 1]) << c.what << ", frame " << f;
            if (f >= c.endsAtFrame) {
                EXPECT_EQ(input.NextRecordedFrame(), 0u) << c.what << ", frame " << f;
            } else {
                EXPECT_NE(input.NextRecordedFrame(), 0u) << c.what << ", frame " << f;
            }
        }
        EXPECT_EQ(input.PlaybackStop(), c.stop) << c.what;
        // The archive's description has to contain the reason's text, not just the code that
        // PlaybackStop returns.
        EXPECT_NE(archive->Describe().find(formats::RecordingStopText(c.stop)), std::string::npos) << c.what;
    }
}

} // namespace
} // namespace vesk
