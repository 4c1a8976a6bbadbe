#pragma once
// How large a batch's outputs will be, before it runs: a few listed files are converted into a
// scratch folder at the current settings, and their output-to-input ratio (per source type,
// allowing for the change in pixels) is applied to the rest; files that finish replace guesses
// with their real sizes.
#include "CImgParam.h"
#include "ImgConverterFactory.h"
#include "ProgressValue.h"

#include "ResizeTarget.h"

#include <QString>
#include <functional>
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

// The size `source`'s output would have under `param` (its naming and output choices left
// aside): the module's estimate, else a real conversion into `folder`; none when both fail or
// `cancel` is set. For worker threads.
std::optional<qint64> SampleEncode(const QString& source, const CImgParam& param, IImgConverterFactory& factory,
                                   const QString& folder, const CancelFlag& cancel);

struct ListedFile {
    QString path;
    PixelSize size;  // as listed (upright)
};

struct SampleCounts {
    int samples = 64;  // files whose outputs are estimated, spread over the list
    int first = 8;     // estimates before the first publication, and between the next ones
};

// On a worker thread: the sizes of `listed` and estimates (SampleEncode) of the outputs of up to
// `counts.samples` of them; `publish` gets the files after each `counts.first` estimates, and once
// more at the end with `done` set, unless `cancel` was set.
void MeasureOutputs(const std::vector<ListedFile>& listed, const CImgParam& param, IImgConverterFactory& factory,
                    const CancelFlag& cancel, SampleCounts counts,
                    const std::function<void(const std::vector<EstimateFile>&, bool done)>& publish);

}  // namespace engine
