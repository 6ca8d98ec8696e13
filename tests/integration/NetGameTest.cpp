// Network games of two and four machines in one process, each an engine
// session with its own engine over its own UDP transport on loopback.
#include "NetGameHarness.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vesk::test {
namespace {

TEST(NetGame, Explore) {
    NetGame game(2);
    game[0].net.SetTapping(true);
    game[1].net.SetTapping(true);
    ASSERT_TRUE(game.Gather());
    ASSERT_TRUE(game.StartAll());
    game.RoundsUntil([] { return false; }, 300);
    for (size_t i = 0; i < game.size(); ++i) {
        std::printf("machine %zu sent %zu received %zu bad %u\n", i, game[i].net.sent.size(), game[i].net.received.size(), game[i].run->BadMessages());
        for (size_t k = 0; k < game[i].net.sent.size() && k < 12; ++k) {
            auto& t = game[i].net.sent[k];
            std::printf("  f%u len %zu kind %02x\n", t.frame, t.data.size(), t.data.size() > 2 ? t.data[2] : 0);
        }
    }
    for (auto& t : game.app.texts) std::printf("box: %s\n", t.c_str());
}

} // namespace
} // namespace vesk::test
