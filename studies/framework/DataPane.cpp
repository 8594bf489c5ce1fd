/*
 * Owns the studies of one chart pane and turns mouse, menu and data events into calls on them.
 * Window messages enter through WindowProc, go to the mouse handlers and from there to a study,
 * found by its index in the list. The grabbed, placing, selected-line and hovered-line indexes are
 * kept between messages, so code that erases a study must correct them too. A drawing tool sits in
 * a study's pendingLine until it is committed or discarded. The armed tool, the return to the
 * pointer and the note editor are shared by the panes of the process.
 */
#include "studies/framework/DataPane.h"

#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "chart/tools/LineStudyFactory.h"
#include "core/util/DateTime.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/menus/Menu.h"
#include "platform/system/WorkerThread.h"
#include "studies/framework/AddStudy.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// The process-wide time of the last button-down in any data pane.
DWORD g_lastMouseDown = 0;
// Shared by the panes, so a tool armed once draws in whichever pane is clicked next, and the pane
// that finishes the line can disarm it for the others.
int g_selectedLineTool = line_tool::kPointer;
// When set, FinishLine goes back to the pointer after one line; when clear, the same tool stays
// armed for the next one.
bool g_restorePointer = true;
// Asked by AddTextPin before a note is committed; while it is unset the note goes in with its text
// unchanged.
TextNoteEditor g_textNoteEditor;

// Takes a key as held when either the message's flags or the current key state says so.
// GetKeyState reports "down" in the high bit, 0x8000; its low bit is only the toggle state and is
// masked away.
bool KeyHeld(UINT flags, UINT bit, int virtualKey)
{
    return (flags & bit) != 0 || (GetKeyState(virtualKey) & 0x8000) != 0;
}
} // namespace

int GetSelectedLineTool()
{
    return g_selectedLineTool;
}

void SetSelectedLineTool(int toolId)
{
    g_selectedLineTool = toolId;
}

bool GetRestorePointer()
{
    return g_restorePointer;
}

void SetRestorePointer(bool on)
{
    g_restorePointer = on;
}

void SetTextNoteEditor(TextNoteEditor editor)
{
    g_textNoteEditor = std::move(editor);
}

// Day, week and month are the codes 0, -1 and -2; positive values are minutes. Whole hours are
// shown as hours: 60 gives "1 Hour" and 120 gives "2 Hours", while 90 stays "90". Other negative
// values come out as the bare number.
std::string FormatIntervalText(int interval)
{
    switch (interval)
    {
    case 0:
        return "Daily";
    case -1:
        return "Weekly";
    case -2:
        return "Monthly";
    default:
        break;
    }
    if (interval > 0 && interval % 60 == 0)
    {
        const int hours = interval / 60;
        return std::to_string(hours) + " Hour" + (interval > 60 ? "s" : "");
    }
    return std::to_string(interval);
}

std::string FormatDateTime(std::int32_t time)
{
    return FormatDate(time, false) + " " + FormatHourMinute(time);
}

// Keeps the primary scale pane it is given and builds one only when none is passed, so neither
// scale pane is null afterwards; the methods below use both without a test.
CDataPane::CDataPane(CChartInfo* chart, std::unique_ptr<CPriceScalePane> primary)
    : m_chart(chart), m_primary(primary ? std::move(primary) : std::make_unique<CPriceScalePane>(chart, 0)),
      m_secondary(std::make_unique<CPriceScalePane>(chart, 1))
{
}

CDataPane::~CDataPane()
{
    HideTooltip();
    // Last first, so that no study outlives a source it points to.
    while (!m_studies.empty())
    {
        UnregisterScale(*m_studies.back());
        m_studies.pop_back();
    }
}

// Milliseconds that wrap to zero after about 49.7 days. Compare two values only by unsigned
// subtraction, as PlacePendingPoint does, which stays right across the wrap.
DWORD CDataPane::Now() const
{
    return GetTickCount();
}

// Without a chart the result is -1, every bit set, so nothing is blocked. In this code 0x04 gates
// panning, 0x08 clicks and drags on studies, 0x10 work on line tools and 0x20 the context menu.
int CDataPane::InteractionFlags() const
{
    return m_chart != nullptr ? m_chart->interactionFlags : -1;
}

const CTimeScalePane* CDataPane::TimeAxis() const
{
    return m_chart != nullptr ? m_chart->timeScalePane : nullptr;
}

