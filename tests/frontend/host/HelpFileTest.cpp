// The help document's viewer: the command it runs, what it hands over and
// what it says when nothing can show the document.
#include "frontend/host/HelpFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vesk {
namespace {

// A shell script as a stand-in viewer.
std::string Script(const testsupport::TempDir& dir, const std::string& name, const std::string& body) {
    // The stream is a temporary, closed at the end of its statement. The script must not be open
    // for writing when it is run, or the system may refuse to start it.
    const std::string path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // Without the execute bit the script could not be started as a program.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST(HelpFile, TheViewerGetsTheDocumentOrTheReasonIsSaid) {
    testsupport::TempDir dir;
    const std::string document = dir / "help.html";
    std::ofstream(document) << "<html></html>\n";
    // Writes its first argument without a newline, so given.txt can be compared directly with the
    // document's path.
    const std::string recorder = Script(dir, "records.sh", "printf '%s' \"$1\" > '" + (dir / "given.txt") + "'");
    struct Case {
        const char* what;
        std::string document, viewer;
        bool opened;
        std::string why;  // a part of the reason
    };
    const Case cases[] = {
        {"a viewer that takes it", document, recorder, true, ""},
        {"a launcher that fails", document, Script(dir, "fails.sh", "exit 3"), false, "failed with status 3"},
        {"no such viewer", document, dir / "no-such-viewer", false, "no program could show it"},
        {"no such viewer on the path", document, "zev-no-such-viewer", false, "no program could show it"},
        {"no document", dir / "missing.html", recorder, false, "missing.html is missing"},
        {"a viewer that stays open", document, Script(dir, "stays.sh", "sleep 5"), true, ""},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(OpenHelpDocument(c.document, c.viewer, &why), c.opened) << c.what << ": " << why;
        // Bounds each call, so a viewer that stays open cannot hang the test unnoticed.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10)) << c.what;
        if (!c.opened) {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        }
    }
    // The missing-document case names the recorder too. Had it been run there, this file would
    // hold the path of missing.html.
    EXPECT_EQ(testsupport::ReadText(dir / "given.txt"), document);
}

TEST(HelpFile, TheViewerIsXdgOpenUnlessTheEnvironmentNamesAnother) {
    const char* saved = std::getenv("ZEVVESK_HELP_VIEWER");
    // Copies the text because later setenv calls may invalidate the pointer from getenv;
    // afterwards saved tells only whether the variable was set.
    const std::string keep = saved ? saved : "";
    unsetenv("ZEVVESK_HELP_VIEWER");
    EXPECT_EQ(HelpViewerCommand(), "xdg-open");
    // An empty value counts the same as an unset one.
    setenv("ZEVVESK_HELP_VIEWER", "", 1);
    EXPECT_EQ(HelpViewerCommand(), "xdg-open");
    setenv("ZEVVESK_HELP_VIEWER", "/usr/bin/firefox", 1);
    EXPECT_EQ(HelpViewerCommand(), "/usr/bin/firefox");
    if (saved) setenv("ZEVVESK_HELP_VIEWER", keep.c_str(), 1);
    else unsetenv("ZEVVESK_HELP_VIEWER");
}

} // namespace
} // namespace vesk
