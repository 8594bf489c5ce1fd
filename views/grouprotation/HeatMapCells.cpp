/*
 * Turns a node's daily option records into latest figures, averages and price changes, shares a
 * parent's area among its children, and paints the results as cells, captions and hover windows.
 * ParseValues has to run before the weighing functions, because they rank siblings by the latest
 * figures and averages it stores. Weighing in turn has to run before painting, since GetColors
 * shades a cell by the relativeValue and rank that weighing leaves behind. Items hold their
 * settings by reference, so the settings must outlive them. A new display mode shows at the next
 * paint, while a new sort method needs another weighing first.
 */
#include "views/grouprotation/HeatMapCells.h"

#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "core/util/JsonAccess.h"
#include "core/util/PrivateFonts.h"
#include "platform/menus/Menu.h"
#include "studies/framework/ChartShell.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"
#include "views/grouprotation/HeatMapSettings.h"
#include "views/grouprotation/HeatMapSummaryWnd.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace heatmapcells_detail
{
// Replaces an infinite or NaN number with DBL_MIN, so that one bad field can't spread through the
// sums and averages built on it.
double Number(const Json::Value& element, const char* key)
{
    const double value = JsonGetDouble(element, key);
    return std::isfinite(value) ? value : DBL_MIN;
}

// The mean of one field over records [first, last); missing when the range is empty.
template <typename Field>
double Mean(const std::vector<HeatMapValueRecord>& records, size_t first, size_t last, Field field)
{
    // An empty range would divide 0 by 0 below.
    if (first >= last)
        return DBL_MIN;
    // DBL_MIN is about 2.2e-308, so a missing field vanishes when added to a real one. When all
    // the fields are missing, the mean comes out as DBL_MIN again: five of them sum to 5 x
    // DBL_MIN, and dividing by 5 gives the marker back.
    double sum = 0.0;
    for (size_t i = first; i < last; ++i)
        sum += records[i].*field;
    return sum / static_cast<double>(last - first);
}

// The font's measured height, or the caller's own figure while the metrics hold no positive
// height. DrawCell and DrawTipTitle both space their lines by it.
int LineHeight(int fallback)
{
    const int height = GetPrivateFonts().metrics10.tmHeight;
    return height > 0 ? height : fallback;
}

// A bar standing on x = centre, reaching `length` pixels left (negative) or right.
void FillBar(CDC* dc, int centre, int top, int height, double length, COLORREF color)
{
    // The cast cuts toward zero on both sides: 30.7 gives 30 pixels, -30.7 gives -30, and anything
    // shorter than one pixel draws no bar.
    const int pixels = static_cast<int>(length);
    if (pixels == 0 || height <= 0)
        return;
    // The two cases keep left below right: a length of -30 at centre 100 fills 70 to 100, a length
    // of 30 fills 100 to 130.
    const CRect bar = pixels < 0 ? CRect(centre + pixels, top, centre, top + height)
                                 : CRect(centre, top, centre + pixels, top + height);
    dc->FillSolidRect(&bar, color);
}

// Whether text in `text` stands out from `background`: their channels differ by enough in all.
bool ReadsOn(COLORREF text, COLORREF background)
{
    // The sum runs from 0 to 765. RGB(51, 102, 204) against RGB(64, 127, 255) gives 13 + 25 + 51 =
    // 89, which is too close; RGB(51, 204, 51) against the same background gives 13 + 77 + 204 =
    // 294, which passes.
    const int difference = std::abs(GetRValue(text) - GetRValue(background)) +
                           std::abs(GetGValue(text) - GetGValue(background)) +
                           std::abs(GetBValue(text) - GetBValue(background));
    return difference >= 240;
}
} // namespace heatmapcells_detail

