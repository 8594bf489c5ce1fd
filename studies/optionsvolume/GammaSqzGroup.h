#pragma once
// The records of the gamma squeeze studies and their arithmetic: per option
// the products of gamma and delta with open interest, volume and last price;
// per strike the sums over the selected expirations, calls and puts apart and
// as calls minus puts; per group (one as-of day) the figures the display
// scales by. Missing values are DBL_MIN and never enter a sum.
//
// Threads: the valuation callbacks write gamma and delta under the study lock;
// Compute and Aggregate run on the UI thread under the same lock and read the
// quote fields under each quote record's own lock.

#include "core/data/FeedSubscriptionSet.h"
#include "core/data/OptionDescriptor.h"

#include <array>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class COptionList;
class CSnapshot;

namespace gammasqz
{
constexpr double kNoValue = DBL_MIN;

// The quote fields the products read; kNoValue where the quote has none.
struct QuoteFields
{
    double openInterest = kNoValue;
    double volume = kNoValue;
    double last = kNoValue;
};
// Read under the handle's lock; every field kNoValue for a null or unloaded handle.
QuoteFields ReadQuoteFields(const CSnapshot* handle);

// True for a finite value that is not the missing marker.
inline bool Present(double v)
{
    return v != kNoValue && v - v == 0.0;
}

// The thirteen summed quantities of a row, in row order (calls r0..r12, puts
// r13..r25, nets r26..r38).
enum Quantity : int
{
    kOIGamma = 0,
    kOpenOIGamma,
    kPriceOIGamma,
    kOpenPriceOIGamma,
    kVolumeGamma,
    kOpenVolumeGamma,
    kPriceVolumeGamma,
    kOpenPriceVolumeGamma,
    kBlendedGamma,
    kOIDelta,
    kOpenOIDelta,
    kVolumeDelta,
    kBlendedDelta,
    kQuantityCount
};
constexpr int kPutBase = kQuantityCount;
constexpr int kNetBase = 2 * kQuantityCount;
constexpr int kRowValues = 3 * kQuantityCount;
} // namespace gammasqz

// One option: its quote handles, the valuations received and its products.
struct GammaSqzOptionValues
{
    CSnapshot* currentQuote = nullptr;  // owned by the group's quote set
    CSnapshot* previousQuote = nullptr; // the same contract as of the previous day
    OptionDescriptor current;
    OptionDescriptor previous; // empty symbol when the previous chain lacks the contract

    double gamma = gammasqz::kNoValue;
    double delta = gammasqz::kNoValue; // absolute
    double previousGamma = gammasqz::kNoValue;
    double previousDelta = gammasqz::kNoValue; // absolute

    // The thirteen products in row order; the open ones start at 0.
    std::array<double, gammasqz::kQuantityCount> products{};
    // Kept with the open products, though no row sums it.
    double openVolumeDelta = 0.0;
    bool frozen = false;
    // The index's products: open interest times today's gamma and times the
    // previous day's gamma (0 until it arrives), volume times gamma, and their blend.
    bool indexProducts = false;
    // The quotes' fields as ReadQuotes last read them.
    gammasqz::QuoteFields currentFields;
    gammasqz::QuoteFields previousFields;

    GammaSqzOptionValues();
    // Reads the quote handles (taking their records' locks): before the study's lock.
    void ReadQuotes();
    // Products from quote fields already read; true when the current part was computed.
    bool ComputeFrom(const gammasqz::QuoteFields* currentFields, const gammasqz::QuoteFields* previousFields,
                     double gammaCap, double deltaCap, double weight, double rest);
    bool ComputeIndex(const gammasqz::QuoteFields* currentFields, double gammaCap, double weight,
                      double rest);
    // ComputeFrom with the fields ReadQuotes read.
    bool Compute(double gammaCap, double deltaCap, double weight, double rest);
};

struct GammaSqzStrike
{
    double strike = 0.0;
    GammaSqzOptionValues call;
    GammaSqzOptionValues put;
};

struct GammaSqzExpiration
{
    std::int32_t expiry = 0;
    bool weekly = false;
    double smallestGap = 5.0;
    std::vector<std::unique_ptr<GammaSqzStrike>> strikes; // ascending
    std::string label;
    double upperBound = 0.0;
    double lowerBound = 0.0;
};

struct GammaSqzRow
{
    double strike = 0.0;
    std::array<double, gammasqz::kRowValues> r{};
};

// The figures the display scales by, per quantity.
struct GammaSqzFigures
{
    std::array<double, gammasqz::kQuantityCount> rawMax{};
    std::array<double, gammasqz::kQuantityCount> netMax{};
    std::array<double, gammasqz::kQuantityCount> netSum{};
};

// One as-of day.
struct GammaSqzGroup
{
    GammaSqzGroup();
    ~GammaSqzGroup();
    GammaSqzGroup(const GammaSqzGroup&) = delete;
    GammaSqzGroup& operator=(const GammaSqzGroup&) = delete;

    // Every contract's ReadQuotes. The quote records are locked here, so this comes before the
    // study's lock: the feed calls its subscribers with a record locked, and they take their
    // study's, so a study's lock is never held while a record's is taken.
    void ReadQuotes();
    // Sums the products of every expiration into the rows, then the figures, from the quote
    // fields ReadQuotes read. Expirations and rows are both ascending by strike, so one
    // cursor per expiration walks them together.
    void Aggregate(double gammaCap, double deltaCap, double weight, double rest);
    // Deletes expirations, strikes and rows; releases the quote subscriptions.
    void ClearExpirations();
    // Every contract's products recomputed from the start of the session.
    void Unfreeze();
    // Whether the price lies inside every expiration's band (bounds included).
    bool InsideBands(double price) const;
    // The row of the strike, or -1.
    int FindRow(double strike) const;

    int id = 0;          // unique within the study; valuations find their group by it
    int asOfDay = -1;    // -1 live
    int previousDay = 0; // 00:00 of the previous trading day
    double underlyingPrice = gammasqz::kNoValue;
    int firstBar = 0;
    int lastBar = -1; // -1 for the live group
    FeedSubscriptionSet listSet;
    FeedSubscriptionSet quoteSet;
    COptionList* currentChain = nullptr;
    COptionList* previousChain = nullptr;
    bool built = false;
    std::vector<std::unique_ptr<GammaSqzExpiration>> expirations; // weeklies first
    std::vector<GammaSqzRow> rows;
    double strikeStep = 5.0;
    GammaSqzFigures figures;
    // Called on the feed's thread when a chain loaded or failed.
    std::function<void()> onListEvent;
    // Valuation targets of this group by contract symbol.
    std::map<std::string, GammaSqzOptionValues*> currentTargets;
    std::map<std::string, GammaSqzOptionValues*> previousTargets;
};
