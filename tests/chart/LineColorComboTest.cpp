// The line property controls with the chart's colour picker installed.
#include "chart/LineColorCombo.h"
#include "chart/ColorComboBox.h"
#include "core/util/PrivateFonts.h"
#include "platform/window/Application.h"
#include "ui/controls/LineEdit.h"

#include <gtest/gtest.h>

namespace
{
TEST(LineColorCombo, TheLineEditPicksItsColourFromTheChartsPicker)
{
    EnsureGuiApplication();
    GetPrivateFonts().Load();
    InstallLineColorCombo();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 300), nullptr, 0));
    CLineEdit edit;
    ASSERT_TRUE(
        edit.Create("LineEditControl", "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 250, 50), &parent, 900));
    CPenStyle pen;
    pen.color = static_cast<std::int32_t>(RGB(1, 2, 3)); // in no table: added as "Custom"
    edit.Init(nullptr, &pen);

    auto* combo = dynamic_cast<CColorComboBox*>(&edit.GetColorCombo()->Combo());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetColor(), RGB(1, 2, 3));
    const int custom = combo->GetCurSel();
    ASSERT_GE(custom, 0);
    EXPECT_EQ(custom, combo->GetCount() - 2) << "added just before \"More...\"";

    // The user picks the first entry: the record takes the picker's new colour.
    combo->SetCurSel(0);
    edit.SendMessage(WM_COMMAND, MAKEWPARAM(kLineColorComboId, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    EXPECT_EQ(static_cast<COLORREF>(pen.color), static_cast<COLORREF>(combo->GetItemData(0)));
    SetLineColorComboMaker({});
}
} // namespace
