/*
 * Drives the line, thickness, marker and dual-marker editors and the line style list with the
 * messages their child controls would send, then checks the records they are bound to. The fixture
 * installs a maker of fake colour combos, and each fake enters its address in the fixture's list
 * so that a test can reach it. A test creates a control under the dialog, binds it with Init, then
 * sends hand-built spin notifications or sets a fake's colour and reports a selection change. The
 * rule for spin steps is also tested alone, without a window.
 */
#include "ControlTestSupport.h"

#include "platform/dialogs/Dialog.h"
#include "ui/controls/LineEdit.h"
#include "ui/controls/LineStyleComboBox.h"

#include <memory>
#include <vector>

namespace ui_tests
{
namespace
{
constexpr UINT kLineTestDialog = 9200;

// Stands in for the chart layer's colour combo: a plain list whose colour
// the test sets as the user's choice.
class FakeLineColorCombo : public ILineColorCombo
{
public:
    // The list gets a bare pointer. The object itself belongs to whoever called the maker, so an
    // entry can be used only while that owner keeps its combo.
    explicit FakeLineColorCombo(std::vector<FakeLineColorCombo*>* made) { made->push_back(this); }
    CComboBox& Combo() override { return combo; }
    void FillColors() override { combo.AddString("Black"); }
    COLORREF GetColor() const override { return color; }
    // Keeps the colour without searching the list, so a test can read back which colour the editor
    // asked for.
    void SelectOrAddColor(COLORREF c) override { color = c; }

    CComboBox combo;
    COLORREF color = 0;
};

// One call of ApplySpinStep with the upper limit fixed at 100. The value goes in and comes out
// through the same argument, and changed is the expected return value.
struct SpinStepCase
{
    std::int32_t value;
    int position;
    int delta;
    int low;
    std::int32_t expected;
    bool changed;
};

// The sum of position and delta decides. 2 + 1 = 3 lies within 1 to 100 and is taken. 7 + 100 =
// 107 does not, so the value becomes the position 7, and the result is true because it was 5
// before.
TEST(SpinStep, StepsWithinTheRangeAndFallsBackToTheSpinsPosition)
{
    const SpinStepCase cases[] = {
        {2, 2, 1, 1, 3, true},        // an ordinary step
        {1, 1, -1, 1, 1, false},      // to 0: refused
        {100, 100, 1, 1, 100, false}, // to 101: refused
        {5, 7, 100, 1, 7, true},      // refused, but the spin disagrees: its position wins
        {3, 3, -1, 3, 3, false},      // a marker size stays at 3 at least
    };
    for (const SpinStepCase& c : cases)
    {
        // A copy, because the call changes its argument and the table is const.
        std::int32_t value = c.value;
        EXPECT_EQ(ApplySpinStep(value, c.position, c.delta, c.low, 100), c.changed)
            << c.value << " " << c.position << "+" << c.delta;
        EXPECT_EQ(value, c.expected) << c.value << " " << c.position << "+" << c.delta;
    }
}

class LineEditTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        SetLineColorComboMaker([this] { return std::make_unique<FakeLineColorCombo>(&made); });
        // A fatal failure in SetUp keeps the test body from running, so the tests can take the
        // dialog as created.
        ASSERT_TRUE(dialog.Create(kLineTestDialog, &parent));
    }
    // The maker captured this fixture's address, so it must be taken out before the fixture is
    // destroyed.
    void TearDown() override { SetLineColorComboMaker({}); }

