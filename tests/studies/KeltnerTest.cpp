// The Keltner channels: a hand-checked table of the average and the true
// range with its gap rule, sources that lack fields, title, scale, badges and
// rows, the record, and the dialog's multiplier spins and bounds.
#include "studies/classic/Keltner.h"

#include "chart/ChartInfo.h"
#include "platform/base/ControlMessages.h"
#include "studies/classic/DlgPropKeltner.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/studies/PriceFieldsRoot.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelttest
{
// Bar 2 gaps up from the close of 11: its true range is 15 - 11 = 4, not the
// 3 of its own high and low; bar 0 has no previous close and takes H - L.
std::vector<studytest::PriceBar> GapBars()
{
    // Each bar's true range is the largest of H - L and the distances of its high and low from the
    // previous close. That gives 2, 2, 4 and 1 for the four bars. The first and last numbers of
    // each bar are equal, so a table built on these bars cannot tell those two fields apart.
    return {{10, 11, 9, 10}, {11, 12, 10, 11}, {14, 15, 12, 14}, {13, 14, 13, 13}};
}
} // namespace kelttest

TEST(Keltner, FollowsTheHandCheckedTableOfAverageAndTrueRange)
{
    studytest::PriceFieldsRoot root(kelttest::GapBars());
    CKeltner keltner(&root, nullptr, 2);
    // Source 3 picks the fourth field of each bar, so the average runs over 10, 11, 14 and 13.
    keltner.source = 3;
    keltner.length = 2;
    // The two factors differ so that bands with their multipliers swapped would fail the table.
    keltner.upperFactor = 2.0;
    keltner.lowerFactor = 1.0;
    root.Calculate();
    const double none = NO_VALUE;
    // With a length of 2 the first full window ends at bar 1: (10 + 11) / 2 = 10.5. Bar 0 holds no
    // value in any of the four outputs.
    osctest::ExpectSeries(*keltner.outputs[CKeltner::kAverage], {none, 10.5, 12.5, 13.5});
    // The plain two-bar mean of the true ranges 2, 2, 4 and 1. Bar 2 gives (2 + 4) / 2 = 3;
    // without the gap rule it would be 2.5.
    osctest::ExpectSeries(*keltner.outputs[CKeltner::kATR], {none, 2.0, 3.0, 2.5});
    // Average plus twice the ATR: at bar 2, 12.5 + 2 x 3 = 18.5.
    osctest::ExpectSeries(*keltner.outputs[CKeltner::kUpper], {none, 14.5, 18.5, 18.5});
    // Average minus once the ATR: at bar 2, 12.5 - 3 = 9.5.
    osctest::ExpectSeries(*keltner.outputs[CKeltner::kLower], {none, 8.5, 9.5, 11.0});

    // Too few bars, or a source without High, Low and Close, compute nothing.
    studytest::PriceFieldsRoot shortRoot(kelttest::GapBars());
    CKeltner tooLong(&shortRoot, nullptr, 3);
    // One more than the four bars of the source, so no window ever fills.
    tooLong.length = 5;
    shortRoot.Calculate();
    EXPECT_FALSE(tooLong.IsComputed());
    studytest::FakeRoot closesOnly({1, 2, 3, 4, 5});
    CKeltner alone(&closesOnly, nullptr, 4);
    alone.source = 0;
    // Short enough for the five closes, so the bar count cannot be what stops the calculation
    // here.
    alone.length = 2;
    closesOnly.Calculate();
    EXPECT_FALSE(alone.IsComputed());
    studytest::PriceFieldsRoot fields(kelttest::GapBars());
    CKeltner pastTheFields(&fields, nullptr, 5);
    pastTheFields.source = 6; // no such output in this source
    pastTheFields.length = 2;
    fields.Calculate();
    EXPECT_FALSE(pastTheFields.IsComputed());
}

TEST(Keltner, TitleScaleBadgesAndRows)
{
    studytest::PriceFieldsRoot root(studytest::WavyBars(40));
    // Made by the factory and left untouched, so the first title below shows the default source,
    // length and factors.
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kKeltner, &root, nullptr, 2);
    auto* keltner = dynamic_cast<CKeltner*>(made.get());
    ASSERT_NE(keltner, nullptr);
    EXPECT_TRUE(keltner->CStudy::overlay);
    EXPECT_EQ(made->GetDefaultFileName(), "KeltnerChannels");
    std::string title;
    keltner->GetTitle(title);
    EXPECT_EQ(title, "Keltner Channels((H + L + C) / 3,21,2.0,2.0)");
    // Changing one factor alone shows that the upper one comes first in the title and that the
    // title follows the current fields.
    keltner->upperFactor = 1.5;
    keltner->GetTitle(title);
    EXPECT_EQ(title, "Keltner Channels((H + L + C) / 3,21,1.5,2.0)");

    StudyInputChoices choices;
    keltner->ListOutputs(choices);
    ASSERT_EQ(choices.size(), 3u) << "the ATR is never offered as an input";

    root.Calculate();
    // The range asked for runs past the last bar, 39; the expected extremes below come from bars
    // 30 to 39 alone.
    keltner->GetValueRange(30, 45);
    double high = -1e300;
    double low = 1e300;
    for (int bar = 30; bar < 40; ++bar)
    {
        high = std::max(high, keltner->outputs[CKeltner::kUpper]->value(bar));
        low = std::min(low, keltner->outputs[CKeltner::kLower]->value(bar));
    }
    EXPECT_EQ(keltner->rangeHigh, high);
    EXPECT_EQ(keltner->rangeLow, low);
    // In the order of the badge slots, which the loop reads from 1 on: upper, lower, average. The
    // data window's rows further down take another order, with the average in the middle.
    const std::pair<int, COLORREF> badges[] = {{CKeltner::kUpper, RGB(51, 204, 51)},
                                               {CKeltner::kLower, RGB(204, 51, 51)},
                                               {CKeltner::kAverage, RGB(51, 102, 204)}};
    for (size_t i = 0; i < 3; ++i)
    {
        const auto* badge = keltner->valueScale.GetBadge(static_cast<int>(i) + 1);
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->value, keltner->outputs[static_cast<size_t>(badges[i].first)]->value(39));
        EXPECT_EQ(badge->fillColor, badges[i].second);
    }

    DataWindowRows rows;
    keltner->FillDataWindow(39, rows);
    ASSERT_EQ(rows.GetCount(), 3);
    EXPECT_STREQ(rows.GetRow(0).name, "KeltUpper");
    EXPECT_STREQ(rows.GetRow(1).name, "KeltMA");
    EXPECT_STREQ(rows.GetRow(2).name, "KeltLower");
}

