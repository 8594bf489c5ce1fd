/*
 * Holds the behaviour shared by chart studies: linking a study to the output of another, passing
 * recalculation and resets down that chain, owning the drawing tools attached to it, and saving
 * and loading all of this. A link is kept at both ends, as a source pointer in the dependent and a
 * dependents list in the source, so code that changes one end must change the other. A calculation
 * is framed by BeginCalculate, which yields the input and the first bar to compute, and
 * EndCalculate, which records progress and then runs the dependents. After loading, only the
 * numeric id of the source is known, and RelinkSource turns it back into a pointer. An attached
 * tool is either in a symbol's set or held in pendingLine while it is being placed, and
 * selectedLine is a plain pointer that must be cleared before its tool is destroyed.
 */
#include "studies/framework/Study.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "core/util/UserFolder.h"
#include "platform/system/Folders.h"
#include "studies/framework/StudyFieldRecord.h"
#include "studies/framework/StudyProperties.h"
#include "studies/framework/StudyRecords.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace
{
// Largest vertical distance, inclusive, at which HitTestSeries counts a point as on the curve.
constexpr int kSeriesHitPixels = 4;
} // namespace

// --- StudyInputRef ---------------------------------------------------------

const CField* StudyInputRef::GetSeries() const
{
    // The index can come from a stored record or outlast a change of source, so it is checked
    // against the outputs the source has now.
    if (source == nullptr || outputIndex < 0 || outputIndex >= static_cast<int>(source->outputs.size()))
        return nullptr;
    return source->outputs[static_cast<size_t>(outputIndex)].get();
}

std::string StudyInputRef::GetSeriesName() const
{
    const CField* series = GetSeries();
    return series ? series->Name() : std::string();
}

// Stores the source by its instance id, since a pointer means nothing in a later session;
// RelinkSource finds the study again from it.
void StudyInputRef::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.WriteInt(study_tags::kOutputIndex, outputIndex);
    store.WriteInt(study_tags::kInstanceId, sourceId);
    store.EndGroup();
}

// Sets only the index and the id. The source pointer stays as it was until RelinkSource runs, and
// a field absent from the group keeps its current value.
void StudyInputRef::Load(CFlexiStore& store)
{
    store.BeginGroup();
    while (const FlexiRecord* r = store.ReadNext())
    {
        if (r->kind != CFlexiStore::kindInt)
            continue;
        if (r->tag == study_tags::kOutputIndex)
            outputIndex = r->GetInt();
        else if (r->tag == study_tags::kInstanceId)
            sourceId = r->GetInt();
    }
    store.EndGroup();
}

// --- CStudy: life ----------------------------------------------------------

CStudy::CStudy(CChartInfo* chartInfo, int id) : instanceId(id), chart(chartInfo), placed(id == -1) {}

// Both directions of the link are undone: the source forgets this study, and the dependents drop
// their pointer to it. Without either step a later recalculation would follow a pointer to a
// destroyed study.
CStudy::~CStudy()
{
    if (input.source != nullptr)
        input.source->RemoveDependent(this);
    input.source = nullptr;
    DetachDependents();
}

// Drawing tools are kept per symbol, so binding data switches to that symbol's set. The chart's
// symbol takes precedence, and the data set's is used only when there is no chart.
void CStudy::OnDataSetBound(CDataSet* set)
{
    std::string symbol;
    if (chart != nullptr)
        symbol = chart->symbol;
    else if (set != nullptr)
        symbol = set->GetSymbol();
    lineStudies.SelectSet(symbol, GetTimeScale());
}

void CStudy::OnDataUpdated(CDataSet*) {}

void CStudy::OnChartEvent(int event)
{
    LineStudySet* set = lineStudies.GetCurrent();
    if (set == nullptr)
        return;
    // Runs from the last tool to the first, the reverse of the drawing order, so the topmost tool
    // hears of the event first.
    for (auto it = set->tools.rbegin(); it != set->tools.rend(); ++it)
        (*it)->OnOwnerEvent(this, event);
}

