/*
 * Maps an intraday chart's option volume onto a column of strikes to the right of the bars, with
 * calls left of the centre and puts right. A loaded option list raises a pending flag; Calculate
 * then builds the strike window, subscribes valuations for its legs, and afterwards splits the
 * volume of the day's bars on each pass. Feed and valuation callbacks store little and queue a
 * refresh, sharing state with the study through Sink and its lock. Mouse handlers add or move
 * restart bars, select strikes and switch the model, and restart the day's split where the result
 * depends on it.
 */
#include "studies/optionsvolume/IntraOptionsVolumeMap.h"

#include "core/data/LockOrder.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/data/LookbackManagerInterface.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "dataservice/lookback/LookbackManager.h"
#include "platform/paint/Dc.h"
#include "studies/framework/Bars.h"
#include "studies/framework/DataPane.h"
#include "studies/optionsvolume/DlgPropIntraOptionsVolumeMap.h"
#include "studies/optionsvolume/GammaSqzGroup.h"
#include "studies/optionsvolume/OptionContextMenu.h"
#include "studies/optionsvolume/StudyFontMetrics.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace intramap
{
// Dividing a bar time by this gives a day number, so two bars belong to the same day when the
// quotients agree.
constexpr int kIomDaySeconds = 86400;
constexpr int kIomCloseColumn = 3;
constexpr int kIomSpare = 60;
using IomGuard = std::lock_guard<lockorder::OrderedLock>;

// Rejects both the marker for a missing value and results that are not finite, so callers need one
// test before calculating or printing.
bool IomPresent(double v)
{
    return v != NO_VALUE && std::isfinite(v);
}

// Yields null when there is no manager or when it is of another type; both callers test for that.
LookbackManager* IomLookback()
{
    return dynamic_cast<LookbackManager*>(GetLookbackManager());
}
} // namespace intramap

using namespace intramap;

// What the worker threads may reach: the pending flag and the valuation map.
struct CIntraOptionsVolumeMap::Sink
{
    // Callbacks hold this struct through a shared pointer, so the lock can still be taken after
    // the study itself has been destroyed.
    lockorder::OrderedLock lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 10,
                                "an intraday options-volume map"};
    CIntraOptionsVolumeMap* study = nullptr; // null once the study is going away
    // Set when the option list has loaded and cleared by the pass that builds the strike window.
    bool pending = false;
    // Keyed by option symbol. The pointers lead into sources owned by m_store, so an entry has to
    // leave the map before its source is deleted.
    std::map<std::string, StrikeLeg*> valuations;
};

// ---- Properties -------------------------------------------------------------------

void CIntraOptionsVolumeMapProperties::SetDefaults()
{
    // COLORREF numbers run blue, green, red from the high byte down: 0x3333CC is red 0xCC with
    // green and blue 0x33.
    volumePutColor = 0x3333CC;
    volumeCallColor = 0xCC6633;
    oiPutColor = 0xCC33CC;
    oiCallColor = 0x33CC33;
    currentColor = 0xFF9966;
    cumulativePutColor = 0x9966FF;
    cumulativeCallColor = 0xFF9966;
    forwardPutColor = 0x262699;
    forwardCallColor = 0x994C26;
    pvPutColor = 0xCC337F;
    pvCallColor = 0x808000;
    historicColor = 0x337FCC;
    ratioColor = 0x00CCFF;
    atmCallColor = 0x542A15;
    atmPutColor = 0x541534;
    buyCallColor = 0x33CC33;
    sellCallColor = 0x008080;
    buyPutColor = 0xCC337F;
    sellPutColor = 0x003366;
    strikeCount = 3;
    autoReadjust = 0;
    model = kContractVolume;
    expirationBackground = 1;
    displayLabels = 1;
    labelKind = 0;
    fontSize = 10.0;
    widthFactor = 18;
    offsetChart = 60;
    position = 0;
    heightFactor = 25.0;
    historicVolume = 1;
    displayRatio = 0;
    ratioKind = 0;
    accumulated = 1;
    showDifference = 0;
    excitedVolume = 0;
    buySellMode = 0;
    basisFactor = 0.55;
    maxGamma = 1.0;
}

