// The Donchian channels: values against a plain calculation, a source
// without lows, names and title, the mean switched off, Data Window rows on
// future slots, the record and the dialog's length range.
#include "studies/classic/Donchian.h"

#include "chart/ChartInfo.h"
#include "studies/classic/DlgPropDonchian.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/PriceFieldsRoot.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

using studytest::PriceFieldsRoot;

namespace
{
// The three vectors run parallel with one entry per bar, so an index means the same bar in each of
// them and in the study's outputs.
struct Channel
{
    std::vector<double> high, low, mean;
};

Channel PlainChannel(const std::vector<studytest::PriceBar>& bars, int n)
{
    Channel out;
    // Each window is scanned from scratch with no state carried between bars, which makes this an
    // independent check on a study that resumes.
    for (size_t i = 0; i < bars.size(); ++i)
    {
        // Bars without a full window still get an entry, which keeps indexes aligned. With n = 7,
        // bars 0 to 5 have no value and bar 6 covers bars 0 to 6.
        if (static_cast<int>(i) < n - 1)
        {
            for (auto* v : {&out.high, &out.low, &out.mean})
                v->push_back(NO_VALUE);
            continue;
        }
        double hh = -DBL_MAX;
        double ll = DBL_MAX;
        for (int j = 0; j < n; ++j)
        {
            // j counts back from bar i. The check above guarantees i >= n - 1, so the unsigned
            // subtraction cannot wrap.
            hh = std::max(hh, bars[i - static_cast<size_t>(j)].high);
            ll = std::min(ll, bars[i - static_cast<size_t>(j)].low);
        }
        out.high.push_back(hh);
        out.low.push_back(ll);
        // The mean is the midpoint of the two extremes, not an average of the bars' prices.
        out.mean.push_back((hh + ll) / 2);
    }
    return out;
}
} // namespace

TEST(Donchian, MatchesThePlainCalculationAtOnceAndBarByBar)
{
    const auto bars = studytest::WavyBars(45);
    const Channel expected = PlainChannel(bars, 7);
    PriceFieldsRoot root(bars);
    CDonchian whole(&root, nullptr, 2);
    // The length is set before the first calculation and must equal the 7 given to PlainChannel.
    whole.length = 7;
    root.Calculate();
    studytest::ExpectSeriesNear(*whole.outputs[CDonchian::kHigh], expected.high, "high");
    studytest::ExpectSeriesNear(*whole.outputs[CDonchian::kLow], expected.low, "low");
    studytest::ExpectSeriesNear(*whole.outputs[CDonchian::kMean], expected.mean, "mean");

    PriceFieldsRoot growing({});
    CDonchian resumed(&growing, nullptr, 3);
    resumed.length = 7;
    // Each round adds one bar and calculates twice, first with the spike and then with the final
    // high.
    for (size_t n = 1; n <= bars.size(); ++n)
    {
        growing.bars.assign(bars.begin(), bars.begin() + static_cast<long>(n));
        growing.bars.back().high += 50; // a spike on a tick, then the bar's final high
        growing.Calculate();
        // If the study kept the spiked maximum, it would show in this bar and in the next six
        // windows.
        growing.bars.back().high = bars[n - 1].high;
        growing.Calculate();
    }
    // Only highs were disturbed, so the high channel is the one compared.
    studytest::ExpectSeriesNear(*resumed.outputs[CDonchian::kHigh], expected.high, "resumed high");
}

TEST(Donchian, ComputesNothingWithoutLowsOrEnoughBars)
{
    // A source with one output has no low field to read.
    studytest::FakeRoot closesOnly(std::vector<double>(30, 5.0));
    CDonchian withoutLows(&closesOnly, nullptr, 2);
    // The input is pointed at the root's single output. Its 30 bars exceed the default length of
    // 21, so a shortage of bars cannot be the reason for the empty result.
    withoutLows.input.outputIndex = 0;
    closesOnly.Calculate();
    EXPECT_FALSE(withoutLows.IsComputed());

    PriceFieldsRoot root(studytest::WavyBars(20));
    // 20 bars are one short of the default length.
    CDonchian tooLong(&root, nullptr, 3);
    root.Calculate();
    EXPECT_FALSE(tooLong.IsComputed()) << "21 bars are needed";
}

TEST(Donchian, IsMadeByItsCommandAndNamesItsOutputsAfterTheLength)
{
    // Three bars will do, because nothing is calculated here.
    PriceFieldsRoot root(studytest::WavyBars(3));
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kDonchian, &root, nullptr, 4);
    auto* channel = dynamic_cast<CDonchian*>(made.get());
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->overlay);
    // The input index is the study's own default; it does not follow the 4 passed to CreateStudy.
    EXPECT_EQ(channel->input.outputIndex, 1);
    EXPECT_EQ(channel->GetDefaultFileName(), "DonchianChannels");
    EXPECT_EQ(channel->GetColor(), RGB(51, 102, 204));
    std::string title;
    channel->GetTitle(title);
    EXPECT_EQ(title, "Donchian Channels(21)");
    EXPECT_EQ(channel->outputs[0]->Name(), "DonchHigh(21)");
    EXPECT_EQ(channel->outputs[1]->Name(), "DonchLow(21)");
    EXPECT_EQ(channel->outputs[2]->Name(), "DonchMean(21)");
    CDonchianProperties edited;
    // Applying a new length has to rename the outputs at once, without a calculation.
    edited.length = 10;
    channel->ApplyProperties(edited);
    EXPECT_EQ(channel->outputs[2]->Name(), "DonchMean(10)");
}

