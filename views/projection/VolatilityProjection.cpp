/*
 * Lets the user draw a volatility over the future bars and shows it in a pane above a chosen
 * volatility source. The line study reads the source's last values as starting levels and turns
 * the drawn points into output series, one per leg when the source is the legs' volatilities. The
 * pane swaps the source study, relinks the line to it and calls ReapplyProjection, which resets
 * the drawn line, calculates it and sets the axis offset. DBL_MIN means "no value" in these levels
 * and has to be tested before any arithmetic.
 */
#include "views/projection/VolatilityProjection.h"

#include "chart/ChartInfo.h"
#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/menus/Menu.h"
#include "studies/classic/VolaRange.h"
#include "ui/theme/DrawUtils.h"
#include "views/projection/ProjectionRecords.h"
#include "views/projection/SpreadLegIV.h"

#include <algorithm>

namespace volatility_projection
{
constexpr int kVolatilityFormat = 6002;
constexpr COLORREF kHandleColour = RGB(204, 204, 204);
constexpr int kLineWidth = 3;

// One menu command with the kind and period that OnVolatilitySource copies into a CVolaRange
// study.
struct SourceEntry
{
    UINT command;
    int kind;
    int period;
};
// "Leg IVs" carries the pane's mark 4 and no period.
constexpr SourceEntry kSources[] = {{4172, 4, 0},  {4173, 3, 5}, {4174, 3, 20}, {4175, 3, 45}, {4176, 3, 60},
                                    {4177, 3, 90}, {4178, 1, 0}, {4179, 2, 0},  {4180, 0, 0}};

// Null means that the command selects no source; OnProjectionCommand uses this as its test for
// source commands.
const SourceEntry* FindSource(UINT command)
{
    for (const SourceEntry& entry : kSources)
        if (entry.command == command)
            return &entry;
    return nullptr;
}

// Menu positions of menu 403.
constexpr int kSeparatorAfterSources = 11;
constexpr int kEditLegsPosition = 12;
constexpr int kRemoveLinesPosition = 15;
} // namespace volatility_projection

// ---- The projected volatility line -------------------------------------------

CVolatilityProjectionLineStudy::CVolatilityProjectionLineStudy(CChartInfo* chartIn, int instanceIdIn,
                                                               std::string name, CStudy* source)
    : CProjectionLineStudy(chartIn, instanceIdIn, name, source)
{
    for (size_t k = 1; k < kProjectionLegColours.size(); ++k)
        m_lines.emplace_back(kProjectionLegColours[k], volatility_projection::kHandleColour,
                             volatility_projection::kLineWidth);
    numberFormat = volatility_projection::kVolatilityFormat;
    // The names count from 2 while the indexes count from 0: the field named with " 2" is
    // outputs[1], which holds the second leg.
    for (int k = 2; k <= kMaxProjectionLegs; ++k)
        AddField(outputs, name + " " + std::to_string(k), 0);
}

// The cap keeps the leg loops inside the outputs built by the constructor when a source offers
// more series.
int CVolatilityProjectionLineStudy::SourceOutputCount() const
{
    return input.source != nullptr
               ? std::min<int>(static_cast<int>(input.source->outputs.size()), kMaxProjectionLegs)
               : 0;
}

double CVolatilityProjectionLineStudy::SourceLast(int k) const
{
    if (input.source == nullptr || k >= static_cast<int>(input.source->outputs.size()))
        return DBL_MIN;
    const CField& series = *input.source->outputs[static_cast<size_t>(k)];
    // An empty series would otherwise be asked for index -1.
    if (series.count() == 0)
        return DBL_MIN;
    return SeriesLastValid(series, series.count() - 1);
}

void CVolatilityProjectionLineStudy::SetSource(CStudy* study)
{
    if (study != nullptr)
        CStudy::SetSource(study, study->GetPrimaryOutputIndex());
    // The old anchor belongs to the previous source. Calculate derives a new one when it finds
    // DBL_MIN here.
    referenceVolatility = DBL_MIN;
    m_recalcDependents = true;
}