void CIntraOptionsVolumeMapProperties::SaveFields(CFlexiStore& store) const
{
    const auto i = [&](std::int32_t tag, int v) { store.WriteInt(tag, v); };
    // Colours are unsigned but share the store's integer records; LoadField casts them back to the
    // same bits.
    const auto c = [&](std::int32_t tag, COLORREF v) { store.WriteInt(tag, static_cast<std::int32_t>(v)); };
    i(kTagStrikeCount, strikeCount);
    i(kTagAutoReadjust, autoReadjust);
    i(kTagModel, model);
    i(kTagExpirationBackground, expirationBackground);
    c(kTagVolumePutColor, volumePutColor);
    c(kTagVolumeCallColor, volumeCallColor);
    c(kTagOIPutColor, oiPutColor);
    c(kTagOICallColor, oiCallColor);
    c(kTagCurrentColor, currentColor);
    c(kTagCumulativePutColor, cumulativePutColor);
    c(kTagCumulativeCallColor, cumulativeCallColor);
    c(kTagForwardPutColor, forwardPutColor);
    c(kTagForwardCallColor, forwardCallColor);
    c(kTagPVPutColor, pvPutColor);
    c(kTagPVCallColor, pvCallColor);
    c(kTagHistoricColor, historicColor);
    c(kTagRatioColor, ratioColor);
    c(kTagAtmPutColor, atmPutColor);
    c(kTagAtmCallColor, atmCallColor);
    c(kTagBuyCallColor, buyCallColor);
    c(kTagSellCallColor, sellCallColor);
    c(kTagBuyPutColor, buyPutColor);
    c(kTagSellPutColor, sellPutColor);
    i(kTagDisplayLabels, displayLabels);
    i(kTagLabelKind, labelKind);
    store.WriteDouble(kTagFontSize, fontSize);
    i(kTagWidthFactor, widthFactor);
    i(kTagPosition, position);
    i(kTagOffsetChart, offsetChart);
    store.WriteDouble(kTagHeightFactor, heightFactor);
    i(kTagHistoricVolume, historicVolume);
    i(kTagDisplayRatio, displayRatio);
    i(kTagRatioKind, ratioKind);
    i(kTagAccumulated, accumulated);
    i(kTagShowDifference, showDifference);
    i(kTagExcitedVolume, excitedVolume);
    i(kTagBuySellMode, buySellMode);
    store.WriteDouble(kTagBasisFactor, basisFactor);
    store.WriteDouble(kTagMaxGamma, maxGamma);
}

// Takes one record at a time and ignores unknown tags and kinds, so a field missing from the store
// keeps the value it had.
void CIntraOptionsVolumeMapProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind == CFlexiStore::kindDouble)
    {
        // Outside bytes are held to the ranges the dialog allows.
        const double v = record.GetDouble();
        // A value that is NaN or infinite is dropped before clamping, since std::clamp would pass
        // NaN through.
        if (!std::isfinite(v))
            return;
        switch (record.tag)
        {
        // A stored size of 200 loads as 96, and 1 loads as 4.
        case kTagFontSize:
            fontSize = std::clamp(v, 4.0, 96.0);
            break;
        case kTagHeightFactor:
            heightFactor = std::clamp(v, 5.0, 100.0);
            break;
        case kTagBasisFactor:
            basisFactor = v;
            break;
        case kTagMaxGamma:
            maxGamma = v;
            break;
        default:
            break;
        }
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t n = record.GetInt();
    const auto color = static_cast<COLORREF>(n);
    // On/off settings are reduced to 0 or 1, so other code may compare them with either.
    const int flag = n != 0 ? 1 : 0;
    switch (record.tag)
    {
    case kTagVolumePutColor:
        volumePutColor = color;
        break;
    case kTagVolumeCallColor:
        volumeCallColor = color;
        break;
    case kTagOIPutColor:
        oiPutColor = color;
        break;
    case kTagOICallColor:
        oiCallColor = color;
        break;
    case kTagCurrentColor:
        currentColor = color;
        break;
    case kTagCumulativePutColor:
        cumulativePutColor = color;
        break;
    case kTagCumulativeCallColor:
        cumulativeCallColor = color;
        break;
    case kTagForwardPutColor:
        forwardPutColor = color;
        break;
    case kTagForwardCallColor:
        forwardCallColor = color;
        break;
    case kTagPVPutColor:
        pvPutColor = color;
        break;
    case kTagPVCallColor:
        pvCallColor = color;
        break;
    case kTagHistoricColor:
        historicColor = color;
        break;
    case kTagRatioColor:
        ratioColor = color;
        break;
    case kTagAtmCallColor:
        atmCallColor = color;
        break;
    case kTagAtmPutColor:
        atmPutColor = color;
        break;
    case kTagBuyCallColor:
        buyCallColor = color;
        break;
    case kTagSellCallColor:
        sellCallColor = color;
        break;
    case kTagBuyPutColor:
        buyPutColor = color;
        break;
    case kTagSellPutColor:
        sellPutColor = color;
        break;
    // Zero and negative counts become 1, so that a window request asks for at least one.
    case kTagStrikeCount:
        strikeCount = std::max(n, 1);
        break;
    case kTagAutoReadjust:
        autoReadjust = flag;
        break;
    // Kept below kModelCount, the same cycle a click on the model title steps through.
    case kTagModel:
        model = std::clamp(n, 0, kModelCount - 1);
        break;
    case kTagExpirationBackground:
        expirationBackground = flag;
        break;
    case kTagDisplayLabels:
        displayLabels = flag;
        break;
    // Three kinds, matching the cycle of the label title in OnMouseDown.
    case kTagLabelKind:
        labelKind = std::clamp(n, 0, 2);
        break;
    case kTagWidthFactor:
        widthFactor = std::clamp(n, 1, 24);
        break;
    case kTagOffsetChart:
        offsetChart = std::clamp(n, 0, 100);
        break;
    case kTagPosition:
        position = flag;
        break;
    case kTagHistoricVolume:
        historicVolume = flag;
        break;
    case kTagDisplayRatio:
        displayRatio = flag;
        break;
    case kTagRatioKind:
        ratioKind = flag;
        break;
    case kTagAccumulated:
        accumulated = flag;
        break;
    case kTagShowDifference:
        showDifference = flag;
        break;
    case kTagExcitedVolume:
        excitedVolume = flag;
        break;
    case kTagBuySellMode:
        buySellMode = flag;
        break;
    default:
        break;
    }
}

// ---- The study ------------------------------------------------------------------

