// The Osc Trend study: its setups resumed bar by bar equal a full pass, the
// two engines, the bars it needs, a source without High, Low and Close,
// title and scale, its record with the five inert fields and the input
// reference, and the dialog's source list.
#include "studies/classic/OscTrend.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "core/util/UserFolder.h"
#include "studies/classic/DlgPropOscTrend.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/studies/PriceFieldsRoot.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <vector>

namespace osctrendtest
{
// Slow swings with quick wiggles: the oscillator crosses zero every few dozen
// bars and the CCIs swing well past their thresholds.
std::vector<studytest::PriceBar> SwingBars(int count)
{
    std::vector<studytest::PriceBar> bars;
    for (int i = 0; i < count; ++i)
    {
        // The slow sine repeats about every 70 bars and the quick one about every 9; the drift
        // adds 20 points over 400 bars. Each bar depends on its index alone, so a shorter series
        // is the exact start of a longer one.
        const double mid = 100 + 15 * std::sin(i * 0.09) + 3 * std::sin(i * 0.7) + 0.05 * i;
        // The half range runs from 1 to 2.2, so the open, 0.2 below the middle, and the close, at
        // most 0.3 from it, stay between low and high.
        const double half = 1 + (i % 5) * 0.3;
        bars.push_back({mid - 0.2, mid + half, mid - half, mid + ((i % 3) - 1) * 0.3});
    }
    return bars;
}

// Reduces the setups to their bar numbers in list order, which is all the comparison of two passes
// looks at.
std::vector<int> SetupBars(const std::vector<TurningPointSetup>& setups)
{
    std::vector<int> bars;
    for (const TurningPointSetup& setup : setups)
        bars.push_back(setup.bar);
    return bars;
}
} // namespace osctrendtest

TEST(OscTrend, ResumedSetupsEqualAFullPassWithEitherEngine)
{
    const std::vector<studytest::PriceBar> all = osctrendtest::SwingBars(400);
    // The whole comparison runs once for each crossover value, and both studies need the value
    // before their first calculation.
    for (const double crossover : {0.0, 0.5})
    {
        studytest::PriceFieldsRoot root(all);
        COscTrend full(&root, nullptr, 2);
        full.crossover = crossover;
        root.Calculate();
        // At least one of the two lists must hold a setup; otherwise the comparisons below could
        // pass on empty lists. One side alone may be empty.
        ASSERT_FALSE(full.LongSetups().empty() && full.ShortSetups().empty()) << crossover;

        studytest::PriceFieldsRoot growing({});
        COscTrend resumed(&growing, nullptr, 3);
        resumed.crossover = crossover;
        // Each round adds one bar and calculates again, 400 times in all, so state carried from
        // one call to the next must lead to the same setups as the single pass.
        for (size_t n = 1; n <= all.size(); ++n)
        {
            growing.bars.assign(all.begin(), all.begin() + static_cast<long>(n));
            growing.Calculate();
        }
        EXPECT_EQ(osctrendtest::SetupBars(resumed.LongSetups()), osctrendtest::SetupBars(full.LongSetups()));
        EXPECT_EQ(osctrendtest::SetupBars(resumed.ShortSetups()),
                  osctrendtest::SetupBars(full.ShortSetups()));

        // Reset comes last because the full study's lists are the reference for the comparisons
        // above.
        full.Reset();
        EXPECT_TRUE(full.LongSetups().empty());
        EXPECT_TRUE(full.ShortSetups().empty());
    }
}

