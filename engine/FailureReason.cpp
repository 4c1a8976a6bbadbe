/*
 * Turns the imaging module's reason text into words for the user. Parse splits the code from its
 * key=value lines, and DescribeFailure picks the sentence for the code and fills in its values.
 * FailureText ties both to a converter and sends the module's own error text to the diagnostic
 * output.
 */
#include "FailureReason.h"

#include "DebugOutput.h"
#include "ImgConverterFactory.h"
#include "Text.h"
#include "SysText.h"

namespace engine {

using shell::Text;

FailureReason FailureReason::Parse(const QString& reason)
{
    FailureReason parsed;
    const QStringList lines = reason.split(u'\n');
    // Only the code line is trimmed; value lines keep their spaces. For example,
    // "too-large\nwidth=40000\nheight=30000" gives code "too-large" with width "40000" and height
    // "30000".
    parsed.code = lines.value(0).trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype equals = lines[i].indexOf(u'=');
        // Lines without "=", or that start with it, are ignored, and a repeated key keeps its last
        // value.
        if (equals > 0)
            parsed.values.insert(lines[i].left(equals), lines[i].mid(equals + 1));
    }
    return parsed;
}

QString DescribeFailure(const FailureReason& reason, const QString& moduleText)
{
    // A missing key gives an empty string, which is what a sentence needing that value receives.
    const auto value = [&reason](const char* key) { return reason.values.value(QLatin1String(key)); };
    const QString format = value("format");
    // The size wording is used only when both width and height are present.
    const bool sized = !value("width").isEmpty() && !value("height").isEmpty();
    const QString code = reason.code;
    if (code.isEmpty())
        return moduleText;
    if (code == QLatin1String("open"))
        return Text::tr("无法打开该文件");
    if (code == QLatin1String("empty"))
        return Text::tr("文件是空的（0 字节）");
    if (code == QLatin1String("damaged"))
        return format.isEmpty() ? Text::tr("文件已损坏，或不是其扩展名所示的格式")
                                : Text::tr("文件已损坏，或不是其扩展名所示的 %1 格式").arg(format);
    if (code == QLatin1String("unsupported"))
        return format.isEmpty() ? Text::tr("不支持该文件的格式") : Text::tr("不支持 %1 格式").arg(format);
    if (code == QLatin1String("too-large"))
        return sized ? Text::tr("图片为 %1 × %2 像素，超出了可处理的大小").arg(value("width"), value("height"))
                     : Text::tr("图片超出了可处理的大小");
    if (code == QLatin1String("budget"))
        return sized ? Text::tr("图片为 %1 × %2 像素，所需内存超出了每个文件可用的 %3")
                           .arg(value("width"), value("height"), value("budget"))
                     : Text::tr("所需内存超出了每个文件可用的 %1").arg(value("budget"));
    if (code == QLatin1String("icon-entries"))
        return Text::tr("图标列出了 %1 个图像，超过了图标最多可含的 %2 个").arg(value("count"), value("limit"));
    if (code == QLatin1String("memory"))
        return Text::tr("内存或磁盘空间不足");
    if (code == QLatin1String("blocked"))
        return Text::tr("出于安全考虑，本系统不处理 %1 格式").arg(format);
    if (code == QLatin1String("timeout"))
        return Text::tr("处理超过 %1 秒，已停止").arg(value("seconds"));
    if (code == QLatin1String("crashed"))
        return Text::tr("图像库处理该文件时意外停止");
    if (code == QLatin1String("write"))
        return format.isEmpty() ? Text::tr("无法写入输出文件") : Text::tr("无法写入 %1 文件").arg(format);
    if (code == QLatin1String("cancelled"))
        return Text::tr("已取消");
    // Any code not matched above gets the generic module sentence.
    return Text::tr("图像模块无法处理该文件");
}

QString FailureText(IImgConverterFactory& factory, IImgConvert& converter)
{
    QString text;
    if (const char* error = converter.GetLastErrorText())
        shell::Utf8ToWide(error, text);
    if (!text.isEmpty())
        shell::DebugOutput(QStringLiteral("imaging: %1\n").arg(text));
    // The module's text is used only as the fallback for an empty reason code.
    return DescribeFailure(FailureReason::Parse(factory.LastErrorReason(converter)), text);
}

}  // namespace engine
