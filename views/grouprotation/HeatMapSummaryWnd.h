#pragma once
// The body of the heat map's hover window for one cell: a history panel (bar
// charts of the last days' call and put volume and open interest) and a
// summary panel (labelled figures), side by side as the settings ask. Bars
// and labels whose value has no finite number (a ratio over a zero side, an
// average over no days) are left out. UI thread only.

#include "platform/base/Types.h"

#include <string>

class CDC;
class CHeatMapItem;
struct HeatMapSettings;

// The records a history chart shows: the latest and up to `days` before it.
struct HeatMapHistoryRange
{
    int first = 0;
    int last = -1;
    int bars = 0;
};
HeatMapHistoryRange GetHeatMapHistoryRange(int recordCount, int days);

// Two value labels (tops, the upper first) closer than a line height move
// apart by half the shortfall each, so they end a line height apart.
void PushHeatMapLabelsApart(int& upperTop, int& lowerTop, int lineHeight);

class CHeatMapSummaryPainter
{
public:
    explicit CHeatMapSummaryPainter(const CHeatMapItem& item);

    // Paints the panels into `body` unless `measureOnly` or the item has no
    // records; always answers the body's size (HeatMapSettings::SummarySize).
    CSize Draw(CDC* dc, const CRect& body, bool measureOnly);

    void DrawHistory(CDC* dc, const CRect& panel);
    void DrawSummaryText(CDC* dc, const CRect& panel);

    // One chart of the history: which series and where its bars go.
    struct Chart
    {
        CRect rect;
        int barWidth = 0;
        int step = 0;
        int first = 0;
        int last = 0;
        bool fiveDay = true;
        bool volume = true; // else open interest
    };
    void DrawCallsAndPuts(CDC* dc, const Chart& chart);
    void DrawDifference(CDC* dc, const Chart& chart);
    void DrawImbalance(CDC* dc, const Chart& chart);

private:
    double Call(const Chart& chart, int index) const;
    double Put(const Chart& chart, int index) const;
    void DrawBar(CDC* dc, const Chart& chart, int index, double length, COLORREF color) const;
    void DrawLabel(CDC* dc, const Chart& chart, int top, const std::string& text) const;

    const CHeatMapItem& m_item;
    const HeatMapSettings& m_settings;
    int m_lineHeight = 0;
};
