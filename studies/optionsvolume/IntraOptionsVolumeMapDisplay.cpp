/*
 * Paints a map of call and put activity by strike beside an expiration, with calls growing left
 * and puts right, plus an intraday panel of the same data, and handles clicks on that panel. Draw
 * picks the cursor bar, then PaintMap has ValuesOf turn each strike into coloured pieces and
 * labels, scales them together and draws them, and PaintPanel follows on top. GetPanelGeometry
 * gives painting, background and clicks the same rectangles. Title positions depend on measured
 * text, so PaintPanel stores them in m_titleRects for PanelClick to test afterwards.
 * DrawBackground shades the areas the other two fill and marks the current and restart bars.
 */
#include "studies/optionsvolume/IntraOptionsVolumeMap.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "platform/paint/Dc.h"
#include "studies/framework/DataPane.h"
#include "studies/optionsvolume/GammaSqzGroup.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>

namespace intramapdisplay
{
constexpr int kIomdDaySeconds = 86400;

// Both the NO_VALUE marker and a NaN or infinity count as nothing to show. Every scale, label and
// bar below relies on this test before doing arithmetic with a value.
bool IomShown(double v)
{
    return v != NO_VALUE && std::isfinite(v);
}

// Right and bottom edges are exclusive, so a point on the border of two touching rectangles
// belongs to just one of them.
bool IomInside(const CRect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

std::string IomVolumeText(double v)
{
    std::string text;
    FormatPrice(text, v, 4000);
    return text;
}

// The previous pen goes back into the DC before the local pen is destroyed; a pen must not be
// deleted while it is still selected.
void IomLine(CDC* dc, int x1, int y1, int x2, int y2, COLORREF color, int width)
{
    CPen pen(PS_SOLID, width, color);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
    dc->SelectObject(old);
}

// Alignment and colour are set on each call and stay set afterwards, so text drawn without this
// helper inherits whatever came last.
void IomText(CDC* dc, int x, int y, UINT align, COLORREF color, const std::string& text)
{
    dc->SetTextAlign(align);
    dc->SetTextColor(color);
    dc->TextOut(x, y, text);
}
} // namespace intramapdisplay

using namespace intramapdisplay;

// The table is indexed directly by the model value. A new model needs its entry at the matching
// position here and in IntraMapLabelHeader, or the lookup runs past the end or names the wrong
// model.
const char* IntraMapTitleSuffix(int model)
{
    static const char* const kSuffixes[] = {":PV",    ":CV",          ":OI",          ":CVOI",  ":CVBUY",
                                            ":GAMMA", ":GAMMANET(D)", ":GAMMANET(S)", ":BUYNET"};
    return model >= 0 && model < CIntraOptionsVolumeMapProperties::kModelCount ? kSuffixes[model] : "";
}

// Label kinds 1 and 2 have one heading for all models, so they are answered before the model is
// looked at. Other kinds show the model's own values and take the heading from the table.
const char* IntraMapLabelHeader(int model, int labelKind)
{
    if (labelKind == 1)
        return "PRICE";
    if (labelKind == 2)
        return "STRIKE";
    static const char* const kHeaders[] = {"PRICE VOL", "VOLUME",    "OPEN INT",  "VOL/OI", "VOLUME",
                                           "VOLxGAMMA", "VOLxGAMMA", "VOLxGAMMA", "VOLUME"};
    return model >= 0 && model < CIntraOptionsVolumeMapProperties::kModelCount ? kHeaders[model] : "";
}

std::string IntraMapTitle(std::int32_t expiration, int model)
{
    return FormatDate(expiration, false) + IntraMapTitleSuffix(model);
}

// Chooses the spacing of the ratio ticks so that their number stays small: a largest ratio of 60
// gives steps of 10, 12 gives steps of 5 (ticks at 5 and 10), and 7 gives steps of 1. A result of
// 0 means no ticks.
int RatioTickStep(double largest)
{
    // Written as a negated comparison so that NaN also ends here, since every comparison with NaN
    // is false.
    if (!(largest <= 100.0))
        return 0;
    return largest >= 50.0 ? 10 : largest >= 10.0 ? 5 : 1;
}

// What one strike shows in the current model.
struct CIntraOptionsVolumeMap::StrikeValues
{
    // The part of the strike's band a piece fills: top to bottom, top to middle, or middle to
    // bottom. Halves let two values share one strike without covering each other.
    enum Half
    {
        kFull,
        kUpper,
        kLower
    };
    // One filled rectangle growing from the map's centre line. The value becomes a length only in
    // PaintMap, once the largest value of all strikes is known.
    struct Piece
    {
        bool call = true;
        Half half = kFull;
        double value = NO_VALUE;
        COLORREF color = 0;
        int scaleGroup = 0; // 0 the main scale, 1 the upper scale of CV/OI
        // An unscaled piece is still drawn against its group's scale, but cannot enlarge it; if it
        // exceeds the scale it is cut off at the full half width.
        bool scaled = true; // counts toward the scale
    };
    // Painted in the order they were added, so a later piece covers an earlier one in the same
    // half. ValuesOf uses this to lay a part over its total.
    std::vector<Piece> pieces;
    // Label values on the strike's label line (call, put), and one line above (CV/OI).
    double callLabel = NO_VALUE;
    // In the net models only the side that the sign points to gets a label; the other keeps
    // NO_VALUE.
    double putLabel = NO_VALUE;
    double callUpper = NO_VALUE;
    double putUpper = NO_VALUE;
    // Values of the cursor bar, labelled on the strike line.
    double callCursor = NO_VALUE;
    double putCursor = NO_VALUE;
    // Moves the main label up one line so that the cursor value fits beneath it.
    bool cursorShown = false;
};

// Translates the current model into pieces and labels for one strike. A negative cursor means no
// cursor bar; cg and pg are the gammas of the call and the put, and matter only in the gamma
// models.
CIntraOptionsVolumeMap::StrikeValues CIntraOptionsVolumeMap::ValuesOf(const StrikeVolumeSource& source,
                                                                      int cursor, double cg, double pg) const
{
    using S = StrikeVolumeSource;
    using SV = StrikeValues;
    SV v;
    const int last = m_lastCalculated;
    const bool withCursor = cursor >= 0;
    const auto at = [&](S::Series s, int bar) { return source.Value(s, bar); };
    // A missing factor makes the product missing too, so a leg without a gamma draws nothing
    // instead of a meaningless number.
    const auto times = [](double a, double b) { return IomShown(a) && IomShown(b) ? a * b : NO_VALUE; };
    const auto add =
        [&](bool call, SV::Half half, double value, COLORREF color, bool scaled = true, int group = 0)
    {
        // Values that cannot be shown are dropped here, which keeps NaN and NO_VALUE out of the
        // scale loop in PaintMap. Note that group and scaled are in a different order in the
        // lambda's parameters and in Piece.
        if (IomShown(value))
            v.pieces.push_back({call, half, value, color, group, scaled});
    };
    // With a cursor the day's value gives up the lower half of the band to the cursor comparison.
    const SV::Half top = withCursor ? SV::kUpper : SV::kFull;
    // A net value: positive drawn on the call side, negative on the put side.
    const auto net = [&](double value, SV::Half half, COLORREF callColor, COLORREF putColor, bool scaled)
    {
        if (!IomShown(value))
            return;
        // The sign selects side and colour, the magnitude the length: -40 becomes a put piece of
        // 40. Zero falls on the call side with no length.
        add(value >= 0.0, half, std::fabs(value), value >= 0.0 ? callColor : putColor, scaled);
    };
    switch (model)
    {
    case kPriceVolume:
    case kContractVolume:
    {
        const bool pv = model == kPriceVolume;
        const double call = pv ? source.callPremium : source.callVolume;
        const double put = pv ? source.putPremium : source.putVolume;
        add(true, top, call, pv ? pvCallColor : volumeCallColor);
        add(false, top, put, pv ? pvPutColor : volumePutColor);
        v.callLabel = call;
        v.putLabel = put;
        if (withCursor)
        {
            // The day's value is laid down first and the running value at the cursor painted over
            // it, so the forward colour stays visible only for what came after the cursor. With
            // contract volume 1000 and 400 at the cursor, the outer 60 percent shows. Neither is
            // scaled, because the upper half already counts the same total.
            add(true, SV::kLower, call, forwardCallColor, false);
            add(false, SV::kLower, put, forwardPutColor, false);
            v.callCursor = at(S::kRunCallVol, cursor);
            v.putCursor = at(S::kRunPutVol, cursor);
            add(true, SV::kLower, v.callCursor, cumulativeCallColor, false);
            add(false, SV::kLower, v.putCursor, cumulativePutColor, false);
        }
        break;
    }
    case kOpenInterest:
        // No cursor branch is needed here or in the next model, because Draw passes -1 for both.
        add(true, SV::kFull, source.callOpenInterest, oiCallColor);
        add(false, SV::kFull, source.putOpenInterest, oiPutColor);
        v.callLabel = source.callOpenInterest;
        v.putLabel = source.putOpenInterest;
        break;
    case kVolumeOverOI:
        // Volume and open interest use separate scales, so each half is relative to its own
        // largest value. A volume of 500 and an open interest of 20000 both reach the full width
        // if each is the largest of its kind.
        add(true, SV::kLower, source.callVolume, volumeCallColor);
        add(false, SV::kLower, source.putVolume, volumePutColor);
        add(true, SV::kUpper, source.callOpenInterest, oiCallColor, true, 1);
        add(false, SV::kUpper, source.putOpenInterest, oiPutColor, true, 1);
        v.callLabel = source.callVolume;
        v.putLabel = source.putVolume;
        v.callUpper = source.callOpenInterest;
        v.putUpper = source.putOpenInterest;
        break;
    case kVolumeBuy:
    case kGamma:
    {
        const bool gamma = model == kGamma;
        const double call = gamma ? times(source.callVolume, cg) : source.callVolume;
        const double put = gamma ? times(source.putVolume, pg) : source.putVolume;
        // Total, buy part and cursor values must all be weighted by the same gamma, otherwise the
        // overlaid bars would no longer be parts of the total.
        const auto scaleCall = [&](double x) { return gamma ? times(x, cg) : x; };
        const auto scalePut = [&](double x) { return gamma ? times(x, pg) : x; };
        add(true, top, call, volumeCallColor);
        add(false, top, put, volumePutColor);
        // The bought part as of the last calculated bar, painted over the total. It is left out of
        // the scale so that the total alone sets it.
        add(true, top, scaleCall(at(S::kAccumCallBuy, last)), buyCallColor, false);
        add(false, top, scalePut(at(S::kAccumPutBuy, last)), buyPutColor, false);
        v.callLabel = call;
        v.putLabel = put;
        if (withCursor)
        {
            add(true, SV::kLower, call, forwardCallColor, false);
            add(false, SV::kLower, put, forwardPutColor, false);
            v.callCursor = scaleCall(at(S::kRunCallVol, cursor));
            v.putCursor = scalePut(at(S::kRunPutVol, cursor));
            add(true, SV::kLower, v.callCursor, cumulativeCallColor, false);
            add(false, SV::kLower, v.putCursor, cumulativePutColor, false);
            // Added last, so the bought part up to the cursor lies on top of the cumulative and
            // forward bars.
            add(true, SV::kLower, scaleCall(at(S::kAccumCallBuy, cursor)), buyCallColor, false);
            add(false, SV::kLower, scalePut(at(S::kAccumPutBuy, cursor)), buyPutColor, false);
        }
        break;
    }
    case kGammaNetDual:
    case kGammaNetSingle:
    case kGammaBuyNet:
    {
        const bool buy = model == kGammaBuyNet;
        // Weights each side by its gamma before subtracting: 300 calls at 0.5 and 200 puts at 0.25
        // give 150 - 50 = 100, a call surplus. If either side is missing there is no net, rather
        // than a one-sided one.
        const auto netOf = [&](double call, double put)
        {
            const double a = times(call, cg);
            const double b = times(put, pg);
            return IomShown(a) && IomShown(b) ? a - b : NO_VALUE;
        };
        const double value = buy ? netOf(at(S::kAccumCallBuy, last), at(S::kAccumPutBuy, last))
                                 : netOf(source.callVolume, source.putVolume);
        // The same net as above, read at the cursor bar instead of at the end of the data.
        const double running = withCursor
                                   ? (buy ? netOf(at(S::kAccumCallBuy, cursor), at(S::kAccumPutBuy, cursor))
                                          : netOf(at(S::kRunCallVol, cursor), at(S::kRunPutVol, cursor)))
                                   : NO_VALUE;
        const COLORREF callColor = buy ? buyCallColor : volumeCallColor;
        const COLORREF putColor = buy ? buyPutColor : volumePutColor;
        // This model replaces the day's net by the net at the cursor and gives it the whole band.
        // The piece is therefore scaled, as nothing else would set the scale, and the value goes
        // to the main label instead of the cursor label.
        if (model == kGammaNetSingle && withCursor)
        {
            net(running, SV::kFull, cumulativeCallColor, cumulativePutColor, true);
            (running >= 0.0 ? v.callLabel : v.putLabel) = IomShown(running) ? std::fabs(running) : NO_VALUE;
            break;
        }
        net(value, top, callColor, putColor, true);
        if (IomShown(value))
            (value >= 0.0 ? v.callLabel : v.putLabel) = std::fabs(value);
        if (withCursor)
        {
            // Unscaled, so a running net larger than every strike's final net is cut off at the
            // map's edge.
            net(running, SV::kLower, cumulativeCallColor, cumulativePutColor, false);
            if (IomShown(running))
                (running >= 0.0 ? v.callCursor : v.putCursor) = std::fabs(running);
        }
        break;
    }
    // An unknown model yields no pieces and no labels, leaving only the strike's lines.
    default:
        break;
    }
    v.cursorShown = withCursor;
    return v;
}

// ---- Geometry ---------------------------------------------------------------------

CIntraOptionsVolumeMap::PanelGeometry
CIntraOptionsVolumeMap::GetPanelGeometry(const CRect& plot, const ITimeScaleMapping* timeAxis) const
{
    PanelGeometry g;
    if (timeAxis == nullptr)
        return g;
    // Buttons are square with this side, and the strip that holds them is equally high. The lower
    // limit keeps them usable when the chart reports a tiny button height.
    g.box = std::max(chart != nullptr ? chart->buttonHeight : 16, 8);
    int left = timeAxis->IndexToX(m_firstBarOfDay);
    // Guards against a last calculated bar that lies before the first bar of the day, which would
    // turn the panel inside out.
    int right = timeAxis->IndexToX(std::max(m_lastCalculated, m_firstBarOfDay));
    // Early in the day few bars exist, so the panel is widened to the right to at least three
    // boxes.
    if (right - left < 3 * g.box)
        right = left + 3 * g.box;
    // heightFactor is a percentage of the plot height: 25 in a plot of 600 pixels gives 150. The
    // result never drops below three boxes.
    const int height = std::max(static_cast<int>(plot.Height() * heightFactor / 100.0), 3 * g.box);
    // The button strip lies between the panel and the plot edge, above the panel at the top
    // position and below it otherwise.
    if (position == 1)
    {
        g.panel = CRect(left, plot.top + g.box, right, plot.top + g.box + height);
        g.strip = CRect(left, g.panel.top - g.box, right, g.panel.top);
    }
    else
    {
        g.panel = CRect(left, plot.bottom - g.box - height, right, plot.bottom - g.box);
        g.strip = CRect(left, g.panel.bottom, right, g.panel.bottom + g.box);
    }
    // The first four buttons are spaced by one text line; the fifth is anchored to the right end.
    // These indexes are shared with PanelClick and with the glyphs in PaintPanel, so all three
    // must change together.
    const int step = g.box + m_lineHeight;
    for (int k = 0; k < 4; ++k)
        g.buttons[static_cast<size_t>(k)] =
            CRect(left + k * step, g.strip.top, left + k * step + g.box, g.strip.bottom);
    g.buttons[4] = CRect(right - g.box, g.strip.top, right, g.strip.bottom);
    return g;
}

// Returns true when the click hit a button or a title and was used up, false when the caller may
// treat it as something else. The geometry is computed anew, so it follows the present position
// and height.
bool CIntraOptionsVolumeMap::PanelClick(CDataPane* pane, const ITimeScaleMapping* timeAxis, int x, int y)
{
    CRect plot;
    if (pane != nullptr)
        pane->GetPlotRect(plot);
    const PanelGeometry g = GetPanelGeometry(plot, timeAxis);
    // Enough for settings that are read only while painting. The restart bars, accumulated and
    // showDifference go through RestartDay instead.
    const auto repaint = [&]
    {
        if (chart != nullptr)
            chart->QueueSegmentRefresh(this);
        return true;
    };
    if (IomInside(g.buttons[0], x, y))
    {
        position = position != 0 ? 0 : 1;
        return repaint();
    }
    if (IomInside(g.buttons[1], x, y))
    {
        // Steps of 5, with the last one allowed from 95, so a factor in multiples of five stops at
        // 100.
        if (heightFactor <= 95.0)
            heightFactor += 5.0;
        return repaint();
    }
    if (IomInside(g.buttons[2], x, y))
    {
        // The matching lower stop: from 15 the factor still goes to 10, and from 10 it stays.
        if (heightFactor > 10.0)
            heightFactor -= 5.0;
        return repaint();
    }
    if (IomInside(g.buttons[3], x, y))
    {
        // Emptied before RestartDay so that the day restarts without them.
        m_restartBars.clear();
        RestartDay();
        return true;
    }
    if (IomInside(g.buttons[4], x, y))
    {
        // Draw and DrawBackground both test this flag, so clearing it removes the panel along with
        // its shading.
        historicVolume = 0;
        return repaint();
    }
    // The title rectangles are the ones stored by the last PaintPanel, in the order accumulation,
    // difference, and strike or side.
    if (IomInside(m_titleRects[0], x, y))
    {
        accumulated = accumulated != 0 ? 0 : 1;
        RestartDay();
        return true;
    }
    if (IomInside(m_titleRects[1], x, y))
    {
        showDifference = showDifference != 0 ? 0 : 1;
        RestartDay();
        return true;
    }
    if (IomInside(m_titleRects[2], x, y))
    {
        buySellMode = buySellMode != 0 ? 0 : 1;
        return repaint();
    }
    return false;
}

// ---- Painting ---------------------------------------------------------------------

void CIntraOptionsVolumeMap::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                            const CTimeScalePane* timeAxis)
{
    const CDataSet* set = DataSet();
    if (!IsComputed() || chart == nullptr || timeAxis == nullptr || set == nullptr)
        return;
    const COLORREF background = chart->GetColors().chartBackground;
    // Used as a pixel width from here on, so it must not be zero.
    const int spacing = std::max(chart->barSpacing, 1);
    const bool strikes = !m_store.Sources().empty();
    if (expirationBackground != 0 && strikes)
    {
        const MapColumn column = GetMapColumn(LockedBarCount(set));
        const int w = widthFactor;
        // The map extends w bars to either side of its centre, so it is still partly visible when
        // the centre is up to w bars outside the view. With w = 5 and bar 100 as the first visible
        // one, a centre at 95 still counts.
        if (column.centre >= timeAxis->GetFirstVisibleIndex() - w &&
            column.centre <= timeAxis->GetLastVisibleIndex() + w)
        {
            const int cx = timeAxis->IndexToX(static_cast<int>(column.centre));
            // Reaches half a strike gap past the outer strikes so that their bands lie inside:
            // strikes 95 to 105 with a gap of 5 cover 92.5 to 107.5. The extra pixel on the right
            // makes room for the centre line.
            const CRect map(cx - w * spacing,
                            valueAxis.ValueToY(valueScale, m_store.HighestStrike() + m_store.strikeGap / 2.0),
                            cx + w * spacing + 1,
                            valueAxis.ValueToY(valueScale, m_store.LowestStrike() - m_store.strikeGap / 2.0));
            const COLORREF edge = BlendColor(background, currentColor, 95);
            FillGradientRect3(dc, map, edge, background, edge, true);
        }
        // Nested in the block above, so the panel gets its shading only when expirationBackground
        // is on and there are strikes.
        if (historicVolume != 0 && m_splitDone)
        {
            const PanelGeometry g = GetPanelGeometry(plot, timeAxis);
            CRect wide = g.panel;
            wide.InflateRect(4, 0);
            // A selected strike or a restart bar switches the tint, showing that the panel is not
            // the plain view of the whole day.
            const bool historic = m_selectedStrike != NO_VALUE || !m_restartBars.empty();
            const COLORREF edge = BlendColor(background, historic ? historicColor : currentColor, 95);
            FillGradientRect3(dc, wide, edge, background, edge, false);
            dc->FillSolidRect(&g.strip, BlendColor(background, chart->GetColors().crosshairs, 127));
        }
    }
    // Only the bar markers are skipped before the session; the shading above has already been
    // painted.
    if (m_beforeSession)
        return;
    // Marks a bar over the full plot height: solid squares at both ends and a stretch blended with
    // the background between them.
    const auto column = [&](int bar, COLORREF color)
    {
        const int x = timeAxis->IndexToX(bar) - spacing / 2;
        dc->FillSolidRect(x, plot.top, spacing, spacing, color);
        dc->FillSolidRect(x, plot.bottom - spacing, spacing, spacing, color);
        dc->FillSolidRect(x, plot.top + spacing, spacing, plot.Height() - 2 * spacing,
                          BlendColor(background, color, 63));
    };
    // The current bar comes first, so a restart bar at the same place covers it.
    column(m_lastCalculated, currentColor);
    for (int bar : m_restartBars)
        column(bar, historicColor);
}

