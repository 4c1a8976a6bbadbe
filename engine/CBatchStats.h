#pragma once
// Counts of one conversion batch.
#include <QString>
#include <QtGlobal>
#include <QStringList>
#include <map>

namespace engine {

struct CBatchStats {
    std::map<QString, int> byExtension;  // source extension as written in the path
    int processedCount = 0;
    int successCount = 0;
    int failureCount = 0;
    int skippedCount = 0;   // outputs that existed and were kept
    qint64 inputBytes = 0;  // of the converted files
    qint64 outputBytes = 0;
    QStringList failedPaths;

    void Reset() { *this = CBatchStats(); }
};

}  // namespace engine
