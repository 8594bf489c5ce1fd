/*
 * Runs the inherited gamma squeeze study from a smaller block of settings, the member `index`.
 * Loading, saving, the dialog and the mouse toggles work on `index`, and SyncSettings then copies
 * it into the inherited fields, so each change of `index` has to be followed by that call.
 * ChooseExpirations picks the expirations by trading style. The tooltip and the copied text read
 * the rows of the selected group under the sink's lock, and the right source view is found from
 * the synced `source`.
 */
#include "studies/optionsvolume/KVGammaSqz.h"

#include "studies/optionsvolume/DlgPropKVGammaSqz.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "platform/menus/Menu.h"
#include "platform/paint/Dc.h"
#include "platform/system/Clipboard.h"
#include "studies/framework/DataPane.h"
#include "studies/optionsvolume/GammaSqzSelection.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kvgammasqz
{
constexpr int kDay = 86400;
using Guard = std::lock_guard<lockorder::OrderedLock>;
} // namespace kvgammasqz

// ---- CKVGammaSqzProperties ------------------------------------------------------

void CKVGammaSqzProperties::SetDefaults()
{
    // COLORREF holds blue, green and red from the high byte down, so 0xCC99FF is a pink and
    // 0xFF9966 a light blue. The header gives the fields no initial values and the constructor
    // relies on this method, so a new field needs its default here.
    putsCurrentColor = 0xCC99FF;
    callsCurrentColor = 0xFF9966;
    putsOpenColor = 0x337FCC;
    callsOpenColor = 0x33CC33;
    backgroundColor = 0x7F7F7F;
    strikeCount = 8;
    mode = kDayTrading;
    fontSize = 10.0;
    widthFactor = 15;
    offsetBars = 34;
    source = kCurrent;
    thresholdStrikes = 0;
    thresholdLines = 1;
    thresholdPercent = 15.0;
    positiveCount = 4;
    negativeCount = 4;
    useAltThreshold = 1;
    maxLineThickness = 8;
    removePrevCopied = 1;
    showLines = 1;
    limitLines = 1;
}

PropertyFields CKVGammaSqzProperties::Fields() const
{
    // In the record's order; outside bytes are held to the ranges the dialog allows.
    using F = PropertyField;
    // SaveFields and LoadField share this one table, so a setting entered here is both written and
    // read. Where limits are given they follow the member: the font size is held to 4 to 72, while
    // the strike count has only a lower limit of 1.
    return {{kTagStrikeCount, F::kInt, PropertyAt(strikeCount), 1},
            {kTagMode, F::kInt, PropertyAt(mode), 0, 1},
            {kTagPutsCurrentColor, F::kColor, PropertyAt(putsCurrentColor)},
            {kTagCallsCurrentColor, F::kColor, PropertyAt(callsCurrentColor)},
            {kTagPutsOpenColor, F::kColor, PropertyAt(putsOpenColor)},
            {kTagCallsOpenColor, F::kColor, PropertyAt(callsOpenColor)},
            {kTagBackgroundColor, F::kColor, PropertyAt(backgroundColor)},
            {kTagFontSize, F::kDouble, PropertyAt(fontSize), 4.0, 72.0},
            {kTagWidthFactor, F::kInt, PropertyAt(widthFactor), 1, 50},
            {kTagOffsetBars, F::kInt, PropertyAt(offsetBars), 0, 150},
            {kTagSource, F::kInt, PropertyAt(source), 0, 1},
            {kTagThresholdStrikes, F::kFlag, PropertyAt(thresholdStrikes)},
            {kTagThresholdLines, F::kFlag, PropertyAt(thresholdLines)},
            {kTagThresholdPercent, F::kDouble, PropertyAt(thresholdPercent)},
            {kTagPositiveCount, F::kInt, PropertyAt(positiveCount), 1, 100},
            {kTagNegativeCount, F::kInt, PropertyAt(negativeCount), 1, 100},
            {kTagUseAltThreshold, F::kFlag, PropertyAt(useAltThreshold)},
            {kTagMaxLineThickness, F::kInt, PropertyAt(maxLineThickness), 1, 100},
            {kTagRemovePrevCopied, F::kFlag, PropertyAt(removePrevCopied)},
            {kTagShowLines, F::kFlag, PropertyAt(showLines)},
            {kTagLimitLines, F::kFlag, PropertyAt(limitLines)}};
}

