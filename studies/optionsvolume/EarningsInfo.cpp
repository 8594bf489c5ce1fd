/*
 * Marks earnings reports along the bottom of a daily chart and explains them in tooltips. Binding
 * a data set sends a request; the reply is stored under m_lock and a refresh is queued; Calculate
 * then turns the records into markers and writes each marker's number into the "Info" output at
 * its bar. Drawing and shading read that output, while the tooltip searches m_markers, so both
 * must be rebuilt together. The request and reply pointers are shared with the reply callback and
 * are touched under m_lock.
 */
#include "studies/optionsvolume/EarningsInfo.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/data/Interval.h"
#include "core/data/SnapshotCache.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "dataservice/DataServiceClient.h"
#include "platform/paint/Dc.h"
#include "studies/framework/DataPane.h"
#include "studies/optionsvolume/DlgPropEarningsInfo.h"
#include "studies/optionsvolume/ReplayServices.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

namespace earningsinfo
{
constexpr char kGlyph = 'e';

std::string Date(std::int32_t t)
{
    return FormatDate(t, false);
}
} // namespace earningsinfo

// --- CEarningsInfoProperties -------------------------------------------------------

void CEarningsInfoProperties::SetDefaults()
{
    textColor = RGB(255, 204, 0);
    lineColor = RGB(204, 127, 51);
    drawLine = 0;
}

void CEarningsInfoProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(120, static_cast<std::int32_t>(textColor));
    store.WriteInt(131, static_cast<std::int32_t>(lineColor));
    store.WriteInt(312, drawLine);
}

// Records of another kind or with an unknown tag are skipped and leave the fields alone. The tags
// have to match those written in SaveFields.
void CEarningsInfoProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    if (record.tag == 120)
        textColor = static_cast<COLORREF>(value);
    else if (record.tag == 131)
        lineColor = static_cast<COLORREF>(value);
    else if (record.tag == 312)
        drawLine = value != 0;
}

// --- Tooltip ---------------------------------------------------------------------------

void FormatEarningsTooltip(const EarningsRecord& record, std::string& title, std::string& body)
{
    title = "Earnings - " + earningsinfo::Date(record.reportDate);
    // A period end of -1 means that no details are known, so the text ends after one line.
    if (record.periodEndDate == -1)
    {
        body = "No further information";
        return;
    }
    body = "Period Ending:\t" + earningsinfo::Date(record.periodEndDate);
    const auto number = [&body](const char* label, double value, const char* suffix = "")
    {
        // DBL_MIN marks a missing number. It is the smallest positive normal double, not the most
        // negative one, so a surprise of 0 or -0.05 is still shown.
        if (value != DBL_MIN)
            body += std::string("\n") + label + NumberToText(value, 2) + suffix;
    };
    number("Actual EPS:\t", record.actualEps);
    number("Estimated EPS:\t", record.epsMeanEstimate);
    number("EPS Surprise:\t", record.surpriseAmount);
    number("EPS Surprise%:\t", record.surprisePercent, "%");
    if (record.timeOfDayCode != -1)
    {
        static const char* const kTimes[] = {"After Market Close", "Before the Open", "During Market Hours"};
        const int code = record.timeOfDayCode;
        // Codes 1 to 3 are shifted to indexes 0 to 2, so 2 reads "Before the Open". Another code,
        // such as 0 or 7, reads "Unknown", and -1 leaves the line out.
        body += std::string("\nTime of Day:\t") + (code >= 1 && code <= 3 ? kTimes[code - 1] : "Unknown");
    }
    if (record.nextReportDate != -1)
        body += "\nNext Report:\t" + earningsinfo::Date(record.nextReportDate);
}

// --- CEarningsInfo -------------------------------------------------------------------------

CEarningsInfo::CEarningsInfo(CStudy* source, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = kCommandId;
    overlay = true;
    inheritsFormat = 0;
    AddField(outputs, "Info", 4);
    input.outputIndex = 3;
    if (source != nullptr)
        SetSource(source, 3);
}

CEarningsInfo::~CEarningsInfo()
{
    ClearMarkers();
}

