// The Elliott wave turning points study's calculation: the kinds follow
// their table rows, overlaps leave the highest kind, confirmation per mode
// (an open window is tested again), a calculation resumed bar by bar equals
// a full one, a kind without a swing restarts, targets and trails, the
// displayed range, hover, data window and export texts, and its record.
#include "studies/trend/EWTP.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "studies/framework/StudyFactory.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/studies/PriceFakes.h"
#include "tests/studies/QOscTestSupport.h"
#include "tests/studies/trend/EWTPTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

namespace ewtptest
{
// The swing fixture with its Heikin-Ashi candles.
std::vector<studytest::PriceBar> SwingBars(int count)
{
    // The candles depend on the index alone, so a shorter list is the beginning of a longer one;
    // the bar by bar tests build on that.
    std::vector<studytest::PriceBar> bars;
    for (int i = 0; i < count; ++i)
    {
        const SwingCandle c = SwingCandleAt(i);
        studytest::PriceBar b;
        b.open = c.open;
        b.high = c.high;
        b.low = c.low;
        b.close = c.close;
        bars.push_back(b);
    }
    // Done once the list is complete, because a Heikin-Ashi open is built from the candle before
    // it.
    qosctest::FillHeikinAshi(bars);
    return bars;
}

// Everything shown, nothing filtered.
void ShowAll(CEWTP& study)
{
    // Switches off each filter that could drop or hide records. Call it before the calculation,
    // then turn on the one filter a test is about.
    study.confirmedOnly = 0;
    study.hideOverlaps = 0;
    study.showRecent = 0;
}

// (kind, side, bar, Cancel, Target1) of every record: what two calculations must share.
using RecordKey = std::tuple<int, int, int, double, double>;
// A set ignores list order and merges equal keys. The prices are compared exactly, so two
// calculations match only if they arrive at the same doubles, not merely close ones.
std::set<RecordKey> Records(const CEWTP& study)
{
    std::set<RecordKey> records;
    for (int k = 0; k < CEWTP::kKinds; ++k)
        for (const auto* list : {&study.LongSetups(k), &study.ShortSetups(k)})
            for (const TurningPointSetup& s : *list)
                records.insert({k, s.direction, s.bar, s.stop, s.thirdLevel});
    return records;
}

std::vector<int> Bars(const std::vector<TurningPointSetup>& setups)
{
    // Keeps order and repeats, unlike Records, so comparing two results also checks the order of
    // the lists.
    std::vector<int> bars;
    for (const TurningPointSetup& s : setups)
        bars.push_back(s.bar);
    return bars;
}

// The level a confirmation mode tests on bar i of a setup.
double ModeLevel(const TurningPointSetup& s, int mode, int i)
{
    // Modes 0 to 2 test a fixed price. The last one tests a line that starts at the setup bar:
    // with a level of 10 and a slope of 0.5 it stands at 12.5 five bars later, so the level must
    // be worked out anew for each bar.
    switch (mode)
    {
    case 0:
        return s.secondLevel;
    case 1:
        return s.firstLevel;
    case 2:
        return s.entry;
    default:
        return s.regressionLevel + s.slope * (i - s.bar);
    }
}

// Whether the setup reached its level before its cancel within bars b+1 .. end-1.
bool ReachedBeforeCancel(const TurningPointSetup& s, const std::vector<studytest::PriceBar>& bars, int mode,
                         int end)
{
    // The cancel level is tested first, so a bar that touches both levels counts as cancelled: for
    // a long with stop 8 and level 11, a bar from 7.9 to 11.2 gives false. Touching a level
    // exactly is enough on either side. The setup's own bar is left out, and end is exclusive.
    const bool isLong = s.direction == 1;
    for (int i = s.bar + 1; i < end; ++i)
    {
        const studytest::PriceBar& b = bars[static_cast<size_t>(i)];
        if (isLong ? b.low <= s.stop : b.high >= s.stop)
            return false;
        const double level = ModeLevel(s, mode, i);
        if (isLong ? b.high >= level : b.low <= level)
            return true;
    }
    return false;
}

// The study's calculation on a price fake holding `count` bars of the fixture.
struct Fixture
{
    // Members are built in the order of their declaration, and study takes the address of price,
    // which is built from all. Keep that order. The tests call Calculate on the price, which
    // carries the study along.
    explicit Fixture(int count) : all(SwingBars(count)), price(all), study(&price, nullptr, 2) {}
    std::vector<studytest::PriceBar> all;
    studytest::FakePrice price;
    CEWTP study;
};
} // namespace ewtptest

