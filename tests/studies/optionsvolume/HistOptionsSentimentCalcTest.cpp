// The options-sentiment calculation on small hand-made replies: where rows
// land, the ratios and their zero divisors, the difference, the bands, the
// amounts against their average and the put/call reversal.
#include "studies/optionsvolume/HistOptionsSentimentCalc.h"

#include "core/util/DateTime.h"
#include "dataservice/lookback/OptionsVolumeMapStudy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace hist_sentiment_test
{
using Row = std::map<std::string, double>;

// Weekday bars from Tue 2024-01-02 on.
std::vector<std::int32_t> Weekdays(int count)
{
    // The table holds 14 dates, so count must not exceed 14 or the loop reads past its end. Index
    // 3 is Friday the 5th and index 4 is Monday the 8th, the weekend gap that the Saturday row
    // below relies on.
    static const int kDays[] = {20240102, 20240103, 20240104, 20240105, 20240108, 20240109, 20240110,
                                20240111, 20240112, 20240115, 20240116, 20240117, 20240118, 20240119};
    std::vector<std::int32_t> times;
    for (int i = 0; i < count; ++i)
        times.push_back(DateFromYyyymmdd(kDays[i]));
    return times;
}

// Builds a field from plain numbers and leaves it in owner. Because owner holds pointers, a field
// stays where it is when the vector grows, so several calls can stand in one argument list. The
// reference lasts only as long as owner does.
CField& Series(std::vector<std::unique_ptr<CField>>& owner, const std::vector<double>& values)
{
    owner.push_back(std::make_unique<CField>("s"));
    CField& field = *owner.back();
    field.SetCount(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        field[static_cast<int>(i)] = values[i];
    return field;
}

// The inputs and outputs of one calculation. A test fills reply and parameters, calls Run and
// reads single bars with At. Outputs stay between runs, so a test can change a parameter and run
// again on the same rows.
struct World
{
    std::vector<std::int32_t> times;
    OptionsVolumeMapStudyResponse reply;
    std::vector<std::unique_ptr<CField>> owner;
    FieldVector outputs;
    hist_sentiment::Parameters parameters;

    // The output fields must exist before Run, because At uses the Output value as an index into
    // the vector that AddOutputs fills.
    explicit World(int bars) : times(Weekdays(bars)) { hist_sentiment::AddOutputs(outputs); }

    void Run()
    {
        // Flat Heikin-Ashi bars: no reversal.
        const std::vector<double> flat(times.size(), 1.0);
        hist_sentiment::Calculate(times, reply, {Series(owner, flat), Series(owner, flat), Series(owner, flat)},
                                  parameters, outputs);
    }
    double At(hist_sentiment::Output output, int bar) const { return outputs[output]->value(bar); }
};

Row Volumes(double calls, double puts) { return {{"CallVolume", calls}, {"PutVolume", puts}}; }

TEST(HistOptionsSentimentCalc, RowsLandOnTheBarAtOrBeforeTheirDate)
{
    World world(5); // Tue 2 .. Mon 8
    // The rows are dated as yyyymmdd and need not match a bar. Of the five bars, 0 and 2 get no
    // row at all, which the checks below use to tell "no row" from a zero.
    world.reply.rows = {
        {20240101, Volumes(1, 1)},                                   // before the first bar: dropped
        {20240103, {{"CallVolume", 3}, {"PutVolume", 4}, {"CallPV", 7}}},
        {20240106, Volumes(6, 6)},                                   // Saturday: Friday's bar
        {20240131, Volumes(9, 8)},                                   // after the last bar: the last bar
    };
    world.Run();
    using namespace hist_sentiment;
    EXPECT_EQ(world.At(kCallsCV, 0), NO_VALUE);
    EXPECT_EQ(world.At(kCallsCV, 1), 3.0);
    // Put amounts are stored negated, so a PutVolume of 4 reads back as -4.
    EXPECT_EQ(world.At(kPutsCV, 1), -4.0);
    EXPECT_EQ(world.At(kCallsPV, 1), 7.0);
    EXPECT_EQ(world.At(kPutsPV, 1), 0.0) << "a missing column counts as 0";
    // Thursday the 4th has no row of its own and does not take over Wednesday's: the bar holds
    // NO_VALUE, not 0.
    EXPECT_EQ(world.At(kCallsCV, 2), NO_VALUE);
    EXPECT_EQ(world.At(kCallsCV, 3), 6.0);
    EXPECT_EQ(world.At(kCallsCV, 4), 9.0);
    EXPECT_EQ(world.At(kPutsCV, 4), -8.0);
    EXPECT_EQ(world.outputs[kCallsCV]->count(), 5);
}

TEST(HistOptionsSentimentCalc, RatiosSkipZeroDivisorsAndBarsWithoutRows)
{
    World world(4);
    // With smoothing off, the ratio outputs hold the raw ratios and the two smoothing fields stay
    // empty, as the last two checks require.
    world.parameters.smoothing = false;
    world.reply.rows = {{20240102, Volumes(0, 50)}, {20240103, Volumes(100, 0)}, {20240104, Volumes(100, 50)}};
    world.Run();
    using namespace hist_sentiment;
    struct Case
    {
        int bar;
        double putCall, callPut;
    };
    // Ratios are percentages. Bar 2 has 100 calls and 50 puts: put/call is 100 x 50 / 100 = 50 and
    // call/put is 100 x 100 / 50 = 200. Bar 0 has no calls, so put/call has no divisor while
    // call/put is a true 0; bar 1 is the mirror case, and bar 3 has no row.
    const Case cases[] = {{0, NO_VALUE, 0.0}, {1, 0.0, NO_VALUE}, {2, 50.0, 200.0}, {3, NO_VALUE, NO_VALUE}};
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.bar);
        EXPECT_EQ(world.At(kPutCallRatio, item.bar), item.putCall);
        EXPECT_EQ(world.At(kCallPutRatio, item.bar), item.callPut);
    }
    EXPECT_EQ(world.outputs[kSmoothPC]->count(), 0);
    EXPECT_EQ(world.outputs[kSmoothCP]->count(), 0);
}

