/*
 * Finds turning-point setups for ten kinds of oscillator settings and follows each one to its
 * target and its trailing exit. Calculate drives the work: it scans every shown kind into a long
 * and a short list, drops setups that fail confirmation, drops those a higher kind also has on the
 * same bar, then records target and exit bars and the first bar to display. Each step edits the
 * lists the step before it left, so their order matters. The settled sets and scan states live on
 * between calculations until Reset. The rest keeps the settings: defaults, comparison, and tagged
 * records that are read back with their ranges limited.
 */
#include "studies/trend/EWTP.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/OscillatorKernels.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/VolatilityKernels.h"

#include <algorithm>
#include <cfloat>

namespace ewtp
{
// Price study outputs the scans read.
constexpr int kHighInput = 1;
constexpr int kLowInput = 2;
constexpr int kTypicalInput = 5;
constexpr int kHAOpenInput = 8;
constexpr int kHACloseInput = 11;

// Constants every kind shares.
constexpr int kStdDevPeriod = 100;
constexpr double kCCIPeakThreshold = 100.0;
// Length of the fixed ATR each scan gets besides the one with the user's length.
constexpr int kSwingAtrPeriod = 14;
// Bars averaged for the tight trailing line; the loose one averages kLoosePeriod. Both are then
// moved kShift bars to the right.
constexpr int kTrailPeriod = 3;
constexpr int kLoosePeriod = 5;
constexpr int kRegressionBars = 5;

// The settings of one kind, in record order.
struct KindIntField
{
    std::int32_t tag;
    int EWTPSetupSettings::*field;
};
// SaveKind and LoadKind both walk this table, so an integer setting added here is written and read
// without further code. Tag 405 also names a study-wide switch; the two do not mix, since this one
// is read inside the kind's own group.
constexpr KindIntField kKindIntFields[] = {
    {128, &EWTPSetupSettings::show},         {340, &EWTPSetupSettings::lines},
    {368, &EWTPSetupSettings::zones},        {416, &EWTPSetupSettings::atrLength},
    {405, &EWTPSetupSettings::mode},         {404, &EWTPSetupSettings::trailingStop},
    {142, &EWTPSetupSettings::trailingMode},
};
constexpr std::int32_t kTagMultiplier = 415;

struct SwitchField
{
    std::int32_t tag;
    int CEWTPProperties::*field;
};
constexpr SwitchField kSwitchFields[] = {
    {CEWTPProperties::kTagHideOverlaps, &CEWTPProperties::hideOverlaps},
    {CEWTPProperties::kTagConfirmedOnly, &CEWTPProperties::confirmedOnly},
    {CEWTPProperties::kTagShowRecent, &CEWTPProperties::showRecent},
    {CEWTPProperties::kTagRecentCount, &CEWTPProperties::recentCount},
    {CEWTPProperties::kTagHeikinAshi, &CEWTPProperties::heikinAshi},
};

// Writes an outer group holding an inner group of settings followed by the pen. LoadKind opens and
// closes its groups in the same order, so a change to one must be made in the other.
void SaveKind(CFlexiStore& store, const EWTPSetupSettings& kind)
{
    store.BeginGroup();
    store.BeginGroup();
    for (const KindIntField& field : kKindIntFields)
    {
        store.WriteInt(field.tag, kind.*field.field);
        // The multiplier is the only double and cannot sit in the integer table, so it is written
        // right after the ATR length. The test hangs on that entry's tag: if the entry's tag
        // changed alone, the multiplier would no longer be saved.
        if (field.tag == 416)
            store.WriteDouble(kTagMultiplier, kind.multiplier);
    }
    store.EndGroup();
    kind.pen.Save(store);
    store.EndGroup();
}

void LoadKind(CFlexiStore& store, EWTPSetupSettings& kind)
{
    store.BeginGroup();
    store.BeginGroup();
    // Records are matched by tag and value type, not by position. Unknown ones are passed over,
    // and a setting without a record keeps the value it had before the load.
    while (const FlexiRecord* r = store.ReadNext())
    {
        if (r->tag == kTagMultiplier && r->kind == CFlexiStore::kindDouble)
            kind.multiplier = r->GetDouble();
        else if (r->kind == CFlexiStore::kindInt)
            for (const KindIntField& field : kKindIntFields)
                if (field.tag == r->tag)
                    kind.*field.field = r->GetInt();
    }
    store.EndGroup();
    kind.pen.Load(store);
    store.EndGroup();
    // Outside bytes must not ask for windows longer than any chart, nor for a
    // mode the dialog does not offer.
    kind.atrLength = std::clamp(kind.atrLength, CEWTPProperties::kMinLength, CEWTPProperties::kMaxLength);
    // Four confirmation modes, 0 to 3, and below three trailing modes, 0 to 2: a stored mode of 9
    // becomes 3, a stored -1 becomes 0.
    kind.mode = std::clamp(kind.mode, 0, 3);
    kind.trailingMode = std::clamp(kind.trailingMode, 0, 2);
    if (kind.pen.markerType == 7)
        kind.pen.markerType = 5;
}

// Builds a pen that shows only its marker: with the line switched off, the look comes from the
// marker's type, size and colour.
CPenStyle MarkerPen(int type, int size, COLORREF color)
{
    CPenStyle pen;
    pen.penStyle = 5; // no line
    pen.width = 2;
    pen.color = 0;
    pen.markerType = type;
    pen.markerSize = size;
    pen.markerColor = static_cast<std::int32_t>(color);
    return pen;
}

// Collects the distinct setup bars of a list.
void AddBars(const std::vector<TurningPointSetup>& setups, std::set<int>& bars)
{
    for (const TurningPointSetup& setup : setups)
        bars.insert(setup.bar);
}

// The first bar from `from` to `to` - 1 where the test holds for values present.
template <class Test> int FirstBar(int from, int to, Test test)
{
    // A negative start is raised to 0, and an empty range falls through to -1, the same value the
    // setups use for "not reached yet".
    for (int i = std::max(from, 0); i < to; ++i)
        if (test(i))
            return i;
    return -1;
}
} // namespace ewtp

