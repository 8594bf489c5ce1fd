// The moving-average envelope: a hand-checked table of two shifted and
// offset averages, sources that lack fields, scale, badges and rows, its
// record of blobs without an input reference, and the dialog's refusals and
// shift spins.
#include "studies/classic/MAEnvelope.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "platform/base/ControlMessages.h"
#include "studies/classic/DlgPropMAEnvelope.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/studies/PriceFieldsRoot.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace envtest
{
// Highs 10, 12, 14, 16 and lows 8, 10, 12, 14.
std::vector<studytest::PriceBar> StepBars()
{
    // The second number of each bar is the high and the third is the low. Both rise by 2 a bar,
    // which keeps the averages whole numbers.
    return {{9, 10, 8, 9}, {11, 12, 10, 11}, {13, 14, 12, 13}, {15, 16, 14, 15}};
}

// Average 1: two highs, one bar right, 10 % up; average 2: three lows, 10 % down.
void SetUp(CMAEnvelopeProperties& block)
{
    // The first entry of each pair belongs to average 1 and the second to average 2; sources 1 and
    // 2 are the High and Low fields.
    block.length = {2, 3};
    block.source = {1, 2};
    block.offset = {1, 0};
    block.shift = {10.0, -10.0};
}
} // namespace envtest

TEST(MAEnvelope, FollowsTheHandCheckedTableOfShiftedAverages)
{
    studytest::PriceFieldsRoot root(envtest::StepBars());
    CMAEnvelope envelope(&root, nullptr, 2);
    envtest::SetUp(envelope);
    root.Calculate();
    const double none = NO_VALUE;
    // The highs of bars 0 and 1 average (10 + 12) / 2 = 11, which the offset moves to bar 2. The
    // 15 from bars 2 and 3 lands on index 4, one past the last bar, so this series has five cells.
    // Ten percent up turns 11 into 12.1.
    osctest::ExpectSeries(*envelope.outputs[CMAEnvelope::kAverage1], {none, none, 11, 13, 15});
    osctest::ExpectSeries(*envelope.outputs[CMAEnvelope::kEnvelope1], {none, none, 12.1, 14.3, 16.5});
    // The lows average (8 + 10 + 12) / 3 = 10 on bar 2 and 12 on bar 3; ten percent down gives 9.0
    // and 10.8. With no offset the series ends at the last bar.
    osctest::ExpectSeries(*envelope.outputs[CMAEnvelope::kEnvelope2], {none, none, 9.0, 10.8});
    // This counts bars of the source, so the cell the offset adds at index 4 is not included.
    EXPECT_EQ(envelope.GetLastComputed(), 3);

    // The range is asked for up to index 4, because the highest value, 16.5, is found only there.
    envelope.GetValueRange(0, 4);
    EXPECT_NEAR(envelope.rangeHigh, 16.5, 1e-9);
    EXPECT_NEAR(envelope.rangeLow, 9.0, 1e-9);
    ASSERT_NE(envelope.valueScale.GetBadge(2), nullptr);
    EXPECT_NEAR(envelope.valueScale.GetBadge(1)->value, 16.5, 1e-9) << "the offset bar beyond the last";
    EXPECT_NEAR(envelope.valueScale.GetBadge(2)->value, 10.8, 1e-9) << "the last present value";
    DataWindowRows rows;
    envelope.FillDataWindow(3, rows);
    ASSERT_EQ(rows.GetCount(), 2);
    EXPECT_STREQ(rows.GetRow(0).name, "MAEnv1");

    // Offset and length beyond the bars, or a source without the fields, compute nothing.
    studytest::PriceFieldsRoot shortRoot(envtest::StepBars());
    CMAEnvelope tooFar(&shortRoot, nullptr, 3);
    envtest::SetUp(tooFar);
    // Average 2 now needs 3 + 2 = 5 bars and there are 4. Average 1 would still fit, yet the study
    // as a whole stays uncomputed.
    tooFar.offset[1] = 2;
    shortRoot.Calculate();
    EXPECT_FALSE(tooFar.IsComputed());
    // Eight bars are more than the default lengths of 6 need, so only the lack of the two fields
    // can be the reason here.
    studytest::FakeRoot closesOnly({1, 2, 3, 4, 5, 6, 7, 8});
    CMAEnvelope alone(&closesOnly, nullptr, 4);
    closesOnly.Calculate();
    EXPECT_FALSE(alone.IsComputed()) << "High and Low are not there";
}

