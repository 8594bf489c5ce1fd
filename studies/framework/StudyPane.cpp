/*
 * Runs a chart pane that holds one or more studies and shows either all of them together or, in
 * tabbed mode, just the selected one. m_tabbed and m_selectedTab decide what is drawn, what the
 * legend hit test sees and which scales are registered on the primary and secondary axes, so a
 * change to either has to be followed by re-registering scales and refreshing the tabs. The tab
 * control mirrors the study list index for index, but it exists only once the window does, so the
 * state is kept in members and copied to the control when there is one. Menu, mouse and tab input
 * changes that state, and the chart hears of most changes through Emit.
 */
#include "studies/framework/StudyPane.h"

#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "platform/menus/Menu.h"
#include "platform/paint/Dc.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cmath>

namespace
{
// The caller owns the returned menu until it is attached as a popup. From then on, destroying the
// parent menu destroys it too.
HMENU BuildRemoveLinesMenu()
{
    HMENU lines = ::CreatePopupMenu();
    ::AppendMenu(lines, MF_STRING, ID_REMOVE_LINES_CURRENT, "For Current Symbol");
    ::AppendMenu(lines, MF_STRING, ID_REMOVE_LINES_ALL, "For All Symbols");
    return lines;
}
} // namespace

int CStudyPane::GetStripHeight() const
{
    // Tests the control's own style bit, which stays set while a parent window is hidden, unlike
    // IsWindowVisible.
    if (m_tabs.GetSafeHwnd() == nullptr || (m_tabs.GetStyle() & WS_VISIBLE) == 0)
        return 0;
    return m_tabs.GetItemHeight();
}

CStudyPane::CStudyPane(CChartInfo* chart, std::unique_ptr<CPriceScalePane> primary)
    : CDataPane(chart, std::move(primary))
{
    share = kDefaultShare;
}

CBadgeStudyPane::CBadgeStudyPane(CChartInfo* chart)
    : CStudyPane(chart, std::make_unique<CBadgePriceScalePane>(chart))
{
}

// Passes the pane itself along so the chart knows which one is meant. A pane without a chart drops
// the message.
void CStudyPane::Emit(CChartInfo::STUDY_PANE_MSG msg)
{
    if (m_chart != nullptr)
        m_chart->EmitStudyPaneMsg(msg, this);
}

void CStudyPane::RepaintAll()
{
    Repaint();
    if (m_primary->GetSafeHwnd() != nullptr)
        m_primary->Invalidate(FALSE);
    // The secondary scale is invalidated only while the chart has its left price axis switched on.
    if (m_secondary->GetSafeHwnd() != nullptr && m_chart != nullptr && m_chart->leftPriceAxis != 0)
        m_secondary->Invalidate(FALSE);
}

// Without tabs the answer is 0 even if m_selectedTab holds another index, which is kept for when
// tabs are switched on again.
int CStudyPane::GetCurrentStudy() const
{
    return m_tabbed ? m_selectedTab : 0;
}

// Gives drawing and legend hit testing the same list in the same order, so a legend line number
// means the same study in both. The result is empty if the selected tab has no study.
std::vector<CStudy*> CStudyPane::GetShownStudies() const
{
    if (!m_tabbed)
        return GetStudies();
    if (CStudy* study = GetStudy(m_selectedTab))
        return {study};
    return {};
}

// A single study gets no strip even in tabbed mode: with one study, m_tabbed can be true while
// this is false.
bool CStudyPane::IsTabStripShown() const
{
    return m_tabbed && GetStudyCount() >= 2;
}

bool CStudyPane::IsScaleShared() const
{
    return m_primary->GetAxis().shared;
}

// Both axes carry the flag and must agree, because IsScaleShared reads the primary one only.
void CStudyPane::SetScaleShared(bool on)
{
    m_primary->GetAxis().shared = on;
    m_secondary->GetAxis().shared = on;
}