TEST(HistOptionsSentimentCalc, SmoothingAveragesTheRawRatios)
{
    World world(3);
    // The raw put/call ratios are 50, 150 and 100. Averaged over two bars they give nothing on bar
    // 0, then (50 + 150) / 2 = 100 and (150 + 100) / 2 = 125.
    world.parameters.smoothingLength = 2;
    world.reply.rows = {{20240102, Volumes(100, 50)}, {20240103, Volumes(100, 150)}, {20240104, Volumes(50, 50)}};
    world.Run();
    using namespace hist_sentiment;
    // While smoothing is on, the raw ratio moves to kSmoothPC and kPutCallRatio carries the
    // average.
    EXPECT_EQ(world.At(kSmoothPC, 1), 150.0);
    EXPECT_EQ(world.At(kPutCallRatio, 0), NO_VALUE);
    EXPECT_DOUBLE_EQ(world.At(kPutCallRatio, 1), 100.0);
    EXPECT_DOUBLE_EQ(world.At(kPutCallRatio, 2), 125.0);
}

TEST(HistOptionsSentimentCalc, DifferenceAccumulates)
{
    // The raw differences, calls less puts, are 6, -2 and 8. An accumulation of 1 passes them
    // through unchanged; an accumulation of 2 sums each with the one before, so bar 2 becomes -2 +
    // 8 = 6.
    for (int accumulation : {1, 2})
    {
        SCOPED_TRACE(accumulation);
        World world(3);
        world.parameters.accumulation = accumulation;
        world.reply.rows = {{20240102, Volumes(10, 4)}, {20240103, Volumes(5, 7)}, {20240104, Volumes(9, 1)}};
        world.Run();
        using namespace hist_sentiment;
        EXPECT_EQ(world.At(kRawDiff, 1), -2.0);
        if (accumulation == 1)
            for (int bar = 0; bar < 3; ++bar)
                EXPECT_EQ(world.At(kDiff, bar), world.At(kRawDiff, bar));
        else
            EXPECT_EQ(world.At(kDiff, 2), 6.0);
    }
}