// Checks each record against the table row of its kind, then the window lengths for several chart
// intervals.
TEST(EWTP, KindsFollowTheirRowsAndTheChartInterval)
{
    ewtptest::Fixture f(800);
    ewtptest::ShowAll(f.study);
    f.price.Calculate();
    EXPECT_EQ(f.study.GetLastComputed(), 799);
    EXPECT_EQ(f.study.outputs[CEWTP::kTightLows]->count(), 803) << "shifted three bars past the last";
    int kindsWithSetups = 0;
    for (int k = 0; k < CEWTP::kKinds; ++k)
    {
        const EWTPSetupKind& row = CEWTP::KindTable()[static_cast<size_t>(k)];
        const bool any = !f.study.LongSetups(k).empty() || !f.study.ShortSetups(k).empty();
        // Adds 1 for a kind with a setup on either side, so that the loop below cannot pass merely
        // because the lists are empty.
        kindsWithSetups += any;
        for (const auto* list : {&f.study.LongSetups(k), &f.study.ShortSetups(k)})
            for (const TurningPointSetup& s : *list)
            {
                // The swing is signed, positive for a long and negative for a short, which makes
                // the fractions positive on both sides. From 10 to 20 a first level of 12 gives 2
                // / 10 = 0.2; from 20 down to 10 a first level of 18 gives -2 / -10 = 0.2.
                const double swing = s.fullLevel - s.reference;
                EXPECT_NEAR((s.thirdLevel - s.reference) / swing, row.target1Fraction, 1e-9) << k;
                EXPECT_NEAR((s.firstLevel - s.reference) / swing, 0.2, 1e-9) << k;
                EXPECT_EQ(s.direction == 1, swing > 0) << k;
            }
    }
    EXPECT_GE(kindsWithSetups, 8);
    // Other tests rely on this pair: with equal bars, kind 5 hides kind 4 entirely once overlaps
    // are hidden.
    EXPECT_EQ(ewtptest::Bars(f.study.LongSetups(4)), ewtptest::Bars(f.study.LongSetups(5)));
    EXPECT_EQ(ewtptest::Bars(f.study.ShortSetups(4)), ewtptest::Bars(f.study.ShortSetups(5)));

    struct Case
    {
        int kind;
        int interval;
        int expiry;
    };
    // The window depends on both kind and interval: kind 0 runs 13 bars at interval 0 but 9 at -1,
    // while 55 holds for kind 9 at 0 and for kind 8 at -105.
    for (const Case c : {Case{0, 0, 13}, Case{5, 15, 13}, Case{0, -1, 9}, Case{4, -2, 5}, Case{6, -1, 14},
                         Case{7, -2, 12}, Case{9, 0, 55}, Case{8, -105, 55}})
        EXPECT_EQ(CEWTP::ExpiryBars(c.kind, c.interval), c.expiry) << c.kind << " " << c.interval;
}

