// Turns toolkit events into window messages with Win32 meaning.

#include "platform/window/detail/WndWidget.h"

#include "platform/window/Application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QStyleHints>
#include <QTimerEvent>
#include <QWheelEvent>

#include <array>
#include <atomic>
#include <cstdlib>

namespace wnd_detail
{
namespace
{
// Receives a widget's Qt events and sends its window the messages Win32 would send. Input events
// first record keys, buttons and pointer position in the state shared through this table and Ui(),
// which GetKeyState and the message flags are read from. They then pick a target, where a
// capturing window gets the mouse and the focus window the wheel, and pass through DispatchInput
// so that PreTranslateMessage can take them first. Handlers may destroy the window, so code that
// goes on afterwards looks its handle up again. The tables at the end translate key codes both
// ways.
std::array<std::atomic<bool>, 256>& KeyTable()
{
    static std::array<std::atomic<bool>, 256> keys{};
    return keys;
}

// Counts from the first call, so only the difference between two readings means anything.
qint64 NowMs()
{
    static QElapsedTimer clock = []
    {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

// Capture is kept as a handle, so a capturing window that has since been destroyed is simply
// ignored.
CWnd* MouseTarget(CWnd* under)
{
    CWnd* capture = LookupWnd(Ui().capture);
    return capture != nullptr ? capture : under;
}

// A global point (110, 150) on a widget at (100, 100) is (10, 50) in the widget, and with the
// client origin at (4, 30) it is packed as (6, 20).
LPARAM ClientPointParam(CWnd& target, QPoint global)
{
    QWidget* w = CWndAccess::Widget(&target);
    const QPoint p = w != nullptr ? w->mapFromGlobal(global) - CWndAccess::ClientOrigin(target) : global;
    return MAKELPARAM(p.x(), p.y());
}

// A second press of the same button on the same window, soon and close by,
// is a double click when the window's class asks for them.
bool IsDoubleClick(CWnd& target, Qt::MouseButton button, QPoint global)
{
    UiState& ui = Ui();
    const qint64 now = NowMs();
    const HWND handle = target.GetSafeHwnd();
    const bool wanted = (target.GetClassStyle() & CS_DBLCLKS) != 0;
    // The distance is measured on each axis: after a press at (50, 50), one at (52, 49) in time
    // still counts, while one at (53, 50) starts a new first click.
    const bool isDouble = wanted && ui.clickWnd == handle && ui.clickButton == button &&
                          now - ui.clickTimeMs <= QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                          std::abs(global.x() - ui.clickPos.x()) <= 2 &&
                          std::abs(global.y() - ui.clickPos.y()) <= 2;
    if (isDouble)
    {
        ui.clickWnd = nullptr; // a third click starts over
        return true;
    }
    // This press becomes the one the next is compared with.
    ui.clickWnd = handle;
    ui.clickButton = button;
    ui.clickTimeMs = now;
    ui.clickPos = global;
    return false;
}

LPARAM KeyParam(UINT vk, bool down, bool repeat, bool alt)
{
    // Releasing the right arrow key without Alt sets bits 0, 24, 30 and 31, giving 0xC1000001. The
    // count stays 1 for auto-repeat too, as each repeat arrives as its own event.
    std::uint32_t bits = 1; // repeat count
    if (vk == VK_INSERT || vk == VK_DELETE || (vk >= VK_PRIOR && vk <= VK_DOWN))
        bits |= 1u << 24; // extended key
    if (alt)
        bits |= 1u << 29;
    // Bit 30 says that the key was already down before this message, which holds for a repeat and
    // for a release.
    if (repeat || !down)
        bits |= 1u << 30;
    if (!down)
        bits |= 1u << 31;
    return static_cast<LPARAM>(bits);
}
} // namespace

// Zero stands for a button without messages, such as the side buttons; MouseButton then sends
// nothing.
UINT ButtonDownMessage(Qt::MouseButton button)
{
    switch (button)
    {
    case Qt::LeftButton:
        return WM_LBUTTONDOWN;
    case Qt::RightButton:
        return WM_RBUTTONDOWN;
    case Qt::MiddleButton:
        return WM_MBUTTONDOWN;
    default:
        return 0;
    }
}

// Must run before a message goes out, because handlers ask GetKeyState and expect the state at
// this event. Shift, Ctrl and Alt are stored under their general codes, without left or right.
void NoteInputState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint globalPos)
{
    auto& keys = KeyTable();
    keys[VK_SHIFT] = modifiers.testFlag(Qt::ShiftModifier);
    keys[VK_CONTROL] = modifiers.testFlag(Qt::ControlModifier);
    keys[VK_MENU] = modifiers.testFlag(Qt::AltModifier);
    keys[VK_LBUTTON] = buttons.testFlag(Qt::LeftButton);
    keys[VK_RBUTTON] = buttons.testFlag(Qt::RightButton);
    keys[VK_MBUTTON] = buttons.testFlag(Qt::MiddleButton);
    Ui().messagePos = globalPos;
}

void SetKeyDown(UINT vk, bool down)
{
    if (vk < 256)
        KeyTable()[vk] = down;
}

// Reads the table rather than the event, so NoteInputState has to come first. Alt has no MK_ flag
// and is left out.
UINT MouseKeyFlags()
{
    auto& keys = KeyTable();
    UINT flags = 0;
    flags |= keys[VK_LBUTTON] ? MK_LBUTTON : 0;
    flags |= keys[VK_RBUTTON] ? MK_RBUTTON : 0;
    flags |= keys[VK_MBUTTON] ? MK_MBUTTON : 0;
    flags |= keys[VK_SHIFT] ? MK_SHIFT : 0;
    flags |= keys[VK_CONTROL] ? MK_CONTROL : 0;
    return flags;
}

UINT CursorForHit(int hit)
{
    switch (hit)
    {
    case HTLEFT:
    case HTRIGHT:
        return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM:
        return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return IDC_SIZENESW;
    default:
        return IDC_ARROW;
    }
}

WndWidget::WndWidget(CWnd* wnd, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), m_wnd(wnd)
{
    // Every pixel comes from the window's own image. A child still lets the
    // toolkit paint what lies beneath it: its parent's update region under
    // the child must reach the parent's WM_PAINT to be validated, or a parent
    // fully covered by its children (a frame around its view) stays dirty.
    setAttribute(Qt::WA_OpaquePaintEvent, parent == nullptr);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus); // a click does not move the focus; the program calls SetFocus
}

void WndWidget::paintEvent(QPaintEvent* e)
{
    // A widget without a window ignores its events; the other handlers test for this as well.
    if (m_wnd != nullptr)
        PaintWindow(*m_wnd, *this, e->region());
}

void WndWidget::resizeEvent(QResizeEvent*)
{
    if (m_wnd != nullptr)
        SyncGeometry(*m_wnd);
}

void WndWidget::moveEvent(QMoveEvent*)
{
    if (m_wnd != nullptr)
        SyncGeometry(*m_wnd);
}

void WndWidget::mousePressEvent(QMouseEvent* e)
{
    MouseButton(e, true, false);
}

void WndWidget::mouseReleaseEvent(QMouseEvent* e)
{
    MouseButton(e, false, false);
}

void WndWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    MouseButton(e, true, true);
}

