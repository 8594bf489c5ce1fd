/*
 * Keeps a page position, filters and sort order in m_criteria and turns each change into a data
 * request and a list of badges. Navigate, the badge clicks and the bar's callbacks change the
 * criteria; RequestData then builds the symbol list, shows prefilled badges and hands the request
 * to the runner. The completion comes back through RequestLink and a posted message to
 * OnDataReady, which parses into m_full, filters into m_shown and sorts. Children report through
 * callbacks and are updated through signals, so ConnectChildren has to run before the first
 * EmitAfterLoad. Of this state the request pointers are shared with the worker, and the link's
 * lock guards them.
 */
#include "views/grouprotation/GroupRotationView.h"

#include "chart/ViewShell.h"
#include "core/data/LockOrder.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/PrivateFonts.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/GroupSectorDirectory.h"
#include "dataservice/SymbolList.h"
#include "platform/paint/Dc.h"
#include "platform/window/NonClient.h"
#include "studies/framework/ChartShell.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "views/grouprotation/BadgeWindow.h"
#include "views/grouprotation/GroupRotationCriteriaBar.h"
#include "views/grouprotation/GroupRotationHeader.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <mutex>

// What a request's completion may reach of the view, on the data-service worker. The view
// detaches (view := null) before it goes, so a late completion finds nobody to post to.
struct GroupStrengthView::RequestLink
{
    // Guards view, current and finished here, and the view's m_request as well, so that the worker
    // and the UI thread see one consistent set.
    lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the group strength view's request link"};
    GroupStrengthView* view = nullptr;
    // Both request pointers serve as identities to compare and are not dereferenced; the view's
    // m_request is what keeps the current request alive.
    const CGroupStrengthRequest* current = nullptr;
    const CGroupStrengthRequest* finished = nullptr;

    // The check and the post happen under one lock. Were the lock released in between, the view
    // could detach and be destroyed before PostMessage used its pointer. A request that is no
    // longer current is dropped here without a message.
    void OnDone(const std::shared_ptr<CGroupStrengthRequest>& request)
    {
        std::lock_guard guard(lock);
        if (view == nullptr || request == nullptr || request.get() != current)
            return;
        finished = current;
        view->PostMessage(kDataReadyMessage, 0, 0);
    }
};

namespace grouprotationview_detail
{
// A function-local static, so it is constructed at the first call and does not depend on the
// initialization order of other globals.
GroupStrengthView::RequestRunner& DefaultRunner()
{
    static GroupStrengthView::RequestRunner runner;
    return runner;
}

constexpr const char* kTitle = "Group Rotation";
constexpr const char* kFields[] = {"mtrend", "mrotate", "ltrend", "civc90rng", "civp90rng", "last"};
// Shared by DrawPane and OnCtlColor, so the pane and the controls take their background from the
// same colour band.
constexpr int kViewBand = 0;
} // namespace grouprotationview_detail

// Affects views constructed afterwards; an existing view keeps the copy its constructor took.
void GroupStrengthView::SetDefaultRequestRunner(RequestRunner runner)
{
    grouprotationview_detail::DefaultRunner() = std::move(runner);
}

// The runner is chosen in three steps: the argument, the process-wide default, then the
// data-service client. Calling an empty std::function throws, so m_runner must hold a target
// before RequestData uses it. The header, bar and badge objects are made here, but their windows
// only in OnCreate.
GroupStrengthView::GroupStrengthView(int linkChannel, GroupSectorDirectory* directory, SymbolList* symbols,
                                     RequestRunner runner)
    : m_directory(directory != nullptr ? *directory : GroupSectorDirectory::GetInstance()),
      m_symbols(symbols != nullptr ? *symbols : SymbolList::GetInstance()), m_runner(std::move(runner)),
      m_linkGroup(linkChannel), m_link(std::make_shared<RequestLink>())
{
    m_viewKind = kViewKind;
    m_criteria.spacing = 2;
    if (!m_runner)
        m_runner = grouprotationview_detail::DefaultRunner();
    if (!m_runner)
        m_runner = [](std::shared_ptr<CGroupStrengthRequest> request)
        { DataServiceClient::GetInstance().RequestGroupStrength(std::move(request)); };
    // The link has to know the view before the first request goes out, since OnDone drops
    // completions while view is null.
    m_link->view = this;
    m_header = std::make_shared<GroupStrengthHeader>(m_directory);
    m_bar = std::make_shared<DlgGroupStrengthCriteria>(this, &m_criteria);
    m_badges = std::make_shared<BadgeScrollWnd>();
}