// Compares every setting, the pen word by word and the multiplier exactly. A setting added to the
// struct must be added here too, or a change to it would go unnoticed by this comparison.
bool EWTPSetupSettings::operator==(const EWTPSetupSettings& other) const
{
    return show == other.show && lines == other.lines && zones == other.zones &&
           atrLength == other.atrLength && multiplier == other.multiplier && mode == other.mode &&
           pen.penStyle == other.pen.penStyle && pen.width == other.pen.width &&
           pen.color == other.pen.color && pen.markerType == other.pen.markerType &&
           pen.markerSize == other.pen.markerSize && pen.markerColor == other.pen.markerColor &&
           trailingStop == other.trailingStop && trailingMode == other.trailingMode;
}

// --- CEWTPProperties -----------------------------------------------------------------

void CEWTPProperties::SaveFields(CFlexiStore& store) const
{
    for (const ewtp::SwitchField& field : ewtp::kSwitchFields)
        store.WriteInt(field.tag, this->*field.field);
}

void CEWTPProperties::SavePenList(CFlexiStore& store) const
{
    // The kinds carry no number of their own in the record; LoadPenList gives the groups back by
    // position, so the order of the kinds is part of the stored format.
    for (const EWTPSetupSettings& kind : kinds)
        ewtp::SaveKind(store, kind);
}

void CEWTPProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    for (const ewtp::SwitchField& field : ewtp::kSwitchFields)
        if (field.tag == record.tag)
            this->*field.field = record.GetInt();
    // Runs after any integer record, which does no harm when another switch was read.
    // UpdateDisplayFrom steps back recentCount - 1 bars, so a stored 0 has to become 1.
    recentCount = std::clamp(recentCount, kMinLength, kMaxLength);
}

void CEWTPProperties::LoadPenList(CFlexiStore& store)
{
    for (EWTPSetupSettings& kind : kinds)
        ewtp::LoadKind(store, kind);
}

