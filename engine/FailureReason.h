#pragma once
// The imaging module's reason for a failed file, worded in the user's language. The module's own
// account (with the libraries' words) goes to the diagnostic output only.
#include <QHash>
#include <QString>

class IImgConvert;

namespace engine {

class IImgConverterFactory;

struct FailureReason {
    QString code;                    // "damaged", "too-large", ... (see the module's header)
    QHash<QString, QString> values;  // "format", "width", "height", "budget", "seconds", "library"

    // Reads the module's reason: the code on the first line, then "key=value" lines.
    static FailureReason Parse(const QString& reason);
};

// The words for `reason`; `moduleText` stands when the reason is empty (a converter that gives
// none).
QString DescribeFailure(const FailureReason& reason, const QString& moduleText);

// The last failure of `converter` in the user's language; the module's text is written to the
// diagnostic output.
QString FailureText(IImgConverterFactory& factory, IImgConvert& converter);

}  // namespace engine
