#pragma once
// The account view: an account selector across the head, the open orders over the
// positions in the left column with a draggable splitter between them, and the balances
// with the position summary in the right column. The feed's account-data signal only sets
// pending bits (on feed threads) and posts one message per batch; the UI thread refreshes
// the tables the bits name. A left click on an order or a position publishes it on the
// view's link channel.

#include "chart/BaseChartWnd.h"
#include "platform/controls/Controls.h"
#include "trading/account/AccountViewPending.h"
#include "trading/account/BalancesTable.h"
#include "trading/account/OrderTable.h"
#include "trading/account/PositionTable.h"
#include "ui/controls/ComboBox.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <string>

class CTavroFeed;
class CAccountView;
class CTavroAccountViewInfo;

// What the view needs of the program: the accounts, the account-data signal and the
// sectors of the position summary.
struct AccountViewServices
{
    AccountSource source;
    AccountViewPending::Connector connectAccountSignal;
    SectorLookup sectors;
    CTavroBalancesTable::BalancesReader balancesOf;
    // Shows refusals of the combo group.
    ComboMessageHook messages;
    // What the tables' menus open: views, risk graphs and the trade ticket.
    AccountViewCommands commands;
    // Confirms and sends the cancel of a working order (the feed's cancel dialog).
    std::function<void(const OrderCancelRequest& request)> runCancel;
};
AccountViewServices AccountViewServicesOf(CTavroFeed& feed);

// The account selector strip: "Account:" and the accounts' display names.
class CTavroAccountForm : public CBufferedWnd
{
public:
    static constexpr UINT kComboId = 1854;

    explicit CTavroAccountForm(CTavroAccountViewInfo* info);

    // Adds the accounts' display names when the combo box is still empty.
    void Fill();
    void Select();
    int GetHeight() const { return m_height; }
    CMXComboBox& Combo() { return m_combo; }

    void DrawPane(CDC* dc) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    CTavroAccountViewInfo* m_info;
    CStatic m_label;
    CMXComboBox m_combo;
    int m_height;
};

class CTavroAccountViewInfo
{
public:
    static constexpr UINT kFormId = 100;
    static constexpr UINT kOrdersId = 101;
    static constexpr UINT kPositionsId = 102;
    static constexpr UINT kBalancesId = 104;
    static constexpr int kGap = 10;
    static constexpr int kMinimumColumn = 20;
    // Page tags of the settings group.
    enum : int
    {
        tagLinkChannel = 357,
        tagAccountIndex = 429,
        tagOrdersShare = 302,
        tagPositionsShare = 303,
        tagReservedA = 431,
        tagReservedB = 432,
    };

    CTavroAccountViewInfo(CAccountView* view, AccountViewServices services);
    ~CTavroAccountViewInfo();

    bool CreatePanes();
    // Stops the account slot; waits for a delivery that is running.
    void Detach();
    // The 0x8003 handler.
    void OnPending();
    void OnAccountSelected(int index);
    void LayOut(int width, int height);
    void Save(CFlexiStore& store) const;
    void Load(CFlexiStore& store);

    // The splitter.
    bool HitSplitter(int x, int y) const;
    void OnLButtonDown(CPoint point);
    void OnMouseMove(CPoint point);
    void OnLButtonUp(CPoint point);

    void OnOrderClick(CPoint point, int column, int row);
    void OnPositionClick(CPoint point, int column, int row);
    void OnPanelState(CP_MSG message, CMXCollapsePanel* panel);

    int GetAccountCount() const;
    std::vector<std::string> GetAccountNames() const;

    int linkChannel = -1;
    int accountIndex = 0;
    int reservedA = 50;
    int reservedB = -1;
    double ordersShare = 0.5;
    double positionsShare = 0.5;

    CTavroAccountForm& Form() { return *m_form; }
    CTavroOrderTable& Orders() { return *m_orders; }
    CTavroPositionTable& Positions() { return *m_positions; }
    CTavroBalancesTable& Balances() { return *m_balances; }
    AccountViewPending& Pending() { return m_pending; }
    CMXCollapsePanel* GetMaximisedPane() const { return m_maximised; }
    int GetOrdersHeight() const { return m_ordersHeight; }
    int GetPositionsHeight() const { return m_positionsHeight; }
    int GetAvailableHeight() const { return m_available; }
    int GetBalancesWidth() const { return m_balancesWidth; }
    bool IsDragging() const { return m_dragging; }

private:
    int ClampedIndex(int index) const;
    void TellTables(bool forceOrders);
    void ApplyMaximised();
    void LayOutClient();
    int FindAccountIndex(const std::string& accountId) const;

    CAccountView* m_view;
    AccountViewServices m_services;
    AccountViewPending m_pending;
    std::unique_ptr<CTavroAccountForm> m_form;
    std::unique_ptr<CTavroOrderTable> m_orders;
    std::unique_ptr<CTavroPositionTable> m_positions;
    std::unique_ptr<CTavroBalancesTable> m_balances;
    CMXCollapsePanel* m_maximised = nullptr;
    int m_available = 0;
    int m_ordersHeight = 0;
    int m_positionsHeight = 0;
    int m_balancesWidth = 0;
    bool m_dragging = false;
    int m_pressY = 0;
    int m_pressOrdersHeight = 0;
};

class CAccountView : public CBaseChartWnd
{
public:
    static constexpr int kViewKind = 25;
    static constexpr UINT kPendingMessage = WM_APP + 3;

    explicit CAccountView(AccountViewServices services);
    ~CAccountView() override;

    // CBaseChartWnd
    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    void SetSymbol(const std::string&, int, int, int, int) override {}
    void AfterOpening(int) override {}
    void SetLinkChannel(int channel) override { m_info.linkChannel = channel; }
    int GetLinkChannel() const override { return m_info.linkChannel; }
    void DrawPane(CDC* dc) override;

    CTavroAccountViewInfo& Info() { return m_info; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    void OnSetFocus(CWnd*) override {}
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CTavroAccountViewInfo m_info;
    boost::signals2::scoped_connection m_schemeConnection;
};
