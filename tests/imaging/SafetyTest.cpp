// Hostile and awkward input, progress, cancellation, threads and temporary files, through the
// module's C interface.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "QuillImageConvert.h"
#include "TestImages.h"

namespace fs = std::filesystem;
using namespace quill::test;
using Clock = std::chrono::steady_clock;

namespace {

struct Converter {
    // Each Converter owns one instance from the C interface and releases it on destruction.
    IImgConvert* c = CrceateImgConvert();
    ~Converter() { ReleaseImgConvert(c); }
    IImgConvert* operator->() { return c; }
};

// Records tags and can cancel at the first report it receives.
class RecordingMonitor : public IMonitorProgress {
public:
    // The stage is returned from GetStage. When `cancelOnFirst` is set, the first report records
    // its time and flips the cancel flag.
    explicit RecordingMonitor(int stage, bool cancelOnFirst = false)
        : stage_(stage)
        , cancelOnFirst_(cancelOnFirst) { }
    // Reports always return true. Cancellation is signalled only through IsCancelled.
    bool OnProgress(const char* tag, int done, int total) override {
        // The lock lets reports arrive from more than one thread without corrupting the recorded
        // fields.
        std::lock_guard lock(mutex_);
        tags.emplace_back(tag);
        lastDone = done, lastTotal = total;
        if (cancelOnFirst_ && !cancelled_) {
            cancelledAt = Clock::now();
            cancelled_ = true;
        }
        return true;
    }
    int GetStage() override { return stage_; }
    bool IsCancelled() override { return cancelled_; }

    std::mutex mutex_;
    std::vector<std::string> tags;
    int lastDone = 0, lastTotal = 0;
    Clock::time_point cancelledAt;

private:
    int stage_;
    bool cancelOnFirst_;
    // Atomic, so IsCancelled can read it without taking the mutex.
    std::atomic<bool> cancelled_{false};
};

// This is the bitwise CRC-32 that PNG chunks carry. `0 - (crc & 1)` is all ones when the low bit
// is set and zero otherwise, so the polynomial is XORed in only for a set bit.
uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (char ch : bytes) {
        crc ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A chunk is length, type, data, then a CRC over the type and data. A wrong CRC would make libpng
// reject the header before its size is checked.
std::string PngChunk(const std::string& type, const std::string& data) {
    return Be32(uint32_t(data.size())) + type + data + Be32(Crc32(type + data));
}

// On Linux `ru_maxrss` is the peak resident size in kilobytes. Since it is a peak, a difference
// between two calls measures only growth of the maximum.
long MaxRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

class Safety : public ::testing::Test {
protected:
    // Runs once for the whole suite, so every test shares the folder, the image and the
    // initialised module.
    static void SetUpTestSuite() {
        dir_ = FreshDir("safety");
        otherTemp_ = dir_ / "system-temp";
        fs::create_directories(otherTemp_);
        // TMPDIR points at a watched folder, so a temporary file created outside the module-image
        // folder becomes visible there.
        setenv("TMPDIR", otherTemp_.c_str(), 1);  // anything landing in the system temp shows up here
        moduleImage_ = dir_ / "module-image";
        fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
        // The module is initialised with the test binary's folder, its image folder for temporary
        // files, and an error log that BadFilesFailWithClearErrors reads.
        OnInitMagick(bin.c_str(), moduleImage_.c_str(), (dir_ / "Errorlog.txt").c_str());
        rgba_ = WritePam(dir_ / "rgba.pam", 120, 80, true, false);
    }

    static std::string Path(const std::string& name) { return (dir_ / name).string(); }

    static std::string Make(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return Path(name);
    }

    // The chain stops at the first failing step. The error text is captured even on success, when
    // it may be empty.
    static bool Convert(const std::string& in, const std::string& format, const std::string& out, std::string* error = nullptr) {
        Converter c;
        bool ok = c->ReadImage(in.c_str()) && c->SetFormat(format.c_str()) && c->WriteImage(out.c_str());
        if (error) *error = c->GetLastErrorText();
        return ok;
    }

    static inline fs::path dir_, otherTemp_, moduleImage_;
    static inline std::string rgba_;
};

}  // namespace

TEST_F(Safety, HugeDeclaredPngFailsFastWithoutAllocating) {
    // The declared 100000 × 100000 is 10^10 pixels, five times the 2 gigapixel limit.
    std::string ihdr = Be32(100000) + Be32(100000) + std::string("\x08\x06\x00\x00\x00", 5);
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) +
        PngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + PngChunk("IEND", "");
    std::string path = Make("bomb.png", png);
    long rssBefore = MaxRssMiB();
    auto start = Clock::now();
    Converter c;
    EXPECT_FALSE(c->ReadImage(path.c_str()));
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::string error = c->GetLastErrorText();
    EXPECT_NE(error.find("100000 \u00d7 100000 pixels, more than the 2 gigapixel limit"), std::string::npos) << error;
    // A short time and a peak memory growth under 100 MiB show the refusal came from the header,
    // not from an attempted allocation.
    EXPECT_LT(seconds, 5.0);  // hang guard; measured time is printed
    EXPECT_LT(MaxRssMiB() - rssBefore, 100);
    std::cout << "huge PNG header refused in " << seconds * 1000 << " ms\n";
}

