// Hostile files through the module's C interface: each may fail, none may take the caller down,
// read another local file into an output, replace a file or leave anything behind.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <png.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "MemoryBudget.h"
#include "QuillImageConvert.h"
#include "TestImages.h"

namespace fs = std::filesystem;
using namespace quill::test;

namespace {

struct Converter {
    IImgConvert* c = CrceateImgConvert();
    ~Converter() { ReleaseImgConvert(c); }
    IImgConvert* operator->() { return c; }
};

std::set<pid_t> ChildrenOf(const std::string& pid) {
    std::set<pid_t> pids;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + pid + "/task", ec)) {
        std::ifstream in(task.path() / "children");
        for (pid_t child; in >> child;) pids.insert(child);
    }
    return pids;
}

bool IsZygote(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return line.find(std::string("--zygote", 9)) != std::string::npos;
}

// The zygotes of this test program (its children) and the helper processes, which they fork.
std::set<pid_t> Zygotes() {
    std::set<pid_t> zygotes;
    for (pid_t pid : ChildrenOf("self"))
        if (IsZygote(pid)) zygotes.insert(pid);
    return zygotes;
}

std::set<pid_t> Helpers() {
    std::set<pid_t> helpers;
    for (pid_t pid : ChildrenOf("self")) {
        if (!IsZygote(pid)) helpers.insert(pid);
        for (pid_t child : ChildrenOf(std::to_string(pid))) helpers.insert(child);
    }
    return helpers;
}

// Calls `action` once, at the first progress report of its stage.
class FirstReport : public IMonitorProgress {
public:
    explicit FirstReport(std::function<void()> action)
        : action_(std::move(action)) { }
    bool OnProgress(const char*, int, int) override {
        if (!done_.exchange(true)) action_();
        return true;
    }
    bool IsCancelled() override { return cancelled; }
    std::atomic<bool> cancelled{false};

private:
    std::function<void()> action_;
    std::atomic<bool> done_{false};
};

class Isolation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = FreshDir("isolation");
        fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
        OnInitMagick(bin.c_str(), (dir_ / "module-image").c_str(), (dir_ / "Errorlog.txt").c_str());
        good_ = WritePam(dir_ / "good.pam", 64, 48, false, false);
    }

    static std::string Make(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }

    // Read and write with one converter; the error text when it fails.
    static bool Convert(Converter& c, const std::string& in, const std::string& format, const std::string& out,
                        std::string& error) {
        bool ok = c->ReadImage(in.c_str()) && c->SetFormat(format.c_str()) && c->WriteImage(out.c_str());
        error = c->GetLastErrorText();
        return ok;
    }

    // The same converter still converts a good file afterwards.
    static void ExpectGoodFileConverts(Converter& c, const std::string& name) {
        std::string error;
        EXPECT_TRUE(Convert(c, good_, "PNG", (dir_ / name).string(), error)) << error;
    }

    static inline fs::path dir_;
    static inline std::string good_;
};

// A PNG that really holds `side` x `side` pixels of one colour, 1-bit grey or 8-bit RGB: like a
// decompression bomb, a few kilobytes for millions of pixels.
std::string WriteFlatPng(const fs::path& path, uint32_t side, bool rgb) {
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, side, side, rgb ? 8 : 1, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::vector<png_byte> row(rgb ? side * 3 : (side + 7) / 8, 0x5a);
    for (uint32_t y = 0; y < side; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return path.string();
}

std::string ConvolveBomb() {
    std::string kernel;
    for (int i = 0; i < 64 * 64; ++i) kernel += "1 ";
    return "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><filter id='f'><feConvolveMatrix order='64' "
           "kernelMatrix='" +
        kernel + "'/></filter><rect width='10' height='10' filter='url(#f)'/></svg>";
}

}  // namespace

