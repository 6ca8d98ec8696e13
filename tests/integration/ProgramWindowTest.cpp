// The program as a user meets it, in a real window of an X session (run
// under xvfb-run; skipped without a display or the XTest extension): the
// built zevvesk starts in a window on a registry of its own, the user opens
// the mission list from the main menu, chooses a training mission, opens the
// load-out screen and accepts it, starts the mission, pauses it with Esc
// into the mission map, asks there to end it, answers No, measures with a
// drag on the map, resumes and flies on with the arrow keys, pauses again,
// ends it with End Mission and Yes and is back on the list; Esc closes the
// list but not the menu; the program ends when its window is closed, and
// the registry is as it was.
//
// The keys and clicks go in through XTest as a keyboard and a mouse would
// give them.  What the program shows is read back from the X server; each
// step waits (with a deadline) for the picture that says the program got
// there.
#include "support/ChildState.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include "platform/display/Png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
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

#ifdef ZEV_HAVE_XTEST
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

using testsupport::TempDir;

namespace {

#ifdef ZEV_HAVE_XTEST

using Clock = std::chrono::steady_clock;

// 0xRRGGBB pixels of the program's window.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // How many pixels of the rectangle have exactly this colour.
    int Count(int x0, int y0, int x1, int y1, uint32_t rgb) const {
        int n = 0;
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x) n += At(x, y) == rgb;
        return n;
    }
};