// Detaches again although OnDestroy does so too, because a view whose window was never created
// gets no OnDestroy. The handle checks cover the same case for the children.
GroupStrengthView::~GroupStrengthView()
{
    {
        std::lock_guard guard(m_link->lock);
        m_link->view = nullptr;
        m_link->current = nullptr;
    }
    // The children go before the signals they are connected to.
    if (m_badges && m_badges->GetSafeHwnd() != nullptr)
        m_badges->DestroyWindow();
    if (m_bar && m_bar->GetSafeHwnd() != nullptr)
        m_bar->DestroyWindow();
    if (m_header && m_header->GetSafeHwnd() != nullptr)
        m_header->DestroyWindow();
}

// ---- Creation and layout ---------------------------------------------------------------

int GroupStrengthView::OnCreate(LPCREATESTRUCT cs)
{
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    // Held in a scoped_connection: the slot captures this, and OnDestroy cuts it while the object
    // still exists.
    m_schemeConnection = GetMXVisualManager()->SchemeChanged.connect([this] { OnSchemeChanged(); });
    if (!m_header->Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 100, 42), this,
                          kHeaderId))
        return -1;
    if (!m_bar->Create(DlgGroupStrengthCriteria::kTemplateId, this))
        return -1;
    m_bar->SetFont(&GetPrivateFonts().font10);
    m_bar->ShowWindow(SW_SHOW);
    // The heights the header and the bar have at creation become their fixed heights in OnSize.
    // They are measured before the badge window is created, which is the point from which OnSize
    // starts to lay out.
    CRect rect;
    m_header->GetClientRect(&rect);
    m_headerHeight = rect.Height();
    m_bar->GetClientRect(&rect);
    m_barHeight = rect.Height();
    if (!m_badges->Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                          CRect(0, 0, 100, 100), this, kBadgeWindowId))
        return -1;
    // Connected before EmitAfterLoad, because RequestData sends nothing while the table it needs
    // is not loaded. The announcement of the loaded table is then what triggers the first request.
    m_directoryConnection = m_directory.ConnectChanged([this] { OnDirectoryChanged(); });
    m_symbolsConnection = m_symbols.ConnectChanged([this] { OnSymbolListChanged(); });
    ConnectChildren();
    // Starting values, set before EmitAfterLoad because that call already sends a request and
    // updates the children from them; days, for instance, becomes the request's barCount of 10.
    m_criteria.longTrend = false;
    m_criteria.days = 10;
    m_criteria.spacing = 1;
    m_criteria.asOfDate = -1;
    EmitAfterLoad();
    return 0;
}

