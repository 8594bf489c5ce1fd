#include "tests/support/ui/UiTestSupport.h"

#include "platform/window/Application.h"
#include "platform/window/detail/WndImpl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWheelEvent>

namespace uitest
{
namespace
{
QWidget* WidgetOf(CWnd* wnd)
{
    QWidget* w = CWndAccess::Widget(wnd);
    if (w == nullptr)
        ADD_FAILURE() << "the window has no widget (not created or destroyed)";
    return w;
}

Qt::KeyboardModifiers Modifiers(UINT keys)
{
    Qt::KeyboardModifiers m;
    m.setFlag(Qt::ShiftModifier, (keys & MK_SHIFT) != 0);
    m.setFlag(Qt::ControlModifier, (keys & MK_CONTROL) != 0);
    m.setFlag(Qt::AltModifier, (keys & kAltKey) != 0);
    return m;
}

Qt::MouseButton Button(UINT button)
{
    switch (button)
    {
    case MK_LBUTTON:
        return Qt::LeftButton;
    case MK_RBUTTON:
        return Qt::RightButton;
    case MK_MBUTTON:
        return Qt::MiddleButton;
    default:
        return Qt::NoButton;
    }
}

Qt::MouseButtons HeldButtons(UINT keys)
{
    Qt::MouseButtons b;
    b.setFlag(Qt::LeftButton, (keys & MK_LBUTTON) != 0);
    b.setFlag(Qt::RightButton, (keys & MK_RBUTTON) != 0);
    b.setFlag(Qt::MiddleButton, (keys & MK_MBUTTON) != 0);
    return b;
}

void SendMouse(CWnd* wnd, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, CPoint point,
               UINT keys)
{
    QWidget* w = WidgetOf(wnd);
    if (w == nullptr)
        return;
    const QPointF local(point.x, point.y);
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Modifiers(keys));
    QApplication::sendEvent(w, &e);
}

// Where the toolkit delivers a real press at `local` of `w`: the deepest of
// the window's own toolkit widgets there (a control's editor), or `w` itself
// when a child window lies there or nothing else does.
QWidget* ToolkitTargetAt(QWidget* w, QPoint& local)
{
    QWidget* under = w->childAt(local);
    if (under == nullptr)
        return w;
    for (QWidget* p = under; p != w; p = p->parentWidget())
        if (p == nullptr || CWndAccess::FromWidget(p) != nullptr)
            return w;
    local = under->mapFrom(w, local);
    return under;
}

void SendUserMouse(CWnd* wnd, QEvent::Type type, UINT button, CPoint point, UINT keys, quint64 timestamp)
{
    QWidget* w = WidgetOf(wnd);
    if (w == nullptr)
        return;
    QPoint local(point.x, point.y);
    QWidget* target = ToolkitTargetAt(w, local);
    const QPointF global = w->mapToGlobal(QPointF(point.x, point.y));
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? HeldButtons(keys) & ~Button(button)
                                                                        : HeldButtons(keys) | Button(button);
    QMouseEvent e(type, QPointF(local), global, Button(button), buttons, Modifiers(keys));
    e.setTimestamp(timestamp);
    QApplication::sendEvent(target, &e);
}

quint64 NextTimestamp()
{
    static quint64 stamp = 1000;
    return ++stamp;
}

QString KeyText(UINT vk, UINT keys)
{
    const bool shift = (keys & MK_SHIFT) != 0;
    const bool ctrl = (keys & MK_CONTROL) != 0;
    if (vk >= 'A' && vk <= 'Z')
    {
        if (ctrl)
            return QString(QChar(static_cast<char16_t>(vk - 'A' + 1)));
        return QString(QChar(static_cast<char16_t>(shift ? vk : vk - 'A' + 'a')));
    }
    if (ctrl)
        return QString();
    if (vk >= '0' && vk <= '9' && !shift)
        return QString(QChar(static_cast<char16_t>(vk)));
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return QString(QChar(static_cast<char16_t>('0' + vk - VK_NUMPAD0)));
    switch (vk)
    {
    case VK_SPACE:
        return QStringLiteral(" ");
    case VK_RETURN:
        return QStringLiteral("\r");
    case VK_TAB:
        return QStringLiteral("\t");
    case VK_BACK:
        return QStringLiteral("\b");
    case VK_ESCAPE:
        return QStringLiteral("\x1b");
    default:
        return QString();
    }
}

void SendKeyEventTo(QWidget* w, QEvent::Type type, UINT vk, UINT keys)
{
    if (w == nullptr)
        return;
    Qt::KeyboardModifiers m = Modifiers(keys);
    const bool keypad = (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE);
    m.setFlag(Qt::KeypadModifier, keypad);
    QKeyEvent e(type, CWndAccess::QtKeyFromVirtualKey(vk), m, KeyText(vk, keys));
    QApplication::sendEvent(w, &e);
}

void SendKeyEvent(CWnd* wnd, QEvent::Type type, UINT vk, UINT keys)
{
    SendKeyEventTo(WidgetOf(wnd), type, vk, keys);
}
} // namespace

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    return PumpEventsUntil(done, timeoutMs);
}