TEST(OscTrend, NeedsItsBarsAndHighLowAndClose)
{
    // One bar short of the longer requirement of 35.
    studytest::PriceFieldsRoot root(osctrendtest::SwingBars(34));
    COscTrend study(&root, nullptr, 2);
    root.Calculate();
    EXPECT_FALSE(study.IsComputed()) << "max(5, 35) bars are needed";
    // The same study gets the 35th bar and must now compute without being rebuilt; its last
    // computed index is 34, counted from zero.
    root.bars = osctrendtest::SwingBars(35);
    root.Calculate();
    EXPECT_EQ(study.GetLastComputed(), 34);
    // The oscillator is the difference of the two averages, checked on the first bar where the
    // study has enough data.
    EXPECT_NEAR(study.outputs[COscTrend::kOsc]->value(34),
                study.outputs[COscTrend::kMA1]->value(34) - study.outputs[COscTrend::kMA2]->value(34), 1e-12);

    // Fifty bars are more than the 35 needed, so the study can only stay uncomputed for want of
    // the other price fields.
    studytest::FakeRoot closesOnly(std::vector<double>(50, 10.0));
    COscTrend alone(&closesOnly, nullptr, 3);
    alone.SetSource(&closesOnly, 0);
    closesOnly.Calculate();
    EXPECT_FALSE(alone.IsComputed());
}

TEST(OscTrend, TitleLeavesTheScaleAndTheDataWindowAlone)
{
    studytest::PriceFieldsRoot root(osctrendtest::SwingBars(60));
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kOscTrend, &root, nullptr, 2);
    // The cast pointer only borrows the study; the unique pointer keeps owning it to the end of
    // the test.
    auto* study = dynamic_cast<COscTrend*>(made.get());
    ASSERT_NE(study, nullptr);
    // The qualified name reads the base class's member, even where the derived class has one of
    // the same name.
    EXPECT_TRUE(study->CStudy::overlay);
    EXPECT_EQ(made->GetDefaultFileName(), "OscTrend");
    EXPECT_EQ(study->input.outputIndex, 5);
    std::string title;
    study->GetTitle(title);
    EXPECT_EQ(title, "Osc Trend(21, 35, 100, (H + L + C) / 3)");
    StudyInputChoices choices;
    study->ListOutputs(choices);
    EXPECT_TRUE(choices.empty()) << "no output is offered as an input";

    // Sixty bars are enough for the study to compute, so the untouched range, missing badges and
    // missing row below are not due to a lack of values.
    root.Calculate();
    study->GetValueRange(0, 59);
    EXPECT_EQ(study->rangeHigh, -DBL_MAX);
    EXPECT_EQ(study->rangeLow, DBL_MAX);
    EXPECT_EQ(study->valueScale.usedBadges, 0);
    DataWindowRows rows;
    study->FillDataWindow(59, rows);
    EXPECT_EQ(rows.GetCount(), 0);
}

