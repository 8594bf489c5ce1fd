#pragma once
// The state of one chart that every window of the chart shares: the chart
// pane, its data panes, the axes, the studies and the drawing tools all point
// to it. It binds the chart to the market data (the data set shown and the
// subscription at the feed), holds the chart's stored settings and colours,
// the fonts derived from the font size, the pane list, bar replay, the Data
// Window rows, one lock, and the signals and callbacks through which the
// chart's windows learn what happened.
//
// Threads: the feed calls OnChartDataSetEvent on its worker threads; that
// callback takes the chart lock and only hands the event to the listener,
// which records it (pending bits) and never touches a window. Everything
// else runs on the UI thread. The chart lock guards the switch of the data
// set; the bars themselves are read under the data set's own lock (LockData).

#include "core/data/DataSetHeader.h"
#include "core/data/LockOrder.h"
#include "core/util/BoostSignal.h"
#include "platform/paint/GdiObjects.h"
#include "platform/system/CriticalSection.h"
#include "ui/theme/ColorScheme.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CChartPane;
class CDataSet;
class CFlexiStore;
class COptionList;
class CStudy;
class CStudyPane;
class CTimeScalePane;
class CVerticalPriceScale;
class CWnd;

// The 18-entry colour record of a chart: 15 colours and three switches.
using ChartColorTable = CMXChartPalette;

// Chart type commands.
constexpr int ID_CHART_OHLC = 32771;
constexpr int ID_CHART_CANDLES = 32772;
constexpr int ID_CHART_LINE = 32773;
constexpr int ID_CHART_AREA = 32774;
constexpr int ID_CHART_HEIKIN_ASHI = 32775;
constexpr int ID_CHART_COLOR_OHLC = 32776;
// "Home": scroll back to the newest bar.
constexpr int ID_CHART_HOME = 33806;

// The symbol-link channel that reaches every chart, and "not linked".
constexpr int kLinkChannelAll = 5;
constexpr int kLinkChannelNone = -1;

// Replay events the chart's listener receives besides the feed's codes.
constexpr int kReplayEventMore = 7;  // the same bars and newly revealed ones
constexpr int kReplayEventFewer = 8; // fewer bars, or replay ended: recompute all

// What the chart state needs of each of its data panes (the bar pane and the
// study panes implement it).
class IChartDataPane
{
public:
    virtual ~IChartDataPane() = default;
    // The most empty future slots any study of the pane needs.
    virtual int MaxFutureBars() const = 0;
    virtual bool HoldsStudy(const CStudy* study) const = 0;
    virtual bool HoldsStudyCommand(int commandId) const = 0;
    // The pane's left or right price-scale pane shows this axis.
    virtual bool ShowsScale(const CVerticalPriceScale* scale) const = 0;
    // Every study's scale back to auto-scale, scales recomputed, the pane and both axes repainted.
    virtual void ResetScales() = 0;
    // The Delete key: the pane's selected drawing tool goes; true when one did.
    virtual bool DeleteSelectedLine(bool selectNext)
    {
        (void)selectNext;
        return false;
    }
};

// The rows that the studies fill for the Data Window at one bar.
class DataWindowRows
{
public:
    struct Row
    {
        char name[64] = {};
        double value = 0;
        int colour = 0;
        int decimals = 0;
    };

    // Clears bar time, used count and the intraday flag; the records stay.
    void Reset();
    // Nothing for a missing value while skipMissing is set; names are cut to 63 characters.
    void AddRow(const char* name, int colour, double value, int decimals);
    // Deletes every record.
    void Clear();

    int GetCount() const { return used; }
    const Row& GetRow(int i) const { return *rows[static_cast<size_t>(i)]; }

    std::int32_t barTime = -1;
    int barIndex = -1;
    bool intraday = false;
    bool skipMissing = false;

private:
    std::vector<std::unique_ptr<Row>> rows;
    int used = 0;
};

// The values the "Chart Format" dialog edits.
struct ChartFormat
{
    double fontSize = 10.0;
    int extraKey = 0;
    int priceSide = 0;
    int rightOffset = 5;
    int barsToLoad = 300;
    int allSessions = 0;
    int grid = 1;
    bool followTheme = true;
    bool linkOnlyUnderlying = false;
    ChartColorTable colours{};
};

class CChartInfo
{
public:
    // The chart pane's data-event handler: feed codes 1-5 and 9, replay codes 7 and 8.
    using ChartListener = std::function<void(int code, CDataSet* set)>;
    enum STUDY_PANE_MSG : int
    {
        STUDY_PANE_REMOVE = 0,
        STUDY_PANE_CHANGED = 1,
        STUDY_PANE_DRAG = 2,
        STUDY_PANE_SPLIT = 3,
        STUDY_PANE_DATA_WINDOW = 4,
    };

