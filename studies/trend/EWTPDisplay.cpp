// The turning-point setups on the chart: zones, markers, levels and trails,
// the one setup shown while the mouse is held on its marker, hover text, data
// window, export, the target menu and the property dialog.

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataFeed.h"
#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "platform/menus/Menu.h"
#include "platform/paint/Dc.h"
#include "platform/paint/Resources.h"
#include "studies/framework/ChartShell.h"
#include "studies/framework/DataPane.h"
#include "studies/trend/DlgPropEWTP.h"
#include "studies/trend/EWTP.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

namespace ewtp_display
{
// Zones and lines: the marker colour over the chart background.
constexpr int kZoneAlpha = 63;
constexpr int kLineAlpha = 191;
// Regression mode draws its sloped entry over this many bars.
constexpr int kRegressionSpan = 6;
constexpr int kTrailMarkerSize = 7;
// The gap between a setup's extreme and its marker.
constexpr int kMarkerGap = 4;

// Mode 3 gets a fixed 6 bars and the other modes half the expiry in whole bars, so an expiry of 13
// gives 6. Draw and DrawPressed both take their line width from here, which keeps a held setup as
// wide as its ordinary drawing. Zones don't use it: they pass expiry / 2 in every mode.
int EntrySpan(int expiry, int mode)
{
    return mode == 3 ? kRegressionSpan : expiry / 2;
}

// The scale is cut to a whole number and held at 1 or more, so the size grows in whole steps: a
// scale of 1.5 gives 7 pixels, 2.0 gives 14, and 0.8 still gives 7.
int TrailMarkerSize()
{
    return kTrailMarkerSize * std::max(1, static_cast<int>(GetPrivateFonts().scale));
}

std::string Price(double value, int decimals)
{
    return NumberToText(value, decimals);
}

// "%s - Long" / "%s - Short" with the kind's name.
std::string Title(int kind, bool isLong)
{
    // The kind indexes the table directly, so callers must pass a value from 0 to kKinds - 1.
    return std::string(CEWTP::KindTable()[static_cast<size_t>(kind)].name) +
           (isLong ? " - Long" : " - Short");
}

// The first record of a list at the bar, or null.
const TurningPointSetup* AtBar(const std::vector<TurningPointSetup>& setups, int bar)
{
    // The scan runs from the front and stops at the first match, so a second record at the same
    // bar in this list is not returned. The pointer leads into the vector and holds only while the
    // list stays unchanged.
    for (const TurningPointSetup& setup : setups)
        if (setup.bar == bar)
            return &setup;
    return nullptr;
}
} // namespace ewtp_display

// --- Drawing -------------------------------------------------------------------------

bool CEWTP::PressedShows(int setting, const TurningPointSetup& setup) const
{
    // A held setup is drawn if its setting is on, or if it lies at or after m_displayFrom even
    // with the setting off. With m_displayFrom at 200 and the setting off, a setup at bar 150
    // stays hidden and one at bar 200 shows; with the setting on, both show.
    return setting != 0 || setup.bar >= m_displayFrom;
}

// Looks the held record up again on each call, because m_pressed stores a kind, a direction and an
// index, not a pointer. If the list has become too short for the index the result is null, and
// DrawPressed then draws nothing.
const TurningPointSetup* CEWTP::PressedSetup() const
{
    if (!IsPressed())
        return nullptr;
    const std::vector<TurningPointSetup>& list = List(m_pressed.kind, m_pressed.isLong);
    return m_pressed.index < static_cast<int>(list.size()) ? &list[static_cast<size_t>(m_pressed.index)]
                                                           : nullptr;
}

