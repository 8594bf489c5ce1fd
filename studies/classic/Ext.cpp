/*
 * Shows columns of a comma-separated file in the user folder as lines against the dates of a daily
 * chart. The header line supplies the field names when a study is created, and loading a record
 * replaces them with the stored ones. RebuildOutputs makes one output per field, and Calculate
 * then reads the values once per reset while the chart's data is locked. Drawing, range and data
 * window pair settings.fields with the outputs by position. File content is limited in line
 * length, and lines left out are reported once through a message posted to the UI thread.
 */
#include "studies/classic/Ext.h"

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/data/Interval.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "core/util/UserFolder.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/MessageBox.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/classic/DlgPropExt.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace
{
// Outside bytes: a longer line is not a line of this file.
constexpr size_t kMaxLineLength = 64 * 1024;

// A line end further away than this is not one of a data file (a file without
// line ends, or an endless one): the read ends there.
constexpr std::streamsize kMaxSkippedBytes = std::streamsize{64} << 20;

// The next line without its end; false at the end of the file. No more than
// kMaxLineLength + 2 bytes of a line are read: a longer one comes back cut
// there with `cut` set, its rest unread, so that callers see it too long and
// refuse it (the header of a file without line ends, or of an endless one, is
// never read whole).
bool ReadLine(std::istream& in, std::string& line, bool& cut)
{
    line.clear();
    cut = false;
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr || !in.good())
        return false;
    bool any = false;
    // Reads from the buffer directly, which leaves the stream's state flags alone; that is why the
    // end of the file is set by hand below. A last line without a line end is still returned, and
    // the call after it gives false.
    for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc())
    {
        any = true;
        if (c == '\n')
            break;
        line += static_cast<char>(c);
        // One byte more than the limit may still be the '\r' of a line end.
        if (line.size() > kMaxLineLength + 1)
        {
            cut = true;
            return true;
        }
    }
    if (!any)
    {
        in.setstate(std::ios::eofbit);
        return false;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// Passes over the unread rest of a cut line, unstored; false when no line end
// comes within kMaxSkippedBytes.
bool SkipRestOfLine(std::istream& in)
{
    // The count includes the line end itself. Reaching the end of the file earlier also gives
    // true, but sets eofbit, so the next ReadLine returns false.
    in.ignore(kMaxSkippedBytes, '\n');
    return in.gcount() < kMaxSkippedBytes;
}

// "Line 7 of <path> is ..." or "Lines 7, 9 and 12 of <path> are ...", naming
// the first few lines.
std::string OverlongLinesText(const std::string& path, const std::vector<size_t>& lines, bool restUnread)
{
    constexpr size_t kNamed = 5;
    const size_t named = std::min(lines.size(), kNamed);
    std::string text = lines.size() == 1 ? "Line " : "Lines ";
    for (size_t k = 0; k < named; ++k)
    {
        if (k > 0)
            text += k + 1 == named && named == lines.size() ? " and " : ", ";
        text += std::to_string(lines[k]);
    }
    if (named < lines.size())
        text += " and " + std::to_string(lines.size() - named) + " more";
    text += " of \"" + path + "\"";
    text += lines.size() == 1 ? " is longer than 64 KiB and was skipped."
                              : " are longer than 64 KiB and were skipped.";
    if (restUnread)
        text += "\nThe rest of the file after line " + std::to_string(lines.back()) + " was not read.";
    return text;
}
} // namespace

COLORREF ExtFieldColor(int column)
{
    static constexpr COLORREF kColors[] = {RGB(51, 102, 204), RGB(51, 204, 51),  RGB(204, 51, 51),
                                           RGB(204, 51, 204), RGB(204, 127, 51), RGB(127, 51, 204),
                                           RGB(255, 204, 0)};
    // The seven colours repeat: column 7 gets the first again, and a negative column counts as 0.
    return kColors[static_cast<size_t>(std::max(column, 0)) % std::size(kColors)];
}

// --- CExtProperties ------------------------------------------------------------------

void CExtProperties::SavePenList(CFlexiStore& store) const
{
    // Writes the field count, then one group per field with its plain values first and its pen in
    // an inner group last. LoadPenList reads plain records until none is left and only then opens
    // the pen group, so the pen has to stay at the end.
    store.BeginGroup();
    store.WriteInt(kTagFieldCount, static_cast<std::int32_t>(fields.size()));
    for (const ExtField& field : fields)
    {
        store.BeginGroup();
        store.WriteInt(kTagColumn, field.columnIndex);
        store.WriteInt(kTagShown, field.shown);
        store.WriteString(kTagName, field.name);
        for (size_t k = 0; k < field.levels.size(); ++k)
            store.WriteDouble(kTagFirstLevel + static_cast<std::int32_t>(k), field.levels[k]);
        store.BeginGroup();
        field.pen.Save(store);
        store.EndGroup();
        store.EndGroup();
    }
    store.EndGroup();
}

