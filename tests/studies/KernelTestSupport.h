#pragma once
// Series fixtures for the indicator kernel tests.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "studies/framework/KernelSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kerneltest
{
inline constexpr double M = DBL_MIN; // a missing value in the tables

// Limits the kernels to one vector width while in scope, then restores the width it found,
// so that a test runs a kernel's baseline body and its wide one alike without changing the
// width other tests run.
class VectorWidthScope
{
public:
    explicit VectorWidthScope(kernel::VectorWidth width) : m_found(kernel::ActiveVectorWidth())
    {
        kernel::LimitVectorWidth(width);
    }
    ~VectorWidthScope() { kernel::LimitVectorWidth(m_found); }
    VectorWidthScope(const VectorWidthScope&) = delete;
    VectorWidthScope& operator=(const VectorWidthScope&) = delete;

private:
    kernel::VectorWidth m_found;
};

inline constexpr kernel::VectorWidth BothWidths[] = {kernel::VectorWidth::Baseline,
                                                     kernel::VectorWidth::Wide};

inline std::string WidthName(kernel::VectorWidth width)
{
    return width == kernel::VectorWidth::Wide ? "wide" : "baseline";
}

// Names the runs of a test over BothWidths.
inline std::string WidthParamName(const ::testing::TestParamInfo<kernel::VectorWidth>& info)
{
    return WidthName(info.param);
}

// A fixture whose test runs under the vector width it is given.
class UnderWidth : public ::testing::TestWithParam<kernel::VectorWidth>
{
    const VectorWidthScope m_width{GetParam()};
};

inline std::unique_ptr<CField> MakeSeries(const std::vector<double>& values, int spare = 0)
{
    auto field = std::make_unique<CField>("input");
    field->Reserve(static_cast<int>(values.size()) + spare, 0);
    for (size_t i = 0; i < values.size(); ++i)
        (*field)[static_cast<int>(i)] = values[i];
    field->SetCount(static_cast<int>(values.size()));
    return field;
}

inline std::unique_ptr<CField> MakeOutput(int capacity)
{
    auto field = std::make_unique<CField>("output");
    field->Reserve(capacity, 0);
    return field;
}

inline std::vector<double> Cells(const CField& field)
{
    std::vector<double> cells;
    for (int i = 0; i < field.count(); ++i)
        cells.push_back(field.value(i));
    return cells;
}

// A series read only through value(), as any derived series is: kernels that read plain
// columns' cells straight must give the same through it.
class ThroughValue : public COperator
{
public:
    explicit ThroughValue(const COperator& series) : m_series(series) {}
    double value(int i) const override { return m_series.value(i); }
    int count() const override { return m_series.count(); }

private:
    const COperator& m_series;
};

// A random walk of bars; with holes, some cells of every column and a leading run are missing.
struct Bars
{
    std::unique_ptr<CField> open;
    std::unique_ptr<CField> high;
    std::unique_ptr<CField> low;
    std::unique_ptr<CField> close;
    std::unique_ptr<CField> volume;

    std::vector<CField*> Columns() const
    {
        return {open.get(), high.get(), low.get(), close.get(), volume.get()};
    }
    void SetCount(int n)
    {
        for (CField* f : Columns())
            f->SetCount(n);
    }
};

inline Bars MakeBars(int n, bool holes, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> step(-1.5, 1.6);
    std::uniform_real_distribution<double> wick(0.0, 1.3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> o, h, l, c;
    double last = 100.0;
    for (int i = 0; i < n; ++i)
    {
        const double open = last + step(random) * 0.3;
        const double close = open + step(random);
        // Some flat bars, so zero ranges and equal moves occur too.
        const bool flat = unit(random) < 0.04;
        o.push_back(flat ? last : open);
        c.push_back(flat ? last : close);
        h.push_back(flat ? last : std::max(open, close) + wick(random));
        l.push_back(flat ? last : std::min(open, close) - wick(random));
        last = c.back();
    }
    if (holes)
    {
        for (auto* column : {&o, &h, &l, &c})
        {
            for (int i = 0; i < n; ++i)
                if (i < 3 || unit(random) < 0.08)
                    (*column)[static_cast<size_t>(i)] = M;
        }
    }
    // Volumes come from their own generator, so the prices stay what they were without them.
    std::mt19937 volumeRandom(seed + 1000);
    std::uniform_int_distribution<int> lots(1, 60);
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(holes && (i < 3 || unit(volumeRandom) < 0.08) ? M : lots(volumeRandom) * 100.0);
    return Bars{MakeSeries(o), MakeSeries(h), MakeSeries(l), MakeSeries(c), MakeSeries(v)};
}
// A data set of hourly bars holding the given columns (open = close), three hours
// apart from the start of a day, so that every eighth bar begins a new day; the future
// slots after them are projected.
inline std::unique_ptr<CDataSet> MakeDataSet(const COperator& high, const COperator& low,
                                             const COperator& close, const COperator& volume)
{
    auto data = std::make_unique<CDataSet>("TEST", 60, true, 0, 0);
    constexpr std::int32_t dayStart = 1700006400; // a multiple of 86400
    for (int i = 0; i < close.count(); ++i)
        data->SetBar(i, dayStart + i * 10800, close.value(i), high.value(i), low.value(i), close.value(i),
                     volume.value(i), 0, false);
    data->FillProjectedTimes(close.count());
    return data;
}

// Every cell of the field against the expected values; M expects a missing cell.
inline void ExpectCells(const CField& field, const std::vector<double>& expected, const std::string& what,
                        double tolerance = 1e-9)
{
    ASSERT_EQ(field.count(), static_cast<int>(expected.size())) << what;
    for (int i = 0; i < field.count(); ++i)
    {
        const double want = expected[static_cast<size_t>(i)];
        if (want == M)
            EXPECT_EQ(field.value(i), M) << what << " at " << i;
        else
            EXPECT_NEAR(field.value(i), want, tolerance) << what << " at " << i;
    }
}
} // namespace kerneltest