void Pump(int ms)
{
    PumpEvents(ms);
}

COLORREF WindowImage::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0xFFFFFFFF;
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

namespace
{
WindowImage ImageOf(const QImage& grabbed)
{
    const QImage image = grabbed.convertToFormat(QImage::Format_RGB32);
    WindowImage result;
    result.width = image.width();
    result.height = image.height();
    result.pixels.reserve(static_cast<size_t>(result.width) * static_cast<size_t>(result.height));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            const QRgb p = image.pixel(x, y);
            result.pixels.push_back(RGB(qRed(p), qGreen(p), qBlue(p)));
        }
    return result;
}
} // namespace

WindowImage PrintWindowToImage(CWnd* wnd)
{
    QWidget* w = WidgetOf(wnd);
    if (w == nullptr)
        return {};
    CWndAccess::Backing(*wnd); // brings the window's image up to its size
    return ImageOf(w->grab().toImage());
}

WindowImage GrabScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {};
    return ImageOf(screen->grabWindow(0).toImage());
}

bool ToolkitShows(CWnd* wnd)
{
    QWidget* w = CWndAccess::Widget(wnd);
    return w != nullptr && w->isVisible();
}

void SendMouseDown(CWnd* wnd, UINT button, CPoint point, UINT keys)
{
    SendMouse(wnd, QEvent::MouseButtonPress, Button(button), HeldButtons(keys) | Button(button), point, keys);
}

void SendMouseUp(CWnd* wnd, UINT button, CPoint point, UINT keys)
{
    SendMouse(wnd, QEvent::MouseButtonRelease, Button(button), HeldButtons(keys) & ~Button(button), point,
              keys);
}

void SendClick(CWnd* wnd, UINT button, CPoint point, UINT keys)
{
    SendMouseDown(wnd, button, point, keys);
    SendMouseUp(wnd, button, point, keys);
}

void SendDoubleClick(CWnd* wnd, UINT button, CPoint point, UINT keys)
{
    SendClick(wnd, button, point, keys);
    SendClick(wnd, button, point, keys);
}

void SendUserClick(CWnd* wnd, UINT button, CPoint point, UINT keys)
{
    SendUserMouse(wnd, QEvent::MouseButtonPress, button, point, keys, NextTimestamp());
    SendUserMouse(wnd, QEvent::MouseButtonRelease, button, point, keys, NextTimestamp());
}

void SendUserDoubleClick(CWnd* wnd, UINT button, CPoint point, UINT keys)
{
    // The toolkit's order: press, release, press and its double click, release.
    SendUserClick(wnd, button, point, keys);
    const quint64 second = NextTimestamp();
    SendUserMouse(wnd, QEvent::MouseButtonPress, button, point, keys, second);
    SendUserMouse(wnd, QEvent::MouseButtonDblClick, button, point, keys, second);
    SendUserMouse(wnd, QEvent::MouseButtonRelease, button, point, keys, NextTimestamp());
}

void SendMouseMove(CWnd* wnd, CPoint point, UINT keys)
{
    SendMouse(wnd, QEvent::MouseMove, Qt::NoButton, HeldButtons(keys), point, keys);
}

void SendMouseWheel(CWnd* wnd, int delta, CPoint point, UINT keys)
{
    QWidget* w = WidgetOf(wnd);
    if (w == nullptr)
        return;
    const QPointF local(point.x, point.y);
    QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), HeldButtons(keys),
                  Modifiers(keys), Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

void SendMouseLeave(CWnd* wnd)
{
    QWidget* w = WidgetOf(wnd);
    if (w == nullptr)
        return;
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

void SendKeyDown(CWnd* wnd, UINT vk, UINT keys)
{
    SendKeyEvent(wnd, QEvent::KeyPress, vk, keys);
}

void SendKeyUp(CWnd* wnd, UINT vk, UINT keys)
{
    SendKeyEvent(wnd, QEvent::KeyRelease, vk, keys);
}

void SendKey(CWnd* wnd, UINT vk, UINT keys)
{
    SendKeyDown(wnd, vk, keys);
    SendKeyUp(wnd, vk, keys);
}

void SendUserKey(UINT vk, UINT keys)
{
    QWidget* focus = QApplication::focusWidget();
    SendKeyEventTo(focus, QEvent::KeyPress, vk, keys);
    SendKeyEventTo(QApplication::focusWidget(), QEvent::KeyRelease, vk, keys);
}

void SendText(CWnd* wnd, const std::string& utf8)
{
    QWidget* w = WidgetOf(wnd);
    if (w == nullptr)
        return;
    QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromStdString(utf8));
    QApplication::sendEvent(w, &e);
}
void ActivateWindow(CWnd* wnd)
{
    if (QWidget* w = WidgetOf(wnd))
        w->activateWindow();
}

bool CancelToolkitDialog()
{
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr)
        return false;
    dialog->reject();
    return true;
}
} // namespace uitest
