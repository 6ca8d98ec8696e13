// Several machines of one network game in one test process.  Each machine is
// an engine session of its own (CSimulation) with its own copy of the engine
// library (the engine keeps its state in the library's globals, so each copy
// is a file of its own name, loaded with its symbols kept local), its own UDP
// transport on a loopback port, and its own devices and player byte ids.
// The machines take turns on the test's thread: before a machine's turn its
// devices, byte ids and blocks become the ones the program's functions find.
//
// Used by the tests and the network benchmark (so it reports failures
// through Ready() and the answers of its steps, not through test macros).
//
// The game goes as the screens make it: the first machine creates the
// session (arena, call sign, badge), the others find it at its typed address
// and join, every machine makes its player and starts the arena's mission on
// the network data bases.  A round is one pass of every machine's frame loop.
#pragma once

#include "fixtures/TestUdpNetwork.h"
#include "frontend/host/FakeDevices.h"
#include "frontend/host/Input.h"
#include "frontend/host/Mission.h"
#include "frontend/host/NetInfo.h"
#include "frontend/host/NetPacket.h"
#include "frontend/host/SimInfo.h"
#include "frontend/host/Simulation.h"
#include "frontend/host/WindowsInfo.h"
#include "frontend/shell/NetMissionScoreDlg.h"
#include "platform/network/Enet.h"
#include "platform/windows/Application.h"
#include "platform/windows/Headless.h"
#include "support/TempDir.h"
#include "support/FreshPort.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace vesk::test {

// A port per machine, one nobody holds.
inline uint16_t NetGamePort() {
    return testsupport::FreshPort();
}

// The message boxes of the runs, taken instead of shown.
class NetGameApp : public plat::Application {
public:
    int DoMessageBox(std::string_view text, uint32_t, uint32_t) override {
        texts.emplace_back(text);
        return plat::IDOK;
    }
    std::vector<std::string> texts;
};

// A run that counts its frames; `afterTick` runs after each engine tick,
// before the frame's packets go out.
class NetGameRun : public CSimulation {
public:
    using CSimulation::CSimulation;
    uint32_t ticked = 0;
    std::function<void(NetGameRun&)> afterTick;

protected:
    void OnFramePresented() override {
        ++ticked;
        if (afterTick) afterTick(*this);
    }
};

// A 640 by 480 output with a surface of its own, for runs that draw.
class MemoryScreen : public FakeScreen {
public:
    MemoryScreen() : frame_(640 * 480, 0) {}
    void Lock() override {
        surface_ = frame_.data();
        pitch_ = 640;
    }
    int FillDisplayDesc(zabi::DisplayDesc* descs) override {
        const int ok = FakeScreen::FillDisplayDesc(descs);
        descs[0].surface = frame_.data();
        return ok;
    }
    CDrawContext* GetDC() override { return nullptr; }

private:
    std::vector<uint8_t> frame_;
};

struct NetMachine {
    std::string callSign;
    int badge = 0;
    uint16_t port = 0;
    std::string enginePath;
    CTestUdpNetwork net;
    MemoryScreen screen;
    FakeCursor cursor;
    CGamePrefs prefs;
    HostDevices devices;
    PlayerByteIds ids;
    std::unique_ptr<CMission> mission;
    std::unique_ptr<NetGameRun> run;
    bool left = false;

    CNetPlayer* Local() const { return net.LocalPlayer(); }
    uint32_t LocalId() const { return Local() ? Local()->id : 0; }
};

// A player's one-character friendly name: the badge's digit.
inline std::string BadgeName(int badge) { return std::string(1, char('0' + badge)); }

class NetGame {
public:
    static constexpr uint32_t kArena = 0;

