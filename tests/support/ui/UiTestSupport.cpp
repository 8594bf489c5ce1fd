/*
 * Plays a user's input into the program's windows and reads back what they show. The Send
 * functions build toolkit events and hand them straight to a widget, so they work on a given
 * window whatever lies over it. The Screen and Focus functions instead choose the target window
 * from the pointer position or the keyboard focus and, for the mouse buttons, moves and keys,
 * enter through the toolkit's display-server hooks. Screen input shares the held buttons and the
 * pressed window between calls, so each press needs its release. The rest takes pictures, lists
 * and ranks the shown windows, and closes dialogs.
 */
#include "tests/support/ui/UiTestSupport.h"

#include "platform/window/Application.h"
#include "platform/window/detail/WndImpl.h"
#include "platform/window/detail/WndWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

// The toolkit's entries for events from the display server, which its own test library uses:
// what they deliver passes modality, pop-ups, grabs and double-click detection as a user's
// input does.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);

namespace uitest
{
namespace
{
QWidget* WidgetOf(CWnd* wnd)
{
    // A missing widget is recorded as a test failure that doesn't stop the test, so null still
    // comes back and callers must return early on it.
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

// Delivers to the window's own widget without looking for a child under the point. `point` is in
// that widget's coordinates, and `buttons` is the state after the event, as the toolkit reports
// it.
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
    // childAt gives the deepest visible child, which may belong to another program window. The
    // climb from it up to `w` finds that out: if any widget on the way has a CWnd, the event stays
    // with `w`.
    QWidget* under = w->childAt(local);
    if (under == nullptr)
        return w;
    for (QWidget* p = under; p != w; p = p->parentWidget())
        if (p == nullptr || CWndAccess::FromWidget(p) != nullptr)
            return w;
    // `local` is rewritten to the target's coordinates, so the caller's point and the returned
    // widget belong together.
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
    // Taken from the original point, because `local` may by now be relative to an inner widget.
    const QPointF global = w->mapToGlobal(QPointF(point.x, point.y));
    // The toolkit's button state includes the button on its press and leaves it out on its
    // release: releasing the left button with MK_LBUTTON in `keys` still reports no button held.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? HeldButtons(keys) & ~Button(button)
                                                                        : HeldButtons(keys) | Button(button);
    QMouseEvent e(type, QPointF(local), global, Button(button), buttons, Modifiers(keys));
    e.setTimestamp(timestamp);
    QApplication::sendEvent(target, &e);
}

quint64 NextTimestamp()
{
    // Stamps only grow, by one for each call, so successive user events are ordered without
    // depending on the clock.
    static quint64 stamp = 1000;
    return ++stamp;
}

QString KeyText(UINT vk, UINT keys)
{
    const bool shift = (keys & MK_SHIFT) != 0;
    const bool ctrl = (keys & MK_CONTROL) != 0;
    if (vk >= 'A' && vk <= 'Z')
    {
        // Ctrl with a letter types a control character, as a keyboard does: Ctrl+C gives 'C' - 'A'
        // + 1 = 3.
        if (ctrl)
            return QString(QChar(static_cast<char16_t>(vk - 'A' + 1)));
        return QString(QChar(static_cast<char16_t>(shift ? vk : vk - 'A' + 'a')));
    }
    if (ctrl)
        return QString();
    // A shifted digit is left out here and ends as empty text below, since the character it types
    // depends on the keyboard layout.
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

// A null widget is dropped without a test failure, which lets SendUserKey pass on an empty focus.
void SendKeyEventTo(QWidget* w, QEvent::Type type, UINT vk, UINT keys)
{
    if (w == nullptr)
        return;
    Qt::KeyboardModifiers m = Modifiers(keys);
    // The virtual keys from VK_NUMPAD0 to VK_DIVIDE are the numeric pad's digits and operators.
    // The keypad flag is what tells a pad 5 from the 5 of the main row.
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
    // Outside the image the result has its top byte set, which RGB leaves at zero, so it can't be
    // mistaken for a real pixel.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0xFFFFFFFF;
    // Pixels lie row by row from the top: in an image 100 wide, (5, 2) is at index 205.
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

namespace
{
WindowImage ImageOf(const QImage& grabbed)
{
    // One fixed format first, so that reading a pixel doesn't depend on how the grab was stored;
    // alpha is dropped.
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
    // Window 0 stands for the whole screen, so this shows what overlaps on it, while
    // PrintWindowToImage renders one window even when it is covered.
    return ImageOf(screen->grabWindow(0).toImage());
}

bool ToolkitShows(CWnd* wnd)
{
    // Asks for the widget directly rather than through WidgetOf: a destroyed window is a valid
    // answer of false here, not a test failure.
    QWidget* w = CWndAccess::Widget(wnd);
    return w != nullptr && w->isVisible();
}

void DeleteToolkitWidget(CWnd* wnd)
{
    // Destroys the widget at once, from the toolkit's side, while the CWnd object itself stays
    // with its owner. Deleting null does nothing.
    delete CWndAccess::Widget(wnd);
}

void RunDeferredDeletes()
{
    // Objects given to deleteLater wait for the event loop. This delivers just those pending
    // deletions, for all receivers, and leaves other posted events in the queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
    // Sends two complete clicks and no double-click event. SendUserDoubleClick is the one that
    // sends the toolkit's own sequence.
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
    // The second press and its double-click event are one physical action, so they carry the same
    // stamp. From a fresh counter the first click has 1001 and 1002, this pair 1003 and the last
    // release 1004.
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
    // Only the angle delta is filled, as for a mouse wheel with notches; 120 is one notch, and a
    // positive value turns away from the user. The pixel delta stays empty.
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
    // The focus is asked for again, because the press may have moved it: after Tab the release
    // belongs to the next control, and the first may even be gone.
    SendKeyEventTo(QApplication::focusWidget(), QEvent::KeyRelease, vk, keys);
}

void SendText(CWnd* wnd, const std::string& utf8)
{
    QWidget* w = WidgetOf(wnd);
    if (w == nullptr)
        return;
    // The whole string travels in one key press without a key code, so a control that inserts the
    // event's text gets it in one piece. No release follows.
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
    // Only the active modal widget is considered, and only if it is a QDialog; otherwise nothing
    // is touched and the answer is false.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr)
        return false;
    dialog->reject();
    return true;
}

namespace
{
std::string Demangled(const char* name)
{
    int status = 0;
    // The demangler returns memory from malloc, so it has to be released with free rather than
    // delete. If it fails, the raw name is used.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    std::free);
    return status == 0 && readable != nullptr ? std::string(readable.get()) : std::string(name);
}

std::string KindOf(QWidget* w)
{
    // typeid on the dereferenced pointer gives the class of the actual object, so a derived window
    // is named as itself. Widgets without a CWnd go by their toolkit class.
    if (CWnd* wnd = CWndAccess::FromWidget(w))
        return Demangled(typeid(*wnd).name());
    return w->metaObject()->className();
}

// The program's dialog while its own modal loop runs.
bool RunsModalLoop(QWidget* w)
{
    CWnd* wnd = CWndAccess::FromWidget(w);
    return wnd != nullptr && !CWndAccess::Impl(*wnd).modal.empty();
}

CRect ScreenRect(QWidget* w)
{
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    // Right and bottom are exclusive: a widget 100 wide at x = 10 spans 10 to 110.
    return CRect(origin.x(), origin.y(), origin.x() + w->width(), origin.y() + w->height());
}

// A shown window with its place in the search order; a lower rank is found first.
struct RankedWindow
{
    int rank = 0;
    QWidget* widget = nullptr;
    ScreenWindow shown;
};

std::vector<RankedWindow> RankedWindows()
{
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* grabber = QWidget::mouseGrabber();
    // A window whose widget grabs the mouse is treated like a pop-up, since it receives the
    // pointer wherever that is.
    QWidget* grabWindow = grabber != nullptr ? grabber->window() : nullptr;
    QWidget* active = QApplication::activeWindow();
    std::vector<RankedWindow> ranked;
    for (QWidget* w : QApplication::topLevelWidgets())
    {
        // Windows that can't be aimed at are left out: hidden, minimized, without a native handle
        // or without an area, as well as tool tips and the desktop.
        if (!w->isVisible() || w->isMinimized() || w->windowHandle() == nullptr || w->width() <= 0 ||
            w->height() <= 0 || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Desktop)
            continue;
        RankedWindow entry;
        entry.widget = w;
        entry.shown.rect = ScreenRect(w);
        entry.shown.wnd = CWndAccess::FromWidget(w);
        entry.shown.kind = KindOf(w);
        entry.shown.popup = w == popup || w == grabWindow || w->windowType() == Qt::Popup;
        entry.shown.modal = w == modal || RunsModalLoop(w);
        entry.shown.active = w == active;
        entry.shown.enabled = w->isEnabled();
        // Pop-ups come first, then modal dialogs, the active window and the rest. Adding 4 puts
        // each disabled window behind all enabled ones: a disabled modal dialog gets 5, an
        // ordinary enabled window 3.
        entry.rank = entry.shown.popup ? 0 : entry.shown.modal ? 1 : entry.shown.active ? 2 : 3;
        if (!entry.shown.enabled)
            entry.rank += 4;
        ranked.push_back(std::move(entry));
    }
    // The sort is stable, so windows of equal rank keep the order in which the toolkit lists them.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const RankedWindow& a, const RankedWindow& b) { return a.rank < b.rank; });
    return ranked;
}

QWidget* ShownWidgetOf(const ScreenWindow& window)
{
    // A ScreenWindow holds no widget pointer, so the window is looked up afresh by place, kind and
    // CWnd. If it has moved or closed since it was listed, there is no match and the result is
    // null.
    for (const RankedWindow& entry : RankedWindows())
        if (entry.shown.rect == window.rect && entry.shown.kind == window.kind &&
            entry.shown.wnd == window.wnd)
            return entry.widget;
    return nullptr;
}

// The top-level window a pointer event at `global` goes to.
QWidget* PointerWindowAt(const QPoint& global)
{
    // A mouse grab or an open pop-up takes the event even when the point lies outside it, which is
    // how a click elsewhere reaches a menu and can close it. Only without either does the position
    // decide.
    if (QWidget* grabber = QWidget::mouseGrabber())
        return grabber->window();
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    for (const RankedWindow& entry : RankedWindows())
        if (entry.widget->geometry().contains(global))
            return entry.widget;
    return nullptr;
}

// A press grabs the pointer implicitly: its window gets the moves and the release.
QPointer<QWindow>& PressWindow()
{
    // QPointer turns null when the window is destroyed, so a window closed by its own press leaves
    // no dangling pointer for the release.
    static QPointer<QWindow> window;
    return window;
}

Qt::MouseButtons& HeldOnScreen()
{
    static Qt::MouseButtons held;
    return held;
}

int ScreenTimestamp()
{
    // Real elapsed milliseconds, counted from the first call. The toolkit compares these stamps to
    // recognise double clicks, so two quick clicks at one spot can become one.
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

void ScreenMouse(QEvent::Type type, CPoint point, Qt::MouseButton button, UINT keys)
{
    const QPoint global(point.x, point.y);
    QWindow* window = PressWindow().data();
    // While a button is held, the window pressed first keeps the pointer, so a drag that leaves it
    // still reports there. Otherwise, or if that window is gone, the target is looked up by
    // position.
    if (window == nullptr || HeldOnScreen() == Qt::NoButton)
    {
        QWidget* target = PointerWindowAt(global);
        window = target != nullptr ? target->windowHandle() : nullptr;
    }
    Qt::MouseButtons held = HeldOnScreen();
    if (type == QEvent::MouseButtonPress)
        held |= button;
    else if (type == QEvent::MouseButtonRelease)
        held &= ~button;
    // Stored before the check for a target, so that a press on the desktop counts as held too and
    // its release clears it.
    HeldOnScreen() = held;
    if (window == nullptr)
        return; // the desktop's
    // The pressed window is recorded before the event is delivered, because a handler may run a
    // loop of its own in which further screen input arrives. It is forgotten only when the last
    // button is up: with left and right held, releasing the right one keeps it.
    if (type == QEvent::MouseButtonPress)
        PressWindow() = window;
    else if (held == Qt::NoButton)
        PressWindow() = nullptr;
    const QPointF local = QPointF(global) - QPointF(window->geometry().topLeft());
    qt_handleMouseEvent(window, local, QPointF(global), held, button, type, Modifiers(keys),
                        ScreenTimestamp());
}

QWindow* KeyWindow()
{
    // The order matters: a keyboard grab beats an open pop-up, and that beats the focus window.
    // The modal and active windows serve as fallbacks when the toolkit reports no focus window.
    if (QWidget* grabber = QWidget::keyboardGrabber())
        return grabber->window()->windowHandle();
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->windowHandle();
    if (QWindow* focus = QGuiApplication::focusWindow())
        return focus;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal->windowHandle();
    if (QWidget* active = QApplication::activeWindow())
        return active->windowHandle();
    return nullptr;
}

void FocusKey(QEvent::Type type, UINT vk, UINT keys)
{
    QWindow* window = KeyWindow();
    if (window == nullptr)
        return;
    Qt::KeyboardModifiers m = Modifiers(keys);
    m.setFlag(Qt::KeypadModifier, vk >= VK_NUMPAD0 && vk <= VK_DIVIDE);
    // Text goes with the press only; a release carries the key alone. The last arguments mean no
    // auto-repeat and a single key.
    qt_handleKeyEvent(window, type, CWndAccess::QtKeyFromVirtualKey(vk), m,
                      type == QEvent::KeyPress ? KeyText(vk, keys) : QString(), false, 1);
}
} // namespace

std::vector<ScreenWindow> ShownWindows()
{
    std::vector<ScreenWindow> shown;
    // The list is a temporary copy, so its entries can be moved out. Their order is kept: the
    // window most likely to get input comes first.
    for (RankedWindow& entry : RankedWindows())
        shown.push_back(std::move(entry.shown));
    return shown;
}

std::vector<CRect> ClickTargets(const ScreenWindow& window)
{
    std::vector<CRect> targets;
    QWidget* top = ShownWidgetOf(window);
    if (top == nullptr)
        return targets;
    // The whole window is the first target, followed by its usable controls. The list is empty
    // only when the window is no longer shown as described.
    targets.push_back(window.rect);
    for (QWidget* child : top->findChildren<QWidget*>())
    {
        // Controls that are hidden, disabled, thinner than 3 pixels or fully clipped are skipped,
        // as a user could hardly hit them.
        if (!child->isVisible() || !child->isEnabled() || child->width() < 3 || child->height() < 3 ||
            child->visibleRegion().isEmpty())
            continue;
        CRect rect;
        // Each control is cut to the window's rectangle, and one lying wholly outside it gives no
        // target.
        if (rect.IntersectRect(ScreenRect(child), window.rect))
            targets.push_back(rect);
    }
    return targets;
}

std::string WindowKindAt(CPoint point)
{
    QWidget* target = PointerWindowAt(QPoint(point.x, point.y));
    return target != nullptr ? KindOf(target) : std::string();
}

void ScreenMouseDown(CPoint point, UINT button, UINT keys)
{
    ScreenMouse(QEvent::MouseButtonPress, point, Button(button), keys);
}

void ScreenMouseUp(CPoint point, UINT button, UINT keys)
{
    ScreenMouse(QEvent::MouseButtonRelease, point, Button(button), keys);
}

void ScreenMouseMove(CPoint point, UINT keys)
{
    ScreenMouse(QEvent::MouseMove, point, Qt::NoButton, keys);
}

void ScreenMouseWheel(CPoint point, int delta, UINT keys)
{
    const QPoint global(point.x, point.y);
    // The target is looked up anew for each turn of the wheel, even during a drag; the held
    // buttons are still reported in the event.
    QWidget* target = PointerWindowAt(global);
    if (target == nullptr)
        return;
    // The window routes it as the toolkit does: to the control under the pointer, past a
    // window that a modal dialog blocks.
    const QPointF local = QPointF(global) - QPointF(target->geometry().topLeft());
    QWheelEvent e(local, QPointF(global), QPoint(), QPoint(0, delta), HeldOnScreen(), Modifiers(keys),
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target->windowHandle(), &e);
}

void FocusKeyDown(UINT vk, UINT keys)
{
    FocusKey(QEvent::KeyPress, vk, keys);
}

void FocusKeyUp(UINT vk, UINT keys)
{
    FocusKey(QEvent::KeyRelease, vk, keys);
}

void ReleaseHeldKeys()
{
    // Clears the program's own record of pressed keys for all 256 virtual key codes. No release
    // events are sent, so windows aren't told.
    for (UINT vk = 0; vk < 256; ++vk)
        wnd_detail::SetKeyDown(vk, false);
}

void FocusText(const std::string& utf8)
{
    // Like SendText, but aimed at whichever window would get the keyboard now; without one the
    // text is dropped.
    if (QWindow* window = KeyWindow())
        qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                          QString::fromStdString(utf8), false, 1);
}

void DesktopClose(CWnd* wnd)
{
    QWidget* w = CWndAccess::Widget(wnd);
    QWindow* window = w != nullptr ? w->window()->windowHandle() : nullptr;
    if (window == nullptr)
        return;
    // The toolkit keeps a close request from a window that its modal dialog blocks.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != w->window())
        return;
    QCloseEvent e;
    // Goes to the native window's object, the way a close from the window manager arrives, so the
    // window may still refuse it or ask first.
    QApplication::sendEvent(window, &e);
}

int CancelToolkitDialogs(const std::string& kind)
{
    int cancelled = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
    {
        // Takes only visible dialogs of the toolkit itself, since those with a CWnd belong to the
        // program. `kind` may be part of the class name: "File" matches QFileDialog, and an empty
        // string matches each of them.
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog != nullptr && dialog->isVisible() && CWndAccess::FromWidget(dialog) == nullptr &&
            std::string(dialog->metaObject()->className()).find(kind) != std::string::npos)
        {
            dialog->reject();
            ++cancelled;
        }
    }
    return cancelled;
}

void SetClipboardText(const std::string& utf8)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(utf8));
}

void CallLater(int ms, std::function<void()> task)
{
    // Runs from the event loop, so the loop must be running or pumped for the task to happen. With
    // the application object as context, the task is dropped if that object goes first. Whatever
    // the task refers to must live until then.
    QTimer::singleShot(ms, qApp, [task = std::move(task)] { task(); });
}
} // namespace uitest
