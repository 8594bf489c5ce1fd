/*
 * Sums the traded volume of a list of calls and puts bar by bar over an underlying's bars and
 * plots the two totals, their difference or their ratio. SetOptions takes and subscribes the
 * options' data sets; feed events then reach OnOptionData, which records the earliest changed time
 * in m_pendingTime and queues a refresh with the chart. Calculate picks that time up, restarts
 * from the matching bar and fills four output fields through SumSide. Drawing, scaling and the
 * data window read those fields once a calculation has finished. Study and dialog share one
 * properties base, so editing copies that block back and forth.
 */
#include "views/optioncross/OptionCrossCallPutVolume.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/store/FlexiStore.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace optioncross_volume
{
constexpr double kNearnessRatio = 2.8;
constexpr double kSharesPerContract = 100.0;
// The position of an item in these three lists is the value of its enumerator in the properties
// class. The combo index goes straight into the setting and from there into the store, so
// reordering a list changes what saved choices mean.
constexpr const char* kMoneynessItems[] = {"All", "Out of The Money", "At or Out of The Money"};
constexpr const char* kModelItems[] = {"Price Volume", "Contract Volume"};
constexpr const char* kDisplayItems[] = {"Call and Put Volume", "Volume Difference", " Put Call Ratio"};

void OnOptionDataEvent(CBN_type code, CDataSet* set, FeedUserWord user)
{
    // The word is the pointer SetOptions registered, cast from exactly this class. The study has
    // several bases, so casting to one of them here instead could give a wrong address.
    reinterpret_cast<COptionCrossCallPutVolume*>(user)->OnOptionData(code, set);
}

void FillCombo(CWnd* dialog, int id, std::span<const char* const> items)
{
    // CB_ADDSTRING appends in call order unless the combo has the CBS_SORT style; a sorted combo
    // would break the match between index and enumerator.
    if (CWnd* combo = dialog->GetDlgItem(id))
        for (const char* item : items)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}
} // namespace optioncross_volume

// ---------------------------------------------------------------------------
// Parameters

void COptionCrossCallPutVolumeProperties::SetDefaults()
{
    callColor = RGB(51, 102, 204);
    putColor = RGB(204, 51, 51);
    diffColor = RGB(51, 204, 51);
    ratioPen.Init();
    ratioPen.penStyle = PS_SOLID;
    ratioPen.width = 3;
    ratioPen.color = static_cast<std::int32_t>(RGB(204, 127, 51));
    ratioPen.markerType = 0;
    ratioPen.markerSize = 7;
    moneyness = kAllOptions;
    calculationModel = kPriceVolume;
    display = kCallAndPutVolume;
}

void COptionCrossCallPutVolumeProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagMoneyness, moneyness);
    store.WriteInt(kTagCalculationModel, calculationModel);
    store.WriteInt(kTagDisplay, display);
}

void COptionCrossCallPutVolumeProperties::LoadField(const FlexiRecord& record)
{
    // Records of another kind or with an unknown tag are passed over, so a setting missing from
    // the store keeps the value it had.
    if (record.kind != CFlexiStore::kindInt)
        return;
    // A stored choice outside its list falls back to the first item.
    const auto choice = [&record](int count)
    {
        const int v = record.GetInt();
        return v >= 0 && v < count ? v : 0;
    };
    if (record.tag == kTagMoneyness)
        moneyness = choice(3);
    else if (record.tag == kTagCalculationModel)
        calculationModel = choice(2);
    else if (record.tag == kTagDisplay)
        display = choice(3);
}

// ---------------------------------------------------------------------------
// Moneyness and contributions

MoneynessThresholds FindMoneynessThresholds(const std::set<double>& strikes, double price)
{
    // Picks one strike per side. CallCounts and PutCounts then compare an option's strike with it,
    // strictly or inclusively depending on the moneyness choice.
    MoneynessThresholds t;
    if (strikes.empty())
        return t;
    // A price exactly on a strike returns here, which also keeps both distances below from being
    // zero when they are used as divisors.
    if (strikes.count(price) != 0)
        return {price, price};
    if (price < *strikes.begin())
        return {*strikes.begin(), *strikes.begin()};
    if (price > *strikes.rbegin())
        return {*strikes.rbegin(), *strikes.rbegin()};
    // The price now lies strictly between the lowest and the highest strike, so upper_bound finds
    // an element and that element has a predecessor.
    const auto upper = strikes.upper_bound(price);
    const double u = *upper;
    const double l = *std::prev(upper);
    const double below = std::fabs(l - price);
    const double above = std::fabs(u - price);
    // With strikes 100 and 105 and a price of 102 the ratios are 2/3 and 3/2, so call is 100 and
    // put is 105: out-of-the-money calls start at 105 and puts at 100. At 104 below / above is 4,
    // so call moves up to 105 as well, and 105 then counts for neither side as out of the money.
    t.call = below / above > optioncross_volume::kNearnessRatio ? u : l;
    t.put = above / below > optioncross_volume::kNearnessRatio ? l : u;
    return t;
}

