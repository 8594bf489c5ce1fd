// The candle-pattern study: each pattern on hand-built bars and a near miss,
// the Heikin-Ashi continuations, the title, the last bar judged again on
// every pass, the marking geometry, the record with its blobs (and a short
// one), and the shading painted over the bars of a chart of the fake feed.
#include "studies/classic/CdlPtrn.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "core/util/UserFolder.h"
#include "studies/classic/DlgPropCdlPtrn.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/DrawingTestSupport.h"
#include "tests/studies/PriceFakes.h"
#include "tests/studies/StudyFakes.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/DrawUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

using studytest::FakePrice;
using studytest::PriceBar;
using studytest::ReadFileBytes;
using studytest::TempFolder;

namespace
{
// Takes open, high, low and close in this order. The Heikin-Ashi fields are not set, so these bars
// serve the classic patterns, not the continuations.
PriceBar Candle(double open, double high, double low, double close)
{
    PriceBar b;
    b.open = open;
    b.high = high;
    b.low = low;
    b.close = close;
    return b;
}

// Fourteen bars alternating white and black, bodies of 3 around 100: the
// averages the patterns compare against.
std::vector<PriceBar> CandleBase()
{
    // The first bar is white and the last, bar 13, is black. Each body of 3 lies within a range of
    // 4, from 98 to 102.
    std::vector<PriceBar> bars;
    for (int i = 0; i < 14; ++i)
        bars.push_back(i % 2 == 0 ? Candle(98.5, 102, 98, 101.5) : Candle(101.5, 102, 98, 98.5));
    return bars;
}

// The tail starts at bar 14, so a two-bar pattern ends at bar 15 and a three-bar one at bar 16.
std::vector<PriceBar> WithBase(std::initializer_list<PriceBar> tail)
{
    std::vector<PriceBar> bars = CandleBase();
    bars.insert(bars.end(), tail);
    return bars;
}

// Heikin-Ashi candles only: 'u' up, 'd' down, with the given lows and highs.
std::vector<PriceBar> HeikinAshi(const std::string& directions, const std::vector<double>& lows = {},
                                 const std::vector<double>& highs = {})
{
    // Each body lies between 10 and 11. A bar without an entry in lows or highs gets 9.5 or 11.5,
    // so these lists may be shorter than the directions. The plain prices are left unset.
    std::vector<PriceBar> bars;
    for (size_t i = 0; i < directions.size(); ++i)
    {
        PriceBar b;
        const bool up = directions[i] == 'u';
        b.haOpen = up ? 10 : 11;
        b.haClose = up ? 11 : 10;
        b.haLow = i < lows.size() ? lows[i] : 9.5;
        b.haHigh = i < highs.size() ? highs[i] : 11.5;
        bars.push_back(b);
    }
    return bars;
}

// Just one flag is on, so a hit can only belong to the pattern asked for, which must be a valid
// index into enabled. The map is copied out because the study ends with this function, and the
// study is taken off the price while both still exist.
CCdlPtrn::HitMap FindOnly(int pattern, const std::vector<PriceBar>& bars)
{
    FakePrice price(bars);
    CCdlPtrn study(&price, nullptr, 2);
    study.enabled.fill(0);
    study.enabled[static_cast<size_t>(pattern)] = 1;
    price.Calculate();
    CCdlPtrn::HitMap hits = study.GetHits();
    price.RemoveDependent(&study);
    return hits;
}
} // namespace

