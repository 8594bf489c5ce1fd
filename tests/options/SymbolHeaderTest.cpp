// The option views' symbol header: what the user's entry tells the owner,
// what the owner's signals and the volatility record show, and the lookup.
#include "options/headers/DlgSymbolHeader.h"

#include "core/data/DataFeed.h"
#include "core/data/SnapshotCache.h"
#include "platform/window/Application.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/VisualManager.h"

#include <gtest/gtest.h>

#include <thread>

namespace symbol_header_tests
{
namespace
{
// A callback that does nothing. It gives the fake feed a subscriber for the quote, while the
// header itself receives the quote through quoteSignal.
void IgnoreQuote(CSN_type, CSnapshot*, FeedUserWord) {}

class CHostWnd : public CWnd
{
};

// The fixture stands in for the owner: it holds the signals the header listens to and records what
// the header calls back. Tests emit a signal or type into the box, then compare the control texts
// and the recorded calls.
class SymbolHeaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(50, 50, 1050, 150), nullptr, 0));
        header = std::make_unique<DlgSymbolHeader>(
            symbolSignal, quoteSignal,
            [this](const char* symbol, VolatilitySlot slot)
            {
                // The symbol is only noted. Each subscription joins the same volatilitySignal, so
                // records for any symbol reach the header and it has to filter them itself.
                subscribed.push_back(symbol);
                return volatilitySignal.connect(std::move(slot));
            },
            [this](std::string& symbol) { entered.push_back(symbol); },
            [this](bool shown)
            {
                loadCalls.push_back(shown);
                return true;
            },
            &host);
        ASSERT_TRUE(header->Create(DlgSymbolHeader::kTemplateId, &host));
        header->ShowWindow(SW_SHOW);
    }
    // The header is destroyed before the signals, the host window and the vectors it refers to.
    // Pumping afterwards runs what it may have left in the message queue.
    void TearDown() override
    {
        header.reset();
        uitest::Pump(0);
    }

    std::string Text(int id)
    {
        std::string text;
        header->GetDlgItemText(id, text);
        return text;
    }
    std::string BoxText()
    {
        std::string text;
        header->GetSymbolBox().GetWindowText(text);
        return text;
    }
    // IsWindowVisible also needs each parent window to be visible, which is why SetUp creates the
    // host with WS_VISIBLE and shows the header.
    bool LoadVisible() { return header->GetDlgItem(DlgSymbolHeader::kLoadId)->IsWindowVisible() != FALSE; }
    // Characters typed into the box's edit, as a user types them.
    void Type(const std::string& text)
    {
        header->GetSymbolBox().GetEditField().SetFocus();
        uitest::SendText(&header->GetSymbolBox().GetEditField(), text);
    }

    HeaderSymbolSignal symbolSignal;
    HeaderQuoteSignal quoteSignal;
    boost::signals2::signal<void(const SymbolHeaderResponse&)> volatilitySignal;
    CHostWnd host;
    std::unique_ptr<DlgSymbolHeader> header;
    std::vector<std::string> subscribed;
    std::vector<std::string> entered;
    std::vector<bool> loadCalls;
};

