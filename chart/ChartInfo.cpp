/*
 * Binds a chart to its market data, keeps its settings record, derives font metrics and runs bar
 * replay. LoadSymbol asks the feed for a data set and subscribes to it; the set becomes the one
 * shown only when a feed event reports it loaded or failed, and the listener hears of it then.
 * Readers of the bars bracket their work with LockData and UnlockData, while the chart lock covers
 * only the switch from one set to another. Replay never alters the bars: it keeps a count of
 * hidden ones, which GetBarCount subtracts, and reports through the same listener as the feed.
 * Load and ApplyFormat both rebuild the fonts, because the layout metrics depend on the font size.
 */
#include "chart/ChartInfo.h"

#include "chart/ChartPane.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/data/Interval.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

// Entry i is the tag under which word i of the colour table is stored, so tag 342 belongs to word
// 3. Reordering this list or the table's fields alone would put stored colours in the wrong slots.
const std::int32_t CChartInfo::kColorTags[18] = {116, 341, 117, 342, 118, 119, 120, 121, 122,
                                                 123, 124, 125, 346, 126, 127, 343, 344, 356};

namespace
{
// The table as an array of 18 four-byte words, in record order.
std::int32_t* ColorWords(ChartColorTable& table)
{
    // The loops in Save and Load step through the table as plain words. A field added without a
    // tag stops the build here instead of shifting or dropping colours.
    static_assert(sizeof(ChartColorTable) == 18 * sizeof(std::int32_t));
    return reinterpret_cast<std::int32_t*>(&table);
}
const std::int32_t* ColorWords(const ChartColorTable& table)
{
    return reinterpret_cast<const std::int32_t*>(&table);
}

const ChartColorTable& PaletteOf(int index)
{
    // Without a visual manager the index has no effect and the first palette serves every chart.
    if (CMXVisualManager* manager = GetMXVisualManager())
        return manager->GetChartPalette(index);
    return GetChartPalettes()[0];
}

// The chart only keeps the option chain of its symbol loaded.
void IgnoreOptionListEvent(CON_type, COptionList*, FeedUserWord) {}

// Relies on the chart type commands being consecutive, 32771 to 32776; a new type has to extend
// that run.
bool IsChartType(int type)
{
    return type >= ID_CHART_OHLC && type <= ID_CHART_COLOR_OHLC;
}
} // namespace

// ---------------------------------------------------------------------------
// Data Window rows

void DataWindowRows::Reset()
{
    // barIndex and skipMissing keep their values. Since only the count drops to 0, the next fill
    // reuses the rows already allocated.
    barTime = -1;
    used = 0;
    intraday = false;
}

void DataWindowRows::AddRow(const char* name, int colour, double value, int decimals)
{
    // The marker for a missing value is DBL_MIN, the smallest positive normal double, compared
    // exactly. Zero and negative values are therefore real values and get a row.
    if (skipMissing && value == DBL_MIN)
        return;
    // Allocates only when no earlier row is left to reuse: filling 5 rows after a fill of 8
    // allocates nothing.
    if (used == static_cast<int>(rows.size()))
        rows.push_back(std::make_unique<Row>());
    Row& row = *rows[static_cast<size_t>(used)];
    // The scan stops after 63 characters, which leaves room for the terminator. A null name gives
    // an empty one.
    const size_t length = name == nullptr ? 0 : strnlen(name, sizeof(row.name) - 1);
    if (length > 0)
        std::memcpy(row.name, name, length);
    // Needed on reused rows too, where a longer earlier name may still fill the buffer.
    row.name[length] = '\0';
    row.value = value;
    row.colour = colour;
    row.decimals = decimals;
    ++used;
}

void DataWindowRows::Clear()
{
    // Unlike Reset this frees the rows, so references obtained from GetRow end here. The bar time
    // stays as it was.
    rows.clear();
    used = 0;
}

// ---------------------------------------------------------------------------
// Construction

CChartInfo::CChartInfo(int channel, std::uint8_t replayAllowed, ChartListener listener, int palette)
    : linkChannel(channel), paletteIndex(palette), m_colors(PaletteOf(palette)),
      m_listener(std::move(listener)), m_replayAllowed(replayAllowed)
{
    // Uses the default font size of 10, so the metrics are usable before any settings record is
    // loaded.
    RebuildFonts();
}