// Legs at 20, 22 and 30 give (20 + 30) / 2 = 25, where their mean would be 24. The call also
// recounts activeLines, which bounds the leg loops elsewhere, so it is more than a getter.
double CVolatilityProjectionLineStudy::ReferenceVolatility()
{
    if (input.source == nullptr || input.source->commandId != kSpreadLegIVCommand)
        return DBL_MIN;
    activeLines = 0;
    double low = DBL_MAX;
    double high = -DBL_MAX;
    for (int k = 0; k < SourceOutputCount(); ++k)
    {
        const double t = SourceLast(k);
        if (t == DBL_MIN)
            continue;
        ++activeLines;
        low = std::min(low, t);
        high = std::max(high, t);
    }
    // Without a value, low and high still hold DBL_MAX and -DBL_MAX, and their midpoint of 0 would
    // pass for a real volatility.
    return activeLines > 0 ? (low + high) / 2 : DBL_MIN;
}

// Discards what the user drew and starts again from the source's current level, which is returned
// for the pane's axis offset. DBL_MIN comes back when the source has no value.
double CVolatilityProjectionLineStudy::SetProjectionRange(int startBar, int endBar)
{
    m_current = 0;
    // Calculate, Draw and the menu rely on this flag, so after a change of source this method has
    // to run before them.
    legIVs = input.source != nullptr && input.source->commandId == kSpreadLegIVCommand;
    if (legIVs && !editLegsSeparately)
    {
        const double v = ReferenceVolatility();
        m_lines[0].Reset(startBar, endBar, v);
        m_recalcDependents = true;
        // The anchor equals the level of the fresh line, so the drawn change is 0 and Calculate
        // leaves each leg at its own volatility until the user moves a point.
        referenceVolatility = v;
        return v;
    }
    if (legIVs)
    {
        // In separate mode each leg's line starts at that leg's own last value; the midpoint is
        // only the return value and is not stored as the anchor.
        activeLines = 0;
        double low = DBL_MAX;
        double high = -DBL_MAX;
        for (int k = 0; k < SourceOutputCount(); ++k)
        {
            const double t = SourceLast(k);
            if (t == DBL_MIN)
                continue;
            m_lines[static_cast<size_t>(k)].Reset(startBar, endBar, t);
            ++activeLines;
            low = std::min(low, t);
            high = std::max(high, t);
        }
        // No line was reset in this case, so the dependents are not flagged either.
        if (activeLines == 0)
            return DBL_MIN;
        m_recalcDependents = true;
        return (low + high) / 2;
    }
    activeLines = 1;
    const double t = SourceLastValue();
    if (t == DBL_MIN)
        return DBL_MIN;
    m_lines[0].Reset(startBar, endBar, t);
    m_recalcDependents = true;
    return t;
}