void CStudy::DrawBackground(CDC*, const CRect&, const CVerticalPriceScale&, const CTimeScalePane*) {}
void CStudy::ApplyProperties(const CStudyProperties&) {}

COLORREF CStudy::GetColor() const
{
    return chart != nullptr ? chart->GetColors().text : RGB(0, 0, 0);
}

void CStudy::ListOutputs(StudyInputChoices& choices)
{
    if (outputs.empty())
        return;
    std::string title;
    GetTitle(title);
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        if (outputs[i]->Flags() & FIELD_NO_INPUT)
            continue;
        // The index stored is the position in outputs, not in the list of choices, so it stays
        // right when outputs before it were skipped. With three outputs of which the second is
        // barred, the choices carry 0 and 2.
        choices.push_back({title + " - " + outputs[i]->Name(), this, static_cast<int>(i)});
    }
}

// Reconnects a loaded study by matching both the source id and the output index against the
// available choices. When nothing matches, the present source is left in place.
void CStudy::RelinkSource(const StudyInputChoices& choices)
{
    if (input.sourceId == -1)
        return;
    for (const StudyInputChoice& choice : choices)
    {
        if (choice.study == nullptr || choice.study == this || choice.study->instanceId != input.sourceId ||
            choice.outputIndex != input.outputIndex)
            continue;
        if (choice.study->DependsOn(this))
            break; // linking would close a loop
        if (input.source != nullptr && input.source != choice.study)
            input.source->RemoveDependent(this);
        input.source = choice.study;
        break;
    }
    // Safe to repeat, because AddDependent ignores a study that is already listed.
    if (input.source != nullptr)
        input.source->AddDependent(this);
}

// Called by a source that is going away. The source's own list is not touched here, since
// DetachDependents has already emptied it, and the reset discards values computed from the lost
// input.
void CStudy::OnSourceRemoved(CStudy* removed)
{
    if (input.source != removed)
        return;
    input.source = nullptr;
    input.outputIndex = 0;
    input.sourceId = 0;
    Reset();
}

// Walks up the chain of sources from this study's input. The study itself is not the starting
// point, so callers that must refuse a link to itself test for that separately.
bool CStudy::DependsOn(const CStudy* study) const
{
    // The chain is short; the step limit only guards against a damaged loop.
    int steps = 0;
    for (const CStudy* s = input.source; s != nullptr && steps < 10000; s = s->input.source, ++steps)
        if (s == study)
            return true;
    return false;
}

// Forgets all progress and empties the outputs, so the next BeginCalculate starts again at bar 0.
// Dependents are not reset here; ResetDependents does that.
void CStudy::Reset()
{
    m_lastComputed = kNotComputed;
    for (auto& field : outputs)
        field->SetCount(0);
    UpdateOutputNames();
}

void CStudy::UpdateOutputNames() {}
int CStudy::GetAxisExtraWidth() const
{
    return 0;
}

bool CStudy::OnMouseDown(CDataPane*, const CVerticalPriceScale&, const CTimeScalePane*, UINT, int, int)
{
    return false;
}
bool CStudy::OnMouseDrag(double, int)
{
    return false;
}
bool CStudy::OnMouseUp(CDataPane*)
{
    return false;
}
bool CStudy::GetTooltip(CDataPane*, const CVerticalPriceScale&, const CTimeScalePane*, UINT, int, int)
{
    return false;
}
bool CStudy::OnMouseEnter()
{
    return false;
}
bool CStudy::OnMouseLeave()
{
    return false;
}
bool CStudy::OnDoubleClick(const CVerticalPriceScale&, const CTimeScalePane*, UINT, int, int)
{
    return false;
}
bool CStudy::OnMarkerClick(CDataPane*, const CVerticalPriceScale&, const CTimeScalePane*, UINT, int, int)
{
    return false;
}
int CStudy::GetFutureBarsNeeded() const
{
    return 0;
}
bool CStudy::WantsViewReset() const
{
    return false;
}
bool CStudy::IsOnePerChart() const
{
    return false;
}
int CStudy::GetMaxInstances() const
{
    return -1;
}
bool CStudy::DrawsBeforeLines() const
{
    return false;
}
bool CStudy::HasDependents() const
{
    return !m_dependents.empty();
}

