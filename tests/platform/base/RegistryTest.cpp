/*
 * Tests the registry that keeps its keys and values in a text file, at three levels. The fixture
 * tests go through the Reg* calls, pointing the registry at a file in a temporary folder, changing
 * values, then reloading to prove that they reached the disk. Others drive RegistryFile directly
 * to check merging and locking between writers, and RegistryStore for parsing and formatting
 * alone. Failures are forced by putting a folder or file where something else has to go, and
 * messages are checked by capturing stderr.
 */
#include "platform/base/AtomicFile.h"
#include "platform/base/Registry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

using namespace plat;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

namespace {

// A failure is recorded without stopping the test, so the caller goes on with whatever handle it
// got. The caller has to close it.
HKEY Create(const char* path) {
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, path, &h), ERROR_SUCCESS) << path;
    return h;
}

// A REG_DWORD travels as four bytes, lowest first: 0x01020304 is passed as 04 03 02 01. Shifting
// the bytes out keeps this independent of the machine's byte order.
int32_t SetDword(HKEY h, const char* name, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return RegSetValueEx(h, name, 0, REG_DWORD, b, 4);
}

// The size counts the terminating NUL, so "abcd" is passed as 5 bytes.
int32_t SetText(HKEY h, const char* name, const std::string& s) {
    return RegSetValueEx(h, name, 0, REG_SZ, reinterpret_cast<const uint8_t*>(s.c_str()), uint32_t(s.size() + 1));
}

// Gives nullopt when the key or value is missing or the value has another type. It opens the key
// by path each time, so a lookup does not depend on a handle the test already holds. The bytes are
// joined lowest first, the reverse of SetDword.
std::optional<uint32_t> GetDword(const char* key, const char* name) {
    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
    uint8_t b[4];
    uint32_t type = 0, size = 4;
    int32_t r = RegQueryValueEx(h, name, nullptr, &type, b, &size);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

std::optional<std::string> GetText(const char* key, const char* name) {
    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
    uint32_t type = 0, size = 0;
    std::optional<std::string> out;
    // The first query passes no buffer and learns the type and size; the second fetches the data
    // into a buffer of just that size.
    if (RegQueryValueEx(h, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        std::string buf(size, '\0');
        if (RegQueryValueEx(h, name, nullptr, &type, reinterpret_cast<uint8_t*>(buf.data()), &size) ==
            ERROR_SUCCESS) {
            // The size includes the NUL, which must not end up in the string: "Ace" is reported as
            // 4 and cut to 3.
            buf.resize(size - 1);
            out = buf;
        }
    }
    RegCloseKey(h);
    return out;
}

// Gives each test its own registry file. The folder is declared before the path because members
// are initialised in that order and the path is built from the folder.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { SetRegistryPath(file); }
    // The registry path outlives the fixture object, so it is moved off this test's file before
    // the next test starts.
    void TearDown() override { SetRegistryPath(dir / "gone"); }
    // Setting the same path again makes the next lookup come from the file. Without it a check
    // after a write could pass on the value still in memory.
    void Reload() { SetRegistryPath(file); }

    TempDir dir;
    std::string file = dir / "cfg/zevvesk/registry";  // the folders are made on the first write
};

const char* const kKey = "Software\\Quorvin\\Zev Vesk\\Preferences\\Graphics";

} // namespace

