// What a helper removes when the program dies mid-write: its own scratch, never a file that has
// since become someone's output.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>

#include "ScratchFiles.h"
#include "TestImages.h"

namespace fs = std::filesystem;
using quill::ScratchFiles;

TEST(ScratchFiles, TheDeathSignalRemovesOnlyFilesStillAsRecorded) {
    const fs::path dir = quill::test::FreshDir("scratch");
    auto make = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    ScratchFiles::RemoveOnSignal(SIGTERM);  // what a helper does at its start
    ScratchFiles::Clear();                  // whatever earlier tests in this process wrote
    ScratchFiles::AddReservation(make("reserved.png", ""));
    ScratchFiles::AddTemporary(make(".reserved.png.Ab12Cd", "half an image"));
    // A finished output renamed over its reservation is a different file under the same name.
    const std::string finished = make("finished.png", "");
    ScratchFiles::AddReservation(finished);
    fs::rename(make(".finished.png.Ef34Gh", "a whole image"), finished);
    // Somebody else wrote into the reservation, or recreated a temporary name: theirs now.
    const std::string written = make("written.png", "");
    ScratchFiles::AddReservation(written);
    std::ofstream(written, std::ios::app) << "not ours";
    const std::string recreated = make(".recreated.png.Ij56Kl", "");
    ScratchFiles::AddTemporary(recreated);
    fs::remove(recreated);
    make(".recreated.png.Ij56Kl", "a user's file");
    // A reservation that was not empty when recorded is not taken on.
    ScratchFiles::AddReservation(make("full.png", "a user's file"));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ScratchFiles::Clear();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"finished.png", "written.png", ".recreated.png.Ij56Kl", "full.png"}));
    EXPECT_EQ(quill::test::ReadAll(finished), "a whole image");
}

TEST(ScratchFiles, AnEndedWriteLeavesNothingToRemove) {
    const fs::path dir = quill::test::FreshDir("scratch-ended");
    const std::string reserved = (dir / "out.png").string();
    std::ofstream(reserved).close();
    ScratchFiles::RemoveOnSignal(SIGTERM);
    ScratchFiles::Clear();
    ScratchFiles::AddReservation(reserved);
    ScratchFiles::Clear();
    ScratchFiles::RemoveAll();
    EXPECT_TRUE(fs::exists(reserved));
}
