// The stochastic study: its three series against a plain calculation (at
// once and tick by tick), the bars it needs, names, title, scale, badges
// and Data Window rows, its record, and the dialog's band check on "Apply".
#include "studies/classic/Stochastic.h"

#include "chart/ChartInfo.h"
#include "studies/classic/DlgPropStoch.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using osctest::PriceRoot;

namespace
{
// Expected values with one entry per bar in each column. Each column is built from the one before
// it: raw feeds k, and k feeds d.
struct PlainStochastic
{
    std::vector<double> raw;
    std::vector<double> k;
    std::vector<double> d;
};

// Each window's present values summed and divided by its full length, also
// where the window reaches before bar 0.
std::vector<double> WindowAverage(const std::vector<double>& x, int n)
{
    std::vector<double> out(x.size(), NO_VALUE);
    for (size_t i = 0; i < x.size(); ++i)
    {
        double sum = 0;
        // Stopping at j <= i matters because the index is unsigned: i - j would wrap round to a
        // huge number before bar 0.
        for (int j = 0; j < n && j <= static_cast<int>(i); ++j)
            if (x[i - static_cast<size_t>(j)] != NO_VALUE)
                sum += x[i - static_cast<size_t>(j)];
        // The divisor stays n even when fewer values were summed, so early results are small. With
        // n = 3 and x = {30, 60, 90} the output is 10, 30, 60.
        out[i] = sum / n;
    }
    return out;
}

// The highest high and lowest low take the bars there are: near the start
// the window is shorter.
PlainStochastic PlainStochasticOf(const std::vector<double>& h, const std::vector<double>& l,
                                  const std::vector<double>& c, int kLength, int speed, int dLength)
{
    PlainStochastic s;
    s.raw.assign(c.size(), NO_VALUE);
    for (size_t i = 0; i < c.size(); ++i)
    {
        // The index becomes signed before the subtraction so that it can go negative and be
        // clamped. With kLength 5, bar 2 gives max(0, -2) = 0 and bar 7 gives 3, a window of bars
        // 3 to 7.
        const long first = std::max(0L, static_cast<long>(i) - kLength + 1);
        const double high = *std::max_element(h.begin() + first, h.begin() + static_cast<long>(i) + 1);
        const double low = *std::min_element(l.begin() + first, l.begin() + static_cast<long>(i) + 1);
        // A flat window would divide by zero, so it is set to 100. Otherwise a high of 60, a low
        // of 40 and a close of 55 give 100 * 15 / 20 = 75.
        s.raw[i] = high == low ? 100.0 : 100 * (c[i] - low) / (high - low);
    }
    s.k = WindowAverage(s.raw, speed);
    s.d = WindowAverage(s.k, dLength);
    return s;
}
} // namespace

// Runs the same lengths twice: once over the whole data, and once over a root that grows bar by
// bar and is calculated twice per bar. Both must end in the same numbers, so a resumed calculation
// may keep nothing from a provisional close.
TEST(Stochastic, MatchesThePlainCalculationAtOnceAndTickByTick)
{
    const PlainStochastic plain =
        PlainStochasticOf(osctest::Highs(), osctest::Lows(), osctest::Closes(), 5, 3, 4);
    PriceRoot root;
    CStochastic whole(&root, nullptr, 2);
    whole.kLength = 5;
    whole.speed = 3;
    whole.dLength = 4;
    root.Calculate();
    osctest::ExpectSeries(*whole.outputs[CStochastic::kRaw], plain.raw);
    osctest::ExpectSeries(*whole.outputs[CStochastic::kK], plain.k);
    osctest::ExpectSeries(*whole.outputs[CStochastic::kD], plain.d);

    PriceRoot growing;
    CStochastic resumed(&growing, nullptr, 3);
    resumed.kLength = 5;
    resumed.speed = 3;
    resumed.dLength = 4;
    const std::vector<double> closes = osctest::Closes();
    for (size_t n = 1; n <= closes.size(); ++n)
    {
        // After this call the newest bar is n - 1, which is why the true close is put back from
        // closes[n - 1] below.
        growing.Keep(n);
        growing.closes.back() = -50; // a tick far off, then the bar's final close
        growing.Calculate();
        growing.closes.back() = closes[n - 1];
        growing.Calculate();
    }
    // %D averages %K, which averages the raw series, so a stale value left in either of them would
    // carry through to this comparison.
    osctest::ExpectSeries(*resumed.outputs[CStochastic::kD], plain.d);
}

// Uses the default lengths 21, 3 and 3. The high-low window takes 21 bars and each 3-bar average
// adds 2 more, so 21 + 2 + 2 = 25 bars are the least that compute.
TEST(Stochastic, NeedsItsWarmUpAndAFlatWindowReadsHundred)
{
    PriceRoot root;
    root.Keep(24);
    CStochastic stochastic(&root, nullptr, 2);
    root.Calculate();
    EXPECT_FALSE(stochastic.IsComputed()) << "21 + 3 + 3 - 2 bars are needed";
    root.Keep(25);
    root.Calculate();
    // This is a bar index, not a count: 25 bars end at index 24.
    EXPECT_EQ(stochastic.GetLastComputed(), 24);

    // Highs, lows and closes are all 5, so highest equals lowest in every window and the raw value
    // must come from the flat-window rule.
    PriceRoot flat(std::vector<double>(30, 5.0), std::vector<double>(30, 5.0), std::vector<double>(30, 5.0));
    CStochastic level(&flat, nullptr, 2);
    flat.Calculate();
    EXPECT_EQ(level.outputs[CStochastic::kRaw]->value(29), 100.0);

    // A source without highs and lows computes nothing.
    studytest::FakeRoot closeOnly(osctest::Closes());
    CStochastic alone(&closeOnly, nullptr, 2);
    alone.SetSource(&closeOnly, 0);
    closeOnly.Calculate();
    EXPECT_FALSE(alone.IsComputed());
}

