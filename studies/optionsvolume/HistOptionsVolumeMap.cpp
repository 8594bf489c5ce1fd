/*
 * Shows a daily chart's call and put option activity as histograms or as ratio lines. Binding a
 * daily data set builds a request and subscribes it with the shared manager; the reply arrives in
 * OnData, which parks it under m_lock and queues a refresh. Calculate then turns the parked reply
 * into the output series, and the drawing, range and data window methods read those series,
 * choosing them by the same display settings. The settings half stores its fields under integer
 * tags and its pens by position. Edits that leave strikes and front month alone reuse the reply
 * already held.
 */
#include "studies/optionsvolume/HistOptionsVolumeMap.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/data/Interval.h"
#include "core/store/FlexiStore.h"
#include "dataservice/DataServiceClient.h"
#include "studies/optionsvolume/DlgPropHistOptionsVolumeMap.h"
#include "studies/optionsvolume/OptionsVolumeMapStudyManager.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

namespace histovm
{
using namespace hist_sentiment;

// Store tags of the integer and double fields, in their write order.
struct IntTag
{
    std::int32_t tag;
    int CHistOptionsVolumeMapProperties::*field;
    // Inclusive limits that LoadField applies to a stored value; saving writes the field as it is.
    int low, high;
};

// One table serves both directions: SaveFields looks up the member by tag, LoadField also uses the
// limits. A new entry is loaded at once but is written only when its tag is also added to the
// sequence in SaveFields. The vector is built anew on each call.
std::vector<IntTag> IntTags()
{
    using P = CHistOptionsVolumeMapProperties;
    // The limits keep choices usable as indexes: strikesChoice 0 to 3 fits the four entries of
    // kStrikes, frontMonthChoice 0 to 2 the three of kSwitchDays. A stored 9 under tag 375
    // therefore loads as 3.
    return std::vector<IntTag>{
        {375, &P::strikesChoice, 0, 3},         {112, &P::model, 0, 2},
        {156, &P::smoothingLength, 2, 1000},    {399, &P::putCallSignalLength, 2, 1000},
        {400, &P::callPutSignalLength, 2, 1000}, {387, &P::display, 0, 2},
        {147, &P::averageRatioLength, 1, 1000}, {139, &P::accumulation, 1, 1000},
        {230, &P::frontMonthChoice, 0, 2},      {396, &P::displayRatios, 0, 1},
        {269, &P::showPutCall, 0, 1},           {438, &P::putCallUpperOn, 0, 1},
        {439, &P::putCallLowerOn, 0, 1},        {268, &P::showCallPut, 0, 1},
        {440, &P::callPutUpperOn, 0, 1},        {441, &P::callPutLowerOn, 0, 1},
        {307, &P::smoothing, 0, 1},             {430, &P::limitMaxScale, 0, 1},
        {795, &P::minReversalLength, 2, 100},   {796, &P::minReversalDistance, 1, 100},
    };
}

struct DoubleTag
{
    std::int32_t tag;
    double CHistOptionsVolumeMapProperties::*field;
};

// Entries are found by tag, so their order here has no effect on the stored order. Note that the
// ratio levels interleave: 270 and 271 are the two upper levels, 272 and 273 the two lower ones.
const DoubleTag kDoubleTags[] = {
    {143, &CHistOptionsVolumeMapProperties::averageCallThreshold},
    {144, &CHistOptionsVolumeMapProperties::averagePutThreshold},
    {270, &CHistOptionsVolumeMapProperties::putCallUpper},
    {272, &CHistOptionsVolumeMapProperties::putCallLower},
    {271, &CHistOptionsVolumeMapProperties::callPutUpper},
    {273, &CHistOptionsVolumeMapProperties::callPutLower},
    {160, &CHistOptionsVolumeMapProperties::maxScale},
};

// The band fields of one ratio: tags from `base` (700 put/call, 708 call/put).
struct BandTags
{
    std::int32_t on, lookBack, upper, lower, solid, upperColor, lowerColor, fill, devOn, devLength, devMult;
};
// The deviation tags do not continue the run of the first eight, because 708 to 715 belong to the
// other ratio. That is why each tag is spelled out instead of being counted from the first.
constexpr BandTags kPutCallTags{700, 701, 702, 703, 704, 705, 706, 707, 716, 717, 718};
constexpr BandTags kCallPutTags{708, 709, 710, 711, 712, 713, 714, 715, 719, 720, 721};

// Leaves the deviation fields to SaveDeviation, since SaveFields writes the range bands of both
// ratios before the deviation bands of either. Colours go out as signed integers and are cast back
// in LoadBands.
void SaveBands(CFlexiStore& store, const CHistOptionsVolumeMapProperties::Bands& bands, const BandTags& tags)
{
    store.WriteInt(tags.on, bands.on);
    store.WriteInt(tags.lookBack, bands.lookBack);
    store.WriteInt(tags.upper, bands.upperPercent);
    store.WriteInt(tags.lower, bands.lowerPercent);
    store.WriteInt(tags.solid, bands.solid);
    store.WriteInt(tags.upperColor, static_cast<std::int32_t>(bands.upperColor));
    store.WriteInt(tags.lowerColor, static_cast<std::int32_t>(bands.lowerColor));
    store.WriteInt(tags.fill, static_cast<std::int32_t>(bands.fillColor));
}

void SaveDeviation(CFlexiStore& store, const CHistOptionsVolumeMapProperties::Bands& bands, const BandTags& tags)
{
    store.WriteInt(tags.devOn, bands.deviationOn);
    store.WriteInt(tags.devLength, bands.deviationLength);
    store.WriteDouble(tags.devMult, bands.deviationMultiplier);
}

// Returns true when the record belonged to this ratio and has been stored. On false the bands are
// untouched, so LoadField can offer the same record to the other ratio and then to its own tables.
bool LoadBands(const FlexiRecord& record, CHistOptionsVolumeMapProperties::Bands& bands, const BandTags& tags)
{
    // The kind is settled before the value is read, because the getter has to match it. The
    // multiplier is the one double among the band fields.
    if (record.kind == CFlexiStore::kindDouble)
    {
        if (record.tag != tags.devMult)
            return false;
        bands.deviationMultiplier = record.GetDouble();
        return true;
    }
    if (record.kind != CFlexiStore::kindInt)
        return false;
    const std::int32_t v = record.GetInt();
    // The three on/off fields share one rule: a nonzero value loads as 1, so a stored 7 or -1 both
    // mean on.
    const std::pair<std::int32_t, int*> fields[] = {
        {tags.on, &bands.on}, {tags.solid, &bands.solid}, {tags.devOn, &bands.deviationOn}};
    // The comma expression in the loop assigns the flag first and then returns true.
    for (const auto& [tag, field] : fields)
        if (record.tag == tag)
            return *field = v != 0, true;
    // Outside bytes must not ask for windows longer than any chart.
    if (record.tag == tags.lookBack)
        bands.lookBack = std::clamp(v, 1, 1000);
    else if (record.tag == tags.upper)
        bands.upperPercent = std::clamp(v, 1, 99);
    else if (record.tag == tags.lower)
        bands.lowerPercent = std::clamp(v, 1, 99);
    else if (record.tag == tags.devLength)
        bands.deviationLength = std::clamp(v, 1, 1000);
    else if (record.tag == tags.upperColor)
        bands.upperColor = static_cast<COLORREF>(v);
    else if (record.tag == tags.lowerColor)
        bands.lowerColor = static_cast<COLORREF>(v);
    else if (record.tag == tags.fill)
        bands.fillColor = static_cast<COLORREF>(v);
    else
        return false;
    // Reached after one of the branches above has stored the value; a tag that matches none of
    // them has already left with false.
    return true;
}

// Pen order of the pen list: pens 0..7, the four deviation pens, pens 8 and 9.
constexpr int kPenOrder[CHistOptionsVolumeMapProperties::kPenCount] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 8, 9};
// These are indexes into pens, not places in the stored list: pen 10 is the ninth pen written,
// while pen 8 is the thirteenth.
constexpr int kPCSDUpperPen = 10, kPCSDLowerPen = 11, kCPSDUpperPen = 12, kCPSDLowerPen = 13;

