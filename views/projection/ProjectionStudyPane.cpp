/*
 * Keeps a pane's projection lines, its two vertical axes and its menus in step. A change of range
 * or offset goes to the line studies first and then to UpdatePaneScales, which scales the studies
 * and derives the secondary scale from the left axis. A rescale by the user arrives through the
 * chart's signal and is mirrored onto the other axis. Menu and button commands are offered to
 * OnProjectionCommand, and the base pane gets what it declines. The price pane swaps the offset
 * scale for two equal axes and stores its shown flags with the layout.
 */
#include "views/projection/ProjectionStudyPane.h"

#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "platform/menus/Menu.h"
#include "studies/classic/ProbabilityEnvelope.h"
#include "views/projection/ProjectionLineStudy.h"

#include <algorithm>
#include <cmath>

namespace projection_pane
{
// These command ids double as chart type values: the chosen id is stored in the chart's chartType
// as it is, and the menu's check mark is set by that same number.
constexpr UINT kBarStyles[] = {ID_CHART_OHLC,        ID_CHART_COLOR_OHLC, ID_CHART_CANDLES,
                               ID_CHART_HEIKIN_ASHI, ID_CHART_LINE,       ID_CHART_AREA};
// Counted in the menu as loaded from the resource, before anything is inserted at its top.
constexpr int kRemoveLinesPosition = 11;

constexpr COLORREF kEnvelopeBandColour = RGB(127, 51, 204);

// The shown flag of the envelope or the break-even study; null for others.
bool* ShownFlag(CStudy* study)
{
    // A null study fails both casts, so the result of FindStudyByCommand can be passed in without
    // a test.
    if (auto* envelope = dynamic_cast<CProbabilityEnvelope*>(study))
        return &envelope->shown;
    if (auto* showable = dynamic_cast<IProjectionShownFlag*>(study))
        return &showable->ShownFlag();
    return nullptr;
}
} // namespace projection_pane

HMENU LoadProjectionPopup(UINT resourceId)
{
    HMENU bar = ::LoadMenu(resourceId);
    if (bar == nullptr)
        return nullptr;
    // Destroying a menu also destroys its submenus, so the popup is detached from the bar first;
    // otherwise the returned handle would already be dead.
    HMENU popup = ::GetSubMenu(bar, 0);
    if (popup != nullptr)
        ::RemoveMenu(bar, 0, MF_BYPOSITION);
    ::DestroyMenu(bar);
    return popup;
}

void SaveProjectionPaneHeight(CFlexiStore& store, const CDataPane& pane)
{
    // One number carries both kinds of height, told apart by sign: a share of 0.25 is written as
    // 0.25, a fixed height of 120 as -120. A fixed height above zero wins over a share.
    double height = 0;
    if (pane.fixedHeight <= 0 && pane.share > 0)
        height = pane.share;
    else
        height = -static_cast<double>(pane.fixedHeight);
    store.WriteDouble(CStudyPane::kTagHeight, height);
}

void LoadProjectionPaneHeight(const FlexiRecord& record, CDataPane& pane)
{
    // A value that is not finite leaves the pane's height as it was.
    const double value = record.GetDouble();
    if (!std::isfinite(value))
        return;
    if (value < 0)
    {
        // The cap keeps the cast within the range of int: -120 loads as 120, -250000 as 100000.
        // The other height field is cleared in both branches, so only one kind is in force.
        pane.fixedHeight = static_cast<int>(std::min(-value, 100000.0));
        pane.share = 0;
    }
    else
    {
        pane.share = value;
        pane.fixedHeight = 0;
    }
}

void GreyRemoveLines(HMENU menu, int position, const CDataPane& pane)
{
    // The outer entry is greyed by position; the inner item is reached by its command id, which
    // Windows also looks up in submenus.
    if (!pane.HasLines(false))
        ::EnableMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_GRAYED);
    else if (!pane.HasLines(true))
        ::EnableMenuItem(menu, ID_REMOVE_LINES_CURRENT, MF_BYCOMMAND | MF_GRAYED);
}

