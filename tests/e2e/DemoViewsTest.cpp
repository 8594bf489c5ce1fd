// The option views and the account view show the launcher's market for its default
// symbol, opened from the main frame as a user opens them, and the option cross
// view again after a restart. Each view leaves a screenshot in the build folder.

#include "app/KVChartApp.h"
#include "app/MainFrame.h"
#include "app/ViewKinds.h"
#include "chart/BaseFrame.h"
#include "core/data/WorkerTask.h"
#include "options/pricing/IVTracker.h"
#include "platform/dialogs/MessageBox.h"
#include "tests/e2e/PngFile.h"
#include "tests/peers/FakeBroker.h"
#include "tests/peers/FakeMarket.h"
#include "tests/support/e2e/E2eSession.h"
#include "tests/support/e2e/E2eViewsReady.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tools/demo/DemoPeers.h"
#include "tools/demo/DemoStart.h"
#include "trading/account/AccountView.h"
#include "trading/account/BalancesTable.h"
#include "trading/account/PositionComboGroup.h"
#include "trading/account/PositionSummaryWnd.h"
#include "trading/account/PositionTable.h"
#include "views/optioncross/OptionCrossView.h"
#include "views/optionskew/OptionSkewView.h"
#include "views/profiles/OptionProfileView.h"
#include "views/profiles/TradeProfileView.h"
#include "views/riskgraph/RiskGraphView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int kWaitMs = 30000;

class DemoViews : public testing::Test
{
protected:
    void SetUp() override
    {
        previousMessageBox = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                messageBoxes.push_back(text);
                return IDOK;
            });
        std::string error;
        ASSERT_TRUE(peers.Start(user, error)) << error;
    }
    void TearDown() override { SetMessageBoxHook(previousMessageBox); }

    void StartProgram(CKVChartApp& app)
    {
        std::string error;
        frame = e2e_session::StartProgram(app, peers, 1400, 900, error);
        ASSERT_NE(frame, nullptr) << error;
    }

    template <class View> View* Find()
    {
        for (CMDIChildWnd* child = frame->NextChildFrame(nullptr); child != nullptr;
             child = frame->NextChildFrame(child))
            if (auto* host = dynamic_cast<CBaseFrame*>(child); host != nullptr)
                if (auto* view = dynamic_cast<View*>(host->GetView()))
                    return view;
        return nullptr;
    }

    // Opens a view by the main frame's command, in a window large enough to look at.
    template <class View> View* Open(int kind)
    {
        frame->SendMessage(WM_COMMAND, FindViewKind(kind)->command, 0);
        View* view = Find<View>();
        if (view != nullptr)
            view->GetParentFrame()->MoveWindow(0, 0, 1100, 700);
        return view;
    }

    // Pumps until `done`, the market beating meanwhile.
    bool PumpWhileMarketMoves(const std::function<bool()>& done)
    {
        auto lastBeat = std::chrono::steady_clock::now();
        return uitest::PumpUntil(
            [&]
            {
                if (std::chrono::steady_clock::now() - lastBeat > std::chrono::milliseconds(300))
                {
                    peers.peers->Ticker().Beat();
                    lastBeat = std::chrono::steady_clock::now();
                }
                return done();
            },
            kWaitMs);
    }

    static void Look(CWnd& view, const std::string& name)
    {
        CWnd* host = view.GetParentFrame();
        host->UpdateWindow();
        EXPECT_TRUE(WritePng(uitest::PrintWindowToImage(host),
                             e2e_session::ScreenshotFolder() + "/e2e-" + name + ".png"));
    }

    // Pixels in colour (not black, white or grey) of the window that hosts a view: candles,
    // volume bars and curves, which an empty view does not have.
    static int ColouredPixels(CWnd& view)
    {
        CWnd* host = view.GetParentFrame();
        host->UpdateWindow();
        const uitest::WindowImage image = uitest::PrintWindowToImage(host);
        int coloured = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const COLORREF pixel = image.Pixel(x, y);
                const int r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
                coloured += std::max({r, g, b}) - std::min({r, g, b}) > 80 ? 1 : 0;
            }
        return coloured;
    }

    e2e_session::FreshUser user;
    e2e_session::Peers peers;
    CMainFrame* frame = nullptr;
    MessageBoxHook previousMessageBox;
    std::vector<std::string> messageBoxes;
};