CChartInfo::~CChartInfo()
{
    // The feed must not call back into a chart that is gone.
    ReleaseData();
    // A replay still running has its control showing. The callback must therefore remain callable
    // until the chart is destroyed.
    if (m_replayOn && replayControlCallback)
        replayControlCallback(false);
}

// ---------------------------------------------------------------------------
// Data binding

bool CChartInfo::AcceptsChannel(int chartChannel, int requestChannel)
{
    // A chart on channel 5 takes every request, one on channel 2 takes requests on 2 and 5, and an
    // unlinked chart (-1) takes only requests made with -1.
    return chartChannel == kLinkChannelAll || requestChannel == chartChannel ||
           (requestChannel == kLinkChannelAll && chartChannel != kLinkChannelNone);
}

// True means that the chart now waits for a different set, not that its bars are there: m_dataSet
// stays null until HandleDataSetEvent adopts the set. False leaves the present binding as it was,
// including when the feed returns the set already requested.
bool CChartInfo::LoadSymbol(const std::string& requested, int requestChannel, int newInterval, int force)
{
    if (requested.empty())
        return false;
    // A forced load skips the channel test, which is how ApplyFormat reloads an unlinked chart.
    if (force == 0 && !AcceptsChannel(linkChannel, requestChannel))
        return false;
    IDataFeed* feed = GetDataFeed();
    if (feed == nullptr)
        return false;

    // From here on only the mapped name counts: it selects the data set and the option list and
    // becomes the chart's symbol.
    std::string mapped = requested;
    if (linkOnlyUnderlying && feed->IsBrokerSymbol(requested))
        feed->GetSymbolKey(mapped, requested);

    CDataSet* set = feed->GetDataSet(mapped, newInterval, allSessions != 0, barsToLoad, extraKey, priceSide);
    if (set == nullptr)
        return false;

    // Feed threads compare their set with these pointers under the same lock, so they see either
    // the old binding or the new one, never half of each.
    m_lock.Lock();
    if (set == m_requestedSet)
    {
        m_lock.Unlock();
        feed->UnsubscribeDataSet(set, nullptr, 0); // the reference GetDataSet added
        return false;
    }
    symbol = mapped;
    interval = newInterval;
    // Until the new set is adopted the chart has no bars and GetBarCount gives 0. Late events of
    // the previous set now match neither pointer and are dropped.
    m_dataSet = nullptr;
    CDataSet* previous = m_requestedSet;
    m_requestedSet = set;
    // The lock is left before any further call to the feed. Feed threads take it while they hold a
    // set's lock, so keeping it across those calls could deadlock.
    m_lock.Unlock();

    // The feed hands this word back to OnChartDataSetEvent, which casts it to the chart. The chart
    // must therefore not move or go away while subscribed.
    const auto user = reinterpret_cast<FeedUserWord>(this);
    if (previous != nullptr)
        feed->UnsubscribeDataSet(previous, &CChartInfo::OnChartDataSetEvent, user);
    // Subscribing comes after m_requestedSet is stored, so a load event arriving at once already
    // finds its set there.
    feed->SubscribeDataSet(set, &CChartInfo::OnChartDataSetEvent, user);

    if (m_optionList != nullptr)
        feed->UnsubscribeOptionList(m_optionList, &IgnoreOptionListEvent, user);
    m_optionList = feed->GetOptionList(mapped);
    if (m_optionList != nullptr)
        feed->SubscribeOptionList(m_optionList, &IgnoreOptionListEvent, user);

    // Sent last and outside the chart lock, so receivers find the new symbol, interval and
    // subscriptions in place and may call back into the chart.
    EmitSymbolChanged();
    return true;
}

// Takes the pointers out under the lock first, so an event that arrives before the unsubscribe
// matches nothing and does not reach the listener. A second call finds nulls and has nothing to
// unsubscribe. Without a feed the pointers are still cleared.
void CChartInfo::ReleaseData()
{
    CDataSet* set = nullptr;
    COptionList* list = nullptr;
    {
        std::lock_guard guard(m_lock);
        set = m_requestedSet;
        list = m_optionList;
        m_dataSet = nullptr;
        m_requestedSet = nullptr;
        m_optionList = nullptr;
    }
    IDataFeed* feed = GetDataFeed();
    if (feed == nullptr)
        return;
    const auto user = reinterpret_cast<FeedUserWord>(this);
    if (set != nullptr)
        feed->UnsubscribeDataSet(set, &CChartInfo::OnChartDataSetEvent, user);
    if (list != nullptr)
        feed->UnsubscribeOptionList(list, &IgnoreOptionListEvent, user);
}

