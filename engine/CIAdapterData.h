#pragma once
// The file list: listed items keyed by source path in list order, the stop-requested flag, and
// the observers (the list view) told when the data changed. Changed on the UI thread only.
#include "CIImage.h"
#include "KvVector.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

using ImagePtr = std::shared_ptr<CIImage>;

class CIAdapterData {
public:
    virtual ~CIAdapterData() = default;

    // Adds the item, or replaces the one listed under its path (keeping its position).
    void SetRow(const ImagePtr& item) { rows_.Set(item->path, item); }
    // The item listed under `path`, or null.
    ImagePtr FindRow(const QString& path) const;
    // The item listed under `path`; throws KvVectorError when absent.
    const ImagePtr& GetRow(const QString& path) const { return rows_.Get(path); }
    const ImagePtr& RowAt(size_t position) const { return rows_.At(position); }
    int IndexOf(const QString& path) const { return rows_.IndexOf(path); }
    bool RemoveRow(const QString& path) { return rows_.Remove(path); }
    void Clear() { rows_.Clear(); }
    int GetCount() const { return int(rows_.Size()); }
    const std::vector<ImagePtr>& Rows() const { return rows_.Values(); }

    // No effect for a path that is not listed.
    void SetState(const QString& path, int32_t state);
    void SetErrorText(const QString& path, const QString& text);

    void SetStopRequested(bool requested) { stopRequested_ = requested; }
    bool StopRequested() const { return stopRequested_; }

    // "row_0".."row_4": the template children of the five columns.
    static QString ColumnName(int column) { return QStringLiteral("row_%1").arg(column); }

    void AddObserver(std::function<void()> observer) { observers_.push_back(std::move(observer)); }
    void NotifyDataChanged() const;

private:
    KvVector<QString, ImagePtr> rows_;
    bool stopRequested_ = false;
    std::vector<std::function<void()>> observers_;
};

}  // namespace engine
