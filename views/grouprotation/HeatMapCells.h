#pragma once
// One node of the options-volume heat map's tree: the root "All Sectors", a
// sector, an industry group or a symbol. It keeps the node's daily option
// volume and open-interest history as the data service sends it, derives the
// latest values, averages and net price changes, and paints its cell, its
// header band, its crumb button's background and its hover window for the
// tree map. The weighing functions give each child of a node its share, rank
// and place. UI thread only.
//
// Missing numbers are DBL_MIN, as everywhere. An average over no records
// (a node with a single day) is missing too; no text, share or coordinate is
// ever made from a 0 / 0.

#include "platform/base/Types.h"
#include "ui/controls/TreeMap.h"

#include <cfloat>
#include <cstdint>
#include <functional>
#include <json/json.h>
#include <string>
#include <vector>

struct HeatMapSettings;

// One element of a node's "Values".
struct HeatMapValueRecord
{
    std::int32_t date = -1; // local seconds of "Date" (yyyymmdd)
    double callVolume = 0.0;
    double putVolume = 0.0;
    double callOpenInterest = 0.0;
    double putOpenInterest = 0.0;
    double open = 0.0;
    double close = 0.0;
    double totalVolume = 0.0;       // call + put volume
    double totalOpenInterest = 0.0; // call + put open interest
};

// The record of one "Values" element; a number that is missing or not finite is DBL_MIN.
HeatMapValueRecord ParseHeatMapValueRecord(const Json::Value& element);

// Colours of the cells and the summary window.
inline constexpr COLORREF kHeatMapAccent = RGB(255, 204, 0);
inline constexpr COLORREF kHeatMapText = RGB(204, 204, 204);
inline constexpr COLORREF kHeatMapVolumeCall = RGB(51, 102, 204);
inline constexpr COLORREF kHeatMapVolumePut = RGB(204, 51, 51);
inline constexpr COLORREF kHeatMapOpenIntCall = RGB(51, 204, 51);
inline constexpr COLORREF kHeatMapOpenIntPut = RGB(204, 51, 204);
// Room between a left-aligned text and its cell's edge.
inline constexpr int kHeatMapTextMargin = 4;

// A missing value counts as nothing in sums, bar lengths and ratios.
inline double HeatMapPresent(double value)
{
    return value == DBL_MIN ? 0.0 : value;
}
// The value's text under a display-format code (DisplayFormat.h).
std::string HeatMapFormatted(double value, int code);
// Where a line of text goes in a cell: centred when it fits, else at the left edge plus the margin.
int HeatMapTextX(const CRect& rect, int textWidth);
// A name in at most two lines of at most `width` each (`measure` gives a text's width): whole
// when it fits, else broken at the last space that lets the first line fit; one line when no
// break helps (the cell then cuts it).
std::vector<std::string> HeatMapNameLines(const std::string& name, int width,
                                          const std::function<int(const std::string&)>& measure);
// "larger / smaller" with one decimal when the smaller is above 0, else the larger as a volume.
std::string HeatMapRatioText(double call, double put);
// Lowers each channel by the integer part of percent x 255 / 100, not below 0.
COLORREF DarkenByPercent(COLORREF color, double percent);

class CHeatMapItem : public CMXTreeMapItem
{
public:
    enum Level
    {
        kRoot = 0,
        kSector = 1,
        kGroup = 2,
        kSymbol = 3,
    };
    static constexpr UINT kSymbolMenuId = 4511;

    CHeatMapItem(const HeatMapSettings& settings, int level);

    // Reads the node's "Values" (a null or non-array member adds nothing).
    void ParseValues(const Json::Value& node);
    double GetMetric(int sortMethod) const;
    bool PassesNetFilter(int netFilter) const;
    // The 5- or 10-day average of the call or put volume or open interest.
    double GetAverage(bool volume, bool call, bool tenDay) const;
    void GetColors(COLORREF& top, COLORREF& bottom, COLORREF& text) const;
    // The commands of the symbol menu, in menu order.
    static HMENU MakeSymbolMenu();

    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, int textHeight,
                  bool hovered) override;
    // The header band of a sector block.
    void DrawCaption(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, int textHeight, bool nameOnly,
                     bool hovered) override;
    void DrawCrumbBack(CDC* dc, const CRect& rect, const CMXColorScheme& scheme) override;
    // Symbols only: the symbol menu; the choice opens that view through the chart shell.
    void OnContextMenu(CMXTreeMap* treeMap, int screenX, int screenY) override;
    void GetTipText(std::string& title, std::string& body) override;
    void DrawTipBack(CDC* dc, const CRect& rect, const CMXColorScheme& scheme) override;
    void DrawTipFrame(CDC* dc, const CRect& rect, const CMXColorScheme& scheme) override;
    CSize DrawTipTitle(CDC* dc, const CRect& rect, bool measureOnly, const std::string& text,
                       const CMXColorScheme& scheme) override;
    // The summary window (HeatMapSummaryWnd.h); always answers its size.
    CSize DrawTipBody(CDC* dc, const CRect& rect, bool measureOnly, const std::string& text,
                      const CMXColorScheme& scheme) override;

    const HeatMapSettings& GetSettings() const { return m_settings; }
    int GetLevel() const { return m_level; }
    CHeatMapItem* ParentItem() const;
    // The child at `index` as a heat-map item.
    CHeatMapItem* ChildAt(size_t index) const;

    int code = 0;
    std::int32_t latestDate = -1;
    double latestCallVolume = 0.0;
    double latestPutVolume = 0.0;
    double latestCallOpenInterest = 0.0;
    double latestPutOpenInterest = 0.0;
    double latestOpen = 0.0;
    double latestClose = 0.0;
    double latestTotalVolume = 0.0;
    double latestTotalOpenInterest = 0.0;
    std::vector<HeatMapValueRecord> records; // oldest first
    double callVolumeAverage5 = 0.0;
    double putVolumeAverage5 = 0.0;
    double callVolumeAverage10 = 0.0;
    double putVolumeAverage10 = 0.0;
    double callOpenInterestAverage5 = 0.0;
    double putOpenInterestAverage5 = 0.0;
    double callOpenInterestAverage10 = 0.0;
    double putOpenInterestAverage10 = 0.0;
    std::string symbol;
    std::string description;
    double lastPrice = 0.0;
    double netSinceOpen = 0.0;
    double netSincePreviousClose = 0.0;
    std::string parentName;
    double relativeValue = 0.0; // metric over the largest sibling metric
    int rank = 0;               // 0 = largest share among the siblings

private:
    // The item's vertical gradient, outlined when hovered.
    void FillBackground(CDC* dc, const CRect& rect, bool hovered) const;
    void DrawBars(CDC* dc, const CRect& rect, int textHeight, int lineHeight);
    void DrawTextLine(CDC* dc, const CRect& rect, int y, const std::string& text,
                      const std::string& fallback);

    const HeatMapSettings& m_settings;
    int m_level;
};

// The shares, relative values and ranks of the children of `item` for the
// settings' sort method; the children end up sorted largest share first.
// Every child keeps at least half of an equal share of the area.
void WeighHeatMapChildren(CHeatMapItem* item);
// The root's children, their children and theirs (symbols when loaded).
void WeighHeatMapTree(CHeatMapItem* root);