CProjectionStudyPane::CProjectionStudyPane(CChartInfo* chartIn, bool hasSecondaryScale, bool withSettings)
    : CStudyPane(chartIn), m_hasSecondaryScale(hasSecondaryScale), m_withSettings(withSettings)
{
    SetTabbed(false);
    // The signal belongs to the chart, so the handler must compare the axis it gets with the
    // pane's own two. Without a chart the connection stays empty.
    if (m_chart != nullptr)
        m_scaleConnection =
            m_chart->scaleChanged.connect([this](CVerticalPriceScale* axis) { OnScaleRangeChanged(axis); });
}

CProjectionStudyPane::~CProjectionStudyPane()
{
    // Disconnected first, so that no rescale reaches a pane being torn down. The right axis was
    // given a pointer to m_secondaryScale, a member that dies with this object, so it has to be
    // taken off the axis here.
    m_scaleConnection.disconnect();
    m_primary->GetAxis().RemoveScale(&m_secondaryScale);
    m_secondaryScale.ClearBadges();
}

std::vector<CProjectionLineStudy*> CProjectionStudyPane::GetProjectionLines() const
{
    std::vector<CProjectionLineStudy*> lines;
    for (CStudy* study : GetStudies())
        if (auto* line = dynamic_cast<CProjectionLineStudy*>(study))
            lines.push_back(line);
    return lines;
}

CProjectionLineStudy* CProjectionStudyPane::GetFirstProjectionLine() const
{
    // Null both when no study has the command and when the one found is not a projection line.
    return dynamic_cast<CProjectionLineStudy*>(FindStudyByCommand(kProjectionLineCommand));
}

