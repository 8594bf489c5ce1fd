#pragma once
// The "Oscillator Profile" window: for one symbol, a scrollable stack of rows, each with two
// small charts of the symbol at two bar intervals (a QOsc crossover pane under the bars) and
// a signal strip between them that takes the crossover colour while a chart's last crossover
// is recent. A time frame chooses the intervals, a chart size the row height and a sort how
// the intervals spread over the left and right column.
//
// The quote callback runs on feed threads: it only records bits under the quote lock and
// posts one 0x8003 per burst; rows are built on the UI thread once the quote has loaded.

#include "chart/BaseChartWnd.h"
#include "core/data/DataFeed.h"
#include "core/data/LockOrder.h"
#include "core/util/BoostSignal.h"
#include "options/headers/DlgSymbolHeader.h"
#include "ui/controls/Button.h"
#include "ui/controls/VerticalScrollPanel.h"
#include "views/profiles/OscillatorProfileChart.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CCmdUI;
class CDropTarget;
class COscProfileInfo;
class COscProfileView;
class LinkPayload;

// One chart of a time frame: its bar interval (0 daily, else minutes) and QOsc periods.
struct OscProfileChartSpec
{
    int interval = 0;
    int shortPeriod = 5;
    int longPeriod = 35;

    bool operator==(const OscProfileChartSpec&) const = default;
};
using OscProfileRowSpec = std::pair<OscProfileChartSpec, OscProfileChartSpec>;

// The charts of time frame 1 Short, 2 Medium or 3 Long (any other gives Short), in table order.
const std::vector<OscProfileChartSpec>& OscProfileTimeFrameCharts(int timeFrame);
// The rows' left and right charts: Horizontal sort (0) pairs neighbours, Vertical (1) the
// first half with the second.
std::vector<OscProfileRowSpec> OscProfileRows(int timeFrame, int sort);
// The settings strip's captions.
std::string OscProfileTimeFrameCaption(int timeFrame);
std::string OscProfileChartSizeCaption(int chartSize);
std::string OscProfileSortCaption(int sort);
// The signal strip of a row W x H whose charts stand `gap` apart: the gap over the full
// height, 4 pixels in on every side.
CRect OscProfileSignalStrip(int width, int height, int gap);

// The settings strip: time frame, chart size and sort menus and the settings button.
class COscProfileForm : public CBufferedWnd
{
public:
    static constexpr UINT kTimeFrameId = 1004;
    static constexpr UINT kChartSizeId = 2143;
    static constexpr UINT kSortId = 2144;
    static constexpr UINT kSettingsId = 4460;
    static constexpr UINT kSortHorizontalItem = 100;
    static constexpr UINT kSortVerticalItem = 101;

    explicit COscProfileForm(COscProfileInfo* info);

    // The captions of the three menu buttons from the controller's values.
    void UpdateCaptions();
    // Height of the strip in pixels.
    static int GetFormHeight();

    void OnTimeFrameButton();
    void OnChartSizeButton();
    void OnSortButton();
    void OnSettings();

    CMXMenuButton& GetTimeFrameButton() { return m_timeFrame; }
    CMXMenuButton& GetChartSizeButton() { return m_chartSize; }
    CMXMenuButton& GetSortButton() { return m_sort; }
    CMXGlyphButton& GetSettingsButton() { return m_settings; }

    // Shows a pop-up below a button and answers the chosen item (0 none); tests replace it.
    std::function<UINT(HMENU menu, CPoint screen)> trackMenu;
    // Runs the crossover settings dialog on the values; true on OK. Tests replace it.
    std::function<bool(OscProfileCrossoverSettings& settings)> editSettings;

    void DrawPane(CDC* dc) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    // The chosen item of a pop-up of (text, item) pairs opened below the button.
    UINT ChooseBelow(CWnd& button, const std::vector<std::pair<const char*, UINT>>& items);

    COscProfileInfo* m_info;
    CMXMenuButton m_timeFrame;
    CMXMenuButton m_chartSize;
    CMXMenuButton m_sort;
    CMXGlyphButton m_settings;
};

