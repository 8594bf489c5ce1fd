#pragma once
// What the ticket panels' tests share: a form that shows nothing, the "AAA" March options'
// names and instrument ids, and quotes delivered to a ticket as the window would hand them on.

#include "trading/ticket/TradeTicketController.h"

#include "platform/base/UiThread.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <string>

namespace tickettest
{
// The panels' tests look at the panels and the controller, not at the form around them.
struct QuietTicketForm : ITicketForm
{
    void ShowControllerState() override {}
    void ShowSymbol() override {}
    void ShowPanelChecks() override {}
    void SelectAccount() override {}
    void ClearForm() override {}
    void ShowWaiting() override {}
    void ShowDescription(const std::string&) override {}
    void ShowNotFound() override {}
    void FocusSymbol() override {}
    void ShowEquityButton(bool) override {}
    void ShowOptionButtons(bool, bool) override {}
    void EnableControls() override {}
};

// "AAA MAR 105C": the March option of "AAA" at a three-digit strike.
inline std::string MarchOptionName(int strike, bool call)
{
    return "AAA MAR " + std::to_string(strike) + (call ? "C" : "P");
}

// The instrument id the tests give a March option: 9000 plus its strike for a call, 9500
// plus its strike for a put.
inline std::int32_t MarchOptionId(const std::string& symbol)
{
    int strike = 0;
    if (symbol.size() >= 11)
        std::from_chars(symbol.data() + 8, symbol.data() + 11, strike);
    return (symbol.back() == 'C' ? 9000 : 9500) + strike;
}

// The fake feed a ticket reads its quotes from, and the data-ready posts it makes; a fixture
// derives from it, and its host's `postDataReady` counts `posts`.
class TicketQuoteFeed
{
protected:
    // Pushes a quote and waits for the feed to deliver it, then hands every post made since to
    // the controller, as the ticket window does with its data-ready message.
    void DeliverQuote(CTavroTradeTicketViewInfo& controller, const std::string& symbol, double last,
                      double bid, double ask)
    {
        // A quote reaches only a symbol that streams: let the subscriptions go out first.
        ASSERT_TRUE(quotes.WaitIdle());
        CFakeFeed::Quote quote;
        quote.last = last;
        quote.bid = bid;
        quote.ask = ask;
        quote.time = 1000 + ++quoteTime;
        quotes.PushQuote(symbol, quote);
        ASSERT_TRUE(quotes.WaitIdle());
        while (handled < posts.load())
        {
            ++handled;
            controller.OnDataReady();
        }
    }

    CFakeFeed quotes;
    std::atomic<int> posts{0};

private:
    int handled = 0;
    int quoteTime = 0;
};
} // namespace tickettest
