#pragma once

#include "core/data/OptionList.h"
#include "core/util/DateTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace optionchainfixture
{
// A hand-made option of a chain: side, strike and expiration date.
struct ChainEntry
{
    bool isCall = true;
    double strike = 0.0;
    int year = 0, month = 0, day = 0;
};

inline std::int32_t Day(int year, int month, int day)
{
    return MakeLocalTime(year, month, day, 0, 0, 0);
}

// The broker's symbol form: "IBM/240315C100".
inline std::string OptionSymbolText(const std::string& root, const ChainEntry& entry)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%s/%02d%02d%02d%c%g", root.c_str(), entry.year % 100, entry.month,
                  entry.day, entry.isCall ? 'C' : 'P', entry.strike);
    return text;
}

inline COption MakeOption(const std::string& root, const ChainEntry& entry)
{
    COption option(OptionSymbolText(root, entry), root, entry.strike,
                   Day(entry.year, entry.month, entry.day));
    option.UpdateExpirationType();
    return option;
}

// Fills a list as the live provider does and marks it loaded.
inline void FillChain(COptionList& list, const std::vector<ChainEntry>& entries)
{
    for (const ChainEntry& entry : entries)
        list.AddOption(new COption(MakeOption(list.symbol, entry)), entry.isCall);
    list.SetLoaded();
}

// Fixes the option lists' clock for the duration of a test.
class FixedClockTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Now() = MakeLocalTime(2024, 3, 1, 10, 0, 0);
        previous = SetOptionListClock([] { return Now(); });
    }
    void TearDown() override { SetOptionListClock(previous); }

    static std::int32_t& Now()
    {
        static std::int32_t now = 0;
        return now;
    }

private:
    OptionListClock previous = nullptr;
};
} // namespace optionchainfixture