void CDataPane::Repaint()
{
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

CStudy* CDataPane::GetStudy(int index) const
{
    if (index < 0 || index >= GetStudyCount())
        return nullptr;
    return m_studies[static_cast<size_t>(index)].get();
}

std::vector<CStudy*> CDataPane::GetStudies() const
{
    std::vector<CStudy*> list;
    for (const auto& study : m_studies)
        list.push_back(study.get());
    return list;
}

// The right axis wins for a study shown on both sides, and a study without the right bit goes to
// the left one. Hit tests and drags must use this same pane, or a pixel would turn into a value of
// the wrong axis.
CPriceScalePane& CDataPane::ScalePaneFor(const CStudy& study)
{
    return (study.axisSides & kAxisRight) != 0 ? *m_primary : *m_secondary;
}

// A study on both sides registers the same scale object with both axes, so a change of its range
// shows on either side.
void CDataPane::RegisterScale(CStudy& study)
{
    if ((study.axisSides & kAxisRight) != 0)
        m_primary->GetAxis().AddScale(&study.valueScale);
    if ((study.axisSides & kAxisLeft) != 0)
        m_secondary->GetAxis().AddScale(&study.valueScale);
}

// Asks both axes without looking at axisSides, so the outcome does not depend on the sides being
// the same as when the scale was registered. The axes are given the address of a member of the
// study, so this has to run before the study is destroyed.
void CDataPane::UnregisterScale(CStudy& study)
{
    m_primary->GetAxis().RemoveScale(&study.valueScale);
    m_secondary->GetAxis().RemoveScale(&study.valueScale);
}

void CDataPane::AddDataWindowRows()
{
    if (m_chart == nullptr)
        return;
    for (const auto& study : m_studies)
        study->FillDataWindow(m_chart->dataWindowRows.barIndex, m_chart->dataWindowRows);
}

// The studies that cannot be removed are already in the pane, so they are passed to LoadStudies as
// existing objects; the studies it creates come back in `restored` and are appended behind them in
// order.
void CDataPane::RestoreStudies(CFlexiStore& store, const StudyMaker& make)
{
    std::vector<CStudy*> fixed;
    for (CStudy* study : GetStudies())
        if (!study->removable)
            fixed.push_back(study);
    std::vector<std::unique_ptr<CStudy>> restored;
    LoadStudies(store, fixed, make, restored);
    // The qualified name runs this class's own insertion even where a derived pane overrides it.
    for (auto& study : restored)
        CDataPane::InsertStudy(std::move(study));
}

// Needs a non-null study. The reference is taken before the move because the pointer is empty
// afterwards; the object itself stays where it is on the heap. Returns the index of the new study,
// which is the last one.
int CDataPane::InsertStudy(std::unique_ptr<CStudy> study)
{
    CStudy& added = *study;
    m_studies.push_back(std::move(study));
    added.valueScale.formatCode = added.numberFormat;
    RegisterScale(added);
    return GetStudyCount() - 1;
}

void CDataPane::ResetStudies()
{
    for (const auto& study : m_studies)
        study->Reset();
}

int CDataPane::AskRemoveDependent()
{
    return AfxMessageBox(kDependentsQuestion, MB_YESNO | MB_ICONQUESTION);
}

// Removes one study and tells whether it did; a bad index or a "no" from the user leaves
// everything as it was. The study is handed to `taken` only when `ask` is false and `taken` is
// given. In the other cases it is destroyed here and `taken` is not touched.
bool CDataPane::RemoveStudy(int index, bool ask, std::unique_ptr<CStudy>* taken)
{
    CStudy* study = GetStudy(index);
    if (study == nullptr)
        return false;
    if (ask && study->HasDependents() && AskRemoveDependent() != IDYES)
        return false;
    UnregisterScale(*study);
    std::unique_ptr<CStudy> owned = std::move(m_studies[static_cast<size_t>(index)]);
    m_studies.erase(m_studies.begin() + index);
    ForgetStudyIndex(index);
    // Once the study is destroyed below, `study` is only an address: it may be passed on to
    // identify the entry but not dereferenced.
    const bool destroyed = ask || taken == nullptr;
    if (!destroyed)
        *taken = std::move(owned);
    owned.reset();
    // Only after the study is gone: its background work may queue it until it is destroyed.
    if (destroyed && m_chart != nullptr)
        m_chart->ForgetQueuedStudy(study);
    UpdatePriceScaleWidth();
    if (m_chart != nullptr)
        m_chart->GrowScaleWidth(0);
    return true;
}

// Removes without asking, and spares the studies that are not removable unless `all` is set. Going
// from the back keeps the indexes still to be visited valid after each erase, and later studies go
// before the earlier ones they may draw on.
void CDataPane::RemoveStudies(bool all)
{
    for (int i = GetStudyCount() - 1; i >= 0; --i)
    {
        CStudy& study = *m_studies[static_cast<size_t>(i)];
        if (!all && !study.removable)
            continue;
        UnregisterScale(study);
        const CStudy* removed = &study;
        m_studies.erase(m_studies.begin() + i);
        ForgetStudyIndex(i);
        if (m_chart != nullptr)
            m_chart->ForgetQueuedStudy(removed);
    }
    // Ends a drag even when the grabbed study is one of those that stayed.
    m_grabbedStudy = -1;
}

// Must follow each erase from the list. After study 2 is removed, a held index of 2 becomes -1, 5
// becomes 4, and 1 stays.
void CDataPane::ForgetStudyIndex(int index)
{
    for (int* held : {&m_grabbedStudy, &m_placingStudy, &m_selectedLineStudy, &m_hoverLineStudy})
    {
        if (*held == index)
            *held = -1;
        else if (*held > index)
            --*held;
    }
    // The line index counts within the hovered study and means nothing without it; likewise the
    // moving flag without a study being placed.
    if (m_hoverLineStudy < 0)
        m_hoverLine = -1;
    if (m_placingStudy < 0)
        m_movingExisting = false;
}

void CDataPane::SetFixedExtent(double minimum, double maximum)
{
    m_hasFixedExtent = true;
    m_fixedMin = minimum;
    m_fixedMax = maximum;
}

// A negative `study` means all of them, and an index out of range does nothing. Unshared, each
// study is scaled to its own values; shared, one range covering all the listed studies is given to
// each.
void CDataPane::UpdateScales(int study, int firstBar, int lastBar, bool shared, bool force)
{
    std::vector<CStudy*> list;
    if (study < 0)
        list = GetStudies();
    else if (CStudy* one = GetStudy(study))
        list.push_back(one);
    if (list.empty())
        return;

    if (!shared)
    {
        for (CStudy* s : list)
        {
            s->GetValueRange(firstBar, lastBar);
            double high = s->rangeHigh;
            double low = s->rangeLow;
            if (m_hasFixedExtent)
            {
                // The fixed extent only widens the range: with an extent of 0 to 100, values from
                // 20 to 130 give 0 to 130.
                high = std::max(high, m_fixedMax);
                low = std::min(low, m_fixedMin);
            }
            // A scale set by hand keeps its range here unless there is a fixed extent or the
            // caller forces the update.
            if (m_hasFixedExtent || force || s->valueScale.autoScale)
                s->valueScale.SetRange(high, low);
        }
        return;
    }

    // The limits start inverted, so the first study's values replace both of them.
    double high = -DBL_MAX;
    double low = DBL_MAX;
    for (CStudy* s : list)
    {
        s->GetValueRange(firstBar, lastBar);
        high = std::max(high, s->rangeHigh);
        low = std::min(low, s->rangeLow);
    }
    if (m_hasFixedExtent)
    {
        high = std::max(high, m_fixedMax);
        low = std::min(low, m_fixedMin);
    }
    // The first study's setting decides for the whole list, because a range shared by only some of
    // the studies would no longer be shared.
    if (!force && !list.front()->valueScale.autoScale)
        return;
    for (CStudy* s : list)
        s->valueScale.SetRange(high, low);
}

void CDataPane::SetAutoScale(bool on)
{
    for (const auto& study : m_studies)
        study->valueScale.autoScale = on;
}

// Automatic scaling is switched on before the scales are updated, so the new ranges reach studies
// whose scale was set by hand. The scale panes are repainted separately as they are windows of
// their own, which may not have been created yet.
void CDataPane::ResetScalesToAuto()
{
    SetAutoScale(true);
    UpdatePaneScales(true);
    Repaint();
    if (m_primary->GetSafeHwnd() != nullptr)
        m_primary->Invalidate(FALSE);
    if (m_secondary->GetSafeHwnd() != nullptr)
        m_secondary->Invalidate(FALSE);
}

// Studies share the extra room instead of adding theirs up: extras of 10 and 25 ask for the label
// width plus 25. Returns the chart's label width, or just the extra when there is no chart.
int CDataPane::UpdatePriceScaleWidth()
{
    int extra = 0;
    for (const auto& study : m_studies)
        extra = std::max(extra, study->GetAxisExtraWidth());
    if (m_chart != nullptr && extra > 0)
        m_chart->GrowScaleWidth(m_chart->scaleLabelWidth + extra);
    return m_chart != nullptr ? m_chart->scaleLabelWidth : extra;
}

void CDataPane::BindDataSet(CDataSet* set)
{
    for (const auto& study : m_studies)
        study->OnDataSetBound(set);
}

void CDataPane::NotifyDataUpdated(CDataSet* set)
{
    for (const auto& study : m_studies)
        study->OnDataUpdated(set);
}

void CDataPane::ForwardEvent(int code)
{
    for (const auto& study : m_studies)
        study->OnChartEvent(code);
}

CStudy* CDataPane::FindStudyByCommand(int commandId) const
{
    for (const auto& study : m_studies)
        if (study->commandId == commandId)
            return study.get();
    return nullptr;
}

int CDataPane::IndexOfStudy(const CStudy* study) const
{
    for (int i = 0; i < GetStudyCount(); ++i)
        if (m_studies[static_cast<size_t>(i)].get() == study)
            return i;
    return -1;
}

int CDataPane::CountStudiesOfCommand(int commandId) const
{
    return static_cast<int>(std::count_if(m_studies.begin(), m_studies.end(),
                                          [commandId](const auto& s) { return s->commandId == commandId; }));
}

int CDataPane::MaxFutureBars() const
{
    int most = 0;
    for (const auto& study : m_studies)
        most = std::max(most, study->GetFutureBarsNeeded());
    return most;
}

bool CDataPane::HoldsStudy(const CStudy* study) const
{
    return IndexOfStudy(study) >= 0;
}

bool CDataPane::HoldsStudyCommand(int commandId) const
{
    return FindStudyByCommand(commandId) != nullptr;
}

bool CDataPane::ShowsScale(const CVerticalPriceScale* scale) const
{
    return scale == &m_primary->GetAxis() || scale == &m_secondary->GetAxis();
}

// Leaves out `except` and whatever depends on it, so that no study can be offered an input that is
// calculated from itself. If B is calculated from A, then B is missing from the list made for A.
void CDataPane::ListStudyOutputs(StudyInputChoices& choices, const CStudy* except, bool flag) const
{
    (void)flag;
    for (const auto& study : m_studies)
    {
        if (study.get() == except || (except != nullptr && study->DependsOn(except)))
            continue;
        study->ListOutputs(choices);
    }
}

// Gives an id to each study that still has -1 and moves the counter past ids that came with a
// study. With the counter at 3 and ids -1, 7, -1, the first gets 3, the 7 raises the counter to 8,
// and the last gets 8.
void CDataPane::AssignInstanceIds()
{
    if (m_chart == nullptr)
        return;
    for (const auto& study : m_studies)
    {
        if (study->instanceId == -1)
            study->instanceId = m_chart->nextStudyId++;
        else if (study->instanceId >= m_chart->nextStudyId)
            m_chart->nextStudyId = study->instanceId + 1;
    }
}

void CDataPane::RelinkInputs(const StudyInputChoices& choices)
{
    for (const auto& study : m_studies)
        study->RelinkSource(choices);
}

void CDataPane::BuildStudyMenu(HMENU menu, UINT position) const
{
    if (m_studies.empty())
        return;
    // Inserting with MF_POPUP makes `menu` the owner of both submenus, and they are destroyed with
    // it, so they are not freed here.
    HMENU edit = ::CreatePopupMenu();
    HMENU remove = ::CreatePopupMenu();
    int edits = 0;
    int removes = 0;
    for (int i = 0; i < GetStudyCount(); ++i)
    {
        const CStudy& study = *m_studies[static_cast<size_t>(i)];
        std::string title;
        study.GetTitle(title);
        const std::string text = EscapeMenuText(title);
        // The command id carries the study's index, not its place in the submenu: if only studies
        // 0 and 2 are editable, their ids are the first id and the first plus 2. Studies past the
        // end of the id range get no entry.
        if (study.editable && ID_EDIT_STUDY_FIRST + static_cast<UINT>(i) <= ID_EDIT_STUDY_LAST)
        {
            ::AppendMenu(edit, MF_STRING, ID_EDIT_STUDY_FIRST + static_cast<UINT>(i), text.c_str());
            ++edits;
        }
        if (study.removable && ID_REMOVE_STUDY_FIRST + static_cast<UINT>(i) <= ID_REMOVE_STUDY_LAST)
        {
            ::AppendMenu(remove, MF_STRING, ID_REMOVE_STUDY_FIRST + static_cast<UINT>(i), text.c_str());
            ++removes;
        }
    }
    ::InsertMenu(menu, position, MF_BYPOSITION | MF_POPUP | (edits == 0 ? MF_GRAYED : 0u),
                 reinterpret_cast<UINT_PTR>(edit), "Edit Study");
    ::InsertMenu(menu, position + 1, MF_BYPOSITION | MF_POPUP | (removes == 0 ? MF_GRAYED : 0u),
                 reinterpret_cast<UINT_PTR>(remove), "Remove Study");
}

StudyInputChoices CDataPane::CollectInputChoices(const CStudy& study) const
{
    // Every pane of the chart, the bar pane first; a pane outside a chart offers its own.
    std::vector<std::vector<CStudy*>> panes;
    // The chart lists its panes by interface pointer, so `this` is converted to that type before
    // it is searched for.
    const IChartDataPane* self = this;
    if (m_chart != nullptr &&
        std::find(m_chart->panes.begin(), m_chart->panes.end(), self) != m_chart->panes.end())
        for (const IChartDataPane* pane : m_chart->panes)
            if (const auto* data = dynamic_cast<const CDataPane*>(pane))
                panes.push_back(data->GetStudies());
    if (panes.empty())
        panes.push_back(GetStudies());
    return BuildStudyInputChoices(panes, study);
}

// Returns what the dialog answered, except that a removal the user then declines counts as a
// cancel. After a successful removal `study` no longer exists, so only the OK branch may use it.
int CDataPane::EditStudy(int index)
{
    CStudy* study = GetStudy(index);
    if (study == nullptr)
        return kStudyDialogCancel;
    const StudyInputChoices choices = CollectInputChoices(*study);
    int result = study->EditProperties(this, choices, false);
    if (result == kStudyDialogRemove)
    {
        if (!RemoveStudy(index, true))
            result = kStudyDialogCancel;
    }
    else if (result == kStudyDialogOk)
    {
        // Dependents are reset too because their values came from the study's old results. The
        // scales are updated after Calculate so that they can take in the new values.
        study->Reset();
        study->ResetDependents();
        study->OnDataSetBound(m_chart != nullptr ? m_chart->GetDataSet() : nullptr);
        study->Calculate();
        UpdatePaneScales(true);
        if (GetSafeHwnd() != nullptr)
        {
            Invalidate(FALSE);
            UpdateWindow();
        }
    }
    if (m_chart != nullptr)
        m_chart->SetFocus();
    return result;
}

// Count gives the lines of the current symbol first and those of all symbols second, so `total`
// spans all symbols. `selected` goes up by at most one per study, as a study holds one selected
// line.
void CDataPane::CountLineStudies(int& total, int& selected) const
{
    total = 0;
    selected = 0;
    for (const auto& study : m_studies)
    {
        total += study->lineStudies.Count().second;
        if (study->selectedLine != nullptr)
            ++selected;
    }
}

bool CDataPane::HasLines(bool currentSymbolOnly) const
{
    for (const auto& study : m_studies)
    {
        const auto [current, all] = study->lineStudies.Count();
        if ((currentSymbolOnly ? current : all) > 0)
            return true;
    }
    return false;
}

void CDataPane::GetPlotRect(CRect& rect) const
{
    GetClientRect(&rect);
}

// Called again and again while the mouse moves, so an unchanged tip returns at once instead of
// being rebuilt. HideTooltip empties the remembered texts and therefore has to run before the new
// ones are stored.
void CDataPane::ShowTooltip(const std::string& title, const std::string& text)
{
    if (title == m_tipTitle && text == m_tipText)
        return;
    HideTooltip();
    m_tipTitle = title;
    m_tipText = text;
    if (m_tooltip.GetSafeHwnd() == nullptr)
        return;
    m_tooltip.SetTitle(0, title.c_str());
    // The tooltip control breaks lines only once a maximum width is set; this one is wide enough
    // not to wrap the text by itself.
    m_tooltip.SetMaxTipWidth(0x7FFF);
    CRect client;
    GetClientRect(&client);
    m_tooltip.AddTool(this, text.c_str(), &client, 1);
    m_tooltip.Activate(TRUE);
}

void CDataPane::HideTooltip()
{
    if (m_tooltip.GetSafeHwnd() != nullptr && m_tooltip.GetToolCount() > 0)
    {
        m_tooltip.DelTool(this, 1);
        m_tooltip.Activate(FALSE);
    }
    // Forgetting the texts lets the same tip be shown again later; otherwise ShowTooltip would
    // take it as still on screen.
    m_tipTitle.clear();
    m_tipText.clear();
}

// The first study in list order that accepts the click wins, and its index is remembered so that
// later moves and the release go to it.
bool CDataPane::HitTestStudies(UINT flags, int x, int y)
{
    for (int i = 0; i < GetStudyCount(); ++i)
    {
        CStudy& study = *m_studies[static_cast<size_t>(i)];
        if (study.OnMouseDown(this, ScalePaneFor(study).GetAxis(), TimeAxis(), flags, x, y))
        {
            m_grabbedStudy = i;
            return true;
        }
    }
    return false;
}

// Turns the mouse position into a bar and a value on the study's own axis. A position on no bar is
// ignored, and the study is recalculated only when it reports that the drag was taken.
void CDataPane::DragGrabbedStudy(int x, int y)
{
    CStudy* study = GetStudy(m_grabbedStudy);
    const CTimeScalePane* time = TimeAxis();
    if (study == nullptr || time == nullptr)
        return;
    const int bar = time->XToIndexChecked(x);
    if (bar < 0)
        return;
    const double value = study->ValueAtPoint(ScalePaneFor(*study).GetAxis(), y, bar);
    if (!study->OnMouseDrag(value, bar))
        return;
    study->Calculate();
    UpdatePaneScales(false);
    Repaint();
    if (m_chart != nullptr)
        m_chart->EmitStudyPaneMsg(CChartInfo::STUDY_PANE_DATA_WINDOW, nullptr);
}

// Leaves m_grabbedStudy set; the callers clear it afterwards, since this method needs it to find
// the study.
void CDataPane::OnStudyMouseUp()
{
    CStudy* study = GetStudy(m_grabbedStudy);
    if (study == nullptr || !study->OnMouseUp(this))
        return;
    study->Calculate();
    UpdatePaneScales(false);
    Repaint();
    if (m_chart != nullptr)
        m_chart->EmitStudyPaneMsg(CChartInfo::STUDY_PANE_DATA_WINDOW, nullptr);
}

// Asks every study without stopping at the first answer, and hides the tip only when none of them
// showed one.
void CDataPane::UpdateStudyTooltip(UINT flags, int x, int y)
{
    bool shown = false;
    for (const auto& study : m_studies)
        if (study->GetTooltip(this, ScalePaneFor(*study).GetAxis(), TimeAxis(), flags, x, y))
            shown = true;
    if (shown)
        Repaint();
    else
        HideTooltip();
}

// Windows reports the mouse leaving only once per request, so tracking is asked for again on each
// entry. WindowProc clears m_tracking on the leave, and the next mouse move leads back here.
void CDataPane::OnMouseEnter()
{
    if (GetSafeHwnd() != nullptr)
    {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = GetSafeHwnd();
        TrackMouseEvent(&track);
    }
    m_tracking = true;
    bool changed = false;
    // The call stands before the `||` so that each study is told; the other way round, the first
    // change would keep the rest from being called.
    for (const auto& study : m_studies)
        changed = study->OnMouseEnter() || changed;
    if (changed)
        Repaint();
}

void CDataPane::OnMouseLeave()
{
    if (m_chart != nullptr && !m_chart->crosshairFrozen)
    {
        CTimeScalePane* time = m_chart->timeScalePane;
        if (m_chart->clearCursorOnLeave && time != nullptr)
        {
            time->ClearMarker();
        }
        else
        {
            m_primary->HideCursorValue();
            m_secondary->HideCursorValue();
        }
    }
    // Leaving the pane with a study held counts as releasing it. The studies are then not told of
    // the leave.
    if (CStudy* held = GetStudy(m_grabbedStudy))
    {
        (void)held;
        OnStudyMouseUp();
        m_grabbedStudy = -1;
        return;
    }
    bool changed = false;
    for (const auto& study : m_studies)
        changed = study->OnMouseLeave() || changed;
    if (changed)
        Repaint();
}

void CDataPane::RemoveLinesForSymbol()
{
    for (const auto& study : m_studies)
        study->RemoveLinesCurrentSymbol();
    if (m_chart != nullptr)
        m_chart->EmitChanged();
    Repaint();
}

void CDataPane::RemoveLinesAllSymbols()
{
    for (const auto& study : m_studies)
        study->RemoveLinesAllSymbols();
    if (m_chart != nullptr)
        m_chart->EmitChanged();
    Repaint();
}

void CDataPane::ShowContextMenu(int, int) {}

void CDataPane::OnCtrlClick(int, int) {}

// TPM_RETURNCMD makes the menu return the chosen command, or 0 when it is dismissed, instead of
// sending WM_COMMAND, so the caller has to carry it out.
UINT CDataPane::TrackMenu(HMENU menu, int x, int y)
{
    CPoint screen(x, y);
    ClientToScreen(&screen);
    return static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, GetSafeHwnd()));
}

