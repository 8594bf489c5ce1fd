// The Ichimoku cloud: the five lines against a plain calculation (spans to
// the right, the lagging line to the left), resumed bar by bar, too short a
// chart, a source without price fields, the record's tags, the dialog's
// ranges, and the cloud's two tints painted on a chart fed by the fake feed.
#include "studies/classic/Ichimoku.h"

#include "chart/ChartInfo.h"
#include "studies/classic/DlgPropIchimoku.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyFactory.h"
#include "ui/theme/DrawUtils.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/PriceFieldsRoot.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <algorithm>

using studytest::PriceFieldsRoot;

namespace
{
// Gives the middle between the highest high and the lowest low of the n bars ending at each bar.
// The first n - 1 cells stay NO_VALUE: with n = 3, cells 0 and 1.
std::vector<double> MidRange(const std::vector<studytest::PriceBar>& bars, int n)
{
    std::vector<double> out(bars.size(), NO_VALUE);
    for (size_t i = static_cast<size_t>(n - 1); i < bars.size(); ++i)
    {
        // Starting at the opposite extremes lets the first bar of the window replace both.
        double hh = -DBL_MAX;
        double ll = DBL_MAX;
        for (int j = 0; j < n; ++j)
        {
            hh = std::max(hh, bars[i - static_cast<size_t>(j)].high);
            ll = std::min(ll, bars[i - static_cast<size_t>(j)].low);
        }
        out[i] = (hh + ll) / 2;
    }
    return out;
}

// The expected value of each output at each cell up to count + offset.
std::vector<std::vector<double>> PlainIchimoku(const std::vector<studytest::PriceBar>& bars, int tenkan,
                                               int kijun, int spanB, int offset)
{
    const size_t n = bars.size();
    // The spans are drawn ahead of the last bar, so 40 bars with an offset of 4 need 44 cells.
    const size_t cells = n + static_cast<size_t>(offset);
    std::vector<std::vector<double>> out(5, std::vector<double>(cells, NO_VALUE));
    const auto t = MidRange(bars, tenkan);
    const auto k = MidRange(bars, kijun);
    const auto b = MidRange(bars, spanB);
    for (size_t i = 0; i < n; ++i)
    {
        out[0][i] = t[i];
        out[1][i] = k[i];
        // NO_VALUE is an ordinary number to the arithmetic, so averaging it would produce a false
        // span. With lengths 3 and 5 both middles first exist at bar 4, which puts the first Span
        // A value in cell 8.
        if (t[i] != NO_VALUE && k[i] != NO_VALUE)
            out[2][i + static_cast<size_t>(offset)] = (t[i] + k[i]) / 2;
        // Copied without a test, because a shifted NO_VALUE still means an empty cell. With length
        // 8 the first real value comes from bar 7 and lands in cell 11.
        out[3][i + static_cast<size_t>(offset)] = b[i];
        // The index is unsigned, so subtracting the offset from a smaller i would wrap round to a
        // huge cell. With offset 4, the close of bar 4 lands in cell 0 and that of bar 39 in cell
        // 35.
        if (i >= static_cast<size_t>(offset))
            out[4][i - static_cast<size_t>(offset)] = bars[i].close;
    }
    return out;
}

// Checks the cells past the last bar too. The unshifted lines and the lagging line are expected to
// read as NO_VALUE there, so value() must answer that for them.
void ExpectLines(const CIchimoku& study, const std::vector<std::vector<double>>& expected, const char* what)
{
    for (size_t line = 0; line < expected.size(); ++line)
        for (size_t i = 0; i < expected[line].size(); ++i)
        {
            const double value = study.outputs[line]->value(static_cast<int>(i));
            if (expected[line][i] == NO_VALUE)
                EXPECT_EQ(value, NO_VALUE) << what << " line " << line << " cell " << i;
            else
                EXPECT_NEAR(value, expected[line][i], 1e-9) << what << " line " << line << " cell " << i;
        }
}
} // namespace