int CStudyPane::InsertStudy(std::unique_ptr<CStudy> study)
{
    // Tabbed mode keeps the scales of one study registered, so those of the study shown so far are
    // dropped before the new one comes in.
    if (m_tabbed)
    {
        m_primary->GetAxis().ClearScales();
        m_secondary->GetAxis().ClearScales();
    }
    // The title has to be read here, since the move below leaves the pointer null.
    std::string title;
    study->GetTitle(title);
    const int index = CDataPane::InsertStudy(std::move(study));
    if (m_tabs.GetSafeHwnd() != nullptr)
        m_tabs.InsertItem(index, title.c_str());
    SelectTab(index);
    if (m_tabbed)
    {
        // SelectTab only moves the selection. The axes still need to be reduced to the new study,
        // and the strip may have to appear now that there can be two studies.
        SelectTabScales(index);
        UpdateTabs();
    }
    return index;
}

void CStudyPane::SelectTab(int index)
{
    // Any index out of range falls back to 0, including the -1 that RemoveStudies passes for an
    // empty pane and a stale index read by Load. An empty pane therefore has selection 0 with no
    // study behind it.
    if (index < 0 || index >= GetStudyCount())
        index = 0;
    m_selectedTab = index;
    // SetCurSel does not send TCN_SELCHANGE, so OnNotify is not entered from here and callers must
    // update the scales themselves.
    if (m_tabs.GetSafeHwnd() != nullptr)
        m_tabs.SetCurSel(index);
}

// Leaves the axes holding only this study's scale, or none if the index has no study.
void CStudyPane::SelectTabScales(int index)
{
    m_primary->GetAxis().ClearScales();
    m_secondary->GetAxis().ClearScales();
    CStudy* study = GetStudy(index);
    if (study != nullptr)
        RegisterScale(*study);
}

// Brings the strip's visibility, its position and the bottom margins of both price scales in line
// with IsTabStripShown. Call it after m_tabbed or the number of studies changes.
void CStudyPane::UpdateTabs()
{
    const bool shown = IsTabStripShown();
    int height = 0;
    if (m_tabs.GetSafeHwnd() != nullptr)
    {
        m_tabs.ShowWindow(shown ? SW_SHOW : SW_HIDE);
        if (shown)
        {
            LayoutTabs();
            height = m_tabs.GetItemHeight();
        }
    }
    else if (shown)
    {
        // Before the window is created there is no control to measure, so the default height
        // reserves the space.
        height = CMXStudyTabCtrl::kDefaultItemHeight;
    }
    // The scales give up the same height at the bottom as the plot does in DrawPane, which keeps
    // prices level with the axis.
    m_primary->SetBottomMargin(height);
    m_secondary->SetBottomMargin(height);
    RepaintAll();
}

// Rebuilds the registered scales from nothing, for the selected study or for all of them, so it
// also works when the mode is unchanged, as Load relies on.
void CStudyPane::SetTabbed(bool on)
{
    m_primary->GetAxis().ClearScales();
    m_secondary->GetAxis().ClearScales();
    if (on)
    {
        SelectTabScales(m_selectedTab);
    }
    else
    {
        for (CStudy* study : GetStudies())
            RegisterScale(*study);
    }
    // Must be set before the two calls below, as both read it to choose the strip and the studies
    // to scale.
    m_tabbed = on;
    UpdateTabs();
    UpdatePaneScales(true);
    RepaintAll();
}

void CStudyPane::RefreshTabTitles()
{
    if (m_tabs.GetSafeHwnd() == nullptr)
        return;
    // Bounded by both counts, so a tab control that is briefly out of step with the study list is
    // not indexed past its end.
    for (int i = 0; i < GetStudyCount() && i < m_tabs.GetItemCount(); ++i)
    {
        std::string title;
        GetStudy(i)->GetTitle(title);
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = title.data();
        m_tabs.SetItem(i, &item);
    }
}

void CStudyPane::UpdatePaneScales(bool widths)
{
    (void)widths;
    // 0 to -1 is an empty bar range, used when there is no time scale to ask.
    int first = 0;
    int last = -1;
    if (m_chart != nullptr && m_chart->timeScalePane != nullptr)
    {
        // The first visible index can be negative, so it is raised to 0: a view from -5 to 40 is
        // scaled over bars 0 to 40.
        first = std::max(m_chart->timeScalePane->GetFirstVisibleIndex(), 0);
        last = m_chart->timeScalePane->GetLastVisibleIndex();
    }
    // In tabbed mode only the selected study is named for scaling. Otherwise -1 is passed in place
    // of an index.
    const int which = m_tabbed ? m_selectedTab : -1;
    UpdateScales(which, first, last, IsScaleShared(), false);
    m_primary->UpdateWidth();
    m_secondary->UpdateWidth();
}

