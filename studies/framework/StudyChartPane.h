#pragma once
// The chart window with its pane stack: the bar pane on top, the study panes
// below it and the time axis along the bottom, each pane with its price-scale
// panes beside it. The panes share the height by percent (a pane may have a
// fixed height instead); 8-pixel gaps between them are splitters, and a
// study can be dragged from its pane to another one, to a new pane or onto
// the bar pane's edge. It lives beside the panes because the panes own the
// studies; the lower chart window only carries the pending work to it.
//
// The data road: a loaded data set is bound to every study, ticks and new
// bars recalculate the bars study (and through it every dependent study)
// from the last computed bar on, a bar-stream event recalculates all of it,
// then the panes rescale and repaint. UI thread only, except where the base
// class says otherwise.

#include "chart/ChartPane.h"
#include "studies/framework/StudyHost.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBarPane;
class CDataPane;
class CDlgCalcDate;
class CStudyPane;
class CTimeScalePane;
class IChartDataPane;

// Calculates each queued study that still sits in a pane of the chart (its
// dependents follow) and answers the panes to repaint: the study's own and
// those of its dependents, each once.
std::vector<IChartDataPane*> RecalcQueuedStudies(CChartInfo& chart, const std::vector<CStudy*>& queued);

// "ChartDump-<symbol>.csv" with every character that cannot stand in a file
// name (broker symbols hold '/' and ':') replaced by '_'.
std::string ChartDumpFileName(const std::string& symbol);

// Command ids of the chart's own commands.
constexpr UINT ID_CHART_RESET = 32781;
// "Format...": the chart's format dialog.
constexpr UINT ID_CHART_FORMAT = 33803;
constexpr UINT ID_CHART_CROSS_HAIRS_AND_DATA_WINDOW = 34500;
constexpr UINT ID_CHART_THICKEN_BARS = 33807;
constexpr UINT ID_CHART_THIN_BARS = 33808;
constexpr UINT ID_CHART_ZOOM_IN = 33809;
constexpr UINT ID_CHART_ZOOM_OUT = 33820;
constexpr UINT ID_CHART_TOOL_BAR_TOGGLE = 34607;
constexpr UINT ID_ADD_STUDY_FIRST = 32800;
constexpr UINT ID_ADD_STUDY_LAST = 33799;
constexpr UINT ID_LINE_TOOL_FIRST = 14000;
constexpr UINT ID_LINE_TOOL_LAST = 14999;
// "Send To": the views that open on the chart's symbol.
constexpr UINT ID_SEND_TO_OPTION_CHAIN = 34468;
constexpr UINT ID_SEND_TO_SPREAD_SELECT = 34469;
constexpr UINT ID_SEND_TO_RISK_GRAPH = 34470;
constexpr UINT ID_SEND_TO_OPTION_SKEW = 34471;
constexpr UINT ID_SEND_TO_DECAY = 34473;
constexpr UINT ID_SEND_TO_PROJECTION = 34474;
constexpr UINT ID_SEND_TO_GROUP_ROTATION = 34567;

// The chart pane of a new chart page: the pane stack on the page's link
// channel, its colours following the scheme. Chart windows are handed it.
std::unique_ptr<CChartPane> MakeStudyChartPane(int linkChannel);

class CStudyChartPane : public CChartPane, public IStudyChartHost
{
public:
    static constexpr int kGap = 8;
    static constexpr int kMinPaneHeight = 16;
    static constexpr double kMinBarShare = 10.0;
    // Proportional study panes never take more than 100 - this together.
    static constexpr double kStudyReserve = 25.0;
    static constexpr int kBarPaneId = 101;
    static constexpr int kScaleId = 201;
    static constexpr int kTimeScaleId = 1;
    // Outside bytes: more panes than this in one chart record is damage.
    static constexpr int kMaxStoredPanes = 100;

