#pragma once
// What the two options volume maps of a daily chart share: right of the last
// bar, one block per chosen expiration with a ladder of the strikes around
// the money (calls left of the block's centre, puts right), a totals line
// and a mini-chart of the day against the five days before it; a date
// marker that can be dragged to an earlier day; presses on strikes and
// history days; the hover texts and the context menu. The option data lives
// in the day records (OptionsVolumeDay.h). `Properties` is the map's
// parameter block; both blocks name their fields alike.
//
// Threads: the day records' feed callbacks only queue lists and ask the
// chart for a refresh; everything here runs on the UI thread.

#include "platform/paint/Gdi.h"
#include "studies/framework/Study.h"
#include "studies/optionsvolume/OptionContextMenu.h"
#include "studies/optionsvolume/OptionsVolumeDay.h"

#include <cstdint>
#include <string>

class CDataPane;
class IDataFeed;

// The integer geometry of a block's history box: n history days plus the
// day itself make n + 1 slots across the block's width 2W + 1.
struct OvmHistorySlots
{
    // Width of a drawn slot and the x of the first one.
    static int Width(int halfWidth, int n);
    static int Start(int left, int halfWidth, int n);
    // The slot under x (may lie outside 0..n).
    static int At(int x, int left, int halfWidth, int n);
};

// Hover-text pieces of the maps: FormatPrice as a string; a quote's Last
// (NO_VALUE without a quote or a Last); "\nRatio:\t" with value / divisor,
// nothing when the divisor is 0 or missing; "\nImb:\t" with the larger side
// over the smaller and its side, nothing when the smaller side is 0.
std::string OvmPriceText(double value, int code);
double OvmQuoteLast(const CSnapshot* quote);
void OvmAppendRatio(std::string& text, double value, double divisor);
void OvmAppendImbalance(std::string& text, double call, double put);

template <class Properties> class COptionsVolumeMapBase : public CStudy, public Properties
{
public:
    enum MouseState : int
    {
        kMouseNone = 0,
        kMouseMarker = 1,
        kMouseHistory = 2,
        kMouseStrike = 3
    };
    static constexpr UINT kBuyToOpenCommand = kOptionBuyToOpenCommand;
    static constexpr UINT kSellToOpenCommand = kOptionSellToOpenCommand;
    static constexpr UINT kChartOptionCommand = kOptionChartCommand;

    // Null feed: the process's feed.
    COptionsVolumeMapBase(CStudy* source, CChartInfo* chart, int instanceId, int command, IDataFeed* feed);
    ~COptionsVolumeMapBase() override;

    void Calculate() override;
    void OnDataSetBound(CDataSet* set) override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int, DataWindowRows&) override {}
    void ApplyProperties(const CStudyProperties& block) override;
    COLORREF GetColor() const override { return this->currentColor; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void Reset() override;
    int GetAxisExtraWidth() const override { return m_lineHeight; }
    bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                     UINT keys, int x, int y) override;
    bool OnMouseDrag(double value, int bar) override;
    bool OnMouseUp(CDataPane* pane) override;
    bool GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                    UINT keys, int x, int y) override;
    bool OnMarkerClick(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                       UINT keys, int x, int y) override;
    int GetFutureBarsNeeded() const override { return this->futureBars; }
    bool WantsViewReset() const override { return true; }
    bool IsOnePerChart() const override { return true; }
    int GetMaxInstances() const override { return -1; }

    // The day records.
    OptionsVolumeDay* CreateDay(std::int32_t date);
    OptionsVolumeDay* FindDay(std::int32_t date) const { return m_days.FindDay(date); }
    void ClearDays();
    const OptionsVolumeDayList& GetDays() const { return m_days; }
    OptionsVolumeDay* SelectedDay() const { return m_days.FindDay(m_selectedDate); }
    OptionsVolumeWindow Window() const;
    // The bar of a date: the last bar for the live day (one further before the session).
    int DayBarIndex(std::int32_t date) const;

    // A block's place: its x index on the time axis and its pixels.
    struct Block
    {
        int index = 0;
        int xc = 0, left = 0, right = 0, halfWidth = 0;
        bool visible = false;
    };
    Block BlockOf(int row, const OptionsVolumeExpiry& expiry, const CTimeScalePane* timeAxis) const;
    // The gap between blocks in bars.
    int BlockGap() const;

    // The hover of a point; false when nothing is under it.
    bool HoverText(const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis, int x, int y,
                   std::string& title, std::string& text) const;
    // A context-menu command on a strike of the live day's row.
    void RunContextCommand(UINT command, std::int32_t expiration, double strike, bool call);

    std::int32_t GetSelectedDate() const { return m_selectedDate; }
    std::int32_t GetDragDate() const { return m_dragDate; }
    int GetMouseState() const { return m_mouseState; }
    int GetPressedHistory() const { return m_pressedHistory; }
    double GetSelectedStrike() const { return m_selectedStrike; }
    int GetSelectedRow() const { return m_selectedRow; }
    bool IsBeforeSession() const { return m_beforeSession; }
    int GetLineHeight() const { return m_lineHeight; }