// Wires both directions: std::function members carry actions up to the view, signals carry state
// down. Call it once per view, as a second call would connect every signal slot again. The slots
// hold raw child pointers, so no signal may be emitted after a child object is gone.
void GroupStrengthView::ConnectChildren()
{
    GroupStrengthHeader* header = m_header.get();
    // Passing nullptr as text marks a plain navigation: it clears the highlight but keeps the date
    // and minimum price. ShowSymbol passes a text and gets the opposite.
    header->navigationCallback = [this](int id, int rotation, int strength)
    { Navigate(id, rotation, strength, nullptr); };
    header->symbolCallback = [this](const std::string& symbol) { ShowSymbol(symbol); };
    breadcrumbSignal.connect(
        [header](int market, int sector, int group, GroupStrengthCriteria::currentpage_t page)
        { header->OnPageChanged(market, sector, group, page); });

    DlgGroupStrengthCriteria* bar = m_bar.get();
    bar->criteriaChanged = [this](bool minPrice) { OnCriteriaChanged(minPrice); };
    bar->sortChanged = [this](GroupStrengthCriteria::sortorder_t column, bool ascending)
    { OnSortChanged(column, ascending); };
    resetSignal.connect([bar] { bar->RefreshFromCriteria(); });
    sortSignal.connect([bar](GroupStrengthCriteria::sortorder_t column, bool ascending)
                       { bar->ShowSort(column, ascending); });

    BadgeScrollWnd* badges = m_badges.get();
    badges->clickHandler = [this](int index, bool twice) { OnBadgeClick(index, twice); };
    badges->openChartHandler = [this](int index) { OpenBadgeChart(index); };
    badges->menuFilter = [this](int index) { return IsSymbolBadge(index); };
    badgeSettingsSignal.connect([badges](const badgesettings::BadgeWESettings& settings)
                                { badges->OnSettings(settings); });
    GridOfBadgesWE* grid = &badges->GetGrid();
    // The grid holds no reference to m_shown; it asks for badges by index and learns the number of
    // them from badgeCountSignal.
    grid->badgeSource = [this](int index) { return GetBadge(index); };
    grid->relayoutHandler = [badges] { badges->Relayout(); };
    badgeCountSignal.connect([grid](int count, GroupStrengthCriteria::currentpage_t page)
                             { grid->SetBadgeCount(count, page); });
    selectedIndexSignal.connect([grid](int index) { grid->OnSelectedIndex(index); });
}

// Brings all children in line with m_criteria. RequestData may return early when a table is not
// loaded, so the badge settings are sent here regardless. The selected index follows RequestData
// because it refers to a position in the list that call fills.
void GroupStrengthView::EmitAfterLoad()
{
    resetSignal();
    RequestData();
    badgeSettingsSignal(m_criteria.MakeBadgeSettings());
    breadcrumbSignal(m_criteria.marketId, m_criteria.sectorId, m_criteria.groupId, m_criteria.page);
    selectedIndexSignal(m_criteria.selectedIndex);
    sortSignal(m_criteria.sortOrder, m_criteria.ascending);
    UpdateTitle();
}

// Cuts the announcements first, so that none can start a new request while the window goes down.
// SetCurrentRequest takes the link's lock itself and is therefore called outside the guarded
// block. Once view is null, a late completion posts nothing.
void GroupStrengthView::OnDestroy()
{
    m_directoryConnection.disconnect();
    m_symbolsConnection.disconnect();
    m_schemeConnection.disconnect();
    SetCurrentRequest(nullptr);
    {
        std::lock_guard guard(m_link->lock);
        m_link->view = nullptr;
    }
    CBaseChartWnd::OnDestroy();
}

void GroupStrengthView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    // Size messages can arrive during creation. The badge window is created last, so its handle
    // means the header and the bar exist and their heights are known.
    if (!m_header || m_header->GetSafeHwnd() == nullptr || m_badges->GetSafeHwnd() == nullptr)
        return;
    // Each edge is clamped to the client height, so no child gets a negative height. With a header
    // of 42, a bar of 30 and cy of 60, the header gets 42, the bar 18 and the badge window starts
    // at 60 with height 0.
    const int h1 = std::min(m_headerHeight, cy);
    const int y2 = std::min(m_headerHeight + m_barHeight, cy);
    const int y3 = std::min(y2 + kBadgeWindowGap, cy);
    const UINT flags = SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER;
    m_header->SetWindowPos(nullptr, 0, 0, cx, h1, flags);
    m_bar->SetWindowPos(nullptr, 0, h1, cx, y2 - h1, flags);
    m_badges->SetWindowPos(nullptr, 0, y3, cx, cy - y3, flags);
}

