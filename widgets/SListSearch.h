#pragma once
// The filtered list of a searchable combo box: the rows of its source whose text contains the
// search text (ignoring case unless MatchUpperLower is set). Rows keep their source order.
#include <QSortFilterProxyModel>

namespace widgets {

class SListSearch : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit SListSearch(QObject* parent = nullptr);

    // True when `item` contains `search`; an empty search matches everything.
    static bool Matches(const QString& item, const QString& search, bool matchUpperLower);
    // The positions, in `items`, of the items `search` matches.
    static std::vector<int> Filter(const QStringList& items, const QString& search, bool matchUpperLower);

    void SetSearch(const QString& search);
    QString Search() const { return search_; }
    void SetMatchUpperLower(bool on);
    // The source row of filtered row `row`, or -1.
    int SourceRow(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString search_;
    bool matchUpperLower_ = false;
};

}  // namespace widgets
