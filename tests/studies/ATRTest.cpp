// The average-true-range study: its values against a plain calculation (at
// once, bar by bar and shifted), where the range and band lines begin, the
// title, the badges and Data Window rows, the export column, its record,
// its dialog and the line painted on a chart fed by the fake feed.
#include "studies/classic/ATR.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropATR.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyDefaults.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/PriceFieldsRoot.h"
#include "tests/studies/StudyFakes.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using studytest::PriceBar;
using studytest::PriceFieldsRoot;
using studytest::ReadFileBytes;
using studytest::TempFolder;

namespace
{
// Repeatable prices: a sine wave on a slow rise, with a bar width that cycles every seven bars.
// The cosine factor keeps the close between low and high. Bar 0 has mid 50 and half 1, so its high
// is 51, its low 49 and its close 51. The first value of a bar just repeats the close.
std::vector<PriceBar> Fixture(int count)
{
    std::vector<PriceBar> bars;
    for (int i = 0; i < count; ++i)
    {
        const double mid = 50 + 10 * std::sin(i * 0.3) + 0.1 * i;
        const double half = 1 + (i % 7) * 0.4;
        const double close = mid + half * std::cos(i * 1.7);
        bars.push_back({close, mid + half, mid - half, close});
    }
    return bars;
}

// Plain true range and its simple average of n, shifted right by `offset`.
std::vector<double> PlainATR(const std::vector<PriceBar>& bars, int n, int offset)
{
    std::vector<double> range;
    for (size_t i = 0; i < bars.size(); ++i)
    {
        double high = bars[i].high;
        double low = bars[i].low;
        if (i > 0)
        {
            // The previous close widens the range when prices jump between bars: a high of 10 and
            // a low of 9 after a close of 12 give 3, not 1. Bar 0 has no predecessor and uses high
            // minus low.
            high = std::max(high, bars[i - 1].close);
            low = std::min(low, bars[i - 1].close);
        }
        range.push_back(high - low);
    }
    // The result is longer than the input by the shift, and slots without an average keep
    // NO_VALUE. With n = 6 and offset = 5 the first average, that of bar 5, lands in slot 10.
    std::vector<double> out(bars.size() + static_cast<size_t>(offset), NO_VALUE);
    for (size_t i = static_cast<size_t>(n - 1); i < range.size(); ++i)
    {
        double sum = 0;
        for (int k = 0; k < n; ++k)
            sum += range[i - static_cast<size_t>(k)];
        out[i + static_cast<size_t>(offset)] = sum / n;
    }
    return out;
}

// Missing values must match exactly, while present ones may differ by 1e-9 for rounding. The count
// is asserted first, so the loop does not run over fields of the wrong length.
void ExpectSeries(const CField& field, const std::vector<double>& expected)
{
    ASSERT_EQ(field.count(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (expected[i] == NO_VALUE)
            EXPECT_EQ(field.value(static_cast<int>(i)), NO_VALUE) << "bar " << i;
        else
            EXPECT_NEAR(field.value(static_cast<int>(i)), expected[i], 1e-9) << "bar " << i;
    }
}
} // namespace

TEST(ATR, MatchesThePlainCalculationAtOnceBarByBarAndShifted)
{
    const std::vector<PriceBar> bars = Fixture(40);
    for (int offset : {0, 5})
    {
        PriceFieldsRoot root(bars);
        CATR atr(&root, nullptr, 2);
        atr.length = 6;
        atr.offset = offset;
        atr.lookBack = 10;
        // The study is computed through its root, so its settings have to be in place before this
        // call.
        root.Calculate();
        const std::vector<double> expected = PlainATR(bars, 6, offset);
        ExpectSeries(*atr.outputs[CATR::kATR], expected);
        // A shift lengthens the range lines as well, even though their look-back differs from the
        // average's length.
        EXPECT_EQ(atr.outputs[CATR::kRangeHigh]->count(), 40 + offset);

        // The second study gets the same bars one at a time, as a live chart would, and has to end
        // up with the same values as the one computed at once.
        PriceFieldsRoot growing({});
        CATR resumed(&growing, nullptr, 3);
        resumed.length = 6;
        resumed.offset = offset;
        resumed.lookBack = 10;
        for (size_t n = 1; n <= bars.size(); ++n)
        {
            growing.bars.assign(bars.begin(), bars.begin() + static_cast<long>(n));
            // The bar is calculated twice, first with a high that is 40 too large. If anything
            // from that pass survived the second one, the six-bar average would be off by up to 40
            // / 6, about 6.67, and the range high could stay too large.
            growing.bars.back().high += 40; // a wild tick, then the bar's final prices
            growing.Calculate();
            growing.bars.back() = bars[n - 1];
            growing.Calculate();
        }
        ExpectSeries(*resumed.outputs[CATR::kATR], expected);
        // The loop walks the output numbers from kPctUpper to kRangeLow, so the outputs compared
        // are those numbered between the two. The comparison is exact, without a tolerance, and it
        // covers the leading NO_VALUE slots too.
        for (int k = CATR::kPctUpper; k <= CATR::kRangeLow; ++k)
            for (int i = 0; i < 40 + offset; ++i)
                EXPECT_EQ(resumed.outputs[static_cast<size_t>(k)]->value(i),
                          atr.outputs[static_cast<size_t>(k)]->value(i))
                    << "output " << k << " bar " << i << " offset " << offset;
    }
}

TEST(ATR, RangeAndBandsBeginWhereTheLookBackIsFullAndSplitTheRange)
{
    const std::vector<PriceBar> bars = Fixture(300);
    PriceFieldsRoot root(bars);
    CATR atr(&root, nullptr, 2);
    atr.upperPercent = 80;
    atr.lowerPercent = 30;
    root.Calculate();
    const CField& high = *atr.outputs[CATR::kRangeHigh];
    const CField& low = *atr.outputs[CATR::kRangeLow];
    // Length and look-back keep their defaults here. The look-back spans 250 bars, so bar 249 is
    // the first with a full window and bar 248 must still be empty.
    EXPECT_EQ(high.value(248), NO_VALUE);
    EXPECT_EQ(atr.outputs[CATR::kPctUpper]->value(248), NO_VALUE);
    const std::vector<double> plain = PlainATR(bars, 14, 0);
    // The first full window and the last one: bars 0 to 249 and bars 50 to 299.
    for (int i : {249, 299})
    {
        const auto first = plain.begin() + i - 249;
        const auto last = plain.begin() + i + 1;
        double top = -DBL_MAX;
        double bottom = DBL_MAX;
        // The first window includes the 13 slots before the 14-bar average begins; these must be
        // skipped, or NO_VALUE would be taken for a price.
        for (auto it = first; it != last; ++it)
            if (*it != NO_VALUE)
            {
                top = std::max(top, *it);
                bottom = std::min(bottom, *it);
            }
        EXPECT_NEAR(high.value(i), top, 1e-9) << i;
        EXPECT_NEAR(low.value(i), bottom, 1e-9) << i;
        // The bands are percentages of the distance between the range lines, not of the value
        // itself. With a bottom of 2 and a top of 4, 80 percent gives 3.6 and 30 percent gives
        // 2.6.
        EXPECT_NEAR(atr.outputs[CATR::kPctUpper]->value(i), bottom + 0.8 * (top - bottom), 1e-9);
        EXPECT_NEAR(atr.outputs[CATR::kPctLower]->value(i), bottom + 0.3 * (top - bottom), 1e-9);
    }

    // Fewer bars than length + offset: nothing.
    PriceFieldsRoot shortRoot(Fixture(16));
    // The default length of 14 and the shift of 3 need 17 bars, one more than the 16 given.
    CATR shifted(&shortRoot, nullptr, 3);
    shifted.offset = 3;
    shortRoot.Calculate();
    EXPECT_FALSE(shifted.IsComputed());
}

TEST(ATR, TitleNamesLengthOffsetAndTypeAndTheFilesStayATR)
{
    // The simple average adds no suffix to the title; the other two types append a short name.
    const struct
    {
        int type;
        int offset;
        const char* title;
    } cases[] = {{MA_SIMPLE, 0, "ATR(14,0)"},
                 {MA_EXPONENTIAL, 2, "ATR(14,2,Exp)"},
                 {MA_WEIGHTED, 0, "ATR(14,0,Wted)"}};
    for (const auto& c : cases)
    {
        // No root is attached, as the title and the file name come from the settings alone.
        CATR atr(nullptr, nullptr, 1);
        atr.type = c.type;
        atr.offset = c.offset;
        std::string title;
        atr.GetTitle(title);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(atr.GetDefaultFileName(), "ATR");
    }
    PriceFieldsRoot root(Fixture(3));
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kATR, &root, nullptr, 4);
    // Checks that the factory built this very class. The cast gives null for another type and also
    // for an empty result.
    ASSERT_NE(dynamic_cast<CATR*>(made.get()), nullptr);
    EXPECT_EQ(made->input.outputIndex, 3);
    EXPECT_FALSE(made->overlay);
    const std::vector<StudyDefaultsEntry>& shipped = GetShippedStudyDefaults();
    EXPECT_TRUE(std::any_of(shipped.begin(), shipped.end(), [](const auto& e) { return e.name == "ATR"; }));
}

