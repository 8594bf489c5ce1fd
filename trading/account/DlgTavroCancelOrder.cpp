/*
 * Runs one cancel request as a small state machine: question, waiting, then a final message. OnOK
 * sends the request and starts the answer timer; the feed's callback fills the inbox and posts a
 * message, which WindowProc hands to OnCancelResult. Each ending goes through Finish, which makes
 * the dialog closable, and OnCancel then turns m_cancelled into the modal result. The inbox lock
 * guards the window handle as well as the answer.
 */
#include "trading/account/DlgTavroCancelOrder.h"

#include "broker/TavroFeed.h"
#include "ui/theme/VisualManager.h"

#include <exception>

std::string CancelOrderQuestionText(const std::string& orderText)
{
    return "Cancel Order " + orderText + "?";
}

std::string CancelOrderWaitingText(const std::string& orderText)
{
    return "WAITING:\n Attempting to Cancel Order " + orderText;
}

std::string CancelOrderDoneText(const std::string& orderText)
{
    return "ORDER CANCELLED:\nOrder " + orderText + " was cancelled successfully.";
}

std::string CancelOrderFailedText(const std::string& orderText, const std::string& reason)
{
    std::string text = "ERROR:\nOrder " + orderText + " was not cancelled.";
    if (!reason.empty())
        text += "\n" + reason;
    return text;
}

std::string CancelOrderUnknownOutcomeText(const std::string& orderText)
{
    return "NO ANSWER:\nThe cancel of Order " + orderText +
           " was sent but not confirmed. Please check your orders.";
}

std::string CancelOrderNoAccountText(const std::string& orderText)
{
    return CancelOrderFailedText(orderText, "The order's account is not known.");
}

CDlgTavroCancelOrder::CDlgTavroCancelOrder(CTavroFeed& feed, CWnd* parent, std::string accountKey,
                                           std::int32_t orderId, std::string orderText, int multiLeg)
    : CMXThemedDialog(kTemplateId, parent), m_feed(feed), m_accountKey(std::move(accountKey)),
      m_orderId(orderId), m_orderText(std::move(orderText)), m_multiLeg(multiLeg)
{
}

// Taking the lock waits for a callback that is just posting; a later one finds a null window and
// posts nothing.
CDlgTavroCancelOrder::~CDlgTavroCancelOrder()
{
    std::lock_guard guard(m_inbox->lock);
    m_inbox->window = nullptr;
}

std::string CDlgTavroCancelOrder::GetMessageText() const
{
    std::string text;
    GetDlgItemText(kMessageId, text);
    return text;
}

BOOL CDlgTavroCancelOrder::OnInitDialog()
{
    m_yes.SubclassDlgItem(IDOK, this);
    m_no.SubclassDlgItem(IDCANCEL, this);
    m_throbber.SubclassDlgItem(kThrobberId, this);
    CMXThemedDialog::OnInitDialog();
    m_yes.SetFaceColor(GetColorScheme().actionButtonFace, FALSE);
    if (m_throbber.GetSafeHwnd() != nullptr)
    {
        CSize size;
        m_throbber.GetPlacement(size, false, true);
    }
    {
        // Published before OnOK can send anything, so the first answer already has a window to go
        // to.
        std::lock_guard guard(m_inbox->lock);
        m_inbox->window = GetSafeHwnd();
    }
    // Cancelling in some other account than the order's would be worse than not cancelling.
    if (m_accountKey.empty())
    {
        Finish(CancelOrderNoAccountText(m_orderText));
        return TRUE;
    }
    ShowMessage(CancelOrderQuestionText(m_orderText));
    return TRUE;
}

// Enter reaches here too: the cancel goes out once.
void CDlgTavroCancelOrder::OnOK()
{
    // m_sent is never reset, so a further Enter sends nothing, even after a failed or unknown
    // outcome.
    if (m_sent || m_accountKey.empty())
        return;
    m_sent = true;
    m_waiting = true;
    m_canClose = false;
    m_yes.ShowWindow(SW_HIDE);
    m_no.EnableWindow(FALSE);
    ShowMessage(CancelOrderWaitingText(m_orderText));
    m_throbber.Start();
    // The waiting state and the timer are set up before the request leaves, so that an answer
    // finds them in place and Finish can end both.
    SetTimer(kAnswerTimer, m_answerLimitMs);
    m_feed.CancelOrder(
        m_orderId, m_accountKey, m_multiLeg != 0, m_orderText,
        [inbox = m_inbox](bool ok, std::int32_t, const std::string&, const std::string& message)
        {
            std::lock_guard guard(inbox->lock);
            inbox->ok = ok;
            inbox->message = message;
            if (inbox->window != nullptr)
                ::PostMessage(inbox->window, kResultMessage, 0, 0);
        });
}

void CDlgTavroCancelOrder::OnCancel()
{
    if (!m_canClose)
        return;
    // A late confirmation counts too: if it arrives after the unknown-outcome message but before
    // closing, the result is IDOK.
    EndDialog(m_cancelled ? IDOK : IDCANCEL);
}

// The broker stayed silent: say that the outcome is unknown and let the user close. An
// answer that still comes is shown as usual.
void CDlgTavroCancelOrder::OnTimer(UINT_PTR id)
{
    if (id != kAnswerTimer)
    {
        CMXThemedDialog::OnTimer(id);
        return;
    }
    // A window timer repeats until killed, and one report of silence is enough.
    KillTimer(kAnswerTimer);
    if (m_waiting)
        Finish(CancelOrderUnknownOutcomeText(m_orderText));
}

LRESULT CDlgTavroCancelOrder::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kResultMessage)
    {
        // An exception must not leave a window procedure; finishing here also keeps the user from
        // being stuck in the waiting state.
        try
        {
            OnCancelResult();
        }
        catch (const std::exception&)
        {
            Finish(CancelOrderUnknownOutcomeText(m_orderText));
        }
        return 0;
    }
    return CMXThemedDialog::WindowProc(message, wParam, lParam);
}

void CDlgTavroCancelOrder::OnCancelResult()
{
    bool ok = false;
    std::string reason;
    {
        // The answer is copied out so that the lock is free again before any message is shown and
        // callbacks run.
        std::lock_guard guard(m_inbox->lock);
        ok = m_inbox->ok;
        reason = m_inbox->message;
    }
    m_cancelled = ok;
    if (ok)
        Finish(CancelOrderDoneText(m_orderText));
    else if (reason == ORDER_CANCEL_UNCONFIRMED_TEXT)
        // The cancel reached the broker without a confirmation: it may well have been carried
        // out, so "was not cancelled" would be a guess.
        Finish(CancelOrderUnknownOutcomeText(m_orderText));
    else
        Finish(CancelOrderFailedText(m_orderText, reason));
}

// May run twice, first for the timeout and then for a late answer; the second message simply
// replaces the first. The remaining button now closes the dialog, hence its new text.
void CDlgTavroCancelOrder::Finish(const std::string& message)
{
    m_waiting = false;
    KillTimer(kAnswerTimer);
    m_throbber.Stop();
    m_yes.ShowWindow(SW_HIDE);
    m_canClose = true;
    m_no.EnableWindow(TRUE);
    m_no.SetWindowText("OK");
    ShowMessage(message);
}

void CDlgTavroCancelOrder::ShowMessage(const std::string& message)
{
    SetDlgItemText(kMessageId, message.c_str());
    if (onMessageShown)
    {
        // The copy keeps the function alive if the callback replaces or clears onMessageShown
        // while it runs.
        const auto callback = onMessageShown;
        callback(message);
    }
}