// Snaps a point to an output's value when the curve passes within kValueSnapPixels of it, and
// otherwise returns the plain axis value at that height. The primary output is tried first and
// wins even if another one lies closer; the rest follow in order, without those barred as inputs.
double CStudy::ValueAtPoint(const CVerticalPriceScale& valueAxis, int y, int bar) const
{
    if (!outputs.empty() && bar >= 0)
    {
        auto near = [&](const CField& field, double& value)
        {
            value = field.value(bar);
            return value != NO_VALUE &&
                   std::abs(valueAxis.ValueToY(valueScale, value) - y) < kValueSnapPixels;
        };
        double value = 0;
        if (near(*GetPrimaryOutput(), value))
            return value;
        for (const auto& field : outputs)
            if ((field->Flags() & (FIELD_PRIMARY | FIELD_NO_INPUT)) == 0 && near(*field, value))
                return value;
    }
    return valueAxis.YToValue(valueScale, y);
}

int CStudy::GetExportHeaders(std::vector<std::string>&) const
{
    return 0;
}
int CStudy::GetExportValues(int, std::vector<double>&) const
{
    return 0;
}
// Appends one text per exported value without clearing the list, and returns how many were added.
// The count comes from the vector that GetExportValues filled, not from its return value.
int CStudy::GetExportTexts(int bar, int decimals, std::vector<std::string>& texts) const
{
    std::vector<double> values;
    GetExportValues(bar, values);
    for (double value : values)
        // A missing value is an empty cell: "0.00" would read as a real price.
        texts.push_back(value == DBL_MIN || !std::isfinite(value) ? std::string()
                                                                  : NumberToText(value, decimals));
    return static_cast<int>(values.size());
}
const std::vector<std::string>* CStudy::GetGroupList() const
{
    return nullptr;
}
int CStudy::SignalAt(int) const
{
    return -1;
}

const ITimeScaleMapping* CStudy::GetTimeScale() const
{
    return chart != nullptr ? chart->timeScalePane : nullptr;
}

const COperator* CStudy::GetStudyOutput(int index) const
{
    if (index < 0 || index >= static_cast<int>(outputs.size()))
        return nullptr;
    return outputs[static_cast<size_t>(index)].get();
}

int CStudy::GetChartBarCount() const
{
    return chart != nullptr ? chart->GetBarCount() : 0;
}

// --- dependents and calculation --------------------------------------------

void CStudy::AddDependent(CStudy* study)
{
    // Refusing duplicates keeps a dependent from being calculated twice per pass, and refusing the
    // study itself keeps it from calling itself without end.
    if (study != nullptr && study != this &&
        std::find(m_dependents.begin(), m_dependents.end(), study) == m_dependents.end())
        m_dependents.push_back(study);
}

void CStudy::RemoveDependent(CStudy* study)
{
    m_dependents.erase(std::remove(m_dependents.begin(), m_dependents.end(), study), m_dependents.end());
}

void CStudy::DetachDependents()
{
    // A dependent's reset must not see the list it is being removed from.
    std::vector<CStudy*> dependents;
    dependents.swap(m_dependents);
    for (CStudy* dependent : dependents)
        dependent->OnSourceRemoved(this);
}

// Dependents are calculated before the attached tools are told, so a tool that reacts finds the
// studies downstream already up to date. A dependent whose Calculate ends with EndCalculate
// carries the pass on to its own dependents.
void CStudy::RecalcDependents()
{
    for (CStudy* dependent : m_dependents)
        dependent->Calculate();
    if (LineStudySet* set = lineStudies.GetCurrent())
        for (auto it = set->tools.rbegin(); it != set->tools.rend(); ++it)
            (*it)->OnOwnerRecalculated(this);
}