void GroupStrengthView::OnGetMinMaxInfo(MINMAXINFO* info)
{
    info->ptMinTrackSize = CPoint(kMinTrackWidth, kMinTrackHeight);
}

BOOL GroupStrengthView::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    // Integer division by WHEEL_DELTA (120) gives whole notches with a sign: a delta of -240 gives
    // -2 and posts two SB_LINEDOWN messages.
    const int notches = delta / WHEEL_DELTA;
    if (m_badges && m_badges->GetSafeHwnd() != nullptr)
    {
        for (int i = 0; i < std::abs(notches); ++i)
            m_badges->PostMessage(WM_VSCROLL, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    }
    return CBaseChartWnd::OnMouseWheel(flags, delta, point);
}

// Once OnSize has placed the children, what remains visible of this fill is the strip of
// kBadgeWindowGap pixels between the bar and the badge window.
void GroupStrengthView::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().BandColor(grouprotationview_detail::kViewBand));
}

CBrush* GroupStrengthView::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, grouprotationview_detail::kViewBand, 0);
}

BOOL GroupStrengthView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Maps the four filter buttons to Navigate's rotation and strength arguments. One of the two
    // is nonzero in each row, so Navigate ignores the id 0 passed with them.
    const struct
    {
        int id, rotation, strength;
    } filters[] = {{DlgGroupStrengthCriteria::kRotatingUpId, 1, 0},
                   {DlgGroupStrengthCriteria::kRotatingDownId, -1, 0},
                   {DlgGroupStrengthCriteria::kStrengthUpId, 0, 1},
                   {DlgGroupStrengthCriteria::kStrengthDownId, 0, -1}};
    for (const auto& filter : filters)
    {
        if (filter.id == id)
        {
            Navigate(0, filter.rotation, filter.strength, nullptr);
            // Takes the keyboard focus back from the pressed button to the view.
            SetFocus();
            return TRUE;
        }
    }
    return CBaseChartWnd::OnCommand(wParam, lParam);
}

LRESULT GroupStrengthView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kDataReadyMessage)
    {
        // An exception skips the call at the end of OnDataReady that drops the request, so the
        // handler does it instead. Without that the finished request would stay current.
        try
        {
            return OnDataReady();
        }
        catch (const std::exception&)
        {
            // A reply that cannot be read leaves the prefilled list on screen.
            SetCurrentRequest(nullptr);
            return 0;
        }
    }
    return CBaseChartWnd::WindowProc(message, wParam, lParam);
}

// ---- Window-base operations ------------------------------------------------------------

void GroupStrengthView::SaveSettings(CFlexiStore& store)
{
    // Two nested groups: the placement goes in the outer one, the criteria in the inner one.
    // LoadSettings has to open and read them in the same order.
    store.BeginGroup();
    SavePlacement(store);
    store.BeginGroup();
    // In template mode the link group is written as kNoLink, so a template does not carry this
    // window's channel along.
    m_criteria.Save(store, store.templateMode ? LinkManager::kNoLink : m_linkGroup);
    store.EndGroup();
    store.EndGroup();
}

void GroupStrengthView::LoadSettings(CFlexiStore& store, int)
{
    store.BeginGroup();
    LoadPlacement(store);
    store.BeginGroup();
    m_criteria.Load(store, m_linkGroup);
    store.EndGroup();
    store.EndGroup();
    // Loading replaced the criteria as a whole, so every child is updated and the data requested
    // anew.
    EmitAfterLoad();
}

// A symbol sent without force is ignored, and the page the user is on stays.
void GroupStrengthView::SetSymbol(const std::string& symbol, int, int, int, int force)
{
    if (force)
        ShowSymbol(symbol);
}