    template <class Control> void Place(Control& control, const char* className, const CRect& rect)
    {
        ASSERT_TRUE(control.Create(className, "", WS_CHILD | WS_VISIBLE, rect, &dialog, 900));
    }
    // Position and delta are both given by the test and not read from the spin, so a test can
    // report a position that differs from the bound value.
    static void Step(CWnd& control, int position, int delta)
    {
        NMUPDOWN step;
        step.hdr.idFrom = kLineSpinId;
        step.hdr.code = UDN_DELTAPOS;
        step.iPos = position;
        step.iDelta = delta;
        control.SendMessage(WM_NOTIFY, kLineSpinId, reinterpret_cast<LPARAM>(&step));
    }
    // The message carries just the combo's id and the notification code. The colour must be set on
    // the fake before this call, or the editor picks up the old one.
    static void ChooseColor(CWnd& control, int comboId)
    {
        control.SendMessage(WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE), 0);
    }

    CDialog dialog;
    // In order of making: for the dual editor, entry 0 is the first record's combo and entry 1 the
    // second's.
    std::vector<FakeLineColorCombo*> made;
};

TEST_F(LineEditTest, LineEditWritesWidthAndColourIntoItsRecordAndDrawsTheSample)
{
    CLineEdit edit;
    Place(edit, "LineEditControl", CRect(10, 10, 210, 50));
    CPenStyle pen;
    pen.width = 2;
    // The record keeps colours as signed 32-bit words while COLORREF is unsigned, hence the casts
    // here and in the comparisons.
    pen.color = static_cast<std::int32_t>(RGB(200, 0, 0));
    edit.Init(&dialog, &pen);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->color, RGB(200, 0, 0)) << "the record's colour is selected (added when missing)";
    EXPECT_EQ(edit.Spin().GetPos32(), 2);

    Step(edit, 2, 1);
    EXPECT_EQ(pen.width, 3);
    // The width is 3, but the reported position is 1. 1 - 1 = 0 is below the minimum, so the width
    // takes the position 1. Stepping from the width itself would have given 2.
    Step(edit, 1, -1);
    EXPECT_EQ(pen.width, 1) << "a refused step copies the spin's position";

    made[0]->color = RGB(0, 0, 200);
    ChooseColor(edit, kLineColorComboId);
    EXPECT_EQ(pen.color, static_cast<std::int32_t>(RGB(0, 0, 200)));

    const CRect sample = edit.GetSampleRect();
    const uitest::WindowImage image = Image(edit);
    // The width is 1 by now, so the probe has to hit the very row of the line, half the sample's
    // height down.
    EXPECT_EQ(image.Pixel(sample.left + 4, sample.Height() / 2), RGB(0, 0, 200));

    // Bound again to another record: the same combo, the spin follows.
    CPenStyle other;
    other.width = 7;
    edit.Init(&dialog, &other);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(edit.Spin().GetPos32(), 7);
}

// This editor binds a plain integer instead of a pen record. 100 + 1 is above the limit and leaves
// 100, while 100 - 1 gives 99.
TEST_F(LineEditTest, ThicknessEditStepsItsBoundWidth)
{
    CLineThicknessEdit edit;
    Place(edit, "LineThicknessEditControl", CRect(10, 10, 110, 50));
    std::int32_t width = 100;
    edit.Init(&dialog, &width);
    Step(edit, 100, 1);
    EXPECT_EQ(width, 100);
    Step(edit, 100, -1);
    EXPECT_EQ(width, 99);
    EXPECT_TRUE(made.empty()) << "a bare width has no colour";
}

TEST_F(LineEditTest, MarkerEditPicksShapeSizeAndColour)
{
    CMarkerEdit edit;
    Place(edit, "MarkerEditControl", CRect(10, 10, 250, 60));
    CPenStyle pen;
    pen.markerType = 1;
    pen.markerSize = 4;
    edit.Init(&dialog, &pen);

    // A cell's index is the marker type it stores, so a click in cell 3 turns type 1 into 3.
    uitest::SendClick(&edit, MK_LBUTTON, edit.GetCellRect(3).CenterPoint());
    EXPECT_EQ(pen.markerType, 3);
    Step(edit, 4, -1);
    EXPECT_EQ(pen.markerSize, 3);
    // 3 - 1 = 2 is below the smallest marker size, so the size stays at the reported position 3.
    Step(edit, 3, -1);
    EXPECT_EQ(pen.markerSize, 3);
    made[0]->color = RGB(0, 150, 0);
    ChooseColor(edit, kLineColorComboId);
    EXPECT_EQ(pen.markerColor, static_cast<std::int32_t>(RGB(0, 150, 0)));
    EXPECT_EQ(pen.color, 0) << "the line colour is not the marker's";
}

