#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// DBL_MIN marks a missing value in every series; no helper treats it as a number.
inline constexpr double NO_VALUE = DBL_MIN;

// Column flags, given when a column is added.
inline constexpr std::uint8_t FIELD_PRIMARY = 2;  // the default output of a column vector
inline constexpr std::uint8_t FIELD_NO_INPUT = 4; // a study output not offered as an input

// The series interface every column and derived series is read through.
class COperator
{
public:
    // DBL_MIN when i is outside the series or the value is missing.
    virtual double value(int i) const = 0;
    virtual int count() const = 0;
    virtual ~COperator() = default;
};

// What a calculation kernel kept of its own state after one bar of its last pass into a
// column, so that the next pass, resumed after that bar, carries on from it instead of
// replaying from further back. The state follows from the input's bars up to `bar` alone:
// a kernel takes it only when the input, the kernel with its parameters and that bar's
// input value are the ones it was kept for, and every pass replaces or drops it.
struct KernelCheckpoint
{
    const COperator* input = nullptr;
    std::uint64_t kernel = 0; // the kernel and its parameters; 0 when nothing is kept
    int bar = -1;
    double inputAtBar = 0.0;
    std::vector<double> state;
};

// A named, growable column of doubles. Cells from count to capacity hold DBL_MIN
// after every grow operation.
class CField : public COperator
{
public:
    explicit CField(std::string name);
    ~CField() override;
    CField(const CField&) = delete;
    CField& operator=(const CField&) = delete;

    double value(int i) const override { return (i < 0 || i >= m_count) ? NO_VALUE : m_values[i]; }
    int count() const override { return m_count; }

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    std::uint8_t Flags() const { return m_flags; }
    void SetFlags(std::uint8_t flags) { m_flags = flags; }
    int Capacity() const { return m_capacity; }

    // Direct cell access for the calculation kernels: indices below the capacity.
    double* Values() { return m_values.get(); }
    const double* Values() const { return m_values.get(); }
    double& operator[](int i) { return m_values[i]; }
    double Cell(int i) const { return m_values[i]; }
    // Grows the capacity when n exceeds it, so value(i) never reads past the array.
    void SetCount(int n);
    // The kernel state kept with the values; clearing, zeroing, copying into or shifting
    // the column drops it.
    KernelCheckpoint& Checkpoint() { return m_checkpoint; }
    void DropCheckpoint() { m_checkpoint.kernel = 0; }

    void Reserve(int n, int extra, double fill = NO_VALUE);
    void Clear();
    void ClearTail();
    void ClearFrom(int i);
    void ZeroAll();
    // Copies source values a .. source count - b - 1 into the same cells, growing as needed;
    // count becomes source count - b (never below 0).
    void CopyFrom(const COperator& source, int a, int b);

private:
    std::string m_name;
    std::unique_ptr<double[]> m_values;
    int m_capacity = 0;
    std::uint8_t m_flags = 0;
    int m_count = 0;
    KernelCheckpoint m_checkpoint;
};

// The column vector: an ordered vector of owned columns; a column's number is its index.
using FieldVector = std::vector<std::unique_ptr<CField>>;

int AddField(FieldVector& fields, const std::string& name, std::uint8_t flags);
void GrowFields(FieldVector& fields, int from, int n, int extra, bool clearTail);
void ClearFields(FieldVector& fields);
void SetFieldCounts(FieldVector& fields, int n);
void ShiftFields(FieldVector& fields, int n);
void DeleteFields(FieldVector& fields);
void ReleaseFields(FieldVector& fields);

// Read-only scans over any series; none of them locks anything.
double SeriesLastValid(const COperator& s, int i);
int SeriesFirstValidIndex(const COperator& s, int i, double& value);
int SeriesLastValidIndex(const COperator& s, int n, double& value);
double SeriesMin(const COperator& s, int a, int b);
double SeriesMax(const COperator& s, int a, int b);
double SeriesMaxAbs(const COperator& s, int a, int b);
void SeriesMinMax(const COperator& s, int a, int b, double& min, double& max);
void SeriesExtendMinMax(const COperator& s, int a, int b, double& min, double& max);
int SeriesHighRun(const COperator& s, int i);
int SeriesLowRun(const COperator& s, int i);
double SeriesSum(const COperator& s, int end, int n);
int SeriesBarsSinceSignChange(const COperator& s, int i);