TEST(EWTP, OverlapsLeaveTheHighestKind)
{
    // The same bars with overlaps kept, as the yardstick for what hiding them may remove.
    ewtptest::Fixture all(800);
    ewtptest::ShowAll(all.study);
    all.price.Calculate();

    ewtptest::Fixture f(800);
    ewtptest::ShowAll(f.study);
    f.study.hideOverlaps = 1;
    f.price.Calculate();
    EXPECT_TRUE(f.study.LongSetups(4).empty() && f.study.ShortSetups(4).empty()) << "kind 5 takes every bar";
    // Kind 5 loses no long setup, so in this fixture no higher kind shares a long bar with it.
    // Kind 9 can lose none, as nothing ranks above it.
    EXPECT_EQ(ewtptest::Bars(f.study.LongSetups(5)), ewtptest::Bars(all.study.LongSetups(5)));
    EXPECT_EQ(ewtptest::Bars(f.study.LongSetups(9)), ewtptest::Bars(all.study.LongSetups(9)));
    // Goes through every pair of a higher and a lower kind. Longs are compared with longs and
    // shorts with shorts; a long and a short at one bar are not tested here.
    for (int j = 1; j < CEWTP::kKinds; ++j)
        for (int k = 0; k < j; ++k)
            for (const bool isLong : {true, false})
            {
                const auto& high = isLong ? f.study.LongSetups(j) : f.study.ShortSetups(j);
                const auto& low = isLong ? f.study.LongSetups(k) : f.study.ShortSetups(k);
                for (const TurningPointSetup& s : low)
                    for (const TurningPointSetup& t : high)
                        EXPECT_NE(s.bar, t.bar) << k << " under " << j;
            }

    // A kind that is not shown neither takes bars nor loses its own.
    ewtptest::Fixture hidden(800);
    ewtptest::ShowAll(hidden.study);
    hidden.study.hideOverlaps = 1;
    // Turned off before the calculation, since that is when bars are handed out. All long bars of
    // kind 4 must then come back.
    hidden.study.kinds[5].show = 0;
    hidden.price.Calculate();
    EXPECT_EQ(ewtptest::Bars(hidden.study.LongSetups(4)), ewtptest::Bars(all.study.LongSetups(4)));
}

// Runs each of the four modes twice, once over all bars and once growing by a bar at a time, and
// compares the records.
TEST(EWTP, ConfirmationPerModeKeepsOnlyReachedOrOpenSetupsAndRetestsOpenOnes)
{
    const int count = 700;
    int totalDropped = 0;
    for (int mode = 0; mode < 4; ++mode)
    {
        ewtptest::Fixture full(count);
        ewtptest::ShowAll(full.study);
        full.study.confirmedOnly = 1;
        for (EWTPSetupSettings& kind : full.study.kinds)
            kind.mode = mode;
        full.price.Calculate();

        // Every kept setup reached its level within its window, or its window is still open.
        for (int k = 0; k < CEWTP::kKinds; ++k)
        {
            const int expiry = CEWTP::ExpiryBars(k, 0);
            for (const auto* list : {&full.study.LongSetups(k), &full.study.ShortSetups(k)})
                for (const TurningPointSetup& s : *list)
                {
                    // The window's last bar is s.bar + expiry - 1, so it is complete when the sum
                    // is at most the bar count. With 13 bars to run, a setup at bar 687 ends at
                    // 699, the last of 700, and is tested; one at 688 is still open and is
                    // skipped.
                    if (s.bar + expiry <= count)
                    {
                        EXPECT_TRUE(ewtptest::ReachedBeforeCancel(s, full.all, mode, s.bar + expiry))
                            << "mode " << mode << " kind " << k << " bar " << s.bar;
                    }
                }
        }

        // Bar by bar: the same records at the end, and setups kept while their
        // window was open are dropped once their cancel level is hit.
        studytest::FakePrice growing;
        // Bound to a price that has no bars yet, so every record comes from a resumed calculation.
        CEWTP resumed(&growing, nullptr, 3);
        ewtptest::ShowAll(resumed);
        resumed.confirmedOnly = 1;
        for (EWTPSetupSettings& kind : resumed.kinds)
            kind.mode = mode;
        std::set<ewtptest::RecordKey> seen;
        for (int n = 1; n <= count; ++n)
        {
            // Hands over the first n bars. Their Heikin-Ashi values were filled from the whole
            // list, but they depend on earlier bars alone and so hold for the prefix too.
            growing.bars.assign(full.all.begin(), full.all.begin() + n);
            growing.Calculate();
            const std::set<ewtptest::RecordKey> now = ewtptest::Records(resumed);
            // Collects what was present after each step, including setups that a later step takes
            // away again.
            seen.insert(now.begin(), now.end());
        }
        const std::set<ewtptest::RecordKey> kept = ewtptest::Records(full.study);
        EXPECT_EQ(ewtptest::Records(resumed), kept) << "mode " << mode;
        int dropped = 0;
        // A key seen on the way but absent from the full result was dropped when its open window
        // was tested again.
        for (const ewtptest::RecordKey& key : seen)
            dropped += kept.count(key) == 0;
        totalDropped += dropped;
    }
    // Summed over the modes, so a single mode may drop nothing. A zero total would mean that the
    // retest was never put to work.
    EXPECT_GT(totalDropped, 0) << "setups kept while their window was open and cancelled later";
}