// Mouse messages carry flags for Ctrl and Shift but none for Alt, so the key itself is asked.
bool CDataPane::AltHeld() const
{
    return (GetKeyState(VK_MENU) & 0x8000) != 0;
}

// Leaves the line under the mouse in m_hoverLine and m_hoverLineStudy, which the menu, delete and
// double-click code then act on. Both are cleared first, so they are -1 after a miss.
bool CDataPane::HitTestLines(int x, int y)
{
    m_hoverLine = -1;
    m_hoverLineStudy = -1;
    const CTimeScalePane* time = TimeAxis();
    if (time == nullptr)
        return false;
    for (int i = 0; i < GetStudyCount(); ++i)
    {
        CStudy& study = *m_studies[static_cast<size_t>(i)];
        const int line = study.HitTestLines(ScalePaneFor(study).GetAxis(), time, x, y);
        if (line >= 0)
        {
            m_hoverLine = line;
            m_hoverLineStudy = i;
            return true;
        }
    }
    return false;
}

void CDataPane::ClearSelectionMarker()
{
    CStudy* study = GetStudy(m_selectedLineStudy);
    if (study == nullptr || study->selectedLine == nullptr)
        return;
    study->ClearSelectedLine();
    m_selectedLineStudy = -1;
    Repaint();
}

