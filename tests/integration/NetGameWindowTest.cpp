// Two copies of the program play one network game, each in a real window of
// an X server of its own (Xvfb; skipped without one or without XTest), each
// on a registry and a runtime folder of its own: the first opens the network
// screen from the main menu, chooses an arena, types its call sign, chooses
// a badge and creates a game, named in the new-game box; the second chooses
// the arena, types the first one's address in the network screen (a
// broadcast on loopback need not reach), sees the game listed, types its
// call sign and joins.  Both fly; the first one's score
// window lists both pilots.  The second ends its mission from its score
// window and leaves the screen, and the first one's score window is down to
// its own pilot; the first ends too.  Both programs end cleanly when their
// windows are closed.
//
// Keys and clicks go in through XTest; what the programs show is read back
// from the X servers, each step waiting (with a deadline) for the picture
// that says the program got there.
#include "support/TempDir.h"
#include "support/XServer.h"

#include "platform/display/Png.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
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

namespace {

#ifdef ZEV_HAVE_XTEST

using Clock = std::chrono::steady_clock;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

const Picture& Golden(const char* name) {
    static std::map<std::string, Picture> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        Picture g;
        plat::ReadPngArgb(std::string(ZEV_SOURCE_DIR "/tests/frontend/shell/golden/") + name, g.width, g.height,
                          g.pixels);
        it = cache.emplace(name, std::move(g)).first;
    }
    return it->second;
}

// The share of a rectangle (every 4th pixel of every 4th row) that is as the
// golden picture has it.
double Likeness(const Picture& p, const char* golden, int x0, int y0, int x1, int y1) {
    const Picture& g = Golden(golden);
    int same = 0, all = 0;
    for (int y = y0; y < y1 && y < p.height && y < g.height; y += 4)
        for (int x = x0; x < x1 && x < p.width && x < g.width; x += 4) {
            ++all;
            same += (p.At(x, y) & 0xFFFFFF) == (g.At(x, y) & 0xFFFFFF);
        }
    return all ? double(same) / all : 0.0;
}

int Bright(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1 && y < p.height; ++y)
        for (int x = x0; x < x1 && x < p.width; ++x) {
            const uint32_t c = p.At(x, y);
            n += ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) > 240;
        }
    return n;
}