// Formats whose size the module reads from the header itself, before ImageMagick allocates.
TEST_F(Safety, HugeDeclaredJpeg2000AndTimAreRefusedFromTheirHeaders) {
    const std::string siz = std::string("\xFF\x4F\xFF\x51\x00\x29\x00\x00", 8) + Be32(100000) + Be32(100000) + Be32(0) + Be32(0) +
        Be32(100000) + Be32(100000) + Be32(0) + Be32(0) + std::string("\x00\x01\x07\x01\x01", 5) + std::string(64, '\0');
    // 16-bit TIM without palette: image block of 65535 words x 65535 rows.
    const std::string tim = std::string("\x10\0\0\0\x02\0\0\0\x0c\0\0\0\0\0\0\0\xff\xff\xff\xff", 20) + std::string(64, '\0');
    // Each tuple holds a file name, its bytes and the size text the error must quote.
    for (const auto& [name, bytes, pixels] :
         {std::tuple{"bomb.j2k", siz, "100000 \u00d7 100000"}, std::tuple{"bomb.tim", tim, "65535 \u00d7 65535"}}) {
        Converter c;
        EXPECT_FALSE(c->ReadImage(Make(name, bytes).c_str())) << name;
        const std::string error = c->GetLastErrorText();
        EXPECT_NE(error.find(std::string(pixels) + " pixels, more than the 2 gigapixel limit"), std::string::npos)
            << name << ": " << error;
    }
}

