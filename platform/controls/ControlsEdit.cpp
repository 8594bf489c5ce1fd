// Edit control: a toolkit line or text editor inside the window. Keys reach
// the window as WM_KEYDOWN/WM_CHAR first (so subclasses can filter them) and
// the class behaviour applies them to the editor. Mouse buttons pressed on
// the editor likewise reach the window as button messages first; the editor
// sees the press only when the window hands it on to the class behaviour.

#include "platform/controls/Controls.h"
#include "platform/controls/detail/ControlSupport.h"
#include "platform/window/NonClient.h"
#include "platform/window/WndDc.h"
#include "platform/window/detail/WndWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstring>
#include <optional>

namespace ctl_detail
{
namespace
{
// Puts a toolkit line or text editor inside a host window and makes it answer Win32 edit messages.
// A mouse button on the editor is stored by the event filter and sent to the host; if the
// resulting button message reaches EditProc, the stored event is replayed into the editor,
// otherwise it is discarded. Keys go to the window instead of the editor, and the WM_KEYDOWN and
// WM_CHAR that come back move the caret, delete or insert text. WM_CREATE must come first, since
// other messages are declined while no editor exists. The CEdit methods are thin senders of the
// same messages.
class EditProc;

// Hands the editor's keys, mouse buttons and focus to the window.
class EditEventFilter final : public QObject
{
public:
    explicit EditEventFilter(HWND handle) : m_handle(handle) {}
    // True while ReplayMouse is sending to the editor. eventFilter then lets keys and buttons
    // through; without it the replayed press would be caught and forwarded to the window again.
    bool replaying = false;

    // Gives the editor the toolkit press or release that became `message`
    // (the window's default processing); false when no such event waits.
    bool ReplayMouse(UINT message)
    {
        // A null target means the editor was destroyed after the event was stored. Matches reads
        // m_pending, so it has to come after the emptiness test.
        if (!m_pending || m_pending->target == nullptr || !Matches(message))
            return false;
        const PendingMouse pending = *m_pending;
        m_pending.reset(); // one toolkit event, one replay
        const bool doubleClick =
            message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
        // The editor's handlers may run code that destroys the window, and this filter with it.
        // Members are therefore touched after a send only while self is still set; the event data
        // comes from the local copy.
        replaying = true;
        const QPointer<EditEventFilter> self(this);
        // A double click is the press followed by the toolkit's double-click
        // event, the order the editor expects for word selection.
        QMouseEvent e(pending.type == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : pending.type,
                      pending.local, pending.global, pending.button, pending.buttons, pending.modifiers);
        e.setTimestamp(pending.timestamp);
        QCoreApplication::sendEvent(pending.target, &e);
        // A double click sends two events, a press and then MouseButtonDblClick. If the window
        // turned the toolkit's double click into a plain WM_LBUTTONDOWN, only the press is sent.
        if (doubleClick && self && pending.target != nullptr)
        {
            QMouseEvent d(QEvent::MouseButtonDblClick, pending.local, pending.global, pending.button,
                          pending.buttons, pending.modifiers);
            d.setTimestamp(pending.timestamp);
            QCoreApplication::sendEvent(pending.target, &d);
        }
        if (self)
            replaying = false;
        return true;
    }

protected:
    // Returning true keeps the event from the editor, returning false lets it continue. Once the
    // handle no longer maps to a window, events take the default route.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        CWnd* wnd = wnd_detail::LookupWnd(m_handle);
        if (wnd == nullptr)
            return QObject::eventFilter(watched, event);
        switch (event->type())
        {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (replaying)
                return false;
            event->accept();
            wnd_detail::DeliverKeyEvent(wnd, static_cast<QKeyEvent*>(event),
                                        event->type() == QEvent::KeyPress);
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // ForwardMouse needs a QWidget, so the cast below relies on this widget test.
            if (replaying || !watched->isWidgetType())
                return false;
            event->accept();
            ForwardMouse(*wnd, static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::FocusIn:
            // The window learns of the focus change, but the editor still gets the event because
            // it needs it to show its caret.
            wnd_detail::SetFocusFromToolkit(*wnd);
            return false;
        default:
            return false;
        }
    }

private:
    // A copy of the toolkit event, since the original lives only as long as its delivery. The
    // position stays in the coordinates of the target, which for a multiline edit is the viewport.
    struct PendingMouse
    {
        QPointer<QWidget> target;
        QEvent::Type type = QEvent::None;
        QPointF local;
        QPointF global;
        Qt::MouseButton button = Qt::NoButton;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp = 0;
    };