void CEWTPProperties::SetDefaults()
{
    struct Look
    {
        double multiplier;
        int type;
        int size;
        COLORREF color;
    };
    // One row per kind, in the order of KindTable. Kind 6, for example, starts with multiplier 1.1
    // and marker type 5 at size 19.
    static constexpr Look kLooks[kKinds] = {
        {1.0, 3, 11, RGB(0xD0, 0xCC, 0xB8)}, {1.0, 3, 11, RGB(0xD0, 0xCC, 0xB8)},
        {1.0, 3, 11, RGB(0xD0, 0xCC, 0xB8)}, {1.0, 3, 11, RGB(0xD0, 0xCC, 0xB8)},
        {1.0, 3, 11, RGB(0xCC, 0x33, 0xCC)}, {1.0, 3, 11, RGB(0xCC, 0x33, 0xCC)},
        {1.1, 5, 19, RGB(0xCC, 0xCC, 0x33)}, {1.3, 4, 19, RGB(0x66, 0x99, 0xFF)},
        {1.5, 2, 15, RGB(0xFF, 0x66, 0x33)}, {1.5, 2, 15, RGB(0xFF, 0x66, 0x33)},
    };
    for (size_t k = 0; k < kinds.size(); ++k)
    {
        // A fresh object resets the settings not listed above to their member initialisers, so
        // nothing of an earlier edit survives.
        EWTPSetupSettings settings;
        settings.multiplier = kLooks[k].multiplier;
        settings.pen = ewtp::MarkerPen(kLooks[k].type, kLooks[k].size, kLooks[k].color);
        kinds[k] = settings;
    }
    hideOverlaps = 1;
    confirmedOnly = 1;
    showRecent = 1;
    recentCount = 1;
    heikinAshi = 0;
}

// --- CEWTP: identity -----------------------------------------------------------------

const std::array<EWTPSetupKind, CEWTP::kKinds>& CEWTP::KindTable()
{
    // A row's position is the kind's identity: it selects the block of twelve outputs, the stored
    // group, the default look and the rank when overlaps are removed. Rows must therefore not be
    // reordered. The ninth value, bandK, chooses the scan: 0 takes the zero-line scan, anything
    // else the banded one.
    static const std::array<EWTPSetupKind, kKinds> table = {{
        {"Dynamic", 5, 35, 11, 21, 2.0, 1.0, 0, 0, false, 0.2, 0.3, 0.62, 4.25, {13, 9, 5}},
        {"Dynamic", 5, 35, 21, 35, 2.0, 0, 0, 0, false, 0.2, 0.3, 0.62, 4.25, {13, 9, 5}},
        {"Dynamic", 5, 35, 35, 55, 1.0, 0, 0, 1.0, true, 0.2, 0.3, 0.62, 4.25, {13, 9, 5}},
        {"Dynamic", 5, 35, 55, 90, 2.0, 1.0, 0, 1.0, true, 0.2, 0.3, 0.62, 4.25, {13, 9, 5}},
        {"Ultra Short Term", 5, 35, 9, 21, 2.0, 2.0, 0, 0, false, 0.2, 0.3, 0.62, 4.25, {13, 9, 5}},
        {"Ultra Short Term", 5, 35, 9, 21, 2.0, 2.0, 0, 0, false, 0.2, 0.3, 0.62, 4.25, {13, 9, 5}},
        {"Short Term", 5, 35, 21, 35, 2.5, 0.5, 0, 0, false, 0.2, 0.3, 0.58, 4.75, {21, 14, 8}},
        {"Medium Term", 5, 35, 35, 55, 2.0, 0, 0, 1.0, false, 0.2, 0.3, 0.62, 6.0, {35, 20, 12}},
        {"Long Term", 10, 70, 105, 105, 2.0, 0, -75, 2.0, false, 0.2, 0.3, 0.62, 8.0, {55, 30, 15}},
        {"Long Term", 5, 35, 55, 90, 3.0, 0, 0, 2.0, true, 0.2, 0.3, 0.55, 7.0, {55, 30, 15}},
    }};
    return table;
}