void WndWidget::MouseButton(QMouseEvent* e, bool down, bool toolkitDoubleClick)
{
    // Accepted even when nothing is sent, since Qt would pass an ignored event on to the parent
    // widget, whose window would then get it too.
    e->accept();
    if (m_wnd == nullptr)
        return;
    const Qt::MouseButton button = e->button();
    // Double clicks are our own decision; the toolkit's one only stands in for a missing press.
    if (toolkitDoubleClick && m_pressed.testFlag(button))
        return;
    m_pressed.setFlag(button, down);
    const UINT downMessage = ButtonDownMessage(button);
    if (downMessage == 0)
        return;
    const QPoint global = e->globalPosition().toPoint();
    NoteInputState(e->modifiers(), e->buttons(), global);
    CWnd* target = MouseTarget(m_wnd);
    Ui().cursorWidget = CWndAccess::Widget(target);
    // The messages of one button are consecutive: for the left one down is 0x201, up 0x202 and
    // double click 0x203.
    UINT message = down ? downMessage : downMessage + 1;
    if (down && IsDoubleClick(*target, button, global))
        message = downMessage + 2;
    // Input used up here, by sizing or moving a window, must not reach the hit test or the
    // handlers.
    if (SizeMoveInput(message, global))
        return;
    if (target == m_wnd)
    {
        // Without capture, as Win32 does: hit test, activation by the click,
        // then the cursor, then the button message itself.
        const HWND handle = target->GetSafeHwnd();
        // The hit test, the activation and the cursor message can each run handlers that destroy
        // the window. The pointer is therefore compared with a fresh lookup of the saved handle
        // before it is used again.
        const int hit = HitTest(*target, global);
        if (LookupWnd(handle) != target)
            return;
        // The window may refuse the click while being activated, and the button message is then
        // not sent.
        if (down && !MouseActivate(*target, hit, message))
            return;
        if (LookupWnd(handle) != target)
            return;
        Dispatch(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(handle), MAKELPARAM(hit, message));
        if (LookupWnd(handle) != target)
            return;
        if (hit != HTCLIENT)
        {
            DispatchNonClient(*target, message, hit, global);
            return;
        }
    }
    // A capturing window comes straight here without a hit test, and its coordinates may be
    // negative or lie beyond its client area.
    DispatchInput(target, message, MouseKeyFlags(), ClientPointParam(*target, global));
}