// The order of the tests sets who gets the click: an armed tool, then a line being placed, then
// Shift, an existing line, a study, and last the empty pane, which pans or takes a Ctrl click.
// Holding Shift passes over the armed tool.
void CDataPane::OnMouseDown(UINT flags, int x, int y)
{
    // PlacePendingPoint measures from this moment to tell a quick click from a drag.
    g_lastMouseDown = Now();
    const int interaction = InteractionFlags();
    const bool shift = KeyHeld(flags, MK_SHIFT, VK_SHIFT);
    const bool ctrl = KeyHeld(flags, MK_CONTROL, VK_CONTROL);

    const bool pointer = g_selectedLineTool == line_tool::kPointer;
    if (!pointer && !shift)
    {
        if ((interaction & 0x10) != 0)
        {
            // With a tool armed, the press that follows its creation gives the last point: `false`
            // finishes the line whatever the tool answers.
            if (IsPlacingLine())
                PlacePendingPoint(flags, x, y, false);
            else
                CreateLineStudy(flags, x, y);
        }
        ClearSelectionMarker();
        return;
    }

    bool plainClick = false; // on no tool and no study: the Ctrl click or panning
    if (CStudy* placing = GetStudy(m_placingStudy); placing != nullptr && placing->pendingLine)
    {
        PlacePendingPoint(flags, x, y, true);
    }
    else if (shift)
    {
        plainClick = true;
    }
    else if (HitTestLines(x, y))
    {
        // Without this permission a hit on a line still uses up the click, so neither a study nor
        // panning gets it.
        if ((interaction & 0x10) != 0)
        {
            CStudy& study = *m_studies[static_cast<size_t>(m_hoverLineStudy)];
            // A true result has to leave the line in study.pendingLine, since it is dragged from
            // there without a null test.
            if (study.SelectLine(m_hoverLine))
            {
                // A click on the selected tool picks it up to move it.
                m_placingStudy = m_hoverLineStudy;
                m_movingExisting = true;
                m_selectedLineStudy = -1;
                study.pendingLine->BeginDrag(ScalePaneFor(study).GetAxis(), TimeAxis(), study.valueScale, x,
                                             y);
            }
            else
            {
                // Only one study at a time shows a selected line, so a selection in another study
                // is cleared first.
                if (m_selectedLineStudy != m_hoverLineStudy)
                    ClearSelectionMarker();
                m_selectedLineStudy = m_hoverLineStudy;
            }
            // Returns without reaching the end of the method, where ClearSelectionMarker would
            // undo the selection just made.
            Repaint();
            return;
        }
    }
    else if (!HitTestStudies(flags, x, y))
    {
        plainClick = true;
    }
    else if ((interaction & 0x08) != 0)
    {
        // With the mouse captured, the moves and the release still arrive here when the pointer is
        // outside the pane.
        SetCapture();
        Repaint();
    }

    if (plainClick)
    {
        if (ctrl)
        {
            OnCtrlClick(x, y);
        }
        else if ((interaction & 0x04) != 0)
        {
            m_panning = true;
            m_panX = x;
            m_panY = y;
            CStudy* first = GetFirstStudy();
            // Vertical panning needs a scale set by hand; under automatic scaling the next update
            // would replace the panned range. The first study speaks for the pane.
            m_verticalPan = first != nullptr && !first->valueScale.autoScale;
            if (GetSafeHwnd() != nullptr)
                SetCapture();
        }
    }
    ClearSelectionMarker();
}

