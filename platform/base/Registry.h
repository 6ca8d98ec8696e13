// The current user's registry: keys holding named REG_DWORD and REG_SZ values.
//
// Keys are paths of components separated by backslashes, such as
// "Software\Quorvin\Zev Vesk\Preferences\Graphics"; key paths and value names
// compare without regard to ASCII letter case and keep the spelling they were
// first created with.  Strings are bytes (cp1252 text as it is).
//
// The registry lives in memory and is kept in a text file (format below):
//   $ZEVVESK_REGISTRY when set, else $XDG_CONFIG_HOME/zevvesk/registry, else
//   ~/.config/zevvesk/registry.
// The file is read on first use.  Every change is written back at once,
// atomically (AtomicFile.h), unless a RegistryWriteBatch defers the writing
// to its end.  A write that fails leaves the old file as it was, is reported
// on stderr, and the values stay in memory for the rest of the run.
//
// Other writers of the same file (a second copy of the program, a hand edit
// while it runs) keep their values: each write takes a lock on "<file>.lock"
// beside it (flock), reads the file again and puts into it only the keys made
// and the values set by this program since its last write (a value set to
// what this program already holds is no change); then the lock goes.  The
// values in memory stay this program's own view: what it read at the start
// and what it changed since.
//
// File format (lines; "; " or "#" starts a comment line):
//   [Software\Quorvin\Zev Vesk]          a key; bytes outside 0x20..0x7E
//                                         and % [ ] are written %HH
//   "Terrain"=dword:00000001              a REG_DWORD value of that key
//   "Callsign"="Ace \"One\""              a REG_SZ value; \\ \" and \xHH
//                                         escape the bytes that need it
// Lines that cannot be read are skipped (and values under a key line that
// cannot be read with them); stderr says so once per load, and the first
// write afterwards keeps the file as it was beside it as "<file>.damaged".
//
// The functions have the shape of the Win32 registry calls.  They are not
// thread-safe beyond one call at a time (a lock guards each call).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace plat {

// Answer codes.
constexpr int32_t ERROR_SUCCESS = 0;
constexpr int32_t ERROR_FILE_NOT_FOUND = 2;   // no such key or value
constexpr int32_t ERROR_ACCESS_DENIED = 5;    // the handle lacks the access right
constexpr int32_t ERROR_INVALID_HANDLE = 6;
constexpr int32_t ERROR_WRITE_FAULT = 29;     // the registry file could not be written
constexpr int32_t ERROR_INVALID_PARAMETER = 87;
constexpr int32_t ERROR_MORE_DATA = 234;      // the buffer is too small

// Value types.
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_DWORD = 4;

// Access rights of an opened key.
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

struct RegKeyHandle;
using HKEY = RegKeyHandle*;

// The root of the current user's keys; always open, with every access right.
extern const HKEY HKEY_CURRENT_USER;

// Opens an existing key below `key` (`subKey` null or empty: the key itself).
// `options` must be 0.  The handle allows what `access` asks for.
int32_t RegOpenKeyEx(HKEY key, const char* subKey, uint32_t options, uint32_t access, HKEY* result);
// Opens a key below `key`, creating it and every missing key above it.  A
// key made while the file cannot be written still exists for this run (the
// failure shows at the next value written or flushed).
int32_t RegCreateKey(HKEY key, const char* subKey, HKEY* result);
int32_t RegCloseKey(HKEY key);

// Reads a value (`valueName` null or empty: the key's unnamed value).
// `type`, `data` may be null.  A REG_SZ value comes with a terminating NUL,
// counted in *dataSize; a REG_DWORD value is 4 little-endian bytes.  With
// `data` null only the size is given; with a buffer smaller than the value
// the answer is ERROR_MORE_DATA and *dataSize the size needed.  `reserved`
// must be null.
int32_t RegQueryValueEx(HKEY key, const char* valueName, uint32_t* reserved, uint32_t* type, uint8_t* data,
                        uint32_t* dataSize);