void CChartInfo::OnChartDataSetEvent(CBN_type code, CDataSet* set, FeedUserWord user)
{
    reinterpret_cast<CChartInfo*>(user)->HandleDataSetEvent(code, set);
}

void CChartInfo::HandleDataSetEvent(int code, CDataSet* set)
{
    std::lock_guard guard(m_lock);
    // A failed set is adopted as well, otherwise the test below would keep the failure from the
    // listener. Adoption comes first so that the very event that brings the set is passed on.
    if ((code == CBN_LOADED || code == CBN_FAILED) && set == m_requestedSet)
        m_dataSet = set;
    if (set != nullptr && set == m_dataSet && m_listener)
        m_listener(code, set);
}

bool CChartInfo::MarkCursorTime(std::int32_t time)
{
    if (timeScalePane == nullptr)
        return false;
    LockData();
    const bool moved = timeScalePane->SetMarkerTime(time);
    UnlockData();
    return moved;
}

// The feed may adopt a set between LockData and UnlockData (a requested set
// that loads while the chart paints), so UnlockData leaves the set that
// LockData entered, not the current one.
void CChartInfo::LockData()
{
    // Read once, so the set remembered is the set locked. A null is remembered too, which keeps
    // the pairs matched: if a set is adopted after a LockData that found none, UnlockData pops the
    // null and unlocks nothing.
    CDataSet* set = m_dataSet.load();
    m_dataLocks.push_back(set);
    if (set != nullptr)
        set->Lock();
}

void CChartInfo::UnlockData()
{
    // An unmatched call does nothing. With nested pairs the set entered last is left first.
    if (m_dataLocks.empty())
        return;
    CDataSet* set = m_dataLocks.back();
    m_dataLocks.pop_back();
    if (set != nullptr)
        set->Unlock();
}

// ---------------------------------------------------------------------------
// Settings record

void CChartInfo::Save(CFlexiStore& store, int templateMode, bool defaultTemplate) const
{
    // The outer group holds two inner ones, settings and then colours. Load opens and closes
    // groups in the same order, so the two must change together.
    store.BeginGroup();
    store.BeginGroup();
    if (templateMode == 0)
    {
        store.WriteString(kTagSymbol, symbol);
        store.WriteInt(kTagInterval, interval);
        store.WriteInt(kTagAllSessions, allSessions);
    }
    if (!defaultTemplate)
        store.WriteInt(kTagLinkChannel, linkChannel);
    store.WriteDouble(kTagFontSize, fontSize);
    store.WriteInt(kTagGrid, grid);
    store.WriteInt(kTagFollowTheme, followTheme ? 1 : 0);
    store.WriteInt(kTagCrossHairs, crossHairs);
    store.WriteInt(kTagDataWindow, dataWindow);
    store.WriteInt(kTagBarSpacing, barSpacing);
    store.WriteInt(kTagBarWidth, barWidth);
    store.WriteInt(kTagChartType, chartType);
    store.WriteInt(kTagLogScale, logScale);
    store.WriteInt(kTagReserved, reservedFlag);
    store.WriteInt(kTagRightOffset, rightOffset);
    store.WriteInt(kTagFocusOption, focusOption != 0 ? 1 : 0);
    store.WriteInt(kTagSecondOption, secondOption != 0 ? 1 : 0);
    store.WriteInt(kTagBarsToLoad, barsToLoad);
    store.WriteInt(kTagLinkOnlyUnderlying, linkOnlyUnderlying ? 1 : 0);
    store.WriteInt(kTagExtraKey, extraKey);
    store.WriteInt(kTagPriceSide, priceSide);
    store.WriteInt(kTagToolBarsShown, toolBarsShown);
    store.WriteInt(kTagToolBarMask, toolBarMask);
    store.EndGroup();

    store.BeginGroup();
    // Stores the chart's own colours even while it follows the theme, so they are still there when
    // the theme switch is turned off later.
    const std::int32_t* words = ColorWords(m_colors);
    for (int i = 0; i < 18; ++i)
        store.WriteInt(kColorTags[i], words[i]);
    store.EndGroup();
    store.EndGroup();
}

