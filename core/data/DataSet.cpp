/*
 * Keeps one symbol's bars as a time axis with parallel price columns, followed by projected times
 * for bars to come. SetBar, AppendBar and ReplaceBars share one path: align the time, let Resize
 * make room, fill the columns, raise the count. FillProjectedTimes then rebuilds the tail by
 * stepping from the last known time; SetBar leaves that step to its caller. The lookups depend on
 * the resulting order and on -1 marking unused slots. CDataSet's methods here take no lock
 * themselves, so the caller must hold it; DataSetLocks takes several without risking a circular
 * wait.
 */
#include "core/data/DataSet.h"

#include "core/data/Interval.h"
#include "core/data/SymbolText.h"
#include "core/util/DateTime.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace datasetdetail
{
std::atomic<std::uint64_t> nextLockOrder{1};

// Least slack given to a growing column. Once a quarter of the bar count is larger, that is used
// instead: 1000 bars get 250 spare cells, 100 bars get 60.
constexpr int SPARE_CELLS = 60;
constexpr int REGULAR_SESSION_START = 34200; // 09:30
constexpr int REGULAR_SESSION_END = 57600;   // 16:00
constexpr std::int64_t WEEK = 7LL * SECONDS_PER_DAY;

// Times that leave the int32 range become "none" rather than wrapping around.
inline std::int32_t ToTime(std::int64_t t)
{
    return (t < 0 || t > INT32_MAX) ? -1 : static_cast<std::int32_t>(t);
}

inline std::int64_t DayStart(std::int64_t t)
{
    return t / SECONDS_PER_DAY * SECONDS_PER_DAY;
}

// AlignTime of a daily set, for loops over many times.
inline std::int32_t AlignToDay(std::int32_t t)
{
    return t == -1 ? -1 : ToTime(DayStart(t));
}

// NextProjectedTime of a daily set, for loops over many times.
inline std::int32_t NextDay(std::int32_t t)
{
    return t == -1 ? -1 : ToTime(std::int64_t(t) + SECONDS_PER_DAY);
}

// December with monthsAhead = 1 passes month 13, so this depends on MakeLocalTime carrying the
// excess into the next year.
std::int32_t FirstOfMonth(std::int32_t t, int monthsAhead)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(t, year, month, day, hour, minute, second);
    return MakeLocalTime(year, month + monthsAhead, 1, 0, 0, 0);
}
} // namespace datasetdetail

// The display name copies m_symbol, not the parameter, which has already been moved from at that
// point. Relaxed ordering is enough for the lock number because only its uniqueness matters; no
// other data is published through it.
CDataSet::CDataSet(std::string symbol, int interval, bool intradaySession, int extraKey, int priceSide)
    : m_symbol(std::move(symbol)), m_interval(interval), m_intradaySession(intradaySession),
      m_extraKey(extraKey), m_priceSide(priceSide), m_displayName(m_symbol),
      m_sessionStart(intradaySession ? 0 : datasetdetail::REGULAR_SESSION_START),
      m_sessionEnd(intradaySession ? SECONDS_PER_DAY : datasetdetail::REGULAR_SESSION_END),
      m_lockOrder(datasetdetail::nextLockOrder.fetch_add(1, std::memory_order_relaxed))
{
}

CDataSet::~CDataSet()
{
    DeleteFields(m_fields);
}

void CDataSet::SetSector(int id, std::string name)
{
    m_sectorId = id;
    m_sectorName = std::move(name);
}

void CDataSet::SetGroup(int id, std::string name)
{
    m_groupId = id;
    m_groupName = std::move(name);
}

// Times already on the axis are not realigned. AlignTime and NextProjectedTime use the new bounds
// from their next call on, so a minute set needs its session before its bars are written.
void CDataSet::SetSession(int start, int end)
{
    m_sessionStart = start;
    m_sessionEnd = end;
}

CField* CDataSet::GetField(int column) const
{
    if (column < 0 || column >= GetFieldCount())
        return nullptr;
    return m_fields[static_cast<size_t>(column)].get();
}

double CDataSet::GetValue(int column, int i) const
{
    const CField* field = GetField(column);
    return field ? field->value(i) : NO_VALUE;
}

std::int32_t CDataSet::GetTime(int i) const
{
    if (i < 0 || i >= GetTimeAxisSize())
        return -1;
    return m_times[static_cast<size_t>(i)];
}