// Writes a value.  REG_DWORD takes exactly 4 bytes; REG_SZ takes the bytes up
// to the first NUL within `dataSize`.  Other types are refused.  `reserved`
// must be 0.  ERROR_WRITE_FAULT: the value is set but the file could not be
// written (only when writing is not deferred).
int32_t RegSetValueEx(HKEY key, const char* valueName, uint32_t reserved, uint32_t type, const uint8_t* data,
                      uint32_t dataSize);
// Writes pending changes to the file now; ERROR_WRITE_FAULT when that fails.
int32_t RegFlushKey(HKEY key);

// Defers writing the file until the outermost batch ends, so that a run of
// changes (saving every preference) costs one atomic write.
class RegistryWriteBatch {
public:
    RegistryWriteBatch();
    ~RegistryWriteBatch();
    RegistryWriteBatch(const RegistryWriteBatch&) = delete;
    RegistryWriteBatch& operator=(const RegistryWriteBatch&) = delete;
};

// The file chosen by the environment (see above); empty when none can be
// found (no HOME): the registry then lives in memory only.
std::string DefaultRegistryPath();
// Uses `path` from now on (empty: DefaultRegistryPath()).  Forgets what is in
// memory, unsaved changes included; the file is read on next use.  For tests
// and tools.
void SetRegistryPath(const std::string& path);
// The file in use.
std::string RegistryPath();

// The registry's contents and text format, apart from any file.
class RegistryStore {
public:
    struct Value {
        std::string name;      // as first written
        uint32_t type = REG_SZ;
        std::string text;      // REG_SZ
        uint32_t number = 0;   // REG_DWORD
        bool operator==(const Value&) const = default;
    };
    struct Key {
        std::string path;                     // as first created
        std::map<std::string, Value> values;  // by folded name
        bool operator==(const Key&) const = default;
    };
    struct ParseReport {
        int badLines = 0;
        int firstBadLine = 0;  // 1-based
    };

    // ASCII lower case, the form in which paths and names are compared.
    static std::string Fold(std::string_view s);
    // Checks a key path: non-empty components separated by single backslashes.
    static bool ValidPath(std::string_view path);

    static RegistryStore Parse(std::string_view text, ParseReport* report = nullptr);
    std::string Format() const;

    const Key* FindKey(std::string_view path) const;
    Key* FindKey(std::string_view path);
    // Creates the key and the keys above it; the path must be valid.
    Key& CreateKey(std::string_view path);

    const std::map<std::string, Key>& keys() const { return keys_; }
    bool operator==(const RegistryStore&) const = default;

private:
    std::map<std::string, Key> keys_;  // by folded path
};

// One program's registry bound to its file (the functions above use one for
// the whole process).  Not thread-safe: the caller serialises the calls.
class RegistryFile {
public:
    // Empty path: DefaultRegistryPath() when first used.
    explicit RegistryFile(std::string path = {});

    // Uses `path` from now on (empty: DefaultRegistryPath()), forgetting what
    // is in memory, unsaved changes included.
    void SetPath(const std::string& path);
    const std::string& Path();

    // The contents, read from the file on first use.  Reading only: changes
    // go through CreateKey and SetValue, which note them for the next write.
    const RegistryStore& Store();
    // The key (and the keys above it), made when missing; the path must be
    // valid.  *made tells whether it was missing.
    const RegistryStore::Key& CreateKey(std::string_view path, bool* made = nullptr);
    // Sets a value of an existing key; false when the key is missing.  A
    // value equal to the one held is no change.  *changed tells which.
    bool SetValue(std::string_view keyPath, RegistryStore::Value value, bool* changed = nullptr);

    // A change was made: writes it now unless a batch defers it.
    bool Changed();
    // Writes this program's changes into the file (above); true when there
    // were none or they were written.
    bool Flush();
    void BeginBatch() { ++batchDepth_; }
    void EndBatch();

private:
    void Load();
    bool Merge(RegistryStore& onDisk) const;

    RegistryStore store_;
    std::string path_;
    bool explicitPath_ = false;
    bool loaded_ = false;
    bool persistent_ = false;
    bool writeFailureReported_ = false;
    int batchDepth_ = 0;
    // Changes since the last write, by folded key path: the keys made, and
    // the folded names of the values set.
    std::map<std::string, std::map<std::string, bool>> changes_;
};

} // namespace plat
