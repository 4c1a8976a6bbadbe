#pragma once
// The error list as rows of a list view: one row per entry of engine::CAdtrError, headings
// included, in the list's order. A file's row is its full path (display and edit roles), with
// the reason, when known, in its detail role. Read once when the dialog opens; the list does not change while
// the dialog shows it.
#include <QAbstractListModel>

namespace engine {
class CAdtrError;
}

namespace ui {

class CErrorListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        kHeadingRole = Qt::UserRole + 1,  // bool
        kDetailRole,                      // why the file failed, when known
    };
    static constexpr int kHeadingHeight = 38;
    static constexpr int kFileHeight = 28;
    static constexpr int kFileWithReasonHeight = 46;  // the path, and the reason under it

    explicit CErrorListModel(const engine::CAdtrError& errors, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Re-reads the list (it was cleared, or filled anew).
    void Reload();

private:
    const engine::CAdtrError& errors_;
    int rows_ = 0;
};

}  // namespace ui