// Walking back from the end passes the unused tail first and stops at the latest match, so the
// cost grows with the number of slots after it.
int CDataSet::FindIndex(std::int32_t t) const
{
    for (int i = GetTimeAxisSize() - 1; i >= 0; --i)
    {
        const std::int32_t entry = m_times[static_cast<size_t>(i)];
        if (entry != -1 && entry <= t)
            return i;
    }
    return -1;
}

int CDataSet::FindIndexExact(std::int32_t t) const
{
    if (t == -1) // would match the unused slots
        return -1;
    for (int i = GetTimeAxisSize() - 1; i >= 0; --i)
        if (m_times[static_cast<size_t>(i)] == t)
            return i;
    return -1;
}

int CDataSet::FindIndexSameDay(std::int32_t t) const
{
    const std::int32_t day = t / SECONDS_PER_DAY;
    for (int i = GetTimeAxisSize() - 1; i >= 0; --i)
    {
        const std::int32_t entry = m_times[static_cast<size_t>(i)];
        if (entry != -1 && entry / SECONDS_PER_DAY == day)
            return i;
    }
    return -1;
}

bool CDataSet::GetValueAtTime(int column, std::int32_t t, double& value) const
{
    const CField* field = GetField(column);
    if (!field || m_count <= 0 || t < m_times.front() || t > m_times[static_cast<size_t>(m_count - 1)])
        return false;
    // Only real bars are searched, and they must be ascending. With bars at 100, 200 and 300, t =
    // 250 gives upper_bound index 2, so index 1 is read. The range test above ensures that at
    // least one bar is at or before t.
    const auto bars = m_times.begin() + m_count;
    const auto after = std::upper_bound(m_times.begin(), bars, t);
    value = field->value(static_cast<int>(after - m_times.begin()) - 1);
    return true;
}

std::string CDataSet::PriceSideSuffix() const
{
    static const char* const suffixes[] = {"-Mid", "-Bid", "-Ask"};
    if (m_kind != KIND_BID_ASK || m_priceSide < 0 || m_priceSide > 2)
        return {};
    return suffixes[m_priceSide];
}

// While a request is pending or has failed, the status text takes the place of the interval, but
// the price side is still appended.
std::string CDataSet::GetTitle() const
{
    std::string title;
    if (m_state == DATASET_REQUESTED)
        title = m_symbol + " (Waiting)";
    else if (m_state == DATASET_FAILED)
        title = m_symbol + kSymbolNotFoundSuffix;
    else if (m_displayName != m_symbol)
        title = m_symbol + "-" + m_displayName + "-" + IntervalText(m_interval);
    else
        title = m_symbol + "-" + IntervalText(m_interval);
    return title + PriceSideSuffix();
}

std::string CDataSet::GetShortTitle() const
{
    return m_symbol + "-" + IntervalText(m_interval) + PriceSideSuffix();
}

// Besides being a default length, this is the number of time slots Resize keeps beyond the
// allocated bars: a daily set resized to 100 bars has an axis of 952.
int CDataSet::DefaultBarCount() const
{
    if (m_interval == INTERVAL_MONTHLY)
        return 30;
    if (m_interval == INTERVAL_WEEKLY)
        return 130;
    return 852;
}

int CDataSet::EstimateBarCount(int otherInterval) const
{
    const std::int64_t c = m_count;
    const int a = otherInterval;
    std::int64_t result = c;
    if (IsMinutes())
    {
        // Only a finer minute interval scales the count: 100 bars of 60 minutes become 400 at 15.
        // A coarser or non-minute target leaves it unchanged.
        if (a > 0 && a < m_interval)
            result = static_cast<std::int64_t>(static_cast<double>(m_interval) / a * static_cast<double>(c));
    }
    else if (a > 0)
    {
        // Rounds 390 / a up, 390 being the minutes from 09:30 to 16:00. For a = 60, (60 + 389) /
        // 60 = 7, so 10 daily bars give 70, 10 weekly bars 350 and 10 monthly bars 1540.
        result = c * ((static_cast<std::int64_t>(a) + 389) / a);
        if (m_interval == INTERVAL_WEEKLY)
            result *= 5;
        else if (m_interval == INTERVAL_MONTHLY)
            result *= 22;
    }
    else if (m_interval == INTERVAL_MONTHLY && a == INTERVAL_WEEKLY)
        result = c * 5;
    else if (m_interval == INTERVAL_MONTHLY && a == INTERVAL_DAILY)
        result = c * 30;
    else if (m_interval == INTERVAL_WEEKLY && a == INTERVAL_DAILY)
        result = c * 5;
    return static_cast<int>(std::min<std::int64_t>(result, INT_MAX));
}

