// The mission window: SDL key and mouse events become the bytes of the
// engine's input record; chat typing; the engine's cursor.
#include "SessionFixture.h"

#include "frontend/host/Input.h"
#include "frontend/host/MouseInput.h"
#include "frontend/host/SimInfo.h"
#include "platform/input/KeyMap.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/SdlBackend.h"
#include "platform/windows/VirtualKeys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace vesk::test {
namespace {

using Record = std::array<uint8_t, 12>;

// Copies the record into an array, which can be compared with == and printed byte by byte when a
// check fails.
Record Bytes(const zabi::InputRecord& r) {
    Record out;
    std::memcpy(out.data(), &r, out.size());
    return out;
}

// One SDL event as the back end gets it from the system.
struct SdlInput {
    enum Kind { Key, Move, Button } kind;
    // The key as the layout names it, while scan is the physical key. They may disagree, as in the
    // keypad cases where SDLK_LEFT comes from SDL_SCANCODE_KP_4.
    SDL_Keycode sym = 0;
    SDL_Scancode scan = SDL_SCANCODE_UNKNOWN;
    bool down = true;
    // The modifier state the event claims. It is not worked out from earlier events, so a test
    // that holds Shift has to pass KMOD_LSHIFT with the next key too.
    uint16_t mod = KMOD_NONE;
    bool repeat = false;
    int32_t x = 0, y = 0;
    uint8_t button = 0;

