/*
 * Projects a price from an anchor bar into the bars after it as up to four pairs of lower and
 * upper curves, using a volatility, an interest rate and a probability. One class serves both the
 * envelope and the cone, told apart by `cone`. Binding a data set starts the option list
 * subscription and the volatility request. Calculate then picks the anchor under the data set's
 * lock and lets CalculateLevel fill the enabled levels. Dragging a curve rewrites the anchor
 * settings and restarts the calculation. Option expirations arrive through a feed callback, so
 * they are exchanged and read under the same lock.
 */
#include "studies/classic/ProbabilityEnvelope.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "core/util/InterestRate.h"
#include "core/util/NumberText.h"
#include "platform/paint/Graphics.h"
#include "studies/classic/DlgPropProbability.h"
#include "studies/framework/VolatilityKernels.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr COLORREF kLevelColors[CProbabilityEnvelopeProperties::kLevels] = {
    RGB(51, 102, 204), RGB(204, 51, 204), RGB(127, 51, 204), RGB(204, 51, 51)};
constexpr double kLevelProbabilities[CProbabilityEnvelopeProperties::kLevels] = {68.2689, 95.45, 99.73,
                                                                                 99.9937};
constexpr int kLevelHvLengths[CProbabilityEnvelopeProperties::kLevels] = {45, 45, 45, 60};
} // namespace

// --- CProbabilityEnvelopeProperties --------------------------------------------

CProbabilityEnvelopeProperties::CProbabilityEnvelopeProperties(bool isCone) : cone(isCone ? 1 : 0)
{
    // The pens are initialised first because SetDefaults sets only their width and colour. `cone`
    // is already set in the initialiser list, which matters since SetDefaults reads it.
    for (ProbabilityLevel& level : levels)
        level.pen.Init();
    CProbabilityEnvelopeProperties::SetDefaults();
}

void CProbabilityEnvelopeProperties::SetDefaults()
{
    for (int k = 0; k < kLevels; ++k)
    {
        ProbabilityLevel& level = levels[static_cast<size_t>(k)];
        // The envelope starts with level 0 alone, the cone with levels 0, 1 and 2. The fourth
        // level starts switched off in both.
        level.enabled = k == 0 || (cone != 0 && k < 3) ? 1 : 0;
        level.shade = k == 0 ? 1 : 0;
        level.probability = kLevelProbabilities[k];
        level.source = ProbabilityLevel::kHistorical;
        level.hvLength = kLevelHvLengths[k];
        level.userVolatility = 100.0;
        level.useLibor = 1;
        // This is a starting value for a rate entered by hand. While useLibor is set,
        // CalculateLevel asks for the current rate instead.
        level.interestRate = GetInterestRatePercent();
        level.pen.width = 2;
        level.pen.color = static_cast<std::int32_t>(kLevelColors[k]);
    }
    // -1 means that no anchor date is chosen; Calculate then uses the last bar even if
    // followLastBar is off.
    anchorDate = -1;
    followLastBar = 1;
    showExpirations = 1;
    expirationColor = RGB(51, 204, 51);
    showLabels = 0;
    hideWeeklies = 0;
    useHybrid = 0;
    hybridLength = 44;
}

void CProbabilityEnvelopeProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagAnchorDate, anchorDate);
    store.WriteInt(kTagFollowLastBar, followLastBar);
    store.WriteInt(kTagShowExpirations, showExpirations);
    store.WriteInt(kTagExpirationColor, static_cast<std::int32_t>(expirationColor));
    store.WriteInt(kTagShowLabels, showLabels);
    store.WriteInt(kTagHideWeeklies, hideWeeklies);
    // The cone has no hybrid band.
    store.WriteInt(kTagUseHybrid, cone != 0 ? 0 : useHybrid);
    store.WriteInt(kTagHybridLength, hybridLength);
}

void CProbabilityEnvelopeProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind == CFlexiStore::kindInt)
    {
        const std::int32_t value = record.GetInt();
        switch (record.tag)
        {
        case kTagAnchorDate:
            // Any negative date becomes -1, the one value that the anchor code tests for.
            anchorDate = value < 0 ? -1 : value;
            break;
        case kTagFollowLastBar:
            followLastBar = value;
            break;
        case kTagShowExpirations:
            showExpirations = value;
            break;
        case kTagExpirationColor:
            expirationColor = static_cast<COLORREF>(value);
            break;
        case kTagShowLabels:
            showLabels = value;
            break;
        case kTagHideWeeklies:
            hideWeeklies = value;
            break;
        case kTagUseHybrid:
            useHybrid = value;
            break;
        case kTagHybridLength:
            // Outside bytes are held to the dialog's range.
            hybridLength = std::clamp(value, kMinHybridLength, kMaxHybridLength);
            break;
        default:
            break;
        }
    }
    // Checked after each record, so a stored hybrid flag cannot stay on in a cone, whatever the
    // order of the fields.
    if (cone != 0)
        useHybrid = 0;
}

void CProbabilityEnvelopeProperties::SavePenList(CFlexiStore& store) const
{
    for (const ProbabilityLevel& level : levels)
    {
        // The outer group holds one level and the inner group its plain fields, with the pen
        // between the two ends. LoadPenList opens and closes the groups in the same order, so a
        // change here needs the same change there.
        store.BeginGroup();
        store.BeginGroup();
        store.WriteInt(kTagEnabled, level.enabled);
        store.WriteInt(kTagShade, level.shade);
        store.WriteDouble(kTagProbability, level.probability);
        store.WriteInt(kTagSource, level.source);
        store.WriteInt(kTagHvLength, level.hvLength);
        store.WriteDouble(kTagUserVolatility, level.userVolatility);
        store.WriteInt(kTagUseLibor, level.useLibor);
        store.WriteDouble(kTagInterestRate, level.interestRate);
        store.EndGroup();
        level.pen.Save(store);
        store.EndGroup();
    }
}

void CProbabilityEnvelopeProperties::LoadLevelField(ProbabilityLevel& level, const FlexiRecord& record)
{
    if (record.kind == CFlexiStore::kindDouble)
    {
        // An infinite probability does pass its test and is then clamped to 0 or 100.
        const double value = record.GetDouble();
        // No number (a clamp lets it through) and, for the volatility and the rate, an
        // infinite one keep what was there.
        if (record.tag == kTagProbability && !std::isnan(value))
            level.probability = std::clamp(value, 0.0, 100.0);
        else if (record.tag == kTagUserVolatility && std::isfinite(value))
            level.userVolatility = value;
        else if (record.tag == kTagInterestRate && std::isfinite(value))
            level.interestRate = value;
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    case kTagEnabled:
        level.enabled = value;
        break;
    case kTagShade:
        level.shade = value;
        break;
    case kTagSource:
        // The clamp keeps the source inside the enumeration, because LevelVolatility subtracts
        // kCivMean from it to choose a volatility series.
        level.source = std::clamp(value, 0, static_cast<int>(ProbabilityLevel::kCivPuts));
        break;
    case kTagHvLength:
        level.hvLength = std::clamp(value, kMinHvLength, kMaxHvLength);
        break;
    case kTagUseLibor:
        level.useLibor = value;
        break;
    default:
        break;
    }
}

void CProbabilityEnvelopeProperties::LoadPenList(CFlexiStore& store)
{
    for (ProbabilityLevel& level : levels)
    {
        store.BeginGroup();
        store.BeginGroup();
        // Reading until no record is left uses up the inner group, so the pen is read from its own
        // place after it.
        while (const FlexiRecord* record = store.ReadNext())
            LoadLevelField(level, *record);
        store.EndGroup();
        level.pen.Load(store);
        store.EndGroup();
    }
}

// --- CProbabilityEnvelope --------------------------------------------------------

