#pragma once
// The rows of one batch, for its counters and its total progress: each row counts once however
// often it is queued (a retry during the batch makes it unfinished again), and a row whose run
// was cancelled counts as finished but adds nothing to the progress, which thus says how much of
// the batch was converted.
#include "ProgressValue.h"

#include <QHash>
#include <QString>
#include <vector>

namespace engine {

class CBatchList {
public:
    void Clear();
    // The row joins the batch, or is queued again.
    void Queue(const QString& path, const ProgressValue& progress);
    // The row's run ended; a path that is not in the batch, or already finished, changes nothing.
    void Finish(const QString& path, bool cancelled);

    int Queued() const { return int(rows_.size()); }
    int Finished() const { return finished_; }
    // The batch's progress in hundredths of a percent, 0..10000.
    int Progress() const;

private:
    struct Row {
        ProgressValue progress;
        bool finished = false;
        bool cancelled = false;
    };
    std::vector<Row> rows_;
    QHash<QString, size_t> index_;
    int finished_ = 0;
};

}  // namespace engine
