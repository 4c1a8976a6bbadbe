/*
 * Holds the listed images in list order, with a copy of each row's last shown progress, and tells
 * subscribed observers of every insert, removal, reset and change. Observers sit in a shared list.
 * Each RowSubscription holds only a weak reference and its id, so resetting or dropping it removes
 * its entry, and one that outlives the data removes nothing. Inserts, removals and resets are told
 * before and after the change. PollProgress compares live progress with the shown copies and
 * reports runs of changed rows.
 */
#include "CIAdapterData.h"

#include <QHash>
#include <algorithm>

namespace engine {

struct RowObserverList {
    std::vector<std::pair<int, RowObserver>> entries;
    int nextId = 1;
};

RowSubscription::RowSubscription(std::weak_ptr<RowObserverList> list, int id)
    : list_(std::move(list))
    , id_(id)
{
}

// The moved-from subscription keeps no list and id 0, so its own Reset removes nothing.
RowSubscription::RowSubscription(RowSubscription&& other) noexcept
    : list_(std::move(other.list_))
    , id_(std::exchange(other.id_, 0))
{
}

RowSubscription& RowSubscription::operator=(RowSubscription&& other) noexcept
{
    if (this != &other) {
        // This subscription's own entry is dropped first, before it takes over the other's.
        Reset();
        list_ = std::move(other.list_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void RowSubscription::Reset()
{
    if (const std::shared_ptr<RowObserverList> list = list_.lock())
        std::erase_if(list->entries, [this](const auto& entry) { return entry.first == id_; });
    list_.reset();
    id_ = 0;
}

CIAdapterData::CIAdapterData()
    : observers_(std::make_shared<RowObserverList>())
{
}

RowSubscription CIAdapterData::Subscribe(RowObserver observer)
{
    // Ids start at 1 and only grow, so 0 can mark an empty subscription.
    const int id = observers_->nextId++;
    observers_->entries.emplace_back(id, std::move(observer));
    return RowSubscription(observers_, id);
}

void CIAdapterData::SetRow(const ImagePtr& item)
{
    SetRows({item});
}

void CIAdapterData::SetRows(const std::vector<ImagePtr>& items)
{
    std::vector<ImagePtr> added;
    QHash<QString, size_t> adding;  // path -> position in `added`
    for (const ImagePtr& item : items) {
        const int existing = rows_.IndexOf(item->path);
        if (existing >= 0) {
            rows_.Set(item->path, item);
            // shownProgress_ follows rows_ position by position, so an updated row's shown copy
            // takes the new item's value.
            shownProgress_[size_t(existing)] = *item->progress;
            Notify(RowChange::Changed, existing);
        } else if (const auto twice = adding.constFind(item->path); twice != adding.cend()) {
            // Example: paths a, b, a (all new) add two rows, a in the first place holding the
            // second item given for it.
            added[*twice] = item;  // a path given twice is listed once, as given last
        } else {
            adding.insert(item->path, added.size());
            added.push_back(item);
        }
    }
    if (added.empty())
        return;
    // Example: with 3 rows listed and 2 new paths, rows 3..4 are told as inserted.
    const int first = GetCount();
    const int last = first + int(added.size()) - 1;
    Notify(RowChange::Inserted, first, last, RowChange::Before);
    for (const ImagePtr& item : added) {
        rows_.Set(item->path, item);
        shownProgress_.push_back(*item->progress);
    }
    Notify(RowChange::Inserted, first, last, RowChange::After);
}

ImagePtr CIAdapterData::FindRow(const QString& path) const
{
    const int position = rows_.IndexOf(path);
    return position < 0 ? nullptr : rows_.At(size_t(position));
}

bool CIAdapterData::RemoveRow(const QString& path)
{
    const int position = rows_.IndexOf(path);
    if (position < 0)
        return false;
    Notify(RowChange::Removed, position, position, RowChange::Before);
    rows_.RemoveAt(size_t(position));
    shownProgress_.erase(shownProgress_.begin() + position);
    Notify(RowChange::Removed, position, position, RowChange::After);
    return true;
}

void CIAdapterData::Clear()
{
    Notify(RowChange::Reset, -1, -1, RowChange::Before);
    rows_.Clear();
    shownProgress_.clear();
    Notify(RowChange::Reset, -1, -1, RowChange::After);
}

void CIAdapterData::SetState(const QString& path, int32_t state)
{
    const int position = rows_.IndexOf(path);
    if (position < 0)
        return;
    // exchange gives back the old state, so a row already in that state causes no notice.
    if (rows_.At(size_t(position))->itemState.exchange(state) != state)
        Notify(RowChange::Changed, position);
}

void CIAdapterData::SetStates(const std::vector<ImagePtr>& items, int32_t state)
{
    int first = -1, last = -1;
    for (const ImagePtr& item : items) {
        const int position = rows_.IndexOf(item->path);
        if (position < 0 || rows_.At(size_t(position))->itemState.exchange(state) == state)
            continue;
        // All rows that changed are told as one span from the lowest to the highest, including
        // unchanged rows between them.
        first = first < 0 ? position : std::min(first, position);
        last = std::max(last, position);
    }
    if (first >= 0)
        Notify(RowChange::Changed, first, last);
}

void CIAdapterData::SetErrorText(const QString& path, const QString& text)
{
    const int position = rows_.IndexOf(path);
    if (position < 0)
        return;
    rows_.At(size_t(position))->errorText = text;
    Notify(RowChange::Changed, position);
}

void CIAdapterData::PollProgress()
{
    int first = -1;
    // Example: with rows 0..4 and rows 1, 2 and 4 changed, two notices go out, 1..2 from inside
    // the loop and 4..4 after it.
    for (size_t row = 0; row < shownProgress_.size(); ++row) {
        const int32_t now = *rows_.At(row)->progress;
        if (now != shownProgress_[row]) {
            shownProgress_[row] = now;
            if (first < 0)
                first = int(row);
        } else if (first >= 0) {
            Notify(RowChange::Changed, first, int(row) - 1);
            first = -1;
        }
    }
    if (first >= 0)
        Notify(RowChange::Changed, first, int(shownProgress_.size()) - 1);
}

void CIAdapterData::Notify(RowChange::Kind kind, int row, int last, RowChange::Phase phase) const
{
    // A negative last with a real row means that row alone; Reset's -1, -1 passes through
    // unchanged.
    const RowChange change{kind, row, last < 0 && row >= 0 ? row : last, phase};
    for (const auto& [id, observer] : observers_->entries)
        observer(change);
}

}  // namespace engine
