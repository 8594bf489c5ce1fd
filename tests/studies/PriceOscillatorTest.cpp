// The price oscillator study: the difference of two averages against a plain
// calculation, its titles by type, a scale that always holds zero, and its
// record with the source.
#include "studies/classic/PriceOscillator.h"

#include "chart/ChartInfo.h"
#include "studies/framework/StudyFactory.h"
#include "tests/studies/OscillatorTestSupport.h"

#include <gtest/gtest.h>

using osctest::PriceRoot;

TEST(PriceOscillator, DifferenceOfTwoSimpleAveragesAndTheBarsItNeeds)
{
    PriceRoot root;
    root.Keep(5);
    COsc osc(&root, nullptr, 2);
    osc.length1 = 3;
    osc.length2 = 6;
    root.Calculate();
    EXPECT_FALSE(osc.IsComputed()) << "max(3, 6) bars are needed";
    // Keep copies from a fresh full fixture, so a root cut to 5 bars can grow back; 40 is the
    // whole length and the most it can take.
    root.Keep(40);
    root.Calculate();
    const std::vector<double> c = osctest::Closes();
    // Bar 5 is the first with six closes: (15 + 13 + 11) / 3 = 13 less 72 / 6 = 12 gives 1.
    for (size_t i = 5; i < c.size(); ++i)
    {
        const double a = (c[i] + c[i - 1] + c[i - 2]) / 3;
        const double b = (c[i] + c[i - 1] + c[i - 2] + c[i - 3] + c[i - 4] + c[i - 5]) / 6;
        EXPECT_NEAR(osc.outputs[COsc::kOsc]->value(static_cast<int>(i)), a - b, 1e-9) << i;
    }

    // Zero stays inside the scale.
    PriceRoot rising({}, {}, {});
    // The three lists must stay equally long, because Calculate takes the bar count from closes
    // and indexes the other two with it.
    for (int i = 0; i < 40; ++i)
    {
        rising.closes.push_back(10 + i);
        rising.highs.push_back(11 + i);
        rising.lows.push_back(9 + i);
    }
    COsc up(&rising, nullptr, 2);
    rising.Calculate();
    // On closes rising by 1 a bar, simple averages over 5 and 35 bars differ by a steady 15, so a
    // low of 0 shows that the scale was widened to take in zero.
    up.GetValueRange(35, 39);
    EXPECT_GT(up.rangeHigh, 0.0);
    EXPECT_EQ(up.rangeLow, 0.0);
}

TEST(PriceOscillator, TitlesByTypeFactoryAndFormat)
{
    PriceRoot root;
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kPriceOscillator, &root, nullptr, 2);
    auto* osc = dynamic_cast<COsc*>(made.get());
    ASSERT_NE(osc, nullptr);
    EXPECT_EQ(osc->GetDefaultFileName(), "Osc");
    EXPECT_EQ(osc->numberFormat, 4) << "two more decimals than the source's 2";
    const std::pair<int, const char*> titles[] = {
        {0, "Osc(Close,5,35)"}, {1, "Osc(Close,5,35,Exp)"}, {2, "Osc(Close,5,35,Wted)"}};
    for (const auto& [type, expected] : titles)
    {
        // Only the type changes, with no calculation in between, so GetTitle must build its text
        // from the current type.
        osc->type = type;
        std::string title;
        osc->GetTitle(title);
        EXPECT_EQ(title, expected);
    }
}

TEST(PriceOscillator, RecordRoundTripsWithItsSource)
{
    PriceRoot root;
    root.instanceId = 2;
    COsc saved(&root, nullptr, 9);
    saved.SetSource(&root, 2);
    saved.source = 2;
    saved.type = 2;
    saved.length1 = 4;
    saved.length2 = 20;
    saved.histogram = 0;
    // Built without a source, so the source id and output index checked below have to come from
    // the record.
    COsc loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.type, 2);
    EXPECT_EQ(loaded.length1, 4);
    EXPECT_EQ(loaded.length2, 20);
    EXPECT_EQ(loaded.histogram, 0);
    EXPECT_EQ(loaded.source, 2);
    EXPECT_EQ(loaded.input.outputIndex, 2);
    EXPECT_EQ(loaded.input.sourceId, 2);
}