void CStudyPane::AddDataWindowRows()
{
    // Every study, tabbed or not: the Data Window lists what the pane holds.
    CDataPane::AddDataWindowRows();
}

// Returns false with tabs and selection untouched if the base class did not remove the study. When
// the last study goes, the chart is told to remove the pane instead of being told that it changed.
bool CStudyPane::RemoveStudy(int index, bool ask, std::unique_ptr<CStudy>* taken)
{
    const int selected = m_selectedTab;
    if (!CDataPane::RemoveStudy(index, ask, taken))
        return false;
    if (m_tabs.GetSafeHwnd() != nullptr)
        m_tabs.DeleteItem(index);
    // The hovered legend is a study index, and removal may have shifted it, so it is forgotten
    // until the next mouse move.
    m_hoveredLegend = -1;
    if (GetStudyCount() == 0)
    {
        Emit(CChartInfo::STUDY_PANE_REMOVE);
        return true;
    }
    // Keeps the same study selected when an earlier one goes: with 3 selected, removing 1 gives 2.
    // If the selected study was last, the one before it takes over: with 2 selected out of three,
    // removing 2 leaves 2, which is then limited to 1.
    int keep = selected > index ? selected - 1 : selected;
    keep = std::min(keep, GetStudyCount() - 1);
    SelectTab(keep);
    if (m_tabbed)
        SelectTabScales(keep);
    UpdateTabs();
    UpdatePaneScales(true);
    Emit(CChartInfo::STUDY_PANE_CHANGED);
    return true;
}

void CStudyPane::RemoveStudies(bool all)
{
    CDataPane::RemoveStudies(all);
    m_hoveredLegend = -1;
    // Several studies may have gone at once, so the tabs are built again instead of being deleted
    // one by one.
    RebuildTabs();
    SelectTab(std::min(m_selectedTab, GetStudyCount() - 1));
    if (m_tabbed)
        SelectTabScales(m_selectedTab);
    UpdateTabs();
}

void CStudyPane::RebuildTabs()
{
    if (m_tabs.GetSafeHwnd() == nullptr)
        return;
    m_tabs.DeleteAllItems();
    for (int i = 0; i < GetStudyCount(); ++i)
    {
        std::string title;
        GetStudy(i)->GetTitle(title);
        m_tabs.InsertItem(i, title.c_str());
    }
}

// Writes an outer group with the studies, then a nested group with the pane settings. Load has to
// open and close them in the same order.
void CStudyPane::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    SaveStudies(store, GetStudies());
    store.BeginGroup();
    // One number holds both ways of sizing the pane: negative is a fixed height, positive a share.
    // A fixedHeight of 120 is written as -120, a share of 0.25 as 0.25, and 0 means neither is
    // set.
    double height = 0;
    if (fixedHeight > 0)
        height = -static_cast<double>(fixedHeight);
    else if (share > 0)
        height = share;
    store.WriteDouble(kTagHeight, height);
    store.WriteInt(kTagShareScale, IsScaleShared() ? 1 : 0);
    store.WriteInt(kTagTabbed, m_tabbed ? 1 : 0);
    store.WriteInt(kTagSelectedTab, m_selectedTab);
    store.EndGroup();
    store.EndGroup();
}

