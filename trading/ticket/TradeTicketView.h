#pragma once
// The trade ticket window: the form along the top and one of the four order panels below,
// run by the ticket's controller. The main frame opens it and hands it fills through its
// entry points. UI thread only, except that the controller's feed callbacks post the
// data-ready message to this window from any thread.

#include "chart/BaseChartWnd.h"
#include "trading/TradeTicketFill.h"
#include "trading/ticket/TradeTicketController.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTavroTradeTicketForm;
class CTavroTicketPanel;

// What a ticket needs of the program.
struct TradeTicketServices
{
    IDataFeed* feed = nullptr;
    TicketBroker broker;
    // The display text of every account, in the broker's order.
    std::function<std::vector<std::string>()> accountNames;
    // Runs the order preview modally over `parent`; IDOK when the order was placed or changed.
    std::function<int(OrderTicketData& order, CWnd* parent)> runPreview;
    std::function<std::string()> defaultSymbol;
    std::function<bool()> clearTicketAfterTrade;
    std::function<void(const std::string&)> messageBox;
};

class CTradeTicketView : public CBaseChartWnd, public ITradeTicketFill
{
public:
    static constexpr int kViewKind = 26;
    static constexpr UINT kDataReadyMessage = WM_APP + 3;

    explicit CTradeTicketView(TradeTicketServices services);
    ~CTradeTicketView() override;

    // Entry points of the main frame.
    void SendStockOrder(const std::string& symbol, int action, int orderType, double limitPrice,
                        double stopPrice);
    void SendOptionOrder(const std::string& symbol, double strike, std::int32_t expiration, bool isCall,
                         int action, int orderType, double limitPrice, double stopPrice);
    void SendSpread(const std::vector<OptionSpread::Leg>& legs, const std::string& symbol);
    void SendPosition(const std::string& accountId, const std::string& symbol,
                      const std::vector<TicketLeg>& legs, int panelKind);
    void EditOrder(const std::string& accountId, const std::string& symbol, std::int32_t orderNumber,
                   const std::vector<TicketLeg>& legs, int panelKind, int orderType, double limitPrice,
                   double stopPrice, int duration);

    // ITradeTicketFill
    void FillStockOrder(const std::string& symbol, int side, int orderType, double price,
                        double secondPrice) override;
    void FillOptionOrder(const std::string& underlying, double strike, std::int32_t expiration, bool isCall,
                         int side, int orderType, double limitPrice, double stopPrice) override;
    void FillSpread(const std::vector<OptionSpread::Leg>& legs, const std::string& symbol) override;

    // CBaseChartWnd
    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    void SetSymbol(const std::string&, int, int, int, int) override {} // no symbol link
    void AfterOpening(int how) override;
    void SetLinkChannel(int) override {}
    int GetLinkChannel() const override { return -1; }
    void DrawPane(CDC* dc) override;

    // Takes the main frame's default symbol, as a ticket opened by its command does.
    void InitNewWindow();
    CTavroTradeTicketViewInfo& GetController() { return *m_controller; }
    CTavroTradeTicketForm& GetForm() { return *m_form; }
    CTavroTicketPanel* GetPanel(int kind) const;
    CSize GetFrameSize() const { return m_frameSize; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateChildren();
    void LayOut(int width);
    void FitFrameToPanel(int height);
    void ResizeFrame();

    TradeTicketServices m_services;
    std::unique_ptr<CTavroTradeTicketViewInfo> m_controller;
    std::unique_ptr<CTavroTradeTicketForm> m_form;
    std::array<std::unique_ptr<CTavroTicketPanel>, 4> m_panels;
    boost::signals2::scoped_connection m_schemeConnection;
    int m_formHeight = 0;
    int m_panelWidth = 0;
    int m_panelHeight = 0;
    CSize m_frameSize{0, 0};
};