    // Where a dragged study would land.
    enum DropTarget : int
    {
        kDropSplitter = -1,
        kDropBottom = -2,
        kDropBelowBars = -3,
        kDropNowhere = -4,
    };

    CStudyChartPane(int linkChannel, int paletteIndex);
    ~CStudyChartPane() override;

    // The pane stack: index 0 the bar pane, then the study panes from the top
    // (GetBarPane is null for a chart whose top pane is not a bar pane).
    int GetPaneCount() const { return static_cast<int>(m_panes.size()); }
    CDataPane* GetPane(int index) const;
    CBarPane* GetBarPane() const;
    int IndexOfPane(const CDataPane* pane) const;
    CTimeScalePane* GetTimeScale() const { return m_timeScale.get(); }
    // Where the last layout put each pane, in client coordinates.
    CRect GetPaneRect(int index) const;

    // A new study pane holding the study, with share 25 (not yet in the stack).
    std::unique_ptr<CDataPane> CreateStudyPane(std::unique_ptr<CStudy> study);
    // At the index, or appended for -1; then the shares are normalised.
    CDataPane* InsertPane(std::unique_ptr<CDataPane> pane, int index);
    // Asks first when a study of the pane feeds a study elsewhere; false when
    // the user says no or the pane is not in the stack.
    bool RemovePane(CDataPane* pane);
    // Each study of the pane after the first goes into a pane of its own, in order, below it.
    void SeparateStudies(CDataPane* pane);
    void NormalizeShares(double reserve);
    void EqualizeStudyPanes();
    // Places the panes, the time axis and the chrome; a chart of another shape lays its
    // panes out its own way.
    virtual void LayoutPanes();
    void Relayout();
    CStudy* FindStudy(int commandId) const;
    int SetAutoScale(bool on);
    void InvalidatePanes(bool update) override;
    void UpdateAllPanes(bool widths);

    // Splitters.
    bool HitSplitter(int y, bool remember, bool refuseFixed);
    void BeginSplitterDrag(int y);
    void DragSplitter(int y);
    bool IsDraggingSplitter() const { return m_lastDragY != -1 && !m_draggingStudy; }

    // Moving a study between panes.
    // The study (its index in the pane) follows the mouse until the button comes up.
    void BeginStudyDrag(CDataPane* pane, int study);
    bool IsDraggingStudy() const { return m_draggingStudy; }
    int HitStudyDropTarget(int x, int y);
    void DropStudy(int x, int y);
    // The cursor that tells where a dragged study would land (one per kind of target).
    static UINT DropCursorId(int target);

    void OnStudyPaneMsg(CChartInfo::STUDY_PANE_MSG msg, CStudyPane* pane);

    // The chart's commands, and its keys with the modifiers given.
    bool OnChartCommand(UINT id);
    void OnChartKey(UINT key, bool shift, bool ctrl);
    // The adding flow of the "Add Study" menu.
    void OnAddStudy(int commandId);
    // Writes the studies' export values, one line per bar with a value, into
    // the folder; false when the file cannot be written.
    bool ExportChartCsv(const std::string& folder, std::string* writtenPath = nullptr);
    // "Send To": the view of the command on the chart's symbol; nothing without one.
    void SendToView(UINT command);
    // The trade ticket filled at the context price (34582..34587).
    void PopulateTicket(UINT command);
    // The target-date dialog at the context price, then a pin or a risk graph.
    void CalculateTargetDate();
    // Replay off (optional), every scale automatic, the default spacing
    // (with replay off) and the visible range, the focus (optional).
    virtual void ResetView(bool replayOff, bool takeFocus);

    // IStudyChartHost
    CWnd* GetHostWindow() override { return this; }
    CStudy* GetDefaultSource() override;
    std::vector<std::vector<CStudy*>> GetPaneStudies() const override;
    void AddStudy(CStudy* study) override;
    void RemovePlacedStudy(CStudy* study) override;
    void ResetView() override { ResetView(false, false); }
    int CountStudiesInApplication(int commandId) const override;

