#pragma once
// The hand-drawn chart windows of the trade profile: one column per day of the store, in up to
// three stacked sections: the daily volume (Overall and Large Trades bars), the trade-type
// distribution of both groups in percent, and, when expanded, the single trades of the
// selected day with the large-trade threshold, a scroll bar when they do not fit and the
// description of the trade under the mouse. A key strip at the bottom holds the
// Expand/Collapse button and the colour key. The option and the stock panel differ in their
// store, types and a few refresh rules; the base holds everything they share.

#include "ui/controls/Button.h"
#include "ui/table/ScrollBars.h"
#include "ui/window/BufferedWnd.h"
#include "views/profiles/TradeProfileCriteria.h"
#include "views/profiles/TradeProfileModel.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

// A child window that is all horizontal scroll bar: it hands its scroll requests to its parent
// as WM_HSCROLL with its own handle.
class TradeProfileScrollBar : public CWnd
{
public:
    TradeProfileScrollBar() : m_bars(this) {}
    void SetInfo(int maximum, int page, int position);
    const CMXScrollBars& Bars() const { return m_bars; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CMXScrollBars m_bars;
};

class TradeProfilePanel : public CBufferedWnd
{
public:
    static constexpr UINT kExpandCommand = 1677;
    static constexpr UINT kShowAllCommand = 1814;
    static constexpr UINT kScrollBarId = 498;
    static constexpr int kAxisWidth = 45;
    static constexpr int kKeyHeight = 25;
    static constexpr int kTitleHeight = 22;
    static constexpr int kBandHeight = 18;
    static constexpr int kSubHeaderBottom = 40;
    static constexpr COLORREF kThresholdColor = RGB(204, 51, 51);

    // Scheme colours of the panel, taken once at construction.
    struct Colors
    {
        COLORREF background, title, text, chart, band, shade;
        COLORREF expandedFace, expandedGlyph, collapsedFace, collapsedGlyph;
    };

    ~TradeProfilePanel() override;

    void DrawPane(CDC* dc) override;
    void Layout();

    // Breakdown state and geometry, for the view and for tests.
    bool IsExpanded() const { return m_expanded; }
    int GetSectionCount() const { return m_sections; }
    std::int32_t GetSelectedDay() const { return m_selectedDay; }
    const std::map<std::int32_t, DayTradeVolumes>& GetBuckets() const { return m_buckets; }
    const TradeProfileAxis& GetDailyAxis() const { return m_dailyAxis; }
    const TradeProfileAxis& GetTradeAxis() const { return m_tradeAxis; }
    bool NeedsTradeScrollBar() const;
    bool IsScrollBarNeeded() const { return m_needsScroll; }
    int GetScrollOffset() const { return m_scrollOffset; }
    int GetPageWidth() const { return m_pageWidth; }
    int GetColumnWidth() const { return m_columnWidth; }
    int GetDayCount() const { return m_dayCount; }
    const CRect& GetPlot() const { return m_plot; }
    const CRect& GetKeyStrip() const { return m_keyStrip; }
    const CRect& GetSelectionOutline() const { return m_selectionOutline; }
    const std::vector<CRect>& GetColumns(int section) const { return m_columns[section]; }
    const std::optional<TradeProfileTrade>& GetHoveredTrade() const { return m_hovered; }
    const CRect& GetHoverRect() const { return m_hoverRect; }
    bool GetShowAll() const { return m_showAll; }
    int GetFontHeight() const { return m_fontHeight; }
    // The chart area of the breakdown (plot width, below the sub-header band).
    CRect BreakdownArea() const;
    // The selected day's trades that the breakdown shows, in list order.
    TradeProfileModelBase::TradeList ShownTrades() const;
    virtual int ShownTradeCount() const;
    CMXGlyphButton& GetExpandButton() { return m_expandButton; }
    CMXCheckBox& GetShowAllCheck() { return m_showAllCheck; }
    TradeProfileScrollBar& GetScrollBar() { return m_scrollBar; }
    const TradeProfileModelBase* GetStore() const { return m_store.get(); }
    // The text drawn for the hovered trade; empty without one.
    std::string HoveredTradeText() const;

protected:
    TradeProfilePanel(std::span<const TradeProfileTradeType> types, const char* volumeTitle, int keyBlockBase,
                      bool showAll, bool stock);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

    void SetStore(std::shared_ptr<TradeProfileModelBase> store) { m_store = std::move(store); }
    void SetThreshold(int days, int largeTradeVolume);
    void UpdateDailyAxis();
    // Selected day: kept when still among the store's days, else the last day (0 without days).
    // Answers whether it moved.
    bool SettleSelectedDay();
    void RecomputeTradeAxis();
    // Per-panel refresh of the breakdown axis after a click, a scroll, command 1814 or expanding.
    virtual void RefreshTradeAxisAfterInput() = 0;
    virtual void OnSelectedDayChanged() {}
    void Redraw();
    void SizeChanged();