void WndWidget::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (m_wnd == nullptr)
        return;
    const QPoint global = e->globalPosition().toPoint();
    NoteInputState(e->modifiers(), e->buttons(), global);
    // Hovering concerns the window under the pointer, even while another one has the capture.
    NoteMouseOver(*m_wnd);
    CWnd* target = MouseTarget(m_wnd);
    Ui().cursorWidget = CWndAccess::Widget(target);
    const HWND handle = target->GetSafeHwnd();
    if (SizeMoveInput(WM_MOUSEMOVE, global))
        return;
    // With capture no hit test is made, and the move counts as one in the client area.
    int hit = HTCLIENT;
    if (target == m_wnd)
    {
        hit = HitTest(*target, global);
        if (LookupWnd(handle) != target)
            return;
        Dispatch(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(handle), MAKELPARAM(hit, WM_MOUSEMOVE));
        if (LookupWnd(handle) != target)
            return;
    }
    if (hit != HTCLIENT)
    {
        DispatchNonClient(*target, WM_MOUSEMOVE, hit, global);
        return;
    }
    DispatchInput(target, WM_MOUSEMOVE, MouseKeyFlags(), ClientPointParam(*target, global));
}

void WndWidget::wheelEvent(QWheelEvent* e)
{
    e->accept();
    if (m_wnd == nullptr)
        return;
    // Qt reports 120 for a usual wheel notch, the same as WHEEL_DELTA, so the value passes
    // unscaled. Purely sideways scrolling gives 0 here and is dropped.
    const int delta = e->angleDelta().y();
    if (delta == 0)
        return;
    const QPoint global = e->globalPosition().toPoint();
    NoteInputState(e->modifiers(), e->buttons(), global);
    // The wheel goes to the window with the focus, and to the one under the pointer only when
    // there is none.
    CWnd* focus = LookupWnd(Ui().focus);
    CWnd* target = focus != nullptr ? focus : m_wnd;
    // A delta of -120 is packed as 0xFF88 and must be read back as a signed word. The position
    // stays in screen coordinates, as WM_MOUSEWHEEL defines it.
    DispatchInput(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags()), delta),
                  MAKELPARAM(global.x(), global.y()));
}

void WndWidget::keyPressEvent(QKeyEvent* e)
{
    Key(e, true);
}

void WndWidget::keyReleaseEvent(QKeyEvent* e)
{
    Key(e, false);
}

void WndWidget::Key(QKeyEvent* e, bool down)
{
    e->accept();
    if (m_wnd != nullptr)
        DeliverKeyEvent(m_wnd, e, down);
}

LRESULT DispatchNested(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam, const HandledMessage* outer)
{
    return DispatchFrame<false>(wnd, CWndAccess::Impl(*wnd), message, wParam, lParam, outer);
}

namespace
{
// Select all, the clipboard keys, undo and redo, which an edit with the focus
// carries out itself (as characters or as the key).
bool IsEditingChord(UINT vk)
{
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // Leaving out Alt also leaves out Ctrl+Alt, which types characters on many keyboards.
    if (GetKeyState(VK_MENU) < 0)
        return false;
    switch (vk)
    {
    case 'A':
    case 'C':
    case 'V':
    case 'X':
    case 'Y':
    case 'Z':
        return ctrl && !shift;
    case VK_INSERT:
        // Exactly one of the two: Ctrl+Insert copies and Shift+Insert pastes.
        return ctrl != shift;
    case VK_DELETE:
        return shift && !ctrl;
    default:
        return false;
    }
}
} // namespace

