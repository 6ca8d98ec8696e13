/*
 * Drives the warning-sound poll while the vehicle heard by the first player goes from none to a
 * craft and back to none. Each poll derives the vehicle from that player's eyepoint, and a change
 * drops pending requests while other fields survive. The sound program is a callback table on the
 * stack, reached through a global pointer that has to be reset before the test returns.
 */
#include "engine/core/ObjectsFixture.h"

#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/WarningSounds.h"
#include "engine/render/ObjectEyepoint.h"

using namespace sim;

namespace {

class ListenedVehicles : public objtest::ObjectsTest {};

TEST_F(ListenedVehicles, TheFirstPlayersEyepointDecidesAndAChangeClearsTheRequests) {
    CMovingObject* craft = NewMover();
    CMovingObject* other = NewMover();
    auto* first = new CPlayer(0);
    auto* second = new CPlayer(1);
    auto* onCraft = new CObjectEyepoint(craft);
    auto* onOther = new CObjectEyepoint(other);
    onCraft->AddUser();
    onOther->AddUser();
    // Set before the first player has an eyepoint, so a poll that took whichever player had one
    // would report this craft instead of null.
    second->SetEyepoint(onOther);

    // The program plays the event channel's sound 7 all along.
    zabi::SoundInfo sounds{};
    sounds.IsSoundPlaying = [](int32_t channel) -> int32_t { return channel == 1; };
    gEngine.blocks.soundInfo = &sounds;

    WarningSounds().channel1Sound = 7;
    WarningSounds().gunRequest = 2;
    WarningSounds().diedRequest = 1;
    WarningSounds().PollChannels();
    EXPECT_EQ(ListenedVehicle, nullptr) << "the first player has no eyepoint";
    EXPECT_EQ(WarningSounds().gunRequest, 2) << "no change: nothing cleared";

    first->SetEyepoint(onCraft);
    WarningSounds().PollChannels();
    EXPECT_EQ(ListenedVehicle, craft);
    EXPECT_EQ(WarningSounds().gunRequest, 0);
    EXPECT_EQ(WarningSounds().diedRequest, 1) << "the slot's report stays";
    EXPECT_EQ(WarningSounds().channel1Sound, 7) << "the channel fields stay";

    // Raised after the change to the craft: it outlives a poll with the same vehicle and falls at
    // the next change.
    WarningSounds().stallLevel = 1;
    WarningSounds().PollChannels();
    EXPECT_EQ(WarningSounds().stallLevel, 1);
    first->SetEyepoint(nullptr);
    WarningSounds().PollChannels();
    EXPECT_EQ(ListenedVehicle, nullptr);
    EXPECT_EQ(WarningSounds().stallLevel, 0);
    gEngine.blocks.soundInfo = nullptr;

    delete first;
    delete second;
    delete onCraft;
    delete onOther;
}

} // namespace