    // Fills only the part of the event that belongs to kind and leaves the rest zero. SDL copies
    // the event into its queue, so the local may go away; the window sees it at the next pump.
    void Push() const {
        SDL_Event e{};
        if (kind == Key) {
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.repeat = repeat ? 1 : 0;
            e.key.keysym.sym = sym;
            e.key.keysym.scancode = scan;
            e.key.keysym.mod = mod;
        } else if (kind == Move) {
            e.type = SDL_MOUSEMOTION;
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = button;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
};

SdlInput KeyDown(SDL_Keycode sym, SDL_Scancode scan, uint16_t mod = KMOD_NONE, bool repeat = false) {
    return {SdlInput::Key, sym, scan, true, mod, repeat};
}
SdlInput KeyUp(SDL_Keycode sym, SDL_Scancode scan, uint16_t mod = KMOD_NONE) {
    return {SdlInput::Key, sym, scan, false, mod};
}
// The initialisers here and in the helpers around it go by position, so a change in the order of
// SdlInput's fields must be repeated in them.
SdlInput MoveTo(int32_t x, int32_t y) { return {SdlInput::Move, 0, SDL_SCANCODE_UNKNOWN, true, 0, false, x, y}; }
SdlInput Press(uint8_t button, bool down, int32_t x, int32_t y) {
    return {SdlInput::Button, 0, SDL_SCANCODE_UNKNOWN, down, 0, false, x, y, button};
}

// Record bytes: 0, buttons, channels 0..7, key, key down.
Record R(uint8_t buttons, std::array<int8_t, 8> channels, uint8_t key, uint8_t down) {
    Record r{};
    r[1] = buttons;
    // Channels are signed but stored as raw bytes, so -127 is expected as 0x81. Channels a case
    // leaves out are 0, and so is byte 0.
    for (int i = 0; i < 8; ++i) r[size_t(2 + i)] = uint8_t(channels[size_t(i)]);
    r[10] = key;
    r[11] = down;
    return r;
}

// An SDL desktop on the dummy video driver for one case: every key starts up.
class SdlDesktop {
public:
    SdlDesktop() {
        // Has to be set before SDL starts its video part, which reads the variable then; the dummy
        // driver needs no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        try {
            plat::Desktop::Init(std::make_unique<plat::SdlBackend>("run", plat::Size{640, 480}));
        } catch (const std::exception& e) {
            // A failure is kept as text instead of leaving the constructor, so the test can skip
            // itself and say why.
            error = e.what();
        }
        // The key state is shared by the whole process. Several cases end with a key still down,
        // and it would otherwise be held at the start of the next one.
        plat::CurrentKeyState() = plat::KeyState{};
    }
    ~SdlDesktop() {
        if (!error.empty()) return;
        plat::Desktop::Shutdown();
        // Also process-wide, so it is set for the tests that run after this one.
        plat::SetTextRendering(plat::TextRendering::Builtin);
    }
    std::string error;
};

TEST(SimWindowSdl, SdlKeyAndMouseEventsBecomeTheInputRecord) {
    // A trial desktop that lives only for this declaration, so it is gone before the cases create
    // their own.
    if (const std::string error = SdlDesktop().error; !error.empty()) GTEST_SKIP() << error;
    constexpr uint8_t kFire = zabi::kInputFire, kLook = zabi::kInputLook, kShift = zabi::kInputShift,
                      kAlt = zabi::kInputAlt, kHeld = zabi::kInputButtonHeld;
    struct Case {
        const char* name;
        bool mouse;  // a mouse input, else the keyboard input
        // The outer list is frames, the inner one the events that arrive together before that
        // frame's update.
        std::vector<std::vector<SdlInput>> frames;
        // May be longer than frames, because only one key event is passed on per frame: A down and
        // up together give A down, A up and then an empty record.
        std::vector<Record> records;  // after each frame
        // Whether a chat line is still open after the last record.
        bool chatTyping = false;
    };
    // The look cases show how one bit redirects the mouse. With it set, the point (500, 100) in a
    // 640 by 480 window lands in channels 6 and 7 as 71 and -74, and the steering channels 0 and 1
    // stay at 0. Without it the same kind of movement fills channels 0 and 1. Of the two F5 cases,
    // the look bit drops on F5 alone and stays when Ctrl is down.
    const std::vector<Case> cases = {
        {"a key goes down", false, {{KeyDown(SDLK_a, SDL_SCANCODE_A)}}, {R(0, {}, 'A', 1)}},
        {"down and up in one frame: both, one a frame", false,
         {{KeyDown(SDLK_a, SDL_SCANCODE_A), KeyUp(SDLK_a, SDL_SCANCODE_A)}},
         {R(0, {}, 'A', 1), R(0, {}, 'A', 0), R(0, {}, 0, 0)}},
        {"a held key reaches the engine once; its repeats never", false,
         {{KeyDown(SDLK_a, SDL_SCANCODE_A)}, {KeyDown(SDLK_a, SDL_SCANCODE_A, KMOD_NONE, true)},
          {KeyUp(SDLK_a, SDL_SCANCODE_A)}},
         {R(0, {}, 'A', 1), R(0, {}, 0, 0), R(0, {}, 'A', 0)}},
        {"Shift stays set until Shift goes up", false,
         {{KeyDown(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), KeyDown(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT)},
          {KeyUp(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT)},
          {KeyUp(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT)}},
         {R(kShift, {}, 0x10, 1), R(kShift, {}, 'A', 1), R(kShift, {}, 'A', 0), R(0, {}, 0x10, 0)}},
        {"Alt alone is a system key for the input", false, {{KeyDown(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT)}},
         {R(kAlt, {}, 0x12, 1)}},
        {"F10 reaches the input like any key", false, {{KeyDown(SDLK_F10, SDL_SCANCODE_F10)}}, {R(0, {}, 0x79, 1)}},
        {"Alt+F4 reaches the input; nothing closes", false,
         {{KeyDown(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT), KeyDown(SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT)}},
         {R(kAlt, {}, 0x12, 1), R(kAlt, {}, 0x73, 1)}},
        {"Caps Lock on: F5 alone is no chat key", false,
         {{KeyDown(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_CAPS)}, {KeyDown(SDLK_F5, SDL_SCANCODE_F5, KMOD_CAPS)}},
         {R(kLook, {}, 0x14, 1), R(0, {}, 0x74, 1)}},
        {"Caps Lock on: Ctrl+F5 is", false,
         {{KeyDown(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_CAPS)},
          {KeyDown(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_CAPS | KMOD_LCTRL),
           KeyDown(SDLK_F5, SDL_SCANCODE_F5, KMOD_CAPS | KMOD_LCTRL)}},
         {R(kLook, {}, 0x14, 1), R(kLook, {}, 0x11, 1), R(kLook, {}, 0x74, 1)}},
        {"Caps Lock on: the mouse looks (channels 6 and 7)", true,
         {{KeyDown(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_CAPS), MoveTo(500, 100)}},
         {R(kLook, {0, 0, 0, 0, 0, 0, 71, -74}, 0x14, 1)}},
        {"the mouse steers from the centre", true, {{MoveTo(0, 479)}, {MoveTo(639, 0)}, {MoveTo(320, 240)}},
         {R(0, {-127, 126}, 0, 0), R(0, {126, -127}, 0, 0), R(0, {0, 0}, 0, 0)}},
        {"the left button fires", true,
         {{Press(SDL_BUTTON_LEFT, true, 320, 240)}, {Press(SDL_BUTTON_LEFT, false, 320, 240)}},
         {R(kFire | kHeld, {}, 0, 0), R(0, {}, 0, 0)}},
        {"the right button is Enter", true,
         {{Press(SDL_BUTTON_RIGHT, true, 320, 240)}, {Press(SDL_BUTTON_RIGHT, false, 320, 240)}},
         {R(0, {}, 0x0D, 1), R(0, {}, 0x0D, 0)}},
        // During a run the keypad gives the number pad's codes with Num Lock
        // off, also where the layout names its keys as the cursor keys.
        {"keypad 8 with Num Lock off", false,
         {{KeyDown(SDLK_KP_8, SDL_SCANCODE_KP_8)}, {KeyUp(SDLK_KP_8, SDL_SCANCODE_KP_8)}},
         {R(0, {}, 0x68, 1), R(0, {}, 0x68, 0)}},
        {"keypad 4 and 6 named as arrows", false,
         {{KeyDown(SDLK_LEFT, SDL_SCANCODE_KP_4)}, {KeyDown(SDLK_RIGHT, SDL_SCANCODE_KP_6)}},
         {R(0, {}, 0x64, 1), R(0, {}, 0x66, 1)}},
        {"the arrows stay arrows", false, {{KeyDown(SDLK_UP, SDL_SCANCODE_UP)}}, {R(0, {}, 0x26, 1)}},
        {"the backquote begins a chat line and gives the input nothing", false,
         {{KeyDown(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE), KeyUp(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE)},
          {KeyDown(SDLK_a, SDL_SCANCODE_A), KeyUp(SDLK_a, SDL_SCANCODE_A)}},
         {R(0, {}, 0, 0), R(0, {}, 0, 0)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SdlDesktop desktop;
        ASSERT_TRUE(desktop.error.empty()) << desktop.error;
        // The window keeps only a raw pointer to the input, so the input is declared first and
        // destroyed after it.
        std::unique_ptr<CInput> input = c.mouse ? std::make_unique<CMouseInput>() : std::make_unique<CInput>();
        CSimulation run(nullptr, nullptr, false, false);
        CSimWindow window(input.get());
        ASSERT_EQ(window.Create(640, 480, nullptr), 1);
        // The records may outlast the frames of events: key events of one
        // frame reach the input one a frame.
        for (size_t f = 0; f < c.records.size(); ++f) {
            if (f < c.frames.size())
                for (const SdlInput& e : c.frames[f]) e.Push();
            // Pumping must come before Update: it delivers the queued events to the window, and
            // Update then builds the record from what arrived. The other way round, records would
            // lag one frame behind.
            plat::Desktop::Get().PumpPending();
            input->Update(uint32_t(f + 1));
            EXPECT_EQ(Bytes(input->SentRecord()), c.records[f]) << "frame " << f + 1;
        }
        EXPECT_EQ(window.IsChatTyping(), c.chatTyping);
        // Shows that no event closed or hid the window, which matters most for Alt+F4.
        EXPECT_TRUE(window.IsWindow() && window.IsWindowVisible());
    }
}

// The expected values fit the distance from the middle times 127, divided by half the size and cut
// towards zero. Position 160 of 640 gives -160 * 127 / 320 = -63.5, so -63, and 639 gives 126.6,
// so 126. Sizes 1 and 0 have no half to divide by and must give 0.
TEST(SimWindow, MouseOffsetsRunFromTheLeftEdgeToJustShortOfTheRight) {
    struct Case {
        int32_t position, size, offset;
    } cases[] = {
        {0, 640, -127}, {639, 640, 126}, {320, 640, 0}, {160, 640, -63}, {479, 480, 126}, {0, 1, 0}, {5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSimWindow::MouseOffset(c.position, c.size), c.offset) << c.position << " of " << c.size;
}

// The same window and input on the headless desktop, where a test sends keys and characters
// separately and moves the clock itself.
class SimWindowTest : public ::testing::Test {
protected:
    SimWindowTest() : run(nullptr, nullptr, false, false), window(&input) {
        // Clears keys that an earlier test in this process may have left down.
        plat::CurrentKeyState() = plat::KeyState{};
        Devices() = {};
        Devices().cursor = &cursor;
        // EXPECT and not ASSERT, because a fatal check returns from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(window.Create(640, 480, nullptr), 1);
    }
    // The table is cleared in the destructor's body because cursor, declared last but one, is
    // destroyed before window; the window must not find a dangling pointer while it goes.
    ~SimWindowTest() override { Devices() = {}; }
    // Runs one frame: delivers what is queued, then updates the input under the next frame number
    // and returns the record.
    Record Frame() {
        desk.Pump();
        input.Update(++frame);
        return Bytes(input.SentRecord());
    }

    plat::HeadlessDesktop desk;
    CInput input;
    CSimulation run;
    CSimWindow window;
    NullCursor cursor;
    uint32_t frame = 0;
};

TEST_F(SimWindowTest, ChatTypingTakesTheKeyboardUntilEnterOrEsc) {
    desk.KeyDown(plat::vk::kOem3);
    // The character that belongs to the opening key. It must not become the first letter of the
    // line, which the later text "zab" confirms.
    desk.Char('`');
    desk.KeyUp(plat::vk::kOem3);
    EXPECT_EQ(Frame(), R(0, {}, 0, 0));
    EXPECT_TRUE(window.IsChatTyping());
    EXPECT_TRUE(run.IsTyping());  // the prompt shows before any character

    // "z" is taken, "{" and the backquote are not; Backspace takes one back.
    for (char ch : {'z', '{', '`', 'a', 'b'}) desk.Char(ch);
    // The typed characters fill the chat line only; the engine's record stays empty.
    EXPECT_EQ(Frame(), R(0, {}, 0, 0));
    EXPECT_EQ(run.TypedLine(), "zab");
    desk.Key(plat::VK_BACK);
    // Pump alone is enough here, since only the typed line is checked and no record is needed.
    desk.Pump();
    EXPECT_EQ(run.TypedLine(), "za");

    // Enter sends the line; only its key-up reaches the input.
    desk.KeyDown(plat::VK_RETURN);
    desk.Pump();
    EXPECT_FALSE(window.IsChatTyping());
    EXPECT_FALSE(run.IsTyping());
    EXPECT_TRUE(run.TypedLine().empty());
    desk.KeyUp(plat::VK_RETURN);
    EXPECT_EQ(Frame(), R(0, {}, 0x0D, 0));

    // Esc drops a line.
    desk.KeyDown(plat::vk::kOem3);
    desk.Char('q');
    // Esc is sent as a character, without a key-down, and that alone must end the typing.
    desk.Char(0x1B);
    desk.Pump();
    EXPECT_FALSE(window.IsChatTyping());
    EXPECT_FALSE(run.IsTyping());
    EXPECT_TRUE(run.TypedLine().empty());
}

TEST_F(SimWindowTest, TheEngineCursorShowsOverTheWindowAndAgainAQuarterSecondAfterAKey) {
    // The window is not given this object; it has to pick up the cursor fields from the current
    // CSimInfo.
    CSimInfo sim(nullptr, &input, nullptr);
    int engineCursor = 0;
    sim.cursorHandle = &engineCursor;
    sim.cursorVisible = 1;
    // Movement over the window is what makes it apply the engine's cursor.
    desk.MouseMove({100, 100});
    desk.Pump();
    EXPECT_EQ(cursor.current, &engineCursor);

    // The engine hides its cursor in answer to a key; the window shows that
    // 250 ms after the key, without the mouse moving.
    cursor.current = nullptr;
    desk.KeyDown('A');
    desk.Pump();
    sim.cursorVisible = 0;
    // Put back after the key was handled, so that the null seen at the end can only come from the
    // delayed refresh.
    cursor.current = &engineCursor;
    desk.RunFor(240);
    EXPECT_EQ(cursor.current, &engineCursor);
    // 240 + 20 = 260 ms after the key, just past the 250 ms mark that the previous step stopped
    // short of.
    desk.RunFor(20);
    EXPECT_EQ(cursor.current, nullptr);
}

} // namespace
} // namespace vesk::test
