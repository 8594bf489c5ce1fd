/*
 * Tests the account view on accounts held in memory, without a feed. A test changes a cache or the
 * balances, raises the signal with the matching PENDING_ bits and pumps messages; the view then
 * reads the accounts again. The data has to be changed before the signal, which carries only an
 * account id and bits. Other tests call the view's layout, settings and click handlers directly,
 * and need no signal for it.
 */
#include "core/util/NumberText.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/trading/AccountTableFixture.h"

#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/BoostSignal.h"
#include "trading/account/AccountView.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace accountview_test
{
// Holds two accounts and one view on them. ACC-1 has index 0 and is the one shown at first; ACC-2
// serves as the account that is not selected. The view is made last in SetUp, when the accounts it
// reads are complete.
class AccountViewTest : public AccountTableFixture
{
protected:
    void SetUp() override
    {
        AccountTableFixture::SetUp();
        AddAccount("ACC-2");
        accounts[0].balances->values = {1000, 0, 500, 2000, 300, -50, 2300, 3300, 500};
        view = MakeView();
    }

    // A test may already have destroyed the window, so the handle is checked. The view goes before
    // the base fixture destroys the parent window.
    void TearDown() override
    {
        if (view->GetSafeHwnd() != nullptr)
            view->DestroyWindow();
        view.reset();
        AccountTableFixture::TearDown();
    }

    // Connects the view's slot to the fixture's own signal, so that a test can raise account
    // changes itself and count the connected slots.
    AccountViewServices Services()
    {
        AccountViewServices services;
        services.source = Source();
        services.connectAccountSignal = [this](AccountViewPending::SlotFunction slot)
        { return signal.connect(slot); };
        services.sectors.sectorOf = [](const std::string&) { return -1; };
        services.sectors.sectorName = [](int) { return std::string(); };
        services.sectors.connectChanged = [](std::function<void()>) { return boost::signals2::connection(); };
        return services;
    }

    // Makes a further view on the same accounts, signal and parent. TearDown closes only the
    // member view, so a test closes the others it makes.
    std::unique_ptr<CAccountView> MakeView()
    {
        auto made = std::make_unique<CAccountView>(Services());
        EXPECT_TRUE(made->Create(nullptr, "Account", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                 CRect(0, 0, 900, 400), &parent, 1));
        return made;
    }

    // Sends the cache an update as the broker would word it. Using an id again changes that
    // position: id 2 sent first with price 10 and then with 12 is a price-only change. The view
    // learns nothing of it until the signal is raised or the account is selected.
    void AddPosition(int id, int uic, double amount, double price, int account = 0)
    {
        const std::string type = uic == 101 ? "Stock" : "StockOption";
        ASSERT_TRUE(Positions(account)->ApplyUpdate(Parse(
            "{\"PositionId\":\"" + std::to_string(id) + "\",\"PositionBase\":{\"AccountId\":\"" +
            accounts[static_cast<std::size_t>(account)].accountId + "\",\"Uic\":" + std::to_string(uic) +
            ",\"AssetType\":\"" + type + "\",\"Amount\":" + NumberToText(amount) +
            ",\"OpenPrice\":1},\"PositionView\":{\"CurrentPrice\":" + NumberToText(price) + "}}")));
    }

    // Reads in binary mode so that the comparison is of the exact bytes. A file that cannot be
    // opened gives an empty string.
    std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Closes the store before returning the path, so that the caller can read the finished file.
    std::string SavePage(CAccountView& which, const std::string& name)
    {
        const std::string path = (folder / name).string();
        CFlexiStore store;
        EXPECT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        which.SaveSettings(store);
        store.Close();
        return path;
    }

    void LoadPage(CAccountView& which, const std::string& path)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        which.LoadSettings(store, 1);
        store.Close();
    }

    CTavroAccountViewInfo& Info() { return view->Info(); }

    boost::signals2::signal<void(const std::string&, int)> signal;
    std::unique_ptr<CAccountView> view;
};
} // namespace accountview_test

using accountview_test::AccountViewTest;

