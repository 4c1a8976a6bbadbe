// A program killed while its helper writes an output: the helper dies with it and takes the
// empty output the program reserved and its own temporary files along, since nobody else can.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>
#include <vector>

#include "QuillImageConvert.h"
#include "TestImages.h"

namespace fs = std::filesystem;

namespace {

// Noise compresses slowly, so the write is still going when its first report arrives.
std::string WriteNoisePam(const fs::path& path, uint32_t width, uint32_t height) {
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
    std::mt19937 noise(7);
    std::string row(size_t(width) * 3, '\0');
    for (uint32_t y = 0; y < height; ++y) {
        for (char& byte : row) byte = char(noise());
        out.write(row.data(), std::streamsize(row.size()));
    }
    return path.string();
}

class DieAtFirstReport : public IMonitorProgress {
public:
    bool OnProgress(const char*, int, int) override {
        ::raise(SIGKILL);
        return true;
    }
    bool IsCancelled() override { return false; }
};

// The program's part, in a child: reserve the output as the engine does, then write.
[[noreturn]] void RunProgram(const fs::path& dir, const std::string& source, const std::string& output, uint64_t budget) {
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    QuillSetMemoryBudget(budget, false);
    OnInitMagick(bin.c_str(), (dir / "module-image").c_str(), (dir / "Errorlog.txt").c_str());
    IImgConvert* converter = CrceateImgConvert();
    DieAtFirstReport monitor;
    converter->RegisterMonitor(kStageSave, &monitor);
    if (!converter->ReadImage(source.c_str()) || !converter->SetFormat("PNG")) ::_exit(1);
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) ::_exit(2);
    ::close(fd);
    converter->WriteImage(output.c_str());
    ::_exit(3);  // the write ended without a single report
}

std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) names.insert(entry.path().filename().string());
    return names;
}

// Runs the program on `source` until it dies at the first report of its write; expects every
// helper to have ended by the death signal. The files left in the output folder.
std::set<std::string> KillMidWrite(const fs::path& dir, const std::string& source, uint64_t budget) {
    const fs::path outputs = dir / "out";
    fs::create_directories(outputs);
    // The helpers are the program's children; once it is gone they become ours to wait for.
    EXPECT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t program = ::fork();
    if (program == 0) RunProgram(dir, source, (outputs / "out.png").string(), budget);
    int status = 0;
    EXPECT_EQ(::waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the program ended with status " << status;
    std::vector<int> helpers;
    for (pid_t pid; (pid = ::waitpid(-1, &status, 0)) > 0;) helpers.push_back(status);
    EXPECT_FALSE(helpers.empty());
    for (int helper : helpers) EXPECT_TRUE(WIFEXITED(helper) && WEXITSTATUS(helper) == 128 + SIGTERM) << helper;
    return FilesIn(outputs);
}

}  // namespace

TEST(ProgramDeath, AProgramKilledMidWriteLeavesNoReservedOutputOrTemporaryFile) {
    const fs::path dir = quill::test::FreshDir("program-death");
    const std::string source = WriteNoisePam(dir / "noise.pam", 2000, 2000);
    EXPECT_EQ(KillMidWrite(dir, source, 0), std::set<std::string>{});
    EXPECT_EQ(fs::file_size(source), 2000u * 2000u * 3u + 65u);
}

// A two-colour image as large as a 64 MiB budget admits: written as PNG, ImageMagick holds three
// copies of it, more than the 32 MiB it may keep in memory, so some are cached on disk.
TEST(ProgramDeath, AProgramKilledMidWriteLeavesNoDiskPixelCache) {
    const fs::path dir = quill::test::FreshDir("program-death-cache");
    const fs::path pbm = dir / "noise.pbm";
    {
        std::ofstream out(pbm, std::ios::binary);
        out << "P4\n1400 1400\n";
        std::mt19937 noise(11);
        for (int i = 0; i < 1400 / 8 * 1400; ++i) out.put(char(noise()));
    }
    EXPECT_EQ(KillMidWrite(dir, pbm.string(), 64ull << 20), std::set<std::string>{});
    std::set<std::string> caches;
    for (const std::string& name : FilesIn(dir / "module-image"))
        if (name.rfind("magick-", 0) == 0) caches.insert(name);
    EXPECT_EQ(caches, std::set<std::string>{});
}