void CKVGammaSqzProperties::SaveFields(CFlexiStore& store) const
{
    SavePropertyFields(store, Fields());
}

void CKVGammaSqzProperties::LoadField(const FlexiRecord& record)
{
    LoadPropertyField(record, Fields());
}

// ---- CKVGammaSqz ------------------------------------------------------------------

CKVGammaSqz::CKVGammaSqz(CStudy* sourceStudy, CChartInfo* chartInfo, int id)
    : CGammaSqz(sourceStudy, chartInfo, id)
{
    commandId = kCommandId;
    // `index` already has its defaults at this point; without this call the inherited fields would
    // not reflect them until the first edit or load.
    SyncSettings();
}

void CKVGammaSqz::SyncSettings()
{
    const CKVGammaSqzProperties& k = index;
    // Has to be compared before fontSize is overwritten below, since the font is rebuilt only when
    // the size differs.
    const bool fontChanged = fontSize != k.fontSize;
    strikeCount = k.strikeCount;
    monthsToUse = 0;
    weeksToUse = 2;
    lockToOpenPrice = 0;
    fontSize = k.fontSize;
    widthFactor = k.widthFactor;
    offsetBars = k.offsetBars;
    // This is the inherited display mode, fixed to net values. The trading style in index.mode is
    // a different setting, which ChooseExpirations reads directly.
    mode = kModeNet;
    source = k.source == CKVGammaSqzProperties::kOpen ? kSourceOpen : kSourceCurrent;
    putsCurrentColor = k.putsCurrentColor;
    callsCurrentColor = k.callsCurrentColor;
    putsOpenColor = k.putsOpenColor;
    callsOpenColor = k.callsOpenColor;
    backgroundCurrentColor = k.backgroundColor;
    thresholdStrikes = k.thresholdStrikes;
    thresholdLines = k.thresholdLines;
    thresholdPercent = k.thresholdPercent;
    positiveCount = k.positiveCount;
    negativeCount = k.negativeCount;
    useAltThreshold = k.useAltThreshold;
    maxLineThickness = k.maxLineThickness;
    removePrevCopied = k.removePrevCopied;
    showLines = k.showLines;
    limitLines = k.limitLines;
    // Fixed: caps, blend and zones.
    maxGamma = 1.0;
    blendPercent = 95.0;
    zoneThresholdPercent = 5.0;
    zoneSkipCount = 1;
    if (fontChanged)
        RebuildFont();
}

void CKVGammaSqz::ChooseExpirations(const COptionList& chain, std::int32_t day,
                                    std::vector<std::int32_t>& weekly,
                                    std::vector<std::int32_t>& nonWeekly) const
{
    using kvgammasqz::kDay;
    const std::int32_t today = day; // the index is live only: today
    bool monthlyInScan = true;
    // Swing trading first takes one expiration at least three days away and files it as non-weekly
    // whatever its kind. With today as day 100 and expirations on days 101, 102, 103 and 107, that
    // is day 103.
    if (index.mode == CKVGammaSqzProperties::kSwingTrade)
    {
        std::vector<std::int32_t> expirations;
        chain.GetExpirations(expirations, true);
        const auto first = std::find_if(expirations.begin(), expirations.end(),
                                        [&](std::int32_t e) { return e >= today + 3 * kDay; });
        if (first != expirations.end())
            nonWeekly.push_back(*first);
        monthlyInScan = false;
    }
    std::vector<OptionExpirationKind> kinds;
    chain.GetExpirationsByKind(kinds, monthlyInScan, true);
    // The scan adds at most two expirations, not counting the swing one, so swing trading can end
    // up with three. Fewer are added when the chain runs out.
    int accepted = 0;
    for (const OptionExpirationKind& kind : kinds)
    {
        if (accepted >= 2)
            break;
        // An expiration has to be at least a full day after `day`, which leaves out the one
        // expiring today: with today as day 100, day 101 is the earliest accepted.
        if (kind.expiry < today + kDay)
            continue;
        (kind.weekly ? weekly : nonWeekly).push_back(kind.expiry);
        ++accepted;
    }
}

