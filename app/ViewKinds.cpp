/*
 * Ties each view kind to the function that makes its window. A fixed table gives a kind number its
 * title, menu command, menu and icon numbers and constructor, and the lookups search it by kind or
 * by command. Constructors that need the rest of the program first fill a bundle of services whose
 * callbacks look up the main frame when they run and do without it when there is none. The ticket
 * and account views prefer a replaceable source of services and otherwise use the current data
 * feed. Both return null when neither serves, so a caller of a constructor must expect no view.
 */
#include "app/ViewKinds.h"

#include "app/MainFrame.h"
#include "broker/TavroFeed.h"
#include "chart/MultiChartView.h"
#include "core/data/DataFeed.h"
#include "platform/window/Application.h"
#include "studies/framework/StudyChartPane.h"
#include "trading/OrderEnums.h"
#include "trading/account/AccountView.h"
#include "trading/account/SpreadDescription.h"
#include "trading/ticket/DlgTavroTradeTicketPreview.h"
#include "trading/ticket/TicketBrokerFeed.h"
#include "trading/ticket/TradeTicketView.h"
#include "views/decay/DecayView.h"
#include "views/grouprotation/GroupRotationView.h"
#include "views/grouprotation/HeatMapView.h"
#include "views/optionchain/OptionChainView.h"
#include "views/optioncross/OptionCrossView.h"
#include "views/optionskew/OptionSkewView.h"
#include "views/profiles/OptionProfileView.h"
#include "views/profiles/OscillatorProfileView.h"
#include "views/profiles/QVProfileView.h"
#include "views/profiles/TradeProfileView.h"
#include "views/projection/ProjectionView.h"
#include "views/quotesheet/MyPositionsView.h"
#include "views/quotesheet/QuoteSheetView.h"
#include "views/riskgraph/RiskGraphView.h"
#include "views/spreadselect/SpreadSelectView.h"
#include "views/spreadselect/StrategySelectView.h"
#include "views/tradeseeker/TradeSeekerView.h"

#include <algorithm>
#include <array>
#include <cfloat>

