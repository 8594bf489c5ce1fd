/*
 * Drives a group strength view through window messages, navigation calls and its bars, then checks
 * the query it sends, the badges it shows and the criteria it holds. The usual path is to load the
 * tables, open the view, which asks for its page, and give the newest request a reply through
 * Answer; until then the badge list ends in a placeholder. View and criteria bar work on one
 * criteria object, so a test that writes a field directly must refresh the bar itself. Tests of
 * late replies hold their own pointer to a request and call OnStatus, whose posted notice is
 * handled only when messages are pumped.
 */
#include "tests/support/ui/SymbolChangeSupport.h"
#include "tests/views/grouprotation/GroupRotationViewFixture.h"

#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "platform/menus/Menu.h"
#include "ui/controls/Button.h"
#include "ui/controls/DlgMonthCalendar.h"
#include "views/grouprotation/BadgeWindow.h"
#include "views/grouprotation/GroupRotationCriteriaBar.h"
#include "views/grouprotation/GroupRotationHeader.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace grouprotationview_test
{
using grouprotation_test::GroupRotationViewFixture;
using grouprotation_test::ReplyElement;
using grouprotation_test::Symbols;

using GroupRotationViewTest = GroupRotationViewFixture;

// Reads the text the bar displays, which is checked apart from the criteria value because the two
// differ in form: a minimum price of 0 is shown as an empty text, and an as-of date of -1 as
// "Current".
std::string BarText(GroupStrengthView& view, int id)
{
    std::string text;
    view.GetCriteriaBar()->GetDlgItemText(id, text);
    return text;
}

TEST_F(GroupRotationViewTest, ANewViewShowsTheMarketPageWithItsDefaults)
{
    // The tables have to be there before Open, because the view builds its first request while
    // opening and sends none without the directory.
    tables.LoadAll();
    Open();
    const GroupStrengthCriteria& criteria = view->GetCriteria();
    EXPECT_EQ(criteria.page, GroupStrengthCriteria::pageMarket);
    EXPECT_EQ(criteria.marketId, 20000);
    EXPECT_EQ(criteria.sortOrder, GroupStrengthCriteria::sortName);
    EXPECT_TRUE(criteria.ascending);
    EXPECT_EQ(criteria.spacing, 1);
    // An assertion, not an expectation: LastQuery below needs a request to read from.
    ASSERT_EQ(RequestCount(), 1u);
    // %24 is the URL form of "$". The query names the sectors as $SEC11, $SEC12, while the badges
    // further down come in name order, so the order of the request does not decide the order on
    // screen.
    EXPECT_EQ(LastQuery(), "/data/groupstrength?username=u&token=t&productcode=p&NumBars=10"
                           "&Fields=mtrend,mrotate,ltrend,civc90rng,civp90rng,last"
                           "&Symbols=%24MKT&Symbols=%24SEC11&Symbols=%24SEC12");
    // With no earlier page to keep badges from, the placeholder stands alone until the reply.
    EXPECT_EQ(Symbols(view->GetShownBadges()), std::vector<std::string>{kRequestingDataText});
    EXPECT_EQ(BarText(*view, DlgGroupStrengthCriteria::kMinPriceId), "5.00");
    EXPECT_EQ(BarText(*view, DlgGroupStrengthCriteria::kDaysId), "10");
    EXPECT_EQ(BarText(*view, DlgGroupStrengthCriteria::kAsOfId), "Current");

    Answer(ReplyForLastRequest());
    // $SEC12 is Energy and $SEC11 is Technology, hence 12 before 11. The market stays in front
    // whatever its name.
    EXPECT_EQ(Symbols(view->GetShownBadges()), (std::vector<std::string>{"$MKT", "$SEC12", "$SEC11"}))
        << "market first, then the sectors by name";
    EXPECT_EQ(view->GetBadgeWindow()->GetGrid().GetCount(), 3);
}

TEST_F(GroupRotationViewTest, NothingIsAskedBeforeTheDirectoryAndItsAnnouncementAsksAgain)
{
    Open();
    EXPECT_EQ(RequestCount(), 0u);
    // The symbol list stays unloaded, since the market page's request needs only the directory.
    // The announcement is sent by hand, and it is what makes the open view ask.
    tables.LoadDirectory();
    tables.directory.EmitChanged();
    EXPECT_EQ(RequestCount(), 1u);
}

TEST_F(GroupRotationViewTest, FilterPagesAreAlwaysAskedAgainAndAnUnchangedPageNever)
{
    tables.LoadAll();
    Open();
    // Opening asked once and each of the two equal commands asks once more, which gives 3. A
    // filter page's result can't be told from its criteria, so pressing its button again has to
    // reach the server.
    view->SendMessage(WM_COMMAND, DlgGroupStrengthCriteria::kRotatingUpId);
    view->SendMessage(WM_COMMAND, DlgGroupStrengthCriteria::kRotatingUpId);
    EXPECT_EQ(RequestCount(), 3u);
    EXPECT_NE(LastQuery().find("&NumBars=10&Fields=mtrend,mrotate,ltrend,civc90rng,civp90rng,last"
                               "&OnlyRotating=true&RotationDirection=1"),
              std::string::npos)
        << LastQuery();
    EXPECT_EQ(LastQuery().find("Symbols"), std::string::npos) << "a filter page names no symbols";
    EXPECT_EQ(view->GetCriteriaBar()->IsDlgButtonChecked(DlgGroupStrengthCriteria::kRotatingUpId),
              BST_CHECKED);
    EXPECT_EQ(Symbols(view->GetShownBadges()), std::vector<std::string>{kRequestingDataText});

    // Leaving the filter page changes the page, so this asks again (3 to 4) although the market
    // page was already asked for at opening. The second, equal call finds nothing changed and the
    // count stays at 4.
    view->Navigate(20000, 0, 0, nullptr); // the market page
    EXPECT_EQ(RequestCount(), 4u);
    EXPECT_EQ(view->GetCriteriaBar()->IsDlgButtonChecked(DlgGroupStrengthCriteria::kRotatingUpId),
              BST_UNCHECKED);
    view->Navigate(20000, 0, 0, nullptr);
    EXPECT_EQ(RequestCount(), 4u) << "same page, same criteria";

    // The direction is sent as a sign: 1 for the upward page above, -1 for this downward one.
    view->SendMessage(WM_COMMAND, DlgGroupStrengthCriteria::kStrengthDownId);
    EXPECT_NE(LastQuery().find("&OnlyStrength=true&StrengthDirection=-1"), std::string::npos);
}

TEST_F(GroupRotationViewTest, LookingUpAStockOpensItsGroupPageWithCurrentDataAndMarksIt)
{
    tables.LoadAll();
    Open();
    // A past date is put in first so that the lookup has something to undo: it must go back to -1,
    // just as the minimum price must go from its default 5 to 0.
    view->GetCriteria().asOfDate = 1700000000;
    view->ShowSymbol("AAA");
    const GroupStrengthCriteria& criteria = view->GetCriteria();
    // The lookup fills in the levels above the stock as well: AAA belongs to group 101, which
    // belongs to sector 11.
    EXPECT_EQ(criteria.page, GroupStrengthCriteria::pageGroup);
    EXPECT_EQ(criteria.groupId, 101);
    EXPECT_EQ(criteria.sectorId, 11);
    EXPECT_EQ(criteria.asOfDate, -1);
    // With the default of 5 the price filter could hide the very stock that was looked up.
    EXPECT_EQ(criteria.minPrice, 0);
    EXPECT_EQ(BarText(*view, DlgGroupStrengthCriteria::kMinPriceId), "") << "the bar was reset";
    EXPECT_EQ(BarText(*view, DlgGroupStrengthCriteria::kAsOfId), "Current");
    // The request runs from the top level down: market, sector, group, then the group's stocks.
    EXPECT_NE(LastQuery().find("&Symbols=%24MKT&Symbols=%24SEC11&Symbols=%24GRP101&Symbols=AAA&Symbols=BBB"),
              std::string::npos)
        << "optionable stocks of the group only: " << LastQuery();
    // AAA gets a last price of 4.0, below the default minimum of 5, so it would be missing from
    // the list if the lookup had kept that minimum.
    Answer(ReplyForLastRequest({{"AAA", 4.0}}));
    const StrengthBadgeList& shown = view->GetShownBadges();
    EXPECT_EQ(Symbols(shown), (std::vector<std::string>{"$MKT", "$SEC11", "$GRP101", "AAA", "BBB"}))
        << "minimum price 0 keeps both stocks";
    // The mark belongs to the symbol looked up, not to its group: BBB came with the same reply and
    // stays plain.
    EXPECT_TRUE(shown[3].highlighted);
    EXPECT_FALSE(shown[4].highlighted);
    EXPECT_EQ(view->GetHeader()->GetPage(), GroupStrengthCriteria::pageGroup);

    // Looking the same stock up again asks nothing: only the mark is set again.
    view->ShowSymbol("AAA");
    // The two requests are the one from opening and the one from the first lookup.
    EXPECT_EQ(RequestCount(), 2u);

    // An unknown text leads to the market page.
    view->ShowSymbol("NOPE");
    EXPECT_EQ(view->GetCriteria().page, GroupStrengthCriteria::pageMarket);
}

TEST_F(GroupRotationViewTest, AGroupPageWithoutSymbolRecordsKeepsThePlaceholder)
{
    // Only the directory is loaded by the helper. The symbol table then gets a well-formed reply
    // with an empty "Data" array, so it has been answered but knows no stocks, which is not the
    // same as still waiting for its data.
    tables.LoadDirectory();
    Json::Value empty(Json::objectValue);
    empty["Version"] = 2;
    empty["Data"] = Json::Value(Json::arrayValue);
    tables.symbols.OnReply(200, empty);
    Open();
    view->Navigate(101, 0, 0, nullptr);
    Answer(ReplyForLastRequest());
    // The reply brings market, sector and group, but no stock could be asked for, so the
    // placeholder keeps the place where stocks would be.
    EXPECT_EQ(Symbols(view->GetShownBadges()),
              (std::vector<std::string>{"$MKT", "$SEC11", "$GRP101", kRequestingDataText}));
}

TEST_F(GroupRotationViewTest, AFailedReplyLeavesThePrefilledListAndAStaleOneIsIgnored)
{
    tables.LoadAll();
    Open();
    Answer(ReplyForLastRequest());
    // The market page left $MKT, $SEC12 and $SEC11 in the list. Only badges that the new request
    // also names are kept, so $SEC12 drops out and the placeholder takes the place of the groups.
    view->Navigate(11, 0, 0, nullptr); // sector page: market and sector stay while it loads
    EXPECT_EQ(Symbols(view->GetShownBadges()),
              (std::vector<std::string>{"$MKT", "$SEC11", kRequestingDataText}));
    // An empty array stands for the failed reply: it holds no badge, so the list must stay as it
    // was and not turn blank.
    Answer(Json::Value(Json::arrayValue));
    EXPECT_EQ(Symbols(view->GetShownBadges()),
              (std::vector<std::string>{"$MKT", "$SEC11", kRequestingDataText}));

    view->Navigate(12, 0, 0, nullptr);
    // The pointer is taken before the next Navigate, because LastRequest then returns the newer
    // request.
    const std::shared_ptr<CGroupStrengthRequest> stale = LastRequest();
    view->Navigate(11, 0, 0, nullptr);
    // The reply is built from the newest request, for sector 11, but handed to the older one. Its
    // symbols would fit the current page, so the view has to turn it down by the request it came
    // from, not by its contents.
    stale->reply["GroupStrength"] = ReplyForLastRequest();
    stale->OnStatus(200);
    // Without pumping, a posted notice would still be in the queue and the checks below would pass
    // without testing anything.
    uitest::Pump(50);
    EXPECT_EQ(view->GetCurrentRequest(), LastRequest()) << "the current request is still waiting";
    EXPECT_EQ(Symbols(view->GetShownBadges()).back(), kRequestingDataText);
}

TEST_F(GroupRotationViewTest, AReplyNoticeThatArrivesAfterANewRequestLeavesTheNewOneWaiting)
{
    tables.LoadAll();
    Open();
    const std::shared_ptr<CGroupStrengthRequest> first = LastRequest();
    first->reply["GroupStrength"] = ReplyForLastRequest();
    // Here the reply completes while its request is still the current one; only the handling comes
    // late, after Navigate has replaced the request.
    first->OnStatus(200); // its notice is posted, not yet handled
    view->Navigate(12, 0, 0, nullptr);
    const std::shared_ptr<CGroupStrengthRequest> second = LastRequest();
    ASSERT_NE(second, first);
    // The first request's notice is handled now, with the second one current. A view that took any
    // notice as its own would drop the second request and never show sector 12.
    uitest::Pump(50);
    EXPECT_EQ(view->GetCurrentRequest(), second) << "the notice was the first request's";
    // The second request must still be able to finish normally, which shows that the early notice
    // did not use it up.
    Answer(ReplyForLastRequest());
    EXPECT_EQ(Symbols(view->GetShownBadges()), (std::vector<std::string>{"$MKT", "$SEC12", "$GRP201"}));
}

TEST_F(GroupRotationViewTest, APageChangeWithRepliesInFlightEndsOnTheNewPagesBadges)
{
    tables.LoadAll();
    // These live outside the lambdas because start, change and the steps hand requests on to each
    // other. Each run of start and change sets them anew.
    std::shared_ptr<CGroupStrengthRequest> stale;
    Json::Value staleEntries;
    std::shared_ptr<CGroupStrengthRequest> fresh;
    uitest::SymbolChangeScenario scenario;
    scenario.start = [&]
    {
        // start runs again for each order of the steps, so a view from the run before may still be
        // open. On the first run there is none, hence the null check.
        if (view && view->GetSafeHwnd() != nullptr)
            view->DestroyWindow();
        Open();
        Answer(ReplyForLastRequest());
        // The first sector's page is asked for; its answer is still out when the user moves on.
        view->Navigate(11, 0, 0, nullptr);
        stale = LastRequest();
        // Built at this point because ReplyForLastRequest follows the newest request. After the
        // change it would describe sector 12 and no longer sector 11.
        staleEntries = ReplyForLastRequest();
    };
    scenario.change = [&]
    {
        view->Navigate(12, 0, 0, nullptr);
        fresh = LastRequest();
        // A failed assertion leaves only this lambda, not the whole test.
        ASSERT_NE(fresh, stale);
    };
    // The two replies and the message handling are separate steps so that they can be shuffled:
    // the handler may run before, between or after the replies, and the old reply may come last.
    scenario.steps = {
        {"old reply",
         [&]
         {
             stale->reply["GroupStrength"] = staleEntries;
             stale->OnStatus(200);
         }},
        {"new reply",
         [&]
         {
             // This reply can be built as late as here, since no request follows the fresh one
             // within a run.
             fresh->reply["GroupStrength"] = ReplyForLastRequest();
             fresh->OnStatus(200);
         }},
        {"handler", [] { uitest::Pump(20); }},
    };
    // The current request turns null once its own reply has been handled. A stale reply must not
    // cause that, or the check would run on a list that is still loading.
    scenario.ready = [&] { return view->GetCurrentRequest() == nullptr; };
    scenario.check = [&] {
        EXPECT_EQ(Symbols(view->GetShownBadges()), (std::vector<std::string>{"$MKT", "$SEC12", "$GRP201"}));
    };
    uitest::RunSymbolChangeInEveryOrder(scenario);
}

TEST_F(GroupRotationViewTest, ClicksPublishNavigateAndOpenChartsByPage)
{
    tables.LoadAll();
    Open();
    view->ShowSymbol("AAA");
    Answer(ReplyForLastRequest({{"AAA", 10.0}, {"BBB", 10.0}})); // $MKT $SEC11 $GRP101 AAA BBB
    // The rows run in order on one view and the selection is not reset between them. The last two
    // rows therefore expect 4, left there by the double click on BBB.
    const struct
    {
        int index;
        bool twice;
        int answer;
        std::vector<std::string> published;
        std::vector<std::string> charts;
        int selected;
    } groupPage[] = {
        {3, false, 0, {"AAA"}, {}, 0},     // a single click publishes and leaves the selection
        {3, true, 1, {"AAA"}, {}, 3},      // a linked view answered 1: no chart
        {4, true, 0, {"BBB"}, {"BBB"}, 4}, // nobody showed it: a chart of its own
        {2, false, 0, {}, {}, 4},          // "$" symbols are never published
        {9, false, 0, {}, {}, 4},          // past the end: nothing
    };
    for (const auto& c : groupPage)
    {
        // Cleared for each row so that the comparison sees only what this click published or
        // opened.
        published.clear();
        shell.opened.clear();
        answer = c.answer;
        view->OnBadgeClick(c.index, c.twice);
        EXPECT_EQ(published, c.published) << c.index << (c.twice ? " double" : " single");
        std::vector<std::string> charts;
        for (const auto& [command, symbol] : shell.opened)
        {
            EXPECT_EQ(command, GroupStrengthView::kChartCommand);
            charts.push_back(symbol);
        }
        EXPECT_EQ(charts, c.charts) << c.index;
        EXPECT_EQ(view->GetCriteria().selectedIndex, c.selected) << c.index;
        // No click on the group page leaves it, not even the double clicks on stocks.
        EXPECT_EQ(view->GetCriteria().page, GroupStrengthCriteria::pageGroup);
    }
    EXPECT_TRUE(view->GetHighlight().empty()) << "a double click clears the mark";

    // A double click on the sector badge opens its page; on the group badge of a sector page, the group's.
    const std::size_t asked = RequestCount();
    // Index 1 is $SEC11 in the group page's list. Its page differs from the current one, so
    // exactly one request is added.
    view->OnBadgeClick(1, true);
    EXPECT_EQ(view->GetCriteria().page, GroupStrengthCriteria::pageSector);
    EXPECT_EQ(view->GetCriteria().sectorId, 11);
    EXPECT_EQ(RequestCount(), asked + 1);
    Answer(ReplyForLastRequest()); // $MKT $SEC11 $GRP102 $GRP101 by name
    view->OnBadgeClick(1, false);
    EXPECT_EQ(view->GetCriteria().selectedIndex, 1) << "a single click outside the group page selects";
    // Index 3 is $GRP101, because $GRP102 comes before it by name. The index counts in the sorted
    // list on screen, not in the order of the request.
    view->OnBadgeClick(3, true);
    EXPECT_EQ(view->GetCriteria().page, GroupStrengthCriteria::pageGroup);
    EXPECT_EQ(view->GetCriteria().groupId, 101);
    view->Navigate(20000, 0, 0, nullptr);
    view->OnBadgeClick(42, true);
    EXPECT_EQ(view->GetCriteria().page, GroupStrengthCriteria::pageMarket) << "no badge: the market page";
    // The list was last cleared for the final row of the table, so this covers the clicks since
    // then: those on sector and group badges and the one past the end open no chart.
    EXPECT_TRUE(shell.opened.empty());
}

TEST_F(GroupRotationViewTest, SortButtonsFlipTheActiveColumnAndStartOthersAscending)
{
    tables.LoadAll();
    Open();
    Answer(ReplyForLastRequest());
    DlgGroupStrengthCriteria& bar = *view->GetCriteriaBar();
    // Name is already the active column and ascending in a new view, so one press turns it to
    // descending.
    bar.OnSortButton(DlgGroupStrengthCriteria::kSortNameId);
    EXPECT_FALSE(view->GetCriteria().ascending);
    // Technology now comes before Energy, while the market keeps its first place in both
    // directions.
    EXPECT_EQ(Symbols(view->GetShownBadges()), (std::vector<std::string>{"$MKT", "$SEC11", "$SEC12"}));
    EXPECT_EQ(bar.GetSortButton(GroupStrengthCriteria::sortName).GetGlyph(),
              DlgGroupStrengthCriteria::kDescendingGlyph);
    // The new column starts ascending although the name column was just left descending; the
    // direction is not carried over.
    bar.OnSortButton(DlgGroupStrengthCriteria::kSortSymbolId);
    EXPECT_EQ(view->GetCriteria().sortOrder, GroupStrengthCriteria::sortSymbol);
    EXPECT_TRUE(view->GetCriteria().ascending);
    EXPECT_EQ(bar.GetSortButton(GroupStrengthCriteria::sortSymbol).GetGlyph(),
              DlgGroupStrengthCriteria::kAscendingGlyph);
    // A column that is not active shows no arrow, which is glyph 0.
    EXPECT_EQ(bar.GetSortButton(GroupStrengthCriteria::sortName).GetGlyph(), 0);
    EXPECT_EQ(RequestCount(), 1u) << "sorting asks nothing";
}

TEST_F(GroupRotationViewTest, CriteriaBarEditsClampAndRestoreTheirTexts)
{
    tables.LoadAll();
    Open();
    // Each row types one text and gives what the field shows afterwards, the three criteria values
    // and whether a request goes out. Days are held to 1 to 99: "150" becomes 99, and both "0" and
    // an empty text become 1. A price that isn't a number, "12a", is put back to "5.00" and asks
    // nothing, while an empty price is accepted as 0.
    const struct
    {
        int id;
        const char* typed;
        const char* shown;
        int days;
        int spacing;
        double minPrice;
        bool asks;
    } cases[] = {
        {DlgGroupStrengthCriteria::kDaysId, "150", "99", 99, 1, 5, true},
        {DlgGroupStrengthCriteria::kDaysId, "0", "1", 1, 1, 5, true},
        {DlgGroupStrengthCriteria::kDaysId, "05", "5", 5, 1, 5, true},
        {DlgGroupStrengthCriteria::kDaysId, "", "1", 1, 1, 5, true},
        {DlgGroupStrengthCriteria::kSpacingId, "3", "3", 10, 3, 5, true},
        {DlgGroupStrengthCriteria::kMinPriceId, "12a", "5.00", 10, 1, 5, false},
        {DlgGroupStrengthCriteria::kMinPriceId, "05", "5.00", 10, 1, 5, true},
        {DlgGroupStrengthCriteria::kMinPriceId, "7.5", "7.5", 10, 1, 7.5, true},
        {DlgGroupStrengthCriteria::kMinPriceId, "", "", 10, 1, 0, true},
    };
    DlgGroupStrengthCriteria& bar = *view->GetCriteriaBar();
    for (const auto& c : cases)
    {
        // Each row starts from the same values. Writing the criteria leaves the field's text
        // alone, so RefreshFromCriteria has to follow, or the text typed in the row before would
        // remain.
        view->GetCriteria().days = 10;
        view->GetCriteria().spacing = 1;
        view->GetCriteria().minPrice = 5;
        bar.RefreshFromCriteria();
        // Counted after the refresh, so that only the typing can raise it.
        const std::size_t before = RequestCount();
        bar.SetDlgItemText(c.id, c.typed); // typing reaches the bar as EN_CHANGE
        EXPECT_EQ(BarText(*view, c.id), c.shown) << c.typed;
        EXPECT_EQ(view->GetCriteria().days, c.days) << c.typed;
        EXPECT_EQ(view->GetCriteria().spacing, c.spacing) << c.typed;
        EXPECT_EQ(view->GetCriteria().minPrice, c.minPrice) << c.typed;
        EXPECT_EQ(RequestCount() > before, c.asks) << c.typed;
    }
    bar.SetDlgItemText(DlgGroupStrengthCriteria::kDaysId, "150");
    EXPECT_NE(LastQuery().find("&NumBars=99&"), std::string::npos);
    // The grid takes its column count from the days at once; no reply is needed for it.
    EXPECT_EQ(view->GetBadgeWindow()->GetGrid().GetParts().columnCount, 99) << "badge settings follow";

    view->GetCriteria().asOfDate = 1700000000;
    // Needed because the date was written past the bar, whose button would otherwise go on showing
    // "Current".
    bar.UpdateAsOfButton();
    EXPECT_NE(BarText(*view, DlgGroupStrengthCriteria::kAsOfId), "Current");
    // Hour, minute and second are only there because SplitLocalTime fills them; the chosen date is
    // made from the day alone.
    int year = 0, month = 0, day = 0, h = 0, m = 0, s = 0;
    SplitLocalTime(TodayLocal(), year, month, day, h, m, s);
    bar.ApplyChosenDate(OleDateFromDay(year, month, day));
    EXPECT_EQ(view->GetCriteria().asOfDate, -1) << "today is current data";
    EXPECT_EQ(BarText(*view, DlgGroupStrengthCriteria::kAsOfId), "Current");
    // Current data is asked for by leaving the date out of the query, not by sending -1.
    EXPECT_EQ(LastQuery().find("AsOfDate"), std::string::npos);
}

TEST_F(GroupRotationViewTest, APageRecordRestoresTheCriteriaAndTheChannel)
{
    tables.LoadAll();
    Open(4);
    view->Navigate(12, 0, 0, nullptr);
    view->OnSortChanged(GroupStrengthCriteria::sortStrength, true);
    // Written straight into the criteria: the record is saved from there, not from the text in the
    // bar.
    view->GetCriteria().days = 7;
    testsupport::TempFolder folder;
    const std::string path = folder.File("page.kvp");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        view->SaveSettings(store);
        store.Close();
    }
    view->DestroyWindow();
    // The second view opens with channel -1, so the 4 expected below can come only from the
    // record.
    Open(-1);
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    view->LoadSettings(store, 1);
    EXPECT_EQ(view->GetLinkChannel(), 4);
    EXPECT_EQ(view->GetCriteria().page, GroupStrengthCriteria::pageSector);
    EXPECT_EQ(view->GetCriteria().sectorId, 12);
    EXPECT_EQ(view->GetCriteria().sortOrder, GroupStrengthCriteria::sortStrength);
    EXPECT_EQ(view->GetCriteria().days, 7);
    // Loading into an open view also asks for the restored page, with the stored days and the
    // symbols of sector 12.
    EXPECT_NE(LastQuery().find("&NumBars=7&"), std::string::npos);
    EXPECT_NE(LastQuery().find("&Symbols=%24SEC12&Symbols=%24GRP201"), std::string::npos);
    EXPECT_EQ(BarText(*view, DlgGroupStrengthCriteria::kDaysId), "7");
}