// A value whose tag is absent keeps what the chart has, apart from followTheme; a template without
// a symbol thus leaves the symbol alone. The data set is not requested here: the caller has to
// load the symbol afterwards.
void CChartInfo::Load(CFlexiStore& store)
{
    // A record from before the theme switch carries its own colours.
    followTheme = false;
    bool haveOldChannel = false;
    int oldChannel = kLinkChannelNone;

    store.BeginGroup();
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        const int value = record->GetInt();
        switch (record->tag)
        {
        case kTagSymbol:
            if (const char* text = record->GetString())
                symbol = text;
            break;
        case kTagInterval:
            interval = value;
            break;
        case kTagAllSessions:
            allSessions = value;
            break;
        case kTagLinkChannel:
            linkChannel = value;
            break;
        case kTagOldLinkChannel:
            haveOldChannel = true;
            oldChannel = value;
            break;
        case kTagFontSize:
            fontSize = record->GetDouble();
            break;
        case kTagGrid:
            grid = value;
            break;
        case kTagFollowTheme:
            followTheme = value != 0;
            break;
        case kTagCrossHairs:
            crossHairs = value;
            break;
        case kTagDataWindow:
            dataWindow = value;
            break;
        case kTagBarSpacing:
            barSpacing = value;
            break;
        case kTagBarWidth:
            barWidth = value;
            break;
        case kTagChartType:
            chartType = value;
            break;
        case kTagLogScale:
            logScale = value;
            break;
        case kTagReserved:
            reservedFlag = value;
            break;
        case kTagRightOffset:
            rightOffset = value;
            break;
        case kTagFocusOption:
            focusOption = value;
            break;
        case kTagSecondOption:
            secondOption = value;
            break;
        case kTagBarsToLoad:
            barsToLoad = value;
            break;
        case kTagLinkOnlyUnderlying:
            linkOnlyUnderlying = value != 0;
            break;
        case kTagExtraKey:
            extraKey = value;
            break;
        case kTagPriceSide:
            priceSide = value;
            break;
        case kTagToolBarsShown:
            toolBarsShown = value;
            break;
        case kTagToolBarMask:
            toolBarMask = value;
            break;
        default:
            break;
        }
    }
    store.EndGroup();

    store.BeginGroup();
    std::int32_t* words = ColorWords(m_colors);
    while (const FlexiRecord* record = store.ReadNext())
    {
        // The position in the tag list is the word's index: tag 118 stands at position 4 and fills
        // words[4]. Unknown tags and records that are not integers are skipped.
        const std::int32_t* tag = std::find(std::begin(kColorTags), std::end(kColorTags), record->tag);
        if (tag != std::end(kColorTags) && record->kind == CFlexiStore::kindInt)
            words[tag - std::begin(kColorTags)] = record->GetInt();
    }
    store.EndGroup();
    store.EndGroup();

    // Applied after the loop, so the older tag wins wherever it stands in the record.
    if (haveOldChannel)
        linkChannel = oldChannel;
    // Has to come before the fonts are built, because they use the font size just read.
    ClampLoadedValues();
    RebuildFonts();
}

// A page or template is outside input: a damaged or hand-edited record must
// not reach the axis mapping (a spacing of 0 divides by zero) or the fonts.
void CChartInfo::ClampLoadedValues()
{
    barSpacing = std::clamp(barSpacing, kMinSpacing, kMaxSpacing);
    barWidth = std::clamp(barWidth, kMinSpacing, kMaxSpacing);
    rightOffset = std::clamp(rightOffset, 0, kMaxRightOffset);
    barsToLoad = std::clamp(barsToLoad, kMinBarsToLoad, kMaxBarsToLoad);
    // std::clamp would let a NaN through, since every comparison with it is false. Infinities also
    // become 10 here instead of the nearest limit.
    if (!std::isfinite(fontSize))
        fontSize = 10.0;
    fontSize = std::clamp(fontSize, kMinFontSize, kMaxFontSize);
    // An invalid interval, chart type, price side or channel falls back to a fixed choice, since
    // the nearest limit would have no meaning for a code.
    if (interval < INTERVAL_MONTHLY || interval > INTERVAL_LONGEST_MINUTES)
        interval = INTERVAL_DAILY;
    if (!IsChartType(chartType))
        chartType = ID_CHART_CANDLES;
    if (priceSide < 0 || priceSide > 2)
        priceSide = 0;
    if (linkChannel < kLinkChannelNone || linkChannel > kLinkChannelAll)
        linkChannel = kLinkChannelNone;
    // Keeps the lowest five bits: 47 becomes 15.
    toolBarMask &= 0x1F;
}