TEST_F(DemoViews, TheOptionViewsAndTheAccountShowTheMarketOfTheDefaultSymbol)
{
    const std::string stock = SyntheticMarketStocks().front().symbol;
    {
        CKVChartApp app(MakeProgramServices());
        ASSERT_NO_FATAL_FAILURE(StartProgram(app));
        ASSERT_TRUE(OpenChartOnEmptyPage(*frame));

        // The skew of the default symbol: points on its expirations, valued. The valuation
        // worker runs once per process: after a program closed earlier in this process it
        // values nothing, and only the points asked for can be seen.
        auto* skew = Open<OptionSkewView>(kViewKindOptionSkew);
        ASSERT_NE(skew, nullptr);
        const std::int32_t worker = GetOptionValueWorker().state.load();
        const bool valuing =
            worker == WORKER_NOT_STARTED || worker == WORKER_STARTING || worker == WORKER_RUNNING;
        EXPECT_TRUE(PumpWhileMarketMoves(
            [&]
            {
                int valued = 0, asked = 0;
                for (const SkewPoint& point : skew->GetModel().index.GetSequence())
                {
                    ++asked;
                    valued += std::isfinite(point.value) && point.value > 0 ? 1 : 0;
                }
                return valuing ? valued >= 10 : asked >= 10;
            }))
            << "skew points " << (valuing ? "valued" : "asked for");
        Look(*skew, "skew");

        // A symbol typed into a new risk graph: a long call on its chain, with its curve.
        auto* risk = Open<RiskGraphView>(kViewKindRiskGraph);
        ASSERT_NE(risk, nullptr);
        risk->ChangeSymbol(stock);
        EXPECT_TRUE(PumpWhileMarketMoves(
            [&]
            {
                const auto& spreads = risk->GetChart().m_spreads;
                return !spreads.empty() && !spreads.front().spread.legs.empty();
            }))
            << "the risk graph's spread has legs";
        Look(*risk, "riskgraph-typed");

        // The option profile takes the first monthly expiration at least eleven days out.
        auto* profile = Open<OptionProfileView>(kViewKindOptionProfile);
        ASSERT_NE(profile, nullptr);
        EXPECT_TRUE(PumpWhileMarketMoves(
            [&]
            {
                const auto& expirations = profile->GetCriteria().expirations;
                return !expirations.empty() && *expirations.begin() > 0 && profile->GetModel() &&
                       !profile->GetModel()->Strikes().empty();
            }))
            << "an expiration and its strikes";
        EXPECT_TRUE(PumpWhileMarketMoves([&] { return e2e_views::OptionProfileLoaded(*profile); }))
            << "the contracts' days loaded";
        Look(*profile, "optionprofile");

        // The trade profile watches a contract of the chain.
        auto* trades = Open<TradeProfileView>(kViewKindOptionProfile + 2);
        ASSERT_NE(trades, nullptr);
        EXPECT_TRUE(PumpWhileMarketMoves(
            [&]
            { return trades->GetOptionCriteria().expiration > 0 && trades->GetOptionCriteria().strike > 0; }))
            << "a watched contract";
        EXPECT_TRUE(PumpWhileMarketMoves([&] { return e2e_views::TradeProfileHasTrades(*trades); }))
            << "the contract's trades";
        Look(*trades, "tradeprofile");

        // The option cross view: an expiration and a chart per strike.
        auto* cross = Open<COptionCrossView>(kViewKindOptionCross);
        ASSERT_NE(cross, nullptr);
        EXPECT_TRUE(PumpWhileMarketMoves(
            [&] { return cross->GetInfo().expiration > 0 && ColouredPixels(*cross) > 20000; }))
            << "charts of the strikes";
        EXPECT_TRUE(PumpWhileMarketMoves([&] { return e2e_views::CrossChartsHaveBars(*cross); }))
            << "every strike's charts have their option's bars";
        Look(*cross, "optioncross");

        // The account: every position row names its instrument, options too.
        auto* account = Open<CAccountView>(kViewKindAccount);
        ASSERT_NE(account, nullptr);
        CTavroPositionTable& positions = account->Info().Positions();
        const auto namedRows = [&]
        {
            int named = 0;
            for (int row = 0; row < positions.Table().GetVisibleRowCount(); ++row)
                if (const CTavroPositionRow* shown = positions.GetPositionAt(row))
                {
                    if (shown->text.empty() || shown->position.instrument == nullptr)
                        return -1;
                    ++named;
                }
            return named;
        };
        const int held = static_cast<int>(peers.peers->Broker().positions.size());
        EXPECT_TRUE(PumpWhileMarketMoves([&] { return namedRows() == held; }))
            << namedRows() << " of " << held << " positions named";
        int options = 0;
        for (int row = 0; row < positions.Table().GetVisibleRowCount(); ++row)
            if (const CTavroPositionRow* shown = positions.GetPositionAt(row);
                shown != nullptr && IsOptionPosition(shown->position))
                ++options;
        EXPECT_GE(options, 1);

        // Every balance line has its value, and they add up: the positions' value is the stocks'
        // and the options', the account's value the cash, the positions and the cost to close.
        CTavroBalancesTable& balances = account->Info().Balances();
        const auto allBalances = [&]
        {
            return std::none_of(balances.Values().begin(), balances.Values().end(),
                                [](double value) { return value == DBL_MIN; });
        };
        EXPECT_TRUE(PumpWhileMarketMoves(allBalances)) << "every balance line has a value";
        const BalanceValues& values = balances.Values();
        EXPECT_NEAR(values[6], values[3] + values[4], 0.011);
        EXPECT_NEAR(values[7], values[0] + values[1] + values[6] + values[5], 0.011);
        EXPECT_NE(values[4], 0.0) << "the account holds options";
        // The stocks and options held fall into their sectors.
        const PositionSectorSummary& sectors = balances.Summary().Summary();
        EXPECT_TRUE(PumpWhileMarketMoves([&] { return !sectors.Sectors().empty(); }))
            << "the positions' sectors";
        double weighted = 0;
        for (const auto& [id, sector] : sectors.Sectors())
            weighted += sector.fraction;
        EXPECT_NEAR(weighted, 1.0, 1e-9);
        Look(*account, "account-positions");

        e2e_session::CloseProgram(app, *frame);
        frame = nullptr;
    }

    // Started again: the page brings the option cross back, and it fills again.
    {
        CKVChartApp app(MakeProgramServices());
        ASSERT_NO_FATAL_FAILURE(StartProgram(app));
        COptionCrossView* cross = nullptr;
        ASSERT_TRUE(
            uitest::PumpUntil([&] { return (cross = Find<COptionCrossView>()) != nullptr; }, kWaitMs));
        EXPECT_EQ(cross->GetInfo().symbol, stock);
        EXPECT_TRUE(PumpWhileMarketMoves(
            [&] { return cross->GetInfo().expiration > 0 && ColouredPixels(*cross) > 20000; }))
            << "charts of the strikes after the restart";
        EXPECT_TRUE(PumpWhileMarketMoves([&] { return e2e_views::CrossChartsHaveBars(*cross); }))
            << "every strike's charts have their option's bars after the restart";
        Look(*cross, "optioncross-restarted");
        e2e_session::CloseProgram(app, *frame);
    }
    EXPECT_EQ(messageBoxes, std::vector<std::string>{}) << "no message told of a failure";
}
} // namespace