// Interval code -1 takes the weekly count and -2 the monthly one; every other code, including the
// 0 that Interval gives without a chart, takes the first. Kind 7 thus expires after 20, 12 or 35
// bars.
int CEWTP::ExpiryBars(int kind, int interval)
{
    const EWTPSetupKind& row = KindTable()[Index(kind)];
    if (interval == -1)
        return row.expiryBars[1];
    if (interval == -2)
        return row.expiryBars[2];
    return row.expiryBars[0];
}

CEWTP::CEWTP(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    overlay = true;
    // All 124 outputs, ten kinds times twelve plus the four shared lines, must exist from the
    // start because the code reaches them by fixed index.
    for (int i = 0; i < kOutputCount; ++i)
        AddField(outputs, "", FIELD_NO_INPUT);
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
    {
        SetSource(sourceStudy, 3);
        numberFormat = StudyFormatCode(sourceStudy->numberFormat);
        valueScale.formatCode = numberFormat;
    }
}

void CEWTP::GetTitle(std::string& title) const
{
    title = "KV Elliott Wave Turning Points";
}

int CEWTP::Interval() const
{
    return chart != nullptr ? chart->interval : 0;
}

// Copies the settings part alone, so the setup lists, settled bars and scan states stay as they
// are. A block of another study's type is ignored.
void CEWTP::ApplyProperties(const CStudyProperties& block)
{
    if (const auto* edited = dynamic_cast<const CEWTPProperties*>(&block))
        static_cast<CEWTPProperties&>(*this) = *edited;
}

bool CEWTP::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CEWTP::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}

// Settled bars and scan states are tied to bar numbers of the data seen so far, so they must go
// together with the lists. Clearing the pressed setup also lets Calculate run again.
void CEWTP::Reset()
{
    CStudy::Reset();
    for (int k = 0; k < kKinds; ++k)
    {
        m_long[Index(k)].clear();
        m_short[Index(k)].clear();
        m_settledLong[Index(k)].clear();
        m_settledShort[Index(k)].clear();
        m_states[Index(k)] = TurningPointTracker();
    }
    m_displayFrom = 0;
    m_pressed = Hit();
}

// --- CEWTP: calculation --------------------------------------------------------------

void CEWTP::Calculate()
{
    // A pressed setup is remembered by its index in a list. Rescanning or erasing entries would
    // shift the list under that index, so the work waits until the press ends.
    if (IsPressed() || input.source == nullptr)
        return;
    const COperator* highs = input.source->GetStudyOutput(ewtp::kHighInput);
    const COperator* lows = input.source->GetStudyOutput(ewtp::kLowInput);
    const COperator* typical = input.source->GetStudyOutput(ewtp::kTypicalInput);
    // The later steps dereference these outputs without a test of their own, so this check has to
    // come before any of them.
    if (highs == nullptr || lows == nullptr || typical == nullptr)
        return;
    int from = 0;
    const COperator* closes = BeginCalculate(1, from);
    if (closes == nullptr)
        return;
    const int count = closes->count();
    // The displaced averages write kShift cells past the last bar: 100 bars need 103 cells.
    GrowFields(outputs, 0, count + kShift, kSpareCells, false);
    for (int k = 0; k < kKinds; ++k)
        if (kinds[Index(k)].show != 0)
            ScanKind(k, *closes, from);
    // The trailing lines depend on prices alone, so they are computed once for all kinds. With the
    // shift of 3, the tight line at bar 10 is the average of bars 5 to 7, which keeps a bar's own
    // price out of the level it is tested against.
    CalcMovingAverage(*highs, *outputs[kTightHighs], from, ewtp::kTrailPeriod, kShift, MA_SIMPLE);
    CalcMovingAverage(*lows, *outputs[kTightLows], from, ewtp::kTrailPeriod, kShift, MA_SIMPLE);
    CalcMovingAverage(*highs, *outputs[kLooseHighs], from, ewtp::kLoosePeriod, kShift, MA_SIMPLE);
    CalcMovingAverage(*lows, *outputs[kLooseLows], from, ewtp::kLoosePeriod, kShift, MA_SIMPLE);
    // Confirmation comes before the overlap test; otherwise a higher kind's setup that is about to
    // be dropped could first remove a lower kind's valid one on the same bar.
    if (confirmedOnly != 0)
        ApplyConfirmation();
    if (hideOverlaps != 0)
        RemoveOverlaps();
    TrackTargetsAndExits();
    EndCalculate(count);
    UpdateDisplayFrom();
}

