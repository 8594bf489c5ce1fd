// The skew settings band: records shown without echo, lines that keep their value across a
// chain change, and the records the user's choices send.
#include "views/optionskew/DlgStrikeSkew.h"
#include "platform/controls/Controls.h"
#include "platform/window/Application.h"
#include "tests/support/ui/UiTestSupport.h"
#include "platform/base/UiThread.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dlgstrikeskewtest
{
// Drives the skew settings dialog the way its owner and its user would. The fixture creates the
// dialog on a popup window and stores whatever its three callbacks send. The tests fill the dialog
// through its setters, which must send nothing, or act on its controls through window messages,
// which must send a full record or a lock state. What the controls show and what was stored are
// then compared with the expected values.
class StrikeSkewHost : public CWnd
{
};

const std::int32_t kJun = 1718928000; // local seconds of three expirations a month apart
// Both offsets are whole weeks, 4 and 9, so the three dates share a weekday and a time of day,
// with gaps of 28 and 35 days.
const std::int32_t kJul = kJun + 28 * 86400;
const std::int32_t kAug = kJun + 63 * 86400;

class StrikeSkewFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1100, 200), nullptr, 0));
        // The callbacks are set before Create, so a message sent while the controls are being
        // built would be stored too. The record comes by reference; pushing a copy keeps each
        // state as it was when sent.
        dialog.settingsChanged = [this](DlgStrikeSkewData& record) { emitted.push_back(record); };
        dialog.skewTypeChanged = [this](common_definitions::e_skewtype_t type) { types.push_back(type); };
        dialog.marketLockToggled = [this](common_definitions::e_pausestatus_t state)
        { locks.push_back(state); };
        ASSERT_TRUE(dialog.Create(DlgStrikeSkew::kTemplateId, &host));
        dialog.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // The dialog goes before the window it was created on, so its own teardown still has a
        // live parent.
        dialog.DestroyWindow();
        host.DestroyWindow();
        uitest::Pump(0);
    }
    static DlgStrikeSkewData StrikeRecord(std::vector<std::int32_t> expiries)
    {
        DlgStrikeSkewData record;
        for (std::size_t i = 0; i < 8; ++i)
            record.lines.emplace_back(i < expiries.size(), RGB(10 * static_cast<int>(i), 0, 0),
                                      i < expiries.size() ? expiries[i] : 0);
        return record;
    }
    std::string Text(int id)
    {
        std::string text;
        dialog.GetDlgItemText(id, text);
        return text;
    }
    // Gives an empty string when nothing is selected, since GetCurSel is then negative and no item
    // text can be read.
    std::string SelectedText(int line)
    {
        CComboBox* list = dialog.LineList(line);
        std::string text;
        if (list->GetCurSel() >= 0)
            list->GetLBText(list->GetCurSel(), text);
        return text;
    }
    void Choose(int line, int item)
    {
        CComboBox* list = dialog.LineList(line);
        list->SetCurSel(item);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(DlgStrikeSkew::kFirstLineId + 2 * line, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
    }

    // The host is declared before the dialog that holds its address, so it is destroyed after it.
    StrikeSkewHost host;
    DlgStrikeSkew dialog{&host};
    std::vector<DlgStrikeSkewData> emitted;
    std::vector<int> types;
    std::vector<int> locks;
};

TEST_F(StrikeSkewFixture, FillingControlsNeverEchoesToTheOwner)
{
    dialog.SetExpirations({{kJun, false}, {kJul, true}, {kAug, false}});
    dialog.ApplySettings(StrikeRecord({kJul, kAug}));
    dialog.SetStrikes({95, 100});
    dialog.SetMarketLocked(common_definitions::pauseLocked);
    EXPECT_TRUE(emitted.empty());
    EXPECT_TRUE(types.empty());
    EXPECT_EQ(SelectedText(1).empty(), false);
    EXPECT_EQ(dialog.LineList(0)->GetCount(), 3);
    EXPECT_EQ(dialog.LineToggle(0).GetCheck(), BST_CHECKED);
    EXPECT_EQ(dialog.LineToggle(2).GetCheck(), BST_UNCHECKED);
}