void CProjectionStudyPane::RepaintPane()
{
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

bool CProjectionStudyPane::SetProjectionRange(int startBar, int endBar)
{
    // The range is stored even if a line finds no start value, so ReapplyProjection can try the
    // same range again later.
    m_projectionStart = startBar;
    m_projectionEnd = endBar;
    bool all = true;
    for (CProjectionLineStudy* line : GetProjectionLines())
    {
        // DBL_MIN means the line found no start value. The loop goes on regardless, so the
        // remaining lines are still anchored and calculated; a pane without lines answers true.
        if (line->SetProjectionRange(startBar, endBar) == DBL_MIN)
            all = false;
        line->Calculate();
    }
    m_secondaryScale.KeepFirstBadge();
    UpdatePaneScales(true);
    RepaintPane();
    return all;
}

void CProjectionStudyPane::ReapplyProjection()
{
    SetProjectionRange(m_projectionStart, m_projectionEnd);
}

void CProjectionStudyPane::ResetProjection()
{
    // A start of -1 means no projection: ProjectionStartX then returns the left edge and no part
    // of the pane is painted as history.
    m_projectionStart = -1;
    m_projectionEnd = -1;
    for (CProjectionLineStudy* line : GetProjectionLines())
    {
        line->DropBadges();
        // The offset is cleared before Calculate, and the pane's own copy below is cleared with
        // it, because lines and secondary scale must use the same offset.
        line->offset = 0.0;
        line->Calculate();
    }
    m_scaleOffset = 0.0;
    UpdatePaneScales(true);
    RepaintPane();
}

void CProjectionStudyPane::SetScaleOffset(double offset)
{
    // The pane's offset shifts the secondary scale and its badges, the lines' offset shifts the
    // lines; both are set here so they cannot drift apart. The scales are refreshed, but
    // RepaintPane is not called.
    m_scaleOffset = offset;
    for (CProjectionLineStudy* line : GetProjectionLines())
        line->offset = offset;
    UpdatePaneScales(true);
}

void CProjectionStudyPane::SetSecondaryScale(int formatCode, const std::string& caption)
{
    if (!m_hasSecondaryScale)
        return;
    m_secondaryScale.formatCode = formatCode;
    // The upper end comes first, as in RecomputeSecondaryRange. The range from -1 to 1 only holds
    // until the next UpdatePaneScales derives the real one from the left axis.
    m_secondaryScale.SetRange(1, -1);
    m_secondaryScale.KeepFirstBadge();
    m_primary->GetAxis().AddScale(&m_secondaryScale);
    m_primary->SetTitle(caption);
}

void CProjectionStudyPane::SetLineColour(COLORREF colour)
{
    for (CProjectionLineStudy* line : GetProjectionLines())
        line->CurrentLine().colour = colour;
    UpdatePaneScales(true);
    RepaintPane();
}

bool CProjectionStudyPane::HitProjectionPoint(int x, int y, bool interiorOnly)
{
    const CTimeScalePane* time = TimeAxis();
    // The first line in study order with a point under the cursor wins. Without a time axis the
    // loop does not run and the call counts as a miss.
    for (int i = 0; i < GetStudyCount() && time != nullptr; ++i)
    {
        auto* line = dynamic_cast<CProjectionLineStudy*>(GetStudy(i));
        if (line == nullptr)
            continue;
        const int point = line->HitTestPoint(m_primary->GetAxis(), time, x, y, interiorOnly);
        if (point >= 0)
        {
            // This is an index into the pane's study list, not into GetProjectionLines, and
            // RemoveHitPoint looks it up the same way. It goes stale if studies are added or
            // removed in between.
            m_hitLineStudy = i;
            m_hitPoint = point;
            return true;
        }
    }
    // A miss forgets the earlier hit, so a later removal cannot act on an old point.
    m_hitLineStudy = -1;
    m_hitPoint = -1;
    return false;
}

bool CProjectionStudyPane::AllStudiesHaveData() const
{
    for (CStudy* study : GetStudies())
        if (!StudyHasSourceData(*study))
            return false;
    return true;
}

CStudy* CProjectionStudyPane::AddProbabilityEnvelope()
{
    CStudy* bars = FindStudyByCommand(kBarsCommand);
    if (bars == nullptr || m_chart == nullptr)
        return nullptr;
    // A study id is used up only once the bars and the chart are known to exist.
    auto envelope = std::make_unique<CProbabilityEnvelope>(bars, m_chart, m_chart->nextStudyId++, false);
    envelope->futureSlots = 0;
    envelope->axisSides = kAxisRight;
    envelope->numberFormat = 2;
    envelope->levels[0].pen.width = 2;
    envelope->levels[0].pen.color = projection_pane::kEnvelopeBandColour;
    envelope->showExpirations = 0;
    // The plain pointer is taken before the move empties the unique_ptr. The caller gets it
    // without ownership.
    CStudy* raw = envelope.get();
    InsertStudy(std::move(envelope));
    return raw;
}

void CProjectionStudyPane::RemoveHitPoint()
{
    // Relies on the indexes left by the last HitProjectionPoint; building the price pane's menu
    // makes that call just before the command can be chosen. If the index does not lead to a
    // projection line, nothing happens.
    auto* line = dynamic_cast<CProjectionLineStudy*>(GetStudy(m_hitLineStudy));
    if (line == nullptr)
        return;
    line->RemovePoint(m_hitPoint);
    line->Calculate();
    UpdatePaneScales(true);
    RepaintPane();
}

void CProjectionStudyPane::RecomputeSecondaryRange()
{
    // With a left axis from 90 to 130 and an offset of 100, the secondary scale runs from -10 to
    // 30. GetValueRange yields the low end first, SetRange takes the high end first.
    const auto [low, high] = m_secondary->GetAxis().GetValueRange();
    m_secondaryScale.SetRange(high - m_scaleOffset, low - m_scaleOffset);
}

void CProjectionStudyPane::UpdatePaneScales(bool widths)
{
    (void)widths;
    // Without a time axis the visible range stays 0 to -1, which is empty. A negative first
    // visible index is raised to 0.
    int first = 0;
    int last = -1;
    if (m_chart != nullptr && m_chart->timeScalePane != nullptr)
    {
        first = std::max(m_chart->timeScalePane->GetFirstVisibleIndex(), 0);
        last = m_chart->timeScalePane->GetLastVisibleIndex();
    }
    // Must run before RecomputeSecondaryRange, which reads the left axis that this call rescales.
    UpdateScales(-1, first, last, IsScaleShared(), false);
    m_secondary->UpdateWidth();
    if (!m_hasSecondaryScale)
    {
        m_primary->UpdateWidth();
        return;
    }
    // The right axis shows the secondary scale, so its width is updated only after the new range
    // is in place.
    RecomputeSecondaryRange();
    m_primary->UpdateWidth();

    // Trimmed before copying, so that badges copied by earlier updates do not pile up.
    m_secondaryScale.KeepFirstBadge();
    for (CStudy* study : GetStudies())
    {
        if ((study->axisSides & kAxisSecondaryBadges) == 0)
            continue;
        const ValueScale& scale = study->valueScale;
        // Starts at 1, so a study's first badge is not copied. A badge at 105 with an offset of
        // 100 appears at 5 on the secondary scale; one holding DBL_MIN has no value and is
        // skipped.
        for (int i = 1; i < scale.usedBadges; ++i)
        {
            const ValueScaleBadge* badge = scale.GetBadge(i);
            if (badge == nullptr || badge->value == DBL_MIN)
                continue;
            m_secondaryScale.AddBadge(badge->value - m_scaleOffset, m_secondaryScale.formatCode,
                                      badge->textColor, badge->fillColor);
        }
    }
}

void CProjectionStudyPane::OnScaleRangeChanged(CVerticalPriceScale* axis)
{
    if (!m_hasSecondaryScale)
        return;
    // The mirroring runs both ways. A change on the left gives secondary = left - offset; a change
    // on the right gives left = offset + secondary, so -20 to 40 with an offset of 100 sets the
    // left axis to 80 to 140. An axis of another pane matches neither branch.
    if (axis == &m_secondary->GetAxis())
    {
        RecomputeSecondaryRange();
        m_secondaryScale.autoScale = false;
    }
    else if (axis == &m_primary->GetAxis())
    {
        m_secondary->GetAxis().SetValueRange(m_scaleOffset + m_secondaryScale.max,
                                             m_scaleOffset + m_secondaryScale.min);
        m_secondary->UpdateWidth();
    }
}

int CProjectionStudyPane::ProjectionStartX(int left) const
{
    const CTimeScalePane* time = TimeAxis();
    if (m_projectionStart < 0 || time == nullptr)
        return left;
    const int x = time->IndexToX(m_projectionStart);
    // A start scrolled off to the left is clamped to the edge, so callers can test x > left to
    // learn whether any history is in view.
    return x > left ? x : left;
}

COLORREF CProjectionStudyPane::FillBackground(CDC* dc, const ChartColorTable& colours, const CRect& rect)
{
    dc->FillSolidRect(&rect, colours.chartBackground);
    const int x = ProjectionStartX(rect.left);
    if (x > rect.left)
    {
        // A start beyond the right edge is cut to it, and the whole pane is then painted as
        // history.
        const CRect history(rect.left, rect.top, std::min<int>(x, rect.right), rect.bottom);
        dc->FillSolidRect(&history, colours.chartGradient);
    }
    return colours.chartBackground;
}

void CProjectionStudyPane::DrawGrid(CDC* dc, const ChartColorTable& colours, const CRect& rect)
{
    if (!m_hasSecondaryScale)
    {
        CStudyPane::DrawGrid(dc, colours, rect);
        return;
    }
    const CTimeScalePane* time = TimeAxis();
    if (m_chart->grid != 0 && time != nullptr)
        time->DrawGridLines(dc, colours, rect);
    // The two axes are labelled an offset apart, so their grid lines fall at different heights:
    // history gets the lines of the left axis, the projection those of the right. Without a
    // projection x equals rect.left and the right axis's lines fill the pane.
    const int x = ProjectionStartX(rect.left);
    if (x > rect.left)
    {
        const CRect history(rect.left, rect.top, std::min<int>(x, rect.right), rect.bottom);
        if (m_chart->grid != 0)
            m_secondary->GetAxis().DrawAllGridLines(dc, colours.grid, history);
        if (m_chart->crossHairs != 0)
            m_secondary->GetAxis().DrawLastValueLine(dc, colours.crosshairs, history);
    }
    const CRect projection(std::min<int>(x, rect.right), rect.top, rect.right, rect.bottom);
    if (m_chart->grid != 0)
        m_primary->GetAxis().DrawAllGridLines(dc, colours.grid, projection);
    if (m_chart->crossHairs != 0)
    {
        m_primary->GetAxis().DrawLastValueLine(dc, colours.crosshairs, projection);
        if (time != nullptr)
            time->DrawMarker(dc, colours.crosshairs, rect);
    }
}

COLORREF CProjectionStudyPane::GetLegendBackground() const
{
    const ChartColorTable& colours = m_chart->GetColors();
    return m_projectionStart >= 0 ? colours.chartGradient : colours.chartBackground;
}

int CProjectionStudyPane::LegendHitTest(int, int) const
{
    return -1;
}

bool CProjectionStudyPane::OnProjectionCommand(UINT id)
{
    switch (id)
    {
    case ID_RESET_PROJECTION_LINE:
        // Anchors the lines again on the stored range. ResetProjection would forget the range
        // itself.
        ReapplyProjection();
        return true;
    case ID_REMOVE_PROJECTION_POINT:
        RemoveHitPoint();
        return true;
    default:
        return false;
    }
}

BOOL CProjectionStudyPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word of wParam holds the command id, for menu items and for child controls such as
    // the settings button alike.
    if (OnProjectionCommand(LOWORD(wParam)))
        return TRUE;
    return CStudyPane::OnCommand(wParam, lParam);
}

