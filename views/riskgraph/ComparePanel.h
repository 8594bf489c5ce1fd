#pragma once
// The risk graph's side panel in compare mode: a scrolling list of compared spreads, each a
// legs table with a "View this Spread" box and a remove button, and under it "Spread" (add a
// spread of a chosen strategy type) and "Copy Primary Spread". The rows act as a one-of-many
// choice of the viewed spread. After every change the user makes, the panel hands the whole
// list to the view as compare criteria. The user can fill the list up to 25 rows. UI thread.

#include "ui/controls/Button.h"
#include "ui/table/ScrollBars.h"
#include "ui/window/BufferedWnd.h"
#include "views/riskgraph/RiskGraphInfo.h"
#include "views/spreadselect/spreadwidgets/SpreadWnd.h"

#include <functional>
#include <memory>
#include <vector>

// Vertical scrolling over a content height with a page of the client height.
struct PanelScroll
{
    int offset = 0;
    int page = 0;
    int content = 0;

    int Range() const { return std::max(content - page, 0); }
    void Clamp() { offset = std::clamp(offset, 0, Range()); }
    // SB_LINEUP .. SB_BOTTOM; a line is a tenth of the range. False for codes it ignores.
    bool Apply(UINT code, int thumb);
};

class CompareSpreadPanel;

class CompareSpread : public SpreadWnd
{
public:
    static constexpr UINT kViewBoxId = 4426;
    static constexpr UINT kRemoveId = 4049;

    CompareSpread(SpreadWnd::Callbacks callbacks, SpreadQuoteSignal& quotes, SpreadDataSignal& spreads,
                  std::function<void(CompareSpread*)> onRemove, std::function<void()> clearViewFlags);

    void SetSpread(const OptionSpreadData& data) override;
    virtual void OnRowClicked();
    virtual void OnColorChangedViewed();
    void SetViewed(bool viewed, bool report);
    // Clears the flag and the box without a report.
    void ClearViewed();
    bool IsViewed() const { return spread.active; }
    CMXCheckBox& GetViewBox() { return viewBox; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CMXCheckBox viewBox;
    CMXGlyphButton removeButton{'x'};
    std::function<void(CompareSpread*)> onRemove;
    std::function<void()> clearViewFlags;
};

class CompareSpreadPanel : public CBufferedWnd
{
public:
    CompareSpreadPanel(SpreadWnd::Callbacks rowCallbacks, SpreadQuoteSignal& quotes,
                       std::function<void()> onListChanged, std::function<void()> relayoutPanel);
    ~CompareSpreadPanel() override;

    void AddSpread(const OptionSpreadData& data);
    void ReplaceSpread(std::size_t index, const OptionSpreadData& data);
    void RemoveRow(CompareSpread* row);
    void ClearViewFlags();
    std::vector<OptionSpreadData> GetSpreads() const;
    int GetContentHeight() const;
    bool NeedsScrolling() const;
    void OnRowLayoutChanged();
    void LayoutRows();

    std::size_t GetRowCount() const { return rows.size(); }
    CompareSpread* GetRow(std::size_t i) const { return rows.at(i).get(); }
    const PanelScroll& GetScroll() const { return scroll; }
    const CMXScrollBars& GetScrollBars() const { return scrollBars; }

    void DrawPane(CDC* dc) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnVScroll(UINT code, UINT pos, CWnd* scrollBar) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    std::unique_ptr<CompareSpread> MakeRow();
    // Range 0 to the content height, a page of the client height, the offset as position.
    void UpdateScrollInfo();

    SpreadWnd::Callbacks rowCallbacks;
    SpreadQuoteSignal& quotes;
    std::function<void()> onListChanged;
    std::function<void()> relayoutPanel;
    std::vector<std::unique_ptr<CompareSpread>> rows;
    PanelScroll scroll;
    CBrush whiteBrush;
    CMXScrollBars scrollBars{this};
};

class ComparePanel : public CBufferedWnd
{
public:
    static constexpr std::size_t kMaxRows = 25;
    static constexpr UINT kCombineId = 1020;
    static constexpr UINT kAddSpreadId = 4443;
    static constexpr UINT kCopyPrimaryId = 4459;

    using CriteriaFn = std::function<void(const RiskGraphCommon::CompareCriteria&)>;
    using MakeSpreadFn = std::function<OptionSpreadData(int type)>;
    using CopyPrimaryFn = std::function<OptionSpreadData(bool newColour)>;

    ComparePanel(SpreadWnd::SymbolFn getSymbol, SpreadQuoteSignal& quotes, CriteriaFn onCriteria,
                 MakeSpreadFn makeSpread, SpreadWnd::EditSpreadFn editSpread, SpreadWnd::GreeksFn getGreeks,
                 SpreadWnd::ProbabilitiesFn getProbabilities, CopyPrimaryFn copyPrimary);
    ~ComparePanel() override;

    void AddSpread(const OptionSpreadData& data);
    void ReplaceSpread(std::size_t index, const OptionSpreadData& data);
    RiskGraphCommon::CompareCriteria GetCompareCriteria() const;
    int GetRequiredWidth(bool narrow, int columnHeight) const;
    bool ListNeedsScrolling() const;
    void Relayout();

    // "Spread" with the type the user chose from the pop-up (0: dismissed).
    void OnAddSpreadOfType(int type);
    void OnCopyPrimarySpread();
    void SendCriteria();

    CompareSpreadPanel& GetList() { return list; }
    CMXGlyphButton& GetAddButton() { return addButton; }
    CMXButton& GetCopyButton() { return copyButton; }

    void DrawPane(CDC* dc) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void UpdateAddButtons();
    void OnAddSpread();

    CMXCheckBox combineBox;
    CompareSpreadPanel list;
    CMXGlyphButton addButton{'d'};
    CMXButton copyButton;
    CriteriaFn onCriteria;
    MakeSpreadFn makeSpread;
    CopyPrimaryFn copyPrimary;
};

// The side panel of repair mode: the word "Repair" over a fixed content height of 200 pixels.
class RepairPanel : public CBufferedWnd
{
public:
    static constexpr int kContentHeight = 200;

    int GetRequiredWidth(bool narrow, int columnHeight) const;
    bool NeedsScrolling() const { return scroll.page <= kContentHeight; }
    const PanelScroll& GetScroll() const { return scroll; }
    const CMXScrollBars& GetScrollBars() const { return scrollBars; }

    void DrawPane(CDC* dc) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnVScroll(UINT code, UINT pos, CWnd* scrollBar) override;

private:
    void UpdateScrollInfo();

    int narrowWidth = 200;
    int wideWidth = 400;
    PanelScroll scroll{0, 0, kContentHeight};
    CMXScrollBars scrollBars{this};
};
