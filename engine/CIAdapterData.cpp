#include "CIAdapterData.h"

namespace engine {

ImagePtr CIAdapterData::FindRow(const QString& path) const
{
    const int position = rows_.IndexOf(path);
    return position < 0 ? nullptr : rows_.At(size_t(position));
}

void CIAdapterData::SetState(const QString& path, int32_t state)
{
    if (ImagePtr item = FindRow(path))
        item->itemState.exchange(state);
}

void CIAdapterData::SetErrorText(const QString& path, const QString& text)
{
    if (ImagePtr item = FindRow(path))
        item->errorText = text;
}

void CIAdapterData::NotifyDataChanged() const
{
    for (const auto& observer : observers_)
        observer();
}

}  // namespace engine