TEST_F(Safety, BadFilesFailWithClearErrors) {
    const std::string mat = std::string("MATLAB 5.0 MAT-file, Platform: GLNXA64, Created on: Mon Jan  1 2024") +
        std::string(60, ' ') + std::string("\x00\x01IM\x0e\x00\x00\x00", 8) + std::string(64, '\x01');
    struct Case {
        std::string name, bytes, expected;
    } cases[] = {
        {"empty.png", "", "empty (0 bytes)"},
        {"text.png", "This is just a text file, not a picture.\n", "not in the format its name says"},
        {"matlab.png", mat, "MATLAB data file"},
        {"matlab.mat", mat, "MATLAB data file"},
        {"matlab", mat, "MATLAB data file"},
        {"truncated.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), "cannot read"},
    };
    for (const auto& k : cases) {
        Converter c;
        EXPECT_FALSE(c->ReadImage(Make(k.name, k.bytes).c_str())) << k.name;
        std::string error = c->GetLastErrorText();
        EXPECT_NE(error.find(k.expected), std::string::npos) << k.name << ": " << error;
        EXPECT_NE(error.find(k.name), std::string::npos) << "error names the file: " << error;
        CImgInfo info{};
        c->ProbeImage(&info, Path(k.name).c_str(), 0, 0);
        EXPECT_NE(info.failed, 0) << k.name;
    }
    // The module appends failures to the error log given to OnInitMagick.
    EXPECT_NE(ReadAll(dir_ / "Errorlog.txt").find("empty.png' is empty (0 bytes)"), std::string::npos)
        << "failures are appended to the error log";
    Converter c;
    EXPECT_FALSE(c->ReadImage(Path("does-not-exist.png").c_str()));
    // A missing file reports the system's "No such file" wording.
    EXPECT_NE(std::string(c->GetLastErrorText()).find("No such file"), std::string::npos);
}

// The reason code and the values the program words the failure with; the library's own words
// stay in the text and the "library" value, never in the code.
TEST_F(Safety, FailuresComeWithAReasonCodeAndItsValues) {
    std::string ihdr = Be32(100000) + Be32(100000) + std::string("\x08\x06\x00\x00\x00", 5);
    const std::string huge = std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IEND", "");
    Make("reason-empty.png", "");
    Make("reason-text.png", "This is just a text file, not a picture.\n");
    Make("reason-huge.png", huge);
    // A folder with an image name must fail as "open", like a missing file.
    fs::create_directories(dir_ / "reason-folder.png");
    struct Case {
        std::string source, format, output, reason;  // reason: the code, then the values looked for
    } cases[] = {
        {"reason-empty.png", "PNG", "", "empty"},
        {"reason-text.png", "PNG", "", "damaged\nformat=PNG"},
        {"reason-huge.png", "PNG", "", "too-large\nwidth=100000\nheight=100000"},
        {"reason-missing.jpg", "PNG", "", "open"},
        {"reason-folder.png", "PNG", "", "open"},
        {"rgba.pam", "XYZ", "", "unsupported\nformat=XYZ"},
        {"rgba.pam", "PNG", "no-such-folder/out.png", "write\nformat=PNG"},
    };
    for (const Case& k : cases) {
        Converter c;
        const bool ok = c->ReadImage(Path(k.source).c_str()) && c->SetFormat(k.format.c_str()) &&
            c->WriteImage(Path(k.output.empty() ? "reason-out.png" : k.output).c_str());
        ASSERT_FALSE(ok) << k.source;
        const std::string reason = QuillGetLastErrorReason(c.c);
        std::istringstream expected(k.reason);
        std::string line;
        std::getline(expected, line);
        // The first line of the reason is the code and must match exactly.
        EXPECT_EQ(reason.substr(0, reason.find('\n')), line) << k.source << ": " << reason << "\n" << c->GetLastErrorText();
        while (std::getline(expected, line))
            EXPECT_NE(("\n" + reason + "\n").find("\n" + line + "\n"), std::string::npos) << k.source << ": " << reason;
    }
}

TEST_F(Safety, ReaderFollowsContentAndTheOutputIsExactlyTheSetFormat) {
    ASSERT_TRUE(Convert(rgba_, "JPG", Path("photo.jpg")));
    fs::copy_file(Path("photo.jpg"), Path("photo-really-jpeg.png"));
    Converter c;
    ASSERT_TRUE(c->ReadImage(Path("photo-really-jpeg.png").c_str())) << c->GetLastErrorText();
    // The reported format comes from the content, not from the .png name.
    EXPECT_STREQ(c->GetImageInfo()->format, "JPEG");
    // Written as PNG even though the name says .bmp.
    ASSERT_TRUE(c->SetFormat("PNG") && c->WriteImage(Path("named.bmp").c_str())) << c->GetLastErrorText();
    // Bytes 1 to 3 of a PNG signature are "PNG", so the extension played no part in choosing the
    // output format.
    EXPECT_EQ(ReadAll(Path("named.bmp")).substr(1, 3), "PNG");
}

TEST_F(Safety, ProbeReadsHeadersOnly) {
    // 4000 × 3000 is 12 megapixels. The timings are only printed; the test asserts the header
    // values and the file size.
    std::string big = WritePam(dir_ / "probe.pam", 4000, 3000, false, false);
    ASSERT_TRUE(Convert(big, "JPG", Path("probe.jpg")));
    Converter c;
    CImgInfo info{};
    auto start = Clock::now();
    c->ProbeImage(&info, Path("probe.jpg").c_str(), 0, 0);
    double probeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_EQ(info.failed, 0);
    EXPECT_EQ(info.width, 4000u);
    EXPECT_EQ(info.height, 3000u);
    EXPECT_EQ(info.fileSize, fs::file_size(Path("probe.jpg")));
    start = Clock::now();
    ASSERT_TRUE(c->ReadImage(Path("probe.jpg").c_str()));
    double readMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::cout << "12 MP JPEG: probe " << probeMs << " ms, full read " << readMs << " ms\n";
}

TEST_F(Safety, PanoramaAndSixteenBitTiffConvert) {
    // 24000 × 600 is a long, narrow image.
    std::string pano = WritePam(dir_ / "pano.pam", 24000, 600, false, false);
    for (const char* format : {"JPG", "PNG", "TIF"}) {
        std::string out = Path(std::string("pano.") + format), error;
        ASSERT_TRUE(Convert(pano, format, out, &error)) << format << ": " << error;
        Converter c;
        CImgInfo info{};
        c->ProbeImage(&info, out.c_str(), 0, 0);
        EXPECT_EQ(info.width, 24000u) << format;
        EXPECT_EQ(info.height, 600u) << format;
    }
    std::string deep = WritePam(dir_ / "deep.pam", 300, 200, true, true), error;
    ASSERT_TRUE(Convert(deep, "TIFF", Path("deep.tiff"), &error)) << error;
    ASSERT_TRUE(Convert(Path("deep.tiff"), "PNG", Path("deep.png"), &error)) << error;
    Converter c;
    ASSERT_TRUE(c->ReadImage(Path("deep.tiff").c_str()));
    EXPECT_EQ(c->GetImageInfo()->depth, 16u);
    // Offset 24 is the IHDR bit depth: 8 signature bytes, chunk length 4, type 4, width 4, height
    // 4.
    EXPECT_EQ(uint8_t(ReadAll(Path("deep.png"))[24]), 16) << "16 bits survive TIFF to PNG";
}

TEST_F(Safety, MonitorsReceiveTheirStageTags) {
    // Each monitor is registered for its own stage and must see only tags starting with that
    // stage's prefix.
    RecordingMonitor load(kStageLoad), resize(kStageResize), save(kStageSave);
    Converter c;
    c->RegisterMonitor(kStageLoad, &load);
    c->RegisterMonitor(kStageResize, &resize);
    c->RegisterMonitor(kStageSave, &save);
    ASSERT_TRUE(c->ReadImage(rgba_.c_str()));
    ASSERT_TRUE(c->Resize(60, 40));
    ASSERT_TRUE(c->SetFormat("PNG") && c->WriteImage(Path("monitored.png").c_str()));
    const std::pair<RecordingMonitor*, const char*> expected[] = {{&load, "Load/"}, {&resize, "Resize/"}, {&save, "Save/"}};
    for (const auto& [monitor, prefix] : expected) {
        ASSERT_FALSE(monitor->tags.empty()) << prefix;
        // `rfind(prefix, 0) == 0` is a starts-with test.
        for (const auto& tag : monitor->tags) EXPECT_EQ(tag.rfind(prefix, 0), 0u) << tag;
        // The last report of a completed stage has done equal to total.
        EXPECT_EQ(monitor->lastDone, monitor->lastTotal) << prefix << " reaches its end";
    }
}

TEST_F(Safety, CancelStopsABigResizePromptly) {
    // 8660 × 5780 = 50,054,800 pixels.
    std::string big = WritePam(dir_ / "fifty.pam", 8660, 5780, false, false);  // 50 megapixels
    RecordingMonitor resize(kStageResize, true);
    double stopMs = 0;
    {
        Converter c;
        c->RegisterMonitor(kStageResize, &resize);
        ASSERT_TRUE(c->ReadImage(big.c_str())) << c->GetLastErrorText();
        // The monitor cancels at the first resize report, so Resize must fail with a "cancelled"
        // error.
        EXPECT_FALSE(c->Resize(6000, 4004));
        // Measured from the moment the monitor set the flag to the return of Resize.
        stopMs = std::chrono::duration<double, std::milli>(Clock::now() - resize.cancelledAt).count();
        EXPECT_NE(std::string(c->GetLastErrorText()).find("cancelled"), std::string::npos) << c->GetLastErrorText();
    }
    std::cout << "resize of 50 MP stopped " << stopMs << " ms after the cancel\n";
    EXPECT_LT(stopMs, 5000);  // hang guard
    fs::remove(big);
    // A fresh converter must still work after a cancelled one has been destroyed.
    EXPECT_TRUE(Convert(rgba_, "PNG", Path("after-cancel.png"))) << "converters still work after a cancel";
}

TEST_F(Safety, FourConvertersInParallelThreads) {
    std::string source = WritePam(dir_ / "parallel.pam", 900, 700, true, false);
    // Each job has its own converter, and the output width 450 + i differs per index, so no two
    // jobs write the same file.
    auto job = [&](int i, std::string& error) {
        Converter c;
        std::string out = Path("parallel-" + std::to_string(i) + ".png");
        if (!(c->ReadImage(source.c_str()) && c->Resize(450 + i, 350) && c->SetFormat("PNG") && c->WriteImage(out.c_str())))
            error = c->GetLastErrorText();
    };
    std::string serialError;
    // A serial run first produces the reference bytes for each index.
    for (int i = 0; i < 4; ++i) job(i, serialError);
    ASSERT_EQ(serialError, "");
    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i) expected.push_back(ReadAll(Path("parallel-" + std::to_string(i) + ".png")));

    for (int round = 0; round < 3; ++round) {
        std::vector<std::string> errors(4);
        std::vector<std::thread> threads;
        // `std::ref` is needed because std::thread copies its arguments, and each thread must
        // write into its own error slot.
        for (int i = 0; i < 4; ++i) threads.emplace_back(job, i, std::ref(errors[i]));
        for (auto& t : threads) t.join();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(errors[i], "") << i;
            // Parallel output must match the serial output byte for byte in every round.
            EXPECT_TRUE(ReadAll(Path("parallel-" + std::to_string(i) + ".png")) == expected[i]) << "thread " << i;
        }
    }
}