TEST(CandlePatterns, EachPatternIsFoundOnItsBarsAndNotOnANearMiss)
{
    struct Case
    {
        int pattern;
        std::vector<PriceBar> bars;
        std::vector<PriceBar> nearMiss;
        int first;
        int last;
        double high;
        double low;
    };
    // The near misses stop close to a limit. In pattern 0 a second low of 96 above the first low
    // of 95 is found, an equal low of 95 is not. In pattern 7 the found close of 102.5 is below
    // the first open of 103, the missed 103.5 above it. In pattern 8 the first body runs from 100
    // to 106 with its middle at 103: a close of 102 is found, one of 103 is not. Pattern 3
    // compares bodies of 3.25 and 2.5, then 3.225 and 2.5.
    const Case cases[] = {
        {0, WithBase({Candle(97.1, 99, 95, 97), Candle(97, 100, 96, 99)}),
         WithBase({Candle(97.1, 99, 95, 97), Candle(97, 100, 95, 99)}), 14, 15, 100, 95},
        {1, WithBase({Candle(97, 97.5, 95.5, 96), Candle(95.5, 99.5, 95, 99)}),
         WithBase({Candle(97, 97.5, 95.5, 96), Candle(95.5, 99.9, 95, 99.8)}), 14, 15, 99.5, 95},
        {2, WithBase({Candle(99, 99.5, 96.5, 97), Candle(96, 97.5, 92, 97), Candle(97, 99.5, 96, 99)}),
         WithBase({Candle(99, 99.5, 96.5, 97), Candle(96, 97.5, 92, 97), Candle(97, 99.5, 92, 99)}), 14, 16,
         99.5, 92},
        // A prior body 1.3 times the current one qualifies, 1.29 times does not.
        {3, WithBase({Candle(99.25, 99.5, 95.5, 96), Candle(96.5, 99.5, 96, 99)}),
         WithBase({Candle(99.225, 99.5, 95.5, 96), Candle(96.5, 99.5, 96, 99)}), 14, 15, 99.5, 95.5},
        {4, WithBase({Candle(100, 100.5, 94.5, 95), Candle(93.5, 94.5, 93, 94), Candle(94.5, 97.5, 94, 97)}),
         WithBase({Candle(100, 100.5, 94.5, 95), Candle(93.5, 95.5, 93, 95), Candle(94.5, 97.5, 94, 97)}), 14,
         16, 100.5, 93},
        {6, WithBase({Candle(103, 105, 101, 103.1), Candle(102, 104, 99, 100)}),
         WithBase({Candle(103, 105, 101, 103.1), Candle(102, 105, 99, 100)}), 14, 15, 105, 99},
        {7, WithBase({Candle(103, 104.5, 102.5, 104), Candle(106, 106.5, 102, 102.5)}),
         WithBase({Candle(103, 104.5, 102.5, 104), Candle(106, 106.5, 102, 103.5)}), 14, 15, 106.5, 102},
        {8, WithBase({Candle(100, 106.5, 99.5, 106), Candle(107, 107.5, 101.5, 102)}),
         WithBase({Candle(100, 106.5, 99.5, 106), Candle(107, 107.5, 101.5, 103)}), 14, 15, 107.5, 99.5},
        {9,
         WithBase({Candle(101, 103.5, 100.5, 103), Candle(103, 104.5, 99, 104), Candle(103, 104, 98.5, 101)}),
         WithBase(
             {Candle(101, 103.5, 100.5, 103), Candle(103, 104.5, 99, 104), Candle(103, 104.5, 98.5, 101)}),
         14, 16, 104.5, 98.5},
        {10, WithBase({Candle(100, 106.5, 99.5, 106), Candle(104.5, 105, 102, 102.5)}),
         WithBase({Candle(100, 106.5, 99.5, 106), Candle(106.5, 107, 102, 102.5)}), 14, 15, 106.5, 99.5},
        {11,
         WithBase(
             {Candle(100, 105.5, 99.5, 105), Candle(105.5, 106.5, 105, 106), Candle(105, 105.5, 101.5, 102)}),
         WithBase(
             {Candle(100, 105.5, 99.5, 105), Candle(105.5, 106.5, 105, 106), Candle(106, 106.5, 105, 105.5)}),
         14, 16, 106.5, 99.5},
        // The Heikin-Ashi continuations: three trend bars, the bar that ends
        // the pullback, the pullback and the signal bar.
        {5, HeikinAshi("uuuudu"), HeikinAshi("uuudu"), 4, 5, 11.5, 9.5},
        {5, HeikinAshi("uuuuddu", {9.5, 9.5, 9.5, 9.5, 9, 9.2, 9.5}),
         HeikinAshi("uuuudddu", {9.5, 9.5, 9.5, 9.5, 9, 8.5, 8, 9.5}), 5, 6, 11.5, 9.2},
        {12, HeikinAshi("dddddud"), HeikinAshi("ddduuuuud"), 5, 6, 11.5, 9.5},
    };
    // In the Heikin-Ashi cases the hit covers just the last pullback bar and the signal bar. For
    // uuuuddu these are bars 5 and 6, so the low is 9.2 and not the 9 of bar 4. Neither uuudu,
    // with three up bars in front, nor uuuudddu, with a pullback of three bars, is found.
    for (const Case& c : cases)
    {
        const CCdlPtrn::HitMap hits = FindOnly(c.pattern, c.bars);
        ASSERT_EQ(hits.size(), 1u) << GetCandlePatterns()[static_cast<size_t>(c.pattern)].name;
        ASSERT_EQ(hits.begin()->first, c.last);
        ASSERT_EQ(hits.begin()->second.size(), 1u);
        const PatternHit& hit = hits.begin()->second.front();
        EXPECT_EQ(hit.pattern, c.pattern);
        EXPECT_EQ(hit.firstBar, c.first) << c.pattern;
        EXPECT_EQ(hit.lastBar, c.last);
        EXPECT_DOUBLE_EQ(hit.high, c.high) << c.pattern;
        EXPECT_DOUBLE_EQ(hit.low, c.low) << c.pattern;
        EXPECT_DOUBLE_EQ(hit.labelPrice, c.high);
        EXPECT_TRUE(FindOnly(c.pattern, c.nearMiss).empty())
            << "near miss of " << GetCandlePatterns()[static_cast<size_t>(c.pattern)].name;
    }
}

