/*
 * Builds and paints the settings bar, the column header and the scrolling stack of call/put chart
 * pairs, which work from the settings of one shared COptionCrossInfo. Clicks on the bar go to that
 * controller. SetRowHeight, SetBarStyle and ShowCrossHairs take no argument and read the value
 * from it, so the controller must store a new setting before calling them. SetRows goes from the
 * outside in: a row's window, its two charts, their symbols, and at the end the scroll position.
 * The panel keeps the at-the-money row positions, which have to be mirrored whenever the stack is
 * turned over.
 */
#include "views/optioncross/OptionCrossPanel.h"

#include "core/data/OptionList.h"
#include "core/util/DisplayFormat.h"
#include "core/util/PrivateFonts.h"
#include "platform/window/NonClient.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"
#include "views/optioncross/OptionCrossRows.h"
#include "views/optioncross/OptionCrossView.h"

#include <algorithm>

namespace optioncross_panel
{
constexpr UINT kRedrawAll = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME;
constexpr int kCellInsetX = 4;
constexpr int kCellInsetY = 2;
constexpr int kChartInset = 2;

// The window and its children are marked for repainting, frames included; the painting itself
// comes with later paint messages, as no immediate update is asked for.
void RedrawWithChildren(CWnd& window)
{
    // Without a window there is nothing to mark, and RedrawWindow on a null handle would address
    // the desktop.
    if (window.GetSafeHwnd() != nullptr)
        window.RedrawWindow(nullptr, nullptr, kRedrawAll);
}

// Text centred on one line in the rectangle.
void DrawCentred(CDC* dc, const std::string& text, CRect rect)
{
    // DT_VCENTER takes effect only together with DT_SINGLELINE.
    dc->DrawText(text, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
} // namespace optioncross_panel

// ---------------------------------------------------------------------------
// Settings bar

int COptionCrossForm::FixedHeight()
{
    return DlgUnits::YToPixels(kHeightDlu);
}

// The controls are made here, once the bar's own window exists to be their parent; returning -1
// makes Windows abandon the creation.
int COptionCrossForm::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    struct MenuButton
    {
        CMXMenuButton& button;
        UINT id;
        CRect dlu;
    };
    // The rectangles are left, top, right, bottom in dialog units. The gap from 301 to 397 is
    // taken by the share scaling box, and the underlying box follows at 493, so moving a button
    // means checking both boxes below.
    const MenuButton buttons[] = {
        {m_expiration, kExpirationId, CRect(5, 2, 85, 14)},
        {m_strikes, kStrikesId, CRect(93, 2, 213, 14)},
        {m_order, kOrderId, CRect(221, 2, 301, 14)},
        {m_chartSize, kChartSizeId, CRect(397, 2, 485, 14)},
    };
    CFont* font = SharedUiFont();
    for (const MenuButton& b : buttons)
    {
        b.button.Create("", WS_CHILD | WS_VISIBLE, DlgUnits::RectToPixels(b.dlu), this, b.id);
        b.button.m_bTransparent = TRUE;
        b.button.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    m_shareScaling.Create("Vol/OI Share Scaling", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX,
                          DlgUnits::RectToPixels(CRect(309, 3, 389, 13)), this, kShareScalingId);
    m_underlying.Create("Underlying Chart", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX,
                        DlgUnits::RectToPixels(CRect(493, 3, 557, 13)), this, kUnderlyingId);
    for (CMXCheckBox* box : {&m_shareScaling, &m_underlying})
    {
        box->m_bDrawFocus = FALSE;
        box->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    // Texts and check marks come from the controller's present settings. The expiration button
    // stays blank until SetExpirationText is called.
    UpdateAll();
    return 0;
}

// An id other than the first three yields the chart size button, so callers must pass one of the
// four menu button ids.
CMXMenuButton& COptionCrossForm::GetButton(UINT id)
{
    switch (id)
    {
    case kExpirationId:
        return m_expiration;
    case kStrikesId:
        return m_strikes;
    case kOrderId:
        return m_order;
    default:
        return m_chartSize;
    }
}

// The text is not stored: a call made before the bar exists is lost and has to be repeated after
// creation.
void COptionCrossForm::SetExpirationText(const std::string& text)
{
    if (m_expiration.GetSafeHwnd() == nullptr)
        return;
    m_expiration.SetWindowText(text);
    Invalidate(FALSE);
}

void COptionCrossForm::UpdateStrikesText()
{
    if (m_strikes.GetSafeHwnd() != nullptr)
        m_strikes.SetWindowText(StrikeCountText(m_info.strikeCount));
}

void COptionCrossForm::UpdateChartSizeText()
{
    if (m_chartSize.GetSafeHwnd() != nullptr)
        m_chartSize.SetWindowText(ChartSizeText(m_info.chartSize));
}

void COptionCrossForm::UpdateOrderText()
{
    if (m_order.GetSafeHwnd() != nullptr)
        m_order.SetWindowText(OrderText(m_info.order));
}

// SetCheck sends no BN_CLICKED, so refreshing the boxes does not report a change back to the
// controller.
void COptionCrossForm::UpdateAll()
{
    UpdateStrikesText();
    UpdateChartSizeText();
    UpdateOrderText();
    if (m_shareScaling.GetSafeHwnd() != nullptr)
        m_shareScaling.SetCheck(m_info.shareScaling ? BST_CHECKED : BST_UNCHECKED);
    if (m_underlying.GetSafeHwnd() != nullptr)
        m_underlying.SetCheck(m_info.showUnderlying ? BST_CHECKED : BST_UNCHECKED);
}

void COptionCrossForm::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band1);
}

// The low word of wParam is the control id and the high word the notification code. Other
// notifications and unknown ids go on to the base class.
BOOL COptionCrossForm::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED)
        return CBufferedWnd::OnCommand(wParam, lParam);
    switch (id)
    {
    case kExpirationId:
    case kStrikesId:
    case kOrderId:
    case kChartSizeId:
    {
        // GetWindowRect gives screen coordinates, so the menu is asked for at the button's lower
        // left corner on the screen.
        CRect rect;
        GetButton(id).GetWindowRect(&rect);
        if (id == kExpirationId)
            m_info.ShowExpirationMenu(rect.left, rect.bottom);
        else if (id == kStrikesId)
            m_info.ShowStrikeCountMenu(rect.left, rect.bottom);
        else if (id == kOrderId)
            m_info.ShowOrderMenu(rect.left, rect.bottom);
        else
            m_info.ShowChartSizeMenu(rect.left, rect.bottom);
        return TRUE;
    }
    // An automatic check box has already toggled when its click arrives, so GetCheck returns the
    // new state and nothing is inverted here.
    case kShareScalingId:
        m_info.SetShareScaling(m_shareScaling.GetCheck() == BST_CHECKED);
        return TRUE;
    case kUnderlyingId:
        m_info.SetUnderlyingChart(m_underlying.GetCheck() == BST_CHECKED);
        return TRUE;
    default:
        return CBufferedWnd::OnCommand(wParam, lParam);
    }
}

