#pragma once
// A chart pane below the bar pane that shows one or more studies which are
// not overlays. They share the pane's background and grid; a legend names
// them and, with "Display Tabbed" on and two or more studies, a tab strip
// at the bottom picks the one study that is drawn and scaled. The pane tells
// the chart through its study-pane messages when it changed, wants to be
// removed or split, or starts dragging a study to another pane.
// UI thread only.

#include "platform/controls/CommonControls.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyRecords.h"
#include "ui/controls/StudyTabCtrl.h"

#include <memory>
#include <string>

// Commands of the study pane menus.
constexpr UINT ID_STUDY_PROPERTIES = 33801;
constexpr UINT ID_STUDY_REMOVE = 33802;
constexpr UINT ID_DISPLAY_TABBED = 34533;
constexpr UINT ID_SHARE_SCALE = 34544;
constexpr UINT ID_SEPARATE_STUDIES = 34541;

class CStudyPane : public CDataPane
{
public:
    static constexpr UINT kTabCtrlId = 4442;
    // Records of the pane's layout group.
    static constexpr std::int32_t kTagHeight = 162;
    static constexpr std::int32_t kTagShareScale = 164;
    static constexpr std::int32_t kTagTabbed = 347;
    static constexpr std::int32_t kTagSelectedTab = 348;
    // The share of the chart's height a new study pane takes.
    static constexpr double kDefaultShare = 25.0;

    explicit CStudyPane(CChartInfo* chart, std::unique_ptr<CPriceScalePane> primary = nullptr);

    void DrawPane(CDC* dc) override;
    void UpdatePaneScales(bool widths) override;
    void AddDataWindowRows() override;
    int InsertStudy(std::unique_ptr<CStudy> study) override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    int GetPaneKind() const override { return 1; }
    bool RemoveStudy(int index, bool ask, std::unique_ptr<CStudy>* taken = nullptr) override;
    void RemoveStudies(bool all) override;
    void ShowContextMenu(int x, int y) override;

    void RefreshTabTitles();
    // The selected tab when tabbed, else 0.
    int GetCurrentStudy() const;
    int GetSelectedTab() const { return m_selectedTab; }
    bool IsTabbed() const { return m_tabbed; }
    bool IsTabStripShown() const;
    // The height the tab strip takes at the bottom: 0 while it is hidden.
    int GetStripHeight() const;
    int GetHoveredLegend() const { return m_hoveredLegend; }
    CMXStudyTabCtrl& GetTabStrip() { return m_tabs; }

    void UpdateTabs();
    void SelectTabScales(int index);
    void SetTabbed(bool on);
    // Makes tab `index` the selected one, as a click on it would.
    void SelectTab(int index);
    bool IsScaleShared() const;
    void SetScaleShared(bool on);

    // The studies drawn (and scaled): the selected one when tabbed, else all.
    std::vector<CStudy*> GetShownStudies() const;
    // The study whose legend line is at the point, or -1.
    virtual int LegendHitTest(int x, int y) const;
    // Menu 131 (one study) or 132, with checks and greyed items set.
    HMENU BuildContextMenu() const;
    // The pane's command handling (menus 131 and 132).
    bool OnPaneCommand(UINT id);

    // Builds the studies the pane reads from a store.
    StudyMaker studyMaker;

protected:
    virtual COLORREF FillBackground(CDC* dc, const ChartColorTable& colours, const CRect& rect);
    virtual void DrawGrid(CDC* dc, const ChartColorTable& colours, const CRect& rect);
    virtual COLORREF GetLegendBackground() const;
    int LegendMargin() const;
    void EditFirstStudy();

    void OnMouseDown(UINT flags, int x, int y) override;
    void OnMouseMove(UINT flags, int x, int y) override;
    void OnMouseLeave() override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Emit(CChartInfo::STUDY_PANE_MSG msg);
    void RepaintAll();
    void LayoutTabs();
    void RebuildTabs();

    CMXStudyTabCtrl m_tabs;
    bool m_tabbed = true;
    int m_selectedTab = 0;
    int m_hoveredLegend = -1;
};

// The pane of the group-trend study: its right axis shows value badges.
class CBadgeStudyPane : public CStudyPane
{
public:
    explicit CBadgeStudyPane(CChartInfo* chart);
    int GetPaneKind() const override { return 2; }
};
