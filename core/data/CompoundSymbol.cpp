#include "core/data/CompoundSymbol.h"

#include "core/data/SymbolText.h"
#include "core/util/NumberText.h"

#include <boost/tokenizer.hpp>

#include <algorithm>
#include <cmath>

namespace compoundsymboldetail
{
struct ElementEquals : boost::static_visitor<bool>
{
    template <typename A, typename B> bool operator()(const A&, const B&) const { return false; }
    bool operator()(const CompoundSymbolTerm& a, const CompoundSymbolTerm& b) const
    {
        return a.text == b.text;
    }
    bool operator()(const CompoundCoefficient& a, const CompoundCoefficient& b) const
    {
        return a.value == b.value;
    }
    bool operator()(const CompoundOperator& a, const CompoundOperator& b) const { return a.code == b.code; }
    bool operator()(const CompoundBase& a, const CompoundBase& b) const
    {
        return a.coefficient == b.coefficient && a.symbol == b.symbol;
    }
};

bool IsQuoteChar(const std::string& token)
{
    return token == "'" || token == "\"";
}

int OperatorCode(const std::string& token)
{
    if (token.size() != 1)
        return 0;
    switch (token[0])
    {
    case '+':
        return COMPOUND_ADD;
    case '-':
        return COMPOUND_SUBTRACT;
    case '*':
        return COMPOUND_MULTIPLY;
    case '/':
        return COMPOUND_DIVIDE;
    default:
        return 0;
    }
}

char OperatorChar(int code)
{
    static const char chars[] = "?+-*/";
    return code >= COMPOUND_ADD && code <= COMPOUND_DIVIDE ? chars[code] : '?';
}

bool IsDelimiter(const std::string& token)
{
    return token == "," || OperatorCode(token) != 0 || IsQuoteChar(token);
}

std::string TrimSpaces(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A letter of the C locale: the user's locale may call single bytes of other
// scripts letters, and symbol texts must not read differently from user to user.
bool IsSymbolStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '@' || c == '^';
}

// A coefficient in plain decimals with every digit needed to read back the
// same value: an exponent form would be cut at its sign, and rounding would
// change the expression.
std::string FormatNumber(double value)
{
    return NumberToText(value);
}

// A token after quoted symbols are joined: an operator, a comma or an operand. A quoted
// operand keeps the text written before the quote as its prefix.
struct Token
{
    enum Kind
    {
        OPERAND,
        OPERATOR,
        COMMA,
    } kind = OPERAND;
    std::string text;
    bool quoted = false;
    std::string quotedSymbol;
};

// The text is cut at each of the seven delimiters (kept) and at "^" (dropped). A quote
// opens a symbol that runs verbatim to the same quote character.
bool Tokenize(const std::string& body, std::vector<Token>& out)
{
    const boost::char_separator<char> separator("^", "\"'+*-/,");
    const boost::tokenizer<boost::char_separator<char>> tokenizer(body, separator);
    const std::vector<std::string> raw(tokenizer.begin(), tokenizer.end());
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        const std::string& token = raw[i];
        if (token == ",")
            out.push_back({Token::COMMA, token, false, {}});
        else if (OperatorCode(token) != 0)
            out.push_back({Token::OPERATOR, token, false, {}});
        else if (!IsQuoteChar(token))
            out.push_back({Token::OPERAND, token, false, {}});
        else
        {
            std::size_t close = i + 1;
            std::string symbol;
            while (close < raw.size() && raw[close] != token)
                symbol += raw[close++];
            symbol = TrimSpaces(symbol);
            // Unclosed, empty, or a compound inside a compound.
            if (close == raw.size() || symbol.empty() || symbol[0] == '=')
                return false;
            Token quoted{Token::OPERAND, {}, true, symbol};
            if (!out.empty() && out.back().kind == Token::OPERAND && !out.back().quoted)
            {
                quoted.text = out.back().text;
                out.pop_back();
            }
            i = close;
            // Only spaces may follow the closing quote inside the operand.
            if (i + 1 < raw.size() && !IsDelimiter(raw[i + 1]))
            {
                if (!TrimSpaces(raw[i + 1]).empty())
                    return false;
                ++i;
            }
            out.push_back(std::move(quoted));
        }
    }
    return true;
}

class Parser
{
public:
    bool Run(const std::vector<Token>& tokens)
    {
        for (const Token& token : tokens)
        {
            const bool ok = token.kind == Token::COMMA      ? OnComma()
                            : token.kind == Token::OPERATOR ? OnOperator(OperatorCode(token.text))
                                                            : OnOperand(token);
            if (!ok)
                return false;
        }
        Finish();
        return true;
    }

