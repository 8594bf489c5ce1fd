/*
 * Turns numbers into display text chosen by a numeric format code, and derives tick steps,
 * rounding and field widths from the same codes. FormatPrice offers the code to three tables in
 * turn, and the first that knows it writes the text. DBL_MIN marks a missing value: it prints as
 * empty text and passes through rounding unchanged. Group names and symbol decimals come from two
 * lookups that the program installs through setters and that share one lock; until then a group
 * reads "Unknown" and a symbol gets two decimals.
 */
#include "core/util/DisplayFormat.h"

#include "core/data/LockOrder.h"
#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "platform/paint/Resources.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <monetary.h>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace DisplayFormatDetail
{
namespace
{
constexpr std::size_t MaxCurrencyText = 31;

// Any lock's holder may format. The decimals lookup runs under the lock (it takes only the
// installed quote map's and its index's, which come after it); the group-name lookup, which
// takes the group directory's leaf lock, runs after it is released.
struct Lookups
{
    lockorder::OrderedSharedLock mutex{lockorder::RANK_LEAF, lockorder::ORDER_ANY_HOLDER,
                                       "the display formats' lookups"};
    std::function<std::string(int)> groupName;
    std::function<int(const std::string&)> symbolDecimals;
};

Lookups& GetLookups()
{
    // Built on first use, so a setter may be called even while other static objects are still
    // being constructed.
    static Lookups lookups;
    return lookups;
}

// Integer part, truncated toward zero and held inside the int range.
int IntegerPart(double x)
{
    // Converting NaN or an out-of-range double to int is undefined, so these cases are settled
    // before the cast.
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return INT_MAX;
    if (x <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(x);
}

std::string Fixed(double x, int decimals)
{
    return NumberToText(x, decimals);
}

// printf's "%g" in the "C" locale, whatever locale the user interface has set.
std::string General(double x)
{
    // to_chars writes no terminating zero, so the string ends at result.ptr. 1234567 prints as
    // 1.23457e+06.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// Integer and text formats only: these do not depend on the locale.
__attribute__((format(printf, 1, 2))) std::string Print(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0)
        return {};
    // vsnprintf returns the length of the full text even when it had to cut it; the minimum keeps
    // the copy inside the buffer, at 255 characters.
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
}

std::string Decimal(long long value)
{
    return std::to_string(value);
}

// Inserts "," going left from position i: first at i - offset, then every
// further four characters, as the number texts count them.
void InsertCommas(std::string& text, std::size_t i, std::size_t offset)
{
    // For "1234567" with i = 7 and offset 3, the first comma goes in at 4 and the second at 1,
    // giving 1,234,567. The step is 4 because i has moved past the new comma. The strict
    // comparison keeps a comma from the front of "123". The text must carry no sign yet, or "-123"
    // would become "-,123"; callers add the minus afterwards.
    while (offset < i)
    {
        text.insert(i - offset, 1, ',');
        ++i;
        offset += 4;
    }
}

std::string PlainCurrency(double value)
{
    std::string digits;
    FormatDecimalWithCommas(digits, std::fabs(value), 2);
    return (value < 0 ? "-$" : "$") + digits;
}

std::string LocaleCurrency(double value, locale_t locale)
{
    // A null locale means that newlocale failed, for instance on an unknown name; the amount is
    // then shown in plain dollars.
    if (locale == static_cast<locale_t>(nullptr))
        return PlainCurrency(value);
    const char* currency = nl_langinfo_l(CRNCYSTR, locale);
    // The symbol comes with a leading character for its position, so a length of 1 or less means
    // that the locale has no currency, as in the "C" locale.
    if (currency == nullptr || std::char_traits<char>::length(currency) <= 1)
        return PlainCurrency(value);
    char buffer[128];
    const ssize_t length = strfmon_l(buffer, sizeof buffer, locale, "%n", value);
    // strfmon_l fails when the text does not fit the buffer.
    if (length < 0)
        return Fixed(value, 6);
    return std::string(buffer, static_cast<std::size_t>(length));
}

void FormatFraction(std::string& out, double x, int denominator)
{
    const double a = std::fabs(x);
    const double whole = std::trunc(a);
    // The numerator is cut, not rounded, and the fraction is not reduced: -2.5 in eighths gives
    // "-2 4/8". A denominator of 0, from code 5000, leaves only the whole part.
    const int numerator = IntegerPart((a - whole) * denominator);
    const std::string wholeText = Decimal(IntegerPart(whole));
    out = numerator != 0 ? Print("%s %d/%d", wholeText.c_str(), numerator, denominator) : wholeText;
    if (x < 0)
        out.insert(0, 1, '-');
}

// Hundredths, then eighths of a hundredth after a dash: 101.255 gives 101.25-4.
void FormatHundredthsAndEighths(std::string& out, double x)
{
    const double a = std::fabs(x);
    // The added 0.000625 is half of an eighth of a hundredth, so the cut below rounds to the
    // nearest eighth. For 101.255 this gives 25.5625 hundredths, and 0.5625 * 8 = 4.5 is cut to 4.
    const double d = a - std::floor(a) + 0.000625;
    const double e = std::floor(d * 100);
    const int eighths = IntegerPart((d * 100 - e) * 8);
    out = Fixed(a, 2);
    if (eighths >= 1)
        out += "-" + Decimal(eighths);
    if (x < 0)
        out.insert(0, 1, '-');
}

void FormatYyyymmdd(std::string& out, double x)
{
    const int n = IntegerPart(x);
    const int month = n / 100 % 100;
    if (n > 0 && month >= 1 && month <= 12)
        FormatExpiryDateParts(out, n / 10000, month, n % 100, false);
    else
        out.clear();
}

// Shortens in three steps by size: 9999 gives "9,999", 12345 gives "12.3K" and 250000 gives
// "250K".
void FormatThousandsShort(std::string& out, double x)
{
    const double magnitude = std::fabs(x);
    if (magnitude < 10000)
        FormatWithCommas(out, IntegerPart(x));
    else if (magnitude < 100000)
        out = Fixed(x / 1000, 1) + "K";
    else
        FormatThousandsK(out, IntegerPart(x));
}

// The program's string table; an id out of the unsigned range has no entry.
std::string StringById(double x)
{
    // Written as a negated range so that NaN, which fails both comparisons, is turned away too.
    if (!(x >= 0 && x < 4294967296.0))
        return {};
    return LoadString(static_cast<UINT>(x));
}

std::string GroupName(int id)
{
    std::function<std::string(int)> groupName;
    {
        auto& lookups = GetLookups();
        std::shared_lock lock(lookups.mutex);
        // The copy keeps the function alive for the call below even if another thread installs a
        // new one in between.
        groupName = lookups.groupName;
    }
    return groupName ? groupName(id) : std::string("Unknown");
}

// The codes whose text is a plain number; false for every other code.
bool FormatNumber(std::string& out, double x, int code)
{
    // The 6000 and 7000 codes take fractions and show them times 100, the 100 codes take values
    // already in percent: 0.1234 with 7002 and 12.34 with 102 both give "12.34%". The variants
    // without decimals, 6000, 7000 and 100, cut instead of rounding.
    if (code == 0)
        out = Fixed(x, 0);
    else if (code >= 1 && code <= 10)
        out = Fixed(x, code);
    else if (code == 11)
        FormatThousandsK(out, IntegerPart(x));
    else if (code == 6000)
        out = Decimal(IntegerPart(x * 100));
    else if (code >= 6001 && code <= 6004)
        out = Fixed(x * 100, code - 6000);
    else if (code == 7000)
        out = Decimal(IntegerPart(x * 100)) + "%";
    else if (code >= 7001 && code <= 7004)
        out = Fixed(x * 100, code - 7000) + "%";
    else if (code == 100)
        out = Decimal(IntegerPart(x)) + "%";
    else if (code >= 101 && code <= 104)
        out = Fixed(x, code - 100) + "%";
    else if (code >= 4501 && code <= 4510)
        FormatDecimalWithCommas(out, x, code - 4500);
    else
        return false;
    return true;
}

// Integer, abbreviated and currency codes; false for every other code.
bool FormatCounting(std::string& out, double x, int code)
{
    // Code 3000 differs from 2000 only in leaving zero blank.
    if (code == 1000)
        out = StringById(x);
    else if (code == 2000)
        out = Decimal(IntegerPart(x));
    else if (code == 3000)
        out = x == 0 ? std::string() : Decimal(IntegerPart(x));
    else if (code == 4000)
        FormatThousandsShort(out, x);
    else if (code == 4001)
        FormatWithCommas(out, IntegerPart(x));
    else if (code == -1)
        out = General(x);
    else if (code == 150)
        out = FormatCurrency(x, "");
    else
        return false;
    return true;
}

// Names, kinds, dates and fractions; false for every other code.
bool FormatLabel(std::string& out, double x, int code)
{
    // Code 5800 has to be tested before the general rule for 5000 and up, which would print it as
    // a fraction with denominator 800. With that rule, 5032 means thirty-seconds.
    if (code == 1004 || code == 1005)
        out = x > 0 ? GroupName(IntegerPart(x)) : std::string();
    else if (code == 1008)
        out = x > 0 ? "ETF" : x < 0 ? "Option" : "Equity";
    else if (code == 1009)
        out = x > 0 ? "Bull" : x < 0 ? "Bear" : "";
    else if (code == 1006)
        FormatYyyymmdd(out, x);
    else if (code == 5800)
        FormatHundredthsAndEighths(out, x);
    else if (code >= 5000)
        FormatFraction(out, x, code - 5000);
    else
        return false;
    return true;
}
} // namespace

std::string FormatCurrency(double value, const char* localeName)
{
    std::string text;
    if (localeName == nullptr || *localeName == '\0')
    {
        // The user's locale is read once; it does not change while we run.
        static const locale_t userLocale = newlocale(LC_MONETARY_MASK, "", static_cast<locale_t>(nullptr));
        text = LocaleCurrency(value, userLocale);
    }
    else
    {
        // A named locale is opened and freed within the call, unlike the user's locale above,
        // which stays open for good.
        const locale_t locale = newlocale(LC_MONETARY_MASK, localeName, static_cast<locale_t>(nullptr));
        text = LocaleCurrency(value, locale);
        if (locale != static_cast<locale_t>(nullptr))
            freelocale(locale);
    }
    // A money text too long for its cell shows the plain number instead of
    // a cut-off amount.
    return text.size() <= MaxCurrencyText ? text : Fixed(value, 6);
}
} // namespace DisplayFormatDetail

void FormatPrice(std::string& out, double value, int code)
{
    using namespace DisplayFormatDetail;
    if (value == DBL_MIN)
    {
        out.clear();
        return;
    }
    if (code == 1007)
        code = 2;
    // FormatLabel must come last: it takes every code from 5000 up as a fraction and would swallow
    // the 6000 and 7000 codes that FormatNumber handles. A code that none of the three knows
    // leaves out as it was.
    if (!FormatNumber(out, value, code) && !FormatCounting(out, value, code))
        FormatLabel(out, value, code);
}

double TickSizeFromFormat(int code)
{
    // The step is in the unit of the stored value: 6002 shows a fraction as hundredths with two
    // decimals, so its step is 10^-4, and 5800 gives 1/800, an eighth of a hundredth. The tests
    // run from special to general, as the one for 100 and up would also catch 1007 and 4501 to
    // 4510. Code 2000 ends there with 10^-1900, which is zero as a double and becomes 1.
    double tick = 0;
    if (code >= 6000)
        tick = std::pow(10.0, -(code % 1000 + 2));
    else if (code >= 5000)
        tick = code == 5000 ? 1.0 : 1.0 / (code - 5000);
    else if (code == 1007)
        tick = 0.01;
    else if (code == 3000 || code == 4000)
        tick = 1;
    else if (code >= 4501 && code <= 4510)
        tick = std::pow(10.0, -(code - 4500));
    else if (code >= 100)
        tick = std::pow(10.0, -static_cast<double>(code - 100));
    else
        tick = std::pow(10.0, -static_cast<double>(code));
    // Integer and text codes would give a step too small to divide by.
    return std::isnormal(tick) ? tick : 1.0;
}

double RoundToTick(double value, int code)
{
    if (value == DBL_MIN)
        return value;
    const double tick = TickSizeFromFormat(code);
    // Adding half a step before the floor rounds to the nearest one: 10.126 with code 2 gives 1013
    // steps, or 10.13. Exact halves go up, also below zero, so -2.5 with step 1 gives -2. Infinity
    // and NaN come back unchanged.
    const double steps = std::floor((value + tick / 2) / tick);
    return std::isfinite(steps) ? steps * tick : value;
}

int FormatFieldWidth(double high, double low, int code)
{
    int width = 1;
    // When the low end is the larger in size, its digits set the width, and the count starts at 2
    // to leave room for the minus.
    if (low < 0 && -low > high)
    {
        high = -low;
        width = 2;
    }
    // One more character for each division by ten; infinity would never fall below 10, so it ends
    // the loop. 1234.5 with code 2 counts 4 digits and adds 3 for the point and decimals, 7 in
    // all.
    while (high >= 10 && std::isfinite(high))
    {
        high /= 10;
        ++width;
    }
    if (code >= 1 && code <= 10)
        width += code + 1;
    else if (code >= 101 && code <= 104)
        width += code - 99;
    return width;
}

double ToDisplayScale(double value, int code)
{
    // Fractions shown as hundredths are edited in the shown scale: 0.05 becomes 5 here, and
    // FromDisplayScale turns it back.
    return code >= 6000 ? value * 100 : value;
}

double FromDisplayScale(double value, int code)
{
    return code >= 6000 ? value / 100 : value;
}

int StudyFormatCode(int code)
{
    // Two more decimals than the price has: 2 becomes 4 and 102 becomes 104.
    return code < 1000 ? code + 2 : code;
}

int Gcd(int a, int b)
{
    // The wider type holds the absolute value of INT_MIN, which an int cannot. The result is
    // 2147483648 when both are INT_MIN, or one is and the other is 0, and is then held at INT_MAX.
    // Gcd(0, 0) is 0.
    long long x = std::llabs(a);
    long long y = std::llabs(b);
    while (y != 0)
        x = std::exchange(y, x % y);
    return static_cast<int>(std::min<long long>(x, INT_MAX));
}

void FormatThousandsK(std::string& out, int value)
{
    const long long v = value;
    if (std::llabs(v) <= 1000)
    {
        out = std::to_string(v);
        return;
    }
    // Cut toward zero, so 1999 gives "1K". The comma offset of 4 instead of 3 counts the K:
    // "1234K" becomes "1,234K".
    const long long q = v / 1000;
    out = std::to_string(std::llabs(q)) + "K";
    DisplayFormatDetail::InsertCommas(out, out.size(), 4);
    if (q < 0)
        out.insert(0, 1, '-');
}

void FormatWithCommas(std::string& out, int value)
{
    const long long v = value;
    out = std::to_string(std::llabs(v));
    DisplayFormatDetail::InsertCommas(out, out.size(), 3);
    if (v < 0)
        out.insert(0, 1, '-');
}

void FormatDecimalWithCommas(std::string& out, double value, int decimals)
{
    out = DisplayFormatDetail::Fixed(std::fabs(value), std::clamp(decimals, 0, 30));
    // Without decimals the whole text is the integer part.
    const auto point = out.find('.');
    // Commas are counted left from the decimal point, so the decimals stay untouched.
    DisplayFormatDetail::InsertCommas(out, point == std::string::npos ? out.size() : point, 3);
    if (value < 0)
        out.insert(0, 1, '-');
}

void FormatExpiryDateParts(std::string& out, int year, int month, int day, bool weekly)
{
    // The month indexes the abbreviation table, so anything outside 1..12 is stopped first. Day
    // and year print as given: 2024, 3, 15 gives "Mar 15, 2024".
    if (month < 1 || month > 12)
    {
        out.clear();
        return;
    }
    out = DisplayFormatDetail::Print("%s %02d, %02d", MonthAbbreviations[month], day, year);
    if (weekly)
        out += " w";
}

void FormatExpiryDate(std::string& out, std::int32_t time, bool weekly)
{
    if (time < 0)
    {
        out.clear();
        return;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(time, year, month, day, hour, minute, second);
    FormatExpiryDateParts(out, year, month, day, weekly);
}

void FormatOptionDescription(std::string& out, const std::string& root, std::int32_t expiry, bool weekly,
                             double strike, bool isCall)
{
    if (expiry < 0)
    {
        out.clear();
        return;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(expiry, year, month, day, hour, minute, second);
    // A weekly call on root ABC with strike 50 reads "ABC  Mar 15, 2024 w $50.00 Call".
    out = root + DisplayFormatDetail::Print("  %s %02d, %04d", MonthAbbreviations[month], day, year);
    if (weekly)
        out += " w";
    out += " $" + DisplayFormatDetail::Fixed(strike, 2) + (isCall ? " Call" : " Put");
}

int ResolveQuoteFormat(int code, const std::string& symbol)
{
    // Code 1001 stands for the symbol's own decimals and is in none of FormatPrice's tables, so it
    // has to be resolved here first. The lookup runs with the lock held and must not call the
    // setters below, which need the same lock exclusively.
    if (code != 1001)
        return code;
    auto& lookups = DisplayFormatDetail::GetLookups();
    std::shared_lock lock(lookups.mutex);
    return lookups.symbolDecimals ? lookups.symbolDecimals(symbol) : 2;
}

void SetFormatGroupNameLookup(std::function<std::string(int id)> lookup)
{
    auto& lookups = DisplayFormatDetail::GetLookups();
    // Waits for readers, but GroupName calls its copy without the lock, so the old lookup may
    // still be running in another thread after this returns. What it uses must outlive such a
    // call.
    std::unique_lock lock(lookups.mutex);
    lookups.groupName = std::move(lookup);
}

void SetFormatSymbolDecimalsLookup(std::function<int(const std::string& symbol)> lookup)
{
    auto& lookups = DisplayFormatDetail::GetLookups();
    // Calls to the decimals lookup hold the lock shared, so once this returns no thread is inside
    // the old one. An empty function brings back the default of two decimals.
    std::unique_lock lock(lookups.mutex);
    lookups.symbolDecimals = std::move(lookup);
}
