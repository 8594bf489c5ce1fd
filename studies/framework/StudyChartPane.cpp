/*
 * Runs one chart window made of a bar pane at index 0 and study panes stacked below it. m_panes
 * owns the panes, while the plain pointers in chart.panes are rebuilt by SyncPaneList after the
 * stack changes. LayoutPanes turns shares and fixed heights into m_paneRects, which the splitter
 * and study-drop hit tests read, so a change of the stack must be followed by a layout before the
 * mouse is tested again. Data events first bring the studies up to date and then refit scales and
 * repaint through UpdateAllPanes. On teardown the feed is released before the studies are detached
 * and the panes destroyed.
 */
#include "studies/framework/StudyChartPane.h"

#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "chart/dialogs/DlgCalcDate.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "options/spread/OptionSpread.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/menus/CmdUI.h"
#include "studies/framework/AddStudy.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/Bars.h"
#include "studies/framework/ChartShell.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/StudyPane.h"
#include "studies/framework/StudyRecords.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <mutex>
#include <optional>

namespace
{
// A study with this command id gets the badge kind of pane in CreateStudyPane.
constexpr int kGroupTrendCommand = 32822;

// The counter is built on first use and handed out by reference, so the setter can assign to it.
// Until one is set it is empty, and CountStudiesInApplication counts this chart alone.
std::function<int(int)>& ApplicationStudyCounter()
{
    static std::function<int(int)> counter;
    return counter;
}

// The chart windows that exist now (UI thread only).
std::vector<const CStudyChartPane*>& OpenCharts()
{
    // The pointers are not owned. OnCreate adds a chart as its last step; OnDestroy and the
    // destructor take it out.
    static std::vector<const CStudyChartPane*> charts;
    return charts;
}

// Ignores null and panes already listed, so callers can pass lookup results straight in and each
// pane turns up once, in the order it was found.
void AddPane(std::vector<IChartDataPane*>& panes, IChartDataPane* pane)
{
    if (pane != nullptr && std::find(panes.begin(), panes.end(), pane) == panes.end())
        panes.push_back(pane);
}

void AddDependentPanes(CChartInfo& chart, const CStudy& study, std::vector<IChartDataPane*>& panes, int depth)
{
    // The depth limit ends the recursion if a chain of dependents leads back to itself.
    if (depth > 1000)
        return;
    for (const CStudy* dependent : study.GetDependents())
    {
        // A dependent that is in no pane adds nothing itself, but the walk still goes on to its
        // own dependents.
        AddPane(panes, chart.FindPaneOfStudy(dependent));
        AddDependentPanes(chart, *dependent, panes, depth + 1);
    }
}

void InvalidateWnd(CWnd& wnd, bool update)
{
    if (wnd.GetSafeHwnd() == nullptr)
        return;
    // Invalidate only marks the window, without erasing its background; with update set,
    // UpdateWindow makes it paint before this call returns.
    wnd.Invalidate(FALSE);
    if (update)
        wnd.UpdateWindow();
}

} // namespace

namespace
{
// Not owned, and null until a shell is set. Code that uses it checks for null first.
IChartShell* g_chartShell = nullptr;
} // namespace

void SetChartShell(IChartShell* shell)
{
    g_chartShell = shell;
}

IChartShell* GetChartShell()
{
    return g_chartShell;
}

// Calculates the queued studies and returns the panes to repaint, each once: those of the studies
// themselves and those of their direct and indirect dependents. A queued pointer is looked up
// before it is used, because the study behind it may be gone.
std::vector<IChartDataPane*> RecalcQueuedStudies(CChartInfo& chart, const std::vector<CStudy*>& queued)
{
    std::vector<IChartDataPane*> panes;
    for (CStudy* study : queued)
    {
        // A study removed since it was queued is no longer in any pane.
        IChartDataPane* pane = chart.FindPaneOfStudy(study);
        if (pane == nullptr)
            continue;
        study->Calculate();
        AddPane(panes, pane);
        AddDependentPanes(chart, *study, panes, 0);
    }
    return panes;
}

// Turns a symbol into a single file name, so that a separator in it cannot lead into another
// folder. "A/B:C" gives ChartDump-A_B_C.csv and ".." gives ChartDump-__.csv; an empty symbol stays
// empty and gives ChartDump-.csv.
std::string ChartDumpFileName(const std::string& symbol)
{
    std::string name = symbol;
    for (char& c : name)
    {
        // Plain char may be signed. Without the cast a byte above 0x7F would be negative, count as
        // below 0x20 and be replaced.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    }
    // "." and ".." alone would name a folder.
    if (name.find_first_not_of('.') == std::string::npos)
        name = std::string(name.size(), '_');
    return "ChartDump-" + name + ".csv";
}

// Passing an empty function brings back the count of the single chart.
void CStudyChartPane::SetApplicationStudyCounter(std::function<int(int)> counter)
{
    ApplicationStudyCounter() = std::move(counter);
}

int CStudyChartPane::CountStudiesInOpenCharts(int commandId)
{
    int count = 0;
    for (const CStudyChartPane* chart : OpenCharts())
        for (const auto& pane : chart->m_panes)
            count += pane->CountStudiesOfCommand(commandId);
    return count;
}

CStudyChartPane::CStudyChartPane(int linkChannel, int paletteIndex) : CChartPane(linkChannel, paletteIndex) {}

CStudyChartPane::~CStudyChartPane()
{
    // OnDestroy normally has done this already; a second removal finds nothing and changes
    // nothing.
    auto& charts = OpenCharts();
    charts.erase(std::remove(charts.begin(), charts.end(), this), charts.end());
    // The feed must not reach a chart whose panes are going.
    GetChartInfo().ReleaseData();
    DestroyPanes();
}

// Takes the stack down in an order that leaves no pointer to a dead pane: first the list in the
// chart info, then the links between studies while all of them still exist, then the panes from
// the bottom up, and the time scale last.
void CStudyChartPane::DestroyPanes()
{
    CChartInfo& chart = GetChartInfo();
    chart.panes.clear();
    for (auto& pane : m_panes)
        for (CStudy* study : pane->GetStudies())
            study->DetachDependents();
    // Study panes first: their studies read the bars study.
    while (!m_panes.empty())
        m_panes.pop_back();
    // Cleared before the reset so that the chart info does not keep a pointer to a destroyed pane,
    // and only if it is this chart's own time scale.
    if (chart.timeScalePane == m_timeScale.get())
        chart.timeScalePane = nullptr;
    m_timeScale.reset();
}

// ---------------------------------------------------------------------------
// The pane stack

CDataPane* CStudyChartPane::GetPane(int index) const
{
    // Any index outside the stack gives null. DropStudy and DragSplitter rely on this when no
    // source or splitter pane is set.
    if (index < 0 || index >= GetPaneCount())
        return nullptr;
    return m_panes[static_cast<size_t>(index)].get();
}

CBarPane* CStudyChartPane::GetBarPane() const
{
    // A chart with its own pane set may put another kind of pane on top.
    return m_panes.empty() ? nullptr : dynamic_cast<CBarPane*>(m_panes.front().get());
}

// Gives -1 for a pane that is not in the stack, null included. Callers test the result before they
// touch the pointer.
int CStudyChartPane::IndexOfPane(const CDataPane* pane) const
{
    for (int i = 0; i < GetPaneCount(); ++i)
        if (m_panes[static_cast<size_t>(i)].get() == pane)
            return i;
    return -1;
}

CRect CStudyChartPane::GetPaneRect(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_paneRects.size()))
        return {};
    return m_paneRects[static_cast<size_t>(index)];
}

// Must follow each insertion into or removal from m_panes; otherwise chart.panes would miss a pane
// or still point to a destroyed one.
void CStudyChartPane::SyncPaneList()
{
    CChartInfo& chart = GetChartInfo();
    chart.panes.clear();
    for (auto& pane : m_panes)
        chart.panes.push_back(pane.get());
}

// Creates the pane and its two price scales as children of the chart, at a start size that the
// next layout replaces. Without a chart window it does nothing, and the pane lives on without
// windows, which is why later code tests the handles.
void CStudyChartPane::CreatePaneWindows(CDataPane& pane, int index, const char* paneName,
                                        const char* scaleName)
{
    if (GetSafeHwnd() == nullptr)
        return;
    const CRect start(0, 0, 100, 100);
    const UINT id = static_cast<UINT>(index);
    pane.Create(nullptr, paneName, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, start, this,
                kBarPaneId + id);
    const bool twoScales = GetChartInfo().leftPriceAxis != 0;
    pane.GetPrimaryScale().Create(nullptr, scaleName, WS_CHILD | WS_VISIBLE, start, this, kScaleId + id);
    // The second scale is created even when it is not shown, so LayoutPanes can show or hide it
    // later when leftPriceAxis changes.
    pane.GetSecondaryScale().Create(nullptr, scaleName, WS_CHILD | (twoScales ? WS_VISIBLE : 0u), start, this,
                                    kScaleId + id);
    // The logarithmic setting applies to the bar pane alone; panes at other indexes stay linear.
    pane.GetPrimaryScale().GetAxis().logarithmic = index == 0 && GetChartInfo().logScale != 0;
    pane.GetSecondaryScale().GetAxis().logarithmic = index == 0 && GetChartInfo().logScale != 0;
}

