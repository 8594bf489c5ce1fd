#pragma once
// The window of the "Chart" command: a strip of tabs along the bottom whose
// pages are chart views, every tab titled by its chart. The main frame's
// requests and every command go to the active page; the strip's buttons add
// a page (at most 25) and close the active one. A page file keeps all pages
// as one record. UI thread only.

#include "chart/BaseChartWnd.h"
#include "chart/ChartView.h"
#include "ui/controls/TabCtrl.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Commands of the tab strip's buttons.
constexpr UINT ID_CHART_TAB_ADD = 34536;
constexpr UINT ID_CHART_TAB_CLOSE = 34537;

// The tab strip of a chart window: tells the view whenever the active tab changes.
class CChartTabCtrl : public CMXTabCtrl
{
public:
    CChartTabCtrl(int maxTabs);
    BOOL SetActiveTab(int index) override;

    std::function<void()> activeChanged;
};

class CMultiChartView : public CBaseChartWnd
{
public:
    static constexpr int kViewKind = 17;
    static constexpr int kMaxPages = 25;
    static constexpr UINT kTabCtrlId = 100;
    static constexpr int kMinTrackWidth = 345;
    static constexpr int kMinTrackHeight = 200;
    // Record tags.
    static constexpr int kTagPageCount = 165;
    static constexpr int kTagActivePage = 348;

    // `factory` makes each page's chart pane (null: a plain chart pane).
    explicit CMultiChartView(int linkChannel, ChartPaneFactory factory = {});
    ~CMultiChartView() override;

    // A new page on the view's link channel; with `loadDefault` it loads the
    // default template and the main frame's default symbol.
    CChartView* AddPage(bool activate, bool loadDefault);
    // Removes the active page's tab and closes the page.
    void CloseActivePage();
    int GetPageCount() const;
    CChartView* GetPage(int index) const;
    CChartView* GetActivePage() const;
    int GetActiveIndex() const;
    void ActivatePage(CChartView* page);
    CChartTabCtrl& GetTabCtrl() { return m_tabs; }

    // A page's symbol or title changed: its tab, and for the active page the
    // window text and the frame title, follow.
    void UpdatePageTitle(CChartView* page);
    void ShowSymbolWithCompare(const std::string& first, const std::string& second, bool volume, bool line);
    void ShowOptionsVolumeMap(const std::string& symbol);
    int CountStudiesOfCommand(int commandId) const;
    void StopAutoRotate();
    void LoadDefaultTemplate();
    void SetSymbolFromFrame(int force);

    // CBaseChartWnd
    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    void OnDefaults() override { LoadDefaultTemplate(); }
    void SetSymbol(const std::string& symbol, int channel, int interval, int parameter, int force) override;
    void AfterOpening(int how) override;
    void SetLinkChannel(int channel) override;
    int GetLinkChannel() const override;

    void DrawPane(CDC* dc) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnActiveTabChanged();
    void DestroyAllPages();
    void ShowActiveTitle();

    CChartTabCtrl m_tabs;
    int m_linkChannel;
    ChartPaneFactory m_factory;
    std::vector<std::unique_ptr<CChartView>> m_pages;
    boost::signals2::scoped_connection m_schemeConnection;
};