TEST_F(StrikeSkewFixture, RecordsOfEachTypeShowTheirControls)
{
    dialog.SetStrikes({95, 100.5});
    DlgStrikeSkewData time;
    time.type = common_definitions::skewTime;
    time.count = 3;
    // In a time record the lines hold strikes as doubles, not dates. The strike must match one
    // given to SetStrikes and is shown with two decimals.
    time.lines = {DlgStrikeSkewData::Line(true, 1, 100.5)};
    dialog.ApplySettings(time);
    EXPECT_EQ(Text(DlgStrikeSkew::kCountLabelId), "Expirations:");
    EXPECT_EQ(Text(DlgStrikeSkew::kCountId), "3");
    EXPECT_EQ(SelectedText(0), "100.50");
    EXPECT_FALSE(dialog.GetDlgItem(DlgStrikeSkew::kFrontId)->IsWindowVisible());

    DlgStrikeSkewData window;
    window.type = common_definitions::skewWindow;
    window.front = 2;
    window.back = 4;
    dialog.ApplySettings(window);
    EXPECT_TRUE(dialog.GetDlgItem(DlgStrikeSkew::kFrontId)->IsWindowVisible());
    EXPECT_TRUE(dialog.GetDlgItem(DlgStrikeSkew::kWeeklyId)->IsWindowVisible());
    // The window type works with front and back instead of single lines, so the line lists are
    // disabled.
    EXPECT_FALSE(dialog.LineList(0)->IsWindowEnabled());
    EXPECT_EQ(Text(DlgStrikeSkew::kFrontId), "2");
    EXPECT_EQ(Text(DlgStrikeSkew::kBackId), "4");
    // The label was "Expirations:" a moment ago, so this shows that each applied record sets it
    // anew.
    EXPECT_EQ(Text(DlgStrikeSkew::kCountLabelId), "Strikes:");
}

TEST_F(StrikeSkewFixture, ALineKeepsAVanishedExpirationAsThePlaceholder)
{
    dialog.SetExpirations({{kJun, false}, {kJul, false}, {kAug, false}});
    dialog.ApplySettings(StrikeRecord({kJun, kJul}));
    dialog.SetExpirations({{kJul, false}, {kAug, false}});
    EXPECT_EQ(SelectedText(0), DlgStrikeSkew::kExpirationPlaceholder);
    EXPECT_TRUE(emitted.empty());

    // Choosing in line 3 switches it on and sends a record that still holds line 1's expiry.
    Choose(2, 1);
    ASSERT_EQ(emitted.size(), 1u);
    const DlgStrikeSkewData& record = emitted.back();
    ASSERT_EQ(record.lines.size(), 8u);
    EXPECT_EQ(std::get<std::int32_t>(record.lines[0].value), kJun);
    EXPECT_EQ(std::get<std::int32_t>(record.lines[1].value), kJul);
    // Item 1 of the second chain is kAug, after kJul at 0. A list still filled from the first
    // chain would give kJul here.
    EXPECT_EQ(std::get<std::int32_t>(record.lines[2].value), kAug);
    EXPECT_TRUE(record.lines[2].enabled);
    EXPECT_EQ(record.back, -1);
    EXPECT_EQ(record.front, -1);

    // Line 8's list is not refilled by a chain change, and choosing there leaves its toggle.
    dialog.SetExpirations({{kAug, false}});
    EXPECT_EQ(dialog.LineList(7)->GetCount(), 4) << "the first chain's three entries and its placeholder";
    Choose(7, 1);
    EXPECT_FALSE(emitted.back().lines[7].enabled);
    EXPECT_EQ(std::get<std::int32_t>(emitted.back().lines[7].value), kJul)
        << "the kept item still reads its own expiration";
}

TEST_F(StrikeSkewFixture, CountEditAndMarketButtonReport)
{
    dialog.SetExpirations({{kJun, false}});
    dialog.ApplySettings(StrikeRecord({kJun}));
    // Setting an edit control's text raises its change notification, just as typing does. Exactly
    // one record must follow, so the filling before it sent none.
    dialog.SetDlgItemText(DlgStrikeSkew::kCountId, "7");
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted.back().count, 7);

    CWnd* market = dialog.GetDlgItem(DlgStrikeSkew::kMarketId);
    // Two clicks on the same button: the first locks, the second returns to real time, so the
    // button toggles from an unlocked start.
    for (int i = 0; i < 2; ++i)
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(DlgStrikeSkew::kMarketId, BN_CLICKED),
                           reinterpret_cast<LPARAM>(market->GetSafeHwnd()));
    EXPECT_EQ(locks, (std::vector<int>{common_definitions::pauseLocked, common_definitions::pauseRealTime}));
}
} // namespace dlgstrikeskewtest
