#pragma once
// The projection line study: the user's forecast of its source (the price
// bars, or a volatility source) over the future part of a projection chart.
// It owns one or more projection lines; the current one is drawn with its
// points, handles the mouse and becomes output 0, one value per bar from its
// first to its last point. The projected studies are its dependents, so every
// finished edit recalculates them. Lines are never stored with a page: a
// reloaded page starts from a flat line. UI thread only.

#include "studies/framework/Study.h"
#include "views/projection/ProjectionLine.h"

#include <string>
#include <vector>

class CDlgPropProjPoint;

// The study type of every projection line study.
constexpr int kProjectionLineCommand = 32842;

// Whether the study has a source whose primary output holds a value.
bool StudyHasSourceData(const CStudy& study);

class CProjectionLineStudy : public CStudy
{
public:
    CProjectionLineStudy(CChartInfo* chart, int instanceId, std::string name, CStudy* source);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = m_name; }
    COLORREF GetColor() const override { return CurrentLine().colour; }
    // The lines are never stored: nothing is read or written.
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                     UINT keys, int x, int y) override;
    bool OnMouseDrag(double value, int bar) override;
    bool OnMouseUp(CDataPane* pane) override;
    // The hover: highlights the bar under the pointer while it is near the current line.
    bool GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                    UINT keys, int x, int y) override;
    bool OnMouseLeave() override;
    bool OnDoubleClick(const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis, UINT keys, int x,
                       int y) override;
    // A dragged point follows the pointer: the axis value at y, never snapped to the line.
    double ValueAtPoint(const CVerticalPriceScale& valueAxis, int y, int bar) const override;

    // A flat current line from start to end at the source's last value; that
    // value, or DBL_MIN (line unchanged) without source data.
    virtual double SetProjectionRange(int startBar, int endBar);

    void SetLimits(double maximum, double minimum);
    void DropBadges() { valueScale.KeepFirstBadge(); }
    void RemovePoint(int index);
    // Index of the current line's point under the pointer, else -1.
    int HitTestPoint(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis, int x, int y,
                     bool interiorOnly) const;
    bool HitTestLine(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis, int x, int y,
                     int bar, int line) const;
    int FindOtherLineAt(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis, int x,
                        int y) const;
    // The point dialog for point `index` of the current line; true on OK.
    bool EditPoint(int index);
    void SetCurrentLine(int index);
    double SourceLastValue() const;

    CProjectionLine& CurrentLine() { return m_lines[static_cast<size_t>(m_current)]; }
    const CProjectionLine& CurrentLine() const { return m_lines[static_cast<size_t>(m_current)]; }
    CProjectionLine& Line(int index) { return m_lines[static_cast<size_t>(index)]; }
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    int GetCurrentLineIndex() const { return m_current; }
    int GetHighlightedBar() const { return m_highlightedBar; }
    bool GetRecalcDependents() const { return m_recalcDependents; }

    // The pane's scale offset: the point dialog shows values minus it.
    double offset = 0.0;

protected:
    // Runs the dialog modally; tests answer it themselves.
    virtual int ShowPointDialog(CDlgPropProjPoint& dialog);
    // Calculates and queues every dependent when a line changed since.
    void RecalcDependentsIfFlagged();
    // The bar under x, -1 outside the chart's time axis.
    int CheckedBar(const ITimeScaleMapping* timeAxis, int x) const;
    bool PointSquareHit(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                        const ProjectionPoint& point, int x, int y) const;
    void AddLastValueBadge(int bar);

    std::vector<CProjectionLine> m_lines;
    int m_current = 0;
    bool m_recalcDependents = true;
    int m_highlightedBar = -1;
    std::string m_name;
};