    // `machines` machines; the link of each loses `lossPercent` of its
    // unguaranteed messages and sends `latePercent` late (seeded per machine).
    explicit NetGame(int machines, uint32_t lossPercent = 0, uint32_t latePercent = 0) {
        ready_ = plat::net::EnsureEnet();
        const std::string library = std::string(ZEV_BIN_DIR) + "/zevsim.so";
        for (int i = 0; i < machines; ++i) {
            auto m = std::make_unique<NetMachine>();
            m->callSign = std::string("Pilot") + char('A' + i);
            m->badge = (i * 3 + 2) % 8;
            m->port = NetGamePort();
            // A file of its own for each machine's engine.
            m->enginePath = dir / ("zevsim-" + std::to_string(i) + ".so");
            std::error_code copied;
            std::filesystem::copy_file(library, m->enginePath, copied);
            ready_ = ready_ && !copied;
            m->net.SetPort(m->port);
            m->net.SetBroadcast(false);
            m->net.SetWaits(300, 3000);
            m->net.SetLink(lossPercent, latePercent, 20261218u + uint32_t(i) * 7919u);
            m->net.SetFrameSource([this] { return rounds; });
            m->devices.screen = &m->screen;
            m->devices.cursor = &m->cursor;
            m->devices.network = &m->net;
            m->devices.prefs = &m->prefs;
            ready_ = ready_ && m->net.EnumTransports() == 1;
            all.push_back(std::move(m));
        }
        main_.Create("main", plat::WS_POPUP, plat::Rect::FromSize(0, 0, 100, 100), nullptr);
        app.mainWindow = &main_;
    }

    ~NetGame() {
        for (auto& m : all) Leave(*m);
        Devices() = {};
        NetPlayerIds().Clear();
        app.mainWindow = nullptr;
    }

    // The library, its copies and the transports are there.
    bool Ready() const { return ready_; }
    NetMachine& operator[](size_t i) { return *all[i]; }
    size_t size() const { return all.size(); }

    // The machine's devices, byte ids and run become the ones the program's
    // functions find.
    void Switch(NetMachine& m) {
        if (current_ == &m) {
            if (m.run) m.run->MakeCurrent();
            return;
        }
        if (current_) current_->ids = NetPlayerIds();
        Devices() = m.devices;
        NetPlayerIds() = m.ids;
        if (m.run) m.run->MakeCurrent();
        current_ = &m;
    }

    // Every transport does its work (while one machine waits for an answer).
    void ServiceAllBut(const NetMachine* except) {
        for (auto& m : all)
            if (m.get() != except && !m->left) m->net.Service();
    }

    // The first machine creates the game; each other finds it at the typed
    // address and joins; every machine makes its player.  True when every
    // machine knows every player.
    bool Gather() {
        NetMachine& host = *all[0];
        if (host.net.CreateSession("Evening over the valley", kArena, 8) != 1) return false;
        if (!host.net.CreatePlayer(host.callSign, BadgeName(host.badge))) return false;
        for (size_t i = 1; i < all.size(); ++i) {
            NetMachine& m = *all[i];
            m.net.SetWaitWork([this, &m] { ServiceAllBut(&m); });
            m.net.SetTypedAddresses({"127.0.0.1:" + std::to_string(host.port)});
            std::vector<std::unique_ptr<CNetSession>> found;
            m.net.EnumSessions(found);
            auto game = std::find_if(found.begin(), found.end(), [](const auto& s) { return s->user == kArena; });
            if (game == found.end()) return false;
            if (m.net.JoinSession(game->get()) != 1) return false;
            if (!m.net.CreatePlayer(m.callSign, BadgeName(m.badge))) return false;
        }
        return Until([&] {
            return std::all_of(all.begin(), all.end(), [&](const auto& m) { return m->net.Players().size() == all.size(); });
        });
    }

