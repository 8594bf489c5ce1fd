/*
 * Fetches a file on a background task while a modal dialog shows the progress, then opens the
 * folder that holds it. OnInitDialog records the window in the shared handler and starts the task,
 * which reports back by posted messages and by the outcome it stores under the handler's lock. The
 * dialog closes through OnDownloadEnded or OnCancel, and m_ended lets only the first of them act.
 * OpenWithShell runs the dialog and turns its outcome into a result.
 */
#include "dataservice/WebDownload.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/system/Shell.h"

#include <exception>
#include <filesystem>
#include <utility>

int DownloadPercentage(std::uint64_t received, std::uint64_t total)
{
    if (total == 0)
        return -1;
    // The product is formed in double, where a large byte count times 100 cannot wrap. 1999 of
    // 2000 bytes is 99.95 and shows as 99.
    return static_cast<int>(static_cast<double>(received) * 100.0 / static_cast<double>(total));
}

bool CDlgWebDownload::CallbackHandler::OnProgress(std::uint64_t received, std::uint64_t total)
{
    const int percentage = DownloadPercentage(received, total);
    // An unknown total (-1) and 0 post nothing; the bar already stands at 0.
    if (percentage > 0)
    {
        bool higher = false;
        {
            // Released before Post, which takes the same lock. Many reports within one percent
            // lead to a single message.
            std::lock_guard guard(lock);
            higher = percentage > lastPercentage;
            if (higher)
                lastPercentage = percentage;
        }
        if (higher)
            Post(WM_DOWNLOAD_PROGRESS, static_cast<WPARAM>(percentage));
    }
    return !abort.load();
}

void CDlgWebDownload::CallbackHandler::Post(UINT message, WPARAM wParam)
{
    // Held across the post, so the destructor cannot clear the window between the test and its
    // use.
    std::lock_guard guard(lock);
    if (window != nullptr)
        ::PostMessage(window, message, wParam, 0);
}

CDlgWebDownload::CDlgWebDownload(std::string url, std::string target, CWnd* parent)
    : CMXThemedDialog(IDD_WEB_DOWNLOAD, parent), m_url(std::move(url)), m_target(std::move(target))
{
}

CDlgWebDownload::~CDlgWebDownload()
{
    StopDownload();
    std::lock_guard guard(m_handler->lock);
    m_handler->window = nullptr;
}

UrlDownloadOutcome CDlgWebDownload::GetOutcome() const
{
    std::lock_guard guard(m_handler->lock);
    return m_handler->outcome;
}

BOOL CDlgWebDownload::OnInitDialog()
{
    CMXThemedDialog::OnInitDialog();
    SendDlgItemMessage(IDC_DOWNLOAD_PROGRESS, PBM_SETRANGE32, 0, 100);
    SendDlgItemMessage(IDC_DOWNLOAD_PROGRESS, PBM_SETPOS, 0, 0);
    {
        // Must come before the task starts: an end message posted while no window is known would
        // be dropped and the dialog would stay open.
        std::lock_guard guard(m_handler->lock);
        m_handler->window = GetSafeHwnd();
    }
    StartDownload();
    return TRUE;
}

void CDlgWebDownload::StartDownload()
{
    m_tasks.Run(
        [handler = m_handler, url = m_url, target = m_target]
        {
            UrlDownloadOutcome outcome;
            // Nothing may leave the chore: a throw becomes a failed download.
            try
            {
                outcome = DownloadUrlToFile(url, target,
                                            [&handler](std::uint64_t received, std::uint64_t total)
                                            { return handler->OnProgress(received, total); });
            }
            catch (const std::exception& error)
            {
                outcome.result = UrlDownloadResult::Failed;
                outcome.error = error.what();
            }
            {
                // Stored before the end message is posted, because OnDownloadEnded reads it on
                // receiving that message.
                std::lock_guard guard(handler->lock);
                handler->outcome = outcome;
            }
            handler->Post(WM_DOWNLOAD_ENDED, 0);
        });
}

void CDlgWebDownload::StopDownload()
{
    // The task sees the flag at its next progress report. Waiting here on the window's thread does
    // not hold up its messages, since they are posted, not sent.
    m_handler->abort = true;
    m_tasks.Wait();
}

void CDlgWebDownload::OnCancel()
{
    StopDownload();
    if (!m_ended)
    {
        m_ended = true;
        {
            // The user stopped it, whatever the task's last word was.
            std::lock_guard guard(m_handler->lock);
            // The download may have completed before it saw the flag; a cancelled download keeps
            // no file.
            if (m_handler->outcome.result == UrlDownloadResult::Complete)
            {
                std::error_code ignored;
                std::filesystem::remove(m_target, ignored);
            }
            m_handler->outcome = UrlDownloadOutcome{UrlDownloadResult::Aborted, 0, {}};
        }
        EndDialog(IDCANCEL);
    }
}

BOOL CDlgWebDownload::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_DOWNLOAD_CANCEL && HIWORD(wParam) == BN_CLICKED)
    {
        OnCancel();
        return TRUE;
    }
    return CMXThemedDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgWebDownload::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DOWNLOAD_PROGRESS)
    {
        SendDlgItemMessage(IDC_DOWNLOAD_PROGRESS, PBM_SETPOS, wParam, 0);
        return 0;
    }
    if (message == WM_DOWNLOAD_ENDED)
    {
        OnDownloadEnded();
        return 0;
    }
    return CMXThemedDialog::WindowProc(message, wParam, lParam);
}

void CDlgWebDownload::OnDownloadEnded()
{
    // The end message can still be queued when the user cancels; it is ignored then.
    if (m_ended)
        return;
    // The message is posted from inside the task, which may still be finishing.
    m_tasks.Wait();
    m_ended = true;
    EndDialog(GetOutcome().result == UrlDownloadResult::Complete ? IDOK : IDCANCEL);
}

UpdateDownloadResult OpenWithShell(const std::string& url, const std::string& target, CWnd* parent)
{
    CDlgWebDownload dialog(url, target, parent);
    const int result = dialog.DoModal();
    const UrlDownloadOutcome outcome = dialog.GetOutcome();
    if (result == IDOK && outcome.result == UrlDownloadResult::Complete)
    {
        // Shown, never started: the user decides what to do with it.
        const std::string folder = std::filesystem::path(target).parent_path().string();
        OpenFolder(folder);
        return UpdateDownloadResult::Saved;
    }
    if (outcome.result == UrlDownloadResult::Aborted)
        return UpdateDownloadResult::Cancelled;
    const std::string reason =
        outcome.error.empty() ? std::string("the dialog could not be shown") : outcome.error;
    AfxMessageBox("The update could not be downloaded: " + reason + ".", MB_OK | MB_ICONEXCLAMATION);
    return UpdateDownloadResult::Failed;
}