void CStudyChartPane::CreatePanes()
{
    CChartInfo& chart = GetChartInfo();
    auto bars = std::make_unique<CBarPane>(&chart, MakeBarsStudy());
    // The callback holds the chart's this pointer. The chart owns the pane, so the callback does
    // not outlive it.
    bars->studyMaker = [this](int commandId) { return MakeStoredStudy(commandId); };
    // With no study panes the bars have the whole height. LayoutPanes later overwrites this share
    // with what the study panes leave.
    bars->share = 100.0;
    bars->fixedHeight = 0;
    CreatePaneWindows(*bars, 0, "BarPane", "PriceScale");
    m_panes.push_back(std::move(bars));
    SyncPaneList();
}

std::unique_ptr<CStudy> CStudyChartPane::MakeBarsStudy()
{
    return std::make_unique<CBars>(&GetChartInfo(), 0);
}

void CStudyChartPane::SetPaneRect(int index, const CRect& rect)
{
    if (index < 0 || index >= GetPaneCount())
        return;
    // A differing size means that panes were added or removed since the last layout. The
    // rectangles then belong to other indexes, so all are emptied before this one is set.
    if (m_paneRects.size() != m_panes.size())
        m_paneRects.assign(m_panes.size(), CRect());
    m_paneRects[static_cast<size_t>(index)] = rect;
}

// Adds the pane at the bottom without scaling the shares or laying out, unlike InsertPane, which
// does scale the shares.
void CStudyChartPane::AppendPane(std::unique_ptr<CDataPane> pane)
{
    m_panes.push_back(std::move(pane));
    SyncPaneList();
}

std::unique_ptr<CStudy> CStudyChartPane::MakeStoredStudy(int commandId)
{
    return CreateStudy(commandId, GetDefaultSource(), &GetChartInfo(), -1);
}

// Builds an empty study pane that is not yet in the stack; the caller inserts or drops it. The
// badge pane converts to a CStudyPane pointer, so both kinds share the set-up that follows.
std::unique_ptr<CDataPane> CStudyChartPane::MakeStudyPane(bool badge)
{
    CChartInfo& chart = GetChartInfo();
    auto pane = badge ? std::make_unique<CBadgeStudyPane>(&chart) : std::make_unique<CStudyPane>(&chart);
    pane->studyMaker = [this](int commandId) { return MakeStoredStudy(commandId); };
    pane->SetScaleShared(false);
    pane->share = CStudyPane::kDefaultShare;
    pane->fixedHeight = 0;
    // The id follows the pane's place once it is in the stack; any free one does here.
    CreatePaneWindows(*pane, GetPaneCount(), badge ? "BadgeStudyPane" : "StudyPane",
                      badge ? "BadgePriceScale" : "PriceScale");
    return pane;
}

// Wraps a study in a pane of its own and hands the pane to the caller, who must insert it and lay
// out. A null study gives an empty pane.
std::unique_ptr<CDataPane> CStudyChartPane::CreateStudyPane(std::unique_ptr<CStudy> study)
{
    // Read before the study is moved into the pane below, after which the pointer is empty.
    const bool badge = study != nullptr && study->commandId == kGroupTrendCommand;
    std::unique_ptr<CDataPane> pane = MakeStudyPane(badge);
    if (study != nullptr)
        pane->InsertStudy(std::move(study));
    pane->UpdatePriceScaleWidth();
    return pane;
}

// An index outside 0 to the pane count appends, so -1 means "at the bottom". Shares are scaled
// down to make room, but no window is moved; that takes a LayoutPanes call by the caller.
CDataPane* CStudyChartPane::InsertPane(std::unique_ptr<CDataPane> pane, int index)
{
    CDataPane* raw = pane.get();
    if (index < 0 || index > GetPaneCount())
        m_panes.push_back(std::move(pane));
    else
        m_panes.insert(m_panes.begin() + index, std::move(pane));
    SyncPaneList();
    NormalizeShares(kStudyReserve);
    return raw;
}

int CStudyChartPane::Ask(const std::string& text)
{
    return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION);
}

bool CStudyChartPane::RemovePane(CDataPane* pane)
{
    const int index = IndexOfPane(pane);
    // Refuses index 0, the bar pane, as well as a pane that is not in the stack.
    if (index <= 0)
        return false;
    // Dependents inside the same pane go with it, so the question is asked only if a study in
    // another pane reads from this one.
    bool feedsOthers = false;
    for (const CStudy* study : pane->GetStudies())
        for (const CStudy* dependent : study->GetDependents())
            feedsOthers = feedsOthers || !pane->HoldsStudy(dependent);
    if (feedsOthers && Ask("This pane contains studies that other studies depend on.\nDo you still want to "
                           "remove it?") != IDYES)
        return false;
    // The pane leaves the stack and the chart's list before it is destroyed, so that whatever its
    // destruction triggers finds lists without it. Laying out is left to the caller.
    std::unique_ptr<CDataPane> owned = std::move(m_panes[static_cast<size_t>(index)]);
    m_panes.erase(m_panes.begin() + index);
    SyncPaneList();
    if (m_dragSourcePane == index)
        m_dragSourcePane = -1;
    owned.reset();
    return true;
}

// Leaves the first study in the pane and gives each of the others a pane directly below, in the
// same order. With A, B and C in pane 2, C goes to index 3 first, then B goes to 3 and pushes C to
// 4.
void CStudyChartPane::SeparateStudies(CDataPane* pane)
{
    const int index = IndexOfPane(pane);
    if (index < 0)
        return;
    for (int i = pane->GetStudyCount() - 1; i >= 1; --i)
    {
        std::unique_ptr<CStudy> study;
        if (!pane->RemoveStudy(i, false, &study) || study == nullptr)
            continue;
        std::unique_ptr<CDataPane> own = CreateStudyPane(std::move(study));
        // Each new pane takes the full height setting of the old one, so the shares can add up to
        // too much until NormalizeShares runs after the loop.
        own->fixedHeight = pane->fixedHeight;
        own->share = pane->share;
        m_panes.insert(m_panes.begin() + index + 1, std::move(own));
    }
    SyncPaneList();
    NormalizeShares(kStudyReserve);
    AfterPaneChange();
}

// Covers the study panes sized by percentage. The bar pane and panes with a fixed height are left
// out.
double CStudyChartPane::StudyShareSum() const
{
    double sum = 0;
    for (int i = 1; i < GetPaneCount(); ++i)
        if (m_panes[static_cast<size_t>(i)]->fixedHeight == 0)
            sum += m_panes[static_cast<size_t>(i)]->share;
    return sum;
}

// Shrinks the shares in proportion so that the study panes together leave at least reserve
// percent. With a reserve of 20 and two shares of 50, the divisor is 100 / 80 = 1.25 and each
// becomes 40. Smaller sums are not stretched. The bar pane's share is divided too, but the next
// layout recomputes it.
void CStudyChartPane::NormalizeShares(double reserve)
{
    const double sum = StudyShareSum();
    if (sum <= 100.0 - reserve)
        return;
    const double divisor = sum / (100.0 - reserve);
    for (auto& pane : m_panes)
        if (pane->fixedHeight == 0)
            pane->share /= divisor;
}