TEST_F(AccountViewTest, ASignalBatchPostsOneMessageAndRefreshesOnlyTheTablesItNames)
{
    // The counts are compared as differences, because making the view may already have built the
    // tables.
    const int positionRebuilds = Info().Positions().GetRebuildCount();
    const int orderRebuilds = Info().Orders().GetRebuildCount();
    const int balanceRebuilds = Info().Balances().GetRebuildCount();
    AddPosition(1, 101, 100, 10);
    AddPosition(2, 101, 50, 10);
    accounts[0].balances->values[7] = 9999;
    signal("ACC-1", PENDING_POSITIONS);
    signal("ACC-1", PENDING_POSITIONS);
    signal("ACC-1", PENDING_BALANCES);
    // Changes of another account post nothing.
    signal("ACC-2", PENDING_POSITIONS | PENDING_ORDERS | PENDING_BALANCES);
    // The signal only sets bits and posts a message; the tables change when the message is handled
    // here.
    uitest::Pump(50);
    EXPECT_EQ(Info().Pending().Take(), 0u) << "the message took the bits";
    // Two position signals came before the message, yet they cost a single rebuild.
    EXPECT_EQ(Info().Positions().GetRebuildCount(), positionRebuilds + 1);
    EXPECT_EQ(Info().Positions().Table().GetVisibleRowCount(), 2);
    EXPECT_EQ(Info().Balances().Values()[7], 9999);
    EXPECT_EQ(Info().Balances().GetRebuildCount(), balanceRebuilds);
    EXPECT_EQ(Info().Orders().GetRebuildCount(), orderRebuilds);
    EXPECT_EQ(Info().Balances().Summary().Summary().Entries().size(), 2u);

    // A price-only change refreshes the positions in place.
    AddPosition(2, 101, 50, 12);
    // The price of id 2 goes from 10 to 12 while the rows stay the same, so the rebuild count must
    // not move.
    signal("ACC-1", PENDING_POSITIONS);
    uitest::Pump(50);
    EXPECT_EQ(Info().Positions().GetRebuildCount(), positionRebuilds + 1);
    EXPECT_EQ(Info().Balances().Summary().GetRebuildCount(), 2);

    // A failed stream of any account shows its notice.
    signal("ACC-2", PENDING_POSITIONS_FAILED | PENDING_BALANCES_FAILED);
    uitest::Pump(50);
    EXPECT_TRUE(Info().Positions().IsShowingNetworkError());
    EXPECT_TRUE(Info().Balances().IsShowingNetworkError());
    // The signal carried no failure bit for the orders, so their table keeps its rows.
    EXPECT_FALSE(Info().Orders().IsShowingNetworkError());
}

TEST_F(AccountViewTest, TheSplitterKeepsBothSharesAboveTheirMinimum)
{
    Info().LayOut(900, 400);
    const int form = Info().Form().GetHeight();
    const int available = Info().GetAvailableHeight();
    // The left column holds the form, the orders, the gap and the positions from top to bottom;
    // the height available is what the two tables share.
    ASSERT_EQ(available, 400 - form - CTavroAccountViewInfo::kGap);
    const int orders = Info().GetOrdersHeight();
    EXPECT_EQ(orders, static_cast<int>(available * 0.5));
    // Two pixels below the orders lies inside the gap, which is where the splitter can be caught.
    const CPoint band(50, form + orders + 2);
    ASSERT_TRUE(Info().HitSplitter(band.x, band.y));
    EXPECT_FALSE(Info().HitSplitter(900 - 5, band.y)) << "the balances column";

    struct Drag
    {
        const char* name;
        int dy;
        bool moves;
    };
    // Each offset is reckoned from the present orders height. With 360 pixels available and 180
    // for the orders, the first three drags ask for 31 pixels, for 32 (a share of 0.089) and for
    // 342 (leaving the positions 0.05). These are refused and leave the layout alone, so the same
    // starting point serves them all; the drag that moves comes last.
    const Drag drags[] = {
        {"orders under 32 pixels", 32 - orders - 1, false},
        {"orders share under 0.1", static_cast<int>(available * 0.09) - orders, false},
        {"positions share under 0.1", static_cast<int>(available * 0.95) - orders, false},
        {"a drag inside the limits", 40, true},
    };
    for (const Drag& drag : drags)
    {
        const double before = Info().ordersShare;
        uitest::SendMouseDown(view.get(), MK_LBUTTON, band);
        ASSERT_TRUE(Info().IsDragging()) << drag.name;
        uitest::SendMouseMove(view.get(), CPoint(band.x, band.y + drag.dy), MK_LBUTTON);
        uitest::SendMouseUp(view.get(), MK_LBUTTON, CPoint(band.x, band.y + drag.dy));
        EXPECT_FALSE(Info().IsDragging()) << drag.name;
        if (drag.moves)
        {
            // Heights are cut down to whole pixels from a fractional share, so the result may
            // differ by one.
            EXPECT_NEAR(Info().GetOrdersHeight(), orders + drag.dy, 1) << drag.name;
            EXPECT_DOUBLE_EQ(Info().ordersShare + Info().positionsShare, 1.0) << drag.name;
        }
        else
            EXPECT_EQ(Info().ordersShare, before) << drag.name;
    }
}