// Names created in (or moved into) the watched folders, read after the fact from inotify: a file
// that lives for a microsecond is seen as surely as one that stays.
class CreationWatch {
public:
    explicit CreationWatch(std::initializer_list<fs::path> folders)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const fs::path& folder : folders) {
            // Moves into a folder count as creations, as well as files created there directly.
            const int wd = fd_ < 0 ? -1 : inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
            if (wd < 0) error_ += "cannot watch " + folder.string() + ": " + std::strerror(errno) + "\n";
            folders_[wd] = folder;
        }
    }
    ~CreationWatch() {
        if (fd_ >= 0) close(fd_);
    }
    const std::string& Error() const { return error_; }

    // Every creation since the watch began, as "<folder>/<name>"; an overflow of the kernel's
    // queue is an error, since creations were lost.
    std::vector<fs::path> Created() {
        alignas(inotify_event) char buffer[64 * 1024];
        // The loop ends when `read` returns -1 on an empty queue, leaving every queued event
        // collected.
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->mask & IN_Q_OVERFLOW)
                    error_ += "inotify queue overflowed\n";
                else if (event->len)
                    created_.push_back(folders_[event->wd] / event->name);
                // Events vary in length: the name of `len` bytes follows the fixed header.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return created_;
    }

private:
    int fd_;
    std::map<int, fs::path> folders_;
    std::vector<fs::path> created_;
    std::string error_;
};

