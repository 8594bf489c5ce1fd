#pragma once
// One plot pane of the decay view: one quantity (value or a greek) of every
// series against the shared day axis, with the grid, the hover lines, the
// sweet-spot markers and "No Data" for a series without a curve. Its combo
// chooses the quantity; its context menu adds and removes panes. The pane
// paints from its own copy of the view's series, UI thread only.

#include "ui/controls/ComboBox.h"
#include "ui/window/BufferedWnd.h"
#include "views/decay/DecayCommon.h"

#include <functional>
#include <memory>

class CChartInfo;
class CPriceScalePane;
class DecayTimeScalePane;

namespace Gdiplus
{
class Pen;
class Graphics;
} // namespace Gdiplus

class DecayPane : public CBufferedWnd
{
public:
    static constexpr UINT kDataTypeComboId = 1034;
    static constexpr UINT kAddPaneFirst = 4448; // ..4453, by data type
    static constexpr UINT kRemovePane = 4059;

    using GetSeries = std::function<DecayCommon::SeriesMap()>;
    using DataTypeChanged = std::function<void()>;
    using AddPaneAfter = std::function<void(DecayPane*, int)>;
    using RemovePane = std::function<void(DecayPane*)>;
    using CanRemovePane = std::function<bool()>;

    DecayPane(int dataType, GetSeries getSeries, DataTypeChanged dataTypeChanged, AddPaneAfter addPaneAfter,
              RemovePane removePane, CanRemovePane canRemovePane, std::shared_ptr<CPriceScalePane> valueAxis,
              std::shared_ptr<DecayTimeScalePane> timeAxis, CChartInfo* chart);
    ~DecayPane() override;

    void DrawPane(CDC* dc) override;

    int GetDataType() const { return m_dataType; }
    // The value the pane plots of a point; 0 for a type outside 0..5.
    double GetPlotValue(const DecayCommon::DataPoint& point) const
    {
        return DecayCommon::FieldOf(point, m_dataType);
    }
    CPriceScalePane* GetValueAxis() const { return m_valueAxis.get(); }
    CMXComboBox& GetDataTypeCombo() { return m_combo; }
    // The context menu's commands, also reachable without the menu.
    bool RunCommand(UINT id);
    bool IsRemoveEnabled() const { return !m_canRemovePane || m_canRemovePane(); }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnContextMenu(CWnd* wnd, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void OnDataTypeChanged();
    // One series; `labelX` and `labelY` place the next "No Data" label.
    void DrawSeries(CDC* dc, Gdiplus::Graphics& graphics, const DecayCommon::SeriesValue& series,
                    Gdiplus::Pen& pen, int& labelX, int& labelY, CSize labelBox);
    void DrawSweetSpotMarkers(Gdiplus::Graphics& graphics, const DecayCommon::SeriesValue& series,
                              Gdiplus::Pen& pen);
    double YOf(double value) const;

    CChartInfo* m_chart;
    GetSeries m_getSeries;
    DataTypeChanged m_dataTypeChanged;
    AddPaneAfter m_addPaneAfter;
    RemovePane m_removePane;
    CanRemovePane m_canRemovePane;
    std::shared_ptr<CPriceScalePane> m_valueAxis;
    std::shared_ptr<DecayTimeScalePane> m_timeAxis;
    int m_initialDataType;
    CMXComboBox m_combo;
    bool m_tracking = false;
    int m_dataType;
};