TEST_F(RegistryTest, ValuesSurviveTheFileAsBytes) {
    std::string awkward;
    // Zero is left out because a NUL ends a REG_SZ. The rest includes line breaks, quotes and
    // backslashes, which would break the line format if written unescaped.
    for (int b = 1; b < 256; ++b) awkward += char(b);  // every byte a REG_SZ can hold
    HKEY h = Create(kKey);
    EXPECT_EQ(SetDword(h, "Terrain", 3), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(h, "Big", 0xFFFFFFFFu), ERROR_SUCCESS);
    EXPECT_EQ(SetText(h, "Callsign", "Ace \"One\" \\ caf\xE9"), ERROR_SUCCESS);
    EXPECT_EQ(SetText(h, "Awkward", awkward), ERROR_SUCCESS);
    EXPECT_EQ(SetText(h, "Empty", ""), ERROR_SUCCESS);
    // A null name sets the key's unnamed value.
    EXPECT_EQ(SetText(h, nullptr, "unnamed"), ERROR_SUCCESS);
    RegCloseKey(h);
    // The bracket would end a key header early if written as it stands, and the last letter of
    // "key\xE9" is outside ASCII.
    HKEY odd = Create("Software\\[odd]%key\xE9 name");
    EXPECT_EQ(SetDword(odd, "n", 7), ERROR_SUCCESS);
    RegCloseKey(odd);

    const std::string text = ReadText(file);
    // These two checks pin the text on disk, not just the round trip: backslashes in key names
    // stand unescaped, and numbers are eight hex digits.
    EXPECT_NE(text.find("[Software\\Quorvin\\Zev Vesk\\Preferences\\Graphics]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Terrain\"=dword:00000003\n"), std::string::npos) << text;

    Reload();
    EXPECT_EQ(GetDword(kKey, "Terrain"), 3u);
    EXPECT_EQ(GetDword(kKey, "Big"), 0xFFFFFFFFu);
    EXPECT_EQ(GetText(kKey, "Callsign"), "Ace \"One\" \\ caf\xE9");
    EXPECT_EQ(GetText(kKey, "Awkward"), awkward);
    EXPECT_EQ(GetText(kKey, "Empty"), "");
    EXPECT_EQ(GetText(kKey, ""), "unnamed");
    EXPECT_EQ(GetDword("Software\\[odd]%key\xE9 name", "n"), 7u);
}

TEST_F(RegistryTest, KeysAndNamesIgnoreAsciiLetterCase) {
    HKEY h = Create("Software\\Quorvin\\Zev Vesk");
    SetDword(h, "TipStartUp", 1);
    RegCloseKey(h);
    // Another spelling reaches the same key and value, and keeps the first spelling.
    HKEY again = Create("SOFTWARE\\quorvin\\ZEV VESK");
    EXPECT_EQ(SetDword(again, "TIPSTARTUP", 0), ERROR_SUCCESS);
    RegCloseKey(again);
    EXPECT_EQ(GetDword("software\\QUORVIN\\zev vesk", "tipstartup"), 0u);

    Reload();
    EXPECT_EQ(GetDword("Software\\Quorvin\\Zev Vesk", "TipStartUp"), 0u);
    const std::string text = ReadText(file);
    EXPECT_NE(text.find("[Software\\Quorvin\\Zev Vesk]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"TipStartUp\"=dword:00000000"), std::string::npos) << text;
    // The change must update the existing value under its first spelling; a second entry in the
    // new spelling would show up here.
    EXPECT_EQ(text.find("TIPSTARTUP"), std::string::npos) << text;
    // Only ASCII letters fold: these are two keys.
    HKEY a = Create("k\xE9");
    // The two bytes differ by 0x20, just as an ASCII capital and its small letter do, so folding
    // that looked at that bit alone would merge these keys.
    HKEY b = Create("k\xC9");
    SetDword(a, "v", 1);
    SetDword(b, "v", 2);
    RegCloseKey(a);
    RegCloseKey(b);
    EXPECT_EQ(GetDword("k\xE9", "v"), 1u);
    EXPECT_EQ(GetDword("k\xC9", "v"), 2u);
}