TEST_F(GroupRotationViewTest, APagesDaysAndSpacingAreHeldToTheFieldsRange)
{
    tables.LoadAll();
    struct Case
    {
        int stored;
        int kept;
    };
    // The values lie on and around both ends of 1 to 99, with the largest 32-bit int as the
    // extreme. Too low becomes 1, too high becomes 99, and 99 itself is kept.
    for (const Case c : {Case{0, 1}, Case{-7, 1}, Case{99, 99}, Case{100, 99}, Case{2147483647, 99}})
    {
        SCOPED_TRACE(c.stored);
        Open(4);
        // Set directly on the criteria, past the bar's own clamping, so that a value out of range
        // is what SaveSettings gets to see.
        view->GetCriteria().days = c.stored;
        view->GetCriteria().spacing = c.stored;
        testsupport::TempFolder folder;
        const std::string path = folder.File("page.kvp");
        {
            CFlexiStore store;
            ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
            view->SaveSettings(store);
            store.Close();
        }
        view->DestroyWindow();
        Open(-1);
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        view->LoadSettings(store, 1);
        EXPECT_EQ(view->GetCriteria().days, c.kept);
        EXPECT_EQ(view->GetCriteria().spacing, c.kept);
        // Closed at the end of each round, because the next one opens a view again.
        view->DestroyWindow();
    }
}