// Indexed by strikesChoice and sent as atmplusminus. The last entry, -1, asks for all strikes,
// which is why GetTitle prints that choice as a word instead of a number.
const int kStrikes[] = {3, 5, 8, -1};
// Indexed by frontMonthChoice and sent as expswitchdays: choice 0 sends 0, choice 1 sends 10 days,
// choice 2 sends -1.
const int kSwitchDays[] = {0, 10, -1};

COLORREF PenColor(const CPenStyle& pen) { return static_cast<COLORREF>(pen.color); }

// An empty series for a bar study without Heikin-Ashi outputs.
const COperator& SourceOutput(const CStudy* source, int index, const CField& empty)
{
    // The upper bound is tested because sources differ in how many outputs they have. The index
    // itself must not be negative; Calculate passes fixed ones.
    if (source != nullptr && index < static_cast<int>(source->outputs.size()))
        return *source->outputs[static_cast<size_t>(index)];
    // Hands back the caller's own object, so that object has to outlive the returned reference.
    return empty;
}
} // namespace histovm

// --- CHistOptionsVolumeMapProperties -------------------------------------------

void CHistOptionsVolumeMapProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(383, static_cast<std::int32_t>(callColor));
    store.WriteInt(382, static_cast<std::int32_t>(putColor));
    store.WriteInt(395, static_cast<std::int32_t>(diffColor));
    // Fetched once for the whole save, as each call of IntTags allocates a new vector.
    const auto ints = histovm::IntTags();
    // Looks the tag up in the table and writes the member it names; a tag that is not in the table
    // writes nothing, without any error.
    const auto writeInt = [&](std::int32_t tag)
    {
        for (const histovm::IntTag& item : ints)
            if (item.tag == tag)
                store.WriteInt(tag, this->*item.field);
    };
    const auto writeDouble = [&](std::int32_t tag)
    {
        for (const histovm::DoubleTag& item : histovm::kDoubleTags)
            if (item.tag == tag)
                store.WriteDouble(tag, this->*item.field);
    };
    // The sequence of calls from here on fixes the order of the records in the store. LoadField
    // goes by tag, so it does not depend on that order.
    for (std::int32_t tag : {375, 112, 156, 399, 400, 387, 147})
        writeInt(tag);
    writeDouble(143);
    writeDouble(144);
    for (std::int32_t tag : {139, 230, 396, 269, 438, 439})
        writeInt(tag);
    writeDouble(270);
    writeDouble(272);
    for (std::int32_t tag : {268, 440, 441})
        writeInt(tag);
    writeDouble(271);
    writeDouble(273);
    writeInt(307);
    writeInt(430);
    writeDouble(160);
    // Both ratios' range bands come first and both deviation bands after them, which follows the
    // numbering of the tags: 700 to 715, then 716 to 721.
    histovm::SaveBands(store, putCallBands, histovm::kPutCallTags);
    histovm::SaveBands(store, callPutBands, histovm::kCallPutTags);
    histovm::SaveDeviation(store, putCallBands, histovm::kPutCallTags);
    histovm::SaveDeviation(store, callPutBands, histovm::kCallPutTags);
    writeInt(795);
    writeInt(796);
}

