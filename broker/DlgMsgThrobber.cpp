/*
 * Runs a modal wait dialog whose text and result can be set from other threads. SetMessage and
 * Finish write into the Shared block under its lock and then post a message, so the controls are
 * touched on the dialog's own thread. What arrives before the window exists stays in that block
 * until OnInitDialog picks it up. OnInitDialog also posts the request that starts the work, so the
 * work begins from the dialog's message loop.
 */
#include "broker/DlgMsgThrobber.h"

#include "broker/DebugOutput.h"

#include <exception>
#include <utility>

namespace dlgmsgthrobber_detail
{
constexpr WPARAM END = 0;
constexpr WPARAM SHOW_MESSAGE = 1;
constexpr WPARAM RUN_WORK = 2;
} // namespace dlgmsgthrobber_detail

CDlgMsgThrobber::CDlgMsgThrobber(WaitDialogWork work, CWnd* parent, bool cancelable)
    : CMXThemedDialog(IDD_MSG_THROBBER, parent), m_work(std::move(work)), m_cancelable(cancelable)
{
}

CDlgMsgThrobber::~CDlgMsgThrobber()
{
    std::lock_guard guard(m_shared->lock);
    m_shared->window = nullptr;
}

std::unique_ptr<IWaitDialog> CDlgMsgThrobber::Make(WaitDialogWork work, CWnd* parent, bool cancelable)
{
    return std::make_unique<CDlgMsgThrobber>(std::move(work), parent, cancelable);
}

void CDlgMsgThrobber::SetMessage(const std::string& text)
{
    // The local pointer keeps the lock and the text alive to the end of the call, even if the
    // dialog goes meanwhile.
    const std::shared_ptr<Shared> shared = m_shared;
    HWND window = nullptr;
    {
        // Storing the text and reading the window under one lock leaves no gap: either
        // OnInitDialog finds the text, or this call finds the window and posts.
        std::lock_guard guard(shared->lock);
        shared->message = text;
        window = shared->window;
    }
    if (window)
        ::PostMessage(window, WM_THROBBER_MESSAGE, dlgmsgthrobber_detail::SHOW_MESSAGE, 0);
}

// Once posted, the dialog may end and go at any moment: nothing of it is touched afterwards.
void CDlgMsgThrobber::Finish(int result, std::optional<std::string> text)
{
    const std::shared_ptr<Shared> shared = m_shared;
    HWND window = nullptr;
    {
        std::lock_guard guard(shared->lock);
        if (text)
            shared->message = std::move(*text);
        window = shared->window;
        // Without a window there is nothing to post to, so the result waits for OnInitDialog; a
        // second early Finish overwrites the first.
        if (!window)
            shared->finished = result;
    }
    if (window)
        ::PostMessage(window, WM_THROBBER_MESSAGE, dlgmsgthrobber_detail::END, static_cast<LPARAM>(result));
}

std::string CDlgMsgThrobber::GetMessage() const
{
    std::lock_guard guard(m_shared->lock);
    return m_shared->message;
}

BOOL CDlgMsgThrobber::OnInitDialog()
{
    CMXThemedDialog::OnInitDialog();
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->ShowWindow(m_cancelable ? SW_SHOW : SW_HIDE);
    std::string message;
    std::optional<int> finished;
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->window = GetSafeHwnd();
        message = m_shared->message;
        finished = m_shared->finished;
    }
    if (!message.empty())
        SetDlgItemText(IDC_THROBBER_MESSAGE, message.c_str());
    // The work runs once the dialog shows; a Finish that came early ends it right after.
    PostMessage(WM_THROBBER_MESSAGE, dlgmsgthrobber_detail::RUN_WORK, 0);
    if (finished)
        PostMessage(WM_THROBBER_MESSAGE, dlgmsgthrobber_detail::END, static_cast<LPARAM>(*finished));
    return TRUE;
}

// Escape and the close box end up here too, so a wait that is not cancelable ignores them.
void CDlgMsgThrobber::OnCancel()
{
    if (m_cancelable)
        EndDialog(IDCANCEL);
}

LRESULT CDlgMsgThrobber::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_THROBBER_MESSAGE)
    {
        OnAppMessage(wParam, lParam);
        return 0;
    }
    return CMXThemedDialog::WindowProc(message, wParam, lParam);
}

void CDlgMsgThrobber::OnAppMessage(WPARAM wParam, LPARAM lParam)
{
    switch (wParam)
    {
    case dlgmsgthrobber_detail::END:
        EndDialog(static_cast<int>(lParam));
        break;
    case dlgmsgthrobber_detail::SHOW_MESSAGE:
        SetDlgItemText(IDC_THROBBER_MESSAGE, GetMessage().c_str());
        break;
    case dlgmsgthrobber_detail::RUN_WORK:
    {
        // Taking the work out first lets it run at most once; the explicit null is there because a
        // move need not leave the source empty.
        WaitDialogWork work = std::move(m_work);
        m_work = nullptr;
        if (!work)
            break;
        // A work that throws must not take the message loop with it: the wait ends as cancelled.
        try
        {
            work(*this);
        }
        catch (const std::exception& error)
        {
            DebugOutputF("Wait dialog work failed: %s\r\n", error.what());
            // Ends directly, since OnCancel would do nothing when the wait is not cancelable.
            EndDialog(IDCANCEL);
        }
        break;
    }
    default:
        break;
    }
}
