/*
 * Turns pasted position text into row records, and turns rows of a quote sheet into subtotals, leg
 * ranges and a classified option spread. Records and rows share the same display kinds and group
 * roles: parsing marks labels as group headers and tagged symbols as legs, and the range search
 * relies on the leg role. The range it finds has the inclusive form that spread building takes.
 * DBL_MIN serves throughout as "no value" for an entry price or a profit, so it must be tested
 * before such a number is used.
 */
#include "views/quotesheet/QuoteSheetPositions.h"

#include "core/data/DataFeed.h"
#include "core/data/OptionList.h"
#include "core/data/SymbolText.h"
#include "core/util/NumberText.h"
#include "options/spread/OptionSpread.h"
#include "options/spread/StrategyClassification.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace
{
// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Only A-Z count, so text has to go through Upper first or a lower-case symbol would be rejected.
bool HasLetter(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The number after `key`, read as far as it goes; false when the key is absent.
bool NumberAfter(const std::string& token, const std::string& key, double& value)
{
    // When the key is absent, value is left untouched, so a record keeps its defaults of size 0
    // and entry DBL_MIN.
    const std::size_t at = token.find(key);
    if (at == std::string::npos)
        return false;
    value = TextToNumber(std::string_view(token).substr(at + key.size()));
    return true;
}

// Empty tokens are kept: "A\r\nB" gives "A", "" and "B", and empty text gives one empty token.
// ParsePositionText drops them through its letter test.
std::vector<std::string> SplitTokens(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text)
    {
        if (c == '\r' || c == '\n' || c == ',')
        {
            tokens.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next token
            // is collected.
            current.clear();
        }
        else
            current += c;
    }
    tokens.push_back(std::move(current));
    return tokens;
}

// Sizes come from pasted text, the position dialog and page files as doubles;
// a leg holds an int, which classification adds and multiplies.
constexpr double kMaxLegSize = 1000000;

// The limit applies to both signs, so short legs pass. It has to be checked before a size is cast
// to int, since casting a double that does not fit is undefined.
bool IsLegSize(double size)
{
    return std::abs(size) <= kMaxLegSize; // false for a non-number too
}

// A plain stock symbol: no compound expression, no blanks.
bool IsPlainSymbol(const std::string& text)
{
    return IsValidSymbolText(text) && text.find('=') == std::string::npos &&
           std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}
} // namespace

std::vector<PastedRecord> ParsePositionText(const std::string& text)
{
    std::vector<PastedRecord> records;
    for (const std::string& token : SplitTokens(text))
    {
        PastedRecord record;
        const std::size_t tab = token.find('\t');
        const std::size_t strategy = token.find("&Strategy=");
        const std::size_t symbol = token.find("&Symbol=");
        // The order of these tests decides the reading: a tab wins over both tags, and a strategy
        // tag wins over a symbol tag.
        if (tab != std::string::npos)
            record.text = Upper(token.substr(0, tab));
        else if (strategy != std::string::npos)
        {
            // 10 is the length of "&Strategy=". The name runs to the end of the token and keeps
            // its case; the continue below also spares it the letter test.
            record.text = token.substr(strategy + 10);
            record.displayKind = QS_ROW_LABEL;
            record.groupRole = QS_GROUP_HEADER;
            records.push_back(std::move(record));
            continue;
        }
        else if (symbol != std::string::npos)
        {
            // 8 is the length of "&Symbol=". For "x&Symbol=ibm&Contracts=2&Entry=1.5" the tag is
            // at 1, start is 9 and end is 12, giving "IBM" with size 2 and entry 1.5.
            const std::size_t start = symbol + 8;
            const std::size_t end = token.find('&', start);
            record.text = Upper(token.substr(start, end == std::string::npos ? std::string::npos : end - start));
            NumberAfter(token, "&Contracts=", record.size);
            NumberAfter(token, "&Entry=", record.entry);
            record.groupRole = QS_GROUP_LEG;
        }
        else
            record.text = Upper(token);
        if (HasLetter(record.text))
            records.push_back(std::move(record));
    }
    return records;
}

bool HasStrategy(const std::vector<PastedRecord>& records)
{
    return std::any_of(records.begin(), records.end(),
                       [](const PastedRecord& r) { return r.groupRole == QS_GROUP_HEADER; });
}

void ComputeSubtotals(QuoteSheetRows& rows)
{
    double sum = 0;
    // Tells a total of zero from no total: profits of 50 and -50 give 0, while a group with no
    // known profit gives DBL_MIN.
    int count = 0;
    for (auto& row : rows)
    {
        if (row->displayKind == QS_ROW_QUOTE && row->profit != DBL_MIN)
        {
            sum += row->profit;
            ++count;
        }
        else if (row->displayKind == QS_ROW_SUBTOTAL)
        {
            row->profit = count > 0 ? sum : DBL_MIN;
            sum = 0;
            count = 0;
        }
        else if (row->displayKind == QS_ROW_LABEL)
        {
            sum = 0;
            count = 0;
        }
    }
}

