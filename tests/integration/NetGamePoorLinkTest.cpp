// Two machines over a poor link (the test transport: every message 150 ms on
// the way, the unguaranteed up to 100 ms more and one in ten lost, one
// guaranteed message in ten a round trip late; seeded): a scripted game of
// ten real gun kills (the two players take turns, each shooting with a new
// aircraft's rounds) and fifty chat lines.  Every kill is credited on both
// machines, every chat line arrives once, the score windows agree.  A player
// who loses the aircraft outside a kill (a crash, a collision) flies again
// before the next attempt, and that death is counted apart from the gun
// kills.  The same game over a good link as well.
#include "NetGameHarness.h"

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

std::vector<StateSeen> StatesOf(const std::vector<CTestUdpNetwork::Tapped>& tapped) {
    std::vector<StateSeen> out;
    for (const auto& t : tapped)
        if (t.data.size() == kStateMessage && t.data[2] == 0x11) {
            StateSeen s{t.frame, {}, {}};
            std::memcpy(s.angles, t.data.data() + 4, 6);
            int32_t p[3];
            std::memcpy(p, t.data.data() + 10, 12);
            for (int i = 0; i < 3; ++i) s.at[i] = p[i];
            out.push_back(s);
        }
    return out;
}

// Whether the latest state record sent says the pilot is aboard.
bool PilotAboard(const std::vector<CTestUdpNetwork::Tapped>& tapped) {
    for (auto it = tapped.rbegin(); it != tapped.rend(); ++it)
        if (it->data.size() == kStateMessage && it->data[2] == 0x11) {
            uint32_t word = 0;
            std::memcpy(&word, it->data.data() + 2 + 20, 4);
            return (word & 0x100000u) != 0;
        }
    return false;
}

// The score window's rows as text, in call-sign order (the window orders
// them by score).
std::string RowsText(std::vector<ScoreRow> rows) {
    std::sort(rows.begin(), rows.end(), [](const ScoreRow& a, const ScoreRow& b) { return a.callSign < b.callSign; });
    std::ostringstream out;
    for (const ScoreRow& r : rows) out << r.callSign << ' ' << r.kills << '/' << r.deaths << '\n';
    return out.str();
}

// The chat lines a machine took in, by text: how many times each.
std::map<std::string, int> ChatsTaken(const NetMachine& m) {
    std::map<std::string, int> out;
    for (const auto& t : m.net.received)
        if (t.data.size() == 2 + 42 && t.data[2] == 0x26)
            out[std::string(reinterpret_cast<const char*>(t.data.data() + 4), t.data[3])]++;
    return out;
}

void TypeChat(NetGame& game, NetMachine& m, const std::string& line) {
    game.Switch(m);
    for (char c : line) m.run->AddChatChar(c);
    m.run->SendChat();
}

class PoorLink : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PoorLink, TenGunKillsAndFiftyChatLinesAreAllCreditedAndArriveOnce) {
    const uint32_t loss = GetParam();
    NetGame game(2, loss, 0);
    ASSERT_TRUE(game.Ready());
    if (loss > 0)
        for (auto& m : game.all) m->net.SetDelay(3, 2);
    ASSERT_TRUE(game.Gather());
    ASSERT_TRUE(game.StartAll());
    NetMachine* shooter = &game[0];
    NetMachine* victim = &game[1];
    for (auto& m : game.all) m->net.SetTapping(true);
    ASSERT_TRUE(game.RoundsUntil(
        [&] { return StatesOf(game[0].net.sent).size() >= 20 && StatesOf(game[1].net.sent).size() >= 20; }, 200));