    CompoundExpression Take() { return std::move(m_output); }

private:
    bool HasOperand() const
    {
        return !(m_output.empty() || (m_output.size() == 1 && m_output[0].Kind() == COMPOUND_BASE));
    }

    bool OnComma()
    {
        double coefficient = DBL_MIN;
        std::string symbol;
        for (const CompoundElement& element : m_output)
        {
            if (element.Kind() == COMPOUND_SYMBOL)
            {
                symbol = element.SymbolText();
                coefficient = 1.0;
            }
            else if (element.Kind() == COMPOUND_COEFFICIENT)
                coefficient = element.CoefficientValue();
            else
                return false;
        }
        m_output.clear();
        m_output.push_back(CompoundElement::Base(coefficient, symbol));
        m_operand = false;
        m_pending = 0;
        m_last = 0;
        return true;
    }

    bool OnOperator(int code)
    {
        if (!HasOperand())
        {
            if (code != COMPOUND_SUBTRACT)
                return false;
            m_negate = !m_negate; // "--" cancels
            return true;
        }
        if (m_pending != 0)
            return false;
        m_pending = code;
        const bool lastAdds = m_last == COMPOUND_ADD || m_last == COMPOUND_SUBTRACT;
        const bool multiplies = code == COMPOUND_MULTIPLY || code == COMPOUND_DIVIDE;
        if (lastAdds && multiplies)
        {
            // The addition waits until the product it is followed by is complete.
            m_output.erase(m_output.begin() + static_cast<std::ptrdiff_t>(m_lastPlace));
            m_deferred = m_last;
            m_last = 0;
        }
        else
            m_deferred = 0;
        m_operand = false;
        m_negate = false;
        return true;
    }

    // The symbol part and the coefficient of an operand; false when it does not parse.
    bool SplitOperand(const Token& token, std::string& symbol, double& coefficient) const
    {
        std::string prefix;
        if (token.quoted)
        {
            symbol = token.quotedSymbol;
            prefix = TrimSpaces(token.text);
        }
        else
        {
            const std::string trimmed = TrimSpaces(token.text);
            std::size_t start = 0;
            while (start < trimmed.size() && !IsSymbolStart(trimmed[start]))
                ++start;
            symbol = trimmed.substr(start);
            // Only the text before the symbol is the coefficient: read together with
            // the symbol, "2E5XYZ" would give 200000 and "0x10 A" 16.
            prefix = TrimSpaces(trimmed.substr(0, start));
        }
        coefficient = prefix.empty() ? 1.0 : TextToNumber(prefix);
        if (coefficient == 0.0 || !std::isfinite(coefficient))
            return false;
        if (m_negate)
            coefficient = -coefficient;
        return true;
    }

    bool OnOperand(const Token& token)
    {
        if (!token.quoted && TrimSpaces(token.text).empty())
            return true;
        if (m_operand)
            return false;
        std::string symbol;
        double coefficient = 1.0;
        if (!SplitOperand(token, symbol, coefficient))
            return false;
        m_output.push_back(CompoundElement::Symbol(symbol));
        if (coefficient != 1.0)
            m_output.push_back(CompoundElement::Coefficient(coefficient));
        if (m_firstSymbol.empty())
            m_firstSymbol = symbol;
        if (m_pending != 0)
        {
            m_lastPlace = m_output.size();
            m_output.push_back(CompoundElement::Operator(m_pending));
            m_last = m_pending;
            if (m_deferred != 0)
                m_output.push_back(CompoundElement::Operator(m_deferred));
            m_deferred = 0;
        }
        m_pending = 0;
        m_negate = false;
        m_operand = true;
        return true;
    }

    void Finish()
    {
        if (m_output.empty() || m_output.front().Kind() != COMPOUND_BASE)
            return;
        CompoundBase base = m_output.front().BaseTerm();
        m_output.erase(m_output.begin());
        if (base.coefficient == DBL_MIN && base.symbol.empty())
            base = {1.0, m_firstSymbol};
        m_output.push_back(CompoundElement::Base(base.coefficient, base.symbol));
    }

    CompoundExpression m_output;
    int m_pending = 0; // operator waiting for its second operand
    int m_last = 0;    // the operator appended last
    std::size_t m_lastPlace = 0;
    int m_deferred = 0;     // "+" or "-" waiting behind a "*" or "/"
    bool m_operand = false; // an operand came after the last operator
    bool m_negate = false;  // unary minus for the next operand
    std::string m_firstSymbol;
};

