/*
 * Divides intraday option volume or premium into call and put buys and sells, and draws calls
 * above and puts below a zero line. Calculate has m_store do the splitting; value range, data
 * window and drawing code then read the stored series and totals. m_splits holds the session start
 * and the bars where the session is cut into segments. Mouse clicks and DetectSplits edit those
 * bars or the display switches, and Restart follows when the sums have to be rebuilt. A
 * lastSplitBar of 0 means nothing has been split yet, and the output methods then leave early.
 */
#include "studies/optionsvolume/IntraOptionsVolumeSentiment.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "platform/paint/Dc.h"
#include "studies/framework/Bars.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/optionsvolume/DlgPropIntraOptionsVolumeSentiment.h"
#include "studies/optionsvolume/OptionsVolumeDialog.h"
#include "studies/trend/AlertSound.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>

namespace intrasentiment
{
constexpr int kIosNumberFormat = 4000;
constexpr char kIosButtonGlyph = 99;
constexpr char kIosClearGlyph = 110;
constexpr char kIosDetectGlyph = 100;

// Both tests are needed: NO_VALUE marks a missing entry and may itself be finite, while NaN and
// infinity can come out of arithmetic.
bool IosPresent(double v)
{
    return v != NO_VALUE && std::isfinite(v);
}

// Indexed directly by buySellMode, so the order must match the values of the mode constants,
// ending with kNetBuy.
const char* const kModeNames[] = {"TV+Buy", "TV+Sell", "Buy Only", "Sell Only", "Net Buy"};

// "B-12.34%": the part's share of the total; empty without a total.
std::string ShareText(const char* prefix, double part, double total)
{
    // A zero total would divide by zero, so it gives the same empty string as a missing value, and
    // the drawing code skips empty strings.
    if (!IosPresent(part) || !IosPresent(total) || total == 0.0)
        return std::string();
    return prefix + NumberToText(part / total * 100.0, 2) + "%";
}
} // namespace intrasentiment

using intrasentiment::IosPresent;
using O = OptionsVolumeSeriesStore;

// Compares how much each side changed over its own look-back, not the levels. With calls going
// from 500 to 700 and puts from 400 to 450, the rises are 200 and 50, so the result is 1. Equal
// rises or a missing endpoint give 0; the opposite case gives -1.
int RotationDirection(const COperator& calls, const COperator& puts, int a, int callsLength, int putsLength)
{
    const double c = calls.value(a);
    const double c0 = calls.value(a - callsLength);
    const double p = puts.value(a);
    const double p0 = puts.value(a - putsLength);
    if (!IosPresent(c) || !IosPresent(c0) || !IosPresent(p) || !IosPresent(p0))
        return 0;
    const double callRise = c - c0;
    const double putRise = p - p0;
    return callRise > putRise ? 1 : callRise < putRise ? -1 : 0;
}

// Returns the bars at which the leading side changes, where the new leader stays ahead for
// runLength bars in a row. Element 0 of both vectors belongs to bar `first`. With first 100,
// runLength 3, calls leading at the start and puts ahead at elements 5, 6 and 7, the split is
// confirmed at element 7 but recorded as bar 105, where the run began.
std::vector<int> DetectSplitBars(const std::vector<double>& calls, const std::vector<double>& puts, int first,
                                 int runLength)
{
    std::vector<int> splits;
    int state = 0;
    int run = 0;
    int runStart = 0;
    const size_t n = std::min(calls.size(), puts.size());
    for (size_t k = 0; k < n; ++k)
    {
        const double c = calls[k];
        const double p = puts[k];
        if (state == 0)
        {
            // The first unequal pair only sets the initial leader and never makes a split; ties
            // before it leave the state open.
            state = p < c ? 1 : p > c ? -1 : 0;
            continue;
        }
        // While the calls lead, a run of puts leading makes a split; and the other way round.
        const bool against = state == 1 ? p > c : p < c;
        // A tie counts as not against, so one equal bar is enough to throw away a run that was
        // building up.
        if (!against)
        {
            run = 0;
            continue;
        }
        // The start is remembered here because the split is dated to the run's first bar, not to
        // the bar that completes it.
        if (run++ == 0)
            runStart = first + static_cast<int>(k);
        if (run >= runLength)
        {
            splits.push_back(runStart);
            // The challenger becomes the leader, so the next split needs a full run from the other
            // side.
            state = -state;
            run = 0;
        }
    }
    return splits;
}

