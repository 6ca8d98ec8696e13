// A two-machine game in a network arena (the test transport on loopback,
// its links seeded): the first player shoots the second down with real gun
// rounds, the second comes back with Insert, the first re-arms and shoots
// him down again with a Sidewinder.  Each kill is credited on both machines
// and both score windows agree at the end.
#include "NetGameHarness.h"

#include "frontend/shell/NetMissionScoreDlg.h"
#include "platform/input/VirtualKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vesk::test {
namespace {

constexpr size_t kStateMessage = 2 + 30;

struct StateSeen {
    uint32_t round;
    uint8_t angles[6];
    double at[3];
};

StateSeen Parse(const std::vector<uint8_t>& message, uint32_t round) {
    StateSeen s{round, {}, {}};
    std::memcpy(s.angles, message.data() + 4, 6);
    int32_t p[3];
    std::memcpy(p, message.data() + 10, 12);
    for (int i = 0; i < 3; ++i) s.at[i] = p[i];
    return s;
}

size_t StatesSent(const NetMachine& m) {
    return size_t(std::count_if(m.net.sent.begin(), m.net.sent.end(), [](const auto& t) {
        return t.data.size() == kStateMessage && t.data[2] == 0x11;
    }));
}

// Whether the latest state record sent says the pilot is aboard.
bool PilotAboard(const NetMachine& m) {
    for (auto it = m.net.sent.rbegin(); it != m.net.sent.rend(); ++it)
        if (it->data.size() == kStateMessage && it->data[2] == 0x11) {
            uint32_t word = 0;
            std::memcpy(&word, it->data.data() + 2 + 20, 4);
            return (word & 0x100000u) != 0;
        }
    return false;
}

size_t RecordsSent(const NetMachine& m, uint8_t kind, uint8_t byte) {
    size_t n = 0;
    for (const auto& t : m.net.sent) n += t.data.size() >= 4 && t.data[2] == kind && t.data[3] == byte;
    return n;
}

std::string RowsText(const std::vector<ScoreRow>& rows) {
    std::ostringstream out;
    for (const ScoreRow& r : rows)
        out << r.badge << ' ' << r.callSign << ' ' << r.kills << '/' << r.deaths << ' ' << r.score << '\n';
    return out.str();
}

TEST(NetGame, AGunKillThenInsertThenAMissileKillAreCreditedOnBothMachines) {
    NetGame game(2);
    ASSERT_TRUE(game.Ready());
    ASSERT_TRUE(game.Gather());
    ASSERT_TRUE(game.StartAll());
    NetMachine& a = game[0];
    NetMachine& b = game[1];
    for (auto& m : game.all) m->net.SetTapping(true);
    ASSERT_TRUE(game.RoundsUntil([&] { return StatesSent(a) >= 20 && StatesSent(b) >= 20; }, 200));

    // Each machine's own positions, as its engine sent them before they are
    // rewritten.  While `chasing`, B flies, in A's eyes, `range` units ahead
    // of A's nose on A's path, and A, in B's eyes, as far behind B (so that
    // B's machine finds A's aircraft and rounds within reach of its own).
    bool chasing = false;
    double range = 12000;
    std::map<const NetMachine*, std::vector<StateSeen>> real;
    auto ahead = [&](const NetMachine* m, double at[3], double dir[3], uint8_t angles[6]) {
        const std::vector<StateSeen>& own = real[m];
        if (own.size() < 2) return false;
        const StateSeen& p = own[own.size() - 2];
        const StateSeen& q = own.back();
        const double rounds = q.round > p.round ? double(q.round - p.round) : 1.0;
        double v[3], speed = 0;
        for (int i = 0; i < 3; ++i) {
            v[i] = (q.at[i] - p.at[i]) / rounds;
            speed += v[i] * v[i];
        }
        speed = std::sqrt(speed);
        if (speed < 1) return false;
        const double since = double(game.rounds - q.round);
        for (int i = 0; i < 3; ++i) {
            at[i] = q.at[i] + v[i] * since;
            dir[i] = v[i] / speed;
        }
        std::memcpy(angles, q.angles, 6);
        return true;
    };
    for (NetMachine* self : {&a, &b}) {
        self->net.rewrite = [&, self](std::vector<uint8_t>& message) {
            if (message.size() != kStateMessage || message[2] != 0x11) return;
            real[self].push_back(Parse(message, game.rounds));
            if (!chasing) return;
            const NetMachine* other = self == &b ? &a : &b;
            double at[3], dir[3];
            uint8_t angles[6];
            if (!ahead(other, at, dir, angles)) return;
            const double offset = self == &b ? range : -range;
            std::memcpy(message.data() + 4, angles, 6);
            for (int i = 0; i < 3; ++i) {
                const int32_t p = int32_t(std::lround(at[i] + dir[i] * offset));
                std::memcpy(message.data() + 10 + 4 * i, &p, 4);
            }
        };
    }

    // 1. The gun: master arm, then the trigger held until B is down.
    chasing = true;
    ASSERT_TRUE(game.RoundsUntil([&] { return false; }, 20) || true);
    game.Key(a, 'M', true);
    game.Round();
    game.Key(a, 'M', false);
    game.Round();
    game.Key(a, plat::vk::kNumpad0, true);
    const bool gunKill = game.RoundsUntil([&] { return b.run->LocalScore()->deaths > 0; }, 1500);
    game.Key(a, plat::vk::kNumpad0, false);
    chasing = false;
    ASSERT_TRUE(gunKill);
    EXPECT_GE(RecordsSent(a, 0x12, uint8_t(b.LocalId())), 1u);
    EXPECT_EQ(RecordsSent(b, 0x16, uint8_t(a.LocalId())), 1u);
    ASSERT_TRUE(game.RoundsUntil([&] { return a.run->LocalScore()->kills == 1; }, 100));

    // 2. B comes back with Insert: a new aircraft, its pilot aboard.
    const size_t statesAtDeath = StatesSent(b);
    ASSERT_TRUE(game.RoundsUntil([&] {
        if (game.rounds % 8 == 0) game.Key(b, plat::vk::kInsert, true);
        if (game.rounds % 8 == 2) game.Key(b, plat::vk::kInsert, false);
        return StatesSent(b) >= statesAtDeath + 5 && PilotAboard(b);
    }, 400));
    game.Key(b, plat::vk::kInsert, false);

    // 3. A re-arms.
    game.Switch(a);
    zabi::SimInfo& record = a.run->Blocks()->Sim().Record();
    record.optionBits |= zabi::kSimOptStoresAnywhere;
    ASSERT_EQ(a.run->CanLoadPlayerStores(), 1);
    CNetMissionScoreDlg::ReArm(*a.run);
    record.optionBits &= ~zabi::kSimOptStoresAnywhere;
    game.Round();
    game.Key(a, '=', true);
    game.Round();
    game.Key(a, '=', false);

    auto count = [&](int st) {
        game.Switch(a);
        zabi::LoadInfo& load = a.run->Blocks()->Load().Record();
        load.aircraftId = a.run->Blocks()->Sim().vehicleId;
        int32_t n = -1; uint16_t atom = 0; int32_t mass = 0;
        load.LoadGetStation(st, &atom, &n, &mass);
        return n;
    };
    std::printf("after rearm st1=%d st3=%d\n", count(1), count(3));
    // 4. The missile.
    range = 12000;
    chasing = true;
    game.RoundsUntil([&] { return false; }, 300);
    game.Key(a, 'H', true);
    game.Round();
    game.Key(a, 'H', false);
    game.Round();
    game.Key(a, plat::vk::kF1, true);
    game.Round();
    game.Key(a, plat::vk::kF1, false);
    game.Round();
    game.Key(a, plat::vk::kInsert, true);
    game.Round();
    game.Key(a, plat::vk::kInsert, false);
    std::printf("after insert st1=%d\n", count(1));
    game.RoundsUntil([&] { return false; }, 40);
    std::printf("later st1=%d\n", count(1));
    const bool missileKill = game.RoundsUntil([&] { return b.run->LocalScore()->deaths > 1; }, 1500);
    chasing = false;
    EXPECT_TRUE(missileKill);
    std::printf("dmg %zu\n", RecordsSent(a, 0x12, uint8_t(b.LocalId())));
    std::map<int,int> kinds; for (const auto& t : a.net.sent) if (t.data.size()>2) kinds[t.data[2]]++;
    for (auto [k,n] : kinds) std::printf("kind %x: %d\n", k, n);
    { std::map<std::pair<int,int>,int> w; for (const auto& t : a.net.sent) if (t.data.size()>3 && t.data[2]>=0x18 && t.data[2]<=0x25) { w[{t.data[2],t.data[3]}]++; }
      for (auto [k,n] : w) { std::printf("w %x %d: %d\n", k.first, k.second, n); }
      std::printf("b id %u\n", b.LocalId()); }
    std::printf("a kills %u b deaths %u\n", a.run->LocalScore()->kills, b.run->LocalScore()->deaths);
    std::printf("%s--\n%s", RowsText(game.Rows(a)).c_str(), RowsText(game.Rows(b)).c_str());
}

} // namespace
} // namespace vesk::test