bool CStudyPane::Load(CFlexiStore& store)
{
    store.BeginGroup();
    RestoreStudies(store, studyMaker);

    int selected = 0;
    // Data without the tabbed tag loads as tabbed.
    bool tabbed = true;
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        switch (record->tag)
        {
        case kTagHeight:
        {
            const double value = record->GetDouble();
            // NaN and infinity are skipped, leaving the current height settings as they are.
            if (!std::isfinite(value))
                break;
            if (value < 0)
            {
                // The limit is applied while the value is still a double, because converting one
                // too large for an int is undefined. So -250 gives 250, and -1e12 gives 100000.
                fixedHeight = static_cast<int>(std::min(-value, 100000.0));
                share = 0;
            }
            else
            {
                share = value;
                fixedHeight = 0;
            }
            break;
        }
        case kTagShareScale:
            SetScaleShared(record->GetInt() != 0);
            break;
        case kTagTabbed:
            tabbed = record->GetInt() != 0;
            break;
        case kTagSelectedTab:
            selected = record->GetInt();
            break;
        default:
            break;
        }
    }
    store.EndGroup();
    store.EndGroup();

    RebuildTabs();
    // Selection comes before SetTabbed, which registers the scale of whichever tab is selected at
    // that moment. Both wait until the studies are restored, as the index is checked against their
    // count.
    SelectTab(selected);
    SetTabbed(tabbed);
    return GetStudyCount() > 0;
}

// Returns the colour that attached lines are told is behind them. For a gradient that is its
// second colour.
COLORREF CStudyPane::FillBackground(CDC* dc, const ChartColorTable& colours, const CRect& rect)
{
    if (colours.chartGradientOn != 0)
    {
        FillGradientRect(dc, rect, colours.chartBackground, colours.chartGradient, false);
        return colours.chartGradient;
    }
    dc->FillSolidRect(&rect, colours.chartBackground);
    return colours.chartBackground;
}

void CStudyPane::DrawGrid(CDC* dc, const ChartColorTable& colours, const CRect& rect)
{
    // The chart is used below without a null check, which DrawPane has already made.
    const CTimeScalePane* time = TimeAxis();
    if (m_chart->grid != 0)
    {
        if (time != nullptr)
            time->DrawGridLines(dc, colours, rect);
        m_primary->GetAxis().DrawAllGridLines(dc, colours.grid, rect);
    }
    if (m_chart->crossHairs != 0)
    {
        if (time != nullptr)
            time->DrawMarker(dc, colours.crosshairs, rect);
        m_primary->GetAxis().DrawLastValueLine(dc, colours.crosshairs, rect);
    }
}

COLORREF CStudyPane::GetLegendBackground() const
{
    return m_chart->GetColors().chartBackground;
}

// Shared by drawing and hit testing so the legend text and its clickable area line up. It is at
// least 2, even without a chart.
int CStudyPane::LegendMargin() const
{
    return m_chart != nullptr ? std::max(m_chart->halfAverageCharWidth, 2) : 2;
}

void CStudyPane::DrawPane(CDC* dc)
{
    if (m_chart == nullptr)
        return;
    // The lock is held for the whole drawing, so nothing between here and UnlockData may return
    // early.
    m_chart->LockData();
    const ChartColorTable& colours = m_chart->GetColors();
    CFont* oldFont = dc->SelectObject(&m_chart->normalFont);
    dc->SetTextColor(colours.text);
    dc->SetTextAlign(TA_LEFT | TA_TOP);

    CRect plot;
    GetClientRect(&plot);
    const int strip = GetStripHeight();
    if (strip > 0)
    {
        CRect stripRect(plot.left, plot.bottom - strip, plot.right, plot.bottom);
        // The strip is cut off before anything else is painted, so the background, grid and
        // studies all work with the reduced plot.
        plot.bottom -= strip;
        dc->FillSolidRect(&stripRect, GetSysColor(COLOR_BTNFACE));
    }
    const COLORREF background = FillBackground(dc, colours, plot);

    const CTimeScalePane* time = TimeAxis();
    if (m_chart->GetDataSet() != nullptr && m_chart->GetBarCount() > 0)
    {
        const std::vector<CStudy*> shown = GetShownStudies();
        // Goes backwards so that the first study is painted last and ends up on top. This pass
        // puts backgrounds and attached lines under the grid, and the second pass puts the studies
        // over it.
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        {
            CStudy& study = **it;
            const CVerticalPriceScale& axis = ScalePaneFor(study).GetAxis();
            study.DrawBackground(dc, plot, axis, time);
            study.DrawAttachedLines(dc, plot, axis, time, background);
        }
        DrawGrid(dc, colours, plot);
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        {
            CStudy& study = **it;
            const CVerticalPriceScale& axis = ScalePaneFor(study).GetAxis();
            // The study chooses whether its line handles go over or under its own drawing.
            if (study.DrawsBeforeLines())
            {
                study.Draw(dc, plot, axis, time);
                study.DrawAttachedLineHandles(dc, plot, axis, time, background);
            }
            else
            {
                study.DrawAttachedLineHandles(dc, plot, axis, time, background);
                study.Draw(dc, plot, axis, time);
            }
        }
        if ((InteractionFlags() & 0x40) != 0)
        {
            dc->SetBkMode(OPAQUE);
            // Legend lines run forwards from the top, one lineHeight each. LegendHitTest reverses
            // this arithmetic, so the two must change together.
            int y = plot.top;
            for (CStudy* study : shown)
            {
                std::string title;
                study->GetTitle(title);
                const bool hovered = IndexOfStudy(study) == m_hoveredLegend;
                dc->SetBkColor(hovered ? GetSysColor(COLOR_HIGHLIGHT) : GetLegendBackground());
                dc->SetTextColor(hovered ? GetSysColor(COLOR_HIGHLIGHTTEXT) : study->GetColor());
                dc->TextOut(LegendMargin(), y, title);
                y += m_chart->lineHeight;
            }
        }
    }
    dc->SelectObject(oldFont);
    m_chart->UnlockData();
}

