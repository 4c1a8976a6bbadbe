/*
 * Keeps one row per path in a vector, with a hash from path to row position so that Queue and
 * Finish find rows directly, and keeps the finished count as calls arrive instead of recounting.
 */
#include "CBatchList.h"

#include <algorithm>

namespace engine {

void CBatchList::Clear()
{
    rows_.clear();
    index_.clear();
    finished_ = 0;
}

void CBatchList::Queue(const QString& path, const ProgressValue& progress)
{
    const auto found = index_.constFind(path);
    if (found == index_.cend()) {
        index_.insert(path, rows_.size());
        rows_.push_back({progress});
        return;
    }
    Row& row = rows_[*found];
    // A finished row that is queued again is unfinished, so its count is given back before the
    // reset, which also clears its cancelled mark.
    if (row.finished)
        --finished_;
    row = {progress};
}

void CBatchList::Finish(const QString& path, bool cancelled)
{
    const auto found = index_.constFind(path);
    if (found == index_.cend() || rows_[*found].finished)
        return;
    rows_[*found].finished = true;
    rows_[*found].cancelled = cancelled;
    ++finished_;
}

int CBatchList::Progress() const
{
    if (rows_.empty())
        return 0;
    int64_t sum = 0;
    for (const Row& row : rows_)
        if (!row.cancelled && row.progress)
            sum += std::clamp(int(*row.progress), 0, 100);
    // Example: rows at 100, 50 and one cancelled give (100 + 50) × 100 / 3 = 5000.
    return int(sum * 100 / int64_t(rows_.size()));
}

}  // namespace engine
