#pragma once
// The drop target of both pages: files and folders dragged from a file manager (a text/uri-list
// of local paths) are handed to the page; anything else is refused during the drag and ignored.
// While a drag with files is over the target, its property "dropHover" is true, so the style
// sheet lights it up.
#include <QObject>
#include <QStringList>
#include <functional>

class QMimeData;
class QWidget;

namespace widgets {

class CFileDropTarget : public QObject {
public:
    using DropHandler = std::function<void(const QStringList& paths)>;

    // Makes `target` accept drops; the target owns this object.
    CFileDropTarget(QWidget* target, DropHandler onDrop);

    // The local files and folders `data` carries, in order; empty for anything else.
    static QStringList LocalPaths(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetHover(QObject* target, bool hover);

    DropHandler onDrop_;
};

}  // namespace widgets