void CExtProperties::LoadPenList(CFlexiStore& store)
{
    fields.clear();
    store.BeginGroup();
    const FlexiRecord* first = store.ReadNext();
    // The count must be the first record. Anything else there means no fields, and an excessive
    // count is cut to kMaxFields.
    const int count = first != nullptr && first->tag == kTagFieldCount && first->kind == CFlexiStore::kindInt
                          ? std::clamp(first->GetInt(), 0, kMaxFields)
                          : 0;
    // Stops once the store reports an error, so a broken record does not fill the list with
    // default fields up to the count.
    for (int k = 0; k < count && !store.HasError(); ++k)
    {
        ExtField field;
        store.BeginGroup();
        // These records may come in any order, and a missing one leaves the default of ExtField.
        // The pen's own records are not reached here.
        while (const FlexiRecord* r = store.ReadNext())
        {
            if (r->tag == kTagName && r->kind == CFlexiStore::kindString)
                field.name = r->GetString() != nullptr ? r->GetString() : "";
            else if (r->tag >= kTagFirstLevel && r->tag < kTagFirstLevel + 4 &&
                     r->kind == CFlexiStore::kindDouble)
                field.levels[static_cast<size_t>(r->tag - kTagFirstLevel)] = r->GetDouble();
            else if (r->tag == kTagColumn && r->kind == CFlexiStore::kindInt)
                field.columnIndex = r->GetInt();
            else if (r->tag == kTagShown && r->kind == CFlexiStore::kindInt)
                field.shown = r->GetInt();
        }
        store.BeginGroup();
        field.pen.Load(store);
        store.EndGroup();
        store.EndGroup();
        fields.push_back(std::move(field));
    }
    store.EndGroup();
}

// --- CExt ----------------------------------------------------------------------------------

CExt::CExt(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = 33798;
    numberFormat = 4;
    inheritsFormat = 0;
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
    // The fields must be known before RebuildOutputs, which makes one output for each.
    settings.fields = ReadFieldNames(GetDataFilePath());
    RebuildOutputs();
}

std::string CExt::GetDataFilePath()
{
    return GetUserFolder() + "/ExtData.csv";
}

std::vector<std::string> CExt::SplitItems(const std::string& line)
{
    std::vector<std::string> items;
    size_t start = 0;
    // Empty items are dropped, so "a,,b" gives a and b, and an empty line gives an empty list. The
    // condition lets start equal the size, where find is still valid and the loop ends after one
    // more step.
    while (start <= line.size())
    {
        size_t end = line.find(',', start);
        if (end == std::string::npos)
            end = line.size();
        if (end > start)
            items.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

std::vector<ExtField> CExt::ReadFieldNames(const std::string& path)
{
    std::vector<ExtField> result;
    std::ifstream in(path, std::ios::binary);
    std::string header;
    bool cut = false;
    // A missing file, an empty one or an overlong header gives no fields, and Calculate then has
    // nothing to do.
    if (!in || !ReadLine(in, header, cut) || header.size() > kMaxLineLength)
        return result;
    const std::vector<std::string> items = SplitItems(header);
    // The first item titles the date column.
    for (size_t k = 1; k < items.size() && result.size() < static_cast<size_t>(CExtProperties::kMaxFields); ++k)
    {
        ExtField field;
        // Columns count from 0 after the date: in "Date,A,B", A is column 0 and B is column 1.
        field.columnIndex = static_cast<int>(k - 1);
        field.name = items[k];
        field.pen = band_study::SolidPen(ExtFieldColor(field.columnIndex), 3);
        result.push_back(std::move(field));
    }
    return result;
}

void CExt::RebuildOutputs()
{
    // Replaces the field objects, so pointers to the earlier ones must not be kept across this
    // call. The new outputs hold no values until the next calculation.
    outputs.clear();
    for (const ExtField& field : settings.fields)
        AddField(outputs, field.name.c_str(), 0);
}

void CExt::Reset()
{
    RebuildOutputs();
    CStudy::Reset();
}

void CExt::Calculate()
{
    // The file is read once after each reset; ticks and new bars do not read it again.
    if (IsComputed() || settings.fields.empty() || chart == nullptr)
        return;
    const CDataSet* set = chart->GetDataSet();
    if (set == nullptr || set->GetInterval() != INTERVAL_DAILY)
        return;
    // The lock is held over both the bar count and the date lookups, so that the bars found fit
    // the n cells made here. Nothing between Lock and Unlock may return early, or the data would
    // stay locked.
    set->Lock();
    const int n = set->GetTimeAxisSize();
    if (n > 0)
    {
        GrowFields(outputs, 0, n, kSpareCells, true);
        if (outputs.size() == settings.fields.size())
            ReadValues(*set);
        SetFieldCounts(outputs, n);
    }
    set->Unlock();
    // Reached even if the file could not be read, so a missing file is not tried again before the
    // next reset.
    if (n > 0)
        EndCalculate(n);
}

void CExt::ReadValues(const CDataSet& set)
{
    const std::string path = GetDataFilePath();
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool cut = false;
    // The header's content is not needed here. An overlong one is passed over as long as its end
    // can be found.
    if (!in || !ReadLine(in, line, cut) || (cut && !SkipRestOfLine(in)))
        return;
    std::vector<size_t> overlong;
    bool restUnread = false;
    for (size_t number = 2; ReadLine(in, line, cut); ++number)
    {
        if (line.size() > kMaxLineLength)
        {
            // Skipped to its end; the lines after it are read.
            overlong.push_back(number);
            // A line one byte over the limit comes back uncut, with its line end already consumed;
            // skipping then would swallow the next line.
            if (cut && !SkipRestOfLine(in))
            {
                restUnread = true;
                break;
            }
            continue;
        }
        const std::vector<std::string> items = SplitItems(line);
        // Also keeps items.size() - 1 below from wrapping around.
        if (items.empty())
            continue;
        const std::int32_t date = ParseDateText(items[0]);
        // Both an unreadable date and a date without a bar on the chart drop the line.
        const int bar = date == -1 ? -1 : set.FindIndex(date);
        if (bar < 0)
            continue;
        // Later lines win on a bar; values past the last field have no output.
        const size_t values = std::min(items.size() - 1, outputs.size());
        for (size_t j = 0; j < values; ++j)
        {
            // Item 0 is the date, so output j takes item j + 1. Infinite and NaN results are
            // stored as missing.
            const double value = TextToNumber(items[j + 1]);
            (*outputs[j])[bar] = std::isfinite(value) ? value : NO_VALUE;
        }
    }
    // A read without overlong lines clears the memory, so the same finding is told again if it
    // returns later.
    if (overlong.empty())
        m_reported.clear();
    else
        ReportOnce(OverlongLinesText(path, overlong, restUnread));
}

void CExt::ReportOnce(const std::string& text)
{
    // Every reset reads the file again: the same finding is told once.
    if (text == m_reported)
        return;
    // Remembered before posting, so another reset does not queue the message twice. The lambda
    // holds its own copy of the text and no pointer to the study, which may be gone when it runs.
    m_reported = text;
    // Shown after the calculation, which runs with the chart's data locked.
    PostToUiThread([text] { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); });
}

void CExt::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    const COLORREF text = GetColor();
    for (double level : {90.0, 0.0, -90.0})
        DrawLevelLine(dc, plot, valueAxis, level, text, 1);
    // Bounded by both sizes, because EditProperties can change the fields without rebuilding the
    // outputs.
    for (size_t k = 0; k < settings.fields.size() && k < outputs.size(); ++k)
    {
        const ExtField& field = settings.fields[k];
        if (!field.shown)
            continue;
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[k], field.pen);
        // A level of 0 means that none is set.
        for (double level : field.levels)
            if (level != 0.0)
                DrawLevelCrossArrows(dc, plot, valueAxis, timeAxis, *outputs[k], level,
                                     static_cast<COLORREF>(field.pen.color), field.pen.width);
    }
}

