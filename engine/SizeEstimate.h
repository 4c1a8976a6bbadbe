#pragma once
// How large a batch's outputs will be, before it runs: a few listed files are converted into a
// scratch folder at the current settings, and their output-to-input ratio (per source type,
// allowing for the change in pixels) is applied to the rest; files that finish replace guesses
// with their real sizes.
#include "CImgParam.h"
#include "ImgConverterFactory.h"
#include "ProgressValue.h"

#include <QString>
#include <optional>
#include <vector>

namespace engine {

struct EstimateFile {
    QString path;
    qint64 inputBytes = 0;
    double pixelScale = 1;    // output pixels / source pixels under the settings
    qint64 outputBytes = -1;  // known once converted (or sampled); -1 until then
};

struct SizeTotals {
    qint64 inputBytes = 0;
    qint64 outputBytes = 0;
    bool valid = false;  // false while no file has an output size to go by
};

// "12.3 MB → 4.56 MB（节省 63%）": sizes in the list's units, and the change in percent.
QString SizeChangeText(qint64 inputBytes, qint64 outputBytes);

// The totals for `files` from those whose output size is known.
SizeTotals EstimateOutput(const std::vector<EstimateFile>& files);

// Up to `count` positions of `paths` to sample: the first of each extension, then spread out.
std::vector<int> SampleChoice(const QStringList& paths, int count);

// Converts `source` under `param` (its naming and output choices left aside) into `folder`,
// and returns the output's size; none when it fails or `cancel` is set. For worker threads.
std::optional<qint64> SampleEncode(const QString& source, const CImgParam& param, IImgConverterFactory& factory,
                                   const QString& folder, const CancelFlag& cancel);

}  // namespace engine
