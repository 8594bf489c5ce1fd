#pragma once
// The chart window that owns a chart's state. This holds the part that
// carries work from other threads to the UI thread: the feed's data events
// and the studies that finished work in the background are recorded as bits
// of a pending word (and in two study lists) under the chart lock, and
// WM_APP+3 is posted only when the word was empty, so a burst of events costs
// one message. The UI-thread handler takes the word and the lists and does
// the work in a fixed order.

#include "chart/ChartInfo.h"
#include "chart/CrosshairWnd.h"
#include "core/util/BoostSignal.h"
#include "platform/window/DragDrop.h"
#include "ui/controls/Button.h"
#include "ui/controls/Throbber.h"
#include "ui/window/BufferedWnd.h"

#include <boost/signals2/connection.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CDataSet;
class CFlexiStore;
class CDlgTrainingMode;
class CStudy;

// Heard by every open chart: the time under one chart's cross hairs (the
// program relays the time axis' broadcasts here), and a display switch that
// the user turned with Ctrl held, for all charts alike. UI thread only.
constexpr int kDisplayCrossHairs = 0;
constexpr int kDisplayDataWindow = 1;
boost::signals2::signal<void(std::int32_t)>& ChartCursorTimeSignal();
boost::signals2::signal<void(int kind, bool on)>& ChartDisplayToggleSignal();

// Child ids of the chart window.
constexpr UINT ID_CHART_DATA_WINDOW_WND = 1001;
constexpr UINT ID_CHART_THROBBER = 2111;

// Posted to the chart pane when work is pending.
constexpr UINT WM_CHART_DATA_PENDING = WM_APP + 3;
// Posted to itself after a load: the view resets once the queue drains.
constexpr UINT ID_CHART_RESET_AFTER_LOAD = 33810;
// The "Template" submenu and the paste command.
constexpr UINT ID_CHART_TEMPLATE_LOAD = 33866;
constexpr UINT ID_CHART_TEMPLATE_SAVE = 33867;
constexpr UINT ID_CHART_TEMPLATE_SAVE_DEFAULT = 34407;
constexpr UINT ID_CHART_TEMPLATE_LOAD_FACTORY = 34445;
constexpr UINT ID_CHART_PASTE = 57637;

// The format version written before a chart record (record 100).
constexpr int kChartRecordVersion = 105;
constexpr int kTagRecordVersion = 100;
// Tags of the chart record's pane list.
constexpr int kTagPaneCount = 165;
constexpr int kTagPaneKind = 265;
// Chart templates in the user folder.
constexpr const char* kChartTemplateFile = "ChartTemplate.def";
constexpr const char* kFactoryChartTemplateFile = "FactoryChartTemplate.def";

// The file prompt of the template commands: (save, in/out path, owner) ->
// true when a file was chosen. The application installs its page-file
// prompt; without one the common file dialog asks in the user folder.
using ChartTemplatePrompt = std::function<bool(bool save, std::string& path, CWnd* owner)>;
void SetChartTemplatePrompt(ChartTemplatePrompt prompt);

