#pragma once
// The decay view's option selection: up to ten option rows, each the option
// selector (expiration, strike, Call/Put) with a colour swatch, the option's
// implied volatility and a remove button. "Add Option" appends the nearest
// option not selected yet. Every change goes to the view as the complete
// list of selected options; lists the view sends back rebuild the rows
// unless they equal the current one. In user-models mode the panel shrinks
// to the first row (no frame, no remove button, no volatility) and shows the
// reference price and volatility the models start from, with a reset button.
//
// Rows that ask to be removed, or that a rebuild replaces, are hidden at once
// and destroyed after the running handler has returned. UI thread only.

#include "core/util/BoostSignal.h"
#include "options/lists/OptionSelector.h"
#include "ui/controls/Button.h"
#include "ui/controls/ColorSwatch.h"
#include "ui/window/BufferedWnd.h"
#include "views/decay/DecayCommon.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CSnapshot;
class COptionList;

class OptionSelectorDecay : public OptionSelector
{
public:
    using RemoveCallback = std::function<void(OptionSelectorDecay*)>;
    static constexpr UINT kRemoveId = 4049;
    static constexpr UINT kSwatchId = 1846;
    static constexpr UINT kVolatilityId = 4208;
    static constexpr int kRowHeight = 30;
    static constexpr int kCompactWidth = 330;
    // Expirations this close (seconds) or closer are not offered.
    static constexpr std::int32_t kMinimumLead = 172800;

    OptionSelectorDecay(ResetSignal& resetSignal, QuoteSignal& quoteSignal, OptionListSignal& chainSignal,
                        std::function<void()> changed, bool isCall, RemoveCallback remove, COLORREF color);
    ~OptionSelectorDecay() override;

    COLORREF GetColor() const;
    void EnableRemove(bool enable);
    // A fraction; DBL_MIN shows "N/A".
    void SetVolatility(double volatility);
    void SetCompact(bool compact);
    bool IsCompact() const { return m_compact; }
    static int GetPreferredWidth(bool compact);
    static int GetPreferredHeight() { return kRowHeight; }

    // Fills the lists from the chain once (expirations more than two days
    // away only); a strike near the last price is selected when none is.
    void LoadOptionList(COptionList* chain) override;

    void DrawPane(CDC* dc) override;

    std::string GetVolatilityText() const;
    CMXGlyphButton& GetRemoveButton() { return m_remove; }
    ColorSwatch& GetSwatch() { return m_swatch; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void CreateControls();
    void OnColorPicked();
    void SelectFallbackStrike();

    CMXGlyphButton m_remove{'x'};
    ColorSwatch m_swatch;
    CStatic m_volatilityLabel;
    CStatic m_volatility;
    COLORREF m_initialColor;
    bool m_compact = false;
    std::function<void()> m_changed;
    RemoveCallback m_removeCallback;
};

class OptionSelectionPanelDecay : public CBufferedWnd
{
public:
    using QuoteSignal = boost::signals2::signal<void(CSnapshot*, bool)>;
    using ChainSignal = OptionSelector::OptionListSignal;
    using SelectionSignal = boost::signals2::signal<void(const std::vector<DecayCommon::SelectedOption>&)>;
    using SetSelectedOptionsCallback =
        std::function<void(const std::vector<DecayCommon::SelectedOption>&, unsigned)>;

    static constexpr UINT kPriceId = 4259;
    static constexpr UINT kVolatilityId = 4208;
    static constexpr UINT kResetId = 1939;
    static constexpr UINT kAddId = 4443;
    static constexpr std::size_t kMaxRows = 10;
    static constexpr int kLinePitch = 33;
    static constexpr int kRowGap = 3;
    static constexpr int kCompactHeight = 33 + 53;
    // Posted to itself: retired rows are destroyed here.
    static constexpr UINT kRetireMessage = WM_APP + 0x72;

    OptionSelectionPanelDecay(QuoteSignal& quoteSignal, ChainSignal& chainSignal,
                              SelectionSignal& selectionSignal, SetSelectedOptionsCallback setSelectedOptions,
                              std::function<void()> relayout, std::function<void()> resetReference);
    ~OptionSelectionPanelDecay() override;

    void SetUserModelsMode(bool on);
    bool IsUserModelsMode() const { return m_compact; }
    void SetReferenceValues(double price, const std::map<DecayCommon::OptionKey, double>& volatilities);
    int GetPreferredWidth() const;
    int GetPreferredHeight(int width);
    void Layout();

    void OnAddOption();
    void ShowSelectedOptions(const std::vector<DecayCommon::SelectedOption>& options);
    // The next option "Add Option" proposes, with its colour.
    DecayCommon::SelectedOption ChooseNextOption() const;
    COLORREF NextFreeColor() const;

    std::size_t GetRowCount() const { return m_rows.size(); }
    OptionSelectorDecay* GetRow(std::size_t index) const { return m_rows.at(index).get(); }
    const std::vector<DecayCommon::SelectedOption>& GetSelection() const { return m_selection; }
    CMXGlyphButton& GetAddButton() { return m_add; }
    CMXGlyphButton& GetResetButton() { return m_reset; }
    std::string GetPriceText() const;
    std::string GetVolatilityText() const;

    void DrawPane(CDC* dc) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::shared_ptr<OptionSelectorDecay> CreateRow(COLORREF color, bool isCall);
    void RemoveRow(OptionSelectorDecay* row);
    void RetireRow(std::shared_ptr<OptionSelectorDecay> row);
    void DestroyRetired();
    void CollectSelections();
    void UpdateButtons();
    int RowsPerLine(int width) const;

    int m_lines = 0;
    int m_lastLineRows = 0;
    // The rows follow these: the panel relays the view's signals so that a
    // symbol change empties every row before the next chain arrives.
    OptionSelector::ResetSignal m_rowReset;
    OptionSelector::QuoteSignal m_rowQuotes;
    OptionSelector::OptionListSignal m_rowChains;
    std::vector<boost::signals2::scoped_connection> m_connections;
    SetSelectedOptionsCallback m_setSelectedOptions;
    std::function<void()> m_relayout;
    std::function<void()> m_resetReference;
    std::vector<std::shared_ptr<OptionSelectorDecay>> m_rows;
    std::vector<std::shared_ptr<OptionSelectorDecay>> m_retired;
    CStatic m_priceLabel;
    CStatic m_volatilityLabel;
    CStatic m_price;
    CStatic m_volatility;
    CMXGlyphButton m_reset{'n'};
    CSnapshot* m_quote = nullptr;
    COptionList* m_chain = nullptr;
    CMXGlyphButton m_add{'d'};
    CRect m_addRect;
    std::vector<DecayCommon::SelectedOption> m_selection;
    bool m_layoutDirty = true;
    bool m_compact = false;
};
