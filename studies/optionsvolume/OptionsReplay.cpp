/*
 * Replays an option spread on a daily chart from a chosen start bar and plots its value or change.
 * Subscribe asks for the option list; the callbacks for the list and the history reply set bits in
 * m_pending under m_lock and queue a refresh. Calculate collects those bits, builds the spread
 * from the start bar's close, requests history and, once a reply is held, lets Recompute fill
 * outputs[0]. Moving the start bar discards this state and subscribes again, while an edited
 * spread keeps the list and requests new history.
 */
#include "studies/optionsvolume/OptionsReplay.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/data/Interval.h"
#include "core/store/FlexiStore.h"
#include "options/spread/StrategyCatalog.h"
#include "platform/window/Wnd.h"
#include "studies/framework/DataPane.h"
#include "studies/optionsvolume/DlgPropOptionsReplay.h"
#include "studies/optionsvolume/ReplayServices.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>

namespace replaystudy
{
constexpr int kCloseColumn = 3;
// Has the value of the Windows mouse flag MK_CONTROL.
constexpr int kCtrlKey = 8;
// Also sets the default start: with 250 bars on the chart, OnDataSetBound picks index 244, the
// sixth bar from the end.
constexpr int kMinimumBars = 6;
const COLORREF kEditorSpreadColor = RGB(102, 153, 255);
} // namespace replaystudy

// --- CReplayCommonProperties ----------------------------------------------------

void CReplayCommonProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CReplayCommonProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CReplayCommonProperties::SetDefaults()
{
    strategyType = kDefaultStrategy;
    calculation = OptionsReplayEngine::kDollarChange;
    pen.Init();
    pen.width = 2;
    pen.color = static_cast<std::int32_t>(RGB(255, 204, 0));
    shade = 1;
    aboveColor = RGB(51, 204, 51);
    belowColor = RGB(204, 51, 51);
    zeroColor = RGB(51, 102, 204);
    markColor = RGB(204, 127, 51);
}

// The result tells whether the record was one of the shared fields, so a derived block can go on
// to test its own tags. An integer record with an unknown tag and a record of another kind both
// give false.
bool CReplayCommonProperties::LoadCommonField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return false;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    // Codes 3 to 51 are accepted; 2 or 52 selects the default strategy.
    case 142:
        // Outside bytes: only the catalogue's codes.
        strategyType = value >= 3 && value <= 51 ? value : kDefaultStrategy;
        return true;
    case 112:
        // An out-of-range mode moves to the nearest valid one: -1 becomes 0 and 7 becomes 2.
        calculation = std::clamp(value, 0, 2);
        return true;
    case 368:
        shade = value != 0;
        return true;
    case 145:
        aboveColor = static_cast<COLORREF>(value);
        return true;
    case 146:
        belowColor = static_cast<COLORREF>(value);
        return true;
    case 193:
        zeroColor = static_cast<COLORREF>(value);
        return true;
    case 131:
        markColor = static_cast<COLORREF>(value);
        return true;
    default:
        return false;
    }
}

// The tag numbers must match the cases in LoadCommonField, or a field is lost between saving and
// loading. The pen is not among them; it goes through SavePenList and LoadPenList.
void COptionsReplayProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(142, strategyType);
    store.WriteInt(112, calculation);
    store.WriteInt(368, shade);
    store.WriteInt(145, static_cast<std::int32_t>(aboveColor));
    store.WriteInt(146, static_cast<std::int32_t>(belowColor));
    store.WriteInt(193, static_cast<std::int32_t>(zeroColor));
    store.WriteInt(131, static_cast<std::int32_t>(markColor));
}

void COptionsReplayProperties::LoadField(const FlexiRecord& record)
{
    LoadCommonField(record);
}

// --- replay_display -------------------------------------------------------------