    // Tells whether a button message can have come from the stored event: same button, same
    // direction. A stored left press or double click matches WM_LBUTTONDOWN and WM_LBUTTONDBLCLK
    // but not WM_LBUTTONUP. Requires m_pending to be set.
    bool Matches(UINT message) const
    {
        const bool release = m_pending->type == QEvent::MouseButtonRelease;
        switch (m_pending->button)
        {
        case Qt::LeftButton:
            return release ? message == WM_LBUTTONUP
                           : (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK);
        case Qt::RightButton:
            return release ? message == WM_RBUTTONUP
                           : (message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK);
        case Qt::MiddleButton:
            return release ? message == WM_MBUTTONUP
                           : (message == WM_MBUTTONDOWN || message == WM_MBUTTONDBLCLK);
        default:
            return false;
        }
    }

    // The window's widget turns the event into its messages (hit test,
    // activation, cursor, PreTranslateMessage, then the window procedure),
    // as for a press on the window itself.
    void ForwardMouse(CWnd& wnd, QWidget* editor, QMouseEvent* e)
    {
        QWidget* host = CWndAccess::Widget(&wnd);
        if (host == nullptr)
            return;
        // Must be stored before the send below, because the window procedure may call ReplayMouse
        // from within it.
        m_pending = PendingMouse{editor,      e->type(),    e->position(),  e->globalPosition(),
                                 e->button(), e->buttons(), e->modifiers(), e->timestamp()};
        const QPointer<EditEventFilter> self(this);
        // The host needs the position in its own coordinates, so it is mapped from the global one;
        // the stored copy keeps the editor's.
        QMouseEvent forwarded(e->type(), host->mapFromGlobal(e->globalPosition()), e->globalPosition(),
                              e->button(), e->buttons(), e->modifiers());
        forwarded.setTimestamp(e->timestamp());
        QCoreApplication::sendEvent(host, &forwarded);
        // An event left over here would otherwise be replayed by some later, unrelated button
        // message of the same kind.
        if (self)
            m_pending.reset(); // not handed on: the editor never sees it
    }

    HWND m_handle;
    std::optional<PendingMouse> m_pending;
};

class EditProc final : public wnd_detail::ControlProc
{
public:
    // Returns true when the message is fully handled, and false to let the window's further
    // processing run. Some cases act and still return false, such as WM_SETTEXT, WM_SIZE and
    // WM_PAINT.
    bool WndProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_CREATE)
            return Create(wnd, reinterpret_cast<LPCREATESTRUCT>(lParam), result);
        // Covers messages that arrive before WM_CREATE and those after the editor widget is gone,
        // when both QPointers read null.
        if (!m_line && !m_text)
            return false;
        if (IsButtonMessage(message))
        {
            // Default processing of a press on the editor: the editor gets it now.
            if (m_filter->ReplayMouse(message))
            {
                *result = 0;
                return true;
            }
            return false;
        }
        // The editor takes the font here, and the message then still goes on to m_font, so this
        // branch must not return.
        if (message == WM_SETFONT)
            Editor()->setFont(ToQFont(reinterpret_cast<CFont*>(wParam)));
        if (m_font.Handle(wnd, message, wParam, lParam, result))
            return true;
        if (HandleText(wnd, message, wParam, lParam, result) ||
            HandleSelection(message, wParam, lParam, result))
            return true;
        return HandleEditing(wnd, message, wParam, lParam, result);
    }

private:
    static bool IsButtonMessage(UINT message)
    {
        // The left, right and middle button messages are contiguous, from 0x201 to 0x209.
        // WM_MOUSEMOVE (0x200) and WM_MOUSEWHEEL (0x20A) fall just outside.
        return (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK);
    }

    QWidget* Editor() const
    {
        return m_line ? static_cast<QWidget*>(m_line.data()) : static_cast<QWidget*>(m_text.data());
    }
    bool ReadOnly(CWnd& wnd) const { return (wnd.GetStyle() & ES_READONLY) != 0; }

