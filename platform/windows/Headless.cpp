/*
 * Runs the window layer without a display and checks its pictures. The constructor saves the text
 * mode and clock, puts its own in place and hands a HeadlessBackend to Desktop; the destructor
 * shuts the desktop down before it restores them. The input methods just queue events, which Pump
 * or a running message loop takes out through PollInput. When a loop has to wait, Wait calls idle,
 * and Script uses that to feed a test one step at a time.
 */
#include "platform/windows/Headless.h"

#include "platform/input/KeyMap.h"
#include "platform/windows/VirtualKeys.h"

#include <cstdlib>
#include <filesystem>

namespace plat {

// Events come out in the order they were pushed; ev is left as it was when the queue is empty.
bool HeadlessBackend::PollInput(InputEvent& ev) {
    if (input_.empty()) return false;
    ev = input_.front();
    input_.pop_front();
    return true;
}

// The timeout is ignored: a waiting loop goes on through what idle injects or moves, and false
// tells it to give up.
bool HeadlessBackend::Wait(uint32_t) {
    // Workers may have posted something on their way to the present time.
    clock_->Settle();
    if (!idle) return false;
    return idle();
}

HeadlessDesktop::HeadlessDesktop(Size screen, uint32_t startMs) : clock_(startMs) {
    previousText_ = GetTextRendering();
    SetTextRendering(TextRendering::Builtin);
    previousClock_ = &CurrentClock();
    SetCurrentClock(&clock_);
    // Each desktop starts with every key up and the lock keys off.
    CurrentKeyState() = KeyState{};
    auto b = std::make_unique<HeadlessBackend>(screen, &clock_);
    // Taken before the move empties b. Desktop owns the back end from then on, so backend_ must
    // not be used after Shutdown.
    backend_ = b.get();
    Desktop::Init(std::move(b));
}

HeadlessDesktop::~HeadlessDesktop() {
    // The windows go first, while the clock and the fonts they were using are still in place.
    Desktop::Shutdown();
    // A SystemClock is put back as null; another clock, such as that of an outer HeadlessDesktop,
    // by its pointer.
    SetCurrentClock(dynamic_cast<SystemClock*>(previousClock_) ? nullptr : previousClock_);
    SetTextRendering(previousText_);
}

void HeadlessDesktop::Pump() {
    // Settling first lets what the workers post be handled in this same pump.
    clock_.Settle();
    Desktop::Get().PumpPending();
}

// The last step is cut to what remains: RunFor(25) advances 10, 10 and 5 and pumps four times. The
// step must be above 0, as ms shrinks by it.
void HeadlessDesktop::RunFor(uint32_t ms, uint32_t step) {
    Pump();
    while (ms > 0) {
        uint32_t s = std::min(ms, step);
        Advance(s);
        Pump();
        ms -= s;
    }
}

void HeadlessDesktop::KeyDown(uint32_t vk) {
    InputEvent e;
    e.type = InputEvent::Type::KeyDown;
    e.key = vk;
    backend_->Push(e);
}

void HeadlessDesktop::KeyUp(uint32_t vk) {
    InputEvent e;
    e.type = InputEvent::Type::KeyUp;
    e.key = vk;
    backend_->Push(e);
}

void HeadlessDesktop::Key(uint32_t vk) {
    KeyDown(vk);
    // -1 means the key has no character. Shift is read now, as the events are queued, and not when
    // they are handled; it chooses between 'A' (65) and 'a' (97) but leaves digits alone.
    int ch = -1;
    if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB || vk == VK_BACK || vk == VK_SPACE) ch = int(vk);
    else if ((vk >= '0' && vk <= '9')) ch = int(vk);
    else if (vk >= 'A' && vk <= 'Z') ch = int((GetKeyState(VK_SHIFT) & 0x8000) ? vk : vk + 32);
    if (ch >= 0) Char(char(ch));
    KeyUp(vk);
}

void HeadlessDesktop::Char(char ch) {
    InputEvent e;
    e.type = InputEvent::Type::Char;
    // Without the cast a byte such as 0xE9 could arrive as a negative number turned into a huge
    // key.
    e.key = uint8_t(ch);
    backend_->Push(e);
}

