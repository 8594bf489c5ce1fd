/*
 * Sets up and tears down the broker feed, switches it between simulation and live paths, holds the
 * access token, and converts option symbols to and from text. Construction generates the context
 * id and starts in simulation; SelectEnvironment can be called again to rebuild the paths. The
 * token setter and the header builder share the token lock, so a header and its generation number
 * belong together. The symbol functions use no feed state: the parser and the formatter share one
 * month-letter table, so that what one writes the other can read.
 */
#include "broker/TavroFeed.h"

#include "broker/BrokerNumbers.h"
#include "broker/BrokerTime.h"
#include "broker/DebugOutput.h"

#include "core/data/TimeSales.h"
#include "core/util/DateTime.h"
#include "dataservice/HttpRequest.h"
#include "platform/system/Crypto.h"
#include "platform/system/Settings.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

// Indexed by RateLimitCounter, so a new counter needs its header at the same position. A name left
// out at the end would compile and leave a null pointer there.
const char* const RateLimitHeaders[RATE_COUNTER_COUNT] = {
    "X-RateLimit-AppDay-Limit",
    "X-RateLimit-AppDay-Remaining",
    "X-RateLimit-AppDay-Reset",
    "X-RateLimit-ChartMinute-Limit",
    "X-RateLimit-ChartMinute-Remaining",
    "X-RateLimit-ChartMinute-Reset",
    "X-RateLimit-RefDataInstrumentsMinute-Limit",
    "X-RateLimit-RefDataInstrumentsMinute-Remaining",
    "X-RateLimit-RefDataInstrumentsMinute-Reset",
    "X-RateLimit-TradeInfoPricesMinute-Limit",
    "X-RateLimit-TradeInfoPricesMinute-Remaining",
    "X-RateLimit-TradeInfoPricesMinute-Reset",
};

namespace tavrofeed_detail
{
// The position plus one is the month: F is 1 and Z is 12.
constexpr const char* MONTH_LETTERS = "FGHJKMNQUVXZ";

int MonthFromLetter(char letter)
{
    for (int i = 0; MONTH_LETTERS[i] != 0; ++i)
        if (MONTH_LETTERS[i] == letter)
            return i + 1;
    // Zero means no such month; lower-case letters end up here too.
    return 0;
}

bool TwoDigits(const std::string& text, std::size_t at, int& value)
{
    // The length test comes first, so that neither index runs past the text. On failure the value
    // is left as it was.
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9')
        return false;
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}
} // namespace tavrofeed_detail

// ---- Object -----------------------------------------------------------------------------

CTavroFeed::CTavroFeed(BrokerSettings settings)
    : m_settings(std::move(settings)),
      m_priceSegments(*this, [this](const std::string& symbol) { return FindInstrument(symbol); })
{
    UseExchangeTimeZone();
    m_contextId = "KV_" + NewUuid();
    // Needs m_settings, which the initializer list has already filled.
    SelectEnvironment(false);
    HttpSessionOpen();
}

CTavroFeed::CTavroFeed() : CTavroFeed(LoadBrokerSettings(GetAppSettings())) {}

// The feed's threads and chores use its members, so they end here, before the members go;
// a stopping feed makes every REST call return at once.
CTavroFeed::~CTavroFeed()
{
    DebugOutput("Enter ~CTavro\r\n");
    // The feed's own threads stop before its tasks are cancelled and waited for; the HTTP session
    // closes last, when no request can still be using it.
    StopThreads();
    GetTasks().Cancel();
    try
    {
        GetTasks().Wait();
    }
    catch (...)
    {
    }
    HttpSessionClose();
    DebugOutput("Exit ~CTavro\r\n");
}

void CTavroFeed::MarkTimeSalesLoaded(CTimeSales* entry)
{
    // A null entry is ignored. No request is made: the entry is just marked as loaded.
    if (entry)
        entry->SetState(TIMESALES_LOADED);
}

// Takes no lock, so call it while no other thread reads these strings.
void CTavroFeed::SelectEnvironment(bool live)
{
    m_live = live;
    m_restBasePath = live ? "/openapi/" : "/sim/openapi/";
    m_logonHost = live ? m_settings.liveLogonHost : m_settings.simLogonHost;
    m_clientId = live ? m_settings.liveClientId : m_settings.simClientId;
    // Built from m_restBasePath, which must be set first. For simulation this gives
    // "/sim/openapi/streamingws/authorize?contextid=", left open for the context id to be
    // appended.
    m_streamingAuthorizePath = m_restBasePath + "streamingws/authorize?contextid=";
    m_streamingConnectAddress = m_settings.streamingHost + m_restBasePath + "streamingws/connect?contextId=";
}

void CTavroFeed::SetAccessToken(const std::string& tokenType, const std::string& accessToken)
{
    std::lock_guard guard(m_tokenLock);
    m_authorization = "Authorization: " + tokenType + " " + accessToken;
    m_accessToken = accessToken;
    // Raised under the same lock as the text, so a call refused with 401 can tell whether the
    // token it sent has been replaced since.
    ++m_tokenGeneration;
}