LRESULT DispatchInput(CWnd* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND handle = target->GetSafeHwnd();
    MSG msg;
    msg.hwnd = handle;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // The editing keys belong to the edit with the focus: no dialog, view or
    // frame above it turns them into its own commands first.
    const bool editKeepsKey = message == WM_KEYDOWN && CWndAccess::Impl(*target).className == "Edit" &&
                              IsEditingChord(static_cast<UINT>(wParam));
    // Climbs from the target up to and including the first window that is not a child, so the
    // owner of a popup does not see its input.
    for (CWnd* w = target; w != nullptr; w = (w->GetStyle() & WS_CHILD) ? w->GetParent() : nullptr)
    {
        if (w->PreTranslateMessage(&msg))
            return 0;
        // PreTranslateMessage may destroy the target and still return FALSE.
        if (LookupWnd(handle) != target)
            return 0;
        // For an editing key, only the edit's own PreTranslateMessage has been asked.
        if (editKeepsKey)
            break;
    }
    return Dispatch(target, message, wParam, lParam);
}

void DeliverKeyEvent(CWnd* wnd, QKeyEvent* e, bool down)
{
    // A key event has no position of its own, so the last noted one is kept.
    NoteInputState(e->modifiers(), QGuiApplication::mouseButtons(), Ui().messagePos);
    const UINT vk = CWndAccess::VirtualKeyFromQt(e->key(), e->modifiers().testFlag(Qt::KeypadModifier));
    // Comes after NoteInputState, so that the key's own press or release has the last word on a
    // modifier such as Shift.
    if (vk != 0)
        SetKeyDown(vk, down);
    const bool alt = GetKeyState(VK_MENU) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // Alt+F4 goes out as WM_SYSKEYDOWN, and so does F10 alone. Ctrl+Alt is not treated as a system
    // key, so characters typed with it still arrive as WM_CHAR.
    const bool system = (alt && !ctrl) || vk == VK_F10;
    CWnd* target = wnd;
    const HWND handle = target->GetSafeHwnd();
    const LPARAM param = KeyParam(vk, down, e->isAutoRepeat(), alt);
    if (vk != 0)
    {
        const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
        DispatchInput(target, message, vk, param);
    }
    // Characters come with the press, auto-repeat included, and also for a key without a virtual
    // code, whose key message was skipped above.
    if (!down || e->text().isEmpty())
        return;
    // One message goes out per code point, so a character beyond 16 bits is not split into
    // surrogates.
    for (char32_t ch : e->text().toUcs4())
    {
        // The key message or an earlier character may have closed the window.
        if (LookupWnd(handle) != target)
            return;
        if (ch == 0x7F)
            continue; // Delete makes no character
        DispatchInput(target, (alt && !ctrl) ? WM_SYSCHAR : WM_CHAR, ch, param);
    }
}

namespace
{
// The toolkit may still activate a window the program made with
// WS_EX_NOACTIVATE (menus, tool tips); for the program it never is active.
bool TakesNoActivation(QWidget* widget)
{
    CWnd* wnd = widget != nullptr ? CWndAccess::FromWidget(widget) : nullptr;
    return wnd != nullptr && (CWndAccess::Impl(*wnd).exStyle & WS_EX_NOACTIVATE) != 0;
}
} // namespace

void WndWidget::focusInEvent(QFocusEvent*)
{
    if (m_wnd != nullptr)
        SetFocusFromToolkit(*m_wnd);
}

void WndWidget::focusOutEvent(QFocusEvent* e)
{
    // Focus moving between our windows is handled by SetFocus; this is the application losing it.
    if (m_wnd == nullptr || e->reason() != Qt::ActiveWindowFocusReason || Ui().focus != m_wnd->GetSafeHwnd())
        return;
    // A window that never takes activation (a menu) leaves the focus where it is.
    if (TakesNoActivation(QApplication::activeWindow()))
        return;
    // Cleared before the message, so a handler that asks for the focus finds none. The zero wParam
    // says that no window of the program receives it.
    Ui().focus = nullptr;
    Dispatch(m_wnd, WM_KILLFOCUS, 0, 0);
}

void WndWidget::enterEvent(QEnterEvent*)
{
    if (m_wnd != nullptr)
        CWndAccess::Impl(*m_wnd).hovered = true;
}

void WndWidget::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Only top-level widgets report activation, so that a change is not passed on again by the
    // children.
    if (e->type() != QEvent::ActivationChange || m_wnd == nullptr || !isWindow())
        return;
    // The toolkit says which window is active now; an activation the layer
    // already made (a click) is not made twice.
    QWidget* activeWidget = QApplication::activeWindow();
    if (TakesNoActivation(activeWidget))
        return;
    SetActiveTopLevel(activeWidget != nullptr ? CWndAccess::FromWidget(activeWidget) : nullptr, WA_ACTIVE);
}

void WndWidget::leaveEvent(QEvent*)
{
    if (m_wnd != nullptr)
        NoteMouseLeft(*m_wnd);
}

