// The roadblock study: one block per touch of a band and re-arming only far
// from it, no block before bar 21 or on a bar without range, the filled or
// hollow decision of the following bars, the blocks in pixels, the alert
// counted at the platform's sound call, its range, rows and record.
#include "studies/classic/Roadblock.h"

#include "chart/ChartInfo.h"
#include "platform/system/Shell.h"
#include "studies/classic/DlgPropRoadblock.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/BarDrawingTestSupport.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/studies/PriceFakes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

using studytest::FakePrice;
using studytest::PriceBar;

namespace roadblocktest
{
PriceBar Bar(double high, double low, double close)
{
    PriceBar b;
    b.open = close;
    b.high = high;
    b.low = low;
    b.close = close;
    return b;
}

// Quiet bars around 100 (true range 2: bands at 96 and 104), with the lows
// of the listed bars pushed down to `low`.
std::vector<PriceBar> Quiet(int n, std::initializer_list<int> touches = {}, double low = 96.2)
{
    std::vector<PriceBar> bars(static_cast<size_t>(n), Bar(101, 99, 100));
    for (int i : touches)
        bars[static_cast<size_t>(i)].low = low;
    return bars;
}

std::vector<int> BlockBars(const CField& blocks)
{
    std::vector<int> bars;
    for (int i = 0; i < blocks.count(); ++i)
        if (blocks.value(i) != NO_VALUE)
            bars.push_back(i);
    return bars;
}

// Counts the asterisk sounds played while it lives.
class SoundCounter
{
public:
    SoundCounter()
        : m_previous(SetSoundPlayer(
              [this](const char* sound, DWORD flags)
              {
                  if (sound != nullptr && std::string(sound) == "SystemAsterisk" && (flags & SND_ALIAS) &&
                      (flags & SND_ASYNC))
                      ++count;
                  return TRUE;
              }))
    {
    }
    ~SoundCounter() { SetSoundPlayer(m_previous); }
    SoundCounter(const SoundCounter&) = delete;
    SoundCounter& operator=(const SoundCounter&) = delete;

    int count = 0;

private:
    SoundPlayer m_previous;
};

// A random walk of bars with the awkward cells the study meets: bars with the
// high under the low, gaps, stretches without range and, in the last 300 of
// every 1000 bars, whole bars missing and a missing close or high.
std::vector<PriceBar> RandomBars(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<PriceBar> bars;
    double mid = 100;
    for (int i = 0; i < n; ++i)
    {
        const bool afterGap = i % 1000 >= 400 && i % 1000 < 412;
        if (i % 1000 == 400)
            mid -= 15;
        else if (!afterGap)
            mid += (unit(random) - 0.5) * 2.5;
        const double half = 0.2 + unit(random) * 1.5;
        PriceBar bar = Bar(mid + half, mid - half, mid + (unit(random) - 0.5) * 2 * half);
        const double roll = i % 1000 >= 700 ? unit(random) : 1.0;
        if (afterGap || i % 700 >= 690)
            bar = Bar(mid, mid, mid);
        else if (unit(random) < 0.005)
            std::swap(bar.high, bar.low);
        else if (roll < 0.01)
            bar = PriceBar{};
        else if (roll < 0.02)
            bar.close = NO_VALUE;
        else if (roll < 0.03)
            bar.high = NO_VALUE;
        bars.push_back(bar);
    }
    return bars;
}

// The study's outputs worked out the plain way, one step after another: the
// true range operator, three separate averages, then the arming bar by bar.
struct Reference
{
    CField highBlocks{"HighBlocks"};
    CField lowBlocks{"LowBlocks"};
    CField closeMA{"CloseMA"};
    CField shiftATR{"ShiftATR"};
    CField testATR{"TestATR"};