protected:
    // What the variants do differently.
    virtual const char* HeaderWord() const = 0;  // the label header of label kind 0
    virtual const char* ModelSuffix() const = 0; // ":CV" and the like
    virtual int NextModel(int model) const = 0;  // the expiration line's step
    virtual bool RebuildsOnNewBar() const = 0;
    virtual bool DrawsTitle() const = 0;
    // One ladder entry of the display row (bars; the profile map overrides).
    virtual void DrawEntry(CDC* dc, const CVerticalPriceScale& valueAxis, const Block& block,
                           const OptionsVolumeDay& display, const OptionsVolumeExpiry& row,
                           const OptionsVolumeStrike& entry, double quarter);
    // The hover of a strike entry.
    virtual void StrikeHoverText(const Block& block, const CTimeScalePane* timeAxis, int x,
                                 const OptionsVolumeDay& day, const OptionsVolumeExpiry& row,
                                 const OptionsVolumeStrike& entry, std::string& title,
                                 std::string& text) const;

    CDataSet* DataSet() const;
    void QueueRefresh();
    void RebuildFont();
    COLORREF CallsColor() const;
    COLORREF PutsColor() const;
    COLORREF MarkerColor() const;
    COLORREF Background() const;
    COLORREF TextColor() const;
    int Spacing() const;
    // A side's label by label kind, right- or left-aligned beside the block.
    void DrawEntryLabels(CDC* dc, const Block& block, int y, const OptionsVolumeStrike& entry,
                         double callValue, double putValue) const;

    CFont m_font;
    int m_spaceWidth = 4;
    int m_lineHeight = 12;

private:
    struct BoxScale;
    bool SelectDate(std::int32_t date);
    const OptionsVolumeDay* DisplayDay(const OptionsVolumeDay& day) const;
    int LadderTop(const CVerticalPriceScale& valueAxis, const OptionsVolumeExpiry& row) const;
    int LadderBottom(const CVerticalPriceScale& valueAxis, const OptionsVolumeExpiry& row) const;
    int FindBlock(const OptionsVolumeDay& day, const CTimeScalePane* timeAxis, int bar, bool inclusive,
                  Block& block) const;
    void DrawBlock(CDC* dc, const CVerticalPriceScale& valueAxis, const Block& block, int row,
                   const OptionsVolumeDay& day, const OptionsVolumeDay& display,
                   const OptionsVolumeExpiry& own, const OptionsVolumeExpiry& shown);
    void DrawTotals(CDC* dc, const Block& block, int y, const OptionsVolumeExpiry& row);
    int DrawHistoryBox(CDC* dc, const Block& block, int top, int row, const OptionsVolumeDay& day,
                       const OptionsVolumeExpiry& own);
    void ComputeDay(OptionsVolumeDay& day) const;

    OptionsVolumeDayList m_days;
    std::int32_t m_selectedDate = -1;
    std::int32_t m_dragDate = -1;
    int m_mouseState = kMouseNone;
    int m_pressedHistory = -1;
    double m_selectedStrike = NO_VALUE;
    int m_selectedRow = -1;
    // The set whose next rebind keeps the days (only display settings changed).
    const CDataSet* m_keepFor = nullptr;
    bool m_beforeSession = false;
    double m_valuePerLine = 0.5;
    int m_lastIndex = -1;
};
