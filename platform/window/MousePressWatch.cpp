#include "platform/window/MousePressWatch.h"

#include "platform/base/UiThread.h"
#include "platform/window/detail/WndImpl.h"
#include "platform/window/detail/WndWidget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
struct Watch
{
    UINT_PTR id;
    MousePressWatch call;
};

// The program's window a widget stands for: the nearest widget up the
// parent chain (across pop-ups a control opens) that carries a window.
HWND OwningWindow(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (CWnd* wnd = CWndAccess::FromWidget(w))
            return wnd->GetSafeHwnd();
    return nullptr;
}

bool IsStrictAncestor(const QWidget* ancestor, const QWidget* widget)
{
    for (const QWidget* w = widget != nullptr ? widget->parentWidget() : nullptr; w != nullptr;
         w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

class PressFilter final : public QObject
{
public:
    std::vector<Watch> watches;
    UINT_PTR nextId = 1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (!watched->isWidgetType() ||
            (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
             type != QEvent::MouseButtonRelease))
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        if (type == QEvent::MouseButtonRelease)
        {
            if (!m_swallowRelease.testFlag(mouse->button()))
                return false;
            m_swallowRelease.setFlag(mouse->button(), false);
            return true;
        }
        const UINT message = wnd_detail::ButtonDownMessage(mouse->button());
        if (message == 0)
            return false;
        // One press reaches the filter again when the toolkit hands it on to
        // a parent or a control hands it back to its editor (the same press
        // only when it carries a time), and a double click follows its own
        // press: ask once.
        const Press press{mouse->timestamp(), mouse->globalPosition().toPoint(), mouse->button()};
        const bool handedBack = widget == m_lastWidget.data() && press.timestamp != 0;
        if (press == m_last && (type == QEvent::MouseButtonDblClick || handedBack ||
                                IsStrictAncestor(widget, m_lastWidget.data())))
            return m_lastConsumed;
        m_last = press;
        m_lastWidget = widget;
        m_lastConsumed = Ask(OwningWindow(widget), message, CPoint(press.global.x(), press.global.y()));
        if (m_lastConsumed)
            m_swallowRelease.setFlag(mouse->button(), true);
        return m_lastConsumed;
    }

private:
    struct Press
    {
        quint64 timestamp = 0;
        QPoint global;
        Qt::MouseButton button = Qt::NoButton;
        bool operator==(const Press&) const = default;
    };

    bool Ask(HWND target, UINT message, CPoint screen)
    {
        // Newest first; a watch may add or remove watches while it runs.
        std::vector<UINT_PTR> ids;
        for (const Watch& w : watches)
            ids.push_back(w.id);
        for (auto id = ids.rbegin(); id != ids.rend(); ++id)
        {
            auto it =
                std::find_if(watches.begin(), watches.end(), [&](const Watch& w) { return w.id == *id; });
            if (it == watches.end())
                continue;
            MousePressWatch call = it->call; // the watch may remove itself
            if (call(target, message, screen))
                return true;
        }
        return false;
    }

    Press m_last;
    QPointer<QWidget> m_lastWidget;
    bool m_lastConsumed = false;
    Qt::MouseButtons m_swallowRelease;
};

PressFilter& Filter()
{
    static PressFilter* filter = []
    {
        EnsureGuiApplication();
        auto* f = new PressFilter;
        f->setParent(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    return *filter;
}
} // namespace

UINT_PTR AddMousePressWatch(MousePressWatch watch)
{
    if (!watch)
        return 0;
    PressFilter& filter = Filter();
    const UINT_PTR id = filter.nextId++;
    filter.watches.push_back({id, std::move(watch)});
    return id;
}

void RemoveMousePressWatch(UINT_PTR id)
{
    PressFilter& filter = Filter();
    std::erase_if(filter.watches, [id](const Watch& w) { return w.id == id; });
}