// Compares a full calculation with a growing one for each trailing mode, then checks the bars
// recorded for target and exit against the prices themselves.
TEST(EWTP, ResumedEqualsFullWithTargetsAndTrails)
{
    const int count = 600;
    for (const int trailingMode : {0, 1, 2})
    {
        ewtptest::Fixture full(count);
        ewtptest::ShowAll(full.study);
        // Overlaps are hidden in both studies, so the choice of the highest kind has to come out
        // the same when it is made bar by bar.
        full.study.hideOverlaps = 1;
        for (EWTPSetupSettings& kind : full.study.kinds)
            kind.trailingMode = trailingMode;
        full.price.Calculate();

        studytest::FakePrice growing;
        CEWTP resumed(&growing, nullptr, 3);
        ewtptest::ShowAll(resumed);
        resumed.hideOverlaps = 1;
        for (EWTPSetupSettings& kind : resumed.kinds)
            kind.trailingMode = trailingMode;
        for (int n = 1; n <= count; ++n)
        {
            growing.bars.assign(full.all.begin(), full.all.begin() + n);
            growing.Calculate();
        }
        int exits = 0;
        for (int k = 0; k < CEWTP::kKinds; ++k)
        {
            const int expiry = CEWTP::ExpiryBars(k, 0);
            for (const bool isLong : {true, false})
            {
                const auto& a = isLong ? full.study.LongSetups(k) : full.study.ShortSetups(k);
                const auto& b = isLong ? resumed.LongSetups(k) : resumed.ShortSetups(k);
                // Must stop the test on a difference: equal lists have equal lengths, and the loop
                // below uses one index for both.
                ASSERT_EQ(ewtptest::Bars(a), ewtptest::Bars(b)) << k;
                for (size_t i = 0; i < a.size(); ++i)
                {
                    const TurningPointSetup& s = a[i];
                    // Entry 0 is the bar that reached Target1, entry 1 the first trailing stage
                    // and entry 2 the exit. A negative value means that it has not happened.
                    for (int j = 0; j < 3; ++j)
                        EXPECT_EQ(s.studyBars[j], b[i].studyBars[j])
                            << k << " bar " << s.bar << " field " << j;
                    const int hit = s.studyBars[0];
                    if (hit < 0)
                        continue;
                    // The first bar of the window that reached Target1.
                    EXPECT_LT(hit, s.bar + expiry);
                    // Starts at the setup's own bar, unlike the confirmation test, which begins
                    // one bar later. No bar before the recorded one may have touched the target,
                    // and the recorded one must have.
                    for (int t = s.bar; t <= hit; ++t)
                    {
                        const studytest::PriceBar& bar = full.all[static_cast<size_t>(t)];
                        const bool reached = isLong ? bar.high >= s.thirdLevel : bar.low <= s.thirdLevel;
                        EXPECT_EQ(reached, t == hit) << k << " bar " << s.bar << " at " << t;
                    }
                    // Looked at only after Target1 was reached, as the trail starts from there.
                    const int exit = s.studyBars[2];
                    if (exit < 0)
                        continue;
                    ++exits;
                    // Mode 0 exits on the tight line, modes 1 and 2 on the loose one. Longs use
                    // the line under the lows and shorts the one over the highs.
                    const int line = trailingMode == 1 || (trailingMode == 2 && exit >= 0)
                                         ? (isLong ? CEWTP::kLooseLows : CEWTP::kLooseHighs)
                                         : (isLong ? CEWTP::kTightLows : CEWTP::kTightHighs);
                    const double level = full.study.outputs[static_cast<size_t>(line)]->value(exit);
                    const studytest::PriceBar& bar = full.all[static_cast<size_t>(exit)];
                    // Touching the line counts as an exit; the price need not go through it.
                    EXPECT_TRUE(isLong ? bar.low <= level : bar.high >= level) << k << " exit " << exit;
                    // For a record with an exit, the first stage has a bar in mode 2 and in no
                    // other mode.
                    EXPECT_EQ(s.studyBars[1] >= 0, trailingMode == 2);
                }
            }
        }
        // Asked for each mode separately, so that none of them passes without a single exit.
        EXPECT_GT(exits, 0) << trailingMode;
    }
}