// Resets the whole tree below this study, depth first. There is no step limit, so it relies on the
// links being free of loops, which RelinkSource and SetInputFromChoice check before they connect.
void CStudy::ResetDependents()
{
    for (CStudy* dependent : m_dependents)
    {
        // The format is handed over before the recursion, so a grandchild that inherits takes it
        // from its already updated parent. The value scale's code is kept equal to the study's.
        if (dependent->inheritsFormat)
        {
            dependent->numberFormat = StudyFormatCode(numberFormat);
            dependent->valueScale.formatCode = dependent->numberFormat;
        }
        dependent->Reset();
        dependent->ResetDependents();
    }
}

// Returns null when there is no input or it has fewer than warmUp bars; from is then left unset
// and the caller must stop without calculating.
const COperator* CStudy::BeginCalculate(int warmUp, int& from)
{
    const CField* series = input.GetSeries();
    if (series == nullptr)
        return nullptr;
    const int count = series->count();
    if (count <= 0 || count < warmUp)
        return nullptr;
    GrowFields(outputs, 0, count, kSpareCells, false);
    // The last computed bar is done again, because its value may have changed since. With 100 bars
    // computed and 101 now present, from is 99; if the input shrank to 50 bars, from is 49.
    from = IsComputed() ? std::min(m_lastComputed, count - 1) : 0;
    return series;
}

// Must follow the writing of the outputs, since it starts the dependents, which read them. The
// progress is stored first, so it is already current when they run; an input count of 0 marks the
// study as not computed.
void CStudy::EndCalculate(int inputCount)
{
    m_lastComputed = inputCount > 0 ? inputCount - 1 : kNotComputed;
    RecalcDependents();
}

// Cuts a range of bars down to those with computed values. With bars up to 99 computed, a request
// for 80 to 120 gives 80 to 99, and one for 100 to 120 returns false with from and to untouched.
bool CStudy::GetComputedSpan(int firstBar, int lastBar, int& from, int& to) const
{
    if (!IsComputed() || lastBar < 0 || m_lastComputed < firstBar)
        return false;
    from = std::max(firstBar, 0);
    to = std::min(lastBar, m_lastComputed);
    return from <= to;
}

int CStudy::FindInputChoice(const StudyInputChoices& choices) const
{
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].study == input.source && choices[i].outputIndex == input.outputIndex)
            return static_cast<int>(i);
    return -1;
}

// Refuses a choice that would make the study its own source, directly or through a chain. On false
// the input is unchanged.
bool CStudy::SetInputFromChoice(const StudyInputChoices& choices, int index)
{
    if (index < 0 || index >= static_cast<int>(choices.size()))
        return false;
    const StudyInputChoice& choice = choices[static_cast<size_t>(index)];
    if (choice.study == nullptr || choice.study == this || choice.study->DependsOn(this))
        return false;
    // With the same source the dependents link already stands, so only the output index changes.
    if (choice.study == input.source)
    {
        input.outputIndex = choice.outputIndex;
        return true;
    }
    SetSource(choice.study, choice.outputIndex);
    return true;
}

// Moves the link at both ends. It does not look for loops, so a caller has to rule them out with
// DependsOn first.
void CStudy::SetSource(CStudy* source, int outputIndex)
{
    if (input.source != nullptr && input.source != source)
        input.source->RemoveDependent(this);
    input.source = source;
    input.outputIndex = outputIndex;
    input.sourceId = source != nullptr ? source->instanceId : 0;
    if (source != nullptr)
        source->AddDependent(this);
}

// Falls back to index 0 when no output carries the primary flag, so with no outputs at all the
// result is not a valid index; GetPrimaryOutput checks for that.
int CStudy::GetPrimaryOutputIndex() const
{
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i]->Flags() & FIELD_PRIMARY)
            return static_cast<int>(i);
    return 0;
}

CField* CStudy::GetPrimaryOutput() const
{
    if (outputs.empty())
        return nullptr;
    return outputs[static_cast<size_t>(GetPrimaryOutputIndex())].get();
}

IChartDataPane* CStudy::FindPane() const
{
    return chart != nullptr ? chart->FindPaneOfStudy(this) : nullptr;
}

// --- default-settings files ------------------------------------------------