CProbabilityEnvelope::CProbabilityEnvelope(CStudy* sourceStudy, CChartInfo* chartInfo, int id, bool isCone)
    : CStudy(chartInfo, id), CProbabilityEnvelopeProperties(isCone), m_civ(*this)
{
    commandId = isCone ? 32845 : 32839;
    overlay = true;
    numberFormat = 4;
    valueScale.formatCode = 4;
    inheritsFormat = 0;
    // The four curve pairs are added first and the working series HV and LogDiff after them. Index
    // helpers such as LowerOutput must agree with this order. The names given here are replaced
    // for the curves in use by UpdateOutputNames.
    for (int k = 0; k < kLevels; ++k)
    {
        AddField(outputs, "ProbEnvCalls", k == 0 ? FIELD_PRIMARY : 0);
        AddField(outputs, "ProbEnvPuts", 0);
    }
    for (int k = 0; k < kLevels; ++k)
    {
        AddField(outputs, "HV", FIELD_NO_INPUT);
        AddField(outputs, "LogDiff", FIELD_NO_INPUT);
    }
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, 3);
    UpdateOutputNames();
}

CProbabilityEnvelope::~CProbabilityEnvelope()
{
    // The feed holds this object's address as its user word, so the subscription must end before
    // the object is gone.
    ReleaseOptionList();
    m_civ.Release();
}

void CProbabilityEnvelope::UpdateOutputNames()
{
    for (int k = 0; k < kLevels; ++k)
    {
        // In an envelope only level 0 gets a descriptive name, without a number; the others fall
        // back to their plain names. A cone numbers its levels from 1, so its second lower curve
        // reads "Env2 Lower(95.45)" for a probability of 95.45.
        const bool named = cone != 0 || k == 0;
        const std::string number = cone != 0 ? std::to_string(k + 1) : std::string();
        const std::string probability = NumberToGeneralText(levels[static_cast<size_t>(k)].probability);
        outputs[static_cast<size_t>(LowerOutput(k))]->SetName(
            named ? "Env" + number + " Lower(" + probability + ")" : "ProbEnvCalls");
        outputs[static_cast<size_t>(UpperOutput(k))]->SetName(
            named ? "Env" + number + " Upper(" + probability + ")" : "ProbEnvPuts");
    }
}

// --- option list and volatility request ----------------------------------------

void CProbabilityEnvelope::ReleaseOptionList()
{
    // The member is cleared before the feed is called, so a repeated call finds no list and does
    // nothing.
    COptionList* list = m_optionList;
    m_optionList = nullptr;
    IDataFeed* feed = GetDataFeed();
    // Once this returns no event of the list reaches the study any more.
    if (list != nullptr && feed != nullptr)
        feed->UnsubscribeOptionList(list, &CProbabilityEnvelope::OnOptionListEvent,
                                    reinterpret_cast<FeedUserWord>(this));
}

void CProbabilityEnvelope::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    // Done before the null test, so that losing the data set also drops the volatility request
    // made for it.
    m_civ.Release();
    if (set == nullptr)
        return;
    // The earlier subscription has to end before m_optionList is overwritten, as its pointer is
    // needed to unsubscribe.
    ReleaseOptionList();
    // The callback reads this copy, not the setting itself. It is written before subscribing, so
    // even an event that comes at once sees the right choice.
    m_skipWeeklies = hideWeeklies != 0;
    if (IDataFeed* feed = GetDataFeed())
    {
        m_optionList = feed->GetOptionList(set->GetSymbol());
        if (m_optionList != nullptr)
            feed->SubscribeOptionList(m_optionList, &CProbabilityEnvelope::OnOptionListEvent,
                                      reinterpret_cast<FeedUserWord>(this));
    }
    // The chart's symbol is preferred because LevelVolatility looks up the reply under that name.
    // The set's own symbol serves when there is no chart or its symbol is empty.
    const std::string symbol = chart != nullptr && !chart->symbol.empty() ? chart->symbol : set->GetSymbol();
    m_civ.Request(symbol, AllCivCodes(), chart != nullptr ? chart->barsToLoad : 300);
}