// Returns the index in the full study list, not the legend line. In tabbed mode with tab 2
// selected, a hit on the only line returns 2.
int CStudyPane::LegendHitTest(int x, int y) const
{
    if (m_chart == nullptr || m_chart->lineHeight <= 0)
        return -1;
    const std::vector<CStudy*> shown = GetShownStudies();
    if (shown.empty())
        return -1;
    const int top = 0; // the client area's upper edge
    if (y < top)
        return -1;
    const int line = (y - top) / m_chart->lineHeight;
    if (line >= static_cast<int>(shown.size()))
        return -1;
    CStudy* study = shown[static_cast<size_t>(line)];
    std::string title;
    study->GetTitle(title);
    int width = 0;
    if (GetSafeHwnd() != nullptr)
    {
        // GetDC is not const, though measuring text changes nothing in the pane. The old font goes
        // back in before the DC is released.
        auto* self = const_cast<CStudyPane*>(this);
        if (CDC* dc = self->GetDC())
        {
            CFont* old = dc->SelectObject(&m_chart->normalFont);
            width = dc->GetTextExtent(title).cx;
            dc->SelectObject(old);
            self->ReleaseDC(dc);
        }
    }
    if (x >= LegendMargin() + width)
        return -1;
    return IndexOfStudy(study);
}

// The caller must destroy the returned menu. A pane with one study gets commands for that study,
// and any other count gets the commands for the group.
HMENU CStudyPane::BuildContextMenu() const
{
    HMENU menu = ::CreatePopupMenu();
    HMENU lines = BuildRemoveLinesMenu();
    if (GetStudyCount() == 1)
    {
        ::AppendMenu(menu, MF_STRING, ID_STUDY_PROPERTIES, "Properties...");
        ::AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(lines), "Remove Lines");
        ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenu(menu, MF_STRING, ID_STUDY_REMOVE, "Remove");
    }
    else
    {
        ::AppendMenu(menu, MF_STRING, ID_DISPLAY_TABBED, "Display Tabbed");
        ::AppendMenu(menu, MF_STRING, ID_SHARE_SCALE, "Share Scale");
        ::AppendMenu(menu, MF_STRING, ID_SEPARATE_STUDIES, "Separate Studies");
        ::AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(lines), "Remove Lines");
        ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenu(menu, MF_STRING, ID_STUDY_REMOVE, "Remove All");
        BuildStudyMenu(menu, 2);
        ::CheckMenuItem(menu, ID_DISPLAY_TABBED, MF_BYCOMMAND | (m_tabbed ? MF_CHECKED : MF_UNCHECKED));
        ::CheckMenuItem(menu, ID_SHARE_SCALE, MF_BYCOMMAND | (IsScaleShared() ? MF_CHECKED : MF_UNCHECKED));
    }
    // The position of the lines popup differs between the two layouts, so it is found by its
    // handle. A popup has no command id of its own and has to be greyed by position.
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
    {
        if (::GetSubMenu(menu, i) != lines)
            continue;
        if (!HasLines(false))
            ::EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_GRAYED);
        else if (!HasLines(true))
            ::EnableMenuItem(lines, ID_REMOVE_LINES_CURRENT, MF_BYCOMMAND | MF_GRAYED);
    }
    return menu;
}