// Symbol, interval, sessions, link channel, extra key, price side and tool bar settings stay. No
// reload and no signal follow, so a changed barsToLoad takes effect with the next LoadSymbol.
void CChartInfo::ResetToDefaults()
{
    barsToLoad = 300;
    fontSize = 10.0;
    m_colors = PaletteOf(paletteIndex);
    grid = 1;
    followTheme = true;
    crossHairs = 1;
    dataWindow = 0;
    barSpacing = defaultBarSpacing = 6;
    barWidth = defaultBarWidth = 1;
    chartType = ID_CHART_CANDLES;
    logScale = 0;
    reservedFlag = 0;
    rightOffset = 5;
    focusOption = 0;
    secondOption = 0;
    linkOnlyUnderlying = false;
    // Passing false hides the replay control without sending the listener an event.
    if (m_replayOn)
        EndReplay(false);
    RebuildFonts();
}

ChartFormat CChartInfo::GetFormat() const
{
    ChartFormat format;
    format.fontSize = fontSize;
    format.extraKey = extraKey;
    format.priceSide = priceSide;
    format.rightOffset = rightOffset;
    format.barsToLoad = barsToLoad;
    format.allSessions = allSessions;
    format.grid = grid;
    format.followTheme = followTheme;
    format.linkOnlyUnderlying = linkOnlyUnderlying;
    // The chart's own colours, not those GetColors returns while the theme is followed.
    format.colours = m_colors;
    return format;
}

void CChartInfo::ApplyFormat(const ChartFormat& format)
{
    m_colors = format.colours;
    grid = format.grid;
    followTheme = format.followTheme;
    linkOnlyUnderlying = format.linkOnlyUnderlying;
    // A size outside 6 to 400, or a NaN, fails this test and the old size stays, whereas Load
    // clamps.
    if (format.fontSize >= kMinFontSize && format.fontSize <= kMaxFontSize)
        fontSize = format.fontSize;
    RebuildFonts();

    if (format.rightOffset != rightOffset)
    {
        rightOffset = std::clamp(format.rightOffset, 0, kMaxRightOffset);
        // The visible range depends on the empty slots at the right, so the axis has to work it
        // out again.
        if (timeScalePane != nullptr)
            timeScalePane->ResetSpacing(false);
    }

    // These are part of the data set's key: the chart loads its symbol again.
    if (format.barsToLoad != barsToLoad || format.allSessions != allSessions || format.extraKey != extraKey ||
        format.priceSide != priceSide)
    {
        // The members must change before the reload, because LoadSymbol builds the key from them.
        // With the old values the feed could return the set already requested and nothing would be
        // reloaded.
        barsToLoad = std::clamp(format.barsToLoad, kMinBarsToLoad, kMaxBarsToLoad);
        allSessions = format.allSessions;
        extraKey = format.extraKey;
        priceSide = format.priceSide;
        // Without a symbol the values simply wait for the next LoadSymbol.
        if (!symbol.empty())
        {
            if (chartPane != nullptr)
                chartPane->SetSymbol(symbol, kLinkChannelNone, interval, 0, 1);
            else
                LoadSymbol(symbol, kLinkChannelNone, interval, 1);
        }
    }

    if (chartPane != nullptr)
        chartPane->ApplyChartFormat();
    else
        EmitFormatChanged();
}

// ---------------------------------------------------------------------------
// Fonts and colours