void CProbabilityEnvelope::OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user)
{
    // The user word is the study's address, as passed to SubscribeOptionList.
    auto* study = reinterpret_cast<CProbabilityEnvelope*>(user);
    if (study == nullptr || list == nullptr || code != CON_LOADED)
        return;
    // Once there are expirations, later load events are ignored until Reset clears them. An empty
    // list does not count, so another load event can still fill it.
    const std::shared_ptr<const std::vector<std::int32_t>> shown = study->GetExpirations();
    if (shown && !shown->empty())
        return;
    // The list is complete once loaded, so it is read without its lock.
    auto expirations = std::make_shared<std::vector<std::int32_t>>();
    list->GetExpirations(*expirations, study->m_skipWeeklies.load());
    study->SwapExpirations(std::move(expirations));
    if (study->chart != nullptr)
        study->chart->QueueSegmentRefresh(study);
}

// The drawing reads the list under the data set's lock, so a new list is
// swapped in under it, and a reader keeps the list it took.
void CProbabilityEnvelope::SwapExpirations(std::shared_ptr<const std::vector<std::int32_t>> list)
{
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (set != nullptr)
        set->Lock();
    // The swap leaves the former list in the parameter, so this function's reference to it is
    // dropped after the unlock and the lock is held just for the exchange.
    m_expirations.swap(list);
    if (set != nullptr)
        set->Unlock();
}

std::shared_ptr<const std::vector<std::int32_t>> CProbabilityEnvelope::GetExpirations() const
{
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (set != nullptr)
        set->Lock();
    // Copying the pointer under the lock keeps the list alive for the caller, who can go on
    // reading it after a newer one has been swapped in.
    std::shared_ptr<const std::vector<std::int32_t>> list = m_expirations;
    if (set != nullptr)
        set->Unlock();
    return list;
}

void CProbabilityEnvelope::Reset()
{
    CStudy::Reset();
    // With both marks at 0, the next calculation clears the curves once the anchor is above 0 and
    // works out the historical volatility from the first bar.
    for (ProbabilityLevel& level : levels)
    {
        level.calcAnchor = 0;
        level.hvBar = 0;
    }
    // During a replay the expirations and the subscription are kept across the reset.
    if (chart != nullptr && chart->IsReplayOn())
        return;
    SwapExpirations(nullptr);
    ReleaseOptionList();
}

// --- calculation -----------------------------------------------------------------

double CProbabilityEnvelope::LevelVolatility(ProbabilityLevel& level, int k, const COperator& input,
                                             int anchor, std::int32_t anchorTime)
{
    switch (level.source)
    {
    case ProbabilityLevel::kHistorical:
    {
        CField& logDiff = *outputs[static_cast<size_t>(LogDiffOutput(k))];
        CField& hv = *outputs[static_cast<size_t>(HvOutput(k))];
        // A new length makes the cells already computed useless, so the pass starts again at bar
        // 0.
        if (level.hvLength != level.hvComputedLength)
        {
            level.hvBar = 0;
            level.hvComputedLength = level.hvLength;
        }
        // Work is done only when the anchor is not before hvBar. With 300 bars the first pass
        // leaves hvBar at 299. An anchor at 299 then recomputes that last bar on each calculation,
        // while one at 250 just reads the stored value.
        if (level.hvBar <= anchor)
        {
            // A full pass starts clean: cells of another length must not stay behind.
            if (level.hvBar == 0)
            {
                logDiff.Clear();
                hv.Clear();
            }
            // The returns come first because the volatility is computed from them, and both start
            // at the same bar.
            CalcLogReturns(input, logDiff, level.hvBar);
            CalcHistoricalVolatility(logDiff, hv, level.hvBar, level.hvLength, DIVISOR_SAMPLE);
            level.hvBar = input.count() - 1;
        }
        return hv.value(anchor);
    }
    case ProbabilityLevel::kUser:
        // The setting is a percentage and the result a fraction, so 100 becomes 1.0.
        return level.userVolatility / 100.0;
    default:
    {
        // The local pointer keeps the reply alive during the lookup. Without a reply, a chart or a
        // matching value the result is NO_VALUE, and CalculateLevel then projects nothing.
        const std::shared_ptr<const CGroupStrengthRequest> reply = m_civ.GetReply();
        double value = NO_VALUE;
        if (!reply || chart == nullptr ||
            !reply->GetSymbolValue(chart->symbol, anchorTime,
                                   VolatilitySeriesCode(level.source - ProbabilityLevel::kCivMean), value))
            return NO_VALUE;
        return value;
    }
    }
}