// Fills the outputs from the drawn points in one of three ways: a copy of the single line, a copy
// of each leg's own line, or each leg's last value shifted by the drawn change. SetProjectionRange
// must have chosen the mode first.
void CVolatilityProjectionLineStudy::Calculate()
{
    const CProjectionLine& line = CurrentLine();
    const int last = line.LastX();
    // A last bar of -1 means that the line covers nothing, so old output values must not remain.
    if (last == -1)
    {
        ClearFields(outputs);
        return;
    }
    // The loops below write up to index last, so the outputs need last + 1 cells beforehand.
    GrowFields(outputs, 0, last + 1, kSpareCells, true);
    // A line may begin before bar 0, which is no valid index into the outputs.
    const int first = std::max(line.FirstX(), 0);
    if (!legIVs)
    {
        CField& out = *outputs[0];
        for (int bar = first; bar <= last; ++bar)
            out[bar] = line.ValueAt(bar);
        out.SetCount(last + 1);
    }
    else if (editLegsSeparately)
    {
        for (int k = 0; k < activeLines && k < GetLineCount(); ++k)
        {
            const CProjectionLine& legLine = m_lines[static_cast<size_t>(k)];
            // A leg without a value gets no reset in SetProjectionRange, so its line may have no
            // points to evaluate.
            if (legLine.points.empty())
                continue;
            CField& out = *outputs[static_cast<size_t>(k)];
            for (int bar = std::max(legLine.FirstX(), 0); bar <= last; ++bar)
                out[bar] = legLine.ValueAt(bar);
            out.SetCount(last + 1);
        }
    }
    else
    {
        // The anchor is missing after SetSource, or when the source had no values at the last
        // reset. This has to precede the loop because it also sets activeLines, the loop's bound.
        if (referenceVolatility == DBL_MIN)
            referenceVolatility = ReferenceVolatility();
        for (int k = 0; k < activeLines && k < static_cast<int>(outputs.size()); ++k)
        {
            CField& out = *outputs[static_cast<size_t>(k)];
            const double base = SourceLast(k);
            if (base == DBL_MIN || referenceVolatility == DBL_MIN)
            {
                // A leg without a starting level shows nothing rather than the values of an
                // earlier calculation.
                out.Clear();
                continue;
            }
            for (int bar = first; bar <= last; ++bar)
            {
                const double drawn = line.ValueAt(bar);
                // With the anchor at 25 and the line drawn at 28, a leg at 20 becomes 23 and one
                // at 30 becomes 33. DBL_MIN is passed on as it is; put through the sum it would
                // turn the first leg into a plausible-looking -5.
                out[bar] = drawn == DBL_MIN ? DBL_MIN : base + (drawn - referenceVolatility);
            }
            out.SetCount(last + 1);
        }
    }
    SetLastComputed(last);
    // Acts on m_recalcDependents, which SetSource and SetProjectionRange raise, so it comes after
    // the outputs are filled.
    RecalcDependentsIfFlagged();
}

void CVolatilityProjectionLineStudy::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                          const CTimeScalePane* timeAxis)
{
    const bool dragging = CurrentLine().selected >= 0;
    // While a point is selected the legs appear even with showAllLegs off, so the user sees how
    // the change moves them.
    const bool drawLegs = legIVs && (editLegsSeparately || showAllLegs || dragging);
    for (int k = 0; drawLegs && k < activeLines && k < GetLineCount(); ++k)
    {
        // The line being edited is left to the base class's Draw below.
        if (editLegsSeparately && k == m_current)
            continue;
        CPenStyle legPen;
        legPen.width = 1;
        legPen.color = static_cast<std::int32_t>(m_lines[static_cast<size_t>(k)].colour);
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[static_cast<size_t>(k)], legPen);
    }
    // Drawn last so that the editable line lies on top of the thin leg lines.
    CProjectionLineStudy::Draw(dc, plot, valueAxis, timeAxis);
}

void CVolatilityProjectionLineStudy::GetValueRange(int firstBar, int lastBar)
{
    (void)firstBar;
    double low = DBL_MAX;
    double high = -DBL_MAX;
    if (SeparateMode())
    {
        for (int k = 0; k < activeLines && k < GetLineCount(); ++k)
            m_lines[static_cast<size_t>(k)].ExtendRange(low, high);
    }
    else
    {
        CurrentLine().ExtendRange(low, high);
    }
    // If no line extended the range, low is still above high and the previous range stays.
    if (low <= high)
    {
        rangeLow = low;
        rangeHigh = high;
    }
    if (badgeFlag == 0)
        return;
    valueScale.KeepFirstBadge();
    const CProjectionLine& line = CurrentLine();
    // The badge shows the value at the last visible bar, or at the line's end when the view
    // reaches further: with lastBar 150 and a line ending at 120 it reads bar 120.
    const int bar = std::min(lastBar, line.LastX());
    const double value = line.ValueAt(bar);
    valueScale.AddBadge(value, numberFormat, ContrastTextColor(line.colour, RGB(255, 255, 255), RGB(0, 0, 0)),
                        line.colour);
}

