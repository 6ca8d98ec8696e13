// The single-copy lock's listening thread ends as soon as it is told to: the
// program's exit does not wait for it.
#include "frontend/host/InstanceLock.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace vesk;

namespace {

TEST(InstanceLock, StopsListeningAtOnce) {
    testsupport::TempDir dir;
    for (int round = 0; round < 3; ++round) {
        auto lock = std::make_unique<CInstanceLock>(dir / "");
        ASSERT_TRUE(lock->Acquire());
        lock->Listen([] {});
        // The thread is waiting for a request by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto start = std::chrono::steady_clock::now();
        lock.reset();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(40)) << "round " << round;
    }
}

} // namespace
