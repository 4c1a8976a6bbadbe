/*
 * Filters by substring in two ways. The static Matches and Filter work on plain string lists. As a
 * proxy model, filterAcceptsRow applies the same test to each source row's display text in column
 * 0, using the search text and case setting held in the model.
 */
#include "SListSearch.h"

namespace widgets {

SListSearch::SListSearch(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool SListSearch::Matches(const QString& item, const QString& search, bool matchUpperLower)
{
    return item.contains(search, matchUpperLower ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

std::vector<int> SListSearch::Filter(const QStringList& items, const QString& search, bool matchUpperLower)
{
    std::vector<int> found;
    for (int i = 0; i < items.size(); ++i)
        if (Matches(items[i], search, matchUpperLower))
            found.push_back(i);
    return found;
}

void SListSearch::SetSearch(const QString& search)
{
    // An unchanged search skips refiltering the rows.
    if (search == search_)
        return;
    search_ = search;
    invalidateRowsFilter();
}

void SListSearch::SetMatchUpperLower(bool on)
{
    matchUpperLower_ = on;
    invalidateRowsFilter();
}

int SListSearch::SourceRow(int row) const
{
    // Gives -1 when `row` lies outside the filtered rows, since index then returns an invalid
    // index.
    const QModelIndex source = mapToSource(index(row, 0));
    return source.isValid() ? source.row() : -1;
}

bool SListSearch::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex item = sourceModel()->index(sourceRow, 0, sourceParent);
    return Matches(item.data(Qt::DisplayRole).toString(), search_, matchUpperLower_);
}

}  // namespace widgets
