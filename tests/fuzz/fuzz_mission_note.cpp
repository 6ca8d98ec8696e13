// zevrun's recording notes: any text is read or refused with a named fault;
// a note that was read writes back to a text that reads as the same note.
#include "tools/zevrun/MissionNote.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zevrun::MissionNote note;
    const std::string fault = zevrun::ParseMissionNote(text, "fuzz.rec.mission", &note);
    if (!fault.empty()) {
        if (fault.rfind("fuzz.rec.mission", 0) != 0) std::abort();  // the note is named
        return 0;
    }
    if (!note.hasMission || note.mission > 0xFFFF) std::abort();
    zevrun::MissionNote again;
    if (!zevrun::ParseMissionNote(zevrun::FormatMissionNote(note), "again", &again).empty()) std::abort();
    if (again.mission != note.mission || again.pair != note.pair || again.recording != note.recording ||
        again.loadout.has_value() != note.loadout.has_value())
        std::abort();
    if (note.loadout && (again.loadout->stations != note.loadout->stations || again.loadout->fuel != note.loadout->fuel))
        std::abort();
    return 0;
}