// A pen gets no tag or index of its own when written, so its place in the sequence is all that
// tells the pens apart. Loading must walk the same kPenOrder, and changing that order would hand
// stored styles to the wrong pens.
void CHistOptionsVolumeMapProperties::SavePenList(CFlexiStore& store) const
{
    for (int index : histovm::kPenOrder)
        pens[index].Save(store);
}

// Mirrors SavePenList step by step and reads as many pens as it writes, kPenCount.
void CHistOptionsVolumeMapProperties::LoadPenList(CFlexiStore& store)
{
    for (int index : histovm::kPenOrder)
        pens[index].Load(store);
}

// Offers the record to the two band sets first and stops at the first that takes it. What remains
// is matched against the double table, the three colours and the integer table; an unknown tag or
// kind changes nothing.
void CHistOptionsVolumeMapProperties::LoadField(const FlexiRecord& record)
{
    if (histovm::LoadBands(record, putCallBands, histovm::kPutCallTags) ||
        histovm::LoadBands(record, callPutBands, histovm::kCallPutTags))
        return;
    if (record.kind == CFlexiStore::kindDouble)
    {
        for (const histovm::DoubleTag& item : histovm::kDoubleTags)
            if (item.tag == record.tag)
                this->*item.field = record.GetDouble();
        // Ends here whether or not a tag matched, so a double record never reaches the integer
        // getter below.
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    // The colours are handled apart from IntTags because they are COLORREF members, which an int
    // member pointer cannot address, and because clamping makes no sense for them.
    switch (record.tag)
    {
    case 383:
        callColor = static_cast<COLORREF>(value);
        return;
    case 382:
        putColor = static_cast<COLORREF>(value);
        return;
    case 395:
        diffColor = static_cast<COLORREF>(value);
        return;
    default:
        break;
    }
    // Brings the value into the entry's limits before storing it: a smoothing length of 0 under
    // tag 156 becomes 2, and 5000 becomes 1000.
    for (const histovm::IntTag& item : histovm::IntTags())
        if (item.tag == record.tag)
            this->*item.field = std::clamp(value, item.low, item.high);
}

// The constructor runs this after the member initialisers, so the values here win. The header
// repeats the same numbers, and a changed default should be changed in both places.
void CHistOptionsVolumeMapProperties::SetDefaults()
{
    strikesChoice = 1;
    frontMonthChoice = 1;
    model = 1;
    smoothingLength = putCallSignalLength = callPutSignalLength = 3;
    display = 0;
    averageRatioLength = 5;
    // The two averages are compared on opposite sides of zero, hence the mirrored signs; display 2
    // draws a level line at each.
    averageCallThreshold = 1.5;
    averagePutThreshold = -1.5;
    accumulation = 1;
    displayRatios = 0;
    showPutCall = putCallUpperOn = putCallLowerOn = 1;
    putCallUpper = callPutUpper = 200.0;
    putCallLower = callPutLower = 100.0;
    showCallPut = 0;
    callPutUpperOn = callPutLowerOn = 1;
    smoothing = 1;
    limitMaxScale = 0;
    maxScale = 350.0;
    callColor = RGB(0x33, 0x66, 0xCC);
    putColor = RGB(0xCC, 0x33, 0x33);
    diffColor = RGB(0x33, 0xCC, 0x33);
    // A fresh Bands takes its defaults from the struct's initialisers, for instance a look-back of
    // 250 and percentages of 80 and 20.
    putCallBands = Bands();
    callPutBands = Bands();
    minReversalLength = 4;
    minReversalDistance = 5;
    struct PenDefault
    {
        int width;
        COLORREF color;
    };
    // Row number equals pen index, not stored order. Pens 0 and 1 draw the ratios, 2 and 3 their
    // signals, 4 to 7 the upper and lower levels, 8 and 9 the average thresholds, and 10 to 13 the
    // deviation lines. Pens 4 and 5 also colour the reversal boxes.
    const PenDefault defaults[kPenCount] = {
        {2, RGB(0x33, 0xCC, 0x33)}, {2, RGB(0xCC, 0x33, 0xCC)}, {1, RGB(0x33, 0x66, 0xCC)},
        {1, RGB(0xCC, 0x33, 0x33)}, {3, RGB(0xCC, 0x33, 0xCC)}, {3, RGB(0x7F, 0x33, 0xCC)},
        {3, RGB(0xCC, 0xCC, 0x33)}, {3, RGB(0xCC, 0x7F, 0x33)}, {1, RGB(0x00, 0x80, 0x80)},
        {1, RGB(0xCC, 0x33, 0xCC)}, {2, RGB(0x33, 0x66, 0xCC)}, {2, RGB(0xCC, 0x33, 0x33)},
        {2, RGB(0x33, 0x66, 0xCC)}, {2, RGB(0xCC, 0x33, 0x33)},
    };
    for (int i = 0; i < kPenCount; ++i)
    {
        // Init goes first so that it cannot overwrite the width and colour set after it; the other
        // pen fields stay as it leaves them.
        pens[i].Init();
        pens[i].width = defaults[i].width;
        pens[i].color = static_cast<std::int32_t>(defaults[i].color);
    }
}

// Copies the settings into a plain value, so the calculation does not touch the study object.
// Settings that affect just the drawing, such as colours, pens and the scale limit, are left out.
hist_sentiment::Parameters CHistOptionsVolumeMapProperties::GetParameters() const
{
    hist_sentiment::Parameters parameters;
    parameters.model = model;
    parameters.smoothing = smoothing != 0;
    parameters.smoothingLength = smoothingLength;
    parameters.putCallSignalLength = putCallSignalLength;
    parameters.callPutSignalLength = callPutSignalLength;
    parameters.accumulation = accumulation;
    parameters.averageRatioLength = averageRatioLength;
    parameters.putCallUpperThreshold = putCallUpper;
    parameters.putCallLowerThreshold = putCallLower;
    // Fills RatioBands by position, so the order must stay look-back, upper percent, lower
    // percent, deviation length, multiplier. Three of these are neighbouring integers, and a swap
    // among them would still compile.
    const auto bands = [](const Bands& from)
    {
        return hist_sentiment::RatioBands{from.lookBack, from.upperPercent, from.lowerPercent, from.deviationLength,
                                          from.deviationMultiplier};
    };
    parameters.putCall = bands(putCallBands);
    parameters.callPut = bands(callPutBands);
    parameters.minReversalLength = minReversalLength;
    return parameters;
}

// --- CHistOptionsVolumeMap -------------------------------------------------------

CHistOptionsVolumeMap::CHistOptionsVolumeMap(CStudy* source, CChartInfo* chartInfo, int id)
    : CStudy(chartInfo, id)
{
    commandId = 33794;
    inheritsFormat = 0;
    // Has to run before anything indexes outputs with the Output enumerators, as the drawing
    // methods do.
    hist_sentiment::AddOutputs(outputs);
    // Set even when there is no source yet, so the input already names the same output that
    // SetSource is given below.
    input.outputIndex = 3;
    if (source != nullptr)
        SetSource(source, 3);
    // The format depends on display, which the properties base has already set to its default at
    // this point.
    UpdateNumberFormat();
}

// The callback given to the manager holds a bare pointer to this object, so the subscription has
// to end here, while the lock and the reply it touches still exist.
CHistOptionsVolumeMap::~CHistOptionsVolumeMap()
{
    Unsubscribe();
}

// Ends the current subscription, if there is one; a second call finds m_request empty and returns.
void CHistOptionsVolumeMap::Unsubscribe()
{
    if (!m_request)
        return;
    // The request's address is the key under which Subscribe registered this study, so the same
    // pointer is passed before it is released. m_lock is not held here: OnData takes it under the
    // manager's lock, and waiting for the manager while holding it could deadlock.
    OptionsVolumeMapStudyManager::Instance().Unsubscribe(*m_request, m_request.get());
    m_request.reset();
}

// Must be repeated after each change of display, which is why the constructor, Load and
// ApplyProperties call it.
void CHistOptionsVolumeMap::UpdateNumberFormat()
{
    numberFormat = display == 2 ? 2 : 4000;
}

bool CHistOptionsVolumeMap::HasReply() const
{
    // Needed even for a null test, because OnData may be storing the pointer on another thread.
    std::lock_guard<lockorder::OrderedLock> guard(m_lock);
    return m_reply != nullptr;
}

void CHistOptionsVolumeMap::OnData(const OptionsVolumeMapStudyRequest& key,
                                   std::shared_ptr<OptionsVolumeMapStudyResponse> reply)
{
    // Under the manager lock: Unsubscribe (destruction included) waits for this.
    std::lock_guard<lockorder::OrderedLock> guard(m_lock);
    // A reply can belong to an older request that was still on its way. Comparing the key's fields
    // drops it: after the strikes change from 5 to 8, a reply carrying atmplusminus 5 no longer
    // matches.
    if (!m_request || m_request->symbol != key.symbol || m_request->numbars != key.numbars ||
        m_request->expswitchdays != key.expswitchdays || m_request->atmplusminus != key.atmplusminus ||
        m_request->token != key.token)
        return;
    if (!reply)
        return; // a failed fetch leaves the study empty; a new subscription fetches again
    m_reply = std::move(reply);
    // Just a flag is raised here, because this is not the UI thread; Calculate turns it into a
    // reset of the computed state.
    m_recalcDue = true;
    if (chart != nullptr)
        chart->QueueSegmentRefresh2(this);
}

void CHistOptionsVolumeMap::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    // A one-time pass set by ApplyProperties. It keeps the subscription and the reply for this
    // bind, and is cleared at once so that the next bind makes a full request.
    if (m_skipRequest)
    {
        m_skipRequest = false;
        return;
    }
    SetLastComputed(kNotComputed);
    {
        // The held reply was fetched for the previous binding. Dropping it keeps Calculate from
        // matching old rows against the new set's dates.
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        m_reply.reset();
        m_recalcDue = false;
    }
    // The study works on daily bars; with another interval it leaves here without a request and so
    // stays empty.
    if (set == nullptr || set->GetInterval() != INTERVAL_DAILY)
        return;
    int bars = 0;
    {
        DataSetLock lock(set);
        bars = set->GetCount();
    }
    if (bars < 1)
        return;
    auto request = std::make_shared<OptionsVolumeMapStudyRequest>();
    request->symbol = set->GetSymbol();
    // The chart's load setting is preferred to the number of bars present; the bar count serves
    // when there is no chart.
    request->numbars = chart != nullptr ? chart->barsToLoad : bars;
    // A choice outside 0 to 2 sends 0, the same as the first choice.
    request->expswitchdays =
        frontMonthChoice >= 0 && frontMonthChoice <= 2 ? histovm::kSwitchDays[frontMonthChoice] : 0;
    request->atmplusminus = histovm::kStrikes[std::clamp(strikesChoice, 0, 3)];
    request->token = OptionsVolumeMapStudyManager::Instance().GetToken();
    // Comes before m_request is replaced, because the old pointer is needed to end the old
    // subscription, and before m_lock is taken below.
    Unsubscribe();
    {
        // The new request is stored before Subscribe, since OnData compares each reply with
        // m_request and would drop one that came in ahead of it.
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        m_request = request;
    }
    // Called without m_lock, which the callback takes for itself. The last argument is the address
    // that Unsubscribe later passes back, and m_request keeps the object behind it alive until
    // then.
    OptionsVolumeMapStudyManager::Instance().Subscribe(
        [this](const OptionsVolumeMapStudyRequest& key, std::shared_ptr<OptionsVolumeMapStudyResponse> reply)
        { OnData(key, std::move(reply)); },
        *request, request.get());
}