void CProbabilityEnvelope::CalculateLevel(int k, const COperator& input,
                                          std::span<const std::int32_t> timeAxis, int anchor,
                                          std::int32_t anchorTime, bool hybrid)
{
    ProbabilityLevel& level = levels[static_cast<size_t>(k)];
    CField& lower = *outputs[static_cast<size_t>(LowerOutput(k))];
    CField& upper = *outputs[static_cast<size_t>(UpperOutput(k))];
    // When the anchor moves forward, cells between the old and the new anchor would still show the
    // former projection, so both curves are emptied first. An anchor dragged backwards is covered
    // too, because RestartCalculation has set calcAnchor to 0.
    if (level.calcAnchor < anchor)
    {
        lower.Clear();
        upper.Clear();
    }
    level.calcAnchor = anchor;
    const double volatility = LevelVolatility(level, k, input, anchor, anchorTime);
    const double price = input.value(anchor);
    // Without a volatility or a price no new curve is written. The anchor has been recorded by
    // then, so the next call at the same bar does not clear again.
    if (volatility == NO_VALUE || price == NO_VALUE)
        return;
    const double drift = (level.useLibor != 0 ? GetInterestRatePercent() : level.interestRate) / 100.0;
    // The hybrid band takes its length setting in place of the level's probability. Otherwise the
    // probability, a percentage centred on the middle, is turned into the share below the upper
    // curve: 68.2689 / 200 + 0.5 gives about 0.8413, 0 gives 0.5 and 100 gives 1.
    if (hybrid)
        CalcProbabilityCone(timeAxis, lower, upper, anchor, price, volatility, drift, hybridLength);
    else
        CalcProbabilityEnvelope(timeAxis, lower, upper, anchorTime, -1, price,
                                level.probability / 200.0 + 0.5, volatility, drift);
}

void CProbabilityEnvelope::Calculate()
{
    if (chart == nullptr || chart->symbol.empty() || chart->interval < 0)
        return;
    CDataSet* set = chart->GetDataSet();
    const COperator* series = input.GetSeries();
    if (set == nullptr || series == nullptr || series->count() <= 0)
        return;
    m_civ.TakeFullRecalc();
    const int count = series->count();
    {
        // The levels read the set's time axis, which moves when a feed thread grows the set.
        DataSetLock lock(set);
        // The curves run past the last price, so the outputs need cells for the future bars too.
        // The larger of the two sizes is used so that the whole time axis fits.
        const int slots = set->GetCount() + set->DefaultBarCount();
        GrowFields(outputs, 0, std::max(slots, set->GetTimeAxisSize()), kSpareCells, false);

        int anchor = count - 1;
        // A fixed date counts only if it is found among the bars of the series; otherwise the last
        // bar remains the anchor.
        if (followLastBar == 0 && anchorDate != -1)
        {
            const int found = set->FindIndex(anchorDate);
            if (found != -1 && found < count)
                anchor = found;
        }
        const std::int32_t anchorTime = set->GetTime(anchor);
        // The pane may place this time at another index than the data set does. A negative answer
        // keeps the index found above, and the cap keeps the anchor on a bar that has a price.
        if (chart->timeScalePane != nullptr)
        {
            const int mapped = chart->timeScalePane->TimeToIndex(anchorTime);
            if (mapped >= 0)
                anchor = std::min(mapped, count - 1);
        }
        const bool hybrid = cone == 0 && useHybrid != 0;
        const std::span<const std::int32_t> timeAxis = set->GetTimeAxis();
        // Levels switched off are skipped and keep their old cells; the drawing, range and data
        // window code tests `enabled` for that reason.
        for (int k = 0; k < kLevels; ++k)
            if (levels[static_cast<size_t>(k)].enabled != 0)
                CalculateLevel(k, *series, timeAxis, anchor, anchorTime, hybrid);
    }
    // The future bars count as computed. With 300 prices and 20 extra bars the last computed index
    // is 319, so GetValueRange still works when the view begins after the last price. The lock's
    // scope has ended here, before the dependents are recalculated.
    SetLastComputed(count + set->DefaultBarCount() - 1);
    RecalcDependents();
}