// The end is exclusive. A session from 64800 to 61200 runs through midnight: 5400 is inside, 62000
// is outside. Equal start and end count as the whole day.
bool CDataSet::InSession(int s) const
{
    if (m_sessionStart < m_sessionEnd)
        return s >= m_sessionStart && s < m_sessionEnd;
    return s >= m_sessionStart || s < m_sessionEnd;
}

// For a session through midnight some session is under way from the start of the day, so the time
// of day cannot rule anything out.
bool CDataSet::AfterSessionStart(int s) const
{
    return m_sessionStart >= m_sessionEnd || s >= m_sessionStart;
}

bool CDataSet::IsBeforeSession(std::int32_t t) const
{
    return m_sessionStart < m_sessionEnd && t % SECONDS_PER_DAY < m_sessionStart;
}

void CDataSet::AddStandardFields()
{
    if (!m_fields.empty()) // a second set of columns would shift every column number
        return;
    // The order must match DataSetColumn, because WriteBar and the bulk copy address these columns
    // by number.
    AddField(m_fields, "Open", 0);
    AddField(m_fields, "High", 0);
    AddField(m_fields, "Low", 0);
    AddField(m_fields, "Close", FIELD_PRIMARY);
    AddField(m_fields, "Volume", 0);
    AddField(m_fields, "OpenInt", 0);
}

void CDataSet::Resize(int n)
{
    n = std::max(n, m_count); // never cut real bars off the time axis
    // Slots added here hold -1 until FillProjectedTimes reaches them; those kept retain their
    // times. This may move the axis, so pointers into it must be taken afterwards.
    m_times.resize(static_cast<size_t>(n + DefaultBarCount()), -1);
    // Spare cells grow with the set so that appending bar by bar stays linear.
    GrowFields(m_fields, 0, n, std::max(datasetdetail::SPARE_CELLS, n / 4), false);
    m_allocatedBars = n;
}

// Opens n slots before the first bar and counts them as bars at once. Their times are -1 until the
// caller writes them, and until then the axis does not meet the order that GetValueAtTime needs.
void CDataSet::InsertFront(int n)
{
    if (n <= 0)
        return;
    m_times.insert(m_times.begin(), static_cast<size_t>(n), -1);
    ShiftFields(m_fields, n);
    m_count += n;
    m_allocatedBars = std::max(m_allocatedBars, m_count);
}

// Fills the six standard columns and raises the counts, never lowering them, so it serves both new
// bars and rewrites. The time slot is the caller's job, and the standard columns must already
// exist.
void CDataSet::WriteBar(int index, double open, double high, double low, double close, double volume,
                        double openInterest)
{
    const double values[] = {open, high, low, close, volume, openInterest};
    for (int c = 0; c < 6; ++c)
    {
        CField& field = *m_fields[static_cast<size_t>(c)];
        if (field.Capacity() <= index) // columns added after the set was sized
            field.Reserve(index + 1, std::max(datasetdetail::SPARE_CELLS, index / 4));
        field[index] = values[c];
        if (field.count() < index + 1)
            field.SetCount(index + 1);
    }
    m_count = std::max(m_count, index + 1);
}

void CDataSet::SetBar(int index, std::int32_t time, double open, double high, double low, double close,
                      double volume, double openInterest, bool grow)
{
    if (index < 0)
        return;
    AddStandardFields();
    // Writing past the allocation would run off the arrays, so grow then too.
    if (grow || index >= m_allocatedBars || index >= GetTimeAxisSize())
        Resize(index + 1);
    m_times[static_cast<size_t>(index)] = IsMinutes() ? time : AlignTime(time);
    WriteBar(index, open, high, low, close, volume, openInterest);
}

// Corrects a bar in place: its time and open interest stay as they are, and nothing grows.
void CDataSet::SetBarValues(int i, double open, double high, double low, double close, double volume)
{
    if (i < 0 || i >= m_count || GetFieldCount() < 5)
        return;
    const double values[] = {open, high, low, close, volume};
    for (int c = 0; c < 5; ++c)
        (*m_fields[static_cast<size_t>(c)])[i] = values[c];
}