class XSession {
public:
    ~XSession() {
        if (display_) XCloseDisplay(display_);
    }
    bool Open() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return false;
        // A window the program makes and drops again while it starts can go
        // between listing the windows and asking one for its properties:
        // the request fails, and the search goes on without it.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        int event = 0, error = 0, major = 0, minor = 0;
        return XTestQueryExtension(display_, &event, &error, &major, &minor);
    }

    // The top-level window of the process, once it is mapped.
    bool FindWindowOf(pid_t pid) {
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
            if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success &&
                data && items == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable) window_ = children[i];
            }
            if (data) XFree(data);
        }
        if (children) XFree(children);
        return window_ != 0;
    }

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

    // A key pressed and let go (with a modifier key held round it), with the
    // keyboard focus on the window.
    void Key(KeySym key, KeySym modifier = NoSymbol) {
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        const KeyCode mod = modifier == NoSymbol ? 0 : XKeysymToKeycode(display_, modifier);
        if (mod) Send(mod, true);
        const KeyCode code = XKeysymToKeycode(display_, key);
        Send(code, true);
        Send(code, false);
        if (mod) Send(mod, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // A left click at a point of the window.
    void Click(int x, int y) {
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // The left button pressed at a point of the window, the pointer moved
    // with it held in steps, and let go.
    void Press(int x, int y) {
        MoveTo(x, y);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    void MoveTo(int x, int y) {
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    void Release() {
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // Asks the window to close, as a window manager's close button does.
    void Close() {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window_;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window_, False, NoEventMask, &e);
        XSync(display_, False);
    }

    // From now on the windows mapped on the screen are counted (the server
    // is the test's own, so they are the program's).
    void WatchMaps() {
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    // The distinct top-level windows mapped since WatchMaps.
    size_t WindowsMapped() {
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == MapNotify && e.xmap.event == DefaultRootWindow(display_)) mapped_.push_back(e.xmap.window);
        }
        std::vector<::Window> distinct = mapped_;
        std::sort(distinct.begin(), distinct.end());
        return size_t(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
    }

private:
    void Send(KeyCode code, bool down) {
        XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }

    Display* display_ = nullptr;
    ::Window window_ = 0;
    std::vector<::Window> mapped_;
};

// What the screen shows.  The main menu and the mission list are the
// pictures of their golden images (the headless desktop's, from the same
// art); the splash is a picture of a jet over olive ground; the message box draws its text in
// pure green; a run fills the window with the mission's picture.
constexpr uint32_t kBoxText = 0x00FF00;

const Picture& Golden(const char* golden) {
    static std::map<std::string, Picture> cache;
    auto it = cache.find(golden);
    if (it == cache.end()) {
        Picture g;
        plat::ReadPngArgb(std::string(ZEV_SOURCE_DIR "/tests/frontend/shell/golden/") + golden, g.width, g.height, g.pixels);
        it = cache.emplace(golden, std::move(g)).first;
    }
    return it->second;
}

// How much of a rectangle of the picture (every 4th pixel of every 4th row)
// is as the golden image has it; by default the whole 640 by 480 screen.
double Likeness(const Picture& p, const char* golden, int x0 = 0, int y0 = 0, int x1 = 640, int y1 = 480) {
    const Picture& g = Golden(golden);
    int same = 0, all = 0;
    for (int y = y0; y < y1 && y < p.height && y < g.height; y += 4)
        for (int x = x0; x < x1 && x < p.width && x < g.width; x += 4) {
            ++all;
            same += (p.At(x, y) & 0xFFFFFF) == (g.At(x, y) & 0xFFFFFF);
        }
    return all ? double(same) / all : 0.0;
}

bool ShowsMenu(const Picture& p) { return Likeness(p, "main_menu.png") > 0.95; }
bool ShowsList(const Picture& p) {
    // The list as it opens (the first entry chosen) or after a run.
    return Likeness(p, "missions_training.png") > 0.95;
}
// The list with an entry chosen: its titles as the golden image has them,
// and the selection's bar on the entry's row (the rows 17 pixels apart from
// y 98), right of the longest entry's text.
bool ShowsListAt(const Picture& p, int entry) {
    const Picture& g = Golden("missions_training.png");
    const uint32_t bar = g.At(260, 98) & 0xFFFFFF;
    return Likeness(p, "missions_training.png", 0, 0, 640, 85) > 0.95 && p.At(260, 98 + 17 * entry) == bar &&
           (entry == 0 || p.At(260, 98) != bar);
}
constexpr int kGunneryEntry = 2;
bool ShowsGunneryList(const Picture& p) { return ShowsListAt(p, kGunneryEntry); }
// The load-out screen: its golden image has stores on every station, so only
// the frame, the labels, the buttons and the store picture's panel agree.
bool ShowsLoadOut(const Picture& p) { return Likeness(p, "loadout.png") > 0.7; }
bool ShowsBox(const Picture& p) { return p.Count(0, 0, p.width, p.height, kBoxText) > 100; }
bool ShowsSplash(const Picture& p) {
    // The splash picture over the menu: olive ground below a steel sky.
    const uint32_t ground = p.At(p.width / 2, p.height - 40), sky = p.At(p.width / 2, 20);
    const int gr = int(ground >> 16), gg = int((ground >> 8) & 0xFF), gb = int(ground & 0xFF);
    const int sr = int(sky >> 16), sb = int(sky & 0xFF);
    return gg > gr && gg > gb && sb >= sr && Likeness(p, "main_menu.png") < 0.5;
}
// The tip of the day: a large white frame.
bool ShowsTip(const Picture& p) { return p.Count(0, 0, p.width, p.height, 0xFFFFFF) > 30000; }
// The preference sheet: a large grey dialog.
bool ShowsSheet(const Picture& p) { return p.Count(0, 0, p.width, p.height, 0xC0C0C0) > 100000; }
// A message box over the map: its green text, drawn smooth.
bool ShowsQuestion(const Picture& p) {
    int text = 0;
    for (uint32_t c : p.pixels) text += (c >> 16) < 0x40 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) < 0x40;
    return text > 100;
}
// The mission map: a large olive-green land.
bool ShowsMap(const Picture& p) {
    int land = 0;
    for (uint32_t c : p.pixels) {
        const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
        if (g > 40 && g < 0xF0 && g > r && g > b) ++land;
    }
    return land > 40000 && p.Count(0, 0, p.width, p.height, kBoxText) < 100 && !ShowsList(p) &&
           Likeness(p, "missions_combat.png") < 0.5;
}
// The training mission's first picture is the cockpit view on the runway:
// its projection centre lies 134 of 480 rows above the middle, so the
// horizon is high: the noon sky fills the middle of the top rows, the world
// the rows above the middle (where an outside camera level with the
// aircraft would still show sky).
bool CockpitSky(const Picture& p) {
    if (p.width < 64 || p.height < 64) return false;
    const auto isSky = [](uint32_t c) {
        const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
        return b >= 200 && b > r + 20 && g > 150;
    };
    int high = 0, highSky = 0, mid = 0, midSky = 0;
    for (int x = p.width / 3; x < 2 * p.width / 3; x += 4) {
        for (int y = p.height / 20; y < p.height / 8; y += 4, ++high) highSky += isSky(p.At(x, y));
        for (int y = 3 * p.height / 10; y < 9 * p.height / 20; y += 4, ++mid) midSky += isSky(p.At(x, y));
    }
    return highSky > high * 9 / 10 && midSky < mid / 10;
}

// What a picture shows, for a report: its size, its likeness to the
// screens the tests wait for, and the colours the other states look for.
std::string Describe(const Picture& p) {
    if (p.pixels.empty()) return "no picture";
    int black = 0;
    for (uint32_t c : p.pixels) black += c == 0;
    char text[256];
    std::snprintf(text, sizeof text,
                  "%dx%d, menu %.2f, mission list %.2f, load-out %.2f, splash %s, box text %d, white %d, grey %d, "
                  "black %d",
                  p.width, p.height, Likeness(p, "main_menu.png"), Likeness(p, "missions_training.png"),
                  Likeness(p, "loadout.png"), ShowsSplash(p) ? "yes" : "no", p.Count(0, 0, p.width, p.height, kBoxText),
                  p.Count(0, 0, p.width, p.height, 0xFFFFFF), p.Count(0, 0, p.width, p.height, 0xC0C0C0), black);
    return text;
}

bool ShowsRun(const Picture& p) {
    return Likeness(p, "main_menu.png") < 0.5 && Likeness(p, "missions_training.png") < 0.5 &&
           Likeness(p, "missions_combat.png") < 0.5 && Likeness(p, "loadout.png") < 0.5 && p.Count(0, 0, p.width, p.height, kBoxText) < 100 && !ShowsSplash(p) && (!ShowsMap(p) || CockpitSky(p));
}
bool ShowsCockpit(const Picture& p) { return ShowsRun(p) && CockpitSky(p); }

// The lines of `after` that `before` does not have, and the other way round.
std::string ChangedLines(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    auto lines = [](const std::vector<uint8_t>& bytes) {
        std::vector<std::string> out(1);
        for (uint8_t b : bytes) {
            if (b == '\n') out.emplace_back();
            else out.back() += char(b);
        }
        return out;
    };
    const std::vector<std::string> a = lines(before), b = lines(after);
    std::string text;
    for (const std::string& l : b)
        if (std::find(a.begin(), a.end(), l) == a.end()) text += "+ " + l + "\n";
    for (const std::string& l : a)
        if (std::find(b.begin(), b.end(), l) == b.end()) text += "- " + l + "\n";
    return text;
}

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class ProgramWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An X server of the test's own: keys and pointer moves injected here
        // reach this program only, whatever other tests show meanwhile.
        server = std::make_unique<testsupport::XServer>(1280, 1024);
        if (!server->running()) GTEST_SKIP() << "no X server can be started (Xvfb)";
        const char* before = std::getenv("DISPLAY");
        hadDisplay = before != nullptr;
        if (before) savedDisplay = before;
        setenv("DISPLAY", server->display().c_str(), 1);
        if (!x.Open()) GTEST_SKIP() << "no X display with the XTest extension";
        registry = dir / "registry";
    }
    void TearDown() override {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (hadDisplay) setenv("DISPLAY", savedDisplay.c_str(), 1);
        else unsetenv("DISPLAY");
    }

    // Runs the program headless once on the registry: every preference written.
    void Headless(const std::string& extra = "") {
        const std::string cmd = "ZEVVESK_REGISTRY=" + Quote(registry) + " XDG_RUNTIME_DIR=" + Quote(dir.path().string()) +
                                " SDL_AUDIODRIVER=dummy " + Quote(std::string(ZEV_BIN_DIR) + "/zevvesk") +
                                " --headless " + extra + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    void Start(const std::string& program = std::string(ZEV_BIN_DIR) + "/zevvesk") {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A test that is killed takes its program with it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setenv("ZEVVESK_REGISTRY", registry.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
            ::setenv("SDL_VIDEODRIVER", "x11", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            // Under the sanitizers the program's leaks are the unit tests'
            // business: under X the system's D-Bus library keeps memory
            // at the end, which would turn the exit status into a failure.
            const char* asan = std::getenv("ASAN_OPTIONS");
            ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0").c_str(), 1);
            const int out = ::open((dir / "program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            ::execl(program.c_str(), program.c_str(), "--window", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_TRUE(Until("the program's window", [&] { return x.FindWindowOf(child); }));
    }

    // Waits until the condition holds (false after the deadline).
    bool Until(const std::string& what, const std::function<bool()>& done, int seconds = 30) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "timed out waiting for " << what;
        return false;
    }
    // Waits until the picture shows a state, several times running (a picture
    // caught between two frames does not count).  A state that never comes
    // is reported with what the pictures showed and the program's output.
    bool UntilShown(const std::string& what, bool (*shows)(const Picture&), int seconds = 30) {
        int seen = 0, grabs = 0, yes = 0;
        const bool ok = Until(
            what,
            [&] {
                Picture p;
                const bool grabbed = x.Grab(p);
                grabs += grabbed;
                const bool shown = grabbed && shows(p);
                yes += shown;
                seen = shown ? seen + 1 : 0;
                last = p;
                return seen >= 3;
            },
            seconds);
        if (!ok) {
            Save(what);
            std::fprintf(stderr, "%s: %d of %d pictures showed it; the last: %s; the program %s\n--- its output:\n%s---\n",
                         what.c_str(), yes, grabs, Describe(last).c_str(), testsupport::ChildState(child).c_str(),
                         testsupport::ReadText(dir / "program.log").c_str());
        }
        return ok;
    }
    void Save(const std::string& name) {
        if (last.pixels.empty()) return;
        std::vector<uint32_t> argb(last.pixels.size());
        for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | last.pixels[i];
        std::string file = name;
        for (char& c : file)
            if (c == ' ' || c == '\'') c = '_';
        const char* folder = std::getenv("ZEV_SCREENSHOT_DIR");
        const std::string path = (folder ? std::string(folder) : dir.path().string()) + "/" + file + ".png";
        plat::WritePngArgb(path, last.width, last.height, argb.data(), last.width);
        std::fprintf(stderr, "screenshot: %s\n", path.c_str());
    }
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

    TempDir dir;
    std::unique_ptr<testsupport::XServer> server;  // outlives the connection below
    bool hadDisplay = false;
    std::string savedDisplay;
    XSession x;
    std::string registry;
    pid_t child = -1;
    Picture last;
};

// Where the menu's buttons and the quit flap's handle are (the layout's
// places in the 640 by 480 window).
constexpr int kMissionsX = 205, kMissionsY = 185;
constexpr int kPreferencesX = 205, kPreferencesY = 418;
constexpr int kQuitHandleX = 537, kQuitHandleY = 359;
// The list's third training mission, its Load-out and Start buttons; the
// load-out screen's OK; the map's End Mission and Resume.
constexpr int kEntryX = 120, kGunneryEntryY = 98 + 17 * kGunneryEntry;
constexpr int kLoadOutX = 403, kLoadOutY = 422, kStartX = 536, kStartY = 452;
constexpr int kLoadOutOkX = 551, kLoadOutOkY = 455;
constexpr int kEndMissionX = 451, kEndMissionY = 452, kResumeX = 555, kResumeY = 452;

// How many pixels of the rectangle differ between two pictures.
int Differing(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(y0, 0); y < y1 && y < a.height && y < b.height; ++y)
        for (int x = std::max(x0, 0); x < x1 && x < a.width && x < b.width; ++x) n += a.At(x, y) != b.At(x, y);
    return n;
}

TEST_F(ProgramWindowTest, AWalkThroughTheLoadOutAndAMeasuredPauseEndsBackOnTheMissionList) {
    // The registry as the program writes it, without the tip of the day
    // (which moves on to the next tip each time it shows).
    Headless();
    std::string text = testsupport::ReadText(registry);
    const std::string tip = "\"TipStartUp\"=dword:00000001";
    ASSERT_NE(text.find(tip), std::string::npos) << text;
    text.replace(text.find(tip), tip.size(), "\"TipStartUp\"=dword:00000000");
    testsupport::WriteText(registry, text);
    Headless();
    const std::vector<uint8_t> before = testsupport::ReadBytes(registry);

    Start();
    // The splash covers the screen until a key.
    ASSERT_TRUE(UntilShown("the splash", ShowsSplash));
    Save("0 splash");
    x.Key(XK_space);
    ASSERT_TRUE(UntilShown("the menu", ShowsMenu));
    Save("1 menu");

    x.Click(kMissionsX, kMissionsY);
    ASSERT_TRUE(UntilShown("the mission list", ShowsList));
    Save("2 mission list");
    x.Click(kEntryX, kGunneryEntryY);
    ASSERT_TRUE(UntilShown("the gunnery range chosen", ShowsGunneryList));
    x.Click(kLoadOutX, kLoadOutY);
    ASSERT_TRUE(UntilShown("the load-out screen", ShowsLoadOut));
    Save("2 load-out");
    x.Click(kLoadOutOkX, kLoadOutOkY);
    ASSERT_TRUE(UntilShown("the list after the load-out", ShowsGunneryList));
    x.Click(kStartX, kStartY);
    ASSERT_TRUE(UntilShown("the mission", ShowsRun, 60));
    Save("3 mission");
    // The player looks from the cockpit from the first frame.
    ASSERT_TRUE(UntilShown("the cockpit view", ShowsCockpit, 60));

    // Esc pauses into the mission map; Esc there asks whether to end the
    // mission, and No keeps the map.
    x.Key(XK_Escape);
    ASSERT_TRUE(UntilShown("the map", ShowsMap));
    Save("3 map");
    x.Key(XK_Escape);
    ASSERT_TRUE(UntilShown("the quit question", ShowsQuestion));
    Save("4 question");
    x.Key(XK_Escape);  // No
    ASSERT_TRUE(UntilShown("the map again", ShowsMap));

    // The player's marker blinks, white and magenta every half second,
    // drawn by the map's timer outside a paint: captures half a second
    // apart differ, and only in the marker's few pixels.
    {
        Picture first, next;
        ASSERT_TRUE(x.Grab(first));
        int blinks = 0;
        for (int i = 0; i < 6; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ASSERT_TRUE(x.Grab(next));
            int x0 = next.width, y0 = next.height, x1 = -1, y1 = -1;
            for (int y = 0; y < next.height && y < first.height; ++y)
                for (int xx = 0; xx < next.width && xx < first.width; ++xx)
                    if (next.At(xx, y) != first.At(xx, y)) {
                        x0 = std::min(x0, xx), y0 = std::min(y0, y);
                        x1 = std::max(x1, xx), y1 = std::max(y1, y);
                    }
            if (x1 >= 0) {
                ++blinks;
                EXPECT_LE(x1 - x0, 8) << "changed from " << x0 << "," << y0 << " to " << x1 << "," << y1;
                EXPECT_LE(y1 - y0, 8) << "changed from " << x0 << "," << y0 << " to " << x1 << "," << y1;
                const uint32_t c = next.At(x0, y0), d = first.At(x0, y0);
                for (uint32_t shown : {c, d})
                    EXPECT_TRUE(shown == 0xFFFFFF || shown == 0xFF00FF) << std::hex << shown;
            }
            first = next;
        }
        EXPECT_GE(blinks, 3) << "the marker did not blink";
    }

    // A drag on the map draws the measuring line and its readout near the
    // pointer; letting go takes them away again.
    Picture map;
    ASSERT_TRUE(x.Grab(map));
    const int toX = 420, toY = 330;
    x.Press(200, 150);
    x.MoveTo(300, 240);
    x.MoveTo(toX, toY);
    ASSERT_TRUE(Until("the measuring readout", [&] {
        return x.Grab(last) && Differing(last, map, toX - 120, toY - 80, toX + 120, toY + 80) > 300;
    })) << (Save("4 measuring"), "");
    Save("4 measuring");
    x.Release();
    ASSERT_TRUE(Until("the map without the measurement", [&] {
        return x.Grab(last) && Differing(last, map, toX - 120, toY - 80, toX + 120, toY + 80) < 50;
    })) << (Save("4 measured"), "");
    x.Click(kResumeX, kResumeY);
    ASSERT_TRUE(UntilShown("the mission again", ShowsRun));

    // The keys reach the mission: Enter does not start another run from the
    // list, the arrows do not move about it, and Esc pauses again.
    for (KeySym k : {XK_Left, XK_Right, XK_Up, XK_Down, XK_Return, XK_Tab}) x.Key(k);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(Running());
    ASSERT_TRUE(UntilShown("the mission after the arrows", ShowsRun));
    Save("5 mission after resuming");
    x.Key(XK_Escape);
    ASSERT_TRUE(UntilShown("the map once more", ShowsMap));
    x.Click(kEndMissionX, kEndMissionY);
    ASSERT_TRUE(UntilShown("the quit question again", ShowsQuestion));
    x.Key(XK_Return);  // Yes
    ASSERT_TRUE(UntilShown("the mission list after the mission", ShowsGunneryList));
    Save("6 list after Yes");

    // Esc closes the list; on the menu it does nothing.
    x.Key(XK_Escape);
    ASSERT_TRUE(UntilShown("the menu after the list", ShowsMenu));
    x.Key(XK_Escape);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(Running());
    ASSERT_TRUE(UntilShown("the menu after Esc", ShowsMenu));
    x.Close();
    EXPECT_EQ(Exit(), 0) << testsupport::ReadText(dir / "program.log");
    const std::vector<uint8_t> after = testsupport::ReadBytes(registry);
    EXPECT_TRUE(after == before) << ChangedLines(before, after);
}

TEST_F(ProgramWindowTest, TheTipShowsAtTheStartThePreferencesOpenAndTheFlapQuits) {
    Headless();
    Start();
    // The splash closes by itself after seven seconds: on a loaded machine
    // the window's first pictures can come that late, and the tip follows
    // it then (the walk below checks the splash itself).
    ASSERT_TRUE(UntilShown("the splash or the tip", [](const Picture& p) { return ShowsSplash(p) || ShowsTip(p); }));
    if (ShowsSplash(last)) x.Key(XK_space);
    ASSERT_TRUE(UntilShown("the tip of the day", ShowsTip));
    Save("7 tip");
    x.Key(XK_n, XK_Alt_L);  // "&Next Tip"
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(UntilShown("the next tip", ShowsTip));
    x.Key(XK_Escape);
    ASSERT_TRUE(UntilShown("the menu", ShowsMenu));

    // The preferences button, then the Controls page.
    x.Click(kPreferencesX, kPreferencesY);
    ASSERT_TRUE(UntilShown("the preference sheet", ShowsSheet));
    for (int i = 0; i < 3; ++i) x.Key(XK_Tab, XK_Control_L);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x.Grab(last);
    Save("8 controls page");
    x.Key(XK_Escape);
    ASSERT_TRUE(UntilShown("the menu after the sheet", ShowsMenu));

    // The flap opens at the first click on its handle and quits at the second.
    x.Click(kQuitHandleX, kQuitHandleY);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    x.Grab(last);
    Save("9 quit flap open");
    ASSERT_TRUE(Running());
    x.Click(kQuitHandleX, kQuitHandleY);
    EXPECT_EQ(Exit(), 0) << testsupport::ReadText(dir / "program.log");
}

TEST_F(ProgramWindowTest, TheWindowAppearsOnceAtTheStart) {
    // The window is shown once its way of showing pictures is settled: the
    // user sees one window come up, not one that vanishes and comes again.
    Headless();
    x.WatchMaps();
    Start();
    ASSERT_TRUE(UntilShown("the splash or the tip", [](const Picture& p) { return ShowsSplash(p) || ShowsTip(p); }));
    EXPECT_EQ(x.WindowsMapped(), 1u);
    x.Close();
    EXPECT_EQ(Exit(), 0) << testsupport::ReadText(dir / "program.log");
}

TEST_F(ProgramWindowTest, ADamagedDataBaseAtTheStartOfAMissionSaysSoWhereTheUserSeesIt) {
    // A copy of the program whose training models data base is damaged
    // past its header: the engine refuses it once the run holds the screen.
    namespace fs = std::filesystem;
    const fs::path bin = ZEV_BIN_DIR, program = dir / "program";
    fs::create_directories(program / "Missions");
    for (const char* f : {"zevvesk", "zevsim.so", "VeskTrainingTerrain.db", "VeskTrainingModels.db", "ZevVesk.tip"})
        fs::copy_file(bin / f, program / f);
    fs::copy(bin / "Media", program / "Media", fs::copy_options::recursive);
    std::vector<uint8_t> models = testsupport::ReadBytes((program / "VeskTrainingModels.db").string());
    ASSERT_GT(models.size(), 256u);
    for (size_t i = 64; i < models.size(); ++i) models[i] = uint8_t(0xA5 ^ i);
    testsupport::WriteBytes((program / "VeskTrainingModels.db").string(), models);

    Headless();
    std::string text = testsupport::ReadText(registry);
    const std::string tip = "\"TipStartUp\"=dword:00000001";
    if (text.find(tip) != std::string::npos) text.replace(text.find(tip), tip.size(), "\"TipStartUp\"=dword:00000000");
    testsupport::WriteText(registry, text);

    Start((program / "zevvesk").string());
    ASSERT_TRUE(UntilShown("the splash", ShowsSplash));
    x.Key(XK_space);
    ASSERT_TRUE(UntilShown("the menu", ShowsMenu));
    x.Click(kMissionsX, kMissionsY);
    ASSERT_TRUE(UntilShown("the mission list", ShowsList));
    x.Key(XK_Return);
    ASSERT_TRUE(UntilShown("the message", ShowsBox));
    Save("10 damaged data base");
    x.Key(XK_Return);
    ASSERT_TRUE(UntilShown("the mission list after the message", ShowsList));
    x.Close();
    EXPECT_EQ(Exit(), 0) << testsupport::ReadText(dir / "program.log");
}

#else

TEST(ProgramWindowTest, AWalkThroughTheLoadOutAndAMeasuredPauseEndsBackOnTheMissionList) {
    GTEST_SKIP() << "built without the X testing extension (libxtst-dev)";
}

#endif

} // namespace
