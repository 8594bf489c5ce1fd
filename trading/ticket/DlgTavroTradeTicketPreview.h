#pragma once
// The confirmation step between a trade ticket and the broker: the order as key/value rows,
// the broker's pre-check, then Submit, which places the order or sends the change, and the
// broker's answer. Modal; it ends with IDOK only when the broker confirmed the order.
//
// The pre-check, placement and change run on the feed's tasks; their callbacks only leave the
// answer in a box shared with the dialog and post WM_APP + 3 (wParam 0 the pre-check, 1 the
// placement or change). A box outlives the window, so a late answer finds no window and is
// dropped. While a request is out the dialog cannot be closed, unless the broker stays silent
// past the answer time limit: then the user is told what is known and may close it. Nothing is
// ever sent again on its own.

#include "trading/OrderTicketData.h"
#include "trading/TradingLockOrder.h"
#include "trading/ticket/TicketPreview.h"
#include "ui/controls/Button.h"
#include "ui/controls/ThemedDialog.h"
#include "ui/controls/Throbber.h"
#include "ui/table/TableCtrl.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTavroFeed;

class CDlgTavroTradeTicketPreview : public CMXThemedDialog
{
public:
    static constexpr UINT kTemplateId = 583;
    static constexpr int kStatusId = 2189;
    static constexpr int kBandEndId = 2114;
    static constexpr int kTableId = 4515;
    static constexpr int kThrobberId = 2111;
    static constexpr UINT kResultMessage = WM_APP + 3;
    static constexpr UINT_PTR kAnswerTimer = 7;
    static constexpr UINT kDefaultAnswerLimitMs = 60000;

    CDlgTavroTradeTicketPreview(CTavroFeed& feed, bool change, CWnd* parent);
    ~CDlgTavroTradeTicketPreview() override;

    // The order to send; the ticket fills it before DoModal.
    OrderTicketData order;

    // How long a request may stay unanswered before the dialog may be closed.
    void SetAnswerLimit(UINT milliseconds) { m_answerLimitMs = milliseconds; }
    // Called on the UI thread whenever an answer (or the lack of one) is shown.
    std::function<void(const std::string& status)> onStatusShown;

    std::string GetStatus() const;
    const std::vector<PreviewRow>& GetRows() const { return m_rows; }
    bool IsSubmitShown() const;
    bool CanClose() const { return m_canClose; }
    bool IsPlaced() const { return m_placed; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Inbox
    {
        lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the order preview's inbox"};
        HWND window = nullptr;
        bool precheckOk = false;
        OrderPreviewResult precheck;
        bool resultOk = false;
        OrderResult result;
    };

    void OnOrderResult(WPARAM wParam);
    void ShowStatus(const std::string& text);
    void ShowAnswer(const std::string& text);
    void FillTable();
    void StartWaiting(const char* text);
    void StopWaiting();
    void Refuse(const std::string& text);

    CTavroFeed& m_feed;
    std::shared_ptr<Inbox> m_inbox = std::make_shared<Inbox>();
    bool m_change = false;
    bool m_canClose = false;
    bool m_precheckPassed = false;
    bool m_placed = false;
    bool m_submitted = false;
    bool m_waiting = false;
    UINT m_answerLimitMs = kDefaultAnswerLimitMs;
    std::shared_ptr<OrderSendClaim> m_sendClaim; // the submitted request, until it leaves
    std::string m_accountCurrency;
    std::vector<PreviewRow> m_rows;

    CMXButton m_submit;
    CMXButton m_cancel;
    CMXThrobber m_throbber;
    CMXTableCtrl m_table;
};