TEST(Donchian, TheMeanSwitchAndFutureSlotsInRangeBadgesAndRows)
{
    const auto bars = studytest::WavyBars(30);
    const Channel expected = PlainChannel(bars, 5);
    PriceFieldsRoot root(bars);
    CDonchian channel(&root, nullptr, 2);
    channel.length = 5;
    // Assigning length directly does not go through ApplyProperties, so the names are refreshed by
    // hand for the row checks below.
    channel.UpdateOutputNames();
    root.Calculate();

    // The bars end at 29, so the slots from 30 to 40 add nothing and the expected extremes run
    // from bar 20 to the end.
    channel.GetValueRange(20, 40);
    EXPECT_DOUBLE_EQ(channel.rangeHigh, *std::max_element(expected.high.begin() + 20, expected.high.end()));
    EXPECT_DOUBLE_EQ(channel.rangeLow, *std::min_element(expected.low.begin() + 20, expected.low.end()));
    // One badge besides those of the three lines. The test stops here on a lower count, since
    // badge 3 is read next.
    ASSERT_EQ(channel.valueScale.usedBadges, 4);
    EXPECT_DOUBLE_EQ(channel.valueScale.GetBadge(3)->value, expected.mean[29]);
    EXPECT_EQ(channel.valueScale.GetBadge(3)->fillColor, RGB(51, 204, 51));

    // A future slot shows the last present values.
    DataWindowRows rows;
    // Slot 33 is four past the last bar, so each row repeats the value of bar 29.
    channel.FillDataWindow(33, rows);
    ASSERT_EQ(rows.GetCount(), 3);
    EXPECT_STREQ(rows.GetRow(0).name, "DonchHigh(5)");
    EXPECT_DOUBLE_EQ(rows.GetRow(0).value, expected.high[29]);
    // The rows run high, mean, low, while the outputs are ordered high, low, mean.
    EXPECT_STREQ(rows.GetRow(1).name, "DonchMean(5)");
    EXPECT_DOUBLE_EQ(rows.GetRow(2).value, expected.low[29]);

    channel.showMean = 0;
    // The rows are not cleared, so this call appends to them: 3 + 2 = 5, with the high at index 3
    // and the low at 4.
    channel.FillDataWindow(33, rows);
    ASSERT_EQ(rows.GetCount(), 5);
    EXPECT_STREQ(rows.GetRow(4).name, "DonchLow(5)");
    channel.GetValueRange(20, 40);
    EXPECT_EQ(channel.valueScale.usedBadges, 3) << "the high and low badges only";
}

TEST(Donchian, RecordRoundTripsByteForByte)
{
    studytest::TempFolder folder;
    // The second argument, 7, is what the loaded study must report as its source id.
    PriceFieldsRoot root(studytest::WavyBars(3), 7);
    CDonchian saved(&root, nullptr, 12);
    saved.length = 14;
    saved.showMean = 0;
    saved.channelPen.width = 3;
    saved.meanPen.color = RGB(9, 8, 7);
    studytest::SaveStudyFile(saved, folder.File("first.kvs"));

    // Built with no source and id -1, this study can take the values checked below only from the
    // file or its own defaults, and those differ.
    CDonchian loaded(nullptr, nullptr, -1);
    ASSERT_TRUE(studytest::LoadStudyFile(loaded, folder.File("first.kvs")));
    EXPECT_EQ(loaded.length, 14);
    EXPECT_EQ(loaded.showMean, 0);
    EXPECT_EQ(loaded.channelPen.width, 3);
    EXPECT_EQ(loaded.meanPen.color, static_cast<std::int32_t>(RGB(9, 8, 7)));
    EXPECT_EQ(loaded.input.sourceId, 7);
    // The default length would give DonchHigh(21), so the names must follow the loaded length.
    EXPECT_EQ(loaded.outputs[0]->Name(), "DonchHigh(14)");
    // Saving the loaded study again and comparing bytes also covers fields that have no check of
    // their own above.
    studytest::SaveStudyFile(loaded, folder.File("second.kvs"));
    EXPECT_EQ(studytest::ReadFileBytes(folder.File("first.kvs")),
              studytest::ReadFileBytes(folder.File("second.kvs")));
}

// A separate fixture type gives the dialog test its own suite name on top of the shared modal
// dialog helpers.
class DlgPropDonchianTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropDonchianTest, TakesTheLengthAndMeanAndRefusesLengthsOutsideTheRange)
{
    CDlgPropDonchian dialog(&parent);
    const int result = RunShown(dialog,
                                [&]
                                {
                                    // The edits are made while the dialog is up, and clicking OK
                                    // last carries them into its members.
                                    dialog.SetDlgItemText(CDlgPropDonchian::kLengthId, "30");
                                    dialog.CheckDlgButton(CDlgPropDonchian::kShowMeanId, BST_UNCHECKED);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.length, 30);
    EXPECT_EQ(dialog.showMean, 0);
    // 0 and 1001 must both be refused, with the dialog staying open after OK.
    for (const char* length : {"0", "1001"})
    {
        // Each length gets a fresh dialog, so nothing typed for the previous one is left over.
        CDlgPropDonchian refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropDonchian::kLengthId, length}}, ignored)) << length;
    }
}
