#pragma once
// The pane under the profit and loss plot that shows one other quantity of
// the curves ("Value", "Delta", "Gamma", "Theta", "Vega" or "Rho") for every
// evaluated spread on every enabled plot line, across the same price axis.
// One value per pixel column is cached and recomputed only when the curves,
// plot lines or scales changed. UI thread only.

#include "options/spread/OptionSpread.h"
#include "ui/controls/ComboBox.h"
#include "ui/window/BufferedWnd.h"
#include "views/riskgraph/RiskGraphPlotLineData.h"
#include "views/riskgraph/panes/PricePanMouse.h"

#include <array>
#include <functional>
#include <map>
#include <vector>

class RiskGraphInfo;

class RiskGraphStudyPane : public CBufferedWnd
{
public:
    static constexpr UINT kComboId = 1034;
    static constexpr UINT kSwitchFirst = 4448; // Value .. Rho: 4448-4453
    static constexpr UINT kRemoveStudy = 4059;
    static constexpr UINT kReset = 32781;
    static constexpr UINT kZoomIn = 33809;
    static constexpr UINT kZoomOut = 33820;

    struct LineRecord
    {
        RiskGraphPlotLineData line;
        std::vector<double> values;
    };
    struct SpreadRecord
    {
        COLORREF colour = 0;
        std::vector<LineRecord> lines;
        std::vector<double> largest;
        std::vector<double> smallest;
    };
    using Columns = std::map<OptionSpread, SpreadRecord, bool (*)(const OptionSpread&, const OptionSpread&)>;

    explicit RiskGraphStudyPane(RiskGraphInfo& chart);

    // Selects the quantity without calling back or repainting.
    void SetSelection(int quantity);
    int GetSelection() const { return m_selection; }
    // Rebuilds the column cache; nothing for 0 columns.
    void Recompute(int columns, const std::function<double(int)>& priceAt);
    void DrawCurves(CDC* dc, const CRect& client, int step);
    const Columns& GetColumns() const { return m_columns; }

    void DrawPane(CDC* dc) override;
    virtual bool UpdateScales(int unused);

    // Owner callbacks, each may be empty.
    std::function<void(int)> quantityChanged;
    std::function<void()> removeStudy;
    std::function<void()> reset;
    std::function<void(bool)> zoom;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnContextMenu(CWnd* wnd, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Select(int quantity);
    double PriceAtX(int x) const;
    int PriceToX(double price) const;
    int ValueToY(double value) const;

    Columns m_columns;
    std::array<double, 4> m_lastRanges{-1.0, -1.0, -1.0, -1.0};
    RiskGraphInfo& m_info;
    PricePanMouse m_mouse;
    CMXComboBox m_combo;
    int m_selection;
};