CBrush* COptionCrossForm::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, 1, 0);
}

// ---------------------------------------------------------------------------
// Column header

void COptionCrossHeader::DrawPane(CDC* dc)
{
    const CMXColorScheme& scheme = GetColorScheme();
    CRect client;
    GetClientRect(&client);
    // The fill comes before the right edge is pulled in, so the strip above the scroll bar gets
    // the header colour too.
    dc->FillSolidRect(&client, scheme.headerBackground);
    // The columns line up with the rows beside the panel's scroll bar.
    if (m_info.panel.GetSafeHwnd() != nullptr && m_info.panel.GetScrollBars().IsBarVisible(true))
        client.right -= GetSystemMetrics(SM_CXHSCROLL);
    CFont* old = dc->SelectObject(SharedUiFont());
    dc->SetTextColor(scheme.headerText);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    // The same split as in the rows: with a width of 1000 and a strike column of 80, the column
    // runs from 460 to 540.
    const int x0 = (client.right - m_info.strikeColumnWidth) / 2;
    const int x1 = x0 + m_info.strikeColumnWidth;
    optioncross_panel::DrawCentred(dc, "Calls", CRect(client.left, client.top, x0, client.bottom));
    optioncross_panel::DrawCentred(dc, "Strike", CRect(x0, client.top, x1, client.bottom));
    optioncross_panel::DrawCentred(dc, "Puts", CRect(x1, client.top, client.right, client.bottom));
    dc->SetBkMode(oldMode);
    dc->SelectObject(old);
}

// ---------------------------------------------------------------------------
// Rows

COptionCrossRow::COptionCrossRow(COptionCrossInfo& info)
    : m_info(info), m_strike(DBL_MIN), m_callChart(info, true), m_putChart(info, false)
{
}

// Call this once per row, after the row's window is created: the charts become its children, and
// their windows cannot be created a second time.
void COptionCrossRow::SetOption(double strike, const std::string& callSymbol, const std::string& putSymbol)
{
    m_strike = strike;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
    m_callChart.Create(nullptr, "Call Chart", style, CRect(0, 0, 10, 10), this, kCallChartId);
    m_putChart.Create(nullptr, "Put Chart", style, CRect(0, 0, 10, 10), this, kPutChartId);
    CRect client;
    GetClientRect(&client);
    // The row's own size message came before the charts existed, so they are placed here by hand,
    // ahead of receiving their symbols.
    OnSize(0, client.Width(), client.Height());
    m_callChart.SetOptionSymbol(m_info.symbol, callSymbol);
    m_putChart.SetOptionSymbol(m_info.symbol, putSymbol);
}