void CIntraOptionsVolumeMap::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                  const CTimeScalePane* timeAxis)
{
    if (!IsComputed() || chart == nullptr || timeAxis == nullptr)
        return;
    // Font, background mode, text colour and alignment all change during painting; restoring the
    // saved state at the end undoes them together.
    const int saved = dc->SaveDC();
    dc->SelectObject(&m_font);
    dc->SetBkMode(TRANSPARENT);
    // The bar under the mouse wins, then the last restart bar, and -1 means no comparison. Open
    // interest and volume over open interest have no cursor view and keep -1.
    int cursor = -1;
    if (model != kOpenInterest && model != kVolumeOverOI)
    {
        if (m_mouseState == kMouseCursor && !m_beforeSession)
            cursor = m_cursorBar;
        if (cursor < 0 && !m_restartBars.empty())
            cursor = m_restartBars.back();
    }
    PaintMap(dc, plot, valueAxis, timeAxis, cursor);
    // Painted after the map and before the panel. A negative m_cursorBar stands for the last
    // calculated bar and takes the current colour.
    if (m_mouseState == kMouseCursor)
    {
        const int spacing = std::max(chart->barSpacing, 1);
        const int bar = m_cursorBar < 0 ? m_lastCalculated : m_cursorBar;
        dc->FillSolidRect(timeAxis->IndexToX(bar) - spacing / 2, plot.top, spacing, plot.Height(),
                          m_cursorBar < 0 ? currentColor : historicColor);
    }
    if (historicVolume != 0 && m_splitDone)
        PaintPanel(dc, plot, timeAxis);
    dc->RestoreDC(saved);
}

