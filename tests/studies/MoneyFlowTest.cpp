// The money-flow studies: Chaikin money flow and the money-flow index against
// a plain calculation (at once and bar by bar), the bars they need, the CMF
// output named after its title, the fixed scale of the indexes, the cycle
// index's derived length, the records and the dialogs.
#include "studies/classic/CMF.h"
#include "studies/classic/DlgPropCMF.h"
#include "studies/classic/DlgPropModMFI.h"
#include "studies/classic/MFI.h"
#include "studies/classic/ModMFI.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/SwingKernels.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/PriceFakes.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using studytest::FakePrice;
using studytest::PriceBar;
using studytest::ReadFileBytes;
using studytest::TempFolder;

namespace
{
// A wave with uneven ranges and volumes; no bar has high equal to low.
std::vector<PriceBar> MoneyFlowBars(int count)
{
    std::vector<PriceBar> bars;
    for (int i = 0; i < count; ++i)
    {
        PriceBar b;
        // The sine moves the close by up to 10 either side of 50 and i % 3 adds 0, 1 or 2, so
        // prices both rise and fall and the index gets flows on both sides.
        b.close = 50 + 10 * std::sin(i * 0.37) + (i % 3);
        b.open = 50 + 10 * std::sin((i - 1) * 0.37);
        // High lies at least 0.5 above the larger of open and close and low at least 0.25 below
        // the smaller, so the range is never under 0.75 and CloseLocation can divide by it.
        b.high = std::max(b.open, b.close) + 0.5 + (i % 4) * 0.25;
        b.low = std::min(b.open, b.close) - 0.25 - (i % 5) * 0.2;
        // Volumes stay between 1000 and 1499, so a window's volume sum is never zero.
        b.volume = 1000 + (i * 37) % 500;
        bars.push_back(b);
    }
    return bars;
}

// Gives where the close lies in the bar's range, from -1 at the low to 1 at the high. With low 10,
// high 12 and close 11.5 it is (1.5 - 0.5) / 2 = 0.5. High must differ from low.
double CloseLocation(const PriceBar& b)
{
    return ((b.close - b.low) - (b.high - b.close)) / (b.high - b.low);
}

// Full windows only: the bars n - 1 and later.
std::vector<double> PlainCMF(const std::vector<PriceBar>& bars, int n)
{
    std::vector<double> out(bars.size(), NO_VALUE);
    for (size_t i = static_cast<size_t>(n - 1); i < bars.size(); ++i)
    {
        double flow = 0;
        double volume = 0;
        // The window is the n bars ending at i: for n = 7 the first i is 6 and k runs from 0 to 6.
        // The sums are built afresh for each bar, so no error can carry over from one bar to the
        // next.
        for (size_t k = i + 1 - static_cast<size_t>(n); k <= i; ++k)
        {
            flow += CloseLocation(bars[k]) * bars[k].volume;
            volume += bars[k].volume;
        }
        out[i] = flow / volume;
    }
    return out;
}

// From bar n on: the flows of bars i - n + 1 .. i, each against the bar before.
std::vector<double> PlainMFI(const std::vector<PriceBar>& bars, int n)
{
    const auto typical = [&](size_t i) { return (bars[i].high + bars[i].low + bars[i].close) / 3; };
    std::vector<double> out(bars.size(), NO_VALUE);
    // Starts one bar later than PlainCMF because typical(k - 1) must exist for the window's first
    // bar: with n = 5 the first i is 5, k starts at 1 and is compared with bar 0.
    for (size_t i = static_cast<size_t>(n); i < bars.size(); ++i)
    {
        double positive = 0;
        double negative = 0;
        for (size_t k = i + 1 - static_cast<size_t>(n); k <= i; ++k)
        {
            // A bar whose typical price equals the one before adds to neither side.
            if (typical(k) > typical(k - 1))
                positive += typical(k) * bars[k].volume;
            else if (typical(k) < typical(k - 1))
                negative += typical(k) * bars[k].volume;
        }
        // Without negative flow the ratio has no value, so the bar keeps NO_VALUE and is left out
        // of the comparison. With 300 positive and 100 negative the result is 100 - 100 / 4 = 75.
        if (negative > 0)
            out[i] = 100 - 100 / (positive / negative + 1);
    }
    return out;
}

// Compares where the plain calculation has a value.
void ExpectFlowValues(const CField& field, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ(field.count(), static_cast<int>(expected.size())) << what;
    int compared = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != NO_VALUE)
        {
            EXPECT_NEAR(field.value(static_cast<int>(i)), expected[i], 1e-9) << what << " bar " << i;
            ++compared;
        }
    // Bars without an expected value are skipped, so this guards against a pass in which hardly
    // anything was compared. Forty bars with a CMF length of 7 give 34 values.
    EXPECT_GT(compared, 10) << what;
}