// The balances column takes its own width while the window has room; in a narrow one it gives
// way, so that the orders and positions keep half of it.
TEST_F(AccountViewTest, InANarrowWindowTheBalancesGiveWayToTheTables)
{
    // The width the balances ask for, which has to lie between the halves of the two window widths
    // for both cases to mean something.
    const int preferred = Info().Balances().GetPreferredWidth();
    for (const int width : {900, 400})
    {
        Info().LayOut(width, 400);
        CRect orders;
        Info().Orders().GetWindowRect(&orders);
        CRect balances;
        Info().Balances().GetWindowRect(&balances);
        // Window rectangles are in screen coordinates; the checks against the width need them
        // relative to the view.
        view->ScreenToClient(&orders);
        view->ScreenToClient(&balances);
        EXPECT_EQ(balances.Width(), std::min(preferred, (width - CTavroAccountViewInfo::kGap) / 2)) << width;
        EXPECT_GE(orders.Width(), (width - CTavroAccountViewInfo::kGap) / 2) << width;
        EXPECT_EQ(balances.left, orders.right + CTavroAccountViewInfo::kGap) << width;
        EXPECT_LE(balances.right, width) << width;
    }
    // These make sure that the loop met both outcomes of the minimum. Without them a change of the
    // preferred width could leave one case untested unnoticed.
    ASSERT_LT(preferred, (900 - CTavroAccountViewInfo::kGap) / 2)
        << "the wide case keeps the preferred width";
    ASSERT_GT(preferred, (400 - CTavroAccountViewInfo::kGap) / 2) << "the narrow case gives way";
}

TEST_F(AccountViewTest, CollapsingAndMaximisingShareTheLeftColumn)
{
    Info().LayOut(900, 400);
    const int available = Info().GetAvailableHeight();
    // Collapsed positions give their height to the expanded orders.
    Info().Positions().SendMessage(WM_COMMAND, CMXCollapsePanel::kCollapseButtonId, 0);
    // The collapsed panel keeps its header, so only the rest of its height is passed on.
    const int header = Info().Positions().GetHeaderSize();
    EXPECT_EQ(Info().GetPositionsHeight(), header);
    // Each half is cut to whole pixels by itself: with 361 available, it is 180 + 180 less the
    // header, not 361 less the header.
    EXPECT_EQ(Info().GetOrdersHeight(),
              static_cast<int>(available * 0.5) + static_cast<int>(available * 0.5) - header);
    // The button toggles, so a second press expands the positions again before the next step.
    Info().Positions().SendMessage(WM_COMMAND, CMXCollapsePanel::kCollapseButtonId, 0);

    Info().Positions().SendMessage(WM_COMMAND, CMXCollapsePanel::kMaximiseButtonId, 0);
    EXPECT_EQ(Info().GetMaximisedPane(), &Info().Positions());
    EXPECT_FALSE(Info().Orders().IsWindowVisible());
    // With one pane filling the column there is nothing to divide, so the place of the splitter no
    // longer answers.
    EXPECT_FALSE(Info().HitSplitter(50, Info().Form().GetHeight() + Info().GetOrdersHeight() + 2));
    CRect positions;
    Info().Positions().GetWindowRect(&positions);
    // The maximised pane takes the gap as well as both shares, hence no kGap in the sum.
    EXPECT_EQ(positions.Height(), 400 - Info().Form().GetHeight());
    Info().Positions().SendMessage(WM_COMMAND, CMXCollapsePanel::kMaximiseButtonId, 0);
    EXPECT_EQ(Info().GetMaximisedPane(), nullptr);
    EXPECT_TRUE(Info().Orders().IsWindowVisible());
    // Restoring gives back the earlier share, not one derived from the maximised size.
    EXPECT_EQ(Info().GetOrdersHeight(), static_cast<int>(available * 0.5));

    // A collapsed balances panel gives its width to the left column.
    const int wide = Info().GetBalancesWidth();
    Info().Balances().SendMessage(WM_COMMAND, CMXCollapsePanel::kCollapseButtonId, 0);
    EXPECT_EQ(Info().GetBalancesWidth(), Info().Balances().GetHeaderSize());
    EXPECT_LT(Info().GetBalancesWidth(), wide);
}