// ---- The study ------------------------------------------------------------------

CIntraOptionsVolumeSentiment::CIntraOptionsVolumeSentiment(CStudy* source, CChartInfo* chartInfo, int id,
                                                           IDataFeed* feed)
    : COptionsVolumeSentiment(source, chartInfo, id, feed, kCommandId)
{
}

// Picks one of three store calculations: premium when model is 0, otherwise weighted volume if
// excitedVolume is set, or plain volume. The weighted path takes the two factor outputs in place
// of basisFactor, and both must exist because they are dereferenced unchecked. False means the
// inputs were unavailable or the store reported failure.
bool CIntraOptionsVolumeSentiment::Split(const CDataSet& set, int last)
{
    SplitPriceInputs prices;
    if (!GetPriceInputs(set, prices))
        return false;
    const OptionsVolumeSplitRange range = SplitRange(last, accumulated != 0);
    if (model == 0)
        return m_store.SplitAllPremium(prices, range, basisFactor);
    if (excitedVolume != 0)
        return m_store.SplitAllWeighted(prices, *outputs[kCallFactor], *outputs[kPutFactor], range);
    return m_store.SplitAllVolume(prices, range, basisFactor);
}

// A null data set ends the pass before FinishCalculation. Before the session the splitting and
// alert are skipped, yet FinishCalculation still runs.
void CIntraOptionsVolumeSentiment::Calculate()
{
    CDataSet* set = PrepareCalculation();
    if (set == nullptr)
        return;
    const int last = LockedBarCount(set) - 1;
    if (!m_beforeSession)
    {
        FollowSession(*set, last, autoReadjust != 0);
        // lastSplitBar moves on only after a successful split, so a failed pass keeps the earlier
        // value, and 0 keeps the output methods idle.
        if (Split(*set, last))
            m_splits.lastSplitBar = last;
        if (audibleAlert != 0 && showDifference == 0)
        {
            // With m_last at 0 the remembered direction is dropped, so an alert from an earlier
            // run cannot mute the first one of this run.
            if (m_last == 0)
                m_lastAlert = 0;
            CheckAlert(last);
        }
    }
    FinishCalculation(last);
}

// Only the two single-side modes have a call and put pair to compare. In the other modes the
// result is false and the pointers are left untouched, so callers must test it before
// dereferencing. The pointers refer to series inside m_store.
bool CIntraOptionsVolumeSentiment::RotationSeries(const COperator*& calls, const COperator*& puts) const
{
    if (buySellMode == kBuyOnly)
    {
        calls = &m_store.Get(O::kCallBuyVol);
        puts = &m_store.Get(O::kPutBuyVol);
        return true;
    }
    if (buySellMode == kSellOnly)
    {
        calls = &m_store.Get(O::kCallSellVol);
        puts = &m_store.Get(O::kPutSellVol);
        return true;
    }
    return false;
}

// Plays a sound when the rotation turns at bar a. m_lastAlert keeps repeated calculations of the
// same bar from sounding again.
void CIntraOptionsVolumeSentiment::CheckAlert(int a)
{
    const COperator* calls = nullptr;
    const COperator* puts = nullptr;
    if (!RotationSeries(calls, puts))
        return;
    const int d = RotationDirection(*calls, *puts, a, callsLength, putsLength);
    // Directions 1, 0, 1 on successive bars sound once, because the second 1 equals m_lastAlert. A
    // direction already present on the previous bar is no turn and stays silent, even if it was
    // never announced.
    if (d == 0 || d == m_lastAlert || d == RotationDirection(*calls, *puts, a - 1, callsLength, putsLength))
        return;
    m_lastAlert = d;
    PlayAlertSound(d == 1 ? callsSound : putsSound);
}

