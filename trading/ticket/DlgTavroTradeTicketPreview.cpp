/*
 * Walks one order through pre-check, confirmation and sending, with a few flags deciding which
 * step is open. Each request enters the waiting state and starts a timer; its answer is written to
 * the inbox under the lock and announced by a posted message, which WindowProc handles on the
 * window's thread. Refuse is the common end for a failure, a timeout and the broker's final
 * answer, while a passed pre-check opens Submit instead. m_submitted is never reset, so one dialog
 * sends at most one order.
 */
#include "trading/ticket/DlgTavroTradeTicketPreview.h"

#include "broker/TavroFeed.h"
#include "ui/table/ColumnParser.h"
#include "ui/table/TableRow.h"
#include "ui/theme/VisualManager.h"

#include <exception>

namespace dlgtavrotradeticketpreview_detail
{
// The wParam of kResultMessage, which tells OnOrderResult which half of the inbox to read.
constexpr WPARAM PRECHECK_ANSWER = 0;
constexpr WPARAM ORDER_ANSWER = 1;

COLORREF TintColour(PreviewTint tint, const CMXColorScheme& scheme)
{
    switch (tint)
    {
    case PreviewTint::buy:
        return scheme.risingValue;
    case PreviewTint::sell:
        return scheme.fallingValue;
    case PreviewTint::figure:
        return scheme.accentText;
    default:
        return 0;
    }
}
} // namespace dlgtavrotradeticketpreview_detail

CDlgTavroTradeTicketPreview::CDlgTavroTradeTicketPreview(CTavroFeed& feed, bool change, CWnd* parent)
    : CMXThemedDialog(kTemplateId, parent), m_feed(feed), m_change(change),
      m_table(CMXTableCtrl::ParserFactory(), [](CPoint, int, int, bool) {})
{
}

CDlgTavroTradeTicketPreview::~CDlgTavroTradeTicketPreview()
{
    // A callback tests the handle and posts while holding this lock, so once it is cleared here no
    // callback posts to the window. The callbacks own the inbox jointly, so it stays valid for
    // them after the dialog is gone.
    std::lock_guard guard(m_inbox->lock);
    m_inbox->window = nullptr;
}

std::string CDlgTavroTradeTicketPreview::GetStatus() const
{
    std::string text;
    GetDlgItemText(kStatusId, text);
    return text;
}

bool CDlgTavroTradeTicketPreview::IsSubmitShown() const
{
    CWnd* submit = GetDlgItem(IDOK);
    return submit != nullptr && submit->IsWindowVisible();
}

BOOL CDlgTavroTradeTicketPreview::OnInitDialog()
{
    m_submit.SubclassDlgItem(IDOK, this);
    m_cancel.SubclassDlgItem(IDCANCEL, this);
    m_table.SubclassDlgItem(kTableId, this);
    m_throbber.SubclassDlgItem(kThrobberId, this);
    CMXThemedDialog::OnInitDialog();
    SetBandTop(kBandEndId);
    if (m_change)
        SetWindowText("Edit Order Preview");
    m_submit.SetFaceColor(GetColorScheme().actionButtonFace, FALSE);
    if (m_throbber.GetSafeHwnd() != nullptr)
    {
        CSize size;
        m_throbber.GetPlacement(size, false, true);
    }
    m_table.AddColumn(new CMXParserKey("Key"), 0, 80);
    m_table.AddColumn(new CMXParserValue("Value"), 1, 128);
    {
        // The handle must be in the inbox before a request starts, or its answer would find no
        // window and never be shown.
        std::lock_guard guard(m_inbox->lock);
        m_inbox->window = GetSafeHwnd();
    }

    // The order names its account by key: an unknown key is refused here, before any request,
    // rather than shown and sent as some other account.
    const TavroAccount* account = nullptr;
    std::string accountName;
    {
        // Name and currency are copied while the list is locked. After the block the account
        // pointer is only compared with null, never followed, since the list may change by then.
        std::lock_guard guard(m_feed.GetAccountLock());
        account = FindOrderAccount(m_feed.GetAccounts(), order.accountKey);
        if (account != nullptr)
        {
            accountName = account->displayName;
            m_accountCurrency = account->currency;
        }
    }
    m_rows = MakeOrderPreviewRows(order, accountName);
    FillTable();
    if (account == nullptr)
    {
        Refuse(PREVIEW_NO_ACCOUNT_TEXT);
        return TRUE;
    }

    // Waiting begins before the request is handed over, so the timer already runs when the answer
    // comes and StopWaiting has a state to undo.
    StartWaiting(PREVIEW_WAITING_TEXT);
    m_feed.PreviewOrderTask(order,
                            [inbox = m_inbox](bool ok, const OrderPreviewResult& result)
                            {
                                // The lambda holds the inbox and not the dialog, which may be gone
                                // by now. The answer is stored before the message is posted, so
                                // the handler finds it complete.
                                std::lock_guard guard(inbox->lock);
                                inbox->precheckOk = ok;
                                inbox->precheck = result;
                                if (inbox->window != nullptr)
                                    ::PostMessage(inbox->window, kResultMessage,
                                                  dlgtavrotradeticketpreview_detail::PRECHECK_ANSWER, ok);
                            });
    return TRUE;
}

