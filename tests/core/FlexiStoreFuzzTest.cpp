// Runs the store's fuzz entry over seeded random and mutated inputs, so the
// ordinary build exercises what the fuzzer does.

#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/fuzz/FlexiStoreFuzzInput.h"

#include <gtest/gtest.h>

#include <random>

namespace flexi_test
{
namespace
{
// Bytes that are often kind bytes, so random inputs hold structure.
std::vector<std::uint8_t> RandomInput(std::mt19937& random)
{
    static const std::uint8_t favoured[] = {1, 2, 3, 4, 0xFE, 0xFF, 0, 9};
    std::vector<std::uint8_t> input(random() % 200);
    for (auto& byte : input)
        byte = random() % 2 ? favoured[random() % 8] : static_cast<std::uint8_t>(random());
    return input;
}

void Mutate(std::vector<std::uint8_t>& file, std::mt19937& random)
{
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < edits && !file.empty(); ++i)
    {
        const auto at = random() % file.size();
        switch (random() % 5)
        {
        case 0:
            file[at] = static_cast<std::uint8_t>(random());
            break;
        case 1:
            file[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            break;
        case 2:
            file.resize(at);
            break;
        case 3:
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
            break;
        default:
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        }
    }
}
} // namespace

TEST(FlexiStoreFuzz, SeededRandomAndMutatedInputs)
{
    std::mt19937 random(20240611);
    const auto savedFile = flexi_fuzz::ScratchPath("roundtrip.kvp");
    for (int i = 0; i < 1500; ++i)
    {
        auto input = RandomInput(random);
        ASSERT_EQ(flexi_fuzz::FlexiStoreFuzzInput(input.data(), input.size()), 0);

        // The input was also saved as a script of records: a valid file to damage.
        auto file = ReadFileBytes(savedFile);
        Mutate(file, random);
        ASSERT_EQ(flexi_fuzz::FlexiStoreFuzzInput(file.data(), file.size()), 0);
    }
    std::filesystem::remove(savedFile);
    std::filesystem::remove(flexi_fuzz::ScratchPath("input.kvp"));
}
} // namespace flexi_test
