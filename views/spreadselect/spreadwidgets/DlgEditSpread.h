#pragma once
// The window in which the user edits one spread: one row per leg (a stock row and up to eight
// option rows added by the user), the spread's colour, and a strategy picked from the
// catalogue. It is not modal and never closes itself: OK and Cancel hand the spread to the
// owner's result callback, and the owner destroys the window. UI thread only.

#include "core/data/OptionTable.h"
#include "platform/window/Wnd.h"
#include "ui/controls/Button.h"
#include "ui/controls/ColorSwatch.h"
#include "views/spreadselect/spreadwidgets/OptionSelectorSpread.h"

#include <functional>
#include <memory>
#include <vector>

class CStatic;

class DlgEditSpread : public CWnd
{
public:
    static constexpr UINT kColorId = 1846;
    static constexpr UINT kStrategyId = 4196;
    static constexpr UINT kOptionLegId = 4457;
    static constexpr UINT kStockLegId = 4458;
    static constexpr UINT kCopyPrimaryId = 4459;
    static constexpr std::size_t kMaxOptionRows = 8;

    using ResultFn = std::function<void(const OptionSpreadData&, bool ok)>;
    using StrategyFn = std::function<OptionSpreadData(int type)>;

    DlgEditSpread(CWnd* parent, CSnapshot* quote, COptionList* optionList, const COptionTable& table,
                  OptionListIndexedPtr index, SpreadQuoteSignal& quoteSignal,
                  SpreadOptionListSignal& optionListSignal, ResultFn onResult, StrategyFn strategyBuilder);
    ~DlgEditSpread() override;

    // Child of `parent` with the caption "Edit Spread", at `topLeft` in its client coordinates.
    BOOL CreateEditor(CWnd* parent, CPoint topLeft, DWORD extraExStyle = 0);
    void SetSpread(const OptionSpreadData& data);

    virtual void OnOK();
    virtual void OnCancel();
    virtual void RecalcLayout();
    void CloseEditor() { OnCancel(); }

    // The command handlers, for owners and tests.
    void OnAddOptionLeg();
    void OnAddStockLeg();
    // The strategy chosen from the catalogue pop-up (0: dismissed).
    void OnStrategyChosen(int type);

    std::size_t GetOptionRowCount() const { return optionRows.size(); }
    OptionSelectorSpread* GetOptionRow(std::size_t i) const { return optionRows.at(i).get(); }
    StockSelectorSpread* GetStockRow() const { return stockRow.get(); }
    CMXGlyphButton& GetOptionLegButton() { return optionLegButton; }
    CMXGlyphButton& GetStockLegButton() { return stockLegButton; }
    ColorSwatch& GetColorButton() { return colorButton; }
    CMXMenuButton& GetStrategyButton() { return strategyButton; }
    const OptionSpreadData& GetSpread() const { return spread; }
    const COptionTable& GetOptionTable() const { return optionTable; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnClose() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

    void OnOptionList(COptionList* list);
    void OnQuote(CSnapshot* quote);
    void ClearRows();
    void AddOptionRow(const OptionSpreadDialogData::Leg* record);
    void AddStockRow(const OptionSpreadDialogData::Leg* record);
    void OnRemoveRow(CWnd* row);
    void OnFirstRowExpirationChanged();
    void OnSelectSpread();
    void UpdateLegButtons();
    // Keeps a proposed window rectangle (screen coordinates) inside the parent's.
    void KeepInsideParent(CRect& rect) const;

    COptionList* optionList;
    CSnapshot* quote;
    COptionTable optionTable;
    OptionListIndexedPtr optionIndex;
    ResultFn onResult;
    SpreadQuoteSignal& quoteSignal;
    SpreadOptionListSignal& optionListSignal;
    boost::signals2::connection quoteConnection;
    boost::signals2::connection optionListConnection;
    StrategyFn strategyBuilder;
    ColorSwatch colorButton;
    CMXMenuButton strategyButton;
    OptionSpreadData spread;
    std::shared_ptr<StockSelectorSpread> stockRow;
    std::vector<std::shared_ptr<OptionSelectorSpread>> optionRows;
    CMXGlyphButton optionLegButton{'d'};
    CMXGlyphButton stockLegButton{'d'};
    CMXButton okButton;
    CMXButton cancelButton;
    std::vector<std::unique_ptr<CStatic>> labels;
};

// The editor with "Copy Primary Spread", which the risk graph opens for spreads other than its
// primary one.
class DlgEditSpreadCopy : public DlgEditSpread
{
public:
    using PrimaryFn = std::function<OptionSpreadData(int type)>;

    DlgEditSpreadCopy(CWnd* parent, CSnapshot* quote, COptionList* optionList, const COptionTable& table,
                      OptionListIndexedPtr index, SpreadQuoteSignal& quoteSignal,
                      SpreadOptionListSignal& optionListSignal, ResultFn onResult, StrategyFn strategyBuilder,
                      PrimaryFn primary);

    void RecalcLayout() override;
    void OnCopyPrimary();

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    PrimaryFn primary;
    CMXButton copyButton;
};
