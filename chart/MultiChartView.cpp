/*
 * Hosts up to 25 chart pages in a tab strip and passes frame requests and commands to the active
 * one. The strip decides the order, the count and the active page, while m_pages owns the page
 * objects, so adding and removing must change both. A change of the active tab comes back through
 * activeChanged and refreshes the titles. When the view goes down, the callback and the scheme
 * connection are cut before the pages are destroyed, because both point into this view.
 */
#include "chart/MultiChartView.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "platform/paint/Dc.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

CChartTabCtrl::CChartTabCtrl(int maxTabs)
    : CMXTabCtrl(static_cast<int>(ID_CHART_TAB_ADD), static_cast<int>(ID_CHART_TAB_CLOSE), true, maxTabs)
{
}

// Reports only a successful call that really moved the active tab; choosing the tab that is
// already active stays silent.
BOOL CChartTabCtrl::SetActiveTab(int index)
{
    const int before = GetActiveTab();
    const BOOL result = CMXTabCtrl::SetActiveTab(index);
    if (result && activeChanged && GetActiveTab() != before)
        activeChanged();
    return result;
}

CMultiChartView::CMultiChartView(int linkChannel, ChartPaneFactory factory)
    : m_tabs(kMaxPages), m_linkChannel(linkChannel), m_factory(std::move(factory))
{
    m_viewKind = kViewKind;
}

// The window is destroyed here, while this class's OnDestroy can still run; from the base
// destructor the override would no longer be reached. Clearing m_pages also covers a view that has
// no window.
CMultiChartView::~CMultiChartView()
{
    m_tabs.activeChanged = nullptr;
    m_schemeConnection.disconnect();
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
    m_pages.clear();
}

int CMultiChartView::OnCreate(LPCREATESTRUCT cs)
{
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    CRect client;
    GetClientRect(&client);
    if (!m_tabs.Create(client, this, kTabCtrlId, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN))
        return -1;
    // Set before the first page is added, so that activating it already updates the title.
    m_tabs.activeChanged = [this] { OnActiveTabChanged(); };
    // The creator loads the default template (OnDefaults) once the view stands.
    if (AddPage(true, false) == nullptr)
        return -1;
    // The lambda holds this view's pointer, so OnDestroy cuts the connection before the pages go.
    if (CMXVisualManager* manager = GetMXVisualManager())
        m_schemeConnection = manager->SchemeChanged.connect(
            [this]
            {
                for (int i = 0; i < GetPageCount(); ++i)
                    GetPage(i)->ApplyFormat();
                RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
            });
    return 0;
}

void CMultiChartView::OnDestroy()
{
    m_schemeConnection.disconnect();
    m_tabs.activeChanged = nullptr;
    DestroyAllPages();
    CBaseChartWnd::OnDestroy();
}

void CMultiChartView::DestroyAllPages()
{
    // The strip lets go of the page windows first; then the windows still standing are destroyed,
    // and last the objects behind them. With the objects deleted earlier, the strip would hold
    // pointers to freed pages.
    if (m_tabs.GetSafeHwnd() != nullptr)
        m_tabs.RemoveAllTabs();
    for (const auto& page : m_pages)
        if (page->GetSafeHwnd() != nullptr)
            page->DestroyWindow();
    m_pages.clear();
}

void CMultiChartView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    if (m_tabs.GetSafeHwnd() != nullptr)
        m_tabs.MoveWindow(0, 0, cx, cy);
}

void CMultiChartView::OnSetFocus(CWnd* oldWnd)
{
    if (CChartView* page = GetActivePage())
        page->SetFocus();
    else
        CBaseChartWnd::OnSetFocus(oldWnd);
}

void CMultiChartView::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CBaseChartWnd::OnGetMinMaxInfo(info);
    info->ptMinTrackSize.x = kMinTrackWidth;
    info->ptMinTrackSize.y = kMinTrackHeight;
}

void CMultiChartView::DrawPane(CDC* dc)
{
    // The pages cover the view; only a gap while they are made shows this.
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band0);
}

// Pages.