// --- drawing -----------------------------------------------------------------------

void CProbabilityEnvelope::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                          const CTimeScalePane* timeAxis)
{
    // Shading appears only while the anchor follows the last bar; with a fixed anchor the curves
    // are drawn without it.
    if (!shown || followLastBar == 0 || GetLastComputed() <= 0)
        return;
    const COLORREF background = ChartBackground();
    // Counting down paints level 0 last, so its shade lies over those of the other levels.
    for (int k = kLevels - 1; k >= 0; --k)
    {
        const ProbabilityLevel& level = levels[static_cast<size_t>(k)];
        const CField& lower = *outputs[static_cast<size_t>(LowerOutput(k))];
        if (level.enabled == 0 || level.shade == 0 || lower.count() <= 0)
            continue;
        const auto colour = static_cast<COLORREF>(level.pen.color);
        const COLORREF strong = BlendColor(background, colour, kStrongShade);
        const COLORREF faint = BlendColor(background, colour, kFaintShade);
        FillBetweenSeriesGradient3(dc, plot, valueAxis, timeAxis,
                                   *outputs[static_cast<size_t>(UpperOutput(k))], lower, strong, faint,
                                   strong);
    }
}

void CProbabilityEnvelope::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                const CTimeScalePane* timeAxis)
{
    if (!shown || dc == nullptr || GetLastComputed() <= 0)
        return;
    // One list is taken for the whole drawing, so the markers and the labels agree even if a new
    // one arrives meanwhile.
    const std::shared_ptr<const std::vector<std::int32_t>> expirations = GetExpirations();
    const bool hasExpirations = showExpirations != 0 && expirations && !expirations->empty();
    // Drawn before the curves, so that the curves lie on top of the expiration lines.
    if (hasExpirations)
        DrawVerticalMarkers(dc, plot, timeAxis, *expirations, -1, expirationColor);
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    for (int k = kLevels - 1; k >= 0; --k)
    {
        const ProbabilityLevel& level = levels[static_cast<size_t>(k)];
        const CField& lower = *outputs[static_cast<size_t>(LowerOutput(k))];
        const CField& upper = *outputs[static_cast<size_t>(UpperOutput(k))];
        if (level.enabled == 0 || lower.count() <= 0)
            continue;
        // While a curve is being dragged, period markers are added to the curves of the enabled
        // levels.
        if (m_dragging)
        {
            DrawPeriodMarkers(dc, plot, valueAxis, timeAxis, lower, level.pen);
            DrawPeriodMarkers(dc, plot, valueAxis, timeAxis, upper, level.pen);
        }
        // Solid and without markers, whatever the pen record says.
        CPenStyle pen = level.pen;
        pen.penStyle = PS_SOLID;
        pen.markerType = 0;
        DrawSeriesPolylineGdiplus(&graphics, plot, valueAxis, timeAxis, lower, pen);
        DrawSeriesPolylineGdiplus(&graphics, plot, valueAxis, timeAxis, upper, pen);
        if (hasExpirations && showLabels != 0)
            DrawEnvelopeLabels(dc, plot, valueAxis, timeAxis, *expirations, upper, lower,
                               chart != nullptr ? chart->GetColors().text : RGB(0, 0, 0));
    }
}

