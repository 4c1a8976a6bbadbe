/*
 * An event filter that makes a widget accept drags carrying local file paths, sets its dropHover
 * property while such a drag is over it, and passes the dropped paths to the handler. The filter
 * is a child of the target, so it is destroyed with it.
 */
#include "CFileDropTarget.h"

#include <QDropEvent>
#include <QMimeData>
#include <QStyle>
#include <QUrl>
#include <QWidget>

namespace widgets {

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
    if (!data || !data->hasFormat(QStringLiteral("text/uri-list")))
        return paths;
    // Non-local URLs in the list are skipped, as is any that converts to an empty path.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    return paths;
}

void CFileDropTarget::SetHover(QObject* target, bool hover)
{
    auto* widget = qobject_cast<QWidget*>(target);
    // A DragMove arrives on every mouse move, so re-polishing is skipped when the property already
    // holds the value.
    if (!widget || widget->property("dropHover").toBool() == hover)
        return;
    widget->setProperty("dropHover", hover);
    widget->style()->unpolish(widget);  // the style sheet reads properties when it polishes
    widget->style()->polish(widget);
    widget->update();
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
            // Link rather than copy or move: the paths are only handed on.
            drag->setDropAction(Qt::LinkAction);
            drag->accept();
        }
        SetHover(watched, drag->isAccepted());
        // Returning true keeps the target's own drag handling out; this filter alone accepts or
        // refuses.
        return true;
    }
    case QEvent::DragLeave:
        SetHover(watched, false);
        return true;
    case QEvent::Drop: {
        // Hover is cleared before anything else, so it also ends for a refused drop.
        SetHover(watched, false);
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = LocalPaths(drop->mimeData());
        if (paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::LinkAction);
        drop->accept();
        onDrop_(paths);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

}  // namespace widgets