void GroupStrengthView::SetLinkChannel(int channel)
{
    m_linkGroup = channel;
    GetMainFrameReady();
    if (GetSafeHwnd() != nullptr)
    {
        SetFocus();
        Invalidate();
    }
}

// Gives "Group Rotation: " followed by the page text, or the bare title when that text is empty.
// The text comes from the directory, so OnDirectoryChanged calls this again.
void GroupStrengthView::UpdateTitle()
{
    std::string title = grouprotationview_detail::kTitle;
    const std::string page = m_criteria.GetPageText(m_directory);
    if (!page.empty())
        title += ": " + page;
    if (GetSafeHwnd() != nullptr)
        SetFrameTitle(title.c_str());
}

// ---- Navigation and clicks -------------------------------------------------------------

void GroupStrengthView::Navigate(int id, int rotation, int strength, const char* text)
{
    GroupStrengthCriteria next = m_criteria;
    m_highlight = text != nullptr ? text : "";
    if (text != nullptr)
    {
        next.asOfDate = -1;
        next.minPrice = 0;
    }
    next.selectedIndex = 0;
    if (rotation != 0 || strength != 0)
    {
        next.page = rotation > 0   ? GroupStrengthCriteria::pageRotatingUp
                    : rotation < 0 ? GroupStrengthCriteria::pageRotatingDown
                    : strength > 0 ? GroupStrengthCriteria::pageStrengthUp
                                   : GroupStrengthCriteria::pageStrengthDown;
        next.sectorId = -1;
        next.groupId = -1;
    }
    else
    {
        next.SetPageFromId(id, m_directory);
    }
    // Moving to the page already shown sends no request, it just updates the highlight. The range
    // test relies on the enum running from pageMarket to pageGroup without a filter page in
    // between, so pressing a filter again does request fresh data. This path leaves m_criteria
    // untouched, including the selected index.
    const bool samePage = next.page >= GroupStrengthCriteria::pageMarket &&
                          next.page <= GroupStrengthCriteria::pageGroup && next.page == m_criteria.page &&
                          next.marketId == m_criteria.marketId && next.sectorId == m_criteria.sectorId &&
                          next.groupId == m_criteria.groupId && next.asOfDate == m_criteria.asOfDate &&
                          next.minPrice == m_criteria.minPrice;
    if (samePage)
    {
        if (HighlightBadges(m_shown, m_highlight))
            badgeCountSignal(static_cast<int>(m_shown.size()), m_criteria.page);
        return;
    }
    m_criteria = next;
    breadcrumbSignal(m_criteria.marketId, m_criteria.sectorId, m_criteria.groupId, m_criteria.page);
    selectedIndexSignal(m_criteria.selectedIndex);
    // The date and the minimum price were reset above, so the bar has to read the criteria again
    // to show them.
    if (text != nullptr)
        resetSignal();
    RequestData();
    UpdateTitle();
}

// Looks for a stock first and opens the page of its group; otherwise the text is looked up as a
// name in the directory. Either way the text goes along as the highlight.
void GroupStrengthView::ShowSymbol(const std::string& text)
{
    if (const SymbolListRecord* record = m_symbols.Find(text))
    {
        Navigate(record->groupId, 0, 0, text.c_str());
        return;
    }
    Navigate(m_directory.FindByName(text).id, 0, 0, text.c_str());
}

