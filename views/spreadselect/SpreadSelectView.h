#pragma once
// "Spread Select": candidate spreads of one underlying in a grid, under the
// symbol header and the criteria strip. The window is thin: SpreadSelectInfo
// holds the pipeline, figures, filters and cell texts; this class hosts it,
// lays out its children, follows and drives its link channel, turns grid
// clicks into risk graphs, links and the context menu, and keeps the page
// record. UI thread only, except PostToView.

#include "chart/BaseChartWnd.h"
#include "ui/table/GridCtrl.h"
#include "views/spreadselect/DlgSymbolStrikesExpirationsHeader.h"
#include "views/spreadselect/SpreadSelectInfo.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <string>

class CDropTarget;
class DlgSymbolHeader;
class LinkPayload;

// What the view hands to the rest of the program; empty ones do nothing.
struct SpreadSelectHandOffs
{
    std::function<void(const std::string& symbol, const OptionSpread& spread, int channel)> openRiskGraph;
    std::function<void(const std::string& symbol, const OptionSpread& spread, int channel)> openProjection;
    std::function<void(const OptionSpread& spread, const std::string& symbol)> sendToTicket;
    std::function<std::string()> defaultSymbol;
};

class SpreadSelectView : public CBaseChartWnd, public SpreadSelect2DialogSignals, public SpreadSelectHost
{
public:
    static constexpr int kViewKind = 3;
    static constexpr UINT kGridId = 100;
    static constexpr UINT kRiskGraphCommand = 34470;
    static constexpr UINT kProjectionCommand = 34474;
    static constexpr UINT kTicketCommand = 34577;
    static constexpr UINT kUpdateFiltersCommand = 34628;
    static constexpr int kMinTrackWidth = 145;
    static constexpr int kMinTrackHeight = 245;

    // What views made by kind get; empty restores the process-wide services.
    static void SetServicesSource(std::function<SpreadSelectServices()> source);
    static SpreadSelectServices DefaultServices();

    SpreadSelectView(int linkChannel, SpreadSelectServices services, SpreadSelectHandOffs handOffs);
    ~SpreadSelectView() override;

    // CBaseChartWnd.
    void DrawPane(CDC* dc) override;
    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    void SetSymbol(const std::string& symbol, int channel, int interval, int parameter, int force) override;
    void AfterOpening(int force) override;
    void SetLinkChannel(int channel) override;
    int GetLinkChannel() const override { return info.criteria.linkChannel; }

    // The hub's handlers.
    void BindStrategyTypesHandler(std::function<void(const CBitArray&)>& member) override;
    void BindCriteriaHandler(std::function<void(CStrikeExpirationsChangedInfo&)>& member) override;
    void BindSymbolHandler(std::function<void(std::string&)>& member) override;
    void BindEnabledPredicate(std::function<bool()>& member) override;

    // SpreadSelectHost.
    void PostToView(UINT message) override;
    void RepaintGrid() override;
    void StartRepaintTimer() override;
    void SetThrobber(bool running) override;
    void SetTitle(const std::string& text) override;
    void ShowTargetPrice() override;

    void OnSymbolEntered(std::string& text);
    int OnLinkMessage(const LinkPayload& payload);
    void OpenWithSpread(const std::string& symbol, const OptionSpread& spread);
    void OpenWithTarget(const std::string& symbol, const OptionSpread& spread, double targetPrice,
                        std::int32_t targetDate);
    // A dropped text: upper case, cut at its first tab.
    void OnDroppedText(const std::string& text);

    // Grid notifications, by display row.
    void OnGridClick(int row);
    void OnGridDoubleClick(int row);
    void OnGridRightClick(int row);
    // The context menu of a candidate: whether the feed takes orders decides the ticket entry.
    static HMENU MakeContextMenu(bool acceptsOrders, StrategyType type);
    void RunCommand(UINT command, const OptionSpread& spread);

    SpreadSelectInfo& GetInfo() { return info; }
    CGridCtrl& GetGrid() { return grid; }
    DlgSymbolStrikesExpirationsHeader& GetCriteriaHeader() { return criteriaHeader; }
    DlgSymbolHeader* GetSymbolHeader() const { return symbolHeader.get(); }
    // The menu the last right click would show (tests answer it instead of the user).
    std::function<UINT(HMENU menu)> chooseMenuCommand;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateGrid();
    void SetupColumns();
    void Layout();
    void ConnectLink();
    void PublishSymbol(const std::string& symbol);
    // False when nobody took it; the receivers' answers in `answers`.
    void PublishSpread(const OptionSpread& spread, std::vector<int>* answers);
    OptionSpread* SpreadAtDisplayRow(int row);

    SpreadSelectHandOffs handOffs;
    SpreadSelectInfo info;
    std::unique_ptr<DlgSymbolHeader> symbolHeader;
    DlgSymbolStrikesExpirationsHeader criteriaHeader;
    CGridCtrl grid;
    std::unique_ptr<CDropTarget> dropTarget;
    boost::signals2::scoped_connection linkConnection;
    boost::signals2::scoped_connection schemeConnection;
    int symbolHeaderHeight = 0;
    int criteriaHeaderHeight = 0;
};
