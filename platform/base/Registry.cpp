/*
 * Keeps typed values under key paths in memory and mirrors them to a text file. The Reg functions
 * take one mutex, check the handle against the set of open ones, join key and subKey into a full
 * path and hand it to the RegistryFile, which loads its RegistryStore on first use. A change goes
 * into the store and is noted in changes_; Flush replays just the noted changes over a fresh
 * reading of the file. The mutex is not recursive, so code that holds it must call RegistryFile
 * directly, not another Reg function.
 */
#include "platform/base/Registry.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/ProgramPath.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace plat {

// A handle holds a path and not a pointer to a Key, because SetPath and Load replace the whole
// store; KeyOf looks the path up again at each use.
struct RegKeyHandle {
    std::string path;  // empty: the root
    uint32_t access = 0;
};

namespace {

// A static object that is not in Registry::handles, so ValidHandle and RegCloseKey each treat its
// address as a special case.
RegKeyHandle g_currentUser{"", KEY_ALL_ACCESS};

// ---------------------------------------------------------------------------
// Text format

const char kHex[] = "0123456789ABCDEF";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendHex(std::string& out, uint8_t b) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
}

// Brackets delimit a key line and % starts an escape, so these are written as hex too: "A[1]"
// becomes "A%5B1%5D". Backslashes pass through as separators.
std::string EscapePath(std::string_view path) {
    std::string out;
    for (char ch : path) {
        // Unsigned, so that bytes from 0x80 up compare as large numbers on platforms where char is
        // signed.
        uint8_t b = uint8_t(ch);
        if (b < 0x20 || b > 0x7E || ch == '%' || ch == '[' || ch == ']') {
            out += '%';
            AppendHex(out, b);
        } else {
            out += ch;
        }
    }
    return out;
}

// Also accepts escapes that EscapePath would not write, and lower-case digits. On false, `out` may
// hold the part decoded so far.
bool UnescapePath(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // Both digits must lie inside the text: with "%4" i is 0 and i + 2 reaches the size 2, so
        // it is refused.
        if (i + 2 >= in.size()) return false;
        int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char ch : s) {
        uint8_t b = uint8_t(ch);
        if (ch == '\\' || ch == '"') {
            out += '\\';
            out += ch;
        } else if (b < 0x20 || b > 0x7E) {
            out += "\\x";
            AppendHex(out, b);
        } else {
            out += ch;
        }
    }
    out += '"';
}

// Reads a quoted string starting at s[pos] == '"'; moves pos past it.
bool ReadQuoted(std::string_view s, size_t& pos, std::string& out) {
    // On failure pos stays where it was and `out` may hold part of the text.
    out.clear();
    if (pos >= s.size() || s[pos] != '"') return false;
    for (size_t i = pos + 1; i < s.size(); ++i) {
        char ch = s[i];
        if (ch == '"') {
            pos = i + 1;
            return true;
        }
        if (ch != '\\') {
            out += ch;
            continue;
        }
        // Steps onto the escaped character; a backslash at the very end has none.
        if (++i >= s.size()) return false;
        if (s[i] == '\\' || s[i] == '"') {
            out += s[i];
        } else if (s[i] == 'x') {
            if (i + 2 >= s.size()) return false;
            int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += char(hi * 16 + lo);
            // Leaves i on the second digit, and the loop's ++i moves past it. In "\x41" with its
            // quotes, i goes from 2 (the x) to 4, then to the closing quote at 5.
            i += 2;
        } else {
            return false;
        }
    }
    return false;  // no closing quote
}

void SkipBlanks(std::string_view s, size_t& pos) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
}