TEST(EWTP, AKindWithoutASwingRestartsInFullAtTheNextCalculation)
{
    ewtptest::Fixture full(500);
    ewtptest::ShowAll(full.study);
    full.price.Calculate();

    // With 20 bars the calculation goes through but finds no swing to build on, so the study
    // counts as computed while it has no records.
    studytest::FakePrice shortChart(
        std::vector<studytest::PriceBar>(full.all.begin(), full.all.begin() + 20));
    CEWTP study(&shortChart, nullptr, 3);
    ewtptest::ShowAll(study);
    shortChart.Calculate();
    ASSERT_TRUE(study.IsComputed());
    EXPECT_TRUE(ewtptest::Records(study).empty()) << "no oscillator value on 20 bars";
    // The chart grows from 20 to 500 bars in one step, and the study is not reset in between.
    shortChart.bars = full.all;
    shortChart.Calculate();
    EXPECT_FALSE(ewtptest::Records(study).empty());
    // Equal to a calculation that saw all 500 bars at once, so the short first round leaves no
    // trace in the result.
    EXPECT_EQ(ewtptest::Records(study), ewtptest::Records(full.study));

    study.Reset();
    // Reset empties the lists at once and does not wait for the next calculation.
    EXPECT_TRUE(ewtptest::Records(study).empty());
    EXPECT_FALSE(study.IsComputed());
}

TEST(EWTP, HeikinAshiAdjustPutsSetupsOnAFittingCandle)
{
    ewtptest::Fixture f(800);
    ewtptest::ShowAll(f.study);
    f.study.heikinAshi = 1;
    f.price.Calculate();
    int setups = 0;
    for (int k = 0; k < CEWTP::kKinds; ++k)
        for (const bool isLong : {true, false})
            for (const TurningPointSetup& s : isLong ? f.study.LongSetups(k) : f.study.ShortSetups(k))
            {
                const studytest::PriceBar& b = f.all[static_cast<size_t>(s.bar)];
                // A long needs a close strictly above the open. A short takes the rest, so a
                // candle with equal open and close passes for a short.
                EXPECT_EQ(b.haClose > b.haOpen, isLong) << k << " bar " << s.bar;
                ++setups;
            }
    EXPECT_GT(setups, 0);
}

TEST(EWTP, ShowOnlyTheMostRecentCountsDistinctSetupBars)
{
    ewtptest::Fixture f(800);
    ewtptest::ShowAll(f.study);
    f.study.showRecent = 1;
    f.study.recentCount = 3;
    f.price.Calculate();
    // Several kinds may have records at one bar; the set counts such a bar once, just as the
    // study's recent count must.
    std::set<int> bars;
    for (const ewtptest::RecordKey& key : ewtptest::Records(f.study))
        bars.insert(std::get<2>(key));
    // More distinct bars than the count of 3, so the range really leaves some out. It also shows
    // that the records before the range stay in the lists.
    ASSERT_GE(bars.size(), 5U);
    // Two steps back from the largest is the third latest bar: of 100, 200, 300, 400 and 500 it is
    // 300.
    EXPECT_EQ(f.study.GetDisplayFrom(), *std::next(bars.rbegin(), 2));

    // One more than there are distinct bars, the smallest count that cannot be met, so the range
    // falls back to the whole chart.
    f.study.recentCount = static_cast<int>(bars.size()) + 1;
    f.study.Reset();
    f.price.Calculate();
    EXPECT_EQ(f.study.GetDisplayFrom(), 0) << "fewer distinct bars than the count";
    f.study.showRecent = 0;
    f.study.Reset();
    f.price.Calculate();
    EXPECT_EQ(f.study.GetDisplayFrom(), 0);
}