bool CallCounts(int moneyness, double strike, const MoneynessThresholds& thresholds)
{
    // A call is out of the money above its threshold. Values other than the two named cases,
    // kAllOptions among them, let the strike through.
    switch (moneyness)
    {
    case COptionCrossCallPutVolumeProperties::kOutOfTheMoney:
        return strike > thresholds.call;
    case COptionCrossCallPutVolumeProperties::kAtOrOutOfTheMoney:
        return strike >= thresholds.call;
    default:
        return true;
    }
}

bool PutCounts(int moneyness, double strike, const MoneynessThresholds& thresholds)
{
    // Mirror image of CallCounts: a put is out of the money below its threshold.
    switch (moneyness)
    {
    case COptionCrossCallPutVolumeProperties::kOutOfTheMoney:
        return strike < thresholds.put;
    case COptionCrossCallPutVolumeProperties::kAtOrOutOfTheMoney:
        return strike <= thresholds.put;
    default:
        return true;
    }
}

double OptionBarContribution(int calculationModel, double high, double low, double close, double volume)
{
    // DBL_MIN is the marker for a missing value throughout and is compared for equality. It has to
    // be caught before the arithmetic, which would turn it into a tiny but ordinary number.
    if (volume == DBL_MIN)
        return DBL_MIN;
    // Contract volume needs no prices, so a bar with a volume but a missing high, low or close
    // still counts in this model.
    if (calculationModel == COptionCrossCallPutVolumeProperties::kContractVolume)
        return volume;
    if (high == DBL_MIN || low == DBL_MIN || close == DBL_MIN)
        return DBL_MIN;
    // For a high of 2.2, a low of 1.8, a close of 2.0 and 50 contracts: 2.0 x (50 x 100) = 10000.
    return (high + low + close) / 3.0 * (volume * optioncross_volume::kSharesPerContract);
}

// ---------------------------------------------------------------------------
// The study

COptionCrossCallPutVolume::COptionCrossCallPutVolume(CStudy* source, CChartInfo* chartInfo, int id)
    : CStudy(chartInfo, id)
{
    commandId = kCommand;
    overlay = false;
    numberFormat = kVolumeFormat;
    inheritsFormat = 0;
    // The fields are addressed by the Output enumerators, so they must be added in that order.
    AddField(outputs, "Call Vol", 0);
    AddField(outputs, "Put Vol", 0);
    AddField(outputs, "Diff", FIELD_PRIMARY);
    AddField(outputs, "Put Call Ratio", 0);
    input.outputIndex = COL_CLOSE;
    if (source != nullptr)
        SetSource(source, COL_CLOSE);
}

COptionCrossCallPutVolume::~COptionCrossCallPutVolume()
{
    // The feed holds this object's address as its user word, so the subscriptions must end before
    // the members go away.
    ReleaseOptions();
}

std::int32_t COptionCrossCallPutVolume::GetPendingTime() const
{
    std::lock_guard guard(m_optionsLock);
    return m_pendingTime;
}

// Unsubscribing needs the same function and user word as the subscription, and the feed that was
// subscribed to: SetFeed may have changed m_feed since then, which is why m_subscribedFeed is kept
// apart.
void COptionCrossCallPutVolume::ReleaseOptions()
{
    // The feed calls subscribers under the set's lock, so once unsubscribed no event is running.
    for (const OptionPair& pair : m_options)
        for (CDataSet* set : {pair.callData, pair.putData})
            if (set != nullptr && m_subscribedFeed != nullptr)
                m_subscribedFeed->UnsubscribeDataSet(set, &optioncross_volume::OnOptionDataEvent,
                                                     reinterpret_cast<FeedUserWord>(this));
    m_options.clear();
    m_strikes.clear();
    m_subscribedFeed = nullptr;
    // Reset after unsubscribing, so that a late event of the old options cannot leave its time
    // behind for the new ones. -1 stands for no change noted.
    std::lock_guard guard(m_optionsLock);
    m_pendingTime = -1;
}

