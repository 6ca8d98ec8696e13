/*
 * Checks the resource script compiler by feeding it small scripts and looking at what comes out.
 * Good scripts become an archive whose entries are looked up by type and number or name and
 * compared byte for byte, or, for a dialog, parsed back into a template and compared field by
 * field. Bad scripts must throw ScriptError with a message that opens with the script's name and
 * line. Scripts that read files get a temporary directory holding them; the others are compiled
 * from text alone.
 */
#include "support/TempDir.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Messages.h"
#include "tools/rescomp/ResourceScript.h"

#include <gtest/gtest.h>

using rescomp::CompileScriptFile;
using rescomp::CompileScriptText;
using rescomp::ScriptError;
using testsupport::TempDir;

namespace {

// A missing entry and an entry without data both give an empty vector here, so where presence
// itself matters the tests check the result of Find instead.
std::vector<uint8_t> AsVector(std::optional<std::span<const uint8_t>> s) {
    return s ? std::vector<uint8_t>(s->begin(), s->end()) : std::vector<uint8_t>{};
}

// The view's length decides how much is copied, so zero bytes inside the text survive; a plain
// literal stops at its first zero and leaves out its terminator.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

} // namespace

TEST(ResourceScriptTest, CompilesEveryKindOfEntry) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "art");
    testsupport::WriteText(dir / "art/main.bmp", "BMdata");
    testsupport::WriteText(dir / "click.wav", "RIFFpcm");
    // Backslashes are doubled so that the script, not the C++ compiler, sees the escapes.
    // Hexadecimal 0x7531 is 30001, the number looked up below.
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
    // Types and names match whatever their case: the script writes ZevButton, and the third
    // entry's type in small letters.
    EXPECT_EQ(AsVector(a.Find("WAVE", "ZEVBUTTON")), Bytes("RIFFpcm"));
    EXPECT_EQ(AsVector(a.Find("DIB", "main quit a")), Bytes("BMdata"));
    EXPECT_EQ(AsVector(a.Find("STRING", 30000)), Bytes("Empty"));
    // The length is given because the text ends in a zero byte that must be compared too: tab (3),
    // the tab character (1), here (4), a space, A and the zero make 11.
    EXPECT_EQ(AsVector(a.Find("STRING", 30001)), Bytes(std::string_view("tab\there A\0", 11)));
    EXPECT_TRUE(a.Find("STRING", 57344));
    // Numbers are stored low byte first and packed without padding: 640 is 0x0280, so 80 02. A
    // width holds until the next one, so 480 is a u16 as well. The quoted text adds its three
    // letters and no terminator, 17 bytes in all.
    EXPECT_EQ(AsVector(a.Find("LAYOUT", 188)),
              (std::vector<uint8_t>{0x80, 0x02, 0xE0, 0x01, 0x80, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 'e', 'n', 'd'}));
    EXPECT_TRUE(a.Find("EMPTY", 1));
    EXPECT_EQ(a.entries().size(), 8u);
    // An assertion, since the lines below index the list. The script names main.bmp twice and
    // click.wav once.
    ASSERT_EQ(deps.size(), 3u) << "each file the script read";
    EXPECT_EQ(deps[0], dir / "art/main.bmp");
    EXPECT_EQ(deps[1], dir / "click.wav");
}

TEST(ResourceScriptTest, ErrorsNameTheLine) {
    TempDir dir;
    testsupport::WriteText(dir / "a.bin", "x");
    // Each pair is a script and a piece of the message it must cause. Lines count from 1, and a
    // block that is never closed is reported at the line that opens it, not where the text runs
    // out.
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
            // The directory is passed so that a.bin is found; otherwise the duplicate cases would
            // fail on opening the file instead.
            CompileScriptText(script, "s.rc", dir.path().string());
            ADD_FAILURE() << "compiled: " << script;
        } catch (const ScriptError& e) {
            // A search rather than an equality, because some expectations leave out the message's
            // tail, such as what follows "cannot open".
            EXPECT_NE(std::string(e.what()).find(expect), std::string::npos)
                << "script:\n" << script << "message: " << e.what() << "\nexpected: " << expect;
        }
    }
}

