// The Williams %R study: its values against a plain calculation, its fixed
// scale, a source without highs and lows, its record with int levels, and
// the dialog's bounds.
#include "studies/classic/WilliamsPercentR.h"

#include "chart/ChartInfo.h"
#include "studies/classic/DlgPropWilliamsPercentR.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using osctest::PriceRoot;

TEST(WilliamsPercentR, MatchesThePlainCalculationOnAFixedScale)
{
    PriceRoot root;
    CWilliamsPercentR study(&root, nullptr, 2);
    study.length = 5;
    root.Calculate();
    const std::vector<double> h = osctest::Highs();
    const std::vector<double> l = osctest::Lows();
    const std::vector<double> c = osctest::Closes();
    // Bar 4 is the first with a full window of five bars, 0 to 4.
    for (size_t i = 4; i < c.size(); ++i)
    {
        // The window start is a signed offset for iterator arithmetic, and the end is i + 1
        // because the end of an iterator range is exclusive; bar i itself belongs to the window.
        const auto first = static_cast<long>(i) - 4;
        const double high = *std::max_element(h.begin() + first, h.begin() + static_cast<long>(i) + 1);
        const double low = *std::min_element(l.begin() + first, l.begin() + static_cast<long>(i) + 1);
        // A close at the window's high gives 0 and one at its low gives -100. With a high of 110,
        // a low of 100 and a close of 107 the result is -3 * 100 / 10 = -30.
        EXPECT_NEAR(study.outputs[0]->value(static_cast<int>(i)), (c[i] - high) * 100 / (high - low), 1e-9)
            << i;
    }
    // The scale is the full 0 to -100 whatever values the visible bars hold.
    study.GetValueRange(0, 39);
    EXPECT_EQ(study.rangeHigh, 0.0);
    EXPECT_EQ(study.rangeLow, -100.0);
    std::string title;
    study.GetTitle(title);
    EXPECT_EQ(title, "Williams Percent R(5)");

    studytest::FakeRoot closeOnly(c);
    CWilliamsPercentR alone(&closeOnly, nullptr, 2);
    // This source has a single output, so there is nothing to take a high or a low from; the study
    // must stay uncomputed rather than use the closes for all three.
    alone.SetSource(&closeOnly, 0);
    closeOnly.Calculate();
    EXPECT_FALSE(alone.IsComputed()) << "no highs and lows to read";

    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kWilliamsPercentR, &root, nullptr, 3);
    ASSERT_NE(dynamic_cast<CWilliamsPercentR*>(made.get()), nullptr);
    EXPECT_EQ(made->GetDefaultFileName(), "WilliamsPercentR");
}

TEST(WilliamsPercentR, RecordRoundTripsWithIntLevels)
{
    PriceRoot root;
    root.instanceId = 5;
    CWilliamsPercentR saved(&root, nullptr, 4);
    // Output 0 is chosen explicitly so that it differs from the 3 an old record ends up with
    // below.
    saved.SetSource(&root, 0);
    saved.length = 10;
    saved.upperLevel = -15;
    saved.lowerLevel = -85;
    saved.displayType = oscillator_display::kLineWithShading;
    CWilliamsPercentR loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.length, 10);
    EXPECT_EQ(loaded.upperLevel, -15);
    EXPECT_EQ(loaded.lowerLevel, -85);
    EXPECT_EQ(loaded.displayType, oscillator_display::kLineWithShading);
    EXPECT_EQ(loaded.input.outputIndex, 0);
    EXPECT_EQ(loaded.input.sourceId, 5);

    CWilliamsPercentR old(nullptr, nullptr, -1);
    // The old form of the record still brings the length, but not the chosen output: the study
    // falls back to output 3 although the saved one read output 0.
    osctest::LoadOldRecord(saved, saved, old);
    EXPECT_EQ(old.length, 10);
    EXPECT_EQ(old.input.outputIndex, 3);
}

// Gives the tests a parent window and the helper that presses OK and reports whether the dialog
// stayed open.
class DlgPropWilliamsPercentRTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropWilliamsPercentRTest, RefusesLengthAndLevelsOutsideTheirBounds)
{
    // The ends of the scale are refused as levels: an upper level of 0 or a lower level of -100
    // would lie on the edge.
    const std::pair<int, const char*> refused[] = {{CDlgPropWilliamsPercentR::kLengthId, "1"},
                                                   {CDlgPropWilliamsPercentR::kUpperId, "0"},
                                                   {CDlgPropWilliamsPercentR::kLowerId, "-100"}};
    for (const auto& [id, text] : refused)
    {
        CDlgPropWilliamsPercentR dialog(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(dialog, {{id, text}}, ignored)) << id << " " << text;
    }
    CDlgPropWilliamsPercentR dialog(&parent);
    int result = 0;
    // A level inside the bounds closes the dialog and reaches its field, which also shows that the
    // helper can report false.
    EXPECT_FALSE(OkStaysOpen(dialog, {{CDlgPropWilliamsPercentR::kUpperId, "-10"}}, result));
    EXPECT_EQ(dialog.upperLevel, -10);
}