// A file on which the image library aborts costs that file only, never the caller.
TEST_F(Isolation, ALibraryAbortFailsTheFileAndTheNextOneConverts) {
    const std::string svg = Make("convolve.svg", ConvolveBomb());
    Converter c;
    std::string error;
    if (!Convert(c, svg, "PNG", (dir_ / "convolve.png").string(), error)) {
        EXPECT_NE(error.find("convolve.svg"), std::string::npos) << error;
    }
    ExpectGoodFileConverts(c, "after-convolve.png");
}

// A helper killed mid-file is a failed file that names the file and the signal.
TEST_F(Isolation, AKilledHelperIsAFailedFileNamingTheSignal) {
    const std::string big = WritePam(dir_ / "big.pam", 1200, 900, false, false);
    Converter c;
    FirstReport killer([] {
        for (pid_t pid : Helpers()) ::kill(pid, SIGKILL);
    });
    c->RegisterMonitor(kStageResize, &killer);
    ASSERT_TRUE(c->ReadImage(big.c_str())) << c->GetLastErrorText();
    EXPECT_FALSE(c->Resize(300, 225));
    const std::string error = c->GetLastErrorText();
    EXPECT_NE(error.find("stopped while resizing 'big.pam' (signal 9)"), std::string::npos) << error;
    ExpectGoodFileConverts(c, "after-kill.png");
}

// Helpers are forked by one single-threaded zygote. A zygote killed mid-file costs that file only,
// and the next file gets its helper from a new zygote.
TEST_F(Isolation, HelpersComeFromAZygoteThatIsReplacedWhenKilled) {
    Converter c;
    ExpectGoodFileConverts(c, "from-zygote.png");
    const std::set<pid_t> zygotes = Zygotes();
    ASSERT_EQ(zygotes.size(), 1u);
    const pid_t zygote = *zygotes.begin();
    EXPECT_FALSE(ChildrenOf(std::to_string(zygote)).empty());
    for (pid_t pid : ChildrenOf("self")) EXPECT_TRUE(IsZygote(pid)) << pid << " was started without the zygote";
    EXPECT_EQ(std::distance(fs::directory_iterator("/proc/" + std::to_string(zygote) + "/task"), fs::directory_iterator()), 1);

    const std::string big = WritePam(dir_ / "zygote.pam", 1200, 900, false, false);
    FirstReport killer([zygote] { ::kill(zygote, SIGKILL); });
    c->RegisterMonitor(kStageResize, &killer);
    ASSERT_TRUE(c->ReadImage(big.c_str())) << c->GetLastErrorText();
    EXPECT_FALSE(c->Resize(300, 225));
    const std::string error = c->GetLastErrorText();
    EXPECT_NE(error.find("stopped while resizing 'zygote.pam'"), std::string::npos) << error;
    c->RegisterMonitor(kStageResize, nullptr);
    ExpectGoodFileConverts(c, "after-zygote.png");
    const std::set<pid_t> now = Zygotes();
    EXPECT_EQ(now.size(), 1u);
    EXPECT_EQ(now.count(zygote), 0u);
}

// A helper that stops (here by SIGSTOP: no progress, no processor time) is stopped after the
// stall limit, with the file and the reason named; a stopped zygote never keeps a batch from
// ending, and is replaced when a helper is next wanted.
TEST_F(Isolation, StoppedHelpersAndZygotesNeverHoldTheRun) {
    const std::string big = WritePam(dir_ / "frozen.pam", 1200, 900, false, false);
    {
        Converter c;
        FirstReport freezer([] {
            for (pid_t pid : Helpers()) ::kill(pid, SIGSTOP);
        });
        c->RegisterMonitor(kStageResize, &freezer);
        ASSERT_TRUE(c->ReadImage(big.c_str())) << c->GetLastErrorText();
        EXPECT_FALSE(c->Resize(300, 225));
        const std::string error = c->GetLastErrorText();
        EXPECT_NE(error.find("'frozen.pam' showed no progress for 30 s while resizing"), std::string::npos) << error;
    }
    if (Zygotes().empty()) return;  // helpers started one by one
    {
        Converter c;
        ExpectGoodFileConverts(c, "before-frozen-zygote.png");
    }
    for (pid_t zygote : Zygotes()) ::kill(zygote, SIGSTOP);
    OnOverMagick();  // returns: the idle helpers' ends are waited for within bounds
    Converter c;
    ExpectGoodFileConverts(c, "after-frozen-zygote.png");
    for (pid_t zygote : Zygotes()) ::kill(zygote, SIGCONT);  // the old one, if still there, goes
}

