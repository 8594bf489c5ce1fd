// The oscillator profile view on the fake feed: its defaults, rows built once the quote has
// loaded (never doubled), the time frame and sort tables, chart sizes that keep the rows,
// symbol rules, wheel scrolling, the crossover colour painted into the strip, settings
// reaching every chart, and the page record.
#include "views/profiles/OscillatorProfileView.h"

#include "core/data/DataFeed.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace oscprofileviewtest
{
using Intervals = std::vector<std::pair<int, int>>;

// Keeps only the intervals, so a whole layout compares with a short table; the oscillator periods
// are left out.
Intervals IntervalsOf(const std::vector<OscProfileRowSpec>& rows)
{
    Intervals intervals;
    for (const auto& [left, right] : rows)
        intervals.emplace_back(left.interval, right.interval);
    return intervals;
}

// Closes drifting against `jump` until the last bar, which jumps: QOsc(5, 35) crosses zero
// there, upwards for a positive jump.
std::vector<CFakeFeed::Bar> BarsEndingWith(double jump)
{
    // With a jump of 80 the closes fall by 0.5 to 71 at bar 58 and end at 151. The 5-bar average
    // goes from 72 to 87.6 and the 35-bar one from 79.5 to 81.3, so the difference turns from
    // negative to positive on the last bar. The jump has to be large: below about 43 either way,
    // the short average would not get past the long one.
    const int count = 60;
    const double drift = jump > 0 ? -0.5 : 0.5;
    std::vector<CFakeFeed::Bar> bars;
    for (int i = 0; i < count; ++i)
    {
        CFakeFeed::Bar bar;
        bar.time = 1700000000 + i * 86400;
        bar.close = i + 1 < count ? 100.0 + drift * i : 100.0 + drift * (i - 1) + jump;
        bar.open = bar.high = bar.low = bar.close;
        bar.volume = 1000;
        bars.push_back(bar);
    }
    return bars;
}

class OscProfileViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        SetDataFeed(&feed);
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP, CRect(0, 0, 1000, 700), nullptr, 0));
    }
    void TearDown() override
    {
        // Child views go before their host window, and the feed is drained before it is unhooked,
        // so that work still running finds it in place.
        for (auto& view : views)
            if (view->GetSafeHwnd())
                view->DestroyWindow();
        views.clear();
        host.DestroyWindow();
        ASSERT_TRUE(feed.WaitIdle());
        SetDataFeed(nullptr);
    }
    // The fixture keeps ownership: the pointer stays good until TearDown, even when later views
    // make the vector grow, because only the unique_ptrs move. The push comes before Create, so
    // window ids start at 0xE901 and differ from view to view.
    COscProfileView* MakeView(int channel)
    {
        views.push_back(std::make_unique<COscProfileView>(channel, &feed));
        COscProfileView* view = views.back().get();
        EXPECT_TRUE(view->Create(nullptr, "Oscillator Profile", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700),
                                 &host, 0xE900 + static_cast<UINT>(views.size())));
        return view;
    }
    // Messages handled by the first pump can start new feed work, whose results need pumping
    // again, so both steps run twice. A failed ASSERT leaves only this helper; the calling test
    // goes on.
    void Settle()
    {
        ASSERT_TRUE(feed.WaitIdle());
        uitest::Pump(20);
        ASSERT_TRUE(feed.WaitIdle());
        uitest::Pump(20);
    }
    // The quote of the symbol loads with a first trade.
    void LoadQuote(const std::string& symbol)
    {
        // The quote is pushed only once the symbol is streaming, so that the view has subscribed
        // and can receive it.
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(symbol) != 0; }));
        CFakeFeed::Quote quote;
        quote.last = 100;
        feed.PushQuote(symbol, quote);
        Settle();
    }
    static Intervals RowIntervals(COscProfileInfo& info)
    {
        Intervals intervals;
        for (int i = 0; i < info.GetRowCount(); ++i)
            intervals.emplace_back(info.GetRow(i)->GetChart(true)->GetInterval(),
                                   info.GetRow(i)->GetChart(false)->GetInterval());
        return intervals;
    }
    // Form menus answer `item` instead of showing.
    static void Choose(COscProfileForm& form, UINT item)
    {
        // The answer stays in force until the next call. An item of 0 stands for a menu closed
        // without a choice, as TrackPopupMenu reports it.
        form.trackMenu = [item](HMENU, CPoint) { return item; };
    }

    // Declared before the views and so destroyed after them, since each view is given its address.
    CFakeFeed feed;
    CWnd host;
    std::vector<std::unique_ptr<COscProfileView>> views;
};
} // namespace oscprofileviewtest