// Runs the calculation when a reply is there and the study is not yet computed. Changed settings
// and a new reply both lead here by marking it as not computed.
void CHistOptionsVolumeMap::Calculate()
{
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    std::shared_ptr<OptionsVolumeMapStudyResponse> reply;
    {
        // Copying the shared pointer keeps the reply alive after the lock is released, even if
        // OnData replaces m_reply during the calculation.
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        reply = m_reply;
        if (m_recalcDue)
            SetLastComputed(kNotComputed);
        m_recalcDue = false;
    }
    // IsComputed is asked after the pending flag has been applied above, so a fresh reply passes
    // while an ordinary refresh stops here.
    if (set == nullptr || !reply || IsComputed())
        return;
    int count = 0;
    {
        // The time axis moves when a feed thread grows the set.
        DataSetLock lock(set);
        count = set->GetCount();
        // Declared in the same block as the struct that refers to it, so it lives as long as the
        // calculation needs it.
        const CField empty("empty");
        const hist_sentiment::HeikinAshi bars{histovm::SourceOutput(input.source, 8, empty),
                                              histovm::SourceOutput(input.source, 9, empty),
                                              histovm::SourceOutput(input.source, 11, empty)};
        // The time axis is cut to the count read under this lock, so rows are matched to existing
        // bars and not to reserved space.
        hist_sentiment::Calculate(set->GetTimeAxis().first(static_cast<size_t>(count)), *reply, bars,
                                  GetParameters(), outputs);
    }
    // Uses the count read earlier, as the set may have grown since its lock was released.
    EndCalculate(count);
}