    std::span<const TradeProfileTradeType> m_types;
    int m_largeTradeVolume = 0;
    int m_days = 0;
    std::shared_ptr<TradeProfileModelBase> m_store;
    std::map<std::int32_t, DayTradeVolumes> m_buckets;
    TradeProfileAxis m_dailyAxis;
    TradeProfileAxis m_distributionAxis{true, 0.0, 100.0};
    TradeProfileAxis m_tradeAxis;
    std::int32_t m_selectedDay = 0;
    bool m_showAll;
    bool m_stock;

private:
    void OnExpandCollapse();
    void OnShowAllTrades();
    void OnClick(CPoint point);
    void OnHover(CPoint point);
    void OnScroll(UINT code, int position);
    void UpdateTradeScrollInfo();
    void PlaceScrollBar();
    void UpdateSelectionOutline();
    void StyleExpandButton(bool expanded);
    bool BreakdownActive() const;

    void DrawAxisLabels(CDC* dc, const CRect& axis, bool left) const;
    void DrawColumn(CDC* dc, std::int32_t day, int index) const;
    void DrawSeparators(CDC* dc) const;
    void DrawKeyStrip(CDC* dc);
    void DrawGridLines(CDC* dc, const CRect& area, const TradeProfileAxis& axis) const;
    void DrawTypeDistribution(CDC* dc, const CRect& area, int left, int width, const DayTradeVolumes& bucket,
                              bool largeOnly) const;
    void DrawIndividualTrades(CDC* dc) const;
    void DrawBar(CDC* dc, const CRect& area, const TradeProfileAxis& axis, int left, int width, double value,
                 COLORREF edge, COLORREF centre) const;

    const char* m_volumeTitle;
    int m_keyBlockBase;
    int m_keyBlockWidth = 0;
    int m_fontHeight = 16;
    Colors m_colors;
    CMXGlyphButton m_expandButton;
    bool m_expanded = false;
    int m_sections = 2;
    int m_dayCount = 1;
    int m_columnWidth = 0;
    int m_sectionHeight = 0;
    bool m_needsScroll = false;
    TradeProfileScrollBar m_scrollBar;
    int m_scrollOffset = 0;
    int m_pageWidth = 0;
    CMXCheckBox m_showAllCheck;
    CSize m_checkSize;
    CRect m_keyStrip, m_leftAxis, m_rightAxis, m_plot;
    std::vector<CRect> m_columns[3];
    CRect m_selectionOutline;
    std::optional<TradeProfileTrade> m_hovered;
    CRect m_hoverRect;
};

class TradeProfileOptionPanel : public TradeProfilePanel
{
public:
    static constexpr UINT kControlId = 101;

    TradeProfileOptionPanel();

    void SetCriteria(const TradeProfileOptionCriteria& criteria);
    void SetModel(std::shared_ptr<TradeProfileOptionModel> model);
    void Recompute();
    const TradeProfileOptionCriteria& GetCriteria() const { return m_criteria; }

protected:
    void RefreshTradeAxisAfterInput() override { RecomputeTradeAxis(); }

private:
    TradeProfileOptionCriteria m_criteria;
};

class TradeProfileStockPanel : public TradeProfilePanel
{
public:
    static constexpr UINT kControlId = 100;

    TradeProfileStockPanel();

    void SetCriteria(const TradeProfileStockCriteria& criteria);
    // With `rebuild` clear only the trades the store took since the panel last read it are
    // added; a store that was reset or cleared since then is aggregated again whole.
    void SetModel(std::shared_ptr<TradeProfileStockModel> model, bool rebuild);
    void Recompute(bool rebuild);
    const TradeProfileStockCriteria& GetCriteria() const { return m_criteria; }
    int ShownTradeCount() const override { return m_shownCount; }
    // Only when expanded with shown trades, and unless forced only while no scroll bar is needed.
    void UpdateTradeAxis(bool force);
    // How many times the buckets were rebuilt whole.
    int rebuildCount = 0;

protected:
    void RefreshTradeAxisAfterInput() override { UpdateTradeAxis(true); }
    void OnSelectedDayChanged() override;

private:
    TradeProfileStockModel* Store() const { return static_cast<TradeProfileStockModel*>(m_store.get()); }
    int ShownTradesCountFromMain() const;

    TradeProfileStockCriteria m_criteria;
    int m_shownCount = 0;
    int m_seenResets = -1;
    const TradeProfileStockModel* m_seenStore = nullptr;
};