// Fills the kind's twelve outputs from bar `from` on, then hands them to one of the two scans,
// which add setups to the long and short lists. The oscillator comes first because the deviation
// and both CCIs are computed from it, not from the price.
void CEWTP::ScanKind(int kind, const COperator& close, int from)
{
    const EWTPSetupKind& row = KindTable()[Index(kind)];
    const EWTPSetupSettings& settings = kinds[Index(kind)];
    // Kind 7's deviation, for example, is output 7 * 12 + 3 = 87.
    const auto out = [&](int which) -> CField& { return *outputs[static_cast<size_t>(kind * 12 + which)]; };
    const COperator& highs = *input.source->GetStudyOutput(ewtp::kHighInput);
    const COperator& lows = *input.source->GetStudyOutput(ewtp::kLowInput);
    const COperator& typical = *input.source->GetStudyOutput(ewtp::kTypicalInput);
    CalcPriceOscillator(typical, out(kOsc), out(kFastMA), out(kSlowMA), from, row.fastPeriod, 0,
                        row.slowPeriod, 0, MA_SIMPLE);
    // The deviation is taken of the oscillator's absolute value, so swings above and below zero
    // count alike.
    CalcRollingStdDev(CAbsValueOperator(out(kOsc)), out(kStdDev), from, ewtp::kStdDevPeriod,
                      ewtp::kStdDevPeriod - 1);
    CalcCCI(out(kOsc), out(kCCIAMA), out(kCCIA), from, row.cciAPeriod);
    CalcCCI(out(kOsc), out(kCCIBMA), out(kCCIB), from, row.cciBPeriod);
    const CTrueRangeOperator trueRange(highs, lows, close);
    CalcMovingAverage(trueRange, out(kATR14), from, ewtp::kSwingAtrPeriod, 0, MA_SIMPLE);
    CalcMovingAverage(trueRange, out(kATRUser), from, settings.atrLength, 0, MA_SIMPLE);
    CalcMovingAverage(highs, out(kHighs3), from, ewtp::kTrailPeriod, kShift, MA_SIMPLE);
    CalcMovingAverage(lows, out(kLows3), from, ewtp::kTrailPeriod, kShift, MA_SIMPLE);

    std::vector<TurningPointSetup>& longs = m_long[Index(kind)];
    std::vector<TurningPointSetup>& shorts = m_short[Index(kind)];
    // A run from bar 0 finds every setup again, so old entries would appear twice. A later start
    // keeps the earlier setups.
    if (from == 0)
    {
        longs.clear();
        shorts.clear();
    }
    const COperator* haOpen = input.source->GetStudyOutput(ewtp::kHAOpenInput);
    const COperator* haClose = input.source->GetStudyOutput(ewtp::kHACloseInput);
    // Held by reference, so that a run starting at a later bar can go on from where the scan
    // stood.
    TurningPointTracker& state = m_states[Index(kind)];
    if (row.bandK == 0)
        FindTurningPointSetups(out(kOsc), out(kStdDev), out(kCCIA), out(kCCIB), highs, lows, close, haOpen,
                               haClose, out(kATR14), out(kATRUser), longs, shorts, from, row.armK,
                               ewtp::kCCIPeakThreshold, row.strengthK, row.cciBFloor, row.entry1Fraction,
                               row.entry2Fraction, row.target1Fraction, row.swingMultiple,
                               settings.multiplier, true, ewtp::kRegressionBars, heikinAshi != 0, state);
    else
        FindTurningPointSetupsAlt(out(kOsc), out(kStdDev), out(kCCIA), out(kCCIB), highs, lows, close, haOpen,
                                  haClose, out(kATR14), out(kATRUser), longs, shorts, from, row.armK,
                                  ewtp::kCCIPeakThreshold, row.strengthK, row.cciBFloor, row.bandK,
                                  row.fadeReset ? 1 : 0, row.entry1Fraction, row.entry2Fraction,
                                  row.target1Fraction, row.swingMultiple, settings.multiplier, true,
                                  ewtp::kRegressionBars, heikinAshi != 0, state);
}

