/*
 * Computes an oscillator scaled by its own deviation for one symbol and bar interval, and draws it
 * as a gauge with its value. SetSymbol subscribes to a data set; each feed call reaches OnData,
 * which looks the state up by id and lets it extend its output series. Computing and drawing meet
 * only in that shared state, under the cell's lock. The feed is given an id and not a pointer, so
 * a call for a deleted cell finds nothing.
 */
#include "views/profiles/QVProfileCell.h"

#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/LockOrder.h"
#include "core/util/DisplayFormat.h"
#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "platform/system/CriticalSection.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/VolatilityKernels.h"

#include <algorithm>
#include <cfloat>
#include <mutex>
#include <unordered_map>

// Everything a feed call needs, held by shared pointer so that a running call can finish after the
// cell itself is gone.
struct CQVProfileCell::State
{
    // These values index the outputs, so their order must match the AddField calls in the
    // constructor.
    enum Output
    {
        kQsl = 0,
        kOsc,
        kMa1,
        kMa2,
        kStdDev,
    };

    std::uint64_t id = 0;
    int columnId = 0;
    CDataSet* dataSet = nullptr;
    FieldVector outputs;
    // First bar the next computation redoes. Zero means nothing has been computed for this symbol,
    // and the readers then report or draw no value.
    int startIndex = 0;
    int period1 = 5;
    int period2 = 35;
    int minimumBars = 134;
    int runLength = 0;
    RedrawFunction redraw;
    // Held while the cell computes, and so while it asks for a redraw (the redraw target's lock).
    mutable lockorder::OrderedLock lock{lockorder::RANK_VIEW, 0, "a QSL profile cell's lock"};

    void Compute(CBN_type code, CDataSet* set);
};

namespace qvprofilecelldetail
{
constexpr int kCloseColumn = 3;
constexpr int kValueFormat = 4;
constexpr char kUpGlyph = 35;
constexpr char kDownGlyph = 36;

// Live cells by id: a callback takes a strong reference here, so the state it works on stays
// alive until it returns even when the cell is deleted meanwhile. Ids are never reused.
struct LiveCells
{
    lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the QSL profile's live cells"};
    std::uint64_t next = 1;
    // Weak references, so being listed here does not keep the state of a deleted cell alive.
    std::unordered_map<std::uint64_t, std::weak_ptr<CQVProfileCell::State>> cells;
};

LiveCells& Live()
{
    static LiveCells live;
    return live;
}

using Guard = std::lock_guard<lockorder::OrderedLock>;
} // namespace qvprofilecelldetail

CQVProfileCell::CQVProfileCell(int columnId, int period1, int period2, RedrawFunction redraw, IDataFeed* feed)
    : m_state(std::make_shared<State>()), m_feed(feed ? feed : GetDataFeed())
{
    State& state = *m_state;
    state.columnId = columnId;
    state.period1 = period1;
    state.period2 = period2;
    // Periods 5 and 35 need 35 + 99 = 134 bars.
    state.minimumBars = std::max(period1, period2) + 99;
    state.redraw = std::move(redraw);
    AddField(state.outputs, "QSL", 2);
    AddField(state.outputs, "OSC", 4);
    AddField(state.outputs, "MA1", 4);
    AddField(state.outputs, "MA2", 4);
    AddField(state.outputs, "StdDev", 4);
    auto& live = qvprofilecelldetail::Live();
    std::lock_guard guard(live.lock);
    // Listed last, once the state is completely filled in, since from here on a callback can find
    // it.
    state.id = live.next++;
    live.cells[state.id] = m_state;
}

CQVProfileCell::~CQVProfileCell()
{
    {
        auto& live = qvprofilecelldetail::Live();
        std::lock_guard guard(live.lock);
        // Delisted before unsubscribing: calls arriving from now on find no state, while one
        // already running holds its own reference.
        live.cells.erase(m_state->id);
    }
    Unsubscribe();
}

int CQVProfileCell::IntervalOfColumn(int columnId)
{
    // The higher range must be tested first. Column 30 gives 30, 1005 gives -5 and 2001 gives -1;
    // without this test 2001 would fall through to -1001.
    if (columnId >= 2000)
        return 2000 - columnId;
    if (columnId < 1000)
        return columnId;
    return 1000 - columnId;
}