void CStudyPane::ShowContextMenu(int x, int y)
{
    HMENU menu = BuildContextMenu();
    // 0 means that the menu was dismissed without a choice.
    const UINT command = TrackMenu(menu, x, y);
    ::DestroyMenu(menu);
    if (command != 0)
        OnPaneCommand(command);
}

void CStudyPane::EditFirstStudy()
{
    CStudy* study = GetFirstStudy();
    if (study == nullptr)
        return;
    const int result = study->EditProperties(this, CollectInputChoices(*study), false);
    if (result == kStudyDialogRemove)
    {
        // Removal is left to the chart, and the study is not touched after this.
        Emit(CChartInfo::STUDY_PANE_REMOVE);
        return;
    }
    if (result == kStudyDialogOk)
    {
        RefreshTabTitles();
        // New inputs make old results stale, here and in dependent studies, so both are reset
        // before the data set is bound again and the values calculated. Scales follow, as they
        // depend on the new values.
        study->Reset();
        study->ResetDependents();
        study->OnDataSetBound(m_chart != nullptr ? m_chart->GetDataSet() : nullptr);
        study->Calculate();
        UpdatePaneScales(true);
        if (GetSafeHwnd() != nullptr)
        {
            Invalidate(FALSE);
            UpdateWindow();
        }
        Emit(CChartInfo::STUDY_PANE_CHANGED);
    }
    if (m_chart != nullptr)
        m_chart->SetFocus();
}

// Returns true if the id belongs to the pane, even when the study index turns out to be invalid or
// its study cannot be removed. False lets OnCommand pass it to the base class.
bool CStudyPane::OnPaneCommand(UINT id)
{
    if (id >= ID_EDIT_STUDY_FIRST && id <= ID_EDIT_STUDY_LAST)
    {
        const int count = GetStudyCount();
        const int result = EditStudy(static_cast<int>(id - ID_EDIT_STUDY_FIRST));
        if (result == kStudyDialogOk)
        {
            RefreshTabTitles();
            Emit(CChartInfo::STUDY_PANE_CHANGED);
        }
        else if (result == kStudyDialogRemove && GetStudyCount() < count && GetStudyCount() > 0)
        {
            Emit(CChartInfo::STUDY_PANE_CHANGED);
        }
        return true;
    }
    if (id >= ID_REMOVE_STUDY_FIRST && id <= ID_REMOVE_STUDY_LAST)
    {
        const int index = static_cast<int>(id - ID_REMOVE_STUDY_FIRST);
        const CStudy* study = GetStudy(index);
        if (study != nullptr && study->removable)
            RemoveStudy(index, true);
        return true;
    }
    switch (id)
    {
    case ID_REMOVE_LINES_CURRENT:
        RemoveLinesForSymbol();
        return true;
    case ID_REMOVE_LINES_ALL:
        RemoveLinesAllSymbols();
        return true;
    case ID_STUDY_PROPERTIES:
        EditFirstStudy();
        return true;
    case ID_DISPLAY_TABBED:
        SetTabbed(!m_tabbed);
        Emit(CChartInfo::STUDY_PANE_CHANGED);
        return true;
    case ID_SHARE_SCALE:
        SetScaleShared(!IsScaleShared());
        UpdatePaneScales(true);
        if (GetSafeHwnd() != nullptr)
            Invalidate(TRUE);
        Emit(CChartInfo::STUDY_PANE_CHANGED);
        return true;
    case ID_SEPARATE_STUDIES:
        Emit(CChartInfo::STUDY_PANE_SPLIT);
        return true;
    case ID_STUDY_REMOVE:
        Emit(CChartInfo::STUDY_PANE_REMOVE);
        return true;
    default:
        return false;
    }
}