// Repaints only when the marked bar or a shown price changed. The two axes are asked in separate
// tests so that a change on the first does not keep the second from being updated.
void CDataPane::MoveCrosshair(int x, int y)
{
    if (m_chart == nullptr)
        return;
    CTimeScalePane* time = m_chart->timeScalePane;
    bool moved = false;
    if (time != nullptr)
    {
        const int before = time->GetMarkedIndex();
        time->BroadcastTimeAtX(x);
        moved = time->GetMarkedIndex() != before;
    }
    if (m_primary->ShowCursorValue(y))
        moved = true;
    if (m_chart->leftPriceAxis != 0 && m_secondary->ShowCursorValue(y))
        moved = true;
    if (moved)
        Repaint();
}

void CDataPane::ToggleCrosshairFreeze(int x, int y)
{
    if (m_chart == nullptr)
        return;
    m_chart->crosshairFrozen = !m_chart->crosshairFrozen;
    // On release the crosshair jumps to the mouse at once instead of waiting for the next move.
    if (!m_chart->crosshairFrozen)
        MoveCrosshair(x, y);
}

// Panning comes first and leaves the crosshair alone; after that a line being placed goes before a
// grabbed study, and tooltips are looked up only when neither is active.
void CDataPane::OnMouseMove(UINT flags, int x, int y)
{
    if (!m_tracking)
        OnMouseEnter();
    CTimeScalePane* time = m_chart != nullptr ? m_chart->timeScalePane : nullptr;
    if (m_panning)
    {
        if (time != nullptr)
        {
            // Scrolls by whole bars: from bar 50 to bar 53 it scrolls by -3. The anchor moves only
            // after a scroll, so moves smaller than a bar add up instead of being lost.
            const int from = time->XToIndex(m_panX);
            const int to = time->XToIndex(x);
            if (from != to)
            {
                time->Scroll(from - to);
                m_panX = x;
            }
        }
        // As with the time axis, m_panY advances only when the axis took the move. The left axis
        // follows the same distance and so has to be panned before m_panY changes.
        if (m_verticalPan && m_primary->PanBy(m_panY, y))
        {
            if (m_chart != nullptr && m_chart->leftPriceAxis != 0)
                m_secondary->PanBy(m_panY, y);
            m_panY = y;
        }
        return;
    }
    if (m_chart != nullptr && !m_chart->crosshairFrozen)
        MoveCrosshair(x, y);
    CStudy* placing = GetStudy(m_placingStudy);
    if (placing != nullptr && placing->pendingLine && time != nullptr)
    {
        const int bar = time->XToIndexChecked(x);
        if (bar >= 0)
        {
            const CVerticalPriceScale& axis = ScalePaneFor(*placing).GetAxis();
            placing->pendingLine->OnMouseDrag(placing, axis, time, time->IndexToTime(bar),
                                              placing->ValueAtPoint(axis, y, bar), bar, flags, x, y);
            Repaint();
        }
        return;
    }
    if (GetStudy(m_grabbedStudy) != nullptr)
        DragGrabbedStudy(x, y);
    else
        UpdateStudyTooltip(flags, x, y);
}

