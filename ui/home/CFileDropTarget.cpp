/*
 * Makes a widget accept drops of local files and passes their paths to a callback. The object is
 * parented to the target, so it lives as long as the target does, and it does all its work in an
 * event filter on that target.
 */
#include "CFileDropTarget.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace ui {

CFileDropTarget::CFileDropTarget(QWidget* target, DropHandler onDrop)
    : QObject(target)
    , onDrop_(std::move(onDrop))
{
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

QStringList CFileDropTarget::LocalPaths(const QMimeData* data)
{
    QStringList paths;
    // A drag without a URI list, or with no local files in it, gives an empty list, and that
    // refuses it.
    if (!data || !data->hasFormat(QStringLiteral("text/uri-list")))
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    return paths;
}

bool CFileDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (LocalPaths(drag->mimeData()).isEmpty()) {
            drag->ignore();
        } else {
            // The link action tells the source that nothing is to be moved or copied.
            drag->setDropAction(Qt::LinkAction);
            drag->accept();
        }
        // Drag events are consumed whether accepted or not, so the target's own handlers never see
        // them.
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = LocalPaths(drop->mimeData());
        if (paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::LinkAction);
        drop->accept();
        // The callback runs only with at least one path.
        onDrop_(paths);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

}  // namespace ui
