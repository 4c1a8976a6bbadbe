/*
 * Estimates a batch's total output bytes before it runs. MeasureOutputs records each listed file's
 * source bytes and its output pixels under ResizeTarget, then picks sample positions with
 * SampleChoice in doubling rounds. It sizes each sample through SampleEncode in a scratch folder
 * and hands the whole vector to publish. EstimateOutput sums the known sizes and guesses the
 * others from Ratios of their extension, falling back to all known files; SizeChangeText formats
 * an input/output pair.
 */
#include "SizeEstimate.h"

#include "CImgConvertTask.h"
#include "OutputPaths.h"
#include "Text.h"

#include <algorithm>
#include <cmath>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

namespace engine {

namespace {

// Output bytes per source byte at the same pixel count, and per output pixel, from the known
// files of `extension` (all known files when it is empty); negative when there are none.
struct Ratios {
    double perByte = -1, perPixel = -1;
};

Ratios RatiosOf(const std::vector<EstimateFile>& files, const QString& extension)
{
    double out = 0, in = 0, outWithPixels = 0, pixels = 0;
    for (const EstimateFile& file : files) {
        if (file.outputBytes < 0 || (!extension.isEmpty() && ExtensionOf(file.path).toLower() != extension))
            continue;
        out += double(file.outputBytes);
        in += double(file.inputBytes) * file.pixelScale;
        // Only files with known pixels feed perPixel, so the two ratios can come from different
        // sets.
        if (file.pixels > 0) {
            outWithPixels += double(file.outputBytes);
            pixels += file.pixels;
        }
    }
    return {in > 0 ? out / in : -1, pixels > 0 ? outWithPixels / pixels : -1};
}

double Guess(const EstimateFile& file, const Ratios& ratios)
{
    const double byBytes = double(file.inputBytes) * file.pixelScale * ratios.perByte;
    // Bytes alone when this file's pixels are unknown or no known file had pixels.
    if (file.pixels <= 0 || ratios.perPixel < 0)
        return byBytes;
    // Geometric mean: a 4 MB guess by bytes and a 1 MB guess by pixels give 2 MB.
    return std::sqrt(byBytes * file.pixels * ratios.perPixel);
}

}  // namespace

QString SizeChangeText(qint64 inputBytes, qint64 outputBytes)
{
    const auto text = [](qint64 bytes) {
        static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
        // Negative sizes show as 0. 1536 bytes become 1.5 in KB, shown with two decimals below 10,
        // as "1.50KB".
        double value = double(std::max<qint64>(bytes, 0));
        int unit = 0;
        while (value >= 1024 && unit < 4) {
            value /= 1024;
            ++unit;
        }
        return QString::number(value, 'f', unit == 0 ? 0 : value < 10 ? 2 : 1) + QLatin1String(kUnits[unit]);
    };
    // With no input size, only the output size is shown.
    if (inputBytes <= 0)
        return text(outputBytes);
    // Positive when the output is smaller: 100 to 37 bytes gives 63 and the saving label,
    // otherwise the growth label.
    const double change = 100.0 * double(inputBytes - outputBytes) / double(inputBytes);
    const QString percent = QString::number(std::abs(change), 'f', 0);
    return (change >= 0 ? shell::Text::tr("%1 → %2（节省 %3%）") : shell::Text::tr("%1 → %2（增大 %3%）"))
        .arg(text(inputBytes), text(outputBytes), percent);
}

SizeTotals EstimateOutput(const std::vector<EstimateFile>& files)
{
    SizeTotals totals;
    const Ratios overall = RatiosOf(files, QString());
    // Without any known output, both sums stay 0, inputBytes included, and valid stays false.
    if (overall.perByte < 0)
        return totals;
    QHash<QString, Ratios> byExtension;
    for (const EstimateFile& file : files) {
        totals.inputBytes += file.inputBytes;
        if (file.outputBytes >= 0) {
            totals.outputBytes += file.outputBytes;
            continue;
        }
        const QString extension = ExtensionOf(file.path).toLower();
        // Each extension's ratios are computed once; RatiosOf scans every file.
        if (!byExtension.contains(extension))
            byExtension.insert(extension, RatiosOf(files, extension));
        const Ratios& own = byExtension[extension];
        // A type with a byte ratio uses its own ratios, even if its perPixel is -1, in which case
        // Guess falls back to bytes.
        totals.outputBytes += qint64(Guess(file, own.perByte >= 0 ? own : overall));
    }
    totals.valid = true;
    return totals;
}

std::vector<int> SampleChoice(const QStringList& paths, int count)
{
    std::vector<int> chosen;
    QSet<QString> seen;
    for (int i = 0; i < paths.size() && int(chosen.size()) < count; ++i) {
        const QString extension = ExtensionOf(paths[i]).toLower();
        if (!seen.contains(extension)) {
            seen.insert(extension);
            chosen.push_back(i);
        }
    }
    // Then evenly spread over the list.
    const int left = count - int(chosen.size());
    for (int k = 0; k < left && paths.size() > 0; ++k) {
        // The k-th of left positions sits at the middle of its slice, (2k+1)·n/(2·left): n = 10
        // and left = 2 give 2 and 7. Positions already chosen are skipped, so fewer than count may
        // come back.
        const int at = int((qint64(k) * 2 + 1) * paths.size() / (2 * qint64(left)));
        if (std::find(chosen.begin(), chosen.end(), at) == chosen.end())
            chosen.push_back(at);
    }
    return chosen;
}

std::optional<qint64> SampleEncode(const QString& source, const CImgParam& param, IImgConverterFactory& factory,
                                   const QString& folder, const CancelFlag& cancel)
{
    CImgConvertTask task(factory);
    task.param = param;
    task.param.watermark = {};  // a mark adds little; its image file is not read for a guess
    task.param.keepDates = false;
    task.progress = MakeProgressValue();
    task.cancelFlag = cancel;
    CImgTaskResult result;
    result.sourcePath = source;
    // The module's estimate first: a few tiles of the image encoded instead of all of it.
    task.estimateOnly = true;
    task.Run(&result);
    // Only a converted, uncancelled estimate is taken; otherwise, unless cancel is set, a full
    // conversion follows.
    if (result.code == kConverted && !result.cancelled)
        return result.outputBytes;
    if (cancel->load())
        return std::nullopt;
    task.estimateOnly = false;
    // The progress and result are reset so the second run starts from the same state as the first.
    task.progress->store(0);
    result = CImgTaskResult();
    result.sourcePath = source;
    // The same name on every call: each call removes its output before returning.
    result.outputPath = folder + QStringLiteral("/sample.") + OutputExtension(param.format);
    task.Run(&result);
    // The size is taken before removal; it only counts when the conversion succeeded.
    const qint64 size = QFileInfo(result.outputPath).size();
    QFile::remove(result.outputPath);
    QFile::remove(FolderOf(result.outputPath) + QStringLiteral("sample.cache"));  // an MPC's pixels
    if (result.cancelled || result.code != kConverted)
        return std::nullopt;
    return size;
}

void MeasureOutputs(const std::vector<ListedFile>& listed, const CImgParam& param, IImgConverterFactory& factory,
                    const CancelFlag& cancel, SampleCounts counts,
                    const std::function<void(const std::vector<EstimateFile>&, bool done)>& publish)
{
    std::vector<EstimateFile> files;
    QStringList paths;
    for (const ListedFile& item : listed) {
        EstimateFile file;
        file.path = item.path;
        file.inputBytes = QFileInfo(item.path).size();
        // A file that keeps its size has output pixels equal to its source pixels.
        const PixelSize out = ResizeTarget(param, item.size).value_or(item.size);
        const double before = double(item.size.width) * double(item.size.height);
        // With an unknown source area, pixelScale stays 1.
        file.pixelScale = before > 0 ? double(out.width) * double(out.height) / before : 1;
        file.pixels = double(out.width) * double(out.height);
        files.push_back(file);
        paths.append(item.path);
    }
    // Rounds of twice as many files each, so that every publication stands on files from all over
    // the list.
    std::vector<int> order;
    QSet<int> chosen;
    // Rounds of first, 2·first and so on, capped at samples. Each larger SampleChoice starts with
    // the same extension picks, and taken positions are skipped, so earlier picks come first. With
    // 8 and 400, the rounds are 8, 16, ..., 256, then 400.
    for (int round = std::max(counts.first, 1);; round *= 2) {
        for (int at : SampleChoice(paths, std::min(round, counts.samples)))
            if (!chosen.contains(at)) {
                chosen.insert(at);
                order.push_back(at);
            }
        if (round >= counts.samples)
            break;
    }
    // A guess from a few files of a mixed list can be far off (a third or more): the first figure
    // waits for half of the files to be estimated.
    const int step = std::max(counts.first, 1);
    // With 400 positions and a step of 8, the first publication comes after 200 samples, then
    // after 208, 216 and so on.
    const int firstAt = std::max(step, int(order.size() / 2));
    QTemporaryDir scratch;
    int sampled = 0;
    for (int at : order) {
        // Without a usable scratch folder nothing is sampled, but the final publication still
        // happens.
        if (cancel->load() || !scratch.isValid())
            break;
        if (const auto bytes = SampleEncode(files[size_t(at)].path, param, factory, scratch.path(), cancel))
            files[size_t(at)].outputBytes = *bytes;
        // Failed samples count too, keeping publications on the step.
        ++sampled;
        if (sampled >= firstAt && (sampled - firstAt) % step == 0 && !cancel->load())
            publish(files, false);
    }
    if (!cancel->load())
        publish(files, true);
}

}  // namespace engine