std::string CStudy::GetDefaultFileName() const
{
    if (commandId == 32803)
        return "ROC";
    if (commandId == 32808)
        return "ADX-DMI";
    std::string title;
    GetTitle(title);
    std::string name;
    for (char c : title)
    {
        if (c == '(')
            break;
        // Blanks would make awkward file names and "/" would name a folder.
        if (c != ' ' && c != '/' && c != '\\')
            name += c;
    }
    return name;
}

// Leaves both paths empty when there is no user folder or no usable name, which ApplyDefaultFiles
// treats as having no file.
void CStudy::BuildDefaultFilePaths(StudyDefaultFiles& files) const
{
    files = {};
    const std::string folder = GetUserFolder();
    const std::string name = GetDefaultFileName();
    if (folder.empty() || name.empty() || name == "." || name == "..")
        return;
    const std::string dir = folder + "/Study Defaults/";
    files.userPath = dir + "User" + name + ".kvs";
    files.factoryPath = dir + "Factory" + name + ".kvs";
}

COLORREF CStudy::ChartBackground() const
{
    return chart != nullptr ? chart->GetColors().chartBackground : RGB(255, 255, 255);
}

// Fills in the paths in every case, but touches the property block only for a new study. The
// user's file comes before the factory one, and only one of them is read. False means that the
// chosen file could not be loaded and the built-in defaults are in force.
bool CStudy::ApplyDefaultFiles(CStudyProperties& block, StudyDefaultFiles& files, bool isNew) const
{
    BuildDefaultFilePaths(files);
    if (!isNew)
        return true;
    block.SetDefaults();
    std::string chosen;
    if (!files.userPath.empty() && FileExists(files.userPath))
        chosen = files.userPath;
    else if (!files.factoryPath.empty() && FileExists(files.factoryPath))
        chosen = files.factoryPath;
    if (chosen.empty() || block.LoadFile(chosen))
        return true;
    // A damaged file must not leave half of its values behind.
    block.SetDefaults();
    return false;
}

// --- study record ----------------------------------------------------------

void CStudy::SaveStudyRecord(CFlexiStore& store, const CStudyProperties* block, bool withInput) const
{
    store.BeginGroup();
    store.BeginGroup();
    store.WriteInt(study_tags::kInstanceId, instanceId);
    store.WriteInt(study_tags::kBadge, badgeFlag);
    store.WriteInt(study_tags::kDataWindow, dataWindowFlag);
    if (block != nullptr)
        block->SaveFields(store);
    store.EndGroup();
    if (block != nullptr)
        block->SavePenList(store);
    valueScale.Save(store);
    lineStudies.Save(store, store.templateMode);
    if (withInput)
        input.Save(store);
    if (block != nullptr)
        block->SaveTrailingPens(store);
    store.EndGroup();
}

bool CStudy::LoadStudyRecord(CFlexiStore& store, CStudyProperties* block)
{
    store.BeginGroup();
    // The group is not there, so nothing has been read and the study keeps its present state.
    // EndGroup is still called to balance BeginGroup.
    if (store.GetMissingLevels() > 0)
    {
        store.EndGroup();
        return false;
    }
    store.BeginGroup();
    while (const FlexiRecord* r = store.ReadNext())
    {
        if (!IsLoadableField(*r))
            continue;
        if (r->tag == study_tags::kInstanceId)
        {
            const std::int32_t stored = r->GetInt();
            // An id outside the valid range becomes -1 rather than being kept, so it cannot be
            // matched by mistake or push later ids out of range.
            instanceId = stored >= -1 && stored <= kMaxStudyInstanceId ? stored : -1;
        }
        else if (r->tag == study_tags::kBadge)
            badgeFlag = r->GetInt();
        else if (r->tag == study_tags::kDataWindow)
            dataWindowFlag = r->GetInt();
        else if (block != nullptr)
            block->LoadField(*r);
    }
    store.EndGroup();
    if (block != nullptr)
        block->LoadPenList(store);
    valueScale.Load(store);
    // Each group is entered in turn, so a record without the input group
    // (written by a study that keeps its constructor's input) reads as well.
    const bool linesRead = lineStudies.Load(store);
    input.Load(store);
    if (block != nullptr)
        block->LoadTrailingPens(store);
    store.EndGroup();
    return linesRead && !store.HasError();
}

