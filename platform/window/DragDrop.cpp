/*
 * Connects Qt drag and drop with CDropTarget objects. Register records the target under its
 * window's handle and puts one shared event filter on the widget; the filter looks the target up
 * for each drag event, calls the matching virtual method and turns the returned effect into Qt's
 * accepted action. DeliverDrop sends synthetic events down the same path, while DoDragDrop starts
 * a real drag from a window. The table of targets has no lock, so all of this belongs on the GUI
 * thread.
 */
#include "platform/window/DragDrop.h"

#include "platform/window/Wnd.h"
#include "platform/window/detail/WndImpl.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <map>

namespace drop_detail
{
namespace
{
// Holds plain pointers that it does not own; the destructor of CDropTarget revokes its entry so
// that none is left dangling.
std::map<HWND, CDropTarget*>& Targets()
{
    static std::map<HWND, CDropTarget*> targets;
    return targets;
}

CDropTarget* TargetOf(CWnd* wnd)
{
    if (wnd == nullptr)
        return nullptr;
    auto it = Targets().find(wnd->GetSafeHwnd());
    return it == Targets().end() ? nullptr : it->second;
}

CDropData FromMime(const QMimeData* mime)
{
    CDropData data;
    if (mime == nullptr)
        return data;
    if (mime->hasUrls())
    {
        for (const QUrl& url : mime->urls())
        {
            if (url.isLocalFile())
                data.files.push_back(url.toLocalFile().toStdString());
        }
    }
    if (mime->hasText())
        data.text = mime->text().toStdString();
    return data;
}

// The caller takes over the returned object: DeliverDrop deletes it, and DoDragDrop passes it to
// QDrag, which then owns it.
QMimeData* ToMime(const CDropData& data)
{
    auto* mime = new QMimeData;
    if (data.HasText())
        mime->setText(QString::fromStdString(data.text));
    QList<QUrl> urls;
    for (const std::string& f : data.files)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
    if (!urls.isEmpty())
        mime->setUrls(urls);
    return mime;
}

DWORD KeyState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    DWORD keys = 0;
    keys |= modifiers.testFlag(Qt::ShiftModifier) ? MK_SHIFT : 0;
    keys |= modifiers.testFlag(Qt::ControlModifier) ? MK_CONTROL : 0;
    keys |= buttons.testFlag(Qt::LeftButton) ? MK_LBUTTON : 0;
    keys |= buttons.testFlag(Qt::RightButton) ? MK_RBUTTON : 0;
    return keys;
}

Qt::DropAction ToAction(DROPEFFECT effect)
{
    // Qt wants a single action, so the order of the tests sets the priority: an effect of 3, copy
    // and move, becomes a copy.
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

DROPEFFECT FromActions(Qt::DropActions actions)
{
    DROPEFFECT e = DROPEFFECT_NONE;
    e |= actions.testFlag(Qt::CopyAction) ? DROPEFFECT_COPY : 0;
    e |= actions.testFlag(Qt::MoveAction) ? DROPEFFECT_MOVE : 0;
    e |= actions.testFlag(Qt::LinkAction) ? DROPEFFECT_LINK : 0;
    return e;
}

CPoint ClientPoint(CWnd& wnd, QPointF widgetPos)
{
    // Event positions count from the widget's corner: with a client origin of (2, 20), a position
    // of (12, 50) becomes the client point (10, 30). DeliverDrop adds the same origin.
    const QPoint p = widgetPos.toPoint() - CWndAccess::ClientOrigin(wnd);
    return CPoint(p.x(), p.y());
}

// Turns the toolkit's drag events on registered windows into the target's calls.
class DropFilter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        const auto type = e->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
            type != QEvent::Drop)
            return QObject::eventFilter(watched, e);
        CWnd* wnd = CWndAccess::FromWidget(qobject_cast<QWidget*>(watched));
        CDropTarget* target = TargetOf(wnd);
        if (target == nullptr)
            return QObject::eventFilter(watched, e);
        // A leave event is not a QDropEvent, so it has to be dealt with before the cast below;
        // enter and move events do derive from it.
        if (type == QEvent::DragLeave)
        {
            target->OnDragLeave(wnd);
            return true;
        }
        auto* drop = static_cast<QDropEvent*>(e);
        const CDropData data = FromMime(drop->mimeData());
        const DWORD keys = KeyState(drop->modifiers(), drop->buttons());
        const CPoint point = ClientPoint(*wnd, drop->position());
        DROPEFFECT effect = DROPEFFECT_NONE;
        if (type == QEvent::DragEnter)
            effect = target->OnDragEnter(wnd, data, keys, point);
        else if (type == QEvent::DragMove)
            effect = target->OnDragOver(wnd, data, keys, point);
        else
            effect = target->OnDrop(wnd, data, FromActions(drop->dropAction()), point)
                         ? FromActions(drop->dropAction())
                         : DROPEFFECT_NONE;
        // The target may answer effects the source does not offer. Copy and link (5) against a
        // source offering copy and move (3) leaves copy (1); link alone leaves nothing and the
        // drag is refused.
        effect &= FromActions(drop->possibleActions());
        if (effect == DROPEFFECT_NONE)
        {
            drop->ignore();
            return true;
        }
        drop->setDropAction(ToAction(effect));
        drop->accept();
        return true;
    }
};

