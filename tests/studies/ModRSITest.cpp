// The cycle RSI study: what it hands its kernel (the source's highs and
// lows, the swing preset, the pivot count or all of them), its title from
// the derived length, a source without highs and lows, its record and its
// dialog's Pivots edit following "Use All".
#include "studies/classic/ModRSI.h"

#include "studies/classic/DlgPropModRSI.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/SwingKernels.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"

#include <gtest/gtest.h>

using osctest::PriceRoot;

// The expected length, title and series come from running CalcCycleRSI directly on the same root's
// columns after the study has calculated, so the test pins what the study passes to the kernel,
// not the kernel's arithmetic.
TEST(ModRSI, HandsItsKernelTheSwingsOfThePreset)
{
    struct Case
    {
        int swingType;
        int pivots;
        int useAll;
    };
    // The third case keeps pivots at 2 while useAll is 1, so a study that ignored the switch would
    // pass 2 where the kernel is given 300 here.
    const Case cases[] = {{0, 2, 0}, {0, 6, 0}, {0, 2, 1}, {1, 6, 0}};
    for (const Case& c : cases)
    {
        PriceRoot root;
        CModRSI study(&root, nullptr, 2);
        study.swingType = c.swingType;
        study.pivots = c.pivots;
        study.useAll = c.useAll;
        root.Calculate();

        CField rsi("rsi");
        CField upper("upper");
        CField lower("lower");
        double gain = 0;
        double loss = 0;
        // Column 3 is the study's default input, columns 1 and 2 are the highs and lows. With
        // useAll the count is 300 whatever pivots holds.
        const int length = CalcCycleRSI(*root.outputs[1], *root.outputs[2], *root.outputs[3], rsi, upper,
                                        lower, 0, c.swingType, c.useAll ? 300 : c.pivots, gain, loss);
        EXPECT_EQ(study.GetDerivedLength(), length) << c.swingType << " " << c.pivots;
        std::string title;
        study.GetTitle(title);
        EXPECT_EQ(title, "Mod RSI(" + std::to_string(length) + ")");
        std::vector<double> expected;
        for (int i = 0; i < rsi.count(); ++i)
            expected.push_back(rsi.value(i));
        osctest::ExpectSeries(*study.outputs[CModRSI::kRSI], expected);
        EXPECT_EQ(study.outputs[CModRSI::kRSI]->Name(), "Mod RSI") << "its names never change";
    }
    // The comparison above would also hold if both sides found length 0, so this shows that preset
    // 0 yields a real length on the same prices.
    PriceRoot weak;
    CModRSI study(&weak, nullptr, 2);
    study.swingType = 0;
    weak.Calculate();
    EXPECT_GT(study.GetDerivedLength(), 0) << "the fixture has weak swings";
}

TEST(ModRSI, ASourceWithoutHighsAndLowsComputesNothing)
{
    studytest::FakeRoot close(osctest::Closes());
    CModRSI study(&close, nullptr, 2);
    study.SetSource(&close, 0);
    close.Calculate();
    EXPECT_FALSE(study.IsComputed());
    std::string title;
    study.GetTitle(title);
    // The title can be asked for after a refused calculation and then shows 0 as the length.
    EXPECT_EQ(title, "Mod RSI(0)");

    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kModRSI, nullptr, nullptr, 5);
    ASSERT_NE(dynamic_cast<CModRSI*>(made.get()), nullptr);
    EXPECT_EQ(made->input.outputIndex, 3);
    EXPECT_EQ(made->GetDefaultFileName(), "ModRSI");
    EXPECT_EQ(made->numberFormat, 2);
}

TEST(ModRSI, RecordRoundTripsAndApplyLeavesTheStudyAlone)
{
    PriceRoot root;
    // The source is stored as an id, not a pointer: root has instance id 4, and the loaded study,
    // built without a source, gets 4 as its input.sourceId.
    root.instanceId = 4;
    CModRSI saved(&root, nullptr, 8);
    saved.swingType = 2;
    saved.pivots = 40;
    saved.useAll = 1;
    saved.displayType = oscillator_display::kLine;
    saved.upperLevel = 66.5;
    saved.lowerColor = RGB(9, 8, 7);
    CModRSI loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.swingType, 2);
    EXPECT_EQ(loaded.pivots, 40);
    EXPECT_EQ(loaded.useAll, 1);
    EXPECT_EQ(loaded.displayType, oscillator_display::kLine);
    EXPECT_EQ(loaded.upperLevel, 66.5);
    EXPECT_EQ(loaded.lowerColor, RGB(9, 8, 7));
    EXPECT_EQ(loaded.input.sourceId, 4);

    // Properties with a differing pivots value of 3 must not reach the study, which keeps the
    // loaded 40.
    CModRSIProperties other;
    other.pivots = 3;
    loaded.ApplyProperties(other);
    EXPECT_EQ(loaded.pivots, 40);
}

class DlgPropModRSITest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropModRSITest, PivotsAreEditableOnlyWithoutUseAll)
{
    CDlgPropModRSI dialog(&parent);
    dialog.useAll = 1;
    dialog.pivots = 12;
    // Both flags start at the opposite of what is expected, so the checks fail if the lambda never
    // runs.
    bool enabledAtOpening = true;
    bool enabledAfterClick = false;
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     enabledAtOpening = dialog.GetDlgItem(CDlgPropModRSI::kPivotsId)->IsWindowEnabled();
                     // The box opens checked, so this click clears it and must enable the edit
                     // before text goes in.
                     Click(dialog, CDlgPropModRSI::kUseAllId);
                     enabledAfterClick = dialog.GetDlgItem(CDlgPropModRSI::kPivotsId)->IsWindowEnabled();
                     dialog.SetDlgItemText(CDlgPropModRSI::kPivotsId, "20");
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    EXPECT_FALSE(enabledAtOpening);
    EXPECT_TRUE(enabledAfterClick);
    EXPECT_EQ(dialog.useAll, 0);
    EXPECT_EQ(dialog.pivots, 20);

    // One below 2 and one above 300: OK must refuse both and leave the dialog open.
    for (const char* pivots : {"1", "301"})
    {
        CDlgPropModRSI refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropModRSI::kPivotsId, pivots}}, ignored)) << pivots;
    }
}