// Other folders get a new zygote; the old one ends once the helpers it made have ended.
TEST_F(Isolation, OtherFoldersGetANewZygoteAndTheOldOneEnds) {
    {
        Converter c;
        ExpectGoodFileConverts(c, "these-folders.png");
    }
    const std::set<pid_t> before = Zygotes();
    ASSERT_EQ(before.size(), 1u);
    const int old = int(::syscall(SYS_pidfd_open, *before.begin(), 0));
    ASSERT_GE(old, 0);
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const auto configure = [&](const char* log) {
        OnInitMagick(bin.c_str(), (dir_ / "module-image").c_str(), (dir_ / log).c_str());
    };
    configure("Errorlog-other.txt");
    {
        Converter c;
        ExpectGoodFileConverts(c, "other-folders.png");
    }
    pollfd end{old, POLLIN, 0};
    EXPECT_EQ(::poll(&end, 1, 60000), 1) << "the old zygote still runs";
    ::close(old);
    const std::set<pid_t> now = Zygotes();
    EXPECT_EQ(now.size(), 1u);
    EXPECT_EQ(now.count(*before.begin()), 0u);
    configure("Errorlog.txt");
}

// Cancels once a decoder has made its last check and started work that never checks: the report
// of a step between the first and the last comes after the check the decoder made for it. Once
// only: the next file must not be cancelled by its own reports.
class CancelAfterAStep : public IMonitorProgress {
public:
    bool OnProgress(const char*, int done, int total) override {
        if (done > 0 && done < total && !fired_.exchange(true)) cancelled = true;
        return true;
    }
    bool IsCancelled() override { return cancelled; }
    std::atomic<bool> cancelled{false};

private:
    std::atomic<bool> fired_{false};
};

// A renderer that never looks at the cancel flag is stopped anyway, and replaced. The picture is
// slow (seconds of plain fills) without asking for filter work that would be refused up front.
TEST_F(Isolation, CancelStopsARendererThatIgnoresIt) {
    std::string rects;
    for (int i = 0; i < 2000; ++i) rects += "<rect width='4000' height='4000' fill='teal' fill-opacity='0.5'/>";
    const std::string svg =
        Make("slow.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4000' height='4000'>" + rects + "</svg>");
    Converter c;
    CancelAfterAStep cancel;
    c->RegisterMonitor(kStageLoad, &cancel);
    std::string error;
    EXPECT_FALSE(Convert(c, svg, "PNG", (dir_ / "slow.png").string(), error));
    EXPECT_NE(error.find("cancelled while reading 'slow.svg'"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir_ / "slow.png"));
    cancel.cancelled = false;
    ExpectGoodFileConverts(c, "after-cancel.png");
}

// Sizes are checked against the memory budget from the header, before anything is decoded, and
// the helper is held to the budget by the system too.
TEST_F(Isolation, TheMemoryBudgetRefusesFromTheHeaderAndLimitsTheHelper) {
    QuillSetMemoryBudget(64ull << 20, true);
    const std::string large = WritePam(dir_ / "large.pam", 3000, 2000, false, false);
    {
        Converter c;
        std::string error;
        EXPECT_FALSE(Convert(c, large, "PNG", (dir_ / "large.png").string(), error));
        EXPECT_NE(error.find("3000 \u00d7 2000 pixels, which needs 183 MiB of memory; the memory budget is 64 MiB"),
                  std::string::npos)
            << error;
        // The helper that refused the file is limited; a spare one may still be starting.
        bool limited = false;
        for (pid_t pid : Helpers()) {
            std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
            for (std::string line; std::getline(limits, line);)
                if (line.rfind("Max address space", 0) == 0) limited = limited || line.find("unlimited") == std::string::npos;
        }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        EXPECT_TRUE(limited) << "the helper runs without an address-space limit";
#else
        (void)limited;
#endif
    }
    QuillSetMemoryBudget(0, false);
    Converter c;
    ExpectGoodFileConverts(c, "after-budget.png");
}

