/*
 * Turns the session messages into bytes and back. A Writer appends fields to a growing vector; a
 * Reader walks received bytes and remembers a failure in ok, so a parser can read its fields in a
 * row and check at the end. The parsers fill their output only when their checks have passed, so a
 * refused message leaves the caller's object unchanged. Field order must stay the same in each
 * pair of writing and reading functions.
 */
#include "frontend/host/UdpMessages.h"

#include <algorithm>
#include <cstring>

namespace vesk::udp {

std::string CutFormal(const std::string& name) { return name.substr(0, kFormalNameMax); }
std::string CutFriendly(const std::string& name) { return name.substr(0, kFriendlyNameMax); }

void Writer::U32(uint32_t v) {
    // Lowest byte first whatever the machine: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
}
void Writer::Text(const std::string& s) {
    const size_t n = std::min<size_t>(s.size(), 255);
    U8(uint8_t(n));
    bytes.insert(bytes.end(), s.begin(), s.begin() + ptrdiff_t(n));
}
void Writer::Raw(const void* d, size_t n) {
    const auto* b = static_cast<const uint8_t*>(d);
    bytes.insert(bytes.end(), b, b + n);
}

bool Reader::Need(size_t k) {
    // Once false, ok stays false, and later reads give zeros or empty texts. Subtracting keeps the
    // test free of overflow, since at does not pass n.
    ok = ok && n - at >= k;
    return ok;
}
uint8_t Reader::U8() { return Need(1) ? d[at++] : 0; }
uint32_t Reader::U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(d[at + size_t(i)]) << (8 * i);
    at += 4;
    return v;
}
std::string Reader::Text() {
    const size_t k = U8();
    // A length byte larger than what is left fails the whole reader: 5 with three bytes remaining
    // gives an empty text and ok false.
    if (!Need(k)) return {};
    std::string s(reinterpret_cast<const char*>(d + at), k);
    at += k;
    return s;
}

namespace {

void WritePlayer(Writer& w, const Player& p) {
    w.U32(p.id);
    w.Text(CutFormal(p.formal));
    w.Text(CutFriendly(p.friendly));
}
Player ReadPlayer(Reader& r) {
    Player p;
    p.id = r.U32();
    p.formal = CutFormal(r.Text());
    p.friendly = CutFriendly(r.Text());
    return p;
}
bool IsKind(Reader& r, udp::Kind kind) { return r.n > 0 && r.U8() == kind; }

} // namespace

std::vector<uint8_t> Hello(const std::string& formal, const std::string& friendly) {
    Writer w;
    w.U8(kHello);
    w.Text(CutFormal(formal));
    w.Text(CutFriendly(friendly));
    return w.bytes;
}

bool ReadHello(const uint8_t* d, size_t n, Player& out) {
    Reader r{d, n};
    if (!IsKind(r, kHello)) return false;
    std::string formal = r.Text(), friendly = r.Text();
    if (!r.AtEnd()) return false;
    out.formal = CutFormal(formal);
    out.friendly = CutFriendly(friendly);
    return true;
}

std::vector<uint8_t> Welcome(const Session& s) {
    Writer w;
    w.U8(kWelcome);
    w.U32(s.id);
    w.U32(s.user);
    w.U32(s.maximum);
    w.Text(s.name.substr(0, kSessionNameMax));
    const size_t count = std::min<size_t>(s.players.size(), 255);
    w.U8(uint8_t(count));
    for (size_t i = 0; i < count; ++i) WritePlayer(w, s.players[i]);
    return w.bytes;
}

bool ReadWelcome(const uint8_t* d, size_t n, Session& out) {
    Reader r{d, n};
    if (!IsKind(r, kWelcome)) return false;
    Session s;
    s.id = r.U32();
    s.user = r.U32();
    s.maximum = r.U32();
    s.name = r.Text();
    const uint8_t count = r.U8();
    // A count larger than the players present ends the loop at the first failed read.
    for (uint8_t i = 0; i < count && r.ok; ++i) s.players.push_back(ReadPlayer(r));
    if (!r.AtEnd() || s.name.size() > kSessionNameMax) return false;
    // The message carries no current number; the count of players stands for it.
    s.current = count;
    out = std::move(s);
    return true;
}