TEST(CandlePatterns, ClassicPatternsNeedFifteenBars)
{
    // The hammer of the table, with the base cut short by one bar.
    std::vector<PriceBar> bars =
        WithBase({Candle(99, 99.5, 96.5, 97), Candle(96, 97.5, 92, 97), Candle(97, 99.5, 96, 99)});
    EXPECT_EQ(FindOnly(2, bars).size(), 1u);
    // Seventeen bars minus three leave 14, numbered 0 to 13. The hammer's own three candles are
    // unchanged; only what comes before them is shorter.
    bars.erase(bars.begin(), bars.begin() + 3);
    EXPECT_TRUE(FindOnly(2, bars).empty()) << "the hammer's last bar is 13, before the first bar tested";
}

TEST(CandlePatterns, TitleNamesTheFirstEnabledPatternAndTheScaleStaysUntouched)
{
    CCdlPtrn study(nullptr, nullptr, 1);
    const auto title = [&]
    {
        std::string text;
        study.GetTitle(text);
        return text;
    };
    // By default pattern 0 is on and others follow it, which the three dots stand for. The dots go
    // when a single pattern is left, and with none the brackets stay empty.
    EXPECT_EQ(title(), "Candle Patterns(Bullish Doji ...)");
    study.enabled.fill(0);
    EXPECT_EQ(title(), "Candle Patterns()");
    study.enabled[2] = 1;
    EXPECT_EQ(title(), "Candle Patterns(Hammer)");
    EXPECT_EQ(study.GetDefaultFileName(), "CandlePatterns");
    EXPECT_EQ(study.GetColor(), 0u);
    // The limits stay at their inverted start, high at the lowest and low at the highest double,
    // so merging them with another study's range changes nothing.
    study.GetValueRange(0, 100);
    EXPECT_EQ(study.rangeHigh, -DBL_MAX);
    EXPECT_EQ(study.rangeLow, DBL_MAX);

    FakePrice price;
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kCandlePatterns, &price, nullptr, 3);
    ASSERT_NE(dynamic_cast<CCdlPtrn*>(made.get()), nullptr);
    EXPECT_TRUE(made->overlay);
    EXPECT_TRUE(made->outputs.empty());
}

