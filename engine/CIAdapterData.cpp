#include "CIAdapterData.h"

namespace engine {

void CIAdapterData::SetRow(const ImagePtr& item)
{
    const int existing = rows_.IndexOf(item->path);
    rows_.Set(item->path, item);
    if (existing >= 0) {
        shownProgress_[size_t(existing)] = *item->progress;
        Notify(RowChange::Changed, existing);
    } else {
        shownProgress_.push_back(*item->progress);
        Notify(RowChange::Inserted, GetCount() - 1);
    }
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
    rows_.RemoveAt(size_t(position));
    shownProgress_.erase(shownProgress_.begin() + position);
    Notify(RowChange::Removed, position);
    return true;
}

void CIAdapterData::Clear()
{
    rows_.Clear();
    shownProgress_.clear();
    Notify(RowChange::Reset, -1);
}

void CIAdapterData::SetState(const QString& path, int32_t state)
{
    const int position = rows_.IndexOf(path);
    if (position < 0)
        return;
    if (rows_.At(size_t(position))->itemState.exchange(state) != state)
        Notify(RowChange::Changed, position);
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
    for (size_t row = 0; row < shownProgress_.size(); ++row) {
        const int32_t now = *rows_.At(row)->progress;
        if (now != shownProgress_[row]) {
            shownProgress_[row] = now;
            Notify(RowChange::Changed, int(row));
        }
    }
}

void CIAdapterData::Notify(RowChange::Kind kind, int row) const
{
    for (const RowObserver& observer : observers_)
        observer({kind, row});
}

}  // namespace engine