bool CDataSet::AppendBar(std::int32_t time, double open, double high, double low, double close, double volume,
                         double openInterest)
{
    // Several times can share one bar. In a weekly set a Wednesday time aligns to Monday, so a
    // midweek call lands on the bar of that week if it is already there.
    const std::int32_t aligned = AlignTime(time);
    if (aligned == -1)
        return false;
    auto orClose = [close](double v) { return v == NO_VALUE ? close : v; };
    AddStandardFields();
    if (m_count > 0 && aligned <= m_times[static_cast<size_t>(m_count - 1)])
    {
        // Appending out of order would break the ascending time axis: a bar whose slot
        // exists is updated in place, any other is dropped.
        const int i = FindIndexExact(aligned);
        if (i >= 0 && i < m_count)
            WriteBar(i, orClose(open), orClose(high), orClose(low), close, volume, openInterest);
        return false;
    }
    const int index = m_count;
    Resize(index + 1);
    // A bar on its projected slot leaves the later projections as they are; only the
    // unused slots at the end of the grown axis need filling.
    const bool onProjection = m_times[static_cast<size_t>(index)] == aligned;
    // Covers columns beyond the standard six too, which WriteBar does not touch.
    SetFieldCounts(m_fields, index + 1);
    m_times[static_cast<size_t>(index)] = aligned;
    WriteBar(index, orClose(open), orClose(high), orClose(low), close, volume, openInterest);
    // If a daily set ends on Friday, its next slot is Saturday; a Monday bar misses that slot, so
    // the whole tail is rebuilt from Monday. WriteBar has to run first, since both start positions
    // depend on the raised m_count.
    FillProjectedTimes(onProjection ? FirstUnusedTailSlot() : m_count);
    return true;
}

void CDataSet::TruncateBars(int n)
{
    if (n < 0 || n >= m_count)
        return;
    m_count = n;
    SetFieldCounts(m_fields, n);
    // The dropped bars' times and the old projections go together, since those projections
    // followed a bar that is gone. With n = 0 nothing is projected and the axis stays at -1.
    for (size_t i = static_cast<size_t>(n); i < m_times.size(); ++i)
        m_times[i] = -1;
    FillProjectedTimes(n);
}

void CDataSet::ReplaceBars(std::span<const std::int32_t> times, const BarColumns& columns)
{
    const int n = static_cast<int>(times.size());
    const std::span<const double> values[] = {columns.open,  columns.high,   columns.low,
                                              columns.close, columns.volume, columns.openInterest};
    for (const std::span<const double>& column : values)
        if (column.size() != times.size())
            return;
    AddStandardFields();
    if (GetFieldCount() < 6)
        return;
    Resize(n); // every bar below falls inside the allocation, as SetBar without growth needs
    // Taken after Resize, which may have moved the storage.
    std::int32_t* axis = m_times.data();
    if (IsMinutes())
        std::copy(times.begin(), times.end(), axis);
    else if (m_interval == INTERVAL_DAILY)
        for (int i = 0; i < n; ++i)
            axis[i] = datasetdetail::AlignToDay(times[static_cast<size_t>(i)]);
    else
        for (int i = 0; i < n; ++i)
            axis[i] = AlignTime(times[static_cast<size_t>(i)]);
    for (int c = 0; c < 6; ++c)
    {
        CField& field = *m_fields[static_cast<size_t>(c)];
        std::copy(values[c].begin(), values[c].end(), field.Values());
        if (field.count() < n)
            field.SetCount(n);
    }
    m_count = std::max(m_count, n);
    // Does nothing unless the old set was longer. The fill after it is therefore still needed:
    // with an equal or larger count, the slots after bar n - 1 may hold projections of the old
    // bars.
    TruncateBars(n);
    FillProjectedTimes(n);
}

// Tells whether the quote adds something to the last daily bar. Open, high and low are compared
// exactly, close and volume not at all; without bars, or for another interval, the answer is true
// and AppendBar's time check decides.
bool CDataSet::SnapshotDiffers(const SnapshotPrices& quote) const
{
    if (m_count == 0 || m_interval != INTERVAL_DAILY)
        return true;
    if (quote.last == NO_VALUE)
        return false;
    const int last = m_count - 1;
    return !(quote.open == GetValue(COL_OPEN, last) && quote.high == GetValue(COL_HIGH, last) &&
             quote.low == GetValue(COL_LOW, last));
}