TEST(ATR, BadgesDataWindowAndExportFollowTheBandsSwitch)
{
    PriceFieldsRoot root(Fixture(40));
    CATR atr(&root, nullptr, 2);
    atr.lookBack = 20;
    root.Calculate();
    // A missing value at the last visible bar: the badge shows the last present one.
    const double before = atr.outputs[CATR::kATR]->value(29);
    (*atr.outputs[CATR::kATR])[30] = NO_VALUE;
    atr.GetValueRange(10, 30);
    // With the bands off there are two badges, and the average is in the one at index 1. Switching
    // the bands on adds four: the two range lines and the two percentage lines.
    ASSERT_EQ(atr.valueScale.usedBadges, 2);
    EXPECT_DOUBLE_EQ(atr.valueScale.GetBadge(1)->value, before);
    atr.showBands = 1;
    atr.GetValueRange(10, 30);
    EXPECT_EQ(atr.valueScale.usedBadges, 6);
    EXPECT_EQ(atr.valueScale.GetBadge(2)->fillColor, atr.rangeColor);

    DataWindowRows rows;
    // Bar 35 is used because the average at bar 30 was blanked above.
    atr.FillDataWindow(35, rows);
    ASSERT_EQ(rows.GetCount(), 5);
    EXPECT_STREQ(rows.GetRow(0).name, "ATR");
    EXPECT_STREQ(rows.GetRow(1).name, "ATRRngHigh");
    EXPECT_STREQ(rows.GetRow(4).name, "ATRRngLow");

    std::vector<std::string> headers;
    std::vector<double> values;
    // The export stays at one column even though the bands are switched on at this point.
    EXPECT_EQ(atr.GetExportHeaders(headers), 1);
    EXPECT_EQ(headers, std::vector<std::string>{"ATR"});
    EXPECT_EQ(atr.GetExportValues(35, values), 1);
    EXPECT_DOUBLE_EQ(values[0], atr.outputs[CATR::kATR]->value(35));
}