// Builds one day's record. The totals are derived here from the two sides, so later code reads
// them without adding again.
HeatMapValueRecord ParseHeatMapValueRecord(const Json::Value& element)
{
    using heatmapcells_detail::Number;
    HeatMapValueRecord record;
    // An element that is no object still yields a record, with date -1 and missing figures, so
    // ParseValues keeps one record per array element and the positions used for its averages don't
    // shift.
    if (!element.isObject())
    {
        record.callVolume = record.putVolume = DBL_MIN;
        record.callOpenInterest = record.putOpenInterest = DBL_MIN;
        record.open = record.close = DBL_MIN;
        return record;
    }
    record.date = DateFromYyyymmdd(JsonGetInt(element, "Date"));
    record.callVolume = Number(element, "CallVolume");
    record.putVolume = Number(element, "PutVolume");
    record.callOpenInterest = Number(element, "CallOpenInterest");
    record.putOpenInterest = Number(element, "PutOpenInterest");
    record.open = Number(element, "Open");
    record.close = Number(element, "Close");
    record.totalVolume = record.callVolume + record.putVolume;
    record.totalOpenInterest = record.callOpenInterest + record.putOpenInterest;
    return record;
}

std::string HeatMapFormatted(double value, int code)
{
    std::string text;
    FormatPrice(text, value, code);
    return text;
}

// With left 10 and a width of 100, a text 60 wide starts at 30. A wider text starts at 14 and runs
// off the right side, so its beginning stays readable and the caller's clipping cuts the rest.
int HeatMapTextX(const CRect& rect, int textWidth)
{
    if (textWidth <= rect.Width())
        return rect.left + (rect.Width() - textWidth) / 2;
    return rect.left + kHeatMapTextMargin;
}

// Tries the breaks from the last space backwards, so the first line takes as many words as fit.
// "Semiconductors & Hardware" is first tried as "Semiconductors &" and "Hardware", then as
// "Semiconductors" and "& Hardware". The second line isn't measured here; DrawCell checks the
// result and may call again with a smaller font selected.
std::vector<std::string> HeatMapNameLines(const std::string& name, int width,
                                          const std::function<int(const std::string&)>& measure)
{
    if (measure(name) <= width)
        return {name};
    // The space > 0 test ends the search before space - 1 could wrap around, and a break at
    // position 0 would leave an empty first line anyway.
    for (std::size_t space = name.rfind(' '); space != std::string::npos && space > 0;
         space = name.rfind(' ', space - 1))
    {
        // Where several spaces stand together, those left at the end of the first line are
        // dropped, so they don't count toward its width or push the text off centre.
        std::string first = name.substr(0, space);
        while (!first.empty() && first.back() == ' ')
            first.pop_back();
        if (first.empty() || measure(first) > width)
            continue;
        std::string second = name.substr(space + 1);
        return {first, second};
    }
    return {name};
}

// 300 calls against 120 puts give 2.5, and so do 120 against 300: the text doesn't tell which side
// leads, which DrawBars shows by colour. When one side is 0 or missing there is no ratio, so 500
// against 0 shows the 500 itself.
std::string HeatMapRatioText(double call, double put)
{

    const double larger = std::max(HeatMapPresent(call), HeatMapPresent(put));
    const double smaller = std::min(HeatMapPresent(call), HeatMapPresent(put));
    if (smaller > 0.0)
        return HeatMapFormatted(larger / smaller, 1);
    return HeatMapFormatted(larger, 4000);
}

// The same amount comes off each channel, so dark channels reach 0 first and the hue shifts. At 50
// percent the drop is 127, which turns RGB(64, 127, 255) into RGB(0, 0, 128).
COLORREF DarkenByPercent(COLORREF color, double percent)
{
    const int drop = static_cast<int>(percent * 255.0 / 100.0);
    const auto channel = [drop](int value) { return std::max(value - drop, 0); };
    return RGB(channel(GetRValue(color)), channel(GetGValue(color)), channel(GetBValue(color)));
}

// ---- Item ------------------------------------------------------------------------------

