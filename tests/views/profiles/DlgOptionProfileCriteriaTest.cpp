/*
 * Drives the option profile criteria strip as a user would and records each set of criteria it
 * reports. The strip is a real dialog on a host window; its callback appends to a list that the
 * tests count and inspect. Data flows both ways: SetExpirations and SetCriteria fill the controls
 * silently, while a change in a control sends the full criteria back. Expirations have to be given
 * first, since without them the strip reports nothing.
 */
#include "views/profiles/DlgOptionProfileCriteria.h"

#include "platform/base/UiThread.h"
#include "platform/controls/Controls.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace criteriastriptest
{
constexpr std::int32_t kFirst = 1800000000;
constexpr std::int32_t kSecond = kFirst + 28 * 86400;

class CriteriaStripTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 60), nullptr, 0));
        // Set before Create, so a report made while the dialog builds its controls would be
        // recorded too.
        strip.SetCriteriaCallback([this](const OptionProfileCriteria& criteria)
                                  { reported.push_back(criteria); });
        ASSERT_TRUE(strip.Create(DlgOptionProfileCriteria::kTemplateId, &host));
        strip.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        strip.DestroyWindow();
        host.DestroyWindow();
    }
    CComboBox* Combo(int id) { return static_cast<CComboBox*>(strip.GetDlgItem(id)); }
    void Select(int id, int index)
    {
        // The count tells whether the control has already notified the strip. Sending the message
        // only if it has not keeps one change at one report.
        const std::size_t before = reported.size();
        Combo(id)->SetCurSel(index);
        if (reported.size() == before) // a program's selection is not notified by itself
            strip.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
    }
    void Type(int id, const char* text)
    {
        const std::size_t before = reported.size();
        // Setting an edit control's text normally raises EN_CHANGE by itself. When the strip is
        // holding back its reports the count stays the same, so the change is sent again and must
        // stay silent both times.
        strip.SetDlgItemText(id, text);
        if (reported.size() == before)
            strip.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), 0);
    }

    CWnd host;
    DlgOptionProfileCriteria strip;
    std::vector<OptionProfileCriteria> reported;
};
} // namespace criteriastriptest

using criteriastriptest::CriteriaStripTest;
using criteriastriptest::kSecond;

TEST_F(CriteriaStripTest, NothingIsReportedUntilTheChainGivesAnExpiration)
{
    Type(DlgOptionProfileCriteria::kDaysId, "5");
    Select(DlgOptionProfileCriteria::kDisplayId, 1);
    EXPECT_TRUE(reported.empty());
}

TEST_F(CriteriaStripTest, ShowingCriteriaSelectsThemWithoutReportingBack)
{
    // Given latest first, yet kSecond is expected at index 1 below: the list runs in date order.
    strip.SetExpirations({kSecond, criteriastriptest::kFirst});
    OptionProfileCriteria shown;
    shown.expirations = {kSecond};
    shown.days = 4;
    shown.strikes = 2;
    shown.minimumVolume = 50;
    shown.histogram = true;
    shown.calls = false;
    strip.SetCriteria(shown);
    // Covers both calls above, as the list has not been cleared since SetUp.
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(Combo(DlgOptionProfileCriteria::kExpirationId)->GetCurSel(), 1);
    EXPECT_EQ(Combo(DlgOptionProfileCriteria::kDisplayId)->GetCurSel(), 1); // "Puts"
    std::string text;
    strip.GetDlgItemText(DlgOptionProfileCriteria::kVolumeId, text);
    EXPECT_EQ(text, "50");
    EXPECT_EQ(strip.IsDlgButtonChecked(DlgOptionProfileCriteria::kHistogramId), BST_CHECKED);
}

TEST_F(CriteriaStripTest, EveryChangeReportsTheValuesAsTyped)
{
    strip.SetExpirations({criteriastriptest::kFirst, kSecond});
    OptionProfileCriteria shown;
    shown.expirations = {criteriastriptest::kFirst};
    strip.SetCriteria(shown);

    struct Case
    {
        int id;
        const char* text;
        // Pointer to the member that the edit feeds, so one loop can check three different fields.
        int OptionProfileCriteria::*field;
        int expected;
    };
    // Out of the up-down ranges, and empty: taken as typed, empty as 0.
    const Case cases[] = {
        {DlgOptionProfileCriteria::kDaysId, "12", &OptionProfileCriteria::days, 12},
        {DlgOptionProfileCriteria::kStrikesId, "", &OptionProfileCriteria::strikes, 0},
        {DlgOptionProfileCriteria::kVolumeId, "2500", &OptionProfileCriteria::minimumVolume, 2500},
    };
    for (const Case& c : cases)
    {
        reported.clear();
        Type(c.id, c.text);
        ASSERT_EQ(reported.size(), 1u) << c.text;
        EXPECT_EQ(reported.back().*c.field, c.expected) << c.text;
        EXPECT_EQ(reported.back().expirations, std::set<std::int32_t>{criteriastriptest::kFirst});
    }

    reported.clear();
    Select(DlgOptionProfileCriteria::kDisplayId, 1);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_FALSE(reported.back().calls);
    EXPECT_TRUE(reported.back().puts);

    reported.clear();
    Select(DlgOptionProfileCriteria::kExpirationId, 1);
    // Checking the button from code does not notify the dialog, so the click is sent by hand. With
    // the expiration change that makes two reports, and the last must hold both changes.
    strip.CheckDlgButton(DlgOptionProfileCriteria::kHistogramId, BST_CHECKED);
    strip.SendMessage(WM_COMMAND, MAKEWPARAM(DlgOptionProfileCriteria::kHistogramId, BN_CLICKED), 0);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported.back().expirations, std::set<std::int32_t>{kSecond});
    EXPECT_TRUE(reported.back().histogram);
}