TEST(ResourceScriptTest, DialogBlocksCompileToDialogTemplates) {
    const plat::ResourceArchive a = CompileScriptText(
        "DIALOG 190 {\n"
        "  STYLE WS_CHILD | DS_CONTROL | WS_CAPTION\n"
        "  RECT 0 0 300 140\n"
        "  FONT 8 \"MS Sans Serif\"\n"
        "  CAPTION \"Combat\"\n"
        "  CONTROL 1028 BUTTON \"&Wind\" 16 20 90 10 BS_AUTOCHECKBOX WS_TABSTOP WS_GROUP\n"
        "  CONTROL 0xFFFF static \"Label\" 16, 36, 60, 9 NOT WS_VISIBLE 0x100\n"
        "  CONTROL 1136 EDIT \"\" 44 8 168 12 WS_EX_CLIENTEDGE\n"
        "}\n",
        "s.rc", ".");
    auto bytes = a.Find("DIALOG", 190);
    // Must stop the test here, as the next step dereferences the optional.
    ASSERT_TRUE(bytes);
    const plat::DialogTemplate t = plat::DialogTemplate::Parse(*bytes);
    EXPECT_EQ(t.style, plat::WS_CHILD | plat::DS_CONTROL | plat::WS_CAPTION);
    // The last two numbers are a width and height, not the far corner.
    EXPECT_EQ(t.rect, plat::Rect::FromSize(0, 0, 300, 140));
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.fontFace, "MS Sans Serif");
    EXPECT_EQ(t.title, "Combat");
    ASSERT_EQ(t.items.size(), 3u);
    using namespace plat;
    EXPECT_EQ(t.items[0].id, 1028);
    EXPECT_EQ(t.items[0].className, "BUTTON");
    EXPECT_EQ(t.items[0].text, "&Wind");
    EXPECT_EQ(t.items[0].rect, Rect::FromSize(16, 20, 90, 10));
    // A control starts with WS_CHILD and WS_VISIBLE although the script names neither; listed
    // styles are added to these.
    EXPECT_EQ(t.items[0].style, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP);
    // The id must read back as 65535, not as -1.
    EXPECT_EQ(t.items[1].id, 0xFFFF);
    EXPECT_EQ(t.items[1].className, "STATIC");
    // NOT takes the default WS_VISIBLE away again, and a bare number is accepted as style bits.
    EXPECT_EQ(t.items[1].style, WS_CHILD | 0x100u);
    // The WS_EX_ name goes to the extended style only, leaving the defaults here unchanged.
    EXPECT_EQ(t.items[2].style, WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(t.items[2].exStyle, WS_EX_CLIENTEDGE);
}

TEST(ResourceScriptTest, DialogBlockErrorsNameTheLine) {
    // CONTROL's seven values are id, class, text and the four rectangle numbers; styles come after
    // them and are optional.
    const std::pair<const char*, const char*> cases[] = {
        {"DIALOG 1 {\n STYLE WS_BOGUS\n}\n", "s.rc:2: unknown style 'WS_BOGUS'"},
        {"DIALOG 1 {\n RECT 0 0 10\n}\n", "s.rc:2: RECT: expected 4 values"},
        {"DIALOG 1 {\n RECT 0 0 -5 10\n}\n", "s.rc:2: expected a number from 0 to 32767, found '-5'"},
        {"DIALOG 1 {\n CONTROL 5 BUTTON \"a\" 0 0 1\n}\n", "s.rc:2: CONTROL: expected 7 values"},
        {"DIALOG 1 {\n CONTROL 5 BUTTON nothing 0 0 1 1\n}\n", "s.rc:2: CONTROL: expected a quoted text"},
        {"DIALOG 1 {\n CONTROL 5 BUTTON \"a\" 0 0 1 1\n CONTROL 5 BUTTON \"b\" 0 0 1 1\n}\n",
         "s.rc:3: CONTROL: id 5 used twice"},
        {"DIALOG 1 {\n WIDGET 5\n}\n", "s.rc:2: DIALOG 1: unknown statement 'WIDGET'"},
        {"DIALOG 1 {\n CAPTION \"x\"\n", "s.rc:1: DIALOG 1: '{' without a closing '}'"},
        {"DIALOG 1 {\n STYLE NOT\n}\n", "s.rc:2: NOT without a style after it"},
    };
    for (const auto& [script, message] : cases) {
        try {
            CompileScriptText(script, "s.rc", ".");
            ADD_FAILURE() << "compiled: " << script;
        } catch (const ScriptError& e) {
            // Compares the start of the message, so the script name and line must come first;
            // anything after the expected text is ignored.
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(message).size()), message) << script;
        }
    }
}
