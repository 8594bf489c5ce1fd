// "Filters" and "Calculate Delta": the five per-strategy filters on their
// controls, the selected delta's controls only when there is a delta, the net
// delta range "Update Delta..." makes, refused entries and the factory reset.
#include "views/spreadselect/DlgSpreadSelectFilters.h"
#include "views/spreadselect/DlgSpreadSelectDelta.h"

#include "tests/chart/ModalDialogTest.h"
#include "tests/views/spreadselect/SpreadSelectTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>

namespace dlgspreadfilters_test
{
using Dialog = CDlgSpreadSelectFilters;

std::string Text(CWnd& dialog, int id)
{
    std::string text;
    dialog.GetDlgItemText(id, text);
    return text;
}

// The style bit is read from the control itself, so the answer does not depend on whether the
// dialog around it is showing. An id without a control counts as hidden.
bool Visible(CWnd& dialog, int id)
{
    CWnd* control = dialog.GetDlgItem(id);
    return control != nullptr && (control->GetStyle() & WS_VISIBLE) != 0;
}

// Register the action before the click that opens the percentages dialog; by the time that click
// returns, the dialog has been and gone.
void WhenDeltaDialogShown(std::function<void(CWnd&)> act)
{
    spreadselect_test::WhenDialogShown(CDlgSpreadSelectDelta::kMinimumPercentId, std::move(act));
}

using FiltersDialogTest = chart_test::ModalDialogTest;

TEST_F(FiltersDialogTest, ShowsTheFiltersAndTheDeltaControlsOnlyWithADelta)
{
    // DBL_MIN is the marker for "no delta". It is the smallest positive normal double, not a
    // negative number, and it is recognised by exact comparison, so it must be passed on
    // unaltered.
    for (double delta : {DBL_MIN, 0.55})
    {
        Dialog dialog(delta, &parent);
        // The texts and states are copied out while the dialog shows, because its controls are
        // gone once RunShown returns and the checks run.
        std::string bullPutShortMin, diagonalLongDaysMin, bullCallNetMin, shownDelta;
        int bullCallNetOn = 0;
        bool updateShown = false, labelShown = false, deltaShown = false;
        RunShown(dialog,
                 [&]
                 {
                     // Ids are built from a strategy's first control plus an offset, so the index
                     // picks the strategy and the offset the field. At a net delta id the check
                     // box is followed by the minimum at +1.
                     bullPutShortMin = Text(dialog, Dialog::FirstControlId(1) + 7);
                     diagonalLongDaysMin = Text(dialog, 4595);
                     bullCallNetMin = Text(dialog, Dialog::NetDeltaControlId(0) + 1);
                     bullCallNetOn = dialog.IsDlgButtonChecked(4603);
                     shownDelta = Text(dialog, Dialog::kSelectedDeltaId);
                     updateShown = Visible(dialog, Dialog::kUpdateDeltaId);
                     labelShown = Visible(dialog, Dialog::kSelectedDeltaLabelId);
                     deltaShown = Visible(dialog, Dialog::kSelectedDeltaId);
                     Click(dialog, IDCANCEL);
                 });
        const bool withDelta = delta != DBL_MIN;
        EXPECT_EQ(bullPutShortMin, "-0.55");
        EXPECT_EQ(diagonalLongDaysMin, "80");
        EXPECT_EQ(bullCallNetMin, "0.12");
        EXPECT_EQ(bullCallNetOn, BST_CHECKED);
        EXPECT_EQ(updateShown, withDelta);
        EXPECT_EQ(labelShown, withDelta);
        EXPECT_EQ(deltaShown, withDelta);
        // Without a delta only the hiding is checked, and the text of the hidden control is left
        // open.
        if (withDelta)
        {
            EXPECT_EQ(shownDelta, "0.5500");
        }
    }
}

TEST_F(FiltersDialogTest, UpdateDeltaTurnsTheDeltaIntoBullCallSpreadsNetRange)
{
    Dialog dialog(0.55, &parent);
    // Switched off beforehand, so that the 1 expected at the end can only come from "Update
    // Delta...".
    dialog.m_filters[0].netDeltaOn = 0;
    std::string shownMinimum, shownPercent;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    // Typed but not yet taken: it must survive the refresh.
                                    dialog.SetDlgItemText(Dialog::FirstControlId(3) + 4, "12");
                                    WhenDeltaDialogShown(
                                        [&](CWnd& percents)
                                        {
                                            shownPercent =
                                                Text(percents, CDlgSpreadSelectDelta::kMinimumPercentId);
                                            Click(percents, IDOK);
                                        });
                                    // This click runs the whole inner round: the percentages
                                    // dialog opens, the action registered above reads it and
                                    // presses OK, and the new range is written to the controls.
                                    // The next line therefore already reads the refreshed minimum.
                                    Click(dialog, Dialog::kUpdateDeltaId);
                                    shownMinimum = Text(dialog, Dialog::NetDeltaControlId(0) + 1);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shownPercent, "30");
    // 30 percent of 0.55 is 0.165 and the untouched maximum of 50 percent gives 0.275.
    EXPECT_EQ(shownMinimum, "0.165");
    EXPECT_EQ(dialog.m_filters[0].netDeltaOn, 1);
    // EXPECT_EQ on doubles allows no tolerance, so the stored bounds must equal these literals
    // exactly. A change in the arithmetic that is off in the last bit fails here.
    EXPECT_EQ(dialog.m_filters[0].netDeltaMin, 0.165);
    EXPECT_EQ(dialog.m_filters[0].netDeltaMax, 0.275);
    EXPECT_EQ(dialog.m_filters[3].longDaysMin, 12);
}