// Replaces all existing splits, including those placed by hand, with detected ones. If nothing has
// been split yet, the old splits are still cleared and the study restarts.
void CIntraOptionsVolumeSentiment::DetectSplits()
{
    m_splits.Clear();
    // sessionStart and lastSplitBar are read after Clear, so Clear has to leave both in place.
    if (m_splits.lastSplitBar != 0)
    {
        // Modes showing buys as bars compare buys; each remaining mode, net included, compares
        // sells.
        const bool buys = buySellMode == kTotalAndBuy || buySellMode == kBuyOnly;
        std::vector<double> calls;
        std::vector<double> puts;
        for (int i = m_splits.sessionStart; i <= m_splits.lastSplitBar; ++i)
        {
            // Raw per-bar sums are used, so detection does not depend on the accumulate switch or
            // on the splits just removed.
            calls.push_back(buys ? m_store.SumRawCallBuy(i) : m_store.SumRawCallSell(i));
            puts.push_back(buys ? m_store.SumRawPutBuy(i) : m_store.SumRawPutSell(i));
        }
        // The vectors start at sessionStart, so passing it as `first` turns element positions back
        // into bar indexes.
        m_splits.Assign(DetectSplitBars(calls, puts, m_splits.sessionStart, autoResetBars));
    }
    Restart();
}

// The range is symmetric, which keeps zero in the middle and draws both sides to the same scale.
// The two total modes use maxVolume; the difference view overrides the mode.
void CIntraOptionsVolumeSentiment::GetValueRange(int, int)
{
    if (m_splits.lastSplitBar == 0)
        return;
    double m = m_store.maxVolume;
    if (showDifference != 0)
        m = m_store.maxDiff;
    else if (buySellMode == kBuyOnly)
        m = m_store.maxBuy;
    else if (buySellMode == kNetBuy)
        m = m_store.maxBuySellDiff;
    else if (buySellMode == kSellOnly)
        m = m_store.maxSell;
    rangeHigh = m;
    rangeLow = -m;
}

void CIntraOptionsVolumeSentiment::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (m_splits.lastSplitBar == 0)
        return;
    const int format = intrasentiment::kIosNumberFormat;
    const COLORREF calls = model == 0 ? pvCallColor : callsColor;
    const COLORREF puts = model == 0 ? pvPutColor : putsColor;
    const auto row = [&](const char* name, COLORREF color, O::Series s)
    { rows.AddRow(name, static_cast<int>(color), m_store.Get(s).value(bar), format); };
    row("Calls", calls, O::kCallVol);
    row("Call Buys", callBuyColor, O::kCallBuyVol);
    row("Call Sells", callSellColor, O::kCallSellVol);
    row("Puts", puts, O::kPutVol);
    row("Put Buys", putBuyColor, O::kPutBuyVol);
    row("Put Sells", putSellColor, O::kPutSellVol);
    // The sign is carried by the colour: -350 appears as 350 in the puts colour. A zero or missing
    // difference also takes the puts colour.
    const double diff = m_store.Get(O::kDiff).value(bar);
    rows.AddRow("Diff", static_cast<int>(IosPresent(diff) && diff > 0.0 ? calls : puts),
                IosPresent(diff) ? std::fabs(diff) : NO_VALUE, format);
}

// Ignores a property block of another type. The cast to the properties base copies the settings
// alone and leaves the study's running state as it is.
void CIntraOptionsVolumeSentiment::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CIntraOptionsVolumeSentimentProperties*>(&block);
    if (edited == nullptr)
        return;
    // Must come before the assignment, while this study still holds its previous settings. The
    // returned count is kept aside because the assignment overwrites strikeCount with the edited
    // value.
    const int count = ApplyWindowChoice(block, edited->strikeCount);
    static_cast<CIntraOptionsVolumeSentimentProperties&>(*this) = *edited;
    strikeCount = count;
}