TEST_F(AccountViewTest, ThePageRecordRoundTripsAndAnUnknownAccountIndexSelectsTheFirst)
{
    // Values unlike those of a fresh view, so that a setting which is not saved or not loaded
    // shows up below.
    Info().linkChannel = 2;
    Info().OnAccountSelected(1);
    Info().ordersShare = 0.3;
    Info().positionsShare = 0.7;
    Info().Positions().averageGreeks = true;
    Info().Orders().Table().RemoveColumn(7);
    const std::string first = SavePage(*view, "first.kvp");

    // The settings group as the page file holds it.
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(first, 1));
        // Groups are read in the order they were written. The placement group is opened and closed
        // without reading its records, just to get past it.
        store.BeginGroup(); // the view
        store.BeginGroup(); // its placement
        store.EndGroup();
        store.BeginGroup(); // the info
        store.BeginGroup(); // the settings
        std::vector<std::pair<int, double>> records;
        // Tags 302 and 303 hold the shares as doubles and the others are read as integers; all are
        // kept as doubles so that one list can be compared, order included.
        while (const FlexiRecord* record = store.ReadNext())
            records.emplace_back(record->tag, record->tag == 302 || record->tag == 303 ? record->GetDouble()
                                                                                       : record->GetInt());
        EXPECT_EQ(records, (std::vector<std::pair<int, double>>{
                               {357, 2}, {429, 1}, {302, 0.3}, {303, 0.7}, {431, 50}, {432, -1}}));
        store.Close();
    }

    auto other = MakeView();
    LoadPage(*other, first);
    EXPECT_EQ(other->GetLinkChannel(), 2);
    EXPECT_EQ(other->Info().accountIndex, 1);
    EXPECT_EQ(other->Info().ordersShare, 0.3);
    EXPECT_TRUE(other->Info().Positions().averageGreeks);
    EXPECT_FALSE(other->Info().Orders().Table().HasColumn(7));
    // Saving what was just loaded must give the same file byte for byte, which also covers the
    // settings not checked one by one above.
    EXPECT_EQ(Bytes(SavePage(*other, "second.kvp")), Bytes(first));
    other->DestroyWindow();

    // Saved with account index 1 and read where the feed knows one account.
    accounts.pop_back();
    // Only ACC-1 is left, so the saved index 1 points past the end and has to fall back to 0.
    auto fewer = MakeView();
    LoadPage(*fewer, first);
    EXPECT_EQ(fewer->Info().accountIndex, 0);
    fewer->DestroyWindow();
}

TEST_F(AccountViewTest, ClicksPublishOnTheLinkChannelOnlyWhenTheViewHasOne)
{
    AddPosition(1, 101, 100, 10);
    // Selecting the account fills the tables at once from the caches, so no signal or pumping is
    // needed before the click.
    Info().OnAccountSelected(0);
    std::vector<std::string> heard;
    // The link manager is shared and outlives the test. The scoped connection drops the listener
    // before the vector it writes to is gone.
    boost::signals2::scoped_connection listening = LinkManager::GetInstance().Connect(
        3, [&](const LinkPayload& payload) { heard.push_back(payload.GetText()); });
    ASSERT_NE(Info().Positions().GetPositionAt(0), nullptr);
    // The view has no link channel yet, so the click must reach nobody, not even this listener on
    // channel 3.
    Info().OnPositionClick(CPoint(0, 0), 2, 0);
    EXPECT_TRUE(heard.empty());
    view->SetLinkChannel(3);
    Info().OnPositionClick(CPoint(0, 0), 2, 0);
    // The fixture's symbol is "aaa:xnas"; it is published in capitals, and once for the one click.
    EXPECT_EQ(heard, std::vector<std::string>{"AAA:XNAS"});
}

TEST_F(AccountViewTest, DestroyingTheViewStopsTheAccountSlot)
{
    // The one slot is the view's own, connected when it was made.
    EXPECT_EQ(signal.num_slots(), 1u);
    view->DestroyWindow();
    // A failure bit would count for whichever account it came from, so an empty Take shows that
    // the slot was cut off and not that the bits were filtered out. Only the window is destroyed;
    // the view object is still there to be asked.
    signal("ACC-1", PENDING_POSITIONS_FAILED);
    EXPECT_EQ(Info().Pending().Take(), 0u);
}