// A double click opens a chart or moves to the badge's page; a single click publishes the symbol
// to the link group. An index out of range gives a null badge, which is never published and on a
// double click navigates with id -1.
void GroupStrengthView::OnBadgeClick(int index, bool doubleClick)
{
    const bool exists = index >= 0 && index < static_cast<int>(m_shown.size());
    const strength_badge_s* badge = exists ? &m_shown[index] : nullptr;
    // Needs a badge, a link group other than kNoLink and a symbol that does not begin with '$'.
    // The length is tested first, so symbol[0] is not read from an empty string.
    const bool publishable = badge != nullptr && m_linkGroup != LinkManager::kNoLink &&
                             (badge->symbol.empty() || badge->symbol[0] != '$');
    bool answered = false;
    if (m_criteria.page == GroupStrengthCriteria::pageGroup && publishable)
    {
        // The answers tell whether some linked window has taken the symbol: a single 1 among them
        // is enough, and a double click then opens no additional chart.
        const std::vector<int> answers =
            LinkManager::GetInstance().PublishTextForAnswers(m_linkGroup, badge->symbol);
        answered = std::find(answers.begin(), answers.end(), 1) != answers.end();
    }
    if (doubleClick)
    {
        m_highlight.clear();
        if (m_criteria.page == GroupStrengthCriteria::pageGroup && badge != nullptr && badge->dir_id == -1)
        {
            // Copied because badge points into m_shown and would dangle if that list were rebuilt.
            const std::string symbol = badge->symbol;
            if (!answered)
                OpenChart(symbol);
            m_criteria.selectedIndex = index;
        }
        else
        {
            m_criteria.selectedIndex = 0;
            // The last use of badge in this branch; RequestData on the next line may refill
            // m_shown and leave the pointer dangling.
            m_criteria.SetPageFromId(badge != nullptr ? badge->dir_id : -1, m_directory);
            RequestData();
            breadcrumbSignal(m_criteria.marketId, m_criteria.sectorId, m_criteria.groupId, m_criteria.page);
        }
    }
    else if (m_criteria.page != GroupStrengthCriteria::pageGroup)
    {
        if (publishable)
            LinkManager::GetInstance().PublishText(m_linkGroup, badge->symbol);
        m_criteria.selectedIndex = index;
    }
    selectedIndexSignal(m_criteria.selectedIndex);
    UpdateTitle();
}

void GroupStrengthView::OpenChart(const std::string& symbol)
{
    if (IChartShell* shell = GetChartShell())
        shell->OpenViewForSymbol(kChartCommand, symbol, m_linkGroup);
}

void GroupStrengthView::OpenBadgeChart(int index)
{
    if (index >= 0 && index < static_cast<int>(m_shown.size()))
        OpenChart(m_shown[index].symbol);
}

bool GroupStrengthView::IsSymbolBadge(int index) const
{
    return index >= 0 && index < static_cast<int>(m_shown.size()) &&
           m_shown[index].kind == strength_badge_s::kindStock;
}

// Hands out a copy, so a badge held by the grid stays valid when m_shown is refilled or sorted.
// The copy does not follow later changes, and an index out of range gives an empty pointer.
boost::shared_ptr<strength_badge_s> GroupStrengthView::GetBadge(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_shown.size()))
        return {};
    return boost::make_shared<strength_badge_s>(m_shown[index]);
}

// ---- Criteria and sort -----------------------------------------------------------------

void GroupStrengthView::OnCriteriaChanged(bool minPriceChanged)
{
    RequestData();
    if (minPriceChanged)
    {
        FilterBadges();
        SortBadges(m_shown, m_criteria.sortOrder, m_criteria.ascending);
        badgeCountSignal(static_cast<int>(m_shown.size()), m_criteria.page);
    }
    else
    {
        badgeSettingsSignal(m_criteria.MakeBadgeSettings());
    }
}

// A click on the current column reverses the direction passed in: (current column, true) sorts
// descending. Another column starts ascending whatever was passed. The order is applied to m_shown
// alone; m_full keeps the order of the reply.
void GroupStrengthView::OnSortChanged(GroupStrengthCriteria::sortorder_t column, bool ascending)
{
    if (column == m_criteria.sortOrder)
        m_criteria.ascending = !ascending;
    else
    {
        m_criteria.sortOrder = column;
        m_criteria.ascending = true;
    }
    SortBadges(m_shown, m_criteria.sortOrder, m_criteria.ascending);
    sortSignal(m_criteria.sortOrder, m_criteria.ascending);
    badgeSettingsSignal(m_criteria.MakeBadgeSettings());
}