TEST_F(RegistryTest, AnswerCodes) {
    HKEY h = Create(kKey);
    SetText(h, "Text", "abcd");
    RegCloseKey(h);

    // Starts from a non-null value so that the check after the failed open shows that the call
    // cleared it.
    HKEY out = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &out), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(out, nullptr);
    // Empty path components are refused wherever they stand: in the middle here, then at the
    // start, then at the end. They are bad parameters, not keys that were not found.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\\\Quorvin", 0, KEY_READ, &out), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &out), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\", &out), ERROR_INVALID_PARAMETER);

    HKEY ro = nullptr;
    // This handle has the right to query only, so both setting a value and creating a key below it
    // are refused, although the same user may do so through another handle.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &ro), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(ro, "X", 1), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKey(ro, "Sub", &sub), ERROR_ACCESS_DENIED);

    uint32_t type = 0, size = 0;
    EXPECT_EQ(RegQueryValueEx(ro, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    uint8_t small[4];
    size = sizeof small;
    // "abcd" needs 5 bytes with its NUL and the buffer has 4. The call fails but still reports the
    // needed size, so a caller can allocate and ask again.
    EXPECT_EQ(RegQueryValueEx(ro, "Text", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u) << "the size needed, NUL included";
    EXPECT_EQ(RegCloseKey(ro), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(ro), ERROR_INVALID_HANDLE);

    HKEY wo = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &wo), ERROR_SUCCESS);
    const uint8_t three[3] = {1, 2, 3};
    // A REG_DWORD must be exactly four bytes long, and a type other than the number and text ones
    // is refused.
    EXPECT_EQ(RegSetValueEx(wo, "X", 0, REG_DWORD, three, 3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueEx(wo, "X", 0, 3 /* binary */, three, 3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueEx(wo, "Text", nullptr, &type, nullptr, &size), ERROR_ACCESS_DENIED);
    // A REG_SZ ends at its first NUL.
    const uint8_t withNul[] = {'a', 'b', 0, 'c', 0};
    // All 5 bytes are passed, but the value is cut at the third, so "ab" is what reads back.
    EXPECT_EQ(RegSetValueEx(wo, "Cut", 0, REG_SZ, withNul, sizeof withNul), ERROR_SUCCESS);
    RegCloseKey(wo);
    EXPECT_EQ(GetText(kKey, "Cut"), "ab");
}

TEST_F(RegistryTest, AFailedWriteKeepsTheOldFile) {
    HKEY h = Create(kKey);
    ASSERT_EQ(SetDword(h, "Terrain", 1), ERROR_SUCCESS);
    const std::string before = ReadText(file);
    ASSERT_NE(before.find("\"Terrain\"=dword:00000001"), std::string::npos);

    // A folder where the temporary file has to go makes the write fail.
    std::filesystem::create_directory(AtomicTempPath(file));
    testing::internal::CaptureStderr();
    // The change is made in memory before the save is tried, so the call reports the fault while
    // the new value stays readable.
    EXPECT_EQ(SetDword(h, "Terrain", 3), ERROR_WRITE_FAULT);
    EXPECT_EQ(SetDword(h, "Haze", 0), ERROR_WRITE_FAULT);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadText(file), before) << "the old file must stay whole";
    EXPECT_EQ(GetDword(kKey, "Terrain"), 3u) << "the value stays in memory";
    EXPECT_NE(err.find("not saved"), std::string::npos) << err;
    // The first and last match being at the same place means that the message occurs once,
    // although two saves failed.
    EXPECT_EQ(err.find("not saved"), err.rfind("not saved")) << "reported once, not per value: " << err;

    std::filesystem::remove(AtomicTempPath(file));
    // With the obstacle gone, a flush alone has to write both pending values. Nothing is set
    // again, so a failed save must leave its changes marked as unsaved.
    EXPECT_EQ(RegFlushKey(h), ERROR_SUCCESS);
    RegCloseKey(h);
    Reload();
    EXPECT_EQ(GetDword(kKey, "Terrain"), 3u);
    EXPECT_EQ(GetDword(kKey, "Haze"), 0u);
}

// A home that cannot be written (here: a file where the settings' folder
// would go): the message names the settings file and why, once, and the
// values stay in memory.
TEST_F(RegistryTest, AnUnwritableHomeNamesTheFileAndTheProgramGoesOn) {
    const std::string blocker = dir / "home";
    { std::ofstream(blocker) << "not a folder"; }
    // A regular file cannot have folders below it, so making the settings' folder fails even for a
    // user whom permissions would not stop.
    const std::string unwritable = blocker + "/.config/zevvesk/registry";
    SetRegistryPath(unwritable);
    testing::internal::CaptureStderr();
    HKEY h = Create(kKey);
    EXPECT_EQ(SetDword(h, "Terrain", 2), ERROR_WRITE_FAULT);
    EXPECT_EQ(SetDword(h, "Haze", 1), ERROR_WRITE_FAULT);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetDword(kKey, "Terrain"), 2u) << "the value stays in memory";
    EXPECT_NE(err.find("cannot write " + unwritable), std::string::npos) << err;
    EXPECT_NE(err.find(blocker + "/.config/zevvesk"), std::string::npos) << err;
    EXPECT_EQ(err.find("not saved"), err.rfind("not saved")) << "reported once: " << err;
    RegCloseKey(h);
    SetRegistryPath(file);
}

