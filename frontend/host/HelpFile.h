// The program's help: the help document beside the program (string 105,
// "help.html"), opened at its start in the desktop's viewer.  The viewer is
// `xdg-open` unless the environment variable ZEVVESK_HELP_VIEWER names
// another command (a program found on PATH, or a path); the document's full
// path is its one argument.  F1 opens it while no run is active.
#pragma once

#include <string>

namespace vesk {

// The viewer command: ZEVVESK_HELP_VIEWER when set and not empty, else
// "xdg-open".
std::string HelpViewerCommand();

// Starts the viewer on `document`.  True when it took the document: it is
// still running after a short wait (a viewer that stays open), or it ended
// with status 0 (a launcher that handed the document on).  False, with the
// reason in *why, when the document is missing, the viewer cannot be
// started, or it ended with another status.  A viewer still running is
// reaped by a later call.
bool OpenHelpDocument(const std::string& document, const std::string& viewer, std::string* why);

// The help of the program in `programDir`: opens it, or shows a message box
// that says why it could not and where the document lies.
void ShowProgramHelp(const std::string& programDir);

} // namespace vesk
