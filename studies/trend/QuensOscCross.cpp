/*
 * Adds zero-crossing signals to the oscillator study, shading the bars where they occur and
 * optionally sounding an alert. Calculate lets the base compute the oscillator, writes +1 or -1
 * crossings into an extra output and compares the newest one with the index remembered from the
 * pass before. Draw splits that output by direction through a small adapter and shades each side
 * in its own colour. The settings extend those of the plain oscillator, so saving, loading,
 * defaults and applying each handle the base part too.
 */
#include "studies/trend/QuensOscCross.h"

#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/framework/SignalKernels.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/AlertSound.h"
#include "studies/trend/DlgPropQuensOscCross.h"
#include "studies/trend/SignalBars.h"

#include <algorithm>

namespace
{
// The bars of one direction of a signal series; the others read as missing.
class SignalDirection : public COperator
{
public:
    SignalDirection(const COperator& signal, double direction) : m_signal(signal), m_direction(direction) {}
    // For direction 1, the series 1, -1, missing reads as 1, missing, missing.
    double value(int i) const override { return m_signal.value(i) == m_direction ? m_direction : NO_VALUE; }
    int count() const override { return m_signal.count(); }

private:
    // Held by reference, so the signal series must outlive the adapter; Draw creates one just for
    // each shading call.
    const COperator& m_signal;
    double m_direction;
};

} // namespace

// --- CQuensOscCrossProperties ---------------------------------------------------------

void CQuensOscCrossProperties::SaveFields(CFlexiStore& store) const
{
    CQuensOscProperties::SaveFields(store);
    store.WriteInt(kTagDisplayCrossovers, displayCrossovers);
    store.WriteInt(kTagCompletedBarsOnly, completedBarsOnly);
    store.WriteInt(kTagQualified, qualified);
    store.WriteInt(kTagQualificationLevel, qualificationLevel);
    store.WriteInt(kTagAudibleAlert, audibleAlert);
    store.WriteInt(kTagCrossUpColor, static_cast<std::int32_t>(crossUpColor));
    store.WriteInt(kTagCrossDownColor, static_cast<std::int32_t>(crossDownColor));
}

void CQuensOscCrossProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    case kTagDisplayCrossovers:
        displayCrossovers = value;
        break;
    case kTagCompletedBarsOnly:
        completedBarsOnly = value;
        break;
    case kTagQualified:
        qualified = value;
        break;
    case kTagQualificationLevel:
        // Keeps a stored level within the supported limits before it reaches the qualified
        // crossing test.
        qualificationLevel = std::clamp(value, kMinLevel, kMaxLevel);
        break;
    case kTagAudibleAlert:
        audibleAlert = value;
        break;
    case kTagCrossUpColor:
        crossUpColor = static_cast<COLORREF>(value);
        break;
    case kTagCrossDownColor:
        crossDownColor = static_cast<COLORREF>(value);
        break;
    default:
        // Tags not known here belong to the base settings, so they are passed on rather than
        // dropped.
        CQuensOscProperties::LoadField(record);
        break;
    }
}

void CQuensOscCrossProperties::SetDefaults()
{
    CQuensOscProperties::SetDefaults();
    // Runs after the base defaults so that all bands start enabled here whatever the base chose.
    for (QOscBand& band : bands)
        band.enabled = 1;
    displayCrossovers = 1;
    completedBarsOnly = 0;
    qualified = 0;
    qualificationLevel = 2;
    audibleAlert = 0;
    crossUpColor = RGB(128, 0, 0);
    crossDownColor = RGB(0, 51, 51);
}

// --- CQuensOscCross -------------------------------------------------------------------

CQuensOscCross::CQuensOscCross(CStudy* sourceStudy, CChartInfo* chartInfo, int id)
    : CQOscStudy(chartInfo, id, kFirstBand)
{
    // Added before the band outputs, so the bands follow it; kXOver and kFirstBand depend on this
    // order.
    AddField(outputs, "XOver", FIELD_NO_INPUT);
    AddBandOutputs();
    AdoptSource(sourceStudy);
    UpdateOutputNames();
}

void CQuensOscCross::Calculate()
{
    // History found on the first calculation after adding, loading or resetting is not news.
    const bool firstCalculation = !IsComputed();
    int from = 0;
    const int n = CalculateQOsc(from);
    // Without bars the pass ends here, leaving the signals and the remembered crossing as they
    // were.
    if (n == 0)
        return;
    // With crossovers switched off the alert is skipped as well, since it depends on the signal
    // output being updated.
    if (displayCrossovers)
    {
        // With 200 bars, the completed-only setting stops at index 198 and leaves out the newest
        // bar, 199; otherwise 199 is included.
        const int lastBar = completedBarsOnly ? n - 2 : n - 1;
        const CField& qosc = *outputs[kQOsc];
        CField& xover = *outputs[kXOver];
        // The qualified form also takes the deviation series and the level, so CalculateQOsc must
        // have filled that series already.
        if (qualified)
            CalcConfirmedZeroCross(qosc, *outputs[kStdDev], xover, from, lastBar, qualificationLevel);
        else
            CalcZeroCrossSignal(qosc, xover, from, lastBar);
        const int crossing = LastPresentBar(xover);
        if (crossing != m_lastCrossing)
        {
            // Several new crossings in one run sound once; a vanished one lowers the index quietly.
            if (audibleAlert && !firstCalculation && crossing > m_lastCrossing)
                PlayAlertSound({});
            // Stored even when no sound plays, so the first calculation sets the baseline. If a
            // crossing at 195 vanishes and 180 becomes the last, a later return at 195 counts as
            // new again.
            m_lastCrossing = crossing;
        }
    }
    EndCalculate(n);
}

void CQuensOscCross::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                          const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    if (displayCrossovers)
    {
        const CField& xover = *outputs[kXOver];
        // The shading goes down before the base draws, so the oscillator and its bands stay on
        // top.
        ShadeBars(dc, plot, timeAxis, SignalDirection(xover, 1.0), crossUpColor);
        ShadeBars(dc, plot, timeAxis, SignalDirection(xover, -1.0), crossDownColor);
    }
    CQOscStudy::Draw(dc, plot, valueAxis, timeAxis);
}

void CQuensOscCross::ApplyProperties(const CStudyProperties& block)
{
    // The base takes its own part first, even from a block that is not of the crossover type.
    CQOscStudy::ApplyProperties(block);
    const auto* edited = dynamic_cast<const CQuensOscCrossProperties*>(&block);
    if (edited == nullptr)
        return;
    // These fields are copied one by one, so a new crossover setting must be added here as well as
    // in SaveFields, LoadField and SetDefaults, or edits to it would be lost.
    displayCrossovers = edited->displayCrossovers;
    completedBarsOnly = edited->completedBarsOnly;
    qualified = edited->qualified;
    qualificationLevel = edited->qualificationLevel;
    audibleAlert = edited->audibleAlert;
    crossUpColor = edited->crossUpColor;
    crossDownColor = edited->crossDownColor;
}

int CQuensOscCross::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditSourcedStudyProperties<CDlgPropQuensOscCross, CQuensOscCrossProperties>(*this, *this, parent,
                                                                                       choices, isNew);
}