namespace
{
// A chart window whose pages hold the pane stack with its studies. A spread arriving on its
// link channel becomes the spread's compound symbol.
CBaseChartWnd* ConstructChartView(int linkArgument)
{
    // A static local is initialised exactly once, so the describer is installed when the first
    // chart is made and not again. It happens before the view exists, so even the first chart can
    // turn a linked spread into a symbol. The flag has no other use, hence the cast to void.
    static const bool describerInstalled = []
    {
        SetSpreadLegsDescriber(&DescribeLinkedSpreadLegs);
        return true;
    }();
    (void)describerInstalled;
    // The pane factory is passed in, so the view builds study panes without knowing their type.
    return new CMultiChartView(linkArgument, MakeStudyChartPane);
}

// The static lives inside the function, so it is constructed on first use and can be set from
// another file's start-up code. The reference serves both the setter, which assigns through it,
// and the ticket's constructor, which reads it.
std::function<TradeTicketServices()>& TicketServicesSource()
{
    static std::function<TradeTicketServices()> source;
    return source;
}

// Null when there is no main window or it is of another class, so each caller tests the result.
// The callbacks below call this each time they run instead of keeping a frame pointer, so they
// stay harmless after the frame has closed.
CMainFrame* MainFrame()
{
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

// The feed is filled in for any kind of feed, the broker parts only when it is the broker's. A
// dynamic_cast of a null pointer gives null, so having no feed needs no test here;
// ConstructTradeTicketView checks services.feed afterwards.
TradeTicketServices ProgramTicketServices()
{
    TradeTicketServices services;
    services.feed = GetDataFeed();
    if (auto* broker = dynamic_cast<CTavroFeed*>(services.feed))
    {
        services.broker = MakeTicketBroker(*broker);
        // This callback and the preview below hold the bare broker pointer, so the feed must
        // outlive every ticket made with these services.
        services.accountNames = [broker]
        {
            std::vector<std::string> names;
            // The lock covers the walk over the accounts and is released on return. The caller
            // gets a list of its own and can use it without holding the lock.
            std::lock_guard guard(broker->GetAccountLock());
            for (const auto& account : broker->GetAccounts())
                names.push_back(account.displayName);
            return names;
        };
        services.runPreview = [broker](OrderTicketData& order, CWnd* parent)
        {
            // The flag is true for an order that already has an id, and false for a new one, whose
            // id is 0.
            CDlgTavroTradeTicketPreview dialog(*broker, order.orderId != 0, parent);
            dialog.order = order;
            // Only the dialog's result goes back to the ticket; nothing here writes to the
            // caller's `order` after the preview.
            return static_cast<int>(dialog.DoModal());
        };
    }
    // GetDefaultSymbol fills in a symbol and a period together; the ticket needs only the symbol.
    // Without a main frame the result is an empty string.
    services.defaultSymbol = []
    {
        std::string symbol;
        int period = 0;
        if (CMainFrame* frame = MainFrame())
            frame->GetDefaultSymbol(symbol, period);
        return symbol;
    };
    // The preference is read at the time of the call, so a change in the settings dialog also
    // applies to tickets already open. Without a main frame the answer is false.
    services.clearTicketAfterTrade = []
    {
        CMainFrame* frame = MainFrame();
        return frame != nullptr && frame->GetPreferences().clearTicket;
    };
    return services;
}

// A ticket needs a feed; without one it does not open.
CBaseChartWnd* ConstructTradeTicketView(int)
{
    // The first call tests whether a source is set, and the trailing pair of parentheses runs it.
    // A source that is set replaces the program's services completely, and the feed it returns is
    // tested in the same way.
    TradeTicketServices services =
        TicketServicesSource() ? TicketServicesSource()() : ProgramTicketServices();
    if (services.feed == nullptr)
        return nullptr;
    return new CTradeTicketView(std::move(services));
}

// The account view's counterpart of TicketServicesSource, kept separate so that either can be
// replaced alone.
std::function<AccountViewServices()>& AccountServicesSource()
{
    static std::function<AccountViewServices()> source;
    return source;
}

// The account tables' menus open their views through the main frame; entries a caller
// already filled stay.
void FillAccountCommands(AccountViewCommands& commands)
{
    if (!commands.openViewForSymbol)
        commands.openViewForSymbol = [](UINT command, const std::string& symbol, int link)
        {
            if (CMainFrame* frame = MainFrame())
                frame->OpenViewForSymbol(command, symbol, link);
        };
    if (!commands.openChart)
        commands.openChart = [](const std::string& text, int link)
        {
            if (CMainFrame* frame = MainFrame())
                frame->OpenChart(text, link);
        };
    if (!commands.openRiskGraph)
        commands.openRiskGraph = [](const std::string& symbol, const OptionSpread& spread, int link)
        {
            CMainFrame* frame = MainFrame();
            if (frame == nullptr)
                return;
            // The frame returns a general view pointer. If no view opened, or it is not a risk
            // graph, the cast gives null and the spread is dropped.
            if (auto* view = dynamic_cast<RiskGraphView*>(frame->OpenRiskGraphForSymbol(symbol, link)))
                view->SetSpreads(symbol, spread, true);
        };
    if (!commands.openProjection)
        commands.openProjection = [](const std::string& symbol, const OptionSpread& spread, int link)
        {
            if (CMainFrame* frame = MainFrame())
                frame->OpenProjection(symbol, spread, link);
        };
    if (!commands.sendPositionToTicket)
        commands.sendPositionToTicket = [](const std::string& accountId, const std::string& symbol,
                                           const std::vector<TicketLeg>& legs, int kind)
        {
            // The view is opened first and filled afterwards. A ticket without a feed is never
            // constructed, so the cast has to be tested; without a ticket view the position is not
            // sent.
            CMainFrame* frame = MainFrame();
            if (auto* ticket = frame != nullptr ? dynamic_cast<CTradeTicketView*>(
                                                      frame->OpenNewView(kViewKindTradeTicket, -1))
                                                : nullptr)
                ticket->SendPosition(accountId, symbol, legs, kind);
        };
    if (!commands.sendOrderToTicket)
        commands.sendOrderToTicket = [](const TicketOrderEdit& order)
        {
            // Follows the same path as a position, but calls EditOrder with the order's id, so the
            // ticket works on that existing order.
            CMainFrame* frame = MainFrame();
            if (auto* ticket = frame != nullptr ? dynamic_cast<CTradeTicketView*>(
                                                      frame->OpenNewView(kViewKindTradeTicket, -1))
                                                : nullptr)
                ticket->EditOrder(order.accountId, order.symbol, order.orderId, order.legs, order.orderKind,
                                  order.orderType, order.price, order.stopPrice, order.duration);
        };
}

// The account view shows the broker's accounts; without the broker's feed it does not open.
CBaseChartWnd* ConstructAccountView(int)
{
    // A source that is set comes first, then the broker's feed. Any other feed, or none, ends in
    // null before a view is made.
    AccountViewServices services;
    if (AccountServicesSource())
        services = AccountServicesSource()();
    else if (auto* broker = dynamic_cast<CTavroFeed*>(GetDataFeed()))
        services = AccountViewServicesOf(*broker);
    else
        return nullptr;
    // Done last, so that commands supplied by the source or the broker are kept and only the empty
    // ones receive the main frame's version.
    FillAccountCommands(services.commands);
    return new CAccountView(std::move(services));
}

CBaseChartWnd* ConstructOptionSkewView(int linkArgument)
{
    return new OptionSkewView(linkArgument);
}

// The risk graph on the program's feed and valuation worker, on the link channel it is opened with.
CBaseChartWnd* ConstructRiskGraphView(int linkArgument)
{
    return new RiskGraphView(linkArgument);
}

CBaseChartWnd* ConstructOptionProfileView(int linkArgument)
{
    return new OptionProfileView(linkArgument);
}

CBaseChartWnd* ConstructTradeProfileView(int linkArgument)
{
    return new TradeProfileView(linkArgument);
}

CBaseChartWnd* ConstructQslProfileView(int linkArgument)
{
    // The strength-levels profile takes no symbols from links: it starts unlinked.
    (void)linkArgument;
    return new CQVProfileView(-1);
}

CBaseChartWnd* ConstructOscillatorProfileView(int linkArgument)
{
    return new COscProfileView(linkArgument);
}

CBaseChartWnd* ConstructDecayView(int linkArgument)
{
    return new DecayView(linkArgument);
}

CBaseChartWnd* ConstructProjectionView(int linkArgument)
{
    return new ProjectionView(linkArgument);
}

CBaseChartWnd* ConstructTradeSeekerView(int linkArgument)
{
    return new TradeSeekerView(linkArgument);
}

CBaseChartWnd* ConstructOptionChainView(int linkArgument)
{
    return new OptionChainView(linkArgument);
}

// Spread select hands its spreads to the risk graph, the projection and the ticket through the main frame.
CBaseChartWnd* ConstructSpreadSelectView(int linkArgument)
{
    // These callbacks capture nothing: symbol, spread and link channel arrive as arguments and the
    // frame is looked up on each call. They can therefore be moved into the view and outlive this
    // function.
    SpreadSelectHandOffs handOffs;
    handOffs.openRiskGraph = [](const std::string& symbol, const OptionSpread& spread, int link)
    {
        if (CMainFrame* frame = MainFrame())
            frame->OpenRiskGraph(symbol, spread, link);
    };
    handOffs.openProjection = [](const std::string& symbol, const OptionSpread&, int link)
    {
        if (CMainFrame* frame = MainFrame())
            frame->OpenViewForSymbol(34474, symbol, link);
    };
    // The ticket takes the bare legs, so the symbol has to travel beside them.
    handOffs.sendToTicket = [](const OptionSpread& spread, const std::string& symbol)
    {
        if (CMainFrame* frame = MainFrame())
            frame->SendSpreadToTicket(spread.legs, symbol);
    };
    return new SpreadSelectView(linkArgument, SpreadSelectView::DefaultServices(), std::move(handOffs));
}

// The strategy builder on the program's feed and valuation worker; the link argument is its channel.
CBaseChartWnd* ConstructStrategyBuilderView(int linkArgument)
{
    return new CStrategySelectView(linkArgument);
}

CBaseChartWnd* ConstructHeatMapView(int linkArgument)
{
    return new CHeatMapView(linkArgument);
}

CBaseChartWnd* ConstructGroupRotationView(int linkArgument)
{
    return new GroupStrengthView(linkArgument);
}

// The quote sheets open other views and fill the trade ticket through the main frame.
QuoteSheetServices ProgramQuoteSheetServices()
{
    // Builds a fresh set on each call, for both the quote sheet and the positions view. A hand-off
    // changed here changes in both.
    QuoteSheetServices services;
    // A reference, not a copy: the assignments below must land in `services`, which is what gets
    // returned.
    QuoteSheetHandOffs& handOffs = services.handOffs;
    handOffs.openViewForSymbol = [](UINT command, const std::string& symbol, int link)
    {
        if (CMainFrame* frame = MainFrame())
            frame->OpenViewForSymbol(command, symbol, link);
    };
    handOffs.openRiskGraph = [](const std::string& symbol, const OptionSpread& spread, int link)
    {
        if (CMainFrame* frame = MainFrame())
            frame->OpenRiskGraph(symbol, spread, link);
    };
    handOffs.openProjection = [](const std::string& symbol, const OptionSpread& spread, int link)
    {
        if (CMainFrame* frame = MainFrame())
            frame->OpenProjection(symbol, spread, link);
    };
    handOffs.sendStockOrder =
        [](const std::string& symbol, int side, int orderType, double price, double second)
    {
        if (CMainFrame* frame = MainFrame())
            frame->SendStockOrderToTicket(symbol, side, orderType, price, second);
    };
    // The first string is not used: the frame identifies the option by root, strike, expiry and
    // call flag.
    handOffs.sendOptionOrder = [](const std::string&, const std::string& root, double strike,
                                  std::int32_t expiry, bool isCall, int side, int orderType, double price,
                                  double secondPrice)
    {
        // As for a stock order, a stop order's first price is its trigger.
        const bool stop = orderType == ORDER_TYPE_STOP || orderType == ORDER_TYPE_STOP_LIMIT;
        // Sorts the two prices into limit and stop. A stop-limit order with price 95 and
        // secondPrice 94.5 sends limit 94.5 and stop 95. A plain stop order at 95 has no limit, so
        // it sends DBL_MIN and stop 95. A limit order at 10 sends limit 10 and passes secondPrice
        // on as the stop.
        const double limit = !stop ? price : orderType == ORDER_TYPE_STOP_LIMIT ? secondPrice : DBL_MIN;
        if (CMainFrame* frame = MainFrame())
            frame->SendOptionOrderToTicket(root, strike, expiry, isCall, side, orderType, limit,
                                           stop ? price : secondPrice);
    };
    handOffs.sendSpread = [](const OptionSpread& spread, const std::string& symbol)
    {
        if (CMainFrame* frame = MainFrame())
            frame->SendSpreadToTicket(spread.legs, symbol);
    };
    return services;
}

CBaseChartWnd* ConstructQuoteSheetView(int linkArgument)
{
    return new CQuoteSheetView(linkArgument, ProgramQuoteSheetServices());
}

CBaseChartWnd* ConstructMyPositionsView(int linkArgument)
{
    return new CMyPositionsView(linkArgument, ProgramQuoteSheetServices());
}

CBaseChartWnd* ConstructOptionCrossView(int linkArgument)
{
    return new COptionCrossView(linkArgument);
}

// kind, title, command, kind menu, icon, constructor
constexpr std::array<ViewKindInfo, 20> kViewKinds = {{
    {2, "Quote Sheet", 33830, 157, 168, ConstructQuoteSheetView},
    {3, "Spread Select", 33834, 158, 166, ConstructSpreadSelectView},
    {4, "Risk Graph", 33835, 159, 167, ConstructRiskGraphView},
    {5, "Matrix", 34431, 273, 165, ConstructTradeSeekerView},
    {6, "Option Chain", 34433, 274, 169, ConstructOptionChainView},
    {12, "Group Rotation", 34497, 295, 197, ConstructGroupRotationView},
    {13, "Option Skew", 33836, 160, 188, ConstructOptionSkewView},
    {17, nullptr, 34435, 156, 172, ConstructChartView},
    {18, "Decay", 34501, 361, 198, ConstructDecayView},
    {20, "KV Options Projection", 34502, 362, 199, ConstructProjectionView},
    {21, "Option Profile", 34503, 201, 200, ConstructOptionProfileView},
    {22, "Option Cross", 34569, 540, 544, ConstructOptionCrossView},
    {23, "Trade Profile", 34504, 204, 203, ConstructTradeProfileView},
    {24, "Strategy Builder", 34505, 159, 570, ConstructStrategyBuilderView},
    {25, "Account", 34526, 547, 545, ConstructAccountView},
    {26, "Trade Ticket", 34527, 581, 579, ConstructTradeTicketView},
    {27, "QSL Profile", 34506, 204, 200, ConstructQslProfileView},
    {29, "Oscillator Profile", 34571, 542, 558, ConstructOscillatorProfileView},
    {30, "Options Volume Heat Map", 34627, 643, 641, ConstructHeatMapView},
    {31, "My Positions", 34507, 157, 676, ConstructMyPositionsView},
}};
} // namespace

// Applies to tickets opened from now on; those already open keep the services they were made with.
// An empty function brings back the program's own services.
void SetTradeTicketServicesSource(std::function<TradeTicketServices()> source)
{
    TicketServicesSource() = std::move(source);
}

// Works like the ticket's setter: an empty function makes the account view use the broker's feed
// again. Any commands the source leaves empty are still filled in.
void SetAccountViewServicesSource(std::function<AccountViewServices()> source)
{
    AccountServicesSource() = std::move(source);
}

// The span points into the constant table, so it stays valid for the whole run and nobody frees
// it. The entries come in table order.
std::span<const ViewKindInfo> GetViewKinds()
{
    return kViewKinds;
}

// The numbers have gaps, so the result must be tested: 17 finds the chart, while 7 or 28 gives
// null. A found entry's title can be null too, as the chart's is.
const ViewKindInfo* FindViewKind(int kind)
{
    const auto found = std::find_if(kViewKinds.begin(), kViewKinds.end(),
                                    [kind](const ViewKindInfo& info) { return info.kind == kind; });
    // The table's iterator need not be a plain pointer; &* turns it into one. It points into the
    // constant table and must not be freed.
    return found == kViewKinds.end() ? nullptr : &*found;
}

// Each command appears once in the table, so at most one entry fits: 34435 gives kind 17. Menu and
// icon numbers are shared between kinds, as 157 is by 2 and 31, so they would not work as a key. A
// new kind needs a command of its own, because the search stops at the first match.
const ViewKindInfo* FindViewKindByCommand(UINT command)
{
    const auto found = std::find_if(kViewKinds.begin(), kViewKinds.end(),
                                    [command](const ViewKindInfo& info) { return info.command == command; });
    return found == kViewKinds.end() ? nullptr : &*found;
}

// A list of its own, not a column of the table: a kind added to the table answers false here until
// it is named below as well. An unknown number also gives false.
bool ViewKindTakesDefaults(int kind)
{
    return kind == kViewKindChart || kind == kViewKindQuoteSheet || kind == kViewKindRiskGraph ||
           kind == kViewKindStrategyBuilder || kind == kViewKindAccount || kind == kViewKindMyPositions;
}
