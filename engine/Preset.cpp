/*
 * Reads and writes conversion presets as line-based "name = value" text below a fixed header line.
 * Keys is the single table linking each setting's name in the file to a writer and a validating
 * reader; PresetText walks it to write and ParsePreset walks it to read, so a new setting needs
 * one new row. The remaining functions map preset names to files in a folder under the generic
 * config location, checking each name with PresetNameProblem before it becomes a path; saving goes
 * through QSaveFile.
 */
#include "Preset.h"

#include "CImgFormatInfo.h"
#include "Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QStringConverter>
#include <functional>
#include <map>

namespace engine {

namespace {

// Must be the first line that is neither blank nor a comment.
const char* const kHeader = "norvale-preset 1";
const char* const kSuffix = ".preset";

// Names of the choices' values in the file, in enum order.
const QStringList kResizeModes{QStringLiteral("percent"), QStringLiteral("long-side"), QStringLiteral("fit"),
                               QStringLiteral("width"), QStringLiteral("height")};
const QStringList kMetadata{QStringLiteral("keep"), QStringLiteral("no-location"), QStringLiteral("colour-profile")};
const QStringList kExisting{QStringLiteral("rename"), QStringLiteral("skip"), QStringLiteral("replace")};
// Nine anchors; the watermark position is stored as an index into this list.
const QStringList kPositions{QStringLiteral("top-left"),    QStringLiteral("top"),    QStringLiteral("top-right"),
                             QStringLiteral("left"),        QStringLiteral("centre"), QStringLiteral("right"),
                             QStringLiteral("bottom-left"), QStringLiteral("bottom"), QStringLiteral("bottom-right")};

QString YesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// One key: how to write it and how to read it (false: the value is not one it takes).
struct Key {
    // The key as it appears in the file, matched exactly and case-sensitively.
    const char* name;
    std::function<QString(const CImgParam&)> write;
    std::function<bool(const QString&, CImgParam&)> read;
};

// Base 10 only; on a bad or out-of-range value `out` keeps its old value.
bool ReadInt(const QString& text, int low, int high, int& out)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Only lowercase "yes" and "no"; "Yes" or "true" are refused.
bool ReadBool(const QString& text, bool& out)
{
    if (text != QLatin1String("yes") && text != QLatin1String("no"))
        return false;
    out = text == QLatin1String("yes");
    return true;
}

template <typename Enum> bool ReadChoice(const QString& text, const QStringList& names, Enum& out)
{
    // The writers use QStringList::value, which gives an empty string for an out-of-range enum;
    // reading that value back fails here.
    const qsizetype index = names.indexOf(text);
    if (index < 0)
        return false;
    out = Enum(index);
    return true;
}

const std::vector<Key>& Keys()
{
    // Built once on first use; this order is the order PresetText writes the keys.
    static const std::vector<Key> keys = {
        {"format", [](const CImgParam& p) { return p.format; },
         [](const QString& v, CImgParam& p) {
             // Upper-cased before the lookup, so "png" and "PNG" both match; formatId is taken
             // from the found row.
             const CImgFormatInfo* row = FindOfferedOutputFormat(v.toUpper());
             if (!row)
                 return false;
             p.format = v.toUpper();
             p.formatId = row->id;
             return true;
         }},
        {"quality", [](const CImgParam& p) { return QString::number(p.quality); },
         [](const QString& v, CImgParam& p) { return ReadInt(v, 1, 100, p.quality); }},
        {"resize", [](const CImgParam& p) { return kResizeModes.value(int(p.resizeMode)); },
         [](const QString& v, CImgParam& p) { return ReadChoice(v, kResizeModes, p.resizeMode); }},
        {"resolution", [](const CImgParam& p) { return QString::number(p.resolution); },
         [](const QString& v, CImgParam& p) { return ReadInt(v, 1, 200, p.resolution); }},
        {"long-side", [](const CImgParam& p) { return QString::number(p.resizeLongSide); },
         [](const QString& v, CImgParam& p) { return ReadInt(v, 1, CImgParam::kMaxSide, p.resizeLongSide); }},
        {"width", [](const CImgParam& p) { return QString::number(p.resizeWidth); },
         [](const QString& v, CImgParam& p) { return ReadInt(v, 1, CImgParam::kMaxSide, p.resizeWidth); }},
        {"height", [](const CImgParam& p) { return QString::number(p.resizeHeight); },
         [](const QString& v, CImgParam& p) { return ReadInt(v, 1, CImgParam::kMaxSide, p.resizeHeight); }},
        {"no-enlarge", [](const CImgParam& p) { return YesNo(p.noEnlarge); },
         [](const QString& v, CImgParam& p) { return ReadBool(v, p.noEnlarge); }},
        {"dpi", [](const CImgParam& p) { return p.dpi < 0 ? QStringLiteral("unchanged") : QString::number(p.dpi); },
         [](const QString& v, CImgParam& p) {
             // "unchanged" is stored as -1, and the writer shows any negative dpi as "unchanged".
             if (v == QLatin1String("unchanged")) {
                 p.dpi = -1;
                 return true;
             }
             // Any other value must be a number from 72 to 1000.
             return ReadInt(v, 72, 1000, p.dpi);
         }},
        {"metadata", [](const CImgParam& p) { return kMetadata.value(int(p.metadata)); },
         [](const QString& v, CImgParam& p) { return ReadChoice(v, kMetadata, p.metadata); }},
        {"output",
         [](const CImgParam& p) {
             return p.outType == OutputMode::BesideSource ? QStringLiteral("beside-source") : QStringLiteral("folder");
         },
         [](const QString& v, CImgParam& p) {
             // Exactly one of the two words; the default branch of the assignment below is never
             // reached with another value.
             if (v != QLatin1String("beside-source") && v != QLatin1String("folder"))
                 return false;
             p.outType = v == QLatin1String("folder") ? OutputMode::Folder : OutputMode::BesideSource;
             return true;
         }},
        {"output-folder", [](const CImgParam& p) { return p.dir; },
         [](const QString& v, CImgParam& p) {
             // Only absolute paths are accepted.
             if (!QDir::isAbsolutePath(v))
                 return false;
             p.dir = v;
             return true;
         }},
        {"subfolder", [](const CImgParam& p) { return YesNo(p.createSubFolder); },
         [](const QString& v, CImgParam& p) { return ReadBool(v, p.createSubFolder); }},
        {"keep-tree", [](const CImgParam& p) { return YesNo(p.keepTree); },
         [](const QString& v, CImgParam& p) { return ReadBool(v, p.keepTree); }},
        {"existing", [](const CImgParam& p) { return kExisting.value(int(p.existing)); },
         [](const QString& v, CImgParam& p) { return ReadChoice(v, kExisting, p.existing); }},
        {"name-pattern", [](const CImgParam& p) { return p.namePattern; },
         [](const QString& v, CImgParam& p) {
             // Any text is accepted; the pattern is not checked here.
             p.namePattern = v;
             return true;
         }},
        {"keep-dates", [](const CImgParam& p) { return YesNo(p.keepDates); },
         [](const QString& v, CImgParam& p) { return ReadBool(v, p.keepDates); }},
        {"max-size", [](const CImgParam& p) { return QString::number(p.maxBytes); },
         [](const QString& v, CImgParam& p) {
             bool ok = false;
             // Any non-negative count is accepted, 0 included.
             const qint64 bytes = v.toLongLong(&ok, 10);
             if (!ok || bytes < 0)
                 return false;
             p.maxBytes = bytes;
             return true;
         }},
        {"watermark-text", [](const CImgParam& p) { return p.watermark.text; },
         [](const QString& v, CImgParam& p) {
             p.watermark.text = v;
             return true;
         }},
        {"watermark-image", [](const CImgParam& p) { return p.watermark.imagePath; },
         [](const QString& v, CImgParam& p) {
             // An empty path is accepted; any other must be absolute.
             if (!v.isEmpty() && !QDir::isAbsolutePath(v))
                 return false;
             p.watermark.imagePath = v;
             return true;
         }},
        {"watermark-position", [](const CImgParam& p) { return kPositions.value(p.watermark.position); },
         [](const QString& v, CImgParam& p) { return ReadChoice(v, kPositions, p.watermark.position); }},
        {"watermark-margin", [](const CImgParam& p) { return QString::number(p.watermark.marginPct); },
         [](const QString& v, CImgParam& p) { return ReadInt(v, 0, 50, p.watermark.marginPct); }},
        {"watermark-opacity", [](const CImgParam& p) { return QString::number(p.watermark.opacityPct); },
         [](const QString& v, CImgParam& p) { return ReadInt(v, 1, 100, p.watermark.opacityPct); }},
        {"watermark-size", [](const CImgParam& p) { return QString::number(p.watermark.sizePct); },
         [](const QString& v, CImgParam& p) { return ReadInt(v, 1, 100, p.watermark.sizePct); }},
    };
    return keys;
}

// The same range UnsafeNameReason refuses: below 0x20 and DEL, so a tab counts.
bool HasControl(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

}  // namespace

// The same list the file stores, so callers can show the names a preset uses.
const QStringList& WatermarkPositionNames()
{
    return kPositions;
}

const QStringList& ExistingOutputNames()
{
    return kExisting;
}

QString PresetText(const CImgParam& param)
{
    // The comment line comes before the header, which ParsePreset allows because comment lines are
    // skipped.
    QString text =
        QStringLiteral("# Norvale conversion preset (see docs/presets.md)\n") + QLatin1String(kHeader) + u'\n';
    for (const Key& key : Keys())
        text += QLatin1String(key.name) + QStringLiteral(" = ") + key.write(param) + u'\n';
    return text;
}

bool ParsePreset(const QByteArray& bytes, const QString& source, CImgParam& param, QString& error)
{
    // Invalid UTF-8 sets hasError on the decoder, checked right after decoding.
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // Writes "source, line N: reason" into `error` and returns false, so each check can simply
    // return it.
    const auto fail = [&](int line, const QString& why) {
        error = shell::Text::tr("%1，第 %2 行：%3").arg(source).arg(line).arg(why);
        return false;
    };
    if (decoder.hasError())
        return fail(1, shell::Text::tr("不是 Norvale 预设（应为以“%1”开头的 UTF-8 文本）").arg(QLatin1String(kHeader)));
    // Work on a copy: `param` changes only when the whole file parses, and keys the file leaves
    // out keep their current values.
    CImgParam read = param;
    bool headerSeen = false;
    QSet<QString> seen;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i) + 1;
        QString line = lines[i];
        // CRLF files parse like LF ones.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Only whole lines starting with "#" are comments; a "#" after a value is part of the
        // value.
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (!headerSeen) {
            if (trimmed != QLatin1String(kHeader))
                return fail(number, shell::Text::tr("不是 Norvale 预设（应以“%1”开头）").arg(QLatin1String(kHeader)));
            headerSeen = true;
            continue;
        }
        // Split at the first "=", so a value may itself contain "=".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            return fail(number, shell::Text::tr("应为“名称 = 值”"));
        const QString name = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Trimming has already removed outer whitespace, so this catches a tab or other control
        // character inside the value.
        if (HasControl(value))
            return fail(number, shell::Text::tr("值中有控制字符"));
        const Key* key = nullptr;
        for (const Key& candidate : Keys()) {
            if (name == QLatin1String(candidate.name))
                key = &candidate;
        }
        if (!key)
            return fail(number, shell::Text::tr("未知的设置“%1”").arg(name));
        // Checked after the name is known to be valid, so an unknown name is reported as such and
        // not as a repeat.
        if (seen.contains(name))
            return fail(number, shell::Text::tr("设置“%1”出现了两次").arg(name));
        seen.insert(name);
        if (!key->read(value, read))
            return fail(number, shell::Text::tr("设置“%1”的值“%2”无效").arg(name, value));
    }
    // A file of only blank and comment lines has no header.
    if (!headerSeen)
        return fail(1, shell::Text::tr("不是 Norvale 预设（应以“%1”开头）").arg(QLatin1String(kHeader)));
    param = read;
    return true;
}

