// The rectangle and ellipse dialog run modally with a user at the keyboard:
// the thickness it accepts beyond what its spin offers.
#include "chart/dialogs/DlgRectangleEllipse.h"
#include "platform/controls/Controls.h"
#include "tests/chart/ModalDialogTest.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using DlgRectangleEllipseTest = chart_test::ModalDialogTest;

TEST_F(DlgRectangleEllipseTest, RectangleThicknessIsTakenUpToAThousand)
{
    const struct
    {
        const char* thickness;
        bool stays;
        int taken;
    } cases[] = {
        {"0", true, 0}, {"1001", true, 0}, {"1", false, 1}, {"500", false, 500}, {"1000", false, 1000}};
    for (const auto& c : cases)
    {
        refusals.clear();
        CDlgRectangleEllipse dialog(&parent, "Rectangle");
        int result = 0;
        EXPECT_EQ(OkStaysOpen(dialog, {{CDlgRectangleEllipse::kThicknessId, c.thickness}}, result), c.stays)
            << c.thickness;
        if (!c.stays)
        {
            EXPECT_EQ(dialog.m_settings.thickness, c.taken);
        }
    }
}
} // namespace
