// The study tab strip: its height from the font, tabs in the study-tab
// colours, and clicks that select and notify.
#include "ControlTestSupport.h"

#include "platform/window/WndDc.h"
#include "ui/controls/StudyTabCtrl.h"

namespace ui_tests
{
namespace
{
// Records the notification codes the strip sends.
class CNotifyParent : public CBandParent
{
public:
    std::vector<UINT> codes;

protected:
    // Notes the code and then passes the message on, so the base class still gives the strip its
    // answer.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        codes.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
        return CBandParent::OnNotify(wParam, lParam, result);
    }
};

// The strip gets an owner of its own instead of the base fixture's parent, so that its
// notifications are recorded. The owner is declared first and therefore outlives the strip.
class StudyTabCtrlTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, CRect(100, 100, 500, 200),
                                   nullptr, 0));
        ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE | TCS_BOTTOM, CRect(0, 0, 400, 40), &owner, 4442));
    }
    CNotifyParent owner;
    CMXStudyTabCtrl tabs;
};

TEST_F(StudyTabCtrlTest, TheFontSetsTheHeightAndTabsAreOwnerDrawn)
{
    EXPECT_EQ(tabs.GetItemHeight(), 16);
    // The style was not passed to Create, so the control adds it itself.
    EXPECT_TRUE(tabs.GetStyle() & TCS_OWNERDRAWFIXED);

    CFont* font = &GetPrivateFonts().font10;
    TEXTMETRIC metrics;
    {
        // Measures the font on the strip's own device context. The old font is selected back
        // before the context is released.
        CClientDC dc(&tabs);
        CFont* old = dc.SelectObject(font);
        dc.GetTextMetrics(&metrics);
        dc.SelectObject(old);
    }
    tabs.SetTabFont(font);
    // The internal leading is added on top of the text height, and 2 pixels more for the strip's
    // item height; the tab rectangle checked below is those 2 pixels smaller.
    EXPECT_EQ(tabs.GetItemHeight(), metrics.tmHeight + metrics.tmInternalLeading + 2);
    EXPECT_EQ(tabs.GetFont(), font);
    tabs.InsertItem(0, "RSI");
    CRect item;
    tabs.GetItemRect(0, &item);
    EXPECT_EQ(item.Height(), metrics.tmHeight + metrics.tmInternalLeading);
}

TEST_F(StudyTabCtrlTest, TabsPaintInTheStudyTabColoursAndClicksSelect)
{
    tabs.SetTabFont(&GetPrivateFonts().font10);
    tabs.InsertItem(0, "MACD");
    tabs.InsertItem(1, "Stochastics");
    CRect first, second;
    tabs.GetItemRect(0, &first);
    tabs.GetItemRect(1, &second);
    // Keeps the first tab clear of x 395, where the strip's empty background is sampled below.
    ASSERT_LT(first.right, 400 - 10);

    const CMXColorScheme& scheme = GetColorScheme();
    uitest::WindowImage image = Image(tabs);
    // One pixel in from the corner shows the tab's background, away from its title.
    EXPECT_EQ(image.Pixel(first.left + 1, first.top + 1), scheme.studyTabSelected);
    EXPECT_EQ(image.Pixel(second.left + 1, second.top + 1), scheme.studyTab);
    EXPECT_EQ(image.Pixel(395, 2), scheme.band0) << "outside the tabs";
    EXPECT_GT(Count(image, second, scheme.text), 0) << "the title";

    uitest::SendClick(&tabs, MK_LBUTTON, second.CenterPoint());
    EXPECT_EQ(tabs.GetCurSel(), 1);
    // The order matters: TCN_SELCHANGING comes before the change, when the parent can still refuse
    // it by answering TRUE, and TCN_SELCHANGE after it. NM_CLICK closes the click.
    EXPECT_EQ(owner.codes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK}));
    image = Image(tabs);
    EXPECT_EQ(image.Pixel(second.left + 1, second.top + 1), scheme.studyTabSelected);
    EXPECT_EQ(image.Pixel(first.left + 1, first.top + 1), scheme.studyTab);
}

// Only the answer is checked, not pixels: a record for another control type is refused with FALSE,
// so a caller can tell it was not drawn. The same record is accepted once its type is ODT_TAB.
TEST_F(StudyTabCtrlTest, ThePainterDrawsOnlyTabRecords)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_BUTTON;
    draw.hDC = &dc;
    EXPECT_FALSE(GetMXVisualManager()->DrawStudyTab(&draw));
    draw.CtlType = ODT_TAB;
    EXPECT_TRUE(GetMXVisualManager()->DrawStudyTab(&draw));
}
} // namespace
} // namespace ui_tests