// Grows the price one bar at a time and calculates twice at each length, first with a provisional
// last bar and then with the real one. Calculating the price drives the studies attached to it, so
// one run serves several studies. A running sum that keeps part of the provisional bar shows up in
// the final values.
template <class Study> void RunBarByBar(Study& study, FakePrice& growing, const std::vector<PriceBar>& all)
{
    for (size_t n = 1; n <= all.size(); ++n)
    {
        growing.bars.assign(all.begin(), all.begin() + static_cast<long>(n));
        // Closing on the low gives a close location of -1, and a volume of 1e6 outweighs the real
        // 1000 to 1499, so a leftover from this bar would be far outside the tolerance.
        growing.bars.back().close = growing.bars.back().low;
        growing.bars.back().volume = 1e6;
        growing.Calculate();
        growing.bars.back() = all[n - 1];
        growing.Calculate();
    }
}
} // namespace

TEST(MoneyFlow, MatchesThePlainCalculationAtOnceAndBarByBar)
{
    const std::vector<PriceBar> bars = MoneyFlowBars(40);
    FakePrice price(bars);
    CCMF cmf(&price, nullptr, 2);
    cmf.length = 7;
    CMFI mfi(&price, nullptr, 3);
    mfi.length = 5;
    price.Calculate();
    ExpectFlowValues(*cmf.outputs[0], PlainCMF(bars, 7), "CMF");
    // ExpectFlowValues skips bars without an expected value, so the empty start of the CMF is
    // checked here on its own.
    EXPECT_EQ(cmf.outputs[0]->value(0), NO_VALUE);
    ExpectFlowValues(*mfi.outputs[0], PlainMFI(bars, 5), "MFI");

    FakePrice growing;
    CCMF cmfResumed(&growing, nullptr, 4);
    cmfResumed.length = 7;
    CMFI mfiResumed(&growing, nullptr, 5);
    mfiResumed.length = 5;
    RunBarByBar(cmfResumed, growing, bars);
    ExpectFlowValues(*cmfResumed.outputs[0], PlainCMF(bars, 7), "CMF bar by bar");
    ExpectFlowValues(*mfiResumed.outputs[0], PlainMFI(bars, 5), "MFI bar by bar");
}

TEST(MoneyFlow, CMFNeedsLengthBarsAndMFIMoreThanLength)
{
    struct Case
    {
        int command;
        int bars;
        bool computed;
    };
    // Both studies start with length 21. CMF can fill its first window with 21 bars; the index
    // needs a 22nd because its first flow is judged against the bar before.
    const Case cases[] = {
        {study_ids::kChaikinMoneyFlow, 20, false},
        {study_ids::kChaikinMoneyFlow, 21, true},
        {study_ids::kMoneyFlowIndex, 21, false},
        {study_ids::kMoneyFlowIndex, 22, true},
    };
    for (const Case& c : cases)
    {
        FakePrice price(MoneyFlowBars(c.bars));
        std::unique_ptr<CStudy> study = CreateStudy(c.command, &price, nullptr, 2);
        ASSERT_NE(study, nullptr);
        price.Calculate();
        EXPECT_EQ(study->IsComputed(), c.computed) << c.command << " on " << c.bars << " bars";
    }
}

TEST(MoneyFlow, CommandsTitlesAndFormats)
{
    struct Case
    {
        int command;
        const char* title;
        const char* file;
        int format;
    };
    FakePrice price(MoneyFlowBars(5));
    price.numberFormat = 2;
    const Case cases[] = {
        {study_ids::kChaikinMoneyFlow, "CMF(21)", "CMF", 4},
        {study_ids::kMoneyFlowIndex, "MFI(21)", "MFI", 4},
        // Not yet calculated: no derived length.
        {study_ids::kModMFI, "Mod MFI(-1)", "ModMFI", 4},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CStudy> study = CreateStudy(c.command, &price, nullptr, 2);
        ASSERT_NE(study, nullptr) << c.title;
        std::string title;
        study->GetTitle(title);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(study->GetDefaultFileName(), c.file);
        EXPECT_FALSE(study->overlay);
        EXPECT_EQ(study->inheritsFormat, 1);
    }
    CCMF cmf(&price, nullptr, 3);
    EXPECT_EQ(cmf.numberFormat, 4) << "two more decimals than the source";
    EXPECT_EQ(cmf.outputs[0]->Name(), "CMF(21)");
}