void CExt::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    // The scale covers at least -180 to 180 and only widens: visible values from -200 to 50 give
    // -200 to 180.
    double high = 180.0;
    double low = -180.0;
    for (size_t k = 0; k < settings.fields.size() && k < outputs.size(); ++k)
        if (settings.fields[k].shown)
            SeriesExtendMinMax(*outputs[k], std::max(firstBar, 0), lastBar, low, high);
    rangeHigh = high;
    rangeLow = low;
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    for (size_t k = 0; k < settings.fields.size() && k < outputs.size(); ++k)
        if (settings.fields[k].shown)
            band_study::AddBadge(valueScale, SeriesLastValid(*outputs[k], lastBar), numberFormat,
                                 settings.fields[k].pen.color);
}

void CExt::FillDataWindow(int bar, DataWindowRows& rows)
{
    // Bars after the computed ones get no rows, and a bar without a value is passed on as missing
    // rather than filled from an earlier one.
    if (!dataWindowFlag || !IsComputed() || bar < 0 || bar > GetLastComputed())
        return;
    for (size_t k = 0; k < settings.fields.size() && k < outputs.size(); ++k)
        if (settings.fields[k].shown)
            rows.AddRow(outputs[k]->Name().c_str(), settings.fields[k].pen.color, outputs[k]->value(bar),
                        numberFormat);
}

int CExt::EditProperties(CWnd* parent, const StudyInputChoices&, bool)
{
    CDlgPropExt dialog(parent);
    // The dialog works on its own copy of the fields, which is taken back only on OK. Its study
    // pointer lasts no longer than this call, since the dialog is local.
    dialog.AssignFields(settings.fields);
    dialog.study = this;
    dialog.chartBackground = ChartBackground();
    const int result = static_cast<int>(dialog.DoModal());
    if (result == kStudyDialogOk)
        settings.AssignFields(dialog.fields);
    return result;
}

void CExt::GetTitle(std::string& title) const
{
    title = "External";
}

bool CExt::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, &settings);
    // Runs even when loading failed, as the field list may have changed by then and must match the
    // outputs.
    RebuildOutputs();
    return ok;
}

void CExt::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, &settings, false);
}