    const CField* Output(int index) const
    {
        const CField* fields[] = {&highBlocks, &lowBlocks, &closeMA, &shiftATR, &testATR};
        return fields[index];
    }
};

// Whether `distance` lies beyond, or within, `limit` test ranges (a positive
// range spares the division).
bool Beyond(double distance, double range, double limit)
{
    return range > 0 ? distance > limit * range : distance / range > limit;
}
bool Within(double distance, double range, double limit)
{
    return range > 0 ? distance < limit * range : distance / range < limit;
}

bool ReferenceSide(bool& armed, double distance, double range)
{
    if (range == 0)
    {
        armed = armed || distance > 0;
        return false;
    }
    if (!armed)
    {
        armed = Beyond(distance, range, CRoadblock::kRearm);
        return false;
    }
    const bool touching = Within(distance, range, CRoadblock::kTouch);
    armed = !touching;
    return touching;
}

void ReferenceRoadblock(const FakePrice& price, Reference& r)
{
    const CField& high = *price.outputs[1];
    const CField& low = *price.outputs[2];
    const CField& close = *price.outputs[3];
    const CTrueRangeOperator trueRange(high, low, close);
    CalcSimpleMA(close, r.closeMA, 0, CRoadblock::kAveragePeriod, 1);
    CalcSimpleMA(trueRange, r.shiftATR, 0, CRoadblock::kAveragePeriod, 1);
    CalcSimpleMA(trueRange, r.testATR, 0, CRoadblock::kTestPeriod, 0);
    const int n = close.count();
    for (CField* blocks : {&r.highBlocks, &r.lowBlocks})
    {
        blocks->SetCount(n);
        std::fill_n(blocks->Values(), n, NO_VALUE);
    }
    bool lowArmed = true;
    bool highArmed = true;
    for (int i = CRoadblock::kAveragePeriod; i < n; ++i)
    {
        const double mean = r.closeMA.value(i);
        const double atr = r.shiftATR.value(i);
        const double range = r.testATR.value(i);
        const double h = high.value(i);
        const double l = low.value(i);
        if (mean == NO_VALUE || atr == NO_VALUE || range == NO_VALUE || h == NO_VALUE || l == NO_VALUE)
            continue;
        const double lower = mean - CRoadblock::kBandWidth * atr;
        const double upper = mean + CRoadblock::kBandWidth * atr;
        if (ReferenceSide(lowArmed, l - lower, range))
            r.lowBlocks[i] = lower;
        if (ReferenceSide(highArmed, upper - h, range))
            r.highBlocks[i] = upper;
    }
}

void ExpectOutputsOf(const CRoadblock& study, const FakePrice& price, const char* what)
{
    Reference expected;
    ReferenceRoadblock(price, expected);
    for (int k = 0; k < static_cast<int>(study.outputs.size()); ++k)
    {
        const CField& want = *expected.Output(k);
        const CField& got = *study.outputs[static_cast<size_t>(k)];
        ASSERT_EQ(got.count(), want.count()) << what << ": " << want.Name();
        for (int i = 0; i < want.count(); ++i)
            ASSERT_EQ(got.value(i), want.value(i)) << what << ": " << want.Name() << " at bar " << i;
    }
}
} // namespace roadblocktest

using roadblocktest::BlockBars;
using roadblocktest::Quiet;

TEST(Roadblock, OneTouchGivesOneBlockAndTheSideRearmsOnlyFarFromItsBand)
{
    // After three touches the lows stay at 96.8, inside 1.25 test ranges of
    // the band, or come back to 99, beyond them.
    std::vector<PriceBar> near = Quiet(60, {30, 31, 32});
    near[50].low = 95.5; // a touch of the band, which has widened by then
    std::vector<PriceBar> away = near;
    for (int i = 33; i < 50; ++i)
        near[static_cast<size_t>(i)].low = 96.8;
    struct Case
    {
        const char* name;
        std::vector<PriceBar> bars;
        std::vector<int> lowBlocks;
    };
    const Case cases[] = {
        {"three touches in a row, then far", away, {30, 50}},
        {"three touches in a row, staying near", near, {30}},
        {"21 bars never block", Quiet(21, {20}, 90), {}},
        {"bar 21 is the first judged", Quiet(22, {21}, 90), {21}},
    };
    for (const Case& c : cases)
    {
        FakePrice price(c.bars);
        CRoadblock study(&price, nullptr, 2);
        price.Calculate();
        EXPECT_EQ(BlockBars(*study.outputs[CRoadblock::kLowBlocks]), c.lowBlocks) << c.name;
        EXPECT_EQ(BlockBars(*study.outputs[CRoadblock::kHighBlocks]), std::vector<int>{}) << c.name;
    }

    FakePrice price(away);
    CRoadblock study(&price, nullptr, 2);
    price.Calculate();
    EXPECT_NEAR(study.outputs[CRoadblock::kLowBlocks]->value(30), 96.0, 1e-9) << "the lower band";
    EXPECT_EQ(study.outputs[CRoadblock::kCloseMA]->count(), 61) << "written one bar later";
    EXPECT_EQ(study.outputs[CRoadblock::kTestATR]->count(), 60);
}