// A chart without a volume scale reports 0 and so never raises the row's maximum.
double COptionCrossRow::VolumeScaleMax() const
{
    return std::max(m_callChart.VolumeScaleMax(), m_putChart.VolumeScaleMax());
}

void COptionCrossRow::SetVolumeScaleMax(double maximum)
{
    m_callChart.SetVolumeScaleMax(maximum);
    m_putChart.SetVolumeScaleMax(maximum);
}

// For a width of 1000 and a strike column of 80, half is 460: the call chart covers 0 to 460 and
// the put chart 540 to 1000. A row narrower than the strike column gives a negative half, which is
// clamped to a chart width of 0.
void COptionCrossRow::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    const int half = (cx - m_info.strikeColumnWidth) / 2;
    const int height = std::max(cy - 2 * optioncross_panel::kChartInset, 0);
    if (m_callChart.GetSafeHwnd() != nullptr)
        m_callChart.MoveWindow(0, optioncross_panel::kChartInset, std::max(half, 0), height);
    if (m_putChart.GetSafeHwnd() != nullptr)
        m_putChart.MoveWindow(half + m_info.strikeColumnWidth, optioncross_panel::kChartInset,
                              std::max(half, 0), height);
}

void COptionCrossRow::OnChar(UINT ch, UINT, UINT)
{
    m_info.OnChar(static_cast<int>(ch));
}

void COptionCrossRow::DrawPane(CDC* dc)
{
    const CMXColorScheme& scheme = GetColorScheme();
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, scheme.band0);
    const int x0 = (client.Width() - m_info.strikeColumnWidth) / 2;
    CRect cell(x0 + optioncross_panel::kCellInsetX, client.top + optioncross_panel::kCellInsetY,
               x0 + m_info.strikeColumnWidth - optioncross_panel::kCellInsetX,
               client.bottom - optioncross_panel::kCellInsetY);
    dc->FillSolidRect(&cell, scheme.secondaryRowBackground);
    // DBL_MIN is the constructor's mark for a row without an option; such a row shows an empty
    // cell.
    if (m_strike == DBL_MIN)
        return;
    const int middle = (cell.left + cell.right) / 2;
    // The strikes are compared exactly, so the controller's at-the-money strikes must be the very
    // values the rows were given. Call and put are tested separately: one row may have its left
    // half shaded, its right half, or both.
    if (m_strike == m_info.callAtmStrike)
    {
        const CRect left(cell.left, cell.top, middle, cell.bottom);
        dc->FillSolidRect(&left, scheme.optionCrossShades[0]);
    }
    if (m_strike == m_info.putAtmStrike)
    {
        const CRect right(middle, cell.top, cell.right, cell.bottom);
        dc->FillSolidRect(&right, scheme.optionCrossShades[1]);
    }
    std::string text;
    FormatPrice(text, m_strike, 2);
    CFont* old = dc->SelectObject(SharedUiFont());
    dc->SetTextColor(scheme.cellText);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    // The text goes on last, since the shades would cover it.
    optioncross_panel::DrawCentred(dc, text, cell);
    dc->SetBkMode(oldMode);
    dc->SelectObject(old);
}

// ---------------------------------------------------------------------------
// The stack of rows

COptionCrossPanel::COptionCrossPanel(COptionCrossInfo& info)
    : CMXVerticalScrollPanel(info.chartSize), m_info(info)
{
}

// The list is built anew at each call, in panel order. Fetch it again after SetRows rather than
// keeping the pointers.
std::vector<COptionCrossRow*> COptionCrossPanel::GetRows() const
{
    std::vector<COptionCrossRow*> rows;
    for (int i = 0; i < GetPanelCount(); ++i)
        if (auto* row = dynamic_cast<COptionCrossRow*>(GetPanel(i)))
            rows.push_back(row);
    return rows;
}

