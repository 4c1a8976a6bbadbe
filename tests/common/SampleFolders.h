#pragma once
// The shared folders of sample and conformance files. A test that needs one is skipped when the
// folder is missing altogether; once the folder is there, every file the test expects must be
// there too, so that a loop over samples cannot pass by finding nothing to check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace norvale::test {

namespace detail {
inline std::filesystem::path Folder(const char* variable, const char* configured)
{
    const char* overridden = std::getenv(variable);
    return overridden && *overridden ? overridden : configured;
}

inline std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace detail

// The sample folder; NORVALE_CORPUS_DIR in the environment overrides the configured one.
inline std::filesystem::path CorpusDir()
{
    return detail::Folder("NORVALE_CORPUS_DIR", NORVALE_CORPUS_DIR);
}

#ifdef NORVALE_CONFORMANCE_DIR
// The conformance folder; NORVALE_CONFORMANCE_DIR in the environment overrides the configured one.
inline std::filesystem::path ConformanceDir()
{
    return detail::Folder("NORVALE_CONFORMANCE_DIR", NORVALE_CONFORMANCE_DIR);
}
#endif

// A sample by its path inside the sample folder ("png/rgba.png").
inline std::string CorpusFile(const std::string& relative)
{
    return (CorpusDir() / relative).string();
}

// The sample files directly in <sample folder>/<subfolder> (not its expected/ renderings), sorted,
// keeping those whose extension is one of `extensions` (without the dot, any case; all files when
// none is given). Fails the running test, naming the folder and what it looked for, when there
// is no such file.
inline std::vector<std::filesystem::path> CorpusFiles(const std::string& subfolder,
                                                      std::initializer_list<std::string_view> extensions = {})
{
    namespace fs = std::filesystem;
    const fs::path folder = CorpusDir() / subfolder;
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!entry.is_regular_file())
            continue;
        const std::string ext = detail::Lower(entry.path().extension().string());
        const bool wanted = extensions.size() == 0 ||
            std::any_of(extensions.begin(), extensions.end(),
                        [&](std::string_view e) { return ext == "." + detail::Lower(std::string(e)); });
        if (wanted)
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::string what;
        for (std::string_view e : extensions)
            what += (what.empty() ? "*." : ", *.") + std::string(e);
        ADD_FAILURE() << "no sample files (" << (what.empty() ? "any" : what) << ") in " << folder
                      << (error ? ": " + error.message() : std::string());
    }
    return files;
}

// Fails the running test unless a loop over the samples of `folder` ran over at least `needed`
// of them; `what` says what the loop did with each.
inline void ExpectRanOver(size_t ran, const std::filesystem::path& folder, const std::string& what, size_t needed = 1)
{
    EXPECT_GE(ran, needed) << what << ": " << ran << " sample files of " << folder << ", expected at least " << needed;
}

}  // namespace norvale::test

// Skips the running test when `folder` is missing altogether. A test body or SetUp() only.
#define NORVALE_SKIP_WITHOUT_FOLDER(folder)                                                                            \
    do {                                                                                                               \
        const std::filesystem::path norvaleFolder_ = (folder);                                                         \
        if (!std::filesystem::is_directory(norvaleFolder_))                                                            \
            GTEST_SKIP() << "sample folder missing: " << norvaleFolder_;                                               \
    } while (0)

#define NORVALE_SKIP_WITHOUT_CORPUS() NORVALE_SKIP_WITHOUT_FOLDER(::norvale::test::CorpusDir())