// --- drawing tools ---------------------------------------------------------

CLineStudy* CStudy::CurrentLine(int index) const
{
    LineStudySet* set = lineStudies.GetCurrent();
    if (set == nullptr || index < 0 || index >= static_cast<int>(set->tools.size()))
        return nullptr;
    return set->tools[static_cast<size_t>(index)].get();
}

// Moves the tool being placed into the current symbol's set, creating the set if there is none. It
// goes to the end, so it is drawn last, above the others.
bool CStudy::CommitPendingLine()
{
    if (!pendingLine)
        return false;
    LineStudySet* set = lineStudies.GetCurrent();
    if (set == nullptr)
        set = &lineStudies.AddSet(chart != nullptr ? chart->symbol : std::string());
    pendingLine->SetSelectedAll(false);
    // After SelectLine has picked a tool up, selectedLine points at the pending tool. It is let go
    // here so that the placed tool ends up unselected in both its own state and the study's.
    if (selectedLine == pendingLine.get())
        selectedLine = nullptr;
    set->tools.push_back(std::move(pendingLine));
    return true;
}

bool CStudy::DiscardPendingLine()
{
    if (!pendingLine)
        return false;
    // Cleared before the reset below, which destroys the tool it may point to.
    if (selectedLine == pendingLine.get())
        selectedLine = nullptr;
    pendingLine.reset();
    return true;
}

// Returns true only when the tool was picked up for moving, and false both for a plain selection
// and for a bad index.
bool CStudy::SelectLine(int index)
{
    CLineStudy* line = CurrentLine(index);
    if (line == nullptr)
        return false;
    if (line == selectedLine && !pendingLine)
    {
        // A second click on the selected tool picks it up for moving.
        pendingLine = lineStudies.GetCurrent()->DetachTool(index);
        return true;
    }
    if (selectedLine != nullptr)
        selectedLine->SetSelectedAll(false);
    line->SetSelectedAll(true);
    selectedLine = line;
    return false;
}

// Unlike SelectLine, leaves the other tools' selection state alone and never picks a tool up.
bool CStudy::SetLineSelected(int index, bool on)
{
    CLineStudy* line = CurrentLine(index);
    if (line == nullptr)
        return false;
    line->SetSelectedAll(on);
    if (on)
        selectedLine = line;
    else if (selectedLine == line)
        selectedLine = nullptr;
    return true;
}

// Brings an index back into range after tools were removed: 5 with three tools left becomes 2.
// Without tools the result is -1, and a negative index is returned as it is.
int CStudy::ClampLineIndex(int index) const
{
    LineStudySet* set = lineStudies.GetCurrent();
    if (set == nullptr || set->tools.empty())
        return -1;
    return std::min(index, static_cast<int>(set->tools.size()) - 1);
}

// The copy becomes the pending tool and joins the set only with CommitPendingLine; the original
// stays in place.
bool CStudy::CopyLine(int index)
{
    CLineStudy* line = CurrentLine(index);
    if (line == nullptr)
        return false;
    pendingLine = line->Clone();
    return pendingLine != nullptr;
}

bool CStudy::ClearSelectedLine()
{
    if (selectedLine == nullptr)
        return false;
    selectedLine->SetSelectedAll(false);
    selectedLine = nullptr;
    return true;
}

bool CStudy::DeleteLine(int index)
{
    CLineStudy* line = CurrentLine(index);
    if (line == nullptr)
        return false;
    if (selectedLine == line)
        selectedLine = nullptr;
    lineStudies.GetCurrent()->DeleteTool(index);
    return true;
}

bool CStudy::EditAttachedLine(int index, CWnd* window)
{
    CLineStudy* line = CurrentLine(index);
    return line != nullptr && line->EditProperties(window, this) == 1;
}

bool CStudy::DoubleClickLine(int index, CWnd* window)
{
    CLineStudy* line = CurrentLine(index);
    return line != nullptr && line->OnDoubleClick(window, this);
}

