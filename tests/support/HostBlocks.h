// The eight shared blocks and a host table pointing at them, set up as the
// program sets them up before it hands the table to SIM_Init: names written,
// the rest zero, the run word 1 and input record 0 in place.
#pragma once

#include "abi/Blocks.h"
#include "abi/HostTable.h"
#include "abi/SimInfo.h"

#include <cstring>

namespace testsupport {

// The function the engine wrote into "netinfo".  Fields of the packed blocks
// are read by value: a reference to one (as the test macros take) could be
// misaligned.
inline zabi::NetVoidFn* IdleOf(const zabi::NetInfo& net) {
    return net.NetInfoIdle;
}

struct HostBlocks {
    zabi::SimInfo sim{};
    zabi::LoadInfo load{};
    zabi::WayInfo way{};
    zabi::MapInfo map{};
    zabi::SoundInfo sound{};
    zabi::NetInfo net{};
    zabi::HudInfo hud{};
    zabi::PanelInfo panel{};
    zabi::InputRecord input{};
    zabi::HostTable table{};

    HostBlocks() {
        for (int i = 0; i < zabi::kBlockCount; ++i) {
            std::strcpy(Name(i), zabi::kBlockNames[i]);
            table.blocks[i] = Name(i);
        }
        table.count = zabi::kBlockCount;
        sim.inputRecords[0] = &input;
        sim.ticksPerSecond = 20;
        sim.clockStep = 3;
        sim.interpolation = 256;
        sim.runWord = zabi::kRunRunning;
    }
    HostBlocks(const HostBlocks&) = delete;
    HostBlocks& operator=(const HostBlocks&) = delete;

    // The name address of block i in the order of zabi::kBlockNames.
    char* Name(int i) {
        char* names[zabi::kBlockCount] = {sim.name, load.name, way.name, map.name,
                                          sound.name, net.name, hud.name, panel.name};
        return names[i];
    }
};

} // namespace testsupport
