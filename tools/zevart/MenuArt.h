// The main menu, the about box, the mission list and its briefing map: their
// pictures (backgrounds, buttons in their up, down and focus states, the quit
// flap's strip, the list's two strips, the sixteen description pictures and
// the two small maps), the buttons' click sounds, the dialog templates and the
// layouts.  The missions' titles and texts come from the missions text
// (content/missions/Missions.txt).
#pragma once

#include "tools/zevart/Art.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zevart {

// Writes one resource: its type, key, file name and bytes.
using MenuResourceSink =
    std::function<void(const std::string& type, const std::string& key, const std::string& file, const std::vector<uint8_t>& bytes)>;

struct MissionText {
    std::string title;
    std::vector<std::string> paragraphs;
};
// The entries of the missions text ("entry N", "title T", lines of text, a
// blank line between paragraphs, "#" comments), by list entry; throws
// std::runtime_error naming the line of a text it cannot read.
std::vector<MissionText> ReadMissionText(const std::string& text);

// Draws and writes everything; false (with a message on stderr) when the
// missions text cannot be read or lacks an entry.
bool WriteMenuArt(const MenuResourceSink& resource, const std::string& missionTextPath);

// The pictures, for looking at and for tests.
Canvas MainMenuBackground();
Canvas AboutBackground();
Canvas MissionListBackground();
Canvas MissionDescription(const MissionText& m, bool training);
Canvas SmallMap(bool training);

} // namespace zevart
