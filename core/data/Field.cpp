/*
 * Keeps one value per bar in a growable buffer, and computes extremes, sums and runs over such
 * series. A field's count says how many cells are in use; the buffer may be larger, and the cells
 * past the count matter because a later SetCount exposes them as they are. The FieldVector
 * functions apply the same steps to a set of columns. The Series functions read through COperator
 * and treat NO_VALUE as a gap.
 */
#include "core/data/Field.h"

#include <algorithm>
#include <cmath>

CField::CField(std::string name) : m_name(std::move(name)) {}

CField::~CField() = default;

void CField::Reserve(int n, int extra, double fill)
{
    // A large enough buffer is left untouched, so the fill reaches new buffers only. With 80 of
    // 100 cells used, asking for 120 plus 30 extra gives 150 cells: 80 kept, 70 filled.
    if (m_capacity >= n)
        return;
    const int capacity = n + std::max(extra, 0);
    auto values = std::make_unique<double[]>(static_cast<size_t>(capacity));
    const int kept = std::min(m_count, m_capacity);
    if (kept > 0)
        std::copy(m_values.get(), m_values.get() + kept, values.get());
    std::fill(values.get() + kept, values.get() + capacity, fill);
    m_values = std::move(values);
    m_capacity = capacity;
}

namespace fielddetail
{
// Growth that the caller did not reserve for still leaves room for the next bars.
int Spare(int n)
{
    // 100 bars get 60 spare cells, 1000 get 250.
    return std::max(60, n / 4);
}
} // namespace fielddetail

void CField::SetCount(int n)
{
    n = std::max(n, 0);
    Reserve(n, fielddetail::Spare(n));
    // Cells that come into the count are not reset, and shrinking keeps the buffer.
    m_count = n;
}

void CField::Clear()
{
    m_count = 0;
    ClearFrom(0);
}

void CField::ClearTail()
{
    ClearFrom(m_count);
}

void CField::ClearFrom(int i)
{
    i = std::max(i, 0);
    // A checkpoint at bar 50 is dropped by a clear from 51 or lower and survives one from 52.
    if (i <= m_checkpoint.bar + 1)
        DropCheckpoint();
    if (i < m_capacity)
        std::fill(m_values.get() + i, m_values.get() + m_capacity, NO_VALUE);
}

void CField::ZeroAll()
{
    DropCheckpoint();
    if (m_capacity > 0)
        std::fill(m_values.get(), m_values.get() + m_capacity, 0.0);
}

void CField::CopyFrom(const COperator& source, int a, int b)
{
    // Skips a cells at the front and b at the end without moving the rest: from 100 bars with a =
    // 10 and b = 5, cells 10 to 94 are copied and the count becomes 95. Cells below a are not
    // written.
    const int end = std::max(source.count() - b, 0);
    DropCheckpoint();
    Reserve(end, fielddetail::Spare(end));
    for (int i = std::max(a, 0); i < end; ++i)
        m_values[i] = source.value(i);
    m_count = end;
}

int AddField(FieldVector& fields, const std::string& name, std::uint8_t flags)
{
    auto field = std::make_unique<CField>(name);
    field->SetFlags(field->Flags() | flags);
    fields.push_back(std::move(field));
    return static_cast<int>(fields.size()) - 1;
}

void GrowFields(FieldVector& fields, int from, int n, int extra, bool clearTail)
{
    for (size_t c = static_cast<size_t>(std::max(from, 0)); c < fields.size(); ++c)
    {
        fields[c]->Reserve(n, extra, NO_VALUE);
        // Reserve leaves old values past the count when the buffer was already large enough; this
        // wipes them.
        if (clearTail)
            fields[c]->ClearTail();
    }
}

void ClearFields(FieldVector& fields)
{
    for (auto& field : fields)
        field->Clear();
}

void SetFieldCounts(FieldVector& fields, int n)
{
    for (auto& field : fields)
        field->SetCount(n);
}

void ShiftFields(FieldVector& fields, int n)
{
    if (n <= 0)
        return;
    for (auto& field : fields)
    {
        const int count = field->count();
        field->DropCheckpoint();
        field->Reserve(count + n, fielddetail::Spare(count + n));
        double* values = field->Values();
        // The ranges overlap, so copying runs from the end. Shifting 1, 2, 3 by two gives 1, 2, 1,
        // 2, 3: the first n cells keep old values until the caller writes them.
        std::copy_backward(values, values + count, values + count + n);
        field->SetCount(count + n);
    }
}

void DeleteFields(FieldVector& fields)
{
    FieldVector().swap(fields);
}

void ReleaseFields(FieldVector& fields)
{
    fields.clear();
}