void CProbabilityEnvelope::GetValueRange(int firstBar, int lastBar)
{
    if (lastBar < 0 || !IsComputed() || firstBar > GetLastComputed())
        return;
    // The range starts inverted so that the first value found sets both ends. If no level is
    // enabled it stays empty.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
    for (int k = 0; k < kLevels; ++k)
        if (levels[static_cast<size_t>(k)].enabled != 0)
            for (int output : {LowerOutput(k), UpperOutput(k)})
                SeriesExtendMinMax(*outputs[static_cast<size_t>(output)], firstBar, lastBar, rangeLow,
                                   rangeHigh);
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    for (int k = 0; k < kLevels; ++k)
    {
        const ProbabilityLevel& level = levels[static_cast<size_t>(k)];
        if (level.enabled == 0)
            continue;
        // The badge is filled with the level's colour, and its text is black or white according to
        // the contrast with that fill.
        const auto fill = static_cast<COLORREF>(level.pen.color);
        for (int output : {UpperOutput(k), LowerOutput(k)})
            valueScale.AddBadge(outputs[static_cast<size_t>(output)]->value(lastBar), 4,
                                ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
    }
}

void CProbabilityEnvelope::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag)
        return;
    for (int k = 0; k < kLevels; ++k)
    {
        const ProbabilityLevel& level = levels[static_cast<size_t>(k)];
        if (level.enabled == 0)
            continue;
        for (int output : {UpperOutput(k), LowerOutput(k)})
        {
            const CField& field = *outputs[static_cast<size_t>(output)];
            rows.AddRow(field.Name().c_str(), level.pen.color, field.value(bar), 4);
        }
    }
}

// --- dragging the anchor -------------------------------------------------------------

bool CProbabilityEnvelope::OnMouseDown(CDataPane*, const CVerticalPriceScale& valueAxis,
                                       const CTimeScalePane* timeAxis, UINT, int x, int y)
{
    if (chart == nullptr || chart->GetDataSet() == nullptr)
        return false;
    for (int k = 0; k < kLevels; ++k)
    {
        if (levels[static_cast<size_t>(k)].enabled == 0)
            continue;
        // The first hit wins, so where curves overlap the lowest level is taken, and its lower
        // curve before its upper one.
        for (int output : {LowerOutput(k), UpperOutput(k)})
        {
            const int bar = HitTestSeries(valueAxis, timeAxis, x, y, *outputs[static_cast<size_t>(output)]);
            if (bar >= 0)
            {
                // This is the bar under the mouse, not the anchor. OnMouseDrag moves the anchor by
                // the difference from it, so a curve can be gripped anywhere along its length.
                m_dragBar = bar;
                m_dragging = true;
                return true;
            }
        }
    }
    return false;
}

int CProbabilityEnvelope::CurrentAnchorIndex() const
{
    // The chart must exist when this is called; OnMouseDrag checks it beforehand.
    if (followLastBar != 0)
        return chart->GetBarCount() - 1;
    CDataSet* set = chart->GetDataSet();
    if (set == nullptr || anchorDate == -1)
        return -1;
    DataSetLock lock(set);
    // The stored date is first aligned to the set's bars, then looked up in the pane's indexes or,
    // without a pane, in those of the set.
    const std::int32_t aligned = set->AlignTime(anchorDate);
    return chart->timeScalePane != nullptr ? chart->timeScalePane->TimeToIndex(aligned)
                                           : set->FindIndex(aligned);
}

