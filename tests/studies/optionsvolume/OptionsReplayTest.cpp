// The options replay study on a daily chart: the start day, the chain of
// that day, the spread and its history; the date line moved by Ctrl+click
// and by dragging; settings that keep the replay; the spread editor's stock
// spread; and the study's record.
#include "studies/optionsvolume/OptionsReplay.h"

#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/store/FlexiStore.h"
#include "options/spread/StrategyCatalog.h"
#include "platform/base/UiThread.h"
#include "platform/menus/Menu.h"
#include "studies/optionsvolume/DlgPropEarningsInfo.h"
#include "studies/optionsvolume/DlgPropEarningsOptionsReplay.h"
#include "studies/optionsvolume/DlgPropOptionsReplay.h"
#include "studies/optionsvolume/EarningsInfo.h"
#include "studies/optionsvolume/EarningsOptionsReplay.h"
#include "tests/studies/optionsvolume/ReplayWorld.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace optionsreplay_test
{
// The tests tell a new replay from a mere recompute by counting the requests the fake service
// received, so the counts in each test build on one another.
class OptionsReplayTest : public replayworld::ReplayWorld
{
protected:
    COptionsReplay* AddReplay(Chart& chart) { return Add<COptionsReplay>(chart, COptionsReplay::kCommandId); }
    int Histories() const { return service.CountCalls("/data/optionshistorical"); }
    // x of a bar on the chart's time axis.
    static int XOf(Chart& chart, int bar) { return chart.GetTimeScale()->IndexToX(bar); }
};

TEST_F(OptionsReplayTest, TheSixthLastBarsChainGivesAStraddleWhoseChangeIsDrawn)
{
    Chart chart;
    OpenDailyChart(chart, 20);
    COptionsReplay* study = AddReplay(chart);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(SettleHistory(1));
    // The answered request and the finished computation are separate events, so the outputs are
    // read after the second.
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));

    // With 20 bars the indexes run from 0 to 19, and the sixth last is 20 - 6 = 14.
    EXPECT_EQ(study->GetStartTime(), DayTime(14));
    EXPECT_EQ(service.CountCalls("/data/lookback"), 1);
    const FakeDataServiceCall call = service.Calls().back();
    // One symbol for each leg of the straddle, the call and the put.
    EXPECT_EQ(call.GetAll("symbols").size(), 2u);
    ASSERT_EQ(study->GetEngine().spread.legs.size(), 2u);
    EXPECT_EQ(study->GetEngine().spread.legs[0].strike, 105.0) << "nearest the close of the start day, 114";
    std::string title;
    study->GetTitle(title);
    EXPECT_EQ(title, "Options Replay (Long Straddle)");

    // Dollar change against the start day: the call gains 0.1 a day, x 100.
    const CField& values = *study->outputs[0];
    // The bar before the start day stays empty; the start day itself shows a change of zero.
    EXPECT_EQ(values.value(13), NO_VALUE);
    EXPECT_NEAR(values.value(14), 0.0, 1e-9);
    // Bar 19 is five days after the start: 5 x 0.1 x 100 = 50, all of it from the call.
    EXPECT_NEAR(values.value(19), 50.0, 1e-9);
    EXPECT_EQ(Histories(), 1);
}

TEST_F(OptionsReplayTest, AChartOfFewerThanSixBarsHasNoStartDay)
{
    for (int bars : {5, 6})
    {
        Chart chart;
        OpenDailyChart(chart, bars);
        COptionsReplay* study = AddReplay(chart);
        // The six-bar chart is kept until its replay has asked and been answered; the
        // shorter one gets a while to show it never asks.
        if (bars == 6)
            ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
        else
            uitest::Pump(100);
        // Six bars put the start at index 6 - 6 = 0, the earliest possible. With five the index
        // would be negative, and the start time stays at -1, which stands for no start day.
        EXPECT_EQ(study->GetStartTime(), bars == 6 ? DayTime(0) : -1) << bars << " bars";
    }
    client->WaitForQueuedRequests();
    // The service is shared by both charts, so this total also proves that the shorter one stayed
    // silent.
    EXPECT_EQ(service.CountCalls("/data/lookback"), 1) << "only the chart of six bars asks";
}

