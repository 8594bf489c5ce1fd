/*
 * Runs the cancel-order dialog modally against a fake broker and checks what the user is told and
 * what is sent. Run supplies the user: the dialog reports each message through onMessageShown, and
 * the callback answers by sending or posting button presses into the modal loop. The tests then
 * compare the dialog's result, the messages in order and the broker's recorded calls. A cancel
 * must go out once at most, and an unclear answer must not be reported as a failure.
 */
#include "trading/account/DlgTavroCancelOrder.h"

#include "platform/base/UiThread.h"
#include "tests/broker/BrokerFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace cancelorder_test
{
// The dialog against the fake broker; the script answers each message as a user would.
class CancelOrderDialog : public BrokerFixture
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        BrokerFixture::SetUp();
        MakeFeed();
        ASSERT_TRUE(feed->FetchAccounts());
        // Fetching the accounts calls the broker too; clearing here lets the tests count only what
        // the dialog sends.
        broker.ClearCalls();
    }

    struct Outcome
    {
        int result = 0;
        std::vector<std::string> messages;
        bool closedWhileWaiting = false;
    };

    // Presses `first` at the question; closes on every other message.
    Outcome Run(const std::string& accountKey, std::int32_t orderId, int multiLeg, int first = IDOK,
                UINT limitMs = 20000, std::function<void()> onWaiting = {})
    {
        CDlgTavroCancelOrder dialog(*feed, nullptr, accountKey, orderId, "AAA", multiLeg);
        dialog.SetAnswerLimit(limitMs);
        Outcome outcome;
        dialog.onMessageShown = [&](const std::string& message)
        {
            outcome.messages.push_back(message);
            if (message == CancelOrderWaitingText("AAA"))
            {
                // Closing is ignored while the cancel is out.
                dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                // The close request was sent, not posted, so it has been handled by now. If the
                // dialog had accepted it, the modal loop would already be told to end.
                outcome.closedWhileWaiting = !dialog.ContinueModal();
                if (onWaiting)
                    onWaiting();
                return;
            }
            const int button = message == CancelOrderQuestionText("AAA") ? first : IDCANCEL;
            // Posted, so that the press is handled after this callback has returned. Messages
            // after the question get IDCANCEL, yet a confirmed cancel still ends with IDOK: the
            // result tells the outcome, not the last button.
            dialog.PostMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            if (button == IDOK) // an impatient second press sends nothing more
                dialog.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        };
        outcome.result = static_cast<int>(dialog.DoModal());
        return outcome;
    }
};
} // namespace cancelorder_test

using cancelorder_test::CancelOrderDialog;

TEST_F(CancelOrderDialog, AConfirmedCancelSendsOneDeleteToTheOrdersResource)
{
    const auto single = Run("key-ACC-1", 42, 0);
    EXPECT_EQ(single.result, IDOK);
    EXPECT_FALSE(single.closedWhileWaiting);
    EXPECT_EQ(single.messages,
              (std::vector<std::string>{CancelOrderQuestionText("AAA"), CancelOrderWaitingText("AAA"),
                                        CancelOrderDoneText("AAA")}));
    const auto calls = broker.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "DELETE");
    EXPECT_EQ(calls[0].resource, "trade/v2/orders/42/");
    EXPECT_EQ(calls[0].query,
              (std::vector<std::pair<std::string, std::string>>{{"AccountKey", "key-ACC-1"}}));

    broker.ClearCalls();
    // A multiLeg of 2 instead of 0 sends the cancel to the multileg resource.
    EXPECT_EQ(Run("key-ACC-1", 77, 2).result, IDOK);
    ASSERT_EQ(broker.Calls().size(), 1u);
    EXPECT_EQ(broker.Calls()[0].resource, "trade/v2/orders/multileg/77/");
}

TEST_F(CancelOrderDialog, NoSendsNothingAndARefusalShowsTheBrokersReason)
{
    const auto no = Run("key-ACC-1", 42, 0, IDCANCEL);
    EXPECT_EQ(no.result, IDCANCEL);
    EXPECT_TRUE(broker.Calls().empty());

    const struct
    {
        const char* name;
        FakeBrokerReply reply;
    } cases[] = {
        {"refused", {400, R"({"ErrorInfo":{"Message":"Order already filled"}})"}},
        {"empty orders", {200, R"({"Orders":[]})"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        broker.ClearCalls();
        broker.QueueReply("trade/v2/orders/42/", c.reply, 3);
        const auto refused = Run("key-ACC-1", 42, 0);
        EXPECT_EQ(refused.result, IDCANCEL);
        ASSERT_EQ(refused.messages.size(), 3u);
        // The failure text with an empty reason is the start of the full message, so this accepts
        // whatever reason follows. An answer of 200 with an empty order list counts as a refusal
        // as well.
        EXPECT_EQ(refused.messages[2].rfind(CancelOrderFailedText("AAA", ""), 0), 0u) << refused.messages[2];
        EXPECT_EQ(broker.CountCalls("DELETE", "trade/v2/orders"), 1);
        broker.ClearQueuedReplies();
    }
}

TEST_F(CancelOrderDialog, AnUnknownAccountCancelsNothingAndSaysSo)
{
    const auto outcome = Run("", 42, 0);
    EXPECT_EQ(outcome.result, IDCANCEL);
    // This is the first and only message: without an account key the question is not even asked.
    EXPECT_EQ(outcome.messages, std::vector<std::string>{CancelOrderNoAccountText("AAA")});
    EXPECT_TRUE(broker.Calls().empty());
}

TEST_F(CancelOrderDialog, ASilentBrokerLetsTheUserCloseWithTheOutcomeUnknown)
{
    broker.HoldCalls("trade/v2/orders");
    // The broker holds its answer, so the limit of 300 ms runs out and the dialog can be closed.
    // The held call is released only after that.
    const auto outcome = Run("key-ACC-1", 42, 0, IDOK, 300);
    broker.ReleaseCalls();
    EXPECT_EQ(outcome.result, IDCANCEL);
    ASSERT_FALSE(outcome.messages.empty());
    EXPECT_EQ(outcome.messages.back(), CancelOrderUnknownOutcomeText("AAA"));
}

// A cancel that reached the broker without a confirmation says that its outcome is unknown,
// not that it failed to connect or that the order was not cancelled.
TEST_F(CancelOrderDialog, AServerErrorOrALostAnswerLeavesTheOutcomeUnknown)
{
    FakeBrokerReply drop;
    drop.dropConnection = true;
    const struct
    {
        const char* name;
        FakeBrokerReply reply;
    } cases[] = {
        {"server error", {503, "down"}}, {"connection dropped", drop}, {"not JSON", {200, "<html>"}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        broker.ClearCalls();
        broker.QueueReply("trade/v2/orders/42/", c.reply, 3);
        const auto outcome = Run("key-ACC-1", 42, 0);
        EXPECT_EQ(outcome.result, IDCANCEL);
        ASSERT_FALSE(outcome.messages.empty());
        EXPECT_EQ(outcome.messages.back(), CancelOrderUnknownOutcomeText("AAA"));
        // The cancel is not sent a second time, even though its outcome is unknown.
        EXPECT_EQ(broker.CountCalls("DELETE", "trade/v2/orders"), 1);
        broker.ClearQueuedReplies();
    }
}
