#pragma once
// A combo box whose edit box searches its items: typing shows the items containing the typed
// text (ignoring case unless MatchUpperLower is set) in a list under the box; the item the user
// chooses is reported by its position in the unfiltered list. Only an item's name stays in the
// box: on Enter or when the box loses focus, a typed name of an item chooses it and any other text
// gives way to the chosen item's name. A clear button ("search_clear") inside the box empties the
// search; the page decides when it shows.
#include <QComboBox>

class QCompleter;
class QModelIndex;
class QToolButton;

namespace widgets {

class SListSearch;

class SComboSearch : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(bool MatchUpperLower READ MatchUpperLower WRITE SetMatchUpperLower)

public:
    explicit SComboSearch(QWidget* parent = nullptr);

    bool MatchUpperLower() const { return matchUpperLower_; }
    void SetMatchUpperLower(bool on);

    // The search box's text; setting it filters the list without choosing anything.
    QString SearchText() const;
    void SetSearchText(const QString& text);
    // The filtered list as shown under the box.
    SListSearch* Filtered() const { return filtered_; }
    // Chooses row `row` of the filtered list, as a click on it does.
    void ChooseFiltered(int row);
    QToolButton* ClearButton() const { return clear_; }

signals:
    // The user chose the item at `index` of the unfiltered list.
    void searchSelChanged(int index);
    // The search changed: `text` is what is searched for while the user types, empty once the
    // search is cleared, an item is chosen or the box settles.
    void searchTextChanged(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Choose(int index);
    // Chooses the row `shown` of the offered (filtered) list.
    void ChooseOffered(const QModelIndex& shown);
    void EndSearch();
    void Settle();
    void PlaceClearButton();

    SListSearch* filtered_;
    QCompleter* completer_;
    QToolButton* clear_;
    bool matchUpperLower_ = false;
};

}  // namespace widgets
