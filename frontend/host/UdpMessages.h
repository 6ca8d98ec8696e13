// The UDP transport's own messages between the machines of a session, and
// the query and answer by which sessions are found, read and written apart
// from the transport so that each reader can be tried on any bytes.
//
// Every reader fails on a read past the message's end and on bytes left
// after it; names are cut to the lengths the program uses (call sign 20,
// the one-character friendly name) wherever they come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::udp {

// Kinds of the machines' messages (the first byte).
enum Kind : uint8_t {
    kData = 1,     // u32 from, u32 to (0: everybody), the message
    kHello = 2,    // a joined machine's player: formal and friendly name
    kWelcome = 3,  // to a joined machine: session number, user, maximum, name, players
    kYourId = 4,   // the id of the player a hello made
    kAdded = 5,    // u32 id, formal and friendly name
    kRemoved = 6,  // u32 id
    kLeave = 7,    // a joined machine's player leaves
};

inline constexpr size_t kSessionNameMax = 30;
// The names a player has: the call sign (formal) and the badge's character.
inline constexpr size_t kFormalNameMax = 20;
inline constexpr size_t kFriendlyNameMax = 1;
// A data message's header: kind, from, to.
inline constexpr size_t kDataHeader = 9;

// The query for sessions: its four letters, padded with zeros to
// kQueryBytes by this program, so that the answer (at most kAnswerFactor
// times the query's bytes) has room for a full session.  A host takes a
// query of 4 to kQueryMax bytes.
inline constexpr char kQueryTag[4] = {'Z', 'E', 'V', 'Q'}, kAnswerTag[4] = {'Z', 'E', 'V', 'S'};
inline constexpr size_t kQueryBytes = 96, kQueryMax = 1024, kAnswerFactor = 3;

struct Player {
    uint32_t id = 0;
    std::string formal, friendly;
};
struct Session {
    uint32_t id = 0, user = 0, current = 0, maximum = 0;
    std::string name;
    std::vector<Player> players;
};

std::string CutFormal(const std::string& name);
std::string CutFriendly(const std::string& name);

struct Writer {
    std::vector<uint8_t> bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void U32(uint32_t v);
    void Text(const std::string& s);  // a length byte (at most 255) and the characters
    void Raw(const void* d, size_t n);
};

struct Reader {
    const uint8_t* d;
    size_t n, at = 0;
    bool ok = true;
    bool Need(size_t k);
    uint8_t U8();
    uint32_t U32();
    std::string Text();
    bool AtEnd() const { return ok && at == n; }
};

// The messages, whole (kind byte first).  A reader answers false for a
// message of another kind or one that is not well formed.
std::vector<uint8_t> Hello(const std::string& formal, const std::string& friendly);
bool ReadHello(const uint8_t* d, size_t n, Player& out);
std::vector<uint8_t> Welcome(const Session& s);
bool ReadWelcome(const uint8_t* d, size_t n, Session& out);
std::vector<uint8_t> IdMessage(Kind kind, uint32_t id);  // kYourId, kRemoved
bool ReadIdMessage(Kind kind, const uint8_t* d, size_t n, uint32_t& id);
std::vector<uint8_t> Added(const Player& p);
bool ReadAdded(const uint8_t* d, size_t n, Player& out);
bool ReadLeave(const uint8_t* d, size_t n);
// A data message's header; the message itself is the rest (at most `max`).
bool ReadDataHeader(const uint8_t* d, size_t n, size_t max, uint32_t& from, uint32_t& to);

// The query this program sends, and whether bytes are a query a host answers.
std::vector<uint8_t> Query();
bool IsQuery(const uint8_t* d, size_t n);
// The answer to a query of `queryBytes`: the session and as many of its
// players as fit in kAnswerFactor times the query's bytes; empty when not
// even the session fits.
std::vector<uint8_t> Answer(const Session& s, size_t queryBytes);
bool ReadAnswer(const uint8_t* d, size_t n, Session& out);

} // namespace vesk::udp
