// The criteria strip: what typing and choosing write into the engine, and what the engine's
// own writes leave alone.
#include "views/spreadselect/StrategySelectForm.h"

#include "core/links/LinkManager.h"
#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/DataExchange.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/UiTestSupport.h"
#include "views/riskgraph/RiskGraphView.h"
#include "views/spreadselect/StrategySelectInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace strategyform_test
{
// Drives the criteria strip inside a real host window and checks both directions: what a control
// change writes into the engine, and what the engine's values show in the controls. The form is
// reached through the engine, which in turn works on a risk graph view and a fake feed. The tests
// set control texts or send messages, then read the engine's fields and the controls' text,
// selection, enabled state and visibility. SetUp needs the view before the engine and the host
// before the form; TearDown takes them apart in the opposite order.
class StrategySelectFormTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        view = std::make_unique<RiskGraphView>(LinkManager::kNoLink, &feed, nullptr);
        engine = std::make_unique<StrategySelectInfo>(view.get(), &feed, nullptr);
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP, CRect(0, 0, 1300, 120), nullptr, 0));
        ASSERT_TRUE(form().CreateForm(&host));
    }

    void TearDown() override
    {
        // The child window goes before its host, and the engine before the view whose pointer it
        // was given. The feed is waited for last, since it is a member and outlives them all.
        form().DestroyWindow();
        host.DestroyWindow();
        engine.reset();
        view.reset();
        feed.WaitIdle();
    }

    CStrategySelectForm& form() { return engine->GetForm(); }
    std::string Text(int id)
    {
        std::string text;
        form().GetDlgItemText(id, text);
        return text;
    }
    // This is the position in the drop-down list, not the value behind it; -1 means that nothing
    // is selected.
    int Selection(int id) { return static_cast<int>(form().GetDlgItem(id)->SendMessage(CB_GETCURSEL, 0, 0)); }
    bool Enabled(int id) { return form().GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // Reads the control's own style bit. The host is created without WS_VISIBLE, so
    // IsWindowVisible would answer no for every control on it.
    bool Visible(int id) { return (form().GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }

    CFakeFeed feed;
    std::unique_ptr<RiskGraphView> view;
    std::unique_ptr<StrategySelectInfo> engine;
    CWnd host;
};

TEST_F(StrategySelectFormTest, StartsFromTheEngineWithTargetControlsOff)
{
    EXPECT_EQ(Selection(CStrategySelectForm::kMoneynessId), 0);
    // The third entry carries the value 3: position and value differ here, so the item data has to
    // be read to get the value.
    EXPECT_EQ(form().GetDlgItem(CStrategySelectForm::kMoneynessId)->SendMessage(CB_GETITEMDATA, 2, 0), 3);
    EXPECT_EQ(Text(CStrategySelectForm::kResultCountId), "3");
    EXPECT_EQ(Text(CStrategySelectForm::kMaxRiskId), "2000.00");
    EXPECT_EQ(Text(CStrategySelectForm::kHvLengthId), "45");
    EXPECT_EQ(Selection(CStrategySelectForm::kExpModeId), 1);
    EXPECT_EQ(Selection(CStrategySelectForm::kTargetDateModeId), 1);
    EXPECT_FALSE(Enabled(CStrategySelectForm::kGoId));
    EXPECT_FALSE(Enabled(CStrategySelectForm::kTargetPriceId));
    EXPECT_FALSE(Enabled(CStrategySelectForm::kUpdateId));
    // Auto: the volatility choice with the historical length.
    EXPECT_TRUE(Visible(CStrategySelectForm::kVolatilitySourceId));
    EXPECT_TRUE(Visible(CStrategySelectForm::kHvLengthId));
    EXPECT_FALSE(Visible(CStrategySelectForm::kCustomVolatilityId));
    EXPECT_FALSE(Visible(CStrategySelectForm::kDateButtonId));
    EXPECT_GT(form().GetFormHeight(), 0);

    // Plain field writes do not reach the controls. EnableControls(true) brings the texts up to
    // date as well as enabling them, and the price is rounded to two decimals, from 101.256 to
    // 101.26.
    engine->m_targetPrice = 101.256;
    engine->m_pickedDate = MakeLocalTime(2030, 3, 15, 0, 0, 0);
    form().EnableControls(true);
    EXPECT_TRUE(Enabled(CStrategySelectForm::kGoId));
    EXPECT_EQ(Text(CStrategySelectForm::kTargetPriceId), "101.26");
    EXPECT_EQ(Text(CStrategySelectForm::kDateButtonId), "03/15/30");
}

TEST_F(StrategySelectFormTest, TypingSwitchesToCustomButTheEnginesWritesDoNot)
{
    engine->SetVolatilitySource(2);
    // Setting an edit's text from code raises the same change notification as typing. The form has
    // to tell its own writes apart, or showing the volatility for source 2 would at once switch
    // the source to 4, the custom entry.
    form().ShowVolatility();
    EXPECT_EQ(engine->m_volatilitySource, 2) << "the engine's own write";
    form().SetDlgItemText(CStrategySelectForm::kCustomVolatilityId, "33");
    EXPECT_EQ(engine->m_volatilitySource, 4);
    EXPECT_EQ(Selection(CStrategySelectForm::kVolatilitySourceId), 4);

    // Update is turned off first, so that finding it enabled at the end proves the typing did it.
    form().EnableUpdate(false);
    form().ShowPnlVolatility();
    EXPECT_EQ(engine->m_pnlSource, 0);
    form().SetDlgItemText(CStrategySelectForm::kPnlVolatilityId, "41");
    EXPECT_EQ(engine->m_pnlSource, 9);
    EXPECT_EQ(Selection(CStrategySelectForm::kPnlSourceId), 9);
    EXPECT_TRUE(Enabled(CStrategySelectForm::kUpdateId));
}

TEST_F(StrategySelectFormTest, ResultCountsOutsideTheRangeChangeNothing)
{
    struct Case
    {
        const char* typed;
        int count;
        bool update;
    };
    // The accepted range ends somewhere between 7 and 50, with 0 and 51 outside it. "3" is the
    // count already set, so it does not offer an update. The order matters: the first three cases
    // expect the starting count of 3, which the last one replaces.
    const Case cases[] = {{"0", 3, false}, {"51", 3, false}, {"3", 3, false}, {"7", 7, true}};
    for (const Case& c : cases)
    {
        form().EnableUpdate(false);
        form().SetDlgItemText(CStrategySelectForm::kResultCountId, c.typed);
        EXPECT_EQ(engine->m_resultCount, c.count) << c.typed;
        EXPECT_EQ(Enabled(CStrategySelectForm::kUpdateId), c.update) << c.typed;
    }
}

TEST_F(StrategySelectFormTest, ANewTargetPriceEmptiesTheTargetDate)
{
    engine->m_targetDate = MakeLocalTime(2030, 3, 15, 0, 0, 0);
    form().ShowTargetDate();
    EXPECT_EQ(Text(CStrategySelectForm::kTargetDateId), "03/15/30");
    form().SetDlgItemText(CStrategySelectForm::kTargetPriceId, "120");
    // -1 stands for no date and shows as an empty text.
    EXPECT_EQ(engine->m_targetDate, -1);
    EXPECT_EQ(Text(CStrategySelectForm::kTargetDateId), "");
}

TEST_F(StrategySelectFormTest, ManualModeShowsTheDateButton)
{
    // Manual mode also moves the expiration mode to 0. The form then shows the date button in
    // place of the three volatility controls.
    engine->SetTargetDateMode(0);
    form().UpdateTargetDateMode();
    EXPECT_EQ(engine->m_expirationMode, 0);
    EXPECT_EQ(Selection(CStrategySelectForm::kExpModeId), 0);
    EXPECT_TRUE(Visible(CStrategySelectForm::kDateButtonId));
    for (int id : {CStrategySelectForm::kVolatilitySourceId, CStrategySelectForm::kHvLengthId,
                   CStrategySelectForm::kCustomVolatilityId})
        EXPECT_FALSE(Visible(id)) << id;
}

TEST_F(StrategySelectFormTest, GoWithoutATargetSaysWhatIsMissing)
{
    std::vector<std::string> refusals;
    // The hook collects the refusal texts for comparison. It refers to a local vector, so it has
    // to be removed before the test returns.
    SetDataExchangeMessageHook([&refusals](const std::string& text) { refusals.push_back(text); });
    engine->m_targetPrice = 0;
    form().EnableControls(true);
    ASSERT_EQ(Text(CStrategySelectForm::kTargetPriceId), "None");
    const auto go = [this]
    { form().SendMessage(WM_COMMAND, MAKEWPARAM(CStrategySelectForm::kGoId, BN_CLICKED), 0); };
    // The field still says "None", which is no number. 1e308 gets the same answer, while 0 is read
    // as a number and refused by the range, whose lower end is 0.01.
    go();
    form().SetDlgItemText(CStrategySelectForm::kTargetPriceId, "1e308");
    go();
    form().SetDlgItemText(CStrategySelectForm::kTargetPriceId, "0");
    go();
    SetDataExchangeMessageHook(nullptr);
    EXPECT_EQ(refusals, (std::vector<std::string>{
                            "Target Price: Please enter a number.", "Target Price: Please enter a number.",
                            "Target Price: Please enter a number between 0.01 and 10000000."}));
    EXPECT_EQ(CWnd::GetFocus(), form().GetDlgItem(CStrategySelectForm::kTargetPriceId));
    EXPECT_EQ(engine->m_targetPrice, 0) << "no search starts";
}
} // namespace strategyform_test
