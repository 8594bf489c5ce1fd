// The rate of change study: percent change and momentum against a plain
// calculation, titles and format codes, its scale with and without bands,
// its record, and a new study following the source its default file shows.
#include "studies/classic/ROC.h"

#include "chart/ChartInfo.h"
#include "core/util/UserFolder.h"
#include "studies/classic/DlgPropROC.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using osctest::PriceRoot;

namespace
{
// The reference calculation for both modes. A rise from 50 to 55 over n bars gives 5 as momentum
// and 5 / 50 * 100 = 10 as percent change.
std::vector<double> PlainChange(const std::vector<double>& x, int n, bool momentum)
{
    std::vector<double> out(x.size(), NO_VALUE);
    // The first n bars have no earlier bar to compare with and stay NO_VALUE. If n is not below
    // the size, the loop does not run at all.
    for (size_t i = static_cast<size_t>(n); i < x.size(); ++i)
    {
        const double reference = x[i - static_cast<size_t>(n)];
        out[i] = momentum ? x[i] - reference : (x[i] - reference) / reference * 100;
    }
    return out;
}
} // namespace

TEST(ROC, RateOfChangeAndMomentumMatchThePlainCalculation)
{
    for (const bool momentum : {false, true})
    {
        PriceRoot root;
        CROC roc(&root, nullptr, 2);
        roc.length = 4;
        roc.momentum = momentum ? 1 : 0;
        roc.UpdateOutputNames();
        root.Calculate();
        const std::vector<double> plain = PlainChange(osctest::Closes(), 4, momentum);
        // With length 4 the first value is at index 4, four bars after bar 0; the loop then covers
        // the rest of the 40 bars.
        for (int i = 4; i < 40; ++i)
            EXPECT_NEAR(roc.outputs[0]->value(i), plain[static_cast<size_t>(i)], 1e-9)
                << momentum << " " << i;
    }
}

TEST(ROC, TitleFormatAndScaleFollowTheSettings)
{
    PriceRoot root;
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kROC, &root, nullptr, 2);
    auto* roc = dynamic_cast<CROC*>(made.get());
    ASSERT_NE(roc, nullptr);
    std::string title;
    roc->GetTitle(title);
    EXPECT_EQ(title, "ROC(Close,18)");
    EXPECT_EQ(roc->numberFormat, 102);
    roc->momentum = 1;
    // Writing the field is not enough: the reset is what makes the study take over the new mode in
    // its output name and number format.
    root.ResetDependents();
    roc->GetTitle(title);
    EXPECT_EQ(title, "MOM(Close,18)");
    EXPECT_EQ(roc->outputs[0]->Name(), "MOM(Close,18)");
    EXPECT_EQ(roc->numberFormat, 2);
    EXPECT_EQ(roc->GetDefaultFileName(), "ROC") << "also with Momentum";

    // One bar fewer than the default length of 18.
    root.Keep(17);
    root.Calculate();
    EXPECT_FALSE(roc->IsComputed()) << "18 bars are needed";
    root.Keep(40);
    root.Calculate();
    const std::vector<double> plain = PlainChange(osctest::Closes(), 18, true);
    // The first 18 entries are NO_VALUE and are skipped, so that the marker cannot be taken for an
    // extreme.
    const double high = *std::max_element(plain.begin() + 18, plain.end());
    const double low = *std::min_element(plain.begin() + 18, plain.end());
    // Both levels are put 50 beyond the data, so the resulting range shows clearly whether they
    // were included.
    roc->upperLevel = high + 50;
    roc->lowerLevel = low - 50;
    struct Case
    {
        int displayType;
        double high;
        double low;
    };
    // Only the two modes that draw bands widen the scale to the levels. Shading alone keeps the
    // range of the data.
    const Case cases[] = {{oscillator_display::kLine, high, low},
                          {oscillator_display::kLineWithBands, high + 50, low - 50},
                          {oscillator_display::kLineWithBandsAndShading, high + 50, low - 50},
                          {oscillator_display::kLineWithShading, high, low}};
    for (const Case& c : cases)
    {
        // The range is worked out anew from the current display type, so the loop needs no
        // recalculation between cases.
        roc->displayType = c.displayType;
        roc->GetValueRange(0, 39);
        EXPECT_NEAR(roc->rangeHigh, c.high, 1e-9) << c.displayType;
        EXPECT_NEAR(roc->rangeLow, c.low, 1e-9) << c.displayType;
    }
}

