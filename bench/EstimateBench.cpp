// How close the output-size estimate of the conversion page comes to the real total:
//   estimate_bench [--each] FOLDER FORMAT[:QUALITY]...
// For each format it lists the files of FOLDER (not its sub-folders) as the window does, runs the
// conversion page's estimate (engine::MeasureOutputs with its sample counts) and notes the first
// figure it shows and the last, then converts every file for real, two at a time, and prints
// both figures against the real total, the error in percent and the time each took. The first
// figure stands on half of the files (up to 400) estimated, the last on all of them. With --each it prints every file's
// estimate against its real output instead.
#include "CImgAnalyzeTask.h"
#include "CImgConvertTask.h"
#include "SizeEstimate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

std::vector<engine::ListedFile> List(const QString& folder)
{
    std::vector<engine::ListedFile> listed;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        engine::CImgTaskResult probe;
        probe.sourcePath = info.filePath();
        engine::CImgAnalyzeTask().Run(&probe);
        if (probe.code == engine::kAnalysed)
            listed.push_back({info.filePath(), {uint32_t(probe.width), uint32_t(probe.height)}});
    }
    return listed;
}

qint64 RealTotal(const std::vector<engine::ListedFile>& listed, const engine::CImgParam& param, int& failed)
{
    std::atomic<qint64> total{0};
    std::atomic<int> next{0}, failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 2; ++t)
        workers.emplace_back([&] {
            for (int i = next++; i < int(listed.size()); i = next++) {
                engine::CImgConvertTask task(engine::ModuleConverterFactory(), param);
                task.progress = engine::MakeProgressValue();
                engine::CImgTaskResult result;
                result.sourcePath = listed[size_t(i)].path;
                result.outputPath =
                    param.dir + QStringLiteral("/%1.%2").arg(i).arg(engine::OutputExtension(param.format));
                task.Run(&result);
                if (result.code == engine::kConverted)
                    total += result.outputBytes;
                else
                    ++failures;
                QFile::remove(result.outputPath);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    failed = failures;
    return total;
}

}  // namespace

// --each: one line per file, its estimate against its real output.
void EachFile(const std::vector<engine::ListedFile>& listed, const engine::CImgParam& param)
{
    for (const engine::ListedFile& file : listed) {
        engine::CImgConvertTask estimate(engine::ModuleConverterFactory(), param);
        estimate.estimateOnly = true;
        engine::CImgTaskResult guess;
        guess.sourcePath = file.path;
        estimate.Run(&guess);
        engine::CImgConvertTask convert(engine::ModuleConverterFactory(), param);
        engine::CImgTaskResult real;
        real.sourcePath = file.path;
        real.outputPath = param.dir + QStringLiteral("/each.") + engine::OutputExtension(param.format);
        convert.Run(&real);
        QFile::remove(real.outputPath);
        std::printf("%s %ux%u estimate %lld real %lld %+.1f %%\n", qPrintable(QFileInfo(file.path).fileName()),
                    file.size.width, file.size.height, (long long)guess.outputBytes, (long long)real.outputBytes,
                    real.outputBytes > 0
                        ? 100.0 * double(guess.outputBytes - real.outputBytes) / double(real.outputBytes)
                        : 0.0);
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool each = args.removeAll(QStringLiteral("--each")) > 0;
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: estimate_bench FOLDER FORMAT[:QUALITY]...\n");
        return 2;
    }
    QTemporaryDir work;
    const QString module = work.filePath(QStringLiteral("module"));
    QDir().mkpath(module);
    engine::ModuleConverterFactory().Start(module);
    const std::vector<engine::ListedFile> listed = List(args.front());
    std::printf("%zu files listed in %s\n", listed.size(), qPrintable(args.front()));
    std::printf("| format | quality | files | first estimate | error | last estimate | error | real total | "
                "estimate s | conversion s |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (const QString& choice : args.mid(1)) {
        engine::CImgParam param;
        param.format = choice.section(u':', 0, 0).toUpper();
        param.quality = choice.contains(u':') ? choice.section(u':', 1).toInt() : 100;
        param.outType = engine::OutputMode::Folder;
        param.dir = work.filePath(QStringLiteral("out"));
        param.createSubFolder = false;
        QDir().mkpath(param.dir);
        if (each) {
            EachFile(listed, param);
            continue;
        }
        qint64 first = -1, last = -1;
        QElapsedTimer clock;
        clock.start();
        engine::MeasureOutputs(listed, param, engine::ModuleConverterFactory(), engine::MakeCancelFlag(),
                               engine::SampleCounts{}, [&](const std::vector<engine::EstimateFile>& files, bool) {
                                   const engine::SizeTotals totals = engine::EstimateOutput(files);
                                   if (first < 0)
                                       first = totals.outputBytes;
                                   last = totals.outputBytes;
                               });
        const double estimateSeconds = clock.elapsed() / 1000.0;
        clock.restart();
        int failed = 0;
        const qint64 real = RealTotal(listed, param, failed);
        const auto error = [&](qint64 guess) { return real > 0 ? 100.0 * double(guess - real) / double(real) : 0.0; };
        std::printf("| %s | %d | %zu%s | %lld | %+.1f %% | %lld | %+.1f %% | %lld | %.1f | %.1f |\n",
                    qPrintable(param.format), param.quality, listed.size(),
                    failed ? qPrintable(QStringLiteral(" (%1 failed)").arg(failed)) : "", (long long)first,
                    error(first), (long long)last, error(last), (long long)real, estimateSeconds,
                    clock.elapsed() / 1000.0);
        std::fflush(stdout);
    }
    engine::ModuleConverterFactory().BatchFinished();
    return 0;
}