// Calls and puts are matched by index, and surplus entries of the longer list are dropped. callAtm
// and putAtm are indexes into these lists, not row positions.
void COptionCrossPanel::SetRows(const std::vector<COption*>& calls, const std::vector<COption*>& puts,
                                int callAtm, int putAtm)
{
    RemoveAllPanels();
    const int count = static_cast<int>(std::min(calls.size(), puts.size()));
    m_callAtmRow = callAtm;
    m_putAtmRow = putAtm;
    const bool ascending = m_info.order == 1;
    if (!ascending)
    {
        m_callAtmRow = MirrorRow(callAtm, count);
        m_putAtmRow = MirrorRow(putAtm, count);
    }
    for (int k = 0; k < count; ++k)
    {
        // In reversed order with five pairs, row 0 takes pair 4 and pair 1 lands in row 3, which
        // is why the at-the-money indexes are mirrored above. The child window id is the pair's
        // index, not its row.
        const int pair = ascending ? k : count - 1 - k;
        auto* row = new COptionCrossRow(m_info);
        AddPanel(row);
        row->Create(nullptr, "Option Cross Row", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                    CRect(0, 0, 10, GetPanelHeight()), this, static_cast<UINT>(pair));
        const size_t p = static_cast<size_t>(pair);
        row->SetOption(calls[p]->strike, calls[p]->symbol, puts[p]->symbol);
    }
    CentreOnAtm();
}

void COptionCrossPanel::Reposition()
{
    UpdateScrollBar();
    LayoutPanels();
    optioncross_panel::RedrawWithChildren(*this);
}

// Before the window exists this does nothing, but the stored row positions remain for a later
// call.
void COptionCrossPanel::CentreOnAtm()
{
    if (GetSafeHwnd() == nullptr)
        return;
    UpdateScrollBar();
    // ScrollBy is given the current offset minus the target: at offset 300 with a target of 120 it
    // receives 180.
    const int target = CentringOffset(m_info.chartSize, GetClientHeight(), m_callAtmRow, m_putAtmRow);
    // ScrollBy clamps to the largest offset and places the rows.
    ScrollBy(GetOffset() - target);
    // Runs even when the difference is 0, so rows that were replaced, resized or reversed are
    // still laid out and repainted.
    Reposition();
}

// The existing rows are reused, so their charts keep their data. The controller's order is not
// consulted: call this exactly once per change of order.
void COptionCrossPanel::ReverseOrder()
{
    ReversePanels();
    const int count = GetPanelCount();
    m_callAtmRow = MirrorRow(m_callAtmRow, count);
    m_putAtmRow = MirrorRow(m_putAtmRow, count);
    CentreOnAtm();
}

// The chart size serves directly as the row height. The centring offset depends on it, so the
// stack is centred again.
void COptionCrossPanel::SetRowHeight()
{
    SetPanelHeight(m_info.chartSize);
    CentreOnAtm();
}

void COptionCrossPanel::SetBarStyle()
{
    for (COptionCrossRow* row : GetRows())
        for (COptionCrossChartPane* chart : {&row->GetCallChart(), &row->GetPutChart()})
        {
            chart->GetChartInfo().chartType = m_info.barStyle;
            optioncross_panel::RedrawWithChildren(*chart);
        }
}

void COptionCrossPanel::ShowCrossHairs()
{
    for (COptionCrossRow* row : GetRows())
        for (COptionCrossChartPane* chart : {&row->GetCallChart(), &row->GetPutChart()})
        {
            chart->GetChartInfo().crossHairs = m_info.crossHairs;
            optioncross_panel::RedrawWithChildren(*chart);
        }
}

// Charts that have no window yet are skipped. With share scaling on, these rescales lead back into
// ApplySharedScale.
void COptionCrossPanel::UpdateScales()
{
    for (COptionCrossRow* row : GetRows())
        for (COptionCrossChartPane* chart : {&row->GetCallChart(), &row->GetPutChart()})
            if (chart->GetSafeHwnd() != nullptr)
                chart->UpdateAllPanes(true);
}

// The width is handed to the charts' settings without a layout or redraw here.
void COptionCrossPanel::SetPriceScaleWidth(int width)
{
    for (COptionCrossRow* row : GetRows())
        for (COptionCrossChartPane* chart : {&row->GetCallChart(), &row->GetPutChart()})
            chart->GetChartInfo().GrowScaleWidth(width);
}

// Two passes are needed, since the largest maximum is known only after all rows are read: with
// rows at 1200 and 5000, both end at 5000. Returning early leaves the scales as they stand, so
// switching sharing off does not by itself restore the charts' own maxima.
void COptionCrossPanel::ApplySharedScale()
{
    // Each chart's own rescale runs this again; one pass at a time is enough.
    if (!m_info.shareScaling || m_sharing)
        return;
    // Set before the charts are touched and cleared after the last one; left set, it would block
    // every later pass.
    m_sharing = true;
    double maximum = 0;
    const std::vector<COptionCrossRow*> rows = GetRows();
    for (COptionCrossRow* row : rows)
        maximum = std::max(maximum, row->VolumeScaleMax());
    for (COptionCrossRow* row : rows)
        row->SetVolumeScaleMax(maximum);
    m_sharing = false;
}
