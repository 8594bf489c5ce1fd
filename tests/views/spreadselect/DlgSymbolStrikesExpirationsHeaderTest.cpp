// The criteria strip as a window: controls stay disabled until chain and
// price are there, then the combos show the state's choices; typing, the
// hide-columns box and the target price reach the state and the settings.
#include "views/spreadselect/DlgSymbolStrikesExpirationsHeader.h"

#include "core/data/SnapshotCache.h"
#include "platform/window/Application.h"
#include "tests/options/StrategyChainFixture.h"
#include "tests/support/ui/UiTestSupport.h"
#include "views/spreadselect/SpreadSelectSettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace strikesheader_test
{
using strategychainfixture::Chain;
using strategychainfixture::E2;
using strategychainfixture::E3;
using strategychainfixture::Strikes;

// Places the strip in a real host window and records each change report. The criteria are declared
// before the header, which is given their address, so they are destroyed after it.
class DlgSymbolStrikesExpirationsHeaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        criteria.hideTargetColumns = false;
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1400, 120), nullptr, 0));
        ASSERT_TRUE(header.Create(DlgSymbolStrikesExpirationsHeader::kTemplateId, &host));
        // Set only after the window is created, so the tests do not count what creating it may
        // report.
        header.SetChangeCallback([this](CStrikeExpirationsChangedInfo& info) { reports.push_back(info); });
    }
    void TearDown() override
    {
        header.DestroyWindow();
        host.DestroyWindow();
    }

    // The id must belong to a control of the strip, as the pointer is used unchecked.
    bool Enabled(int id) { return header.GetDlgItem(id)->IsWindowEnabled() != FALSE; }

    CWnd host;
    SpreadSelectSettings criteria{{}, -1};
    DlgSymbolStrikesExpirationsHeader header{&host, &criteria};
    std::vector<CStrikeExpirationsChangedInfo> reports;
};

TEST_F(DlgSymbolStrikesExpirationsHeaderTest, ChainAndPriceEnableAndFillTheCombos)
{
    header.OnSymbolChanged("XYZ");
    EXPECT_FALSE(Enabled(DlgSymbolStrikesExpirationsHeader::kExpirationsId));

    Chain chain;
    // Two expirations with the strikes 95, 100 and 105 each, from which all the counts below
    // follow.
    chain.Both(E2, Strikes(95, 105, 5)).Both(E3, Strikes(95, 105, 5));
    // The chain alone is not enough: with no price yet, the controls must stay disabled.
    header.OnOptionChain(chain.Shared());
    EXPECT_FALSE(Enabled(DlgSymbolStrikesExpirationsHeader::kMinimumRangeId));

    CSnapshotCache quote("XYZ");
    quote.last = 101;
    quote.state = SNAPSHOT_LOADED;
    CSnapshot handle(&quote);
    header.OnQuote(&handle, true);
    for (int id :
         {DlgSymbolStrikesExpirationsHeader::kExpirationsId, DlgSymbolStrikesExpirationsHeader::kStrikeId,
          DlgSymbolStrikesExpirationsHeader::kDirectionId, DlgSymbolStrikesExpirationsHeader::kStrikeCountId})
        EXPECT_TRUE(Enabled(id)) << id;
    // Symbol, chain and quote together lead to a single report, sent once the last missing piece
    // has come.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(header.Expirations().GetCount(), 3); // two dates and "Close"
    EXPECT_EQ(header.StrikeCombo().GetCount(), 3);
    // With the price at 101 the nearest strike is 100, one away, while 105 is four away. It is
    // both highlighted and selected.
    EXPECT_EQ(header.StrikeCombo().m_highlight1, "100.00");
    std::string strike;
    header.StrikeCombo().GetLBText(header.StrikeCombo().GetCurSel(), strike);
    EXPECT_EQ(strike, "100.00");
    auto* maximum =
        dynamic_cast<CComboBox*>(header.GetDlgItem(DlgSymbolStrikesExpirationsHeader::kMaximumRangeId));
    ASSERT_NE(maximum, nullptr);
    EXPECT_EQ(maximum->GetCount(), 2);
    // Index 1 is the later of the two expirations, so the range starts out reaching to the end of
    // the chain.
    EXPECT_EQ(maximum->GetCurSel(), 1);
}

TEST_F(DlgSymbolStrikesExpirationsHeaderTest, ControlsReachStateAndSettings)
{
    // Setting the text of an edit control notifies its parent as typing does, so no command is
    // sent by hand. The 150 is cut to 99 both in the field and in the state.
    header.SetDlgItemText(DlgSymbolStrikesExpirationsHeader::kStrikeCountId, "150");
    std::string count;
    header.GetDlgItemText(DlgSymbolStrikesExpirationsHeader::kStrikeCountId, count);
    EXPECT_EQ(count, "99");
    EXPECT_EQ(header.State().numberOfStrikes, 99);

    int columnSetups = 0;
    // Assigned into the same object, because the header goes on working with its address. The
    // callback counts how often the columns are set up again.
    criteria = SpreadSelectSettings([&columnSetups] { ++columnSetups; }, -1);
    // CheckDlgButton changes the mark without sending BN_CLICKED, so the command follows by hand.
    header.CheckDlgButton(DlgSymbolStrikesExpirationsHeader::kHideColumnsId, BST_CHECKED);
    const size_t before = reports.size();
    header.SendMessage(WM_COMMAND, MAKEWPARAM(DlgSymbolStrikesExpirationsHeader::kHideColumnsId, BN_CLICKED),
                       0);
    EXPECT_TRUE(criteria.hideTargetColumns);
    EXPECT_EQ(columnSetups, 1);
    EXPECT_EQ(reports.size(), before); // the view rebuilds its columns; nothing is reported

    header.SetDlgItemText(DlgSymbolStrikesExpirationsHeader::kTargetPriceId, "42.5");
    header.SendMessage(WM_COMMAND, MAKEWPARAM(DlgSymbolStrikesExpirationsHeader::kUpdateId, BN_CLICKED), 0);
    EXPECT_EQ(criteria.targetPrice, 42.5);
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
    // reported.
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back().repaintOnly);
}
} // namespace strikesheader_test