// The output's name contains the length, so it goes stale if the length changes without a rename.
// Applying properties and loading a record both change the length, and both must end at CMF(14).
TEST(MoneyFlow, CMFOutputTakesTheTitleAfterApplyAndLoad)
{
    FakePrice price(MoneyFlowBars(30));
    CCMF cmf(&price, nullptr, 2);
    price.Calculate();
    CCMFProperties edited;
    edited.length = 14;
    edited.pen.color = static_cast<std::int32_t>(RGB(1, 2, 3));
    cmf.ApplyProperties(edited);
    EXPECT_EQ(cmf.outputs[0]->Name(), "CMF(14)");
    EXPECT_EQ(cmf.GetColor(), RGB(1, 2, 3));
    DataWindowRows rows;
    cmf.FillDataWindow(25, rows);
    ASSERT_EQ(rows.GetCount(), 1);
    EXPECT_STREQ(rows.GetRow(0).name, "CMF(14)");

    TempFolder folder;
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("cmf.kvs"), CFlexiStore::modeWrite));
        cmf.Save(store);
        store.Close();
    }
    CCMF loaded(nullptr, nullptr, -1);
    CFlexiStore store;
    ASSERT_TRUE(store.Open(folder.File("cmf.kvs"), CFlexiStore::modeRead));
    EXPECT_TRUE(loaded.Load(store));
    EXPECT_EQ(loaded.outputs[0]->Name(), "CMF(14)");
}

TEST(MoneyFlow, IndexesScaleZeroToHundredAndBadgeOnlyTheLastVisibleBar)
{
    FakePrice price(MoneyFlowBars(40));
    CMFI mfi(&price, nullptr, 2);
    mfi.length = 5;
    price.Calculate();
    mfi.GetValueRange(10, 20);
    EXPECT_EQ(mfi.rangeHigh, 100);
    EXPECT_EQ(mfi.rangeLow, 0);
    // Slot 1 is the badge of the last visible bar. With bar 20 computed, two slots are in use; in
    // the second call the view ends at 45, past the last bar 39, and the count falls back to 1.
    ASSERT_EQ(mfi.valueScale.usedBadges, 2);
    EXPECT_DOUBLE_EQ(mfi.valueScale.GetBadge(1)->value, mfi.outputs[0]->value(20));
    // Past the data: the range stays, but no badge from an earlier bar.
    mfi.GetValueRange(30, 45);
    EXPECT_EQ(mfi.valueScale.usedBadges, 1);
}

TEST(MoneyFlow, CycleIndexUsesTheKernelsPeriodAndAllSwingsWhenAsked)
{
    const std::vector<PriceBar> bars = MoneyFlowBars(300);
    FakePrice price(bars);
    // The price is calculated before any study exists, so its columns are filled for both the
    // direct kernel call and the studies' own Calculate().
    price.Calculate();
    struct Case
    {
        int useAll;
        int swings;
    };
    // pivots stays 6 in both runs. With useAll 0 the kernel's result for 6 swings is expected,
    // with useAll 1 the result for 300, regardless of pivots.
    for (const Case c : {Case{0, 6}, Case{1, 300}})
    {
        CModMFI study(&price, nullptr, 2);
        study.swingType = 0;
        study.pivots = 6;
        study.useAll = c.useAll;
        study.Calculate();
        CField mfi("mfi");
        CField highs("highs");
        CField lows("lows");
        const FieldVector& columns = price.outputs;
        const int period = CalcCycleMFI(*columns[1], *columns[2], *columns[3], *columns[6], mfi, highs, lows,
                                        0, 0, c.swings);
        ASSERT_GT(period, 0);
        EXPECT_EQ(study.derivedLength, period) << c.useAll;
        std::string title;
        study.GetTitle(title);
        EXPECT_EQ(title, "Mod MFI(" + std::to_string(period) + ")");
        EXPECT_EQ(study.outputs[0]->value(299), mfi.value(299));
        // The study ends with this pass of the loop while the price lives on, so it is taken out
        // of the price's dependents before it goes.
        price.RemoveDependent(&study);
    }
}

