/*
 * Exercises the atomic write, the whole-file read and the writer class against real files in a
 * fresh temporary folder. The first two tests write, then check the target, its temporary path and
 * the error text, once for success and once for forced failures. The last one plants leftovers
 * named after process ids and checks which of them the next save clears away.
 */
#include "platform/base/AtomicFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plat;
using testsupport::ReadBytes;
using testsupport::TempDir;

namespace {
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
} // namespace

TEST(AtomicFileTest, ReplacesTheFileKeepingItsModeAndLinks) {
    TempDir dir;
    const std::string real = dir / "real";
    const std::string link = dir / "link";
    ASSERT_TRUE(WriteFileAtomically(real, Bytes("old")));
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink("real", link);

    // Writing through the link has to change the file it points to. A plain rename onto the link's
    // own path would turn the link into a regular file and leave "old" in the target.
    ASSERT_TRUE(WriteFileAtomically(link, Bytes("new contents")));
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(ReadBytes(real), Bytes("new contents"));
    struct stat st{};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(std::filesystem::exists(AtomicTempPath(link))) << "no temporary file left";

    std::vector<uint8_t> read;
    EXPECT_EQ(ReadWholeFile(link, read), ReadResult::Ok);
    EXPECT_EQ(read, Bytes("new contents"));
}

TEST(AtomicFileTest, FailuresLeaveTheOldFileAndSayWhy) {
    TempDir dir;
    const std::string file = dir / "f";
    ASSERT_TRUE(WriteFileAtomically(file, Bytes("old")));
    // A folder sitting on the temporary path keeps that file from being created, so the save fails
    // before the old contents are touched.
    std::filesystem::create_directory(AtomicTempPath(file));
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(file, Bytes("new"), &error));
    EXPECT_EQ(ReadBytes(file), Bytes("old"));
    EXPECT_NE(error.find(AtomicTempPath(file)), std::string::npos) << error;

    // A folder where the file should be: the temporary file cannot replace it.
    const std::string folder = dir / "folder";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(WriteFileAtomically(folder, Bytes("x"), &error));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Here the temporary file could be made and the replacement failed, so the failed save has to
    // remove it again.
    EXPECT_FALSE(std::filesystem::exists(AtomicTempPath(folder)));

    std::vector<uint8_t> read;
    EXPECT_EQ(ReadWholeFile(dir / "missing", read, &error), ReadResult::NotFound);
    // A missing parent folder counts as not found too, while a path that exists but cannot be read
    // as a file is a failure.
    EXPECT_EQ(ReadWholeFile(dir / "missing/below", read, &error), ReadResult::NotFound);
    EXPECT_EQ(ReadWholeFile(folder, read, &error), ReadResult::Failed);
    EXPECT_NE(error.find(folder), std::string::npos) << error;
}

namespace {
// The id of a process that has run and ended.
pid_t EndedProcess() {
    // The child leaves through _exit so it runs none of the parent's exit handlers and flushes
    // none of its buffers. The wait reaps it; an unreaped child would still hold its process id.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}
} // namespace

TEST(AtomicFileTest, ASaveRemovesWhatKilledSavesOfTheSameFileLeft) {
    TempDir dir;
    const pid_t ended = EndedProcess();
    const std::string own = std::to_string(ended);
    auto make = [&](const std::string& name) { std::ofstream(dir / name) << "left"; };
    for (const char* file : {"x.lod", "registry", "flight.rec"}) {
        const std::string stale = "." + std::string(file) + "." + own + ".tmp";
        const std::string running = "." + std::string(file) + ".1.tmp";  // pid 1 runs
        const std::string other = ".other." + own + ".tmp";
        const std::string notOurs = "." + std::string(file) + ".12ab.tmp";
        for (const std::string& n : {stale, running, other, notOurs}) make(n);
        // A second ended process gives this folder its own name beside the stale file. It matches
        // the pattern of a leftover, yet it must survive because it is a folder.
        const std::string folder = "." + std::string(file) + "." + std::to_string(EndedProcess()) + ".tmp";
        std::filesystem::create_directory(dir / folder);

        if (std::string(file) == "flight.rec") {
            // Open followed by Abandon puts no new file in place, so the stale file has to go
            // without a completed save.
            AtomicFileWriter w;  // the recording's writer
            ASSERT_TRUE(w.Open(dir / file));
            w.Abandon();
        } else {
            ASSERT_TRUE(WriteFileAtomically(dir / file, Bytes("new")));
        }
        EXPECT_FALSE(std::filesystem::exists(dir / stale)) << file;
        for (const std::string& kept : {running, other, notOurs, folder})
            EXPECT_TRUE(std::filesystem::exists(dir / kept)) << file << ": " << kept;
        for (const std::string& n : {running, other, notOurs}) std::filesystem::remove(dir / n);
        std::filesystem::remove(dir / folder);
    }
}