// One horizontal line of the "chartLines" clipboard text.
struct PastedChartLine
{
    COLORREF color = 0;
    int thickness = 0;
    double price = 0;
};
// The "chartLines" clipboard text: horizontal price lines that a study of
// another chart of the same symbol hands over.
struct ChartLines
{
    std::string symbol;
    std::string source;
    bool removePrevious = false;
    std::vector<PastedChartLine> lines; // entries without a price are left out
};
// Outside text: at most this many bytes and lines are taken.
constexpr std::size_t kMaxChartLinesBytes = 1 << 20;
constexpr std::size_t kMaxChartLines = 10000;
// False when the text is not a "chartLines" object (or too large).
bool ParseChartLines(std::string_view text, ChartLines& out);
// The clipboard text of the lines: one compact JSON object, keys in
// alphabetical order, "lines" null when there are none, then a line feed.
// Prices keep up to 16 significant digits, whole ones without a point.
std::string FormatChartLines(const ChartLines& lines);
// A dropped or typed symbol text: upper case, cut at the first TAB,
// trimmed, then normalised as a compound symbol.
std::string SymbolFromDroppedText(const std::string& text);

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

    // The chart record inside a page (template mode off) or a template (on:
    // no symbol). The store's formatVersion must be set by the file's owner
    // from the record 100 before the chart record. With `finish` the chart
    // loads its symbol afterwards. False when the record was damaged; what
    // was read before the damage stays.
    bool LoadChart(CFlexiStore& store, bool finish) { return Load(store, finish, false); }
    virtual bool Load(CFlexiStore& store, bool finish, bool templateMode);
    void SaveChart(CFlexiStore& store) { Save(store, false); }
    virtual void Save(CFlexiStore& store, bool templateMode);

    // Chart templates. LoadTemplate: false when the file does not open (the
    // chart is then reset to its defaults) or holds no readable template.
    // LoadDefaultTemplate falls back to the factory template when the
    // user's is missing or does not load.
    bool LoadTemplate(const std::string& path);
    bool LoadDefaultTemplate();
    // Writes record 100 and the chart record in template mode; false when the
    // file cannot be written (nothing is replaced then).
    bool SaveTemplate(const std::string& path, bool defaultTemplate);
    void OnLoadTemplate();
    void OnSaveTemplate();
    void OnSaveDefaultTemplate();
    void OnLoadFactoryTemplate();

    // Pastes the "chartLines" clipboard text; true when lines were added.
    bool OnPaste();
    // Pastes parsed lines (the clipboard step without the clipboard).
    bool PasteChartLines(const ChartLines& lines);
    // A symbol text dropped on the chart: true when there was text.
    BOOL OnDropText(const CDropData& data, DROPEFFECT effect);

    // The chart's data-event listener: feed events (worker threads, chart
    // lock held) set bits; replay events 7 and 8 are handled at once.
    void OnDataEvent(int code, CDataSet* set);
    // From a study's worker thread: the study is queued once to be repainted
    // (AddSegmentRefresh) or recalculated and repainted (AddSegmentRefresh2).
    void AddSegmentRefresh(CStudy* study);
    void AddSegmentRefresh2(CStudy* study);
    // A study that leaves the chart: its queued refreshes go, so a later
    // study at the same address is not mistaken for it.
    void ForgetQueuedStudy(const CStudy* study);

    int GetPending();
    // UI thread: takes the pending word and both lists, leaving them empty.
    int TakePending(std::vector<CStudy*>& repaint, std::vector<CStudy*>& recalc);

    void DrawPane(CDC* dc) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Whether the chart waits for its data set (the throbber runs).
    bool IsWaitingForData() const { return m_waitingForData; }

    // What a chart page asks of its chart besides the record.
    // The shell's default symbol and period; false when none or refused.
    bool LoadDefaultSymbol(bool force);
    virtual int CountStudies(int commandId) const;
    // The chart takes `second` compared with `first` (or `first` alone) and
    // loads it forced on its own channel, daily.
    virtual bool ShowComparison(const std::string& first, const std::string& second, bool volume, bool line);
    virtual bool ShowOptionsVolumeMap(const std::string& symbol);
    // The drawing tool a new line draws with (the "Line Tool Menu" shows it).
    virtual int GetCurrentLineTool() const;

    // The "Data Window": shown at its own place once the user moved it, else
    // at the top left of the data area; its rows follow the cursor bar.
    void ShowDataWindow(bool on);
    // Fills the rows at the cursor bar (none: the rows stay) and repaints;
    // with clearCursor the columns start over.
    void RefreshDataWindow(bool clearCursor);
    // The refresh, under the data lock, while the Data Window is shown.
    void RefreshShownDataWindow(bool clearCursor = false);
    CCrosshairWnd* GetDataWindow() const { return m_dataWindow.get(); }
    // Another chart (or this one) marked a time: the cursor goes to its bar.
    void OnCursorTime(std::int32_t time);
    // A display switch for every chart: 0 cross hairs, 1 Data Window.
    void OnDisplayToggle(int kind, bool on);

    // Home, Reset, Zoom In and Zoom Out in the lower right corner.
    enum CornerButton : int
    {
        kButtonHome,
        kButtonReset,
        kButtonZoomIn,
        kButtonZoomOut,
        kButtonCount
    };
    CMXGlyphButton& GetCornerButton(int which) { return m_buttons[static_cast<size_t>(which)]; }
    // The buttons take the colours of the price scale's corner.
    void ApplyButtonColors();
    const CMXThrobber& GetThrobber() const { return m_throbber; }
    // The bar replay control inside the bar pane (null when replay is not allowed).
    CDlgTrainingMode* GetReplayControl() const { return m_replayControl.get(); }
    // The Home button in the bar pane's lower right corner.
    CMXGlyphButton& GetBarPaneHomeButton() { return m_cornerHome; }