// Works in two passes, since no bar length can be known before all strikes have been evaluated.
// Per-strike drawing follows, then the totals beneath the map.
void CIntraOptionsVolumeMap::PaintMap(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                      const ITimeScaleMapping* timeAxis, int cursor)
{
    const CDataSet* set = DataSet();
    const auto& sources = m_store.Sources();
    if (set == nullptr || sources.empty())
        return;
    const MapColumn column = GetMapColumn(LockedBarCount(set));
    const int w = widthFactor;
    if (column.centre < timeAxis->GetFirstVisibleIndex() - w ||
        column.centre > timeAxis->GetLastVisibleIndex() + w)
        return;
    const int spacing = std::max(chart->barSpacing, 1);
    const int cx = timeAxis->IndexToX(static_cast<int>(column.centre));
    const int halfWidth = w * spacing;
    const int left = cx - halfWidth;
    // The centre pixel belongs to neither side: call bars end just before cx, put bars start at cx
    // + 1.
    const int right = cx + halfWidth + 1;
    const int line = m_lineHeight;
    const int space = m_spaceWidth;
    const int upper = valueAxis.ValueToY(valueScale, m_store.HighestStrike() + m_store.strikeGap / 2.0);
    const int lower = valueAxis.ValueToY(valueScale, m_store.LowestStrike() - m_store.strikeGap / 2.0);
    // A band covers a quarter of the strike step on each side of the strike, leaving half the step
    // free between neighbours. With a step of 5, strike 100 spans 98.75 to 101.25.
    const double reach = m_store.strikeStep / 4.0;
    const COLORREF textColor = chart->GetColors().text;

    // Header and title.
    if (displayLabels != 0)
    {
        IomText(dc, cx, upper, TA_CENTER | TA_BOTTOM, currentColor, IntraMapLabelHeader(model, labelKind));
        IomText(dc, cx, upper - line, TA_CENTER | TA_BOTTOM, currentColor,
                IntraMapTitle(m_store.expiration, model));
    }
    else
    {
        // Without labels there is no heading, so the title moves down into its line.
        IomText(dc, cx, upper, TA_CENTER | TA_BOTTOM, currentColor, IntraMapTitle(m_store.expiration, model));
    }

    // The values of every strike, then the scales.
    std::vector<StrikeValues> values;
    values.reserve(sources.size());
    // Index 0 is the main scale, index 1 the one for open interest in the volume over open
    // interest model. A scale that stays 0 suppresses its pieces.
    double scales[2] = {0.0, 0.0};
    for (const auto& source : sources)
    {
        values.push_back(ValuesOf(*source, cursor, LegGamma(source->call), LegGamma(source->put)));
        for (const auto& piece : values.back().pieces)
            if (piece.scaled)
                scales[piece.scaleGroup] = std::max(scales[piece.scaleGroup], piece.value);
    }

    if (m_selectedStrike != NO_VALUE)
    {
        // The two lines run one pixel outside the band, so the bars of the selected strike do not
        // hide them.
        const int top = valueAxis.ValueToY(valueScale, m_selectedStrike + reach);
        const int bottom = valueAxis.ValueToY(valueScale, m_selectedStrike - reach);
        IomLine(dc, left, top - 1, right, top - 1, historicColor, 1);
        IomLine(dc, left, bottom + 1, right, bottom + 1, historicColor, 1);
    }

    double totals[4] = {0, 0, 0, 0}; // drawn call, put; cursor call, put
    const COLORREF callMain = model == kPriceVolume    ? pvCallColor
                              : model == kOpenInterest ? oiCallColor
                                                       : volumeCallColor;
    const COLORREF putMain = model == kPriceVolume    ? pvPutColor
                             : model == kOpenInterest ? oiPutColor
                                                      : volumePutColor;
    for (size_t k = 0; k < sources.size(); ++k)
    {
        const StrikeVolumeSource& source = *sources[k];
        const StrikeValues& v = values[k];
        const double s = source.strike;
        const int y = valueAxis.ValueToY(valueScale, s);
        const int top = valueAxis.ValueToY(valueScale, s + reach);
        // Keeps the band at least one pixel high when the price axis is compressed.
        const int bottom = std::max(valueAxis.ValueToY(valueScale, s - reach), top + 1);
        const int middle = (top + bottom) / 2;
        IomLine(dc, left, y, right, y, currentColor, 1);
        IomLine(dc, cx, top, cx, bottom, currentColor, 1);
        const int halfBand = std::max((bottom - top) / 2, 1);
        // An exact comparison of doubles: callAtm and putAtm must hold the very value of a listed
        // strike, not a nearby price.
        if (s == m_store.callAtm)
            dc->FillSolidRect(left - halfBand, top, halfBand, bottom - top, atmCallColor);
        if (s == m_store.putAtm)
            dc->FillSolidRect(right, top, halfBand, bottom - top, atmPutColor);

        for (const auto& piece : v.pieces)
        {
            const double scale = scales[piece.scaleGroup];
            if (!(scale > 0.0))
                continue;
            // Limited to 1.0 because unscaled pieces can exceed the scale. For example, 250 on a
            // scale of 1000 with a half width of 80 gives 20 pixels.
            const int length = static_cast<int>(std::min(piece.value / scale, 1.0) * halfWidth);
            const int y0 = piece.half == StrikeValues::kLower ? middle : top;
            const int y1 = piece.half == StrikeValues::kUpper ? middle : bottom;
            if (piece.call)
                dc->FillSolidRect(cx - length, y0, length, y1 - y0, piece.color);
            else
                dc->FillSolidRect(cx + 1, y0, length, y1 - y0, piece.color);
        }
        // Totals add up the labelled values, not the pieces, so overlaid parts are not counted
        // twice. For volume over open interest this means volume only; in the net models, strikes
        // at +100, +20 and -40 give 120 for calls and 40 for puts.
        if (IomShown(v.callLabel))
            totals[0] += v.callLabel;
        if (IomShown(v.putLabel))
            totals[1] += v.putLabel;
        if (IomShown(v.callCursor))
            totals[2] += v.callCursor;
        if (IomShown(v.putCursor))
            totals[3] += v.putCursor;

        // Cumulative markers of the earlier restart bars.
        if (cursor >= 0 && (model == kPriceVolume || model == kContractVolume) && scales[0] > 0.0)
            for (int bar : m_restartBars)
            {
                // Stops at the first restart bar at or past the cursor, which relies on
                // m_restartBars being in ascending order.
                if (bar >= cursor)
                    break;
                const int size = std::max(line / 4, 2);
                const double c = source.Value(StrikeVolumeSource::kRunCallVol, bar);
                const double p = source.Value(StrikeVolumeSource::kRunPutVol, bar);
                dc->SetTextColor(cumulativeCallColor);
                // The marker sits where the running value of that bar would end on the main scale,
                // limited to the map's edge.
                if (IomShown(c))
                    FillTriangleRight(dc, cx - static_cast<int>(std::min(c / scales[0], 1.0) * halfWidth),
                                      bottom - size, size, size, cumulativeCallColor);
                if (IomShown(p))
                    FillTriangleRight(dc, cx + 1 + static_cast<int>(std::min(p / scales[0], 1.0) * halfWidth),
                                      bottom - size, size, size, cumulativePutColor);
            }

        if (displayLabels == 0)
            continue;
        // With a cursor the main label ends at the strike line and the cursor value starts there;
        // without one the label is centred on the line.
        const int labelTop = v.cursorShown ? y - line : y - line / 2;
        std::string callText;
        std::string putText;
        if (labelKind == 0)
        {
            if (IomShown(v.callLabel))
                callText = IomVolumeText(v.callLabel);
            if (IomShown(v.putLabel))
                putText = IomVolumeText(v.putLabel);
        }
        else if (labelKind == 1)
        {
            // The price kind shows the last trade of each leg. A leg without a quote, or without a
            // last price, gets an empty label.
            const double callLast =
                source.call.quote != nullptr ? gammasqz::ReadQuoteFields(source.call.quote).last : NO_VALUE;
            const double putLast =
                source.put.quote != nullptr ? gammasqz::ReadQuoteFields(source.put.quote).last : NO_VALUE;
            if (IomShown(callLast))
                callText = "$" + NumberToText(callLast, 2);
            if (IomShown(putLast))
                putText = "$" + NumberToText(putLast, 2);
        }
        else
        {
            callText = putText = NumberToText(s, 2);
        }
        // This model stacks two label lines, so the text takes the bar colours to tell volume from
        // open interest.
        const COLORREF callLabelColor = model == kVolumeOverOI ? volumeCallColor : textColor;
        const COLORREF putLabelColor = model == kVolumeOverOI ? volumePutColor : textColor;
        IomText(dc, left - space, labelTop, TA_RIGHT | TA_TOP, callLabelColor, callText);
        IomText(dc, right + space, labelTop, TA_LEFT | TA_TOP, putLabelColor, putText);
        // The second line holds open interest and would be out of place beside prices or strikes,
        // hence the check of the label kind.
        if (model == kVolumeOverOI && labelKind == 0)
        {
            if (IomShown(v.callUpper))
                IomText(dc, left - space, labelTop - line, TA_RIGHT | TA_TOP, oiCallColor,
                        IomVolumeText(v.callUpper));
            if (IomShown(v.putUpper))
                IomText(dc, right + space, labelTop - line, TA_LEFT | TA_TOP, oiPutColor,
                        IomVolumeText(v.putUpper));
        }
        // Not tied to the label kind: cursor values appear next to prices and strikes as well.
        if (v.cursorShown)
        {
            if (IomShown(v.callCursor))
                IomText(dc, left - space, y, TA_RIGHT | TA_TOP, cumulativeCallColor,
                        IomVolumeText(v.callCursor));
            if (IomShown(v.putCursor))
                IomText(dc, right + space, y, TA_LEFT | TA_TOP, cumulativePutColor,
                        IomVolumeText(v.putCursor));
        }
        // The ratio of the larger side to the smaller; none against a side that traded nothing.
        const auto ratio = [&](double call, double put, int top)
        {
            // Also keeps the division below away from zero. The net models label one side only, so
            // they show no ratio at all.
            if (!IomShown(call) || !IomShown(put) || std::min(call, put) <= 0.0)
                return;
            const bool calls = call > put;
            const int x = right + 14 * space;
            // The sign points to the larger side and takes its colour: 300 calls against 120 puts
            // print < and 2.5.
            IomText(dc, x, top, TA_LEFT | TA_TOP, calls ? callMain : putMain, calls ? "<" : ">");
            IomText(dc, x + dc->GetTextExtent("<").cx + 2 * space, top, TA_LEFT | TA_TOP, textColor,
                    NumberToText(std::max(call, put) / std::min(call, put), 1));
        };
        ratio(v.callLabel, v.putLabel, labelTop);
        if (model == kVolumeOverOI)
            ratio(v.callUpper, v.putUpper, labelTop - line);
    }

    // Totals and the cursor time belong to the labels and disappear with them.
    if (displayLabels == 0)
        return;
    const auto totalLine = [&](double call, double put, int y, COLORREF callColor, COLORREF putColor)
    {
        IomText(dc, left - space, y, TA_RIGHT | TA_TOP, callColor, IomVolumeText(call));
        IomText(dc, right + space, y, TA_LEFT | TA_TOP, putColor, IomVolumeText(put));
        // The amounts are printed even when one side is zero; only the comparison is left out, as
        // it would divide by zero.
        if (call == 0.0 || put == 0.0)
            return;
        const bool calls = call > put;
        IomText(dc, calls ? left + space : right - space, y, (calls ? TA_LEFT : TA_RIGHT) | TA_TOP,
                calls ? callColor : putColor, calls ? "<" : ">");
        IomText(dc, cx, y, TA_CENTER | TA_TOP, textColor,
                NumberToText(std::max(call, put) / std::min(call, put), 1));
    };
    totalLine(totals[0], totals[1], lower, callMain, putMain);
    if (cursor >= 0)
    {
        // A second line for the cursor's totals, directly under the day's, in the cumulative
        // colours.
        totalLine(totals[2], totals[3], lower + line, cumulativeCallColor, cumulativePutColor);
        const std::int32_t t = set->GetTime(cursor);
        if (t >= 0)
        {
            // Takes the seconds since midnight from the timestamp and drops the odd seconds: 48600
            // becomes 810 minutes, printed as 13:30.
            const int minutes = (t % kIomdDaySeconds) / 60;
            char text[16];
            std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
            IomText(dc, cx, lower + 2 * line, TA_CENTER | TA_TOP, textColor, text);
        }
    }
}