int CIntraOptionsVolumeSentiment::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    // Stays in scope until the dialog call returns, so the expirations passed on may refer to it.
    std::vector<OptionExpirationText> expirations;
    return EditOptionsVolumeProperties<CDlgPropIntraOptionsVolumeSentiment,
                                       CIntraOptionsVolumeSentimentProperties>(
        *this, *this, parent, choices, isNew, LoadedExpirations(expirations), m_selectedExpiration);
}

// ---- Drawing ----------------------------------------------------------------------

CIntraOptionsVolumeSentiment::Buttons
CIntraOptionsVolumeSentiment::GetButtons(const CRect& plot, const ITimeScaleMapping* timeAxis) const
{
    // DrawLegend and OnMouseDown both take their rectangles from here, so what is drawn and what
    // can be clicked stay aligned. With a text height of 12 and a plot from 0 to 300, the model
    // label spans 0 to 12, accumulate 12 to 24, mode 144 to 156, difference 276 to 288, and clear
    // and detect share 288 to 300.
    Buttons b;
    if (chart == nullptr || timeAxis == nullptr)
        return b;
    const int r = std::max(chart->textHeight, 1);
    const int charWidth = std::max(2 * chart->halfAverageCharWidth, 1);
    // The column starts one bar past the last one, so it moves right as bars arrive.
    const int x0 = timeAxis->IndexToX(m_last + 1);
    const int middle = (plot.top + plot.bottom) / 2 - r / 2;
    b.model = CRect(x0, plot.top, x0 + 8 * charWidth, plot.top + r);
    b.accumulate = CRect(x0, plot.top + r, x0 + r, plot.top + 2 * r);
    b.mode = CRect(x0, middle, x0 + r, middle + r);
    b.difference = CRect(x0, plot.bottom - 2 * r, x0 + r, plot.bottom - r);
    b.clear = CRect(x0, plot.bottom - r, x0 + r, plot.bottom);
    b.detect = CRect(x0 + r, plot.bottom - r, x0 + 2 * r, plot.bottom);
    return b;
}

void CIntraOptionsVolumeSentiment::DrawBackground(CDC* dc, const CRect& plot,
                                                  const CVerticalPriceScale& valueAxis,
                                                  const CTimeScalePane* timeAxis)
{
    if (m_splits.lastSplitBar == 0 || m_beforeSession || chart == nullptr || timeAxis == nullptr)
        return;
    const COLORREF background = ChartBackground();
    const int w = std::max(chart->barSpacing, 1);
    const COperator* calls = nullptr;
    const COperator* puts = nullptr;
    if (basicRotation != 0 && showDifference == 0 && RotationSeries(calls, puts))
    {
        const bool buys = buySellMode == kBuyOnly;
        const COLORREF callShade = BlendColor(background, buys ? callBuyColor : callSellColor, 63);
        const COLORREF putShade = BlendColor(background, buys ? putBuyColor : putSellColor, 63);
        // Zero may be scaled out of view; clamping it to the plot keeps both shading heights from
        // going negative.
        const int y0 = std::clamp(valueAxis.ValueToY(valueScale, 0.0), static_cast<int>(plot.top),
                                  static_cast<int>(plot.bottom));
        // Limits the work to visible bars that have been calculated.
        const int first = std::max(timeAxis->GetFirstVisibleIndex(), 0);
        const int lastShown = std::min(timeAxis->GetLastVisibleIndex(), m_last);
        for (int i = first; i <= lastShown; ++i)
        {
            const int d = RotationDirection(*calls, *puts, i, callsLength, putsLength);
            const int x = timeAxis->IndexToX(i) - w / 2;
            if (d == 1)
                dc->FillSolidRect(x, plot.top, w, y0 - plot.top, callShade);
            else if (d == -1)
                dc->FillSolidRect(x, y0, w, plot.bottom - y0, putShade);
        }
    }
    // Drawn after the shading, which would otherwise cover the columns. The column at m_last is
    // the handle from which OnMouseDown starts dragging a new split.
    DrawSplitColumn(dc, plot, timeAxis->IndexToX(m_last), w, currentColor, background, 0);
    const int inset = splitLabels != 0 ? chart->textHeight : 0;
    for (int bar : m_splits.Bars())
        DrawSplitColumn(dc, plot, timeAxis->IndexToX(bar), w, historicColor, background, inset);
}