CHeatMapItem::CHeatMapItem(const HeatMapSettings& settings, int level)
    : latestOpen(DBL_MIN), latestClose(DBL_MIN), lastPrice(DBL_MIN), m_settings(settings), m_level(level)
{
}

// The cast relies on every node of this tree being a CHeatMapItem. The result can be null, as
// GetColors allows for.
CHeatMapItem* CHeatMapItem::ParentItem() const
{
    return static_cast<CHeatMapItem*>(GetParent());
}

// The index must be below the number of children. It refers to the current order, so after
// SortChildren the same index can mean another child.
CHeatMapItem* CHeatMapItem::ChildAt(size_t index) const
{
    return static_cast<CHeatMapItem*>(GetChildren()[index].get());
}

// Appends the node's records and derives the figures of the last one, which must be the newest
// day. A node without records returns early and keeps its initial values, with open, close and
// last price missing. Calling it again on the same item adds to the records already there.
void CHeatMapItem::ParseValues(const Json::Value& node)
{
    using heatmapcells_detail::Mean;
    if (node.isObject() && node["Values"].isArray())
        for (const Json::Value& element : node["Values"])
            records.push_back(ParseHeatMapValueRecord(element));
    if (records.empty())
        return;
    const HeatMapValueRecord& last = records.back();
    latestDate = last.date;
    latestCallVolume = last.callVolume;
    latestPutVolume = last.putVolume;
    latestCallOpenInterest = last.callOpenInterest;
    latestPutOpenInterest = last.putOpenInterest;
    latestOpen = last.open;
    latestClose = last.close;
    latestTotalVolume = last.totalVolume;
    latestTotalOpenInterest = last.totalOpenInterest;

    // The latest day never takes part in its own averages.
    const size_t k = records.size() - 1;
    const size_t from5 = k > 5 ? k - 5 : 0;
    const size_t from10 = k > 10 ? k - 10 : 0;
    callVolumeAverage5 = Mean(records, from5, k, &HeatMapValueRecord::callVolume);
    putVolumeAverage5 = Mean(records, from5, k, &HeatMapValueRecord::putVolume);
    callOpenInterestAverage5 = Mean(records, from5, k, &HeatMapValueRecord::callOpenInterest);
    putOpenInterestAverage5 = Mean(records, from5, k, &HeatMapValueRecord::putOpenInterest);
    callVolumeAverage10 = Mean(records, from10, k, &HeatMapValueRecord::callVolume);
    putVolumeAverage10 = Mean(records, from10, k, &HeatMapValueRecord::putVolume);
    callOpenInterestAverage10 = Mean(records, from10, k, &HeatMapValueRecord::callOpenInterest);
    putOpenInterestAverage10 = Mean(records, from10, k, &HeatMapValueRecord::putOpenInterest);

    // Without a closing price the net changes stay 0, and so does each one whose other price is
    // missing. A subtraction with DBL_MIN would otherwise report the whole price as the change.
    if (latestClose == DBL_MIN)
        return;
    lastPrice = latestClose;
    if (latestOpen != DBL_MIN)
        netSinceOpen = latestClose - latestOpen;
    if (records.size() >= 2 && records[k - 1].close != DBL_MIN)
        netSincePreviousClose = latestClose - records[k - 1].close;
}

// The figure by which siblings are compared and sized. The ratio and above-average methods answer
// 1.0 when their condition fails, so such a child still takes a small part of the area. An unknown
// method gives 0 for all, which WeighHeatMapChildren turns into equal shares.
double CHeatMapItem::GetMetric(int sortMethod) const
{
    const double call = latestCallVolume;
    const double put = latestPutVolume;
    switch (sortMethod)
    {
    case 1:
        return latestTotalVolume;
    case 2:
        return call;
    case 3:
        return put;
    case 4:
        return latestTotalOpenInterest;
    case 5:
        return latestCallOpenInterest;
    case 6:
        return latestPutOpenInterest;
    case 7:
        // 300 calls over 100 puts give 3.0. With the puts ahead or at 0 the answer is 1.0, the
        // value of an even ratio, which also avoids a division by 0.
        return call > put && put > 0.0 ? call / put : 1.0;
    case 8:
        return put > call && call > 0.0 ? put / call : 1.0;
    case 9:
        // The excess in contracts, not in percent: 1500 against an average of 1000 gives 500. A
        // missing average can't be exceeded, so it gives 1.0.
        return callVolumeAverage5 != DBL_MIN && call > callVolumeAverage5 ? call - callVolumeAverage5 : 1.0;
    case 10:
        return putVolumeAverage5 != DBL_MIN && put > putVolumeAverage5 ? put - putVolumeAverage5 : 1.0;
    default:
        return 0.0;
    }
}