TEST(EWTP, HoverDataWindowAndExportListTheLevelsOfTheMode)
{
    TurningPointSetup s;
    s.direction = 1;
    s.bar = 10;
    s.reference = 9.5;
    s.entry = 10.55;
    s.firstLevel = 11;
    s.secondLevel = 11.5;
    s.thirdLevel = 12.25;
    s.fullLevel = 14;
    // The third decimal shows the rounding: with two decimals 8.126 must read 8.13.
    s.stop = 8.126;
    struct Case
    {
        int direction;
        int mode;
        const char* text;
    };
    // A long lists its levels from Target2 down to Cancel and a short the other way round. Modes 0
    // and 1 name two entries, mode 2 names one and mode 3 none. The prices are the same in all
    // cases, so only order and labels change.
    for (const Case& c :
         {Case{1, 0, "Target2:\t14.00\nTarget1:\t12.25\nEntry2:\t11.50\nEntry1:\t11.00\nCancel:\t8.13"},
          Case{1, 2, "Target2:\t14.00\nTarget1:\t12.25\nEntry:\t10.55\nCancel:\t8.13"},
          Case{1, 3, "Target2:\t14.00\nTarget1:\t12.25\nCancel:\t8.13"},
          Case{-1, 1, "Cancel:\t8.13\nEntry1:\t11.00\nEntry2:\t11.50\nTarget1:\t12.25\nTarget2:\t14.00"},
          Case{-1, 2, "Cancel:\t8.13\nEntry:\t10.55\nTarget1:\t12.25\nTarget2:\t14.00"},
          Case{-1, 3, "Cancel:\t8.13\nTarget1:\t12.25\nTarget2:\t14.00"}})
    {
        s.direction = c.direction;
        EXPECT_EQ(CEWTP::HoverText(s, c.mode, 2), c.text) << c.direction << " " << c.mode;
    }

    ewtptest::Fixture f(800);
    ewtptest::ShowAll(f.study);
    DataWindowRows rows;
    f.study.FillDataWindow(100, rows);
    EXPECT_EQ(rows.GetCount(), 0) << "nothing before the first calculation";
    // Gives the data window records with one entry and with none, besides those of the kinds left
    // as they are.
    f.study.kinds[6].mode = 2;
    f.study.kinds[7].mode = 3;
    f.price.Calculate();
    std::vector<std::string> headers;
    EXPECT_EQ(f.study.GetExportHeaders(headers), 7);
    ASSERT_EQ(headers.size(), 7U);
    EXPECT_EQ(headers.front(), "EWTP Long/Short");

    // Rows per record by mode, and export cells: seven on every bar.
    int shared = 0;
    for (int bar = 0; bar < 800; ++bar)
    {
        int expectedRows = 0;
        int records = 0;
        for (int k = 0; k < CEWTP::kKinds; ++k)
            for (const auto* list : {&f.study.LongSetups(k), &f.study.ShortSetups(k)})
                for (const TurningPointSetup& s2 : *list)
                    if (s2.bar == bar)
                    {
                        const int mode = f.study.kinds[static_cast<size_t>(k)].mode;
                        // One row more than the hover text of the mode has lines: 4, 5 or 6. A bar
                        // with a record in mode 2 and one in mode 3 needs 5 + 4 = 9 rows.
                        expectedRows += mode == 3 ? 4 : mode == 2 ? 5 : 6;
                        ++records;
                        // Leaves the innermost loop alone, so a long and a short of one kind at
                        // this bar are both counted.
                        break;
                    }
        rows.Reset();
        f.study.FillDataWindow(bar, rows);
        EXPECT_EQ(rows.GetCount(), expectedRows) << bar;
        std::vector<std::string> texts;
        EXPECT_EQ(f.study.GetExportTexts(bar, 4, texts), 7);
        ASSERT_EQ(texts.size(), 7U) << bar;
        if (records == 0)
        {
            // A bar without records still gets seven empty cells, which keeps the columns of the
            // export in line.
            EXPECT_EQ(texts, std::vector<std::string>(7)) << bar;
        }
        if (records < 2)
            continue;
        ++shared;
        // Records at one bar share a cell, parted by semicolons: three records give two of them.
        // The first and the last column stand for the seven.
        EXPECT_EQ(static_cast<int>(std::count(texts[0].begin(), texts[0].end(), ';')), records - 1) << bar;
        EXPECT_EQ(static_cast<int>(std::count(texts[6].begin(), texts[6].end(), ';')), records - 1) << bar;
    }
    EXPECT_GT(shared, 0) << "some bar holds records of several kinds";
}

