// On-balance volume and accumulation/distribution: both sums against a plain
// calculation (at once and bar by bar), their commands, titles and files,
// the scale, badge and Data Window row, the records (with the data-window
// flag of older stores) and the two line dialogs.
#include "studies/classic/OBV.h"
#include "studies/classic/AccumDstrb.h"
#include "studies/classic/DlgPropAccumDstrb.h"
#include "studies/classic/DlgPropOBV.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "studies/framework/StudyDefaults.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/PriceFakes.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>

using studytest::FakePrice;
using studytest::PriceBar;
using studytest::ReadFileBytes;
using studytest::TempFolder;

namespace
{
// Checks the two volume studies, COBV and CAccumDstrb, against expected values worked out by plain
// loops from the same ten bars. A study is built on a fake price first, and the price's Calculate
// then fills the study's first output, which ExpectSumValues compares cell by cell. The same
// expected lists serve for one pass over all bars and for bars that arrive one at a time. The
// record tests need no price: they save a study, close the store and load the file into a study
// with other starting values. The dialog tests run through a fixture that reads the caption while
// the dialog is up.
std::vector<PriceBar> VolumeSumBars()
{
    // open, high, low, close, volume; bar 4 has high = low.
    const double rows[][5] = {{10, 11, 9, 10, 1000},     {10, 12, 10, 11, 2600},   {11, 12, 9, 10, 1500},
                              {10, 10.5, 9, 10, 900},    {10, 10, 10, 10, 700},    {10, 13, 10, 12.5, 3000},
                              {12.5, 13, 11, 11, 2000},  {11, 12, 10, 11.5, 1200}, {11.5, 14, 11, 14, 4000},
                              {14, 14.5, 12, 12.5, 2500}};
    std::vector<PriceBar> bars;
    for (const auto& r : rows)
    {
        PriceBar b;
        b.open = r[0];
        b.high = r[1];
        b.low = r[2];
        b.close = r[3];
        b.volume = r[4];
        bars.push_back(b);
    }
    return bars;
}

// The running total in thousands; the first bar is the reference.
std::vector<double> PlainOBV(const std::vector<PriceBar>& bars)
{
    // Starting from NO_VALUE leaves bar 0 without a value, since it has no earlier close to
    // compare with.
    std::vector<double> out(bars.size(), NO_VALUE);
    double total = 0;
    // An equal close changes nothing but still writes the total, so bars 1 to 4 give 2.6, 1.1, 1.1
    // and 1.1.
    for (size_t i = 1; i < bars.size(); ++i)
    {
        if (bars[i].close > bars[i - 1].close)
            total += bars[i].volume;
        else if (bars[i].close < bars[i - 1].close)
            total -= bars[i].volume;
        out[i] = total / 1000;
    }
    return out;
}

// Close-location value x volume, summed; a bar with high = low has no value.
std::vector<double> PlainAccumDistribution(const std::vector<PriceBar>& bars)
{
    std::vector<double> out(bars.size(), NO_VALUE);
    double total = 0;
    for (size_t i = 0; i < bars.size(); ++i)
    {
        const PriceBar& b = bars[i];
        // Skipping the bar avoids a division by zero and leaves its cell missing, while the total
        // carries on: bar 3 stands at -200, bar 4 is a gap, and bar 5 adds 2000 to give 1800.
        if (b.high == b.low)
            continue;
        total += ((b.close - b.low) - (b.high - b.close)) / (b.high - b.low) * b.volume;
        out[i] = total;
    }
    return out;
}

// Missing cells must match NO_VALUE exactly, because it is a marker and not a measurement; other
// cells may differ by 1e-9 from rounding.
void ExpectSumValues(const CField& field, const std::vector<double>& expected, const char* what)
{
    // The counts must agree before the loop reads the field by the expected list's indexes. The
    // assertion leaves only this helper, so the calling test goes on.
    ASSERT_EQ(field.count(), static_cast<int>(expected.size())) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const double value = field.value(static_cast<int>(i));
        if (expected[i] == NO_VALUE)
            EXPECT_EQ(value, NO_VALUE) << what << " bar " << i;
        else
            EXPECT_NEAR(value, expected[i], 1e-9) << what << " bar " << i;
    }
}

// Each bar arrives with a wild tick first, then its final values.
template <class Study> void ExpectSameBarByBar(const std::vector<double>& expected, const char* what)
{
    const std::vector<PriceBar> all = VolumeSumBars();
    FakePrice growing;
    // The study is attached while the price has no bars, so its values come from the growing
    // series alone.
    Study study(&growing, nullptr, 3);
    for (size_t n = 1; n <= all.size(); ++n)
    {
        growing.bars.assign(all.begin(), all.begin() + static_cast<long>(n));
        // The provisional tick closes at the high with a volume of ten million. A study that kept
        // any of it in its running total would be far off: bar 1 would first read 10000 in OBV,
        // against a final 2.6.
        growing.bars.back().close = growing.bars.back().high;
        growing.bars.back().volume = 1e7;
        growing.Calculate();
        // The same bar is calculated a second time with its final values, so the study has to
        // replace the bar's earlier contribution and not add to it.
        growing.bars.back() = all[n - 1];
        growing.Calculate();
    }
    // One comparison at the end is enough, since an error left by an earlier bar stays in the sum
    // and in that bar's own cell.
    ExpectSumValues(*study.outputs[0], expected, what);
}
} // namespace