// The comparisons are strict, so a change of exactly 0 fails filters 1 to 4. That includes a
// change ParseValues could not work out, since it stays at 0. Any other filter number lets the
// item through.
bool CHeatMapItem::PassesNetFilter(int netFilter) const
{
    switch (netFilter)
    {
    case 1:
        return netSinceOpen > 0.0;
    case 2:
        return netSincePreviousClose > 0.0;
    case 3:
        return netSinceOpen < 0.0;
    case 4:
        return netSincePreviousClose < 0.0;
    default:
        return true;
    }
}

// The result may be the DBL_MIN marker, so a caller that calculates with it has to pass it through
// HeatMapPresent first, as DrawBars does.
double CHeatMapItem::GetAverage(bool volume, bool call, bool tenDay) const
{
    if (volume)
        return call ? (tenDay ? callVolumeAverage10 : callVolumeAverage5)
                    : (tenDay ? putVolumeAverage10 : putVolumeAverage5);
    return call ? (tenDay ? callOpenInterestAverage10 : callOpenInterestAverage5)
                : (tenDay ? putOpenInterestAverage10 : putOpenInterestAverage5);
}

// Blue when calls lead, red when puts lead, grey when neither does by more than a tenth of the
// larger side. 1000 calls against 890 puts lead by 0.11 and give blue; against 900 puts the lead
// is exactly 0.1 and the cell stays grey. A relativeValue of 0 also gives grey, whatever the
// volumes are.
void CHeatMapItem::GetColors(COLORREF& top, COLORREF& bottom, COLORREF& text) const
{
    text = kHeatMapText;
    const double call = latestCallVolume;
    const double put = latestPutVolume;
    const CHeatMapItem* parent = ParentItem();
    // Counts at least 1, so the division below holds for an item without a parent. With 4
    // siblings, rank 0 darkens by 0 percent and rank 3 by 37.5; the bottom colour goes 20 further,
    // which gives the gradient.
    const size_t siblings = parent != nullptr ? std::max<size_t>(parent->GetChildren().size(), 1) : 1;
    // The first cell of a sibling list has the full colour, the last one nearly half of it.
    const double percent = 50.0 / static_cast<double>(siblings) * rank;
    if (relativeValue > 0.0 && call > put && call > 0.0 && (call - put) / call > 0.1)
    {
        top = DarkenByPercent(RGB(64, 127, 255), percent);
        bottom = DarkenByPercent(RGB(51, 102, 204), percent + 20);
    }
    else if (relativeValue > 0.0 && put >= call && put > 0.0 && (put - call) / put > 0.1)
    {
        top = DarkenByPercent(RGB(204, 51, 51), percent);
        bottom = DarkenByPercent(RGB(153, 38, 38), percent + 20);
    }
    else
    {
        top = RGB(127, 127, 127);
        bottom = RGB(76, 76, 76);
    }
}

// Loads the menu resource and hands out its first popup, or null on failure. The caller owns the
// popup and must destroy it.
HMENU CHeatMapItem::MakeSymbolMenu()
{
    HMENU menu = LoadMenu(kSymbolMenuId);
    if (menu == nullptr)
        return nullptr;
    HMENU popup = GetSubMenu(menu, 0);
    // DestroyMenu also destroys the submenus still attached, so the popup has to be detached
    // before its parent goes.
    if (popup != nullptr)
        RemoveMenu(menu, 0, MF_BYPOSITION);
    DestroyMenu(menu);
    return popup;
}

