#include "CIConfigFile.h"

#include "Preset.h"

namespace engine {

namespace {

// Keys in the order they are read and written.
const QString kOutType = QStringLiteral("outtype");
const QString kDir = QStringLiteral("dir");
const QString kFormat = QStringLiteral("format");
const QString kDpi = QStringLiteral("dpi");
const QString kResolution = QStringLiteral("resolution");
const QString kQuality = QStringLiteral("quality");
const QString kInputDir = QStringLiteral("inputdir");
const QString kThread = QStringLiteral("thread");
// A modern output (AVIF, HEIC, JXL) under a key of its own: "format" accepts only the 54, so
// older files, and older versions reading ours, fall back to JPG as before.
const QString kModernFormat = QStringLiteral("modernformat");

bool IsModern(const QString& name)
{
    for (const CImgFormatInfo& row : ModernFormats()) {
        if (row.name == name)
            return true;
    }
    return false;
}

// Later additions: a file without them gives the settings as they were before.
const QString kResizeMode = QStringLiteral("resizeMode");
const QString kResizeLongSide = QStringLiteral("resizeLongSide");
const QString kResizeWidth = QStringLiteral("resizeWidth");
const QString kResizeHeight = QStringLiteral("resizeHeight");
const QString kNoEnlarge = QStringLiteral("noEnlarge");
const QString kKeepTree = QStringLiteral("keepTree");

// A side length from the file, or `fallback` when it is not one the settings can hold.
int ReadSide(const CIConfigFile& config, const QString& key, int fallback)
{
    const int value = config.ReadInt(key, fallback);
    return value >= 1 && value <= CImgParam::kMaxSide ? value : fallback;
}

ResizeMode ReadResizeMode(const CIConfigFile& config, ResizeMode fallback)
{
    const int value = config.ReadInt(kResizeMode, int(fallback));
    return value >= int(ResizeMode::Percent) && value <= int(ResizeMode::Height) ? ResizeMode(value)
                                                                                 : ResizeMode::Percent;
}
const QString kMetadata = QStringLiteral("metadata");    // absent in older files: keep all
const QString kTimeLimit = QStringLiteral("timeLimit");  // seconds per file; absent: automatic
// The output choices, all in one key as a preset's text: absent until one is changed.
const QString kOutputChoices = QStringLiteral("outputChoices");

// The choices a file keeps under kOutputChoices, in the preset format without its header line.
QString OutputChoicesText(const CImgParam& param)
{
    QStringList lines;
    const QStringList keys{QStringLiteral("existing"),           QStringLiteral("name-pattern"),
                           QStringLiteral("keep-dates"),         QStringLiteral("max-size"),
                           QStringLiteral("watermark-text"),     QStringLiteral("watermark-image"),
                           QStringLiteral("watermark-position"), QStringLiteral("watermark-margin"),
                           QStringLiteral("watermark-opacity"),  QStringLiteral("watermark-size")};
    for (const QString& line : PresetText(param).split(u'\n')) {
        if (keys.contains(line.section(u' ', 0, 0)))
            lines.append(line);
    }
    return lines.join(u'\x1f');  // one INI value: the unit separator stands for the line ends
}

}  // namespace

void CIConfigFile::LoadFromIni()
{
    SetSection(QLatin1String(kSection));
    // Only 1 means beside the sources; anything else is the chosen folder.
    param_.outType = ReadInt(kOutType, int(param_.outType)) == int(OutputMode::BesideSource) ? OutputMode::BesideSource
                                                                                             : OutputMode::Folder;
    param_.dir = ReadText(kDir, param_.dir);
    param_.format = ReadText(kFormat, param_.format);
    param_.dpi = ReadInt(kDpi, param_.dpi);
    param_.resolution = ReadInt(kResolution, param_.resolution);
    param_.quality = ReadInt(kQuality, param_.quality);
    param_.inputDir = ReadText(kInputDir, param_.inputDir);
    param_.threadCount = ReadInt(kThread, param_.threadCount);
    param_.resizeMode = ReadResizeMode(*this, param_.resizeMode);
    param_.resizeLongSide = ReadSide(*this, kResizeLongSide, param_.resizeLongSide);
    param_.resizeWidth = ReadSide(*this, kResizeWidth, param_.resizeWidth);
    param_.resizeHeight = ReadSide(*this, kResizeHeight, param_.resizeHeight);
    param_.noEnlarge = ReadInt(kNoEnlarge, param_.noEnlarge ? 1 : 0) != 0;
    param_.keepTree = ReadInt(kKeepTree, param_.keepTree ? 1 : 0) != 0;
    const int metadata = ReadInt(kMetadata, int(param_.metadata));
    param_.metadata = metadata >= int(MetadataChoice::KeepAll) && metadata <= int(MetadataChoice::ColourProfileOnly)
        ? MetadataChoice(metadata)
        : MetadataChoice::KeepAll;
    const int timeLimit = ReadInt(kTimeLimit, 0);
    param_.timeLimitSeconds = timeLimit >= 0 && timeLimit <= CImgParam::kMaxTimeLimit ? timeLimit : 0;

    if (const CImgFormatInfo* row = FindOutputFormat(param_.format)) {
        param_.formatId = row->id;
    } else {
        param_.formatId = kDefaultFormatId;
        param_.format = QStringLiteral("JPG");
    }
    // A damaged value changes nothing (ParsePreset applies all or none).
    const QString choices = ReadText(kOutputChoices, QString());
    if (!choices.isEmpty()) {
        QString ignored;
        const QByteArray text = "norvale-preset 1\n" + QString(choices).replace(u'\x1f', u'\n').toUtf8();
        ParsePreset(text, Path(), param_, ignored);
    }
    const QString modern = ReadText(kModernFormat, QString());
    if (IsModern(modern)) {
        param_.format = modern;
        param_.formatId = FindOfferedOutputFormat(modern)->id;
    }
}

bool CIConfigFile::SaveToIni()
{
    if (Path().isEmpty())
        return false;
    SetSection(QLatin1String(kSection));
    BeginWrites();  // one write of the file for all the keys, none when nothing changed
    bool ok = WriteInt(kOutType, int(param_.outType));
    ok &= WriteText(kDir, param_.dir);
    ok &= WriteText(kFormat, param_.format);
    ok &= WriteInt(kDpi, param_.dpi);
    ok &= WriteInt(kResolution, param_.resolution);
    ok &= WriteInt(kQuality, param_.quality);
    ok &= WriteText(kInputDir, param_.inputDir);
    ok &= WriteInt(kThread, param_.threadCount);
    // Written only while it has a say, so a file that never held a modern output stays as it was.
    const QString modern = IsModern(param_.format) ? param_.format : QString();
    if (!modern.isEmpty() || !ReadText(kModernFormat, QString()).isEmpty())
        ok &= WriteText(kModernFormat, modern);
    ok &= WriteInt(kResizeMode, int(param_.resizeMode));
    ok &= WriteInt(kResizeLongSide, param_.resizeLongSide);
    ok &= WriteInt(kResizeWidth, param_.resizeWidth);
    ok &= WriteInt(kResizeHeight, param_.resizeHeight);
    ok &= WriteInt(kNoEnlarge, param_.noEnlarge ? 1 : 0);
    ok &= WriteInt(kKeepTree, param_.keepTree ? 1 : 0);
    // A file that never had a choice stays as it was, byte for byte.
    if (param_.metadata != MetadataChoice::KeepAll || !ReadText(kMetadata, QString()).isEmpty())
        ok &= WriteInt(kMetadata, int(param_.metadata));
    if (param_.timeLimitSeconds != 0 || !ReadText(kTimeLimit, QString()).isEmpty())
        ok &= WriteInt(kTimeLimit, param_.timeLimitSeconds);
    const QString choices = OutputChoicesText(param_);
    if (choices != OutputChoicesText(CImgParam()) || !ReadText(kOutputChoices, QString()).isEmpty())
        ok &= WriteText(kOutputChoices, choices);
    return EndWrites() && ok;
}

}  // namespace engine