void COptionCrossCallPutVolume::EmptyOutputs()
{
    // Marks the study as not computed, which makes the next Calculate begin at bar 0 and keeps
    // Draw, GetValueRange and FillDataWindow from reading empty fields.
    SetFieldCounts(outputs, 0);
    SetLastComputed(kNotComputed);
}

void COptionCrossCallPutVolume::ClearOptions()
{
    ReleaseOptions();
    EmptyOutputs();
}

void COptionCrossCallPutVolume::SetOptions(const std::vector<COption*>& calls,
                                           const std::vector<COption*>& puts)
{
    // The old subscriptions and results go first, so when no feed is found the study is left empty
    // rather than showing the previous options.
    ReleaseOptions();
    EmptyOutputs();
    IDataFeed* feed = m_feed != nullptr ? m_feed : GetDataFeed();
    if (feed == nullptr)
        return;
    m_subscribedFeed = feed;
    const int history = chart != nullptr ? chart->barsToLoad : 300;
    // Calls and puts are matched by position, and the surplus of the longer list is dropped. The
    // entries are dereferenced unchecked, so they must not be null.
    const size_t count = std::min(calls.size(), puts.size());
    m_options.reserve(count);
    // Every pair is in the list before the first subscription, which may call back at once.
    for (size_t k = 0; k < count; ++k)
    {
        OptionPair pair;
        pair.strike = calls[k]->strike;
        pair.callData = feed->GetDataSet(calls[k]->symbol, 0, false, history, 0, 0);
        pair.putData = feed->GetDataSet(puts[k]->symbol, 0, false, history, 0, 0);
        m_options.push_back(pair);
        // A strike is recorded even when the feed gave no data set for its options, so it still
        // takes part in finding the thresholds. Equal strikes collapse into one.
        m_strikes.insert(pair.strike);
    }
    for (const OptionPair& pair : m_options)
        for (CDataSet* set : {pair.callData, pair.putData})
            if (set != nullptr)
                feed->SubscribeDataSet(set, &optioncross_volume::OnOptionDataEvent,
                                       reinterpret_cast<FeedUserWord>(this));
}

void COptionCrossCallPutVolume::OnOptionData(int code, CDataSet* set)
{
    if (set == nullptr)
        return;
    int bar = -1;
    set->Lock();
    const int count = set->GetCount();
    // Turns the event into the first bar it may have changed. An append goes back to the bar
    // before the new one: with 10 bars, bar 9 is new and the time of bar 8 is noted. Other codes,
    // and a last-bar change on an empty set, leave bar at -1 and are ignored.
    if (code == CBN_LOADED)
        bar = 0;
    else if (code == CBN_BAR_APPENDED)
        bar = std::max(count - 2, 0);
    else if (code == CBN_LAST_BAR_CHANGED)
        bar = count - 1;
    const std::int32_t time = bar >= 0 ? set->GetTime(bar) : -1;
    set->Unlock();
    if (time == -1)
        return;
    {
        std::lock_guard guard(m_optionsLock);
        // Several events can arrive before one recalculation. Keeping the earliest time lets a
        // single pass cover them.
        if (m_pendingTime == -1 || time < m_pendingTime)
            m_pendingTime = time;
    }
    if (chart != nullptr)
        chart->QueueSegmentRefresh2(this);
}

double COptionCrossCallPutVolume::SumSide(bool calls, std::int32_t time, double price,
                                          const MoneynessThresholds& thresholds, bool any) const
{
    double sum = 0;
    for (const OptionPair& pair : m_options)
    {
        CDataSet* set = calls ? pair.callData : pair.putData;
        if (set == nullptr)
            continue;
        // With `any` set the thresholds are not looked at; Calculate passes default ones in that
        // case. The test comes before Lock, so skipping an option leaves no lock behind.
        if (!any && !(calls ? CallCounts(moneyness, pair.strike, thresholds)
                            : PutCounts(moneyness, pair.strike, thresholds)))
            continue;
        // Calculate already holds this set, so the lock nests on the same thread and must be
        // paired with the Unlock below.
        set->Lock();
        // Only the option's bar of that very day: an older bar was that older day's volume.
        const int b = set->FindIndexSameDay(time);
        if (b >= 0 && b < set->GetCount())
        {
            const double value =
                OptionBarContribution(calculationModel, set->GetValue(COL_HIGH, b), set->GetValue(COL_LOW, b),
                                      set->GetValue(COL_CLOSE, b), set->GetValue(COL_VOLUME, b));
            // A bar with a missing value adds nothing, so one incomplete option does not spoil the
            // sum of the others.
            if (value != DBL_MIN)
                sum += value;
        }
        set->Unlock();
    }
    return sum;
}