QString PresetNameProblem(const QString& name)
{
    if (name.trimmed().isEmpty())
        return shell::Text::tr("预设名称不能为空");
    // Counted in UTF-16 code units, as QString::size counts.
    if (name.size() > 100)
        return shell::Text::tr("预设名称不能超过 100 个字符");
    // Without slashes a name stays one file directly inside the preset folder; the leading-dot
    // rule below also rules out "." and "..".
    if (name.contains(u'/') || name.contains(u'\\') || HasControl(name))
        return shell::Text::tr("预设名称不能包含“/”、“\\”或控制字符");
    if (name.startsWith(u'.'))
        return shell::Text::tr("预设名称不能以“.”开头");
    return {};
}

QString PresetFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/norvale/presets");
}

QString PresetPath(const QString& name)
{
    return PresetFolder() + u'/' + name + QLatin1String(kSuffix);
}

QStringList PresetNames()
{
    QStringList names;
    const QDir folder(PresetFolder());
    // Only regular files ending in ".preset", sorted by name; completeBaseName drops only the last
    // suffix, so "a.b.preset" lists as "a.b".
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.preset")}, QDir::Files, QDir::Name)) {
        const QString name = info.completeBaseName();
        // Files whose names LoadPreset would refuse are left out.
        if (PresetNameProblem(name).isEmpty())
            names.append(name);
    }
    return names;
}