TEST(Roadblock, ABarWithoutRangeGetsNoBlock)
{
    // A drop to 80 at bar 13, then flat bars: at bar 21 the low lies under
    // the lower band while the last eight bars had no range at all.
    std::vector<PriceBar> bars = Quiet(13);
    for (int i = 13; i < 22; ++i)
        bars.push_back(roadblocktest::Bar(80, 80, 80));
    FakePrice price(bars);
    CRoadblock study(&price, nullptr, 2);
    price.Calculate();
    ASSERT_EQ(study.outputs[CRoadblock::kTestATR]->value(21), 0.0);
    ASSERT_LT(80.0, study.outputs[CRoadblock::kCloseMA]->value(21) -
                        2 * study.outputs[CRoadblock::kShiftATR]->value(21));
    EXPECT_EQ(BlockBars(*study.outputs[CRoadblock::kLowBlocks]), std::vector<int>{});
}

TEST(Roadblock, TheNextBarsDecideFilledOrHollow)
{
    using roadblocktest::Bar;
    struct Case
    {
        const char* name;
        std::vector<PriceBar> bars;
        bool highSide;
        bool filled;
    };
    const Case cases[] = {
        {"a lower low within three bars",
         {Bar(10, 5, 7), Bar(9, 6, 7), Bar(9, 6, 7), Bar(9, 4, 5)},
         true,
         true},
        {"a higher high first", {Bar(10, 5, 7), Bar(9, 6, 7), Bar(11, 6, 7), Bar(9, 4, 5)}, true, false},
        {"the very next bar runs on and becomes the reference",
         {Bar(10, 5, 7), Bar(11, 6, 7), Bar(10, 7, 8), Bar(10, 5.5, 7)},
         true,
         true},
        {"after running on, a higher high",
         {Bar(10, 5, 7), Bar(11, 6, 7), Bar(12, 7, 8), Bar(9, 4, 5)},
         true,
         false},
        {"three quiet bars, then the second pass decides",
         {Bar(10, 5, 7), Bar(9, 6, 7), Bar(9, 6, 7), Bar(9, 6, 7), Bar(9, 5.5, 7)},
         true,
         true},
        {"the window runs past the last bar", {Bar(10, 5, 7), Bar(9, 6, 7), Bar(9, 6, 7)}, true, false},
        {"a low block: a higher high", {Bar(10, 5, 7), Bar(9, 6, 7), Bar(11, 6, 7)}, false, true},
        {"a low block: a lower low later",
         {Bar(10, 5, 7), Bar(9, 6, 7), Bar(9, 4, 7), Bar(11, 6, 7)},
         false,
         false},
    };
    for (const Case& c : cases)
    {
        FakePrice price(c.bars);
        CRoadblock study(&price, nullptr, 2);
        price.Calculate();
        EXPECT_EQ(study.IsConfirmed(0, c.highSide), c.filled) << c.name;
    }
}

TEST(Roadblock, FilledAndHollowBlocksInPixels)
{
    // The block at bar 30; bar 32 makes a higher high in one fixture only.
    std::vector<PriceBar> hollowBars = Quiet(40, {30, 31, 32});
    std::vector<PriceBar> filledBars = hollowBars;
    filledBars[32].high = 102;
    for (const auto& [bars, filled] : {std::pair{hollowBars, false}, std::pair{filledBars, true}})
    {
        FakePrice price(bars);
        CRoadblock study(&price, nullptr, 2);
        price.Calculate();
        ASSERT_EQ(BlockBars(*study.outputs[CRoadblock::kLowBlocks]), std::vector<int>{30});
        ASSERT_EQ(study.IsConfirmed(30, false), filled);

        bartest::BarImage image(200);
        study.valueScale.SetRange(106, 86); // 5 rows per unit
        image.valueAxis.AddScale(&study.valueScale);
        bartest::FixedTimeAxis axis;
        axis.spacing = 8;
        axis.first = 25;
        axis.last = 39;
        axis.originX = 40 - 25 * 8;
        study.Draw(&image.dc, CRect(0, 0, 200, 100), image.valueAxis, &axis);
        const int x = axis.IndexToX(30);
        const int y =
            image.valueAxis.ValueToY(study.valueScale, study.outputs[CRoadblock::kLowBlocks]->value(30));
        const COLORREF colour = study.lowColor;
        // Both shapes: the left edge and the top edge of a 24 x 16 box.
        EXPECT_EQ(image.At(x - 8, y), colour);
        EXPECT_EQ(image.At(x + 15, y - 8), colour);
        EXPECT_EQ(image.At(x + 15, y), colour) << "the right edge";
        EXPECT_EQ(image.At(x + 4, y), filled ? colour : bartest::BarImage::kPaper) << "the inside";
        EXPECT_EQ(image.At(x + 4, y + 9), filled ? bartest::BarImage::kPaper : colour) << "the lower bar";
        EXPECT_EQ(image.At(x - 9, y), bartest::BarImage::kPaper);
        EXPECT_EQ(image.At(x + 16, y), bartest::BarImage::kPaper);
    }
}