void CHistOptionsVolumeMap::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                           const CTimeScalePane* timeAxis)
{
    if (!displayRatios || !IsComputed() || chart == nullptr)
        return;
    using namespace hist_sentiment;
    const COLORREF background = ChartBackground();
    if (showPutCall)
    {
        // Painted before the reversal boxes, so the boxes remain visible on top of the filled
        // band.
        if (putCallBands.on)
            FillBetweenSeries(dc, plot, valueAxis, timeAxis, *outputs[kPCRngHigh], *outputs[kPCRngLow],
                              BlendColor(background, putCallBands.fillColor, 127));
        const CField& reversal = *outputs[kPutCallReversal];
        if (timeAxis != nullptr)
        {
            const int spacing = timeAxis->GetBarSpacing();
            const int zero = valueAxis.ValueToY(valueScale, 0.0);
            // The visible range may reach past the series. With bar 120 visible last and 100
            // values present, the loop starts at 99.
            const int last = std::min(timeAxis->GetLastVisibleIndex(), reversal.count() - 1);
            // Runs from right to left. Each box extends to the right, so where two overlap the
            // earlier bar's box ends up on top: with a length of 4, the box from bar 10 covers the
            // start of the one from bar 12.
            for (int bar = last; bar >= timeAxis->GetFirstVisibleIndex() && bar >= 0; --bar)
            {
                const double level = reversal.value(bar);
                if (level == NO_VALUE)
                    continue;
                // A marker of 2 or more is the strong kind and reaches to the upper put/call level
                // with pen 4; a lower one stops at the lower level with pen 5. With the defaults
                // these are 200 and 100.
                const bool strong = level >= 2.0;
                const int top = valueAxis.ValueToY(valueScale, strong ? putCallUpper : putCallLower);
                const int x = timeAxis->IndexToX(bar);
                // The box spans minReversalLength bars, so 4 bars at a spacing of 6 give 24
                // pixels. The smaller pixel value goes on top, whichever side of zero the level
                // lies on.
                const CRect box(x, std::min(top, zero), x + minReversalLength * spacing, std::max(top, zero));
                dc->FillSolidRect(&box, histovm::PenColor(pens[strong ? 4 : 5]));
            }
        }
    }
    if (showCallPut && callPutBands.on)
        FillBetweenSeries(dc, plot, valueAxis, timeAxis, *outputs[kCPRngHigh], *outputs[kCPRngLow],
                          BlendColor(background, callPutBands.fillColor, 127));
}