// An image as large as the budget admits converts, whichever way it goes: ImageMagick keeps in
// memory what fits and caches the rest on disk, within the budget. One pixel more a side, and the
// file is refused from its header.
TEST_F(Isolation, TheLargestImageABudgetAdmitsConverts) {
    constexpr uint64_t kBudget = 64ull << 20;
    QuillSetMemoryBudget(kBudget, false);
    const auto side = uint32_t(std::sqrt(double(kBudget / quill::MemoryBudget::kBytesPerPixel)));
    for (bool rgb : {false, true}) {
        const std::string kind = rgb ? "rgb" : "grey";
        const std::string largest = WriteFlatPng(dir_ / ("largest-" + kind + ".png"), side, rgb);
        for (const char* format : {"PNG", "TIFF", "BMP", "WEBP", "JPG"}) {
            SCOPED_TRACE(kind + " to " + format);
            Converter c;
            std::string error;
            const fs::path out = dir_ / ("largest-" + kind + "." + format);
            EXPECT_TRUE(Convert(c, largest, format, out.string(), error)) << error;
            EXPECT_TRUE(fs::exists(out) && fs::file_size(out) > 0);
        }
        Converter c;
        std::string error;
        const std::string over = WriteFlatPng(dir_ / ("over-" + kind + ".png"), side + 1, rgb);
        EXPECT_FALSE(Convert(c, over, "PNG", (dir_ / ("over-" + kind + ".out.png")).string(), error));
        EXPECT_NE(error.find("the memory budget is 64 MiB"), std::string::npos) << error;
    }
    QuillSetMemoryBudget(0, false);
}