TEST_F(GroupRotationViewTest, HeaderShowsTheLevelsOfThePageAndListsSiblings)
{
    tables.LoadAll();
    Open();
    GroupStrengthHeader& header = *view->GetHeader();
    // IsWindowVisible is true only if the parent windows are visible too, so this needs the open
    // view and not just a button that was told to show.
    const auto visible = [&](GroupStrengthHeader::BreadcrumbIndex index)
    { return header.GetBreadcrumb(index).button->IsWindowVisible() != FALSE; };
    const auto text = [&](GroupStrengthHeader::BreadcrumbIndex index)
    {
        std::string caption;
        header.GetBreadcrumb(index).button->GetWindowText(caption);
        return caption;
    };
    EXPECT_TRUE(visible(GroupStrengthHeader::crumbMarket));
    EXPECT_FALSE(visible(GroupStrengthHeader::crumbSector));
    EXPECT_FALSE(visible(GroupStrengthHeader::crumbRotation));
    EXPECT_EQ(text(GroupStrengthHeader::crumbMarket), "Market\nAll Markets");

    view->Navigate(101, 0, 0, nullptr);
    EXPECT_TRUE(visible(GroupStrengthHeader::crumbSector));
    EXPECT_TRUE(visible(GroupStrengthHeader::crumbGroup));
    EXPECT_EQ(text(GroupStrengthHeader::crumbSector), "Sector\nTechnology");
    // A button takes a single "&" as the mark of an access key, so the name "Software & Services"
    // has to be doubled for its caption.
    EXPECT_EQ(text(GroupStrengthHeader::crumbGroup), "Group\nSoftware && Services") << "one ampersand shown";

    // With no directory id, the -1 in the second place selects the page of groups rotating down.
    view->Navigate(0, -1, 0, nullptr);
    EXPECT_TRUE(visible(GroupStrengthHeader::crumbRotation));
    EXPECT_FALSE(visible(GroupStrengthHeader::crumbGroup));
    EXPECT_EQ(text(GroupStrengthHeader::crumbRotation), "Groups Rotating Down");
    // The breadcrumb holds its button by a more general type, and the glyph can be read only after
    // the cast; the assertion keeps a failed cast from being used.
    auto* rotation =
        dynamic_cast<CMXGlyphButton*>(header.GetBreadcrumb(GroupStrengthHeader::crumbRotation).button.get());
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation->GetGlyph(), '\x22');
    const std::size_t asked = RequestCount();
    header.SendMessage(WM_COMMAND, GroupStrengthHeader::kRotationCommand);
    EXPECT_EQ(RequestCount(), asked + 1) << "the filter page is asked again";
    EXPECT_EQ(view->GetCriteria().page, GroupStrengthCriteria::pageRotatingDown);

    // The sector's drop-down lists both sectors; choosing one opens its page.
    view->Navigate(101, 0, 0, nullptr);
    // A std::function, so that the lambda can post itself again. The menu keeps control while it
    // is open, so the choice has to come from a task that runs inside its message loop.
    std::function<void()> choose;
    std::vector<std::string> items;
    choose = [&]
    {
        if (HMENU menu = GetOpenMenu())
        {
            for (int i = 0; i < GetMenuItemCount(menu); ++i)
                items.push_back(std::to_string(GetMenuItemID(menu, i)));
            // The command number is built from the sector's position in the directory, not from
            // its id 12.
            ChooseMenuItem(GroupStrengthHeader::kFirstDirectoryCommand + tables.directory.IndexOf(12));
        }
        else
            PostToUiThread(choose);
    };
    // Posted before the drop-down is opened, since OnBreadcrumbCommand returns only once the menu
    // has closed.
    PostToUiThread(choose);
    header.OnBreadcrumbCommand(GroupStrengthHeader::crumbSector, true);
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(view->GetCriteria().page, GroupStrengthCriteria::pageSector);
    EXPECT_EQ(view->GetCriteria().sectorId, 12);
}