using oscprofileviewtest::Intervals;
using oscprofileviewtest::OscProfileViewTest;

TEST(OscProfileRows, EachTimeFrameAndSortSpreadsItsChartsOverTheRows)
{
    struct Case
    {
        int timeFrame;
        int sort;
        Intervals intervals;
    };
    // Sort 0 fills the rows from left to right, sort 1 fills the left column first: the eight
    // intervals of time frame 1 then stand as 1, 2, 3, 5 on the left and 8, 13, 21, 35 on the
    // right. An interval of 0 is a daily chart.
    const Case cases[] = {
        {1, 0, {{1, 2}, {3, 5}, {8, 13}, {21, 35}}},
        {1, 1, {{1, 8}, {2, 13}, {3, 21}, {5, 35}}},
        {2, 0, {{55, 90}, {145, 235}}},
        {2, 1, {{55, 145}, {90, 235}}},
        {3, 0, {{380, 610}, {0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oscprofileviewtest::IntervalsOf(OscProfileRows(c.timeFrame, c.sort)), c.intervals)
            << c.timeFrame << " " << c.sort;
    // The two daily charts of Long differ in their short QOsc period.
    const auto longRows = OscProfileRows(3, 0);
    // Both intervals are 0, so the table above cannot tell these charts apart; whole specs can, by
    // their last numbers 17 and 35.
    EXPECT_EQ(longRows[1].first, (OscProfileChartSpec{0, 5, 17}));
    EXPECT_EQ(longRows[1].second, (OscProfileChartSpec{0, 5, 35}));
}

TEST(OscProfileRows, TheSignalStripIsTheGapLessFourPixelsAllRound)
{
    // A gap of 60 centred in 1000 pixels runs from 470 to 530; taking 4 off each side leaves 474
    // to 526 across and 4 to 380 down.
    EXPECT_EQ(OscProfileSignalStrip(1000, 384, 60), CRect(474, 4, 526, 380));
}

TEST_F(OscProfileViewTest, ANewViewShowsShortMediumHorizontalCandlesWithCrossHairs)
{
    COscProfileView* view = MakeView(-1);
    COscProfileInfo& info = view->GetInfo();
    EXPECT_EQ(view->GetViewKind(), 29);
    EXPECT_EQ(view->GetLinkChannel(), -1);
    EXPECT_EQ(info.GetTimeFrame(), 1);
    EXPECT_EQ(info.GetChartSize(), 384);
    EXPECT_EQ(info.GetPanel().GetPanelHeight(), 384);
    EXPECT_EQ(info.GetSort(), 0);
    EXPECT_EQ(info.GetChartType(), 32772);
    EXPECT_TRUE(info.GetCrossHairs());
    EXPECT_FALSE(info.GetDataWindow());
    EXPECT_EQ(info.GetRowCount(), 0);
    std::string caption;
    info.GetForm().GetTimeFrameButton().GetWindowText(caption);
    EXPECT_EQ(caption, "Time Frame: Short");
    info.GetForm().GetChartSizeButton().GetWindowText(caption);
    EXPECT_EQ(caption, "Chart Size: Medium");
    info.GetForm().GetSortButton().GetWindowText(caption);
    EXPECT_EQ(caption, "Sort: Horizontal");
}

TEST_F(OscProfileViewTest, RowsFollowTheLoadedQuoteAndAreNeverDoubled)
{
    COscProfileView* view = MakeView(-1);
    COscProfileInfo& info = view->GetInfo();
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    Settle();
    EXPECT_EQ(info.GetRowCount(), 0); // the quote has not loaded

    // A time frame chosen meanwhile builds its rows at once; the quote loading later must
    // not add a second set.
    Choose(info.GetForm(), 2);
    info.GetForm().OnTimeFrameButton();
    EXPECT_EQ(RowIntervals(info), (Intervals{{55, 90}, {145, 235}}));
    LoadQuote("XYZ");
    EXPECT_EQ(RowIntervals(info), (Intervals{{55, 90}, {145, 235}}));

    // A second loaded notice for the same quote keeps the rows as they are.
    info.GetRow(0)->SetWindowText("kept");
    COscProfileInfo::QuoteCallback(CSN_LOADED, info.GetQuote(), reinterpret_cast<FeedUserWord>(&info));
    Settle();
    ASSERT_EQ(info.GetRowCount(), 2);
    std::string text;
    info.GetRow(0)->GetWindowText(text);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(info.GetRow(0)->GetChart(true)->GetChartInfo().symbol, "XYZ");
}

TEST_F(OscProfileViewTest, AShortSymbolBuildsFourRowsAndSortAndSizeRebuildOrKeepThem)
{
    COscProfileView* view = MakeView(-1);
    COscProfileInfo& info = view->GetInfo();
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    LoadQuote("XYZ");
    ASSERT_EQ(RowIntervals(info), (Intervals{{1, 2}, {3, 5}, {8, 13}, {21, 35}}));
    EXPECT_EQ(info.GetRow(0)->GetChart(true)->GetIntervalText(), "1");

    // A new sort puts other charts into the rows, so they are built anew; the mark that must
    // survive the size change is therefore set after this step.
    Choose(info.GetForm(), COscProfileForm::kSortVerticalItem);
    info.GetForm().OnSortButton();
    EXPECT_EQ(RowIntervals(info), (Intervals{{1, 8}, {2, 13}, {3, 21}, {5, 35}}));
    std::string caption;
    info.GetForm().GetSortButton().GetWindowText(caption);
    EXPECT_EQ(caption, "Sort: Vertical");

    info.GetRow(0)->SetWindowText("kept");
    Choose(info.GetForm(), COscProfileInfo::kLarge);
    info.GetForm().OnChartSizeButton();
    ASSERT_EQ(info.GetRowCount(), 4);
    std::string text;
    info.GetRow(0)->GetWindowText(text);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(info.GetPanel().GetPanelHeight(), 512);
    CRect second;
    info.GetRow(1)->GetWindowRect(&second);
    // The panel height is the height of one row, so the row windows have to follow it.
    EXPECT_EQ(second.Height(), 512);

    // Nothing chosen changes nothing.
    Choose(info.GetForm(), 0);
    info.GetForm().OnTimeFrameButton();
    info.GetRow(0)->GetWindowText(text);
    EXPECT_EQ(text, "kept");
}

TEST_F(OscProfileViewTest, SymbolsFromOtherChannelsAndTheSameSymbolChangeNothing)
{
    COscProfileView* view = MakeView(2);
    COscProfileInfo& info = view->GetInfo();
    view->SetSymbol("XYZ", 2, 0, 0, 0);
    ASSERT_EQ(info.GetSymbol(), "XYZ");
    CSnapshot* quote = info.GetQuote();
    // Guards the pointer comparison below, which would also hold for two nulls. That comparison
    // shows the same snapshot object is kept, not replaced by another for the same symbol.
    ASSERT_NE(quote, nullptr);
    view->SetSymbol("ABC", 3, 0, 0, 0);
    EXPECT_EQ(info.GetSymbol(), "XYZ");
    view->SetSymbol("XYZ", 2, 0, 0, 1);
    EXPECT_EQ(info.GetQuote(), quote);

    // A linked symbol arrives; a published one is not heard back.
    LinkManager::GetInstance().PublishText(2, "ABC");
    EXPECT_EQ(info.GetSymbol(), "ABC");
    info.SetSymbolText(" MSFT ");
    EXPECT_EQ(info.GetSymbol(), "MSFT");
    Settle();
}

TEST_F(OscProfileViewTest, OneWheelNotchScrollsTheRowsByTenPixels)
{
    COscProfileView* view = MakeView(-1);
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    LoadQuote("XYZ");
    ASSERT_EQ(view->GetInfo().GetRowCount(), 4);
    // Four rows of 384 pixels make 1536 against a view 700 high, so there is room to scroll. With
    // too little room the offset could be cut short, and the 10 would say nothing about the step.
    ASSERT_GT(view->GetInfo().GetPanel().GetMaxOffset(), 20);
    // The delta is a signed number in the high word, and the cast keeps its 16 bits. A negative
    // delta scrolls down.
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(view->GetInfo().GetPanel().GetOffset(), 10);
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(view->GetInfo().GetPanel().GetOffset(), 0);
}

TEST_F(OscProfileViewTest, ARecentCrossoverPaintsItsDirectionIntoBothHalvesOfTheStrip)
{
    struct Case
    {
        const char* symbol;
        double jump;
        COLORREF colour;
    };
    const Case cases[] = {{"UP", 80.0, RGB(128, 0, 0)}, {"DOWN", -80.0, RGB(0, 51, 51)}};
    for (const Case& c : cases)
    {
        // Set before the symbol, so that the charts find these bars when they load.
        feed.SetHistory(c.symbol, oscprofileviewtest::BarsEndingWith(c.jump));
        COscProfileView* view = MakeView(-1);
        COscProfileInfo& info = view->GetInfo();
        view->SetSymbol(c.symbol, 0, 0, 0, 1);
        LoadQuote(c.symbol);
        ASSERT_EQ(info.GetRowCount(), 4) << c.symbol;
        COscProfileRow* row = info.GetRow(0);
        // Bars are loaded and calculated after the rows appear, so the test waits for both
        // studies; printed too early, the strip could still be uncoloured.
        ASSERT_TRUE(uitest::PumpUntil(
            [&]
            {
                return row->GetChart(true)->GetStudy()->GetSignalColor() == c.colour &&
                       row->GetChart(false)->GetStudy()->GetSignalColor() == c.colour;
            }))
            << c.symbol;
        CRect client;
        row->GetClientRect(&client);
        const CRect strip = OscProfileSignalStrip(client.Width(), client.Height(), info.GetGapWidth());
        const uitest::WindowImage image = uitest::PrintWindowToImage(row);
        // The samples sit one pixel inside the top left and the bottom right corner, as right and
        // bottom are exclusive in a CRect. One falls in the left half of the strip, the other in
        // the right.
        EXPECT_EQ(image.Pixel(strip.left + 1, strip.top + 1), c.colour) << c.symbol;
        EXPECT_EQ(image.Pixel(strip.right - 2, strip.bottom - 2), c.colour) << c.symbol;
    }
}

TEST_F(OscProfileViewTest, NewCrossoverSettingsReachEveryChart)
{
    COscProfileView* view = MakeView(-1);
    COscProfileInfo& info = view->GetInfo();
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    LoadQuote("XYZ");
    OscProfileCrossoverSettings settings;
    settings.highlightBars = 7;
    settings.qualified = 1;
    settings.qualifiedLevel = 4;
    settings.crossUpColor = RGB(1, 2, 3);
    // Takes the place of the dialog: it receives the settings in force, with the default of 3
    // highlight bars, and returning true accepts the edit.
    info.GetForm().editSettings = [&](OscProfileCrossoverSettings& edited)
    {
        EXPECT_EQ(edited.highlightBars, 3);
        edited = settings;
        return true;
    };
    info.GetForm().OnSettings();
    EXPECT_EQ(info.GetCrossoverSettings(), settings);
    for (int i = 0; i < info.GetRowCount(); ++i)
        for (const bool left : {true, false})
        {
            // The rows were built before the edit, so the values must be passed on to existing
            // studies; qualifiedLevel arrives there as qualificationLevel.
            const COscProfileStudy& study = *info.GetRow(i)->GetChart(left)->GetStudy();
            EXPECT_EQ(study.highlightBars, 7);
            EXPECT_EQ(study.qualified, 1);
            EXPECT_EQ(study.qualificationLevel, 4);
            EXPECT_EQ(study.crossUpColor, RGB(1, 2, 3));
        }
}

TEST_F(OscProfileViewTest, DisplayCommandsReachEveryChart)
{
    COscProfileView* view = MakeView(-1);
    COscProfileInfo& info = view->GetInfo();
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    LoadQuote("XYZ");
    view->OnCmdMsg(32771, CN_COMMAND, nullptr, nullptr);
    // Cross hairs start on and the data window off. Command 34500 turns both on unless both
    // already are, and then turns both off: on/off becomes on/on, then off/off.
    view->OnCmdMsg(34500, CN_COMMAND, nullptr, nullptr); // both on
    // The right chart of the last of four rows, which a command that stopped at the first row or
    // the left side would miss.
    COscProfileChartPane* chart = info.GetRow(3)->GetChart(false);
    EXPECT_EQ(chart->GetChartInfo().chartType, 32771);
    EXPECT_EQ(chart->GetChartInfo().crossHairs, 1);
    EXPECT_EQ(chart->GetChartInfo().dataWindow, 1);
    view->OnCmdMsg(34500, CN_COMMAND, nullptr, nullptr); // both were on: both off
    EXPECT_EQ(chart->GetChartInfo().crossHairs, 0);
    EXPECT_EQ(chart->GetChartInfo().dataWindow, 0);
    // Starting from both off, this command brings back the cross hairs alone.
    view->OnCmdMsg(32788, CN_COMMAND, nullptr, nullptr);
    EXPECT_TRUE(info.GetCrossHairs());
    EXPECT_FALSE(info.GetDataWindow());
}

TEST_F(OscProfileViewTest, APageKeepsEverySettingAndAPageWithoutAChannelUnlinks)
{
    COscProfileView* view = MakeView(3);
    COscProfileInfo& info = view->GetInfo();
    view->SetSymbol("XYZ", 3, 0, 0, 0);
    // The values set here differ from those of a new view, so a setting lost in saving or loading
    // shows up below.
    info.SetTimeFrame(3);
    info.SetChartSize(256);
    info.SetSort(1);
    info.SetChartType(32773);
    info.SetDataWindow(true);
    OscProfileCrossoverSettings settings;
    settings.onlyCompletedBars = 1;
    settings.audibleAlert = 1;
    settings.crossDownColor = RGB(9, 8, 7);
    settings.highlightBars = 12;
    info.SetCrossoverSettings(settings);

    flexi_test::TempFolder folder;
    const std::string path = folder.File("osc.kvp");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        view->SaveSettings(store);
        store.Close();
    }
    // Made unlinked, so the channel 3 expected below has to come from the page.
    COscProfileView* loaded = MakeView(-1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        loaded->LoadSettings(store, 1);
    }
    COscProfileInfo& restored = loaded->GetInfo();
    EXPECT_EQ(restored.GetSymbol(), "XYZ");
    EXPECT_EQ(restored.GetLinkChannel(), 3);
    EXPECT_EQ(restored.GetTimeFrame(), 3);
    EXPECT_EQ(restored.GetChartSize(), 256);
    EXPECT_EQ(restored.GetPanel().GetPanelHeight(), 256);
    EXPECT_EQ(restored.GetSort(), 1);
    EXPECT_EQ(restored.GetChartType(), 32773);
    EXPECT_TRUE(restored.GetCrossHairs());
    EXPECT_TRUE(restored.GetDataWindow());
    EXPECT_EQ(restored.GetCrossoverSettings(), settings);
    EXPECT_NE(restored.GetQuote(), nullptr);

    // A page without tag 357 leaves even a view made on a channel unlinked.
    const std::string bare = folder.File("bare.kvp");
    // The outer block holds an empty block and then a nested pair, the inner one carrying nothing
    // but tag 102, the symbol.
    flexi_test::WriteFileBytes(
        bare,
        flexi_test::Bytes().Begin().Begin().End().Begin().Begin().String(102, "ABC").End().End().End().bytes);
    COscProfileView* unlinked = MakeView(2);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(bare, CFlexiStore::modeRead));
        unlinked->LoadSettings(store, 0);
    }
    EXPECT_EQ(unlinked->GetLinkChannel(), -1);
    EXPECT_EQ(unlinked->GetInfo().GetSymbol(), "ABC");
    // Lets the feed work started by the loaded symbols finish while the views still have their
    // windows.
    Settle();
}
