#pragma once
// Process-wide ImageMagick state: start-up with the module's policy, the temporary folder, and
// the share of CPU threads each live converter may use.
#include <string>

namespace quill {

class MagickSession {
public:
    // Starts ImageMagick once; later calls only update the folders. Returns false when the
    // module's policy file is missing (ImageMagick then runs with the system limits).
    static bool Start(const std::string& programDir, const std::string& tempDir, const std::string& errorLogPath);
    // Starts with defaults when the caller skipped Start (tests, tools).
    static void EnsureStarted();
    // Removes temporary files a finished batch left in the temporary folder.
    static void FinishBatch();
    // ImageMagick's caches in memory held to MemoryBudget::MagickMemory() (larger images go to
    // its disk cache), its disk cache to the budget.
    static void BindCachesToBudget();

    // Converter accounting: ImageMagick's thread limit is cores / most converters alive at once.
    static void ConverterCreated();
    static void ConverterReleased();

    static std::string TempDir();
    // Folder holding this library (and its policy.xml).
    static std::string ModuleDir();
};

}  // namespace quill