bool LoadPreset(const QString& name, CImgParam& param, QString& error)
{
    if (const QString problem = PresetNameProblem(name); !problem.isEmpty()) {
        error = problem;
        return false;
    }
    QFile file(PresetPath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        error = shell::Text::tr("没有名为“%1”的预设（%2）").arg(name, file.fileName());
        return false;
    }
    // A preset is a few hundred bytes; anything far larger is not one.
    const QByteArray bytes = file.read(64 * 1024 + 1);
    if (bytes.size() > 64 * 1024) {
        error = shell::Text::tr("%1，第 1 行：文件太大，不是 Norvale 预设").arg(file.fileName());
        return false;
    }
    return ParsePreset(bytes, file.fileName(), param, error);
}

bool SavePreset(const QString& name, const CImgParam& param, QString& error)
{
    if (const QString problem = PresetNameProblem(name); !problem.isEmpty()) {
        error = problem;
        return false;
    }
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(PresetFolder())) {
        error = shell::Text::tr("无法创建文件夹“%1”").arg(PresetFolder());
        return false;
    }
    QSaveFile file(PresetPath(name));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an earlier preset of that name as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(PresetText(param).toUtf8()) < 0 || !file.commit()) {
        error = shell::Text::tr("无法保存预设“%1”：%2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool RenamePreset(const QString& from, const QString& to, QString& error)
{
    if (const QString problem = PresetNameProblem(to); !problem.isEmpty()) {
        error = problem;
        return false;
    }
    // An existing preset under the new name is refused rather than overwritten.
    if (QFileInfo::exists(PresetPath(to))) {
        error = shell::Text::tr("已有名为“%1”的预设").arg(to);
        return false;
    }
    // A missing `from` preset makes the rename fail with this same message.
    if (!QFile::rename(PresetPath(from), PresetPath(to))) {
        error = shell::Text::tr("无法将预设“%1”改名为“%2”").arg(from, to);
        return false;
    }
    return true;
}

bool DeletePreset(const QString& name, QString& error)
{
    // An invalid name and a failed removal give the same message; no file is touched for an
    // invalid name.
    if (PresetNameProblem(name).isEmpty() && QFile::remove(PresetPath(name)))
        return true;
    error = shell::Text::tr("无法删除预设“%1”").arg(name);
    return false;
}

}  // namespace engine