TEST_F(FiltersDialogTest, EntriesThatAreNotNumbersAreRefused)
{
    Dialog filters(DBL_MIN, &parent);
    int result = 0;
    // The refused OK leaves the dialog running and it is then cancelled, which is why the result
    // is IDCANCEL.
    EXPECT_TRUE(OkStaysOpen(filters, {{Dialog::FirstControlId(2) + 1, "abc"}}, result)) << "a delta";
    EXPECT_EQ(result, IDCANCEL);
    Dialog days(DBL_MIN, &parent);
    // A fraction is a number but not a whole count of days, so 1.5 is refused here although a
    // delta field may hold one.
    EXPECT_TRUE(OkStaysOpen(days, {{Dialog::FirstControlId(4) + 10, "1.5"}}, result)) << "a day count";

    CDlgSpreadSelectDelta percents(&parent);
    EXPECT_TRUE(OkStaysOpen(percents, {{CDlgSpreadSelectDelta::kMaximumPercentId, "half"}}, result));
    // The refused entry must not reach the member, which keeps its starting 50.
    EXPECT_EQ(percents.m_maximumPercent, 50.0);
}

TEST_F(FiltersDialogTest, FactorySettingsRestoresEveryFilterAndThePercentages)
{
    Dialog dialog(0.4, &parent);
    // These members are changed before the window exists, while the 0.9 below is typed into a
    // control only. The reset has to undo both kinds of change.
    dialog.m_filters[2].shortDeltaOn = 0;
    dialog.m_filters[4].longDaysMax = 300;
    dialog.m_minimumPercent = 10.0;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.SetDlgItemText(Dialog::NetDeltaControlId(1) + 2, "0.9");
                                    // OK reads the controls back into the filters, so the reset
                                    // must also rewrite what is shown. Otherwise the typed 0.9
                                    // would return with the OK that follows.
                                    Click(dialog, Dialog::kFactorySettingsId);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_filters, SpreadLegFilter::Factory());
    EXPECT_EQ(dialog.m_minimumPercent, 30.0);
    EXPECT_EQ(dialog.m_maximumPercent, 50.0);
}
} // namespace dlgspreadfilters_test