TEST(Roadblock, TheAlertSoundsOncePerNewSetOfBlocksForEachStudy)
{
    roadblocktest::SoundCounter sounds;
    // Two charts on different symbols, each with a block on its newest bar.
    FakePrice first(Quiet(31, {30}));
    std::vector<PriceBar> other = Quiet(31, {25, 30});
    FakePrice second(other);
    CRoadblock a(&first, nullptr, 2);
    CRoadblock b(&second, nullptr, 2);
    a.alert = b.alert = 1;
    for (int tick = 0; tick < 3; ++tick)
    {
        first.Calculate();
        second.Calculate();
    }
    EXPECT_EQ(sounds.count, 2) << "once per study, not on every tick";

    // A new block on an older bar changes the set: the alert sounds again.
    // Changed older bars start the chain over, as the price study does.
    first.bars[27].low = 96.2;
    first.bars[28].low = 99;
    first.ResetDependents();
    first.Calculate();
    ASSERT_EQ(BlockBars(*a.outputs[CRoadblock::kLowBlocks]), (std::vector<int>{27, 30}));
    EXPECT_EQ(sounds.count, 3);

    CRoadblock quiet(&first, nullptr, 3);
    first.Calculate();
    EXPECT_EQ(sounds.count, 3) << "the alert is off by default";
    first.bars.push_back(roadblocktest::Bar(101, 99, 100));
    a.alert = 1;
    first.Calculate();
    EXPECT_EQ(sounds.count, 3) << "no block on the newest bar";
}

TEST(Roadblock, APassResumedAtTheLastBarEqualsAWholeOne)
{
    // Swings wide enough to touch both bands now and then, a gap and a stretch
    // without range, so that both sides block, disarm and re-arm.
    std::vector<PriceBar> bars;
    for (int i = 0; i < 400; ++i)
    {
        const double mid = 100 + 6 * std::sin(i * 0.11) + 2 * std::sin(i * 0.9);
        const double half = 0.5 + (i % 4) * 0.4;
        bars.push_back(roadblocktest::Bar(mid + half, mid - half, mid + ((i % 3) - 1) * 0.3));
    }
    bars[120] = PriceBar{};
    for (int i = 200; i < 212; ++i)
        bars[static_cast<size_t>(i)] = roadblocktest::Bar(100, 100, 100);

    FakePrice ticked(std::vector<PriceBar>(bars.begin(), bars.begin() + 30));
    CRoadblock resumed(&ticked, nullptr, 2);
    ticked.Calculate();
    for (size_t n = 30; n <= bars.size(); ++n)
    {
        // The newest bar ticks through a touch of either band and back before it is final.
        const PriceBar final = ticked.bars.back();
        for (const double swing : {-9.0, 9.0, 0.0})
        {
            PriceBar& newest = ticked.bars.back();
            newest.high = final.high + swing;
            newest.low = final.low + swing;
            ticked.Calculate();
        }
        ticked.bars.back() = final;
        ticked.Calculate();
        if (n < bars.size())
            ticked.bars.push_back(bars[n]);
    }

    FakePrice whole(bars);
    CRoadblock fresh(&whole, nullptr, 2);
    whole.Calculate();
    ASSERT_GT(BlockBars(*fresh.outputs[CRoadblock::kLowBlocks]).size(), 2u);
    ASSERT_GT(BlockBars(*fresh.outputs[CRoadblock::kHighBlocks]).size(), 2u);
    for (size_t k = 0; k < fresh.outputs.size(); ++k)
    {
        const CField& expected = *fresh.outputs[k];
        const CField& actual = *resumed.outputs[k];
        ASSERT_EQ(actual.count(), expected.count()) << expected.Name();
        for (int i = 0; i < expected.count(); ++i)
            ASSERT_EQ(actual.value(i), expected.value(i)) << expected.Name() << " at bar " << i;
    }
}