TEST_F(SymbolHeaderTest, TypingShowsLoadOnceAndEscapeReturnsToTheCurrentSymbol)
{
    symbolSignal("IBM");
    EXPECT_EQ(BoxText(), "IBM");
    EXPECT_TRUE(loadCalls.empty()) << "the owner's symbol is no edit";
    EXPECT_FALSE(LoadVisible());

    Type("m");
    Type("s");
    // Two typed characters give one report: the callback tells of a change from hidden to shown,
    // not of each key.
    EXPECT_EQ(loadCalls, std::vector<bool>{true});
    EXPECT_TRUE(LoadVisible());

    // The owner's symbol while "Load" shows leaves it shown.
    symbolSignal("AAPL");
    EXPECT_TRUE(LoadVisible());
    EXPECT_EQ(loadCalls, std::vector<bool>{true});

    Type("x");
    uitest::SendKey(&header->GetSymbolBox().GetEditField(), VK_ESCAPE);
    // Escape goes back to the symbol pushed last, AAPL, and not to IBM, which was current when the
    // typing began.
    EXPECT_EQ(BoxText(), "AAPL");
    EXPECT_FALSE(LoadVisible());
    EXPECT_EQ(loadCalls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(entered.empty());
}

TEST_F(SymbolHeaderTest, LoadReportsTheTrimmedSymbolAndNothingForAnEmptyBox)
{
    struct Case
    {
        std::string box;
        std::vector<std::string> entered;
    };
    // Blanks around a symbol are cut off, and an empty box must produce no call at all, hence the
    // empty list of expected symbols.
    const Case cases[] = {{"  MSFT ", {"MSFT"}}, {"QQQ", {"QQQ"}}, {"", {}}};
    for (const Case& c : cases)
    {
        entered.clear();
        loadCalls.clear();
        Type("z"); // shows "Load"
        header->GetSymbolBox().SetWindowText(c.box);
        uitest::SendClick(header->GetDlgItem(DlgSymbolHeader::kLoadId), MK_LBUTTON, CPoint(3, 3));
        EXPECT_EQ(entered, c.entered) << "'" << c.box << "'";
        // The header's own symbol and the end of the edit are checked just for cases that load
        // something. The calls are true from the typed "z" and false from the load.
        if (!c.entered.empty())
        {
            EXPECT_EQ(header->GetCurrentSymbol(), c.entered[0]);
            EXPECT_EQ(loadCalls, (std::vector<bool>{true, false}));
        }
        header->OnCancel();
    }
}

TEST_F(SymbolHeaderTest, EnterInTheBoxLoadsWhatWasTyped)
{
    Type("spy");
    uitest::SendKey(&header->GetSymbolBox().GetEditField(), VK_RETURN);
    // The typed lower-case text arrives in capitals.
    EXPECT_EQ(entered, std::vector<std::string>{"SPY"});
    EXPECT_FALSE(LoadVisible());
}

TEST_F(SymbolHeaderTest, TheVolatilityRecordFromAFeedThreadIsShownOnlyForTheBoxSymbol)
{
    symbolSignal("IBM");
    ASSERT_EQ(subscribed, std::vector<std::string>{"IBM"});
    SymbolHeaderResponse record;
    record.symbol = "IBM";
    record.hv5 = 12.5;
    record.hv20 = 0.0;
    record.hv45 = 45.0;
    record.hv60 = 60.126;
    record.hv90 = 90.0;
    record.hv180 = 180.0;
    record.civCall = 21.0;
    record.civPut = 22.0;
    SymbolHeaderResponse other = record;
    other.symbol = "MSFT";
    other.hv5 = 99.0;
    // The records are emitted from a second thread, the foreign one first. Joining before any
    // message is pumped makes the next check meaningful: the emission is over, yet the controls
    // are still empty because the UI thread has not run its part.
    std::thread feed(
        [&]
        {
            volatilitySignal(other);
            volatilitySignal(record);
        });
    feed.join();
    EXPECT_EQ(Text(DlgSymbolHeader::kHv5Id), "") << "nothing is written off the UI thread";
    ASSERT_TRUE(uitest::PumpUntil([&] { return !Text(DlgSymbolHeader::kHv5Id).empty(); }));

    // Values are shown with two decimals, so 60.126 becomes 60.13. A zero, as in hv20, counts as
    // no value and leaves its control empty.
    const std::pair<int, const char*> expected[] = {
        {DlgSymbolHeader::kHv5Id, "12.50"},      {DlgSymbolHeader::kHv20Id, ""},
        {DlgSymbolHeader::kHv45Id, "45.00"},     {DlgSymbolHeader::kHv60Id, "60.13"},
        {DlgSymbolHeader::kHv90Id, "90.00"},     {DlgSymbolHeader::kHv180Id, "180.00"},
        {DlgSymbolHeader::kCivCallsId, "21.00"}, {DlgSymbolHeader::kCivPutsId, "22.00"},
    };
    for (const auto& [id, text] : expected)
        EXPECT_EQ(Text(id), text) << id;

    // A new symbol empties the values and replaces the subscription.
    symbolSignal("MSFT");
    EXPECT_EQ(Text(DlgSymbolHeader::kHv5Id), "");
    // num_slots counts connected slots, so a value of 1 shows that the IBM subscription was
    // dropped when the one for MSFT was made.
    EXPECT_EQ(volatilitySignal.num_slots(), 1u);
}

TEST_F(SymbolHeaderTest, ARecordAfterTheHeaderIsGoneReachesNothing)
{
    symbolSignal("IBM");
    SymbolHeaderResponse record;
    record.symbol = "IBM";
    record.hv5 = 1.0;
    // The window is destroyed while the header object still lives. That alone must end the
    // volatility subscription, as the slot count of 0 below confirms.
    header->DestroyWindow();
    std::thread feed([&] { volatilitySignal(record); });
    feed.join();
    EXPECT_EQ(volatilitySignal.num_slots(), 0u);
    header.reset();
    uitest::Pump(10);
    // The header object has been deleted by now, so a connection still in place would call into
    // freed memory.
    symbolSignal("AAPL"); // the owner's signals no longer reach it either
}

TEST_F(SymbolHeaderTest, QuotesOfTheFeedShowThroughTheOwnersSignal)
{
    CFakeFeed feed;
    // The feed is a global pointer and the fake is a local object. The previous feed is kept and
    // put back at the end, so the pointer does not outlive the fake.
    IDataFeed* previous = GetDataFeed();
    SetDataFeed(&feed);
    CSnapshot* quote = feed.GetSnapshot("IBM", SNAPSHOT_MODE_STREAMING);
    ASSERT_NE(quote, nullptr);
    feed.SubscribeSnapshot(quote, &IgnoreQuote, 0);
    ASSERT_TRUE(feed.WaitIdle());
    CFakeFeed::Quote q;
    q.last = 101.5;
    q.netChange = -1.25;
    q.time = 100;
    feed.PushQuote("IBM", q);
    ASSERT_TRUE(feed.WaitIdle());
    feed.PushQuote("IBM", q);
    ASSERT_TRUE(feed.WaitIdle());

    symbolSignal("IBM");
    quoteSignal(quote, true);
    EXPECT_EQ(Text(DlgSymbolHeader::kLastId), "101.50");
    EXPECT_EQ(Text(DlgSymbolHeader::kNetId), "-1.25");
    // A null quote is a valid signal and means that there is nothing to show: the price and the
    // name are emptied.
    quoteSignal(nullptr, true);
    EXPECT_EQ(Text(DlgSymbolHeader::kLastId), "");
    EXPECT_EQ(Text(DlgSymbolHeader::kNameId), "");

    feed.UnsubscribeSnapshot(quote, &IgnoreQuote, 0);
    SetDataFeed(previous);
}

TEST_F(SymbolHeaderTest, NetChangeIsRedWhenNegativeAndTheLastPriceRedWhenHistorical)
{
    const CMXColorScheme& scheme = GetColorScheme();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // Asks the header for a control's text colour the way the control does when it paints. The
    // message carries a pointer to the CDC, not a raw device handle. The odd colour set first
    // would remain if the handler chose none.
    auto colorOf = [&](int id)
    {
        dc.SetTextColor(RGB(1, 2, 3));
        header->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(&dc),
                            reinterpret_cast<LPARAM>(header->GetDlgItem(id)->GetSafeHwnd()));
        return dc.GetTextColor();
    };
    struct Case
    {
        const char* net;
        COLORREF color;
    };
    // The colour follows the sign in the displayed text. An empty text has no minus sign and gets
    // the rising colour.
    const Case cases[] = {
        {"-0.50", scheme.fallingValue}, {"0.50", scheme.risingValue}, {"", scheme.risingValue}};
    for (const Case& c : cases)
    {
        header->SetDlgItemText(DlgSymbolHeader::kNetId, c.net);
        EXPECT_EQ(colorOf(DlgSymbolHeader::kNetId), c.color) << "'" << c.net << "'";
    }
    EXPECT_NE(colorOf(DlgSymbolHeader::kLastId), scheme.fallingValue);
    header->historical = true;
    EXPECT_EQ(colorOf(DlgSymbolHeader::kLastId), scheme.fallingValue);
}

