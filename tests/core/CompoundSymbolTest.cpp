#include "core/data/CompoundSymbol.h"
#include "core/util/NumberText.h"

#include <gtest/gtest.h>

#include <string>

namespace compoundsymboltest
{
// "IBM MSFT op2 base{10000,}": one word per element, so a table row reads like the list.
std::string Describe(const CompoundExpression& expression)
{
    std::string out;
    for (const CompoundElement& element : expression)
    {
        if (!out.empty())
            out += ' ';
        switch (element.Kind())
        {
        case COMPOUND_SYMBOL:
            out += element.SymbolText().empty() ? std::string("#") : "[" + element.SymbolText() + "]";
            break;
        case COMPOUND_COEFFICIENT:
            out += "c" + NumberToText(element.CoefficientValue());
            break;
        case COMPOUND_OPERATOR:
            out += "op" + std::to_string(element.OperatorCode());
            break;
        case COMPOUND_BASE:
            if (element.BaseTerm().coefficient == DBL_MIN)
                out += "base{none," + element.BaseTerm().symbol + "}";
            else
                out += "base{" + NumberToText(element.BaseTerm().coefficient) + "," +
                       element.BaseTerm().symbol + "}";
            break;
        }
    }
    return out;
}

struct ParseCase
{
    const char* text;
    const char* elements; // "" when the parse fails
    const char* textForm; // FormatCompoundSymbol of the parse
};

// Symbols in brackets, "#" a plain number, c a coefficient, op an operator.
const ParseCase parseCases[] = {
    {"=IBM-MSFT", "[IBM] [MSFT] op2", "=IBM-MSFT"},
    {"= 2 SPY - 3 QQQ ", "[SPY] c2 [QQQ] c3 op2", "=2 SPY-3 QQQ"},
    {"=A+B*C", "[A] [B] [C] op3 op1", "=A+B*C"},
    {"=A*B+C", "[A] [B] op3 [C] op1", "=A*B+C"},
    {"=A+B*C*D", "[A] [B] [C] op3 op1 [D] op3", "=A+B*C*D"},
    {"=A-B*C/D", "[A] [B] [C] op3 op2 [D] op4", "=A-B*C/D"},
    {"=A-B-C", "[A] [B] op2 [C] op2", "=A-B-C"},
    {"=A/B/C", "[A] [B] op4 [C] op4", "=A/B/C"},
    {"=-2 IBM", "[IBM] c-2", "=-2 IBM"},
    {"=-IBM", "[IBM] c-1", "=-1 IBM"},
    {"=2*IBM", "# c2 [IBM] op3", "=2 *IBM"},
    {"=10000,IBM-MSFT", "[IBM] [MSFT] op2 base{10000,}", "=10000,IBM-MSFT"},
    {"=,IBM+MSFT", "[IBM] [MSFT] op1 base{1,IBM}", "=IBM,IBM+MSFT"},
    {"=2 SPY,IBM", "[IBM] base{2,SPY}", "=2 SPY,IBM"},
    {"=,-IBM", "[IBM] c-1 base{1,IBM}", "=IBM,-1 IBM"},
    {"=1,IBM", "[IBM] base{1,}", "=1,IBM"},
    {"=IBM", "[IBM]", "=IBM"},
    {"=IBM+", "[IBM]", "=IBM"},
    {"=A+B*", "[A] [B]", ""},
    {"=-2", "# c-2", "=-2 "},
    {"=1+IBM", "# [IBM] op1", "=1 +IBM"},
    {"=2.5", "# c2.5", "=2.5 "},
    // The coefficient is the text before the symbol alone, so that the text form reads back.
    {"=1e3 IBM", "[e3 IBM]", "=e3 IBM"},
    {"=1000 e3 IBM", "[e3 IBM] c1000", "=1000 e3 IBM"},
    {"=2E5XYZ+B", "[E5XYZ] c2 [B] op1", "=2 E5XYZ+B"},
    {"=0x10 A", "", ""},
    {"=1e999 IBM", "[e999 IBM]", "=e999 IBM"},
    {"=IBM 2", "[IBM 2]", "=IBM 2"},
    {"=$SPX+@ES", "[$SPX] [@ES] op1", "=$SPX+@ES"},
    // Coefficients keep every digit and never take an exponent form, whose sign would split them.
    {"=0.1234567 IBM", "[IBM] c0.1234567", "=0.1234567 IBM"},
    {"=1000000 AAPL", "[AAPL] c1000000", "=1000000 AAPL"},
    {"=0.0000001 AAPL", "[AAPL] c0.0000001", "=0.0000001 AAPL"},
    {"=1e-7 AAPL", "[e] [AAPL] c7 op2", "=e-7 AAPL"}, // the text form must never write this
    {"=0.1 A,B", "[B] base{0.1,A}", "=0.1 A,B"},
    // "--" cancels.
    {"=--2 AAPL", "[AAPL] c2", "=2 AAPL"},
    {"=---IBM", "[IBM] c-1", "=-1 IBM"},
    {"=X,--IBM", "[IBM] base{1,X}", "=X,IBM"},
    // Quoted symbols read back what the text form writes for symbols it must quote.
    {"='BRK-B'+IBM", "[BRK-B] [IBM] op1", "='BRK-B'+IBM"},
    {"=2 '1ABC'", "[1ABC] c2", "=2 '1ABC'"},
    {"=\"A,B\"/C", "[A,B] [C] op4", "='A,B'/C"},
    {"='A,B',C", "[C] base{1,A,B}", "='A,B',C"},
    {"=2 'A,B',C", "[C] base{2,A,B}", "=2 'A,B',C"},
    {"='_X'+'%Y'-'#Z'", "[_X] [%Y] op1 [#Z] op2", "='_X'+'%Y'-'#Z'"},
    {"='A\"B'", "[A\"B]", "='A\"B'"},
    {"=\"A'B\"", "[A'B]", "=\"A'B\""},
    {"='\xC3\x84X'*'X\xC3\x84'", "[\xC3\x84X] [X\xC3\x84] op3", "='\xC3\x84X'*'X\xC3\x84'"},
    {"=' IBM '", "[IBM]", "=IBM"},
    // Failures.
    {"=", "", ""},
    {"=   ", "", ""},
    {"IBM", "", ""},
    {"", "", ""},
    {"=0 IBM", "", ""},
    {"=IBM*0", "", ""},
    {"=*IBM", "", ""},
    {"=/IBM", "", ""},
    {"=+IBM", "", ""},
    {"=IBM+*MSFT", "", ""},
    {"=IBM,MSFT,QQQ", "", ""},
    {"=IBM+MSFT,QQQ", "", ""},
    {"=,+IBM", "", ""},
    {"=IBM^MSFT", "", ""},
    {"=IBM MSFT+", "[IBM MSFT]", "=IBM MSFT"},
    {"=#IBM", "", ""},
    {"=_X", "", ""},
    {"=--", "", ""},
    {"='IBM", "", ""},
    {"=''", "", ""},
    {"='=A-B'", "", ""},
    {"='A' B", "", ""},
};

TEST(CompoundSymbolTest, ParsesIntoPostfixElementsAndFormatsBack)
{
    for (const ParseCase& c : parseCases)
    {
        SCOPED_TRACE(c.text);
        const CompoundExpression parsed = ParseCompoundSymbol(c.text);
        EXPECT_EQ(Describe(parsed), c.elements);
        EXPECT_EQ(FormatCompoundSymbol(parsed), c.textForm);
    }
    // A coefficient past the range of a double fails like a zero one.
    EXPECT_TRUE(ParseCompoundSymbol("=" + std::string(400, '9') + " IBM").empty());
}

// The text form parses to the same list again, so normalising twice changes nothing.
TEST(CompoundSymbolTest, TextFormIsAFixedPoint)
{
    for (const ParseCase& c : parseCases)
    {
        if (*c.textForm == '\0')
            continue;
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Describe(ParseCompoundSymbol(c.textForm)), c.elements);
        EXPECT_EQ(NormalizeCompoundSymbol(c.textForm), c.textForm);
    }
    EXPECT_NE(ParseCompoundSymbol("=0.1234567 IBM"), ParseCompoundSymbol("=0.123457 IBM"));
}