TEST_F(RegistryTest, ABatchWritesOnceAtItsEnd) {
    HKEY h = Create(kKey);
    SetDword(h, "A", 1);
    // Taken while the file holds A as 1, to compare with after the inner batch ends.
    const std::string before = ReadText(file);
    {
        RegistryWriteBatch batch;
        {
            // Batches nest. Ending the inner one must not write, because the outer one is still
            // open; the save happens when the outermost ends. Inside a batch a set therefore
            // succeeds without having reached the disk.
            RegistryWriteBatch inner;
            EXPECT_EQ(SetDword(h, "A", 2), ERROR_SUCCESS);
        }
        EXPECT_EQ(ReadText(file), before) << "the outer batch still defers";
        EXPECT_EQ(SetDword(h, "B", 3), ERROR_SUCCESS);
    }
    RegCloseKey(h);
    Reload();
    EXPECT_EQ(GetDword(kKey, "A"), 2u);
    EXPECT_EQ(GetDword(kKey, "B"), 3u);
}

TEST_F(RegistryTest, DamagedLinesAreSkippedAndTheFileKept) {
    // The test writes this file itself, so it also has to make the folders that the registry would
    // otherwise create on its first write.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    const std::string damaged =
        "; written by hand\n"
        "[Software\\Good]\r\n"
        "\"One\"=dword:00000001\r\n"
        "\"Two\"=dword:123456789\n"          // nine digits
        "\"Three\"=qword:1\n"                // unknown type
        "\"Four\"=\"unterminated\n"
        "\"Five\"=\"bad \\q escape\"\n"
        "\"Six\" = \"spaced\"   \n"
        "garbage \x01\x02\xFF\n"
        "[Software\\\\Bad]\n"                // empty component
        "\"Orphan\"=dword:00000009\n"        // belongs to the bad key, not to Good
        "[Software\\Unclosed\n"
        "\"Seven\"=dword:7\n"
        "[Software\\Good]\n"
        "\"Eight\"=\"\\x41\\\\\\\"\"\n";
    WriteText(file, damaged);

    testing::internal::CaptureStderr();
    EXPECT_EQ(GetDword("Software\\Good", "One"), 1u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("9 unreadable lines"), std::string::npos) << err;
    EXPECT_NE(err.find("line 4"), std::string::npos) << err;
    // Each name is tried both as a number and as text, since a misread line might have been stored
    // under either type.
    for (const char* name : {"Two", "Three", "Four", "Five", "Orphan", "Seven"})
        EXPECT_FALSE(GetDword("Software\\Good", name) || GetText("Software\\Good", name)) << name;
    EXPECT_EQ(GetText("Software\\Good", "Six"), "spaced");
    // The file holds \x41, then an escaped backslash, then an escaped quote, which read as the
    // three characters A, backslash and quote.
    EXPECT_EQ(GetText("Software\\Good", "Eight"), "A\\\"");

    // The next write keeps the damaged file beside the new one.
    HKEY h = Create("Software\\Good");
    EXPECT_EQ(SetDword(h, "Nine", 9), ERROR_SUCCESS);
    RegCloseKey(h);
    // The copy has to match the original byte for byte, because the rewritten file holds just what
    // could be parsed and the unreadable lines would otherwise be lost.
    EXPECT_EQ(ReadText(file + ".damaged"), damaged);
    Reload();
    EXPECT_EQ(GetDword("Software\\Good", "One"), 1u);
    EXPECT_EQ(GetDword("Software\\Good", "Nine"), 9u);
}

