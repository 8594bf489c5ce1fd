// The bar pane of the risk graph's small chart: its own bars study and its
// shorter chart menu.
#include "views/riskgraph/panes/RiskGraphBarPane.h"
#include "platform/base/UiThread.h"
#include "platform/menus/Menu.h"
#include "studies/framework/Bars.h"
#include "views/riskgraph/RiskGraphInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace riskgraphbarpane
{
bool Greyed(HMENU menu, UINT item, UINT by)
{
    return (::GetMenuState(menu, item, by) & MF_GRAYED) != 0;
}

TEST(RiskGraphBarPaneMenu, RemoveAllStudiesWaitsForASecondStudy)
{
    EnsureGuiApplication();
    RiskGraphInfo chart(0);
    RiskGraphBarPane pane(&chart);
    ASSERT_EQ(pane.GetStudyCount(), 1);
    EXPECT_EQ(pane.GetFirstStudy()->commandId, ID_STUDY_BARS);

    HMENU menu = pane.BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    // The study pop-ups stand between "Add Study" and "Remove All Studies".
    EXPECT_EQ(::GetMenuText(menu, 10, MF_BYPOSITION), "Add Study");
    EXPECT_EQ(::GetMenuText(menu, 11, MF_BYPOSITION), "Edit Study");
    EXPECT_EQ(::GetMenuText(menu, 12, MF_BYPOSITION), "Remove Study");
    EXPECT_EQ(::GetMenuItemID(menu, 13), ID_REMOVE_ALL_STUDIES);
    EXPECT_TRUE(Greyed(menu, ID_REMOVE_ALL_STUDIES, MF_BYCOMMAND)) << "only the bars study";
    EXPECT_EQ(::GetMenuText(menu, 14, MF_BYPOSITION), "Remove Lines");
    EXPECT_TRUE(Greyed(menu, 14, MF_BYPOSITION)) << "no drawing tools";
    EXPECT_EQ(::GetMenuItemID(menu, ::GetMenuItemCount(menu) - 1), 33820u) << "Zoom Out last";
    ::DestroyMenu(menu);

    pane.InsertStudy(std::make_unique<CBars>(&chart, 1));
    menu = pane.BuildContextMenu();
    EXPECT_FALSE(Greyed(menu, ID_REMOVE_ALL_STUDIES, MF_BYCOMMAND));
    ::DestroyMenu(menu);
}
} // namespace riskgraphbarpane