CIntraOptionsVolumeMap::CIntraOptionsVolumeMap(CStudy* source, CChartInfo* chartInfo, int id, IDataFeed* feed)
    : CStudy(chartInfo, id), m_feed(feed), m_sink(std::make_shared<Sink>()), m_store(feed)
{
    commandId = kCommandId;
    numberFormat = 4000;
    overlay = true;
    input.outputIndex = CBars::kClose;
    // The order must match the kMA, kCallFactor and kPutFactor indexes with which ComputeFactors
    // picks its targets.
    for (const char* name : {"MA", "CallFactor", "PutFactor"})
        AddField(outputs, name, FIELD_NO_INPUT);
    if (source != nullptr)
        SetSource(source, CBars::kClose);
    m_sink->study = this;
    // A source deleted by re-centring leaves the valuation map first, so a
    // valuation arriving meanwhile finds no leg to write into.
    const std::shared_ptr<Sink> sink = m_sink;
    // The hook captures the sink and not the study, so it shares no lifetime with this object
    // beyond the lock and the map.
    m_store.SetRemovalHook(
        [sink](StrikeVolumeSource& gone)
        {
            IomGuard guard(sink->lock);
            // Entries are matched by leg address and not by symbol, which finds both legs of the
            // source without reading their descriptors.
            std::erase_if(sink->valuations, [&](const auto& entry)
                          { return entry.second == &gone.call || entry.second == &gone.put; });
        });
    // Gives the line height a value before any painting or hit testing; Load repeats it for a
    // stored size.
    RebuildFont();
}

CIntraOptionsVolumeMap::~CIntraOptionsVolumeMap()
{
    {
        // Taking the lock waits for a valuation callback that is just using the pointer; later
        // ones see null and do nothing. The block ends before ResetAll, which takes the same lock
        // and calls the lookback manager, something that must happen without it.
        IomGuard guard(m_sink->lock);
        m_sink->study = nullptr;
    }
    ResetAll();
}

IDataFeed* CIntraOptionsVolumeMap::Feed() const
{
    // A feed given to the constructor wins over the global one.
    return m_feed != nullptr ? m_feed : GetDataFeed();
}

CDataSet* CIntraOptionsVolumeMap::DataSet() const
{
    return chart != nullptr ? chart->GetDataSet() : nullptr;
}

OptionsVolumeCallbacks CIntraOptionsVolumeMap::Callbacks() const
{
    // The study's address travels as the user word and comes back in each feed event. ResetAll
    // passes the same set again, so the store can name the registrations to end.
    return {reinterpret_cast<FeedUserWord>(this), &OnOptionListEvent, &OnQuoteEvent, &OnBarsEvent};
}

const COperator* CIntraOptionsVolumeMap::SourceOutput(int index) const
{
    // Null without a source; callers check each series before using it.
    return input.source != nullptr ? input.source->GetStudyOutput(index) : nullptr;
}

// Does no calculation itself, so the feed callbacks can call it; the work follows in a later
// Calculate.
void CIntraOptionsVolumeMap::QueueRecalc()
{
    if (chart != nullptr)
        chart->QueueSegmentRefresh2(this);
}

bool CIntraOptionsVolumeMap::IsPending()
{
    IomGuard guard(m_sink->lock);
    return m_sink->pending;
}

size_t CIntraOptionsVolumeMap::ValuationCount()
{
    IomGuard guard(m_sink->lock);
    return m_sink->valuations.size();
}

// Also refreshes the text measures that the title rows in OnMouseDown depend on, so it has to
// follow each change of fontSize.
void CIntraOptionsVolumeMap::RebuildFont()
{
    const StudyFontMetrics metrics = BuildStudyFont(m_font, fontSize);
    m_lineHeight = metrics.lineHeight;
    m_spaceWidth = metrics.spaceWidth;
}

OptionsVolumeSeriesStore::WindowRequest CIntraOptionsVolumeMap::MakeRequest(double price) const
{
    return MakeWindowRequest(DataSet(), price, m_selectedExpiration, strikeCount, true, Callbacks());
}

// Building the strike window needs a price and calls into the feed, so this callback just notes
// that the list is there and leaves the building to Calculate.
void CIntraOptionsVolumeMap::OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user)
{
    auto* study = reinterpret_cast<CIntraOptionsVolumeMap*>(user);
    // Both the event and the list's own state must say loaded; other events leave the pending flag
    // alone.
    if (code != CON_LOADED || list == nullptr || list->state != OPTIONLIST_LOADED)
        return;
    IomGuard guard(study->m_sink->lock);
    study->m_sink->pending = true;
    study->QueueRecalc();
}

void CIntraOptionsVolumeMap::OnQuoteEvent(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    // Quote events without a last price are skipped, which spares a recalculation for each change
    // of other fields.
    if (code == CSN_LOADED || (handle != nullptr && handle->HasField(SSX_LAST)))
        reinterpret_cast<CIntraOptionsVolumeMap*>(user)->QueueRecalc();
}

void CIntraOptionsVolumeMap::OnBarsEvent(CBN_type code, CDataSet*, FeedUserWord user)
{
    // A failed load triggers a pass just as a finished one does.
    if (code == CBN_LOADED || code == CBN_FAILED)
        reinterpret_cast<CIntraOptionsVolumeMap*>(user)->QueueRecalc();
}