DropFilter& Filter()
{
    static DropFilter filter;
    return filter;
}
} // namespace
} // namespace drop_detail

CDropTarget::~CDropTarget()
{
    Revoke();
}

BOOL CDropTarget::Register(CWnd* wnd)
{
    QWidget* widget = CWndAccess::Widget(wnd);
    if (widget == nullptr || m_wnd != nullptr || drop_detail::TargetOf(wnd) != nullptr)
        return FALSE;
    m_wnd = wnd->GetSafeHwnd();
    drop_detail::Targets()[m_wnd] = this;
    widget->setAcceptDrops(true);
    widget->installEventFilter(&drop_detail::Filter());
    return TRUE;
}

void CDropTarget::Revoke()
{
    if (m_wnd == nullptr)
        return;
    drop_detail::Targets().erase(m_wnd);
    // The window may already be gone; its table entry is erased by handle first, so it goes in
    // either case.
    if (QWidget* widget = CWndAccess::Widget(CWnd::FromHandle(m_wnd)))
    {
        widget->removeEventFilter(&drop_detail::Filter());
        widget->setAcceptDrops(false);
    }
    m_wnd = nullptr;
}

CWnd* CDropTarget::GetWindow() const
{
    return CWnd::FromHandle(m_wnd);
}

DROPEFFECT CDropTarget::OnDragEnter(CWnd*, const CDropData& data, DWORD, CPoint)
{
    return data.HasText() || data.HasFiles() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

DROPEFFECT CDropTarget::OnDragOver(CWnd* wnd, const CDropData& data, DWORD keyState, CPoint point)
{
    // Goes through the virtual OnDragEnter, so a subclass that overrides only that gives the same
    // answer while the drag moves.
    return OnDragEnter(wnd, data, keyState, point);
}

void CDropTarget::OnDragLeave(CWnd*) {}

BOOL CDropTarget::OnDrop(CWnd*, const CDropData&, DROPEFFECT, CPoint)
{
    return FALSE;
}

DROPEFFECT DeliverDrop(CWnd* wnd, const CDropData& data, CPoint clientPoint, DWORD keyState)
{
    QWidget* widget = CWndAccess::Widget(wnd);
    if (widget == nullptr || drop_detail::TargetOf(wnd) == nullptr)
        return DROPEFFECT_NONE;
    const QPoint origin = CWndAccess::ClientOrigin(*wnd);
    const QPoint pos(clientPoint.x + origin.x(), clientPoint.y + origin.y());
    QMimeData* mime = drop_detail::ToMime(data);
    const Qt::KeyboardModifiers modifiers = ((keyState & MK_SHIFT) ? Qt::ShiftModifier : Qt::NoModifier) |
                                            ((keyState & MK_CONTROL) ? Qt::ControlModifier : Qt::NoModifier);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    // A handler may destroy the window during an event. Looking the handle up again before the
    // next event and comparing it with wnd avoids using a widget that no longer exists.
    const HWND handle = wnd->GetSafeHwnd();
    QDragEnterEvent enter(pos, actions, mime, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(widget, &enter);
    DROPEFFECT result = DROPEFFECT_NONE;
    if (enter.isAccepted() && CWnd::FromHandle(handle) == wnd)
    {
        QDragMoveEvent move(pos, actions, mime, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(widget, &move);
        if (move.isAccepted() && CWnd::FromHandle(handle) == wnd)
        {
            QDropEvent drop(QPointF(pos), actions, mime, Qt::LeftButton, modifiers);
            // The drop carries the action settled by the move event, so OnDrop receives the effect
            // that OnDragOver agreed to.
            drop.setDropAction(move.dropAction());
            QCoreApplication::sendEvent(widget, &drop);
            if (drop.isAccepted())
                result = drop_detail::FromActions(drop.dropAction());
        }
        else if (CWnd::FromHandle(handle) == wnd)
        {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(widget, &leave);
        }
    }
    // The events held only a pointer to this data, so it has to live until the last one has been
    // handled.
    delete mime;
    return result;
}

DROPEFFECT DoDragDrop(CWnd* source, const CDropData& data, DROPEFFECT allowed)
{
    QWidget* widget = CWndAccess::Widget(source);
    if (widget == nullptr)
        return DROPEFFECT_NONE;
    Qt::DropActions actions;
    actions.setFlag(Qt::CopyAction, (allowed & DROPEFFECT_COPY) != 0);
    actions.setFlag(Qt::MoveAction, (allowed & DROPEFFECT_MOVE) != 0);
    actions.setFlag(Qt::LinkAction, (allowed & DROPEFFECT_LINK) != 0);
    auto* drag = new QDrag(widget);
    drag->setMimeData(drop_detail::ToMime(data));
    // The exec call blocks until the drag ends; a cancelled drag returns IgnoreAction, in which
    // none of the three flags is set, hence DROPEFFECT_NONE.
    return drop_detail::FromActions(drag->exec(actions));
}