    // Settings record tags.
    enum Tag : std::int32_t
    {
        kTagSymbol = 102,
        kTagInterval = 103,
        kTagOldLinkChannel = 105,
        kTagCrossHairs = 108,
        kTagDataWindow = 109,
        kTagBarSpacing = 110,
        kTagBarWidth = 111,
        kTagChartType = 112,
        kTagLogScale = 113,
        kTagReserved = 114,
        kTagRightOffset = 115,
        kTagPriceSide = 169,
        kTagFocusOption = 215,
        kTagSecondOption = 216,
        kTagBarsToLoad = 231,
        kTagGrid = 345,
        kTagLinkChannel = 357,
        kTagAllSessions = 358,
        kTagFollowTheme = 370,
        kTagFontSize = 371,
        kTagLinkOnlyUnderlying = 421,
        kTagExtraKey = 446,
        kTagToolBarsShown = 447,
        kTagToolBarMask = 448,
    };
    // Colour tags in table order.
    static const std::int32_t kColorTags[18];

    // Valid ranges; stored values outside them are clamped on load.
    static constexpr int kMinSpacing = 1;
    static constexpr int kMaxSpacing = 50;
    static constexpr int kMaxRightOffset = 100;
    static constexpr int kMinBarsToLoad = 50;
    static constexpr int kMaxBarsToLoad = 10000;
    static constexpr double kMinFontSize = 6.0;
    // Far above any size the format dialog lists; a larger one (a typing slip, a damaged page)
    // would make text metrics no chart can lay out.
    static constexpr double kMaxFontSize = 400.0;

    CChartInfo(int linkChannel, std::uint8_t replayAllowed, ChartListener listener, int paletteIndex);
    ~CChartInfo();
    CChartInfo(const CChartInfo&) = delete;
    CChartInfo& operator=(const CChartInfo&) = delete;

    // Data binding.
    bool LoadSymbol(const std::string& symbol, int requestChannel, int interval, int force);
    void ReleaseData();
    CDataSet* GetDataSet() const { return m_dataSet.load(); }
    CDataSet* GetRequestedDataSet() const { return m_requestedSet.load(); }
    // For a window that subscribes its data set itself rather than through LoadSymbol: the
    // loaded set its time axis and data lock use (null for none). The window keeps the set
    // referenced while it is named here. UI thread.
    void SetDataSetInUse(CDataSet* set) { m_dataSet = set; }
    // Under the data lock, the time axis marks the bar of the time (a cursor time another chart
    // broadcast); false without a time axis or when the marked bar did not change.
    bool MarkCursorTime(std::int32_t time);
    COptionList* GetOptionList() const { return m_optionList; }
    // The callback handed to the feed; user is the CChartInfo. Runs on the feed's threads.
    static void OnChartDataSetEvent(CBN_type code, CDataSet* set, FeedUserWord user);
    // Whether a request on `requestChannel` reaches a chart on `chartChannel`.
    static bool AcceptsChannel(int chartChannel, int requestChannel);

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    // Enter and leave the current data set's lock; nothing without a set.
    void LockData();
    void UnlockData();

    // Settings record.
    void Load(CFlexiStore& store);
    // templateMode: no symbol, interval or session entry. defaultTemplate: no link channel.
    void Save(CFlexiStore& store, int templateMode, bool defaultTemplate = false) const;
    void ResetToDefaults();

    // The chart's current format values, and applying edited ones: a font
    // size below 6 is ignored, a new right offset recomputes the visible
    // range, a new data-set key reloads the chart.
    ChartFormat GetFormat() const;
    void ApplyFormat(const ChartFormat& format);
    // Runs the "Chart Format" dialog on the current values and applies them
    // on OK; the chart takes the focus back either way. True on OK.
    bool ShowFormatDialog(CWnd* parent);

    int RebuildFonts();
    const ChartColorTable& GetColors() const;
    ChartColorTable& GetOwnColors() { return m_colors; }

    int GetBarCount() const;
    int GetHiddenBars() const { return m_replayOn ? m_hiddenBars : 0; }
    int GetFutureBars() const;
    bool HasStudy(int commandId) const;
    IChartDataPane* FindPaneOfStudy(const CStudy* study) const;
    IChartDataPane* FindPaneOfScale(const CVerticalPriceScale* scale) const;
    void UpdateHomeButton();
    void PostHome();
    void SetFocus();
    void QueueSegmentRefresh(CStudy* study);
    void QueueSegmentRefresh2(CStudy* study);
    // Drops the study's queued refreshes (it is leaving the chart).
    void ForgetQueuedStudy(const CStudy* study);

    // Bar replay.
    void EnableTrainingMode(bool on, bool notify);
    void ReplayHideBars(int n);
    void ReplayRevealBars(int n);
    void ReplayStartAt(int index);
    void StepTrainingMode(int step);
    bool IsReplayOn() const { return m_replayOn; }
    bool IsReplayAllowed() const { return m_replayAllowed == 1; }

    void GrowScaleWidth(int width);
    void OnChar(int character);
    void NotifyCriteria();