// Ends the action in the same order in which OnMouseMove serves it: panning, then a line being
// placed, then a grabbed study.
void CDataPane::OnMouseUp(UINT flags, int x, int y)
{
    ReleaseCapture();
    if (m_panning)
    {
        m_panning = false;
        m_verticalPan = false;
        return;
    }
    if (IsPlacingLine())
    {
        // The keys go with the release: a Ctrl held to the end keeps a line snapped.
        PlacePendingPoint(flags, x, y, true);
        return;
    }
    if (GetStudy(m_grabbedStudy) != nullptr)
    {
        OnStudyMouseUp();
        m_grabbedStudy = -1;
    }
}

// Ends the placing of a line, and returns true only if there was one, which lets a right click
// stop there. A new line is thrown away; an existing line that was picked up is put back into the
// study.
bool CDataPane::DiscardPlacement()
{
    CStudy* placing = GetStudy(m_placingStudy);
    const bool moving = m_movingExisting;
    m_placingStudy = -1;
    m_movingExisting = false;
    if (placing == nullptr || !placing->pendingLine)
        return false;
    if (moving)
    {
        // A tool picked up to move belongs to the user: it stays where the move left it.
        placing->pendingLine->flags = 0;
        placing->CommitPendingLine();
        if (m_chart != nullptr)
            m_chart->EmitChanged();
    }
    else
    {
        placing->DiscardPendingLine();
    }
    Repaint();
    return true;
}

// Closes a placement after the pending line has been committed or discarded; it does not touch the
// line itself.
void CDataPane::FinishLine()
{
    m_placingStudy = -1;
    m_movingExisting = false;
    if (m_chart != nullptr)
        m_chart->EmitChanged();
    if (g_restorePointer)
        g_selectedLineTool = line_tool::kPointer;
    Repaint();
}

void CDataPane::CreateLineStudy(UINT, int x, int y)
{
    const CTimeScalePane* time = TimeAxis();
    if (time == nullptr)
        return;
    const int bar = time->XToIndexChecked(x);
    if (bar < 0)
        return;
    // This tool draws nothing: it picks the bar where the replay starts, and then goes back to the
    // pointer whatever the restore setting says.
    if (g_selectedLineTool == line_tool::kRewind)
    {
        DiscardPlacement();
        g_selectedLineTool = line_tool::kPointer;
        if (m_chart != nullptr)
            m_chart->ReplayStartAt(bar);
        return;
    }
    CStudy* study = GetStudy(StudyForNewLine());
    if (study == nullptr)
        return;
    const CVerticalPriceScale& axis = ScalePaneFor(*study).GetAxis();
    // The leading `::` reaches the factory function; without it the name would mean this method.
    std::unique_ptr<CLineStudy> tool = ::CreateLineStudy(g_selectedLineTool, study, time->IndexToTime(bar),
                                                         study->ValueAtPoint(axis, y, bar), bar);
    if (!tool)
        return;
    // Read before the flags are cleared below. A tool that is complete at creation is committed on
    // this same click, while others wait for more mouse input.
    const bool complete = (tool->flags & CLineStudy::kCompleteAtCreation) != 0;
    study->pendingLine = std::move(tool);
    m_placingStudy = StudyForNewLine();
    m_movingExisting = false;
    if (complete)
    {
        study->pendingLine->flags = 0;
        study->CommitPendingLine();
        FinishLine();
        return;
    }
    Repaint();
}

// Gives the pending line its point at the mouse and, once it is finished, commits it. With
// `clickTest` a quick click is ignored and the tool may ask for more points; without it this point
// ends the line. Off the bars nothing happens and the line stays pending.
void CDataPane::PlacePendingPoint(UINT flags, int x, int y, bool clickTest)
{
    CStudy* study = GetStudy(m_placingStudy);
    const CTimeScalePane* time = TimeAxis();
    if (study == nullptr || !study->pendingLine || time == nullptr)
        return;
    const int bar = time->XToIndexChecked(x);
    if (bar < 0 || !study->pendingLine->IsValid())
        return;
    // A release soon after the press is just the click that started the tool, not its next point,
    // unless the tool is already being dragged.
    if (clickTest && (study->pendingLine->flags & CLineStudy::kDragging) == 0 &&
        Now() - g_lastMouseDown <= kClickMs)
        return;
    const CVerticalPriceScale& axis = ScalePaneFor(*study).GetAxis();
    const int done = study->pendingLine->OnMouseUp(study, axis, time, time->IndexToTime(bar),
                                                   study->ValueAtPoint(axis, y, bar), bar, flags, x, y);
    // Any answer but 1 means the tool is not finished, so it stays pending and keeps following the
    // mouse.
    if (done != 1 && clickTest)
        return;
    if (study->pendingLine->typeId == line_tool::kProfitLine)
    {
        // A profit line exists only while it is drawn.
        study->DiscardPendingLine();
    }
    else
    {
        // The flags describe the line while it is drawn or dragged, so they are cleared before it
        // joins the study's finished lines.
        study->pendingLine->flags = 0;
        study->CommitPendingLine();
    }
    FinishLine();
}

// Each right click undoes one thing: first a line being placed, then an armed tool. Only with
// neither does it open a line's menu, go to a study's marker or open the pane's menu.
void CDataPane::OnRightButtonUp(UINT flags, int x, int y)
{
    if (DiscardPlacement())
        return;
    if (g_selectedLineTool != line_tool::kPointer)
    {
        g_selectedLineTool = line_tool::kPointer;
        SetToolCursor();
        return;
    }
    const int interaction = InteractionFlags();
    if ((interaction & 0x10) != 0 && HitTestLines(x, y))
    {
        ShowLineMenu(x, y);
        return;
    }
    if ((interaction & 0x08) != 0)
    {
        for (const auto& study : m_studies)
            if (study->OnMarkerClick(this, ScalePaneFor(*study).GetAxis(), TimeAxis(), flags, x, y))
                return;
    }
    if ((interaction & 0x20) != 0)
        ShowContextMenu(x, y);
}

// Returns a popup that the caller must destroy. It is detached from the loaded menu bar first,
// because destroying a menu also destroys the submenus still attached to it.
HMENU CDataPane::LoadLineMenu()
{
    HMENU bar = ::LoadMenu(IDR_LINE_STUDY_MENU);
    if (bar == nullptr)
        return nullptr;
    HMENU popup = ::GetSubMenu(bar, 0);
    if (popup != nullptr)
        ::RemoveMenu(bar, 0, MF_BYPOSITION);
    ::DestroyMenu(bar);
    return popup;
}