bool CStudy::RemoveLinesCurrentSymbol()
{
    selectedLine = nullptr;
    LineStudySet* set = lineStudies.GetCurrent();
    if (set == nullptr)
        return false;
    set->DeleteAll();
    return true;
}

bool CStudy::RemoveLinesAllSymbols()
{
    selectedLine = nullptr;
    for (auto& set : lineStudies.sets)
        set->DeleteAll();
    return true;
}

// Removes the tools of that name from the sets of all symbols, not just the current one, and
// returns how many went.
int CStudy::RemoveLinesOfSource(const std::string& source)
{
    int removed = 0;
    for (auto& set : lineStudies.sets)
    {
        auto& tools = set->tools;
        for (auto it = tools.begin(); it != tools.end();)
        {
            if ((*it)->name != source)
            {
                ++it;
                continue;
            }
            if (selectedLine == it->get())
                selectedLine = nullptr;
            // Erasing destroys the tool and yields the next position, so the iterator is advanced
            // by hand only for tools that stay.
            it = tools.erase(it);
            ++removed;
        }
    }
    return removed;
}

int CStudy::HitTestLines(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis, int x,
                         int y) const
{
    LineStudySet* set = lineStudies.GetCurrent();
    return set != nullptr ? set->HitTest(valueAxis, timeAxis, valueScale, x, y) : -1;
}

void CStudy::DrawAttachedLines(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                               const ITimeScaleMapping* timeAxis, COLORREF background)
{
    LineStudySet* set = lineStudies.GetCurrent();
    if (set == nullptr)
        return;
    // A tool's own drawing (a shading) lies beneath its outline.
    for (auto& tool : set->tools)
    {
        tool->DrawExtra(dc, plot, valueAxis, timeAxis, valueScale, static_cast<int>(background));
        tool->DrawSegments(dc, plot, valueAxis, timeAxis, valueScale);
    }
}

void CStudy::DrawAttachedLineHandles(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                     const ITimeScaleMapping* timeAxis, COLORREF background)
{
    // The placed tools draw their selection handles with their segments in
    // the first pass; this pass adds the tool being placed on top of everything.
    if (!pendingLine)
        return;
    // The saved state is restored at the end, so the transparent background mode does not leak
    // into later drawing.
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    pendingLine->DrawExtra(dc, plot, valueAxis, timeAxis, valueScale, static_cast<int>(background));
    pendingLine->DrawSegments(dc, plot, valueAxis, timeAxis, valueScale);
    dc->RestoreDC(saved);
}

// Returns the bar under x when the curve passes within kSeriesHitPixels of y there, else -1. A
// missing value at the bar, or at the next bar within the series, counts as no hit, since no line
// segment joins them.
int CStudy::HitTestSeries(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis, int x,
                          int y, const COperator& series) const
{
    if (timeAxis == nullptr)
        return -1;
    const int bar = timeAxis->XToIndex(x);
    double value = series.value(bar);
    if (value == NO_VALUE)
        return -1;
    const double next = series.value(bar + 1);
    if (bar + 1 < series.count())
    {
        if (next == NO_VALUE)
            return -1;
        const int spacing = std::max(1, timeAxis->GetBarSpacing());
        // Follows the straight line to the next bar. With values 10 and 14, a spacing of 8 and x 2
        // pixels past the bar, the height tested is 10 + 4 x 2 / 8 = 11. The last bar has no next
        // one and is tested at its own value. The minimum spacing of 1 prevents a division by
        // zero.
        value += (next - value) * (x - timeAxis->IndexToX(bar)) / spacing;
    }
    return std::abs(valueAxis.ValueToY(valueScale, value) - y) <= kSeriesHitPixels ? bar : -1;
}

// Kinds other than 0 to 2 give an empty code, which a caller must be ready for.
std::string CStudy::VolatilitySeriesCode(int kind)
{
    switch (kind)
    {
    case 0:
        return "civm";
    case 1:
        return "cciv";
    case 2:
        return "cpiv";
    default:
        return {};
    }
}