void CKVGammaSqz::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CKVGammaSqzProperties*>(&block);
    if (edited == nullptr)
        return;
    const int count = StrikeCountOfBlock(block, edited->strikeCount);
    // The old and new settings are compared here, before the assignment replaces `index`. The flag
    // is set only when groups exist and neither the strike count nor the trading style changes, as
    // with an edit of colours or thresholds.
    m_skip = !m_groups.empty() && count == index.strikeCount && edited->mode == index.mode;
    const bool offsetChanged = edited->offsetBars != index.offsetBars;
    index = *edited;
    // The count from StrikeCountOfBlock replaces the block's own, so it has to be set after the
    // whole block is copied.
    index.strikeCount = count;
    SyncSettings();
    // GetFutureBarsNeeded returns offsetBars, so a new offset changes the room needed to the right
    // of the last bar.
    if (offsetChanged && chart != nullptr && chart->timeScalePane != nullptr)
        chart->timeScalePane->ResetSpacing(false);
}

int CKVGammaSqz::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const int result = EditOptionsVolumeProperties<CDlgPropKVGammaSqz, CKVGammaSqzProperties>(
        *this, index, parent, choices, isNew, nullptr, -1);
    if (isNew)
        SyncSettings();
    return result;
}

bool CKVGammaSqz::Load(CFlexiStore& store)
{
    const bool loaded = LoadStudyRecord(store, &index);
    SyncSettings();
    // SyncSettings rebuilds the font only when the size changed; this call does it in every case,
    // also when loading failed.
    RebuildFont();
    return loaded;
}

void CKVGammaSqz::Save(CFlexiStore& store) const
{
    // Writes `index` and not the inherited fields, matching Load, which reads into `index` alone.
    SaveStudyRecord(store, &index, true);
}

bool CKVGammaSqz::OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane*,
                              UINT, int x, int y)
{
    GammaSqzLayout layout;
    if (!IsComputed() || !PaneLayout(pane, valueAxis, layout))
        return false;
    const CPoint point(x, y);
    // Besides the left glyph, the text row just above the histogram switches the source;
    // DrawLabels puts the source's name there. With the histogram's top at 100 and a text height
    // of 12, y from 88 to 99 counts.
    const bool inColumns = x >= layout.histogram.left && x < layout.histogram.right;
    if (layout.rightGlyph.PtInRect(point))
        index.showLines = !index.showLines;
    else if (layout.leftGlyph.PtInRect(point) ||
             (inColumns && y >= layout.histogram.top - m_textHeight && y < layout.histogram.top))
        index.source = index.source == CKVGammaSqzProperties::kCurrent ? CKVGammaSqzProperties::kOpen
                                                                       : CKVGammaSqzProperties::kCurrent;
    else
        return false;
    // The toggles change `index`, so that Save keeps the choice, and the inherited drawing sees it
    // only after this copy. A handled click still returns false.
    SyncSettings();
    pane->Invalidate(FALSE);
    return false;
}

bool CKVGammaSqz::GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane*,
                             UINT, int x, int y)
{
    // Held to the end of the method, because the layout's group and its rows are read throughout.
    kvgammasqz::Guard guard(m_sink->lock);
    GammaSqzLayout layout;
    if (!PaneLayout(pane, valueAxis, layout))
        return false;
    const GammaSqzGroup* group = layout.group;
    const CPoint point(x, y);
    const char* title = "KV Gamma Squeeze Index";
    const bool current = index.source == CKVGammaSqzProperties::kCurrent;
    if (layout.rightGlyph.PtInRect(point))
    {
        pane->ShowTooltip(title, index.showLines ? "Hide Lines" : "Show Lines");
        return true;
    }
    if (layout.leftGlyph.PtInRect(point))
    {
        pane->ShowTooltip(title, current ? "Show Open" : "Show Current");
        return true;
    }
    const double price = valueAxis.YToValue(valueScale, y);
    const int netIndex = ViewOfSource(source).netIndex;
    for (const GammaSqzRow& row : group->rows)
    {
        // A row answers for half a strike step on either side: with a step of 5, strike 100 covers
        // prices from 97.5 to 102.5. On a shared edge the earlier row wins.
        if (std::fabs(row.strike - price) > group->strikeStep * 0.5)
            continue;
        // The tip is set again only when the group or strike under the mouse changes, so small
        // moves within a row leave it as it is.
        if (!m_tipShown || m_tipGroup != group->id || m_tipStrike != row.strike)
        {
            m_tipShown = true;
            m_tipGroup = group->id;
            m_tipStrike = row.strike;
            std::string value;
            // The tip shows the stored net value divided by 1.618, so a stored 1618 appears as
            // 1000.
            FormatPrice(value, row.r[static_cast<size_t>(netIndex)] / 1.618, 4000);
            pane->ShowTooltip("Strike: " + NumberToText(row.strike, 2),
                              std::string(current ? "Current Net: " : "Open Net: ") + value);
        }
        return true;
    }
    // Forgetting the tip lets the same strike show it again when the mouse comes back.
    m_tipShown = false;
    return false;
}

