#pragma once
// Series computed bar by bar from one to three other series. Built on the stack
// around their inputs and handed to a kernel wherever a series is expected, so no
// column has to be filled for an intermediate result. They hold references only:
// the inputs must outlive them. Nothing is cached; every read reads the inputs.
// A value is missing (DBL_MIN) as soon as an input it needs is missing.
//
// A kernel reads them a block of bars at a time (Fetch), each input's block straight from a
// plain column's cells or fetched from the series behind it, and one bar at a time through
// value(), which reads a plain column's cells without a virtual call of its own.

#include "core/data/Field.h"

#include <typeinfo>

// A series that hands out the values of a block of bars in one call, as a kernel reads its
// input: out[i - from] = value(i) for every bar i of [from, to) (from <= to), the same values
// bit for bit, bars outside the series missing.
class CSeriesOperator : public COperator
{
public:
    virtual void Fetch(int from, int to, double* out) const = 0;
};

// An input of an operator: the series, and its cells when it is a plain column.
class COperatorInput
{
public:
    explicit COperatorInput(const COperator& series)
        : m_series(series),
          m_plain(typeid(series) == typeid(CField) ? static_cast<const CField*>(&series) : nullptr)
    {
    }
    const COperator& Series() const { return m_series; }
    int count() const { return m_series.count(); }
    // The value at bar i: a plain column's cell without the virtual call.
    double value(int i) const { return m_plain ? m_plain->CField::value(i) : m_series.value(i); }
    // Bars [from, to) of a plain column that holds them all: its own cells; else null.
    const double* Cells(int from, int to) const;
    // Bars [from, to): a plain column's own cells where it holds them all, else the values
    // written into `room` (to - from cells), which is returned.
    const double* Block(int from, int to, double* room) const;

private:
    const COperator& m_series;
    const CField* m_plain;
};

// (a + b + c) / 3, typically of high, low and close.
class CTypicalPriceOperator : public CSeriesOperator
{
public:
    CTypicalPriceOperator(const COperator& a, const COperator& b, const COperator& c) : m_a(a), m_b(b), m_c(c)
    {
    }
    double value(int i) const override;
    int count() const override;
    void Fetch(int from, int to, double* out) const override;

private:
    COperatorInput m_a;
    COperatorInput m_b;
    COperatorInput m_c;
};

// (a + b) x 0.5, typically of high and low.
class CAveragePriceOperator : public CSeriesOperator
{
public:
    CAveragePriceOperator(const COperator& a, const COperator& b) : m_a(a), m_b(b) {}
    double value(int i) const override;
    int count() const override;
    void Fetch(int from, int to, double* out) const override;

private:
    COperatorInput m_a;
    COperatorInput m_b;
};

// K - x.
class CInvertOperator : public CSeriesOperator
{
public:
    CInvertOperator(const COperator& x, double k) : m_x(x), m_k(k) {}
    double value(int i) const override;
    int count() const override { return m_x.count(); }
    void Fetch(int from, int to, double* out) const override;

private:
    COperatorInput m_x;
    double m_k;
};

// |x[i] - x[i - n]|; the lagged value is read at i - n exactly, so it is missing for i < n.
class CAbsMomentumOperator : public CSeriesOperator
{
public:
    CAbsMomentumOperator(const COperator& x, int lag) : m_x(x), m_lag(lag) {}
    double value(int i) const override;
    int count() const override { return m_x.count(); }
    void Fetch(int from, int to, double* out) const override;

private:
    COperatorInput m_x;
    int m_lag;
};

// max(C, H) - min(C, L) with C the close of bar i - 1 (read at i - 1 exactly);
// H - L when that close is missing, which includes bar 0.
class CTrueRangeOperator : public CSeriesOperator
{
public:
    CTrueRangeOperator(const COperator& high, const COperator& low, const COperator& close)
        : m_high(high), m_low(low), m_close(close)
    {
    }
    double value(int i) const override;
    int count() const override { return m_close.count(); }
    void Fetch(int from, int to, double* out) const override;

private:
    COperatorInput m_high;
    COperatorInput m_low;
    COperatorInput m_close;
};

// |a - b|.
class CAbsDiffOperator : public CSeriesOperator
{
public:
    CAbsDiffOperator(const COperator& a, const COperator& b) : m_a(a), m_b(b) {}
    double value(int i) const override;
    int count() const override;
    void Fetch(int from, int to, double* out) const override;

private:
    COperatorInput m_a;
    COperatorInput m_b;
};

// |x|.
class CAbsValueOperator : public CSeriesOperator
{
public:
    explicit CAbsValueOperator(const COperator& x) : m_x(x) {}
    double value(int i) const override;
    int count() const override { return m_x.count(); }
    void Fetch(int from, int to, double* out) const override;

private:
    COperatorInput m_x;
};