TEST_F(GroupRotationViewTest, ASecondLookupWhileOneIsOpenOpensNothing)
{
    tables.LoadAll();
    Open();
    GroupStrengthHeader& header = *view->GetHeader();
    header.SendMessage(WM_COMMAND, GroupStrengthHeader::kLookupCommand);
    ASSERT_TRUE(header.IsLookupOpen());
    // Kept to compare with after the second command: an equal pointer shows that the open lookup
    // was neither replaced nor joined by another.
    DlgSymbolLookup* first = header.GetLookup();
    header.SendMessage(WM_COMMAND, GroupStrengthHeader::kLookupCommand);
    EXPECT_EQ(header.GetLookup(), first);
    ASSERT_TRUE(first->onSymbolChosen);
    // Calls what the lookup would call on a choice. It closes the lookup, so the pointer is not
    // used after this.
    first->onSymbolChosen("BBB");
    EXPECT_FALSE(header.IsLookupOpen());
    EXPECT_EQ(view->GetCriteria().groupId, 101);
    EXPECT_EQ(view->GetHighlight(), "BBB");
}

TEST_F(GroupRotationViewTest, ShrinkingBelowTheBarsLeavesTheBadgeWindowNoHeight)
{
    tables.LoadAll();
    Open();
    const int bars = view->GetHeaderHeight() + view->GetCriteriaBarHeight();
    // Both heights must be above 0, or the sum would prove nothing about the layout of the two
    // bars.
    ASSERT_GT(view->GetHeaderHeight(), 0);
    ASSERT_GT(view->GetCriteriaBarHeight(), 0);
    CRect rect;
    view->GetBadgeWindow()->GetWindowRect(&rect);
    // GetWindowRect gives screen coordinates, which have to be turned into the view's own before
    // they compare with the bar heights.
    view->ScreenToClient(&rect);
    EXPECT_EQ(rect.top, bars + GroupStrengthView::kBadgeWindowGap);
    // The view is now 5 pixels shorter than its two bars, so a plain subtraction for the badge
    // window would come out negative. Its height has to stop at 0.
    view->MoveWindow(0, 0, 400, bars - 5);
    view->GetBadgeWindow()->GetWindowRect(&rect);
    EXPECT_EQ(rect.Height(), 0);
}

TEST_F(GroupRotationViewTest, ClosingTheViewWhileItsRequestIsSlowReachesNothing)
{
    tables.LoadAll();
    Open();
    // This pointer keeps the request alive after the view has given up its own.
    std::shared_ptr<CGroupStrengthRequest> slow = LastRequest();
    ASSERT_NE(slow, nullptr);
    view->DestroyWindow();
    view.reset();
    // The reply completes on another thread, with window and view object already gone. The lambda
    // copies the pointer and so holds its own share of the request.
    std::thread worker(
        [slow]
        {
            slow->reply["GroupStrength"] = Json::Value(Json::arrayValue);
            slow->reply["GroupStrength"].append(ReplyElement("$MKT", {{1, 1, 1}}));
            slow->OnStatus(200);
        });
    // Joined before pumping, so that whatever the completion posts is in the queue by then.
    worker.join();
    uitest::Pump(20);
    // There is no value left to compare; getting here without a crash is the result.
    SUCCEED() << "the completion found the view detached";
}
} // namespace grouprotationview_test