std::int32_t CDataSet::AlignTime(std::int32_t t) const
{
    if (t == -1)
        return -1;
    const std::int64_t dayStart = datasetdetail::DayStart(t);
    if (m_interval == INTERVAL_DAILY)
        return datasetdetail::ToTime(dayStart);
    if (m_interval == INTERVAL_WEEKLY)
    {
        // Tuesday .. Saturday go back to that week's Monday; Sunday and Monday stay.
        const int weekday = WeekdayOf(t);
        return datasetdetail::ToTime(weekday > 1 ? dayStart - std::int64_t(weekday - 1) * SECONDS_PER_DAY
                                                 : dayStart);
    }
    if (m_interval < 0)
        return datasetdetail::FirstOfMonth(t, 0);
    const std::int64_t b = m_sessionStart;
    const std::int64_t length = std::int64_t(m_interval) * 60;
    const std::int64_t s = t % SECONDS_PER_DAY;
    // Counts whole bars from the session start. With a start at 34200 and 30-minute bars, 10:05 is
    // 36300: 2100 / 1800 = 1, giving 36000, or 10:00.
    if (m_sessionStart < m_sessionEnd || s >= b)
        return datasetdetail::ToTime(dayStart + b + length * ((s - b) / length));
    // After midnight the session began the day before. With a start at 64800 and hourly bars,
    // 01:30 is 27000 seconds into it, so 7 whole bars lead to 01:00 today.
    return datasetdetail::ToTime(dayStart - SECONDS_PER_DAY + b +
                                 length * ((s - b + SECONDS_PER_DAY) / length));
}

// Steps by the calendar alone, so a daily set also gets slots for Saturdays and Sundays.
std::int32_t CDataSet::NextProjectedTime(std::int32_t t) const
{
    if (t == -1)
        return -1;
    switch (m_interval)
    {
    case INTERVAL_DAILY:
        return datasetdetail::ToTime(std::int64_t(t) + SECONDS_PER_DAY);
    case INTERVAL_WEEKLY:
        return datasetdetail::ToTime(t + datasetdetail::WEEK);
    default:
        break;
    }
    if (m_interval < 0)
        return datasetdetail::FirstOfMonth(t, 1);
    std::int64_t next = std::int64_t(t) + std::int64_t(m_interval) * 60;
    const std::int64_t d = next % SECONDS_PER_DAY;
    if (m_sessionStart < m_sessionEnd)
    {
        // A half-hour bar at 15:30 would be followed by 16:00, which is already the exclusive end,
        // so the next slot is 09:30 on the following day.
        if (d >= m_sessionEnd)
            next = datasetdetail::DayStart(next) + SECONDS_PER_DAY + m_sessionStart;
    }
    else if (d >= m_sessionEnd && d < m_sessionStart)
        next = datasetdetail::DayStart(next) + m_sessionStart;
    return datasetdetail::ToTime(next);
}

// Stops at m_count even if the bars themselves hold -1, so the result is a valid start for
// FillProjectedTimes.
int CDataSet::FirstUnusedTailSlot() const
{
    int i = GetTimeAxisSize();
    while (i > m_count && m_times[static_cast<size_t>(i - 1)] == -1)
        --i;
    return i;
}

// Slot start - 1 is the seed, hence start must be at least 1 and that slot must hold a time. Once
// a step leaves the int32 range it yields -1, and the slots after it become -1 as well.
void CDataSet::FillProjectedTimes(int start)
{
    if (m_count == 0 || start < 1 || start > GetTimeAxisSize())
        return;
    std::int32_t t = m_times[static_cast<size_t>(start - 1)];
    if (t == -1)
        return;
    if (m_interval == INTERVAL_DAILY)
    {
        for (size_t i = static_cast<size_t>(start); i < m_times.size(); ++i)
        {
            t = datasetdetail::NextDay(t);
            m_times[i] = t;
        }
        return;
    }
    for (size_t i = static_cast<size_t>(start); i < m_times.size(); ++i)
    {
        t = NextProjectedTime(t);
        m_times[i] = t;
    }
}

// ---- Several sets at once ----------------------------------------------------------------

DataSetLocks::DataSetLocks(std::initializer_list<const CDataSet*> sets) : m_sets(sets)
{
    LockAll();
}

DataSetLocks::DataSetLocks(std::vector<const CDataSet*> sets) : m_sets(std::move(sets))
{
    LockAll();
}

void DataSetLocks::LockAll()
{
    m_sets.erase(std::remove(m_sets.begin(), m_sets.end(), nullptr), m_sets.end());
    // Nulls have to be gone before the comparison dereferences its arguments. Sorting puts
    // repeated sets side by side, which unique needs to drop them. Two threads given {A, B} and
    // {B, A} thus both lock the older set first.
    std::sort(m_sets.begin(), m_sets.end(),
              [](const CDataSet* a, const CDataSet* b) { return a->GetLockOrder() < b->GetLockOrder(); });
    m_sets.erase(std::unique(m_sets.begin(), m_sets.end()), m_sets.end());
    for (const CDataSet* set : m_sets)
        set->Lock();
}

DataSetLocks::~DataSetLocks()
{
    for (auto it = m_sets.rbegin(); it != m_sets.rend(); ++it)
        (*it)->Unlock();
}