TEST(EWTP, RecordRoundTripsAndDefaultsFileKeepsEveryKind)
{
    // Ten bars are enough, since nothing is calculated here; the price supplies the number format
    // that a new study takes over.
    studytest::FakePrice price(ewtptest::SwingBars(10));
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kElliottWaveTurningPoints, &price, nullptr, 7);
    auto* saved = dynamic_cast<CEWTP*>(made.get());
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->CStudy::overlay);
    EXPECT_EQ(saved->input.outputIndex, 3);
    EXPECT_EQ(saved->numberFormat, StudyFormatCode(price.numberFormat));
    EXPECT_EQ(saved->GetDefaultFileName(), "KVElliottWaveTurningPoints");
    EXPECT_EQ(saved->kinds[7].pen.markerColor, static_cast<std::int32_t>(RGB(0x66, 0x99, 0xFF)));
    EXPECT_EQ(saved->kinds[6].multiplier, 1.1);
    // The changes are spread over different kinds, so settings read back into the wrong kind would
    // show.
    saved->kinds[3].show = 0;
    saved->kinds[6].atrLength = 21;
    saved->kinds[6].multiplier = 2.25;
    saved->kinds[8].mode = 3;
    saved->kinds[9].trailingMode = 2;
    saved->kinds[2].pen.markerType = 7;
    saved->hideOverlaps = 0;
    saved->recentCount = 4;
    saved->heikinAshi = 1;

    // Built without a price and with the id -1, so the 7 checked below can only come from the
    // stored record.
    CEWTP loaded(nullptr, nullptr, -1);
    studytest::TempFolder folder;
    osctest::WriteStore(folder.File("ewtp.kvs"), [&](CFlexiStore& s) { saved->Save(s); });
    ASSERT_TRUE(osctest::ReadStudy(folder.File("ewtp.kvs"), loaded));
    EXPECT_EQ(loaded.instanceId, 7);
    EXPECT_EQ(loaded.kinds[3].show, 0);
    EXPECT_EQ(loaded.kinds[6].atrLength, 21);
    EXPECT_EQ(loaded.kinds[6].multiplier, 2.25);
    EXPECT_EQ(loaded.kinds[8].mode, 3);
    EXPECT_EQ(loaded.kinds[9].trailingMode, 2);
    EXPECT_EQ(loaded.kinds[2].pen.markerType, 5) << "marker type 7 reads as 5";
    EXPECT_EQ(loaded.hideOverlaps, 0);
    EXPECT_EQ(loaded.recentCount, 4);
    EXPECT_EQ(loaded.heikinAshi, 1);
    for (size_t k = 0; k < 10; ++k)
    {
        // Kind 2 is left out because its marker type changes on reading, from 7 to 5, and would
        // not compare equal.
        if (k != 2)
        {
            EXPECT_TRUE(loaded.kinds[k] == saved->kinds[k]) << k;
        }
    }

    // The layout: the switches after the three base tags, then one group per kind.
    CFlexiStore store;
    ASSERT_TRUE(store.Open(folder.File("ewtp.kvs"), CFlexiStore::modeRead));
    // The tags of the group one level down.
    const auto innerTags = [&store]
    {
        // Reads until the group has no more records and calls no EndGroup itself. The calls around
        // it move the store on to the next group, so their number and order matter.
        std::vector<std::int32_t> tags;
        store.BeginGroup();
        while (const FlexiRecord* r = store.ReadNext())
            tags.push_back(r->tag);
        return tags;
    };
    store.BeginGroup();
    // The order is part of the check, not just the set of tags. Tag 405 is also in the list of a
    // kind below, so a tag has to be read by its group and not by its number alone.
    EXPECT_EQ(innerTags(), (std::vector<std::int32_t>{136, 137, 138, 418, 405, 332, 333, 484}));
    store.EndGroup();
    store.BeginGroup();
    EXPECT_EQ(innerTags(), (std::vector<std::int32_t>{128, 340, 368, 416, 415, 405, 404, 142}));
    store.Close();

    ASSERT_TRUE(saved->SaveFile(folder.File("UserEWTP.kvs")));
    // The defaults are read into a bare properties object, without a study or a chart, and values
    // of single kinds must still come through.
    CEWTPProperties defaults;
    ASSERT_TRUE(defaults.LoadFile(folder.File("UserEWTP.kvs")));
    EXPECT_EQ(defaults.kinds[6].multiplier, 2.25);
    EXPECT_EQ(defaults.kinds[9].trailingMode, 2);
    EXPECT_EQ(defaults.recentCount, 4);
}