// Paints the zones, which have their own pass apart from the lines and markers of Draw. A kind
// needs both show and zones on, and longs and shorts share one blended colour.
void CEWTP::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                           const CTimeScalePane* timeAxis)
{
    if (!IsComputed() || dc == nullptr || timeAxis == nullptr)
        return;
    const COLORREF background = ChartBackground();
    for (int k = 0; k < kKinds; ++k)
    {
        const EWTPSetupSettings& s = kinds[Index(k)];
        if (s.show == 0 || s.zones == 0)
            continue;
        const COLORREF color =
            BlendColor(background, static_cast<COLORREF>(s.pen.markerColor), ewtp_display::kZoneAlpha);
        // The expiry is counted in bars and depends on the chart's interval as well as the kind,
        // so it is worked out here for each kind and not kept as a constant.
        const int expiry = ExpiryBars(k, Interval());
        FillSetupZones(dc, plot, valueAxis, timeAxis, m_long[Index(k)], m_displayFrom, color, expiry,
                       expiry / 2, s.mode);
        FillSetupZones(dc, plot, valueAxis, timeAxis, m_short[Index(k)], m_displayFrom, color, expiry,
                       expiry / 2, s.mode);
    }
    // This comes after the loop so that the held setup's zone lands on top of the zones already
    // painted. The false asks for the zone only; Draw asks for the levels.
    DrawPressed(dc, plot, valueAxis, timeAxis, false);
}

// Draws in nested steps, each reached only if the one before it is on: show gives the markers,
// lines adds the levels, and trailingStop adds the trail. A kind with trailingStop on but lines
// off therefore gets markers alone.
void CEWTP::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                 const CTimeScalePane* timeAxis)
{
    if (!IsComputed() || dc == nullptr || timeAxis == nullptr)
        return;
    const COLORREF background = ChartBackground();
    const int trailSize = ewtp_display::TrailMarkerSize();
    for (int k = 0; k < kKinds; ++k)
    {
        const EWTPSetupSettings& s = kinds[Index(k)];
        if (s.show == 0)
            continue;
        // Unlike the level and trail calls below, the marker calls take no m_displayFrom. Setups
        // before that bar are thus not held back here, and HitTest has no such limit either, so
        // they can still be hovered and pressed.
        DrawSetupMarkers(dc, plot, valueAxis, timeAxis, m_long[Index(k)], true, s.pen);
        DrawSetupMarkers(dc, plot, valueAxis, timeAxis, m_short[Index(k)], false, s.pen);
        if (s.lines == 0)
            continue;
        const COLORREF color =
            BlendColor(background, static_cast<COLORREF>(s.pen.markerColor), ewtp_display::kLineAlpha);
        const int expiry = ExpiryBars(k, Interval());
        const int span = ewtp_display::EntrySpan(expiry, s.mode);
        DrawSetupLevels(dc, plot, valueAxis, timeAxis, m_long[Index(k)], m_displayFrom, color, expiry, span,
                        s.mode);
        DrawSetupLevels(dc, plot, valueAxis, timeAxis, m_short[Index(k)], m_displayFrom, color, expiry, span,
                        s.mode);
        if (s.trailingStop == 0)
            continue;
        const auto markerColor = static_cast<COLORREF>(s.pen.markerColor);
        // Longs trail along the tight and loose low series, shorts along the high ones.
        // DrawPressed makes the same choice for a single setup, so a change to the pairing belongs
        // in both places.
        DrawSetupSpans(dc, plot, valueAxis, timeAxis, m_long[Index(k)], *Output(kTightLows),
                       *Output(kLooseLows), m_displayFrom, s.trailingMode, markerColor, trailSize);
        DrawSetupSpans2(dc, plot, valueAxis, timeAxis, m_short[Index(k)], *Output(kTightHighs),
                        *Output(kLooseHighs), m_displayFrom, s.trailingMode, markerColor, trailSize);
    }
    DrawPressed(dc, plot, valueAxis, timeAxis, true);
}

