#pragma once
// The sign-in's wait dialog: a centred message, and a Cancel button when the wait may be
// cancelled. Workers reach it only through posted messages (WM_APP + 3): wparam 0 ends it
// with lparam as its result, 1 shows the stored message, 2 runs the work.

#include "broker/WaitDialog.h"

#include "core/data/LockOrder.h"
#include "ui/controls/ThemedDialog.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

inline constexpr UINT IDD_MSG_THROBBER = 4482;
inline constexpr int IDC_THROBBER_MESSAGE = 2188;
inline constexpr UINT WM_THROBBER_MESSAGE = WM_APP + 3;

class CDlgMsgThrobber : public CMXThemedDialog, public IWaitDialog
{
public:
    CDlgMsgThrobber(WaitDialogWork work, CWnd* parent, bool cancelable);
    ~CDlgMsgThrobber() override;

    int Run() override { return DoModal(); }
    void SetMessage(const std::string& text) override;
    void Finish(int result, std::optional<std::string> text = std::nullopt) override;
    std::string GetMessage() const override;

    // Makes this dialog for the sign-in.
    static std::unique_ptr<IWaitDialog> Make(WaitDialogWork work, CWnd* parent, bool cancelable);

protected:
    BOOL OnInitDialog() override;
    // Only Finish ends the dialog with OK; Enter does nothing.
    void OnOK() override {}
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // What workers touch; it outlives the window, so a late post finds no window and is dropped.
    struct Shared
    {
        lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "a wait dialog's message"};
        std::string message;
        HWND window = nullptr;
        std::optional<int> finished; // a Finish that came before the window
    };

    void OnAppMessage(WPARAM wParam, LPARAM lParam);

    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    WaitDialogWork m_work;
    bool m_cancelable = false;
};