bool ShowsMenu(const Picture& p) { return Likeness(p, "main_menu.png", 0, 0, 640, 480) > 0.95; }
// The network screen: its title, its labels and wells (the left column and
// the call-sign, badge and address rows).
bool ShowsNetworkScreen(const Picture& p) {
    return Likeness(p, "network_game.png", 0, 0, 640, 90) > 0.95 && Likeness(p, "network_game.png", 0, 140, 18, 480) > 0.95;
}
// A game listed: the selected entry's green bar in the games list.
bool ListsAGame(const Picture& p) {
    if (!ShowsNetworkScreen(p)) return false;
    int green = 0;
    for (int x = 22; x < 290; ++x) {
        const uint32_t c = p.At(x, 183);
        green += ((c >> 8) & 255) > 0xA0 && (c >> 16) < 0x60 && (c & 255) < 0x60;
    }
    return green > 200;
}
bool ShowsScores(const Picture& p) { return Likeness(p, "network_scores.png", 0, 0, 640, 78) > 0.95; }
// The score window's pilot rows: a badge and a call sign on the row's band.
int ScoreRows(const Picture& p) {
    int rows = 0;
    for (int row = 0; row < 8; ++row) rows += Bright(p, 18, 86 + 43 * row, 150, 120 + 43 * row) > 60;
    return rows;
}
bool ShowsOneRow(const Picture& p) { return ShowsScores(p) && ScoreRows(p) == 1; }
bool ShowsTwoRows(const Picture& p) { return ShowsScores(p) && ScoreRows(p) == 2; }
// A network run: none of the screens (the engine draws no view here yet).
bool ShowsRun(const Picture& p) {
    return !ShowsMenu(p) && Likeness(p, "network_game.png", 0, 0, 640, 90) < 0.5 &&
           Likeness(p, "network_scores.png", 0, 0, 640, 78) < 0.5 && Bright(p, 0, 0, p.width, p.height) < 2000;
}
// A message box: its green text, drawn smooth.
bool ShowsBox(const Picture& p) {
    int n = 0;
    for (uint32_t c : p.pixels) n += (c >> 16) < 0x40 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) < 0x40;
    return n > 100;
}

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One copy of the program: its X server, its connection there, its folder.
class Instance {
public:
    explicit Instance(std::string name) : name_(std::move(name)) {}
    ~Instance() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (display_) XCloseDisplay(display_);
    }

    // The X server and the connection; false when there is none.
    bool Open() {
        server_ = std::make_unique<testsupport::XServer>(1024, 768);
        if (!server_->running()) return false;
        display_ = XOpenDisplay(server_->display().c_str());
        if (!display_) return false;
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        int event = 0, error = 0, major = 0, minor = 0;
        return XTestQueryExtension(display_, &event, &error, &major, &minor);
    }

    // The registry as the program writes it, without the tip of the day.
    void Prepare() {
        registry_ = dir_ / "registry";
        Headless();
        std::string text = testsupport::ReadText(registry_);
        const std::string tip = "\"TipStartUp\"=dword:00000001";
        const size_t at = text.find(tip);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, tip.size(), "\"TipStartUp\"=dword:00000000");
        testsupport::WriteText(registry_, text);
    }

    void Start() {
        child_ = ::fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            // A test that is killed takes its program with it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setenv("DISPLAY", server_->display().c_str(), 1);
            ::setenv("ZEVVESK_REGISTRY", registry_.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
            ::setenv("HOME", dir_.path().c_str(), 1);
            ::setenv("SDL_VIDEODRIVER", "x11", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            const char* asan = std::getenv("ASAN_OPTIONS");
            ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0").c_str(), 1);
            const int out = ::open((dir_ / "program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            const std::string program = std::string(ZEV_BIN_DIR) + "/zevvesk";
            ::execl(program.c_str(), program.c_str(), "--window", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_TRUE(Until("the window", [&] { return FindWindow(); }));
    }

    bool Grab(Picture& out) {
        XWindowAttributes a;
        if (!window_ || !XGetWindowAttributes(display_, window_, &a)) return false;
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

    void Key(KeySym key) {
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        const KeyCode code = XKeysymToKeycode(display_, key);
        for (bool down : {true, false}) {
            XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
            XSync(display_, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }
    void Type(const std::string& text) {
        for (char c : text) {
            if (c == '.') Key(XK_period);
            else Key(KeySym(c));
        }
    }
    void Click(int x, int y) {
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        for (bool down : {true, false}) {
            XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
            XSync(display_, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
        }
    }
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

    bool Until(const std::string& what, const std::function<bool()>& done, int seconds = 30) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << name_ << ": timed out waiting for " << what << "\n" << Log();
        return false;
    }
    // Until the picture shows it three times running.
    bool UntilShown(const std::string& what, bool (*shows)(const Picture&), int seconds = 30) {
        int seen = 0, grabs = 0, yes = 0;
        const bool ok = Until(
            what,
            [&] {
                ++grabs;
                const bool shown = Grab(last_) && shows(last_);
                yes += shown;
                seen = shown ? seen + 1 : 0;
                return seen >= 3;
            },
            seconds);
        if (!ok)
            std::fprintf(stderr, "%s: %d of %d pictures showed it; the last: %dx%d, menu %.2f, network screen %.2f, scores %.2f\n",
                         what.c_str(), yes, grabs, last_.width, last_.height,
                         last_.pixels.empty() ? 0.0 : Likeness(last_, "main_menu.png", 0, 0, 640, 480),
                         last_.pixels.empty() ? 0.0 : Likeness(last_, "network_game.png", 0, 0, 640, 90),
                         last_.pixels.empty() ? 0.0 : Likeness(last_, "network_scores.png", 0, 0, 640, 78));
        if (!ok) Save(what);
        return ok;
    }
    void Save(const std::string& what) {
        if (last_.pixels.empty()) return;
        std::vector<uint32_t> argb(last_.pixels.size());
        for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | last_.pixels[i];
        std::string file = name_ + " " + what;
        for (char& c : file)
            if (c == ' ' || c == '\'') c = '_';
        const char* folder = std::getenv("ZEV_SCREENSHOT_DIR");
        const std::string path = (folder ? std::string(folder) : dir_.path().string()) + "/" + file + ".png";
        plat::WritePngArgb(path, last_.width, last_.height, argb.data(), last_.width);
        std::fprintf(stderr, "screenshot: %s\n", path.c_str());
    }
    int Exit(int seconds = 20) {
        int status = 0;
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (::waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -2;
    }
    std::string Log() const { return testsupport::ReadText(dir_ / "program.log"); }

private:
    void Headless() {
        const std::string cmd = "HOME=" + Quote(dir_.path().string()) + " ZEVVESK_REGISTRY=" + Quote(registry_) +
                                " XDG_RUNTIME_DIR=" + Quote(dir_.path().string()) + " SDL_AUDIODRIVER=dummy " +
                                Quote(std::string(ZEV_BIN_DIR) + "/zevvesk") + " --headless >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    bool FindWindow() {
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
                data && items == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == child_) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable) window_ = children[i];
            }
            if (data) XFree(data);
        }
        if (children) XFree(children);
        return window_ != 0;
    }

    std::string name_;
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::XServer> server_;
    Display* display_ = nullptr;
    ::Window window_ = 0;
    std::string registry_;
    pid_t child_ = -1;
    Picture last_;
};

// Where things are in the 640 by 480 window: the menu's network button; the
// network screen's call-sign and address fields, its New, Join and Cancel;
// the score window's End.
constexpr int kNetworkX = 205, kNetworkY = 302;
constexpr int kArenaX = 156, kCoastalY = 116;
constexpr int kCallSignX = 500, kCallSignY = 100, kAddressX = 500, kAddressY = 154;
constexpr int kNewX = 562, kJoinX = 472, kCancelX = 382, kButtonsY = 451;
constexpr int kEndX = 448, kEndY = 450;

// The programs host on the transport's one port: runs of this test in
// other test programs of the machine take turns.
class PortTurn {
public:
    PortTurn() {
        fd_ = ::open("/tmp/zevvesk-network-game-test.lock", O_RDWR | O_CREAT, 0666);
        const auto end = Clock::now() + std::chrono::seconds(180);
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ~PortTurn() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_ = -1;
};

TEST(NetGameWindow, TwoProgramsCreateJoinFlyAndLeaveOneGame) {
    PortTurn turn;
    Instance host("host"), guest("guest");
    if (!host.Open() || !guest.Open()) GTEST_SKIP() << "no X server with the XTest extension (Xvfb)";
    host.Prepare();
    guest.Prepare();
    host.Start();
    guest.Start();
    for (Instance* i : {&host, &guest}) {
        // The splash goes by itself after seven seconds (a key on the menu
        // would press its focused button); the menu opens the network screen.
        ASSERT_TRUE(i->UntilShown("the menu", ShowsMenu));
        i->Click(kNetworkX, kNetworkY);
        ASSERT_TRUE(i->UntilShown("the network screen", ShowsNetworkScreen));
    }

    // The host: the coastal arena, call sign, badge 4 (Tab to the badge
    // choice, chosen with the keys), New, the game's name, Enter.
    host.Click(kArenaX, kCoastalY);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the arena's look
    host.Click(kCallSignX, kCallSignY);
    host.Type("viper");
    host.Key(XK_Tab);
    host.Key(XK_Home);
    for (int i = 0; i < 4; ++i) host.Key(XK_Down);
    host.Click(kNewX, kButtonsY);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    host.Key(XK_End);
    for (int i = 0; i < 12; ++i) host.Key(XK_BackSpace);
    host.Type("duel");
    host.Key(XK_Return);
    ASSERT_TRUE(host.UntilShown("the host's run", ShowsRun, 60));
    host.Save("1 flying");

    // The guest: the coastal arena, the host's address typed, Enter looks
    // there; the game is listed; call sign, Join.
    guest.Click(kArenaX, kCoastalY);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    guest.Click(kAddressX, kAddressY);
    guest.Type("127.0.0.1");
    guest.Key(XK_Return);
    ASSERT_TRUE(guest.UntilShown("the host's game listed", ListsAGame));
    guest.Save("1 game listed");
    guest.Click(kCallSignX, kCallSignY);
    guest.Type("goose");
    guest.Click(kJoinX, kButtonsY);
    ASSERT_TRUE(guest.UntilShown("the guest's run", ShowsRun, 60));

    // Both fly; the host's score window lists both pilots.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    host.Key(XK_Escape);
    ASSERT_TRUE(host.UntilShown("both pilots on the host's scores", ShowsTwoRows));
    host.Save("2 scores of two");

    // The guest ends its mission from its score window and leaves the screen.
    guest.Key(XK_Escape);
    ASSERT_TRUE(guest.UntilShown("the guest's scores", ShowsTwoRows));
    guest.Click(kEndX, kEndY);
    ASSERT_TRUE(guest.UntilShown("the end question", ShowsBox));
    guest.Key(XK_Return);  // Yes
    ASSERT_TRUE(guest.UntilShown("the guest's network screen", ShowsNetworkScreen));
    guest.Click(kCancelX, kButtonsY);
    ASSERT_TRUE(guest.UntilShown("the guest's menu", ShowsMenu));

    // The host's scores are down to its own pilot; it ends its mission too.
    ASSERT_TRUE(host.UntilShown("one pilot on the host's scores", ShowsOneRow));
    host.Save("3 scores of one");
    host.Click(kEndX, kEndY);
    ASSERT_TRUE(host.UntilShown("the host's end question", ShowsBox));
    host.Key(XK_Return);
    ASSERT_TRUE(host.UntilShown("the host's network screen", ShowsNetworkScreen));
    host.Click(kCancelX, kButtonsY);
    ASSERT_TRUE(host.UntilShown("the host's menu", ShowsMenu));

    for (Instance* i : {&guest, &host}) {
        i->Close();
        EXPECT_EQ(i->Exit(), 0) << i->Log();
    }
}

#endif

} // namespace
