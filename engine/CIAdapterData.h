#pragma once
// The file list: listed items keyed by source path in list order, the stop-requested flag, and
// the observers (the list model) told which row changed and how. Changed on the UI thread only;
// workers write only the items' progress atomics, which PollProgress turns into row changes.
#include "CIImage.h"
#include "KvVector.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

using ImagePtr = std::shared_ptr<CIImage>;

// What happened to the list; `row` is the position (before the change for a removal).
struct RowChange {
    enum Kind { Inserted, Removed, Changed, Reset };
    Kind kind = Reset;
    int row = -1;
};
using RowObserver = std::function<void(const RowChange&)>;

class CIAdapterData {
public:
    virtual ~CIAdapterData() = default;

    // Adds the item, or replaces the one listed under its path (keeping its position).
    void SetRow(const ImagePtr& item);
    // The item listed under `path`, or null.
    ImagePtr FindRow(const QString& path) const;
    // The item listed under `path`; throws KvVectorError when absent.
    const ImagePtr& GetRow(const QString& path) const { return rows_.Get(path); }
    const ImagePtr& RowAt(size_t position) const { return rows_.At(position); }
    int IndexOf(const QString& path) const { return rows_.IndexOf(path); }
    bool RemoveRow(const QString& path);
    void Clear();
    int GetCount() const { return int(rows_.Size()); }
    const std::vector<ImagePtr>& Rows() const { return rows_.Values(); }

    // No effect for a path that is not listed.
    void SetState(const QString& path, int32_t state);
    void SetErrorText(const QString& path, const QString& text);

    void SetStopRequested(bool requested) { stopRequested_ = requested; }
    bool StopRequested() const { return stopRequested_; }

    // "row_0".."row_4": the template children of the five columns.
    static QString ColumnName(int column) { return QStringLiteral("row_%1").arg(column); }

    void AddObserver(RowObserver observer) { observers_.push_back(std::move(observer)); }
    // Tells the observers of every row whose progress moved since the last poll.
    void PollProgress();

private:
    void Notify(RowChange::Kind kind, int row) const;

    KvVector<QString, ImagePtr> rows_;
    std::vector<int32_t> shownProgress_;  // per row: the progress observers last heard of
    bool stopRequested_ = false;
    std::vector<RowObserver> observers_;
};

}  // namespace engine