namespace fielddetail
{
// Clamps [a, b] to the indices a series holds; false when nothing is left.
bool ClampRange(const COperator& s, int& a, int& b)
{
    a = std::max(a, 0);
    b = std::min(b, s.count() - 1);
    return a <= b;
}

template <class Compare> int Run(const COperator& s, int i, Compare keepsRun)
{
    // Earlier bars are compared with bar i itself, not with their neighbour, and bar i is not
    // counted. For 5, 3, 4, 4 and i = 3 the high run is 2; a gap also ends it.
    const double v = s.value(i);
    if (v == NO_VALUE)
        return 0;
    int run = 0;
    for (int j = i - 1; j >= 0; --j)
    {
        const double w = s.value(j);
        if (w == NO_VALUE || !keepsRun(w, v))
            break;
        ++run;
    }
    return run;
}
} // namespace fielddetail

double SeriesLastValid(const COperator& s, int i)
{
    if (i < 0)
        return NO_VALUE;
    for (int j = std::min(i, s.count() - 1); j >= 0; --j)
    {
        const double v = s.value(j);
        if (v != NO_VALUE)
            return v;
    }
    return NO_VALUE;
}

int SeriesFirstValidIndex(const COperator& s, int i, double& value)
{
    for (int j = std::max(i, 0); j < s.count(); ++j)
    {
        value = s.value(j);
        if (value != NO_VALUE)
            return j;
    }
    return -1;
}

int SeriesLastValidIndex(const COperator& s, int n, double& value)
{
    if (n > s.count() && n > 0)
    {
        value = NO_VALUE; // what reading the cells past the end would give
        n = s.count();
    }
    // n is a count, so the search starts at n - 1. With n of zero or less, value is left
    // unchanged.
    for (int j = n - 1; j >= 0; --j)
    {
        value = s.value(j);
        if (value != NO_VALUE)
            return j;
    }
    return -1;
}

double SeriesMin(const COperator& s, int a, int b)
{
    double min = DBL_MAX;
    double max = -DBL_MAX;
    SeriesMinMax(s, a, b, min, max);
    return min == DBL_MAX ? NO_VALUE : min;
}

double SeriesMax(const COperator& s, int a, int b)
{
    double min = DBL_MAX;
    double max = -DBL_MAX;
    SeriesMinMax(s, a, b, min, max);
    return max == -DBL_MAX ? NO_VALUE : max;
}

double SeriesMaxAbs(const COperator& s, int a, int b)
{
    // No absolute value is negative, so -1 surviving means no valid cell was found.
    double result = -1.0;
    if (fielddetail::ClampRange(s, a, b))
    {
        for (int i = a; i <= b; ++i)
        {
            const double v = s.value(i);
            if (v != NO_VALUE)
                result = std::max(result, std::fabs(v));
        }
    }
    return result < 0.0 ? NO_VALUE : result;
}

void SeriesMinMax(const COperator& s, int a, int b, double& min, double& max)
{
    min = DBL_MAX;
    max = -DBL_MAX;
    SeriesExtendMinMax(s, a, b, min, max);
}

void SeriesExtendMinMax(const COperator& s, int a, int b, double& min, double& max)
{
    // The bounds passed in stay in play, so calls can be chained over several series; a range
    // without valid cells leaves them unchanged.
    if (!fielddetail::ClampRange(s, a, b))
        return;
    for (int i = a; i <= b; ++i)
    {
        const double v = s.value(i);
        if (v == NO_VALUE)
            continue;
        min = std::min(min, v);
        max = std::max(max, v);
    }
}

int SeriesHighRun(const COperator& s, int i)
{
    return fielddetail::Run(s, i, [](double w, double v) { return w <= v; });
}

int SeriesLowRun(const COperator& s, int i)
{
    return fielddetail::Run(s, i, [](double w, double v) { return w >= v; });
}

double SeriesSum(const COperator& s, int end, int n)
{
    // The window is fixed before clamping: with 8 bars, end 9 and n 5, only cells 5 to 7 are
    // summed. Gaps are not made up from earlier bars.
    int a = std::max(0, end - n + 1);
    double sum = 0.0;
    if (!fielddetail::ClampRange(s, a, end))
        return sum;
    for (int i = a; i <= end; ++i)
    {
        const double v = s.value(i);
        if (v != NO_VALUE)
            sum += v;
    }
    return sum;
}

int SeriesBarsSinceSignChange(const COperator& s, int i)
{
    if (i < 0)
        return 0;
    int last = std::min(i, s.count() - 1);
    double v = NO_VALUE;
    while (last >= 0 && (v = s.value(last)) == NO_VALUE)
        --last;
    if (last < 0 || v == 0.0)
        return 0;
    for (int j = last - 1; j >= 0; --j)
    {
        const double w = s.value(j);
        // Zeros and gaps do not count as a change. For -2, 0, 3, 1 and i = 3 the result is 3,
        // measured from the last valid bar at or before i.
        if (w != NO_VALUE && ((v > 0.0 && w < 0.0) || (v < 0.0 && w > 0.0)))
            return last - j;
    }
    return 0;
}