void replay_display::Draw(const CStudy& study, const CReplayCommonProperties& look, const CField& values,
                          CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                          const CTimeScalePane* timeAxis)
{
    // Dollar values are drawn as a bare line. The other calculations are read against zero, so
    // they get the shading and the level line first, and the series line is drawn last to stay on
    // top.
    if (look.calculation != OptionsReplayEngine::kDollarValue)
    {
        if (look.shade)
        {
            const COLORREF background = study.ChartBackground();
            study.FillAboveLevel(dc, plot, valueAxis, timeAxis, values, look.aboveColor,
                                 BlendColor(background, look.aboveColor, 51), 0.0);
            study.FillBelowLevel(dc, plot, valueAxis, timeAxis, values,
                                 BlendColor(background, look.belowColor, 51), look.belowColor, 0.0);
        }
        study.DrawLevelLine(dc, plot, valueAxis, 0.0, look.zeroColor, 1);
    }
    study.DrawSeriesLine(dc, plot, valueAxis, timeAxis, values, look.pen);
}

void replay_display::GetValueRange(CStudy& study, const CReplayCommonProperties& look, const CField& values,
                                   int firstBar, int lastBar)
{
    // Without computed bars in the visible window the previous range is left as it is.
    if (lastBar < 0 || !study.IsComputed() || study.GetLastComputed() < firstBar)
        return;
    double low = 0.0;
    double high = 0.0;
    SeriesMinMax(values, std::max(firstBar, 0), lastBar, low, high);
    study.rangeLow = low;
    study.rangeHigh = high;
    if (!study.badgeFlag)
        return;
    // The badge takes the pen's colour, so its text is chosen as white or black by contrast with
    // it.
    const COLORREF color = static_cast<COLORREF>(look.pen.color);
    study.valueScale.KeepFirstBadge();
    study.valueScale.AddBadge(SeriesLastValid(values, lastBar), study.numberFormat,
                              ContrastTextColor(color, RGB(255, 255, 255), RGB(0, 0, 0)), color);
}

void replay_display::FillDataWindow(const CStudy& study, const CReplayCommonProperties& look,
                                    const CField& values, int bar, DataWindowRows& rows)
{
    if (!study.dataWindowFlag || bar < 0 || bar >= values.count())
        return;
    rows.AddRow("Spread Value", look.pen.color, values.value(bar), study.numberFormat);
}

// Grows the series but never shortens it; a caller that needs an exact length must set the count
// itself.
void replay_display::Extend(CField& values, int bars)
{
    if (bars > values.count())
        values.SetCount(bars);
}

// --- COptionsReplay ---------------------------------------------------------------

COptionsReplay::COptionsReplay(CStudy* source, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = kCommandId;
    inheritsFormat = 0;
    AddField(outputs, "Spread Value", 4);
    input.outputIndex = 3;
    if (source != nullptr)
        SetSource(source, 3);
    // The format depends on the calculation, so it is derived again wherever that can change:
    // here, in Load and in ApplyProperties.
    numberFormat = NumberFormatOfCalculation();
}

COptionsReplay::~COptionsReplay()
{
    // The editor's callbacks capture this study, so the open editor and the one waiting for
    // destruction both go before the engine is reset.
    CloseSpreadEditor();
    m_closedEditor.reset();
    // No callback of the chain or of a request reaches the study after this.
    m_engine.Reset();
}

// Gives null unless the chart is daily and has a bar. The lock ends on return, so callers take it
// again before they read bars or counts.
CDataSet* COptionsReplay::DailySetWithBars() const
{
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (set == nullptr || set->GetInterval() != INTERVAL_DAILY)
        return nullptr;
    DataSetLock lock(set);
    return set->GetCount() > 0 ? set : nullptr;
}

void COptionsReplay::OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user)
{
    // The user word is the study pointer handed over in Subscribe. Nothing is built here: the bit
    // makes the next Calculate do the work.
    auto* study = reinterpret_cast<COptionsReplay*>(user);
    if (code != CON_LOADED || list == nullptr || list->state != OPTIONLIST_LOADED)
        return;
    {
        std::lock_guard<lockorder::OrderedLock> guard(study->m_lock);
        study->m_pending |= kChainLoaded;
    }
    // Queued after the guard's block has ended, so m_lock is not held during the call into the
    // chart.
    if (study->chart != nullptr)
        study->chart->QueueSegmentRefresh2(study);
}