// Tests each shown kind's setups with the rule of its mode and erases those not confirmed. A kind
// for which no rule is made keeps all its setups. Bars that pass for good go into the settled sets
// and skip the test in later runs.
void CEWTP::ApplyConfirmation()
{
    const COperator& highs = *input.source->GetStudyOutput(ewtp::kHighInput);
    const COperator& lows = *input.source->GetStudyOutput(ewtp::kLowInput);
    const int count = std::min(highs.count(), lows.count());
    for (int k = 0; k < kKinds; ++k)
    {
        const EWTPSetupSettings& settings = kinds[Index(k)];
        const auto rule = MakeTurningPointConfirm(settings.mode);
        if (settings.show == 0 || rule == nullptr)
            continue;
        const int expiry = ExpiryBars(k, Interval());
        for (const bool isLong : {true, false})
        {
            std::vector<TurningPointSetup>& list = List(k, isLong);
            std::set<int>& settled = isLong ? m_settledLong[Index(k)] : m_settledShort[Index(k)];
            const auto test = [&](TurningPointSetup& setup, int horizon)
            {
                if (isLong)
                    rule->ConfirmLong(setup, highs, lows, highs, horizon);
                else
                    rule->ConfirmShort(setup, highs, lows, highs, horizon);
            };
            // Walks backwards so that erasing an entry moves only entries already handled.
            for (size_t i = list.size(); i-- > 0;)
            {
                TurningPointSetup& setup = list[i];
                if (settled.count(setup.bar) != 0)
                {
                    // The flag is set again because a rescan may have built this setup anew.
                    setup.confirmed = true;
                    continue;
                }
                test(setup, expiry);
                if (!setup.confirmed)
                {
                    list.erase(list.begin() + static_cast<long>(i));
                    continue;
                }
                // An open window keeps the setup while its cancel level holds; only
                // reaching the level settles it, so an open one is tested again.
                bool reached = count >= setup.bar + expiry;
                if (!reached)
                {
                    // The probe asks whether the bars present are already enough. With a setup at
                    // bar 40, an expiry of 13 and 45 bars, the window stays open until 53 bars
                    // exist, so the horizon is 5. A copy is tested so that the shorter horizon
                    // leaves no trace in the listed setup.
                    TurningPointSetup probe = setup;
                    test(probe, count - setup.bar);
                    reached = probe.confirmed;
                }
                if (reached)
                    settled.insert(setup.bar);
            }
        }
    }
}

void CEWTP::RemoveOverlaps()
{
    // Goes from the highest kind down, and each kind clears its bars from all shown kinds below
    // it. With longs at bar 50 in kinds 2 and 7, only kind 7's stays. Longs and shorts are
    // compared separately, so a long never hides a short. Kind 0 has nothing below it.
    for (int j = kKinds - 1; j > 0; --j)
    {
        if (kinds[Index(j)].show == 0)
            continue;
        for (const bool isLong : {true, false})
        {
            std::set<int> taken;
            ewtp::AddBars(List(j, isLong), taken);
            if (taken.empty())
                continue;
            for (int k = 0; k < j; ++k)
            {
                if (kinds[Index(k)].show == 0)
                    continue;
                std::vector<TurningPointSetup>& lower = List(k, isLong);
                std::erase_if(lower, [&](const TurningPointSetup& s) { return taken.count(s.bar) != 0; });
            }
        }
    }
}

