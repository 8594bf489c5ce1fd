#pragma once
// Series computed bar by bar from one to three other series. Built on the stack
// around their inputs and handed to a kernel wherever a series is expected, so no
// column has to be filled for an intermediate result. They hold references only:
// the inputs must outlive them. Nothing is cached; every read reads the inputs.
// A value is missing (DBL_MIN) as soon as an input it needs is missing.

#include "core/data/Field.h"

// (a + b + c) / 3, typically of high, low and close.
class CTypicalPriceOperator : public COperator
{
public:
    CTypicalPriceOperator(const COperator& a, const COperator& b, const COperator& c) : m_a(a), m_b(b), m_c(c)
    {
    }
    double value(int i) const override;
    int count() const override;

private:
    const COperator& m_a;
    const COperator& m_b;
    const COperator& m_c;
};

// (a + b) x 0.5, typically of high and low.
class CAveragePriceOperator : public COperator
{
public:
    CAveragePriceOperator(const COperator& a, const COperator& b) : m_a(a), m_b(b) {}
    double value(int i) const override;
    int count() const override;

    const COperator& First() const { return m_a; }
    const COperator& Second() const { return m_b; }

private:
    const COperator& m_a;
    const COperator& m_b;
};

// K - x.
class CInvertOperator : public COperator
{
public:
    CInvertOperator(const COperator& x, double k) : m_x(x), m_k(k) {}
    double value(int i) const override;
    int count() const override { return m_x.count(); }

private:
    const COperator& m_x;
    double m_k;
};

// |x[i] - x[i - n]|; the lagged value is read at i - n exactly, so it is missing for i < n.
class CAbsMomentumOperator : public COperator
{
public:
    CAbsMomentumOperator(const COperator& x, int lag) : m_x(x), m_lag(lag) {}
    double value(int i) const override;
    int count() const override { return m_x.count(); }

private:
    const COperator& m_x;
    int m_lag;
};

// max(C, H) - min(C, L) with C the close of bar i - 1 (read at i - 1 exactly);
// H - L when that close is missing, which includes bar 0.
class CTrueRangeOperator : public COperator
{
public:
    CTrueRangeOperator(const COperator& high, const COperator& low, const COperator& close)
        : m_high(high), m_low(low), m_close(close)
    {
    }
    double value(int i) const override;
    int count() const override { return m_close.count(); }

    const COperator& High() const { return m_high; }
    const COperator& Low() const { return m_low; }
    const COperator& Close() const { return m_close; }

private:
    const COperator& m_high;
    const COperator& m_low;
    const COperator& m_close;
};

// |a - b|.
class CAbsDiffOperator : public COperator
{
public:
    CAbsDiffOperator(const COperator& a, const COperator& b) : m_a(a), m_b(b) {}
    double value(int i) const override;
    int count() const override;

private:
    const COperator& m_a;
    const COperator& m_b;
};

// |x|.
class CAbsValueOperator : public COperator
{
public:
    explicit CAbsValueOperator(const COperator& x) : m_x(x) {}
    double value(int i) const override;
    int count() const override { return m_x.count(); }

private:
    const COperator& m_x;
};
