#pragma once
// Command-line parsing of norvale-cli, kept free of I/O so it can be tested as a table.
#include "CImgParam.h"
#include "FileList.h"

#include <QString>
#include <QStringList>

namespace cli {

struct CliOptions {
    bool help = false;
    bool version = false;
    bool listFormats = false;
    bool sandboxStatus = false;  // print the conversion helpers' protections
    bool json = false;
    QString format = QStringLiteral("JPG");  // an output format name, upper case
    int resolution = 100;                    // percent, 1..200
    int quality = 100;                       // 1..100
    int dpi = -1;                            // -1 = unchanged, else 72..1000
    QString outputDir;                       // empty: beside each source
    bool subFolder = true;                   // outputs go into a "Norvale" sub-folder
    int threads = 1;
    int timeLimitSeconds = 0;  // per file; 0 = 2 minutes plus 3 s per megapixel read and written
    int memoryBudgetMiB = 0;   // per file being converted; 0 = memory / (threads + 1), at most 4 GiB
    engine::MetadataChoice metadata = engine::MetadataChoice::KeepAll;  // --strip-location, --strip
    QStringList paths;
    engine::ResizeMode resizeMode = engine::ResizeMode::Percent;  // one of -r, --long-side, --fit, --width, --height
    int longSide = 0;                                             // pixels, for --long-side
    int resizeWidth = 0;                                          // pixels, for --fit and --width
    int resizeHeight = 0;                                         // pixels, for --fit and --height
    bool noEnlarge = false;                                       // never make an image larger
    bool keepTree = false;  // recreate the given folders' trees in the output folder
    engine::ExistingOutput existing = engine::ExistingOutput::Rename;  // --existing
    QString namePattern;                                               // --name-pattern
    bool keepDates = false;                                            // --keep-dates
    qint64 maxBytes = 0;                                               // --max-size
    engine::WatermarkChoice watermark;                                 // --watermark-*
    QString preset;                                                    // --preset: start from this preset's settings
    QString savePreset;  // --save-preset: store the settings under this name
    bool listPresets = false;
    QStringList given;  // long names of the conversion options given, which override a preset
    // Beyond one machine: a list of files, one shard of it, a journal to resume from.
    QString filesFrom;           // --files-from: a list file, "-" for standard input
    bool nulSeparated = false;   // -0: the list is separated by NUL bytes
    Shard shard;                 // --shard K/N; count 1 takes every file
    QString journal;             // --journal FILE
    bool mergeJournals = false;  // --merge-journals: the paths are journals to add up
    QString error;               // non-empty: a usage error naming the bad argument or value
};

// `defaultThreads` is the number used without -j.
CliOptions ParseArguments(const QStringList& arguments, int defaultThreads);
// The settings of the run: `base` (the command line's defaults, or a preset read over them) with
// every option given on top. Empty `error` unless the result cannot be used.
engine::CImgParam ConversionParam(const CliOptions& options, const engine::CImgParam& base, QString& error);
// Settings with no option given: outputs beside their sources, in a "Norvale" sub-folder.
engine::CImgParam DefaultParam();
// "500K" -> 500000; K, M, G count 1000s, KiB, MiB, GiB 1024s; -1 when not a size.
qint64 ParseByteSize(const QString& text);
QString HelpText();
// The readable, then the writable formats of the format table, in table order.
QString FormatListText();

}  // namespace cli
