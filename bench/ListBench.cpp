// The file list under load, in the real window on the offscreen platform:
//   list_bench [rows...] [--convert N...] [--workers N] [--sample FILE] [--format F] [--quality Q]
//              [--no-pauses]
//   (default: 1000 10000 --convert 1000 10000, 2 workers, a small PNG converted to PNG)
// For each row count: a folder of that many small images is dropped on the home page, and it
// prints the time from the drop to all rows listed, the longest interface-thread pause while
// listing, the memory per listed row, how many more files the process holds open once they are
// listed, and the slowest repaint while scrolling through the whole list page by page. Then for
// each --convert count, that many copies of the sample are listed and converted (to PNG, 2
// workers, unless told otherwise): it prints the batch's time from the start click to the last
// result, how long the click held the interface thread and the longest pause while the batch ran.
// bench/window-vs-cli.sh compares the batch's time with norvale-cli's. A pause is measured by a
// 1 ms timer on the interface thread: the largest gap between two ticks, less the tick, is the
// longest time the thread was busy with one piece of work.
#include "CBLLMain.h"
#include "CIAdapterList.h"
#include "CImgConvertMsg.h"
#include "CImgPartMgr.h"
#include "CUiRoot.h"
#include "EventLoop.h"
#include "Layouts.h"
#include "SCtrlPart.h"
#include "SDlgAnalyProgress.h"
#include "SDlgBase.h"
#include "SMsgMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// What the batches convert (--sample, --workers, --format, --quality).
struct BatchSettings {
    QString sample = QStringLiteral(NORVALE_BENCH_SAMPLE);
    int workers = 2;
    QString format = QStringLiteral("PNG");
    int quality = 100;
    bool pauses = true;  // --no-pauses: no 1 ms timer, for throughput alone
};
BatchSettings batch;

int OpenFiles()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

long ResidentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

QString MakeImages(const QString& folder, int count)
{
    if (QDir(folder).exists())
        return folder;  // made by an earlier run of this process
    QDir().mkpath(folder);
    const QString suffix = QStringLiteral(".") + QFileInfo(batch.sample).suffix();
    const QString first = folder + QStringLiteral("/img00000") + suffix;
    QFile::copy(batch.sample, first);
    // Hard links: regular files all, made without writing (and syncing) thousands of copies.
    for (int i = 1; i < count; ++i) {
        const QString name = folder + QStringLiteral("/img%1").arg(i, 5, 10, QLatin1Char('0')) + suffix;
        if (::link(QFile::encodeName(first).constData(), QFile::encodeName(name).constData()) != 0)
            QFile::copy(first, name);
    }
    return folder;
}

void Drop(QWidget* target, const QString& folder)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// Longest gap between ticks of a 1 ms timer while it runs.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        clock_.start();
        connect(&tick_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ > 0 && now - last_ > longest_) {
                longest_ = now - last_;
                longestAt_ = last_;
            }
            last_ = now;
        });
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.start(1);
    }
    double LongestMs() const { return std::max<qint64>(0, longest_ - 1000000) / 1e6; }
    // When the longest stall began, in seconds since the meter started.
    double LongestAtS() const { return longestAt_ / 1e9; }

private:
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 longestAt_ = 0;
};

void ListRows(const QString& base, int rows)
{
    ui::CUiRoot root;
    root.Build();
    root.Window().resize(1014, 664);
    root.Window().show();
    PumpUntil([] { return false; }, 100);
    const QString folder = MakeImages(base + QStringLiteral("/rows%1").arg(rows), rows);

    const long before = ResidentKiB();
    const int filesBefore = OpenFiles();
    QElapsedTimer timer;
    StallMeter stalls;
    PumpUntil([] { return false; }, 20);  // the meter ticks before the drop comes
    timer.start();
    QTimer::singleShot(0,
                       [&] { Drop(root.Window().findChild<QWidget*>(QStringLiteral("btn_Drop_add_file")), folder); });
    PumpUntil([&] { return root.Pages().CurrentNumber() == 1 && root.Engine().Files().GetCount() == rows; });
    QCoreApplication::processEvents();  // the first paint of the page
    const qint64 listedMs = timer.elapsed();
    const double listingPause = stalls.LongestMs();
    const long after = ResidentKiB();
    const int filesAfter = OpenFiles();

    // Scroll through the list a page at a time, painting each page at once.
    auto* page = dynamic_cast<ui::CImgConvertMsg*>(root.Pages().Current());
    auto* view = page->Part()->findChild<QAbstractItemView*>(QStringLiteral("list_convert_view"));
    QScrollBar* bar = view->verticalScrollBar();
    qint64 slowestPaintNs = 0;
    int pages = 0;
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep(), ++pages) {
        bar->setValue(value);
        QElapsedTimer paint;
        paint.start();
        view->viewport()->repaint();
        slowestPaintNs = std::max(slowestPaintNs, paint.nsecsElapsed());
    }
    std::printf("rows %6d  listed in %7.2f s  longest pause %7.2f ms  memory per row %6.2f KiB  open files %+d  "
                "scroll: %d pages, slowest repaint %.2f ms\n",
                rows, listedMs / 1000.0, listingPause, double(after - before) / rows, filesAfter - filesBefore, pages,
                slowestPaintNs / 1e6);
}