void CHistOptionsVolumeMap::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                 const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    using namespace hist_sentiment;
    if (displayRatios)
    {
        // Holds what differs between the two ratios, so one loop can draw both in the same
        // layering.
        struct Group
        {
            bool shown;
            const Bands& bands;
            Output sdUpper, sdLower, pctUpper, pctLower, ratio, signal;
            int sdUpperPen, sdLowerPen, upperPen, lowerPen, ratioPen, signalPen;
            bool upperOn, lowerOn;
            double upper, lower;
        };
        // Filled by position in the order of the members above. The run of bare numbers gives the
        // pens for upper level, lower level, ratio and signal: 4, 5, 0, 2 for put/call and 6, 7,
        // 1, 3 for call/put.
        const Group groups[] = {
            {showPutCall != 0, putCallBands, kPCSDUpper, kPCSDLower, kPCPctUpper, kPCPctLower, kPutCallRatio,
             kPutCallSignal, histovm::kPCSDUpperPen, histovm::kPCSDLowerPen, 4, 5, 0, 2, putCallUpperOn != 0,
             putCallLowerOn != 0, putCallUpper, putCallLower},
            {showCallPut != 0, callPutBands, kCPSDUpper, kCPSDLower, kCPPctUpper, kCPPctLower, kCallPutRatio,
             kCallPutSignal, histovm::kCPSDUpperPen, histovm::kCPSDLowerPen, 6, 7, 1, 3, callPutUpperOn != 0,
             callPutLowerOn != 0, callPutUpper, callPutLower},
        };
        for (const Group& group : groups)
        {
            if (!group.shown)
                continue;
            // Bands are drawn before levels, ratio and signal, so the main lines lie over them.
            if (group.bands.deviationOn)
            {
                DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[group.sdUpper], pens[group.sdUpperPen]);
                DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[group.sdLower], pens[group.sdLowerPen]);
            }
            if (group.bands.on)
            {
                // The range bands have no pen of their own among the stored ones; a temporary pen
                // is made from the two colours and the solid flag.
                CPenStyle band;
                band.width = 2;
                band.penStyle = group.bands.solid ? PS_SOLID : PS_DASH;
                band.color = static_cast<std::int32_t>(group.bands.upperColor);
                DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[group.pctUpper], band);
                band.color = static_cast<std::int32_t>(group.bands.lowerColor);
                DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[group.pctLower], band);
            }
            if (group.upperOn)
                DrawLevelLine(dc, plot, valueAxis, group.upper, histovm::PenColor(pens[group.upperPen]),
                              pens[group.upperPen].width);
            if (group.lowerOn)
                DrawLevelLine(dc, plot, valueAxis, group.lower, histovm::PenColor(pens[group.lowerPen]),
                              pens[group.lowerPen].width);
            DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[group.ratio], pens[group.ratioPen]);
            DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[group.signal], pens[group.signalPen]);
        }
        return;
    }
    const int chosen = std::clamp(model, 0, 2);
    switch (display)
    {
    case 1:
        DrawHistogram(dc, plot, valueAxis, timeAxis, *outputs[kDiff], diffColor, true);
        break;
    case 2:
        // The threshold lines go first, so the bars cover them where they cross.
        DrawLevelLine(dc, plot, valueAxis, averageCallThreshold, histovm::PenColor(pens[8]), pens[8].width);
        DrawLevelLine(dc, plot, valueAxis, averagePutThreshold, histovm::PenColor(pens[9]), pens[9].width);
        DrawHistogram(dc, plot, valueAxis, timeAxis, *outputs[kCallAvgRatio], callColor, true);
        DrawHistogram(dc, plot, valueAxis, timeAxis, *outputs[kPutAvgRatio], putColor, true);
        break;
    default:
        // Relies on the Output enumerators listing a calls and a puts series per model, two apart:
        // model 1 draws kCallsPV + 2 and kPutsPV + 2.
        DrawHistogram(dc, plot, valueAxis, timeAxis, *outputs[static_cast<size_t>(kCallsPV + 2 * chosen)], callColor,
                      true);
        DrawHistogram(dc, plot, valueAxis, timeAxis, *outputs[static_cast<size_t>(kPutsPV + 2 * chosen)], putColor,
                      true);
        break;
    }
}