    // The machine starts the arena's mission; true when it has.
    bool Start(NetMachine& m) {
        const std::string bin = ZEV_BIN_DIR;
        Switch(m);
        m.mission = std::make_unique<CMission>(14 + kArena, bin + "/VeskNetTerrain.db", bin + "/VeskNetModels.db");
        m.run = std::make_unique<NetGameRun>(m.mission.get(), nullptr, true, &m == all[0].get(), m.enginePath);
        m.run->SetPaced(false);
        m.run->SetRendering(rendering);
        if (m.run->Start(nullptr, false, "") != 1) return false;
        m.ids = NetPlayerIds();
        ServiceAllBut(nullptr);
        return true;
    }
    // Every machine starts, `roundsBetween` rounds after the one before.
    bool StartAll(uint32_t roundsBetween = 0) {
        for (auto& m : all) {
            if (!Start(*m)) return false;
            for (uint32_t r = 0; r < roundsBetween && m != all.back(); ++r) Round();
        }
        return true;
    }

    // One frame of every machine still playing, then the clock moves on by
    // a frame period.
    void Round() {
        uint32_t period = 50;
        for (auto& m : all) {
            if (m->left) continue;
            if (!m->run) {
                m->net.Service();  // not started yet: its link is kept up
                continue;
            }
            Switch(*m);
            m->run->Step();
            period = m->run->FramePeriod();
        }
        desk.Advance(period);
        ++rounds;
    }
    // Rounds until the condition holds (true) or `limit` rounds have passed.
    bool RoundsUntil(const std::function<bool()>& done, uint32_t limit) {
        for (uint32_t i = 0; i < limit; ++i) {
            if (done()) return true;
            Round();
        }
        return done();
    }

    // The machine's player leaves: its run ends, its player goes and its
    // transport closes.
    void Leave(NetMachine& m) {
        if (m.left) return;
        Switch(m);
        if (m.run) {
            m.run->SetRunState(kRunEnded);
            m.run->End();
        }
        if (m.Local()) m.net.DestroyPlayer(m.LocalId());
        m.net.Close();
        m.ids = NetPlayerIds();
        m.run.reset();
        m.mission.reset();
        m.left = true;
        if (current_ == &m) current_ = nullptr;
    }

    // A kill as the two engines report it to their programs: the victim's
    // engine says its local slot was killed, the killer's that its local slot
    // scored a plane (class 1).
    //
    // The others count a kill only from the records the engines send: the
    // killer's damage record on the victim and then the victim's kill record
    // naming the killer, as the engines would send them; they go first.
    void Credit(NetMachine& killer, NetMachine& victim) {
        Switch(killer);
        const uint8_t damage[4] = {0x12, uint8_t(victim.LocalId()), 1, 0};
        CNetInfo::SendPacket(4, damage, 0);
        for (int i = 0; i < 3; ++i) Round();
        Switch(victim);
        const uint8_t killed[2] = {0x16, uint8_t(killer.LocalId())};
        CNetInfo::SendPacket(2, killed, 0);
        Switch(victim);
        CSimInfo::OnSlotKilled(victim.run->Blocks()->Sim().slots[0]);
        Switch(killer);
        CSimInfo::OnScore(killer.run->Blocks()->Sim().slots[0], 50, 1);
    }

    // A key of the machine's keyboard goes down or up, as its run window
    // gives it to the run's input (the engine sees it at the next frame).
    void Key(NetMachine& m, uint32_t key, bool down) {
        Switch(m);
        if (CInput* input = m.run->Input()) input->OnKey(key, down ? 1 : 0, down ? kKeyWentDown : 0);
    }

    // The score window's rows on a machine.
    std::vector<ScoreRow> Rows(NetMachine& m) {
        Switch(m);
        return CNetMissionScoreDlg::Rows(*m.run);
    }

    // Pumps the transports until the condition holds or five seconds pass.
    bool Until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            ServiceAllBut(nullptr);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    testsupport::TempDir dir;
    plat::HeadlessDesktop desk;
    NetGameApp app;
    std::vector<std::unique_ptr<NetMachine>> all;
    uint32_t rounds = 0;  // rounds played; the tapped messages are stamped with it
    bool rendering = false;  // the runs draw their frames

private:
    plat::Window main_;
    NetMachine* current_ = nullptr;
    bool ready_ = true;
};

} // namespace vesk::test
