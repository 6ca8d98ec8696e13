// Network games of two and four machines in one process, each an engine
// session with its own copy of the engine over its own UDP transport on
// loopback, driven by the game's own messages: the game is created, found,
// joined and started everywhere; what each engine sends reaches every other
// within a bounded number of frames; chat lines arrive; kills (as the
// engines report them to their programs) are credited and the score
// window's rows agree on every machine; a player who leaves is removed on
// the others.  Over a link that loses a tenth of the unguaranteed messages and
// delivers some late, the game goes on and the machines converge.
#include "NetGameHarness.h"

#include "frontend/host/MapInfo.h"
#include "frontend/host/SimInfo.h"
#include "frontend/host/WindowsInfo.h"
#include "platform/input/VirtualKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <map>
#include <sstream>

namespace vesk::test {
namespace {

// What one machine's messages came to on another: how many were taken in,
// how many never were, and the most rounds (a frame of every machine)
// between the send and the taking.  A message is known by its bytes; the
// same bytes can be sent again (an aircraft standing still repeats its state
// record whenever the tick byte comes round, every 256 ticks), so a message
// taken in is the latest send of those bytes not yet taken: a lost one is
// not paired with its copy of 256 rounds later.
struct Delivery {
    size_t delivered = 0, missing = 0;
    uint32_t mostLag = 0;
    size_t late = 0;  // taken more than two rounds after the send
};

Delivery Delivered(const NetMachine& from, const NetMachine& to) {
    Delivery d;
    std::multimap<std::vector<uint8_t>, uint32_t> pending;  // bytes, round sent (in sending order)
    for (const auto& s : from.net.sent) pending.emplace(s.data, s.frame);
    for (const auto& t : to.net.received) {
        if (t.player != from.LocalId()) continue;
        auto [first, last] = pending.equal_range(t.data);
        auto match = last;
        for (auto it = first; it != last && it->second <= t.frame; ++it) match = it;
        if (match == last) continue;  // nothing of those bytes was sent before
        ++d.delivered;
        d.mostLag = std::max(d.mostLag, t.frame - match->second);
        d.late += t.frame - match->second > 2;
        pending.erase(match);
    }
    d.missing = pending.size();
    return d;
}

// The score window's rows as text, one per player.
std::string RowsText(const std::vector<ScoreRow>& rows) {
    std::ostringstream out;
    for (const ScoreRow& r : rows)
        out << r.badge << ' ' << r.callSign << ' ' << r.kills << '/' << r.deaths << ' ' << r.score << '\n';
    return out.str();
}

uint32_t WorldClock(NetGame& game, NetMachine& m) {
    game.Switch(m);
    return Val(m.run->Blocks()->Sim().Record().worldClock);
}

void TypeChat(NetGame& game, NetMachine& m, const std::string& line) {
    game.Switch(m);
    for (char c : line) m.run->AddChatChar(c);
    m.run->SendChat();
}

class NetGameSizes : public ::testing::TestWithParam<int> {};

TEST_P(NetGameSizes, PlayersFindJoinAndPlayOneGame) {
    const int players = GetParam();
    NetGame game(players);
    ASSERT_TRUE(game.Ready());
    ASSERT_TRUE(game.Gather());
    ASSERT_TRUE(game.StartAll());
    for (auto& m : game.all) {
        EXPECT_EQ(m->run->RunState(), kRunActive);
        EXPECT_EQ(m->run->Scores().size(), size_t(players));
        EXPECT_EQ(m->ids.Count(), players);
        m->net.SetTapping(true);
    }

    // What each engine sends reaches every other engine, within two rounds
    // (the transport may drop an unguaranteed message when a link slows
    // down, as under the sanitizers: most must come).
    game.RoundsUntil([] { return false; }, 240);
    for (auto& from : game.all)
        for (auto& to : game.all) {
            if (from == to) continue;
            const Delivery d = Delivered(*from, *to);
            SCOPED_TRACE(from->callSign + " to " + to->callSign);
            EXPECT_GE(d.delivered, 4u);
            EXPECT_GE(d.delivered, 2 * d.missing);
            EXPECT_LE(d.mostLag, 2u);
        }

    // A chat line typed on one machine shows on all the others.
    const std::string line = "Two bandits over the river";
    TypeChat(game, game[1], line);
    EXPECT_TRUE(game.RoundsUntil(
        [&] {
            for (size_t i = 0; i < game.size(); ++i)
                if (i != 1 && game[i].run->Blocks()->Sim().displayLine != line) return false;
            return true;
        },
        40));

    // The score window reads the same on every machine: each player's badge
    // and call sign, nobody scored yet.
    const std::string rows = RowsText(game.Rows(game[0]));
    for (auto& m : game.all) {
        EXPECT_EQ(RowsText(game.Rows(*m)), rows) << m->callSign;
        EXPECT_EQ(m->run->BadMessages(), 0u);
    }
    for (auto& m : game.all)
        EXPECT_NE(rows.find(std::to_string(m->badge) + ' ' + m->callSign + " 0/0 0\n"), std::string::npos) << rows;

    // The last player shoots the first one down twice: both machines' engines
    // report it, and every machine's score window has the killer first.
    NetMachine& killer = *game.all.back();
    game.Credit(killer, game[0]);
    game.Round();
    game.Credit(killer, game[0]);
    std::string scored;
    EXPECT_TRUE(game.RoundsUntil(
        [&] {
            scored = RowsText(game.Rows(game[0]));
            for (auto& m : game.all)
                if (RowsText(game.Rows(*m)) != scored) return false;
            return scored.rfind(std::to_string(killer.badge) + ' ' + killer.callSign + " 2/0 2\n", 0) == 0;
        },
        20))
        << scored;
    const std::string victimRow = std::to_string(game[0].badge) + ' ' + game[0].callSign + " 0/2 -2\n";
    EXPECT_EQ(scored.substr(scored.size() - victimRow.size()), victimRow) << scored;

    // The last player leaves: the others drop its score, its row and its
    // place in the packets, and go on playing together.
    NetMachine& leaver = *game.all.back();
    const std::string gone = leaver.callSign;
    const uint8_t goneId = uint8_t(leaver.LocalId());
    game.Leave(leaver);
    EXPECT_TRUE(game.RoundsUntil(
        [&] {
            for (size_t i = 0; i + 1 < game.size(); ++i)
                if (game[i].run->Scores().size() != size_t(players - 1)) return false;
            return true;
        },
        60));
    for (size_t i = 0; i + 1 < game.size(); ++i) {
        NetMachine& m = game[i];
        EXPECT_EQ(RowsText(game.Rows(m)).find(gone), std::string::npos);
        game.Switch(m);
        EXPECT_EQ(NetPlayerIds().Count(), players - 1);
        EXPECT_EQ(NetPlayerIds().Position(goneId), players - 1);  // absent
        EXPECT_EQ(m.run->RunState(), kRunActive);
        m.net.sent.clear();
        m.net.received.clear();
    }
    game.RoundsUntil([] { return false; }, 120);
    if (players > 2)
        for (size_t a = 0; a + 1 < game.size(); ++a)
            for (size_t b = 0; b + 1 < game.size(); ++b)
                if (a != b) {
                    EXPECT_GE(Delivered(game[a], game[b]).delivered, 2u) << a << " to " << b;
                }
}

INSTANTIATE_TEST_SUITE_P(TwoAndFour, NetGameSizes, ::testing::Values(2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Players"; });

// Each machine's aircraft as the others get it: its state records (one
// every tick with the program's status timing) carry a position that moves,
// and come within two rounds; and as its own map shows it.  (The players' aircraft are made at start points far
// from every eyepoint: their definition's unlimited far range lets them.)
TEST(NetGame, EachSeesTheOthersAircraftMove) {
    NetGame game(2);
    ASSERT_TRUE(game.Ready());
    ASSERT_TRUE(game.Gather());
    ASSERT_TRUE(game.StartAll());
    for (auto& m : game.all) m->net.SetTapping(true);
    game.RoundsUntil([] { return false; }, 300);
    auto states = [](const std::vector<CTestUdpNetwork::Tapped>& tapped, uint32_t player) {
        std::vector<std::pair<uint32_t, std::array<int32_t, 3>>> out;  // round, x y z
        for (const auto& t : tapped)
            if (t.player == player && t.data.size() >= 2 + 20 && t.data[2] == 0x11) {
                std::array<int32_t, 3> p{};
                std::memcpy(p.data(), t.data.data() + 2 + 8, 12);
                out.push_back({t.frame, p});
            }
        return out;
    };
    for (auto& from : game.all)
        for (auto& to : game.all) {
            if (from == to) continue;
            SCOPED_TRACE(from->callSign + " to " + to->callSign);
            const auto sent = states(from->net.sent, from->LocalId());
            const auto got = states(to->net.received, from->LocalId());
            ASSERT_GE(sent.size(), 40u);
            EXPECT_NE(sent.front().second, sent.back().second);  // it moves
            ASSERT_GE(got.size(), sent.size() * 2 / 3);
            for (const auto& g : got) {
                auto it = std::find_if(sent.begin(), sent.end(), [&](const auto& s) { return s.second == g.second; });
                ASSERT_NE(it, sent.end());
                EXPECT_LE(g.first - it->first, 2u);
            }
        }

    // Each machine's map shows its own aircraft as the player's, where its
    // state records say it is (a report asked with the run frozen, as the
    // map window asks for one).
    for (auto& m : game.all) {
        SCOPED_TRACE(m->callSign);
        game.Switch(*m);
        zabi::SimInfo& record = m->run->Blocks()->Sim().Record();
        const int16_t word = record.runWord;
        record.runWord = zabi::kRunFrozen;
        m->run->Engine().CallProcessEvent(1, 0, nullptr, 0);
        record.runWord = word;
        const CChitDope* marker = m->run->Blocks()->Map().PlayerMarker();
        ASSERT_NE(marker, nullptr);
        EXPECT_NE(m->run->Blocks()->Sim().vehicleId, 0u);
        EXPECT_EQ(marker->objectId, m->run->Blocks()->Sim().vehicleId);
        const auto sent = states(m->net.sent, m->LocalId());
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(marker->record.placement.x, sent.back().second[0]);
        EXPECT_EQ(-marker->record.placement.z, sent.back().second[2]);
    }
}

// A state record as a packet message carries it (kind 0, length 30, the
// record): the round it was tapped, its angles and its position.
struct StateSeen {
    uint32_t round;
    uint8_t angles[6];
    double at[3];
};
constexpr size_t kStateMessage = 2 + 30;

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

// The packet messages of a machine holding a record of that kind whose first
// byte after the kind is `byte`.
size_t RecordsSent(const NetMachine& m, uint8_t kind, uint8_t byte) {
    size_t n = 0;
    for (const auto& t : m.net.sent) n += t.data.size() >= 4 && t.data[2] == kind && t.data[3] == byte;
    return n;
}

// A real kill across machines: the first machine's player fires his gun at
// the second player's aircraft straight ahead of him.  The second machine's
// state records are rewritten on their way out so that its aircraft flies,
// in the first machine's eyes, 12000 units ahead of the first one's nose,
// on its heading and at its speed.  The first machine's rounds hit that
// copy; its engine sends the damage to the second machine, whose engine
// applies it to its own aircraft, which goes down and reports its killer;
// each machine credits the kill and both score windows agree.
TEST(NetGame, AGunKillIsCreditedOnBothMachines) {
    NetGame game(2);
    ASSERT_TRUE(game.Ready());
    ASSERT_TRUE(game.Gather());
    ASSERT_TRUE(game.StartAll());
    NetMachine& shooter = game[0];
    NetMachine& victim = game[1];
    for (auto& m : game.all) m->net.SetTapping(true);
    ASSERT_TRUE(game.RoundsUntil(
        [&] { return StatesOf(shooter.net.sent).size() >= 2 && !StatesOf(victim.net.sent).empty(); }, 100));

    bool chasing = true;
    victim.net.rewrite = [&](std::vector<uint8_t>& message) {
        if (!chasing || message.size() != kStateMessage || message[2] != 0x11) return;
        const std::vector<StateSeen> own = StatesOf(shooter.net.sent);
        if (own.size() < 2) return;
        const StateSeen& a = own[own.size() - 2];
        const StateSeen& b = own.back();
        const double rounds = b.round > a.round ? double(b.round - a.round) : 1.0;
        double v[3], speed = 0;
        for (int i = 0; i < 3; ++i) {
            v[i] = (b.at[i] - a.at[i]) / rounds;
            speed += v[i] * v[i];
        }
        speed = std::sqrt(speed);
        if (speed < 1) return;
        // Where the shooter is now (its record of this round was the last
        // one), and the aircraft ahead of it on its flight path.
        const double since = double(game.rounds - b.round);
        std::memcpy(message.data() + 4, b.angles, 6);
        for (int i = 0; i < 3; ++i) {
            const int32_t at = int32_t(std::lround(b.at[i] + v[i] * since + v[i] / speed * 12000.0));
            std::memcpy(message.data() + 10 + 4 * i, &at, 4);
        }
    };
    // Master arm, then the gun key held.
    game.Key(shooter, 'M', true);
    game.Round();
    game.Key(shooter, 'M', false);
    game.Round();
    game.Key(shooter, plat::vk::kNumpad0, true);
    const bool killed = game.RoundsUntil([&] { return shooter.run->LocalScore()->kills > 0; }, 400);
    game.Key(shooter, plat::vk::kNumpad0, false);
    chasing = false;
    ASSERT_TRUE(killed);

    // The hits went as damage records naming the victim, and the victim's
    // engine reported its killer.
    EXPECT_GE(RecordsSent(shooter, 0x12, uint8_t(victim.LocalId())), 1u);
    EXPECT_EQ(RecordsSent(victim, 0x16, uint8_t(shooter.LocalId())), 1u);
    const std::string shooterRow = std::to_string(shooter.badge) + ' ' + shooter.callSign + " 1/0 1\n";
    const std::string victimRow = std::to_string(victim.badge) + ' ' + victim.callSign + " 0/1 -1\n";
    std::string rows;
    EXPECT_TRUE(game.RoundsUntil(
        [&] {
            rows = RowsText(game.Rows(shooter));
            return rows == shooterRow + victimRow && RowsText(game.Rows(victim)) == rows;
        },
        40))
        << rows << "--\n"
        << RowsText(game.Rows(victim));
    for (auto& m : game.all) EXPECT_EQ(m->run->BadMessages(), 0u);
}

// Over links that lose a tenth of the unguaranteed messages and send one in
// twenty late: machines that started a while apart take the latest world
// clock, the game messages keep coming, the guaranteed scores all arrive,
// and a player who leaves is removed everywhere.
TEST(NetGame, OverABadLinkTheGameGoesOnAndTheMachinesConverge) {
    NetGame game(4, 10, 5);
    ASSERT_TRUE(game.Ready());
    ASSERT_TRUE(game.Gather());
    ASSERT_TRUE(game.StartAll(60));
    for (auto& m : game.all) m->net.SetTapping(true);
    // The first machine's clock runs 180 frames ahead of the last one's.
    EXPECT_GT(WorldClock(game, game[0]), WorldClock(game, game[3]) + 3 * 150);

    game.RoundsUntil([] { return false; }, 600);
    uint32_t lost = 0, late = 0;
    for (auto& m : game.all) {
        lost += m->net.lost;
        late += m->net.reordered;
        EXPECT_EQ(m->run->RunState(), kRunActive);
        EXPECT_EQ(m->run->BadMessages(), 0u);
    }
    EXPECT_GT(lost, 0u);
    EXPECT_GT(late, 0u);
    // Everyone's clock is the first machine's, give or take a frame.
    const uint32_t clock = WorldClock(game, game[0]);
    for (auto& m : game.all) EXPECT_NEAR(double(WorldClock(game, *m)), double(clock), 3.0) << m->callSign;
    // The messages that got through came within two rounds, but those the
    // link held back for the next one.
    for (auto& from : game.all)
        for (auto& to : game.all)
            if (from != to) {
                const Delivery d = Delivered(*from, *to);
                EXPECT_GT(d.delivered, 0u) << from->callSign << " to " << to->callSign;
                EXPECT_LE(d.late, size_t(from->net.reordered)) << from->callSign << " to " << to->callSign;
            }

    // Kills go as guaranteed messages: over the bad links every score
    // window still ends the same.
    for (int k = 0; k < 3; ++k) {
        game.Credit(game[1], game[3]);
        game.Round();
    }
    game.Credit(game[3], game[1]);
    std::string scored;
    EXPECT_TRUE(game.RoundsUntil(
        [&] {
            scored = RowsText(game.Rows(game[0]));
            for (auto& m : game.all)
                if (RowsText(game.Rows(*m)) != scored) return false;
            return scored.rfind(std::to_string(game[1].badge) + ' ' + game[1].callSign + " 3/1 2\n", 0) == 0;
        },
        200))
        << scored;

    game.Leave(game[2]);
    EXPECT_TRUE(game.RoundsUntil(
        [&] {
            for (size_t i : {0u, 1u, 3u})
                if (game[i].run->Scores().size() != 3u) return false;
            return true;
        },
        120));
    const std::string rows = RowsText(game.Rows(game[0]));
    EXPECT_EQ(rows.find(game[2].callSign), std::string::npos);
    for (size_t i : {1u, 3u}) EXPECT_EQ(RowsText(game.Rows(game[i])), rows);
}

} // namespace
} // namespace vesk::test