TEST(ATR, RecordRoundTripsByteForByteAndLinksToTheClose)
{
    TempFolder folder;
    PriceFieldsRoot root(Fixture(3));
    // The settings differ from one another where they can, and the length differs from the default
    // of 14, so a value that is swapped or left unread shows up after loading.
    CATR saved(&root, nullptr, 12);
    saved.type = MA_WEIGHTED;
    saved.length = 20;
    saved.offset = 4;
    saved.lookBack = 100;
    saved.upperPercent = 70;
    saved.lowerPercent = 20;
    saved.showBands = 1;
    saved.solidLines = 1;
    saved.upperColor = RGB(1, 2, 3);
    saved.lowerColor = RGB(4, 5, 6);
    saved.rangeColor = RGB(7, 8, 9);
    saved.pen.width = 4;
    {
        // Each store lives in its own block and is closed before the file is opened again.
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("first.kvs"), CFlexiStore::modeWrite));
        saved.Save(store);
        store.Close();
    }
    // Starts with no root and an id of -1, so the id, the settings and the input link checked
    // below can only have come from the record.
    CATR loaded(nullptr, nullptr, -1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("first.kvs"), CFlexiStore::modeRead));
        EXPECT_TRUE(loaded.Load(store));
        store.Close();
    }
    EXPECT_EQ(loaded.instanceId, 12);
    EXPECT_EQ(loaded.type, MA_WEIGHTED);
    EXPECT_EQ(loaded.length, 20);
    EXPECT_EQ(loaded.offset, 4);
    EXPECT_EQ(loaded.lookBack, 100);
    EXPECT_EQ(loaded.upperPercent, 70);
    EXPECT_EQ(loaded.lowerPercent, 20);
    EXPECT_EQ(loaded.showBands, 1);
    EXPECT_EQ(loaded.solidLines, 1);
    EXPECT_EQ(loaded.rangeColor, RGB(7, 8, 9));
    EXPECT_EQ(loaded.pen.width, 4);
    EXPECT_EQ(loaded.input.outputIndex, 3);
    // Loading also renames the output after the restored settings; no calculation has run on this
    // object.
    EXPECT_EQ(loaded.outputs[CATR::kATR]->Name(), "ATR(20,4,Wted)");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("second.kvs"), CFlexiStore::modeWrite));
        loaded.Save(store);
        store.Close();
    }
    // Comparing the two files also covers saved settings that are not checked one by one above,
    // such as the upper and lower colours: a value that was written but not read back would be
    // saved differently the second time.
    EXPECT_EQ(ReadFileBytes(folder.File("first.kvs")), ReadFileBytes(folder.File("second.kvs")));
}