TEST(OscTrend, RecordKeepsEveryFieldInOrderAndTheInput)
{
    studytest::TempFolder folder;
    // The second argument is the root's id; it comes back as the input's source id after loading.
    studytest::PriceFieldsRoot root(osctrendtest::SwingBars(3), 7);
    COscTrend saved(&root, nullptr, 12);
    // The input link and the source field are separate values and both are saved, so the test sets
    // both to 3.
    saved.SetSource(&root, 3);
    saved.source = 3;
    saved.crossover = 0.5;
    saved.confirmThreshold = -20;
    saved.bars = 4;
    saved.inert338 = 9;
    saved.shortMarker.markerSize = 11;
    osctest::WriteStore(folder.File("trend.kvs"), [&](CFlexiStore& s) { saved.Save(s); });

    CFlexiStore store;
    ASSERT_TRUE(store.Open(folder.File("trend.kvs"), CFlexiStore::modeRead));
    // The fields lie two groups deep, so both groups are entered before reading and left again
    // afterwards.
    store.BeginGroup();
    store.BeginGroup();
    std::vector<std::int32_t> doubles;
    std::vector<std::int32_t> tags;
    while (const FlexiRecord* r = store.ReadNext())
    {
        tags.push_back(r->tag);
        // The kinds are gathered apart from the tags, since a field written as another type would
        // leave the tag order unchanged.
        if (r->kind == CFlexiStore::kindDouble)
            doubles.push_back(r->tag);
    }
    store.EndGroup();
    store.EndGroup();
    store.Close();
    // The tags are not in ascending order; the list pins the order in which Save writes them, so
    // moving or dropping a field fails here.
    EXPECT_EQ(tags, (std::vector<std::int32_t>{136, 137, 138, 139, 147, 142, 397, 148, 405, 152,
                                               160, 408, 406, 407, 412, 417, 409, 413, 414, 410,
                                               411, 416, 415, 141, 324, 332, 333, 338, 339, 340}));
    EXPECT_EQ(doubles, (std::vector<std::int32_t>{152, 160, 408, 406, 407, 413, 414, 410, 411, 415}));

    // Built without a parent and with id -1, so the values checked below have to come from the
    // record.
    COscTrend loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.crossover, 0.5);
    EXPECT_EQ(loaded.confirmThreshold, -20);
    EXPECT_EQ(loaded.bars, 4);
    EXPECT_EQ(loaded.inert338, 9);
    EXPECT_EQ(loaded.shortMarker.markerSize, 11);
    EXPECT_EQ(loaded.source, 3);
    EXPECT_EQ(loaded.input.outputIndex, 3) << "the chosen input survives the page";
    EXPECT_EQ(loaded.input.sourceId, 7);

    COscTrend old(nullptr, nullptr, -1);
    osctest::LoadOldRecord(saved, saved, old);
    // The source field still reads 3 although the input is linked to output 5, so after loading an
    // older record the two can differ.
    EXPECT_EQ(old.source, 3);
    EXPECT_EQ(old.input.outputIndex, 5) << "older records link to the typical price";
}

class DlgPropOscTrendTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropOscTrendTest, OkFollowsTheSourceTheListShowsAndTakesTheNumbers)
{
    studytest::TempFolder folder;
    // The user folder is shared by the whole process, so the earlier one is kept and put back once
    // the dialog has closed.
    const std::string previousFolder = GetUserFolder();
    SetUserFolder(folder.path.string());
    // The subfolder has to exist before the defaults file can be saved into it.
    std::filesystem::create_directories(folder.path / "Study Defaults");
    COscTrendProperties defaults;
    defaults.source = 3; // "Close"
    ASSERT_TRUE(defaults.SaveFile(folder.File("Study Defaults/UserOscTrend.kvs")));

    studytest::PriceFieldsRoot root(osctrendtest::SwingBars(40));
    COscTrend study(&root, nullptr, 2);
    // Neither a list index nor the -1 that a combo box returns for no selection, so -2 means that
    // the dialog was never reached.
    int shown = -2;
    // The action is handed over first, because EditProperties does not return until the modal
    // dialog is closed.
    WhileShown(
        [&]
        {
            auto* dialog = studytest::WaitForDialog<CDlgPropOscTrend>();
            if (dialog == nullptr)
                return;
            // The script only reads the selection and never changes it, so the source that OK
            // stores is the one the list opened with.
            shown = static_cast<int>(
                dialog->GetDlgItem(CDlgPropOscTrend::kSourceId)->SendMessage(CB_GETCURSEL, 0, 0));
            dialog->SetDlgItemText(CDlgPropOscTrend::kMultiplierId, "2.75");
            dialog->SetDlgItemText(CDlgPropOscTrend::kConfirmThresholdId, "-15");
            Click(*dialog, IDOK);
        });
    EXPECT_EQ(study.EditProperties(&parent, root.Choices(), true), kStudyDialogOk);
    SetUserFolder(previousFolder);
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(study.input.outputIndex, 3) << "OK takes the source the list showed";
    EXPECT_EQ(study.source, 3);
    EXPECT_EQ(study.multiplier, 2.75);
    EXPECT_EQ(study.confirmThreshold, -15);

    CDlgPropOscTrend refused(&parent);
    int ignored = 0;
    // A length of 1001 is refused, so OK must leave the dialog open.
    EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropOscTrend::kStdDevLengthId, "1001"}}, ignored));
}