TEST_F(RegistryTest, ADamagedRegistryThatCannotBeKeptIsReportedOnce) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // The third line is what makes this file damaged, so that a save first has to put a copy
    // aside.
    WriteText(file, "[Software\\Good]\n\"One\"=dword:00000001\ngarbage\n");
    // The copy of the damaged file cannot be made (a folder where its
    // temporary file goes), as in a folder the user cannot write.
    std::filesystem::create_directory(plat::AtomicTempPath(file + ".damaged"));
    testing::internal::CaptureStderr();
    HKEY h = Create("Software\\Good");
    for (uint32_t i = 0; i < 4; ++i) SetDword(h, "N", i);  // each change tries to save
    RegCloseKey(h);
    const std::string err = testing::internal::GetCapturedStderr();
    size_t said = 0;
    // Counts the occurrences of the message. Four changes each try to save, and one report is
    // expected for them all.
    for (size_t at = err.find("cannot create"); at != std::string::npos; at = err.find("cannot create", at + 1)) ++said;
    EXPECT_EQ(said, 1u) << err;
    std::filesystem::remove(plat::AtomicTempPath(file + ".damaged"));
}

TEST_F(RegistryTest, BinaryJunkAndUnreadableFilesDoNotStopTheProgram) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::vector<uint8_t> junk;
    // A fixed formula gives the same junk on each run. The sum wraps to a byte: for i = 8 it is
    // 1048 + 1 = 1049, stored as 25.
    for (int i = 0; i < 4096; ++i) junk.push_back(uint8_t(i * 131 + (i >> 3)));
    testsupport::WriteBytes(file, junk);
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetDword("Software", "x"), std::nullopt);
    HKEY h = Create("Software\\After");
    EXPECT_EQ(SetDword(h, "x", 5), ERROR_SUCCESS);
    RegCloseKey(h);
    // The text is dropped, but the capture has to end here: Google Test allows one stderr capture
    // at a time, and another starts below.
    testing::internal::GetCapturedStderr();
    Reload();
    EXPECT_EQ(GetDword("Software\\After", "x"), 5u);

    // A registry that cannot be read at all (here a folder) is left alone:
    // the run goes on with values in memory.
    const std::string folder = dir / "a-folder";
    std::filesystem::create_directory(folder);
    SetRegistryPath(folder);
    testing::internal::CaptureStderr();
    HKEY k = Create("Software\\Mem");
    // This succeeds, unlike a save that fails with a write fault: when the file could not be read,
    // the run keeps its values in memory and says so once asked to work.
    EXPECT_EQ(SetDword(k, "x", 1), ERROR_SUCCESS);
    RegCloseKey(k);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetDword("Software\\Mem", "x"), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_NE(err.find("this run only"), std::string::npos) << err;
}

