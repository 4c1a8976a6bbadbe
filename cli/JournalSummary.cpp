/*
 * Formats a merged journal summary either as one compact JSON object per call or as a count line
 * followed by one line per failure.
 */
#include "JournalSummary.h"

#include "TerminalText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

QString MergedSummaryText(const engine::MergedSummary& summary, bool json)
{
    if (json) {
        const QJsonObject o{{QStringLiteral("summary"), true},
                            {QStringLiteral("converted"), summary.converted},
                            {QStringLiteral("failed"), summary.failed},
                            {QStringLiteral("bytes"), qint64(summary.bytes)},
                            {QStringLiteral("failures"), QJsonArray::fromStringList(summary.failures)}};
        // Compact output keeps the object on a single line, so the result always ends in exactly
        // one newline.
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + u'\n';
    }
    QString text = QStringLiteral("%1 converted, %2 failed, %3 bytes written\n")
                       .arg(summary.converted)
                       .arg(summary.failed)
                       .arg(summary.bytes);
    for (const QString& failure : summary.failures)
        text += QStringLiteral("failed: ") + TerminalSafe(failure) + u'\n';
    return text;
}

}  // namespace cli
