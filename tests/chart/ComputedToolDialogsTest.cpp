// The property dialogs of the computed drawing tools run modally: the values
// they refuse, and the scale list of the magic lines.
#include "chart/dialogs/ComputedToolDialogs.h"
#include "platform/controls/Controls.h"
#include "tests/chart/ModalDialogTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace computedtooldialogstest
{
namespace
{
using ComputedToolDialogsTest = chart_test::ModalDialogTest;

// Each row opens a fresh dialog, types one value into one field and presses OK. All other fields
// keep their defaults, so those must be valid themselves or the accepted rows could not close.
TEST_F(ComputedToolDialogsTest, EachDialogRefusesValuesOutOfItsRanges)
{
    struct Case
    {
        const char* dialog;
        int id;
        const char* text;
        bool stays;
    };
    // Where a field has both a refused and an accepted row, the pair pins its limit: "magic" 1047
    // takes 100 but not 101, "zone" 1611 takes 10000 but not 10001, and "regression" 1810 takes 10
    // but not 10.5.
    const Case cases[] = {
        {"regression", 1917, "0", true},    {"regression", 1912, "101", true},
        {"regression", 1810, "10.5", true}, {"regression", 1811, "-1", true},
        {"regression", 1810, "10", false},  {"magic", 1047, "101", true},
        {"magic", 1047, "100", false},      {"magicB", 1917, "0", true},
        {"bumps", 1922, "101", true},       {"bumps", 1047, "1", false},
        {"zone", 1904, "501", true},        {"zone", 1904, "0", true},
        {"zone", 1611, "10001", true},      {"zone", 1657, "-5", true},
        {"zone", 1265, "19", true},         {"zone", 1611, "10000", false},
        {"curve", 1265, "1001", true},      {"curve", 1047, "0", true},
        {"curve", 1265, "20", false},
    };
    for (const Case& c : cases)
    {
        refusals.clear();
        // Copied into a std::string so that the comparisons below compare text, not pointers.
        const std::string name = c.dialog;
        std::unique_ptr<CDialog> dialog;
        if (name == "regression")
            dialog = std::make_unique<CDlgPropRegressionLine>(&parent);
        else if (name == "magic")
            dialog = std::make_unique<CDlgMagicLines>(&parent);
        else if (name == "magicB")
            dialog = std::make_unique<CDlgPropQMB>(&parent);
        else if (name == "bumps")
            dialog = std::make_unique<CDlgPropQSB>(&parent);
        else if (name == "zone")
        {
            // Built through its own type because m_settings has to be reached before the pointer
            // is moved into the common CDialog one. With the limit off, the out-of-range rows
            // would not all be refused.
            auto zone = std::make_unique<CDlgOTALine>(&parent);
            zone->m_settings.limit = 1; // the limit is checked only for limited lines
            dialog = std::move(zone);
        }
        else
        {
            auto curve = std::make_unique<CDlgOTACurve>(&parent);
            curve->m_settings.limit = 1;
            dialog = std::move(curve);
        }
        int result = 0;
        EXPECT_EQ(OkStaysOpen(*dialog, {{c.id, c.text}}, result), c.stays)
            << c.dialog << " " << c.id << " " << c.text;
        // A dialog that refused its value never ends with IDOK, so it must report IDCANCEL once it
        // is closed.
        EXPECT_EQ(result, c.stays ? IDCANCEL : IDOK) << c.dialog << " " << c.id;
    }
}

// The list index is 5 minus the exponent, held to 0..10, and the same formula turns the choice
// back into an exponent on OK.
TEST_F(ComputedToolDialogsTest, TheMagicLinesRangeListShowsFiveMinusTheExponent)
{
    struct Case
    {
        int stored;
        int shown;
        int chosen;
        int exponent;
    };
    // A stored exponent beyond the list shows at its nearer end.
    const Case cases[] = {{0, 5, 10, -5}, {-1, 6, 0, 5}, {-7, 10, 4, 1}, {9, 0, 5, 0}};
    for (const Case& c : cases)
    {
        CDlgMagicLines dialog(&parent);
        dialog.m_settings.exponent = c.stored;
        // No row expects -1, so the test fails if the callback never runs or the list has no
        // selection.
        int shown = -1;
        // The list exists only while the dialog is open, so it is read and changed in the
        // callback. OK is clicked last because it ends the modal run.
        const int result = RunShown(dialog,
                                    [&]
                                    {
                                        CWnd* range = dialog.GetDlgItem(CDlgMagicLines::kRangeId);
                                        shown = static_cast<int>(range->SendMessage(CB_GETCURSEL));
                                        range->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(c.chosen));
                                        Click(dialog, IDOK);
                                    });
        ASSERT_EQ(result, IDOK) << c.stored;
        EXPECT_EQ(shown, c.shown) << c.stored;
        // The settings are a member of the dialog object, so they can still be read after its
        // window has closed.
        EXPECT_EQ(dialog.m_settings.exponent, c.exponent) << c.stored;
    }
}
} // namespace
} // namespace computedtooldialogstest