// The row carries the drawn line's value, not the shifted values of the legs, and bars outside the
// line add no row.
void CVolatilityProjectionLineStudy::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CProjectionLine& line = CurrentLine();
    if (dataWindowFlag == 0 || line.points.empty() || bar < line.FirstX() || bar > line.LastX())
        return;
    rows.AddRow(m_name.c_str(), static_cast<int>(line.colour), line.ValueAt(bar), numberFormat);
}

bool CVolatilityProjectionLineStudy::SelectLineAt(const CVerticalPriceScale& valueAxis,
                                                  const ITimeScaleMapping* timeAxis, int x, int y)
{
    if (!SeparateMode())
        return false;
    const int other = FindOtherLineAt(valueAxis, timeAxis, x, y);
    // Lines exist for more legs than the spread may have. With 3 active lines, index 3 and above
    // are refused.
    if (other < 0 || other >= activeLines)
        return false;
    SetCurrentLine(other);
    return true;
}

// A point under the pointer takes precedence over choosing another line. Choosing a line still
// returns false; only EditPoint can report true.
bool CVolatilityProjectionLineStudy::OnDoubleClick(const CVerticalPriceScale& valueAxis,
                                                   const CTimeScalePane* timeAxis, UINT, int x, int y)
{
    if (chart == nullptr || chart->GetDataSet() == nullptr)
        return false;
    const int point = HitTestPoint(valueAxis, timeAxis, x, y, false);
    if (point >= 0)
        return EditPoint(point);
    SelectLineAt(valueAxis, timeAxis, x, y);
    return false;
}

void CVolatilityProjectionLineStudy::SelectNextLine()
{
    if (!SeparateMode())
        return;
    int next = m_current + 1;
    if (next >= activeLines)
        next = 0;
    SetCurrentLine(next);
}

// ---- The volatility pane -------------------------------------------------------

VolatilityProjectionStudyPane::VolatilityProjectionStudyPane(
    CChartInfo* chartIn, ProjectionSpreadSignal* spreadSignal, ProjectionLegQuoteSignal* legQuoteSignal,
    LegValuesLookup getLegValues, std::function<void()> resendSpread,
    std::function<void(bool)> showLegColours, std::vector<COLORREF> legColours)
    : CProjectionStudyPane(chartIn, true, true), m_spreadSignal(spreadSignal),
      m_legQuoteSignal(legQuoteSignal), m_getLegValues(std::move(getLegValues)),
      m_resendSpread(std::move(resendSpread)), m_showLegColours(std::move(showLegColours)),
      m_legColours(std::move(legColours))
{
}

CVolatilityProjectionLineStudy* VolatilityProjectionStudyPane::GetVolatilityLine() const
{
    return dynamic_cast<CVolatilityProjectionLineStudy*>(FindStudyByCommand(kProjectionLineCommand));
}

// Resets the drawn points as well, so callers use it only where losing them is intended.
// SetProjectionRange goes first because Calculate needs its mode, anchor and points.
void VolatilityProjectionStudyPane::ReapplyProjection()
{
    double v = 0.0;
    if (CProjectionLineStudy* line = GetFirstProjectionLine())
    {
        v = line->SetProjectionRange(m_projectionStart, m_projectionEnd);
        line->Calculate();
    }
    // The offset is the anchor level only in difference mode; a missing level must not reach the
    // axis as DBL_MIN.
    SetScaleOffset(v == DBL_MIN || m_scaleMode == static_cast<int>(ID_SCALE_ADJUSTED_VOLATILITY) ? 0.0 : v);
    RepaintPane();
}

void VolatilityProjectionStudyPane::OnScaleAdjustedVolatility()
{
    m_scaleMode = ID_SCALE_ADJUSTED_VOLATILITY;
    SetScaleOffset(0.0);
    RepaintPane();
    RightAxisPane().SetTitle("Adjusted Volatility");
}