// Adds a reader for control texts to the fixture that runs modal dialogs.
class DlgPropATRTest : public chart_test::ModalDialogTest
{
protected:
    static std::string Text(CWnd& dialog, int id)
    {
        std::string text;
        dialog.GetDlgItemText(id, text);
        return text;
    }
};

TEST_F(DlgPropATRTest, ShowsTheSettingsAndTakesBackWhatWasEntered)
{
    CDlgPropATR dialog(&parent);
    dialog.length = 21;
    dialog.lookBack = 120;
    std::string shownLength;
    std::string shownLookBack;
    // The callback works on the dialog while it is open. The shown texts are copied into outer
    // variables there, because the controls cannot be read after the dialog has closed.
    const int result = RunShown(dialog,
                                [&]
                                {
                                    shownLength = Text(dialog, CDlgPropATR::kLengthId);
                                    shownLookBack = Text(dialog, CDlgPropATR::kLookBackId);
                                    dialog.SetDlgItemText(CDlgPropATR::kOffsetId, "3");
                                    dialog.SetDlgItemText(CDlgPropATR::kUpperId, "90");
                                    // CB_SETCURSEL does not notify the parent of a change, so the
                                    // dialog has to read the selection itself when OK is pressed.
                                    // Index 1 is expected to come back as the exponential type.
                                    dialog.GetDlgItem(CDlgPropATR::kTypeId)->SendMessage(CB_SETCURSEL, 1, 0);
                                    dialog.CheckDlgButton(CDlgPropATR::kBandsId, BST_CHECKED);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shownLength, "21");
    EXPECT_EQ(shownLookBack, "120");
    EXPECT_EQ(dialog.offset, 3);
    EXPECT_EQ(dialog.upperPercent, 90);
    EXPECT_EQ(dialog.type, MA_EXPONENTIAL);
    EXPECT_EQ(dialog.showBands, 1);

    // Values outside what the fields accept. The upper percentage may not be 100 and the lower may
    // not be 0.
    const std::pair<int, const char*> refused[] = {
        {CDlgPropATR::kLengthId, "0"},   {CDlgPropATR::kLengthId, "1001"}, {CDlgPropATR::kOffsetId, "501"},
        {CDlgPropATR::kLookBackId, "0"}, {CDlgPropATR::kUpperId, "100"},   {CDlgPropATR::kLowerId, "0"}};
    for (const auto& [id, text] : refused)
    {
        // A fresh dialog for each case, so that one refused entry cannot cause the next refusal.
        CDlgPropATR again(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(again, {{id, text}}, ignored)) << id << " " << text;
    }
}

TEST_F(DlgPropATRTest, DrawsItsLineInItsOwnPaneOfAChart)
{
    // Declared before the chart and therefore destroyed after it, so the feed is there for the
    // chart's whole life.
    chart_test::InstalledFeed feed;
    class Chart : public CStudyChartPane
    {
    public:
        Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
    } chart;
    ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    chart.LayoutPanes();
    feed.SetHistory("IBM", chart_test::DailyBars(60));
    ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    // An idle feed is not enough: messages are pumped until the chart itself has counted a load,
    // so the study is created on a chart that has its bars.
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));

    std::unique_ptr<CStudy> made =
        CreateStudy(study_ids::kATR, chart.GetDefaultSource(), &chart.GetChartInfo(), 9);
    // A plain pointer for the checks below, taken before release() hands the study over to the
    // chart.
    auto* atr = dynamic_cast<CATR*>(made.get());
    ASSERT_NE(atr, nullptr);
    atr->lookBack = 20;
    atr->showBands = 1;
    chart.AddStudy(made.release());
    // The study is not an overlay, so adding it opens a second pane at index 1.
    ASSERT_EQ(chart.GetPaneCount(), 2);
    EXPECT_EQ(atr->GetLastComputed(), 59);
    // Every daily bar spans 2 and opens at the last close: a true range of 2.
    EXPECT_DOUBLE_EQ(atr->outputs[CATR::kATR]->value(59), 2.0);
    const uitest::WindowImage image = uitest::PrintWindowToImage(chart.GetPane(1));
    // Counting pixels of the pen's exact colour avoids depending on the row where the value scale
    // puts the line.
    EXPECT_GT(std::count(image.pixels.begin(), image.pixels.end(), static_cast<COLORREF>(atr->pen.color)),
              100);
}