// Draws one layer of the held setup per call: the zone when levels is false, the lines and trail
// when it is true. Colour, expiry and spans are derived just as in the loops of DrawBackground and
// Draw, so the held setup matches the others of its kind.
void CEWTP::DrawPressed(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis, bool levels) const
{
    const TurningPointSetup* setup = PressedSetup();
    if (setup == nullptr)
        return;
    const EWTPSetupSettings& s = kinds[Index(m_pressed.kind)];
    const int expiry = ExpiryBars(m_pressed.kind, Interval());
    const auto markerColor = static_cast<COLORREF>(s.pen.markerColor);
    if (!levels)
    {
        if (PressedShows(s.zones, *setup))
            FillSetupZone(dc, plot, valueAxis, timeAxis, *setup,
                          BlendColor(ChartBackground(), markerColor, ewtp_display::kZoneAlpha), expiry,
                          expiry / 2, s.mode);
        return;
    }
    // Leaving here skips the trail as well, which keeps the rule of Draw that a trail appears only
    // together with the levels.
    if (!PressedShows(s.lines, *setup))
        return;
    DrawSetupLevels2(dc, plot, valueAxis, timeAxis, *setup,
                     BlendColor(ChartBackground(), markerColor, ewtp_display::kLineAlpha), expiry,
                     ewtp_display::EntrySpan(expiry, s.mode), s.mode);
    if (s.trailingStop != 0)
    {
        // A direction of 1 means long, here and in HoverText; any other value is handled as short.
        const bool isLong = setup->direction == 1;
        DrawSetupSegment(dc, plot, valueAxis, timeAxis, *setup, *Output(isLong ? kTightLows : kTightHighs),
                         *Output(isLong ? kLooseLows : kLooseHighs), s.trailingMode, markerColor,
                         ewtp_display::TrailMarkerSize());
    }
}

// --- Data window and export ----------------------------------------------------------

void CEWTP::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!IsComputed())
        return;
    for (int k = 0; k < kKinds; ++k)
    {
        const EWTPSetupSettings& s = kinds[Index(k)];
        if (s.show == 0)
            continue;
        const int colour = s.pen.markerColor;
        // Both directions are looked up, long first, so a bar holding a long and a short of one
        // kind gets two groups of rows.
        for (const bool isLong : {true, false})
        {
            const TurningPointSetup* setup = ewtp_display::AtBar(List(k, isLong), bar);
            if (setup == nullptr)
                continue;
            // The title row carries the reference price, the same value HitTest measures the
            // marker from.
            rows.AddRow(ewtp_display::Title(k, isLong).c_str(), colour, setup->reference, 2);
            rows.AddRow("Cancel", colour, setup->stop, 2);
            // The entry rows follow the mode: two for modes 0 and 1, one for mode 2, and none for
            // mode 3, which goes straight from Cancel to the targets. HoverText lists the same
            // levels for these modes.
            if (s.mode == 0 || s.mode == 1)
            {
                rows.AddRow("Entry1", colour, setup->firstLevel, 2);
                rows.AddRow("Entry2", colour, setup->secondLevel, 2);
            }
            else if (s.mode == 2)
                rows.AddRow("Entry", colour, setup->entry, 2);
            rows.AddRow("Target1", colour, setup->thirdLevel, 2);
            rows.AddRow("Target2", colour, setup->fullLevel, 2);
        }
    }
}

// The order and number of these headers must match the record array in GetExportTexts. A new
// column means changing the list, the array, the cells and both return values together.
int CEWTP::GetExportHeaders(std::vector<std::string>& headers) const
{
    for (const char* header : {"EWTP Long/Short", "EWTP Type", "EWTP Cancel", "EWTP Entry1", "EWTP Entry2",
                               "EWTP Target1", "EWTP Target2"})
        headers.emplace_back(header);
    return 7;
}

int CEWTP::GetExportTexts(int bar, int, std::vector<std::string>& texts) const
{
    // One cell per header on every bar: several records at one bar share
    // their cells, joined in kind order, so no column slips.
    std::array<std::string, 7> cells;
    for (int k = 0; k < kKinds; ++k)
    {
        if (kinds[Index(k)].show == 0)
            continue;
        for (const bool isLong : {true, false})
        {
            const TurningPointSetup* setup = ewtp_display::AtBar(List(k, isLong), bar);
            if (setup == nullptr)
                continue;
            // The two entry levels are written whatever the mode, unlike in the data window,
            // because the columns are fixed for all kinds. Prices here have two decimals for any
            // symbol.
            const std::string record[7] = {isLong ? "Long" : "Short",
                                           KindTable()[Index(k)].name,
                                           ewtp_display::Price(setup->stop, 2),
                                           ewtp_display::Price(setup->firstLevel, 2),
                                           ewtp_display::Price(setup->secondLevel, 2),
                                           ewtp_display::Price(setup->thirdLevel, 2),
                                           ewtp_display::Price(setup->fullLevel, 2)};
            // The separator is added only once a cell holds text. A long of one kind followed by a
            // short of a higher kind gives "Long;Short" in the first cell, and the other cells
            // line up in the same order.
            for (size_t c = 0; c < cells.size(); ++c)
                cells[c] += (cells[c].empty() ? "" : ";") + record[c];
        }
    }
    texts.insert(texts.end(), cells.begin(), cells.end());
    return 7;
}

