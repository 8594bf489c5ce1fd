#pragma once
// What the option chain shows, apart from any window: the user's selection
// (expirations, strikes per side, anchor strikes, as-of date) with its page
// record, the per-option values of one call or put (probabilities and
// valuation results), the strike rows and the expiration groups, and the pure
// rules that choose expirations and strikes and build a group from a loaded
// chain. Everything here runs on the caller's thread; the controller guards
// strike data shared with worker threads by its own lock.

#include "core/data/OptionDescriptor.h"
#include "core/data/OptionSpreadCalculatedNonsense.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CFlexiStore;
class COptionList;
class CSnapshot;
class OptionListIndexed;

// The selection the chain shows; exchanged with the selection bar as a whole.
struct OptionChainCriteria
{
    std::vector<std::int32_t> expirations; // ascending expiry times
    int asOfDate = -1;                     // -1 live, else the past day shown
    int strikesPerSide = 3;                // -1 all strikes
    std::set<double> anchorStrikes;        // 0 stands for the at-the-money strikes

    bool operator==(const OptionChainCriteria& other) const = default;

    // Page record tags.
    static constexpr std::int32_t kTagAsOfDate = 535;
    static constexpr std::int32_t kTagStrikesPerSide = 515;
    static constexpr std::int32_t kTagExpirationCount = 604;
    static constexpr std::int32_t kTagExpiration = 512;
    static constexpr std::int32_t kTagAnchorCount = 619;
    static constexpr std::int32_t kTagAnchor = 511;
    // Pages before this version carry no anchor list.
    static constexpr int kAnchorPageVersion = 104;

    // Writes the records of the criteria group (the caller opens and closes it).
    void Save(CFlexiStore& store) const;
    // Reads the records of the current group until its end. A count never reads past
    // the group, so a short or damaged list ends where the group does.
    void Load(CFlexiStore& store);
};

// One call or put of a strike row.
class COptionChainStrikeData
{
public:
    // Field ids of the quote record.
    static constexpr int kLast = 5;
    static constexpr int kBid = 10;
    static constexpr int kAsk = 12;

    // Break-even probability from the option's own bid, ask and last (read under the
    // handle's lock); nothing changes without a price.
    void UpdateBreakEven(double price, double sigma, double rate);
    // The break-even probability for the option's price (DBL_MIN: nothing changes).
    void ApplyBreakEven(double optionPrice, double price, double sigma, double rate);
    // The in-the-money and break-even probabilities for the option's price (read by the
    // caller) and, until a valuation result arrives, the provisional delta (the in-the-money
    // probability, signed by the side). Without a volatility (0 until its record comes) they
    // are all missing, shown blank or "-".
    void UpdateProbabilities(double price, double sigma, double rate, double optionPrice);
    // A valuation result: delta and gamma only when neither 0 nor +infinity, the volatility
    // in percent.
    void SetGreeks(const OptionSpreadCalculatedNonsense& values);
    // The option's price for the break-even: the bid/ask mid, else the one side known,
    // else the last; DBL_MIN when none.
    static double PriceOf(double bid, double ask, double last);

    double strike = 0.0;
    bool isCall = true;
    CSnapshot* quote = nullptr; // only while the row is visible
    int days = 0;
    bool atTheMoney = false;
    bool anchored = false;
    bool valued = false; // a valuation result has set delta
    double delta;
    double gamma;
    double rho;
    double vega;
    double theta;
    double impliedVolatility;    // percent
    double breakEvenProbability; // percent
    double itmProbability;       // percent
    OptionDescriptor descriptor;

    COptionChainStrikeData();
};

// One row under an expiration; strike 0 marks a gap between strikes not next to each other.
struct OptionChainStrikeRow
{
    double strike = 0.0;
    int decimals = 2;
    std::unique_ptr<COptionChainStrikeData> call;
    std::unique_ptr<COptionChainStrikeData> put;

    bool IsGap() const { return strike == 0.0; }
};

// One expiration group: owns its rows, each row its two options.
struct OptionChainExpiration
{
    std::int32_t expiry = 0;
    bool historical = false;
    int days = 0;
    double callAtTheMoney = 0.0;
    double putAtTheMoney = 0.0;
    std::string title;
    std::map<double, std::unique_ptr<OptionChainStrikeRow>> rows; // a gap row under previous + 0.01
};

// Whole days from the reference day to the expiry; 0 for an expiry not after it.
int ChainDaysToExpiration(std::int32_t expiry, std::int32_t reference);
// "Mar 15, 2024 (12 days till expiration)", with " Weekly" after the date for a weekly.
std::string ChainExpirationTitle(std::int32_t expiry, int days, bool weekly);

// The expirations to show: the wanted ones still listed at or after the reference; when
// none and defaults are allowed, the first expiration at least 11 days after the reference
// and the first at least 11 days after that (weeklies skipped), or the earliest available
// one when either is missing. `usedDefaults` tells whether the defaults were taken.
std::vector<std::int32_t> ChooseChainExpirations(const OptionListIndexed& chain,
                                                 const std::vector<std::int32_t>& wanted,
                                                 std::int32_t reference, bool allowDefaults,
                                                 bool& usedDefaults);

// The strikes shown of one expiration: all with -1 per side; else those around the
// at-the-money strikes (anchor 0) and around every other anchor.
std::set<double> ChooseChainStrikes(const std::set<double>& strikes, double callAtTheMoney,
                                    double putAtTheMoney, int strikesPerSide, const std::set<double>& anchors);

struct ChainGroupInputs
{
    std::string underlying;  // the chain's symbol, the root of made option symbols and keys
    double price = 0.0;      // the underlying's last price
    int decimals = 2;        // of the underlying's quote
    std::int32_t reference = 0; // the day the days count from
    bool historical = false; // shown as of a past date
    const OptionChainCriteria* criteria = nullptr;
};

// One expiration's group from a loaded chain and that expiration's strikes (not empty);
// null when no strike is shown.
std::unique_ptr<OptionChainExpiration> BuildChainExpiration(const COptionList& chain, std::int32_t expiry,
                                                            const std::set<double>& strikes,
                                                            const ChainGroupInputs& inputs);