    // Builds the editor chosen by ES_MULTILINE, fills it and fits it to the client area. The
    // change signal is connected after the initial text is in place, so creation itself sends no
    // EN_CHANGE.
    bool Create(CWnd& wnd, LPCREATESTRUCT cs, LRESULT* result)
    {
        QWidget* host = CWndAccess::Widget(&wnd);
        const DWORD style = wnd.GetStyle();
        const QString text = QString::fromUtf8(cs != nullptr && cs->lpszName != nullptr ? cs->lpszName : "");
        m_filter = new EditEventFilter(wnd.GetSafeHwnd());
        m_filter->setParent(host);
        QWidget* editor = nullptr;
        if (style & ES_MULTILINE)
        {
            m_text = new QPlainTextEdit(host);
            m_text->setPlainText(text);
            m_text->setReadOnly(style & ES_READONLY);
            m_text->setFrameShape(QFrame::NoFrame); // the border is the window's own, non-client

            m_text->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                      : Qt::ScrollBarAlwaysOff);
            m_text->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                    : Qt::ScrollBarAlwaysOff);
            // Mouse events of a QPlainTextEdit arrive at its viewport, while keys and focus arrive
            // at the editor, so the filter is installed on both.
            m_text->viewport()->installEventFilter(m_filter);
            const HWND handle = wnd.GetSafeHwnd();
            // m_text is the context object, so the connection ends with the editor. The window is
            // looked up by handle on each change instead of being held by pointer.
            QObject::connect(m_text, &QPlainTextEdit::textChanged, m_text,
                             [this, handle]
                             {
                                 if (CWnd* w = wnd_detail::LookupWnd(handle); w != nullptr && !m_settingText)
                                     NotifyCommand(*w, EN_CHANGE);
                             });
            editor = m_text;
        }
        else
        {
            m_line = new QLineEdit(text, host);
            m_line->setReadOnly(style & ES_READONLY);
            m_line->setFrame(false); // the border is the window's own, non-client
            if (style & ES_PASSWORD)
                m_line->setEchoMode(QLineEdit::Password);
            // Centring wins when ES_CENTER and ES_RIGHT are both set.
            if (style & ES_CENTER)
                m_line->setAlignment(Qt::AlignCenter);
            else if (style & ES_RIGHT)
                m_line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            const HWND handle = wnd.GetSafeHwnd();
            QObject::connect(m_line, &QLineEdit::textChanged, m_line,
                             [handle]
                             {
                                 if (CWnd* w = wnd_detail::LookupWnd(handle))
                                     NotifyCommand(*w, EN_CHANGE);
                             });
            editor = m_line;
        }
        editor->installEventFilter(m_filter);
        // Clicks can focus the editor, but the toolkit's own Tab order skips it.
        editor->setFocusPolicy(Qt::ClickFocus);
        editor->setFont(ToQFont(nullptr));
        CRect client;
        wnd.GetClientRect(&client);
        // The editor is a child of the host widget, so it is shifted by the client origin to leave
        // the border uncovered.
        editor->setGeometry(QRect(CWndAccess::ClientOrigin(wnd), QSize(client.Width(), client.Height())));
        editor->show();
        *result = 0;
        return true;
    }

    // Handles text transfer, geometry, border, colours and focus. Text crosses the message
    // boundary as UTF-8.
    bool HandleText(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message)
        {
        case WM_SETTEXT:
        {
            const QString text = QString::fromUtf8(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
            if (m_line)
                m_line->setText(text);
            else
            {
                // Setting the text of a multiline edit by message must not report EN_CHANGE, so
                // the signal handler is muted for this call. The single-line branch has no such
                // flag and does notify.
                m_settingText = true;
                m_text->setPlainText(text);
                m_settingText = false;
            }
            return false; // the window keeps its copy too
        }
        // Counts UTF-8 bytes, not characters, without the terminator: "é" gives 2. A buffer for
        // WM_GETTEXT needs this value plus one.
        case WM_GETTEXTLENGTH:
            *result = static_cast<LRESULT>(Text().size());
            return true;
        case WM_GETTEXT:
        {
            auto* buffer = reinterpret_cast<char*>(lParam);
            if (buffer == nullptr || wParam == 0)
                return true;
            const std::string text = Text();
            // wParam is the buffer size including the terminator. With "hello" and wParam 4, n is
            // min(5, 3) = 3, so "hel" is copied, the zero goes to buffer[3] and the result is 3.
            const size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
            *result = static_cast<LRESULT>(n);
            return true;
        }
        case WM_SIZE:
            Editor()->setGeometry(
                QRect(CWndAccess::ClientOrigin(wnd),
                      QSize(LOWORD(static_cast<WPARAM>(lParam)), HIWORD(static_cast<WPARAM>(lParam)))));
            return false;
        case WM_NCCALCSIZE:
            // Only with a nonzero wParam does lParam point to NCCALCSIZE_PARAMS. A 100 by 20
            // window with WS_BORDER and WS_EX_CLIENTEDGE has a border of 3, which leaves a client
            // area of 94 by 14.
            if (wParam != 0 && lParam != 0)
            {
                const int border = BorderWidth(wnd);
                reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0].DeflateRect(border, border);
            }
            *result = 0;
            return true;
        case WM_NCPAINT:
            PaintBorder(wnd);
            return true;
        case WM_PAINT:
            // The colours go into the editor's palette, and the editor draws its own text;
            // returning false lets the window's paint processing continue.
            ApplyColors(wnd);
            return false;
        case WM_SETFOCUS:
            // Focus given to the window is passed to the editor, since that is the widget that
            // receives the keys.
            Editor()->setFocus(Qt::OtherFocusReason);
            NotifyCommand(wnd, EN_SETFOCUS);
            return true;
        case WM_KILLFOCUS:
            NotifyCommand(wnd, EN_KILLFOCUS);
            return true;
        case WM_GETDLGCODE:
            *result = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
            // Enter is claimed only by a multiline edit with ES_WANTRETURN; otherwise it stays
            // available to the dialog.
            if ((wnd.GetStyle() & ES_MULTILINE) && (wnd.GetStyle() & ES_WANTRETURN))
                *result |= DLGC_WANTALLKEYS;
            return true;
        default:
            return false;
        }
    }

    // WS_BORDER gives one pixel of frame, WS_EX_CLIENTEDGE two more.
    static int BorderWidth(CWnd& wnd)
    {
        return ((wnd.GetStyle() & WS_BORDER) ? 1 : 0) + ((wnd.GetExStyle() & WS_EX_CLIENTEDGE) ? 2 : 0);
    }

    // Draws from the outside in: the one-pixel frame first, then the sunken edge inside it. This
    // order and the widths must agree with BorderWidth, which WM_NCCALCSIZE uses to reserve the
    // space.
    static void PaintBorder(CWnd& wnd)
    {
        if (BorderWidth(wnd) == 0)
            return;
        CWindowDC dc(&wnd);
        CRect window;
        wnd.GetWindowRect(&window);
        CRect frame(0, 0, window.Width(), window.Height());
        if (wnd.GetStyle() & WS_BORDER)
        {
            dc.Draw3dRect(&frame, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
            frame.DeflateRect(1, 1);
        }
        if (wnd.GetExStyle() & WS_EX_CLIENTEDGE)
            dc.DrawEdge(&frame, EDGE_SUNKEN, BF_RECT);
    }

    // Requires a live editor. The result is UTF-8, so its size is in bytes.
    std::string Text() const { return (m_line ? m_line->text() : m_text->toPlainText()).toStdString(); }

    void ApplyColors(CWnd& wnd)
    {
        CPaintDC dc(&wnd);
        // A read-only edit asks for its colours with WM_CTLCOLORSTATIC, an editable one with
        // WM_CTLCOLOREDIT, so a parent can colour the two states apart.
        const Colors colors = QueryColors(wnd, ReadOnly(wnd) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, dc);
        QPalette palette = Editor()->palette();
        const QColor text(GetRValue(colors.text), GetGValue(colors.text), GetBValue(colors.text));
        const QColor back(GetRValue(colors.background), GetGValue(colors.background),
                          GetBValue(colors.background));
        // This runs on each WM_PAINT, so the palette is set only when a colour really differs.
        if (palette.color(QPalette::Text) == text && palette.color(QPalette::Base) == back)
            return;
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Base, back);
        Editor()->setPalette(palette);
    }

    bool HandleSelection(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        if (message == EM_SETSEL)
        {
            // The cast through the signed LRESULT brings back a negative start, such as the -1
            // that CEdit::SetSel sends.
            SetSelection(static_cast<int>(static_cast<LRESULT>(wParam)), static_cast<int>(lParam));
            return true;
        }
        if (message != EM_GETSEL)
            return false;
        int start = 0;
        int end = 0;
        GetSelection(&start, &end);
        // Either pointer may be null. The packed result holds only the low 16 bits of each
        // position, so positions above 65535 must be read through the pointers.
        if (wParam != 0)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
        if (lParam != 0)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
        *result = MAKELPARAM(start, end);
        return true;
    }

    // Clamps both ends to the text. On "hello", (0, -1) selects 0 to 5, and (9, 12) puts the caret
    // at 5 with nothing selected. A start above end is kept as a backward selection: (4, 1)
    // selects 1 to 4 with the caret at 1.
    void SetSelection(int start, int end)
    {
        // characterCount includes the document's final paragraph separator, hence the minus one;
        // an empty document gives 0.
        const int length =
            m_line ? static_cast<int>(m_line->text().size()) : m_text->document()->characterCount() - 1;
        if (start < 0)
        {
            // No selection; the caret stays.
            if (m_line)
                m_line->deselect();
            else
            {
                QTextCursor c = m_text->textCursor();
                c.clearSelection();
                m_text->setTextCursor(c);
            }
            return;
        }
        if (end < 0 || end > length)
            end = length;
        start = std::min(start, length);
        if (m_line)
            m_line->setSelection(start, end - start);
        else
        {
            QTextCursor c = m_text->textCursor();
            c.setPosition(start);
            c.setPosition(end, QTextCursor::KeepAnchor);
            m_text->setTextCursor(c);
        }
    }

    // With no selection both values are the caret position. Otherwise start is the smaller one,
    // whichever way the user selected.
    void GetSelection(int* start, int* end) const
    {
        if (m_line)
        {
            const int s = m_line->selectionStart();
            *start = s < 0 ? m_line->cursorPosition() : s;
            *end = s < 0 ? *start : s + static_cast<int>(m_line->selectedText().size());
            return;
        }
        const QTextCursor c = m_text->textCursor();
        *start = c.selectionStart();
        *end = c.selectionEnd();
    }

    // Both editors delete the selected text first, so this replaces a selection and inserts at the
    // caret when there is none.
    void Insert(const QString& text)
    {
        if (m_line)
            m_line->insert(text);
        else
            m_text->insertPlainText(text);
    }

    // Read-only mode guards undo, cut, paste and clear, while copying stays available.
    // EM_REPLACESEL is not guarded, so a program can still change a read-only edit.
    bool HandleEditing(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        const bool readOnly = ReadOnly(wnd);
        switch (message)
        {
        case WM_CHAR:
            Char(wnd, static_cast<char32_t>(wParam));
            return true;
        case WM_KEYDOWN:
            // Backspace deletes with its character (WM_CHAR 8), as an edit control does.
            if (wParam != VK_BACK && !ClipboardKey(wnd, static_cast<UINT>(wParam)))
                Replay(static_cast<UINT>(wParam));
            return true;
        case EM_REPLACESEL:
            Insert(QString::fromUtf8(lParam != 0 ? reinterpret_cast<const char*>(lParam) : ""));
            return true;
        case EM_CANUNDO:
            *result =
                !readOnly && (m_line ? m_line->isUndoAvailable() : m_text->document()->isUndoAvailable());
            return true;
        case EM_UNDO:
        case WM_UNDO:
            if (!readOnly)
                m_line ? m_line->undo() : m_text->undo();
            *result = TRUE;
            return true;
        case EM_EMPTYUNDOBUFFER:
            if (m_text)
                m_text->document()->clearUndoRedoStacks();
            else
                m_line->setText(m_line->text()); // setText starts a fresh history
            return true;
        case WM_CUT:
            if (!readOnly)
                m_line ? m_line->cut() : m_text->cut();
            return true;
        case WM_COPY:
            m_line ? m_line->copy() : m_text->copy();
            return true;
        case WM_PASTE:
            if (!readOnly)
                m_line ? m_line->paste() : m_text->paste();
            return true;
        case WM_CLEAR:
            if (!readOnly)
            {
                if (m_line)
                    m_line->del();
                else
                    m_text->textCursor().removeSelectedText();
            }
            return true;
        case EM_SETLIMITTEXT:
            // Zero stands for the largest limit. A single line hands the limit to the editor; a
            // multiline edit has no such setting, so Char checks m_limit as text is typed.
            m_limit = wParam == 0 ? 0x7FFFFFFE : static_cast<UINT>(wParam);
            if (m_line)
            {
                // The toolkit drops the selection with a new limit; the edit keeps it.
                int start = 0;
                int end = 0;
                GetSelection(&start, &end);
                // The cap keeps the conversion to int positive, for example for a limit of
                // 0xFFFFFFFF. Text longer than the limit is cut here, and SetSelection then clamps
                // the saved positions to what remains.
                m_line->setMaxLength(static_cast<int>(std::min<UINT>(m_limit, 0x7FFFFFFE)));
                SetSelection(start, end);
            }
            return true;
        case EM_GETLIMITTEXT:
            *result = static_cast<LRESULT>(m_limit);
            return true;
        case EM_SETREADONLY:
            // Style bit and editor flag must change together: ReadOnly, the colours and the typing
            // checks read the style, while replayed keys obey the editor's flag.
            wnd.ModifyStyle(wParam ? 0 : ES_READONLY, wParam ? ES_READONLY : 0);
            m_line ? m_line->setReadOnly(wParam != 0) : m_text->setReadOnly(wParam != 0);
            *result = TRUE;
            return true;
        case EM_SETPASSWORDCHAR:
            // Only zero or nonzero matters: the toolkit picks the masking character, and zero
            // shows the text again.
            if (m_line)
                m_line->setEchoMode(wParam != 0 ? QLineEdit::Password : QLineEdit::Normal);
            return true;
        // Blocks are paragraphs; an empty document still has one, so the count is at least 1.
        case EM_GETLINECOUNT:
            *result = m_line ? 1 : m_text->document()->blockCount();
            return true;
        case EM_GETMODIFY:
            *result = m_line ? m_line->isModified() : m_text->document()->isModified();
            return true;
        case EM_SETMODIFY:
            m_line ? m_line->setModified(wParam != 0) : m_text->document()->setModified(wParam != 0);
            return true;
        default:
            return false;
        }
    }

    // Characters the window did not swallow are typed into the editor.
    void Char(CWnd& wnd, char32_t ch)
    {
        const DWORD style = wnd.GetStyle();
        const bool readOnly = (style & ES_READONLY) != 0;
        switch (ch)
        {
        case 0x01:
            m_line ? m_line->selectAll() : m_text->selectAll();
            return;
        case 0x03:
            wnd.SendMessage(WM_COPY);
            return;
        case 0x16:
            wnd.SendMessage(WM_PASTE);
            return;
        case 0x18:
            wnd.SendMessage(WM_CUT);
            return;
        case 0x1A:
            wnd.SendMessage(WM_UNDO);
            return;
        case 0x19: // Ctrl+Y: what undo took back
            if (!readOnly)
                m_line ? m_line->redo() : m_text->redo();
            return;
        case 0x08:
            if (!readOnly)
                Replay(VK_BACK);
            return;
        case '\r':
        case '\n':
            // Enter adds a line only in a multiline edit; a single line swallows it. The carriage
            // return is stored as a plain newline.
            if (!readOnly && m_text)
                Insert(QStringLiteral("\n"));
            return;
        default:
            break;
        }
        // Control characters not handled above, such as Tab (9) and Escape (0x1B), insert nothing.
        if (readOnly || ch < 0x20)
            return;
        // ES_NUMBER filters typed characters only; text arriving by WM_PASTE or EM_REPLACESEL does
        // not pass through here.
        if ((style & ES_NUMBER) && !(ch >= '0' && ch <= '9'))
            return;
        QString text = QString::fromUcs4(&ch, 1);
        // Case conversion works on a string because one character can become several: "ß" turns
        // into "SS".
        if (style & ES_UPPERCASE)
            text = text.toUpper();
        else if (style & ES_LOWERCASE)
            text = text.toLower();
        // Tested before the insert and in UTF-8 bytes: with a limit of 5 and "hello" in the
        // editor, the next character is refused.
        if (m_text && Text().size() >= m_limit)
            return;
        Insert(text);
    }

    // The clipboard keys that make no character: Ctrl+Insert copies,
    // Shift+Insert pastes, Shift+Delete cuts, each as the window's own message
    // so that a subclass sees it.
    static bool ClipboardKey(CWnd& wnd, UINT vk)
    {
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        UINT message = 0;
        if (vk == VK_INSERT && ctrl && !shift)
            message = WM_COPY;
        else if (vk == VK_INSERT && shift && !ctrl)
            message = WM_PASTE;
        else if (vk == VK_DELETE && shift && !ctrl)
            message = WM_CUT;
        if (message == 0)
            return false;
        wnd.SendMessage(message);
        return true;
    }

    // Caret movement and deletion keys go to the editor as the toolkit key.
    void Replay(UINT vk)
    {
        // Only these keys pass. Letting Ctrl+Z through, for instance, would undo here and once
        // more when its WM_CHAR 0x1A arrives.
        switch (vk)
        {
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_DELETE:
        case VK_BACK:
            break;
        default:
            return;
        }
        Qt::KeyboardModifiers modifiers;
        // The modifiers let the editor extend the selection with Shift and move by words with
        // Ctrl.
        if (GetKeyState(VK_SHIFT) < 0)
            modifiers |= Qt::ShiftModifier;
        if (GetKeyState(VK_CONTROL) < 0)
            modifiers |= Qt::ControlModifier;
        QKeyEvent e(QEvent::KeyPress, CWndAccess::QtKeyFromVirtualKey(vk), modifiers);
        // To the editor alone: a key it leaves (Up in a single line) would otherwise pass on to
        // the window, come back here as a new press and be replayed without end.
        static_cast<QObject*>(Editor())->event(&e);
    }

    FontHolder m_font;
    // After Create one of these two is set, and it selects the branch in the methods above.
    // QPointer turns null when the toolkit deletes the widget.
    QPointer<QLineEdit> m_line;
    QPointer<QPlainTextEdit> m_text;
    EditEventFilter* m_filter = nullptr; // owned by the host widget
    UINT m_limit = 0x7FFFFFFE;
    // True only while WM_SETTEXT fills the multiline editor.
    bool m_settingText = false;
};
} // namespace