// One row: two charts and the signal strip between them.
class COscProfileRow : public CBufferedWnd
{
public:
    static constexpr UINT kLeftChartId = 1000;
    static constexpr UINT kRightChartId = 1001;
    static constexpr int kAccentHeight = 4;
    static constexpr int kChartTop = 4;
    static constexpr int kChartHeightLoss = 12;
    static constexpr int kStripInset = 4;

    explicit COscProfileRow(COscProfileInfo* info);
    ~COscProfileRow() override;

    // Creates both charts and loads them on the symbol.
    void Setup(const std::string& symbol, const OscProfileRowSpec& charts);
    // The controller's crossover settings into both charts, each recalculated.
    void ApplySettings();
    // Invalidates the row without erasing.
    void InvalidateRow();

    COscProfileChartPane* GetChart(bool left) const { return left ? m_left.get() : m_right.get(); }

    void DrawPane(CDC* dc) override;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnChar(UINT ch, UINT repeatCount, UINT flags) override;

private:
    std::unique_ptr<COscProfileChartPane> MakeChart(const char* name, UINT id);

    COscProfileInfo* m_info;
    std::unique_ptr<COscProfileChartPane> m_left;
    std::unique_ptr<COscProfileChartPane> m_right;
};

// The controller of the view: the settings, the symbol and its quote, links and the rows.
class COscProfileInfo
{
public:
    static constexpr UINT kFormId = 1000;
    static constexpr UINT kScrollPanelId = 1001;
    static constexpr int kSmall = 256;
    static constexpr int kMedium = 384;
    static constexpr int kLarge = 512;
    static constexpr int kWheelStep = 10;
    // Bits of the quote word.
    static constexpr std::uint32_t kQuoteLoaded = 0x1;
    static constexpr std::uint32_t kLastUpdated = 0x2;
    // Tags of the page record.
    static constexpr int kTagSymbol = 102;
    static constexpr int kTagLinkChannel = 357;
    static constexpr int kTagChartType = 112;
    static constexpr int kTagCrossHairs = 108;
    static constexpr int kTagDataWindow = 109;
    static constexpr int kTagChartSize = 336;
    static constexpr int kTagTimeFrame = 170;
    static constexpr int kTagSort = 376;
    static constexpr int kTagOnlyCompletedBars = 477;
    static constexpr int kTagQualified = 405;
    static constexpr int kTagQualifiedLevel = 152;
    static constexpr int kTagAudibleAlert = 298;
    static constexpr int kTagCrossUpColor = 478;
    static constexpr int kTagCrossDownColor = 479;
    static constexpr int kTagHighlightBars = 231;

    COscProfileInfo(COscProfileView* view, int linkChannel, IDataFeed* feed);
    ~COscProfileInfo();
    COscProfileInfo(const COscProfileInfo&) = delete;
    COscProfileInfo& operator=(const COscProfileInfo&) = delete;

    void CreateChildren();
    void Layout(int cx, int cy);
    // Drops the rows and lets go of the quote (the window is going).
    void Release();

    // Symbol and links.
    void SetSymbol(const std::string& symbol, int channel, int force);
    void Reload();
    void SetSymbolText(const std::string& text);
    int OnLinkPayload(const LinkPayload& payload);
    void SetLinkChannel(int channel);
    void OnDropText(const std::string& text);
    void OnChar(UINT character);

    // Quote path.
    static void QuoteCallback(CSN_type code, CSnapshot* handle, FeedUserWord user);
    void OnDataReady();

    // Rows and settings.
    void RemoveAllRows();
    void BuildRows();
    void SetTimeFrame(int timeFrame);
    void SetChartSize(int chartSize);
    void SetSort(int sort);
    void SetCrossoverSettings(const OscProfileCrossoverSettings& settings);
    void ApplyStudySettings(COscProfileStudy& study) const;
    void SetChartType(int id);
    void ShowCrossHairs(bool on);
    void SetDataWindow(bool on);
    // Both on unless both are on already, then both off.
    void ToggleCrossHairsAndDataWindow();