// Plots the day bar by bar around a middle line, calls upward and puts downward, for the selected
// strike or for all strikes together. Later layers cover earlier ones: bars, then lines,
// percentages and the ratio.
void CIntraOptionsVolumeMap::PaintPanel(CDC* dc, const CRect& plot, const ITimeScaleMapping* timeAxis)
{
    const PanelGeometry g = GetPanelGeometry(plot, timeAxis);
    const CRect& panel = g.panel;
    const int spacing = std::max(chart->barSpacing, 1);
    const int space = m_spaceWidth;
    const int line = m_lineHeight;
    const int middle = (panel.top + panel.bottom) / 2;
    const int half = std::max(panel.Height() / 2, 1);

    // Buttons: position, taller, shorter, clear restart bars; hide at the right end.
    if (CMXVisualManager* manager = GetMXVisualManager())
    {
        // One glyph per button, in the order of g.buttons. The first depends on the position, so
        // the button changes its look after each move.
        const char glyphs[5] = {static_cast<char>(position == 0 ? 105 : 106), 100, 103, 110, 120};
        for (size_t k = 0; k < g.buttons.size(); ++k)
            manager->DrawAlignedText(dc, g.buttons[k], 0, glyphs[k]);
    }

    // Titles, remembered for the mouse.
    const auto& sources = m_store.Sources();
    // Both the strike and an index within the present list are required; otherwise the pointer is
    // null and everything below falls back to the store's combined series.
    const StrikeVolumeSource* selected = m_selectedStrike != NO_VALUE && m_selectedIndex >= 0 &&
                                                 m_selectedIndex < static_cast<int>(sources.size())
                                             ? sources[static_cast<size_t>(m_selectedIndex)].get()
                                             : nullptr;
    const int titleRight = panel.left - space - spacing / 2;
    std::string accum = accumulated != 0 ? "Accum" : "Raw";
    if (model != kPriceVolume && excitedVolume != 0)
        accum += "(Ex)";
    // The third title normally names the side drawn as bars, but gives way to the strike while one
    // is selected.
    const std::string titles[3] = {accum, showDifference != 0 ? "Diff" : "Both",
                                   selected != nullptr ? NumberToText(selected->strike, 2)
                                                       : std::string(buySellMode != 0 ? "Sell" : "Buy")};
    const int tops[3] = {panel.top, panel.bottom - line, middle - line / 2};
    for (int k = 0; k < 3; ++k)
    {
        // Measured with the font now selected in the DC, so the stored click areas fit the text as
        // drawn.
        const int width = dc->GetTextExtent(titles[k]).cx;
        m_titleRects[static_cast<size_t>(k)] = CRect(titleRight - width, tops[k], titleRight, tops[k] + line);
        IomText(dc, titleRight, tops[k], TA_RIGHT | TA_TOP, currentColor, titles[k]);
    }

    // The series of the selected strike, else the store's.
    using S = StrikeVolumeSource;
    using O = OptionsVolumeSeriesStore;
    const COperator& callVol = selected ? selected->Get(S::kCallVol) : m_store.Get(O::kCallVol);
    const COperator& putVol = selected ? selected->Get(S::kPutVol) : m_store.Get(O::kPutVol);
    const COperator& diff = selected ? selected->Get(S::kDiff) : m_store.Get(O::kDiff);
    const COperator& callBuy = selected ? selected->Get(S::kCallBuy) : m_store.Get(O::kCallBuyVol);
    const COperator& callSell = selected ? selected->Get(S::kCallSell) : m_store.Get(O::kCallSellVol);
    const COperator& putBuy = selected ? selected->Get(S::kPutBuy) : m_store.Get(O::kPutBuyVol);
    const COperator& putSell = selected ? selected->Get(S::kPutSell) : m_store.Get(O::kPutSellVol);
    // The ratio series and maxRatio below must follow the same ratioKind, or the line would be
    // drawn against the other ratio's maximum.
    const COperator& ratioSeries =
        ratioKind == 0 ? (selected ? selected->Get(S::kCallPutRatio) : m_store.Get(O::kCallPutRatio))
                       : (selected ? selected->Get(S::kPutCallRatio) : m_store.Get(O::kPutCallRatio));
    // Maxima come from the same source as the series, so a quiet strike still fills the height of
    // the panel.
    const double maxVolume = selected ? selected->maxVolume : m_store.maxVolume;
    const double maxDiff = selected ? selected->maxDiff : m_store.maxDiff;
    const double maxRatio = ratioKind == 0 ? (selected ? selected->maxCallPutRatio : m_store.maxCallPutRatio)
                                           : (selected ? selected->maxPutCallRatio : m_store.maxPutCallRatio);
    const COLORREF callColor = model == kPriceVolume ? pvCallColor : volumeCallColor;
    const COLORREF putColor = model == kPriceVolume ? pvPutColor : volumePutColor;

    const int first = m_firstBarOfDay;
    const int last = m_lastCalculated;
    const int width = std::max(spacing, 1);
    // Draws one column from the middle line up or down. The length uses the magnitude, since
    // direction is given by the caller, and is limited to half the panel.
    const auto bar = [&](int i, double value, double scale, bool up, COLORREF color)
    {
        if (!IomShown(value) || !(scale > 0.0))
            return;
        const int length = static_cast<int>(std::min(std::fabs(value) / scale, 1.0) * half);
        const int x = timeAxis->IndexToX(i) - width / 2;
        if (up)
            dc->FillSolidRect(x, middle - length, width, length, color);
        else
            dc->FillSolidRect(x, middle, width, length, color);
    };
    // Draws a line that breaks at missing values instead of bridging them. With values at bars 10,
    // 11 and 13, it joins 10 to 11 and only moves the pen to 13.
    const auto polyline = [&](const COperator& series, double scale, bool up, COLORREF color, int penWidth)
    {
        if (!(scale > 0.0))
            return;
        CPen pen(PS_SOLID, penWidth, color);
        CPen* old = dc->SelectObject(&pen);
        bool drawing = false;
        for (int i = first; i <= last; ++i)
        {
            const double value = series.value(i);
            if (!IomShown(value))
            {
                drawing = false;
                continue;
            }
            const int length = static_cast<int>(std::min(std::fabs(value) / scale, 1.0) * half);
            const int y = up ? middle - length : middle + length;
            if (drawing)
                dc->LineTo(timeAxis->IndexToX(i), y);
            else
                dc->MoveTo(timeAxis->IndexToX(i), y);
            drawing = true;
        }
        dc->SelectObject(old);
    };
    if (showDifference != 0)
    {
        for (int i = first; i <= last; ++i)
        {
            // The sign decides direction and colour, so a surplus of calls rises and a surplus of
            // puts falls, both on the scale of the largest difference.
            const double d = diff.value(i);
            if (IomShown(d))
                bar(i, d, maxDiff, d > 0.0, d > 0.0 ? callColor : putColor);
        }
    }
    else
    {
        const bool sell = buySellMode != 0;
        for (int i = first; i <= last; ++i)
        {
            // Total volume is drawn first and the chosen side over it on the same scale, so the
            // covered part of a bar reads directly as that side's share.
            bar(i, callVol.value(i), maxVolume, true, callColor);
            bar(i, putVol.value(i), maxVolume, false, putColor);
            bar(i, (sell ? callSell : callBuy).value(i), maxVolume, true,
                sell ? sellCallColor : buyCallColor);
            bar(i, (sell ? putSell : putBuy).value(i), maxVolume, false, sell ? sellPutColor : buyPutColor);
        }
        // The side not drawn as bars appears as a line, which keeps both visible in either mode.
        polyline(sell ? callBuy : callSell, maxVolume, true, sell ? buyCallColor : sellCallColor, 2);
        polyline(sell ? putBuy : putSell, maxVolume, false, sell ? buyPutColor : sellPutColor, 2);
    }

    // Day percentages from the day totals.
    const int pctRight = titleRight;
    // These stay the store's totals even while a strike is selected. With 1200 calls of which 300
    // were bought, the buy line reads 25 percent; a day without volume on a side has no lines for
    // it.
    if (m_store.totalCallVol != 0.0)
    {
        IomText(dc, pctRight, middle - 2 * line - line / 2, TA_RIGHT | TA_TOP, buyCallColor,
                "B-" + NumberToText(m_store.totalCallBuy / m_store.totalCallVol * 100.0, 2) + "%");
        IomText(dc, pctRight, middle - line - line / 2, TA_RIGHT | TA_TOP, sellCallColor,
                "S-" + NumberToText(m_store.totalCallSell / m_store.totalCallVol * 100.0, 2) + "%");
    }
    if (m_store.totalPutVol != 0.0)
    {
        IomText(dc, pctRight, middle + line / 2, TA_RIGHT | TA_TOP, buyPutColor,
                "B-" + NumberToText(m_store.totalPutBuy / m_store.totalPutVol * 100.0, 2) + "%");
        IomText(dc, pctRight, middle + line + line / 2, TA_RIGHT | TA_TOP, sellPutColor,
                "S-" + NumberToText(m_store.totalPutSell / m_store.totalPutVol * 100.0, 2) + "%");
    }

    // Segment percentages between restart bars.
    if (!m_restartBars.empty())
    {
        int start = first;
        // Runs once more than there are restart bars, for the stretch after the last one. With
        // first 0, restarts at 50 and 120 and last 200, the segments are 0-49, 50-119 and 120-200.
        for (size_t k = 0; k <= m_restartBars.size(); ++k)
        {
            const int end = k < m_restartBars.size() ? m_restartBars[k] - 1 : last;
            // A restart on the first bar leaves an empty segment before it, which is skipped.
            if (end >= start)
                PaintSegmentPercents(dc, panel, timeAxis->IndexToX(start), end, callVol, putVol, callBuy,
                                     callSell, putBuy, putSell);
            if (k < m_restartBars.size())
                start = m_restartBars[k];
        }
    }

    // The ratio line over the upper half, with its ticks.
    if (displayRatio != 0 && maxRatio > 0.0)
    {
        // Scaled by its own maximum, so its height says nothing about the volume bars behind it.
        polyline(ratioSeries, maxRatio, true, ratioColor, 2);
        const int step = RatioTickStep(maxRatio);
        // RatioTickStep returns 0 for large ratios; without this check the loop would never
        // advance.
        if (step > 0)
            for (int v = step; v <= maxRatio; v += step)
            {
                // Ticks are mirrored into the lower half. With a maximum of 12, a half height of
                // 60 and steps of 5, they lie 25 and 50 pixels from the middle.
                const int length = static_cast<int>(v / maxRatio * half);
                IomLine(dc, panel.right - 4, middle - length, panel.right, middle - length, ratioColor, 1);
                IomLine(dc, panel.right - 4, middle + length, panel.right, middle + length, ratioColor, 1);
            }
    }
}

