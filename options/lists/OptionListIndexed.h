#pragma once

#include "core/data/OptionDescriptor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class COptionTable;

// One side (calls or puts) of one expiration: its options by strike, ascending.
class OptionSideIndexed
{
public:
    OptionSideIndexed(bool isCall, std::int32_t expiry, bool weekly);
    virtual ~OptionSideIndexed() = default;

    // Files a copy under its strike; a long-dated entry never displaces one already there.
    void AddOption(const OptionDescriptor& option);

    bool isCall = false;
    std::map<double, std::shared_ptr<OptionDescriptor>> strikes;
    std::int32_t expiry = 0;
    bool weekly = false; // of the first entry filed under this expiration
};

using OptionSideIndexedPtr = std::shared_ptr<OptionSideIndexed>;

// A view's index of one underlying's options by side, expiration and strike, built once from
// an option table and never changed afterwards; shared by shared pointer.
class OptionListIndexed
{
public:
    using ExpirationVisitor = std::function<bool(std::int32_t expiry, bool weekly)>;

    explicit OptionListIndexed(const COptionTable& table);
    virtual ~OptionListIndexed();
    OptionListIndexed(const OptionListIndexed&) = delete;
    OptionListIndexed& operator=(const OptionListIndexed&) = delete;

    void AddOption(const OptionDescriptor& option);
    // Call expirations in ascending order until the visitor returns false; expirations
    // with puts only are not visited.
    void ForEachExpiration(const ExpirationVisitor& visit) const;

    std::string symbol;
    std::map<std::int32_t, OptionSideIndexedPtr> calls;
    std::map<std::int32_t, OptionSideIndexedPtr> puts;
};

using OptionListIndexedPtr = std::shared_ptr<const OptionListIndexed>;

// Seconds an expiration must lie after a date to be its default: 11 days.
inline constexpr std::int32_t DEFAULT_EXPIRATION_LEAD = 950400;

// The first expiration at least 11 days after the time, puts searched before calls; weeklies
// skipped when asked. 0 when none.
std::int32_t FindFirstExpirationAfter(const OptionListIndexed& list, std::int32_t time, bool skipWeeklies);