// Used both on destruction and before a new request. The gate is closed before m_lock is taken,
// because a reply in progress needs that lock in OnEarningsReply.
void CEarningsInfo::ClearMarkers()
{
    m_markers.clear();
    // No reply reaches the study after this.
    m_gate.Close();
    std::lock_guard<lockorder::OrderedLock> guard(m_lock);
    m_request.reset();
    m_reply.reset();
}

void CEarningsInfo::OnEarningsReply(const std::shared_ptr<CEarningsResponse>& reply)
{
    {
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        // The reply must be the very response object of the current request. A late answer to an
        // earlier request, for example for the previous symbol, is dropped here.
        if (!reply || m_request == nullptr || reply != m_request->GetResponse() || !reply->replied)
            return;
        m_reply = reply;
    }
    // Queued after the lock is released; the markers themselves are built in Calculate.
    if (chart != nullptr)
        chart->QueueSegmentRefresh2(this);
}

void CEarningsInfo::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    // Set by ApplyProperties and good for one binding: the markers and the reply survive it, and
    // the next binding starts afresh.
    if (m_keep)
    {
        m_keep = false;
        return;
    }
    ClearMarkers();
    // Marks the study as not computed, so that nothing is drawn from the old data and Calculate
    // does its work once the reply is there.
    SetLastComputed(kNotComputed);
    outputs[0]->Clear();
    if (set == nullptr || set->GetInterval() != INTERVAL_DAILY)
        return;
    {
        // The set before its quote record; both released before the request goes out.
        DataSetLock lock(set);
        if (set->GetCount() < 1 || set->GetQuote() == nullptr)
            return;
        // Only ordinary instruments report earnings.
        CSnapshotCache* quote = set->GetQuote()->GetOwner();
        if (quote == nullptr)
            return;
        // The kind is copied while the quote is locked, and the lock is released before the value
        // is tested, so the early return cannot leave it held.
        quote->Lock();
        const int kind = quote->kind;
        quote->Unlock();
        if (kind != 0)
            return;
    }
    auto request = std::make_shared<CEarningsRequest>(
        set->GetSymbol(),
        m_gate.Wrap([this](std::shared_ptr<CEarningsResponse> reply) { OnEarningsReply(reply); }));
    {
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        // Stored before the request is sent. A reply that arrived earlier than this would not
        // match m_request and would be dropped.
        m_request = request;
        m_reply.reset();
    }
    GetReplayDataServiceClient().RequestEarnings(request);
}

void CEarningsInfo::Calculate()
{
    std::shared_ptr<CEarningsResponse> reply;
    {
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        // The copied pointer keeps the records alive during the calculation, even if the member is
        // reset meanwhile, and the lock is held just for the copy.
        reply = m_reply;
    }
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    // Without a reply the study stays uncomputed, so a later call can still do the work.
    if (IsComputed() || set == nullptr || !reply || !reply->replied)
        return;
    DataSetLock lock(set);
    // The output reaches beyond the last bar so that an upcoming report has a cell. With 250 bars
    // and 20 default bars the cells are 0 to 269: a report at 260 is marked, one at 270 is
    // dropped.
    const int n = set->GetCount() + set->DefaultBarCount();
    CField& info = *outputs[0];
    info.Clear();
    info.Reserve(n, kSpareCells);
    info.SetCount(n);
    // Rebuilt on every calculation, so the numbers in "Info" always name these markers.
    m_markers.clear();
    const auto mark = [&](int bar, const EarningsRecord& record)
    {
        if (bar < 0 || bar >= n)
            return;
        // The number is taken before the marker is added, so the first marker is 0. If two records
        // fall on one bar, the cell keeps the later number, but both markers stay in the list.
        info[bar] = static_cast<double>(m_markers.size());
        m_markers.push_back({bar, record});
    };
    for (const EarningsRecord& record : reply->records)
    {
        mark(set->FindIndex(record.reportDate), record);
        if (record.nextReportDate != -1)
        {
            // The next report is marked from its date alone; none of the current report's figures
            // are carried over to it.
            EarningsRecord next;
            next.reportDate = record.nextReportDate;
            mark(set->FindIndex(record.nextReportDate), next);
        }
    }
    // Counts up to the last real bar, not to the extra cells after it.
    SetLastComputed(set->GetCount() - 1);
}