void HeadlessDesktop::MouseMove(Point p) {
    InputEvent e;
    e.type = InputEvent::Type::MouseMove;
    e.pt = p;
    backend_->Push(e);
}

void HeadlessDesktop::LButtonDown(Point p) {
    // The move comes first so that the pointer is already at p when the press is handled.
    MouseMove(p);
    InputEvent e;
    e.type = InputEvent::Type::ButtonDown;
    e.pt = p;
    backend_->Push(e);
}

void HeadlessDesktop::LButtonUp(Point p) {
    MouseMove(p);
    InputEvent e;
    e.type = InputEvent::Type::ButtonUp;
    e.pt = p;
    backend_->Push(e);
}

void HeadlessDesktop::Click(Point p) {
    LButtonDown(p);
    LButtonUp(p);
}

void HeadlessDesktop::RButtonDown(Point p) {
    MouseMove(p);
    InputEvent e;
    e.type = InputEvent::Type::ButtonDown;
    e.pt = p;
    e.button = 1;
    backend_->Push(e);
}

void HeadlessDesktop::RButtonUp(Point p) {
    InputEvent e;
    e.type = InputEvent::Type::ButtonUp;
    e.pt = p;
    e.button = 1;
    backend_->Push(e);
}

void HeadlessDesktop::Wheel(Point p, int notches) {
    InputEvent e;
    e.type = InputEvent::Type::Wheel;
    e.pt = p;
    e.wheel = notches;
    backend_->Push(e);
}

Point HeadlessDesktop::CenterOf(const Window* w) {
    Rect r = w->GetWindowRect();
    return {r.left + r.Width() / 2, r.top + r.Height() / 2};
}

void HeadlessDesktop::Script(std::vector<std::function<void()>> steps) {
    // The list and the position are shared because the function outlives this call and
    // std::function may copy it; the copies then advance together.
    auto list = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    backend_->idle = [list, next] {
        // The position advances before the step runs, so a step that opens a modal loop of its own
        // goes on with the next step there and does not repeat itself.
        if (*next >= list->size()) return false;
        (*list)[(*next)++]();
        return true;
    };
}

Surface HeadlessDesktop::Screenshot() {
    Desktop::Get().PaintAll();
    return Desktop::Get().Compose();
}

bool MatchesGolden(const Surface& picture, const std::string& goldenPath, std::string* message) {
    const char* update = std::getenv("ZEV_UPDATE_GOLDEN");
    if (update && std::string(update) != "0") {
        std::filesystem::create_directories(std::filesystem::path(goldenPath).parent_path());
        bool ok = picture.SavePng(goldenPath);
        if (message) *message = ok ? "golden written: " + goldenPath : "cannot write " + goldenPath;
        return ok;
    }
    // "a/b.png" gives "a/b.actual.png"; a name without ".png" keeps all of its text.
    std::string actual = goldenPath.substr(0, goldenPath.size() - (goldenPath.ends_with(".png") ? 4 : 0)) + ".actual.png";
    Surface golden;
    try {
        golden = Surface::LoadPng(goldenPath);
    } catch (const std::exception& e) {
        picture.SavePng(actual);
        if (message) *message = std::string(e.what()) + " (picture written to " + actual + "; set ZEV_UPDATE_GOLDEN=1 to make it)";
        return false;
    }
    if (golden == picture) {
        // A picture left by an earlier mismatch is removed; with the error code, a missing file
        // does not throw.
        std::error_code ec;
        std::filesystem::remove(actual, ec);
        return true;
    }
    picture.SavePng(actual);
    // Pixels are compared just for equal sizes; otherwise the count stays 0 and the sizes in the
    // message tell the difference.
    int32_t diff = 0;
    if (golden.width() == picture.width() && golden.height() == picture.height())
        for (int32_t y = 0; y < golden.height(); ++y)
            for (int32_t x = 0; x < golden.width(); ++x) diff += golden.at(x, y) != picture.at(x, y);
    if (message)
        *message = "picture differs from " + goldenPath + " (" + std::to_string(diff) + " pixels; size " +
                   std::to_string(picture.width()) + "x" + std::to_string(picture.height()) + " vs " +
                   std::to_string(golden.width()) + "x" + std::to_string(golden.height()) + "); written to " + actual;
    return false;
}

} // namespace plat