int CProjectionStudyPane::OnCreate(LPCREATESTRUCT cs)
{
    if (CStudyPane::OnCreate(cs) == -1)
        return -1;
    if (m_withSettings)
    {
        CSize size;
        m_settings.GetButtonSize(size, true);
        // Created at the origin; OnSize moves it to the right edge.
        m_settings.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, size.cx, size.cy), this,
                          ID_PROJECTION_SETTINGS);
        m_settings.SetTooltip("Change Settings");
    }
    return 0;
}

void CProjectionStudyPane::OnSize(UINT type, int cx, int cy)
{
    CStudyPane::OnSize(type, cx, cy);
    // A size of zero by zero has no edge to align with, and the base class can be sized before the
    // button exists or in a pane that has none.
    if ((cx == 0 && cy == 0) || m_settings.GetSafeHwnd() == nullptr)
        return;
    CRect rect;
    m_settings.GetWindowRect(&rect);
    // A pane 300 wide with a button 20 wide puts it at x = 280. SWP_NOSIZE makes the two zero
    // sizes ignored.
    m_settings.SetWindowPos(nullptr, cx - rect.Width(), 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CProjectionStudyPane::ShowMenuBelowSettings()
{
    if (m_settings.GetSafeHwnd() == nullptr)
        return;
    CRect rect;
    m_settings.GetWindowRect(&rect);
    // GetWindowRect answers in screen coordinates, while ShowContextMenu takes a client point.
    ScreenToClient(&rect);
    ShowContextMenu(rect.left, rect.bottom);
}

void CProjectionStudyPane::RunMenu(HMENU menu, int x, int y)
{
    if (menu == nullptr)
        return;
    // The command is held as a number, so the menu can be destroyed before the command runs. Zero
    // means nothing was chosen.
    const UINT command = TrackMenu(menu, x, y);
    ::DestroyMenu(menu);
    if (command != 0 && !OnProjectionCommand(command))
        OnPaneCommand(command);
}

CProjectionBarsStudyPane::CProjectionBarsStudyPane(CChartInfo* chartIn) : CProjectionStudyPane(chartIn, false)
{
}

bool CProjectionBarsStudyPane::HasProjectionLine()
{
    for (CProjectionLineStudy* line : GetProjectionLines())
    {
        // Not a plain query: each line visited also drops its badges, and the search ends at the
        // first line with two points, the fewest that span a segment.
        line->DropBadges();
        if (line->CurrentLine().points.size() >= 2)
            return true;
    }
    return false;
}

void CProjectionBarsStudyPane::OnScaleRangeChanged(CVerticalPriceScale* axis)
{
    CVerticalPriceScale& right = m_primary->GetAxis();
    CVerticalPriceScale& left = m_secondary->GetAxis();
    if (axis != &right && axis != &left)
        return;
    // Whichever axis moved hands its range to the other unchanged, and only the receiving axis
    // needs a new width. The base version would do nothing here, as this pane has no secondary
    // scale.
    CVerticalPriceScale& other = axis == &right ? left : right;
    const auto [low, high] = axis->GetValueRange();
    other.SetValueRange(high, low);
    (axis == &right ? m_secondary : m_primary)->UpdateWidth();
}

void CProjectionBarsStudyPane::RepaintWithRightAxis()
{
    UpdatePaneScales(true);
    RepaintPane();
    // The axis is a window of its own, so invalidating the pane does not redraw it.
    if (m_primary->GetSafeHwnd() != nullptr)
        m_primary->Invalidate(FALSE);
}

bool CProjectionBarsStudyPane::OnProjectionCommand(UINT id)
{
    if (CProjectionStudyPane::OnProjectionCommand(id))
        return true;
    switch (id)
    {
    case ID_PROJECTION_SETTINGS:
        ShowMenuBelowSettings();
        return true;
    case ID_SHOW_PROBABILITY_ENVELOPE:
    case ID_SHOW_BREAK_EVEN:
    {
        CStudy* study = FindStudyByCommand(id == ID_SHOW_BREAK_EVEN ? kProjectionBreakEvenCommand
                                                                    : kProbabilityEnvelopeCommand);
        bool* shown = projection_pane::ShownFlag(study);
        // The command counts as handled even when the study is absent, which keeps it from falling
        // through to the base pane.
        if (shown == nullptr)
            return true;
        *shown = !*shown;
        // The break-even study is recalculated after its flag flips; for the envelope the rescale
        // and repaint are enough.
        if (id == ID_SHOW_BREAK_EVEN)
            study->Calculate();
        RepaintWithRightAxis();
        return true;
    }
    case ID_THICKEN_BARS:
    case ID_THIN_BARS:
        if (m_chart != nullptr && m_chart->timeScalePane != nullptr)
            m_chart->timeScalePane->StepBarSpacing(id == ID_THICKEN_BARS ? 1 : -1);
        return true;
    default:
        break;
    }
    if (std::find(std::begin(projection_pane::kBarStyles), std::end(projection_pane::kBarStyles), id) !=
        std::end(projection_pane::kBarStyles))
    {
        // Choosing the current style again stops here, so listeners get no change notice for it.
        if (m_chart == nullptr || m_chart->chartType == static_cast<int>(id))
            return true;
        m_chart->chartType = static_cast<int>(id);
        // The visible range is refreshed before UpdatePaneScales, which reads the first and last
        // visible bars from the time axis.
        if (m_chart->timeScalePane != nullptr)
            m_chart->timeScalePane->UpdateVisibleRange(true);
        UpdatePaneScales(true);
        m_chart->EmitChanged();
        return true;
    }
    return false;
}

HMENU CProjectionBarsStudyPane::BuildProjectionMenu(int x, int y)
{
    HMENU menu = LoadProjectionPopup(IDR_PROJECTION_PANE_MENU);
    if (menu == nullptr)
        return nullptr;
    // Must come before the insertions below: they put two entries at the top, which would move
    // position 11 to 13.
    GreyRemoveLines(menu, projection_pane::kRemoveLinesPosition, *this);
    // The hit test also remembers the point that "Remove Point" will delete. A hit proves that a
    // line exists, so the greying of the reset item is only considered on a miss.
    if (HitProjectionPoint(x, y))
    {
        ::InsertMenu(menu, 0, MF_BYPOSITION | MF_STRING, ID_REMOVE_PROJECTION_POINT, "Remove Point");
        ::InsertMenu(menu, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    }
    else if (!HasProjectionLine())
    {
        ::EnableMenuItem(menu, ID_RESET_PROJECTION_LINE, MF_BYCOMMAND | MF_GRAYED);
    }
    if (m_chart != nullptr)
        ::CheckMenuItem(menu, static_cast<UINT>(m_chart->chartType), MF_BYCOMMAND | MF_CHECKED);
    const bool* envelope = projection_pane::ShownFlag(FindStudyByCommand(kProbabilityEnvelopeCommand));
    if (envelope != nullptr && *envelope)
        ::CheckMenuItem(menu, ID_SHOW_PROBABILITY_ENVELOPE, MF_BYCOMMAND | MF_CHECKED);
    const bool* breakEven = projection_pane::ShownFlag(FindStudyByCommand(kProjectionBreakEvenCommand));
    if (breakEven != nullptr && *breakEven)
        ::CheckMenuItem(menu, ID_SHOW_BREAK_EVEN, MF_BYCOMMAND | MF_CHECKED);
    return menu;
}

void CProjectionBarsStudyPane::ShowContextMenu(int x, int y)
{
    RunMenu(BuildProjectionMenu(x, y), x, y);
}

void CProjectionBarsStudyPane::Save(CFlexiStore& store) const
{
    // The outer group holds the studies' records in list order, then an inner group with the
    // pane's own settings. A flag is written only if its study is present. Load reads in this same
    // order, so the two must be changed together.
    store.BeginGroup();
    for (CStudy* study : GetStudies())
        study->Save(store);
    store.BeginGroup();
    SaveProjectionPaneHeight(store, *this);
    store.WriteInt(kTagShareScale, m_primary->GetAxis().shared ? 1 : 0);
    if (const bool* envelope = projection_pane::ShownFlag(FindStudyByCommand(kProbabilityEnvelopeCommand)))
        store.WriteInt(kTagEnvelopeShown, *envelope ? 1 : 0);
    if (const bool* breakEven = projection_pane::ShownFlag(FindStudyByCommand(kProjectionBreakEvenCommand)))
        store.WriteInt(kTagBreakEvenShown, *breakEven ? 1 : 0);
    store.EndGroup();
    store.EndGroup();
}

bool CProjectionBarsStudyPane::Load(CFlexiStore& store)
{
    store.BeginGroup();
    for (CStudy* study : GetStudies())
        study->Load(store);
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        switch (record->tag)
        {
        case kTagHeight:
            LoadProjectionPaneHeight(*record, *this);
            break;
        case kTagShareScale:
            // One stored value, taken from the right axis on saving, sets both axes, as they show
            // a single range.
            m_primary->GetAxis().shared = record->GetInt() != 0;
            m_secondary->GetAxis().shared = record->GetInt() != 0;
            break;
        case kTagEnvelopeShown:
            // Without the study the record is read and dropped.
            if (bool* shown = projection_pane::ShownFlag(FindStudyByCommand(kProbabilityEnvelopeCommand)))
                *shown = record->GetInt() != 0;
            break;
        case kTagBreakEvenShown:
            if (CStudy* study = FindStudyByCommand(kProjectionBreakEvenCommand))
            {
                if (bool* shown = projection_pane::ShownFlag(study))
                {
                    *shown = record->GetInt() != 0;
                    // As with the menu command, the study has to be calculated again once its flag
                    // has changed.
                    study->Calculate();
                }
            }
            break;
        default:
            break;
        }
    }
    store.EndGroup();
    store.EndGroup();
    // The axes are emptied and every study registered afresh, so that what they hold follows the
    // loaded settings and no scale is registered twice.
    m_primary->GetAxis().ClearScales();
    m_secondary->GetAxis().ClearScales();
    for (CStudy* study : GetStudies())
        RegisterScale(*study);
    return true;
}