// Collects the series that Draw shows as main lines or bars, then widens the range by their values
// and gives each a badge. Bands and threshold levels do not widen it. A new display mode has to be
// added here, in Draw and in FillDataWindow.
void CHistOptionsVolumeMap::GetValueRange(int firstBar, int lastBar)
{
    int from = 0;
    int to = 0;
    if (!GetComputedSpan(firstBar, lastBar, from, to))
        return;
    using namespace hist_sentiment;
    rangeHigh = 0.0; // the zero line is always in range
    rangeLow = 0.0;
    struct Series
    {
        Output output;
        COLORREF color;
        int format;
    };
    std::vector<Series> shown;
    const int chosen = std::clamp(model, 0, 2);
    if (displayRatios)
    {
        if (showPutCall)
            shown.insert(shown.end(), {{kPutCallRatio, histovm::PenColor(pens[0]), 102},
                                       {kPutCallSignal, histovm::PenColor(pens[2]), 102}});
        if (showCallPut)
            shown.insert(shown.end(), {{kCallPutRatio, histovm::PenColor(pens[1]), 102},
                                       {kCallPutSignal, histovm::PenColor(pens[3]), 102}});
    }
    else if (display == 1)
        shown.push_back({kDiff, diffColor, numberFormat});
    else if (display == 2)
        shown.insert(shown.end(), {{kCallAvgRatio, callColor, 2}, {kPutAvgRatio, putColor, 2}});
    else
        shown.insert(shown.end(), {{static_cast<Output>(kCallsPV + 2 * chosen), callColor, numberFormat},
                                   {static_cast<Output>(kPutsPV + 2 * chosen), putColor, numberFormat}});
    for (int i = from; i <= to; ++i)
        for (const Series& series : shown)
            ExtendValueRange(*outputs[series.output], i);
    // Caps just the upper end, so that one extreme ratio does not flatten the rest: with the limit
    // at 350, a peak of 900 leaves the range ending at 350.
    if (displayRatios && limitMaxScale)
        rangeHigh = std::min(rangeHigh, maxScale);
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    for (const Series& series : shown)
        valueScale.AddBadge(SeriesLastValid(*outputs[series.output], lastBar), series.format,
                            ContrastTextColor(series.color, RGB(255, 255, 255), RGB(0, 0, 0)), series.color);
}