void WndWidget::closeEvent(QCloseEvent* e)
{
    // The window decides through WM_CLOSE; destroying it hides the widget.
    e->ignore();
    if (m_wnd != nullptr && !DeferCloseUnderMenu(m_wnd->GetSafeHwnd()))
        Dispatch(m_wnd, WM_CLOSE, 0, 0);
}

void WndWidget::timerEvent(QTimerEvent* e)
{
    if (m_wnd == nullptr)
        return;
    for (const auto& [id, toolkitId] : CWndAccess::Impl(*m_wnd).timers)
    {
        if (toolkitId == e->timerId())
        {
            // The handler may change the timer table, so the id is copied out first and the loop
            // is left straight after the call.
            const UINT_PTR timerId = id;
            Dispatch(m_wnd, WM_TIMER, timerId, 0);
            return;
        }
    }
}
} // namespace wnd_detail

SHORT GetKeyState(int virtualKey)
{
    int vk = virtualKey;
    // The table knows just the general modifier codes, so left and right variants both answer for
    // either key.
    if (vk == static_cast<int>(VK_LSHIFT) || vk == static_cast<int>(VK_RSHIFT))
        vk = VK_SHIFT;
    else if (vk == static_cast<int>(VK_LCONTROL) || vk == static_cast<int>(VK_RCONTROL))
        vk = VK_CONTROL;
    else if (vk == static_cast<int>(VK_LMENU) || vk == static_cast<int>(VK_RMENU))
        vk = VK_MENU;
    if (vk <= 0 || vk >= 256)
        return 0;
    // Down sets the high bit, which makes the SHORT negative; callers test for < 0. The toggle
    // state of keys such as Caps Lock is not reported.
    return wnd_detail::KeyTable()[static_cast<size_t>(vk)] ? static_cast<SHORT>(0x8000) : SHORT{0};
}

namespace wnd_detail
{
namespace
{
// One translation, searched in either direction from the top of its table. Where several Qt keys
// share a virtual key, the first row decides the way back: VK_TAB gives Key_Tab, not Key_Backtab.
struct KeyPair
{
    int qt;
    UINT vk;
};

// Keys whose code is not their character; letters, digits and F-keys are computed.
constexpr KeyPair kNamedKeys[] = {
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Clear, VK_CLEAR},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_End, VK_END},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Menu, VK_APPS},
    {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_Help, VK_HELP},
    {Qt::Key_Semicolon, VK_OEM_1},
    {Qt::Key_Colon, VK_OEM_1},
    {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},
    {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},
    {Qt::Key_AsciiTilde, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},
    {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6},
    {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
};

// Consulted only for keys that carry the keypad flag: there plus is VK_ADD, while on the main keys
// it is VK_OEM_PLUS.
constexpr KeyPair kKeypadKeys[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},      {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
    {Qt::Key_Enter, VK_RETURN},      {Qt::Key_Return, VK_RETURN},
};
} // namespace
} // namespace wnd_detail

// Returns 0 for a key without a virtual code. A keypad key missing from the keypad table, such as
// Home with Num Lock off, falls through to the main keys.
UINT CWndAccess::VirtualKeyFromQt(int qtKey, bool keypad)
{
    if (keypad)
    {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return VK_NUMPAD0 + static_cast<UINT>(qtKey - Qt::Key_0);
        for (const auto& k : wnd_detail::kKeypadKeys)
        {
            if (k.qt == qtKey)
                return k.vk;
        }
    }
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return static_cast<UINT>(qtKey); // same codes as the virtual keys
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(qtKey - Qt::Key_F1);
    // Shifted symbols map to the key that carries them on a US keyboard, so Key_Exclam yields '1'
    // and a shortcut is recognized with Shift held.
    for (const auto& k : wnd_detail::kNamedKeys)
    {
        if (k.qt == qtKey)
            return k.vk;
    }
    return 0;
}

// Not an exact inverse, because the keypad flag is lost: VK_NUMPAD7 gives Key_7, which translates
// back to '7'.
int CWndAccess::QtKeyFromVirtualKey(UINT vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return static_cast<int>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return Qt::Key_0 + static_cast<int>(vk - VK_NUMPAD0);
    if (vk >= VK_F1 && vk <= VK_F24)
        return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    for (const auto& k : wnd_detail::kKeypadKeys)
    {
        // Return is passed over here, or the first keypad row for it would answer Key_Enter; the
        // main table gives Key_Return.
        if (k.vk == vk && vk != VK_RETURN)
            return k.qt;
    }
    for (const auto& k : wnd_detail::kNamedKeys)
    {
        if (k.vk == vk)
            return k.qt;
    }
    return 0;
}
