/*
 * Runs a chart window: it owns the chart state and its child windows, and brings feed and study
 * work from other threads to the UI thread. OnDataEvent and the study queue methods record bits in
 * one pending word under the chart lock, and a posted message makes OnDataPending take the word
 * and work it off. Two program-wide signals link the open charts, so a cursor time or display
 * switch from one reaches the others between OnCreate and OnDestroy. SetSymbol starts a load, and
 * the wait it may begin ends when a loaded or failed event is handled. PlaceChrome must run after
 * each layout, because painting and button placement use the corner rectangles it stores.
 */
#include "chart/ChartPane.h"

#include "chart/ChartDataWindowSource.h"
#include "chart/TimeScalePane.h"
#include "chart/ViewShell.h"
#include "chart/dialogs/DlgTrainingMode.h"
#include "core/data/CompoundSymbol.h"
#include "core/data/DataSet.h"
#include "core/data/SnapshotCache.h"
#include "core/store/FlexiStore.h"
#include "platform/paint/Dc.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <mutex>

namespace
{
struct CornerButtonSpec
{
    char glyph;
    UINT id;
    const char* tooltip;
};
// The order must match the CornerButton enum, because the same index picks the button, its id and
// its tooltip. It also fixes the place in the corner grid: the first two entries form the top row,
// the last two the bottom row.
constexpr CornerButtonSpec kCornerButtons[CChartPane::kButtonCount] = {
    {'M', ID_CHART_HOME, "Home"},
    {'N', 32781, "Reset"},
    {'K', 33809, "Zoom In"},
    {'L', 33820, "Zoom Out"},
};
// Zoom In and Zoom Out repeat while held.
constexpr int kZoomRepeatMs = 250;
constexpr UINT kBarPaneHomeId = 34411;
} // namespace

// The signal is a function-local static, so it is built on the first call and shared by every
// caller. That avoids any dependence on the initialisation order of globals in different source
// files.
boost::signals2::signal<void(std::int32_t)>& ChartCursorTimeSignal()
{
    static boost::signals2::signal<void(std::int32_t)> signal;
    return signal;
}

boost::signals2::signal<void(int, bool)>& ChartDisplayToggleSignal()
{
    static boost::signals2::signal<void(int, bool)> signal;
    return signal;
}

// The Data Window's source; its own class so that other chart windows share it.
class CChartPane::DataWindowSource : public CChartDataWindowSource
{
public:
    using CChartDataWindowSource::CChartDataWindowSource;
};

// m_chart is declared before m_dataWindowSource, so the chart state exists when the source
// receives it. No window exists yet: the children are made in OnCreate and CreateBarPaneChildren.
CChartPane::CChartPane(int linkChannel, int paletteIndex)
    : m_chart(
          linkChannel, 1, [this](int code, CDataSet* set) { OnDataEvent(code, set); }, paletteIndex),
      m_dataWindowSource(std::make_unique<DataWindowSource>(m_chart))
{
    m_chart.chartPane = this;
    for (int i = 0; i < kButtonCount; ++i)
        m_buttons[static_cast<size_t>(i)].SetGlyph(kCornerButtons[i].glyph);
    m_cornerHome.SetGlyph('O');
}

// The callbacks installed by CreateBarPaneChildren capture this pane. They are cleared here
// because m_chart is declared before the Home button and the replay control, and so outlives them
// during member destruction.
CChartPane::~CChartPane()
{
    // No feed event may reach the listener while the pane goes away.
    m_chart.ReleaseData();
    m_chart.replayControlCallback = nullptr;
    m_chart.homeButtonCallback = nullptr;
}