void COptionsReplay::OnHistoryReply(std::shared_ptr<COptionsHistoricalResponse> reply)
{
    // A failed reply is dropped without setting the bit, so the next calculation does not act on
    // it. A good one replaces a reply that has not been collected yet.
    if (!reply || !reply->ok)
        return;
    {
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        m_delivered = std::move(reply);
        m_pending |= kReplyArrived;
    }
    if (chart != nullptr)
        chart->QueueSegmentRefresh2(this);
}

void COptionsReplay::ClearReplay()
{
    // The engine is reset before the pending state is cleared. In the opposite order a callback of
    // the old subscription could set a bit again after the clearing.
    m_engine.Reset();
    // Recomputing only extends the output: cells of an earlier replay must not come back.
    outputs[0]->Clear();
    std::lock_guard<lockorder::OrderedLock> guard(m_lock);
    m_pending = 0;
    m_delivered.reset();
}

void COptionsReplay::Subscribe(CDataSet* set)
{
    // Set before subscribing, so the engine already knows the start time when the option list
    // arrives.
    m_engine.startTime = m_startTime;
    m_engine.SubscribeOptionList(set->GetSymbol(), &COptionsReplay::OnOptionListEvent,
                                 reinterpret_cast<FeedUserWord>(this));
}

void COptionsReplay::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    // Closed before the engine can be reset below, because the editor was given the engine's
    // option table.
    CloseSpreadEditor();
    const bool heldReply = m_engine.reply && m_engine.reply->ok;
    // ApplyProperties sets m_keep when a list is held and the strategy is unchanged. The engine's
    // data then survives the rebinding, and just the values are computed again, from the held
    // reply or from the single stock leg.
    if (m_keep)
    {
        m_keep = false;
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        if (heldReply)
            m_pending |= kReplyArrived;
        else if (m_engine.IsSingleStockLeg())
            m_pending |= kRecomputeStock;
        return;
    }
    ClearReplay();
    SetLastComputed(kNotComputed);
    if (set == nullptr || set->GetInterval() != INTERVAL_DAILY || chart == nullptr ||
        chart->GetBarCount() < replaystudy::kMinimumBars)
        return;
    // A start time chosen earlier is kept across data sets; -1 means none has been picked yet.
    if (m_startTime == -1)
    {
        DataSetLock lock(set);
        m_startTime = set->GetTime(chart->GetBarCount() - replaystudy::kMinimumBars);
    }
    Subscribe(set);
}

void COptionsReplay::RequestHistory()
{
    // A true result leads to computing at once; otherwise the values follow when OnHistoryReply
    // delivers the reply and Calculate accepts it.
    if (m_engine.RequestHistory([this](std::shared_ptr<COptionsHistoricalResponse> reply)
                                { OnHistoryReply(std::move(reply)); }))
        Recompute();
}

void COptionsReplay::Recompute()
{
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (set == nullptr)
        return;
    CField& values = *outputs[0];
    // Held until the values are computed, so the bar count and the bars read by the engine belong
    // together.
    DataSetLock lock(set);
    const int count = set->GetCount();
    replay_display::Extend(values, count);
    // Extend only grows the series, so the exact count is set here to keep one cell for each bar;
    // the last computed index is then count - 1.
    values.SetCount(count);
    SetLastComputed(count - 1);
    m_engine.ComputeValues(calculation, *set, values, chart->GetBarCount());
}