void CDataPane::ShowLineMenu(int x, int y)
{
    CStudy* study = GetStudy(m_hoverLineStudy);
    CLineStudy* line = study != nullptr ? study->CurrentLine(m_hoverLine) : nullptr;
    if (line == nullptr)
        return;
    HMENU menu = LoadLineMenu();
    if (menu == nullptr)
        return;
    // The tool shows as selected while its menu is open; the selection
    // is as it was when the menu closes.
    CLineStudy* previous = study->selectedLine;
    line->SetSelectedAll(true);
    Repaint();
    const UINT command = TrackMenu(menu, x, y);
    ::DestroyMenu(menu);
    if (previous != line)
    {
        line->SetSelectedAll(false);
        study->selectedLine = previous;
    }
    Repaint();
    // The command runs after the earlier selection is back in place, so it sees the selection as
    // it was before the menu opened.
    if (command != 0)
        OnLineMenuCommand(command, x, y);
}

// Acts on the line last found by HitTestLines, not on the one at x and y; the position serves only
// as the start of a copy's drag.
void CDataPane::OnLineMenuCommand(UINT command, int x, int y)
{
    CStudy* study = GetStudy(m_hoverLineStudy);
    if (study == nullptr || study->CurrentLine(m_hoverLine) == nullptr)
        return;
    switch (command)
    {
    case ID_LINE_PROPERTIES:
        if (study->EditAttachedLine(m_hoverLine, this) && m_chart != nullptr)
            m_chart->EmitChanged();
        break;
    case ID_LINE_REMOVE:
        study->DeleteLine(m_hoverLine);
        if (m_selectedLineStudy == m_hoverLineStudy && study->selectedLine == nullptr)
            m_selectedLineStudy = -1;
        // Line indexes shift after a removal, so the old one must not be used again.
        m_hoverLine = -1;
        m_hoverLineStudy = -1;
        if (m_chart != nullptr)
            m_chart->EmitChanged();
        break;
    case ID_LINE_COPY:
    {
        // A study has a single place for a pending line, so no copy is made while one is being
        // drawn there.
        if (IsPlacingLine() || study->pendingLine || !study->CopyLine(m_hoverLine))
            break;
        // The copy follows the mouse until a click places it.
        study->pendingLine->SetSelectedAll(true);
        study->pendingLine->BeginDrag(ScalePaneFor(*study).GetAxis(), TimeAxis(), study->valueScale, x, y);
        m_placingStudy = m_hoverLineStudy;
        // The copy counts as a new line, so a right click drops it instead of committing it.
        m_movingExisting = false;
        break;
    }
    default:
        return;
    }
    Repaint();
}

// Deletes only when the hovered line is also its study's selected line, and returns false
// otherwise.
bool CDataPane::DeleteSelectedLine(bool selectNext)
{
    CStudy* study = GetStudy(m_hoverLineStudy);
    CLineStudy* line = study != nullptr ? study->CurrentLine(m_hoverLine) : nullptr;
    if (line == nullptr || study->selectedLine != line)
        return false;
    study->ClearSelectedLine();
    study->DeleteLine(m_hoverLine);
    if (m_chart != nullptr)
        m_chart->EmitChanged();
    // Asked after the deletion, with the index of the deleted line. A negative answer means
    // nothing gets selected next, and the remembered indexes are cleared.
    const int next = selectNext ? study->ClampLineIndex(m_hoverLine) : -1;
    if (next >= 0)
    {
        study->SetLineSelected(next, true);
        m_hoverLine = next;
        m_selectedLineStudy = m_hoverLineStudy;
    }
    else
    {
        if (m_selectedLineStudy == m_hoverLineStudy)
            m_selectedLineStudy = -1;
        m_hoverLine = -1;
        m_hoverLineStudy = -1;
    }
    Repaint();
    return true;
}

// Adds a horizontal line, the same price at both ends, to the first study. DBL_MIN stands for "no
// price" and is refused like NaN and infinity; a bar without a time gives -1 and is refused too. A
// refusal changes nothing.
bool CDataPane::AddPastedLine(const std::string& source, COLORREF color, int width, double price,
                              int firstBar, int lastBar)
{
    CStudy* study = GetFirstStudy();
    const CTimeScalePane* time = TimeAxis();
    if (study == nullptr || time == nullptr || price == DBL_MIN || !std::isfinite(price))
        return false;
    const std::int32_t firstTime = time->IndexToTime(firstBar);
    const std::int32_t lastTime = time->IndexToTime(lastBar);
    if (firstTime == -1 || lastTime == -1)
        return false;
    std::unique_ptr<CLineStudy> tool =
        ::CreateLineStudy(line_tool::kExtendedLine, study, firstTime, price, firstBar);
    if (!tool || tool->SegmentCount() == 0)
        return false;
    for (auto& segment : tool->segments)
    {
        segment->second = LinePoint{lastTime, price, lastBar};
        segment->style.width = width;
        segment->style.positiveColor = static_cast<std::int32_t>(color);
        segment->style.negativeColor = static_cast<std::int32_t>(color);
    }
    tool->name = source;
    tool->flags = 0;
    // A tool the user is drawing on this study stays his.
    std::unique_ptr<CLineStudy> drawing = std::move(study->pendingLine);
    // CommitPendingLine works on the study's only pending slot, so the new line borrows it and the
    // user's own drawing is put back afterwards.
    study->pendingLine = std::move(tool);
    study->CommitPendingLine();
    study->pendingLine = std::move(drawing);
    if (m_chart != nullptr)
        m_chart->EmitChanged();
    Repaint();
    return true;
}

void CDataPane::RemoveLinesOfSource(const std::string& source)
{
    CStudy* study = GetFirstStudy();
    if (study == nullptr || study->RemoveLinesOfSource(source) == 0)
        return;
    if (m_selectedLineStudy == 0 && study->selectedLine == nullptr)
        m_selectedLineStudy = -1;
    // Pasted lines go to the first study, so only indexes pointing at study 0 can be affected. The
    // hover is dropped because the remaining lines may have moved up.
    if (m_hoverLineStudy == 0)
    {
        m_hoverLine = -1;
        m_hoverLineStudy = -1;
    }
    Repaint();
}

