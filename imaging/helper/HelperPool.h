#pragma once
// The helper processes of this program: started on demand, one per live converter, handed
// back after each converter and reused by the next, stopped when a batch ends.
#include <cstdint>
#include <memory>
#include <string>

#include "HelperProcess.h"

namespace quill {

class HelperPool {
public:
    static HelperPool& Instance();

    // Folders and budget for helpers started from now on (OnInitMagick, the budget setting).
    void Configure(const std::string& programDir, const std::string& tempDir, const std::string& errorLogPath);
    void SetBudget(uint64_t bytes, bool chosen);
    std::string TempDir();

    // A running helper; null with `error` set when none can be started.
    std::unique_ptr<HelperProcess> Acquire(std::string& error);
    // Takes a helper back for the next converter; a dead or outdated one is collected instead.
    void Release(std::unique_ptr<HelperProcess> helper, bool healthy);

    void ConverterCreated();
    void ConverterReleased();
    // CPU threads each helper may use: the cores shared among the most converters alive at once
    // in this batch (more threads than cores would only make them wait for each other).
    unsigned ThreadShare();

    // The batch has ended: idle helpers stop (removing their temporary files); with no live
    // converter left, ImageMagick's leftovers in the temporary folder go too.
    void FinishBatch();

private:
    HelperPool();
    void StartSpare();
    struct State;
    State* state_;  // never destroyed: helpers may be handed back while the process ends
};

}  // namespace quill