void CStudyPane::OnMouseDown(UINT flags, int x, int y)
{
    if (m_hoveredLegend >= 0 && (InteractionFlags() & 0x80) != 0)
    {
        // Pressing on a hovered legend hands over to a drag. The base class leave handler is
        // called directly, bypassing the override that clears m_hoveredLegend, and the index is
        // written back so it is still set when the drag message goes out.
        const int held = m_hoveredLegend;
        if (GetSafeHwnd() != nullptr)
        {
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof(track);
            // Cancels the pending leave request, so no WM_MOUSELEAVE from it follows during the
            // drag.
            track.dwFlags = TME_LEAVE | TME_CANCEL;
            track.hwndTrack = GetSafeHwnd();
            TrackMouseEvent(&track);
        }
        m_tracking = false;
        CDataPane::OnMouseLeave();
        m_hoveredLegend = held;
        Emit(CChartInfo::STUDY_PANE_DRAG);
        return;
    }
    CDataPane::OnMouseDown(flags, x, y);
}

void CStudyPane::OnMouseMove(UINT flags, int x, int y)
{
    CDataPane::OnMouseMove(flags, x, y);
    // The highlight stays as it is while the user pans or drags a study.
    if (IsPanning() || GetGrabbedStudy() >= 0)
        return;
    const int hovered = LegendHitTest(x, y);
    if (hovered != m_hoveredLegend)
    {
        m_hoveredLegend = hovered;
        Repaint();
    }
}

void CStudyPane::OnMouseLeave()
{
    if (m_hoveredLegend != -1)
    {
        m_hoveredLegend = -1;
        Repaint();
    }
    CDataPane::OnMouseLeave();
}

int CStudyPane::OnCreate(LPCREATESTRUCT cs)
{
    if (CDataPane::OnCreate(cs) == -1)
        return -1;
    // The strip starts hidden, as WS_VISIBLE is not given. UpdateTabs shows it.
    if (!m_tabs.Create(WS_CHILD | TCS_BOTTOM, CRect(0, 0, 100, 100), this, kTabCtrlId))
        return -1;
    if (m_chart != nullptr)
        m_tabs.SetTabFont(&m_chart->normalFont);
    // Studies can be added before the window exists, and InsertStudy then makes no tabs, so they
    // are made here.
    RebuildTabs();
    if (GetStudyCount() > 0)
        m_tabs.SetCurSel(m_selectedTab);
    return 0;
}

void CStudyPane::LayoutTabs()
{
    if (m_tabs.GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int height = m_tabs.GetItemHeight();
    m_tabs.MoveWindow(0, client.bottom - height, client.Width(), height, TRUE);
}

void CStudyPane::OnSize(UINT type, int cx, int cy)
{
    CDataPane::OnSize(type, cx, cy);
    LayoutTabs();
}

BOOL CStudyPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == kTabCtrlId && header->code == TCN_SELCHANGE)
    {
        const int selected = m_tabs.GetCurSel();
        // GetCurSel returns -1 when nothing is selected, in which case the previous tab stays in
        // use.
        if (selected >= 0 && selected < GetStudyCount())
            m_selectedTab = selected;
        SelectTabScales(m_selectedTab);
        UpdatePaneScales(true);
        RepaintAll();
        if (result != nullptr)
            *result = 0;
        return TRUE;
    }
    return CDataPane::OnNotify(wParam, lParam, result);
}

BOOL CStudyPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // lParam is 0 for menu and accelerator commands. Messages from child controls carry a window
    // handle and go to the base class.
    if (lParam == 0 && OnPaneCommand(LOWORD(wParam)))
        return TRUE;
    return CDataPane::OnCommand(wParam, lParam);
}

LRESULT CStudyPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDBLCLK)
    {
        // The cast to short keeps the sign, so 0xFFFF becomes -1 and not 65535.
        const int x = static_cast<short>(LOWORD(lParam));
        const int y = static_cast<short>(HIWORD(lParam));
        const int hit = LegendHitTest(x, y);
        if (hit >= 0)
        {
            if (m_chart != nullptr)
                m_chart->EmitPaneClicked();
            if (EditStudy(hit) == kStudyDialogOk)
            {
                RefreshTabTitles();
                Emit(CChartInfo::STUDY_PANE_CHANGED);
            }
            // A double click on a legend ends here and does not reach the base class, whatever the
            // dialog returned.
            return 0;
        }
    }
    return CDataPane::WindowProc(message, wParam, lParam);
}