TEST_F(OptionsReplayTest, CtrlClickAndDragMoveTheStartDay)
{
    Chart chart;
    OpenDailyChart(chart, 20);
    COptionsReplay* study = AddReplay(chart);
    ASSERT_TRUE(SettleHistory(1));
    const CTimeScalePane* axis = chart.GetTimeScale();
    const CVerticalPriceScale values;
    // Presses the button at a bar's x and a fixed y; 8 is the Control key's flag in the mouse
    // message.
    const auto down = [&](int bar, UINT keys)
    { return study->OnMouseDown(nullptr, values, axis, keys, XOf(chart, bar), 10); };

    EXPECT_FALSE(down(10, 0)) << "a plain click elsewhere does nothing";
    // A replay needs bars after its start, and the last bar has none; the start stays at bar 14.
    EXPECT_FALSE(down(19, 8)) << "nor a Ctrl+click on the last bar";
    EXPECT_EQ(study->GetStartTime(), DayTime(14));

    // The Ctrl+click moves the start and still returns false. True from OnMouseDown means that a
    // drag of the date line has begun, not that the click had an effect.
    EXPECT_FALSE(down(10, 8));
    EXPECT_EQ(study->GetStartTime(), DayTime(10));
    ASSERT_TRUE(SettleHistory(2));

    // Dragged and released on the start bar: nothing is asked again.
    EXPECT_TRUE(down(10, 0));
    EXPECT_TRUE(study->OnMouseDrag(0, 12));
    EXPECT_TRUE(study->OnMouseDrag(0, 10));
    EXPECT_FALSE(study->OnMouseUp(nullptr));
    // Leaves time for an unwanted request to show up before the count is compared.
    uitest::Pump(100);
    EXPECT_EQ(Histories(), 2);

    EXPECT_TRUE(down(10, 0));
    EXPECT_TRUE(study->OnMouseDrag(0, 12));
    // True tells that the start day changed, here from bar 10 to 12, and a third history is asked
    // for.
    EXPECT_TRUE(study->OnMouseUp(nullptr));
    EXPECT_EQ(study->GetStartTime(), DayTime(12));
    ASSERT_TRUE(SettleHistory(3));
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->outputs[0]->value(12) != NO_VALUE; }));
    // The replay from bar 10 had reached bar 11, so a value left there would be a remnant of it.
    EXPECT_EQ(study->outputs[0]->value(11), NO_VALUE) << "the old replay is gone";
}

TEST_F(OptionsReplayTest, AColourChangeRecomputesWithoutANewRequest)
{
    Chart chart;
    OpenDailyChart(chart, 20);
    COptionsReplay* study = AddReplay(chart);
    ASSERT_TRUE(SettleHistory(1));
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));

    // Copies just the properties part of the study, as a settings dialog would edit it, and hands
    // it back through Apply.
    COptionsReplayProperties edited = *study;
    edited.aboveColor = RGB(1, 2, 3);
    edited.calculation = OptionsReplayEngine::kPercentChange;
    Apply(chart, *study, edited);
    // The number format follows the chosen calculation; the test of the record expects the same
    // 102 for percent after loading.
    EXPECT_EQ(study->numberFormat, 102);
    // The gain of 50 over the start value: the call at 2.0 plus 14 days x 0.1 = 3.4 and the put at
    // 1.0 cost 4.4 x 100 = 440, which gives about 11.36 percent.
    EXPECT_NEAR(study->outputs[0]->value(19), 50.0 / (100 * (2.0 + 1.4 + 1.0)) * 100, 1e-9);
    uitest::Pump(100);
    EXPECT_EQ(Histories(), 1);
    EXPECT_EQ(service.CountCalls("/data/lookback"), 1);
}

TEST_F(OptionsReplayTest, AnEditedStockSpreadStillAsksAndIsValuedFromTheCloses)
{
    Chart chart;
    OpenDailyChart(chart, 20);
    COptionsReplay* study = AddReplay(chart);
    ASSERT_TRUE(SettleHistory(1));

    OptionSpreadData edited;
    OptionSpread::Leg stock;
    stock.symbol = "IBM";
    stock.isStock = true;
    stock.quantity = 100;
    edited.spread.legs.push_back(stock);
    edited.spread.strategyType = strategy_type::LongStock;
    study->OnSpreadEdited(edited, true);
    // The edit sends a second history request although a lone stock leg is valued without option
    // prices.
    ASSERT_TRUE(SettleHistory(2));
    // The request names no option, as the spread has none.
    EXPECT_TRUE(service.Calls().back().GetAll("symbols").empty());
    // Bar 19 is polled because the new values appear after the reply; the straddle's 50 would also
    // satisfy this wait, so the next line checks the amount.
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->outputs[0]->value(19) != NO_VALUE; }));
    EXPECT_EQ(study->outputs[0]->value(19), 500.0) << "100 shares, 5 points since the start day";
    EXPECT_EQ(study->strategyType, strategy_type::LongStock) << "kept for the record";
}