// Children start with placeholder rectangles; PlaceChrome gives them their real positions later. A
// failure in the base class returns -1, which makes window creation fail before anything is
// connected.
int CChartPane::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    RegisterDropTarget();
    // The connections are scoped, so emptying m_broadcasts in OnDestroy disconnects both. The
    // lambdas capture this pane and must not outlive it.
    m_broadcasts.emplace_back(
        ChartCursorTimeSignal().connect([this](std::int32_t time) { OnCursorTime(time); }));
    m_broadcasts.emplace_back(
        ChartDisplayToggleSignal().connect([this](int kind, bool on) { OnDisplayToggle(kind, on); }));

    const CRect start(0, 0, 100, 100);
    m_dataWindow = std::make_unique<CCrosshairWnd>(m_dataWindowSource.get());
    m_dataWindow->Create(nullptr, "Data Window", WS_CHILD | WS_CLIPSIBLINGS, start, this,
                         ID_CHART_DATA_WINDOW_WND);
    // With the flag cleared, the first ShowDataWindow places the window at the top left of the
    // data area instead of keeping the start rectangle.
    m_dataWindow->ClearMovedByUser();
    // The setting may have been turned on before the window existed, when ShowDataWindow could
    // only store it. Now the child exists, the same call really shows it.
    if (m_chart.dataWindow != 0)
        ShowDataWindow(true);

    // The setting is read once here. If it is off, the buttons get no window handle, which is why
    // later code tests the handle before it touches them.
    if (m_chart.buttonsShown)
        for (int i = 0; i < kButtonCount; ++i)
        {
            CMXGlyphButton& button = m_buttons[static_cast<size_t>(i)];
            button.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, start, this, kCornerButtons[i].id);
            button.SetTooltip(kCornerButtons[i].tooltip);
            if (i == kButtonZoomIn || i == kButtonZoomOut)
                button.SetAutorepeatMode(kZoomRepeatMs);
        }
    const int side = GetMXVisualManager()->GetMetrics().throbberSize;
    m_throbber.Create(CMXThrobber::kClassName, "", WS_CHILD, CRect(0, 0, side, side), this,
                      ID_CHART_THROBBER);
    return 0;
}

// Needs a bar pane that already has a window, since both children are created inside it; otherwise
// nothing is made and no callback is installed.
void CChartPane::CreateBarPaneChildren(CWnd* barPane)
{
    if (barPane == nullptr || barPane->GetSafeHwnd() == nullptr)
        return;
    const CSize size = StandardButtonSize();
    // Twice the standard width and created without WS_VISIBLE, so the button stays hidden until
    // homeButtonCallback asks for it. Its parent is the bar pane, so its click command goes there
    // and not to this window.
    m_cornerHome.Create("", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 2 * size.cx, size.cy), barPane,
                        kBarPaneHomeId);
    m_cornerHome.SetTooltip("Home");
    m_chart.homeButtonCallback = [this](bool show)
    {
        if (m_cornerHome.GetSafeHwnd() != nullptr)
            m_cornerHome.ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    };
    if (!m_chart.IsReplayAllowed())
        return;
    m_replayControl =
        std::make_unique<CDlgTrainingMode>([this](int step) { m_chart.StepTrainingMode(step); });
    if (!m_replayControl->Create(barPane))
    {
        // Dropping the failed control makes GetReplayControl return null, the same result as when
        // replay is not allowed, and replayControlCallback stays unset.
        m_replayControl.reset();
        return;
    }
    m_chart.replayControlCallback = [this](bool show)
    {
        if (m_replayControl != nullptr)
            m_replayControl->ShowControl(show);
    };
}

// Runs while the child windows still exist, because Windows sends WM_DESTROY to a parent before
// its children, so the throbber can still be stopped. The signals and callbacks are cut first, so
// none of them reaches a window that is going away.
void CChartPane::OnDestroy()
{
    RevokeDropTarget();
    m_broadcasts.clear();
    m_chart.replayControlCallback = nullptr;
    m_chart.homeButtonCallback = nullptr;
    if (m_throbber.GetSafeHwnd() != nullptr)
        m_throbber.Stop();
    CBufferedWnd::OnDestroy();
}

CSize CChartPane::StandardButtonSize()
{
    // The glyph font's size; the chart's own button size until the fonts are loaded.
    CSize size;
    m_buttons[0].GetButtonSize(size, true);
    if (size.cx <= 0 || size.cy <= 0)
        size = CSize(m_chart.buttonWidth, m_chart.buttonHeight);
    return size;
}