int CChartInfo::RebuildFonts()
{
    const int height = PointsToLogicalHeight(fontSize);
    CreateFontForHeight(&normalFont, height, false, false, false);
    CreateFontForHeight(&verticalFont, height, false, false, true);

    // A memory device context matching the screen is enough for measuring, so this works before
    // the chart has a window.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(&normalFont);
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    textHeight = metrics.tmHeight;
    spaceWidth = dc.GetTextExtent(" ").cx;
    widestMonth = 0;
    // The month table is indexed from 1.
    for (int month = 1; month <= 12; ++month)
        widestMonth = std::max(widestMonth, static_cast<int>(dc.GetTextExtent(MonthAbbreviations[month]).cx));
    decWidth = dc.GetTextExtent("Dec").cx;
    const int letters = dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").cx;
    // Dividing by 26 gives twice the average width of the 52 letters, and the halving rounds up:
    // 338 pixels give 13 and then 7, for an average of 6.5.
    halfAverageCharWidth = (letters / 26 + 1) / 2;
    const int priceWidth = dc.GetTextExtent("99.99").cx;
    // The font must be out of the device context before a later rebuild replaces it, since GDI
    // does not delete a font that is still selected.
    dc.SelectObject(old);

    // One and a half times the text height, rounded down, plus one pixel: 13 gives 19 + 1 = 20.
    lineHeight = textHeight * 12 / 8 + 1;
    // The corner buttons are glyph buttons: once the glyph font is loaded the
    // corner must hold two of them each way, or they overlap.
    const CSize glyph = GetPrivateFonts().toolGlyphSize;
    // While either side is 0 the button sizes stay as they are, 16 by 16 at the start.
    if (glyph.cx > 0 && glyph.cy > 0)
    {
        buttonWidth = glyph.cx;
        buttonHeight = glyph.cy;
    }
    // With a price width of 30 and a space of 3 the text needs 38 pixels. Two 16 pixel buttons fit
    // in that, but two of 24 raise the width to 48.
    scaleLabelWidth = std::max(priceWidth + 2 * spaceWidth + 2, buttonsShown ? 2 * buttonWidth : 0);
    // Discards the width gathered by GrowScaleWidth, which belonged to the old font; the scales
    // have to report their needs again.
    maxScaleLabelWidth = scaleLabelWidth;
    timeAxisHeight = std::max(2 * textHeight, 2 * buttonHeight);
    return lineHeight;
}

const ChartColorTable& CChartInfo::GetColors() const
{
    // Following the theme takes precedence over the chart's own colours, which serve again when
    // there is no visual manager.
    if (followTheme)
    {
        if (CMXVisualManager* manager = GetMXVisualManager())
            return manager->GetDefaultChartPalette();
    }
    return m_colors;
}

// ---------------------------------------------------------------------------
// Bars and panes

int CChartInfo::SetBarCount() const
{
    return LockedBarCount(m_dataSet.load());
}

int CChartInfo::GetBarCount() const
{
    if (m_dataSet == nullptr)
        return 0;
    // LoadSymbol leaves the hidden count alone, so it can exceed the bars of a newly loaded set:
    // 40 hidden of 30 gives 0, not -10.
    return std::max(0, SetBarCount() - GetHiddenBars());
}

int CChartInfo::GetFutureBars() const
{
    // The right offset is the least room kept: with an offset of 5 and a study that needs 26 slots
    // the result is 26.
    int bars = rightOffset;
    for (const IChartDataPane* pane : panes)
        bars = std::max(bars, pane->MaxFutureBars());
    return bars;
}

bool CChartInfo::HasStudy(int commandId) const
{
    return std::any_of(panes.begin(), panes.end(),
                       [&](const IChartDataPane* pane) { return pane->HoldsStudyCommand(commandId); });
}

IChartDataPane* CChartInfo::FindPaneOfStudy(const CStudy* study) const
{
    for (IChartDataPane* pane : panes)
        if (pane->HoldsStudy(study))
            return pane;
    return nullptr;
}

IChartDataPane* CChartInfo::FindPaneOfScale(const CVerticalPriceScale* scale) const
{
    for (IChartDataPane* pane : panes)
        if (pane->ShowsScale(scale))
            return pane;
    return nullptr;
}

void CChartInfo::UpdateHomeButton()
{
    if (timeScalePane == nullptr)
        return;
    // In replay this is the newest bar still shown, not the last one loaded. With 300 bars it is
    // 299, so a view of bars 100 to 200 shows the button.
    const int newest = GetBarCount() - 1;
    const bool show =
        newest < timeScalePane->GetFirstVisibleIndex() || newest > timeScalePane->GetLastVisibleIndex();
    // The callback runs only when the state changes, so this can be called after every scroll.
    if (show != homeShown)
    {
        homeShown = show;
        if (homeButtonCallback)
            homeButtonCallback(show);
    }
}

void CChartInfo::PostHome()
{
    // Posted, so the call returns before the chart has scrolled.
    if (chartPane != nullptr && chartPane->GetSafeHwnd() != nullptr)
        chartPane->PostMessage(WM_COMMAND, ID_CHART_HOME, 0);
}

void CChartInfo::SetFocus()
{
    if (focusOption != 0 && secondaryFocus != nullptr && secondaryFocus->GetSafeHwnd() != nullptr)
        secondaryFocus->SetFocus();
    else if (chartPane != nullptr && chartPane->GetSafeHwnd() != nullptr)
        chartPane->SetFocus();
}