// ---- Painting --------------------------------------------------------------------------

void CHeatMapItem::DrawTextLine(CDC* dc, const CRect& rect, int y, const std::string& text,
                                const std::string& fallback)
{
    // Widths are measured in the font selected at the time, so the caller selects it first. The
    // fallback is used even if it is too wide as well; HeatMapTextX then aligns it left.
    const std::string* shown = &text;
    int width = dc->GetTextExtent(text).cx;
    if (width > rect.Width() && !fallback.empty())
    {
        shown = &fallback;
        width = dc->GetTextExtent(fallback).cx;
    }
    dc->TextOut(HeatMapTextX(rect, width), y, *shown);
}

// Draws in layers: gradient, name lines, total volume on the third line, then the bars if the
// display setting asks for them. The volume keeps its place whether the name took one line or two,
// so cells of equal height line up.
void CHeatMapItem::DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme&, int textHeight, bool hovered)
{
    // The saved state covers the clip region, font, colours and text alignment, so the single
    // RestoreDC at the end undoes them all. Nothing may return in between.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&rect);
    FillBackground(dc, rect, hovered);

    CRect inner = rect;
    inner.DeflateRect(2, 0);
    SelectFontIfAny(dc, GetPrivateFonts().font10Bold.GetSafeHandle() != nullptr
                            ? &GetPrivateFonts().font10Bold
                            : nullptr);
    dc->SetTextColor(kHeatMapText);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    const int lineHeight = heatmapcells_detail::LineHeight(textHeight);
    const int line1 = inner.top + 4;
    if (m_level == kSymbol)
    {
        // A name too wide for the cell gives way to the ticker symbol, and the price line below
        // drops its "Last Price: " label in the same way.
        DrawTextLine(dc, inner, line1, name, symbol);
        const std::string price = HeatMapFormatted(lastPrice, 2);
        DrawTextLine(dc, inner, line1 + lineHeight, "Last Price: " + price, price);
    }
    else
    {
        // A group's second line is free: a long name ("Semiconductors & Hardware") takes it, in
        // the smaller bold font when a word is still wider than the cell.
        const auto measure = [dc](const std::string& text)
        { return static_cast<int>(dc->GetTextExtent(text).cx); };
        const auto fits = [&](const std::vector<std::string>& lines)
        {
            return std::all_of(lines.begin(), lines.end(),
                               [&](const std::string& line) { return measure(line) <= inner.Width(); });
        };
        std::vector<std::string> lines = HeatMapNameLines(name, inner.Width(), measure);
        CFont* smaller = &GetPrivateFonts().font9Bold;
        CFont* previous = nullptr;
        if (!fits(lines) && smaller->GetSafeHandle() != nullptr)
        {
            // The lines are broken anew because the narrower letters may allow a later break, or
            // none at all.
            previous = dc->SelectObject(smaller);
            lines = HeatMapNameLines(name, inner.Width(), measure);
        }
        for (std::size_t i = 0; i < lines.size(); ++i)
            DrawTextLine(dc, inner, line1 + static_cast<int>(i) * lineHeight, lines[i], {});
        // The larger font must be back before the volume line below is measured and drawn.
        if (previous != nullptr)
            dc->SelectObject(previous);
    }
    DrawTextLine(dc, inner, line1 + 2 * lineHeight, HeatMapFormatted(latestTotalVolume, 4000), {});
    if (m_settings.display >= 1 && m_settings.display <= 4)
        DrawBars(dc, inner, textHeight, lineHeight);
    dc->RestoreDC(saved);
}