// Runs both studies on one price in a single pass, then repeats each on a price that grows bar by
// bar, with the same expected lists.
TEST(VolumeSums, MatchThePlainCalculationAtOnceAndBarByBar)
{
    FakePrice price(VolumeSumBars());
    COBV obv(&price, nullptr, 2);
    CAccumDstrb accum(&price, nullptr, 3);
    price.Calculate();
    ExpectSumValues(*obv.outputs[0], PlainOBV(VolumeSumBars()), "OBV");
    EXPECT_DOUBLE_EQ(obv.outputs[0]->value(1), 2.6) << "an up-close of 2,600 after the first bar";
    ExpectSumValues(*accum.outputs[0], PlainAccumDistribution(VolumeSumBars()), "A/D");
    EXPECT_EQ(accum.outputs[0]->value(4), NO_VALUE) << "high equal to low";

    ExpectSameBarByBar<COBV>(PlainOBV(VolumeSumBars()), "OBV");
    ExpectSameBarByBar<CAccumDstrb>(PlainAccumDistribution(VolumeSumBars()), "A/D");
}

TEST(VolumeSums, CommandsMakeThemWithTheirTitlesFormatsAndFiles)
{
    struct Case
    {
        int command;
        const char* title;
        const char* file;
        const char* output;
        int inheritsFormat;
    };
    const Case cases[] = {
        {study_ids::kOBV, "OBV", "OBV", "OBV", 0},
        {study_ids::kAccumDistribution, "Accumulation Distribution", "AccumulationDistribution", "AccumDstrb",
         1},
    };
    FakePrice price(VolumeSumBars());
    const std::vector<StudyDefaultsEntry>& shipped = GetShippedStudyDefaults();
    for (const Case& c : cases)
    {
        // The factory hands over ownership, and the null check has to stop the test before the
        // study is used.
        std::unique_ptr<CStudy> made = CreateStudy(c.command, &price, nullptr, 4);
        ASSERT_NE(made, nullptr) << c.title;
        EXPECT_EQ(made->commandId, c.command);
        EXPECT_FALSE(made->overlay);
        EXPECT_EQ(made->input.outputIndex, 3);
        EXPECT_EQ(made->inheritsFormat, c.inheritsFormat);
        EXPECT_EQ(made->outputs[0]->Name(), c.output);
        EXPECT_EQ(made->GetColor(), RGB(51, 102, 204));
        std::string title;
        made->GetTitle(title);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(made->GetDefaultFileName(), c.file);
        // The default file name must also be the name of a shipped defaults entry, so renaming one
        // without the other fails here.
        EXPECT_TRUE(
            std::any_of(shipped.begin(), shipped.end(), [&](const auto& e) { return e.name == c.file; }));
    }
}

TEST(VolumeSums, ScaleBadgeAndDataWindowRow)
{
    FakePrice price(VolumeSumBars());
    COBV obv(&price, nullptr, 2);
    CAccumDstrb accum(&price, nullptr, 3);
    price.Calculate();
    const std::vector<double> plain = PlainOBV(VolumeSumBars());

    obv.GetValueRange(0, 3);
    // The iterators cover bars 1 to 3, leaving out bar 0, whose NO_VALUE would enter the
    // comparison as a number. The expected range is 1.1 to 2.6.
    EXPECT_DOUBLE_EQ(obv.rangeHigh, *std::max_element(plain.begin() + 1, plain.begin() + 4));
    EXPECT_DOUBLE_EQ(obv.rangeLow, *std::min_element(plain.begin() + 1, plain.begin() + 4));
    // Badge 1 carries the study's value at the last visible bar, here 1.1 from bar 3. The count is
    // asserted first because the next lines read that badge.
    ASSERT_EQ(obv.valueScale.usedBadges, 2);
    EXPECT_DOUBLE_EQ(obv.valueScale.GetBadge(1)->value, plain[3]);
    EXPECT_EQ(obv.valueScale.GetBadge(1)->formatCode, 0);
    // Only the reference bar visible: nothing present, the range stays empty.
    obv.GetValueRange(0, 0);
    // An empty range keeps its inverted starting limits, high below low, which tells it apart from
    // a real range.
    EXPECT_EQ(obv.rangeHigh, -DBL_MAX);
    EXPECT_EQ(obv.rangeLow, DBL_MAX);
    EXPECT_EQ(obv.valueScale.usedBadges, 1);

    // A/D: a gap at the last visible bar gives no badge, not an earlier value.
    accum.GetValueRange(3, 4);
    EXPECT_DOUBLE_EQ(accum.rangeHigh, accum.outputs[0]->value(3));
    EXPECT_EQ(accum.valueScale.usedBadges, 1);
    // Bars 20 to 30 lie wholly past the ten bars, and the range must stay empty.
    accum.GetValueRange(20, 30);
    EXPECT_EQ(accum.rangeHigh, -DBL_MAX);

    DataWindowRows rows;
    obv.FillDataWindow(1, rows);
    // The last bar has index 9, so index 10 adds no row; that is why three calls leave two rows.
    obv.FillDataWindow(10, rows);
    accum.FillDataWindow(2, rows);
    ASSERT_EQ(rows.GetCount(), 2);
    EXPECT_STREQ(rows.GetRow(0).name, "OBV");
    EXPECT_DOUBLE_EQ(rows.GetRow(0).value, 2.6);
    EXPECT_EQ(rows.GetRow(0).decimals, 0);
    EXPECT_STREQ(rows.GetRow(1).name, "AccumDstrb");
}