// Fills three bar numbers per setup: target reached, first stage of the two-stage stop, and exit.
// Each holds -1 until found. A target or exit once found is not searched again, while open ones
// are retried on every calculation as bars arrive.
void CEWTP::TrackTargetsAndExits()
{
    const COperator& highs = *input.source->GetStudyOutput(ewtp::kHighInput);
    const COperator& lows = *input.source->GetStudyOutput(ewtp::kLowInput);
    const int count = std::min(highs.count(), lows.count());
    for (int k = 0; k < kKinds; ++k)
    {
        const EWTPSetupSettings& settings = kinds[Index(k)];
        if (settings.show == 0)
            continue;
        const int expiry = ExpiryBars(k, Interval());
        for (const bool isLong : {true, false})
        {
            const COperator& prices = isLong ? lows : highs;
            const COperator& tight = *Output(isLong ? kTightLows : kTightHighs);
            const COperator& loose = *Output(isLong ? kLooseLows : kLooseHighs);
            // Long: the low at or below the line; short: the high at or above it.
            const auto crosses = [&](const COperator& line)
            {
                return [&prices, isLong, series = &line](int i)
                {
                    const double price = prices.value(i);
                    const double level = series->value(i);
                    if (price == NO_VALUE || level == NO_VALUE)
                        return false;
                    return isLong ? price <= level : price >= level;
                };
            };
            for (TurningPointSetup& setup : List(k, isLong))
            {
                std::int32_t& targetBar = setup.studyBars[0];
                std::int32_t& firstStage = setup.studyBars[1];
                std::int32_t& exitBar = setup.studyBars[2];
                if (targetBar == -1)
                {
                    // The setup bar itself counts, and the window ends before bar + expiry: a
                    // setup at bar 40 with expiry 13 looks at bars 40 to 52, or fewer if the data
                    // ends sooner.
                    const int end = std::min(count, setup.bar + expiry);
                    targetBar = ewtp::FirstBar(
                        setup.bar, end,
                        [&](int i)
                        {
                            const double price = isLong ? highs.value(i) : lows.value(i);
                            if (price == NO_VALUE)
                                return false;
                            return isLong ? price >= setup.thirdLevel : price <= setup.thirdLevel;
                        });
                }
                // Without a target there is no exit to look for, since the stop starts only once
                // the target is reached.
                if (targetBar == -1 || exitBar != -1)
                    continue;
                switch (settings.trailingMode)
                {
                case 2:
                    // The search begins one bar after the target, so the target bar cannot also be
                    // the exit. Crossing the tight line only arms the second stage.
                    firstStage = ewtp::FirstBar(targetBar + 1, count, crosses(tight));
                    if (firstStage != -1)
                        exitBar = ewtp::FirstBar(firstStage, count, crosses(loose));
                    break;
                case 1:
                    exitBar = ewtp::FirstBar(targetBar + 1, count, crosses(loose));
                    break;
                default:
                    exitBar = ewtp::FirstBar(targetBar + 1, count, crosses(tight));
                    break;
                }
            }
        }
    }
}

void CEWTP::UpdateDisplayFrom()
{
    m_displayFrom = 0;
    if (showRecent == 0)
        return;
    // A set counts a bar once even when several kinds, or a long and a short, share it.
    std::set<int> bars;
    for (int k = 0; k < kKinds; ++k)
    {
        ewtp::AddBars(m_long[Index(k)], bars);
        ewtp::AddBars(m_short[Index(k)], bars);
    }
    // With fewer bars than asked for, the start stays at 0 and everything shows. Otherwise the
    // start is the oldest of the wanted bars: for bars 10, 25 and 40 with a count of 2 it is 25.
    if (static_cast<int>(bars.size()) < recentCount)
        return;
    auto it = bars.rbegin();
    std::advance(it, recentCount - 1);
    m_displayFrom = *it;
}

void CEWTP::GetValueRange(int, int)
{
    // High below low is the neutral start of a minimum and maximum search, so merging this range
    // with another leaves the other unchanged.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
}