TEST(CompoundSymbolTest, NormalizeKeepsTextsWithoutOneForm)
{
    const struct
    {
        const char* text;
        const char* normal;
    } cases[] = {
        {"IBM", "IBM"}, // not compound
        {"", ""},
        {"=", "="}, // nothing to parse
        {"=  ", "=  "},
        {"=A+B*", "=A+B*"},   // two operands left
        {"=0 IBM", "=0 IBM"}, // did not parse
        {"= ibm - msft", "=ibm-msft"},
        {"=1+IBM", "=1 +IBM"},
        {"=,IBM+MSFT", "=IBM,IBM+MSFT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeCompoundSymbol(c.text), c.normal) << c.text;
}

TEST(CompoundSymbolTest, FormatRejectsUnbalancedListsAndQuotesOddSymbols)
{
    using E = CompoundElement;
    EXPECT_EQ(FormatCompoundSymbol({}), "");
    EXPECT_EQ(FormatCompoundSymbol({E::Operator(COMPOUND_ADD)}), "");
    EXPECT_EQ(FormatCompoundSymbol({E::Coefficient(2)}), "");
    EXPECT_EQ(FormatCompoundSymbol({E::Symbol("A"), E::Symbol("B")}), "");
    EXPECT_EQ(FormatCompoundSymbol({E::Base(2, "X")}), "");
    // A plain number shows its value even when the coefficient is 1.
    EXPECT_EQ(FormatCompoundSymbol({E::Symbol(""), E::Symbol("IBM"), E::Operator(COMPOUND_MULTIPLY)}),
              "=1 *IBM");
    EXPECT_EQ(FormatCompoundSymbol({E::Symbol(""), E::Coefficient(1)}), "=1 ");
    EXPECT_EQ(FormatCompoundSymbol({E::Symbol(".5X"), E::Symbol("A/B"), E::Operator(COMPOUND_SUBTRACT)}),
              "='.5X'-'A/B'");
    // A symbol no text can read back as has no text form.
    EXPECT_EQ(FormatCompoundSymbol({E::Symbol("A'B\"C")}), "");
    EXPECT_EQ(FormatCompoundSymbol({E::Symbol(" A")}), "");
    EXPECT_EQ(FormatCompoundSymbol({E::Symbol("=A")}), "");
    EXPECT_EQ(FormatCompoundSymbol({E::Symbol("A"), E::Base(1, "B^C")}), "");
    // A base without a coefficient writes nothing.
    EXPECT_EQ(FormatCompoundSymbol({E::Symbol("IBM"), E::Base(DBL_MIN, "SPY")}), "=IBM");
    EXPECT_EQ(FormatCompoundSymbol({E::Symbol("IBM"), E::Base(3, "SPY")}), "=3 SPY,IBM");
}
} // namespace compoundsymboltest
