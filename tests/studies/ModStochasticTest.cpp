// The cycle stochastic: its series equal a stochastic of the length derived
// from the swings, too few swings show nothing, it is built by its id without
// a menu item, its scale, rows and record, and the dialog's pivot switch.
#include "studies/classic/ModStochastic.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropModStoch.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/studies/PriceFieldsRoot.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <vector>

// The cycle study calculates first, and its derived length is then given to a plain CStochastic
// with the same speed and a dLength of 3, the last number in the expected title. Equal series show
// that only the choice of length sets the two apart.
TEST(ModStochastic, IsTheStochasticOfTheDerivedLength)
{
    studytest::PriceFieldsRoot root(studytest::WavyBars(200));
    CModStochastic cycle(&root, nullptr, 2);
    cycle.swingType = 0; // "Weak": five bars each side
    cycle.speed = 2;
    root.Calculate();
    const int length = cycle.GetDerivedLength();
    ASSERT_GT(length, 1);
    std::string title;
    cycle.GetTitle(title);
    EXPECT_EQ(title, "Mod Stoch(" + std::to_string(length) + ",2,3)");

    CStochastic plain(&root, nullptr, 3);
    plain.kLength = length;
    plain.speed = 2;
    plain.dLength = 3;
    // The plain study is created after root.Calculate() has run, so it needs its own pass over the
    // prices already there.
    plain.Calculate();
    // Only bars 150 to 199 are compared; the test says nothing about the values at the start of
    // the series.
    for (int bar = 150; bar < 200; ++bar)
    {
        EXPECT_NEAR(cycle.outputs[CModStochastic::kK]->value(bar), plain.outputs[CStochastic::kK]->value(bar),
                    1e-9)
            << bar;
        EXPECT_NEAR(cycle.outputs[CModStochastic::kD]->value(bar), plain.outputs[CStochastic::kD]->value(bar),
                    1e-9)
            << bar;
    }

    // Fewer than two swings: no length and nothing to show.
    studytest::PriceFieldsRoot flat(std::vector<studytest::PriceBar>(30, {10, 11, 9, 10}));
    // Thirty identical bars have no turning point. The pass ends with length 0, and whatever slots
    // the output has must hold NO_VALUE.
    CModStochastic none(&flat, nullptr, 4);
    flat.Calculate();
    EXPECT_EQ(none.GetDerivedLength(), 0);
    const CField& k = *none.outputs[CModStochastic::kK];
    for (int bar = 0; bar < k.count(); ++bar)
        EXPECT_EQ(k.value(bar), NO_VALUE) << bar;

    // A source without highs and lows computes nothing.
    studytest::FakeRoot closesOnly(std::vector<double>(30, 10.0));
    CModStochastic alone(&closesOnly, nullptr, 5);
    alone.SetSource(&closesOnly, 0);
    closesOnly.Calculate();
    EXPECT_FALSE(alone.IsComputed());
}

TEST(ModStochastic, IsBuiltByItsIdWithoutAMenuItem)
{
    // The type is registered with a null menuText, yet CreateStudy still builds it from the id, so
    // the id must stay registered.
    const StudyTypeInfo* type = FindStudyType(study_ids::kModStochastic);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->menuText, nullptr);
    studytest::PriceFieldsRoot root(studytest::WavyBars(120));
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kModStochastic, &root, nullptr, 2);
    auto* cycle = dynamic_cast<CModStochastic*>(made.get());
    ASSERT_NE(cycle, nullptr);
    EXPECT_EQ(cycle->GetDerivedLength(), -1) << "not derived before the first pass";
    EXPECT_EQ(made->GetDefaultFileName(), "ModStoch");

    // 7 is a marker: only a GetValueRange that writes the fixed scale without computed values can
    // turn it into 100.
    cycle->rangeHigh = 7;
    cycle->GetValueRange(0, 10);
    EXPECT_EQ(cycle->rangeHigh, 100.0) << "the scale is 0..100 also before anything is computed";
    root.Calculate();
    DataWindowRows rows;
    cycle->FillDataWindow(119, rows);
    ASSERT_EQ(rows.GetCount(), 2);
    EXPECT_STREQ(rows.GetRow(0).name, "Mod %K");
    EXPECT_EQ(rows.GetRow(0).decimals, 4);
}

TEST(ModStochastic, RecordRoundTripsWithoutTheDerivedLength)
{
    studytest::TempFolder folder;
    studytest::PriceFieldsRoot root(studytest::WavyBars(3), 7);
    CModStochastic saved(&root, nullptr, 12);
    saved.SetSource(&root, 2);
    saved.swingType = 2;
    saved.pivots = 40;
    saved.useAll = 1;
    saved.speed = 4;
    saved.upperLevel = 85.5;
    saved.dPen.width = 3;
    osctest::WriteStore(folder.File("mod.kvs"), [&](CFlexiStore& s) { saved.Save(s); });
    CFlexiStore store;
    ASSERT_TRUE(store.Open(folder.File("mod.kvs"), CFlexiStore::modeRead));
    // The study's records lie two groups deep, so both groups are entered before reading and left
    // again afterwards. ReadNext() ends the loop with a null pointer.
    store.BeginGroup();
    store.BeginGroup();
    std::vector<std::int32_t> tags;
    while (const FlexiRecord* r = store.ReadNext())
        tags.push_back(r->tag);
    store.EndGroup();
    store.EndGroup();
    store.Close();
    // The full list is compared in order, so a record that is added, dropped or moved fails here
    // even when the round trip below still succeeds.
    EXPECT_EQ(tags,
              (std::vector<std::int32_t>{136, 137, 138, 142, 235, 236, 237, 154, 155, 143, 144, 145, 146}));

    CModStochastic loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.swingType, 2);
    EXPECT_EQ(loaded.pivots, 40);
    EXPECT_EQ(loaded.useAll, 1);
    EXPECT_EQ(loaded.speed, 4);
    EXPECT_EQ(loaded.upperLevel, 85.5);
    EXPECT_EQ(loaded.dPen.width, 3);
    EXPECT_EQ(loaded.input.outputIndex, 2);
    // The derived length is not restored: a loaded study is at -1, the value it has before a first
    // pass.
    EXPECT_EQ(loaded.GetDerivedLength(), -1);
}

class DlgPropModStochTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropModStochTest, PivotsCountOnlyWithoutUseAll)
{
    CDlgPropModStoch dialog(&parent);
    dialog.useAll = 1;
    // Filled in order: edit enabled at opening, edit enabled after the click, Apply button
    // present. If the lambda never ran, the vector would stay empty and the comparison would fail.
    std::vector<bool> enabled;
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     enabled.push_back(dialog.GetDlgItem(CDlgPropModStoch::kPivotsId)->IsWindowEnabled());
                     Click(dialog, CDlgPropModStoch::kUseAllId);
                     enabled.push_back(dialog.GetDlgItem(CDlgPropModStoch::kPivotsId)->IsWindowEnabled());
                     enabled.push_back(dialog.GetDlgItem(IDC_STUDY_APPLY) != nullptr);
                     // The edit is enabled only by the click above, so the entry has to follow it.
                     dialog.SetDlgItemText(CDlgPropModStoch::kPivotsId, "12");
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false})) << "no Apply button";
    EXPECT_EQ(dialog.useAll, 0);
    EXPECT_EQ(dialog.pivots, 12);
}