// The chart check here also protects the legend and share helpers, which read chart without
// testing it.
void CIntraOptionsVolumeSentiment::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                        const CTimeScalePane* timeAxis)
{
    if (m_splits.lastSplitBar == 0 || chart == nullptr || timeAxis == nullptr)
        return;
    // The helpers change text colour, alignment and background mode freely; RestoreDC undoes all
    // of it, so no return may be added between the two calls.
    const int saved = dc->SaveDC();
    m_splits.DrawDrag(dc, plot, timeAxis, chart->barSpacing, m_last, currentColor, historicColor);
    dc->SetBkMode(TRANSPARENT);
    DrawLegend(dc, plot, timeAxis);
    DrawSeries(dc, plot, valueAxis, timeAxis);
    if (showDifference == 0)
    {
        DrawSessionShares(dc, valueAxis, timeAxis);
        if (splitLabels != 0 && !m_splits.Bars().empty())
            DrawSplitShares(dc, plot, timeAxis);
    }
    dc->RestoreDC(saved);
}

void CIntraOptionsVolumeSentiment::DrawLegend(CDC* dc, const CRect& plot, const ITimeScaleMapping* timeAxis)
{
    const Buttons b = GetButtons(plot, timeAxis);
    const int margin = std::max(chart->spaceWidth, 1);
    dc->SetTextColor(currentColor);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->TextOut(b.model.left, b.model.top,
                FormatDate(m_store.expiration, false) + (model == 0 ? ":PV" : ":CV"));
    CMXVisualManager* manager = GetMXVisualManager();
    const auto button = [&](const CRect& r, char glyph, const char* text)
    {
        // Without a visual manager the glyph is left out, but the caption still appears and the
        // button still reacts to clicks.
        if (manager != nullptr)
            manager->DrawAlignedText(dc, r, 0, glyph);
        if (text != nullptr)
            dc->TextOut(r.right + margin, r.top, text);
    };
    button(b.accumulate, intrasentiment::kIosButtonGlyph, accumulated != 0 ? "Accum" : "Raw");
    // Hidden in the difference view, where OnMouseDown ignores this button too. The clamp keeps an
    // out-of-range mode from reading past the name table.
    if (showDifference == 0)
        button(b.mode, intrasentiment::kIosButtonGlyph,
               intrasentiment::kModeNames[std::clamp(buySellMode, 0, static_cast<int>(kNetBuy))]);
    button(b.difference, intrasentiment::kIosButtonGlyph, showDifference != 0 ? "Diff" : "Both");
    button(b.clear, intrasentiment::kIosClearGlyph, nullptr);
    button(b.detect, intrasentiment::kIosDetectGlyph, nullptr);
}