// One row of cells and one spin write to both records, while each record has a colour combo of its
// own.
TEST_F(LineEditTest, DualMarkerEditSharesShapeAndSizeButNotColour)
{
    CDualMarkerEdit pair;
    Place(pair, "MarkerEditControl", CRect(10, 10, 250, 90));
    CPenStyle above;
    CPenStyle below;
    pair.Init(&dialog, &above, &below);
    ASSERT_EQ(made.size(), 2u);

    uitest::SendClick(&pair, MK_LBUTTON, pair.GetCellRect(2).CenterPoint());
    EXPECT_EQ(above.markerType, 2);
    EXPECT_EQ(below.markerType, 2);
    Step(pair, above.markerSize, 1);
    EXPECT_EQ(below.markerSize, above.markerSize);
    // The second combo belongs to the record below, so the first record's marker colour must stay
    // 0.
    made[1]->color = RGB(1, 2, 3);
    ChooseColor(pair, kSecondColorComboId);
    EXPECT_EQ(below.markerColor, static_cast<std::int32_t>(RGB(1, 2, 3)));
    EXPECT_EQ(above.markerColor, 0);

    // One record twice with the row hidden: one combo, in the middle of the sample's height.
    CDualMarkerEdit single;
    Place(single, "MarkerEditControl", CRect(10, 100, 250, 160));
    single.Init(&dialog, &above, &above, false);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(single.GetSecondColorCombo(), nullptr);
    CRect combo;
    made[2]->combo.GetWindowRect(&combo);
    // GetWindowRect answers in screen coordinates, and the expected top is measured from the
    // editor's own client area.
    single.ScreenToClient(&combo);
    // The control is 160 - 100 = 60 high, and half of what UnitHeight leaves over goes above the
    // combo.
    EXPECT_EQ(combo.top, (60 - single.UnitHeight()) / 2);
    const int typeBefore = above.markerType;
    uitest::SendClick(&single, MK_LBUTTON, CPoint(2, 50));
    EXPECT_EQ(above.markerType, typeBefore) << "no row, no choice";
}

TEST_F(LineEditTest, LineStyleListHoldsItsStylesAndAnswersItsMessages)
{
    LineStyleComboBox styles;
    ASSERT_TRUE(styles.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
                              CRect(10, 10, 110, 200), &dialog, 30));
    styles.FillStyles(true);
    EXPECT_EQ(styles.GetCount(), 3);
    // Emptied between the two fills, so that 15 counts the second fill alone.
    styles.ResetContent();
    styles.FillStyles(false);
    ASSERT_EQ(styles.GetCount(), 15);
    EXPECT_EQ(styles.SendMessage(LineStyleComboBox::kMsgSelectStyle, 7), 1);
    EXPECT_EQ(styles.SendMessage(LineStyleComboBox::kMsgGetStyle), 7);
    // 99 is outside the list of 15, and asking for it leaves nothing selected, not the earlier 7.
    styles.SelectStyle(99);
    EXPECT_EQ(styles.GetSelectedStyle(), -1);

    EXPECT_TRUE(GetLineStylePen(0).dashes.empty());
    EXPECT_FLOAT_EQ(GetLineStylePen(0).width, 1.5f);
    EXPECT_EQ(GetLineStylePen(10).dashes, (std::vector<float>{5, 5, 1, 5}));
    EXPECT_FLOAT_EQ(GetLineStylePen(14).width, 2.5f);
    // Styles run from 0 to 14. The numbers just outside, 15 and -1, still give a pen: 15 has no
    // dashes and -1 has width 2.
    EXPECT_TRUE(GetLineStylePen(15).dashes.empty());
    EXPECT_FLOAT_EQ(GetLineStylePen(-1).width, 2.0f);
}
} // namespace
} // namespace ui_tests