// ---- Data side -------------------------------------------------------------------------

void GroupStrengthView::SetCurrentRequest(std::shared_ptr<CGroupStrengthRequest> request)
{
    std::lock_guard guard(m_link->lock);
    m_request = std::move(request);
    m_link->current = m_request.get();
    m_link->finished = nullptr;
}

std::shared_ptr<CGroupStrengthRequest> GroupStrengthView::GetCurrentRequest() const
{
    std::lock_guard guard(m_link->lock);
    return m_request;
}

void GroupStrengthView::UpdateFilterButtons()
{
    if (!m_bar || m_bar->GetSafeHwnd() == nullptr)
        return;
    // The literals 4 to 7 are compared with the numeric value of the page, so a renumbering of
    // currentpage_t has to be followed here. On other pages all four buttons are cleared.
    const int page = m_criteria.page;
    m_bar->CheckDlgButton(DlgGroupStrengthCriteria::kRotatingUpId, page == 4 ? BST_CHECKED : BST_UNCHECKED);
    m_bar->CheckDlgButton(DlgGroupStrengthCriteria::kRotatingDownId, page == 5 ? BST_CHECKED : BST_UNCHECKED);
    m_bar->CheckDlgButton(DlgGroupStrengthCriteria::kStrengthUpId, page == 6 ? BST_CHECKED : BST_UNCHECKED);
    m_bar->CheckDlgButton(DlgGroupStrengthCriteria::kStrengthDownId, page == 7 ? BST_CHECKED : BST_UNCHECKED);
}

void GroupStrengthView::RequestData()
{
    using namespace grouprotationview_detail;
    UpdateFilterButtons();
    // Dropped before the early returns below, so a reply for the previous page cannot land on the
    // new one even when no new request is sent.
    SetCurrentRequest(nullptr);
    const int page = m_criteria.page;
    // Without its table the page has no symbols to ask for. OnDirectoryChanged and
    // OnSymbolListChanged call this function again when the tables change.
    if ((page == GroupStrengthCriteria::pageMarket || page == GroupStrengthCriteria::pageSector) &&
        !m_directory.IsLoaded())
        return;
    if (page == GroupStrengthCriteria::pageGroup && !m_symbols.IsLoaded())
        return;

    // The completion captures the link and not the view. The shared pointer keeps the lock valid
    // for a completion that runs after the view is gone.
    const std::shared_ptr<RequestLink> link = m_link;
    auto request = std::make_shared<CGroupStrengthRequest>([link](std::shared_ptr<CGroupStrengthRequest> done)
                                                           { link->OnDone(done); });
    request->barCount = m_criteria.days;
    for (const char* field : kFields)
        request->AddField(field);
    request->asOfDate = m_criteria.asOfDate;
    request->rotationFilter = page == GroupStrengthCriteria::pageRotatingUp     ? 1
                              : page == GroupStrengthCriteria::pageRotatingDown ? -1
                                                                                : 0;
    request->strengthFilter = page == GroupStrengthCriteria::pageStrengthUp     ? 1
                              : page == GroupStrengthCriteria::pageStrengthDown ? -1
                                                                                : 0;
    // Filter pages send no symbols, since the filter in the request selects the groups. The other
    // pages list the parents first: a group page asks for the market, the sector, the group and
    // then the group's optionable symbols.
    m_requestSymbols.clear();
    if (request->rotationFilter == 0 && request->strengthFilter == 0)
    {
        m_requestSymbols.push_back(m_directory.FindGroup(m_criteria.marketId).symbol);
        if (page == GroupStrengthCriteria::pageMarket)
            m_directory.ListSectorSymbols(m_requestSymbols);
        else
        {
            m_requestSymbols.push_back(m_directory.FindSector(m_criteria.sectorId).symbol);
            if (page == GroupStrengthCriteria::pageSector)
                m_directory.ListGroupSymbolsOfSector(m_criteria.sectorId, m_requestSymbols);
            else
            {
                m_requestSymbols.push_back(m_directory.FindGroupInSectors(m_criteria.groupId).symbol);
                m_symbols.GetOptionableSymbolsOfGroup(m_criteria.groupId, m_requestSymbols);
            }
        }
    }
    for (const std::string& symbol : m_requestSymbols)
        request->AddSymbol(symbol);
    // Made current before the runner gets it, since OnDone discards a request that is not current
    // and a quick completion would be lost. The lock is not held during m_runner, so a runner may
    // even complete the request within the call.
    SetCurrentRequest(request);
    PrefillBadges(m_shown, m_requestSymbols, page, m_highlight);
    badgeSettingsSignal(m_criteria.MakeBadgeSettings());
    badgeCountSignal(static_cast<int>(m_shown.size()), m_criteria.page);
    m_runner(request);
}