bool CChartPane::CtrlHeld() const
{
    // The high bit means the key is down; the low bit is only the toggle state and is masked out.
    // GetKeyState gives the state as of the message being handled, not the instant of the call.
    return (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

void CChartPane::InvalidatePanes(bool)
{
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

// Positions everything that floats over or beside the panes. Each child is tested for a window
// first, since the buttons and the replay control may not have been created.
void CChartPane::PlaceChrome(int scaleWidth, int timeAxisHeight, bool twoScales, int dataWidth, int barHeight)
{
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int W = client.Width();
    const int H = client.Height();
    const int w = scaleWidth;
    const int h = timeAxisHeight;
    const int R = W - w;
    const int x0 = twoScales ? w : 0;

    if (m_cornerHome.GetSafeHwnd() != nullptr)
    {
        CRect home;
        m_cornerHome.GetWindowRect(&home);
        m_cornerHome.SetWindowPos(nullptr, dataWidth + x0 - home.Width() - 3, barHeight - home.Height() - 3,
                                  0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (m_replayControl != nullptr && m_replayControl->GetSafeHwnd() != nullptr)
    {
        CRect replay;
        m_replayControl->GetWindowRect(&replay);
        // Centred at the top of the bar pane: with dataWidth 500 and a control 200 wide, the left
        // edge is at 150.
        m_replayControl->SetWindowPos(nullptr, (dataWidth - replay.Width()) / 2, 0, 0, 0,
                                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The corner is where the price scale meets the time axis. With a client of 800 by 600, a
    // scale width of 60 and an axis height of 30 it spans 740 to 800 across and 570 to 600 down.
    // DrawPane fills these rectangles later.
    m_cornerRight = CRect(R, H - h, R + w, H);
    m_cornerLeft = CRect(0, H - h, w, H);

    // The Data Window never ends up outside the client area.
    if (m_dataWindow != nullptr && m_dataWindow->GetSafeHwnd() != nullptr)
    {
        CRect rect;
        m_dataWindow->GetWindowRect(&rect);
        ScreenToClient(&rect);
        const CRect before = rect;
        // The right edge is corrected before the left, and the bottom before the top, so the top
        // left corner wins when the window is larger than the client area. With W 300, a window
        // from 250 to 350 moves to 200; one 400 wide ends at left 0 and is cut off on the right.
        if (rect.right > W)
            rect.OffsetRect(W - rect.right, 0);
        if (rect.left < 0)
            rect.OffsetRect(-rect.left, 0);
        if (rect.bottom > H)
            rect.OffsetRect(0, H - rect.bottom);
        if (rect.top < 0)
            rect.OffsetRect(0, -rect.top);
        if (rect != before)
            m_dataWindow->SetWindowPos(nullptr, rect.left, rect.top, 0, 0,
                                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    if (m_chart.buttonsShown && m_buttons[0].GetSafeHwnd() != nullptr)
    {
        const CSize size = StandardButtonSize();
        const int bw = size.cx;
        const int bh = size.cy;
        // The space left by two buttons is split into three equal gaps: before, between and after.
        // With w 60 and buttons 24 wide the gap is 4, so the columns start 4 and 32 from the
        // corner's left edge and the last 4 stay free.
        const int gx = (w - 2 * bw) / 3;
        const int gy = (h - 2 * bh) / 3;
        const int cx = m_cornerRight.left;
        const int cy = m_cornerRight.top;
        const CPoint places[kButtonCount] = {{cx + gx, cy + gy},
                                             {cx + 2 * gx + bw, cy + gy},
                                             {cx + gx, cy + 2 * gy + bh},
                                             {cx + 2 * gx + bw, cy + 2 * gy + bh}};
        for (int i = 0; i < kButtonCount; ++i)
            m_buttons[static_cast<size_t>(i)].SetWindowPos(nullptr, places[i].x, places[i].y, bw, bh,
                                                           SWP_NOZORDER | SWP_NOACTIVATE);
    }

    if (m_throbber.GetSafeHwnd() != nullptr)
    {
        CSize size;
        m_throbber.GetPlacement(size, true, false);
        // Centred on the whole client area, scales included, not just on the data area.
        m_throbber.SetWindowPos(nullptr, (W - size.cx) / 2, (H - size.cy) / 2, size.cx, size.cy,
                                SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CChartPane::ApplyButtonColors()
{
    if (!m_chart.buttonsShown)
        return;
    const ChartColorTable& colours = m_chart.GetColors();
    // The same choice as in DrawPane, so the button faces blend into the corner behind them.
    // Change both together.
    const COLORREF face = colours.scaleGradientOn != 0 ? colours.scaleGradient : colours.scaleBackground;
    const COLORREF hover = BlendColor(colours.text, face, 160);
    auto paint = [&](CMXGlyphButton& button)
    {
        if (button.GetSafeHwnd() == nullptr)
            return;
        button.SetFaceColor(face, FALSE);
        button.SetTextColor(colours.text);
        button.SetTextHotColor(hover);
        button.Invalidate(FALSE);
    };
    for (CMXGlyphButton& button : m_buttons)
        paint(button);
    paint(m_cornerHome);
}

void CChartPane::ShowDataWindow(bool on)
{
    // Stored before the window test, so a call made before OnCreate is remembered and applied
    // there.
    m_chart.dataWindow = on ? 1 : 0;
    if (m_dataWindow != nullptr && m_dataWindow->GetSafeHwnd() != nullptr)
    {
        if (on)
        {
            // The first showing puts it at the top left of the data area;
            // afterwards it stays where the user left it.
            if (!m_dataWindow->WasMovedByUser())
                m_dataWindow->SetWindowPos(nullptr,
                                           m_chart.leftPriceAxis != 0 ? m_chart.maxScaleLabelWidth : 0, 0, 0,
                                           0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            m_dataWindow->ShowWindow(SW_SHOWNA);
            // RefreshDataWindow reads the data set without locking it, so the caller has to hold
            // the data lock around it.
            m_chart.LockData();
            RefreshDataWindow(false);
            m_chart.UnlockData();
        }
        else
            m_dataWindow->ShowWindow(SW_HIDE);
    }
    InvalidatePanes(true);
    m_chart.EmitChanged();
}

// The caller must hold the data lock. A marked index of -1 means there is no cursor bar, and the
// previous rows are kept. An index outside the data set still clears the rows and records the
// index, but no time is set and no pane adds rows.
void CChartPane::RefreshDataWindow(bool clearCursor)
{
    CTimeScalePane* timeScale = m_chart.timeScalePane;
    if (timeScale != nullptr && timeScale->GetMarkedIndex() != -1)
    {
        DataWindowRows& rows = m_chart.dataWindowRows;
        rows.Reset();
        const int index = timeScale->GetMarkedIndex();
        CDataSet* set = m_chart.GetDataSet();
        rows.barIndex = index;
        if (set != nullptr && index >= 0 && index < set->GetCount())
        {
            rows.barTime = set->GetTime(index);
            // Every pane adds its rows at a bar that has data.
            AddDataWindowRows();
        }
        // Called after the rows are complete, and also when no bar was found, so that the source
        // does not keep the rows of an earlier bar.
        m_dataWindowSource->Take();
    }
    if (m_dataWindow == nullptr || m_dataWindow->GetSafeHwnd() == nullptr)
        return;
    // The columns are reset before Layout, so the new layout starts from the reset widths.
    if (clearCursor)
        m_dataWindow->ResetColumns();
    m_dataWindow->Layout();
}

void CChartPane::RefreshShownDataWindow(bool clearCursor)
{
    if (m_chart.dataWindow == 0)
    {
        // While the window is hidden the rows are not rebuilt, but a requested column reset still
        // happens now, so it is not lost by the next showing.
        if (clearCursor && m_dataWindow != nullptr)
            m_dataWindow->ResetColumns();
        return;
    }
    m_chart.LockData();
    RefreshDataWindow(clearCursor);
    m_chart.UnlockData();
}

void CChartPane::OnCursorTime(std::int32_t time)
{
    // A frozen cross hair ignores other charts. MarkCursorTime is called only when not frozen, and
    // a false result skips the refresh and the repaint.
    if (m_chart.crosshairFrozen || !m_chart.MarkCursorTime(time))
        return;
    RefreshShownDataWindow();
    InvalidatePanes(false);
}

// A chart already in the requested state does nothing, so it neither repaints nor reports a
// change. For the Data Window, ShowDataWindow itself stores the setting and sends the change
// signal.
void CChartPane::OnDisplayToggle(int kind, bool on)
{
    if (kind == kDisplayCrossHairs)
    {
        if ((m_chart.crossHairs != 0) == on)
            return;
        m_chart.crossHairs = on ? 1 : 0;
        InvalidatePanes(false);
        m_chart.EmitChanged();
    }
    else if (kind == kDisplayDataWindow && (m_chart.dataWindow != 0) != on)
        ShowDataWindow(on);
}

// If the load is refused, nothing here changes: the studies, the window text and the title stay.
// OnSymbolSet runs before the title signal, so listeners find the studies already started over.
bool CChartPane::SetSymbol(const std::string& symbol, int channel, int interval, int, int force)
{
    if (!m_chart.LoadSymbol(symbol, channel, interval, force))
        return false;
    OnSymbolSet();
    if (GetSafeHwnd() != nullptr)
        SetWindowText(m_chart.symbol.c_str());
    m_chart.EmitTitleChanged();
    // A set the feed already holds loaded was adopted during the load.
    if (m_chart.GetDataSet() == nullptr)
    {
        // Without a set there is nothing to draw yet. The throbber starts, and OnDataSetLoaded
        // runs with no set so that the axis, the title and the queued study work of the previous
        // symbol are dropped.
        StartWaiting();
        OnDataSetLoaded();
    }
    return true;
}

void CChartPane::ApplyChartFormat()
{
    m_chart.EmitFormatChanged();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

// The chart lock must be held by the caller, since reading the old word and adding bits has to be
// one step. Example: an appended bar turns 0 into 0x02 and posts a message; a tick right after
// makes it 0x03 and posts nothing.
void CChartPane::SetPending(int bits)
{
    const int before = m_pending;
    m_pending |= bits;
    // A message is already on its way when a bit was pending.
    if (before == 0 && GetSafeHwnd() != nullptr)
        PostMessage(WM_CHART_DATA_PENDING, 0, 0);
}

void CChartPane::OnDataEvent(int code, CDataSet* set)
{
    // The set is remembered so that TakePending can tell events of an abandoned set from those of
    // the current one. Replay steps do not come from the feed's set, so they leave the pointer
    // alone.
    if (code != kReplayEventMore && code != kReplayEventFewer)
        m_pendingDataSet = set;
    switch (code)
    {
    case CBN_LOADED:
    {
        int bits = kPendingLoaded;
        if (set != nullptr)
        {
            set->Lock();
            const CSnapshot* quote = set->GetQuote();
            // If the quote snapshot is already loaded, the properties bit is added at once, giving
            // 0x14, and the title is refreshed again after the load has been handled.
            if (quote != nullptr && quote->GetState() == SNAPSHOT_LOADED)
                bits |= kPendingProperties;
            set->Unlock();
        }
        SetPending(bits);
        break;
    }
    case CBN_FAILED:
        SetPending(kPendingFailed);
        break;
    case CBN_LAST_BAR_CHANGED:
        SetPending(kPendingLastBarChanged);
        break;
    case CBN_BAR_APPENDED:
        SetPending(kPendingBarAppended);
        break;
    case CBN_PROPERTIES_CHANGED:
        SetPending(kPendingProperties);
        break;
    case CBN_STREAM_EVENT:
        SetPending(kPendingStreamEvent);
        break;
    case kReplayEventMore:
    case kReplayEventFewer:
        // Replay steps bypass the pending word and are handled directly on the calling thread.
        OnReplayEvent(code);
        break;
    default:
        break;
    }
}

void CChartPane::AddSegmentRefresh(CStudy* study)
{
    // The lock covers both the list and the pending bit, so TakePending cannot run between the two
    // and take the bit without the study.
    std::lock_guard guard(m_chart);
    if (std::find(m_segmentRefresh.begin(), m_segmentRefresh.end(), study) == m_segmentRefresh.end())
        m_segmentRefresh.push_back(study);
    SetPending(kPendingRepaintStudies);
}

void CChartPane::AddSegmentRefresh2(CStudy* study)
{
    std::lock_guard guard(m_chart);
    if (GetSafeHwnd() == nullptr)
        return;
    if (std::find(m_segmentRefresh2.begin(), m_segmentRefresh2.end(), study) == m_segmentRefresh2.end())
        m_segmentRefresh2.push_back(study);
    SetPending(kPendingRecalcStudies);
}

void CChartPane::ForgetQueuedStudy(const CStudy* study)
{
    // The pending bits stay set, so OnSegmentRefresh may be called with empty lists and has to
    // accept that.
    std::lock_guard guard(m_chart);
    std::erase(m_segmentRefresh, study);
    std::erase(m_segmentRefresh2, study);
}

int CChartPane::GetPending()
{
    std::lock_guard guard(m_chart);
    return m_pending;
}

int CChartPane::TakePending(std::vector<CStudy*>& repaint, std::vector<CStudy*>& recalc)
{
    std::lock_guard guard(m_chart);
    int bits = m_pending;
    // Zeroing the word under the lock lets the next event post a new message. Events that arrive
    // while the handler works are therefore not lost; they get a pass of their own.
    m_pending = 0;
    // Events of a set the chart has since let go (the symbol or interval changed before they
    // were handled) must neither end the wait for the new set nor announce it as loaded.
    constexpr int kDataBits = kPendingLoaded | kPendingFailed | kPendingLastBarChanged | kPendingBarAppended |
                              kPendingProperties | kPendingStreamEvent;
    // The pointer is only compared, not dereferenced, because the old set may no longer exist.
    // Example: a word of 0x52 from an abandoned set loses its loaded and appended bits and becomes
    // 0x40, so the study repaint still takes place.
    if ((bits & kDataBits) != 0 && m_pendingDataSet != m_chart.GetDataSet())
        bits &= ~kDataBits;
    m_pendingDataSet = nullptr;
    repaint.clear();
    recalc.clear();
    // Swapping with the emptied vector hands over the list and leaves the member empty without
    // copying. A list whose bit is not set stays queued.
    if (bits & kPendingRepaintStudies)
        repaint.swap(m_segmentRefresh);
    if (bits & kPendingRecalcStudies)
        recalc.swap(m_segmentRefresh2);
    return bits;
}

void CChartPane::OnDataPending()
{
    std::vector<CStudy*> repaint;
    std::vector<CStudy*> recalc;
    int bits = TakePending(repaint, recalc);
    CTimeScalePane* timeScale = m_chart.timeScalePane;
    // Each pass handles the first matching bit and clears it, together with those it makes
    // redundant. Example: 0x17 runs the load, which clears 0x13, and then the properties branch
    // for the remaining 0x04. A new pending bit needs its own branch here, otherwise the last
    // branch would leave it set and the loop would not end.
    while (bits != 0)
    {
        if (bits & kPendingLoaded)
        {
            StopWaiting();
            OnDataSetLoaded();
            m_chart.EmitDataLoaded();
            bits &= ~(kPendingLoaded | kPendingBarAppended | kPendingLastBarChanged);
        }
        else if (bits & kPendingStreamEvent)
        {
            RecalcBars();
            bits &= ~kPendingStreamEvent;
        }
        else if (bits & kPendingBarAppended)
        {
            // The axis follows the new bar before the repaint is requested, so the drawing already
            // uses the shifted range.
            if (timeScale != nullptr)
                timeScale->FollowNewBar();
            OnDataUpdated();
            bits &= ~(kPendingBarAppended | kPendingLastBarChanged);
        }
        else if (bits & kPendingLastBarChanged)
        {
            OnDataUpdated();
            bits &= ~kPendingLastBarChanged;
        }
        else if (bits & kPendingFailed)
        {
            // A failure also ends the wait, otherwise the throbber would keep running.
            StopWaiting();
            UpdateTitle();
            bits &= ~kPendingFailed;
        }
        else if (bits & kPendingProperties)
        {
            UpdateTitle();
            bits &= ~kPendingProperties;
        }
        else
        {
            OnSegmentRefresh(repaint, recalc);
            bits &= ~(kPendingRepaintStudies | kPendingRecalcStudies);
        }
    }
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CChartPane::OnDataSetLoaded()
{
    if (m_chart.timeScalePane != nullptr)
    {
        m_chart.LockData();
        m_chart.timeScalePane->UpdateVisibleRange(false);
        m_chart.UnlockData();
    }
    {
        // Work queued for the previous set no longer applies.
        std::lock_guard guard(m_chart);
        m_segmentRefresh.clear();
        m_segmentRefresh2.clear();
    }
    // Posted rather than sent, so the reset runs after this handler has returned and the messages
    // already queued have been processed.
    if (GetSafeHwnd() != nullptr)
        PostMessage(WM_COMMAND, ID_CHART_RESET_AFTER_LOAD, 0);
    UpdateTitle();
}

void CChartPane::OnDataUpdated()
{
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CChartPane::RecalcBars() {}

void CChartPane::UpdateTitle()
{
    std::string title;
    if (CDataSet* set = m_chart.GetDataSet())
    {
        // The title is copied under the set's lock, which is released before SetWindowText and the
        // signal. Both can run other code, which should not happen with the set locked. Without a
        // set the title is empty.
        set->Lock();
        title = set->GetTitle();
        set->Unlock();
    }
    if (GetSafeHwnd() != nullptr)
        SetWindowText(title.c_str());
    m_chart.EmitTitleChanged();
}

void CChartPane::StartWaiting()
{
    // The flag is kept apart from the throbber, so IsWaitingForData is right even when no throbber
    // window exists yet.
    m_waitingForData = true;
    if (m_throbber.GetSafeHwnd() != nullptr)
        m_throbber.Start();
}

void CChartPane::StopWaiting()
{
    m_waitingForData = false;
    if (m_throbber.GetSafeHwnd() != nullptr)
        m_throbber.Stop();
}

void CChartPane::OnSegmentRefresh(const std::vector<CStudy*>&, const std::vector<CStudy*>&) {}

void CChartPane::OnReplayEvent(int)
{
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CChartPane::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const ChartColorTable& colours = m_chart.GetColors();
    dc->FillSolidRect(&client, colours.chartBackground);
    const COLORREF corner = colours.scaleGradientOn != 0 ? colours.scaleGradient : colours.scaleBackground;
    // The background was filled first, so the corners are painted over it. The left one is drawn
    // only while a left price axis is shown.
    dc->FillSolidRect(&m_cornerRight, corner);
    if (m_chart.leftPriceAxis != 0)
        dc->FillSolidRect(&m_cornerLeft, corner);
}

LRESULT CChartPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handled before the base class sees it. The message carries no data; the work itself is in
    // the pending word and the study lists.
    if (message == WM_CHART_DATA_PENDING)
    {
        OnDataPending();
        return 0;
    }
    return CBufferedWnd::WindowProc(message, wParam, lParam);
}

bool CChartPane::LoadDefaultSymbol(bool force)
{
    std::string symbol;
    int period = 0;
    // Without a default symbol the chart is left untouched. Otherwise the shell's period becomes
    // the interval, the link channel passed is 0, and the result is that of SetSymbol.
    if (!GetShellDefaultSymbol(symbol, period))
        return false;
    return SetSymbol(NormalizeCompoundSymbol(symbol), 0, period, 0, force ? 1 : 0);
}

int CChartPane::CountStudies(int) const
{
    return 0;
}

bool CChartPane::ShowComparison(const std::string& first, const std::string& second, bool, bool line)
{
    if (second.empty() && line)
        m_chart.chartType = ID_CHART_LINE;
    const std::string& shown = second.empty() ? first : second;
    return SetSymbol(NormalizeCompoundSymbol(shown), m_chart.linkChannel, 0, 0, 1);
}

bool CChartPane::ShowOptionsVolumeMap(const std::string& symbol)
{
    // The chart's own link channel and interval are passed on, so only the symbol changes, and the
    // final 1 forces the load.
    return SetSymbol(NormalizeCompoundSymbol(symbol), m_chart.linkChannel, m_chart.interval, 0, 1);
}

int CChartPane::GetCurrentLineTool() const
{
    return 14000;
}