// --- Mouse -----------------------------------------------------------------------------

bool CEWTP::HitTest(const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis, int x, int y,
                    Hit& hit) const
{
    if (!IsComputed() || timeAxis == nullptr)
        return false;
    // The horizontal test works by bar, not by the marker's width: an x that maps to the setup's
    // bar counts, and only the vertical test below looks at the marker's size.
    const int bar = timeAxis->XToIndex(x);
    if (bar < 0 || bar > GetLastComputed())
        return false;
    // One order for hover, press and the menu: the highest kind first, as
    // the highest kind keeps a bar shared with lower ones.
    for (int k = kKinds - 1; k >= 0; --k)
    {
        const EWTPSetupSettings& s = kinds[Index(k)];
        if (s.show == 0)
            continue;
        const int size = s.pen.markerSize;
        for (const bool isLong : {true, false})
        {
            const std::vector<TurningPointSetup>& list = List(k, isLong);
            for (size_t i = 0; i < list.size(); ++i)
            {
                if (list[i].bar != bar)
                    continue;
                const int row = valueAxis.ValueToY(valueScale, list[i].reference);
                // A long marker sits below the reference row and a short one above it, as y grows
                // downward. With row 100 and size 10, a long is hit from y 104 to 113 and a short
                // from 87 to 96, ten pixels each. The gap itself is not part of the target.
                const bool inside =
                    isLong ? y >= row + ewtp_display::kMarkerGap && y < row + ewtp_display::kMarkerGap + size
                           : y > row - ewtp_display::kMarkerGap - size && y <= row - ewtp_display::kMarkerGap;
                if (inside)
                {
                    // The hit names a list and a position in it, so callers fetch the record with
                    // List(kind, isLong)[index]. The position is good only while that list is
                    // unchanged.
                    hit = Hit{k, isLong, static_cast<int>(i)};
                    return true;
                }
            }
        }
    }
    return false;
}

// Lists a long from Target2 down to Cancel and a short the other way round, from Cancel to
// Target2. The mode picks the entry lines: one for mode 2, none for mode 3, and two for the rest.
// A tab parts each label from its price.
std::string CEWTP::HoverText(const TurningPointSetup& setup, int mode, int decimals)
{
    const auto p = [decimals](double value) { return ewtp_display::Price(value, decimals); };
    const std::string cancel = "Cancel:\t" + p(setup.stop);
    const std::string target1 = "Target1:\t" + p(setup.thirdLevel);
    const std::string target2 = "Target2:\t" + p(setup.fullLevel);
    const std::string entry1 = "Entry1:\t" + p(setup.firstLevel);
    const std::string entry2 = "Entry2:\t" + p(setup.secondLevel);
    const std::string entry = "Entry:\t" + p(setup.entry);
    if (setup.direction == 1)
    {
        if (mode == 2)
            return target2 + "\n" + target1 + "\n" + entry + "\n" + cancel;
        if (mode == 3)
            return target2 + "\n" + target1 + "\n" + cancel;
        return target2 + "\n" + target1 + "\n" + entry2 + "\n" + entry1 + "\n" + cancel;
    }
    if (mode == 2)
        return cancel + "\n" + entry + "\n" + target1 + "\n" + target2;
    if (mode == 3)
        return cancel + "\n" + target1 + "\n" + target2;
    return cancel + "\n" + entry1 + "\n" + entry2 + "\n" + target1 + "\n" + target2;
}

bool CEWTP::GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                       UINT, int x, int y)
{
    Hit hit;
    if (pane == nullptr || !HitTest(valueAxis, timeAxis, x, y, hit))
        return false;
    const TurningPointSetup& setup = List(hit.kind, hit.isLong)[static_cast<size_t>(hit.index)];
    IDataFeed* feed = GetDataFeed();
    // Prices take the symbol's own decimals, falling back to 2 without a feed or a chart. The data
    // window and the export use 2 in any case.
    const int decimals = feed != nullptr && chart != nullptr ? feed->GetDecimals(chart->symbol) : 2;
    pane->ShowTooltip(ewtp_display::Title(hit.kind, hit.isLong),
                      HoverText(setup, kinds[Index(hit.kind)].mode, decimals));
    return true;
}