// Draws the call to put ratio with two rows of bars under it, today's above the average's, calls
// reaching left of the centre and puts right. It relies on the font, text alignment and clipping
// that DrawCell has set.
void CHeatMapItem::DrawBars(CDC* dc, const CRect& rect, int textHeight, int lineHeight)
{

    // Display 1 is volume with the 5-day average and 2 volume with the 10-day one; 3 and 4 are the
    // same for open interest.
    const bool volume = m_settings.display <= 2;
    const bool tenDay = m_settings.display == 2 || m_settings.display == 4;
    const double callToday = HeatMapPresent(volume ? latestCallVolume : latestCallOpenInterest);
    const double putToday = HeatMapPresent(volume ? latestPutVolume : latestPutOpenInterest);
    const double callAverage = HeatMapPresent(GetAverage(volume, true, tenDay));
    const double putAverage = HeatMapPresent(GetAverage(volume, false, tenDay));
    const COLORREF callColor = volume ? kHeatMapVolumeCall : kHeatMapOpenIntCall;
    const COLORREF putColor = volume ? kHeatMapVolumePut : kHeatMapOpenIntPut;

    const int centre = (rect.left + rect.right) / 2;
    const int half = centre - rect.left;
    const int e = textHeight;
    // The block hangs from the bottom but may not climb into the three text lines. With top 0,
    // bottom 150, text height 12 and line height 14 it starts at 98, well below the limit of 50.
    // With bottom 80 the first term is 28, so it starts at 50 and the clip cuts what runs over.
    const int y0 = std::max(rect.bottom - 3 * e - 16, rect.top + 3 * lineHeight + 8);

    const std::string ratio = HeatMapRatioText(callToday, putToday);
    // The leading side's colour, unless the cell is filled in much the same colour (the
    // volume leader's colour fills it): then the cell's own text colour.
    COLORREF top = 0;
    COLORREF bottom = 0;
    COLORREF text = 0;
    GetColors(top, bottom, text);
    const COLORREF lead = callToday > putToday ? callColor : putColor;
    dc->SetTextColor(heatmapcells_detail::ReadsOn(lead, BlendColor(top, bottom, 128)) ? lead : text);
    dc->TextOut(centre - dc->GetTextExtent(ratio).cx / 2, y0, ratio);

    // With nothing to scale by there are no bars.
    const double largest = std::max({callToday, putToday, callAverage, putAverage});
    if (!(largest > 0.0) || !std::isfinite(largest))
        return;
    const auto length = [&](double value) { return value / largest * half; };
    heatmapcells_detail::FillBar(dc, centre, y0 + e, e, -length(callToday), callColor);
    heatmapcells_detail::FillBar(dc, centre, y0 + e, e, length(putToday), putColor);
    heatmapcells_detail::FillBar(dc, centre, y0 + 2 * e + 4, e, -length(callAverage),
                                 BlendColor(RGB(0, 0, 0), callColor, 191));
    heatmapcells_detail::FillBar(dc, centre, y0 + 2 * e + 4, e, length(putAverage),
                                 BlendColor(RGB(0, 0, 0), putColor, 191));
}

void CHeatMapItem::DrawCaption(CDC* dc, const CRect& rect, const CMXColorScheme&, int textHeight, bool,
                               bool hovered)
{
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&rect);
    FillBackground(dc, rect, hovered);
    dc->SetTextColor(kHeatMapAccent);
    dc->SetBkMode(TRANSPARENT);
    // With TA_CENTER the x given to TextOut is the middle of the text, so no width has to be
    // measured.
    dc->SetTextAlign(TA_CENTER | TA_TOP);
    dc->TextOut((rect.left + rect.right) / 2, rect.top + (rect.Height() - textHeight) / 2, name);
    dc->RestoreDC(saved);
}

// The shared background of cells, captions and crumb buttons. The outline comes after the
// gradient, which would otherwise cover it.
void CHeatMapItem::FillBackground(CDC* dc, const CRect& rect, bool hovered) const
{
    COLORREF top = 0;
    COLORREF bottom = 0;
    COLORREF text = 0;
    GetColors(top, bottom, text);
    FillGradientRect(dc, rect, top, bottom, false);
    if (hovered)
        DrawRectOutline(dc, rect, kHeatMapAccent, 4);
}