// Returns true when the stored value really changed, so the callback queues no refresh for a
// repeated valuation.
bool CIntraOptionsVolumeMap::StoreGamma(const std::string& optionSymbol, double gamma)
{
    if (!std::isfinite(gamma))
        return false;
    IomGuard guard(m_sink->lock);
    const auto it = m_sink->valuations.find(optionSymbol);
    // A symbol can be absent because re-centring removed its source while the valuation was on its
    // way.
    if (it == m_sink->valuations.end() || it->second->value == gamma)
        return false;
    it->second->value = gamma;
    return true;
}

// Reads under the lock because valuations are written from their callback. The cap applies on
// reading, so the full value stays stored: with maxGamma 1.0, a stored 1.8 is returned as 1.0 and
// 0.4 unchanged.
double CIntraOptionsVolumeMap::LegGamma(const StrikeLeg& leg)
{
    IomGuard guard(m_sink->lock);
    return IomPresent(leg.value) ? std::min(leg.value, maxGamma) : NO_VALUE;
}

// Works in two steps: it first records all listed legs under the lock, then subscribes them
// without it. The map is complete before the first subscription, so a value delivered at once
// finds its leg.
void CIntraOptionsVolumeMap::SubscribeValuations()
{
    LookbackManager* lookback = IomLookback();
    const CDataSet* set = DataSet();
    // A copy of the names, so the second step does not need to read the sources or hold the lock.
    std::vector<std::string> symbols;
    {
        IomGuard guard(m_sink->lock);
        for (const auto& source : m_store.Sources())
            for (StrikeLeg* leg : {&source->call, &source->put})
                if (leg->Listed())
                {
                    m_sink->valuations[leg->descriptor.symbol] = leg;
                    symbols.push_back(leg->descriptor.symbol);
                }
    }
    if (lookback == nullptr || set == nullptr)
        return;
    // Outside the lock: a valuation may be delivered at once, on this thread.
    const std::shared_ptr<Sink> sink = m_sink;
    for (const std::string& symbol : symbols)
        lookback->SubscribeOptionValue(
            set->GetSymbol(), symbol,
            [sink](const std::string& optionSymbol, const OptionSpreadCalculatedNonsense& result)
            {
                IomGuard guard(sink->lock);
                // The study pointer is tested under the same lock with which the destructor clears
                // it, so it cannot vanish between the test and the call.
                if (sink->study != nullptr && sink->study->StoreGamma(optionSymbol, result.gamma))
                    sink->study->QueueRecalc();
            },
            reinterpret_cast<FeedUserWord>(this), -1);
}

// Ends this study's valuations by its user word, then empties the map. Callers run it before legs
// are replaced or subscribed anew.
void CIntraOptionsVolumeMap::DropValuations()
{
    // Outside the study lock: the valuation callbacks take it.
    if (LookbackManager* lookback = IomLookback())
        lookback->ReleaseCachedValuation(reinterpret_cast<FeedUserWord>(this));
    IomGuard guard(m_sink->lock);
    m_sink->valuations.clear();
}

// Returns the study to its state before any data set was bound, but keeps the settings and the
// chosen expiration. The destructor and each full rebind go through here.
void CIntraOptionsVolumeMap::ResetAll()
{
    // Must come before the store is reset, because the map points at legs that the reset gives up.
    DropValuations();
    m_store.Reset(Callbacks());
    m_restartBars.clear();
    {
        // Cleared after the store's reset, so a list event from the old subscription does not
        // start a build for the new set.
        IomGuard guard(m_sink->lock);
        m_sink->pending = false;
    }
    m_beforeSession = false;
    m_splitStart = 0;
    m_splitDone = false;
    m_lastCalculated = -1;
    m_selectedStrike = NO_VALUE;
    m_selectedIndex = -1;
    m_pinned = false;
    m_cursorBar = -1;
    m_mouseState = kMouseNone;
}

void CIntraOptionsVolumeMap::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    // Set by ApplyProperties when strikes and expiration are unchanged. It holds for one bind and
    // keeps the strike window and its subscriptions.
    if (m_skipRebind)
    {
        m_skipRebind = false;
        return;
    }
    ResetAll();
    if (set == nullptr)
        return;
    int count = 0;
    {
        DataSetLock lock(set);
        // Whether the chart was opened before the session is remembered here; Calculate ends that
        // state when the session's first new bar arrives.
        m_beforeSession = set->IsBeforeSession(NowLocal());
        count = set->GetCount();
    }
    // Needs an intraday interval and at least one bar. The answer comes through OnOptionListEvent,
    // so nothing is built here.
    if (set->GetInterval() > 0 && count > 0)
        m_store.SubscribeOptionList(set->GetSymbol(), Callbacks());
}

void CIntraOptionsVolumeMap::ComputeFactors()
{
    const COperator* high = SourceOutput(CBars::kHigh);
    const COperator* low = SourceOutput(CBars::kLow);
    const COperator* mid = SourceOutput(CBars::kMedian);
    if (high == nullptr || low == nullptr || mid == nullptr)
        return;
    // Starts at the last calculated bar and not after it, because that bar may have changed since
    // the previous pass. The maximum turns the initial -1 into bar 0.
    ComputeExcitedFactors(*high, *low, *mid, *outputs[kMA], *outputs[kCallFactor], *outputs[kPutFactor],
                          std::max(m_lastCalculated, 0), high->count());
}