protected:
    // The chart accepts dropped symbol text and makes its own children.
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    // Every pane adds its rows for the Data Window; the panes are the subclass's.
    virtual void AddDataWindowRows() {}
    // Repaints the panes, at once with update.
    virtual void InvalidatePanes(bool update);
    // The corner Home button and the replay control go into the bar pane.
    void CreateBarPaneChildren(CWnd* barPane);
    // After the panes were laid out: the corners, the Data Window kept inside
    // the client area, the buttons, the bar pane's Home button and replay
    // control (the bar pane is dataWidth wide and barHeight high), the throbber.
    void PlaceChrome(int scaleWidth, int timeAxisHeight, bool twoScales, int dataWidth, int barHeight);
    // Whether Ctrl is held with the current command; a seam for tests.
    virtual bool CtrlHeld() const;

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

    // The pane list of the chart record; the pane stack writes and reads it.
    virtual void SavePanes(CFlexiStore& store);
    virtual bool LoadPanes(CFlexiStore& store);
    // After a record was read: ids, inputs, layout; with `finish` the symbol loads.
    virtual void FinishLoad(bool finish);
    // Before a template replaces the chart: the Data Window hidden, every
    // study removed.
    virtual void ClearForTemplate() {}
    // After a template was read (or failed to open): the chart shows it.
    virtual void AfterTemplate();
    // The pasting steps that need the bar pane: the lines of a source
    // removed, a line added.
    virtual void RemovePastedLines(const std::string& source);
    virtual bool AddPastedLine(const PastedChartLine& line, const std::string& source, int lastBar);

private:
    enum class TemplateRead
    {
        notOpened,
        damaged,
        loaded
    };
    // Hides the Data Window before a template replaces the chart's settings.
    void HideDataWindowWindow();
    // Dropped symbol text reaches OnDropText while the window exists.
    void RegisterDropTarget();
    void RevokeDropTarget();
    TemplateRead ReadTemplateFile(const std::string& path);
    class DataWindowSource;

    void SetPending(int bits);
    CSize StandardButtonSize();

    std::unique_ptr<CDropTarget> m_dropTarget;
    CChartInfo m_chart;
    std::unique_ptr<DataWindowSource> m_dataWindowSource;
    std::unique_ptr<CCrosshairWnd> m_dataWindow;
    std::array<CMXGlyphButton, kButtonCount> m_buttons;
    CMXGlyphButton m_cornerHome;
    std::unique_ptr<CDlgTrainingMode> m_replayControl;
    CMXThrobber m_throbber;
    CRect m_cornerRight;
    CRect m_cornerLeft;
    std::vector<boost::signals2::scoped_connection> m_broadcasts;
    int m_pending = 0;
    // The set whose events set the pending data bits; they are dropped once it is no longer shown.
    CDataSet* m_pendingDataSet = nullptr;
    bool m_waitingForData = false;
    std::vector<CStudy*> m_segmentRefresh;
    std::vector<CStudy*> m_segmentRefresh2;
};