void COptionCrossCallPutVolume::Calculate()
{
    CDataSet* own = chart != nullptr ? chart->GetDataSet() : nullptr;
    // This return and the one for an empty chart set come before m_pendingTime is taken, so a
    // noted change waits for the next run.
    if (m_options.empty() || own == nullptr)
        return;
    // The chart's set and every option's, held together in the sets' lock order: an option's
    // set may be older than the chart's.
    std::vector<const CDataSet*> sets{own};
    for (const OptionPair& pair : m_options)
    {
        sets.push_back(pair.callData);
        sets.push_back(pair.putData);
    }
    DataSetLocks locks(std::move(sets));
    const int count = own->GetCount();
    if (count <= 0)
        return;
    GrowFields(outputs, 0, count, kSpareCells, true);
    // Resumes at the last bar computed, not after it, since that bar may have changed since. With
    // bar 99 computed and 101 bars present, bars 99 and 100 are done; if the set shrank to 80
    // bars, the start is clamped to 79.
    int start = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    const int end = count - 1;
    std::int32_t changed = -1;
    {
        // The options lock is taken inside the sets' locks, the same order as in an event, which
        // the feed delivers under the set's lock. Reading and replacing the time in one scope
        // keeps a note from being lost in between.
        std::lock_guard guard(m_optionsLock);
        changed = m_pendingTime;
        // The last bar's time stays as the mark for the next run. A later event lowers it only if
        // it concerns an earlier bar.
        m_pendingTime = own->GetTime(end);
    }
    if (changed != -1)
    {
        // An option bar older than the resume point pulls the start back to its day: a change at
        // index 40 restarts at 40 although 99 bars were done.
        const int k = own->FindIndex(changed);
        if (k != -1 && k < start)
            start = k;
    }
    const bool all = moneyness == kAllOptions;
    for (int i = start; i <= end; ++i)
    {
        const double price = own->GetValue(COL_CLOSE, i);
        if (price == DBL_MIN)
            continue;
        const std::int32_t time = own->GetTime(i);
        // m_strikes is not empty here, as FindMoneynessThresholds demands: SetOptions adds a
        // strike with each pair, and m_options was checked above.
        const MoneynessThresholds thresholds =
            all ? MoneynessThresholds{} : FindMoneynessThresholds(m_strikes, price);
        const double callSum = SumSide(true, time, price, thresholds, all);
        const double putSum = SumSide(false, time, price, thresholds, all);
        if (callSum != 0)
            (*outputs[kCallVolume])[i] = callSum;
        // Puts are stored negated so that their histogram hangs below zero. Difference and ratio
        // need volume on both sides, which also rules out a division by zero: calls of 200 and
        // puts of 300 give -300, -100 and 150.
        if (putSum != 0)
        {
            (*outputs[kPutVolume])[i] = -putSum;
            if (callSum != 0)
            {
                (*outputs[kDifference])[i] = callSum - putSum;
                (*outputs[kRatio])[i] = putSum / callSum * 100.0;
            }
        }
    }
    SetFieldCounts(outputs, count);
    SetLastComputed(end);
}

void COptionCrossCallPutVolume::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                     const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    const ITimeScaleMapping* axis = timeAxis;
    switch (display)
    {
    case kPutCallRatio:
        DrawSeriesLine(dc, plot, valueAxis, axis, *outputs[kRatio], ratioPen);
        break;
    case kVolumeDifference:
        DrawHistogram(dc, plot, valueAxis, axis, *outputs[kDifference], diffColor, true);
        break;
    default:
        DrawHistogram(dc, plot, valueAxis, axis, *outputs[kCallVolume], callColor, true);
        DrawHistogram(dc, plot, valueAxis, axis, *outputs[kPutVolume], putColor, true);
        break;
    }
}

