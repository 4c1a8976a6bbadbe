/*
 * Builds usage-statistics events as CCodeData documents and hands them to the product services for
 * sending. Each event starts from NewEvent's base fields and then gets its own extension values.
 * ReportConversion and ReportWebLoadFail send nothing while the report switch is not "1";
 * otherwise they pass the event to SendStatEvent on their own channel. FormatByteSize produces the
 * size text stored in the source parameters.
 */
#include "UsageReport.h"

#include "CImgParam.h"
#include "CImgTaskResult.h"
#include "ProductServices.h"
#include "SysText.h"

#include <QFileInfo>

namespace online {

namespace {

// The common base of both events: empty window and button, type "process".
CCodeData NewEvent()
{
    CCodeData event;
    event.setWindow(QString());
    event.setButton(QString());
    event.setType(QStringLiteral("process"));
    return event;
}

// The text after the last "." of the file name, in lower case; empty without one.
QString SourceExtension(const QString& path)
{
    // A dot before the last "/" belongs to a folder name, so "/a.b/c" gives empty, while
    // "/x/Photo.JPG" gives "jpg".
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < path.lastIndexOf(u'/'))
        return {};
    return path.mid(dot + 1).toLower();
}

CjJsonCpp SourceParameters(const QString& path)
{
    const QFileInfo info(path);
    CjJsonCpp object;
    object.setStrMember(QStringLiteral("format"), SourceExtension(path));
    // A path that is not an existing regular file reports size 0, shown as "0.00B".
    object.setStrMember(QStringLiteral("size"), FormatByteSize(info.isFile() ? info.size() : 0));
    return object;
}

}  // namespace

bool IsReportingOn()
{
    return ProductServices().ReportSwitch() == QStringLiteral("1");
}

void SendStatEvent(const QString& channel, const CjJsonCpp& document)
{
    ProductServices().SendStatEvent(channel, document.serializeWide());
}

CCodeData ConversionEvent(const engine::CImgTaskResult& result, const engine::CImgParam& settings)
{
    CCodeData event = NewEvent();
    event.setExtStr(QStringLiteral("function_module"), QStringLiteral("picture_transfer"));
    const CjJsonCpp source = SourceParameters(result.sourcePath);
    event.setExtObj(QStringLiteral("import_picture_parameter"), source);
    event.setExtObj(QStringLiteral("export_picture_parameter"), source);

    CjJsonCpp transfer;
    transfer.setStrMember(QStringLiteral("format"), settings.format.toLower());
    // Percent texts: resolution 50 gives "50%". A negative dpi is sent as a fixed text instead of
    // a value such as "300dpi".
    transfer.setStrMember(QStringLiteral("ratio"), QString::asprintf("%d%%", settings.resolution));
    transfer.setStrMember(QStringLiteral("quality"), QString::asprintf("%d%%", settings.quality));
    transfer.setStrMember(QStringLiteral("dpi"),
                          settings.dpi >= 0 ? QString::asprintf("%ddpi", settings.dpi) : QStringLiteral("不修改"));
    event.setExtObj(QStringLiteral("transfer_picture_parameter"), transfer);
    // Any result code other than kConverted is sent as "0".
    event.setExtStr(QStringLiteral("result"),
                    result.code == engine::kConverted ? QStringLiteral("1") : QStringLiteral("0"));
    return event;
}

void ReportConversion(const engine::CImgTaskResult& result, const engine::CImgParam& settings)
{
    if (!IsReportingOn())
        return;
    SendStatEvent(QStringLiteral("1"), ConversionEvent(result, settings));
}

CCodeData WebLoadFailEvent(const QString& url)
{
    CCodeData event = NewEvent();
    event.setExtStr(QStringLiteral("describe"), QStringLiteral("load_web_page_fail"));
    // The URL is sent as the Base64 text of its UTF-8 bytes, not as plain text.
    const QByteArray utf8 = url.toUtf8();
    event.setExtStr(QStringLiteral("url"), shell::Base64EncodeWide(utf8.constData(), size_t(utf8.size())));
    return event;
}

void ReportWebLoadFail(const QString& url)
{
    if (!IsReportingOn())
        return;
    SendStatEvent(QStringLiteral("3"), WebLoadFailEvent(url));
}

QString FormatByteSize(int64_t bytes)
{
    static const char* const kUnits[] = {"B", "KB", "MB", "GB"};
    long long count = bytes < 0 ? 0 : bytes;
    int remainder = 0;
    int unit = 0;
    // Each step divides by 1024 and keeps only that step's remainder. For 1536, the count becomes
    // 1, the remainder 512 and the unit KB; 512/10.24 gives 50 hundredths, so the text is
    // "1.50KB". Past GB the count keeps growing, and a negative size prints "0.00B".
    while (count >= 1024 && unit < 3) {
        remainder = int(count & 1023);
        count >>= 10;
        ++unit;
    }
    return QString::asprintf("%lld.%02d%s", count, int(remainder / 10.24), kUnits[unit]);
}

}  // namespace online