TEST_F(OptionsReplayTest, TheRecordKeepsTheStrategyButNotTheStartDay)
{
    Chart chart;
    OpenDailyChart(chart, 20);
    COptionsReplay* study = AddReplay(chart);
    study->strategyType = strategy_type::LongStrangle;
    study->calculation = OptionsReplayEngine::kPercentChange;
    testsupport::TempFolder folder;
    const std::string path = folder.File("replay.kvs");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        study->Save(store);
        // The store is closed before the same file is opened again for reading.
        store.Close();
    }
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    // The study is loaded without a chart, so what it holds afterwards comes from the record or
    // from its defaults.
    COptionsReplay loaded(nullptr, nullptr, 1);
    ASSERT_TRUE(loaded.Load(store));
    EXPECT_EQ(loaded.strategyType, strategy_type::LongStrangle);
    // The format is not set by hand on either study; it follows from the percent calculation in
    // the record.
    EXPECT_EQ(loaded.numberFormat, 102);
    // The start day is missing from the record, so a loaded study has none until a chart gives it
    // one.
    EXPECT_EQ(loaded.GetStartTime(), -1);
}
TEST_F(OptionsReplayTest, EachReplayStudyIsAddedFromTheChartMenuThroughItsDialog)
{
    Chart chart;
    OpenDailyChart(chart, 20);
    const std::vector<int>& menu = GetAddStudyMenuOrder();
    const struct
    {
        int id;
        const char* caption;
    } studies[] = {{COptionsReplay::kCommandId, "Options Replay"},
                   {CEarningsOptionsReplay::kCommandId, "Earnings Options Replay"},
                   {CEarningsInfo::kCommandId, "Earnings"}};
    for (const auto& study : studies)
    {
        EXPECT_NE(std::find(menu.begin(), menu.end(), study.id), menu.end()) << study.id;
        std::string caption;
        // Posted before the study is added, because OnAddStudy does not return until its dialog
        // ends. The posted function runs inside the dialog's own message loop and closes it with
        // OK.
        PostToUiThread(
            [&]
            {
                if (CStudyDialog* open = CStudyDialog::GetOpenStudyDialog())
                {
                    open->GetWindowText(caption);
                    open->EndDialog(kStudyDialogOk);
                }
            });
        chart.OnAddStudy(study.id);
        // The caption stays empty when no dialog opened, so this also proves that one did.
        EXPECT_EQ(caption, study.caption);
        EXPECT_NE(chart.FindStudy(study.id), nullptr) << study.id;
    }
    // The result is not checked; the call lets the replay's request be answered before the chart
    // goes out of scope.
    SettleHistory(1);
}

TEST_F(OptionsReplayTest, TheDialogsStrategyButtonTakesCatalogueTypesOnly)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0));
    CDlgPropOptionsReplay dialog(&parent);
    ASSERT_TRUE(dialog.Create(CDlgPropOptionsReplay::kTemplateId, &parent));
    std::string text;
    dialog.GetDlgItemText(CReplayStudyDialog::kStrategyButtonId, text);
    EXPECT_EQ(text, "Long Straddle");
    // An entry of the strategy menu arrives as a command whose id is the strategy type itself.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(strategy_type::LongStrangle, 0), 0);
    EXPECT_EQ(dialog.strategyType, strategy_type::LongStrangle);
    // A type outside the catalogue is ignored, so both the member and the button's text keep the
    // previous choice.
    dialog.ChooseStrategy(strategy_type::NotClassified);
    EXPECT_EQ(dialog.strategyType, strategy_type::LongStrangle);
    dialog.GetDlgItemText(CReplayStudyDialog::kStrategyButtonId, text);
    EXPECT_EQ(text, StrategyCatalog::GetDisplayName(strategy_type::LongStrangle));

    // The button's menu shows (the dialog hands it over rather than destroying it under the
    // pop-up) and goes when the pop-up closes.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CReplayStudyDialog::kStrategyButtonId, BN_CLICKED), 0);
    const HMENU shown = GetOpenMenu();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(GetMenuItemCount(shown), 4) << "All, Bullish, Bearish, Neutral";
    EXPECT_TRUE(CloseModelessMenu());
    EXPECT_EQ(GetOpenMenu(), nullptr);
    // Closing the pop-up must also destroy its menu, or each click on the button would leave a
    // handle behind.
    EXPECT_FALSE(IsMenu(shown));
    dialog.DestroyWindow();
    parent.DestroyWindow();
}
} // namespace optionsreplay_test