// Dropping '\r' lets a file with CRLF line ends parse like one with plain newlines.
std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// A value line: "name"=dword:hex or "name"="text".
bool ParseValueLine(std::string_view line, RegistryStore::Value& v) {
    size_t pos = 0;
    if (!ReadQuoted(line, pos, v.name)) return false;
    SkipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    SkipBlanks(line, pos);
    std::string_view rest = line.substr(pos);
    if (rest.substr(0, 6) == "dword:") {
        std::string_view digits = rest.substr(6);
        // Eight digits fill the 32 bits exactly, so the shifts below cannot lose any. Shorter
        // numbers are accepted: "1f" gives 1, then 1 << 4 | 15 = 31.
        if (digits.empty() || digits.size() > 8) return false;
        uint32_t n = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            if (d < 0) return false;
            n = n << 4 | uint32_t(d);
        }
        v.type = REG_DWORD;
        v.number = n;
        v.text.clear();
        return true;
    }
    if (!ReadQuoted(line, pos, v.text)) return false;
    // The line was trimmed before, so anything left after the closing quote makes it unreadable.
    if (pos != line.size()) return false;
    v.type = REG_SZ;
    v.number = 0;
    return true;
}

// ---------------------------------------------------------------------------
// The process-wide registry bound to its file

// Holds an exclusive flock on a lock file while it lives; none when the lock
// file cannot be made (the write that follows then says why it failed).
class FileLock {
public:
    explicit FileLock(const std::string& path) {
        // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and with it the
        // lock. The lock file is left in place afterwards.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) return;
        // A signal can interrupt the wait, which then starts again; any other error ends it.
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// `lock` guards both other members, since RegistryFile does no locking of its own. `handles` owns
// the handles made by NewHandle until RegCloseKey deletes them.
class Registry {
public:
    std::mutex lock;
    std::set<RegKeyHandle*> handles;
    RegistryFile file;
};

// Built on the first call, so it can be used whatever the order in which static objects are set
// up.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Compares addresses and never reads through `key`, so null or a closed handle's pointer can be
// tested. It must come before any use of key->path or key->access.
bool ValidHandle(Registry& reg, HKEY key) { return key == &g_currentUser || reg.handles.count(key) != 0; }

// The full path of `subKey` below `key`, or false when it is not a valid path.
bool JoinPath(HKEY key, const char* subKey, std::string& out) {
    // Null and empty mean the same: the key itself, which for the root gives an empty path. The
    // callers handle that case apart, since the store has no entry for the root.
    std::string_view sub = subKey ? subKey : "";
    if (sub.empty()) {
        out = key->path;
        return true;
    }
    if (!RegistryStore::ValidPath(sub)) return false;
    out = key->path.empty() ? std::string(sub) : key->path + "\\" + std::string(sub);
    return true;
}

// A null `key` makes a handle to the root. The path is copied in the store's spelling, not the
// caller's.
HKEY NewHandle(Registry& reg, const RegistryStore::Key* key, uint32_t access) {
    auto* h = new RegKeyHandle{key ? key->path : std::string(), access};
    reg.handles.insert(h);
    return h;
}

// Null for the root and for a path the present store lacks. Calling Store() here may trigger the
// first load.
const RegistryStore::Key* KeyOf(Registry& reg, HKEY key) {
    return key->path.empty() ? nullptr : reg.file.Store().FindKey(key->path);
}

} // namespace

const HKEY HKEY_CURRENT_USER = &g_currentUser;

// ---------------------------------------------------------------------------
// RegistryStore

std::string RegistryStore::Fold(std::string_view s) {
    // Only A to Z change; bytes above 0x7F stay as they are, so accented letters that differ in
    // case are different names.
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool RegistryStore::ValidPath(std::string_view path) {
    if (path.empty()) return false;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        size_t len = (end == std::string_view::npos ? path.size() : end) - start;
        // Catches a leading, doubled or trailing backslash alike. For "A\" the second round starts
        // at 2, the size of the path, and the length is 0.
        if (len == 0) return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

const RegistryStore::Key* RegistryStore::FindKey(std::string_view path) const {
    auto it = keys_.find(Fold(path));
    return it == keys_.end() ? nullptr : &it->second;
}

RegistryStore::Key* RegistryStore::FindKey(std::string_view path) {
    auto it = keys_.find(Fold(path));
    return it == keys_.end() ? nullptr : &it->second;
}

RegistryStore::Key& RegistryStore::CreateKey(std::string_view path) {
    // A new key is spelled below its parent as the parent is spelled.
    Key* parent = nullptr;
    // Walks the path one prefix at a time. If "SOFTWARE" exists, creating "software\Zev" finds it
    // under "software" and stores the new key as "SOFTWARE\Zev".
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        std::string_view prefix = path.substr(0, end);
        // An existing key is left untouched, values included, so calling this for a key that is
        // already there only finds it.
        auto [it, inserted] = keys_.try_emplace(Fold(prefix));
        if (inserted) {
            std::string_view component = path.substr(start, end == std::string_view::npos ? end : end - start);
            it->second.path = parent ? parent->path + "\\" + std::string(component) : std::string(component);
        }
        if (end == std::string_view::npos) return it->second;
        // Inserting into a std::map moves no elements, so this pointer holds through the next
        // round; the references returned to callers rely on the same.
        parent = &it->second;
        start = end + 1;
    }
}

RegistryStore RegistryStore::Parse(std::string_view text, ParseReport* report) {
    RegistryStore store;
    ParseReport rep;
    Key* current = nullptr;  // null under a key line that could not be read
    int lineNo = 0;
    size_t pos = 0;
    // A file saved by an editor that marks UTF-8 text starts with the mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    auto bad = [&] {
        // Counts every unreadable line but remembers only the number of the first.
        if (rep.badLines++ == 0) rep.firstBadLine = lineNo;
    };
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // A last line without a newline is still read; pos then reaches the end and stops the
        // loop.
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        ++lineNo;
        std::string_view line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            std::string path;
            // The path is checked after decoding, so a %5C in the file counts as a separator like
            // a plain backslash.
            if (line.back() == ']' && line.size() >= 2 && UnescapePath(line.substr(1, line.size() - 2), path) &&
                ValidPath(path)) {
                // A key that appears twice in the file is one key: the values of its later section
                // join the earlier ones.
                current = &store.CreateKey(path);
            } else {
                bad();
                // Otherwise the values that follow would land in the key before this one. Each of
                // them is counted as a bad line too.
                current = nullptr;
            }
            continue;
        }
        Value v;
        if (!current || !ParseValueLine(line, v)) {
            bad();
            continue;
        }
        std::string folded = Fold(v.name);
        auto it = current->values.find(folded);
        if (it != current->values.end()) {
            // For a name given twice the later value wins. The spelling is copied before the old
            // value is overwritten.
            v.name = it->second.name;  // the first spelling stays
            it->second = std::move(v);
        } else {
            current->values.emplace(std::move(folded), std::move(v));
        }
    }
    if (report) *report = rep;
    return store;
}