    // The victim flies, in the shooter's eyes, 12000 units ahead of its nose,
    // and the shooter, in the victim's eyes, 12000 behind the victim (so that
    // the victim's machine finds the shooter within reach of its hits).  The
    // two take turns: each shoots with the stores of a new aircraft.  Each
    // machine's own positions, before they are rewritten, are kept here.
    bool chasing = false;
    std::map<const NetMachine*, std::vector<StateSeen>> real;
    auto parse = [&](const std::vector<uint8_t>& message) {
        StateSeen s{game.rounds, {}, {}};
        std::memcpy(s.angles, message.data() + 4, 6);
        int32_t p[3];
        std::memcpy(p, message.data() + 10, 12);
        for (int i = 0; i < 3; ++i) s.at[i] = p[i];
        return s;
    };
    // Where a machine's aircraft will be when a record sent now arrives, its
    // direction of flight (its heading when it stands still) and its angles.
    auto ahead = [&](const NetMachine* m, double at[3], double dir[3], uint8_t angles[6]) {
        const std::vector<StateSeen>& own = real[m];
        if (own.size() < 2) return false;
        const StateSeen& a = own[own.size() - 2];
        const StateSeen& b = own.back();
        const double rounds = b.round > a.round ? double(b.round - a.round) : 1.0;
        double v[3], speed = 0;
        for (int i = 0; i < 3; ++i) {
            v[i] = (b.at[i] - a.at[i]) / rounds;
            speed += v[i] * v[i];
        }
        speed = std::sqrt(speed);
        const double since = double(game.rounds - b.round) + (loss > 0 ? 4.0 : 0.0);
        uint16_t heading = 0;
        std::memcpy(&heading, b.angles + 2, 2);
        const double h = heading * M_PI / 32768.0;
        for (int i = 0; i < 3; ++i) {
            at[i] = b.at[i] + v[i] * since;
            dir[i] = speed >= 1 ? v[i] / speed : i == 0 ? std::sin(h) : i == 2 ? std::cos(h) : 0.0;
        }
        std::memcpy(angles, b.angles, 6);
        return true;
    };
    for (auto& machine : game.all) {
        NetMachine* self = machine.get();
        self->net.rewrite = [&, self](std::vector<uint8_t>& message) {
            if (message.size() != kStateMessage || message[2] != 0x11) return;
            real[self].push_back(parse(message));
            if (!chasing) return;
            const NetMachine* other = self == victim ? shooter : victim;
            double at[3], dir[3];
            uint8_t angles[6];
            if (!ahead(other, at, dir, angles)) return;
            const double offset = self == victim ? 12000.0 : -12000.0;
            std::memcpy(message.data() + 4, angles, 6);
            for (int i = 0; i < 3; ++i) {
                const int32_t p = int32_t(std::lround(at[i] + dir[i] * offset));
                std::memcpy(message.data() + 10 + 4 * i, &p, 4);
            }
        };
    }

    int chats = 0;
    std::vector<std::string> lines;
    auto chatNow = [&] {
        if (chats >= 50 || game.rounds % 23 != 0) return;
        NetMachine& from = game[chats % 2 ? 1 : 0];
        const std::string line = "line " + std::to_string(chats) + " from " + from.callSign;
        TypeChat(game, from, line);
        lines.push_back(line);
        ++chats;
    };
    auto rounds = [&](const std::function<bool()>& done, uint32_t limit) {
        for (uint32_t i = 0; i < limit; ++i) {
            if (done()) return true;
            chatNow();
            game.Round();
        }
        return done();
    };