// Discards the split values but keeps strike window, quotes and restart bars. With m_splitStart at
// 0, the next pass begins again at the first bar of the day.
void CIntraOptionsVolumeMap::RestartDay()
{
    m_store.ClearValues();
    m_splitStart = 0;
    QueueRecalc();
}

// Each pass builds the strike window if one is due, refreshes from quotes, moves the window when
// the price calls for it, and then splits the bars not yet done. The order matters: a moved window
// clears the values, and the split in the same pass fills them again.
void CIntraOptionsVolumeMap::Calculate()
{
    CDataSet* set = DataSet();
    if (set == nullptr || set->GetInterval() <= 0)
        return;
    int n = 0;
    double price = NO_VALUE;
    bool beforeSession = false;
    {
        // Read up front: building the strike window below calls into the feed.
        DataSetLock lock(set);
        n = set->GetCount();
        if (n <= 0)
            return;
        price = set->GetValue(kIomCloseColumn, n - 1);
        beforeSession = set->IsBeforeSession(NowLocal());
    }
    // Grown with room to spare, so that not each new bar reallocates: with 400 bars, space is
    // reserved once the capacity falls below 462.
    for (auto& output : outputs)
        if (output->Capacity() < n + 2 + kIomSpare)
            output->Reserve(n + 2, kIomSpare, NO_VALUE);
    const int last = n - 1;

    // Before the sink's lock: the list's subscribers take that lock under the list's.
    const COptionList* list = m_store.GetOptionList();
    const bool listLoaded = list != nullptr && ChainState(*list) == OPTIONLIST_LOADED;
    bool build = false;
    {
        // The flag is cleared just when everything needed is present. If the price or the list is
        // still missing, it stays set and a later pass tries again.
        IomGuard guard(m_sink->lock);
        if (m_sink->pending && IomPresent(price) && listLoaded && !m_store.ready)
        {
            m_sink->pending = false;
            build = true;
        }
    }
    if (build)
    {
        // Runs with neither the set's nor the sink's lock held, since it calls into the feed. The
        // result is the expiration actually used; -1 leaves the selection unchanged.
        const std::int32_t used = m_store.BuildStrikeWindow(MakeRequest(price), set);
        if (used != -1)
            m_selectedExpiration = used;
        // Follows the build, because the legs to subscribe exist only from then on.
        SubscribeValuations();
    }
    // Leaves without marking anything as computed, so the study does not count as ready without a
    // strike window.
    if (!m_store.ready)
        return;

    const bool newBar = last != m_lastCalculated;
    // The waiting state ends with the first new bar after the session has begun. Setting the start
    // to 0 makes the split cover the new day from its first bar.
    if (m_beforeSession && newBar && !beforeSession)
    {
        m_beforeSession = false;
        m_splitStart = 0;
    }
    ComputeFactors();
    m_store.UpdateFromQuotes();
    // Before the session just the quotes are refreshed; there are no bars of the day to split yet.
    if (!m_beforeSession)
    {
        // True means the window now holds other strikes. Valuations are then dropped and
        // subscribed again for the new legs, and the day's values start over.
        if (m_store.ShiftStrikeWindow(MakeRequest(price), last, autoReadjust != 0))
        {
            DropValuations();
            SubscribeValuations();
            RestartDay();
        }
        if (newBar)
        {
            DataSetLock lock(set);
            const int day = set->GetTime(last) / kIomDaySeconds;
            // Walks back while the previous bar has the same day number. If bars 320 to 400 belong
            // to the last day, it stops at 320, because 319 has another number.
            int first = last;
            while (first > 0 && set->GetTime(first - 1) / kIomDaySeconds == day)
                --first;
            m_firstBarOfDay = first;
            m_store.Reserve(n);
        }
        const SplitPriceInputs prices{set, SourceOutput(CBars::kOpen), SourceOutput(CBars::kClose),
                                      SourceOutput(CBars::kHAOpen), SourceOutput(CBars::kHAClose)};
        // After a finished split the start is the newest bar, so a normal pass repeats that bar
        // alone. After a restart the start is 0, and the day's first bar, say 320, takes over.
        const OptionsVolumeSplitRange range{std::max(m_splitStart, m_firstBarOfDay), last, &m_restartBars,
                                            accumulated != 0};
        bool done = false;
        // All four series are required, whichever split is chosen; without the Heikin-Ashi outputs
        // none runs.
        if (prices.open != nullptr && prices.close != nullptr && prices.haOpen != nullptr &&
            prices.haClose != nullptr)
        {
            // The premium model comes before the excited option, so excitedVolume has no effect
            // while that model is chosen.
            if (model == kPriceVolume)
                done = m_store.SplitAllPremium(prices, range, basisFactor);
            else if (excitedVolume != 0)
                done = m_store.SplitAllWeighted(prices, *outputs[kCallFactor], *outputs[kPutFactor], range);
            else
                done = m_store.SplitAllVolume(prices, range, basisFactor);
        }
        if (done)
        {
            // Moves forward after a completed split. Otherwise the start stays where it was and
            // the next pass covers the same bars again.
            m_splitStart = last;
            m_splitDone = true;
        }
    }
    // Stored last, because the new-bar test and ComputeFactors above need the value of the
    // previous pass.
    m_lastCalculated = last;
    SetLastComputed(last);
}

// Lighter than ResetAll: strike window, subscriptions and restart bars survive, and the values are
// rebuilt from the start of the day.
void CIntraOptionsVolumeMap::Reset()
{
    CStudy::Reset();
    m_splitStart = 0;
    m_lastCalculated = -1;
    m_store.ClearValues();
}

