// A two-machine game in the first network arena (mission 14), each machine
// an engine session of its own over the test transport on loopback: player
// A shoots B down with real gun rounds, B comes back with Insert, A re-arms
// and shoots B down again with a Sidewinder that his own sensor has given a
// target.  Each kill is credited on both machines and both score windows
// agree.  The game is scripted, not recorded (a network game has no
// recording of its own: one machine's input cannot replay the other's
// packets); the links are lossless and the script is the same every run.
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

// The Sidewinders on the aircraft's station 1, as the load-out block reads them.
int32_t Sidewinders(NetGame& game, NetMachine& m) {
    game.Switch(m);
    zabi::LoadInfo& load = m.run->Blocks()->Load().Record();
    load.aircraftId = m.run->Blocks()->Sim().vehicleId;
    uint16_t atom = 0;
    int32_t count = -1, mass = 0;
    if (!load.LoadGetStation) return -1;
    load.LoadGetStation(1, &atom, &count, &mass);
    return atom == uint16_t(m.run->Blocks()->Sim().Record().SimInternName("AIM9L")) ? count : 0;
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

    // Both score windows read A with `kills` kills and B with as many deaths.
    auto Agree = [&](int kills) {
        const std::string k = std::to_string(kills);
        const std::string want = std::to_string(a.badge) + ' ' + a.callSign + ' ' + k + "/0 " + k + '\n' +
                                 std::to_string(b.badge) + ' ' + b.callSign + " 0/" + k + " -" + k + '\n';
        std::string rows;
        const bool same = game.RoundsUntil(
            [&] {
                rows = RowsText(game.Rows(a));
                return rows == want && RowsText(game.Rows(b)) == rows;
            },
            60);
        if (!same) ADD_FAILURE() << rows << "--\n" << RowsText(game.Rows(b));
        return same;
    };

    // 1. The gun: master arm, then the trigger held until B is down.  The
    // kill goes as A's damage records naming B and B's kill record naming A.
    chasing = true;
    game.RoundsUntil([] { return false; }, 20);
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
    EXPECT_TRUE(game.RoundsUntil([&] { return a.run->LocalScore()->kills == 1; }, 100));
    EXPECT_TRUE(Agree(1));

    // 2. B comes back with Insert: a new aircraft, its pilot aboard.
    const size_t statesAtDeath = StatesSent(b);
    ASSERT_TRUE(game.RoundsUntil(
        [&] {
            if (game.rounds % 8 == 0) game.Key(b, plat::vk::kInsert, true);
            if (game.rounds % 8 == 2) game.Key(b, plat::vk::kInsert, false);
            return StatesSent(b) >= statesAtDeath + 5 && PilotAboard(b);
        },
        400));
    game.Key(b, plat::vk::kInsert, false);
    game.RoundsUntil([] { return false; }, 20);
    ASSERT_TRUE(PilotAboard(b));

    // 3. A re-arms as the score window's Re-arm does (two Sidewinders on
    // station 1 among the rest).  Both aircraft start in the air and the
    // re-arm is offered only on the ground by a base, so the load is allowed
    // anywhere for the moment of the re-arm; the re-arm stops the engines,
    // `=` starts them again.
    game.Switch(a);
    zabi::SimInfo& record = a.run->Blocks()->Sim().Record();
    EXPECT_EQ(a.run->CanLoadPlayerStores(), 0);  // in the air
    record.optionBits |= zabi::kSimOptStoresAnywhere;
    ASSERT_EQ(a.run->CanLoadPlayerStores(), 1);
    CNetMissionScoreDlg::ReArm(*a.run);
    record.optionBits &= ~zabi::kSimOptStoresAnywhere;
    ASSERT_EQ(Sidewinders(game, a), 2);
    game.Round();
    game.Key(a, '=', true);
    game.Round();
    game.Key(a, '=', false);
    game.RoundsUntil([] { return false; }, 4);
    game.Key(a, '=', true);
    game.RoundsUntil([] { return false; }, 70);
    game.Key(a, '=', false);

    // 4. The missile: B's copy, 1 200 ft ahead, is found by A's own sensor
    // (the network aircraft takes part in the sensing pass) and becomes the
    // Sidewinder's target; H takes the threat, F1 the station, Insert
    // releases one (a second if B still flies).  Its copy on B's machine
    // chases B; A's missile hits B's copy, its damage goes to B's machine
    // and B goes down, credited to A.  The gun stays silent.
    range = 12000;
    chasing = true;
    game.RoundsUntil([] { return false; }, 300);
    game.Key(a, 'H', true);
    game.Round();
    game.Key(a, 'H', false);
    game.Round();
    game.Key(a, plat::vk::kF1, true);
    game.Round();
    game.Key(a, plat::vk::kF1, false);
    game.Round();
    const size_t sentBeforeLaunch = a.net.sent.size();
    // Insert releases a Sidewinder; another follows while B still flies.
    bool missileKill = false;
    int launched = 0;
    for (; launched < 2 && !missileKill; ++launched) {
        game.Key(a, plat::vk::kInsert, true);
        game.Round();
        game.Key(a, plat::vk::kInsert, false);
        missileKill = game.RoundsUntil([&] { return b.run->LocalScore()->deaths > 1; }, 300);
    }
    chasing = false;
    ASSERT_TRUE(missileKill);
    EXPECT_EQ(Sidewinders(game, a), 2 - launched);
    size_t aimed = 0, gunFired = 0;
    for (size_t k = sentBeforeLaunch; k < a.net.sent.size(); ++k) {
        const auto& t = a.net.sent[k].data;
        aimed += t.size() == 4 && t[2] == 0x18 && t[3] == uint8_t(b.LocalId());
        gunFired += t.size() == kStateMessage && t[2] == 0x11 && (t[2 + 20] & 1);
    }
    EXPECT_GE(aimed, 1u);  // the Sidewinder's target record names B
    EXPECT_EQ(gunFired, 0u);
    EXPECT_EQ(RecordsSent(b, 0x16, uint8_t(a.LocalId())), 2u);

    // Both kills credited on both machines; both score windows agree.
    EXPECT_TRUE(game.RoundsUntil([&] { return a.run->LocalScore()->kills == 2; }, 100));
    EXPECT_TRUE(Agree(2));
    for (auto& m : game.all) EXPECT_EQ(m->run->BadMessages(), 0u);
}

} // namespace
} // namespace vesk::test