    // Ten kills.  The gun's rounds are unlimited (the game is about the
    // link, not the stores); an aircraft made on a start pad cannot fire on
    // the ground, so the shooter is one in the air, taking turns while both
    // are.
    for (auto& m : game.all) {
        game.Switch(*m);
        m->run->Blocks()->Sim().Record().optionBits |= zabi::kSimOptUnlimitedRounds;
    }
    auto airborne = [&](const NetMachine& m) {
        const std::vector<StateSeen> own = StatesOf(m.net.sent);
        return !own.empty() && own.back().at[1] > 5000;
    };
    // A machine's player flies again: a new aircraft (Return, as the cockpit
    // takes it), until the machine's records say the pilot is aboard.
    bool armed[2] = {};
    auto bringBack = [&](size_t i) {
        NetMachine& m = game[i];
        const size_t statesBefore = StatesOf(m.net.sent).size();
        const bool back = rounds([&] {
            if (game.rounds % 8 == 0) game.Key(m, plat::vk::kReturn, true);
            if (game.rounds % 8 == 2) game.Key(m, plat::vk::kReturn, false);
            return StatesOf(m.net.sent).size() >= statesBefore + 5 && PilotAboard(m.net.sent);
        }, 400);
        game.Key(m, plat::vk::kReturn, false);
        armed[i] = false;  // a new aircraft
        return back;
    };
    // A player has an aircraft while its machine sends records of it (one a
    // round) with the pilot aboard.
    auto flying = [&](const NetMachine& m) {
        const std::vector<StateSeen> own = StatesOf(m.net.sent);
        return !own.empty() && own.back().round + 8 >= game.rounds && PilotAboard(m.net.sent);
    };
    uint32_t kills[2] = {}, deaths[2] = {};
    // Deaths outside the kill windows (a crash, a collision): not the gun
    // kills the game is about, but the score windows count them too.  Each
    // machine's own count of its deaths, as far as it is accounted for.
    uint32_t otherDeaths[2] = {}, counted[2] = {};
    auto account = [&] {
        for (size_t i = 0; i < 2; ++i) {
            const uint32_t now = game[i].run->LocalScore()->deaths;
            otherDeaths[i] += now - counted[i];
            counted[i] = now;
        }
    };
    int turn = 1;
    for (uint32_t kill = 1; kill <= 10; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        bool down = false;
        for (int attempt = 0; attempt < 4 && !down; ++attempt) {
            // Whoever lost the aircraft since (died, or sends no records of
            // it), flies again first.
            bool died[2];
            for (size_t i = 0; i < 2; ++i) died[i] = game[i].run->LocalScore()->deaths != counted[i];
            account();
            for (size_t i = 0; i < 2; ++i) {
                if (died[i] || !flying(game[i])) {
                    ASSERT_TRUE(bringBack(i));
                }
            }
            account();
            if (airborne(game[size_t(1 - turn)]) || !airborne(game[size_t(turn)])) turn = 1 - turn;
            shooter = &game[size_t(turn)];
            victim = &game[size_t(1 - turn)];
            const uint32_t before = victim->run->LocalScore()->deaths;
            // The victim's aircraft ahead, its copy made on the shooter's
            // machine; master arm (a new aircraft has it off), then the gun.
            chasing = true;
            const size_t statesBefore = StatesOf(victim->net.sent).size();
            ASSERT_TRUE(rounds([&] { return StatesOf(victim->net.sent).size() >= statesBefore + 20; }, 200));
            const size_t sentBefore = shooter->net.sent.size();
            auto firing = [&] {
                for (size_t k = sentBefore; k < shooter->net.sent.size(); ++k) {
                    const auto& t = shooter->net.sent[k].data;
                    if (t.size() == kStateMessage && t[2] == 0x11 && (t[2 + 20] & 1)) return true;
                }
                return false;
            };
            if (!armed[turn]) {
                game.Key(*shooter, 'M', true);
                game.Round();
                game.Key(*shooter, 'M', false);
                game.Round();
                armed[turn] = true;
            }
            game.Key(*shooter, plat::vk::kNumpad0, true);
            if (rounds(firing, 60))
                down = rounds([&] { return victim->run->LocalScore()->deaths > before; }, 1500);
            game.Key(*shooter, plat::vk::kNumpad0, false);
            chasing = false;
        }
        ASSERT_TRUE(down);
        ++kills[turn];
        ++deaths[1 - turn];
        ++counted[1 - turn];
        // The victim flies again (a new aircraft: the hit may have killed the
        // pilot and left the airframe flying).
        ASSERT_TRUE(bringBack(size_t(1 - turn)));
    }
    rounds([&] { return chats >= 50; }, 50 * 23 + 23);
    ASSERT_EQ(chats, 50);

    // Everything that is on the way arrives; both windows read the kills
    // and deaths as they happened.
    EXPECT_EQ(kills[0] + kills[1], 10u);
    const auto row = [&](int i) {
        return game[size_t(i)].callSign + " " + std::to_string(kills[i]) + "/" +
               std::to_string(deaths[i] + otherDeaths[i]) + "\n";
    };
    std::string expected, rows;
    EXPECT_TRUE(rounds(
        [&] {
            account();
            expected = row(0) + row(1);
            rows = RowsText(game.Rows(game[0]));
            return rows == expected && RowsText(game.Rows(game[1])) == rows;
        },
        200))
        << rows << "--\n"
        << RowsText(game.Rows(game[1])) << "--\n"
        << expected;
    const std::map<std::string, int> at0 = ChatsTaken(game[0]), at1 = ChatsTaken(game[1]);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::map<std::string, int>& at = i % 2 ? at0 : at1;
        auto found = at.find(lines[i]);
        EXPECT_TRUE(found != at.end() && found->second == 1) << lines[i];
    }
    for (auto& m : game.all) EXPECT_EQ(m->run->BadMessages(), 0u);
}

INSTANTIATE_TEST_SUITE_P(GoodAndPoor, PoorLink, ::testing::Values(0u, 10u),
                         [](const auto& info) { return info.param ? "Loss10Delay150" : "GoodLink"; });

} // namespace
} // namespace vesk::test