void CIntraOptionsVolumeMap::GetTitle(std::string& title) const
{
    title = "Intra Options Volume Map";
}

CIntraOptionsVolumeMap::MapColumn CIntraOptionsVolumeMap::GetMapColumn(int barCount) const
{
    // The lower limit of 1 protects the division below from a spacing of zero.
    const int spacing = std::max(chart != nullptr ? chart->barSpacing : 6, 1);
    const int labelWidth = chart != nullptr ? chart->scaleLabelWidth : 0;
    // Turns the label width into whole bars by integer division: spacing 6 and width 60 give (3 +
    // 60) / 6 = 10.
    const double h = displayLabels != 0 ? static_cast<double>((spacing / 2 + labelWidth) / spacing) : 1.0;
    MapColumn column;
    column.first = barCount + h;
    // Continuing the example with 400 bars and a width factor of 18, the column starts at 410, has
    // its centre at 428 and ends at 446.
    column.centre = column.first + widthFactor;
    column.last = column.first + 2.0 * widthFactor;
    return column;
}

// Positions are bar indexes past the end of the data. An empty strike window gives false, so no
// click or tooltip is handled there.
bool CIntraOptionsVolumeMap::InMapColumn(int bar) const
{
    const CDataSet* set = DataSet();
    if (set == nullptr || m_store.Sources().empty())
        return false;
    const MapColumn column = GetMapColumn(LockedBarCount(set));
    return bar >= column.first && bar <= column.last;
}

int CIntraOptionsVolumeMap::StrikeAt(double price) const
{
    // Each strike answers within a quarter of the step to either side. With a step of 5, strike
    // 100 takes 98.75 to 101.25, while 102 falls between strikes and gives -1.
    const double reach = m_store.strikeStep / 4.0;
    const auto& sources = m_store.Sources();
    for (size_t k = 0; k < sources.size(); ++k)
        if (sources[k]->strike - reach <= price && price <= sources[k]->strike + reach)
            return static_cast<int>(k);
    return -1;
}

void CIntraOptionsVolumeMap::GetValueRange(int firstBar, int lastBar)
{
    // The inverted extremes mean that there is nothing to scale; they remain when the set or the
    // strikes are missing or the column is out of view.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
    const CDataSet* set = DataSet();
    if (set == nullptr || m_store.Sources().empty())
        return;
    const MapColumn column = GetMapColumn(LockedBarCount(set));
    // The column counts as visible once its edge reaches the view. With its centre at 428 and a
    // factor of 18, the last bar must be at least 410.
    if (column.centre < firstBar - widthFactor || column.centre > lastBar + widthFactor)
        return;
    // Half a gap is added beyond the outer strikes to make room for their bars: strikes 95 to 105
    // with a gap of 5 reach up to 107.5.
    rangeHigh = m_store.HighestStrike() + m_store.strikeGap / 2.0;
    const double low = m_store.LowestStrike() - m_store.strikeGap / 2.0;
    if (low != 0.0)
        rangeLow = low;
}

void CIntraOptionsVolumeMap::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (historicVolume == 0 || !m_splitDone)
        return;
    const COLORREF callColor = model == kPriceVolume ? pvCallColor : volumeCallColor;
    const COLORREF putColor = model == kPriceVolume ? pvPutColor : volumePutColor;
    // Starts from the totals over the window; a selected strike replaces all three values below.
    double call = m_store.Get(OptionsVolumeSeriesStore::kCallVol).value(bar);
    double put = m_store.Get(OptionsVolumeSeriesStore::kPutVol).value(bar);
    double diff = m_store.Get(OptionsVolumeSeriesStore::kDiff).value(bar);
    const auto& sources = m_store.Sources();
    // The index is checked against the present list, because the window may have changed since the
    // strike was selected.
    if (m_selectedStrike != NO_VALUE && m_selectedIndex >= 0 &&
        m_selectedIndex < static_cast<int>(sources.size()))
    {
        const StrikeVolumeSource& source = *sources[static_cast<size_t>(m_selectedIndex)];
        call = source.Value(StrikeVolumeSource::kCallVol, bar);
        put = source.Value(StrikeVolumeSource::kPutVol, bar);
        diff = source.Value(StrikeVolumeSource::kDiff, bar);
    }
    rows.AddRow("Calls", static_cast<int>(callColor), call, 4000);
    rows.AddRow("Puts", static_cast<int>(putColor), put, 4000);
    // The sign is shown by colour and the amount without it: -350 appears as 350 in the put
    // colour. A missing value is passed on as it is.
    const bool positive = IomPresent(diff) && diff > 0.0;
    rows.AddRow("Diff", static_cast<int>(positive ? callColor : putColor),
                IomPresent(diff) ? std::fabs(diff) : diff, 4000);
}