// Keys and values come out in the order of their folded names, so equal contents under equal
// spellings give equal text.
std::string RegistryStore::Format() const {
    std::string out = "; Zev Vesk settings\n";
    for (const auto& [folded, key] : keys_) {
        // A key without values that has keys below it is implied by theirs.
        if (key.values.empty()) {
            // The next entry in the map need not be a key below this one: "a b" sorts between "a"
            // and "a\c", as a blank comes before a backslash. Hence the search for the prefix with
            // its separator. The spelling of a skipped key survives in the paths of the keys below
            // it.
            auto next = keys_.lower_bound(folded + "\\");
            if (next != keys_.end() && next->first.compare(0, folded.size() + 1, folded + "\\") == 0) continue;
        }
        out += "\n[";
        out += EscapePath(key.path);
        out += "]\n";
        for (const auto& [fname, v] : key.values) {
            AppendQuoted(out, v.name);
            if (v.type == REG_DWORD) {
                out += "=dword:";
                // Takes four bits at a time from the top, always eight digits: 300 is written as
                // 0000012C.
                for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(v.number >> shift) & 15];
            } else {
                out += '=';
                AppendQuoted(out, v.text);
            }
            out += '\n';
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// RegistryFile

RegistryFile::RegistryFile(std::string path) : path_(std::move(path)), explicitPath_(!path_.empty()) {}

void RegistryFile::SetPath(const std::string& path) {
    // An empty path is resolved here, once; explicitPath_ then keeps later changes of the
    // environment from moving the file. An open batch stays open, as batchDepth_ is not reset.
    path_ = path.empty() ? DefaultRegistryPath() : path;
    explicitPath_ = true;
    loaded_ = false;
    store_ = RegistryStore();
    changes_.clear();
}

const std::string& RegistryFile::Path() {
    // Until the first load the environment is asked each time; afterwards the answer is the path
    // that was loaded.
    if (!explicitPath_ && !loaded_) path_ = DefaultRegistryPath();
    return path_;
}

const RegistryStore& RegistryFile::Store() {
    if (!loaded_) Load();
    return store_;
}

const RegistryStore::Key& RegistryFile::CreateKey(std::string_view path, bool* made) {
    // Loads first: the store must hold the file's keys before the search, and a later Load would
    // wipe the new key and its note.
    Store();
    RegistryStore::Key* key = store_.FindKey(path);
    if (made) *made = key == nullptr;
    if (key) return *key;
    RegistryStore::Key& created = store_.CreateKey(path);
    // Makes an entry with no value names, which is how Merge learns of a key that was created but
    // holds nothing. Keys created above it need no note, as Merge's CreateKey makes them again.
    changes_[RegistryStore::Fold(path)];
    return created;
}

bool RegistryFile::SetValue(std::string_view keyPath, RegistryStore::Value v, bool* changed) {
    Store();
    if (changed) *changed = false;
    RegistryStore::Key* k = store_.FindKey(keyPath);
    if (!k) return false;
    std::string folded = RegistryStore::Fold(v.name);
    auto it = k->values.find(folded);
    if (it != k->values.end()) {
        // Done before the comparison, which includes the name: setting "terrain" to what "Terrain"
        // already holds is then no change.
        v.name = it->second.name;  // the first spelling stays
        if (it->second == v) return true;
        it->second = std::move(v);
    } else {
        k->values.emplace(folded, std::move(v));
    }
    // Notes only that the value was set; Merge takes its content from store_, so several sets
    // before a write cost one entry.
    changes_[RegistryStore::Fold(keyPath)][folded] = true;
    if (changed) *changed = true;
    return true;
}

// Inside a batch the answer is true though nothing has been written yet, so RegSetValueEx then
// reports success.
bool RegistryFile::Changed() { return batchDepth_ > 0 ? true : Flush(); }

void RegistryFile::EndBatch() {
    // Nested batches only lower the count. The result of Flush is dropped here, so a failure shows
    // only on stderr and in the changes still pending.
    if (--batchDepth_ == 0) Flush();
}

void RegistryFile::Load() {
    if (!explicitPath_) path_ = DefaultRegistryPath();
    // Set before the early returns, so a file that cannot be read is not tried again, and
    // complained about again, at each access.
    loaded_ = true;
    persistent_ = !path_.empty();
    store_ = RegistryStore();
    changes_.clear();
    if (!persistent_) {
        std::fprintf(stderr, "%s: no home folder; settings are kept for this run only\n", plat::ProgramName());
        return;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    ReadResult r = ReadWholeFile(path_, bytes, &error);
    // No file yet is a normal first run: the store stays empty but persistent_ stays true, so the
    // first change creates the file.
    if (r == ReadResult::NotFound) return;
    if (r == ReadResult::Failed) {
        // Writing would replace a file we could not read: keep it instead.
        persistent_ = false;
        std::fprintf(stderr, "%s: %s; settings are kept for this run only\n", plat::ProgramName(), error.c_str());
        return;
    }
    RegistryStore::ParseReport report;
    store_ = RegistryStore::Parse({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, &report);
    if (report.badLines > 0) {
        std::fprintf(stderr,
                     "%s: registry %s: %d unreadable line%s skipped (first: line %d); "
                     "the file is kept as %s.damaged when settings are next saved\n", plat::ProgramName(),
                     path_.c_str(), report.badLines, report.badLines == 1 ? "" : "s", report.firstBadLine,
                     path_.c_str());
    }
}

// Puts this program's changes into the store read from the file.
bool RegistryFile::Merge(RegistryStore& onDisk) const {
    // changes_ holds folded paths and names, the same form as the map keys in both stores, so they
    // can be looked up directly.
    for (const auto& [folded, names] : changes_) {
        const RegistryStore::Key* mine = store_.FindKey(folded);
        if (!mine) continue;
        // Uses the spelling held in memory for a key the file lacks; a key already in the file
        // keeps its own.
        RegistryStore::Key& theirs = onDisk.CreateKey(mine->path);
        for (const auto& [name, set] : names) {
            auto value = mine->values.find(name);
            if (value == mine->values.end()) continue;
            // A copy, because the store in memory must keep its value after the merge.
            RegistryStore::Value v = value->second;
            auto old = theirs.values.find(name);
            if (old != theirs.values.end()) {
                // The file's spelling of a name wins over this program's.
                v.name = old->second.name;
                old->second = std::move(v);
            } else {
                theirs.values.emplace(name, std::move(v));
            }
        }
    }
    return true;
}

bool RegistryFile::Flush() {
    // With persistent_ false there is no file to write, and this counts as success: callers get no
    // write fault for settings kept in memory only.
    if (changes_.empty() || !persistent_) return true;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    // create_directories also returns false when the folder already exists, so only false together
    // with an error code is a failure. A bare file name has no folder to make.
    if (!folder.empty() && !std::filesystem::create_directories(folder, ec) && ec) {
        // A home that cannot be written: the program goes on with its
        // settings in memory, and says once where they could not go.
        if (!writeFailureReported_)
            std::fprintf(stderr, "%s: settings not saved: cannot write %s: cannot make the folder %s: %s\n",
                         plat::ProgramName(), path_.c_str(), folder.string().c_str(), ec.message().c_str());
        writeFailureReported_ = true;
        return false;
    }

    // Read, merge and write under the lock, so that no other writer's values
    // fall between the reading and the writing.
    FileLock held(path_ + ".lock");
    std::vector<uint8_t> bytes;
    std::string error;
    // Read again rather than taken from store_, which may be older than what another writer has
    // since put there. A missing file is no failure here.
    const ReadResult r = ReadWholeFile(path_, bytes, &error);
    if (r == ReadResult::Failed) {
        if (!writeFailureReported_)
            std::fprintf(stderr, "%s: settings not saved: cannot write %s: %s\n", plat::ProgramName(), path_.c_str(), error.c_str());
        writeFailureReported_ = true;
        return false;
    }
    RegistryStore::ParseReport report;
    RegistryStore onDisk =
        RegistryStore::Parse({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, &report);
    // Format writes only what Parse understood, so the copy has to be made before the file is
    // replaced.
    if (report.badLines > 0) {
        // The lines that cannot be read go from the file: keep it whole beside it.
        if (!WriteFileAtomically(path_ + ".damaged", bytes, &error)) {
            // Said once, as the other failures to save: every change of a
            // setting tries again.
            if (!writeFailureReported_) std::fprintf(stderr, "%s: registry: %s\n", plat::ProgramName(), error.c_str());
            writeFailureReported_ = true;
            return false;  // keep the damaged file in place rather than lose it
        }
    }
    Merge(onDisk);
    std::string text = onDisk.Format();
    const auto* out = reinterpret_cast<const uint8_t*>(text.data());
    if (!WriteFileAtomically(path_, {out, text.size()}, &error)) {
        if (!writeFailureReported_)
            std::fprintf(stderr, "%s: settings not saved: cannot write %s: %s\n", plat::ProgramName(), path_.c_str(), error.c_str());
        writeFailureReported_ = true;
        return false;
    }
    // A failure after this success will be reported afresh.
    writeFailureReported_ = false;
    // Cleared only here: each failed return above leaves the changes noted, and the next Flush
    // tries them again along with newer ones.
    changes_.clear();
    return true;
}

// ---------------------------------------------------------------------------
// Paths

std::string DefaultRegistryPath() {
    // Taken as the full path of the file, relative or not, with nothing appended.
    if (const char* p = std::getenv("ZEVVESK_REGISTRY"); p && *p) return p;
    // A relative XDG_CONFIG_HOME is to be ignored.
    if (const char* p = std::getenv("XDG_CONFIG_HOME"); p && p[0] == '/')
        return std::string(p) + "/zevvesk/registry";
    std::string home;
    // An unset or empty HOME falls back to the home folder in the user database.
    if (const char* p = std::getenv("HOME"); p && *p) {
        home = p;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        home = pw->pw_dir;
    } else {
        return {};
    }
    return home + "/.config/zevvesk/registry";
}

// Open handles stay valid; their paths are looked up in the new file from then on, and may be
// missing there.
void SetRegistryPath(const std::string& path) {
    Registry& reg = TheRegistry();
    std::lock_guard g(reg.lock);
    reg.file.SetPath(path);
}

std::string RegistryPath() {
    Registry& reg = TheRegistry();
    std::lock_guard g(reg.lock);
    return reg.file.Path();
}

// The mutex is held only while the count changes, so other registry calls can run while the batch
// is open.
RegistryWriteBatch::RegistryWriteBatch() {
    Registry& reg = TheRegistry();
    std::lock_guard g(reg.lock);
    reg.file.BeginBatch();
}

RegistryWriteBatch::~RegistryWriteBatch() {
    Registry& reg = TheRegistry();
    std::lock_guard g(reg.lock);
    reg.file.EndBatch();
}

// ---------------------------------------------------------------------------
// Keys and values

int32_t RegOpenKeyEx(HKEY key, const char* subKey, uint32_t options, uint32_t access, HKEY* result) {
    Registry& reg = TheRegistry();
    std::lock_guard g(reg.lock);
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // The result is already null by now, so a caller never finds an old handle in it after this or
    // a later failure.
    if (!ValidHandle(reg, key)) return ERROR_INVALID_HANDLE;
    std::string path;
    if (options != 0 || !JoinPath(key, subKey, path)) return ERROR_INVALID_PARAMETER;
    if (path.empty()) {
        *result = NewHandle(reg, nullptr, access);
        return ERROR_SUCCESS;
    }
    const RegistryStore::Key* found = reg.file.Store().FindKey(path);
    if (!found) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(reg, found, access);
    return ERROR_SUCCESS;
}

int32_t RegCreateKey(HKEY key, const char* subKey, HKEY* result) {
    Registry& reg = TheRegistry();
    std::lock_guard g(reg.lock);
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!ValidHandle(reg, key)) return ERROR_INVALID_HANDLE;
    std::string path;
    if (!JoinPath(key, subKey, path)) return ERROR_INVALID_PARAMETER;
    if (path.empty()) {
        *result = NewHandle(reg, nullptr, KEY_ALL_ACCESS);
        return ERROR_SUCCESS;
    }
    // The right is asked for before looking for the key, so a handle opened with KEY_READ is
    // refused even when the key already exists.
    if (!(key->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    bool made = false;
    const RegistryStore::Key& opened = reg.file.CreateKey(path, &made);
    *result = NewHandle(reg, &opened, KEY_ALL_ACCESS);
    if (made) reg.file.Changed();  // the key exists in memory even when the file could not be written
    return ERROR_SUCCESS;
}

int32_t RegCloseKey(HKEY key) {
    Registry& reg = TheRegistry();
    std::lock_guard g(reg.lock);
    // The root is a static object and must never reach the delete below.
    if (key == &g_currentUser) return ERROR_SUCCESS;
    // Erasing first means that only a pointer from NewHandle is deleted, and closing the same
    // handle twice gets ERROR_INVALID_HANDLE.
    if (!reg.handles.erase(key)) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

int32_t RegQueryValueEx(HKEY key, const char* valueName, uint32_t* reserved, uint32_t* type, uint8_t* data,
                        uint32_t* dataSize) {
    Registry& reg = TheRegistry();
    std::lock_guard g(reg.lock);
    if (!ValidHandle(reg, key)) return ERROR_INVALID_HANDLE;
    if (reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
    if (!(key->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    const RegistryStore::Key* k = KeyOf(reg, key);
    if (!k) return ERROR_FILE_NOT_FOUND;  // the root holds no values; or the key went with a new path
    auto it = k->values.find(RegistryStore::Fold(valueName ? valueName : ""));
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    const RegistryStore::Value& v = it->second;
    uint8_t dword[4];
    const uint8_t* bytes;
    size_t size;
    if (v.type == REG_DWORD) {
        // Written out byte by byte, so the order does not depend on the machine: 300 gives 2C 01
        // 00 00.
        for (int i = 0; i < 4; ++i) dword[i] = uint8_t(v.number >> (8 * i));
        bytes = dword;
        size = 4;
    } else {
        bytes = reinterpret_cast<const uint8_t*>(v.text.c_str());
        // Counts the NUL that c_str() supplies: "Ace" needs 4 bytes.
        size = v.text.size() + 1;
    }
    if (size > UINT32_MAX) return ERROR_MORE_DATA;
    // Set before the size checks, so the caller learns the type even when the answer is
    // ERROR_MORE_DATA.
    if (type) *type = v.type;
    if (!dataSize) return ERROR_SUCCESS;
    if (!data) {
        *dataSize = uint32_t(size);
        return ERROR_SUCCESS;
    }
    if (*dataSize < size) {
        *dataSize = uint32_t(size);
        return ERROR_MORE_DATA;
    }
    std::copy(bytes, bytes + size, data);
    *dataSize = uint32_t(size);
    return ERROR_SUCCESS;
}

int32_t RegSetValueEx(HKEY key, const char* valueName, uint32_t reserved, uint32_t type, const uint8_t* data,
                      uint32_t dataSize) {
    Registry& reg = TheRegistry();
    std::lock_guard g(reg.lock);
    if (!ValidHandle(reg, key)) return ERROR_INVALID_HANDLE;
    if (reserved != 0 || (!data && dataSize != 0)) return ERROR_INVALID_PARAMETER;
    RegistryStore::Value v;
    v.name = valueName ? valueName : "";
    v.type = type;
    if (type == REG_DWORD) {
        if (dataSize != 4) return ERROR_INVALID_PARAMETER;
        // Each byte is widened to uint32_t first; as an int, a top byte of 0x80 or more would be
        // shifted into the sign bit.
        v.number = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    } else if (type == REG_SZ) {
        // Stops at dataSize when there is no NUL, so the caller need not count or send one. Null
        // data with size 0 gives an empty string.
        size_t n = 0;
        while (n < dataSize && data[n] != 0) ++n;
        v.text.assign(reinterpret_cast<const char*>(data), n);
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    if (!(key->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (key->path.empty()) return ERROR_ACCESS_DENIED;  // values live below the root
    bool changed = false;
    if (!reg.file.SetValue(key->path, std::move(v), &changed)) return ERROR_FILE_NOT_FOUND;
    // Called even when the value was unchanged: if an earlier write failed, this tries the pending
    // changes again and may answer ERROR_WRITE_FAULT for them.
    return reg.file.Changed() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

int32_t RegFlushKey(HKEY key) {
    Registry& reg = TheRegistry();
    std::lock_guard g(reg.lock);
    if (!ValidHandle(reg, key)) return ERROR_INVALID_HANDLE;
    reg.file.Store();
    // Calls Flush and not Changed, so it writes at once even while a batch is open.
    return reg.file.Flush() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

} // namespace plat