// Each call makes a new object, because an EditProc holds the editor, limit and filter of a single
// window.
std::shared_ptr<wnd_detail::ControlProc> MakeEditProc()
{
    return std::make_shared<EditProc>();
}
} // namespace ctl_detail

BOOL CEdit::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(WC_EDIT, "", style | WS_CHILD, rect, parent, id);
}

void CEdit::SetSel(int start, int end, BOOL)
{
    // Widening through the signed LRESULT keeps -1 negative, which the EM_SETSEL handler relies on
    // to recognise "no selection".
    SendMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<LRESULT>(start)), end);
}

void CEdit::GetSel(int& start, int& end) const
{
    // Start values of zero are what the caller gets if nothing handles the message. The const_cast
    // is needed because SendMessage is not const.
    DWORD s = 0;
    DWORD e = 0;
    const_cast<CEdit*>(this)->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s),
                                          reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
}

void CEdit::ReplaceSel(const char* text, BOOL canUndo)
{
    // The text is read as UTF-8, and a null pointer counts as empty text, which just deletes the
    // selection.
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
}

BOOL CEdit::CanUndo() const
{
    return static_cast<BOOL>(const_cast<CEdit*>(this)->SendMessage(EM_CANUNDO));
}

BOOL CEdit::Undo()
{
    // The class handler answers TRUE even if nothing was undone; ask CanUndo beforehand to find
    // out.
    return static_cast<BOOL>(SendMessage(EM_UNDO));
}