// The helpers share one budget: two files that each fit it, but not both at once, both convert;
// the younger one waits paused, or gives its memory back and starts again, meanwhile.
TEST_F(Isolation, FilesBeyondTheSharedBudgetWaitForEachOtherAndConvert) {
    QuillSetMemoryBudget(384ull << 20, false);  // 896 MiB resident for all helpers together
    std::vector<std::string> sources;
    for (const char* name : {"shared-a.png", "shared-b.png"}) sources.push_back(WriteFlatPng(dir_ / name, 3400, true));
    std::ifstream before(dir_ / "Errorlog.txt");
    const std::string logBefore((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    std::atomic<int> converted{0};
    std::vector<std::thread> workers;
    for (size_t i = 0; i < sources.size(); ++i)
        workers.emplace_back([&, i] {
            Converter c;  // lossy JPEG XL: libjxl holds about 48 bytes a pixel, some 550 MB here
            const std::string out = (dir_ / ("shared-" + std::to_string(i) + ".jxl")).string();
            const bool ok = c->ReadImage(sources[i].c_str()) && c->SetFormat("JXL") && c->SetQuality(80, "JXL", 0) &&
                c->WriteImage(out.c_str());
            EXPECT_TRUE(ok) << c->GetLastErrorText();
            converted += ok;
        });
    for (std::thread& worker : workers) worker.join();
    QuillSetMemoryBudget(0, false);
    EXPECT_EQ(converted, 2);
    std::ifstream after(dir_ / "Errorlog.txt");
    const std::string log((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
    const std::string added = log.substr(std::min(logBefore.size(), log.size()));
    EXPECT_TRUE(added.find("waits for memory that files started before it hold") != std::string::npos ||
                added.find("gave its memory to a file started before it") != std::string::npos)
        << added;
}

// Files that fail at once, with the reason, instead of blocking, filling memory or rendering a
// picture of something else.
TEST_F(Isolation, HostileFilesFailWithTheirReason) {
    const std::string fifo = (dir_ / "pipe.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string ihdr = std::string("\x00\x00\xb5\x04\x00\x00\xb5\x04\x08\x06\x00\x00\x00", 13);  // 46340 x 46340
    std::string png = std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16) + ihdr + std::string(4, '\0') +
        std::string("\x00\x00\x02\x00IDAT", 8) + std::string(512, '\x01') + std::string(4, '\0') +
        std::string("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
    const struct {
        std::string name, bytes, reason;
    } cases[] = {
        {"pipe.png", "", "is not a regular file"},
        {"small-claims.png", png, "46340 \u00d7 46340"},
        {"negative.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='-5' height='10'/>", "invalid size"},
        {"postscript.pfa", "%!PS\n/Helvetica findfont 20 scalefont setfont 10 10 moveto (hello) show showpage\n", "pfa"},
        {"postscript.pfb", "%!PS-AdobeFont-1.0: Fake\n/FontName /Fake def\ncurrentfile eexec\n", "pfb"},
        // A directory of 65,535 entries, all the same 1 x 1 picture.
        {"many.ico", std::string("\0\0\1\0\xff\xff", 6) + std::string(16 * 65535, '\x01'),
         "the icon lists 65535 pictures, more than the 256 an icon may hold"},
    };
    for (const auto& c : cases) {
        const std::string path = c.bytes.empty() ? (dir_ / c.name).string() : Make(c.name, c.bytes);
        Converter converter;
        std::string error;
        EXPECT_FALSE(Convert(converter, path, "PNG", (dir_ / (c.name + ".out.png")).string(), error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    Converter converter;
    CImgInfo info{};
    converter->ProbeImage(&info, fifo.c_str(), 0, 0);
    EXPECT_TRUE(info.failed);
}

// SVG text under the name of another of our formats is that format's error, never rendered by
// a renderer that reads the local files it names.
TEST_F(Isolation, ContentNeverPicksACoderThatReadsLocalFiles) {
    std::string error;
    {
        Converter c;
        ASSERT_TRUE(Convert(c, good_, "PNG", (dir_ / "secret.png").string(), error)) << error;
    }
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                            "width='64' height='48'><image width='64' height='48' xlink:href='" +
        (dir_ / "secret.png").string() + "'/></svg>";
    for (const char* name : {"leak.bpg", "leak.hif", "leak.emf", "leak.flif", "leak.pcx", "leak.tga", "leak.mvg", "leak.msvg",
                             "leak.svgz", "leak.txt"}) {
        const std::string path = Make(name, svg);
        const fs::path out = dir_ / (std::string(name) + ".png");
        Converter c;
        EXPECT_FALSE(Convert(c, path, "PNG", out.string(), error)) << name << " was converted";
        EXPECT_FALSE(fs::exists(out)) << name;
    }
}

// Names at the length limit convert (temporary names fit too); a file an output would create
// beside itself is never replaced.
TEST_F(Isolation, NamesAtTheLimitConvertAndCompanionFilesAreKept) {
    std::string error;
    {
        Converter c;
        const std::string longName = std::string(251, 'n') + ".png";
        EXPECT_TRUE(Convert(c, good_, "PNG", (dir_ / longName).string(), error)) << error;
        EXPECT_GT(fs::file_size(dir_ / longName), 0u);
    }
    Make("photo.cache", "the user's own file");
    Converter c;
    EXPECT_FALSE(Convert(c, good_, "MPC", (dir_ / "photo.mpc").string(), error));
    EXPECT_NE(error.find("'photo.cache' already exists"), std::string::npos) << error;
    EXPECT_EQ(ReadAll(dir_ / "photo.cache"), "the user's own file");
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().filename().string().rfind(".photo", 0), 0u) << entry.path() << " left behind";
}