void CStudyChartPane::EqualizeStudyPanes()
{
    for (int i = 1; i < GetPaneCount(); ++i)
        if (m_panes[static_cast<size_t>(i)]->fixedHeight == 0)
            m_panes[static_cast<size_t>(i)]->share = CStudyPane::kDefaultShare;
    // The sum is taken once before the loop, so the shares are divided by the same factor and stay
    // equal.
    const double sum = StudyShareSum();
    if (sum > 100.0 - kStudyReserve)
        for (int i = 1; i < GetPaneCount(); ++i)
            if (m_panes[static_cast<size_t>(i)]->fixedHeight == 0)
                m_panes[static_cast<size_t>(i)]->share /= sum / (100.0 - kStudyReserve);
    LayoutPanes();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

// Stacks the panes from the bottom up: the time axis first, then the study panes from last to
// first, and the bars in whatever height remains. Without a window the rectangles are still
// resized to one per pane, all empty.
void CStudyChartPane::LayoutPanes()
{
    CChartInfo& chart = GetChartInfo();
    m_paneRects.assign(m_panes.size(), CRect());
    if (GetSafeHwnd() == nullptr || m_panes.empty())
        return;
    CRect client;
    GetClientRect(&client);
    const int W = client.Width();
    const int H = client.Height();
    const int w = chart.maxScaleLabelWidth;
    const int h = chart.timeAxisHeight;
    const bool twoScales = chart.leftPriceAxis != 0;
    const int n = GetPaneCount();
    // Column layout, for a width of 800 and labels 60 wide: with two scales the panes start at 60
    // and are 680 wide, with one they start at 0 and are 740 wide. The right scale starts at 740
    // either way.
    const int x0 = twoScales ? w : 0;
    const int D = W - w - (twoScales ? w : 0);
    const int R = W - w;

    m_timeScaleRect = CRect(x0, H - h, x0 + D, H);
    // The lock is held until the last pane is placed, so no return may be added between here and
    // UnlockData.
    chart.LockData();
    if (m_timeScale != nullptr && m_timeScale->GetSafeHwnd() != nullptr)
    {
        // The time scale is sized and its visible range refreshed before place() updates the
        // scales of the panes.
        m_timeScale->MoveWindow(m_timeScaleRect, FALSE);
        m_timeScale->UpdateVisibleRange(true);
    }

    // The gaps between panes come off before percentages are applied. If kGap were 4, 580 rows
    // above the axis and three panes would leave 572 to share, and a share of 25 would give 143
    // rows.
    const int available = (H - h) - kGap * (n - 1);
    int y = H - h;
    auto place = [&](CDataPane& pane, int index, int top, int height)
    {
        // The rectangle is recorded even for a pane without a window, since the hit tests go by
        // it.
        m_paneRects[static_cast<size_t>(index)] = CRect(x0, top, x0 + D, top + height);
        if (pane.GetSafeHwnd() != nullptr)
            pane.MoveWindow(x0, top, D, height, FALSE);
        if (pane.GetPrimaryScale().GetSafeHwnd() != nullptr)
            pane.GetPrimaryScale().MoveWindow(R, top, w, height, FALSE);
        if (pane.GetSecondaryScale().GetSafeHwnd() != nullptr)
        {
            pane.GetSecondaryScale().MoveWindow(0, top, w, height, FALSE);
            pane.GetSecondaryScale().ShowWindow(twoScales ? SW_SHOWNA : SW_HIDE);
        }
        pane.UpdatePaneScales(false);
    };
    for (int i = n - 1; i >= 1; --i)
    {
        CDataPane& pane = *m_panes[static_cast<size_t>(i)];
        // A fixed height from a stored page can be larger than the chart: a pane never gets
        // more than the room there is, so nothing paints beyond what can be shown.
        // A share is a percentage: one from a damaged page (past 100, or no number) must not
        // reach the int cast beyond its range.
        const double share = std::isnan(pane.share) ? 0.0 : std::clamp(pane.share, 0.0, 100.0);
        const int height =
            std::min(pane.fixedHeight != 0 ? pane.fixedHeight : static_cast<int>(share / 100.0 * available),
                     std::max(0, available));
        y -= height;
        place(pane, i, y, height);
        y -= kGap;
    }
    CDataPane& bars = *m_panes.front();
    // After the loop y is the lower edge left for the bars. Large fixed heights can push it below
    // zero, and then the bar pane gets no height.
    place(bars, 0, 0, std::max(0, y));
    // The bars' share follows from the study shares, so it is an output of the layout and not an
    // input to it.
    bars.share = 100.0 - StudyShareSum();
    bars.fixedHeight = 0;
    PlaceChrome(w, h, twoScales, D, std::max(0, y));
    chart.UnlockData();
    ++m_counts.rescales;
    OnLayoutChanged();
}

void CStudyChartPane::Relayout()
{
    LayoutPanes();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

// Searches from the top of the stack, so a match in the bar pane wins over one further down.
CStudy* CStudyChartPane::FindStudy(int commandId) const
{
    for (const auto& pane : m_panes)
        if (CStudy* study = pane->FindStudyByCommand(commandId))
            return study;
    return nullptr;
}

int CStudyChartPane::SetAutoScale(bool on)
{
    for (auto& pane : m_panes)
        pane->SetAutoScale(on);
    return GetPaneCount();
}

// Marks the panes and their scales for repainting, bottom pane first. With update set each window
// paints at once; the home button is merely marked.
void CStudyChartPane::InvalidatePanes(bool update)
{
    const bool twoScales = GetChartInfo().leftPriceAxis != 0;
    for (auto it = m_panes.rbegin(); it != m_panes.rend(); ++it)
    {
        InvalidateWnd((*it)->GetPrimaryScale(), update);
        if (twoScales)
            InvalidateWnd((*it)->GetSecondaryScale(), update);
        InvalidateWnd(**it, update);
    }
    if (m_timeScale != nullptr)
        InvalidateWnd(*m_timeScale, update);
    if (GetChartInfo().homeShown)
        InvalidateWnd(GetBarPaneHomeButton(), false);
}

// Refits the scales of the panes and marks them for repainting, but moves no window. Use
// LayoutPanes when sizes or the stack have changed.
void CStudyChartPane::UpdateAllPanes(bool widths)
{
    const bool twoScales = GetChartInfo().leftPriceAxis != 0;
    for (auto& pane : m_panes)
    {
        pane->UpdatePaneScales(widths);
        InvalidateWnd(*pane, false);
        InvalidateWnd(pane->GetPrimaryScale(), false);
        if (twoScales)
            InvalidateWnd(pane->GetSecondaryScale(), false);
    }
    if (m_timeScale != nullptr)
        InvalidateWnd(*m_timeScale, false);
    if (GetChartInfo().homeShown)
        InvalidateWnd(GetBarPaneHomeButton(), false);
    ++m_counts.rescales;
    OnLayoutChanged();
}

// The common ending after panes were added, removed or regrouped. The stack and chart.panes must
// already be final, because the layout, the data window and the listeners of EmitChanged all work
// from them.
void CStudyChartPane::AfterPaneChange()
{
    LayoutPanes();
    RefreshShownDataWindow();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    GetChartInfo().EmitChanged();
}

// ---------------------------------------------------------------------------
// Splitters

bool CStudyChartPane::HitSplitter(int y, bool remember, bool refuseFixed)
{
    // Child windows receive the mouse over themselves, so a y that arrives here usually comes from
    // a gap, and the first pane that starts below it is the one to resize. Over the time axis no
    // pane starts lower and the result is false. m_paneRects must hold one entry per pane.
    for (int i = 1; i < GetPaneCount(); ++i)
    {
        const CRect& rect = m_paneRects[static_cast<size_t>(i)];
        if (rect.top <= y)
            continue;
        const CDataPane& pane = *m_panes[static_cast<size_t>(i)];
        // Stored even if the pane is then refused for its fixed height. BeginSplitterDrag leaves
        // m_lastDragY at -1 in that case, so no drag starts.
        if (remember)
        {
            m_dragSplitterPane = i;
            m_dragSplitterHeight = rect.Height();
        }
        return !(refuseFixed && pane.fixedHeight != 0);
    }
    return false;
}

void CStudyChartPane::BeginSplitterDrag(int y)
{
    // -1 stands for "no splitter drag" and is replaced only after both tests below have passed.
    m_lastDragY = -1;
    if ((GetChartInfo().interactionFlags & 0x01) == 0)
        return;
    if (!HitSplitter(y, true, true))
        return;
    m_lastDragY = y;
    if (GetSafeHwnd() != nullptr)
    {
        // With the capture the chart keeps getting mouse moves while the pointer is over its child
        // panes.
        SetCapture();
        SetCursor(LoadCursor(nullptr, IDC_SIZENS));
    }
}

void CStudyChartPane::DragSplitter(int y)
{
    CDataPane* pane = GetPane(m_dragSplitterPane);
    if (pane == nullptr || m_dragSplitterPane == 0 || pane->fixedHeight != 0 || m_lastDragY == -1)
        return;
    // The pane's lower edge stays put while its upper edge follows the mouse. Grabbed at y 300
    // with height 100, a move to 280 gives 300 + 100 - 280 = 120.
    const int height = m_lastDragY + m_dragSplitterHeight - y;
    if (height < kMinPaneHeight)
        return;
    CRect client;
    GetClientRect(&client);
    int fixed = 0;
    for (int i = 1; i < GetPaneCount(); ++i)
        fixed += m_panes[static_cast<size_t>(i)]->fixedHeight;
    const int room = client.Height() - fixed - (GetChartInfo().timeAxisHeight + kGap);
    if (room <= 0)
        return;
    // The height as a percentage of the room that fixed panes and the time axis leave: 120 of 480
    // rows is 25. The change comes out of the bars' share, and the other study panes keep theirs.
    const double share = static_cast<double>(height) / room * 100.0;
    const double barShare = 100.0 - share - (StudyShareSum() - pane->share);
    // A refused move returns before anything is stored, so the last y and the last height still
    // belong together for the next one.
    if (barShare < kMinBarShare)
        return;
    pane->share = share;
    m_panes.front()->share = barShare;
    LayoutPanes();
    Invalidate(FALSE);
    m_lastDragY = y;
    m_dragSplitterHeight = height;
    GetChartInfo().EmitChanged();
}

// ---------------------------------------------------------------------------
// Moving a study between panes

void CStudyChartPane::BeginStudyDrag(CDataPane* pane, int study)
{
    const int index = IndexOfPane(pane);
    if (index < 0 || study < 0 || pane->GetStudy(study) == nullptr)
        return;
    m_dragSourcePane = index;
    m_dragSourceStudy = study;
    m_draggingStudy = true;
    if (GetSafeHwnd() != nullptr)
        SetCapture();
}

// Returns the index of the pane to drop into, which is 1 or more, or one of the kDrop codes. The
// time axis and the bar pane are tested before the study panes.
int CStudyChartPane::HitStudyDropTarget(int x, int y)
{
    CRect client;
    GetClientRect(&client);
    if (!client.PtInRect(CPoint(x, y)))
        return kDropNowhere;
    const CPoint point(x, y);
    if (m_timeScaleRect.PtInRect(point))
        return kDropBottom;
    if (!m_paneRects.empty() && m_paneRects.front().PtInRect(point))
        return kDropBelowBars;
    const CDataPane* source = GetPane(m_dragSourcePane);
    // A study can join another pane only if both are sized by percentage; its own pane is no
    // target either.
    const bool sourceProportional = source == nullptr || source->fixedHeight == 0;
    for (int i = 1; i < GetPaneCount(); ++i)
    {
        const CRect& rect = m_paneRects[static_cast<size_t>(i)];
        const CDataPane& pane = *m_panes[static_cast<size_t>(i)];
        if (rect.PtInRect(point))
        {
            if (i != m_dragSourcePane && sourceProportional && pane.fixedHeight == 0)
                return i;
            return kDropNowhere;
        }
        // The gap above the pane belongs to it.
        if (y >= rect.top - kGap && y < rect.top && x < client.right)
        {
            if (pane.fixedHeight != 0)
                return kDropNowhere;
            // A side effect that DropStudy needs: the pane above which the new one is to be
            // inserted.
            m_dropSplitterPane = i;
            return kDropSplitter;
        }
    }
    return kDropNowhere;
}

UINT CStudyChartPane::DropCursorId(int target)
{
    switch (target)
    {
    case kDropSplitter:
        return IDC_SIZENS;
    case kDropBottom:
        return IDC_UPARROW;
    case kDropBelowBars:
        return IDC_SIZEALL;
    case kDropNowhere:
        return IDC_NO;
    // Any other value is the index of a pane that takes the study.
    default:
        return IDC_HAND;
    }
}

// Ends the drag and moves the study into an existing pane or into a new one. The study is held by
// a local pointer in between, so the pane it left can be removed without taking the study along.
void CStudyChartPane::DropStudy(int x, int y)
{
    m_draggingStudy = false;
    if (GetCapture() == this)
        ReleaseCapture();
    CDataPane* source = GetPane(m_dragSourcePane);
    const int studyIndex = m_dragSourceStudy;
    // The hit test reads m_dragSourcePane, so it has to run before the two members are cleared.
    const int target = HitStudyDropTarget(x, y);
    m_dragSourcePane = -1;
    m_dragSourceStudy = -1;
    if (source == nullptr)
        return;
    // The grab marker goes.
    source->OnMouseLeave();
    if (target == kDropNowhere || source->GetStudy(studyIndex) == nullptr)
        return;

    // An emptied pane asks to be removed at once; here it goes below, once
    // the study has landed, so that the target's index still holds.
    std::unique_ptr<CStudy> study;
    // While this is set, OnStudyPaneMsg ignores a request to remove the emptied pane.
    m_movingStudy = true;
    const bool taken = source->RemoveStudy(studyIndex, false, &study);
    m_movingStudy = false;
    if (!taken || study == nullptr)
        return;
    if (target >= 1)
    {
        CDataPane* into = GetPane(target);
        into->InsertStudy(std::move(study));
        into->UpdatePriceScaleWidth();
    }
    else
    {
        std::unique_ptr<CDataPane> own = CreateStudyPane(std::move(study));
        // The new pane starts with the height setting of the one the study came from;
        // NormalizeShares below brings the sum back within its limit.
        own->fixedHeight = source->fixedHeight;
        own->share = source->share;
        // Below the bars means index 1, the bottom means -1, which InsertPane takes as append, and
        // a splitter means the place of the pane under it.
        const int at = target == kDropBelowBars ? 1 : target == kDropBottom ? -1 : m_dropSplitterPane;
        InsertPane(std::move(own), at);
    }
    // The source's index is looked up again because the insertion may have shifted it. Index 0 is
    // excluded, so the bar pane stays even when empty. Erasing destroys the pane, and source must
    // not be used afterwards.
    if (source->GetStudyCount() == 0 && IndexOfPane(source) > 0)
    {
        // Emptied: nothing in it feeds anything any more.
        const int index = IndexOfPane(source);
        m_panes.erase(m_panes.begin() + index);
        SyncPaneList();
    }
    else
        source->Invalidate(FALSE);
    NormalizeShares(kStudyReserve);
    AfterPaneChange();
}

void CStudyChartPane::OnStudyPaneMsg(CChartInfo::STUDY_PANE_MSG msg, CStudyPane* pane)
{
    switch (msg)
    {
    case CChartInfo::STUDY_PANE_REMOVE:
        // RemovePane may ask the user and be refused, in which case nothing changes. If it
        // succeeds the pane is destroyed, so the pointer is not used again.
        if (!m_movingStudy && RemovePane(pane))
        {
            CChartInfo& chart = GetChartInfo();
            if (GetDataWindow() != nullptr)
                GetDataWindow()->ResetColumns();
            // Back to the base width, so that wide labels of the removed pane no longer hold the
            // scale column open for the layout that follows.
            chart.maxScaleLabelWidth = chart.scaleLabelWidth;
            AfterPaneChange();
        }
        break;
    case CChartInfo::STUDY_PANE_CHANGED:
        RefreshShownDataWindow();
        GetChartInfo().EmitChanged();
        break;
    case CChartInfo::STUDY_PANE_DRAG:
        // The pane's grabbed study is the one whose legend line was pressed.
        if (pane != nullptr)
            BeginStudyDrag(pane, pane->GetHoveredLegend());
        break;
    case CChartInfo::STUDY_PANE_SPLIT:
        SeparateStudies(pane);
        break;
    case CChartInfo::STUDY_PANE_DATA_WINDOW:
        RefreshShownDataWindow();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Studies

CStudy* CStudyChartPane::GetDefaultSource()
{
    CBarPane* bars = GetBarPane();
    return bars != nullptr ? bars->GetFirstStudy() : nullptr;
}

std::vector<std::vector<CStudy*>> CStudyChartPane::GetPaneStudies() const
{
    std::vector<std::vector<CStudy*>> lists;
    for (const auto& pane : m_panes)
        lists.push_back(pane->GetStudies());
    return lists;
}

int CStudyChartPane::CountStudies(int commandId) const
{
    int count = 0;
    for (const auto& pane : m_panes)
        count += pane->CountStudiesOfCommand(commandId);
    return count;
}

int CStudyChartPane::GetCurrentLineTool() const
{
    return GetSelectedLineTool();
}

std::unique_ptr<CChartPane> MakeStudyChartPane(int linkChannel)
{
    return std::make_unique<CStudyChartPane>(linkChannel, -1);
}

// Uses the application-wide counter if one was set, and otherwise the studies of this chart.
int CStudyChartPane::CountStudiesInApplication(int commandId) const
{
    if (const auto& counter = ApplicationStudyCounter())
        return counter(commandId);
    return CountStudies(commandId);
}

// Places a new study, or refreshes one that already sits in a pane. An overlay goes into the bar
// pane, any other study into a new pane at the bottom. If raw is null or there is no bar pane, it
// returns without taking ownership.
void CStudyChartPane::AddStudy(CStudy* raw)
{
    CChartInfo& chart = GetChartInfo();
    CBarPane* bars = GetBarPane();
    if (raw == nullptr || bars == nullptr)
        return;
    CStudy& study = *raw;
    // Owns the study only if no pane does yet. For a placed study it stays null, which prevents a
    // second owner and also selects the refresh branches below.
    std::unique_ptr<CStudy> unplaced(study.placed || chart.FindPaneOfStudy(raw) != nullptr ? nullptr : raw);
    study.Reset();
    study.ResetDependents();
    CDataSet* set = chart.GetDataSet();

    if (study.overlay)
    {
        if (unplaced != nullptr)
        {
            // Moving the pointer does not move the study itself, so the reference taken above
            // stays valid after the pane becomes the owner.
            m_overlayIndex = bars->InsertStudy(std::move(unplaced));
            bars->UpdatePriceScaleWidth();
        }
        if (set != nullptr)
        {
            // The data set is bound before Calculate runs. Without one the study is placed but not
            // calculated here.
            study.OnDataSetBound(set);
            study.Calculate();
            if (GetDataWindow() != nullptr)
                GetDataWindow()->ResetColumns();
            CStudy* price = bars->GetFirstStudy();
            // With automatic scaling the bar pane refits to include the new values. With a range
            // fixed on the price study, the overlay takes over that range, so both are drawn on
            // the same scale.
            if (price == nullptr || price->valueScale.autoScale)
                bars->UpdatePaneScales(false);
            else
                study.valueScale.SetRange(price->valueScale.max, price->valueScale.min);
        }
    }
    else if (unplaced != nullptr)
    {
        // The pane is inserted and laid out before the calculation; its scales are updated again
        // afterwards, once the study has values.
        InsertPane(CreateStudyPane(std::move(unplaced)), -1);
        LayoutPanes();
        if (GetSafeHwnd() != nullptr)
            Invalidate(FALSE);
        if (set != nullptr)
        {
            study.OnDataSetBound(set);
            study.Calculate();
            if (auto* pane = dynamic_cast<CDataPane*>(chart.FindPaneOfStudy(&study)))
                pane->UpdatePaneScales(false);
        }
    }
    else if (set != nullptr)
    {
        study.OnDataSetBound(set);
        study.Calculate();
    }
    InvalidatePanes(true);
    chart.EmitChanged();
    study.placed = true;
}

// An overlay is taken out of the bar pane if it is removable. A study elsewhere goes by the same
// road as a pane's own request, so its whole pane is removed and the user may be asked first.
void CStudyChartPane::RemovePlacedStudy(CStudy* study)
{
    CBarPane* bars = GetBarPane();
    if (study == nullptr || bars == nullptr)
        return;
    const int overlay = bars->IndexOfStudy(study);
    if (overlay >= 0)
    {
        if (study->removable)
            bars->RemoveStudy(overlay, true);
        bars->UpdatePaneScales(true);
        InvalidatePanes(false);
        return;
    }
    if (auto* pane = dynamic_cast<CStudyPane*>(GetChartInfo().FindPaneOfStudy(study)))
        OnStudyPaneMsg(CChartInfo::STUDY_PANE_REMOVE, pane);
}

void CStudyChartPane::OnAddStudy(int commandId)
{
    AddStudyToChart(*this, GetChartInfo(), commandId);
}

void CStudyChartPane::RemoveAllStudies()
{
    CChartInfo& chart = GetChartInfo();
    CBarPane* bars = GetBarPane();
    // The links are cut across the panes before the first one is destroyed, since a study and its
    // dependents can sit in different panes.
    for (auto& pane : m_panes)
        for (CStudy* study : pane->GetStudies())
            study->DetachDependents();
    // Index 0 is kept, so the bars pointer taken above remains valid.
    while (GetPaneCount() > 1)
        m_panes.pop_back();
    SyncPaneList();
    if (bars != nullptr)
    {
        bars->RemoveStudies(false);
        bars->UpdatePriceScaleWidth();
    }
    chart.maxScaleLabelWidth = chart.scaleLabelWidth;
    AfterPaneChange();
}

// ---------------------------------------------------------------------------
// The data road

void CStudyChartPane::OnSymbolSet()
{
    for (auto& pane : m_panes)
        pane->ResetStudies();
    CChartInfo& chart = GetChartInfo();
    chart.maxScaleLabelWidth = chart.scaleLabelWidth;
    if (GetDataWindow() != nullptr)
        GetDataWindow()->ResetColumns();
}

void CStudyChartPane::OnDataSetLoaded()
{
    CChartInfo& chart = GetChartInfo();
    chart.EnableTrainingMode(false, false);
    CChartPane::OnDataSetLoaded();
    CDataSet* set = chart.GetDataSet();
    // The panes are bound to the new set before the data window and the scales read from them. The
    // scales are updated with widths set, because another symbol's prices may need wider or
    // narrower labels.
    for (auto& pane : m_panes)
        pane->BindDataSet(set);
    RefreshShownDataWindow(true);
    UpdateAllPanes(true);
}

void CStudyChartPane::OnDataUpdated()
{
    CDataSet* set = GetChartInfo().GetDataSet();
    // The bars study calculates from its last computed bar and takes its
    // dependents along.
    for (auto& pane : m_panes)
        pane->NotifyDataUpdated(set);
    ++m_counts.updates;
    RefreshShownDataWindow();
    // Passes false for widths, unlike after a load, so an ordinary update does not ask for new
    // label widths.
    UpdateAllPanes(false);
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CStudyChartPane::RecalcBars()
{
    CStudy* bars = FindStudy(ID_STUDY_BARS);
    if (bars == nullptr)
        return;
    // The resets make Calculate start over instead of continuing from the last computed bar, which
    // is what OnDataUpdated relies on.
    bars->Reset();
    bars->ResetDependents();
    bars->Calculate();
    ++m_counts.fullRecalcs;
    RefreshShownDataWindow();
    UpdateAllPanes(false);
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CStudyChartPane::OnReplayEvent(int code)
{
    // The panes receive 1 for kReplayEventMore and 0 for any other code.
    for (auto& pane : m_panes)
        pane->ForwardEvent(code == kReplayEventMore ? 1 : 0);
    RefreshShownDataWindow(true);
    UpdateAllPanes(false);
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CStudyChartPane::RepaintPane(IChartDataPane* pane)
{
    if (auto* data = dynamic_cast<CDataPane*>(pane))
        InvalidateWnd(*data, false);
}

// Studies in the first list are repainted with their present values, together with their
// dependents' panes; those in the second are calculated first. Entries that are in no pane any
// more are passed over.
void CStudyChartPane::OnSegmentRefresh(const std::vector<CStudy*>& repaint,
                                       const std::vector<CStudy*>& recalc)
{
    CChartInfo& chart = GetChartInfo();
    for (CStudy* study : repaint)
    {
        std::vector<IChartDataPane*> panes;
        IChartDataPane* own = chart.FindPaneOfStudy(study);
        if (own == nullptr)
            continue;
        AddPane(panes, own);
        AddDependentPanes(chart, *study, panes, 0);
        // A pane may come up for several studies; repeated invalidation merely adds to the same
        // pending paint.
        for (IChartDataPane* pane : panes)
            RepaintPane(pane);
    }
    for (IChartDataPane* pane : RecalcQueuedStudies(chart, recalc))
    {
        // Values that arrived late (another symbol's bars, a reply) may lie outside the old range.
        if (auto* data = dynamic_cast<CDataPane*>(pane))
            data->UpdatePaneScales(false);
        RepaintPane(pane);
    }
    OnLayoutChanged();
}

// Turns automatic scaling on, resets the bar spacing and refits. replayOff also leaves training
// mode and is passed on to ResetSpacing; takeFocus is false for the reset after a load, so that it
// does not pull the focus away.
void CStudyChartPane::ResetView(bool replayOff, bool takeFocus)
{
    CChartInfo& chart = GetChartInfo();
    if (replayOff)
        chart.EnableTrainingMode(false, true);
    for (auto& pane : m_panes)
        pane->SetAutoScale(true);
    if (m_timeScale != nullptr)
    {
        chart.LockData();
        m_timeScale->ResetSpacing(replayOff);
        chart.UnlockData();
    }
    UpdateAllPanes(false);
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    if (takeFocus && GetSafeHwnd() != nullptr)
        SetFocus();
}

// ---------------------------------------------------------------------------
// Export

bool CStudyChartPane::ExportChartCsv(const std::string& folder, std::string* writtenPath)
{
    CChartInfo& chart = GetChartInfo();
    CDataSet* set = chart.GetDataSet();
    if (set == nullptr)
        return false;
    std::string symbol;
    int decimals = 2;
    {
        set->Lock();
        symbol = set->GetSymbol();
        // At least 2 and at most 10 decimals: a set with 0 is exported with 2.
        decimals = std::clamp(set->GetDecimals(), 2, 10);
        set->Unlock();
    }
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += ChartDumpFileName(symbol);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
    {
        AfxMessageBox("The file \"" + path + "\" could not be written.", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }

    // Headers and cells are gathered in this one order, so a column stays under its heading as
    // long as a study gives as many cells as headers.
    std::vector<CStudy*> studies;
    for (auto& pane : m_panes)
        for (CStudy* study : pane->GetStudies())
            studies.push_back(study);

    std::string text = "Date,Time";
    std::vector<std::string> headers;
    for (CStudy* study : studies)
        study->GetExportHeaders(headers);
    for (const std::string& header : headers)
        text += ", " + header;
    text += "\r\n";

    std::vector<std::string> cells;
    // The text is built in memory under the lock and written after it is released, so disk access
    // does not hold up the data.
    chart.LockData();
    const int count = chart.GetBarCount();
    for (int bar = 0; bar < count; ++bar)
    {
        cells.clear();
        for (CStudy* study : studies)
            study->GetExportTexts(bar, decimals, cells);
        // A bar for which no study supplies a cell gets no row.
        if (cells.empty())
            continue;
        const std::int32_t time = set->GetTime(bar);
        text += FormatDate(time, false) + ", " + FormatTimeOfDay(time, false);
        for (const std::string& cell : cells)
            text += ", " + cell;
        text += "\r\n";
    }
    chart.UnlockData();

    file << text;
    // The stream buffers, so a full disk may show up only at the flush; the state is tested after
    // it.
    file.flush();
    if (!file)
    {
        AfxMessageBox("The file \"" + path + "\" could not be written.", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (writtenPath != nullptr)
        *writtenPath = path;
    return true;
}

// ---------------------------------------------------------------------------
// Other views and the trade ticket

void CStudyChartPane::SendToView(UINT command)
{
    CChartInfo& chart = GetChartInfo();
    const std::string symbol = chart.symbol;
    if (symbol.empty())
        return;
    if (SymbolHistory* history = SymbolHistory::Instance())
        history->Add(symbol.c_str());
    IChartShell* shell = GetChartShell();
    if (shell == nullptr)
        return;
    const int marked = m_timeScale != nullptr ? m_timeScale->GetMarkedIndex() : -1;
    const int count = chart.GetBarCount();
    // With 100 bars, a marker on bar 98 or earlier opens the chain as of that bar's time. On bar
    // 99, on a projected bar or without a marker, the ordinary view opens.
    if (command == ID_SEND_TO_OPTION_CHAIN)
    {
        // A cursor on a past bar asks for the chain as it was that day.
        if (marked >= 0 && marked < count - 1)
            shell->OpenOptionChainAsOf(symbol, m_timeScale->IndexToTime(marked), chart.linkChannel);
        else
            shell->OpenViewForSymbol(command, symbol, chart.linkChannel);
        return;
    }
    // With 100 bars the marker must be at index 100 or beyond; on a past bar or without a marker
    // the command does nothing.
    if (command == ID_STRATEGY_BUILDER)
    {
        // Only a projected future bar gives the builder a target date.
        if (marked >= 0 && count > 0 && marked > count - 1)
            shell->OpenStrategyBuilder(symbol, chart.targetPrice, m_timeScale->IndexToTime(marked),
                                       chart.linkChannel);
        return;
    }
    shell->OpenViewForSymbol(command, symbol, chart.linkChannel);
}

void CStudyChartPane::PopulateTicket(UINT command)
{
    CChartInfo& chart = GetChartInfo();
    IChartShell* shell = GetChartShell();
    if (chart.GetDataSet() == nullptr || shell == nullptr || command < ID_TICKET_BUY_MARKET ||
        command > ID_TICKET_SELL_STOP)
        return;
    // The six ids must be consecutive and alternate buy and sell within market, limit and stop.
    // Offset 3, for instance, gives side 2 and type 1, and so the target price goes in as the
    // limit price.
    const int offset = static_cast<int>(command - ID_TICKET_BUY_MARKET);
    ChartTicketOrder order;
    order.symbol = chart.symbol;
    order.side = offset % 2 == 0 ? 0 : 2;
    order.type = offset / 2;
    // DBL_MIN marks a price that this order type does not use.
    order.limitPrice = order.type == 1 ? chart.targetPrice : DBL_MIN;
    order.stopPrice = order.type == 2 ? chart.targetPrice : DBL_MIN;
    IDataFeed* feed = GetDataFeed();
    // The parse runs only for a broker symbol and fills the option fields of the order. If either
    // test fails, the order goes out as a stock order.
    if (feed != nullptr && feed->IsBrokerSymbol(order.symbol) &&
        feed->ParseOptionSymbol(order.symbol, order.root, order.strike, order.expiration, order.isCall))
    {
        order.option = true;
        shell->SendOptionOrderToTicket(order);
    }
    else
        shell->SendStockOrderToTicket(order);
}

int CStudyChartPane::RunTargetDateDialog(CDlgCalcDate& dialog)
{
    return dialog.DoModal();
}

// Depending on the dialog's answer, either pins a text to the bar pane at the target date and
// price or opens a risk graph. Cancelling, or a date of -1, changes nothing.
void CStudyChartPane::CalculateTargetDate()
{
    CChartInfo& chart = GetChartInfo();
    CDataSet* set = chart.GetDataSet();
    CBarPane* bars = GetBarPane();
    if (set == nullptr || bars == nullptr)
        return;
    CDlgCalcDate dialog(set, chart.GetOptionList(), chart.targetPrice, this);
    if (RunTargetDateDialog(dialog) != IDOK || dialog.m_targetDate == -1)
        return;
    if (dialog.m_openRiskGraph == 0)
    {
        int decimals = 2;
        set->Lock();
        decimals = set->GetDecimals();
        set->Unlock();
        std::string text = "Date " + FormatDate(dialog.m_targetDate, false) + " - Price " +
                           NumberToText(dialog.m_targetPrice, decimals);
        if (dialog.m_targetExpiration != -1)
            text += " - Exp " + FormatDate(dialog.m_targetExpiration, false);
        bars->AddTextPin(dialog.m_targetDate, dialog.m_targetPrice, text);
        return;
    }
    // The risk graph of one call of the target expiration nearest the last close.
    COptionList* options = chart.GetOptionList();
    IChartShell* shell = GetChartShell();
    const std::int32_t expiration = dialog.m_targetExpiration;
    if (options == nullptr || shell == nullptr || expiration == -1)
        return;
    // DBL_MIN stands for "no close": an empty data set leaves it in place, and no graph is opened.
    double lastClose = DBL_MIN;
    set->Lock();
    if (set->GetCount() > 0)
        lastClose = set->GetValue(COL_CLOSE, set->GetCount() - 1);
    set->Unlock();
    if (lastClose == DBL_MIN)
        return;
    // The strike is the one nearest the last close, not the target price. The same marker value
    // reports that no strike was found, and then the option lookup is skipped.
    const double strike = options->GetNearestStrike(expiration, lastClose, true);
    const COption* call = strike == DBL_MIN ? nullptr : options->FindOption(expiration, strike, true);
    if (call == nullptr)
        return;
    OptionSpread::Leg leg;
    leg.symbol = call->symbol;
    if (IDataFeed* feed = GetDataFeed())
        feed->GetSymbolKey(leg.key, call->symbol);
    leg.isCall = true;
    leg.strike = call->strike;
    leg.expiration = call->expiry;
    leg.weeklyExpiration = call->expirationType == EXPIRATION_WEEKLY;
    leg.longTermExpiration = call->expirationType == EXPIRATION_LONG_DATED;
    leg.quantity = 1;
    OptionSpread spread;
    spread.legs.push_back(leg);
    shell->OpenRiskGraph(chart.symbol, spread, chart.linkChannel);
}

// ---------------------------------------------------------------------------
// Commands and keys

void CStudyChartPane::ToggleCrossHairs()
{
    CChartInfo& chart = GetChartInfo();
    chart.crossHairs = chart.crossHairs != 0 ? 0 : 1;
    InvalidatePanes(false);
    chart.EmitChanged();
    // Sent after the change, so the listeners receive the new state and not a request to flip
    // their own.
    if (CtrlHeld())
        ChartDisplayToggleSignal()(kDisplayCrossHairs, chart.crossHairs != 0);
}

void CStudyChartPane::ToggleDataWindow()
{
    CChartInfo& chart = GetChartInfo();
    ShowDataWindow(chart.dataWindow == 0);
    // The state is read again after ShowDataWindow, so that listeners get the result and not the
    // wish.
    if (CtrlHeld())
        ChartDisplayToggleSignal()(kDisplayDataWindow, chart.dataWindow != 0);
}

// Returns true for an id it knows, even if nothing had to change, and false otherwise, so that
// OnCommand passes the message on to the base class.
bool CStudyChartPane::OnChartCommand(UINT id)
{
    CChartInfo& chart = GetChartInfo();
    CBarPane* bars = GetBarPane();
    switch (id)
    {
    case ID_CHART_OHLC:
    case ID_CHART_COLOR_OHLC:
    case ID_CHART_CANDLES:
    case ID_CHART_HEIKIN_ASHI:
    case ID_CHART_LINE:
    case ID_CHART_AREA:
        // Choosing the type already shown does no work and reports no change.
        if (chart.chartType != static_cast<int>(id))
        {
            chart.chartType = static_cast<int>(id);
            if (m_timeScale != nullptr)
            {
                chart.LockData();
                m_timeScale->UpdateVisibleRange(true);
                chart.UnlockData();
            }
            UpdateAllPanes(false);
            chart.EmitChanged();
        }
        return true;
    case ID_LOG_SCALE:
        chart.logScale = chart.logScale != 0 ? 0 : 1;
        if (bars != nullptr)
        {
            bars->GetPrimaryScale().GetAxis().logarithmic = chart.logScale != 0;
            bars->GetSecondaryScale().GetAxis().logarithmic = chart.logScale != 0;
        }
        InvalidatePanes(true);
        chart.EmitChanged();
        return true;
    case ID_AUTO_SCALE:
        if (CStudy* price = bars != nullptr ? bars->GetFirstStudy() : nullptr)
        {
            // Switching off keeps the present range; switching on refits the panes at once.
            price->valueScale.autoScale = !price->valueScale.autoScale;
            if (price->valueScale.autoScale)
                UpdateAllPanes(false);
            chart.EmitChanged();
        }
        return true;
    case ID_GRID:
        chart.grid = chart.grid != 0 ? 0 : 1;
        InvalidatePanes(true);
        chart.EmitChanged();
        return true;
    case ID_CROSS_HAIRS:
        ToggleCrossHairs();
        return true;
    case ID_DATA_WINDOW:
        ToggleDataWindow();
        return true;
    case ID_CHART_CROSS_HAIRS_AND_DATA_WINDOW:
    {
        // Both on turns both off; in any other state only what is missing is turned on. With cross
        // hairs on and the data window off, just the data window is toggled.
        const bool bothOn = chart.crossHairs != 0 && chart.dataWindow != 0;
        if (bothOn || chart.crossHairs == 0)
            ToggleCrossHairs();
        if (bothOn || chart.dataWindow == 0)
            ToggleDataWindow();
        return true;
    }
    case ID_TOOL_BAR:
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, ID_CHART_TOOL_BAR_TOGGLE, 0);
        return true;
    case ID_REMOVE_ALL_STUDIES:
        RemoveAllStudies();
        return true;
    case ID_EQUALIZE_PANES:
        EqualizeStudyPanes();
        return true;
    case ID_REMOVE_LINES_CURRENT:
        if (bars != nullptr)
            bars->RemoveLinesForSymbol();
        return true;
    case ID_REMOVE_LINES_ALL:
        if (bars != nullptr)
            bars->RemoveLinesAllSymbols();
        return true;
    case ID_CHART_HOME:
        ResetView(false, true);
        return true;
    case ID_CHART_RESET:
        ResetView(true, true);
        return true;
    case ID_CHART_FORMAT:
        GetChartInfo().ShowFormatDialog(this);
        return true;
    case ID_CHART_RESET_AFTER_LOAD:
        ResetView(false, false);
        return true;
    case ID_CHART_THICKEN_BARS:
    case ID_CHART_THIN_BARS:
        if (m_timeScale != nullptr)
            m_timeScale->StepBarWidth(id == ID_CHART_THICKEN_BARS ? 1 : -1);
        Relayout();
        chart.EmitChanged();
        return true;
    case ID_CHART_ZOOM_IN:
    case ID_CHART_ZOOM_OUT:
        if (m_timeScale != nullptr)
            m_timeScale->StepBarSpacing(id == ID_CHART_ZOOM_IN ? 1 : -1);
        return true;
    case ID_SEND_TO_OPTION_CHAIN:
    case ID_SEND_TO_SPREAD_SELECT:
    case ID_SEND_TO_RISK_GRAPH:
    case ID_SEND_TO_OPTION_SKEW:
    case ID_SEND_TO_GROUP_ROTATION:
    case ID_SEND_TO_DECAY:
    case ID_SEND_TO_PROJECTION:
    case ID_STRATEGY_BUILDER:
        SendToView(id);
        return true;
    case ID_TICKET_BUY_MARKET:
    case ID_TICKET_SELL_MARKET:
    case ID_TICKET_BUY_LIMIT:
    case ID_TICKET_SELL_LIMIT:
    case ID_TICKET_BUY_STOP:
    case ID_TICKET_SELL_STOP:
        PopulateTicket(id);
        return true;
    case ID_TARGET_DATE:
        CalculateTargetDate();
        return true;
    default:
        break;
    }
    switch (id)
    {
    case ID_CHART_TEMPLATE_LOAD:
        OnLoadTemplate();
        return true;
    case ID_CHART_TEMPLATE_SAVE:
        OnSaveTemplate();
        return true;
    case ID_CHART_TEMPLATE_SAVE_DEFAULT:
        OnSaveDefaultTemplate();
        return true;
    case ID_CHART_TEMPLATE_LOAD_FACTORY:
        OnLoadFactoryTemplate();
        return true;
    case ID_CHART_PASTE:
        OnPaste();
        return true;
    default:
        break;
    }
    if (id >= ID_ADD_STUDY_FIRST && id <= ID_ADD_STUDY_LAST)
    {
        OnAddStudy(static_cast<int>(id));
        return true;
    }
    // One test spans the edit and the remove ids, so their ranges must lie in that order with no
    // foreign ids between them. The message goes out with lParam 0, as from a menu, and the focus
    // then returns to the chart.
    if (id >= ID_EDIT_STUDY_FIRST && id <= ID_REMOVE_STUDY_LAST)
    {
        // The bar pane's study menus: it edits or removes, asking as needed.
        if (bars != nullptr && bars->GetSafeHwnd() != nullptr)
            bars->SendMessage(WM_COMMAND, id, 0);
        RefreshShownDataWindow();
        if (GetSafeHwnd() != nullptr)
            SetFocus();
        return true;
    }
    if (id >= ID_LINE_TOOL_FIRST && id <= ID_LINE_TOOL_LAST)
    {
        SetSelectedLineTool(static_cast<int>(id));
        return true;
    }
    return false;
}

void CStudyChartPane::OnChartKey(UINT key, bool shift, bool ctrl)
{
    CChartInfo& chart = GetChartInfo();
    switch (key)
    {
    case VK_HOME:
        if (shift)
            chart.EnableTrainingMode(false, true);
        else
            ResetView(false, true);
        break;
    case VK_LEFT:
    case VK_RIGHT:
    {
        const int step = key == VK_LEFT ? -1 : 1;
        // Ctrl is tested first, so with both keys held the marker moves. Shift steps through
        // training mode, and a plain arrow scrolls by one bar.
        if (ctrl)
        {
            if (m_timeScale != nullptr)
                m_timeScale->MoveMarker(step);
            InvalidatePanes(false);
        }
        else if (shift)
            chart.StepTrainingMode(step);
        else if (m_timeScale != nullptr)
        {
            chart.LockData();
            m_timeScale->Scroll(step);
            chart.UnlockData();
            UpdateAllPanes(false);
        }
        break;
    }
    case VK_DELETE:
        // The first pane that holds a selected drawing tool deletes it.
        for (auto& pane : m_panes)
            if (pane->DeleteSelectedLine(false))
                break;
        break;
    case VK_F7:
        // Ctrl+Shift+F7 writes the export into the current working directory.
        if (shift && ctrl)
            ExportChartCsv(".");
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Window

int CStudyChartPane::OnCreate(LPCREATESTRUCT cs)
{
    if (CChartPane::OnCreate(cs) == -1)
        return -1;
    CChartInfo& chart = GetChartInfo();
    // The connections and callbacks set here capture this; OnDestroy has to drop them before the
    // chart goes.
    m_connections.emplace_back(chart.studyPaneSignal.connect(
        [this](CChartInfo::STUDY_PANE_MSG msg, CStudyPane* pane) { OnStudyPaneMsg(msg, pane); }));
    m_connections.emplace_back(chart.rangeChanged.connect([this] { UpdateAllPanes(false); }));
    m_connections.emplace_back(chart.formatChanged.connect([this] { Relayout(); }));
    // Only the feed's loads count: binding runs again after a symbol or a template is set,
    // and then sees a set that loaded meanwhile.
    m_connections.emplace_back(chart.dataLoaded.connect([this] { ++m_counts.loads; }));
    chart.scaleWidthCallback = [this] { Relayout(); };

    m_timeScale = std::make_unique<CTimeScalePane>(&chart);
    m_timeScale->Create(nullptr, "TimeScale", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), this,
                        kTimeScaleId);
    // Published before CreatePanes, so the panes are built on a chart info that already knows its
    // time scale.
    chart.timeScalePane = m_timeScale.get();
    CreatePanes();
    CreateBarPaneChildren(GetBarPane());
    ApplyButtonColors();
    // Connected after the bar pane's children exist and have been coloured once.
    m_connections.emplace_back(chart.formatChanged.connect([this] { ApplyButtonColors(); }));
    LayoutPanes();
    // Last, so that CountStudiesInOpenCharts does not meet a chart that is still being built.
    OpenCharts().push_back(this);
    return 0;
}

void CStudyChartPane::AddDataWindowRows()
{
    for (auto& pane : m_panes)
        pane->AddDataWindowRows();
}

// Cuts the chart off from the feed, its studies from one another and itself from the chart's
// signals before the base class finishes. The pane objects stay until the destructor runs.
void CStudyChartPane::OnDestroy()
{
    auto& charts = OpenCharts();
    charts.erase(std::remove(charts.begin(), charts.end(), this), charts.end());
    CChartInfo& chart = GetChartInfo();
    chart.ReleaseData();
    for (auto& pane : m_panes)
        for (CStudy* study : pane->GetStudies())
            study->DetachDependents();
    chart.scaleWidthCallback = nullptr;
    m_connections.clear();
    CChartPane::OnDestroy();
}

void CStudyChartPane::OnSize(UINT type, int cx, int cy)
{
    CChartPane::OnSize(type, cx, cy);
    LayoutPanes();
}

BOOL CStudyChartPane::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (code == CN_UPDATE_COMMAND_UI && extra != nullptr && handlerInfo == nullptr)
    {
        const CBarPane* bars = GetBarPane();
        // An empty result means that the id has no check state here, and the base class then
        // handles the update.
        if (const std::optional<bool> checked =
                ChartCommandChecked(GetChartInfo(), bars != nullptr ? bars->GetFirstStudy() : nullptr, id))
        {
            static_cast<CCmdUI*>(extra)->SetCheck(*checked ? 1 : 0);
            return TRUE;
        }
    }
    return CChartPane::OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CStudyChartPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Menus and accelerators, and the corner buttons, which are the chart's own.
    bool fromButton = false;
    // lParam holds the handle of the control that sent the command. The test against 0 keeps a
    // button without a window, whose handle is null, from matching a menu command. Other controls'
    // messages go to the base class.
    for (int i = 0; i < kButtonCount; ++i)
        fromButton =
            fromButton || (lParam != 0 && reinterpret_cast<HWND>(lParam) == GetCornerButton(i).GetSafeHwnd());
    if ((lParam == 0 || fromButton) && OnChartCommand(LOWORD(wParam)))
        return TRUE;
    return CChartPane::OnCommand(wParam, lParam);
}

void CStudyChartPane::OnLButtonDown(UINT flags, CPoint point)
{
    BeginSplitterDrag(point.y);
    CChartPane::OnLButtonDown(flags, point);
}

void CStudyChartPane::OnMouseMove(UINT flags, CPoint point)
{
    // A study drag takes the mouse first, then a splitter drag; only without either does the
    // pointer hover over splitters and reach the base class.
    if (m_draggingStudy)
    {
        SetCursor(LoadCursor(nullptr, DropCursorId(HitStudyDropTarget(point.x, point.y))));
        return;
    }
    if (GetCapture() == this && m_lastDragY != -1)
    {
        if (point.y != m_lastDragY && point.y > kMinPaneHeight)
            DragSplitter(point.y);
        return;
    }
    if ((GetChartInfo().interactionFlags & 0x01) != 0 && HitSplitter(point.y, false, true))
        SetCursor(LoadCursor(nullptr, IDC_SIZENS));
    CChartPane::OnMouseMove(flags, point);
}

void CStudyChartPane::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_draggingStudy)
    {
        DropStudy(point.x, point.y);
        return;
    }
    m_lastDragY = -1;
    if (GetCapture() == this)
        ReleaseCapture();
    CChartPane::OnLButtonUp(flags, point);
}

void CStudyChartPane::OnKeyDown(UINT key, UINT repeatCount, UINT flags)
{
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    // This list must match the cases in OnChartKey: a key missing here would go to the base class,
    // and one without a case there would be swallowed.
    if (key == VK_HOME || key == VK_LEFT || key == VK_RIGHT || key == VK_F7 || key == VK_DELETE)
    {
        OnChartKey(key, shift, ctrl);
        return;
    }
    CChartPane::OnKeyDown(key, repeatCount, flags);
}

void CStudyChartPane::OnChar(UINT ch, UINT, UINT)
{
    GetChartInfo().OnChar(static_cast<int>(ch));
}

// ---------------------------------------------------------------------------
// The chart record

void CStudyChartPane::SavePanes(CFlexiStore& store)
{
    // The count includes the bar pane. LoadPanes reads the panes back in this order, so count,
    // kind and record must be written in this sequence.
    store.WriteInt(kTagPaneCount, GetPaneCount());
    for (const auto& pane : m_panes)
    {
        store.WriteInt(kTagPaneKind, pane->GetPaneKind());
        pane->Save(store);
    }
}

bool CStudyChartPane::LoadPanes(CFlexiStore& store)
{
    const FlexiRecord* record = store.ReadNext();
    // A record without a pane count is accepted as long as the store reports no error; the panes
    // then stay as they are.
    if (record == nullptr || record->tag != kTagPaneCount)
        return !store.HasError();
    const int count = record->GetInt();
    // Bounds a count from a damaged record before it drives the loop.
    if (count < 0 || count > kMaxStoredPanes)
        return false;
    bool ok = true;
    if (count > 0)
    {
        if (CBarPane* bars = GetBarPane())
            ok = bars->Load(store) && ok;
    }
    for (int i = 1; i < count && !store.HasError(); ++i)
    {
        // Records below format 102 carry no kind, so their panes are read as plain study panes.
        // Kind 2 is the badge pane; a missing or unexpected tag gives -1 and the pane is passed
        // over.
        int kind = 1;
        if (store.formatVersion >= 102)
        {
            record = store.ReadNext();
            kind = record != nullptr && record->tag == kTagPaneKind ? record->GetInt() : -1;
        }
        if (kind != 1 && kind != 2)
        {
            // A pane this chart does not know: its record is passed over.
            store.BeginGroup();
            store.EndGroup();
            continue;
        }
        std::unique_ptr<CDataPane> pane = MakeStudyPane(kind == 2);
        if (!pane->Load(store))
            continue; // no removable study: the pane is dropped
        pane->UpdatePriceScaleWidth();
        m_panes.push_back(std::move(pane));
    }
    // Once after the loop: until then chart.panes does not list the loaded panes.
    SyncPaneList();
    return ok && !store.HasError();
}

void CStudyChartPane::FinishLoad(bool finish)
{
    CChartInfo& chart = GetChartInfo();
    std::vector<CStudy*> studies;
    for (const auto& pane : m_panes)
        for (CStudy* study : pane->GetStudies())
            studies.push_back(study);
    // Runs after the panes are loaded, because a study can read from one that was stored later or
    // in another pane.
    RelinkStudies(studies, chart.nextStudyId);
    if (CBarPane* bars = GetBarPane())
    {
        // The panes' windows were created before the record was read, so the stored logarithmic
        // setting is applied to the axes here.
        bars->GetPrimaryScale().GetAxis().logarithmic = chart.logScale != 0;
        bars->GetSecondaryScale().GetAxis().logarithmic = chart.logScale != 0;
        bars->UpdatePriceScaleWidth();
    }
    LayoutPanes();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    CChartPane::FinishLoad(finish);
}

void CStudyChartPane::ClearForTemplate()
{
    RemoveAllStudies();
}

void CStudyChartPane::AfterTemplate()
{
    // The base class finishes the template first; the forced repaint then shows the result at
    // once.
    CChartPane::AfterTemplate();
    InvalidatePanes(true);
}

void CStudyChartPane::RemovePastedLines(const std::string& source)
{
    if (CBarPane* bars = GetBarPane())
        bars->RemoveLinesOfSource(source);
}

// False without a bar pane, or when that pane does not take the line.
bool CStudyChartPane::AddPastedLine(const PastedChartLine& line, const std::string& source, int lastBar)
{
    CBarPane* bars = GetBarPane();
    return bars != nullptr && bars->AddPastedLine(source, line.color, line.thickness, line.price, 0, lastBar);
}
