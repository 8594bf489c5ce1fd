/*
 * Hosts the heat map controller in a chart window and forwards window events to it. Creation
 * builds the base window before the controller's own windows, and destruction cuts the theme
 * signal and the controller off before the base class finishes.
 */
#include "views/grouprotation/HeatMapView.h"

#include "core/store/FlexiStore.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

CHeatMapView::CHeatMapView(int) : m_info(*this)
{
    m_viewKind = kViewKind;
}

CHeatMapView::~CHeatMapView()
{
    // Covers a view that is deleted without OnDestroy; after a normal close this is the second
    // call, so Detach must allow being repeated.
    m_info.Detach();
}

LRESULT CHeatMapView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == CHeatMapInfo::kReplyMessage)
    {
        m_info.OnReply(wParam);
        return 0;
    }
    return CBaseChartWnd::WindowProc(message, wParam, lParam);
}

int CHeatMapView::OnCreate(LPCREATESTRUCT cs)
{
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    // The callback captures this view, so the connection must end before the view does: OnDestroy
    // cuts it, and the scoped connection does so at the latest.
    m_schemeConnection = GetMXVisualManager()->SchemeChanged.connect(
        [this]
        {
            if (GetSafeHwnd() != nullptr)
                RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
        });
    m_info.CreateWindows();
    return 0;
}

void CHeatMapView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    m_info.Layout(cx, cy);
}

void CHeatMapView::OnDestroy()
{
    m_schemeConnection.disconnect();
    m_info.Detach();
    CBaseChartWnd::OnDestroy();
}

void CHeatMapView::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().BandColor(0));
}

void CHeatMapView::LoadSettings(CFlexiStore& store, int flag)
{
    store.BeginGroup();
    // Placement comes before the settings, in the order SaveSettings writes them.
    LoadPlacement(store);
    m_info.Load(store);
    store.EndGroup();
    SetFrameTitle(nullptr);
    if (flag)
        m_info.RequestDirectory();
}

void CHeatMapView::SaveSettings(CFlexiStore& store)
{
    store.BeginGroup();
    SavePlacement(store);
    m_info.Save(store);
    store.EndGroup();
}

void CHeatMapView::SetSymbol(const std::string&, int, int, int, int)
{
    m_info.RequestDirectory();
}

void CHeatMapView::AfterOpening(int)
{
    m_info.RequestDirectory();
}
