// The projected spread value's dialog: its template and "Factory Settings",
// which brings the built-in line back into the dialog's pen and control.
#include "views/projection/DlgPropProjectedSpreadValue.h"

#include "tests/chart/ModalDialogTest.h"

#include <gtest/gtest.h>

namespace projdlg_test
{
class ProjectedSpreadValueDialogTest : public chart_test::ModalDialogTest
{
};
} // namespace projdlg_test

using projdlg_test::ProjectedSpreadValueDialogTest;

TEST_F(ProjectedSpreadValueDialogTest, FactorySettingsRestoreTheBuiltInLine)
{
    CDlgPropProjectedSpreadValue dialog(&parent);
    dialog.pen.width = 7;
    dialog.pen.color = RGB(1, 2, 3);
    std::string caption;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.GetWindowText(caption);
                                    Click(dialog, 33829);
                                    Click(dialog, IDOK);
                                });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(caption, "Projected Spread Value");
    EXPECT_EQ(dialog.pen.width, 2);
    EXPECT_EQ(dialog.pen.color, static_cast<std::int32_t>(RGB(51, 102, 204)));
}