void CEarningsInfo::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale&,
                                   const CTimeScalePane* timeAxis)
{
    if (IsComputed() && drawLine)
        ShadeBars(dc, plot, timeAxis, *outputs[0], BlendColor(ChartBackground(), lineColor, 63));
}

void CEarningsInfo::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale&,
                         const CTimeScalePane* timeAxis)
{
    if (!IsComputed() || dc == nullptr || timeAxis == nullptr)
        return;
    const CField& info = *outputs[0];
    CFont& font = GetPrivateFonts().toolGlyphs;
    // Without a glyph font the letter is drawn in the font already selected, and there is then
    // nothing to restore at the end.
    CFont* previous = font.GetSafeHandle() != nullptr ? dc->SelectObject(&font) : nullptr;
    const COLORREF oldColor = dc->SetTextColor(textColor);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc->SetTextAlign(TA_BOTTOM | TA_CENTER);
    const std::string glyph(1, earningsinfo::kGlyph);
    // The visible range may reach past the output or start before bar 0, so both ends are clamped
    // before cells are read.
    const int last = std::min(timeAxis->GetLastVisibleIndex(), info.count() - 1);
    for (int bar = std::max(timeAxis->GetFirstVisibleIndex(), 0); bar <= last; ++bar)
        if (info.value(bar) != NO_VALUE)
            dc->TextOut(timeAxis->IndexToX(bar), plot.bottom, glyph);
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColor);
    if (previous != nullptr)
        dc->SelectObject(previous);
}

// Returns a reversed range, high below low, which changes nothing when merged with other ranges by
// minimum and maximum.
void CEarningsInfo::GetValueRange(int, int)
{
    // The marks never widen the price scale.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
}

void CEarningsInfo::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CEarningsInfoProperties*>(&block);
    if (edited == nullptr)
        return;
    {
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        // These settings affect colours and shading, not the data. With a request already made,
        // the next binding therefore keeps the markers instead of asking the service again.
        m_keep = m_request != nullptr;
    }
    // Copies just the settings part, so markers, request and outputs stay untouched.
    static_cast<CEarningsInfoProperties&>(*this) = *edited;
}

int CEarningsInfo::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropEarningsInfo, CEarningsInfoProperties>(*this, *this, parent, choices,
                                                                              isNew, ChartBackground());
}

bool CEarningsInfo::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CEarningsInfo::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

// The fraction of the scaled margin is cut off: a text height of 16 and a scale of 1.5 give 16 + 6
// = 22 pixels.
int CEarningsInfo::GlyphRowHeight()
{
    const PrivateFonts& fonts = GetPrivateFonts();
    return fonts.toolTextHeight + static_cast<int>(4 * fonts.scale);
}

bool CEarningsInfo::GetTooltip(CDataPane* pane, const CVerticalPriceScale&, const CTimeScalePane* timeAxis,
                               UINT, int x, int y)
{
    if (m_markers.empty() || pane == nullptr || timeAxis == nullptr)
        return false;
    CRect plot;
    pane->GetPlotRect(plot);
    const int row = GlyphRowHeight();
    // The glyphs stand on the bottom edge of the plot, so a pointer above that row cannot be on
    // one.
    if (y < plot.bottom - row)
        return false;
    // Newest first: of two close markers the newer report answers.
    for (const EarningsMarker& marker : m_markers)
    {
        const int center = timeAxis->IndexToX(marker.bar);
        // The hit area is as wide as the row is high, centred on the bar. For a row of 22 it
        // covers offsets -11 to 10; doubling the offset avoids rounding half of an odd height.
        if (2 * (x - center) >= -row && 2 * (x - center) < row)
        {
            std::string title;
            std::string body;
            FormatEarningsTooltip(marker.record, title, body);
            pane->ShowTooltip(title, body);
            return true;
        }
    }
    return false;
}