void CChartInfo::QueueSegmentRefresh(CStudy* study)
{
    if (chartPane != nullptr)
        chartPane->AddSegmentRefresh(study);
}

void CChartInfo::QueueSegmentRefresh2(CStudy* study)
{
    if (chartPane != nullptr)
        chartPane->AddSegmentRefresh2(study);
}

void CChartInfo::ForgetQueuedStudy(const CStudy* study)
{
    if (chartPane != nullptr)
        chartPane->ForgetQueuedStudy(study);
}

// ---------------------------------------------------------------------------
// Bar replay

void CChartInfo::Notify(int code)
{
    // Runs on the caller's thread without the chart lock, unlike a feed event. The set can be null
    // when replay is switched off before a newly requested set has loaded.
    if (m_listener)
        m_listener(code, m_dataSet);
}

void CChartInfo::EndReplay(bool notifyCode8)
{
    // Both values are reset before the callback and the event, so a receiver that asks for the bar
    // count already gets all bars.
    m_replayOn = false;
    m_hiddenBars = 0;
    if (replayControlCallback)
        replayControlCallback(false);
    if (notifyCode8)
        Notify(kReplayEventFewer);
}

void CChartInfo::EnableTrainingMode(bool on, bool notify)
{
    // Switching on hides no bar by itself and sends no event; notify matters only when switching
    // off. Repeating the current state does nothing.
    if (on)
    {
        if (!m_replayOn && m_replayAllowed == 1)
        {
            m_replayOn = true;
            if (replayControlCallback)
                replayControlCallback(true);
        }
    }
    else if (m_replayOn)
        EndReplay(notify);
}

void CChartInfo::ReplayHideBars(int n)
{
    // The last bar always shows, so a single bar leaves nothing to hide:
    // replay would start with no hidden bar and a control that steps nothing.
    if (m_dataSet == nullptr || SetBarCount() < 2 || m_replayAllowed == 0)
        return;
    EnableTrainingMode(true, false);
    // Replay starts only when m_replayAllowed is exactly 1, so the request above may have been
    // refused.
    if (!m_replayOn)
        return;
    // With 100 bars and 95 hidden, hiding 10 more stops at 99 and leaves one bar.
    m_hiddenBars = std::min(m_hiddenBars + n, SetBarCount() - 1);
    Notify(kReplayEventFewer);
}

void CChartInfo::ReplayRevealBars(int n)
{
    if (m_dataSet == nullptr || SetBarCount() < 1 || !m_replayOn)
        return;
    // May pass below zero: revealing 5 of 3 hidden bars gives -2, which ends replay, and EndReplay
    // sets the count back to 0.
    m_hiddenBars -= n;
    if (m_hiddenBars > 0)
        Notify(kReplayEventMore);
    else
        EndReplay(true);
}

void CChartInfo::ReplayStartAt(int index)
{
    if (m_dataSet == nullptr || m_replayAllowed == 0)
        return;
    const int count = SetBarCount();
    // Refuses the first bar, and also the last, where nothing would be hidden.
    if (count < 1 || index <= 0 || index >= count - 1)
        return;
    EnableTrainingMode(true, false);
    if (!m_replayOn)
        return;
    // Makes the chosen bar the newest one shown: index 59 of 100 hides 40, leaving bars 0 to 59.
    m_hiddenBars = count - index - 1;
    Notify(kReplayEventMore);
}

void CChartInfo::StepTrainingMode(int step)
{
    if (m_dataSet == nullptr || SetBarCount() < 1)
        return;
    // A negative step also starts replay when it is off; zero ends it and shows all bars.
    if (step < 0)
        ReplayHideBars(1);
    else if (step > 0)
        ReplayRevealBars(1);
    else if (m_replayOn)
        EndReplay(true);
}

// ---------------------------------------------------------------------------
// Callbacks

void CChartInfo::GrowScaleWidth(int width)
{
    // The width only grows here, so the axes do not jitter as labels get shorter; RebuildFonts
    // sets it back.
    if (width <= maxScaleLabelWidth)
        return;
    maxScaleLabelWidth = width;
    if (scaleWidthCallback)
        scaleWidthCallback();
}

void CChartInfo::OnChar(int character)
{
    if (keyCallback)
        keyCallback(character);
}

void CChartInfo::NotifyCriteria()
{
    if (criteriaCallback)
        criteriaCallback();
}
