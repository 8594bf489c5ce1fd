#pragma once
// Reading the option chain's table as a person reads it: a column by its title and side,
// the rows of the first expiration by strike, and the text a cell shows.

#include <map>
#include <string>

class CMXTableCtrl;

namespace e2e_chain
{
// The index of the column titled `title` on the call (or put) side; -1 when none.
int ColumnTitled(CMXTableCtrl& table, const std::string& title, bool call);
// Display rows of the first expiration's strikes, by strike.
std::map<double, int> StrikeRows(CMXTableCtrl& table);
// The text a chain cell shows, read through its column's parser.
std::string ChainCellText(CMXTableCtrl& table, int column, int row);
// The valuation worker has answered for the option of a cell: a volatility, or the failed
// answer of a quote that cannot be solved (shown as "-" too).
bool ValuationArrived(CMXTableCtrl& table, int column, int row);
// The at-the-money row of the first expiration shows a solved value in `column`.
bool AtTheMoneyValued(CMXTableCtrl& table, int column, const std::map<double, int>& strikes);
} // namespace e2e_chain