// Order matters: total bars go first, the buy or sell part is painted over them, and the opposite
// part is a line on top so that it stays visible.
void CIntraOptionsVolumeSentiment::DrawSeries(CDC* dc, const CRect& plot,
                                              const CVerticalPriceScale& valueAxis,
                                              const ITimeScaleMapping* timeAxis)
{
    const auto bars = [&](O::Series calls, O::Series puts, COLORREF callColor, COLORREF putColor)
    {
        // Stored put values are mirrored around zero for drawing only; the store keeps them
        // unmirrored.
        const CInvertOperator down(m_store.Get(puts), 0.0);
        DrawHistogram(dc, plot, valueAxis, timeAxis, m_store.Get(calls), callColor, false);
        DrawHistogram(dc, plot, valueAxis, timeAxis, down, putColor, false);
    };
    const auto lines = [&](O::Series calls, O::Series puts, COLORREF callColor, COLORREF putColor)
    {
        const CInvertOperator down(m_store.Get(puts), 0.0);
        DrawColoredSeriesLine(dc, plot, valueAxis, timeAxis, m_store.Get(calls), callColor, 2, nullptr);
        DrawColoredSeriesLine(dc, plot, valueAxis, timeAxis, down, putColor, 2, nullptr);
    };
    if (showDifference != 0)
    {
        DrawSignedHistogram(dc, plot, valueAxis, timeAxis, m_store.Get(O::kDiff), callsColor, putsColor,
                            false);
        return;
    }
    switch (buySellMode)
    {
    case kTotalAndBuy:
        bars(O::kCallVol, O::kPutVol, callsColor, putsColor);
        bars(O::kCallBuyVol, O::kPutBuyVol, callBuyColor, putBuyColor);
        lines(O::kCallSellVol, O::kPutSellVol, callSellColor, putSellColor);
        break;
    case kTotalAndSell:
        bars(O::kCallVol, O::kPutVol, callsColor, putsColor);
        bars(O::kCallSellVol, O::kPutSellVol, callSellColor, putSellColor);
        lines(O::kCallBuyVol, O::kPutBuyVol, callBuyColor, putBuyColor);
        break;
    case kBuyOnly:
        bars(O::kCallBuyVol, O::kPutBuyVol, callBuyColor, putBuyColor);
        break;
    case kSellOnly:
        bars(O::kCallSellVol, O::kPutSellVol, callSellColor, putSellColor);
        break;
    // Handles kNetBuy and also any mode value outside the known ones.
    default:
        bars(O::kCallBuySellDiff, O::kPutBuySellDiff, callBuyColor, putBuyColor);
        break;
    }
}

// Writes the session totals as percentages ending at the session's first bar. Each part is
// measured against its own side, so call buys are a share of call volume, not of calls and puts
// together.
void CIntraOptionsVolumeSentiment::DrawSessionShares(CDC* dc, const CVerticalPriceScale& valueAxis,
                                                     const ITimeScaleMapping* timeAxis)
{
    const int r = std::max(chart->textHeight, 1);
    const int x = timeAxis->IndexToX(m_splits.sessionStart);
    const int y0 = valueAxis.ValueToY(valueScale, 0.0);
    const auto text = [&](UINT align, int y, COLORREF color, const std::string& s)
    {
        if (s.empty())
            return;
        dc->SetTextAlign(TA_RIGHT | align);
        dc->SetTextColor(color);
        dc->TextOut(x, y, s);
    };
    using intrasentiment::ShareText;
    const double calls = m_store.totalCallVol;
    const double puts = m_store.totalPutVol;
    // Rows step away from the zero line. With y0 at 150 and r at 12, the call rows have their
    // bottoms at 138 and 126, and the put rows their tops at 162 and 174.
    text(TA_BOTTOM, y0 - r, callSellColor, ShareText("S-", m_store.totalCallSell, calls));
    text(TA_BOTTOM, y0 - 2 * r, callBuyColor, ShareText("B-", m_store.totalCallBuy, calls));
    text(TA_TOP, y0 + r, putBuyColor, ShareText("B-", m_store.totalPutBuy, puts));
    text(TA_TOP, y0 + 2 * r, putSellColor, ShareText("S-", m_store.totalPutSell, puts));
}

// Labels each segment at its first bar with shares read from the series at its last bar, e.
void CIntraOptionsVolumeSentiment::DrawSplitShares(CDC* dc, const CRect& plot,
                                                   const ITimeScaleMapping* timeAxis)
{
    const int r = std::max(chart->textHeight, 1);
    const auto segment = [&](int first, int e)
    {
        const int x = timeAxis->IndexToX(first);
        const auto text =
            [&](UINT align, int y, COLORREF color, O::Series part, O::Series total, const char* prefix)
        {
            const std::string s =
                intrasentiment::ShareText(prefix, m_store.Get(part).value(e), m_store.Get(total).value(e));
            if (s.empty())
                return;
            dc->SetTextAlign(TA_LEFT | align);
            dc->SetTextColor(color);
            dc->TextOut(x, y, s);
        };
        text(TA_TOP, plot.top, callBuyColor, O::kCallBuyVol, O::kCallVol, "*B-");
        text(TA_TOP, plot.top + r, callSellColor, O::kCallSellVol, O::kCallVol, "*S-");
        text(TA_BOTTOM, plot.bottom, putSellColor, O::kPutSellVol, O::kPutVol, "*S-");
        text(TA_BOTTOM, plot.bottom - r, putBuyColor, O::kPutBuyVol, O::kPutVol, "*B-");
    };
    // A split bar opens the new segment. With the session starting at 100, splits at 120 and 150
    // and m_last at 180, the segments are 100-119, 120-149 and 150-180. This relies on Bars()
    // being in ascending order.
    int first = m_splits.sessionStart;
    for (int split : m_splits.Bars())
    {
        // A split on the segment's own first bar would leave an empty segment, so nothing is drawn
        // for it.
        if (split - 1 >= first)
            segment(first, split - 1);
        first = split;
    }
    segment(first, m_last);
}