// Prints the buy and sell shares of one segment at its left end. The values are read at lastBar
// alone and not summed over the segment.
void CIntraOptionsVolumeMap::PaintSegmentPercents(CDC* dc, const CRect& panel, int x, int lastBar,
                                                  const COperator& callVol, const COperator& putVol,
                                                  const COperator& callBuy, const COperator& callSell,
                                                  const COperator& putBuy, const COperator& putSell)
{
    const int line = m_lineHeight;
    const auto share = [&](const COperator& part, const COperator& total) -> std::string
    {
        const double p = part.value(lastBar);
        const double t = total.value(lastBar);
        // No share of a side that traded nothing.
        if (!IomShown(p) || !IomShown(t) || t == 0.0)
            return {};
        return NumberToText(p / t * 100.0, 2) + "%";
    };
    // An empty share prints nothing, so no prefix is left standing without a number.
    const auto put = [&](int y, COLORREF color, const char* prefix, const std::string& text)
    {
        if (!text.empty())
            IomText(dc, x, y, TA_LEFT | TA_TOP, color, prefix + text);
    };
    // Call shares hang from the top edge and put shares stand on the bottom edge, with buy above
    // sell in both pairs.
    put(panel.top, buyCallColor, "*B-", share(callBuy, callVol));
    put(panel.top + line, sellCallColor, "*S-", share(callSell, callVol));
    put(panel.bottom - line, sellPutColor, "*S-", share(putSell, putVol));
    put(panel.bottom - 2 * line, buyPutColor, "*B-", share(putBuy, putVol));
}
