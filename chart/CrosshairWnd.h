#pragma once
// The small floating window that shows the values under a chart's crosshair:
// a "Date" row, a "Time" row on intraday charts, then one row per value, in
// two columns that only grow while the user moves across the chart, so the
// window does not flicker between widths. The user drags it by any point; it
// stays inside its parent. UI thread only.

#include "ui/window/BufferedWnd.h"

#include <cstdint>
#include <string>
#include <vector>

class CFont;

// One value row of the crosshair window.
struct CrosshairRow
{
    std::string label; // at most 64 characters are shown
    double value = 0.0;
    int formatCode = 2;
    COLORREF color = 0;
};

// What the window reads of its chart; the chart's info implements it.
class ICrosshairSource
{
public:
    virtual ~ICrosshairSource() = default;
    // The chart's data lock, held for the whole of a paint.
    virtual void LockData() = 0;
    virtual void UnlockData() = 0;
    virtual COLORREF GetBackgroundColor() const = 0;
    // Text and lines.
    virtual COLORREF GetTextColor() const = 0;
    // Null draws with the device context's own font.
    virtual CFont* GetChartFont() = 0;
    virtual int GetTextHeight() const = 0;
    virtual int GetTextMargin() const = 0;
    // Seconds, local time.
    virtual std::int32_t GetCrosshairTime() const = 0;
    // Intraday charts show the time of day in a row of its own.
    virtual bool ShowsTimeRow() const = 0;
    virtual const std::vector<CrosshairRow>& GetRows() const = 0;
};

class CCrosshairWnd : public CBufferedWnd
{
public:
    static constexpr std::size_t kMaxLabelLength = 64;

    explicit CCrosshairWnd(ICrosshairSource* source) : m_source(source) {}

    void DrawPane(CDC* dc) override;
    // Measures the rows, grows the columns, resizes the window to fit and
    // repaints at once. The owner calls it after the values changed.
    virtual void Layout();
    // The chart's symbol, studies or panes changed: the columns start over.
    void ResetColumns()
    {
        m_labelWidth = 0;
        m_valueWidth = 0;
    }

    bool WasMovedByUser() const { return m_movedByUser; }
    void ClearMovedByUser() { m_movedByUser = false; }
    int GetLabelWidth() const { return m_labelWidth; }
    int GetValueWidth() const { return m_valueWidth; }

    // The rectangle `proposed` moved back inside `bounds` (both in the same
    // coordinates), one edge per axis.
    static CRect KeepInside(const CRect& proposed, const CRect& bounds);

protected:
    LRESULT OnNcHitTest(CPoint point) override;
    void OnMoving(UINT side, CRect* rect) override;
    void OnMove(int x, int y) override;

private:
    std::string LabelOf(const CrosshairRow& row) const;

    ICrosshairSource* m_source;
    bool m_movedByUser = false;
    int m_labelWidth = 0;
    int m_valueWidth = 0;
};
