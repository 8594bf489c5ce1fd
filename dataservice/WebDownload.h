#pragma once
// The update download: a small modal dialog that fetches the setup program
// from the update address into the user folder on a task of its own, showing
// the progress, with Cancel to stop it. A downloaded program is never started
// here (a setup program of another system cannot install on this one): the
// complete file is kept and its folder shown to the user.

#include "core/data/LockOrder.h"
#include "platform/system/TaskGroup.h"
#include "platform/system/UrlDownload.h"
#include "ui/controls/ThemedDialog.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

inline constexpr UINT IDD_WEB_DOWNLOAD = 573;
inline constexpr int IDC_DOWNLOAD_PROGRESS = 2180;
inline constexpr int IDC_DOWNLOAD_CANCEL = 2181;
// From the download task: wparam the percentage to show; and the end of the download.
inline constexpr UINT WM_DOWNLOAD_PROGRESS = WM_APP + 1;
inline constexpr UINT WM_DOWNLOAD_ENDED = WM_APP + 2;

// Where the setup program comes from (a deployment value, in the data-service section).
inline constexpr const char* DATASERVICE_UPDATE_URL = "UpdateUrl";
inline constexpr const char* DATASERVICE_DEFAULT_UPDATE_URL =
    "https://www.korvane.example/download/WebSetup.exe";

// The percentage a progress report shows: received × 100 / total, truncated;
// -1 while the total is unknown (0).
int DownloadPercentage(std::uint64_t received, std::uint64_t total);

class CDlgWebDownload : public CMXThemedDialog
{
public:
    CDlgWebDownload(std::string url, std::string target, CWnd* parent);
    // Stops a download that still runs and waits for it.
    ~CDlgWebDownload() override;

    // How the download ended; Aborted also when the user stopped it.
    UrlDownloadOutcome GetOutcome() const;

protected:
    BOOL OnInitDialog() override;
    // Enter does nothing: only a complete download ends the dialog with OK.
    void OnOK() override {}
    // Escape and closing the window: the download stops first.
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // What the download task shares with the dialog; it outlives the window,
    // so a late post finds no window and is dropped.
    struct CallbackHandler
    {
        lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "a download's progress"};
        HWND window = nullptr;
        int lastPercentage = 0;
        std::atomic<bool> abort{false};
        UrlDownloadOutcome outcome;

        // On the download task's thread: posts a higher percentage; false to stop.
        bool OnProgress(std::uint64_t received, std::uint64_t total);
        void Post(UINT message, WPARAM wParam);
    };

    void StartDownload();
    // Asks the task to stop and waits until it has.
    void StopDownload();
    void OnDownloadEnded();

    std::string m_url;
    std::string m_target;
    std::shared_ptr<CallbackHandler> m_handler = std::make_shared<CallbackHandler>();
    bool m_ended = false;
    CTaskGroup m_tasks;
};

enum class UpdateDownloadResult
{
    Saved,     // the complete file is at the target and its folder was shown
    Cancelled, // the user stopped it; nothing is kept
    Failed,    // the user was told why; nothing is kept
};

// Downloads `url` to `target` with the progress dialog. A complete file's
// folder is shown through the shell; a failed download is reported in a message
// box. Nothing downloaded is ever run.
UpdateDownloadResult OpenWithShell(const std::string& url, const std::string& target, CWnd* parent = nullptr);