    // Page record.
    void Save(CFlexiStore& store) const;
    void Load(CFlexiStore& store, bool setSymbol);

    const std::string& GetSymbol() const { return m_symbol; }
    int GetLinkChannel() const { return m_linkChannel; }
    int GetTimeFrame() const { return m_timeFrame; }
    int GetChartSize() const { return m_chartSize; }
    int GetSort() const { return m_sort; }
    int GetChartType() const { return m_chartType; }
    bool GetCrossHairs() const { return m_crossHairs != 0; }
    bool GetDataWindow() const { return m_dataWindow != 0; }
    int GetGapWidth() const { return m_gapWidth; }
    const OscProfileCrossoverSettings& GetCrossoverSettings() const { return m_crossovers; }
    OscProfileChartLook GetLook() const { return {m_chartType, m_crossHairs, m_dataWindow}; }
    int GetRowCount() const { return m_panel.GetPanelCount(); }
    COscProfileRow* GetRow(int index) const;
    CMXVerticalScrollPanel& GetPanel() { return m_panel; }
    COscProfileForm& GetForm() { return m_form; }
    DlgSymbolHeader* GetHeader() const { return m_header.get(); }
    CSnapshot* GetQuote() const;
    int GetPostedCount() const;
    COscProfileView* GetView() const { return m_view; }

    // Listened to by the symbol header.
    HeaderSymbolSignal symbolChangedSignal;
    HeaderQuoteSignal snapshotSignal;
    boost::signals2::signal<void(const SymbolHeaderResponse&)> symbolHeaderResponseSignal;

private:
    void PublishOnOwnChannel();
    void RedrawView();
    void ForEachChart(const std::function<void(COscProfileChartPane&)>& action);

    COscProfileView* m_view;
    IDataFeed* m_feed;
    int m_gapWidth;
    std::string m_symbol;
    int m_chartType = 32772;
    int m_crossHairs = 1;
    int m_dataWindow = 0;
    int m_chartSize = kMedium;
    int m_timeFrame = 1;
    int m_sort = 0;
    OscProfileCrossoverSettings m_crossovers;
    int m_linkChannel = -1;
    boost::signals2::scoped_connection m_linkConnection;

    mutable lockorder::OrderedLock m_quoteLock{lockorder::RANK_LEAF, 0,
                                               "the oscillator profile's quote lock"};
    std::uint32_t m_quoteBits = 0;
    CSnapshot* m_quote = nullptr;
    int m_posted = 0;

    std::unique_ptr<DlgSymbolHeader> m_header;
    COscProfileForm m_form;
    CMXVerticalScrollPanel m_panel;
};

class COscProfileView : public CBaseChartWnd
{
public:
    static constexpr int kViewKind = 29;
    static constexpr UINT kDataReadyMessage = 0x8003;
    static constexpr int kMinTrackWidth = 280;
    static constexpr int kMinTrackHeight = 500;
    static constexpr int kFrameWidth = 1024;
    static constexpr int kFrameHeight = 864;

    // The feed defaults to the process-wide one.
    explicit COscProfileView(int linkChannel, IDataFeed* feed = nullptr);
    ~COscProfileView() override;

    void DrawPane(CDC* dc) override;
    void LoadSettings(CFlexiStore& store, int setSymbol) override;
    void SaveSettings(CFlexiStore& store) override;
    void SetSymbol(const std::string& symbol, int channel, int, int, int force) override;
    void AfterOpening(int how) override;
    void SetLinkChannel(int channel) override { m_info.SetLinkChannel(channel); }
    int GetLinkChannel() const override { return m_info.GetLinkChannel(); }
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

    COscProfileInfo& GetInfo() { return m_info; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnChar(UINT ch, UINT repeatCount, UINT flags) override;

private:
    // A view command: true when it was one (run unless only asked about).
    bool RunCommand(UINT id, bool run);
    void UpdateCommand(UINT id, CCmdUI* item);

    COscProfileInfo m_info;
    std::unique_ptr<CDropTarget> m_dropTarget;
    boost::signals2::scoped_connection m_schemeConnection;
};
