/*
 * Draws and describes a small column chart per strike when a profile model is chosen, and leaves
 * the other models to the base map. DrawEntry and StrikeHoverText both branch on ProfileDays,
 * where 0 means the base handles the call. Otherwise GatherStrikeDays supplies the days, and
 * drawing and hover each cut the block into n + 1 slots counted from its right edge. The two slot
 * computations have to stay in step, or the hover would name another day than the column under the
 * mouse.
 */
#include "studies/optionsvolume/QPOptionsVolumeMap.h"

#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "platform/paint/Dc.h"
#include "studies/optionsvolume/DlgPropQPOptionsVolumeMap.h"

#include <algorithm>
#include <cmath>

namespace qpmap
{
// NO_VALUE, infinities and NaN count as zero, so one missing volume can't spoil a maximum or a
// sum.
double ValueOrZero(double v)
{
    return v != NO_VALUE && std::isfinite(v) ? v : 0.0;
}
} // namespace qpmap

CQPOptionsVolumeMap::CQPOptionsVolumeMap(CStudy* source, CChartInfo* chartInfo, int id, IDataFeed* feed)
    : COptionsVolumeMapBase(source, chartInfo, id, kCommandId, feed)
{
}

int CQPOptionsVolumeMap::ProfileDays() const
{
    // The count leaves out the day itself, so callers divide the width by n + 1: 5 gives six
    // slots.
    return model == kOvmVolumeProfile5 ? 5 : model == kOvmVolumeProfile3 ? 3 : 0;
}

const char* CQPOptionsVolumeMap::HeaderWord() const
{
    // Indexed by model number, so the order is fixed; the clamp makes a model outside 0 to 4 read
    // the nearest end instead of memory past the table.
    static const char* const kWords[] = {"PRICE VOL", "VOLUME", "OPEN INT", "VOL/OI", "VOLUME"};
    return kWords[std::clamp(model, 0, 4)];
}

const char* CQPOptionsVolumeMap::ModelSuffix() const
{
    static const char* const kSuffixes[] = {":PV", ":CV", ":OI", ":VP5", ":VP3"};
    return kSuffixes[std::clamp(model, 0, 4)];
}

int CQPOptionsVolumeMap::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditOptionsVolumeProperties<CDlgPropQPOptionsVolumeMap, CQPOptionsVolumeMapProperties>(
        *this, *this, parent, choices, isNew, nullptr, -1);
}

void CQPOptionsVolumeMap::DrawEntry(CDC* dc, const CVerticalPriceScale& valueAxis, const Block& block,
                                    const OptionsVolumeDay& display, const OptionsVolumeExpiry& row,
                                    const OptionsVolumeStrike& entry, double quarter)
{
    // The quarter is doubled because a profile's columns may reach half an interval to each side
    // of the strike.
    const int n = ProfileDays();
    if (n == 0)
        COptionsVolumeMapBase::DrawEntry(dc, valueAxis, block, display, row, entry, quarter);
    else
        DrawStrikeProfile(dc, valueAxis, block, display, row.expiration, entry, quarter * 2, n);
}

void CQPOptionsVolumeMap::DrawStrikeProfile(CDC* dc, const CVerticalPriceScale& valueAxis, const Block& block,
                                            const OptionsVolumeDay& display, std::int32_t expiration,
                                            const OptionsVolumeStrike& entry, double halfInterval, int n)
{
    const std::vector<OptionsVolumeDay::StrikeDay> days =
        display.GatherStrikeDays(expiration, entry.strike, n);
    if (days.empty())
        return;
    const int y = valueAxis.ValueToY(valueScale, entry.strike);
    // Pixels from the strike's line to half an interval above it, less one; puts reuse the same
    // height downwards.
    const int room = y - valueAxis.ValueToY(valueScale, entry.strike + halfInterval) - 1;
    // A block 60 pixels wide with n = 5 gives columns of 10; the minimum of 1 keeps a narrow block
    // drawable.
    const int f = std::max((block.right - block.left) / (n + 1), 1);
    dc->MoveTo(block.left, y);
    dc->LineTo(block.right, y);
    // One maximum over calls and puts of all gathered days, so column heights compare across the
    // whole profile. When it stays 0 the loop is skipped, which also avoids dividing by zero.
    double scale = 0;
    for (const auto& day : days)
        if (day.entry != nullptr)
            scale = std::max(
                {scale, qpmap::ValueOrZero(day.entry->callValue), qpmap::ValueOrZero(day.entry->putValue)});
    if (scale > 0)
        for (size_t u = 0; u < days.size(); ++u)
        {
            // A day without an entry leaves its slot blank; the other days keep their places.
            if (days[u].entry == nullptr)
                continue;
            const bool even = u % 2 == 0;
            // Slots run leftwards: with block.right 160 and f 10, u = 0 starts at 150 and u = 1 at
            // 140.
            const int x = block.right - static_cast<int>(u + 1) * f;
            // A call value of 300 at scale 600 and room 20 gives a column of 10 pixels.
            const int up = static_cast<int>(qpmap::ValueOrZero(days[u].entry->callValue) / scale * room);
            const int down = static_cast<int>(qpmap::ValueOrZero(days[u].entry->putValue) / scale * room);
            if (up > 0)
                dc->FillSolidRect(x, y - up, f, up, even ? volumeCallColor : altCallColor);
            // Puts start one pixel below y and calls end one above it, which keeps the strike's
            // line visible.
            if (down > 0)
                dc->FillSolidRect(x, y + 1, f, down, even ? volumePutColor : altPutColor);
        }
    DrawEntryLabels(dc, block, y, *days.front().entry, days.front().entry->callValue,
                    days.front().entry->putValue);
}