// Two programs on one file (a second copy, or a hand edit while the program
// runs): each write puts only its own changes into what the file holds then.
TEST(RegistryFileTest, TwoWritersOfOneFileKeepEachOthersValues) {
    TempDir dir;
    const std::string file = dir / "registry";
    const std::string key = "Software\\Quorvin\\Zev Vesk";
    WriteText(file, "[" + key + "]\n\"Terrain\"=dword:00000001\n\"Callsign\"=\"Ace\"\n");
    // Builds a nameless number value, and the next helper fills in the name. The fields are name,
    // type, text and number, in that order.
    auto number = [](uint32_t n) { return RegistryStore::Value{"", REG_DWORD, "", n}; };
    auto named = [](RegistryStore::Value v, const char* name) {
        v.name = name;
        return v;
    };
    // Parses the file anew on each call, so it sees what was saved and nothing that either writer
    // holds in memory. Values are looked up by their folded name.
    auto onDisk = [&](const char* name) -> std::optional<RegistryStore::Value> {
        const RegistryStore store = RegistryStore::Parse(ReadText(file));
        const RegistryStore::Key* k = store.FindKey(key);
        if (!k) return std::nullopt;
        auto it = k->values.find(RegistryStore::Fold(name));
        return it == k->values.end() ? std::nullopt : std::optional(it->second);
    };

    RegistryFile a(file), b(file);
    // Both stores are looked at before either writer saves, so each one starts out holding Terrain
    // as 1.
    ASSERT_NE(a.Store().FindKey(key), nullptr);
    ASSERT_NE(b.Store().FindKey(key), nullptr);
    // A changes the terrain; B, which read the file before, saves its own
    // music and writes the terrain it holds (unchanged for B: no change).
    ASSERT_TRUE(a.SetValue(key, named(number(2), "Terrain")));
    ASSERT_TRUE(a.Flush());
    bool changed = true;
    // B sets Terrain to the 1 it already holds, which is no change. B's save must therefore leave
    // A's 2 on disk; writing out B's whole store would put the 1 back.
    ASSERT_TRUE(b.SetValue(key, named(number(1), "Terrain"), &changed));
    EXPECT_FALSE(changed);
    ASSERT_TRUE(b.SetValue(key, named(number(0), "Music")));
    // A new key without values is a change too and has to be merged into the file.
    b.CreateKey(key + "\\Preferences\\Chat");
    ASSERT_TRUE(b.Flush());
    EXPECT_EQ(onDisk("Terrain"), named(number(2), "Terrain"));
    EXPECT_EQ(onDisk("Music"), named(number(0), "Music"));
    EXPECT_NE(RegistryStore::Parse(ReadText(file)).FindKey(key + "\\Preferences\\Chat"), nullptr);

    // A hand edit while A runs stays when A next writes something else.
    std::string text = ReadText(file);
    // Replaces the five characters of "Ace", quotes included, behind the backs of both writers.
    text.replace(text.find("\"Ace\""), 5, "\"Hand\"");
    WriteText(file, text);
    ASSERT_TRUE(a.SetValue(key, named(number(7), "Weather")));
    ASSERT_TRUE(a.Flush());
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ(onDisk("Callsign"), (RegistryStore::Value{"Callsign", REG_SZ, "Hand", 0}));
    EXPECT_EQ(onDisk("Weather"), named(number(7), "Weather"));
    EXPECT_EQ(onDisk("Music"), named(number(0), "Music"));
    // What a program changes again is written again, last writer first.
    ASSERT_TRUE(b.SetValue(key, named(number(3), "Terrain")));
    ASSERT_TRUE(b.Flush());
    EXPECT_EQ(onDisk("Terrain"), named(number(3), "Terrain"));
    EXPECT_EQ(onDisk("Weather"), named(number(7), "Weather"));
    // The lock file stays beside the registry after the saves.
    EXPECT_TRUE(std::filesystem::exists(file + ".lock"));
}

// Writers at the same moment: the lock keeps each one's read, merge and
// write whole, so no value of the other is lost in between.
TEST(RegistryFileTest, WritersAtTheSameMomentLoseNothing) {
    TempDir dir;
    const std::string file = dir / "registry";
    constexpr int kValues = 60;
    // Each thread has its own RegistryFile, so the two share nothing but the file and its lock.
    // They write under different keys, which means that a missing value can only come from one
    // save overwriting the other's.
    auto writer = [&](char who) {
        RegistryFile reg(file);
        const std::string key = std::string("Software\\") + who;
        reg.CreateKey(key);
        for (int i = 0; i < kValues; ++i) {
            reg.SetValue(key, {std::to_string(i), REG_DWORD, "", uint32_t(i)});
            // Saving after each value gives 60 saves per thread, and so many chances for the two
            // to overlap.
            reg.Flush();
        }
    };
    std::thread one(writer, 'A'), two(writer, 'B');
    one.join();
    two.join();
    const RegistryStore store = RegistryStore::Parse(ReadText(file));
    for (const char* key : {"Software\\A", "Software\\B"}) {
        const RegistryStore::Key* k = store.FindKey(key);
        ASSERT_NE(k, nullptr) << key;
        // Each key must hold all 60 values; a save based on an outdated read would have dropped
        // some.
        EXPECT_EQ(k->values.size(), size_t(kValues)) << key;
    }
}

