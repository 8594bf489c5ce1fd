/*
 * Checks how a projected curve is interpolated between computed bars and in what order and on
 * which thread those bars are computed. OrderSegments moves the most useful segments of a list
 * into a priority list and leaves the rest ranked from coarse to fine. The runner computes the
 * priority part inside Start and the remainder on a background chore, and its results wait in a
 * queue until PopResults moves them into the state that Start returned. Since the chore runs on
 * its own thread, the tests poll counters rather than expect work to be done at once.
 */
#include "views/projection/ProjectionCurve.h"
#include "views/projection/ProjectionTaskRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

namespace projection_scheduling_test
{
constexpr double kDay = 86400.0;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using Points = std::map<double, double>;

// The map already holds plain numbers, so the accessor returns its argument unchanged. The curve
// refers to the map by pointer, which must outlive it.
double At(const Points& points, double x)
{
    const ProjectionCurve<double> curve([](double v) { return v; }, &points, nullptr, 0.1);
    return InterpolateSortedValues(curve, x);
}

struct CurveCase
{
    const char* name;
    Points points;
    double x;
    double expected; // NaN: the result must be NaN
};

// Outside the keys the nearest segment is extended: with 1 and 3 at days 1 and 2 the slope is 2
// per day, so day 0 gives -1. Between keys, a NaN to the left of the interval is tolerated, but
// one on its bounds or to its right is not.
TEST(ProjectionCurveTest, TableOfEndsKeysAndNaNRules)
{
    const std::vector<CurveCase> cases = {
        {"empty map", {}, 5.0, 0.0},
        {"single entry, any x", {{kDay, 7.0}}, -1e9, 7.0},
        {"two entries, midway", {{0, 1.0}, {kDay, 3.0}}, kDay / 2, 2.0},
        {"two entries, after the last", {{0, 1.0}, {kDay, 3.0}}, 2 * kDay, 5.0},
        {"before the first key extrapolates", {{kDay, 1.0}, {2 * kDay, 3.0}, {3 * kDay, 4.0}}, 0, -1.0},
        {"after the last of three", {{0, 1.0}, {kDay, 3.0}, {2 * kDay, 4.0}}, 3 * kDay, 5.0},
        {"interior key exactly", {{0, 1.0}, {kDay, 2.0}, {2 * kDay, 4.0}, {3 * kDay, 8.0}}, 2 * kDay, 4.0},
        {"NaN left of the interval keeps a finite result",
         {{0, kNaN}, {kDay, 2.0}, {2 * kDay, 4.0}, {3 * kDay, 8.0}},
         1.5 * kDay,
         0.0 /* checked finite below */},
        {"NaN right of the interval gives NaN",
         {{0, 1.0}, {kDay, 2.0}, {2 * kDay, 4.0}, {3 * kDay, kNaN}},
         1.5 * kDay,
         kNaN},
        {"NaN bounding the interval gives NaN",
         {{0, 1.0}, {kDay, kNaN}, {2 * kDay, 4.0}, {3 * kDay, 8.0}},
         1.5 * kDay,
         kNaN},
        // A computed bar beside one without a value still shows its own value.
        {"key beside a NaN entry gives its value", {{0, kNaN}, {kDay, 2.0}, {2 * kDay, 4.0}}, kDay, 2.0},
        {"key left of a NaN entry gives its value",
         {{0, 1.0}, {kDay, 2.0}, {2 * kDay, kNaN}, {3 * kDay, 4.0}},
         kDay,
         2.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const double got = At(c.points, c.x);
        // This finds names that start with "NaN left". That row asks for a finite result, and its
        // expected 0.0 is not compared.
        if (std::string(c.name).rfind("NaN left", 0) == 0)
            EXPECT_TRUE(std::isfinite(got));
        else if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << got;
        else
            EXPECT_NEAR(got, c.expected, 1e-12);
    }
}

TEST(ProjectionCurveTest, CubicStaysInsideItsIntervalAndIsNotTheStraightLine)
{
    const Points doubling = {{0, 1.0}, {kDay, 2.0}, {2 * kDay, 4.0}, {3 * kDay, 8.0}};
    const double mid = At(doubling, 1.5 * kDay);
    EXPECT_GT(mid, 2.0);
    EXPECT_LT(mid, 4.0);
    // A straight line would give exactly 3 halfway between 2 and 4, so the result has to keep away
    // from it.
    EXPECT_GT(std::fabs(mid - 3.0), 1e-3);

    const Points peak = {{0, 1.0}, {kDay, 3.0}, {2 * kDay, 1.0}, {3 * kDay, 0.0}};
    // The step is 5400 seconds, which a double holds exactly, so the loop also reaches the right
    // end of the interval.
    for (double x = kDay; x <= 2 * kDay; x += kDay / 16)
        EXPECT_LE(At(peak, x), 3.0) << x;
    // Flat at the peak: just right of it the curve is still near 3.
    EXPECT_GT(At(peak, kDay + kDay / 16), 2.9);
}

// The stock leg has no expiration set and must not win as the earliest date. With no option leg at
// all, the answer is 0.
TEST(ProjectionCurveTest, EarliestLegExpirationSkipsTheStock)
{
    OptionSpread::Leg stock;
    stock.isStock = true;
    stock.quantity = 100;
    OptionSpread::Leg june, july;
    june.expiration = 1718841600;
    july.expiration = 1721260800;
    EXPECT_EQ(GetEarliestLegExpiration(std::vector<OptionSpread::Leg>{stock}), 0);
    EXPECT_EQ(GetEarliestLegExpiration(std::vector<OptionSpread::Leg>{july, stock, june}), june.expiration);
    EXPECT_EQ(GetEarliestLegExpiration(std::vector<OptionSpread::Leg>{june, july}), june.expiration);
}

// Turns the map from day to rank into a list of days by rank. A rank beyond the number of days
// makes at() throw, which fails the test.
std::vector<int> RankOrder(const std::vector<DayInterval>& runs)
{
    const auto ranks = RankByBisection(runs);
    std::vector<int> order(ranks.size());
    for (const auto& [day, rank] : ranks)
        order.at(rank) = day;
    return order;
}

// A run is a start and a length, and its two ends are not ranked. {0, 16} ranks days 1 to 15:
// first 8, then 4 and 12, then the quarters' midpoints, then the odd days. {3, 2} has day 4 alone.
TEST(ProjectionOrderTest, BisectionRanksCoarseToFine)
{
    EXPECT_EQ(RankOrder({{0, 16}}), (std::vector<int>{8, 4, 12, 10, 2, 14, 6, 5, 13, 1, 9, 7, 15, 3, 11}));
    EXPECT_EQ(RankOrder({{3, 2}}), (std::vector<int>{4}));

    const auto ranks = RankByBisection({{200, 5}, {0, 100}});
    ASSERT_TRUE(ranks.count(203));
    // Five levels of halving rank 1 + 2 + 4 + 8 + 16 = 31 days of the long run. Its pieces are
    // then shorter than 5, so the short run's midpoint comes next.
    EXPECT_EQ(ranks.at(203), 31); // after the long run's first five halving levels
    for (const auto& [day, rank] : ranks)
        if (rank < 31)
        {
            EXPECT_LT(day, 100) << rank;
        }
}

// A run starts one day before its first day and ends one day after its last. Days 1 and 3 stay
// together as 0 to 4; the step from 3 to 6 is above two and opens a second run, 5 to 8.
TEST(ProjectionOrderTest, RunsSplitOnGapsAboveTwo)
{
    EXPECT_EQ(BuildSegmentRuns({}), std::vector<DayInterval>{});
    EXPECT_EQ(BuildSegmentRuns({1, 2, 3}), (std::vector<DayInterval>{{0, 4}}));
    EXPECT_EQ(BuildSegmentRuns({1, 3, 6, 7}), (std::vector<DayInterval>{{0, 4}, {5, 3}}));
}

using Segment = ProjectionSegment<double>;
using Results = std::map<double, ProjectionCommon::DataPoint>;

// Segments for days 0..n-1 built as the spread value study does: from the
// last real bar (most days) towards the expiration (0 days).
std::list<Segment> Bars(int n, double price = 100.0)
{
    std::list<Segment> list;
    // Days count down while time goes up by a day: Bars(5) starts with 4 days at time 1000 and
    // ends with 0 days at 1000 + 4 * 86400.
    for (int i = 0; i < n; ++i)
        list.push_back({n - 1 - i, {0.3}, price, 5.0, 1000 + i * 86400});
    return list;
}

TEST(ProjectionOrderTest, PriorityTakesTheEndsThenAnchorsThenCoarsestPoints)
{
    auto list = Bars(40);
    // Anchors are given as times. Bar 20 of 40 has 39 - 20 = 19 days left, the fifth entry
    // expected below.
    const int anchor = 1000 + 20 * 86400;
    const auto priority = OrderSegments(list, Results{}, {anchor});
    ASSERT_EQ(priority.size(), 8u);
    std::vector<int> days;
    for (const auto& s : priority)
        days.push_back(s.days);
    EXPECT_EQ((std::vector<int>{days.begin(), days.begin() + 5}), (std::vector<int>{0, 1, 39, 38, 19}));
    // The prioritised segments are taken out of the list itself, which leaves 40 - 8 = 32.
    EXPECT_EQ(list.size(), 32u);
    // The rest starts at the coarsest midpoint of the gaps left.
    EXPECT_EQ(days[5], 20);
}

TEST(ProjectionOrderTest, HeldResultsAreNeitherPrioritisedNorQueued)
{
    auto list = Bars(12);
    Results held;
    // Held results are keyed by the segment's time; these two are the first and the last bar.
    held[1000.0] = {};
    held[1000.0 + 11 * 86400] = {};
    const auto priority = OrderSegments(list, held, {});
    for (const auto& s : priority)
        EXPECT_TRUE(s.time != 1000 && s.time != 1000 + 11 * 86400);
    for (const auto& s : list)
        EXPECT_TRUE(s.time != 1000 && s.time != 1000 + 11 * 86400);
    EXPECT_EQ(priority.size() + list.size(), 10u);
}

// A NaN payload makes a segment unequal even to itself, as usual for floating point. A different
// number of volatilities also makes two segments differ.
TEST(ProjectionOrderTest, SegmentEqualityTreatsNaNAsDifferent)
{
    const Segment a{3, {0.3, 0.4}, 100.0, 5.0, 77};
    EXPECT_EQ(a, a);
    Segment b = a;
    b.legVolatilities.push_back(0.5);
    EXPECT_FALSE(a == b);
    Segment nan = a;
    nan.payload = kNaN;
    EXPECT_FALSE(nan == nan);
    ProjectionSegment<std::set<double>> s1{1, {}, {1.0, 2.0}, 0, 5}, s2 = s1;
    EXPECT_EQ(s1, s2);
    s2.payload.insert(3.0);
    EXPECT_FALSE(s1 == s2);
}

// A pricer that counts its calls and can be held at a gate.
struct CountingPricer
{
    std::atomic<int> calls{0};
    // A test that holds this mutex stalls the pricer inside a segment.
    std::mutex gate;

    // The returned function captures this, so the pricer has to stay alive while a chore may still
    // call it.
    ProjectionTaskRunner<double, ProjectionCommon::DataPoint>::Compute Compute()
    {
        return [this](const Segment& s, auto& worker)
        {
            std::lock_guard<std::mutex> hold(gate);
            // Counted before the push: a count of n says that n segments were begun, not that n
            // results are queued.
            ++calls;
            ProjectionCommon::DataPoint p;
            p.value = s.payload + s.days;
            worker.results.Push({s.time, p});
        };
    }
};

using Runner = ProjectionTaskRunner<double, ProjectionCommon::DataPoint>;

Runner::Plan ValuePlan()
{
    Runner::Plan plan;
    plan.reusePrevious = true;
    plan.priority = true;
    plan.refreshThreshold = 20;
    return plan;
}

// Polls every 2 ms and gives up after 5 seconds, so that a chore which never finishes fails the
// test instead of hanging it.
template <typename Predicate> bool WaitFor(Predicate done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Five segments fit into the priority part, so they are priced before Start returns and no chore
// remains to be current. The results still have to be popped.
TEST(ProjectionRunnerTest, ShortProjectionRunsAtOnceAndKeepsNoState)
{
    Runner runner;
    CountingPricer pricer;
    const auto state = runner.Start(Bars(5), ValuePlan(), pricer.Compute(), [] {});
    EXPECT_EQ(pricer.calls.load(), 5);
    EXPECT_EQ(runner.Current(), nullptr);
    EXPECT_TRUE(Runner::PopResults(state));
    EXPECT_EQ(state->results.size(), 5u);
}

TEST(ProjectionRunnerTest, UnchangedInputIsDetectedAndEqualLeadingSegmentsAreReused)
{
    Runner runner;
    CountingPricer pricer;
    std::atomic<int> refreshes{0};
    const auto first = runner.Start(Bars(60), ValuePlan(), pricer.Compute(), [&] { ++refreshes; });
    ASSERT_TRUE(WaitFor([&] { return pricer.calls.load() == 60; }));
    EXPECT_TRUE(runner.IsUnchanged(Bars(60)));
    EXPECT_FALSE(runner.IsUnchanged(Bars(60, 101.0)));
    // 52 in the background: refreshes after 21 and 42, then once for the rest.
    ASSERT_TRUE(WaitFor([&] { return refreshes.load() == 3; }));

    // Only the last 10 bars change (a later anchor moved).
    auto moved = Bars(60);
    int i = 0;
    for (auto& s : moved)
        if (i++ >= 50)
            s.payload = 120.0;
    pricer.calls = 0;
    const auto second = runner.Start(moved, ValuePlan(), pricer.Compute(), [] {});
    // The 50 equal leading segments have their results in the new state as soon as Start returns,
    // which leaves 10 to compute.
    EXPECT_EQ(second->results.size(), 50u);
    ASSERT_TRUE(WaitFor([&] { return pricer.calls.load() == 10; }));
    // A short pause gives surplus calls time to show up before the count is checked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(pricer.calls.load(), 10);
}

// With the times moved by a day, the very first segment already differs, so there is no equal
// leading stretch to reuse and 30 more calls follow.
TEST(ProjectionRunnerTest, ShiftedBarsReuseNothing)
{
    Runner runner;
    CountingPricer pricer;
    runner.Start(Bars(30), ValuePlan(), pricer.Compute(), [] {});
    ASSERT_TRUE(WaitFor([&] { return pricer.calls.load() == 30; }));
    auto shifted = Bars(30);
    for (auto& s : shifted)
        s.time += 86400;
    const auto state = runner.Start(shifted, ValuePlan(), pricer.Compute(), [] {});
    EXPECT_TRUE(state->results.empty());
    ASSERT_TRUE(WaitFor([&] { return pricer.calls.load() == 60; }));
}

TEST(ProjectionRunnerTest, CancelledChoreStopsAfterItsSegmentWithoutRefreshing)
{
    auto runner = std::make_unique<Runner>();
    CountingPricer pricer;
    std::atomic<int> refreshes{0};
    Runner::Plan plan = ValuePlan();
    plan.priority = false; // everything on the chore
    // With a threshold of zero even a first result would be due a refresh, so a count of zero
    // shows that the cancelled chore sent none.
    plan.refreshThreshold = 0;
    std::unique_lock<std::mutex> hold(pricer.gate); // the chore waits inside its first segment
    runner->Start(Bars(100), plan, pricer.Compute(), [&] { ++refreshes; });
    runner->Release();
    // The gate has to open before the runner is destroyed: the destructor waits for the chore, and
    // the chore waits for the gate.
    hold.unlock();
    runner.reset(); // returns once the chore has ended
    EXPECT_LE(pricer.calls.load(), 1);
    EXPECT_EQ(refreshes.load(), 0);
}

// Without priority the segments are computed in list order, here from 0 days up to 4. The sentinel
// adds a result under key 0.0, which makes 5 + 1 = 6.
TEST(ProjectionRunnerTest, SentinelAndSequenceForBreakEvens)
{
    using SetRunner = ProjectionTaskRunner<std::set<double>, std::set<double>>;
    SetRunner runner;
    std::vector<int> order;
    std::mutex lock;
    SetRunner::Plan plan;
    plan.sentinel = true;
    std::list<ProjectionSegment<std::set<double>>> list;
    for (int i = 4; i >= 0; --i) // built from the last index down
        list.push_back({4 - i, {0.3}, {100.0}, 5.0, 1000 + i * 86400});
    std::atomic<int> done{0};
    const auto state = runner.Start(
        list, plan,
        [&](const auto& s, auto& worker)
        {
            std::lock_guard<std::mutex> g(lock);
            order.push_back(s.days);
            worker.results.Push({s.time, {s.payload}});
            // Raised after the push, so a count of 5 means that the results are all queued and
            // that order is no longer written to.
            ++done;
        },
        [] {});
    ASSERT_TRUE(WaitFor([&] { return done.load() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(SetRunner::PopResults(state));
    EXPECT_EQ(state->results.count(0.0), 1u);
    EXPECT_EQ(state->results.size(), 6u);
}
} // namespace projection_scheduling_test