TEST(HistOptionsSentimentCalc, RangeBandsNeedAFullLookBack)
{
    World world(5);
    world.parameters.smoothing = false;
    // With 100 calls on each day, the put volume is itself the ratio: 50, 150, 100, 20, 250.
    world.reply.rows = {{20240102, Volumes(100, 50)}, {20240103, Volumes(100, 150)}, {20240104, Volumes(100, 100)},
                        {20240105, Volumes(100, 20)}, {20240108, Volumes(100, 250)}};
    world.Run();
    using namespace hist_sentiment;
    for (int bar = 0; bar < 5; ++bar)
        EXPECT_EQ(world.At(kPCRngHigh, bar), NO_VALUE) << "the default look-back is 250";

    // The second run writes over the outputs of the first, so the same rows now show bands from
    // the first bar with three ratios behind it, bar 2.
    world.parameters.putCall.lookBack = 3;
    world.Run();
    EXPECT_EQ(world.At(kPCRngHigh, 1), NO_VALUE);
    EXPECT_EQ(world.At(kPCRngHigh, 2), 150.0);
    EXPECT_EQ(world.At(kPCRngLow, 2), 50.0);
    // The percentage bands lie 80% and 20% of the way up the range. For 50 to 150 that is 50 + 0.8
    // x 100 = 130 and 50 + 0.2 x 100 = 70.
    EXPECT_DOUBLE_EQ(world.At(kPCPctUpper, 2), 130.0);
    EXPECT_DOUBLE_EQ(world.At(kPCPctLower, 2), 70.0);
    EXPECT_EQ(world.At(kPCRngHigh, 3), 150.0);
    EXPECT_EQ(world.At(kPCRngLow, 3), 20.0);
    // The window has moved on to bars 2 to 4, with ratios 100, 20 and 250, so the 150 of bar 1 no
    // longer counts.
    EXPECT_EQ(world.At(kPCRngHigh, 4), 250.0);
    EXPECT_EQ(world.At(kPCRngLow, 4), 20.0);
}

TEST(HistOptionsSentimentCalc, DeviationBandsMeasureTheAverage)
{
    World world(4);
    world.parameters.smoothing = false;
    world.parameters.putCall.deviationLength = 2;
    world.reply.rows = {{20240102, Volumes(100, 100)}, {20240103, Volumes(100, 300)},
                        {20240104, Volumes(100, 100)}, {20240105, Volumes(100, 500)}};
    world.Run();
    using namespace hist_sentiment;
    // Ratio 100, 300, 100, 500; its average -, 200, 200, 300.
    EXPECT_EQ(world.At(kPCMA, 0), NO_VALUE);
    // The averages on bars 1 and 2 are both 200, so their deviation is 0 and both bands fall on
    // the average, although the ratio itself swung between 300 and 100.
    EXPECT_DOUBLE_EQ(world.At(kPCSDUpper, 2), 200.0);
    EXPECT_DOUBLE_EQ(world.At(kPCSDLower, 2), 200.0);
    // This is the sample deviation: 200 and 300 each lie 50 from their mean of 250, and the sum of
    // squares, 5000, is divided by n - 1 = 1. The root is about 70.7, which puts the bands near
    // 441.4 and 158.6.
    const double deviation = std::sqrt(2 * 50.0 * 50.0); // of 200 and 300, not of the ratio
    EXPECT_NEAR(world.At(kPCSDUpper, 3), 300.0 + 2 * deviation, 1e-9);
    EXPECT_NEAR(world.At(kPCSDLower, 3), 300.0 - 2 * deviation, 1e-9);
}

TEST(HistOptionsSentimentCalc, AmountsAgainstTheirAverageTakeTheBusierSide)
{
    World world(4);
    // The average covers only the bars before the current one. With a length of 1 each amount is
    // measured against the previous day; had the average included the day itself, every ratio here
    // would be 1.
    world.parameters.averageRatioLength = 1;
    world.reply.rows = {{20240102, Volumes(100, 50)}, {20240103, Volumes(300, 10)},
                        {20240104, Volumes(0, 40)}, {20240105, Volumes(0, 0)}};
    world.Run();
    using namespace hist_sentiment;
    EXPECT_EQ(world.At(kCallAvgRatio, 0), NO_VALUE);
    // 300 calls against 100 the day before give 3. Calls outnumber puts, so the put output of this
    // bar stays without a value.
    EXPECT_DOUBLE_EQ(world.At(kCallAvgRatio, 1), 3.0);
    EXPECT_EQ(world.At(kPutAvgRatio, 1), NO_VALUE);
    // 40 puts against 10 the day before give 4, negated like the other put amounts.
    EXPECT_DOUBLE_EQ(world.At(kPutAvgRatio, 2), -4.0);
    EXPECT_EQ(world.At(kPutAvgRatio, 3), 0.0) << "no calls, no puts: the put side, 0";
}