void CHistOptionsVolumeMap::FillDataWindow(int bar, DataWindowRows& rows)
{
    // Bars beyond the last computed one get no rows, because their outputs do not yet hold
    // results.
    if (!dataWindowFlag || bar < 0 || bar > GetLastComputed())
        return;
    using namespace hist_sentiment;
    // The label comes from the output series itself, so it follows the names given by AddOutputs.
    const auto row = [&](Output output, COLORREF color, int format)
    {
        const CField& field = *outputs[output];
        rows.AddRow(field.Name().c_str(), static_cast<int>(color), field.value(bar), format);
    };
    if (displayRatios)
    {
        if (showPutCall)
        {
            row(kPutCallRatio, histovm::PenColor(pens[0]), 102);
            row(kPutCallSignal, histovm::PenColor(pens[2]), 102);
        }
        if (showCallPut)
        {
            row(kCallPutRatio, histovm::PenColor(pens[1]), 102);
            row(kCallPutSignal, histovm::PenColor(pens[3]), 102);
        }
        return;
    }
    const int chosen = std::clamp(model, 0, 2);
    if (display == 1)
        row(kDiff, diffColor, numberFormat);
    else if (display == 2)
    {
        row(kCallAvgRatio, callColor, 2);
        row(kPutAvgRatio, putColor, 2);
    }
    else
    {
        row(static_cast<Output>(kCallsPV + 2 * chosen), callColor, numberFormat);
        row(static_cast<Output>(kPutsPV + 2 * chosen), putColor, numberFormat);
    }
}

void CHistOptionsVolumeMap::ApplyProperties(const CStudyProperties& block)
{
    // A block of another study type fails the cast, and the settings stay as they are.
    const auto* edited = dynamic_cast<const CHistOptionsVolumeMapProperties*>(&block);
    if (edited == nullptr)
        return;
    // Only the strikes and the front month need new data.
    m_skipRequest = m_request != nullptr && edited->strikesChoice == strikesChoice &&
                    edited->frontMonthChoice == frontMonthChoice;
    // Copies just the settings base; subscription, reply and lock are untouched. The comparison
    // above must come first, as afterwards old and new choices would be equal.
    static_cast<CHistOptionsVolumeMapProperties&>(*this) = *edited;
    UpdateNumberFormat();
    // Forces the next Calculate to run again on the reply already held, which is what lets an edit
    // of, say, the smoothing take effect without a fetch.
    SetLastComputed(kNotComputed);
}

int CHistOptionsVolumeMap::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropHistOptionsVolumeMap, CHistOptionsVolumeMapProperties>(
        *this, *this, parent, choices, isNew, ChartBackground());
}

void CHistOptionsVolumeMap::GetTitle(std::string& title) const
{
    static constexpr const char* kModels[] = {":PV", ":CV", ":OI"};
    static constexpr const char* kDisplays[] = {"-Vol", "-Diff", "-AvgRatio"};
    const char* suffix = kModels[std::clamp(model, 0, 2)];
    // For example, model 1 with strikesChoice 1 and display 0 gives "KV Options Sentiment
    // :CV(5)-Vol". The last strikes choice has no count to print, since its table value is -1.
    if (strikesChoice == 3)
        title = std::string("KV Options Sentiment  ") + suffix + "(All)";
    else
        title = std::string("KV Options Sentiment ") + suffix + "(" +
                std::to_string(histovm::kStrikes[std::clamp(strikesChoice, 0, 2)]) + ")";
    title += displayRatios ? "-Ratio" : kDisplays[std::clamp(display, 0, 2)];
}

COLORREF CHistOptionsVolumeMap::GetColor() const
{
    return CStudy::GetColor();
}

bool CHistOptionsVolumeMap::Load(CFlexiStore& store)
{
    const bool loaded = LoadStudyRecord(store, this);
    // Done whatever the result, because display may have been loaded even if the record as a whole
    // was not.
    UpdateNumberFormat();
    return loaded;
}

void CHistOptionsVolumeMap::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