void VolatilityProjectionStudyPane::OnScaleVolatilityDifference()
{
    m_scaleMode = ID_SCALE_VOLATILITY_DIFFERENCE;
    double v = 0.0;
    if (CProjectionLineStudy* line = GetFirstProjectionLine())
        v = line->SourceLastValue();
    SetScaleOffset(v == DBL_MIN ? 0.0 : v);
    RepaintPane();
    RightAxisPane().SetTitle("Volatility Difference");
}

bool VolatilityProjectionStudyPane::AskResetLines()
{
    return AfxMessageBox(kResetQuestion, MB_YESNO) == IDYES;
}

void VolatilityProjectionStudyPane::OnEditLegsSeparately()
{
    CVolatilityProjectionLineStudy* line = GetVolatilityLine();
    if (line == nullptr)
        return;
    // The question appears only with a leg source, and the answer No leaves both the mode and the
    // lines untouched.
    if (line->legIVs && !AskResetLines())
        return;
    line->editLegsSeparately = !line->editLegsSeparately;
    // Has to follow the switch, since SetProjectionRange picks its branch by editLegsSeparately.
    ReapplyProjection();
    SetAutoScale(true);
    UpdatePaneScales(true);
    RepaintPane();
}

void VolatilityProjectionStudyPane::OnShowAllLegs()
{
    CVolatilityProjectionLineStudy* line = GetVolatilityLine();
    if (line == nullptr || !line->legIVs || line->editLegsSeparately)
        return;
    // A repaint is enough, because Calculate fills the leg outputs whether or not they are shown.
    line->showAllLegs = !line->showAllLegs;
    RepaintPane();
}

void VolatilityProjectionStudyPane::SelectNextLine()
{
    if (CVolatilityProjectionLineStudy* line = GetVolatilityLine())
    {
        line->SelectNextLine();
        RepaintPane();
    }
}

// Puts the replacement on the old study's own source. That source is read and unlinked first,
// because RemoveStudy destroys the old study. Dependents are only detached, so the caller must
// relink the projection line, and its pointer to the old study is invalid afterwards.
CStudy* VolatilityProjectionStudyPane::ReplaceSource(CStudy* old, std::unique_ptr<CStudy> replacement)
{
    CStudy* source = old->input.source;
    if (source != nullptr)
        source->RemoveDependent(old);
    old->DetachDependents();
    RemoveStudy(IndexOfStudy(old), false);
    replacement->SetSource(source, source != nullptr ? source->GetPrimaryOutputIndex() : 0);
    // Taken before the move, which hands ownership to the pane.
    CStudy* raw = replacement.get();
    InsertStudy(std::move(replacement));
    return raw;
}

void VolatilityProjectionStudyPane::RelinkLine(CStudy* source)
{
    if (CVolatilityProjectionLineStudy* line = GetVolatilityLine())
    {
        // The source must be set before ReapplyProjection, which derives the leg mode from the
        // source's command.
        line->SetSource(source);
        line->DropBadges();
        ReapplyProjection();
    }
}