void CQVProfileCell::Unsubscribe()
{
    CDataSet* set = nullptr;
    {
        qvprofilecelldetail::Guard guard(m_state->lock);
        // Taken and cleared in one step, so a call that comes before the feed has let go fails the
        // set comparison in Compute, and a second Unsubscribe has nothing to do.
        set = m_state->dataSet;
        m_state->dataSet = nullptr;
    }
    // Outside the cell's lock: a callback holds the set's lock while it waits for the cell's.
    if (set && m_feed)
        m_feed->UnsubscribeDataSet(set, OnData, static_cast<FeedUserWord>(m_state->id));
}

void CQVProfileCell::SetSymbol(const std::string& symbol)
{
    Unsubscribe();
    {
        qvprofilecelldetail::Guard guard(m_state->lock);
        // Resetting the start and the counts keeps the former symbol's values from being shown or
        // continued.
        m_state->startIndex = 0;
        m_state->runLength = 0;
        SetFieldCounts(m_state->outputs, 0);
    }
    if (!m_feed)
        return;
    const int interval = IntervalOfColumn(m_state->columnId);
    CDataSet* set = m_feed->GetDataSet(symbol, interval, interval > 90, 500, 0, 0);
    {
        qvprofilecelldetail::Guard guard(m_state->lock);
        // Stored before subscribing, because Compute ignores a set that is not the current one and
        // an early call would be lost.
        m_state->dataSet = set;
    }
    if (set)
        m_feed->SubscribeDataSet(set, OnData, static_cast<FeedUserWord>(m_state->id));
}

void CQVProfileCell::OnData(CBN_type code, CDataSet* set, FeedUserWord user)
{
    std::shared_ptr<State> state;
    {
        auto& live = qvprofilecelldetail::Live();
        std::lock_guard guard(live.lock);
        const auto found = live.cells.find(static_cast<std::uint64_t>(user));
        // Fails to an empty pointer if the state is already gone. The list's lock is released
        // before Compute takes the cell's.
        if (found != live.cells.end())
            state = found->second.lock();
    }
    if (state)
        state->Compute(code, set);
}

void CQVProfileCell::State::Compute(CBN_type code, CDataSet* set)
{
    if (code == CBN_FAILED)
        return;
    qvprofilecelldetail::Guard guard(lock);
    if (set == nullptr || set != dataSet)
        return;
    const int n = set->GetCount();
    const CField* close = set->GetField(qvprofilecelldetail::kCloseColumn);
    // With the default periods 133 bars compute nothing and 134 do. The earlier results, if there
    // are any, stay.
    if (n < minimumBars || close == nullptr)
        return;
    GrowFields(outputs, 0, n, kSpareCells, true);
    // Each step feeds the next: the oscillator, the deviation of its absolute value, then the
    // ratio of the two, whose sign gives the run length.
    CalcPriceOscillator(*close, *outputs[kOsc], *outputs[kMa1], *outputs[kMa2], startIndex, period1, 0,
                        period2, 0, 0);
    CalcRollingStdDev(CAbsValueOperator(*outputs[kOsc]), *outputs[kStdDev], startIndex, kStdDevBars,
                      DIVISOR_SAMPLE);
    CalcSeriesRatio(*outputs[kOsc], *outputs[kStdDev], *outputs[kQsl], startIndex);
    runLength = SeriesBarsSinceSignChange(*outputs[kQsl], n - 1);
    // The last bar is redone next time because it may still change: after 200 bars the start is
    // 199, and a call with 201 bars computes 199 and 200.
    startIndex = n - 1;
    if (redraw)
        redraw();
}

int CQVProfileCell::GetColumnId() const
{
    return m_state->columnId;
}

int CQVProfileCell::GetMinimumBars() const
{
    // Read without the lock, as is the column id, because both are set only in the constructor.
    return m_state->minimumBars;
}

CDataSet* CQVProfileCell::GetDataSet() const
{
    qvprofilecelldetail::Guard guard(m_state->lock);
    return m_state->dataSet;
}

