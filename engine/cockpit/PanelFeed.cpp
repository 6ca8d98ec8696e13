// The panel's feeds (PanelFeed.h) live with what they feed.
#include "engine/cockpit/PanelFeed.h"

namespace sim {

// The round displays' feeds are in RoundDisplays.cpp.

// The HUD feeds are in HudFeed.cpp.

} // namespace sim