TEST_F(SymbolHeaderTest, ShiftSlashOpensOneLookupAndCancellingRestoresTheBox)
{
    symbolSignal("IBM");
    Type("q");
    uitest::SendKey(&header->GetSymbolBox().GetEditField(), 191, MK_SHIFT);
    ASSERT_NE(header->GetLookup(), nullptr);
    // This shared pointer keeps the dialog object alive after the header lets go of its own, so
    // clicking Cancel through it below stays valid.
    const std::shared_ptr<DlgSymbolLookup> first = header->GetLookup();
    uitest::SendKey(&header->GetSymbolBox().GetEditField(), 191, MK_SHIFT);
    EXPECT_EQ(header->GetLookup(), first) << "a second request does nothing";

    uitest::SendClick(first->GetDlgItem(IDCANCEL), MK_LBUTTON, CPoint(3, 3));
    EXPECT_EQ(header->GetLookup(), nullptr);
    // The lookup pointer is already null when the click returns, but the box is restored later
    // from the message queue, so the test has to pump until "Load" disappears.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !LoadVisible(); }));
    EXPECT_EQ(BoxText(), "IBM");
    EXPECT_TRUE(entered.empty());
}

TEST_F(SymbolHeaderTest, AChosenLookupSymbolLoads)
{
    header->OnLookupResult("ACME");
    // OnLookupResult does not load at once. The symbol reaches the entry callback through the
    // message queue, hence the wait.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !entered.empty(); }));
    EXPECT_EQ(entered, std::vector<std::string>{"ACME"});
}
} // namespace
} // namespace symbol_header_tests