void CEdit::EmptyUndoBuffer()
{
    SendMessage(EM_EMPTYUNDOBUFFER);
}

void CEdit::Cut()
{
    SendMessage(WM_CUT);
}

void CEdit::Copy()
{
    SendMessage(WM_COPY);
}

void CEdit::Paste()
{
    SendMessage(WM_PASTE);
}

void CEdit::Clear()
{
    SendMessage(WM_CLEAR);
}

void CEdit::SetLimitText(UINT max)
{
    // Passing 0 restores the maximum, so GetLimitText then returns 0x7FFFFFFE rather than 0.
    SendMessage(EM_SETLIMITTEXT, max);
}

UINT CEdit::GetLimitText() const
{
    return static_cast<UINT>(const_cast<CEdit*>(this)->SendMessage(EM_GETLIMITTEXT));
}

BOOL CEdit::SetReadOnly(BOOL readOnly)
{
    return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly)));
}

void CEdit::SetPasswordChar(char ch)
{
    // Going through unsigned char keeps characters above 127 in the range 128 to 255 instead of
    // sign-extending them.
    SendMessage(EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(ch)));
}

int CEdit::GetLineCount() const
{
    return static_cast<int>(const_cast<CEdit*>(this)->SendMessage(EM_GETLINECOUNT));
}

BOOL CEdit::GetModify() const
{
    return static_cast<BOOL>(const_cast<CEdit*>(this)->SendMessage(EM_GETMODIFY));
}

void CEdit::SetModify(BOOL modified)
{
    SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified));
}
