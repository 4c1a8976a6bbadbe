#pragma once
// How large a batch's outputs will be, before it runs: the imaging module estimates the outputs
// of listed files at the current settings (from tiles of each image), and the rest are guessed
// from those of their source type, by their bytes and by their pixels; files that finish replace
// guesses with their real sizes.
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
    double pixels = 0;        // of the output under the settings; 0 when not known
};

struct SizeTotals {
    qint64 inputBytes = 0;
    qint64 outputBytes = 0;
    bool valid = false;  // false while no file has an output size to go by
};

// "12.3 MB → 4.56 MB（节省 63%）": sizes in the list's units, and the change in percent.
QString SizeChangeText(qint64 inputBytes, qint64 outputBytes);

// The totals for `files` from those whose output size is known. A file of unknown size is
// guessed from the known ones of its source type (all known ones when none is of its type): the
// geometric mean of the guess by source bytes (output bytes per source byte, allowing for the
// change in pixels) and the guess by output pixels, which fail in different ways (source files
// compressed harder or lighter, images of more or less detail); by source bytes alone where pixels
// are not known.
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
    int samples = 400;  // files whose outputs are estimated, spread over the list
    int first = 8;      // estimates at least before the first publication, and between the next ones
};

// On a worker thread: the sizes of `listed` and estimates (SampleEncode) of the outputs of up to
// `counts.samples` of them; `publish` gets the files once half of them (at least `counts.first`)
// are estimated, then after every `counts.first` more, and once
// more at the end with `done` set, unless `cancel` was set.
void MeasureOutputs(const std::vector<ListedFile>& listed, const CImgParam& param, IImgConverterFactory& factory,
                    const CancelFlag& cancel, SampleCounts counts,
                    const std::function<void(const std::vector<EstimateFile>&, bool done)>& publish);

}  // namespace engine