void CIntraOptionsVolumeMap::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CIntraOptionsVolumeMapProperties*>(&block);
    if (edited == nullptr)
        return;
    // Strike count and expiration are taken from the block through helpers, with the edited count
    // and the current expiration as the values to fall back on.
    const int count = StrikeCountOfBlock(block, edited->strikeCount);
    const std::int32_t expiration = ExpirationOfBlock(block, m_selectedExpiration);
    // Only display settings changed: the next rebind keeps the strike window.
    m_skipRebind =
        m_store.GetOptionList() != nullptr && count == strikeCount && expiration == m_selectedExpiration;
    // These comparisons have to precede the copy, which overwrites the old settings.
    const bool fontChanged = edited->fontSize != fontSize;
    const bool offsetChanged = edited->offsetChart != offsetChart;
    static_cast<CIntraOptionsVolumeMapProperties&>(*this) = *edited;
    // Written after the copy, which has just put the edited block's own count into this field.
    strikeCount = count;
    m_selectedExpiration = expiration;
    // Font and time scale are rebuilt just when their setting changed, since both are costlier
    // than a repaint.
    if (fontChanged)
        RebuildFont();
    if (offsetChanged && chart != nullptr && chart->timeScalePane != nullptr)
        chart->timeScalePane->ResetSpacing(false);
}

int CIntraOptionsVolumeMap::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    std::vector<OptionExpirationText> expirations;
    const COptionList* list = m_store.GetOptionList();
    const bool loaded = list != nullptr && ChainState(*list) == OPTIONLIST_LOADED;
    if (loaded)
        expirations = ListExpirations(*list);
    // Passes null instead of an empty list while the option list has not loaded, so the dialog can
    // tell the two cases apart.
    return EditOptionsVolumeProperties<CDlgPropIntraOptionsVolumeMap, CIntraOptionsVolumeMapProperties>(
        *this, *this, parent, choices, isNew, loaded ? &expirations : nullptr, m_selectedExpiration);
}

bool CIntraOptionsVolumeMap::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, this);
    RebuildFont();
    return ok;
}

void CIntraOptionsVolumeMap::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

// ---- Mouse ----------------------------------------------------------------------

bool CIntraOptionsVolumeMap::OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis,
                                         const CTimeScalePane* timeAxis, UINT keys, int x, int y)
{
    // Without a computed strike window there is nothing to hit. The checks that follow run from
    // restart bars to panel, column titles and strikes, and the first match decides.
    if (!IsComputed() || !m_store.ready || timeAxis == nullptr)
        return false;
    const int b = timeAxis->XToIndex(x);
    const double p = valueAxis.YToValue(valueScale, y);
    const int last = m_lastCalculated;
    if (!m_beforeSession)
    {
        // Pressing on the newest bar picks up a new restart marker. The -1 says that it has no
        // place yet; dragging gives it one.
        if (b == last)
        {
            m_cursorBar = -1;
            m_mouseState = kMouseCursor;
            return true;
        }
        const auto restart = std::find(m_restartBars.begin(), m_restartBars.end(), b);
        if (restart != m_restartBars.end())
        {
            // The marker leaves the list as soon as it is pressed. With Control it is thereby
            // deleted; without it the bar becomes the drag position, and releasing puts it back
            // there or at its new place.
            m_restartBars.erase(restart);
            RestartDay();
            if ((keys & MK_CONTROL) == 0)
            {
                m_cursorBar = b;
                m_mouseState = kMouseCursor;
            }
            return true;
        }
    }
    // The panel's buttons and titles act wherever they are drawn, also where
    // a short day's panel reaches into the map's column.
    if (historicVolume != 0 && m_splitDone && PanelClick(pane, timeAxis, x, y))
        return false;
    if (!InMapColumn(b))
    {
        // A restart must lie strictly between the day's first and the newest bar, since the split
        // starts at the first bar anyway.
        if ((keys & MK_CONTROL) != 0 && !m_beforeSession && b > m_firstBarOfDay && b < last)
        {
            // Inserted in sorted order, which the binary search in OnMouseUp depends on.
            // Duplicates cannot arise, as a bar already in the list was handled above.
            m_restartBars.insert(std::upper_bound(m_restartBars.begin(), m_restartBars.end(), b), b);
            RestartDay();
            return true;
        }
        return false;
    }
    // Pixel position of the column's top edge; the title rows are stacked above it, towards
    // smaller y.
    int upper = valueAxis.ValueToY(valueScale, m_store.HighestStrike() + m_store.strikeGap / 2.0);
    if (displayLabels != 0)
    {
        if (y >= upper - m_lineHeight && y < upper)
        {
            // Steps 0, 1, 2 and back to 0. It changes just the labels, so a repaint is enough and
            // the split is kept.
            labelKind = (labelKind + 1) % 3;
            if (chart != nullptr)
                chart->QueueSegmentRefresh(this);
            return false;
        }
        // Moves up past the label row. With the edge at 200 and lines of 14, labels take 186 to
        // 199 and the model title 172 to 185; without labels the title sits at 186 to 199.
        upper -= m_lineHeight;
    }
    if (y >= upper - m_lineHeight && y < upper)
    {
        model = (model + 1) % kModelCount;
        // The model decides how the bars are split, so values from the previous one cannot be
        // kept.
        RestartDay();
        return false;
    }
    if (m_beforeSession)
        return false;
    const int index = StrikeAt(p);
    if (index < 0)
        return false;
    m_selectedIndex = index;
    m_selectedStrike = m_store.Sources()[static_cast<size_t>(index)]->strike;
    // A press selects the strike just until the button is released; OnDoubleClick is what makes it
    // stay.
    m_pinned = false;
    m_mouseState = kMouseStrike;
    return true;
}

