#include "CIConfigFile.h"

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
const QString kMetadata = QStringLiteral("metadata");  // absent in older files: keep all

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
    const int metadata = ReadInt(kMetadata, int(param_.metadata));
    param_.metadata = metadata >= int(MetadataChoice::KeepAll) && metadata <= int(MetadataChoice::ColourProfileOnly)
                          ? MetadataChoice(metadata)
                          : MetadataChoice::KeepAll;

    if (const CImgFormatInfo* row = FindOutputFormat(param_.format)) {
        param_.formatId = row->id;
    } else {
        param_.formatId = kDefaultFormatId;
        param_.format = QStringLiteral("JPG");
    }
}

bool CIConfigFile::SaveToIni()
{
    if (Path().isEmpty())
        return false;
    SetSection(QLatin1String(kSection));
    bool ok = WriteInt(kOutType, int(param_.outType));
    ok &= WriteText(kDir, param_.dir);
    ok &= WriteText(kFormat, param_.format);
    ok &= WriteInt(kDpi, param_.dpi);
    ok &= WriteInt(kResolution, param_.resolution);
    ok &= WriteInt(kQuality, param_.quality);
    ok &= WriteText(kInputDir, param_.inputDir);
    ok &= WriteInt(kThread, param_.threadCount);
    // A file that never had a choice stays as it was, byte for byte.
    if (param_.metadata != MetadataChoice::KeepAll || !ReadText(kMetadata, QString()).isEmpty())
        ok &= WriteInt(kMetadata, int(param_.metadata));
    return ok;
}

}  // namespace engine