std::vector<uint8_t> IdMessage(udp::Kind kind, uint32_t id) {
    Writer w;
    w.U8(kind);
    w.U32(id);
    return w.bytes;
}

bool ReadIdMessage(udp::Kind kind, const uint8_t* d, size_t n, uint32_t& id) {
    Reader r{d, n};
    if (!IsKind(r, kind)) return false;
    const uint32_t v = r.U32();
    if (!r.AtEnd()) return false;
    id = v;
    return true;
}

std::vector<uint8_t> Added(const Player& p) {
    Writer w;
    w.U8(kAdded);
    WritePlayer(w, p);
    return w.bytes;
}

bool ReadAdded(const uint8_t* d, size_t n, Player& out) {
    Reader r{d, n};
    if (!IsKind(r, kAdded)) return false;
    Player p = ReadPlayer(r);
    if (!r.AtEnd()) return false;
    out = std::move(p);
    return true;
}

bool ReadLeave(const uint8_t* d, size_t n) {
    Reader r{d, n};
    return IsKind(r, kLeave) && r.AtEnd();
}

bool ReadDataHeader(const uint8_t* d, size_t n, size_t max, uint32_t& from, uint32_t& to) {
    Reader r{d, n};
    if (!IsKind(r, kData)) return false;
    const uint32_t f = r.U32(), t = r.U32();
    // The rest is the payload, so bytes left over are expected: with n = 109, 100 remain after the
    // nine of the header and are held against max.
    if (!r.ok || n - r.at > max) return false;
    from = f;
    to = t;
    return true;
}

std::vector<uint8_t> Query() {
    std::vector<uint8_t> q(kQueryBytes, 0);
    std::memcpy(q.data(), kQueryTag, sizeof kQueryTag);
    return q;
}

bool IsQuery(const uint8_t* d, size_t n) {
    return n >= sizeof kQueryTag && n <= kQueryMax && std::memcmp(d, kQueryTag, sizeof kQueryTag) == 0;
}

std::vector<uint8_t> Answer(const Session& s, size_t queryBytes) {
    // A 96-byte query gives room for 288 bytes. A bare 4-byte one gives 12, less than the 22 that
    // an answer with an empty name takes, so it gets nothing.
    const size_t room = kAnswerFactor * std::min(queryBytes, kQueryMax);
    Writer w;
    w.Raw(kAnswerTag, sizeof kAnswerTag);
    w.U32(s.id);
    w.U32(s.user);
    w.U32(s.current);
    w.U32(s.maximum);
    w.Text(s.name.substr(0, kSessionNameMax));
    const size_t countAt = w.bytes.size();
    w.U8(0);
    if (w.bytes.size() > room) return {};
    // Its players, so that a machine looking for games sees who plays: as
    // many as the room holds.
    uint8_t listed = 0;
    for (const Player& p : s.players) {
        // Written apart first to learn its size, so that a player goes in whole or not at all; the
        // first that does not fit ends the list.
        Writer one;
        WritePlayer(one, p);
        if (listed == 255 || w.bytes.size() + one.bytes.size() > room) break;
        w.Raw(one.bytes.data(), one.bytes.size());
        ++listed;
    }
    w.bytes[countAt] = listed;
    return w.bytes;
}

bool ReadAnswer(const uint8_t* d, size_t n, Session& out) {
    Reader r{d, n};
    if (!r.Need(sizeof kAnswerTag) || std::memcmp(d, kAnswerTag, sizeof kAnswerTag) != 0) return false;
    // Need only tests the length and does not move on, so the tag is stepped over here.
    r.at = sizeof kAnswerTag;
    Session s;
    s.id = r.U32();
    s.user = r.U32();
    // Read apart from the count below, since an answer may list fewer players than the session
    // has.
    s.current = r.U32();
    s.maximum = r.U32();
    s.name = r.Text();
    const uint8_t count = r.U8();
    for (uint8_t i = 0; i < count && r.ok; ++i) s.players.push_back(ReadPlayer(r));
    if (!r.AtEnd() || s.name.size() > kSessionNameMax) return false;
    out = std::move(s);
    return true;
}

} // namespace vesk::udp
