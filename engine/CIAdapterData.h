#pragma once
// The file list: listed items keyed by source path in list order, the stop-requested flag, and
// the observers (the list model) told which rows change and how: insertions, removals and resets
// both before and after they happen, so that a model can announce them in Qt's two steps. Changed
// on the UI thread only; workers write only the items' progress atomics, which PollProgress turns
// into row changes.
#include "CIImage.h"
#include "KvVector.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

using ImagePtr = std::shared_ptr<CIImage>;

// What happens to the list: rows `row`..`last` (positions before the change for a removal).
// Insertions, removals and resets come twice, Before and After; a change of rows comes once.
struct RowChange {
    enum Kind { Inserted, Removed, Changed, Reset };
    enum Phase { Before, After };
    Kind kind = Reset;
    int row = -1;
    int last = -1;
    Phase phase = After;
};
using RowObserver = std::function<void(const RowChange&)>;

struct RowObserverList;

// An observer's link to the list: it ends when this is destroyed or reset, also after the list
// itself has gone.
class RowSubscription {
public:
    RowSubscription() = default;
    RowSubscription(std::weak_ptr<RowObserverList> list, int id);
    RowSubscription(RowSubscription&& other) noexcept;
    RowSubscription& operator=(RowSubscription&& other) noexcept;
    RowSubscription(const RowSubscription&) = delete;
    RowSubscription& operator=(const RowSubscription&) = delete;
    ~RowSubscription() { Reset(); }

    void Reset();
    bool Active() const { return !list_.expired() && id_ != 0; }

private:
    std::weak_ptr<RowObserverList> list_;
    int id_ = 0;
};

class CIAdapterData {
public:
    CIAdapterData();
    virtual ~CIAdapterData() = default;

    // Adds the item, or replaces the one listed under its path (keeping its position).
    void SetRow(const ImagePtr& item);
    // Adds or replaces several items: the new ones arrive as one insertion at the end.
    void SetRows(const std::vector<ImagePtr>& items);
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
    // The same for many items, told as one change of the rows between the first and the last.
    void SetStates(const std::vector<ImagePtr>& items, int32_t state);
    void SetErrorText(const QString& path, const QString& text);

    void SetStopRequested(bool requested) { stopRequested_ = requested; }
    bool StopRequested() const { return stopRequested_; }

    // "row_0".."row_4": the template children of the five columns.
    static QString ColumnName(int column) { return QStringLiteral("row_%1").arg(column); }

    // The observer hears of every change until the subscription ends. Observers must not
    // subscribe or unsubscribe while they are being told of a change.
    [[nodiscard]] RowSubscription Subscribe(RowObserver observer);
    // Tells the observers of every row whose progress moved since the last poll, neighbouring
    // rows as one range.
    void PollProgress();

private:
    void Notify(RowChange::Kind kind, int row, int last = -1, RowChange::Phase phase = RowChange::After) const;

    KvVector<QString, ImagePtr> rows_;
    std::vector<int32_t> shownProgress_;  // per row: the progress observers last heard of
    bool stopRequested_ = false;
    std::shared_ptr<RowObserverList> observers_;
};

}  // namespace engine