// Holds the lock just long enough to check the request and take a shared reference, because
// SetCurrentRequest locks again further down. A reply that is not valid leaves m_full and the
// prefilled badges as they are, and the request is dropped all the same.
LRESULT GroupStrengthView::OnDataReady()
{
    std::shared_ptr<CGroupStrengthRequest> request;
    {
        std::lock_guard guard(m_link->lock);
        // A message posted for a request that was replaced since finds the new one unfinished.
        if (m_request == nullptr || m_link->finished != m_request.get())
            return 0;
        request = m_request;
    }
    if (request->valid)
    {
        ParseReply(request->GetEntries());
        FilterBadges();
        // Added after the filter, which rebuilds m_shown from m_full and would lose it.
        if (m_criteria.page == GroupStrengthCriteria::pageGroup && m_symbols.GetCount() == 0)
            m_shown.push_back(MakePlaceholderBadge());
        SortBadges(m_shown, m_criteria.sortOrder, m_criteria.ascending);
        badgeCountSignal(static_cast<int>(m_shown.size()), m_criteria.page);
    }
    SetCurrentRequest(nullptr);
    return 0;
}

// A reply that is not an array leaves m_full empty, so the filter that follows has no badges to
// take from it.
void GroupStrengthView::ParseReply(const Json::Value& entries)
{
    m_full.clear();
    if (!entries.isArray())
        return;
    for (const Json::Value& element : entries)
        m_full.push_back(ParseBadge(element, m_directory, m_symbols));
}

// Rebuilds m_shown from m_full, so the list has to be sorted again afterwards. The call needs the
// leading :: because this member hides the free function of the same name.
void GroupStrengthView::FilterBadges()
{
    ::FilterBadges(m_full, m_shown, m_criteria.minPrice, m_highlight);
}

// ---- Announcements ---------------------------------------------------------------------

void GroupStrengthView::OnDirectoryChanged()
{
    breadcrumbSignal(m_criteria.marketId, m_criteria.sectorId, m_criteria.groupId, m_criteria.page);
    UpdateTitle();
    if (m_criteria.page == GroupStrengthCriteria::pageMarket ||
        m_criteria.page == GroupStrengthCriteria::pageSector)
    {
        RequestData();
        selectedIndexSignal(m_criteria.selectedIndex);
    }
}

// The counterpart for the group page, the one for which RequestData waits on the symbol list.
void GroupStrengthView::OnSymbolListChanged()
{
    if (m_criteria.page != GroupStrengthCriteria::pageGroup)
        return;
    RequestData();
    selectedIndexSignal(m_criteria.selectedIndex);
}

// The criteria are unchanged, but the badge settings are built and sent again under the new scheme
// before the window, its frame and all children are redrawn.
void GroupStrengthView::OnSchemeChanged()
{
    badgeSettingsSignal(m_criteria.MakeBadgeSettings());
    if (GetSafeHwnd() != nullptr)
        RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
}
