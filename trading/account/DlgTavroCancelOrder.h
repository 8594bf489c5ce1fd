#pragma once
// Asks the user to confirm the cancellation of one working order, sends the cancel through
// the feed and shows the broker's answer. Modal; it ends with IDOK only when the broker
// confirmed the cancellation.
//
// The cancel runs on the feed's tasks; its callback only leaves the answer in a box shared
// with the dialog and posts WM_APP + 3. The box outlives the window, so a late answer finds
// no window and is dropped. While the cancel is out the dialog cannot be closed, unless the
// broker stays silent past the answer time limit: then the outcome is reported unknown and
// the dialog may be closed. Nothing is ever sent again on its own.

#include "trading/TradingLockOrder.h"
#include "ui/controls/Button.h"
#include "ui/controls/ThemedDialog.h"
#include "ui/controls/Throbber.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CTavroFeed;

// The texts the dialog shows, each with the order text.
std::string CancelOrderQuestionText(const std::string& orderText);
std::string CancelOrderWaitingText(const std::string& orderText);
std::string CancelOrderDoneText(const std::string& orderText);
// The broker's reason, when it gave one, follows on its own line.
std::string CancelOrderFailedText(const std::string& orderText, const std::string& reason);
std::string CancelOrderUnknownOutcomeText(const std::string& orderText);
std::string CancelOrderNoAccountText(const std::string& orderText);

class CDlgTavroCancelOrder : public CMXThemedDialog
{
public:
    static constexpr UINT kTemplateId = 4436;
    static constexpr int kMessageId = 2188;
    static constexpr int kThrobberId = 2111;
    static constexpr UINT kResultMessage = WM_APP + 3;
    static constexpr UINT_PTR kAnswerTimer = 7;
    static constexpr UINT kDefaultAnswerLimitMs = 60000;

    // An empty account key means the order's account is not known: the dialog then says so
    // and sends nothing. `multiLeg` is the order entry's kind (not 0 for a multi-leg order),
    // whose cancel goes to the multi-leg resource with the multi-leg order id.
    CDlgTavroCancelOrder(CTavroFeed& feed, CWnd* parent, std::string accountKey, std::int32_t orderId,
                         std::string orderText, int multiLeg);
    ~CDlgTavroCancelOrder() override;

    void SetAnswerLimit(UINT milliseconds) { m_answerLimitMs = milliseconds; }
    // Called on the UI thread whenever a message is shown.
    std::function<void(const std::string& message)> onMessageShown;

    std::string GetMessageText() const;
    bool CanClose() const { return m_canClose; }
    bool IsCancelled() const { return m_cancelled; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Inbox
    {
        lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the cancel dialog's inbox"};
        HWND window = nullptr;
        bool ok = false;
        std::string message;
    };

    void OnCancelResult();
    void Finish(const std::string& message);
    void ShowMessage(const std::string& message);

    CTavroFeed& m_feed;
    std::shared_ptr<Inbox> m_inbox = std::make_shared<Inbox>();
    std::string m_accountKey;
    std::int32_t m_orderId;
    std::string m_orderText;
    int m_multiLeg;
    bool m_canClose = true;
    bool m_cancelled = false;
    bool m_sent = false;
    bool m_waiting = false;
    UINT m_answerLimitMs = kDefaultAnswerLimitMs;

    CMXButton m_yes;
    CMXButton m_no;
    CMXThrobber m_throbber;
};