TEST(Keltner, RecordRoundTripsByteForByte)
{
    studytest::TempFolder folder;
    studytest::PriceFieldsRoot root(studytest::WavyBars(3), 7);
    CKeltner saved(&root, nullptr, 12);
    // The length and both factors differ from the defaults of 21, 2.0 and 2.0, so a field the
    // record dropped would show after loading.
    saved.length = 14;
    saved.source = 1;
    saved.upperFactor = 2.5;
    saved.lowerFactor = 0.7;
    saved.upperPen.color = RGB(1, 2, 3);
    saved.lowerPen.width = 4;
    // Built without a source, so the source id of 7 checked below can only have come from the
    // record.
    CKeltner loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.length, 14);
    EXPECT_EQ(loaded.source, 1);
    EXPECT_EQ(loaded.upperFactor, 2.5);
    EXPECT_EQ(loaded.lowerFactor, 0.7);
    EXPECT_EQ(loaded.upperPen.color, static_cast<std::int32_t>(RGB(1, 2, 3)));
    EXPECT_EQ(loaded.lowerPen.width, 4);
    EXPECT_EQ(loaded.input.sourceId, 7);
    EXPECT_EQ(loaded.input.outputIndex, 0);
}

class DlgPropKeltnerTest : public chart_test::ModalDialogTest
{
protected:
    // Plays an arrow click by sending the spin's notification straight to the dialog. SendMessage
    // returns once the dialog has handled it, so the edit's new text can be read on the next line.
    // A negative delta raises the multiplier, a positive one lowers it.
    static void Spin(CDlgPropKeltner& dialog, int spinId, int delta)
    {
        NMUPDOWN step;
        step.hdr.hwndFrom = dialog.GetDlgItem(spinId)->GetSafeHwnd();
        step.hdr.idFrom = static_cast<UINT_PTR>(spinId);
        step.hdr.code = UDN_DELTAPOS;
        step.iDelta = delta;
        dialog.SendMessage(WM_NOTIFY, static_cast<WPARAM>(spinId), reinterpret_cast<LPARAM>(&step));
    }
};

TEST_F(DlgPropKeltnerTest, MultiplierSpinsStepByATenthOntoTheGrid)
{
    CDlgPropKeltner dialog(&parent);
    dialog.upperFactor = 2.0;
    dialog.lowerFactor = 1.3;
    std::vector<std::string> shown;
    // Texts are gathered while the dialog is up and compared after it has closed.
    const auto text = [&](int id)
    {
        std::string value;
        dialog.GetDlgItemText(id, value);
        shown.push_back(value);
    };
    const int result = RunShown(dialog,
                                [&]
                                {
                                    text(CDlgPropKeltner::kUpperId); // a whole value keeps a decimal
                                    Spin(dialog, CDlgPropKeltner::kUpperSpinId, -1);
                                    text(CDlgPropKeltner::kUpperId);
                                    // A typed value off the grid: one step up from 1.94 must land
                                    // on 2.0, not on 2.04.
                                    dialog.SetDlgItemText(CDlgPropKeltner::kUpperId, "1.94");
                                    Spin(dialog, CDlgPropKeltner::kUpperSpinId, -1);
                                    text(CDlgPropKeltner::kUpperId);
                                    Spin(dialog, CDlgPropKeltner::kLowerSpinId, 1);
                                    text(CDlgPropKeltner::kLowerId);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"2.0", "2.1", "2.0", "1.2"}));
    EXPECT_DOUBLE_EQ(dialog.upperFactor, 2.0);
    EXPECT_DOUBLE_EQ(dialog.lowerFactor, 1.2);

    // One value below the accepted range and one above it; each gets a fresh dialog, which must
    // stay open on OK.
    for (const char* factor : {"0.05", "25"})
    {
        CDlgPropKeltner refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropKeltner::kLowerId, factor}}, ignored)) << factor;
    }
}
