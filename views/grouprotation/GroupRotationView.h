#pragma once
// The "Group Rotation" window: the strength and rotation of market groups as a grid of badges,
// one per market, sector, group or stock, each with a few days of trend values from the data
// service. The user walks market -> sector -> group pages taken from the group/sector
// directory, or one of four filter pages of groups the service reports as rotating or
// gaining or losing strength.
//
// Three children stacked: the breadcrumb header, the criteria bar and the badge window. The
// view owns the criteria, the full list (the last good reply) and the shown list (what the
// badge window draws), and at most one current request. The request's completion runs on the
// data-service worker: it only compares its request with the current one, under the link's
// lock, and posts 0x8003; a view that is gone has detached itself from the link first.

#include "chart/BaseChartWnd.h"
#include "dataservice/GroupStrengthRequest.h"
#include "views/grouprotation/GroupRotationCriteria.h"
#include "views/grouprotation/StrengthBadge.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class BadgeScrollWnd;
class DlgGroupStrengthCriteria;
class GroupSectorDirectory;
class GroupStrengthHeader;
class SymbolList;

class GroupStrengthView : public CBaseChartWnd, public GroupStrengthSignals
{
public:
    static constexpr int kViewKind = 12;
    static constexpr UINT kDataReadyMessage = 0x8003;
    static constexpr int kMinTrackWidth = 180;
    static constexpr int kMinTrackHeight = 250;
    static constexpr UINT kHeaderId = 1;
    static constexpr UINT kBadgeWindowId = 3;
    static constexpr int kBadgeWindowGap = 12;
    static constexpr UINT kChartCommand = 34465;

    using RequestRunner = std::function<void(std::shared_ptr<CGroupStrengthRequest>)>;

    // Where views made without a runner send their requests: the data-service client unless
    // one is set here (tests); an empty runner restores the client.
    static void SetDefaultRequestRunner(RequestRunner runner);

    // The tables and the runner default to the process-wide ones.
    explicit GroupStrengthView(int linkChannel, GroupSectorDirectory* directory = nullptr,
                               SymbolList* symbols = nullptr, RequestRunner runner = {});
    ~GroupStrengthView() override;

    // Window-base operations.
    void DrawPane(CDC* dc) override;
    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    void SetSymbol(const std::string& symbol, int channel, int interval, int parameter, int force) override;
    void AfterOpening(int) override {}
    void SetLinkChannel(int channel) override;
    int GetLinkChannel() const override { return m_linkGroup; }

    // What the children call.
    void Navigate(int id, int rotation, int strength, const char* text);
    void ShowSymbol(const std::string& text);
    void OnBadgeClick(int index, bool doubleClick);
    void OpenBadgeChart(int index);
    bool IsSymbolBadge(int index) const;
    boost::shared_ptr<strength_badge_s> GetBadge(int index) const;
    void OnCriteriaChanged(bool minPriceChanged);
    void OnSortChanged(GroupStrengthCriteria::sortorder_t column, bool ascending);

    // The data side.
    void RequestData();
    LRESULT OnDataReady();
    void ParseReply(const Json::Value& entries);
    void FilterBadges();
    void UpdateTitle();

    const GroupStrengthCriteria& GetCriteria() const { return m_criteria; }
    GroupStrengthCriteria& GetCriteria() { return m_criteria; }
    const StrengthBadgeList& GetShownBadges() const { return m_shown; }
    const StrengthBadgeList& GetFullBadges() const { return m_full; }
    const std::string& GetHighlight() const { return m_highlight; }
    std::shared_ptr<CGroupStrengthRequest> GetCurrentRequest() const;
    GroupStrengthHeader* GetHeader() const { return m_header.get(); }
    DlgGroupStrengthCriteria* GetCriteriaBar() const { return m_bar.get(); }
    BadgeScrollWnd* GetBadgeWindow() const { return m_badges.get(); }
    int GetHeaderHeight() const { return m_headerHeight; }
    int GetCriteriaBarHeight() const { return m_barHeight; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct RequestLink;

    void ConnectChildren();
    void EmitAfterLoad();
    void SetCurrentRequest(std::shared_ptr<CGroupStrengthRequest> request);
    void UpdateFilterButtons();
    void OnDirectoryChanged();
    void OnSymbolListChanged();
    void OnSchemeChanged();
    void OpenChart(const std::string& symbol);

    GroupSectorDirectory& m_directory;
    SymbolList& m_symbols;
    RequestRunner m_runner;
    GroupStrengthCriteria m_criteria;
    int m_linkGroup;
    std::shared_ptr<GroupStrengthHeader> m_header;
    std::shared_ptr<DlgGroupStrengthCriteria> m_bar;
    std::shared_ptr<BadgeScrollWnd> m_badges;
    StrengthBadgeList m_full;
    StrengthBadgeList m_shown;
    std::shared_ptr<CGroupStrengthRequest> m_request;
    std::vector<std::string> m_requestSymbols;
    std::shared_ptr<RequestLink> m_link;
    std::string m_highlight;
    boost::signals2::scoped_connection m_directoryConnection;
    boost::signals2::scoped_connection m_symbolsConnection;
    boost::signals2::scoped_connection m_schemeConnection;
    int m_headerHeight = 0;
    int m_barHeight = 0;
};
