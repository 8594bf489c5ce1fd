#pragma once

#include <boost/variant.hpp>

#include <cfloat>
#include <string>
#include <utility>
#include <vector>

// Elements of a parsed compound "=" symbol, in postfix order.

// An operand: the quotes or bars of a symbol; an empty text is a plain number.
struct CompoundSymbolTerm
{
    std::string text;
};

// Multiplies the operand just pushed.
struct CompoundCoefficient
{
    double value = 1.0;
};

enum CompoundOperatorCode
{
    COMPOUND_ADD = 1,
    COMPOUND_SUBTRACT = 2,
    COMPOUND_MULTIPLY = 3,
    COMPOUND_DIVIDE = 4,
};

struct CompoundOperator
{
    int code = COMPOUND_ADD;
};

// The term written before a comma; it weights the legs of a compound quote and takes no part
// in the values. Coefficient DBL_MIN means none.
struct CompoundBase
{
    double coefficient = DBL_MIN;
    std::string symbol;
};

enum CompoundElementKind
{
    COMPOUND_SYMBOL = 0,
    COMPOUND_COEFFICIENT = 1,
    COMPOUND_OPERATOR = 2,
    COMPOUND_BASE = 3,
};

// One element; the kind is the index of the alternative held.
class CompoundElement
{
public:
    using Value = boost::variant<CompoundSymbolTerm, CompoundCoefficient, CompoundOperator, CompoundBase>;

    CompoundElement() = default;
    CompoundElement(Value value) : m_value(std::move(value)) {}

    static CompoundElement Symbol(std::string text) { return Value(CompoundSymbolTerm{std::move(text)}); }
    static CompoundElement Coefficient(double value) { return Value(CompoundCoefficient{value}); }
    static CompoundElement Operator(int code) { return Value(CompoundOperator{code}); }
    static CompoundElement Base(double coefficient, std::string symbol)
    {
        return Value(CompoundBase{coefficient, std::move(symbol)});
    }

    CompoundElementKind Kind() const { return static_cast<CompoundElementKind>(m_value.which()); }
    // Each valid only for its own kind.
    const std::string& SymbolText() const { return boost::get<CompoundSymbolTerm>(m_value).text; }
    double CoefficientValue() const { return boost::get<CompoundCoefficient>(m_value).value; }
    int OperatorCode() const { return boost::get<CompoundOperator>(m_value).code; }
    const CompoundBase& BaseTerm() const { return boost::get<CompoundBase>(m_value); }

    bool operator==(const CompoundElement& other) const;
    bool operator!=(const CompoundElement& other) const { return !(*this == other); }

private:
    Value m_value;
};

// Postfix list; empty for a text that is no compound symbol or did not parse.
using CompoundExpression = std::vector<CompoundElement>;

CompoundExpression ParseCompoundSymbol(const std::string& text);
// "=" and the infix text; "" unless the list reduces to exactly one operand.
std::string FormatCompoundSymbol(const CompoundExpression& expression);
// The one text form of a compound symbol; any other text, or one that does not parse, unchanged.
std::string NormalizeCompoundSymbol(const std::string& text);

// One operator of an expression applied to two values; a missing input, a
// division by zero or an overflow gives the missing value DBL_MIN.
double ApplyCompoundOperator(int code, double left, double right);
