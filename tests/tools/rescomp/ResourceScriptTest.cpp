#include "support/TempDir.h"
#include "tools/rescomp/ResourceScript.h"

#include <gtest/gtest.h>

using rescomp::CompileScriptFile;
using rescomp::CompileScriptText;
using rescomp::ScriptError;
using testsupport::TempDir;

namespace {

std::vector<uint8_t> AsVector(std::optional<std::span<const uint8_t>> s) {
    return s ? std::vector<uint8_t>(s->begin(), s->end()) : std::vector<uint8_t>{};
}

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

} // namespace

TEST(ResourceScriptTest, CompilesEveryKindOfEntry) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "art");
    testsupport::WriteText(dir / "art/main.bmp", "BMdata");
    testsupport::WriteText(dir / "click.wav", "RIFFpcm");
    testsupport::WriteText(dir / "zevvesk.rc",
                           "// the program's resources\n"
                           "DIB 109 \"art/main.bmp\"      # numbered, from a file\n"
                           "WAVE ZevButton \"click.wav\"\n"
                           "dib \"Main Quit A\" \"art/main.bmp\"\n"
                           "STRING 30000 \"Empty\"\n"
                           "STRING 0x7531 \"tab\\there \\x41\\0\"\n"
                           "STRING 57344 \"\"\n"
                           "LAYOUT 188 {\n"
                           "  u16 640, 480   // comma as a separator\n"
                           "  i8 -128 127 u32 4294967295\n"
                           "  i32 -1 \"end\"\n"
                           "}\n"
                           "EMPTY 1 {}\n");
    std::vector<std::string> deps;
    const plat::ResourceArchive a = CompileScriptFile(dir / "zevvesk.rc", &deps);

    EXPECT_EQ(AsVector(a.Find("DIB", 109)), Bytes("BMdata"));
    EXPECT_EQ(AsVector(a.Find("WAVE", "ZEVBUTTON")), Bytes("RIFFpcm"));
    EXPECT_EQ(AsVector(a.Find("DIB", "main quit a")), Bytes("BMdata"));
    EXPECT_EQ(AsVector(a.Find("STRING", 30000)), Bytes("Empty"));
    EXPECT_EQ(AsVector(a.Find("STRING", 30001)), Bytes(std::string_view("tab\there A\0", 11)));
    EXPECT_TRUE(a.Find("STRING", 57344));
    EXPECT_EQ(AsVector(a.Find("LAYOUT", 188)),
              (std::vector<uint8_t>{0x80, 0x02, 0xE0, 0x01, 0x80, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 'e', 'n', 'd'}));
    EXPECT_TRUE(a.Find("EMPTY", 1));
    EXPECT_EQ(a.entries().size(), 8u);
    ASSERT_EQ(deps.size(), 3u) << "each file the script read";
    EXPECT_EQ(deps[0], dir / "art/main.bmp");
    EXPECT_EQ(deps[1], dir / "click.wav");
}

TEST(ResourceScriptTest, ErrorsNameTheLine) {
    TempDir dir;
    testsupport::WriteText(dir / "a.bin", "x");
    const std::pair<const char*, const char*> cases[] = {
        {"DIB 1 \"a.bin\"\nDIB 1 \"a.bin\"\n", "s.rc:2: DIB 1 is defined twice (first on line 1)"},
        {"WAVE x \"a.bin\"\nwave X \"a.bin\"\n", "s.rc:2: WAVE X is defined twice"},
        {"\n\nDIB 7 \"missing.bmp\"\n", "s.rc:3: DIB 7: cannot open"},
        {"STRING 1 \"no end\n", "s.rc:1: unterminated string"},
        {"STRING 1 \"bad \\q\"\n", "s.rc:1: unknown escape \\q"},
        {"STRING 1 \"\\x4\"\n", "s.rc:1: \\x needs two hex digits"},
        {"STRING 1\n\"text\"\n", "s.rc:1: STRING 1: expected a quoted text or '{' on the same line"},
        {"DIB\n109 \"a.bin\"\n", "s.rc:1: DIB: expected a number or a name after the type"},
        {"DIB 4294967296 \"a.bin\"\n", "s.rc:1: DIB: resource number '4294967296' is not 0 to 4294967295"},
        {"DIB -1 \"a.bin\"\n", "s.rc:1: DIB: expected a number or a name, found '-1'"},
        {"109 DIB \"a.bin\"\n", "s.rc:1: expected a resource type, found '109'"},
        {"DIB 1 2\n", "s.rc:1: DIB 1: expected a quoted file name or '{', found '2'"},
        {"LAYOUT 1 {\n u8 256\n}\n", "s.rc:2: value 256 does not fit the width (0 to 255)"},
        {"LAYOUT 1 {\n i16 40000\n}\n", "s.rc:2: value 40000 does not fit the width (-32768 to 32767)"},
        {"LAYOUT 1 {\n u8 1\n u8 zz\n}\n", "s.rc:3: expected a number, a quoted text, a width or '}', found 'zz'"},
        {"LAYOUT 1 {\n 1 2\n", "s.rc:1: LAYOUT 1: '{' without a closing '}'"},
        {"LAYOUT 1 { { } }\n", "s.rc:1: unexpected '{' inside a data block"},
        {"DIB 1 \"a.bin\" ;\n", "s.rc:1: unexpected character ';'"},
        {"DIB \"\" \"a.bin\"\n", "s.rc:1: DIB: a resource name is 1 to 255 printable characters"},
    };
    for (const auto& [script, expect] : cases) {
        try {
            CompileScriptText(script, "s.rc", dir.path().string());
            ADD_FAILURE() << "compiled: " << script;
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(expect), std::string::npos)
                << "script:\n" << script << "message: " << e.what() << "\nexpected: " << expect;
        }
    }
}