// Text a program other than this one wrote: a UTF-8 mark at the start and
// Windows line ends.
TEST(RegistryStoreTest, AByteOrderMarkIsNotPartOfTheFirstLine) {
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        RegistryStore::ParseReport report;
        // The mark stands directly before the opening bracket. Taken as part of the line, it would
        // make the header unreadable and leave the value below it without a key, so no bad lines
        // may be reported.
        const RegistryStore store =
            RegistryStore::Parse(std::string("\xEF\xBB\xBF[Software\\Q]") + eol + "\"A\"=dword:00000002" + eol, &report);
        EXPECT_EQ(report.badLines, 0);
        const RegistryStore::Key* k = store.FindKey("Software\\Q");
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->values.at("a").number, 2u);
    }
}

TEST(RegistryStoreTest, FormatThenParseIsTheSameStore) {
    RegistryStore store;
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    // The first 91 characters are the bytes 1 to 91, stopping just before the backslash at 92,
    // which would split the name into two keys. Line breaks and the opening bracket are among
    // them.
    auto& k = store.CreateKey("A\\B " + all.substr(0, 91));  // key names hold no backslash
    // The map is filled directly here, so the test itself has to pair the folded name "x" with the
    // spelling "X" as the parser would.
    k.values["x"] = {"X", REG_SZ, all, 0};
    k.values[""] = {"", REG_DWORD, "", 0x80000001u};
    // A key without values has to survive formatting, and its parent comes into being with it.
    store.CreateKey("Empty\\Leaf");
    RegistryStore::ParseReport report;
    RegistryStore back = RegistryStore::Parse(store.Format(), &report);
    EXPECT_EQ(report.badLines, 0);
    EXPECT_TRUE(back == store) << store.Format() << "\n----\n" << back.Format();
    EXPECT_NE(back.FindKey("empty"), nullptr) << "keys above a key are made with it";
}

TEST(RegistryPathTest, EnvironmentChoosesTheFile) {
    struct Case {
        const char* registry;
        const char* xdg;
        const char* home;
        std::string expect;
    };
    // The program's own variable wins, then the XDG folder, then .config in the home folder. A
    // relative XDG path is passed over in favour of the home folder, as it would depend on the
    // current directory.
    const Case cases[] = {
        {"/x/reg", "/cfg", "/home/u", "/x/reg"},
        {nullptr, "/cfg", "/home/u", "/cfg/zevvesk/registry"},
        {"", "/cfg", "/home/u", "/cfg/zevvesk/registry"},
        {nullptr, "relative/cfg", "/home/u", "/home/u/.config/zevvesk/registry"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/zevvesk/registry"},
    };
    // An unset variable is kept apart from one with a value, so that it can be unset again and not
    // left set to something.
    auto save = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    auto put = [](const char* name, const char* v) { v ? ::setenv(name, v, 1) : ::unsetenv(name); };
    const auto oldReg = save("ZEVVESK_REGISTRY"), oldXdg = save("XDG_CONFIG_HOME"), oldHome = save("HOME");
    for (const Case& c : cases) {
        put("ZEVVESK_REGISTRY", c.registry);
        put("XDG_CONFIG_HOME", c.xdg);
        put("HOME", c.home);
        EXPECT_EQ(DefaultRegistryPath(), c.expect) << (c.registry ? c.registry : "-") << " " << (c.xdg ? c.xdg : "-");
    }
    // The environment belongs to the whole test process. The loop uses EXPECT, which does not
    // leave the test on a failure, so the old values are put back even then.
    put("ZEVVESK_REGISTRY", oldReg ? oldReg->c_str() : nullptr);
    put("XDG_CONFIG_HOME", oldXdg ? oldXdg->c_str() : nullptr);
    put("HOME", oldHome ? oldHome->c_str() : nullptr);
}
