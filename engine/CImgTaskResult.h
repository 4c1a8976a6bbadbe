#pragma once
// What one analysis or conversion produced; created on a worker, read and deleted on the UI thread.
#include <QString>
#include <cstdint>

namespace engine {

enum TaskCode : int32_t {
    kAnalysed = 0,
    kAnalysisFailed = 1,
    kConverted = 2,
    kConversionFailed = 3,
    kSkipped = 4,  // the output existed and was kept (see ExistingOutput::Skip)
};

struct CImgTaskResult {
    virtual ~CImgTaskResult() = default;

    QString sourcePath;
    QString outputPath;
    int32_t cancelled = 0;
    int32_t code = kConversionFailed;
    int64_t width = 0;
    int64_t height = 0;
    QString sizeText;
    QString dimText;
    QString errorText;       // the imaging module's failure text
    int64_t inputBytes = 0;  // of a converted file: the source's and the output's sizes
    int64_t outputBytes = 0;
    int32_t quality = 0;  // the quality a target size chose; 0 when none was set
};

}  // namespace engine