// ---- Mouse ----------------------------------------------------------------------

bool CIntraOptionsVolumeSentiment::OnMouseDown(CDataPane* pane, const CVerticalPriceScale&,
                                               const CTimeScalePane* timeAxis, UINT keys, int x, int y)
{
    // Buttons are tested before bars, so a click on one never edits a split. Button clicks return
    // false even though they were acted on; true is returned only when a split is removed, added
    // or begins to be dragged.
    if (m_last < 1 || m_beforeSession || timeAxis == nullptr)
        return false;
    CRect plot;
    if (pane != nullptr)
        pane->GetPlotRect(plot);
    const Buttons b = GetButtons(plot, timeAxis);
    const CPoint at(x, y);
    const auto toggled = [&](int& flag)
    {
        flag = flag != 0 ? 0 : 1;
        Restart();
        return false;
    };
    if (b.model.PtInRect(at))
        return toggled(model);
    if (b.accumulate.PtInRect(at))
        return toggled(accumulated);
    // Clicking cycles TV+Buy, Buy Only, Net Buy and back. The two sell modes are not in the cycle,
    // and a click from either leads to TV+Buy.
    if (showDifference == 0 && b.mode.PtInRect(at))
    {
        buySellMode = buySellMode == kTotalAndBuy ? kBuyOnly
                      : buySellMode == kBuyOnly   ? kNetBuy
                                                  : kTotalAndBuy;
        if (chart != nullptr)
            chart->QueueSegmentRefresh(this); // a repaint: the sums stay as they are
        return false;
    }
    if (b.difference.PtInRect(at))
        return toggled(showDifference);
    if (b.clear.PtInRect(at))
    {
        m_splits.Clear();
        Restart();
        return false;
    }
    if (b.detect.PtInRect(at))
    {
        DetectSplits();
        return false;
    }
    const int bar = timeAxis->XToIndex(x);
    // Pressing on an existing split takes it out at once. With Ctrl that is a plain deletion;
    // without it the split becomes the one being dragged.
    if (m_splits.Remove(bar))
    {
        if ((keys & MK_CONTROL) == 0)
            m_splits.StartDrag(bar);
        Restart();
        return true;
    }
    // Dragging from the last bar creates a split without removing any. The sums need no restart
    // until the button is released.
    if (bar == m_last)
    {
        m_splits.StartDrag(m_last);
        return true;
    }
    // Both bounds are strict: the session start already opens a segment, and the last bar is the
    // drag handle handled above.
    if ((keys & MK_CONTROL) != 0 && m_splits.sessionStart < bar && bar < m_last)
    {
        m_splits.Add(bar);
        Restart();
        return true;
    }
    return false;
}

// Only the bar matters, not the price. Restart is left to OnMouseUp, which avoids rebuilding the
// sums on every mouse move.
bool CIntraOptionsVolumeSentiment::OnMouseDrag(double, int bar)
{
    return m_splits.DragTo(bar, m_last);
}

bool CIntraOptionsVolumeSentiment::OnMouseUp(CDataPane*)
{
    if (!m_splits.Dragging())
        return false;
    // Restarts only if EndDrag reports true; the release is still consumed either way because a
    // drag was in progress.
    if (m_splits.EndDrag())
        Restart();
    return true;
}