TEST(Ichimoku, MatchesThePlainCalculationAtOnceAndBarByBar)
{
    const auto bars = studytest::WavyBars(40);
    const auto expected = PlainIchimoku(bars, 3, 5, 8, 4);
    PriceFieldsRoot root(bars);
    CIchimoku whole(&root, nullptr, 2);
    // Three different short lengths make each line begin at its own bar (2, 4 and 7 before
    // shifting), so a mixed-up length cannot pass.
    whole.tenkanLength = 3;
    whole.kijunLength = 5;
    whole.spanBLength = 8;
    whole.offset = 4;
    root.Calculate();
    ExpectLines(whole, expected, "whole");
    EXPECT_EQ(whole.outputs[CIchimoku::kSpanA]->count(), 44) << "the spans reach four bars past the last";
    // The last computed bar counts source bars: it stays at 39 although the spans fill cells up to
    // 43.
    EXPECT_EQ(whole.GetLastComputed(), 39);

    PriceFieldsRoot growing({});
    CIchimoku resumed(&growing, nullptr, 3);
    resumed.tenkanLength = 3;
    resumed.kijunLength = 5;
    resumed.spanBLength = 8;
    resumed.offset = 4;
    for (size_t n = 1; n <= bars.size(); ++n)
    {
        growing.bars.assign(bars.begin(), bars.begin() + static_cast<long>(n));
        // The raised high would stay in the window maximum if the study kept a running one, and
        // the raised close would stay in the lagging line. The second Calculate() has to overwrite
        // both, including the shifted cells.
        growing.bars.back().high += 30; // a tick's spike, then the bar's final values
        growing.bars.back().close += 30;
        growing.Calculate();
        growing.bars.back() = bars[n - 1];
        growing.Calculate();
    }
    ExpectLines(resumed, expected, "resumed");
}

TEST(Ichimoku, ComputesNothingOnAShortChartOrWithoutPriceFields)
{
    PriceFieldsRoot root(studytest::WavyBars(40));
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kIchimoku, &root, nullptr, 4);
    auto* cloud = dynamic_cast<CIchimoku*>(made.get());
    ASSERT_NE(cloud, nullptr);
    EXPECT_TRUE(cloud->overlay);
    EXPECT_EQ(cloud->GetDefaultFileName(), "IchimokuCloud");
    std::string title;
    cloud->GetTitle(title);
    EXPECT_EQ(title, "Ichimoku Cloud");
    root.Calculate();
    EXPECT_FALSE(cloud->IsComputed()) << "40 bars are fewer than the 52 of Span B";

    // Sixty values are enough for the 52 of Span B, so only the missing high and low fields can be
    // what stops the calculation.
    studytest::FakeRoot closesOnly(std::vector<double>(60, 5.0));
    CIchimoku withoutFields(&closesOnly, nullptr, 5);
    closesOnly.Calculate();
    EXPECT_FALSE(withoutFields.IsComputed());
}

