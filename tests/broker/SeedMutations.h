#pragma once
// Seeded inputs cut, flipped and lengthened at random, for the fuzz targets' checks in the
// ordinary test run.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace seedmutations
{
// Up to three edits to each of `rounds` copies of every seed: a byte replaced (by one of
// `replacements`, or by any byte where it is empty), the input cut there, or a byte put in.
// `check` sees each result and returns false to stop.
template <class Check>
void ForEachMutation(const std::vector<std::string>& seeds, int rounds, std::mt19937& random,
                     std::string_view replacements, Check check)
{
    for (const std::string& seed : seeds)
        for (int round = 0; round < rounds; ++round)
        {
            std::string input = seed;
            const int edits = static_cast<int>(random() % 4);
            for (int e = 0; e < edits && !input.empty(); ++e)
            {
                const std::size_t at = random() % input.size();
                switch (random() % 3)
                {
                case 0:
                    input[at] = replacements.empty() ? static_cast<char>(random())
                                                     : replacements[random() % replacements.size()];
                    break;
                case 1:
                    input.resize(at);
                    break;
                default:
                    input.insert(at, 1, static_cast<char>(random()));
                }
            }
            if (!check(input))
                return;
        }
}
} // namespace seedmutations