bool CIntraOptionsVolumeMap::OnMouseDrag(double, int bar)
{
    if (m_mouseState != kMouseCursor)
        return false;
    // Keeps the marker from going left of the day's first bar; at or beyond the newest bar it has
    // no place and becomes -1.
    int target = std::max(bar, m_firstBarOfDay);
    if (target >= m_lastCalculated)
        target = -1;
    // Reports a change only when the marker moved to another bar.
    if (target == m_cursorBar)
        return false;
    m_cursorBar = target;
    return true;
}

bool CIntraOptionsVolumeMap::OnMouseUp(CDataPane*)
{
    const int state = m_mouseState;
    // Cleared before anything else, so each way out of this method ends the drag.
    m_mouseState = kMouseNone;
    if (state == kMouseCursor)
    {
        const int bar = m_cursorBar;
        m_cursorBar = -1;
        // A marker released at an edge or without a place is simply discarded; one that was picked
        // up from the list is gone then.
        if (bar > m_firstBarOfDay && bar < m_lastCalculated)
        {
            // Dropping onto an existing restart removes it, any other bar is inserted at the
            // position found, and the list stays sorted.
            const auto it = std::lower_bound(m_restartBars.begin(), m_restartBars.end(), bar);
            if (it != m_restartBars.end() && *it == bar)
                m_restartBars.erase(it);
            else
                m_restartBars.insert(it, bar);
            RestartDay();
        }
        return true;
    }
    // Ends a selection held by the button. A pinned one stays until another strike is pressed or
    // the study is reset.
    if (state == kMouseStrike && !m_pinned)
    {
        m_selectedStrike = NO_VALUE;
        m_selectedIndex = -1;
        return true;
    }
    return false;
}

bool CIntraOptionsVolumeMap::OnDoubleClick(const CVerticalPriceScale& valueAxis,
                                           const CTimeScalePane* timeAxis, UINT, int x, int y)
{
    if (timeAxis == nullptr || !InMapColumn(timeAxis->XToIndex(x)))
        return false;
    const int index = StrikeAt(valueAxis.YToValue(valueScale, y));
    if (index < 0)
        return false;
    // Sets index and strike together, as FillDataWindow needs both to show the strike instead of
    // the totals.
    m_selectedIndex = index;
    m_selectedStrike = m_store.Sources()[static_cast<size_t>(index)]->strike;
    m_pinned = true;
    return true;
}

bool CIntraOptionsVolumeMap::GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis,
                                        const CTimeScalePane* timeAxis, UINT, int x, int y)
{
    if (pane == nullptr || timeAxis == nullptr || !InMapColumn(timeAxis->XToIndex(x)))
        return false;
    const int index = StrikeAt(valueAxis.YToValue(valueScale, y));
    if (index < 0)
        return false;
    const StrikeVolumeSource& source = *m_store.Sources()[static_cast<size_t>(index)];
    std::string text = "Strike:\t" + NumberToText(source.strike, 2);
    // A leg without a quote counts as having no price, and its line is then left out of the text
    // below.
    const double callLast =
        source.call.quote != nullptr ? gammasqz::ReadQuoteFields(source.call.quote).last : NO_VALUE;
    const double putLast =
        source.put.quote != nullptr ? gammasqz::ReadQuoteFields(source.put.quote).last : NO_VALUE;
    if (IomPresent(callLast))
        text += "\nCall:\t" + NumberToText(callLast, 2);
    if (IomPresent(putLast))
        text += "\nPut:\t" + NumberToText(putLast, 2);
    pane->ShowTooltip(FormatDate(m_store.expiration, false), text);
    return true;
}

bool CIntraOptionsVolumeMap::OnMarkerClick(CDataPane* pane, const CVerticalPriceScale& valueAxis,
                                           const CTimeScalePane* timeAxis, UINT, int x, int y)
{
    if (pane == nullptr || timeAxis == nullptr)
        return false;
    const int b = timeAxis->XToIndex(x);
    if (!InMapColumn(b))
        return false;
    const int index = StrikeAt(valueAxis.YToValue(valueScale, y));
    if (index < 0)
        return false;
    const double strike = m_store.Sources()[static_cast<size_t>(index)]->strike;
    // The centre belongs to the call side: in the example of GetMapColumn, bars 410 to 428 mean
    // calls and 429 to 446 puts. InMapColumn has already made sure that there is a data set.
    const bool call = b <= GetMapColumn(LockedBarCount(DataSet())).centre;
    // The menu runs before the command is carried out, and the window may shift in the meantime.
    // So the strike's price is handed on, and not its index.
    RunContextCommand(TrackOptionContextMenu(pane, x, y), strike, call);
    return true;
}

void CIntraOptionsVolumeMap::RunContextCommand(UINT command, double strike, bool call)
{
    const CDataSet* set = DataSet();
    // Finds the strike again in the present window; if it is no longer there, the command is
    // dropped.
    const int index = m_store.FindSource(strike);
    if (set == nullptr || index < 0)
        return;
    const StrikeVolumeSource& source = *m_store.Sources()[static_cast<size_t>(index)];
    const StrikeLeg& leg = call ? source.call : source.put;
    // An unlisted leg passes an empty symbol, while strike, expiration and side still describe the
    // option. The chart can be used here without a test, because DataSet returned a set and that
    // needs a chart.
    RunOptionContextCommand(command, set->GetSymbol(), strike, m_store.expiration, call,
                            leg.Listed() ? leg.descriptor.symbol : std::string(), chart->linkChannel);
}