// Both ends are inclusive. With a header at 0, legs at 1 and 2 and an end row at 3, any of the
// four rows yields 1 to 2. Use first and last only after a true result, as a failed search may
// have moved them.
bool FindGroupRange(const QuoteSheetRows& rows, int hot, int& first, int& last)
{
    const int count = static_cast<int>(rows.size());
    if (hot < 0 || hot >= count)
        return false;
    // The bounds test comes before the row access, which lets the loops below step past either end
    // of the sheet and stop there.
    const auto isLeg = [&rows, count](int i) { return i >= 0 && i < count && rows[i]->groupRole == QS_GROUP_LEG; };
    switch (rows[hot]->groupRole)
    {
    case QS_GROUP_HEADER:
        first = hot + 1;
        while (first < count && !isLeg(first))
            ++first;
        if (first >= count)
            return false;
        last = first;
        while (isLeg(last + 1))
            ++last;
        return true;
    case QS_GROUP_END:
        last = hot - 1;
        while (last >= 0 && !isLeg(last))
            --last;
        if (last < 0)
            return false;
        first = last;
        while (isLeg(first - 1))
            --first;
        return true;
    case QS_GROUP_LEG:
        first = last = hot;
        while (isLeg(first - 1))
            --first;
        while (isLeg(last + 1))
            ++last;
        return true;
    default:
        return false;
    }
}

// The outputs are reset on entry and filled row by row, so after a false result spread may hold
// some of the legs. The message is written only on failure.
bool BuildSpread(const QuoteSheetRows& rows, int first, int last, IDataFeed& feed, OptionSpread& spread,
                 std::string& underlying, std::string& message)
{
    spread = OptionSpread();
    underlying.clear();
    bool stockTaken = false;
    // Clamping keeps the indexes valid; a range left empty skips the loop and ends in the "no
    // valid legs" message.
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(rows.size()) - 1);
    for (int i = first; i <= last; ++i)
    {
        const QuoteSheetRow& row = *rows[i];
        if (row.displayKind != QS_ROW_QUOTE || row.text.empty())
            continue;
        if (!IsLegSize(row.size))
        {
            message = "You can only have a maximum of 1000000 contracts or shares per leg.";
            return false;
        }
        const std::string symbol = row.live != nullptr ? row.live->GetSymbol() : row.text;
        std::string root;
        double strike = 0;
        std::int32_t expiry = 0;
        bool isCall = false;
        if (feed.ParseOptionSymbol(symbol, root, strike, expiry, isCall))
        {
            // The first leg, stock or option, fixes the underlying, and each later option's root
            // must equal it exactly.
            if (!underlying.empty() && underlying != root)
            {
                message = "All legs must have same underlying contract.";
                return false;
            }
            underlying = root;
            OptionSpread::Leg leg;
            leg.symbol = symbol;
            IDataFeed::MakeOptionKey(leg.key, root, strike, expiry, isCall);
            leg.isCall = isCall;
            leg.strike = strike;
            leg.expiration = expiry;
            leg.weeklyExpiration = IsNonMonthlyExpiration(expiry);
            const int quantity = static_cast<int>(row.size);
            // The cast drops any fraction and keeps the sign, so -2.9 becomes -2; a result of 0
            // becomes one contract.
            leg.quantity = quantity != 0 ? quantity : 1;
            leg.price = row.entry != DBL_MIN ? LegPrice(row.entry) : LegPrice(LegPriceBasis::BidAskMid);
            spread.legs.push_back(std::move(leg));
            continue;
        }
        if (row.live == nullptr && !IsPlainSymbol(symbol))
            continue;
        // A second stock leg is named as such, before the first-leg rule would refuse it.
        if (stockTaken)
        {
            message = "You can only have one stock leg.";
            return false;
        }
        // Holds because stock rows are checked against the legs gathered so far, so row order
        // matters: stock then option passes, option then stock is refused.
        if (!spread.legs.empty())
        {
            message = "You can only have a stock leg as the first leg.";
            return false;
        }
        stockTaken = true;
        underlying = symbol;
        OptionSpread::Leg leg;
        leg.isStock = true;
        leg.isCall = true;
        leg.symbol = symbol;
        // A stock row with size 0 counts as 100 shares, and without an entry price it is priced on
        // the last trade basis rather than the bid/ask middle used for options.
        leg.quantity = row.size != 0 ? static_cast<int>(row.size) : 100;
        leg.price = row.entry != DBL_MIN ? LegPrice(row.entry) : LegPrice(LegPriceBasis::Last);
        spread.legs.push_back(std::move(leg));
    }
    if (spread.legs.empty())
    {
        message = "There are no valid legs";
        return false;
    }
    // The stock leg counts towards the 8.
    if (spread.legs.size() > 8)
    {
        message = "You can only have a maximum of 8 legs.";
        return false;
    }
    // Classification comes last because it needs the complete set of legs, with sizes and leg
    // count already checked.
    spread.strategyType = ClassifyStrategy(spread);
    return true;
}