TEST(HistOptionsSentimentCalc, AZeroAverageGivesNoAverageRatio)
{
    World world(2);
    world.parameters.averageRatioLength = 1;
    // The only earlier day had no calls, so the average for bar 1 is 0 and the 5 calls have
    // nothing to be divided by.
    world.reply.rows = {{20240102, Volumes(0, 0)}, {20240103, Volumes(5, 0)}};
    world.Run();
    EXPECT_EQ(world.At(hist_sentiment::kCallAvgRatio, 1), NO_VALUE);
}

// Heikin-Ashi bars from a pattern: 'd' down, 'u' up (high given), '.' neither.
struct Pattern
{
    const char* name;
    std::string bars;
    // One high per bar, read only where the pattern matters; bars beyond the end of the list get
    // 0.
    std::vector<double> highs;
    double highestRatio; // put/call ratio during the decline
    // Maps a bar to its signal level. A bar that is not listed must hold NO_VALUE, so an empty map
    // means that no signal may appear anywhere.
    std::map<int, double> expected;
};

TEST(HistOptionsSentimentCalc, PutCallReversal)
{
    // A signal needs at least four down bars, then an up bar, then another up bar with a higher
    // high; the highest ratio of the decline sets the level. In "level 1", bars 1 to 4 fall, bar 5
    // has high 10 and bar 6 has 11, so bar 6 signals. In "the decline goes on", the down bar 6
    // discards the up bar 5, so bar 7 is the new first up bar despite its high of 12, and bar 9
    // with 13 signals.
    const Pattern cases[] = {
        {"level 1", "udddduu", {0, 0, 0, 0, 0, 10, 11}, 150, {{6, 1.0}}},
        {"level 2", "udddduu", {0, 0, 0, 0, 0, 10, 11}, 250, {{6, 2.0}}},
        {"below the lower threshold", "udddduu", {0, 0, 0, 0, 0, 10, 11}, 90, {}},
        {"a decline of 3 is too short", "uddduu", {0, 0, 0, 0, 10, 11}, 250, {}},
        {"no higher high", "udddduu", {0, 0, 0, 0, 0, 10, 9}, 250, {}},
        {"the decline goes on", "uddddudu.u", {0, 0, 0, 0, 0, 10, 0, 12, 0, 13}, 150, {{9, 1.0}}},
        {"a neither bar is skipped", "udddd.uu", {0, 0, 0, 0, 0, 0, 10, 11}, 150, {{7, 1.0}}},
        {"no down bar", "uuuu", {1, 2, 3, 4}, 250, {}},
    };
    for (const Pattern& item : cases)
    {
        SCOPED_TRACE(item.name);
        std::vector<std::unique_ptr<CField>> owner;
        std::vector<double> open, close, high, ratio;
        for (size_t i = 0; i < item.bars.size(); ++i)
        {
            const char kind = item.bars[i];
            // A '.' bar gets an open of NO_VALUE, which makes it count as neither up nor down.
            open.push_back(kind == 'd' ? 2.0 : kind == 'u' ? 1.0 : NO_VALUE);
            close.push_back(kind == 'd' ? 1.0 : kind == 'u' ? 2.0 : 1.0);
            high.push_back(i < item.highs.size() ? item.highs[i] : 0.0);
            // Bars outside the decline get 50, lower than any highestRatio in the table, so the
            // peak can only come from the down bars.
            ratio.push_back(kind == 'd' ? item.highestRatio : 50.0);
        }
        hist_sentiment::Parameters parameters;
        CField output("Put/Call Reversal");
        hist_sentiment::CalcPutCallReversal(
            {Series(owner, open), Series(owner, high), Series(owner, close)}, Series(owner, ratio), parameters, output);
        // The output covers every bar even when no signal is found. The check stops here on a
        // mismatch, since the loop below takes its length from the output.
        ASSERT_EQ(output.count(), static_cast<int>(item.bars.size()));
        for (int bar = 0; bar < output.count(); ++bar)
        {
            auto found = item.expected.find(bar);
            EXPECT_EQ(output.value(bar), found == item.expected.end() ? NO_VALUE : found->second) << bar;
        }
    }
}
} // namespace hist_sentiment_test