TEST(CandlePatterns, TheLastBarIsJudgedAgainOnEveryPass)
{
    FakePrice price(
        WithBase({Candle(99, 99.5, 96.5, 97), Candle(96, 97.5, 92, 97), Candle(97, 99.5, 96, 99)}));
    CCdlPtrn study(&price, nullptr, 2);
    study.enabled.fill(0);
    study.enabled[2] = 1;
    price.Calculate();
    ASSERT_EQ(study.GetHits().count(16), 1u);

    // A tick takes the confirmation away, the next one gives it back.
    price.bars[16].low = 91;
    // A low of 91 is beneath the hammer's low of 92, so bar 16 no longer confirms it. The hit from
    // the pass before has to be removed; finding no new one is not enough.
    price.Calculate();
    EXPECT_EQ(study.GetHits().count(16), 0u);
    price.bars[16].low = 96;
    price.Calculate();
    ASSERT_EQ(study.GetHits().count(16), 1u);
    EXPECT_EQ(study.GetHits().at(16).size(), 1u) << "found once, not once per pass";

    // New bars: the hit stays, once.
    for (int added = 0; added < 2; ++added)
    {
        // With bars 17 and 18 added, bar 16 is no longer the last one. Its hit must survive that,
        // and must not be entered a second time if the bar is judged once more.
        price.bars.push_back(Candle(99, 100, 98, 99.5));
        price.Calculate();
        ASSERT_EQ(study.GetHits().size(), 1u);
        EXPECT_EQ(study.GetHits().at(16).size(), 1u);
    }

    study.Reset();
    EXPECT_TRUE(study.GetHits().empty());
    price.RemoveDependent(&study);
}

TEST(CandlePatterns, MarkingGeometryWidensByTheBarWidth)
{
    CChartInfo chart(kLinkChannelAll, 0, {}, 1);
    chart.barWidth = 3;
    CCdlPtrn study(nullptr, &chart, 1);
    // Forty units on 40 pixels make about one pixel per unit, and the price range from 20 to 30
    // lies well inside the axis.
    study.valueScale.SetRange(40, 0);
    CVerticalPriceScale valueAxis;
    valueAxis.AddScale(&study.valueScale);
    valueAxis.top = 0;
    valueAxis.height = 40;
    studytest::FakeTimeAxis timeAxis(0, 10, 6, 100);
    PatternHit hit;
    hit.firstBar = 8;
    hit.lastBar = 10;
    hit.high = 30;
    hit.low = 20;
    // Half width max(3, 2) + 1 + 3 / 2 = 5.
    const CRect rect = study.HitRect(hit, valueAxis, &timeAxis);
    // Windows rectangles leave out their right and bottom edges. Five pixels on each side
    // therefore read as -5 and +6, and one pixel above and below as -1 and +2. The 3 / 2 of the
    // half width is an integer division and adds 1.
    EXPECT_EQ(rect.left, timeAxis.IndexToX(8) - 5);
    EXPECT_EQ(rect.right, timeAxis.IndexToX(10) + 6);
    EXPECT_EQ(rect.top, valueAxis.ValueToY(study.valueScale, 30) - 1);
    EXPECT_EQ(rect.bottom, valueAxis.ValueToY(study.valueScale, 20) + 2);
}