// Each study is saved, loaded into a fresh object and saved again. The field checks cover the
// values set here; the byte comparison also catches any other saved field that comes back changed.
TEST(MoneyFlow, RecordsRoundTripByteForByte)
{
    TempFolder folder;
    const auto write = [](const std::string& path, const CStudy& study)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        study.Save(store);
        store.Close();
    };
    const auto read = [](const std::string& path, CStudy& study)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        EXPECT_TRUE(study.Load(store));
    };
    CMFI mfi(nullptr, nullptr, 8);
    mfi.length = 9;
    mfi.displayType = CMFIProperties::kLineWithShading;
    mfi.upperLevel = 75.5;
    mfi.lowerLevel = 25.25;
    mfi.upperColor = RGB(1, 2, 3);
    write(folder.File("mfi.kvs"), mfi);
    CMFI mfiLoaded(nullptr, nullptr, -1);
    read(folder.File("mfi.kvs"), mfiLoaded);
    EXPECT_EQ(mfiLoaded.length, 9);
    EXPECT_EQ(mfiLoaded.displayType, CMFIProperties::kLineWithShading);
    EXPECT_EQ(mfiLoaded.upperLevel, 75.5);
    EXPECT_EQ(mfiLoaded.lowerLevel, 25.25);
    EXPECT_EQ(mfiLoaded.upperColor, RGB(1, 2, 3));
    write(folder.File("mfi2.kvs"), mfiLoaded);
    EXPECT_EQ(ReadFileBytes(folder.File("mfi.kvs")), ReadFileBytes(folder.File("mfi2.kvs")));

    CModMFI mod(nullptr, nullptr, 9);
    mod.swingType = 2;
    mod.pivots = 40;
    mod.useAll = 1;
    mod.lowerLevel = 10;
    write(folder.File("mod.kvs"), mod);
    CModMFI modLoaded(nullptr, nullptr, -1);
    read(folder.File("mod.kvs"), modLoaded);
    EXPECT_EQ(modLoaded.swingType, 2);
    EXPECT_EQ(modLoaded.pivots, 40);
    EXPECT_EQ(modLoaded.useAll, 1);
    EXPECT_EQ(modLoaded.lowerLevel, 10);
    write(folder.File("mod2.kvs"), modLoaded);
    EXPECT_EQ(ReadFileBytes(folder.File("mod.kvs")), ReadFileBytes(folder.File("mod2.kvs")));
}

class DlgPropMoneyFlowTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropMoneyFlowTest, CMFTakesLengthAndColourAndRefusesOutOfRange)
{
    CDlgPropCMF dialog(&parent);
    // The dialog is given this colour before it opens and the lambda leaves it alone, so OK must
    // hand it back unchanged.
    dialog.pen.color = static_cast<std::int32_t>(RGB(204, 51, 51));
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.SetDlgItemText(CDlgPropCMF::kLengthId, "14");
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.length, 14);
    EXPECT_EQ(dialog.pen.color, static_cast<std::int32_t>(RGB(204, 51, 51)));
    for (const char* length : {"0", "1001"})
    {
        CDlgPropCMF refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropCMF::kLengthId, length}}, ignored)) << length;
    }
}

TEST_F(DlgPropMoneyFlowTest, CyclePivotsAreEditableOnlyWithoutUseAll)
{
    CDlgPropModMFI dialog(&parent);
    dialog.useAll = 1;
    dialog.pivots = 12;
    bool enabledOnOpening = true;
    bool enabledAfterClick = false;
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     enabledOnOpening = dialog.GetDlgItem(CDlgPropModMFI::kPivotsId)->IsWindowEnabled();
                     Click(dialog, CDlgPropModMFI::kUseAllId);
                     enabledAfterClick = dialog.GetDlgItem(CDlgPropModMFI::kPivotsId)->IsWindowEnabled();
                     // Nothing is typed, so the 12 that comes back was held by the edit while it
                     // was disabled.
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    EXPECT_FALSE(enabledOnOpening);
    EXPECT_TRUE(enabledAfterClick);
    EXPECT_EQ(dialog.useAll, 0);
    EXPECT_EQ(dialog.pivots, 12) << "the disabled edit kept its value";
}