void COptionsReplay::Calculate()
{
    // An editor closed by its own callback is destroyed here, because OnSpreadEdited runs inside
    // the editor's handler and can only hide it.
    if (m_closedEditor)
    {
        if (m_closedEditor->GetSafeHwnd() != nullptr)
            m_closedEditor->DestroyWindow();
        m_closedEditor.reset();
    }
    unsigned bits = 0;
    std::shared_ptr<COptionsHistoricalResponse> delivered;
    {
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        // Bits and reply are taken in one locked step. Whatever arrives afterwards sets its bit
        // again and is handled by the next calculation.
        bits = m_pending;
        m_pending = 0;
        delivered = std::move(m_delivered);
    }
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (set == nullptr)
        return;
    // DBL_MIN marks a missing close: it is the initial value, and a lookup that yields it is
    // treated as having found none.
    double close = DBL_MIN;
    bool startClose = false;
    if ((bits & kChainLoaded) != 0 && m_startTime != -1)
    {
        DataSetLock lock(set);
        startClose = set->GetValueAtTime(replaystudy::kCloseColumn, m_startTime, close) && close != DBL_MIN;
    }
    if (startClose)
    {
        // The start price has to be in place before the spread is built, and the spread before its
        // history can be requested.
        m_engine.startPrice = close;
        m_engine.BuildIndexedList();
        m_engine.BuildSpread(strategyType);
        RequestHistory();
    }
    if ((bits & kReplyArrived) != 0)
    {
        // The bit can be set without a new reply, by OnChartEvent or by a kept rebinding; the
        // engine's held reply is then computed again.
        if (delivered)
            m_engine.AcceptReply(delivered);
        if (m_engine.reply && m_engine.reply->ok)
            Recompute();
        else
        {
            DataSetLock lock(set);
            replay_display::Extend(*outputs[0], set->GetCount());
        }
    }
    // A single stock leg is computed without a held option history reply, so it has its own bit.
    if ((bits & kRecomputeStock) != 0)
        Recompute();
}

void COptionsReplay::OnChartEvent(int event)
{
    CStudy::OnChartEvent(event);
    {
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        if (m_engine.reply && m_engine.reply->ok)
            m_pending |= kReplyArrived;
        else if (m_engine.IsSingleStockLeg())
            m_pending |= kRecomputeStock;
    }
    // The guard above has ended by now; Calculate takes m_lock itself to collect the bit just set.
    Calculate();
}

// The start time must match a bar exactly. The -1 for a missing set, axis or start time equals no
// valid bar, and callers test for negative bars before comparing.
int COptionsReplay::StartBar(const CTimeScalePane* timeAxis) const
{
    CDataSet* set = DailySetWithBars();
    if (set == nullptr || timeAxis == nullptr || m_startTime == -1)
        return -1;
    DataSetLock lock(set);
    return set->FindIndexExact(m_startTime);
}

void COptionsReplay::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale&,
                                    const CTimeScalePane* timeAxis)
{
    if (m_startTime == -1 || timeAxis == nullptr)
        return;
    const int x = timeAxis->TimeToX(m_startTime);
    if (x == -1)
        return;
    // The marker is centred on the bar: with x = 100 and a spacing of 9 it starts at 96 and covers
    // 96 to 104. Two full-colour squares cap it, and the blended middle is shorter by both of
    // them.
    const int w = std::max(timeAxis->GetBarSpacing(), 1);
    const int left = x - w / 2;
    dc->FillSolidRect(left, plot.top, w, w, markColor);
    dc->FillSolidRect(left, plot.bottom - w, w, w, markColor);
    dc->FillSolidRect(left, plot.top + w, w, plot.Height() - 2 * w,
                      BlendColor(ChartBackground(), markColor, 63));
}

void COptionsReplay::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                          const CTimeScalePane* timeAxis)
{
    if (IsComputed())
        replay_display::Draw(*this, *this, *outputs[0], dc, plot, valueAxis, timeAxis);
    // While dragging, the candidate bar is drawn in full colour; the marker from DrawBackground
    // stays at the old start until the mouse is released.
    if (m_dragging && m_dragBar >= 0 && timeAxis != nullptr)
    {
        const int w = std::max(timeAxis->GetBarSpacing(), 1);
        const int left = timeAxis->IndexToX(m_dragBar) - w / 2;
        dc->FillSolidRect(left, plot.top, w, plot.Height(), markColor);
    }
}

void COptionsReplay::GetValueRange(int firstBar, int lastBar)
{
    replay_display::GetValueRange(*this, *this, *outputs[0], firstBar, lastBar);
}

void COptionsReplay::FillDataWindow(int bar, DataWindowRows& rows)
{
    replay_display::FillDataWindow(*this, *this, *outputs[0], bar, rows);
}

void COptionsReplay::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const COptionsReplayProperties*>(&block);
    if (edited == nullptr)
        return;
    // Read by the next OnDataSetBound. A held option list allows the engine's data to be kept, but
    // a changed strategy needs a new spread and withdraws that below.
    m_keep = m_engine.optionList != nullptr;
    if (edited->strategyType != strategyType)
    {
        strategyType = edited->strategyType;
        m_keep = false;
    }
    calculation = edited->calculation;
    numberFormat = NumberFormatOfCalculation();
    pen = edited->pen;
    shade = edited->shade;
    aboveColor = edited->aboveColor;
    belowColor = edited->belowColor;
    zeroColor = edited->zeroColor;
    markColor = edited->markColor;
}