bool CProbabilityEnvelope::OnMouseDrag(double, int bar)
{
    if (!m_dragging || bar == m_dragBar || chart == nullptr)
        return false;
    const int delta = bar - m_dragBar;
    // Updated at once, so that each event adds only its own step. Gripping at bar 310 and moving
    // to 305 shifts an anchor at 299 to 294, and a further move to 304 brings it to 293.
    m_dragBar = bar;
    const int current = CurrentAnchorIndex();
    if (current == -1)
        return false;
    const int moved = current + delta;
    // Leaving the bars at either end returns the anchor to the last bar. With 300 bars, one step
    // right from 299 gives 300 and follows the last bar again.
    if (moved < 0 || moved >= chart->GetBarCount())
        followLastBar = 1;
    else
    {
        followLastBar = 0;
        CDataSet* set = chart->GetDataSet();
        DataSetLock lock(set);
        // The anchor is kept as a time, not an index, so it stays on its bar when the indexes
        // shift.
        anchorDate = chart->timeScalePane != nullptr ? chart->timeScalePane->IndexToTime(moved)
                                                     : (set != nullptr ? set->GetTime(moved) : -1);
    }
    RestartCalculation();
    return true;
}

bool CProbabilityEnvelope::OnMouseUp(CDataPane*)
{
    if (!m_dragging)
        return false;
    m_dragging = false;
    m_dragBar = -1;
    return true;
}

void CProbabilityEnvelope::RestartCalculation()
{
    // Besides the study's own progress, the marks of the levels must go back to 0; otherwise a
    // curve dragged backwards would keep cells of its former projection.
    SetLastComputed(0);
    for (ProbabilityLevel& level : levels)
    {
        level.calcAnchor = 0;
        level.hvBar = 0;
    }
}

// --- properties, title and record -----------------------------------------------------

void CProbabilityEnvelope::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CProbabilityEnvelopeProperties*>(&block);
    if (edited == nullptr)
        return;
    // The assignment below overwrites `cone` as well. It is put back because editing the settings
    // must not turn an envelope into a cone or the reverse.
    const int mode = cone;
    static_cast<CProbabilityEnvelopeProperties&>(*this) = *edited;
    cone = mode;
    if (cone != 0)
    {
        useHybrid = 0;
        hybridLength = 0;
    }
    // Refreshes the copy used by the option list callback. Expirations already held are not
    // filtered again here; the new choice applies to the next list that is read.
    m_skipWeeklies = hideWeeklies != 0;
}

int CProbabilityEnvelope::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    if (cone != 0)
        return RunProbabilityDialog<CDlgPropProbabilityCone>(*this, parent, choices, isNew);
    // The envelope's dialog belongs to the main window.
    return RunProbabilityDialog<CDlgPropProbabilityEnvelope>(*this, nullptr, choices, isNew);
}

void CProbabilityEnvelope::GetTitle(std::string& title) const
{
    if (cone == 0)
    {
        // An envelope shows level 0 alone, with one decimal, so 68.2689 reads 68.3. A cone lists
        // the probabilities of all its levels, including those switched off.
        title = "Probability Envelope(" + NumberToText(levels[0].probability, 1) + ")";
        return;
    }
    title = "Probability Cone(";
    for (int k = 0; k < kLevels; ++k)
        title += (k > 0 ? "," : "") + NumberToText(levels[static_cast<size_t>(k)].probability, 1);
    title += ")";
}

COLORREF CProbabilityEnvelope::GetColor() const
{
    return static_cast<COLORREF>(levels[0].pen.color);
}

bool CProbabilityEnvelope::Load(CFlexiStore& store)
{
    const bool loaded = LoadStudyRecord(store, this);
    // The output names contain the probabilities, so they are rebuilt after the record has been
    // read, even if the load reports failure.
    UpdateOutputNames();
    return loaded;
}

void CProbabilityEnvelope::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}
