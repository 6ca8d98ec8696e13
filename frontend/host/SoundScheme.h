// The program's sound scheme in the current user's registry: for each event
// a key "AppEvents\Schemes\Apps\ZevVesk\<event>\.Current" whose default value
// names the event's WAVE file.  The system's own events that the message box
// plays live beside it under "AppEvents\Schemes\Apps\.Default".  The files
// the program brings lie in its Media folder and are named without a folder
// ("ZevEngine.wav"), so relative names are looked for in the Media folder.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace vesk {

inline constexpr const char* kSchemeAppKey = "AppEvents\\Schemes\\Apps\\ZevVesk";
inline constexpr const char* kSystemSchemeKey = "AppEvents\\Schemes\\Apps\\.Default";
// A scheme file name is read with at most this many characters.
inline constexpr size_t kSchemePathMax = 256;

// "AppEvents\Schemes\Apps\ZevVesk\<event>\.Current".
std::string SchemeEventKey(const std::string& event);
// "AppEvents\Schemes\Apps\.Default\<event>\.Current".
std::string SystemSchemeEventKey(const std::string& event);

// Every event of the program's scheme: the engine's 51 sound events (in
// their order), the music and the mission's win and lose sounds.
std::span<const char* const> ProgramSoundEvents();
// The system's events the message box plays with its icons.
std::span<const char* const> SystemSoundEvents();

// The file the program brings for an event: "<event>.wav".
std::string DefaultSchemeFile(const std::string& event);

// Writes the default file of every program and system event whose key has
// no default value yet; events the user set (also to an empty text) stay as
// they are.  Answers how many were written.
int InstallDefaultSoundScheme();

} // namespace vesk
