/*
 * Keeps labelled, coloured rows and paints them as a two-column table with ruled lines. The owner
 * fills the rows with AddRow and then calls Layout, which widens the columns, fits the window to
 * them and paints at once. Source feeds the base class and this window the chart's colours, font
 * and metrics, read afresh at each call. Row height and margin come from it both when measuring
 * and when painting, so the two agree.
 */
#include "views/riskgraph/panes/RiskGraphDataWnd.h"

#include "chart/ChartInfo.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"

#include <algorithm>

// The base's view of the chart: colours, font and metrics; this window keeps its own rows.
class CRiskGraphDataWnd::Source : public ICrosshairSource
{
public:
    explicit Source(CChartInfo& chart) : m_chart(chart) {}
    void LockData() override {}
    void UnlockData() override {}
    COLORREF GetBackgroundColor() const override { return m_chart.GetColors().dataWindowBackground; }
    COLORREF GetTextColor() const override { return m_chart.GetColors().dataWindowText; }
    // Null until the chart's font has been created; measuring and painting then use the font
    // already in the device context.
    CFont* GetChartFont() override
    {
        return m_chart.normalFont.GetSafeHandle() != nullptr ? &m_chart.normalFont : nullptr;
    }
    // At least one pixel, so that rows keep a height before the chart has measured its font.
    int GetTextHeight() const override { return std::max(m_chart.textHeight, 1); }
    int GetTextMargin() const override { return std::max(1, m_chart.spaceWidth); }
    std::int32_t GetCrosshairTime() const override { return 0; }
    bool ShowsTimeRow() const override { return false; }
    // The list stays empty: the rows shown here have a colour of their own and live in m_rows.
    const std::vector<CrosshairRow>& GetRows() const override { return m_none; }

private:
    CChartInfo& m_chart;
    std::vector<CrosshairRow> m_none;
};

CRiskGraphDataWnd::CRiskGraphDataWnd(CChartInfo& chart)
    : CCrosshairWnd(nullptr), m_chart(chart), m_source(new Source(chart))
{
}

CRiskGraphDataWnd::~CRiskGraphDataWnd()
{
    // The window goes first, so that messages sent while it is destroyed still find m_source.
    if (GetSafeHwnd())
        DestroyWindow();
    delete m_source;
}

void CRiskGraphDataWnd::AddRow(const char* label, const char* value, COLORREF colour)
{
    m_rows.push_back({label ? label : "", value ? value : "", colour});
}

int CRiskGraphDataWnd::RowHeight() const
{
    return m_source->GetTextHeight();
}
int CRiskGraphDataWnd::Margin() const
{
    return m_source->GetTextMargin();
}

void CRiskGraphDataWnd::GrowColumns()
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    if (CFont* font = m_source->GetChartFont())
        dc.SelectObject(font);
    const int margins = 2 * Margin();
    m_labelColumn = std::max(m_labelColumn, margins);
    m_valueColumn = std::max(m_valueColumn, margins);
    for (const Row& row : m_rows)
    {
        // A text 40 pixels wide with a margin of 4 needs a column of 48. The maximum with the old
        // width keeps the window from jumping as values get shorter.
        m_labelColumn = std::max(m_labelColumn, static_cast<int>(dc.GetTextExtent(row.label).cx) + margins);
        m_valueColumn = std::max(m_valueColumn, static_cast<int>(dc.GetTextExtent(row.value).cx) + margins);
    }
}

CSize CRiskGraphDataWnd::NeededSize() const
{
    const int rows = static_cast<int>(m_rows.size());
    // A separator line of one pixel lies between rows and none after the last: three rows of 12
    // pixels need 3 * 13 - 1 = 38. No rows still take the height of one.
    const int height = rows > 0 ? rows * (RowHeight() + 1) - 1 : RowHeight();
    return CSize(m_labelColumn + m_valueColumn + 1, height);
}

void CRiskGraphDataWnd::Layout()
{
    GrowColumns();
    // Without a window the column widths are still up to date for whoever asks for them.
    if (!GetSafeHwnd())
        return;
    const CSize wanted = NeededSize();
    CRect client;
    GetClientRect(&client);
    if (client.Size() != wanted)
    {
        CRect window;
        GetWindowRect(&window);
        // SetWindowPos takes the outer size, so the frame's share is added to the wanted client
        // size.
        const CSize border = window.Size() - client.Size();
        SetWindowPos(nullptr, 0, 0, wanted.cx + border.cx, wanted.cy + border.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Invalidate(FALSE);
    UpdateWindow();
}

void CRiskGraphDataWnd::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const COLORREF background = m_source->GetBackgroundColor();
    dc->SetBkColor(background);
    if (m_rows.empty())
    {
        dc->ExtTextOut(0, 0, ETO_OPAQUE, &client, "");
        return;
    }
    const COLORREF text = m_source->GetTextColor();
    dc->FillSolidRect(&client, background);
    CFont* oldFont = nullptr;
    // oldFont stays null when the chart has no font, and the restore at the end is then skipped.
    if (CFont* font = m_source->GetChartFont())
        oldFont = dc->SelectObject(font);
    CPen pen(PS_SOLID, 1, text);
    CPen* oldPen = dc->SelectObject(&pen);
    const int rowHeight = RowHeight();
    const int margin = Margin();
    dc->SetBkMode(OPAQUE);
    for (size_t i = 0; i < m_rows.size(); ++i)
    {
        const int top = static_cast<int>(i) * (rowHeight + 1);
        const int bottom = top + rowHeight;
        dc->MoveTo(0, bottom);
        dc->LineTo(client.right, bottom);
        const CRect labelCell(0, top, m_labelColumn, bottom);
        dc->SetTextColor(text);
        // The clip keeps a long text inside its cell; rows added since the last Layout may be
        // wider than the columns.
        dc->ExtTextOut(margin, top, ETO_CLIPPED | ETO_OPAQUE, &labelCell, m_rows[i].label);
        const CRect valueCell(m_labelColumn + 1, top, m_labelColumn + 1 + m_valueColumn, bottom);
        dc->SetTextColor(m_rows[i].colour);
        dc->ExtTextOut(valueCell.left + margin, top, ETO_CLIPPED | ETO_OPAQUE, &valueCell, m_rows[i].value);
    }
    // The hollow brush lets Rectangle draw the frame without painting over the rows.
    CBrush* oldBrush = static_cast<CBrush*>(dc->SelectStockObject(HOLLOW_BRUSH));
    dc->Rectangle(&client);
    dc->MoveTo(m_labelColumn, 0);
    dc->LineTo(m_labelColumn, client.bottom);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    if (oldFont)
        dc->SelectObject(oldFont);
}
