/*
 * Turns a mission note into text and back, and makes the size-and-hash identity that ties a note
 * to its recording. Parsing walks the text line by line, picks the kind by its leading word and
 * one space, and hands the rest to a strict helper. The first line that fails ends it with a
 * message giving name and line number. Formatting writes the same words in a form the parser reads
 * back, so a change to a line's form belongs in both.
 */
#include "MissionNote.h"

#include <cstdio>
#include <cstdlib>

namespace zevrun {
namespace {

// The whole text must be one decimal number: "12x" and "" fail. A value too large for long comes
// back clamped, so the caller's range check has to reject it.
bool Number(const char* text, long* out) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (!end || *end || end == text) return false;
    *out = n;
    return true;
}

// Accepts just the form RecordingIdentity prints: up to 19 digits, a space, eight lowercase hex
// digits. For "1234 0a1b2c3d" the space is at 4 and the size 4 + 9 = 13.
bool IsIdentity(const std::string& text) {
    const size_t space = text.find(' ');
    if (space == 0 || space == std::string::npos || space > 19 || text.size() != space + 9) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        if (i < space ? !digit : i > space && !digit && !(c >= 'a' && c <= 'f')) return false;
    }
    return true;
}

} // namespace

bool ParseLoadOut(const char* p, vesk::CLoadOut* load) {
    // One pass more than there are stations: the last number is the fuel, with its own limit.
    for (int k = 0; k <= vesk::kStationCount; ++k) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // Nothing converted means a missing number or a stray character such as a comma. Stations
        // before it are already written, so a caller drops the load-out on false.
        if (end == p || v < 0 || (k < vesk::kStationCount ? v > 0xFF : v > 0xFFFFFFL)) return false;
        if (k < vesk::kStationCount) load->stations[size_t(k)] = uint8_t(v);
        else load->fuel = uint32_t(v);
        p = end;
    }
    while (*p == ' ') ++p;
    load->EmptyWhatDoesNotFit();
    return *p == 0;
}

std::string RecordingIdentity(std::span<const uint8_t> bytes) {
    uint32_t hash = 2166136261u;
    // The product wraps at 32 bits, as FNV-1a needs; no bytes at all give "0 811c9dc5".
    for (uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
    char text[32];
    std::snprintf(text, sizeof text, "%zu %08x", bytes.size(), hash);
    return text;
}

std::string ParseMissionNote(std::string_view text, const std::string& name, MissionNote* out) {
    MissionNote note;
    std::string line;
    int number = 0;
    for (size_t pos = 0; pos < text.size();) {
        // A last line without a newline runs to the end of the text.
        const size_t nl = std::min(text.find('\n', pos), text.size());
        line = std::string(text.substr(pos, nl - pos));
        pos = nl + 1;
        ++number;
        // A note edited on a system that ends its lines with CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = name + " line " + std::to_string(number) + ": ";
        // The helpers read C strings and would stop at a zero byte, leaving what follows it
        // unchecked.
        if (line.find('\0') != std::string::npos) return where + "not text";
        long n = 0;
        if (line.rfind("mission ", 0) == 0) {
            if (!Number(line.c_str() + 8, &n) || n < 0 || n > 0xFFFF)
                return where + "the mission is not a number from 0 to 65535: " + line;
            note.mission = uint32_t(n);
            note.hasMission = true;
        } else if (line.rfind("pair ", 0) == 0) {
            const std::string pair = line.substr(5);
            if (pair != "training" && pair != "main" && pair != "net")
                return where + "the pair is training, main or net: " + line;
            // A later pair line is still checked, though its value is dropped.
            if (note.pair.empty()) note.pair = pair;
        } else if (line.rfind("loadout ", 0) == 0) {
            vesk::CLoadOut load;
            if (!ParseLoadOut(line.c_str() + 8, &load))
                return where + "the load-out is not 11 store types (0 to 255) and the fuel in pounds: " + line;
            if (!note.loadout) note.loadout = load;
        } else if (line.rfind("recording ", 0) == 0) {
            if (!IsIdentity(line.substr(10))) return where + "the recording is not its size and hash: " + line;
            note.recording = line.substr(10);
        }
    }
    if (!note.hasMission) return name + " names no mission: it has no line \"mission N\"";
    *out = std::move(note);
    return "";
}

std::string FormatMissionNote(const MissionNote& note) {
    std::string text = "mission " + std::to_string(note.mission) + "\n";
    if (!note.pair.empty()) text += "pair " + note.pair + "\n";
    if (note.loadout) {
        text += "loadout";
        for (uint8_t type : note.loadout->stations) text += " " + std::to_string(type);
        text += " " + std::to_string(note.loadout->fuel) + "\n";
    }
    if (!note.recording.empty()) text += "recording " + note.recording + "\n";
    return text;
}

} // namespace zevrun