int COptionsReplay::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropOptionsReplay, COptionsReplayProperties>(*this, *this, parent, choices,
                                                                                isNew, ChartBackground());
}

void COptionsReplay::GetTitle(std::string& title) const
{
    // Names the spread the engine holds, which can differ from the strategyType property after an
    // edit that OnSpreadEdited could not classify.
    title = "Options Replay (" + StrategyCatalog::GetDisplayName(m_engine.spread.strategyType) + ")";
}

COLORREF COptionsReplay::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool COptionsReplay::Load(CFlexiStore& store)
{
    const bool loaded = LoadStudyRecord(store, this);
    numberFormat = NumberFormatOfCalculation();
    return loaded;
}

void COptionsReplay::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

// The new time is stored first because Subscribe copies it into the engine. The old replay is
// cleared before the new subscription, so its bits and reply cannot mix with the new ones.
void COptionsReplay::Restart(std::int32_t startTime)
{
    m_startTime = startTime;
    ClearReplay();
    Reset();
    if (CDataSet* set = DailySetWithBars())
        Subscribe(set);
}

bool COptionsReplay::OnMouseDown(CDataPane*, const CVerticalPriceScale&, const CTimeScalePane* timeAxis,
                                 UINT keys, int x, int)
{
    CDataSet* set = DailySetWithBars();
    if (set == nullptr || timeAxis == nullptr)
        return false;
    const int bar = timeAxis->XToIndexChecked(x);
    if (bar < 0)
        return false;
    // Pressing on the start marker begins a drag; on another bar, Ctrl moves the start there at
    // once.
    if (bar == StartBar(timeAxis))
    {
        m_dragTime = m_startTime;
        m_dragBar = bar;
        m_dragging = true;
        return true;
    }
    if ((keys & replaystudy::kCtrlKey) == 0)
        return false;
    std::int32_t restartTime = -1;
    {
        // Read under the lock; the restart subscribes at the feed, so after it.
        DataSetLock lock(set);
        // The last bar cannot be the start, so at least one later bar remains to replay: with 250
        // bars, indices up to 248 qualify.
        if (bar < set->GetCount() - 1)
            restartTime = set->GetTime(bar);
    }
    if (restartTime != -1 && restartTime != m_startTime)
        Restart(restartTime);
    return false;
}

bool COptionsReplay::OnMouseDrag(double, int bar)
{
    CDataSet* set = DailySetWithBars();
    if (!m_dragging || set == nullptr)
        return false;
    DataSetLock lock(set);
    // The same limit as for a Ctrl click. Outside it the drag goes on, but the marker stays at the
    // last accepted bar.
    if (bar >= 0 && bar <= set->GetCount() - 2 && set->GetTime(bar) != m_dragTime)
    {
        m_dragBar = bar;
        m_dragTime = set->GetTime(bar);
    }
    return true;
}

bool COptionsReplay::OnMouseUp(CDataPane*)
{
    if (!m_dragging)
        return false;
    m_dragging = false;
    m_dragBar = -1;
    // Releasing on the original start bar keeps the replay and its data; a restart would discard
    // them and request everything again.
    if (m_dragTime == m_startTime || m_dragTime == -1)
        return false;
    Restart(m_dragTime);
    return true;
}

bool COptionsReplay::GetTooltip(CDataPane* pane, const CVerticalPriceScale&, const CTimeScalePane* timeAxis,
                                UINT, int x, int)
{
    if (pane == nullptr || timeAxis == nullptr || m_engine.spread.legs.empty())
        return false;
    const int bar = timeAxis->XToIndexChecked(x);
    if (bar < 0 || bar != StartBar(timeAxis))
        return false;
    std::string title;
    std::string body;
    // The data set can be used directly: the bar was found equal to a non-negative StartBar, which
    // requires a daily set with bars.
    m_engine.BuildHoverText(DailySetWithBars()->GetSymbol(), title, body);
    pane->ShowTooltip(title, body);
    return true;
}