TEST(MAEnvelope, IsMadeByItsCommandWithTitleAndDefaults)
{
    studytest::PriceFieldsRoot root(studytest::WavyBars(20));
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kMAEnvelope, &root, nullptr, 2);
    auto* envelope = dynamic_cast<CMAEnvelope*>(made.get());
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(made->GetDefaultFileName(), "MAEnvelope");
    std::string title;
    envelope->GetTitle(title);
    EXPECT_EQ(title, "MA Envelope(6,6)");
    EXPECT_EQ(envelope->GetColor(), 0u);
    root.Calculate();
    // The default shift of the first envelope is 5 percent up, hence the factor 1.05.
    EXPECT_NEAR(envelope->outputs[CMAEnvelope::kEnvelope1]->value(19),
                envelope->outputs[CMAEnvelope::kAverage1]->value(19) * 1.05, 1e-9);
}

TEST(MAEnvelope, RecordHoldsFourBlobsAndNoInputReference)
{
    studytest::TempFolder folder;
    // The root has an id of its own, 7, so a source reference in the record would show up as a
    // value other than 0 after loading.
    studytest::PriceFieldsRoot root(envtest::StepBars(), 7);
    CMAEnvelope saved(&root, nullptr, 12);
    envtest::SetUp(saved);
    saved.pen[1].width = 4;
    osctest::WriteStore(folder.File("env.kvs"), [&](CFlexiStore& s) { saved.Save(s); });

    CFlexiStore store;
    ASSERT_TRUE(store.Open(folder.File("env.kvs"), CFlexiStore::modeRead));
    store.BeginGroup();
    store.BeginGroup();
    std::vector<std::pair<std::int32_t, std::int32_t>> blobs;
    // Records of other kinds are passed over; only the tag and byte size of each blob are
    // gathered, in stored order.
    while (const FlexiRecord* r = store.ReadNext())
        if (r->kind == CFlexiStore::kindBlob)
        {
            std::int32_t size = 0;
            r->GetBlob(size);
            blobs.emplace_back(r->tag, size);
        }
    store.EndGroup();
    store.EndGroup();
    store.Close();
    // Each blob holds both entries of a pair: two 4-byte integers make 8 bytes, and the two
    // doubles of the shift make 16.
    EXPECT_EQ(blobs,
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{139, 8}, {141, 8}, {334, 16}, {140, 8}}));

    CMAEnvelope loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.length, saved.length);
    EXPECT_EQ(loaded.source, saved.source);
    EXPECT_EQ(loaded.offset, saved.offset);
    EXPECT_EQ(loaded.shift, saved.shift);
    EXPECT_EQ(loaded.pen[1].width, 4);
    EXPECT_EQ(loaded.input.sourceId, 0) << "it keeps the source it is built on";
    EXPECT_EQ(loaded.input.outputIndex, 0);

    // A blob of the wrong length leaves its pair alone.
    CMAEnvelopeProperties block;
    const std::int32_t one = 40;
    const double three[3] = {1, 2, 3};
    osctest::WriteStore(folder.File("short.kvs"),
                        [&](CFlexiStore& s)
                        {
                            // Two nested groups, the same depth at which a saved study keeps its
                            // fields.
                            s.BeginGroup();
                            s.BeginGroup();
                            // Three ways to be wrong: 4 bytes where 8 are due, 24 where 16 are
                            // due, and a plain integer in place of a blob. The file still loads,
                            // and each pair keeps its default.
                            s.WriteBlob(CMAEnvelopeProperties::kTagLength, &one, sizeof one);
                            s.WriteBlob(CMAEnvelopeProperties::kTagShift, three, sizeof three);
                            s.WriteInt(CMAEnvelopeProperties::kTagOffset, 9);
                            s.EndGroup();
                            s.EndGroup();
                        });
    ASSERT_TRUE(block.LoadFile(folder.File("short.kvs")));
    EXPECT_EQ(block.length, (std::array<std::int32_t, 2>{6, 6}));
    EXPECT_EQ(block.shift, (std::array<double, 2>{5.0, -5.0}));
    EXPECT_EQ(block.offset, (std::array<std::int32_t, 2>{0, 0}));
}

class DlgPropMAEnvelopeTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropMAEnvelopeTest, RefusesIdenticalAveragesAndValuesOutsideTheSpins)
{
    const auto& row = CDlgPropMAEnvelope::kRows;
    CDlgPropMAEnvelope same(&parent);
    // Lengths and offsets are equal by default, so making the sources and shifts equal too leaves
    // nothing to tell the averages apart.
    same.source = {1, 1};
    same.shift = {5.0, 5.0};
    int result = 0;
    EXPECT_TRUE(OkStaysOpen(same, {}, result));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Moving averages cannot be identical");

    // An offset may be 0 but a length may not, so the lower ends tried are -1 and 0; the upper one
    // is 1001 for both.
    const std::pair<int, const char*> refused[] = {{row[0].lengthId, "0"},
                                                   {row[1].lengthId, "1001"},
                                                   {row[0].offsetId, "-1"},
                                                   {row[1].offsetId, "1001"}};
    for (const auto& [id, text] : refused)
    {
        // A new dialog each time starts from acceptable values, so the one changed field is what
        // keeps it open.
        CDlgPropMAEnvelope dialog(&parent);
        EXPECT_TRUE(OkStaysOpen(dialog, {{id, text}}, result)) << id << " " << text;
    }
}

TEST_F(DlgPropMAEnvelopeTest, ShiftSpinsStepTheShownPercentByATenth)
{
    CDlgPropMAEnvelope dialog(&parent);
    std::vector<std::string> shown;
    // Sends the notice an up-down control gives its parent before it moves. SendMessage returns
    // only when the dialog has handled it, so the new text can be read at once.
    const auto spin = [&](int spinId, int shiftId, int delta)
    {
        NMUPDOWN step;
        step.hdr.hwndFrom = dialog.GetDlgItem(spinId)->GetSafeHwnd();
        step.hdr.idFrom = static_cast<UINT_PTR>(spinId);
        step.hdr.code = UDN_DELTAPOS;
        step.iDelta = delta;
        dialog.SendMessage(WM_NOTIFY, static_cast<WPARAM>(spinId), reinterpret_cast<LPARAM>(&step));
        std::string text;
        dialog.GetDlgItemText(shiftId, text);
        shown.push_back(text);
    };
    const auto& row = CDlgPropMAEnvelope::kRows;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    std::string text;
                                    dialog.GetDlgItemText(row[0].shiftId, text);
                                    shown.push_back(text);
                                    // A negative delta raises the value: 5.0 becomes 5.1.
                                    spin(row[0].shiftSpinId, row[0].shiftId, -1);
                                    // The typed text has to be the starting point. Stepping down
                                    // from it gives -2.3, while the stored default of -5.0 would
                                    // give -5.1.
                                    dialog.SetDlgItemText(row[1].shiftId, "-2.2");
                                    spin(row[1].shiftSpinId, row[1].shiftId, 1);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"5.0", "5.1", "-2.3"}));
    // OK carries the stepped text back into the number.
    EXPECT_DOUBLE_EQ(dialog.shift[0], 5.1);
}
