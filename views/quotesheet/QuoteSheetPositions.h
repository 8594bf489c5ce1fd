#pragma once
// The position rules of a quote sheet, apart from any window: the position clipboard text,
// the subtotals of groups, the legs of a group and the spread they make.

#include "views/quotesheet/QuoteSheetRow.h"

#include <memory>
#include <string>
#include <vector>

class IDataFeed;
class OptionSpread;

// One pasted line.
struct PastedRecord
{
    std::string text;
    double size = 0;
    double entry = DBL_MIN;
    int displayKind = QS_ROW_QUOTE;
    int groupRole = QS_GROUP_NONE;
};

// Tokens split at CR, LF and commas: "SYM\t..." a symbol, "...&Strategy=NAME" a strategy label,
// "...&Symbol=SYM&Contracts=N&Entry=P" a leg, anything else a symbol; tokens that are not
// strategies and hold no letter A-Z are skipped.
std::vector<PastedRecord> ParsePositionText(const std::string& text);
bool HasStrategy(const std::vector<PastedRecord>& records);

using QuoteSheetRows = std::vector<std::unique_ptr<QuoteSheetRow>>;

// Sums the quote rows' profits into the next subtotal row; a label row restarts the sum.
void ComputeSubtotals(QuoteSheetRows& rows);

// The legs of the group the row belongs to; false when there is no group.
bool FindGroupRange(const QuoteSheetRows& rows, int hot, int& first, int& last);

// Builds the spread of rows [first, last]. A row with a live quote is an option when its
// symbol parses as one, else stock; a row without one (scrolled out of view) is read from its
// text when that parses as an option or is a plain stock symbol, and skipped otherwise.
// False with the message to show when the legs do not make a spread.
bool BuildSpread(const QuoteSheetRows& rows, int first, int last, IDataFeed& feed, OptionSpread& spread,
                 std::string& underlying, std::string& message);
