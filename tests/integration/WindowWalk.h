// A program in a real window of an X server of the test's own, driven with
// XTest as a keyboard and a mouse would drive it, and read back from the
// server: what the first-flight walks need (FirstFlightWalkTest.cpp).
#pragma once

#ifdef ZEV_HAVE_XTEST

#include "support/ChildState.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include "platform/display/Png.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace walk {

using Clock = std::chrono::steady_clock;

// 0xRRGGBB pixels of the program's window.
struct Picture {
    // Pixels lie row after row, width to a row: in a 640 wide picture At(3, 2) reads index 1283.
    // At checks no bounds, so x and y must lie within the picture.
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // The whole word is compared, so a pixel must have a clear top byte to match an 0xRRGGBB
    // colour. Grab leaves its pixels that way.
    int Count(uint32_t rgb) const {
        int n = 0;
        for (uint32_t c : pixels) n += c == rgb;
        return n;
    }
};

// Pictures of different sizes count as differing in all of a's pixels, because their indexes would
// not name the same places.
inline int Differing(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return a.width * a.height;
    int n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

// Holds one connection to the X server and one window on it. Open must succeed first, then
// FindWindowOf must find the window. Grabbing, keys, clicks and Close all act on that stored
// window.
class XSession {
public:
    ~XSession() {
        if (display_) XCloseDisplay(display_);
    }
    bool Open() {
        // A null name makes Xlib read DISPLAY, so the fixture must set that variable before it
        // calls Open.
        display_ = XOpenDisplay(nullptr);
        if (!display_) return false;
        // Xlib's default handler ends the process on a protocol error. A window can vanish between
        // being listed and being asked about, so errors are ignored here and the calls' return
        // values tell of failure. The handler holds for the whole process.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        int event = 0, error = 0, major = 0, minor = 0;
        return XTestQueryExtension(display_, &event, &error, &major, &minor);
    }
    // Num Lock as the keyboard's lights show it.
    bool NumLockOn() {
        // Stays 0 if the server gives no answer, which then reads as Num Lock off.
        unsigned state = 0;
        XkbGetIndicatorState(display_, XkbUseCoreKbd, &state);
        // The Num Lock light is the second of the core keyboard's.
        return (state & 2u) != 0;
    }
    // Searches the root window's direct children for a viewable one whose _NET_WM_PID is the given
    // process. It returns false while there is none yet, so it is meant to be polled. Once a
    // window is stored the loop does no more work.
    bool FindWindowOf(pid_t pid) {
        // True asks for the atom only if it exists already. None means no client has named it so
        // far, so no window can carry the property.
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", True);
        if (pidAtom == None) return false;
        ::Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return false;
        for (unsigned i = 0; i < count && !window_; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // Xlib hands over format 32 items as an array of longs, even where a long has 64 bits,
            // hence the cast to unsigned long and not to a 32-bit type.
            if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success &&
                data && items == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid) {
                // A window can exist before it is mapped, and XGetImage needs a viewable one, so
                // an unmapped window is passed over until a later poll.
                XWindowAttributes a;
                if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable) window_ = children[i];
            }
            // Xlib allocates the property's data whether or not it matched, so it is freed on each
            // turn of the loop.
            if (data) XFree(data);
        }
        if (children) XFree(children);
        return window_ != 0;
    }
    // The window's size is asked anew at each grab, so a change of video mode is followed. When a
    // call fails, out keeps what it held.
    bool Grab(Picture& out) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, window_, &a)) return false;
        XImage* image = XGetImage(display_, window_, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image) return false;
        out.width = a.width;
        out.height = a.height;
        out.pixels.resize(size_t(a.width) * size_t(a.height));
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                out.pixels[size_t(y) * size_t(a.width) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
        XDestroyImage(image);
        return true;
    }
    // A key pressed and let go, with a modifier held round it.
    void Key(KeySym key, KeySym modifier = NoSymbol) {
        // Faked keys go to whichever window has the focus, so it is given to the program's window
        // before each press.
        Focus();
        // Keycode 0 stands for no modifier. XKeysymToKeycode gives 0 as well for a key the
        // keyboard does not have, and then the key is sent bare.
        const KeyCode mod = modifier == NoSymbol ? 0 : XKeysymToKeycode(display_, modifier);
        // The modifier goes down first and comes up last, so the key's press and release both fall
        // inside it. With Send's 40 ms after each event, a key with a modifier takes at least 4 x
        // 40 + 20 = 180 ms.
        if (mod) Send(mod, true);
        Send(XKeysymToKeycode(display_, key), true);
        Send(XKeysymToKeycode(display_, key), false);
        if (mod) Send(mod, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A key held for a time.
    void Hold(KeySym key, int ms) {
        // Send's own pause adds to the time: Hold(key, 500) keeps the key down for about 540 ms.
        Focus();
        Send(XKeysymToKeycode(display_, key), true);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        Send(XKeysymToKeycode(display_, key), false);
    }
    // A key pressed and let go with no time between: the program gets both
    // within one of its frames.
    void Tap(KeySym key) {
        Focus();
        // Send is not used here, because its 40 ms pause would part the press from the release.
        // Both events are queued and go out with the one XSync.
        const KeyCode code = XKeysymToKeycode(display_, key);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    void Click(int x, int y) {
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        // The faked motion takes root window coordinates, so the point in the program's window is
        // translated first. Screen -1 means the screen the pointer is on.
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
        XSync(display_, False);
        // The pauses give the program time to take in the move before the press, and the press
        // before the release.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Sends the message a window manager sends for the close button, so the program can shut down
    // in its own way and Exit can collect its status.
    void Close() {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window_;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        XSendEvent(display_, window_, False, NoEventMask, &e);
        XSync(display_, False);
    }

private:
    void Focus() { XSetInputFocus(display_, window_, RevertToParent, CurrentTime); }
    void Send(KeyCode code, bool down) {
        XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
        // XSync returns once the server has processed the event. The sleep after it is for the
        // program, which reads the event in its own time.
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }

    Display* display_ = nullptr;
    ::Window window_ = 0;
};

// The screens, by their golden pictures (the headless desktop's, from the
// same art) and colours.
inline const Picture& Golden(const char* golden) {
    // Each golden is decoded once, as the waits compare pictures again and again. A std::map never
    // moves its entries, so a returned reference stays good when more are added.
    static std::map<std::string, Picture> cache;
    auto it = cache.find(golden);
    if (it == cache.end()) {
        Picture g;
        plat::ReadPngArgb(std::string(ZEV_SOURCE_DIR "/tests/frontend/shell/golden/") + golden, g.width, g.height,
                          g.pixels);
        it = cache.emplace(golden, std::move(g)).first;
    }
    return it->second;
}
// The share of equal pixels on a grid of every fourth row and column. Two 640 by 480 pictures give
// 160 x 120 = 19200 samples, so a likeness above 0.95 needs more than 18240 equal ones. Masking
// drops any alpha the golden carries.
inline double Likeness(const Picture& p, const char* golden) {
    const Picture& g = Golden(golden);
    int same = 0, all = 0;
    for (int y = 0; y < 480 && y < p.height && y < g.height; y += 4)
        for (int x = 0; x < 640 && x < p.width && x < g.width; x += 4) {
            ++all;
            same += (p.At(x, y) & 0xFFFFFF) == (g.At(x, y) & 0xFFFFFF);
        }
    // With nothing to compare the likeness is 0, so an empty picture is like no screen.
    return all ? double(same) / all : 0.0;
}
constexpr uint32_t kBoxText = 0x00FF00;
inline bool ShowsMenu(const Picture& p) { return Likeness(p, "main_menu.png") > 0.95; }
inline bool ShowsList(const Picture& p) { return Likeness(p, "missions_training.png") > 0.95; }
inline bool ShowsSplash(const Picture& p) {
    // Two pixels of the middle column decide: one 40 rows above the bottom must be mostly green,
    // one in row 20 at least as blue as red. The picture must be at least 40 rows high.
    const uint32_t ground = p.At(p.width / 2, p.height - 40), sky = p.At(p.width / 2, 20);
    const int gr = int(ground >> 16), gg = int((ground >> 8) & 0xFF), gb = int(ground & 0xFF);
    const int sr = int(sky >> 16), sb = int(sky & 0xFF);
    return gg > gr && gg > gb && sb >= sr && Likeness(p, "main_menu.png") < 0.5;
}
// 30000 pure white pixels are about a tenth of a 640 by 480 picture.
inline bool ShowsTip(const Picture& p) { return p.Count(0xFFFFFF) > 30000; }
inline bool ShowsBox(const Picture& p) { return p.Count(kBoxText) > 100; }
// The mission map: a large olive-green land (the result's green words may
// stand on it).
inline bool ShowsMap(const Picture& p) {
    int land = 0;
    for (uint32_t c : p.pixels) {
        const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
        // Green must be the strongest channel, and below 0xF0 so that pure green words do not
        // count: (90, 110, 50) is land, (0, 255, 0) is not.
        if (g > 40 && g < 0xF0 && g > r && g > b) ++land;
    }
    // Other screens may hold as much green, so the mission lists and the menu are ruled out by
    // their goldens.
    return land > 40000 && !ShowsList(p) && Likeness(p, "missions_combat.png") < 0.5 &&
           Likeness(p, "main_menu.png") < 0.5;
}
// The green words of the map's status box (the result) under the map.
inline int StatusText(const Picture& p) {
    int n = 0;
    for (int y = 436; y < 470 && y < p.height; ++y)
        for (int x = 170; x < 365 && x < p.width; ++x) {
            const uint32_t c = p.At(x, y);
            // The limits are loose so that shades dimmer than pure green count too. Red needs no
            // mask, as Grab has cleared the byte above it.
            n += ((c >> 8) & 0xFF) > 150 && (c >> 16) < 100 && (c & 0xFF) < 100;
        }
    return n;
}
// Puts the measures behind the Shows functions into words for a failed wait. The land rule repeats
// the one in ShowsMap, and the two must change together.
inline std::string Describe(const Picture& p) {
    int land = 0;
    for (uint32_t c : p.pixels) {
        const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
        if (g > 40 && g < 0xF0 && g > r && g > b) ++land;
    }
    return "land " + std::to_string(land) + ", pure green " + std::to_string(p.Count(kBoxText)) + ", status text " +
           std::to_string(StatusText(p)) + ", white " + std::to_string(p.Count(0xFFFFFF)) + ", menu " +
           std::to_string(Likeness(p, "main_menu.png")) + ", list " + std::to_string(Likeness(p, "missions_training.png"));
}
inline bool ShowsRun(const Picture& p) {
    // (A view of the ground below the sky may look like the splash; the
    // walks only look for a flight after the splash is gone.)
    return Likeness(p, "main_menu.png") < 0.5 && Likeness(p, "missions_training.png") < 0.5 &&
           Likeness(p, "missions_combat.png") < 0.5 && p.Count(kBoxText) < 100 && !ShowsTip(p);
}
// A question box: its green words, drawn smooth, beyond the map's status box.
inline bool ShowsQuestion(const Picture& p) {
    int text = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Leaves out the same rectangle that StatusText reads, so a mission's result is not
            // taken for a question.
            if (y >= 436 && y < 470 && x >= 170 && x < 365) continue;
            const uint32_t c = p.At(x, y);
            text += (c >> 16) < 0x40 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) < 0x40;
        }
    return text > 100;
}

// Makes one shell word of any text. A quote inside closes the quoting, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The program on a registry of its own in an X server of the test's own.
class WindowWalk : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<testsupport::XServer>(1280, 1024);
        if (!server->running()) GTEST_SKIP() << "no X server can be started (Xvfb)";
        const char* before = std::getenv("DISPLAY");
        hadDisplay = before != nullptr;
        // The value is copied before setenv below, which may invalidate the pointer getenv gave.
        if (before) savedDisplay = before;
        setenv("DISPLAY", server->display().c_str(), 1);
        if (!x.Open()) GTEST_SKIP() << "no X display with the XTest extension";
        registry = dir / "registry";
    }
    void TearDown() override {
        // child is -1 before Start and after Exit has collected the program, and kill with -1
        // would signal every process it may reach.
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (hadDisplay) setenv("DISPLAY", savedDisplay.c_str(), 1);
        else unsetenv("DISPLAY");
    }
    // Runs the program headless once: every preference written.
    void Headless() {
        // The variables stand before the command, so they hold for this one run and leave the
        // test's own environment alone.
        const std::string cmd = "ZEVVESK_REGISTRY=" + Quote(registry) + " XDG_RUNTIME_DIR=" + Quote(dir.path().string()) +
                                " SDL_AUDIODRIVER=dummy " + Quote(std::string(ZEV_BIN_DIR) + "/zevvesk") +
                                " --headless >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // A registry value written as the program writes it ("Name"=dword:...).
    void SetDword(const std::string& name, uint32_t value) {
        // The value must be in the registry file already, so Headless or another run of the
        // program has to come first.
        std::string text = testsupport::ReadText(registry);
        // The opening quote is part of the key, so a longer name that merely ends in this one does
        // not match.
        const std::string key = "\"" + name + "\"=dword:";
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << name;
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", value);
        // Exactly eight digits are exchanged, and the rest of the file stays as it was: 255 is
        // written as 000000ff.
        text.replace(at + key.size(), 8, hex);
        testsupport::WriteText(registry, text);
    }
    void Start(const std::vector<std::pair<std::string, std::string>>& env = {}) {
        // The child sets up its environment and becomes the program, while the parent goes on to
        // wait for its window.
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A test that is killed takes its program with it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setenv("ZEVVESK_REGISTRY", registry.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
            ::setenv("SDL_VIDEODRIVER", "x11", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            // Comes after the settings above, so a caller's entry can replace any of them.
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            // Options already set are kept, with the new one joined by a colon: a=1 becomes
            // a=1:detect_leaks=0.
            const char* asan = std::getenv("ASAN_OPTIONS");
            ::setenv("ASAN_OPTIONS",
                     (std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0").c_str(), 1);
            // Output and errors go to one log, which UntilShown prints when a wait fails. Each
            // Start empties it.
            const int out = ::open((dir / "program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            // execl returns only when it fails. _exit then ends the child without running the test
            // program's exit handlers or flushing its copied buffers.
            const std::string program = std::string(ZEV_BIN_DIR) + "/zevvesk";
            ::execl(program.c_str(), program.c_str(), "--window", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_TRUE(Until("the program's window", [&] { return x.FindWindowOf(child); }));
    }
    // Asks at once and then about every 50 ms. Running out of time records a failure that does not
    // stop the test, so callers must heed the returned false.
    bool Until(const std::string& what, const std::function<bool()>& done, int seconds = 30) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "timed out waiting for " << what;
        return false;
    }
    // The picture shows a state three grabs running.  A state that never
    // comes is reported with what the pictures showed and the program's output.
    bool UntilShown(const std::string& what, bool (*shows)(const Picture&), int seconds = 30) {
        int seen = 0, grabs = 0, yes = 0;
        const bool ok = Until(
            what,
            [&] {
                // A fresh picture each time, so after a failed grab last is empty and not a stale
                // view.
                Picture p;
                const bool grabbed = x.Grab(p);
                grabs += grabbed;
                const bool shown = grabbed && shows(p);
                yes += shown;
                // One miss starts the count again: shown, shown, missed, shown gives 1, 2, 0, 1. A
                // screen caught in passing is therefore not enough.
                seen = shown ? seen + 1 : 0;
                last = p;
                return seen >= 3;
            },
            seconds);
        if (!ok) {
            Save(what);
            std::fprintf(stderr, "%s: %d of %d pictures showed it; the last: %dx%d, %s; the program %s\n--- its output:\n%s---\n",
                         what.c_str(), yes, grabs, last.width, last.height,
                         last.pixels.empty() ? "no picture" : Describe(last).c_str(), testsupport::ChildState(child).c_str(),
                         testsupport::ReadText(dir / "program.log").c_str());
        }
        return ok;
    }
    void Save(const std::string& name) {
        if (last.pixels.empty()) return;
        std::vector<uint32_t> argb(last.pixels.size());
        // Grab cleared the top byte, which is alpha in the PNG, so it is set to opaque here.
        for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | last.pixels[i];
        std::string file = name;
        for (char& c : file)
            if (c == ' ' || c == '\'') c = '_';
        const char* folder = std::getenv("ZEV_SCREENSHOT_DIR");
        const std::string path = (folder ? std::string(folder) : dir.path().string()) + "/" + file + ".png";
        plat::WritePngArgb(path, last.width, last.height, argb.data(), last.width);
        std::fprintf(stderr, "screenshot: %s\n", path.c_str());
    }
    // Gives the program's exit code, -1 if a signal ended it, or -2 if it still runs when the time
    // is up. After -2 child is kept, so TearDown kills the program.
    int Exit(int seconds = 20) {
        int status = 0;
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (::waitpid(child, &status, WNOHANG) == child) {
                child = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -2;
    }
    bool Running() { return ::waitpid(child, nullptr, WNOHANG) == 0; }

    // Members are destroyed in reverse order: x closes its connection before the server object
    // goes, and the directory goes last.
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::XServer> server;
    bool hadDisplay = false;
    std::string savedDisplay;
    XSession x;
    std::string registry;
    pid_t child = -1;
    Picture last;
};

} // namespace walk

#endif