void COptionCrossCallPutVolume::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    // Pairs the series with their colours for the range and the badges. The choice by `display`
    // has to match the one in Draw, or the scale would fit something that is not drawn.
    struct Shown
    {
        const CField* series;
        COLORREF colour;
    };
    std::vector<Shown> shown;
    if (display == kPutCallRatio)
        shown.push_back({outputs[kRatio].get(), static_cast<COLORREF>(ratioPen.color)});
    else if (display == kVolumeDifference)
        shown.push_back({outputs[kDifference].get(), diffColor});
    else
        shown = {{outputs[kCallVolume].get(), callColor}, {outputs[kPutVolume].get(), putColor}};
    // Starting both ends at zero, not at the first value, keeps the base line of the histograms in
    // the range.
    rangeHigh = 0;
    rangeLow = 0;
    for (int bar = std::max(firstBar, 0); bar <= lastBar; ++bar)
        for (const Shown& s : shown)
            ExtendValueRange(*s.series, bar);
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    for (const Shown& s : shown)
    {
        // The badge takes the stored value, so the one for puts is negative, in line with the
        // scale it sits on.
        const double value = SeriesLastValid(*s.series, lastBar);
        if (value != DBL_MIN)
            valueScale.AddBadge(value, numberFormat,
                                ContrastTextColor(s.colour, RGB(255, 255, 255), RGB(0, 0, 0)), s.colour);
    }
}

void COptionCrossCallPutVolume::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag || !IsComputed() || bar < 0 || bar > GetLastComputed())
        return;
    const double put = outputs[kPutVolume]->value(bar);
    rows.AddRow("Call Vol", static_cast<int>(callColor), outputs[kCallVolume]->value(bar), kVolumeFormat);
    // The sign is turned back for the reader. A missing value must pass unchanged, because
    // -DBL_MIN would no longer equal the marker.
    rows.AddRow("Put Vol", static_cast<int>(putColor), put == DBL_MIN ? DBL_MIN : -put, kVolumeFormat);
    rows.AddRow("Diff", static_cast<int>(diffColor), outputs[kDifference]->value(bar), kVolumeFormat);
    rows.AddRow("Put Call Ratio", ratioPen.color, outputs[kRatio]->value(bar), kRatioFormat);
}

void COptionCrossCallPutVolume::FollowDisplayFormat()
{
    // Must run after each change of `display`, since the badges are formatted with numberFormat.
    numberFormat = display == kPutCallRatio ? kRatioFormat : kVolumeFormat;
}

void COptionCrossCallPutVolume::ApplyProperties(const CStudyProperties& block)
{
    // Copies the three choices and leaves colours and pen alone. A block of another study's type
    // is ignored.
    const auto* edited = dynamic_cast<const COptionCrossCallPutVolumeProperties*>(&block);
    if (edited == nullptr)
        return;
    moneyness = edited->moneyness;
    calculationModel = edited->calculationModel;
    display = edited->display;
    FollowDisplayFormat();
}

int COptionCrossCallPutVolume::EditProperties(CWnd*, const StudyInputChoices&, bool)
{
    CDlgPropOCCallPutVol dialog(nullptr);
    // The dialog is itself a properties block and works on its own copy, so leaving it without OK
    // changes nothing in the study.
    static_cast<COptionCrossCallPutVolumeProperties&>(dialog) = *this;
    dialog.study = this;
    const int result = static_cast<int>(dialog.DoModal());
    if (result == kStudyDialogOk)
        ApplyProperties(static_cast<const COptionCrossCallPutVolumeProperties&>(dialog));
    return result;
}

bool COptionCrossCallPutVolume::Load(CFlexiStore& store)
{
    const bool read = LoadStudyRecord(store, this);
    // Run even after a failed read, because the display choice may have been loaded before the
    // failure.
    FollowDisplayFormat();
    return read;
}

void COptionCrossCallPutVolume::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

// ---------------------------------------------------------------------------
// The dialog

CDlgPropOCCallPutVol::CDlgPropOCCallPutVol(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropOCCallPutVol::OnInitDialog()
{
    // The lists must be filled before the base call: as in MFC, that is where the data exchange
    // selects the current items by index.
    optioncross_volume::FillCombo(this, kMoneynessId, optioncross_volume::kMoneynessItems);
    optioncross_volume::FillCombo(this, kModelId, optioncross_volume::kModelItems);
    optioncross_volume::FillCombo(this, kDisplayId, optioncross_volume::kDisplayItems);
    return CStudyDialog::OnInitDialog();
}

void CDlgPropOCCallPutVol::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, kMoneynessId, moneyness);
    DDX_CBIndex(dx, kModelId, calculationModel);
    DDX_CBIndex(dx, kDisplayId, display);
}