std::string CTavroFeed::AuthorizationHeader(std::uint64_t* generation) const
{
    std::lock_guard guard(m_tokenLock);
    if (generation != nullptr)
        *generation = m_tokenGeneration;
    // The last line has no line break of its own. Before the first token is set, m_authorization
    // is empty and the Accept line stands alone.
    return "Accept: application/json\r\n" + m_authorization;
}

// ---- Symbols ----------------------------------------------------------------------------

bool CTavroFeed::IsBrokerSymbolText(const std::string& symbol)
{
    // The search starts at the second character, so a symbol whose sole slash comes first does not
    // count.
    return symbol.find('/', 1) != std::string::npos;
}

std::string CTavroFeed::SymbolKeyOf(const std::string& symbol)
{
    // Without a slash, find gives npos and the whole symbol is the key.
    return symbol.substr(0, symbol.find('/'));
}

bool CTavroFeed::IsBrokerSymbol(const std::string& symbol)
{
    return IsBrokerSymbolText(symbol);
}

void CTavroFeed::GetSymbolKey(std::string& key, const std::string& symbol)
{
    key = SymbolKeyOf(symbol);
}

bool CTavroFeed::ParseOptionSymbol(const std::string& symbol, std::string& root, double& strike,
                                   std::int32_t& expiry, bool& isCall)
{
    return ParseOptionSymbolText(symbol, root, strike, expiry, isCall);
}

// Fixed offsets from the '/': day +1, month letter +3, year +4, side +6, strike from +7.
// A month letter outside the twelve, or a day or year that is not two digits, is refused.
bool CTavroFeed::ParseOptionSymbolText(const std::string& symbol, std::string& root, double& strike,
                                       std::int32_t& expiry, bool& isCall)
{
    const std::size_t slash = symbol.find('/');
    // Guarantees that the side letter exists, and with it the date before it. The outputs are
    // written after the last check, so a refused symbol leaves them untouched.
    if (slash == std::string::npos || slash + 6 >= symbol.size())
        return false;
    const char side = symbol[slash + 6];
    if (side != 'C' && side != 'P')
        return false;
    int day = 0, year = 0;
    const int month = tavrofeed_detail::MonthFromLetter(symbol[slash + 3]);
    if (month == 0 || !tavrofeed_detail::TwoDigits(symbol, slash + 1, day) ||
        !tavrofeed_detail::TwoDigits(symbol, slash + 4, year))
        return false;
    // At most eight characters are read. In "ABC/15F25C42.5:XYZ" the slash is at 3, the side at 9,
    // and this text is "42.5:XYZ", whose leading number is 42.5. No number gives a strike of 0.
    const std::string_view strikeText = std::string_view(symbol).substr(slash + 7, 8);
    root = symbol.substr(0, slash);
    strike = ParseLeadingDouble(strikeText).value_or(0.0);
    expiry = MakeLocalTime(2000 + year, month, day, 0, 0, 0);
    isCall = side == 'C';
    return true;
}

std::string CTavroFeed::FormatExpiryCode(std::int32_t expiry)
{
    int year = 0, month = 1, day = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(expiry, year, month, day, hour, minute, second);
    char text[16];
    // Month 1 gives index 0 and month 12 gives 11; the remainder keeps the index inside the table.
    // 15 January 2025 becomes "15F25".
    std::snprintf(text, sizeof(text), "%02d%c%02d", day, tavrofeed_detail::MONTH_LETTERS[(month + 11) % 12],
                  year % 100);
    return text;
}

std::string CTavroFeed::MakeOptionSymbol(const std::string& root, const std::string& suffix, double strike,
                                         std::int32_t expiry, bool isCall)
{
    return root + "/" + FormatExpiryCode(expiry) + (isCall ? 'C' : 'P') + FormatGeneral(strike) + suffix;
}

std::string CTavroFeed::MakeOptionSymbol(const std::string& root, double strike, std::int32_t expiry,
                                         bool isCall)
{
    return MakeOptionSymbol(root, std::string(), strike, expiry, isCall);
}

std::string CTavroFeed::FormatStrikeText(double strike, bool isCall)
{
    std::string text = std::string(1, isCall ? 'C' : 'P') + FormatFixed(strike, 2);
    // Two decimals are always present, so the point stops this loop before the whole digits: 100
    // goes from "C100.00" to "C100." and then to "C100".
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

int CTavroFeed::AssetTypeCode(const std::string& assetType)
{
    static const std::map<std::string, int> codes = {
        {BrokerAsset::Stock, ASSET_STOCK},
        {BrokerAsset::Index, ASSET_INDEX},
        {BrokerAsset::StockOption, ASSET_STOCK_OPTION},
        {BrokerAsset::MutualFund, ASSET_MUTUAL_FUND},
        {BrokerAsset::ContractFutures, ASSET_CONTRACT_FUTURES},
        {BrokerAsset::Bond, ASSET_BOND},
        {BrokerAsset::FxSpot, ASSET_FX_SPOT},
        {BrokerAsset::StockIndexOption, ASSET_STOCK_INDEX_OPTION},
    };
    const auto it = codes.find(assetType);
    // A type not in the table, such as "ETF" or "FuturesOption", counts as a stock.
    return it == codes.end() ? ASSET_STOCK : it->second;
}