    // CChartPane
    int CountStudies(int commandId) const override;
    int GetCurrentLineTool() const override;
    // The chart commands' update: their check marks, as the context menu shows them.
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

    // Counts the studies of a command over every open chart; the application
    // installs it. Without one only this chart is counted.
    static void SetApplicationStudyCounter(std::function<int(int commandId)> counter);
    // The studies of a command in every chart window that exists now.
    static int CountStudiesInOpenCharts(int commandId);

    // The data road's work, counted for tests and the curious.
    struct RoadCounts
    {
        int loads = 0;
        int updates = 0;
        int fullRecalcs = 0;
        int rescales = 0;
    };
    const RoadCounts& GetRoadCounts() const { return m_counts; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnKeyDown(UINT key, UINT repeatCount, UINT flags) override;
    void AddDataWindowRows() override;
    void OnChar(UINT ch, UINT repeatCount, UINT flags) override;
    // Creates the bar pane with a new bars study.
    virtual void CreatePanes();
    // The price study of a new bar pane.
    virtual std::unique_ptr<CStudy> MakeBarsStudy();
    // Records where a layout of its own put a pane (GetPaneRect answers it).
    void SetPaneRect(int index, const CRect& rect);
    // Called at the end of every layout and pane update.
    virtual void OnLayoutChanged() {}
    // The answer of a question box; a seam for tests.
    virtual int Ask(const std::string& text);
    // Runs the target-date dialog modally; a seam for tests.
    virtual int RunTargetDateDialog(CDlgCalcDate& dialog);

    void OnDataSetLoaded() override;
    void OnDataUpdated() override;
    void RecalcBars() override;
    void OnSymbolSet() override;
    void OnReplayEvent(int code) override;
    void OnSegmentRefresh(const std::vector<CStudy*>& repaint, const std::vector<CStudy*>& recalc) override;

    // A study of a page or template, by its command id (no source, no id yet).
    virtual std::unique_ptr<CStudy> MakeStoredStudy(int commandId);
    // The pane's window and its two price-scale windows, as child `index` of the chart.
    void CreatePaneWindows(CDataPane& pane, int index, const char* paneName, const char* scaleName);
    void SyncPaneList();
    // For charts with their own pane set: appended as they come, nothing normalised.
    void AppendPane(std::unique_ptr<CDataPane> pane);
    // The pane list of the chart record.
    void SavePanes(CFlexiStore& store) override;
    bool LoadPanes(CFlexiStore& store) override;
    void FinishLoad(bool finish) override;
    void ClearForTemplate() override;
    void AfterTemplate() override;
    void RemovePastedLines(const std::string& source) override;
    bool AddPastedLine(const PastedChartLine& line, const std::string& source, int lastBar) override;

private:
    // A study pane without studies, with its windows, not yet in the stack.
    std::unique_ptr<CDataPane> MakeStudyPane(bool badge);
    void RepaintPane(IChartDataPane* pane);
    double StudyShareSum() const;
    void DestroyPanes();
    void RemoveAllStudies();
    void AfterPaneChange();
    void ToggleCrossHairs();
    void ToggleDataWindow();

    std::vector<std::unique_ptr<CDataPane>> m_panes;
    std::vector<CRect> m_paneRects;
    std::unique_ptr<CTimeScalePane> m_timeScale;
    CRect m_timeScaleRect;
    std::vector<boost::signals2::scoped_connection> m_connections;

    int m_dragSplitterPane = -1;
    int m_dragSplitterHeight = 0;
    int m_lastDragY = -1;
    bool m_draggingStudy = false;
    int m_dragSourcePane = -1;
    int m_dragSourceStudy = -1;
    int m_dropSplitterPane = -1;
    int m_overlayIndex = -1;
    bool m_movingStudy = false;
    RoadCounts m_counts;
};