CChartView* CMultiChartView::AddPage(bool activate, bool loadDefault)
{
    // The add button is disabled at the limit; a command that still arrives adds nothing.
    if (m_tabs.GetSafeHwnd() == nullptr || GetPageCount() >= kMaxPages)
        return nullptr;
    auto page = std::make_unique<CChartView>(this, m_linkChannel, m_factory);
    if (!page->Create(nullptr, "Chart", WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 100, 100), &m_tabs))
        return nullptr;
    page->ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    // Moving the unique_ptr leaves the page itself in place, so the raw pointer stays valid for
    // the strip and the caller; the view remains the owner.
    CChartView* raw = page.get();
    m_pages.push_back(std::move(page));
    m_tabs.InsertTab(raw, "Chart", -1);
    if (activate)
        m_tabs.SetActiveTab(m_tabs.GetTabsNum() - 1);
    if (loadDefault)
    {
        raw->LoadDefaultTemplate();
        raw->SetDefaultSymbol(true);
    }
    SetFrameTitle(nullptr);
    return raw;
}

void CMultiChartView::CloseActivePage()
{
    const int index = m_tabs.GetActiveTab();
    CChartView* page = GetPage(index);
    // The last page stays: the strip offers no close button for it.
    if (page == nullptr || GetPageCount() <= 1)
        return;
    // The tab goes first so that the strip no longer leads to the page while it closes. WM_CLOSE
    // gives the page the chance to close its window itself; the handle check destroys one that
    // remains. The object is erased last because the pointer is used until then.
    m_tabs.RemoveTab(index);
    page->SendMessage(WM_CLOSE);
    if (page->GetSafeHwnd() != nullptr)
        page->DestroyWindow();
    std::erase_if(m_pages, [page](const std::unique_ptr<CChartView>& held) { return held.get() == page; });
    ShowActiveTitle();
}

int CMultiChartView::GetPageCount() const
{
    return m_tabs.GetTabsNum();
}

CChartView* CMultiChartView::GetPage(int index) const
{
    // Null both when the tab has no window and when its window is not a chart view, so callers
    // test one result.
    return dynamic_cast<CChartView*>(m_tabs.GetTabWnd(index));
}

CChartView* CMultiChartView::GetActivePage() const
{
    return GetPage(m_tabs.GetActiveTab());
}

int CMultiChartView::GetActiveIndex() const
{
    return m_tabs.GetActiveTab();
}

void CMultiChartView::ActivatePage(CChartView* page)
{
    for (int i = 0; i < GetPageCount(); ++i)
        if (GetPage(i) == page && i != m_tabs.GetActiveTab())
            m_tabs.SetActiveTab(i);
}

void CMultiChartView::OnActiveTabChanged()
{
    ShowActiveTitle();
}

void CMultiChartView::ShowActiveTitle()
{
    CChartView* page = GetActivePage();
    if (page == nullptr || GetSafeHwnd() == nullptr)
        return;
    const std::string title = page->GetTitle();
    SetWindowText(title.c_str());
    SetFrameTitle(title.c_str());
}

void CMultiChartView::UpdatePageTitle(CChartView* page)
{
    for (int i = 0; i < GetPageCount(); ++i)
    {
        if (GetPage(i) != page)
            continue;
        m_tabs.SetTabLabel(i, page->GetShortTitle());
        if (i == m_tabs.GetActiveTab())
            ShowActiveTitle();
        return;
    }
}

// The main frame's requests go to the active page.

void CMultiChartView::LoadDefaultTemplate()
{
    if (CChartView* page = GetActivePage())
        page->LoadDefaultTemplate();
    SetFrameTitle(nullptr);
}

void CMultiChartView::SetSymbol(const std::string& symbol, int channel, int interval, int parameter,
                                int force)
{
    CChartView* page = GetActivePage();
    // The symbol is published only when the page's SetSymbol returns true.
    if (page != nullptr && page->SetSymbol(symbol, channel, interval, parameter, force))
        page->PublishSymbol();
}

void CMultiChartView::SetSymbolFromFrame(int force)
{
    if (CChartView* page = GetActivePage())
        page->SetDefaultSymbol(force != 0);
}

void CMultiChartView::AfterOpening(int how)
{
    if (how == 1)
        SetSymbolFromFrame(1);
}

void CMultiChartView::SetLinkChannel(int channel)
{
    if (CChartView* page = GetActivePage())
        page->SetLinkChannel(channel);
}

