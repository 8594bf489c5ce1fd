#include "chart/ChartPane.h"

#include "chart/TimeScalePane.h"
#include "chart/ViewShell.h"
#include "core/data/CompoundSymbol.h"
#include "core/data/DataSet.h"
#include "core/data/SnapshotCache.h"
#include "core/store/FlexiStore.h"
#include "platform/paint/Dc.h"

#include <algorithm>
#include <mutex>

CChartPane::CChartPane(int linkChannel, int paletteIndex)
    : m_chart(
          linkChannel, 1, [this](int code, CDataSet* set) { OnDataEvent(code, set); }, paletteIndex)
{
    m_chart.chartPane = this;
}

CChartPane::~CChartPane()
{
    // No feed event may reach the listener while the pane goes away.
    m_chart.ReleaseData();
}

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
    switch (code)
    {
    case CBN_LOADED:
    {
        int bits = kPendingLoaded;
        if (set != nullptr)
        {
            set->Lock();
            const CSnapshot* quote = set->GetQuote();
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
        OnReplayEvent(code);
        break;
    default:
        break;
    }
}

void CChartPane::AddSegmentRefresh(CStudy* study)
{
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

int CChartPane::GetPending()
{
    std::lock_guard guard(m_chart);
    return m_pending;
}

int CChartPane::TakePending(std::vector<CStudy*>& repaint, std::vector<CStudy*>& recalc)
{
    std::lock_guard guard(m_chart);
    const int bits = m_pending;
    m_pending = 0;
    repaint.clear();
    recalc.clear();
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
    m_waitingForData = true;
}

void CChartPane::StopWaiting()
{
    m_waitingForData = false;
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
    dc->FillSolidRect(&client, m_chart.GetColors().chartBackground);
}

LRESULT CChartPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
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
    return SetSymbol(NormalizeCompoundSymbol(symbol), m_chart.linkChannel, m_chart.interval, 0, 1);
}

int CChartPane::GetCurrentLineTool() const
{
    return 14000;
}