void Convert(const QString& base, int files)
{
    ui::CUiRoot root;
    root.Build();
    root.Window().resize(1014, 664);
    root.Window().show();
    const QString folder = MakeImages(base + QStringLiteral("/rows%1").arg(files), files);
    engine::CImgParam& param = root.Engine().Param();
    param.threadCount = batch.workers;
    param.quality = batch.quality;
    param.outType = engine::OutputMode::Folder;
    param.dir = base + QStringLiteral("/out%1").arg(files);
    param.createSubFolder = false;
    param.format = batch.format;
    Drop(root.Window().findChild<QWidget*>(QStringLiteral("btn_Drop_add_file")), folder);
    PumpUntil([&] { return root.Pages().CurrentNumber() == 1 && root.Engine().Files().GetCount() == files; });

    std::optional<StallMeter> stalls;
    if (batch.pauses)
        stalls.emplace();
    PumpUntil([] { return false; }, 20);  // the meter ticks before the click comes
    QElapsedTimer timer, click;
    qint64 clickNs = -1;
    QTimer::singleShot(0, [&] {
        timer.start();
        click.start();
        root.Window().findChild<QPushButton*>(QStringLiteral("btn_batch_start "))->click();
        clickNs = click.nsecsElapsed();
    });
    // Sleeping between events, as the window's own loop does: a spinning loop would take a core
    // from the helpers.
    while (clickNs < 0 || root.Engine().IsBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 ms = timer.elapsed();
    int converted = 0;
    for (const engine::ImagePtr& item : root.Engine().Files().Rows())
        converted += item->itemState == engine::kItemSucceeded;
    qint64 bytes = 0;
    for (const QFileInfo& output : QDir(param.dir).entryInfoList(QDir::Files))
        bytes += output.size();
    std::printf("batch %6d files, %d workers: %d converted in %.2f s (%.2f MB out), start click held the thread "
                "%.2f ms, longest pause %.2f ms (at %.2f s)\n",
                files, batch.workers, converted, ms / 1000.0, bytes / 1e6, clickNs / 1e6,
                stalls ? stalls->LongestMs() : 0.0, stalls ? stalls->LongestAtS() : 0.0);
    QDir(param.dir).removeRecursively();
}

}  // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir work;
    qputenv("NORVALE_COMMON_APPDATA", work.filePath(QStringLiteral("appdata")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::RegisterLayouts();
    // The analysis runs to its end; the other dialogs (import errors, success) answer at once.
    widgets::SDlgBase::SetModalHook([](widgets::SDlgBase& dialog) {
        if (auto* analysis = qobject_cast<ui::SDlgAnalyProgress*>(&dialog))
            return analysis->exec();
        return int(widgets::kCodeCancel);
    });

    std::vector<int> rows, batches;
    bool converting = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--convert")
            converting = true;
        else if (arg == "--workers" && hasValue)
            batch.workers = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--no-pauses")
            batch.pauses = false;
        else if (arg == "--quality" && hasValue)
            batch.quality = std::clamp(std::atoi(argv[++i]), 1, 100);
        else if (arg == "--sample" && hasValue)
            batch.sample = QFileInfo(QString::fromLocal8Bit(argv[++i])).absoluteFilePath();
        else if (arg == "--format" && hasValue)
            batch.format = QString::fromLocal8Bit(argv[++i]).toUpper();
        else if (std::atoi(argv[i]) > 0)
            (converting ? batches : rows).push_back(std::atoi(argv[i]));
    }
    if (argc == 1) {
        rows = {1000, 10000};
        batches = {1000, 10000};
    }
    for (int count : rows)
        ListRows(work.path(), count);
    for (int count : batches)
        Convert(work.path(), count);
    widgets::SDlgBase::SetModalHook(nullptr);
    return 0;
}
