#pragma once
// The chart window that owns a chart's state. This holds the part that
// carries work from other threads to the UI thread: the feed's data events
// and the studies that finished work in the background are recorded as bits
// of a pending word (and in two study lists) under the chart lock, and
// WM_APP+3 is posted only when the word was empty, so a burst of events costs
// one message. The UI-thread handler takes the word and the lists and does
// the work in a fixed order.

#include "chart/ChartInfo.h"
#include "ui/window/BufferedWnd.h"

#include <string>
#include <vector>

class CDataSet;
class CStudy;

// Posted to the chart pane when work is pending.
constexpr UINT WM_CHART_DATA_PENDING = WM_APP + 3;
// Posted to itself after a load: the view resets once the queue drains.
constexpr UINT ID_CHART_RESET_AFTER_LOAD = 33810;

class CChartPane : public CBufferedWnd
{
public:
    enum PendingBit : int
    {
        kPendingLastBarChanged = 0x01,
        kPendingBarAppended = 0x02,
        kPendingProperties = 0x04,
        kPendingLoaded = 0x10,
        kPendingFailed = 0x20,
        kPendingRepaintStudies = 0x40,
        kPendingRecalcStudies = 0x80,
        kPendingStreamEvent = 0x200,
    };

    CChartPane(int linkChannel, int paletteIndex);
    ~CChartPane() override;

    CChartInfo& GetChartInfo() { return m_chart; }

    // Switches the chart to a symbol (CChartInfo::LoadSymbol); on success the
    // window text and the title follow.
    bool SetSymbol(const std::string& symbol, int channel, int interval, int extra, int force);
    // After a format change: the format-changed signal, then a repaint.
    void ApplyChartFormat();

    // The chart's data-event listener: feed events (worker threads, chart
    // lock held) set bits; replay events 7 and 8 are handled at once.
    void OnDataEvent(int code, CDataSet* set);
    // From a study's worker thread: the study is queued once to be repainted
    // (AddSegmentRefresh) or recalculated and repainted (AddSegmentRefresh2).
    void AddSegmentRefresh(CStudy* study);
    void AddSegmentRefresh2(CStudy* study);

    int GetPending();
    // UI thread: takes the pending word and both lists, leaving them empty.
    int TakePending(std::vector<CStudy*>& repaint, std::vector<CStudy*>& recalc);

    void DrawPane(CDC* dc) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Whether the chart waits for its data set (the throbber runs).
    bool IsWaitingForData() const { return m_waitingForData; }

protected:
    // WM_APP+3: the taken bits one at a time in a fixed order (a load makes a
    // pending tick or new bar redundant, a new bar a pending tick).
    virtual void OnDataPending();
    // The adopted data set (null after a failure or before a load) reaches
    // the chart: the axis, the title, and a "Home" once the queue drains.
    virtual void OnDataSetLoaded();
    // The last bar changed or a bar was appended.
    virtual void OnDataUpdated();
    // A bar-stream event rewrote older bars: the bars and every study again.
    virtual void RecalcBars();
    // The window text becomes the data set's title.
    virtual void UpdateTitle();
    // The throbber: started while a symbol's data is awaited.
    virtual void StartWaiting();
    virtual void StopWaiting();
    // A new symbol was accepted: the studies start over.
    virtual void OnSymbolSet() {}
    // The studies of the lists; recalculation belongs to the study framework.
    virtual void OnSegmentRefresh(const std::vector<CStudy*>& repaint, const std::vector<CStudy*>& recalc);
    // A replay step: fewer or more bars are shown.
    virtual void OnReplayEvent(int code);

private:
    void SetPending(int bits);

    CChartInfo m_chart;
    int m_pending = 0;
    bool m_waitingForData = false;
    std::vector<CStudy*> m_segmentRefresh;
    std::vector<CStudy*> m_segmentRefresh2;
};