// Starts a press on the marker under the mouse. m_pressed is what PressedSetup reads while
// painting, and the record's finished flag stays set until OnMouseUp takes it back.
bool CEWTP::OnMouseDown(CDataPane*, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                        UINT, int x, int y)
{
    Hit hit;
    if (!HitTest(valueAxis, timeAxis, x, y, hit))
        return false;
    m_pressed = hit;
    List(hit.kind, hit.isLong)[static_cast<size_t>(hit.index)].finished = true;
    return true;
}

bool CEWTP::OnMouseUp(CDataPane*)
{
    if (!IsPressed())
        return false;
    std::vector<TurningPointSetup>& list = List(m_pressed.kind, m_pressed.isLong);
    // The index is tested again because the list may have changed length since the press; an index
    // past its end is skipped and the press still ends.
    if (m_pressed.index < static_cast<int>(list.size()))
        list[static_cast<size_t>(m_pressed.index)].finished = false;
    // This must follow the flag reset above, which still needs the kind, direction and index of
    // the press.
    m_pressed = Hit();
    return true;
}

bool CEWTP::OnMarkerClick(CDataPane* pane, const CVerticalPriceScale& valueAxis,
                          const CTimeScalePane* timeAxis, UINT, int x, int y)
{
    Hit hit;
    if (pane == nullptr || !HitTest(valueAxis, timeAxis, x, y, hit))
        return false;
    // The setup is copied, not referenced, because it is read again after the menu closes, and the
    // list could have changed while the menu was open.
    const TurningPointSetup setup = List(hit.kind, hit.isLong)[static_cast<size_t>(hit.index)];
    // The target time is that of the bar where the setup expires: a setup at bar 500 with an
    // expiry of 21 bars asks for bar 521, which may lie beyond the last bar on the chart.
    const std::int32_t targetTime = timeAxis->IndexToTime(setup.bar + ExpiryBars(hit.kind, Interval()));
    std::string name = LoadString(kStrategyBuilderString);
    if (name.empty())
        name = "Strategy Builder";
    CMenu menu;
    menu.CreatePopupMenu();
    const std::string target1 = "Open " + name + " - Target = " + ewtp_display::Price(setup.thirdLevel, 2);
    const std::string target2 = "Open " + name + " - Target = " + ewtp_display::Price(setup.fullLevel, 2);
    menu.AppendMenu(MF_STRING, kTarget1Command, target1.c_str());
    menu.AppendMenu(MF_STRING, kTarget2Command, target2.c_str());
    // The mouse position is relative to the pane, while a popup menu is placed in screen
    // coordinates. ClientToScreen converts the point in place, so it has to run before the menu is
    // shown.
    CPoint screen(x, y);
    pane->ClientToScreen(&screen);
    // The menu's result goes straight to OpenTarget, which ignores anything but its two commands.
    // Closing the menu without a choice therefore opens nothing, yet the click still counts as
    // handled.
    OpenTarget(setup, TrackContextMenu(menu.GetSafeHmenu(), screen.x, screen.y, pane, false), targetTime);
    return true;
}

// Target 1 passes thirdLevel and target 2 passes fullLevel, matching the menu texts. The menu
// shows these prices with two decimals, but the level is handed over here at full precision.
void CEWTP::OpenTarget(const TurningPointSetup& setup, UINT command, std::int32_t targetTime) const
{
    IChartShell* shell = GetChartShell();
    if (shell == nullptr || chart == nullptr || (command != kTarget1Command && command != kTarget2Command))
        return;
    shell->OpenStrategyBuilder(chart->symbol, command == kTarget1Command ? setup.thirdLevel : setup.fullLevel,
                               targetTime, chart->linkChannel);
}

// --- Properties --------------------------------------------------------------------------

int CEWTP::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropEWTP, CEWTPProperties>(*this, *this, parent, choices, isNew,
                                                              ChartBackground());
}