// The symbol as it is written in a compound text: bare when it reads back as
// itself, else between quotes. False when no text reads back as the symbol
// (nothing the parser makes).
bool WriteSymbol(const std::string& text, std::string& out)
{
    const bool bare = !text.empty() && IsSymbolStart(text[0]) && text[0] != '^' &&
                      text.find_first_of(",+-*/'\"^") == std::string::npos &&
                      std::none_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
    if (bare && text.back() != ' ')
    {
        out = text;
        return true;
    }
    // Quoted text loses its outer spaces and every '^', cannot open another
    // compound, and ends at the first quote of its own kind.
    if (text.empty() || text.front() == ' ' || text.back() == ' ' || text.front() == '=' ||
        text.find('^') != std::string::npos)
        return false;
    const char quote = text.find('\'') == std::string::npos ? '\'' : '"';
    if (text.find(quote) != std::string::npos)
        return false;
    out = quote + text + quote;
    return true;
}
} // namespace compoundsymboldetail

bool CompoundElement::operator==(const CompoundElement& other) const
{
    return boost::apply_visitor(compoundsymboldetail::ElementEquals(), m_value, other.m_value);
}

CompoundExpression ParseCompoundSymbol(const std::string& text)
{
    if (!IsCompoundSymbol(text))
        return {};
    std::vector<compoundsymboldetail::Token> tokens;
    if (!compoundsymboldetail::Tokenize(text.substr(1) + "^", tokens))
        return {};
    compoundsymboldetail::Parser parser;
    if (!parser.Run(tokens))
        return {};
    return parser.Take();
}

std::string FormatCompoundSymbol(const CompoundExpression& expression)
{
    using compoundsymboldetail::FormatNumber;
    std::vector<std::string> stack;
    for (std::size_t i = 0; i < expression.size(); ++i)
    {
        const CompoundElement& element = expression[i];
        switch (element.Kind())
        {
        case COMPOUND_SYMBOL:
        {
            const std::string& text = element.SymbolText();
            const bool coefficientFollows =
                i + 1 < expression.size() && expression[i + 1].Kind() == COMPOUND_COEFFICIENT;
            // A plain number always shows its value, or the operand would vanish.
            std::string written;
            if (text.empty())
                written = coefficientFollows ? std::string() : std::string("1 ");
            else if (!compoundsymboldetail::WriteSymbol(text, written))
                return {};
            stack.push_back(std::move(written));
            break;
        }
        case COMPOUND_COEFFICIENT:
        {
            if (stack.empty())
                return {};
            const double c = element.CoefficientValue();
            if (c != 1.0 || stack.back().empty())
                stack.back() = FormatNumber(c) + " " + stack.back();
            break;
        }
        case COMPOUND_OPERATOR:
        {
            if (stack.size() < 2)
                return {};
            const std::string right = std::move(stack.back());
            stack.pop_back();
            stack.back() += compoundsymboldetail::OperatorChar(element.OperatorCode()) + right;
            break;
        }
        case COMPOUND_BASE:
        {
            if (stack.empty())
                return {};
            const CompoundBase& base = element.BaseTerm();
            if (base.coefficient == DBL_MIN)
                break;
            std::string prefix;
            std::string symbol;
            if (!base.symbol.empty() && !compoundsymboldetail::WriteSymbol(base.symbol, symbol))
                return {};
            if (base.symbol.empty())
                prefix = FormatNumber(base.coefficient) + ",";
            else if (base.coefficient == 1.0)
                prefix = symbol + ",";
            else
                prefix = FormatNumber(base.coefficient) + " " + symbol + ",";
            stack.back() = prefix + stack.back();
            break;
        }
        }
    }
    return stack.size() == 1 ? "=" + stack.back() : std::string();
}

std::string NormalizeCompoundSymbol(const std::string& text)
{
    if (!IsCompoundSymbol(text))
        return text;
    std::string normal = FormatCompoundSymbol(ParseCompoundSymbol(text));
    return normal.empty() ? text : normal;
}

double ApplyCompoundOperator(int code, double left, double right)
{
    if (left == DBL_MIN || right == DBL_MIN)
        return DBL_MIN;
    double result = DBL_MIN;
    switch (code)
    {
    case COMPOUND_ADD:
        result = left + right;
        break;
    case COMPOUND_SUBTRACT:
        result = left - right;
        break;
    case COMPOUND_MULTIPLY:
        result = left * right;
        break;
    case COMPOUND_DIVIDE:
        result = left / right;
        break;
    default:
        return DBL_MIN;
    }
    return std::isfinite(result) ? result : DBL_MIN;
}