TEST(Stochastic, NamesScaleBadgesAndDataWindow)
{
    PriceRoot root;
    // Built through the factory, so the cast below also proves that the id yields this class. The
    // unique_ptr keeps ownership; the cast pointer only borrows.
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kStochastic, &root, nullptr, 2);
    auto* stochastic = dynamic_cast<CStochastic*>(made.get());
    ASSERT_NE(stochastic, nullptr);
    EXPECT_EQ(made->GetDefaultFileName(), "Stoch");
    std::string title;
    stochastic->GetTitle(title);
    EXPECT_EQ(title, "Stoch(21,3,3)");

    // 7 is a marker that differs from the 100 expected later, so any write by the first
    // GetValueRange would show. The Calculate call is all that separates the two range queries.
    stochastic->rangeHigh = 7;
    stochastic->GetValueRange(0, 39);
    EXPECT_EQ(stochastic->rangeHigh, 7) << "nothing computed: the range is left alone";
    root.Calculate();
    stochastic->GetValueRange(0, 39);
    EXPECT_EQ(stochastic->rangeHigh, 100.0);
    EXPECT_EQ(stochastic->rangeLow, 0.0);
    ASSERT_NE(stochastic->valueScale.GetBadge(2), nullptr);
    EXPECT_EQ(stochastic->valueScale.GetBadge(1)->value, stochastic->outputs[CStochastic::kK]->value(39));
    EXPECT_EQ(stochastic->valueScale.GetBadge(1)->fillColor, RGB(51, 102, 204));
    EXPECT_EQ(stochastic->valueScale.GetBadge(2)->value, stochastic->outputs[CStochastic::kD]->value(39));
    EXPECT_EQ(stochastic->valueScale.GetBadge(2)->fillColor, RGB(204, 51, 51));

    DataWindowRows rows;
    stochastic->FillDataWindow(39, rows);
    // The three outputs give only two rows, %K and %D. The assertion also stops the test before it
    // reads a row that does not exist.
    ASSERT_EQ(rows.GetCount(), 2);
    EXPECT_STREQ(rows.GetRow(0).name, "%K(21,3)");
    EXPECT_STREQ(rows.GetRow(1).name, "%D(3)");
    EXPECT_EQ(rows.GetRow(1).decimals, 2);
}

TEST(Stochastic, RecordRoundTripsWithBothPensAndTheInput)
{
    PriceRoot root;
    // The record names its source by this id, which is why the loaded study, built without any
    // source, must report sourceId 3.
    root.instanceId = 3;
    CStochastic saved(&root, nullptr, 11);
    saved.SetSource(&root, 2);
    // These lengths all differ from the defaults 21, 3 and 3, so a length missing from the record
    // would show up after loading.
    saved.kLength = 9;
    saved.speed = 2;
    saved.dLength = 5;
    saved.displayType = oscillator_display::kLineWithBandsAndShading;
    saved.upperLevel = 85.5;
    saved.lowerLevel = 12.5;
    saved.dPen.width = 4;
    CStochastic loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.kLength, 9);
    EXPECT_EQ(loaded.speed, 2);
    EXPECT_EQ(loaded.dLength, 5);
    EXPECT_EQ(loaded.displayType, oscillator_display::kLineWithBandsAndShading);
    EXPECT_EQ(loaded.upperLevel, 85.5);
    EXPECT_EQ(loaded.lowerLevel, 12.5);
    EXPECT_EQ(loaded.dPen.width, 4);
    EXPECT_EQ(loaded.input.outputIndex, 2);
    EXPECT_EQ(loaded.input.sourceId, 3);
    // The output's name must follow the loaded lengths; a name left from construction would still
    // show the defaults.
    EXPECT_EQ(loaded.outputs[CStochastic::kK]->Name(), "%K(9,2)");

    CStochastic old(nullptr, nullptr, -1);
    osctest::LoadOldRecord(saved, saved, old);
    EXPECT_EQ(old.kLength, 9);
    // The old record form gives output index 3 here, while the round trip above gives 2.
    EXPECT_EQ(old.input.outputIndex, 3);
}

class DlgPropStochTest : public chart_test::ModalDialogTest
{
};

// The band order is checked by "Apply" only. OK closes the dialog with the same crossed values, so
// exactly one message box is expected from the two clicks.
TEST_F(DlgPropStochTest, ApplyRefusesCrossedBandsButOkTakesThem)
{
    PriceRoot root;
    CStochastic study(&root, nullptr, 2);
    CDlgPropStoch dialog(&parent);
    dialog.study = &study;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    // A valid change typed beside the bad band shows that a
                                    // refusal holds back the whole block, not just the faulty
                                    // field.
                                    dialog.SetDlgItemText(CDlgPropStoch::kKLengthId, "8");
                                    dialog.SetDlgItemText(CDlgPropStoch::kLowerId, "90");
                                    Click(dialog, IDC_STUDY_APPLY);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Upper band must be higher than lower band");
    EXPECT_EQ(study.kLength, 21) << "nothing was applied";
    // The typed values do reach the dialog's own members, while the study above still has 21.
    EXPECT_EQ(dialog.kLength, 8);
    EXPECT_EQ(dialog.lowerLevel, 90.0);
}
