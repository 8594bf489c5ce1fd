/*
 * Tests the strip where the user enters the number of days and the large trade volume. The strip
 * reports criteria through a callback, and the fixture collects each report so that the tests can
 * check both its content and whether it came at all. A volume edit is reported at once unless a
 * changed number of days is still waiting for Apply, in which case both go out together. Setting
 * criteria from code only changes the texts.
 */
#include "views/profiles/TradeProfileCriteriaPanel.h"

#include "platform/base/UiThread.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tradeprofilecriteriatest
{
class TradeProfileCriteriaStripTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP, CRect(0, 0, 900, 100), nullptr, 0));
        // Set before the window is created, so that a report made during creation would be
        // recorded and fail the checks for an empty list.
        strip.SetApplyCallback([this](const TradeProfileStockCriteria& c) { emitted.push_back(c); });
        ASSERT_TRUE(strip.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 378, 25), &host, 1));
    }
    void TearDown() override
    {
        strip.DestroyWindow();
        host.DestroyWindow();
    }
    void Type(CWnd& edit, const char* text) { edit.SetWindowText(text); }
    // Clicks near the right edge at y 1, in the upper half of the spin, which counts up. The
    // release follows at once, so the press makes a single step.
    void SpinUp(CWnd& spin)
    {
        CRect client;
        spin.GetClientRect(&client);
        spin.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right - 2, 1));
        spin.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.right - 2, 1));
    }
    std::string Text(CWnd& edit)
    {
        std::string text;
        edit.GetWindowText(text);
        return text;
    }
    CWnd host;
    TradeProfileStockCriteriaPanel strip;
    std::vector<TradeProfileStockCriteria> emitted;
};

TEST_F(TradeProfileCriteriaStripTest, VolumeAppliesAtOnceWhileDaysWaitForApply)
{
    EXPECT_EQ(Text(strip.GetDaysEdit()), "1");
    EXPECT_EQ(Text(strip.GetVolumeEdit()), "10000");
    EXPECT_FALSE(strip.IsApplyShown());
    EXPECT_TRUE(emitted.empty());

    // Days are still at the applied value of 1, so nothing holds the volume back.
    Type(strip.GetVolumeEdit(), "500");
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0], (TradeProfileStockCriteria{1, 500}));

    Type(strip.GetDaysEdit(), "4");
    EXPECT_TRUE(strip.IsApplyShown());
    Type(strip.GetVolumeEdit(), "600");
    EXPECT_EQ(emitted.size(), 1u);
    // Return anywhere in the strip applies.
    MSG msg{};
    // No message loop runs in the test, so the key message is built by hand and passed straight to
    // the strip.
    msg.hwnd = strip.GetDaysEdit().GetSafeHwnd();
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_RETURN;
    EXPECT_TRUE(strip.PreTranslateMessage(&msg));
    ASSERT_EQ(emitted.size(), 2u);
    // One report carries both edits, and the 600 typed while Apply was showing was not lost.
    EXPECT_EQ(emitted[1], (TradeProfileStockCriteria{4, 600}));
    EXPECT_FALSE(strip.IsApplyShown());

    // Text without digits is 0; no clamping to the spin range.
    Type(strip.GetVolumeEdit(), "99999");
    EXPECT_EQ(emitted.back().largeTradeVolume, 99999);
    Type(strip.GetVolumeEdit(), "");
    EXPECT_EQ(emitted.back().largeTradeVolume, 0);
}

TEST_F(TradeProfileCriteriaStripTest, SettingCriteriaNeitherShowsApplyNorEmits)
{
    strip.SetCriteria({7, 25000});
    EXPECT_EQ(Text(strip.GetDaysEdit()), "7");
    EXPECT_EQ(Text(strip.GetVolumeEdit()), "25000");
    EXPECT_FALSE(strip.IsApplyShown());
    EXPECT_TRUE(emitted.empty());
}

TEST_F(TradeProfileCriteriaStripTest, TheVolumeSpinStepsByAHundredUpToItsLimit)
{
    SpinUp(strip.GetVolumeSpin());
    EXPECT_EQ(Text(strip.GetVolumeEdit()), "10100");
    ASSERT_FALSE(emitted.empty());
    EXPECT_EQ(emitted.back().largeTradeVolume, 10100);
    strip.SetCriteria({1, 32700});
    SpinUp(strip.GetVolumeSpin());
    // A full step from 32700 would give 32800, so the spin stops at its limit of 32767. Typed text
    // has no such limit.
    EXPECT_EQ(Text(strip.GetVolumeEdit()), "32767");
}
} // namespace tradeprofilecriteriatest