TEST(Ichimoku, RangeBadgesAndRowsCoverTheFiveLines)
{
    const auto bars = studytest::WavyBars(30);
    PriceFieldsRoot root(bars);
    CIchimoku cloud(&root, nullptr, 2);
    cloud.tenkanLength = 3;
    cloud.kijunLength = 5;
    cloud.spanBLength = 8;
    cloud.offset = 4;
    root.Calculate();
    const auto expected = PlainIchimoku(bars, 3, 5, 8, 4);

    // The visible range ends at 40, well past the last bar at 29.
    cloud.GetValueRange(10, 40);
    double high = -DBL_MAX;
    double low = DBL_MAX;
    for (const auto& line : expected)
        for (size_t i = 10; i < 30; ++i)
            if (line[i] != NO_VALUE)
            {
                high = std::max(high, line[i]);
                low = std::min(low, line[i]);
            }
    EXPECT_DOUBLE_EQ(cloud.rangeHigh, high);
    EXPECT_DOUBLE_EQ(cloud.rangeLow, low);
    // One badge comes before those of the five lines, so line k has badge k + 1: badge 3 is Span A
    // and badge 5 the lagging line.
    ASSERT_EQ(cloud.valueScale.usedBadges, 6);
    EXPECT_NEAR(cloud.valueScale.GetBadge(3)->value, expected[2][29], 1e-9);
    // With offset 4 the close of bar 29 sits in cell 25. This badge takes the last value that
    // exists, since the line has none at bar 29 itself.
    EXPECT_NEAR(cloud.valueScale.GetBadge(5)->value, expected[4][25], 1e-9)
        << "the lagging line's last value";
    EXPECT_EQ(cloud.valueScale.GetBadge(5)->fillColor, RGB(204, 51, 204));

    DataWindowRows rows;
    cloud.FillDataWindow(29, rows);
    ASSERT_EQ(rows.GetCount(), 5);
    EXPECT_STREQ(rows.GetRow(4).name, "Chikou Span");
    // The lagging line keeps its row at the last bar even though it has no value there.
    EXPECT_EQ(rows.GetRow(4).value, NO_VALUE);
    // Bar 30 is past the data, so no rows are added, although both spans do have a value in that
    // cell.
    cloud.FillDataWindow(30, rows);
    EXPECT_EQ(rows.GetCount(), 5);
}

TEST(Ichimoku, RecordTagsSetOnlyTheirOwnFieldInAnyOrder)
{
    studytest::TempFolder folder;
    PriceFieldsRoot root(studytest::WavyBars(3), 7);
    CIchimoku saved(&root, nullptr, 12);
    saved.tenkanLength = 7;
    saved.kijunLength = 20;
    saved.spanBLength = 44;
    saved.offset = 22;
    saved.pens[CIchimoku::kChikou].width = 3;
    studytest::SaveStudyFile(saved, folder.File("first.kvs"));
    CIchimoku loaded(nullptr, nullptr, -1);
    ASSERT_TRUE(studytest::LoadStudyFile(loaded, folder.File("first.kvs")));
    EXPECT_EQ(loaded.tenkanLength, 7);
    EXPECT_EQ(loaded.kijunLength, 20);
    EXPECT_EQ(loaded.spanBLength, 44);
    EXPECT_EQ(loaded.offset, 22);
    EXPECT_EQ(loaded.pens[CIchimoku::kChikou].width, 3);
    EXPECT_EQ(loaded.input.sourceId, 7);
    studytest::SaveStudyFile(loaded, folder.File("second.kvs"));
    EXPECT_EQ(studytest::ReadFileBytes(folder.File("first.kvs")),
              studytest::ReadFileBytes(folder.File("second.kvs")));

    struct Case
    {
        // Pairs of tag and value, passed to LoadField in the order written.
        std::vector<std::pair<std::int32_t, std::int32_t>> records;
        int spanB;
        int offset;
    };
    const Case cases[] = {
        {{{426, 40}, {140, 12}}, 40, 12}, // span B before the offset
        {{{426, 40}}, 40, 30},            // no offset: the one it had stays
        {{{140, -5}}, 52, 0},             // a negative offset is held at 0
    };
    for (const Case& c : cases)
    {
        CIchimokuProperties block;
        // A starting offset of 30 makes it visible whether a record changed the field or left it
        // alone.
        block.offset = 30;
        for (const auto& [tag, value] : c.records)
        {
            // The record is filled by hand, so LoadField is tested without a store and in orders
            // that Save need not produce.
            FlexiRecord record;
            record.tag = tag;
            record.kind = CFlexiStore::kindInt;
            record.intValue = value;
            block.LoadField(record);
        }
        EXPECT_EQ(block.spanBLength, c.spanB);
        EXPECT_EQ(block.offset, c.offset);
        // No case carries a record for this length, so it has to keep its default of 9 throughout.
        EXPECT_EQ(block.tenkanLength, 9);
    }
}

class DlgPropIchimokuTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropIchimokuTest, RefusesLengthsAndOffsetsOutsideTheirRanges)
{
    struct Case
    {
        int id;
        const char* text;
    };
    // Each case spoils one field and leaves the others as they were, so a refusal can only come
    // from that field. Lengths are refused at 0, while an offset of 0 is accepted below.
    const Case cases[] = {{CDlgPropIchimoku::kTenkanLengthId, "0"},
                          {CDlgPropIchimoku::kKijunLengthId, "1001"},
                          {CDlgPropIchimoku::kSpanBLengthId, "0"},
                          {CDlgPropIchimoku::kOffsetId, "-1"},
                          {CDlgPropIchimoku::kOffsetId, "1001"}};
    for (const Case& c : cases)
    {
        // A new dialog for each case, so that the text of one cannot affect the next.
        CDlgPropIchimoku dialog(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(dialog, {{c.id, c.text}}, ignored)) << c.id << " " << c.text;
    }
    CDlgPropIchimoku accepted(&parent);
    int result = 0;
    EXPECT_FALSE(OkStaysOpen(accepted, {{CDlgPropIchimoku::kOffsetId, "0"}}, result));
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(accepted.offset, 0);
}

TEST_F(DlgPropIchimokuTest, AddedFromTheMenuItTintsTheCloudByTheUpperSpan)
{
    chart_test::InstalledFeed feed;
    class Chart : public CStudyChartPane
    {
    public:
        Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
    } chart;
    ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    chart.LayoutPanes();
    // A rise then a fall: Span A above Span B, then below it.
    std::vector<CFakeFeed::Bar> bars = chart_test::DailyBars(140);
    for (size_t i = 0; i < bars.size(); ++i)
    {
        // The close climbs from 100 to 169, then falls from 170 to 66.5. At bar 69 the middle of 9
        // bars is 165 against 143.5 for 52 bars; at bar 139 it is 72.5 against 104.75. The shorter
        // windows behind Span A follow the price sooner, which makes the spans change places.
        const double price = i < 70 ? 100.0 + i : 170.0 - 1.5 * static_cast<double>(i - 70);
        bars[i].open = bars[i].close = price;
        bars[i].high = price + 1;
        bars[i].low = price - 1;
    }
    feed.SetHistory("IBM", bars);
    ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    // The study is added only once the history has been loaded, so it has bars to compute on.
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));

    // Set up before the command is sent, because SendMessage returns only after the handler, and
    // with it the dialog, has finished.
    WhileShown(
        [&]
        {
            if (CDlgPropIchimoku* dialog = studytest::WaitForDialog<CDlgPropIchimoku>())
                Click(*dialog, IDOK);
        });
    chart.SendMessage(WM_COMMAND, study_ids::kIchimoku, 0);
    CBarPane* pane = chart.GetBarPane();
    // The bars themselves count as study 0, so the new cloud is number 1.
    ASSERT_EQ(pane->GetStudyCount(), 2);
    auto* cloud = dynamic_cast<CIchimoku*>(pane->GetStudy(1));
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->GetLastComputed(), 139);
    EXPECT_EQ(cloud->GetColor(), chart.GetChartInfo().GetColors().text);

    const COLORREF above = cloud->GetCloudColor(CIchimoku::kSpanA);
    const COLORREF below = cloud->GetCloudColor(CIchimoku::kSpanB);
    // The tint is the span's colour already mixed with the chart background, so the cloud is one
    // solid colour that can be searched for in the image.
    EXPECT_EQ(above, BlendColor(chart.GetChartInfo().GetColors().chartBackground, RGB(51, 204, 51), 95));
    const uitest::WindowImage image = uitest::PrintWindowToImage(pane);
    // Counts exact matches of each tint. Both must cover a real area, so a cloud painted in one
    // colour throughout would fail.
    EXPECT_GT(std::count(image.pixels.begin(), image.pixels.end(), above), 200);
    EXPECT_GT(std::count(image.pixels.begin(), image.pixels.end(), below), 200);
}