void CQPOptionsVolumeMap::StrikeHoverText(const Block& block, const CTimeScalePane* timeAxis, int x,
                                          const OptionsVolumeDay& day, const OptionsVolumeExpiry& row,
                                          const OptionsVolumeStrike& entry, std::string& title,
                                          std::string& text) const
{
    if (ProfileDays() == 0)
        COptionsVolumeMapBase::StrikeHoverText(block, timeAxis, x, day, row, entry, title, text);
    else
        FormatProfileTip(timeAxis, block.index, x, day, row.expiration, entry.strike, title, text);
}

void CQPOptionsVolumeMap::FormatProfileTip(const CTimeScalePane* timeAxis, int blockIndex, int x,
                                           const OptionsVolumeDay& day, std::int32_t expiration,
                                           double strike, std::string& title, std::string& text) const
{
    // Cleared before any return, since empty strings are how the caller learns that x is off the
    // columns.
    title.clear();
    text.clear();
    // This method is public and may be called under a bar model, where ProfileDays is 0; at least
    // one day is then gathered.
    const int n = std::max(ProfileDays(), 1);
    const std::vector<OptionsVolumeDay::StrikeDay> days = day.GatherStrikeDays(expiration, strike, n);
    if (timeAxis == nullptr)
        return;
    const int s = Spacing();
    const int f = std::max((2 * s * widthFactor + 1) / (n + 1), 1);
    // Distance from the block's right edge back to x. With spacing 5, widthFactor 3, centre 100
    // and x 108, f is 31 / 6 = 5 and the offset 7, so b is 1.
    const int offset = s * widthFactor + timeAxis->IndexToX(blockIndex) - x;
    // The sign is tested first because integer division truncates towards zero: -3 / 5 would be 0
    // and pick the first column.
    const int b = offset < 0 ? -1 : offset / f;
    if (b < 0 || b >= static_cast<int>(days.size()))
        return;
    const OptionsVolumeDay::StrikeDay& column = days[static_cast<size_t>(b)];
    title = column.date == -1 ? "Today" : FormatDate(column.date, false);
    double callSum = 0, putSum = 0;
    int present = 0;
    // Averages run over the days that have an entry, the hovered one included. Four entries
    // summing to 800 average 200, however many slots there are.
    for (const auto& d : days)
        if (d.entry != nullptr)
        {
            callSum += qpmap::ValueOrZero(d.entry->callValue);
            putSum += qpmap::ValueOrZero(d.entry->putValue);
            ++present;
        }
    // With no entry at all the average is NO_VALUE, which makes the average line drop out below.
    const double callAverage = present > 0 ? callSum / present : NO_VALUE;
    const double putAverage = present > 0 ? putSum / present : NO_VALUE;
    const OptionsVolumeStrike* e = column.entry;
    const double c = e != nullptr ? qpmap::ValueOrZero(e->callValue) : 0.0;
    const double p = e != nullptr ? qpmap::ValueOrZero(e->putValue) : 0.0;
    const auto side =
        [&](const char* name, const char* averageName, double value, double average, const CSnapshot* quote)
    {
        text += std::string("\n") + name + ":\t" + OvmPriceText(value, 4000);
        if (average != NO_VALUE)
            text += std::string("\n") + averageName + ":\t" + OvmPriceText(average, 4000);
        OvmAppendRatio(text, value, average);
        const double last = OvmQuoteLast(quote);
        text += "\nPrice:\t" + (last != NO_VALUE ? OvmPriceText(last, 2) : std::string()) + "\n------";
    };
    // Assigned, not appended, so it has to come before the calls of side, which add to it.
    text = "Exp:\t" + FormatDate(expiration, false) + "\nStrike:\t" + NumberToText(strike, 2);
    side("Call", "Call Avg", c, callAverage, e != nullptr ? e->call : nullptr);
    side("Put", "PutAvg", p, putAverage, e != nullptr ? e->put : nullptr);
    OvmAppendImbalance(text, c, p);
}
