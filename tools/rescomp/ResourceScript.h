// The resource script: a text file listing the resources of one binary.
//
//   // comment to the end of the line (also "#")
//   DIB 109 "art/main.bmp"            a numbered resource, the bytes of a file
//   WAVE ZEVBUTTON "sounds/button.wav" a named resource, the bytes of a file
//   STRING 30000 "Empty"              a string of the string table (the text)
//   LAYOUT 102 {                      raw data
//       u16 640 480                   numbers of the current width
//       u8 1 2 0xFF                   (u8 u16 u32 i8 i16 i32; u8 at first)
//       "text\0"                      the bytes of a string
//   }
//
//   DIALOG 190 {                      a dialog template (DialogTemplate.h)
//       STYLE WS_CHILD | DS_CONTROL   style names (StyleNames.h) or numbers;
//       RECT 0 0 212 154              "|" and "," separate like blanks
//       FONT 8 "MS Sans Serif"
//       CAPTION "Combat"
//       CONTROL 1028 BUTTON "&Wind" 14 20 80 10 BS_AUTOCHECKBOX WS_TABSTOP
//   }                                 one statement a line; controls start
//                                     as WS_CHILD | WS_VISIBLE, "NOT name"
//                                     takes a bit away, WS_EX_ names go to
//                                     the extended style
//
// A type is a word (letters, digits, "_", starting with a letter or "_"); a
// key is a number (decimal or 0x hex, 0 to 4294967295) or a name: a word or
// a quoted text.  Types and names compare without letter case.  The type, the
// key and the start of the contents stand on one line.  Relative file names
// resolve against the folder of the script.  Quoted texts take the escapes
// \\ \" \n \r \t \0 and \xHH; other bytes are kept as they are.
#pragma once

#include "platform/base/Resources.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rescomp {

// A script that cannot be compiled: "<script>:<line>: <what>".
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Scripts may include others:  INCLUDE "file"  takes the resources of that
// script as if they stood here.  A relative name is looked for beside the
// including script, then in the folders added here (in order).
void AddIncludeDir(const std::string& dir);

// Compiles a script held in memory.  `scriptName` names it in errors;
// `baseDir` is the folder that relative file names start from.  The files
// read are appended to `dependencies` when given.
plat::ResourceArchive CompileScriptText(std::string_view text, const std::string& scriptName,
                                        const std::string& baseDir,
                                        std::vector<std::string>* dependencies = nullptr);

// Reads and compiles a script file.
plat::ResourceArchive CompileScriptFile(const std::string& path, std::vector<std::string>* dependencies = nullptr);

} // namespace rescomp