// EXR goes through a temporary file when written and read: ImageMagick's files appear in the
// module-image folder and nowhere else, and none is left behind.
TEST_F(Safety, TemporaryFilesStayInTheModuleImageFolder) {
    // 1500 × 1500 is large enough that EXR writing and reading go through temporary files.
    std::string source = WritePam(dir_ / "temp-check.pam", 1500, 1500, true, false);
    // The three folders are watched before conversion begins, so short-lived temporary files are
    // seen too.
    CreationWatch watch({moduleImage_, otherTemp_, dir_});
    ASSERT_EQ(watch.Error(), "");
    std::string error;
    EXPECT_TRUE(Convert(source, "EXR", Path("temp-check.exr"), &error)) << error;
    EXPECT_TRUE(Convert(Path("temp-check.exr"), "PNG", Path("temp-check.png"), &error)) << error;
    int inModuleFolder = 0;
    for (const fs::path& file : watch.Created()) {
        // ImageMagick's temporary files are recognised by the "magick-" name prefix.
        const bool temporary = file.filename().string().rfind("magick-", 0) == 0;
        if (file.parent_path() == moduleImage_) {
            inModuleFolder += temporary;
        } else if (file.parent_path() == otherTemp_) {
            ADD_FAILURE() << "created in the system temporary folder: " << file;
        } else {
            EXPECT_FALSE(temporary) << "temporary file beside the images: " << file;
        }
    }
    EXPECT_EQ(watch.Error(), "");
    EXPECT_GT(inModuleFolder, 0) << "no temporary file seen in " << moduleImage_;
    // This checks the system temp folder again directly, beyond the creation events seen by the
    // watch.
    EXPECT_TRUE(fs::is_empty(otherTemp_)) << "ImageMagick used the system temporary folder";
    // Any "magick-" file still present in the module folder after OnOverMagick fails the test.
    OnOverMagick();
    for (const auto& e : fs::directory_iterator(moduleImage_))
        EXPECT_NE(e.path().filename().string().rfind("magick-", 0), 0u) << "left behind: " << e.path();
}