// The editor opens only from the start bar, and only once the indexed option list and a quote
// exist.
bool COptionsReplay::OnMarkerClick(CDataPane* pane, const CVerticalPriceScale&,
                                   const CTimeScalePane* timeAxis, UINT, int x, int y)
{
    CDataSet* set = DailySetWithBars();
    if (pane == nullptr || set == nullptr || !m_engine.indexedList || timeAxis == nullptr)
        return false;
    {
        DataSetLock lock(set);
        if (set->GetQuote() == nullptr)
            return false;
    }
    const int bar = timeAxis->XToIndexChecked(x);
    if (bar < 0 || bar != StartBar(timeAxis))
        return false;
    CWnd* parent = pane->GetParent() != nullptr ? pane->GetParent() : pane;
    // The point goes from pane to screen to parent coordinates, since the editor is placed
    // relative to the parent.
    CPoint point(x, y);
    pane->ClientToScreen(&point);
    parent->ScreenToClient(&point);
    OpenSpreadEditor(parent, point.x, point.y);
    return true;
}

void COptionsReplay::OpenSpreadEditor(CWnd* parent, int x, int y)
{
    CloseSpreadEditor();
    CDataSet* set = DailySetWithBars();
    ReplaySpreadEditorArgs args;
    args.parent = parent;
    args.topLeft = CPoint(x, y);
    {
        DataSetLock lock(set);
        args.quote = set != nullptr ? set->GetQuote() : nullptr;
    }
    args.optionList = m_engine.optionList;
    args.table = &m_engine.optionTable;
    args.index = m_engine.indexedList;
    // The editor receives the current spread as its starting point; edits reach the engine only
    // through OnSpreadEdited with apply set.
    args.spread.spread = m_engine.spread;
    args.spread.color = replaystudy::kEditorSpreadColor;
    args.spread.active = true;
    args.onClose = [this](const OptionSpreadData& edited, bool apply) { OnSpreadEdited(edited, apply); };
    args.spreadOfType = [this](int type) { return GetSpread(type); };
    m_editor = OpenReplaySpreadEditor(args);
}

void COptionsReplay::CloseSpreadEditor()
{
    if (m_editor && m_editor->GetSafeHwnd() != nullptr)
        m_editor->DestroyWindow();
    m_editor.reset();
}

OptionSpreadData COptionsReplay::GetSpread(int type) const
{
    OptionSpreadData data;
    data.color = replaystudy::kEditorSpreadColor;
    data.active = true;
    // Stays NotClassified when there is no indexed list or no candidate for this type, so the
    // caller can tell that nothing was found.
    data.spread.strategyType = strategy_type::NotClassified;
    if (m_engine.indexedList)
    {
        OptionSpread candidate;
        if (FindReplayCandidate(type, *m_engine.indexedList, m_engine.startPrice, m_startTime, candidate))
            data.spread = candidate;
    }
    return data;
}

void COptionsReplay::OnSpreadEdited(const OptionSpreadData& edited, bool apply)
{
    if (apply)
    {
        // The held reply belongs to the old legs and is released before they are replaced.
        m_engine.ReleaseReply();
        m_engine.spread.legs = edited.spread.legs;
        m_engine.spread.strategyType = edited.spread.strategyType;
        // A type at or below NoLegs is kept in the engine's spread only; the property keeps its
        // last real strategy.
        if (edited.spread.strategyType > strategy_type::NoLegs)
            strategyType = edited.spread.strategyType;
        // Old results are cleared before the request, because RequestHistory may compute at once
        // and fill the output again.
        Reset();
        outputs[0]->Clear();
        RequestHistory();
    }
    // Called from inside the editor: it is hidden now and destroyed at the
    // next calculation, outside its own handler.
    if (m_editor)
    {
        if (m_editor->GetSafeHwnd() != nullptr)
            m_editor->ShowWindow(SW_HIDE);
        m_closedEditor = std::move(m_editor);
    }
    // Needed after a cancelled edit too: the queued calculation is what destroys the hidden
    // editor.
    if (chart != nullptr)
        chart->QueueSegmentRefresh2(this);
}