TEST(CandlePatterns, LabelsStackUpwardsAsIfMovedPixelByPixel)
{
    // The plain walk: up one pixel while any placed label is met.
    const auto pixelByPixel = [](const std::vector<CRect>& placed, CRect label)
    {
        // IntersectRect returns zero for an empty intersection, so labels that merely touch do not
        // meet and may sit edge to edge.
        const auto meets = [&]
        {
            return std::any_of(placed.begin(), placed.end(),
                               [&](const CRect& other) { return CRect().IntersectRect(label, other); });
        };
        while (meets())
            label.OffsetRect(0, -1);
        return label;
    };
    std::vector<CRect> placed;
    // Labels 20 wide and 10 high, three per bar on neighbouring bars.
    for (int i = 0; i < 30; ++i)
    {
        // The left edge moves 4 pixels per bar and the top varies by up to 4: i = 7 gives left 108
        // and top 198. At a width of 20 a label overlaps sideways with labels up to four bars
        // away, so stacks of several bars interlock.
        CRect label(100 + (i / 3) * 4, 200 - (i % 5), 0, 0);
        label.right = label.left + 20;
        label.bottom = label.top + 10;
        const CRect expected = pixelByPixel(placed, label);
        PlaceLabelAbove(placed, label);
        EXPECT_EQ(label, expected) << i;
        placed.push_back(label);
    }
    // Two labels at one spot: the second sits right above the first.
    std::vector<CRect> one = {CRect(0, 50, 20, 60)};
    CRect second(0, 50, 20, 60);
    PlaceLabelAbove(one, second);
    // The label moves up by its height of 10: its bottom edge of 50 then touches the other's top
    // edge of 50 without overlapping.
    EXPECT_EQ(second, CRect(0, 40, 20, 50));
}

TEST(CandlePatterns, RecordRoundTripsAndAShortBlobKeepsTheDefaults)
{
    TempFolder folder;
    CCdlPtrn saved(nullptr, nullptr, 12);
    saved.enabled[4] = 0;
    saved.colors[12] = RGB(1, 2, 3);
    saved.labels = 1;
    saved.shade = 0;
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("first.kvs"), CFlexiStore::modeWrite));
        saved.Save(store);
        store.Close();
    }
    CCdlPtrn loaded(nullptr, nullptr, -1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("first.kvs"), CFlexiStore::modeRead));
        EXPECT_TRUE(loaded.Load(store));
    }
    EXPECT_EQ(loaded.enabled, saved.enabled);
    EXPECT_EQ(loaded.colors, saved.colors);
    EXPECT_EQ(loaded.labels, 1);
    EXPECT_EQ(loaded.shade, 0);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("second.kvs"), CFlexiStore::modeWrite));
        loaded.Save(store);
        store.Close();
    }
    const std::string bytes = ReadFileBytes(folder.File("first.kvs"));
    EXPECT_EQ(bytes, ReadFileBytes(folder.File("second.kvs")));
    // The enabled flags as 13 little-endian words: pattern 4's word is 0.
    const std::vector<char> flags = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    // The 24 bytes are six words, 1 1 1 1 0 1 for patterns 0 to 5. The whole file is searched for
    // them, so the check does not depend on where the blob lies.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), flags.begin(), flags.end()), bytes.end());

    // A block whose enabled flags are cut short.
    class ShortFlags : public CCdlPtrnProperties
    {
    public:
        // Writes 40 bytes, ten words, where 13 flags need 52. The bytes are zeros while the first
        // defaults are ones, so even a partly copied blob would be noticed. The labels record
        // follows to show that reading goes on behind the blob.
        void SaveFields(CFlexiStore& store) const override
        {
            const std::uint8_t zeros[40] = {};
            store.WriteBlob(kTagEnabled, zeros, sizeof zeros);
            store.WriteInt(kTagLabels, 1);
        }
    } shortFlags;
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("short.kvs"), CFlexiStore::modeWrite));
        saved.SaveStudyRecord(store, &shortFlags, true);
        store.Close();
    }
    CCdlPtrn fromShort(nullptr, nullptr, -1);
    CFlexiStore store;
    ASSERT_TRUE(store.Open(folder.File("short.kvs"), CFlexiStore::modeRead));
    EXPECT_TRUE(fromShort.Load(store));
    EXPECT_EQ(fromShort.enabled, CCdlPtrnProperties().enabled) << "the short blob is ignored";
    EXPECT_EQ(fromShort.labels, 1) << "the records after it are still read";
}

class DlgPropCdlPtrnTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropCdlPtrnTest, ShowsTheContinuationRowsAndTakesTheChecks)
{
    CDlgPropCdlPtrn dialog(&parent);
    bool continuationShown = false;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    // Visibility has to be asked for while the dialog is up. Index
                                    // 12 is the second continuation, the last of the 13 patterns.
                                    continuationShown =
                                        dialog.GetDlgItem(CDlgPropCdlPtrn::kCheckIds[12])->IsWindowVisible();
                                    dialog.CheckDlgButton(CDlgPropCdlPtrn::kCheckIds[0], BST_UNCHECKED);
                                    dialog.CheckDlgButton(CDlgPropCdlPtrn::kLabelsId, BST_CHECKED);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_TRUE(continuationShown);
    EXPECT_EQ(dialog.enabled[0], 0);
    EXPECT_EQ(dialog.enabled[1], 1);
    EXPECT_EQ(dialog.labels, 1);
    EXPECT_EQ(dialog.colors[2], RGB(255, 153, 102));
}

TEST_F(DlgPropCdlPtrnTest, AddedFromTheMenuItShadesTheHammerBehindTheBars)
{
    TempFolder folder;
    const std::string previousFolder = GetUserFolder();
    SetUserFolder(folder.path.string());
    chart_test::InstalledFeed feed;
    class Chart : public CStudyChartPane
    {
    public:
        Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
    } chart;
    ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    chart.LayoutPanes();
    // 17 is the 14 base bars and three for the hammer. History and candles are read with the same
    // index, so the two counts must match. The loop replaces just the four prices and leaves the
    // rest of each daily bar.
    std::vector<CFakeFeed::Bar> history = chart_test::DailyBars(17);
    const std::vector<PriceBar> candles =
        WithBase({Candle(99, 99.5, 96.5, 97), Candle(96, 97.5, 92, 97), Candle(97, 99.5, 96, 99)});
    for (size_t i = 0; i < history.size(); ++i)
    {
        history[i].open = candles[i].open;
        history[i].high = candles[i].high;
        history[i].low = candles[i].low;
        history[i].close = candles[i].close;
    }
    feed.SetHistory("IBM", history);
    ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));

    // This must be set up before the command is sent: SendMessage does not return until the modal
    // dialog is closed, and this lambda is what clicks OK meanwhile.
    WhileShown(
        [&]
        {
            CDlgPropCdlPtrn* dialog = nullptr;
            uitest::PumpUntil(
                [&]
                {
                    // The chart creates the dialog itself, so the test has no pointer to it. The
                    // search goes from the focused window up through its parents until one is the
                    // dialog; if none is, PumpUntil tries again.
                    for (CWnd* wnd = CWnd::GetFocus(); wnd != nullptr && dialog == nullptr;
                         wnd = wnd->GetParent())
                        dialog = dynamic_cast<CDlgPropCdlPtrn*>(wnd);
                    return dialog != nullptr;
                },
                5000);
            if (dialog != nullptr)
                Click(*dialog, IDOK);
        });
    chart.SendMessage(WM_COMMAND, study_ids::kCandlePatterns, 0);
    SetUserFolder(previousFolder);
    CBarPane* bars = chart.GetBarPane();
    ASSERT_EQ(bars->GetStudyCount(), 2);
    auto* patterns = dynamic_cast<CCdlPtrn*>(bars->GetStudy(1));
    ASSERT_NE(patterns, nullptr);
    ASSERT_EQ(patterns->GetHits().count(16), 1u);

    // The expected fill is the hammer's colour blended with the chart background. The outline uses
    // the colour unblended, so the two can be counted apart.
    const COLORREF shade =
        BlendColor(chart.GetChartInfo().GetColors().chartBackground, patterns->colors[2], 127);
    const auto count = [&](COLORREF colour)
    {
        const uitest::WindowImage image = uitest::PrintWindowToImage(bars);
        return std::count(image.pixels.begin(), image.pixels.end(), colour);
    };
    EXPECT_GT(count(shade), 50);
    EXPECT_GT(count(patterns->colors[2]), 20) << "the outline";
    patterns->shade = 0;
    bars->Invalidate();
    EXPECT_EQ(count(shade), 0);
}
