// The UDP transport's own messages: the hello, welcome, id, added, removed
// and leave messages between the machines, a data message's header, and the
// query for sessions with its answer.  The first byte of the input chooses
// the reader (the rest is the message).  Whatever a reader takes, written
// again, reads back the same; names are never longer than the program's;
// an answer is never more than three times its query.
#include "frontend/host/UdpMessages.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace vesk::udp;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}
void CheckNames(const Player& p) { Check(p.formal.size() <= kFormalNameMax && p.friendly.size() <= kFriendlyNameMax); }
bool Same(const Player& a, const Player& b) { return a.id == b.id && a.formal == b.formal && a.friendly == b.friendly; }
bool Same(const Session& a, const Session& b) {
    if (a.id != b.id || a.user != b.user || a.maximum != b.maximum || a.name != b.name || a.players.size() != b.players.size())
        return false;
    for (size_t i = 0; i < a.players.size(); ++i)
        if (!Same(a.players[i], b.players[i])) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t* d = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 8) {
    case 0: {
        Player p;
        if (!ReadHello(d, n, p)) break;
        CheckNames(p);
        const std::vector<uint8_t> again = Hello(p.formal, p.friendly);
        Player q;
        Check(ReadHello(again.data(), again.size(), q) && Same(p, q));
        break;
    }
    case 1: {
        Session s;
        if (!ReadWelcome(d, n, s)) break;
        Check(s.name.size() <= kSessionNameMax && s.players.size() <= 255 && s.current == s.players.size());
        for (const Player& p : s.players) CheckNames(p);
        const std::vector<uint8_t> again = Welcome(s);
        Session t;
        Check(ReadWelcome(again.data(), again.size(), t) && Same(s, t));
        break;
    }
    case 2: {
        Player p;
        if (!ReadAdded(d, n, p)) break;
        CheckNames(p);
        const std::vector<uint8_t> again = Added(p);
        Player q;
        Check(ReadAdded(again.data(), again.size(), q) && Same(p, q));
        break;
    }
    case 3: {
        uint32_t id = 0;
        for (Kind kind : {kYourId, kRemoved}) {
            if (!ReadIdMessage(kind, d, n, id)) continue;
            Check(IdMessage(kind, id) == std::vector<uint8_t>(d, d + n));
        }
        Check(ReadLeave(d, n) == (n == 1 && d[0] == kLeave));
        break;
    }
    case 4: {
        uint32_t from = 0, to = 0;
        if (ReadDataHeader(d, n, 4096, from, to)) Check(n >= kDataHeader && n - kDataHeader <= 4096);
        break;
    }
    case 5: {
        Session s;
        if (!ReadAnswer(d, n, s)) break;
        Check(s.name.size() <= kSessionNameMax);
        for (const Player& p : s.players) CheckNames(p);
        break;
    }
    default: {
        // A host's answer to these bytes as a query, for a session made of
        // them: within three times the query, and readable.
        if (!IsQuery(d, n)) break;
        Session s;
        s.id = n;
        s.name = std::string(reinterpret_cast<const char*>(d), std::min<size_t>(n, 40));
        for (size_t i = 0; i < n && i < 12; ++i) s.players.push_back({uint32_t(i + 1), std::string(d[i] % 64, 'x'), "7"});
        const std::vector<uint8_t> answer = Answer(s, n);
        if (answer.empty()) break;
        Check(answer.size() <= kAnswerFactor * n);
        Session t;
        Check(ReadAnswer(answer.data(), answer.size(), t) && t.players.size() <= s.players.size());
        break;
    }
    }
    return 0;
}