void CDlgTavroTradeTicketPreview::StartWaiting(const char* text)
{
    // Greying the button is not enough, because Escape also reaches OnCancel; the flag blocks that
    // way too.
    m_canClose = false;
    m_waiting = true;
    m_cancel.EnableWindow(FALSE);
    ShowStatus(text);
    m_throbber.Start();
    SetTimer(kAnswerTimer, m_answerLimitMs);
}

void CDlgTavroTradeTicketPreview::StopWaiting()
{
    m_waiting = false;
    KillTimer(kAnswerTimer);
    m_throbber.Stop();
    m_canClose = true;
    m_cancel.EnableWindow(TRUE);
}

void CDlgTavroTradeTicketPreview::Refuse(const std::string& text)
{
    StopWaiting();
    // Submit goes away and the remaining button, now reading "OK", still closes through OnCancel.
    // The dialog's result therefore depends on m_placed and not on the button's text.
    m_submit.ShowWindow(SW_HIDE);
    m_cancel.SetWindowText("OK");
    ShowAnswer(text);
}

// Enter reaches here too: only a passed pre-check that has not been submitted yet sends.
void CDlgTavroTradeTicketPreview::OnOK()
{
    if (!m_precheckPassed || m_submitted)
        return;
    // Both flags change before the request goes out, so a second Enter or click returns at the
    // test above.
    m_precheckPassed = false;
    m_submitted = true;
    m_submit.EnableWindow(FALSE);
    StartWaiting(m_change ? PREVIEW_WAITING_EDIT_TEXT : PREVIEW_WAITING_TRADE_TEXT);
    auto callback = [inbox = m_inbox](bool ok, const OrderResult& result)
    {
        std::lock_guard guard(inbox->lock);
        inbox->resultOk = ok;
        inbox->result = result;
        if (inbox->window != nullptr)
            ::PostMessage(inbox->window, kResultMessage, dlgtavrotradeticketpreview_detail::ORDER_ANSWER, ok);
    };
    // The claim is shared with the feed's task, and OnTimer uses it to call back a request that is
    // still queued.
    m_sendClaim = std::make_shared<OrderSendClaim>();
    if (m_change)
        m_feed.ChangeOrderTask(order, callback, m_sendClaim);
    else
        m_feed.PlaceOrderTask(order, callback, m_sendClaim);
}

void CDlgTavroTradeTicketPreview::OnCancel()
{
    if (!m_canClose)
        return;
    EndDialog(m_placed ? IDOK : IDCANCEL);
}