// Which study the pane holds tells the current source. Leg volatilities and CVolaRange replace
// each other, while a change between two CVolaRange kinds reuses the study. Choosing the leg
// volatilities again replaces nothing but still resets the line at the end.
void VolatilityProjectionStudyPane::OnVolatilitySource(UINT command)
{
    const volatility_projection::SourceEntry* entry = volatility_projection::FindSource(command);
    if (entry == nullptr)
        return; // a damaged page's command: the current source stays
    m_sourceCommand = static_cast<int>(command);
    CDataSet* set = m_chart != nullptr ? m_chart->GetDataSet() : nullptr;
    auto* volaRange = dynamic_cast<CVolaRange*>(FindStudyByCommand(kVolaRangeCommand));
    CStudy* legIVs = FindStudyByCommand(kSpreadLegIVCommand);
    if (volaRange != nullptr && command == ID_VOLATILITY_LEG_IVS)
    {
        // Read now because ReplaceSource destroys volaRange.
        CStudy* source = volaRange->input.source;
        const int id = m_chart != nullptr ? m_chart->nextStudyId++ : 0;
        auto study = std::make_unique<SpreadLegIV>(
            source, m_chart, id, m_spreadSignal, [this] { ReapplyProjection(); }, m_legQuoteSignal,
            m_getLegValues, m_legColours);
        study->axisSides = kAxisLeft;
        study->valueScale.formatCode = volatility_projection::kVolatilityFormat;
        CStudy* created = ReplaceSource(volaRange, std::move(study));
        created->OnDataSetBound(set);
        if (m_showLegColours)
            m_showLegColours(true);
        RelinkLine(created);
        // The new study did not exist when the spread was last sent, so it is sent again before
        // the first calculation.
        if (m_resendSpread)
            m_resendSpread();
        created->Calculate();
    }
    else if (volaRange != nullptr)
    {
        if (m_showLegColours)
            m_showLegColours(false);
        // For example, command 4174 sets kind 3 and period 20. The object stays the same, so the
        // line keeps its link and needs no RelinkLine.
        volaRange->kind = entry->kind;
        volaRange->histLength = entry->period;
        volaRange->Reset();
        volaRange->ResetDependents();
        volaRange->OnDataSetBound(set);
        volaRange->Calculate();
    }
    else if (legIVs != nullptr && command != ID_VOLATILITY_LEG_IVS)
    {
        const int id = m_chart != nullptr ? m_chart->nextStudyId++ : 0;
        auto study = std::make_unique<CVolaRange>(legIVs->input.source, m_chart, id);
        study->axisSides = kAxisLeft;
        study->kind = entry->kind;
        study->histLength = entry->period;
        study->smoothing = 0;
        if (m_showLegColours)
            m_showLegColours(false);
        // From here on legIVs points to a destroyed study.
        CStudy* created = ReplaceSource(legIVs, std::move(study));
        RelinkLine(created);
        created->OnDataSetBound(set);
        created->Calculate();
    }
    if (CProjectionLineStudy* line = GetFirstProjectionLine())
        line->DropBadges();
    // RelinkLine ran before the new source was calculated, so this later pass is the one that
    // starts the line from the source's calculated values.
    ReapplyProjection();
    SetAutoScale(true);
    UpdatePaneScales(true);
    RepaintPane();
}