// Takes no lock itself, so the caller has to hold the sink's lock as CopyToClipboard does. `lines`
// only decides which of the two threshold flags applies. With the defaults, strikes are copied
// without a filter and lines with the four largest positive and four largest negative values.
std::string CKVGammaSqz::BuildIndexCopyText(bool lines) const
{
    const GammaSqzGroup* group = GetSelectedGroup();
    const CDataSet* set = DataSet();
    if (group == nullptr || group->rows.empty() || set == nullptr)
        return std::string();
    ChartLines text;
    text.symbol = set->GetSymbol();
    text.source = "KVGammaSqz";
    text.removePrevious = index.removePrevCopied != 0;
    const GammaSqzSourceView view = ViewOfSource(source);
    const double maximum = group->figures.netMax[static_cast<size_t>(view.callIndex)];
    const bool filtered = lines ? index.thresholdLines != 0 : index.thresholdStrikes != 0;
    std::vector<double> values;
    for (const GammaSqzRow& row : group->rows)
        values.push_back(row.r[static_cast<size_t>(view.netIndex)]);
    // Without a filter the threshold is a zero share of the maximum. With one, either the largest
    // values of each sign are kept or the percentage becomes a share, 15.0 turning into 0.15.
    gammasqz::StrikeSelector keep = gammasqz::StrikeSelector::Threshold(maximum, 0.0);
    if (filtered)
        keep = index.useAltThreshold
                   ? gammasqz::StrikeSelector::LargestN(values, index.positiveCount, index.negativeCount)
                   : gammasqz::StrikeSelector::Threshold(maximum, index.thresholdPercent / 100.0);
    gammasqz::AppendStrikeLines(text, group->rows, view.netIndex, maximum, keep, view.callsColor,
                                view.putsColor, index.maxLineThickness);
    return FormatChartLines(text);
}

bool CKVGammaSqz::CopyToClipboard(bool lines)
{
    // The inner block releases the lock before the clipboard is touched, so other threads don't
    // wait for it. Empty text leaves the clipboard unchanged and returns false.
    std::string text;
    {
        kvgammasqz::Guard guard(m_sink->lock);
        text = BuildIndexCopyText(lines);
    }
    return !text.empty() && SetClipboardText(text) != FALSE;
}

bool CKVGammaSqz::OnMarkerClick(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane*,
                                UINT, int x, int y)
{
    GammaSqzLayout layout;
    if (!PaneLayout(pane, valueAxis, layout) || !layout.histogram.PtInRect(CPoint(x, y)))
        return false;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, kCopyStrikesCommand, "Copy Strikes");
    menu.AppendMenu(MF_STRING, kCopyLinesCommand, "Copy Lines");
    CPoint screen(x, y);
    // The click is in pane coordinates while the popup menu is placed on the screen.
    pane->ClientToScreen(&screen);
    const UINT chosen = TrackContextMenu(menu.GetSafeHmenu(), screen.x, screen.y, pane, false);
    if (chosen == kCopyStrikesCommand || chosen == kCopyLinesCommand)
        CopyToClipboard(chosen == kCopyLinesCommand);
    // A click inside the histogram counts as handled even when the menu is closed without a choice
    // or nothing could be copied.
    return true;
}

void CKVGammaSqz::DrawLabels(CDC* dc, const GammaSqzLayout& layout)
{
    // The pane's text colour; no expiration labels and no totals.
    const char* name = index.source == CKVGammaSqzProperties::kOpen ? "Open" : "Current";
    dc->SetTextAlign(TA_CENTER | TA_BASELINE);
    // The baseline sits on the histogram's top edge, so the name stands in the row OnMouseDown
    // treats as the source switch; the title goes one text height higher.
    dc->TextOut(layout.axisX, layout.histogram.top, name);
    dc->TextOut(layout.axisX, layout.histogram.top - m_textHeight, "KV Gamma");
    dc->SetTextAlign(TA_CENTER | TA_TOP);
    dc->TextOut(layout.axisX, layout.histogram.bottom, "Net");
}