int CQVProfileCell::GetStartIndex() const
{
    qvprofilecelldetail::Guard guard(m_state->lock);
    return m_state->startIndex;
}

double CQVProfileCell::GetValue() const
{
    qvprofilecelldetail::Guard guard(m_state->lock);
    if (m_state->startIndex == 0)
        return DBL_MIN;
    return SeriesLastValid(*m_state->outputs[State::kQsl], m_state->startIndex);
}

int CQVProfileCell::GetRunLength() const
{
    qvprofilecelldetail::Guard guard(m_state->lock);
    return m_state->runLength;
}

void DrawQslGauge(CDC* dc, const CRect& rect, double value)
{
    static constexpr COLORREF kLevels[4] = {RGB(102, 153, 255), RGB(127, 51, 204), RGB(255, 102, 0),
                                            RGB(128, 128, 0)};
    // The height is split into ten units: four for levels above, two for the middle band, four for
    // levels below. For a height of 42 a unit is 4 pixels, and a value of 2.5 fills the blocks at
    // t + 13 and t + 9. Below a height of 12 the unit is zero. Values past 4 add no further block,
    // and zero takes the negative band colour.
    const int u = (rect.bottom - rect.top - 2) / 10;
    const int x = rect.left + 1;
    const int w = rect.right - rect.left - 2;
    const int t = rect.top;
    dc->FillSolidRect(x, t + 1 + 4 * u, w, 2 * u, value > 0 ? RGB(37, 153, 37) : RGB(153, 38, 38));
    for (int k = 1; k <= 4; ++k)
    {
        if (value >= 1 && value >= k)
            dc->FillSolidRect(x, t + 1 + (4 - k) * u, w, u, kLevels[k - 1]);
        if (value <= -1 && value <= -k)
            dc->FillSolidRect(x, t + 1 + (5 + k) * u, w, u, kLevels[k - 1]);
    }
}

void CQVProfileCell::Draw(CDC* dc, const CRect& rect) const
{
    double value = DBL_MIN;
    int runLength = 0;
    {
        // The values are copied under the lock and painted after it is released, so a feed call
        // need not wait for the painting.
        qvprofilecelldetail::Guard guard(m_state->lock);
        if (m_state->startIndex == 0)
            return;
        value = SeriesLastValid(*m_state->outputs[State::kQsl], m_state->startIndex);
        runLength = m_state->runLength;
    }
    if (value == DBL_MIN)
        return;
    DrawQslGauge(dc, rect, value);
    const int u = (rect.bottom - rect.top - 2) / 10;
    // The same middle band as in DrawQslGauge; the two formulas must stay in step or the text
    // leaves its background.
    CRect band(rect.left + 1, rect.top + 1 + 4 * u, rect.right - 1, rect.top + 1 + 6 * u);
    std::string text;
    FormatPrice(text, value, qvprofilecelldetail::kValueFormat);
    // The alignment and text colour found in the DC are kept and put back at the end, since the
    // caller goes on using it.
    const UINT align = dc->SetTextAlign(TA_LEFT | TA_TOP);
    const COLORREF color = dc->SetTextColor(RGB(255, 255, 255));
    dc->DrawText(text, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The arrow marks only a recent change of sign; an older run shows the number alone.
    if (runLength <= kFreshSignalBars)
    {
        // The glyph goes to the half of the cell that the level blocks leave free (they stack
        // above the band for a positive level, below it otherwise): in the band itself it
        // would cover the value's last digits in a cell of the usual width.
        CRect free = value > 0 ? CRect(band.left, band.bottom, band.right, rect.top + 1 + 10 * u)
                               : CRect(band.left, rect.top + 1, band.right, band.top);
        CFont* previous = dc->SelectObject(&GetPrivateFonts().toolGlyphs);
        const char glyph = value > 0 ? qvprofilecelldetail::kUpGlyph : qvprofilecelldetail::kDownGlyph;
        dc->DrawText(GlyphText(glyph), &free, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (previous)
            dc->SelectObject(previous);
    }
    dc->SetTextColor(color);
    dc->SetTextAlign(align);
}