void CHeatMapItem::DrawCrumbBack(CDC* dc, const CRect& rect, const CMXColorScheme&)
{
    FillBackground(dc, rect, false);
}

void CHeatMapItem::OnContextMenu(CMXTreeMap* treeMap, int screenX, int screenY)
{
    if (m_level != kSymbol)
        return;
    // From here the popup belongs to this method, which destroys it as soon as the choice is
    // known. A command of 0 means nothing was chosen, and no view opens.
    HMENU popup = MakeSymbolMenu();
    if (popup == nullptr)
        return;
    // A reply may replace the tree while the menu is open: keep the symbol, not the item.
    const std::string chosenSymbol = symbol;
    const UINT command = TrackContextMenu(popup, screenX, screenY, treeMap, false);
    DestroyMenu(popup);
    IChartShell* shell = GetChartShell();
    if (command != 0 && shell != nullptr)
        shell->OpenViewForSymbol(command, chosenSymbol, -1);
}

void CHeatMapItem::GetTipText(std::string& title, std::string& body)
{

    // The distance from the average in percent: 1200 against 1000 gives 20, and 800 gives -20. It
    // stays blank when either number is missing or the average is 0, since there is nothing to
    // divide by.
    const auto aboveAverage = [](double latest, double average)
    {
        if (latest == DBL_MIN || average == DBL_MIN || average == 0.0)
            return std::string();
        return HeatMapFormatted((latest - average) / average * 100.0, 100);
    };
    title = name;
    body = "Call Volume: " + HeatMapFormatted(latestCallVolume, 4000) +
           "\nAbove 5 Day Avg: " + aboveAverage(latestCallVolume, callVolumeAverage5) + "\n" +
           "\nPut Volume: " + HeatMapFormatted(latestPutVolume, 4000) +
           "\nAbove 5 Day Avg: " + aboveAverage(latestPutVolume, putVolumeAverage5) + "\n" +
           "\nCall Open Interest: " + HeatMapFormatted(latestCallOpenInterest, 4000) +
           "\nPut Open Interest: " + HeatMapFormatted(latestPutOpenInterest, 4000);
}

void CHeatMapItem::DrawTipBack(CDC* dc, const CRect& rect, const CMXColorScheme&)
{
    dc->FillSolidRect(&rect, RGB(0, 0, 0));
}

void CHeatMapItem::DrawTipFrame(CDC* dc, const CRect& rect, const CMXColorScheme&)
{
    dc->Draw3dRect(&rect, kHeatMapAccent, kHeatMapAccent);
}

