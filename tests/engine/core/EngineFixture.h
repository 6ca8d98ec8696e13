// Every engine test starts from the state of a freshly loaded library: the
// engine state record reset, the run's heap blocks released, no probe.
#pragma once

#include "engine/core/EngineState.h"
#include "engine/game/FrameHooks.h"

#include <gtest/gtest.h>

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { sim::ResetEngineRun(); }
    void TearDown() override {
        sim::SetFrameProbe(nullptr);
        sim::ResetEngineRun();
    }
};