TEST(ROC, RecordRoundTripsWithItsSource)
{
    PriceRoot root;
    root.instanceId = 6;
    CROC saved(&root, nullptr, 10);
    saved.SetSource(&root, 1);
    // Set alongside the link made by SetSource; the two are stored separately and checked
    // separately below.
    saved.source = 1;
    saved.length = 7;
    saved.momentum = 1;
    saved.displayType = oscillator_display::kLineWithBands;
    saved.upperLevel = 3.5;
    saved.zeroColor = RGB(1, 1, 1);
    // Starts with no source and id -1, so the expected link to id 6, output 1, must come from the
    // record.
    CROC loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.length, 7);
    EXPECT_EQ(loaded.momentum, 1);
    EXPECT_EQ(loaded.source, 1);
    EXPECT_EQ(loaded.upperLevel, 3.5);
    EXPECT_EQ(loaded.zeroColor, RGB(1, 1, 1));
    EXPECT_EQ(loaded.input.outputIndex, 1);
    EXPECT_EQ(loaded.input.sourceId, 6);
    // Format 2 goes with momentum; a study loaded as plain rate of change would have 102.
    EXPECT_EQ(loaded.numberFormat, 2);
}

class DlgPropROCTest : public chart_test::ModalDialogTest
{
};

// Opens the real settings dialog for a new study and presses OK without touching anything. The
// default file names the High, and the study has to end up linked to it, not merely display it.
TEST_F(DlgPropROCTest, ANewStudyFollowsTheSourceItsDefaultFileShows)
{
    studytest::TempFolder folder;
    const std::string previousFolder = GetUserFolder();
    SetUserFolder(folder.path.string());
    // The defaults are kept in this subfolder of the user folder, which has to exist before the
    // file can be saved.
    std::filesystem::create_directories(folder.path / "Study Defaults");
    CROCProperties defaults;
    defaults.source = 1; // High
    defaults.length = 5;
    ASSERT_TRUE(defaults.SaveFile(folder.File("Study Defaults/UserROC.kvs")));

    PriceRoot root;
    CROC roc(&root, nullptr, 2);
    StudyInputChoices choices;
    root.ListOutputs(choices);
    // Set up before EditProperties, because that call returns only when the dialog has closed; the
    // callback runs while it is open.
    WhileShown(
        [&]
        {
            CDlgPropROC* dialog = nullptr;
            uitest::PumpUntil(
                [&]
                {
                    // The focus is usually on a control inside the dialog, so the search climbs
                    // through the parents until it meets the dialog. It is repeated while messages
                    // are pumped, for up to 5000 milliseconds, as there may be no focus yet.
                    for (CWnd* wnd = CWnd::GetFocus(); wnd != nullptr && dialog == nullptr;
                         wnd = wnd->GetParent())
                        dialog = dynamic_cast<CDlgPropROC*>(wnd);
                    return dialog != nullptr;
                },
                5000);
            if (dialog != nullptr)
                Click(*dialog, IDOK);
        });
    const int result = roc.EditProperties(&parent, choices, true);
    // Restored before the assertions, so a failing one cannot leave later tests pointing at the
    // temporary folder.
    SetUserFolder(previousFolder);
    ASSERT_EQ(result, kStudyDialogOk);
    EXPECT_EQ(roc.length, 5);
    // The title below confirms the same link by name: output 1 is the High.
    EXPECT_EQ(roc.input.outputIndex, 1) << "OK keeps the source the dialog showed";
    std::string title;
    roc.GetTitle(title);
    EXPECT_EQ(title, "ROC(High,5)");
}