// Works in two modes with the same font: measuring returns the text's extent and paints nothing,
// drawing returns the full width of the rectangle and the height of the text.
CSize CHeatMapItem::DrawTipTitle(CDC* dc, const CRect& rect, bool measureOnly, const std::string& text,
                                 const CMXColorScheme&)
{
    CFont* bold =
        GetPrivateFonts().font10Bold.GetSafeHandle() != nullptr ? &GetPrivateFonts().font10Bold : nullptr;
    CFont* oldFont = SelectFontIfAny(dc, bold);
    CSize size;
    if (measureOnly)
        size = dc->GetTextExtent(text);
    else
    {
        COLORREF top = 0;
        COLORREF bottom = 0;
        COLORREF textColor = 0;
        GetColors(top, bottom, textColor);
        const int lineHeight = heatmapcells_detail::LineHeight(dc->GetTextExtent("Xg").cy);
        FillGradientRect(dc, CRect(rect.left, rect.top, rect.right, rect.top + lineHeight + 4), top, bottom,
                         false);
        const COLORREF oldColor = dc->SetTextColor(kHeatMapAccent);
        dc->SetBkMode(TRANSPARENT);
        CRect box = rect;
        // DT_NOPREFIX keeps an ampersand in a name visible; DrawText would otherwise take it as a
        // mark to underline the next letter.
        const int height = dc->DrawText(text, &box, DT_CENTER | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
        dc->SetTextColor(oldColor);
        size = CSize(rect.Width(), height);
    }
    if (oldFont != nullptr)
        dc->SelectObject(oldFont);
    return size;
}

// Ignores the text passed in and leaves both measuring and drawing to the summary painter, which
// reads this item directly.
CSize CHeatMapItem::DrawTipBody(CDC* dc, const CRect& rect, bool measureOnly, const std::string&,
                                const CMXColorScheme&)
{
    return CHeatMapSummaryPainter(*this).Draw(dc, rect, measureOnly);
}

// ---- Weighing --------------------------------------------------------------------------

void WeighHeatMapChildren(CHeatMapItem* item)
{
    const size_t n = item->GetChildren().size();
    if (n == 0)
        return;
    const int sortMethod = item->GetSettings().sortMethod;
    std::vector<double> metric(n);
    double sum = 0.0;
    double largest = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double value = item->ChildAt(i)->GetMetric(sortMethod);
        // An infinite or NaN metric counts as 0, so one child can't make the shares of all its
        // siblings meaningless.
        metric[i] = std::isfinite(value) ? value : 0.0;
        sum += metric[i];
        largest = std::max(largest, metric[i]);
    }
    // Metrics that sum to nothing give every child an equal share.
    const bool equal = !(sum > 0.0) || !std::isfinite(sum);
    // Half of an equal share. Metrics 70, 20, 6 and 4 give shares 0.7, 0.2, 0.06 and 0.04 with a
    // minimum of 0.125, so the last two fall short by 0.15 together, and the others hold 0.9.
    const double minimum = 0.5 / static_cast<double>(n);
    double shortfall = 0.0;
    double others = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        CHeatMapItem* child = item->ChildAt(i);
        const double share = equal ? 1.0 / static_cast<double>(n) : metric[i] / sum;
        // secondWeight keeps the plain share for the sort below, while weight may still be
        // adjusted to set the area.
        child->secondWeight = share;
        child->weight = share;
        child->relativeValue = largest > 0.0 ? metric[i] / largest : 0.0;
        if (share < minimum)
            shortfall += minimum - share;
        else
            others += share;
    }
    // The larger children pay for the shortfall in proportion to their shares, so the weights
    // still sum to 1. In the example 0.7 becomes about 0.583 and 0.2 about 0.167, next to two
    // children at 0.125.
    if (shortfall > 0.0 && others > 0.0)
    {
        for (size_t i = 0; i < n; ++i)
        {
            CHeatMapItem* child = item->ChildAt(i);
            const double share = child->secondWeight;
            child->weight = share < minimum ? minimum : share - share / others * shortfall;
        }
    }
    // Sorting by the plain share keeps small children in order, since their raised weights are all
    // the same. The metric list still has the old order, so it can't be used with ChildAt after
    // this.
    item->SortChildren([](const CMXTreeMapItem& a, const CMXTreeMapItem& b)
                       { return a.secondWeight > b.secondWeight; });
    // Ranks are positions in the sorted list, so they can be given only now.
    for (size_t i = 0; i < n; ++i)
        item->ChildAt(i)->rank = static_cast<int>(i);
}

// Weighs three levels of sibling lists, each on its own. A list is sorted before the loop walks
// it, so no child is skipped or visited twice; a node without children is left alone.
void WeighHeatMapTree(CHeatMapItem* root)
{
    if (root == nullptr)
        return;
    WeighHeatMapChildren(root);
    for (size_t s = 0; s < root->GetChildren().size(); ++s)
    {
        CHeatMapItem* sector = root->ChildAt(s);
        WeighHeatMapChildren(sector);
        for (size_t g = 0; g < sector->GetChildren().size(); ++g)
            WeighHeatMapChildren(sector->ChildAt(g));
    }
}