int CMultiChartView::GetLinkChannel() const
{
    const CChartView* page = GetActivePage();
    // -2 means that there is no active page; it lies outside the channels -1 to 5, so it cannot be
    // taken for "no link".
    return page != nullptr ? page->GetLinkChannel() : -2;
}

void CMultiChartView::ShowSymbolWithCompare(const std::string& first, const std::string& second, bool volume,
                                            bool line)
{
    if (CChartView* page = GetActivePage())
        page->ShowComparison(first, second, volume, line);
}

void CMultiChartView::ShowOptionsVolumeMap(const std::string& symbol)
{
    if (CChartView* page = GetActivePage())
        page->ShowOptionsVolumeMap(symbol);
}

int CMultiChartView::CountStudiesOfCommand(int commandId) const
{
    int count = 0;
    for (int i = 0; i < GetPageCount(); ++i)
        count += GetPage(i)->CountStudies(commandId);
    return count;
}

void CMultiChartView::StopAutoRotate()
{
    m_tabs.StopAutoRotate();
}

// Commands.

BOOL CMultiChartView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam))
    {
    case ID_CHART_TAB_ADD:
        AddPage(true, true);
        return TRUE;
    case ID_CHART_TAB_CLOSE:
        CloseActivePage();
        return TRUE;
    default:
        break;
    }
    // The page receives just the command id, with notification code and control handle zero, as
    // from a menu. A zero answer means not handled, and the base then gets the original
    // parameters.
    CChartView* page = GetActivePage();
    if (page != nullptr && page->SendMessage(WM_COMMAND, LOWORD(wParam), 0) != 0)
        return TRUE;
    return CBaseChartWnd::OnCommand(wParam, lParam);
}

BOOL CMultiChartView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // Menus and tool bars update from the active chart.
    if (CChartView* page = GetActivePage(); page != nullptr && page->OnCmdMsg(id, code, extra, handlerInfo))
        return TRUE;
    return CBaseChartWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

LRESULT CMultiChartView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The strip is sized to the whole client area, so printing it gives the view's picture.
    if (message == WM_PRINTCLIENT && m_tabs.GetSafeHwnd() != nullptr)
    {
        m_tabs.SendMessage(WM_PRINTCLIENT, wParam, lParam);
        return 1;
    }
    return CBaseChartWnd::WindowProc(message, wParam, lParam);
}

// The page record.

void CMultiChartView::SaveSettings(CFlexiStore& store)
{
    store.BeginGroup();
    SavePlacement(store);
    store.BeginGroup();
    store.WriteInt(kTagPageCount, GetPageCount());
    store.WriteInt(kTagActivePage, m_tabs.GetActiveTab());
    store.EndGroup();
    store.BeginGroup();
    for (int i = 0; i < GetPageCount(); ++i)
        GetPage(i)->SaveToStore(store);
    store.EndGroup();
    store.EndGroup();
}

void CMultiChartView::LoadSettings(CFlexiStore& store, int flag)
{
    store.BeginGroup();
    LoadPlacement(store);
    int count = 0;
    int active = -1;
    store.BeginGroup();
    // The two tags may come in either order and unknown ones are skipped; a missing count stays 0
    // and leaves the present pages alone.
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->kind != CFlexiStore::kindInt)
            continue;
        if (record->tag == kTagPageCount)
            count = record->GetInt();
        else if (record->tag == kTagActivePage)
            active = record->GetInt();
    }
    store.EndGroup();
    store.BeginGroup();
    if (count > 0)
    {
        // A damaged count cannot make more pages than the strip holds.
        count = std::min(count, kMaxPages);
        DestroyAllPages();
        for (int i = 0; i < count; ++i)
        {
            // Pages are added inactive and without the default template, since their content comes
            // from the store and the active tab is chosen once all exist.
            CChartView* page = AddPage(false, false);
            if (page == nullptr)
                break;
            page->LoadFromStore(store, flag);
        }
        // Tested against the pages actually made: with a stored index of 4 and three pages, the
        // strip keeps its own choice.
        if (active >= 0 && active < GetPageCount())
            m_tabs.SetActiveTab(active);
        // Called even after SetActiveTab, which stays silent when the stored tab was already
        // active.
        ShowActiveTitle();
    }
    store.EndGroup();
    store.EndGroup();
}