// The broker stayed silent: say what is known and let the user close; nothing is re-sent. A
// placement or change still queued is withdrawn, so that it cannot leave after the user was
// told to look at the orders. An answer that still comes is shown as usual.
void CDlgTavroTradeTicketPreview::OnTimer(UINT_PTR id)
{
    if (id != kAnswerTimer)
    {
        CMXThemedDialog::OnTimer(id);
        return;
    }
    // A window timer repeats until it is killed, and this one is meant to fire once per request.
    KillTimer(kAnswerTimer);
    // KillTimer does not remove a timer message that is already queued, so one can arrive after
    // the answer did.
    if (!m_waiting)
        return;
    if (!m_submitted)
        Refuse(PREVIEW_NO_PRECHECK_ANSWER_TEXT);
    else if (m_sendClaim != nullptr && m_sendClaim->Withdraw())
        Refuse(std::string("ERROR\n") + ORDER_WITHDRAWN_TEXT);
    else
        Refuse(PREVIEW_UNKNOWN_OUTCOME_TEXT);
}

LRESULT CDlgTavroTradeTicketPreview::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kResultMessage)
    {
        // Keeps a standard exception from the answer's handling out of the window procedure. The
        // fallback text depends on whether an order may already be on its way.
        try
        {
            OnOrderResult(wParam);
        }
        catch (const std::exception&)
        {
            Refuse(m_submitted ? PREVIEW_UNKNOWN_OUTCOME_TEXT : PREVIEW_NO_PRECHECK_ANSWER_TEXT);
        }
        return 0;
    }
    return CMXThemedDialog::WindowProc(message, wParam, lParam);
}

void CDlgTavroTradeTicketPreview::OnOrderResult(WPARAM wParam)
{
    using namespace dlgtavrotradeticketpreview_detail;
    if (wParam == ORDER_ANSWER)
    {
        bool ok = false;
        OrderResult result;
        {
            // The answer is copied out under the lock and shown after it is released, so no window
            // call or status callback runs while the inbox is locked.
            std::lock_guard guard(m_inbox->lock);
            ok = m_inbox->resultOk;
            result = m_inbox->result;
        }
        // Needs both an answered request and the broker's success. An answer after the time limit
        // still passes here, so it can turn the closing result into IDOK.
        m_placed = ok && result.success;
        Refuse(OrderResultStatus(m_change, ok, result, order.orderId));
        return;
    }
    if (m_submitted)
        return; // a pre-check answer after the order went out says nothing new
    bool ok = false;
    OrderPreviewResult precheck;
    {
        std::lock_guard guard(m_inbox->lock);
        ok = m_inbox->precheckOk;
        precheck = m_inbox->precheck;
    }
    if (!ok)
    {
        Refuse("ERROR\n" + precheck.message);
        return;
    }
    StopWaiting();
    m_precheckPassed = true;
    m_submit.ShowWindow(SW_SHOW);
    m_submit.EnableWindow(TRUE);
    // The pre-check rows join the order's rows in m_rows, from which FillTable rebuilds the whole
    // table.
    AppendPrecheckRows(m_rows, precheck, m_accountCurrency);
    FillTable();
    ShowAnswer(m_change ? PREVIEW_READY_CHANGE_TEXT : PREVIEW_READY_PLACE_TEXT);
}

void CDlgTavroTradeTicketPreview::ShowStatus(const std::string& text)
{
    SetDlgItemText(kStatusId, text.c_str());
}

void CDlgTavroTradeTicketPreview::ShowAnswer(const std::string& text)
{
    ShowStatus(text);
    if (onStatusShown)
    {
        // Works on a copy, so the handler may replace or clear onStatusShown while it is running.
        const auto callback = onStatusShown;
        callback(text);
    }
}

void CDlgTavroTradeTicketPreview::FillTable()
{
    if (m_table.GetSafeHwnd() == nullptr)
        return;
    const CMXColorScheme& scheme = GetColorScheme();
    m_table.RemoveAllRows();
    for (const PreviewRow& row : m_rows)
    {
        const COLORREF colour = dlgtavrotradeticketpreview_detail::TintColour(row.tint, scheme);
        // Buy and sell rows pass their colour as the row's last argument, other tints as the one
        // before it; the unused one is 0.
        const bool leg = row.tint == PreviewTint::buy || row.tint == PreviewTint::sell;
        m_table.AddRow(new CMXKeyValueRow(row.key, row.value, {}, leg ? 0 : colour, leg ? colour : 0));
    }
    m_table.UpdateScrollBars();
    m_table.Invalidate(FALSE);
}