TEST(Roadblock, WholeAndResumedPassesEqualAPlainReferenceOnALongRandomSeries)
{
    using roadblocktest::ExpectOutputsOf;
    const std::vector<PriceBar> bars = roadblocktest::RandomBars(3000, 61);
    FakePrice price(bars);
    CRoadblock study(&price, nullptr, 2);
    price.Calculate();
    ASSERT_GT(BlockBars(*study.outputs[CRoadblock::kLowBlocks]).size(), 10u);
    ASSERT_GT(BlockBars(*study.outputs[CRoadblock::kHighBlocks]).size(), 10u);
    ExpectOutputsOf(study, price, "whole");

    // Another, shorter history after a reset: nothing of the first may show through.
    price.bars = roadblocktest::RandomBars(1500, 62);
    price.ResetDependents();
    price.Calculate();
    ExpectOutputsOf(study, price, "after a reset");

    // Bars arriving a few at a time, then many at once, each pass resuming
    // at the last computed bar.
    const std::vector<PriceBar> more = roadblocktest::RandomBars(3000, 63);
    price.bars.assign(more.begin(), more.begin() + 40);
    price.ResetDependents();
    price.Calculate();
    for (size_t n = 41; n <= 1500; n += 1 + n % 7)
    {
        price.bars.assign(more.begin(), more.begin() + static_cast<std::ptrdiff_t>(n));
        price.Calculate();
    }
    ExpectOutputsOf(study, price, "bar by bar");
    price.bars = more;
    price.Calculate();
    ExpectOutputsOf(study, price, "many bars at once");
}

TEST(Roadblock, RangeRowsRecordAndFactory)
{
    FakePrice price(Quiet(40, {30}));
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kRoadblock, &price, nullptr, 2);
    auto* study = dynamic_cast<CRoadblock*>(made.get());
    ASSERT_NE(study, nullptr);
    EXPECT_TRUE(study->overlay);
    EXPECT_EQ(study->GetDefaultFileName(), "Roadblock");
    price.Calculate();
    study->GetValueRange(0, 29);
    EXPECT_EQ(study->rangeHigh, -DBL_MAX);
    EXPECT_EQ(study->rangeLow, DBL_MAX);
    study->GetValueRange(0, 39);
    EXPECT_NEAR(study->rangeHigh, 96.0, 1e-9);
    EXPECT_NEAR(study->rangeLow, 96.0, 1e-9);

    DataWindowRows rows;
    study->FillDataWindow(30, rows);
    ASSERT_EQ(rows.GetCount(), 2);
    EXPECT_STREQ(rows.GetRow(0).name, "RdblkHigh");
    EXPECT_STREQ(rows.GetRow(1).name, "RdblkLow");
    EXPECT_EQ(rows.GetRow(1).colour, static_cast<int>(study->lowColor));

    price.instanceId = 5;
    CRoadblock saved(&price, nullptr, 4);
    saved.alert = 1;
    saved.highColor = RGB(1, 2, 3);
    saved.lowColor = RGB(4, 5, 6);
    CRoadblock loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.alert, 1);
    EXPECT_EQ(loaded.highColor, RGB(1, 2, 3));
    EXPECT_EQ(loaded.lowColor, RGB(4, 5, 6));
    EXPECT_EQ(loaded.input.sourceId, 5);
    EXPECT_EQ(loaded.GetColor(), RGB(1, 2, 3));
}

class DlgPropRoadblockTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropRoadblockTest, TakesTheAlertSwitch)
{
    CDlgPropRoadblock dialog(&parent);
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.CheckDlgButton(CDlgPropRoadblock::kAlertId, BST_CHECKED);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.alert, 1);
    EXPECT_EQ(dialog.highColor, RGB(204, 51, 204));
}