HMENU VolatilityProjectionStudyPane::BuildVolatilityMenu(int x, int y)
{
    HMENU menu = LoadProjectionPopup(IDR_VOLATILITY_PANE_MENU);
    if (menu == nullptr)
        return nullptr;
    // Works by position and therefore precedes the deletions and insertions below, which move the
    // items.
    GreyRemoveLines(menu, volatility_projection::kRemoveLinesPosition, *this);
    if (CVolatilityProjectionLineStudy* line = GetVolatilityLine())
    {
        // Both leg items need a leg source. The deletion by position counts after the two
        // deletions by command, so their order matters.
        if (!line->legIVs)
        {
            ::DeleteMenu(menu, ID_EDIT_LEGS_SEPARATELY, MF_BYCOMMAND);
            ::DeleteMenu(menu, ID_SHOW_ALL_LEGS, MF_BYCOMMAND);
            ::DeleteMenu(menu, volatility_projection::kEditLegsPosition, MF_BYPOSITION);
        }
        else if (line->editLegsSeparately)
        {
            ::CheckMenuItem(menu, ID_EDIT_LEGS_SEPARATELY, MF_BYCOMMAND | MF_CHECKED);
            ::DeleteMenu(menu, ID_SHOW_ALL_LEGS, MF_BYCOMMAND);
        }
        else if (line->showAllLegs)
        {
            ::CheckMenuItem(menu, ID_SHOW_ALL_LEGS, MF_BYCOMMAND | MF_CHECKED);
        }
    }
    // Inserted after the work by position, because two new items at the top shift all the others
    // down.
    if (HitProjectionPoint(x, y))
    {
        ::InsertMenu(menu, 0, MF_BYPOSITION | MF_STRING, ID_REMOVE_PROJECTION_POINT, "Remove Point");
        ::InsertMenu(menu, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    }
    if (const auto* volaRange = dynamic_cast<const CVolaRange*>(FindStudyByCommand(kVolaRangeCommand)))
    {
        // Zero means no match. A period of 45 finds command 4175, while a period outside the table
        // leaves the sources unmarked.
        UINT check = 0;
        if (volaRange->kind == 1)
            check = 4178;
        else if (volaRange->kind == 2)
            check = 4179;
        else if (volaRange->kind == 0)
            check = 4180;
        else
            for (const auto& entry : volatility_projection::kSources)
                if (entry.kind == 3 && entry.period == volaRange->histLength)
                    check = entry.command;
        if (check != 0)
            ::CheckMenuItem(menu, check, MF_BYCOMMAND | MF_CHECKED);
    }
    else if (FindStudyByCommand(kSpreadLegIVCommand) != nullptr)
    {
        ::CheckMenuItem(menu, ID_VOLATILITY_LEG_IVS, MF_BYCOMMAND | MF_CHECKED);
    }
    ::CheckMenuItem(menu, static_cast<UINT>(m_scaleMode), MF_BYCOMMAND | MF_CHECKED);
    return menu;
}

void VolatilityProjectionStudyPane::ShowContextMenu(int x, int y)
{
    RunMenu(BuildVolatilityMenu(x, y), x, y);
}

bool VolatilityProjectionStudyPane::OnProjectionCommand(UINT id)
{
    // Handled ahead of the base class so that the reset goes through this pane's
    // ReapplyProjection.
    if (id == ID_RESET_PROJECTION_LINE)
    {
        ReapplyProjection();
        return true;
    }
    if (CProjectionStudyPane::OnProjectionCommand(id))
        return true;
    if (volatility_projection::FindSource(id) != nullptr)
    {
        OnVolatilitySource(id);
        return true;
    }
    switch (id)
    {
    case ID_PROJECTION_SETTINGS:
        ShowMenuBelowSettings();
        return true;
    case ID_EDIT_LEGS_SEPARATELY:
        OnEditLegsSeparately();
        return true;
    case ID_SHOW_ALL_LEGS:
        OnShowAllLegs();
        return true;
    case ID_SCALE_ADJUSTED_VOLATILITY:
        OnScaleAdjustedVolatility();
        return true;
    case ID_SCALE_VOLATILITY_DIFFERENCE:
        OnScaleVolatilityDifference();
        return true;
    default:
        return false;
    }
}

// Load reads in this same order: the studies in the outer group, then the pane's own fields in the
// inner one.
void VolatilityProjectionStudyPane::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    for (CStudy* study : GetStudies())
        study->Save(store);
    store.BeginGroup();
    SaveProjectionPaneHeight(store, *this);
    // One flag stands for both axes; Load applies it to the primary and the secondary.
    store.WriteInt(kTagShareScale, m_primary->GetAxis().shared ? 1 : 0);
    store.WriteInt(kTagVolatilitySource, m_sourceCommand);
    store.EndGroup();
    store.EndGroup();
}

bool VolatilityProjectionStudyPane::Load(CFlexiStore& store)
{
    store.BeginGroup();
    for (CStudy* study : GetStudies())
        study->Load(store);
    store.BeginGroup();
    // Stays -1 when the page has no source record, and then the current source is kept.
    int source = -1;
    while (const FlexiRecord* record = store.ReadNext())
    {
        switch (record->tag)
        {
        case kTagHeight:
            LoadProjectionPaneHeight(*record, *this);
            break;
        case kTagShareScale:
            m_primary->GetAxis().shared = record->GetInt() != 0;
            m_secondary->GetAxis().shared = record->GetInt() != 0;
            break;
        case kTagVolatilitySource:
            source = record->GetInt();
            break;
        default:
            break;
        }
    }
    store.EndGroup();
    store.EndGroup();
    // Delayed until both groups are read, because the call can replace studies and resets the
    // line.
    if (source >= 0)
        OnVolatilitySource(static_cast<UINT>(source));
    return true;
}