// Saves both studies with a cleared data-window flag and loads them back under two format
// versions, to show that only OBV treats the older one differently.
TEST(VolumeSums, RecordsRoundTripAndOlderStoresKeepTheOBVDataWindowFlag)
{
    TempFolder folder;
    const auto write = [](const std::string& path, const CStudy& study)
    {
        // The store is closed at the end of the lambda, before another store opens the same file.
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        study.Save(store);
        store.Close();
    };
    const auto read = [](const std::string& path, CStudy& study, int version)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        // Set after opening and before loading, so that one and the same file can be read as a
        // store of either version.
        store.formatVersion = version;
        EXPECT_TRUE(study.Load(store));
    };
    COBV obv(nullptr, nullptr, 12);
    obv.pen.width = 4;
    // Zero makes the two outcomes distinct: a flag taken from the record stays 0, while one
    // replaced during loading becomes 1.
    obv.dataWindowFlag = 0;
    write(folder.File("obv.kvs"), obv);
    CAccumDstrb accum(nullptr, nullptr, 13);
    accum.pen.color = RGB(1, 2, 3);
    accum.dataWindowFlag = 0;
    write(folder.File("accum.kvs"), accum);

    struct Case
    {
        int version;
        int obvFlag;
    };
    // Version 101 returns OBV's saved 0; version 100 gives 1 whatever the record holds.
    for (const Case c : {Case{101, 0}, Case{100, 1}})
    {
        // The id starts at -1, so the 12 expected below can only come from the record.
        COBV loaded(nullptr, nullptr, -1);
        read(folder.File("obv.kvs"), loaded, c.version);
        EXPECT_EQ(loaded.instanceId, 12);
        EXPECT_EQ(loaded.pen.width, 4);
        EXPECT_EQ(loaded.dataWindowFlag, c.obvFlag) << c.version;
        CAccumDstrb loadedAccum(nullptr, nullptr, -1);
        read(folder.File("accum.kvs"), loadedAccum, c.version);
        EXPECT_EQ(loadedAccum.pen.color, static_cast<std::int32_t>(RGB(1, 2, 3)));
        EXPECT_EQ(loadedAccum.dataWindowFlag, 0) << "taken from a store of any version";
        // Only the current layout is compared byte for byte, because under version 100 the loaded
        // OBV flag is no longer the saved one.
        if (c.version == 101)
        {
            write(folder.File("obv2.kvs"), loaded);
            EXPECT_EQ(ReadFileBytes(folder.File("obv.kvs")), ReadFileBytes(folder.File("obv2.kvs")));
            write(folder.File("accum2.kvs"), loadedAccum);
            EXPECT_EQ(ReadFileBytes(folder.File("accum.kvs")), ReadFileBytes(folder.File("accum2.kvs")));
        }
    }
}

class DlgPropVolumeSumsTest : public chart_test::ModalDialogTest
{
protected:
    // Sets a pen width before the dialog is shown and checks it after OK, so a line editor that
    // failed to load or return the pen would show up.
    template <class Dialog> void ExpectCaptionAndPen(const char* expected)
    {
        Dialog dialog(&parent);
        dialog.pen.width = 5;
        std::string caption;
        const int result = RunShown(dialog,
                                    [&]
                                    {
                                        // The caption is read before the click, while the window
                                        // still exists.
                                        dialog.GetWindowText(caption);
                                        Click(dialog, IDOK);
                                    });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(caption, expected);
        EXPECT_EQ(dialog.pen.width, 5) << "the line editor keeps the pen";
    }
};

TEST_F(DlgPropVolumeSumsTest, EachDialogShowsItsCaptionAndKeepsThePen)
{
    ExpectCaptionAndPen<CDlgPropOBV>("On Balance Volume");
    ExpectCaptionAndPen<CDlgPropAccumDstrb>("Accumulation Distribution");
}