    // Emitters: each takes only its signal's own mutex.
    void EmitValue(double value) { valueSignal(value); }
    void EmitStudyPaneMsg(STUDY_PANE_MSG msg, CStudyPane* pane) { studyPaneSignal(msg, pane); }
    void EmitSymbolChanged() { symbolChanged(); }
    void EmitDataLoaded() { dataLoaded(); }
    void EmitChanged() { changed(); }
    void EmitSettingsLoaded() { settingsLoaded(); }
    void EmitFormatChanged() { formatChanged(); }
    void EmitTitleChanged() { titleChanged(); }
    void EmitScaleChanged(CVerticalPriceScale* scale) { scaleChanged(scale); }
    void EmitRangeChanged() { rangeChanged(); }
    void EmitBarWidthChanged() { barWidthChanged(); }
    void EmitPaneClicked() { paneClicked(); }

    boost::signals2::signal<void(double)> valueSignal;
    boost::signals2::signal<void(STUDY_PANE_MSG, CStudyPane*)> studyPaneSignal;
    boost::signals2::signal<void()> symbolChanged;
    boost::signals2::signal<void()> dataLoaded;
    boost::signals2::signal<void()> changed;
    boost::signals2::signal<void()> settingsLoaded;
    boost::signals2::signal<void()> formatChanged;
    boost::signals2::signal<void()> titleChanged;
    boost::signals2::signal<void(CVerticalPriceScale*)> scaleChanged;
    boost::signals2::signal<void()> rangeChanged;
    boost::signals2::signal<void()> barWidthChanged;
    boost::signals2::signal<void()> paneClicked;

    // Callbacks, each may be empty.
    std::function<void(int)> keyCallback;
    std::function<void()> scaleWidthCallback;
    std::function<void()> criteriaCallback;
    // Shows (true) or resets and hides (false) the modeless replay control.
    std::function<void(bool)> replayControlCallback;
    // Asked to show or hide the Home button.
    std::function<void(bool)> homeButtonCallback;
    // The user chose the chart's symbol on the chart itself (a dropped
    // symbol): the chart view publishes it on its link channel.
    std::function<void()> symbolChosenCallback;

    // Identity and data binding.
    std::string symbol;
    int interval = 0;
    int linkChannel;
    int barsToLoad = 300;
    int allSessions = 0;
    int extraKey = 0;
    int priceSide = 0;
    bool linkOnlyUnderlying = false;

    // Display options.
    int chartType = ID_CHART_CANDLES;
    int grid = 1;
    int crossHairs = 1;
    // The cross hairs stay where they are while the mouse moves (Alt + double click).
    bool crosshairFrozen = false;
    // Leaving a pane clears the marked bar (with cross hairs on) instead of
    // only the price scales' cursor values.
    bool clearCursorOnLeave = false;
    int dataWindow = 0;
    int logScale = 0;
    int reservedFlag = 0;
    int rightOffset = 5;
    int barSpacing = 6;
    int barWidth = 1;
    int defaultBarSpacing = 6;
    int defaultBarWidth = 1;
    int focusOption = 0;
    int secondOption = 0;
    int interactionFlags = -1;
    bool buttonsShown = true;
    int leftPriceAxis = 0;
    int toolBarsShown = 1;
    int toolBarMask = 15;
    bool followTheme = true;
    int paletteIndex;
    double fontSize = 10.0;

    // Fonts and metrics, rebuilt by RebuildFonts.
    CFont normalFont;
    CFont verticalFont;
    int textHeight = 0;
    int spaceWidth = 0;
    int widestMonth = 0;
    int decWidth = 0;
    int lineHeight = 0;
    int halfAverageCharWidth = 0;
    int scaleLabelWidth = 0;
    int maxScaleLabelWidth = 0;
    int timeAxisHeight = 0;
    // Button sizes the metrics leave room for while buttons are shown.
    int buttonWidth = 16;
    int buttonHeight = 16;

    // Windows and lists, set by the owner.
    CChartPane* chartPane = nullptr;
    CTimeScalePane* timeScalePane = nullptr;
    CWnd* secondaryFocus = nullptr;
    std::vector<IChartDataPane*> panes;
    int nextStudyId = 1;
    double targetPrice = 0;
    bool homeShown = false;
    DataWindowRows dataWindowRows;

private:
    // The current set's bar count read under its lock; 0 without a set.
    int SetBarCount() const;
    void HandleDataSetEvent(int code, CDataSet* set);
    void ClampLoadedValues();
    void EndReplay(bool notifyCode8);
    void Notify(int code);

    ChartColorTable m_colors;
    ChartListener m_listener;
    // Taken by the feed's threads with the chart's set locked; the listener runs under it.
    lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, lockorder::ORDER_CHARTS, "a chart's lock"};
    // Written under the chart lock by the feed's threads, read by the UI thread.
    std::atomic<CDataSet*> m_dataSet{nullptr};
    std::atomic<CDataSet*> m_requestedSet{nullptr};
    std::vector<CDataSet*> m_dataLocks; // sets entered by LockData, UI thread only
    COptionList* m_optionList = nullptr;
    std::uint8_t m_replayAllowed;
    bool m_replayOn = false;
    int m_hiddenBars = 0;
};