// Builds the note from a copy of the text tool's prototype, with its segments replaced by a single
// one at the given time and price. Returns false without adding anything when the place is invalid
// or the user cancels.
bool CDataPane::AddTextPin(std::int32_t time, double price, const std::string& text)
{
    CStudy* study = GetFirstStudy();
    const CTimeScalePane* axis = TimeAxis();
    CLineStudy* prototype = GetLineStudyPrototypes().GetPrototype(line_tool::kText);
    if (study == nullptr || axis == nullptr || prototype == nullptr || time == -1 || price == DBL_MIN)
        return false;
    std::unique_ptr<CLineStudy> tool = prototype->Clone();
    if (!tool)
        return false;
    tool->DeleteSegments();
    StartToolAt(*tool, *prototype, 1, LineSegment::kText, time, price, axis->TimeToIndex(time));
    LineSegment& note = tool->Segment(0);
    note.EnsureExtra();
    if (!note.text)
        return false;
    note.text->lines = {text};
    note.text->collapsed = 1; // a pin: the glyph, the text on demand
    note.text->glyphSize = 1;
    tool->flags = 0;

    // The editor works on a copy, which is written back only when it is accepted.
    LineText edited;
    edited.CopyFrom(*note.text);
    if (g_textNoteEditor && !g_textNoteEditor(this, edited))
        return false; // cancelled: nothing was added
    note.text->CopyFrom(edited);
    // The user's own drawing is set aside only after the editor has closed, so a cancel leaves it
    // where it was.
    std::unique_ptr<CLineStudy> drawing = std::move(study->pendingLine);
    study->pendingLine = std::move(tool);
    study->CommitPendingLine();
    study->pendingLine = std::move(drawing);
    if (m_chart != nullptr)
        m_chart->EmitChanged();
    Repaint();
    return true;
}

// Windows sends this in place of the second press, so the first click has already gone through
// OnMouseDown and may have selected or grabbed something. A line comes first, then a study, then
// Alt to freeze the crosshair and Shift to start the replay at the bar.
void CDataPane::OnDoubleClick(UINT flags, int x, int y)
{
    if (m_chart != nullptr)
        m_chart->EmitPaneClicked();
    if (HitTestLines(x, y))
    {
        CStudy& study = *m_studies[static_cast<size_t>(m_hoverLineStudy)];
        const bool changed = KeyHeld(flags, MK_CONTROL, VK_CONTROL)
                                 ? study.DoubleClickLine(m_hoverLine, this)
                                 : study.EditAttachedLine(m_hoverLine, this);
        if (changed && m_chart != nullptr)
            m_chart->EmitChanged();
        ClearSelectionMarker();
        m_hoverLine = -1;
        m_hoverLineStudy = -1;
        Repaint();
        return;
    }
    if ((InteractionFlags() & 0x08) != 0)
    {
        for (const auto& study : m_studies)
        {
            if (study->OnDoubleClick(ScalePaneFor(*study).GetAxis(), TimeAxis(), flags, x, y))
            {
                Repaint();
                return;
            }
        }
    }
    if (AltHeld())
    {
        ToggleCrosshairFreeze(x, y);
        return;
    }
    if (KeyHeld(flags, MK_SHIFT, VK_SHIFT) && m_chart != nullptr)
    {
        const CTimeScalePane* time = TimeAxis();
        const int bar = time != nullptr ? time->XToIndexChecked(x) : -1;
        if (bar >= 0)
            m_chart->ReplayStartAt(bar);
    }
}

void CDataPane::SetToolCursor()
{
    if (g_selectedLineTool == line_tool::kPointer)
    {
        ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return;
    }
    // The tool's id is also the resource id of its cursor. The handle is kept until the tool
    // changes, since this runs each time Windows asks for the cursor.
    if (m_cursorTool != g_selectedLineTool)
    {
        m_cursorTool = g_selectedLineTool;
        // A tool without a cursor of its own draws with the cross.
        m_toolCursor = LoadCursor(nullptr, static_cast<UINT>(g_selectedLineTool));
        if (m_toolCursor == nullptr)
            m_toolCursor = LoadCursor(nullptr, IDC_CROSS);
    }
    ::SetCursor(m_toolCursor);
}

// The tooltip sees the pane's mouse messages only if they are relayed to it before they are
// dispatched.
BOOL CDataPane::PreTranslateMessage(MSG* msg)
{
    if (m_tooltip.GetSafeHwnd() != nullptr)
        m_tooltip.RelayEvent(msg);
    return CBufferedWnd::PreTranslateMessage(msg);
}

LRESULT CDataPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The cast through short keeps the sign: during a capture the mouse may be left of the pane,
    // and x = -5 arrives as 65531.
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    const UINT flags = static_cast<UINT>(wParam);
    switch (message)
    {
    case WM_CREATE:
    {
        // The base class goes first, and -1 from it means the window was not created. The pane
        // works without a tooltip too, since its users test the handle.
        const LRESULT result = CBufferedWnd::WindowProc(message, wParam, lParam);
        if (result != -1 && m_tooltip.Create(this, TTS_ALWAYSTIP | TTS_BALLOON | TTS_NOFADE))
        {
            m_tooltip.SetDelayTime(TTDT_AUTOPOP, 32000);
            m_tooltip.Activate(TRUE);
        }
        return result;
    }
    case WM_LBUTTONDOWN:
        OnMouseDown(flags, x, y);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(flags, x, y);
        return 0;
    case WM_LBUTTONUP:
        OnMouseUp(flags, x, y);
        return 0;
    case WM_LBUTTONDBLCLK:
        OnDoubleClick(flags, x, y);
        return 0;
    case WM_RBUTTONDOWN:
        if (m_chart != nullptr)
            m_chart->EmitPaneClicked();
        return 0;
    case WM_RBUTTONUP:
        OnRightButtonUp(flags, x, y);
        return 0;
    case WM_MOUSELEAVE:
        // Cleared so that the next mouse move counts as an entry and asks for tracking again.
        m_tracking = false;
        OnMouseLeave();
        return 0;
    case WM_SETCURSOR:
        // Only the client area gets the tool's cursor. TRUE stops further handling, which would
        // otherwise put the window class's cursor back.
        if (LOWORD(lParam) == HTCLIENT)
        {
            SetToolCursor();
            return TRUE;
        }
        break;
    case WM_MOUSEACTIVATE:
        if (m_chart != nullptr)
            m_chart->SetFocus();
        // Activates the window and keeps the click, so the click that brings the focus also does
        // its work.
        return MA_ACTIVATE;
    case WM_COMMAND:
    {
        const UINT id = LOWORD(wParam);
        if (id == ID_CORNER_HOME)
        {
            if (m_chart != nullptr)
                m_chart->PostHome();
            return 0;
        }
        if (id == ID_LINE_PROPERTIES || id == ID_LINE_REMOVE || id == ID_LINE_COPY)
        {
            // WM_COMMAND carries no mouse position, so it is taken from the last message, in
            // screen coordinates. These can be negative on a monitor left of or above the main
            // one, hence the signed casts.
            const DWORD pos = GetMessagePos();
            CPoint at(static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)));
            ScreenToClient(&at);
            OnLineMenuCommand(id, at.x, at.y);
            return 0;
        }
        if (id == ID_REMOVE_LINES_CURRENT)
        {
            RemoveLinesForSymbol();
            return 0;
        }
        if (id == ID_REMOVE_LINES_ALL)
        {
            RemoveLinesAllSymbols();
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CBufferedWnd::WindowProc(message, wParam, lParam);
}
