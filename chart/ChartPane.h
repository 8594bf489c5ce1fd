#pragma once
// The chart window that owns a chart's state. This holds the part that
// carries work from other threads to the UI thread: the feed's data events
// and the studies that finished work in the background are recorded as bits
// of a pending word (and in two study lists) under the chart lock, and
// WM_APP+3 is posted only when the word was empty, so a burst of events costs
// one message. The UI-thread handler takes the word and the lists and does
// the work in a fixed order.

#include "chart/ChartInfo.h"
#include "platform/window/DragDrop.h"
#include "ui/window/BufferedWnd.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CDataSet;
class CFlexiStore;
class CStudy;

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

protected:
    // The chart accepts dropped symbol text.
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;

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
    TemplateRead ReadTemplateFile(const std::string& path);
    void SetPending(int bits);

    std::unique_ptr<CDropTarget> m_dropTarget;
    CChartInfo m_chart;
    int m_pending = 0;
    bool m_waitingForData = false;
    std::vector<CStudy*> m_segmentRefresh;
    std::vector<CStudy*> m_segmentRefresh2;
};
