#pragma once
// Counts of one conversion batch.
#include <QString>
#include <QStringList>
#include <map>

namespace engine {

struct CBatchStats {
    std::map<QString, int> byExtension;  // source extension as written in the path
    int processedCount = 0;
    int successCount = 0;
    int failureCount = 0;
    QStringList failedPaths;

    void Reset() { *this = CBatchStats(); }
};

}  // namespace engine
