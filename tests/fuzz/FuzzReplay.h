#pragma once
// A plain main for a fuzz target, for compilers without libFuzzer: it runs the target's entry
// once on every file it is given, and on every file of the folders it is given (in name
// order), so that the seed corpus is checked by every build. A failed check aborts, as it
// does under the fuzzer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz_replay
{
template <typename Entry> int ReplayMain(int argc, char** argv, Entry entry)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const fs::path given(argv[i]);
        std::error_code error;
        if (fs::is_directory(given, error))
        {
            std::vector<fs::path> folder;
            for (const fs::directory_entry& item : fs::directory_iterator(given, error))
                if (item.is_regular_file())
                    folder.push_back(item.path());
            std::sort(folder.begin(), folder.end());
            inputs.insert(inputs.end(), folder.begin(), folder.end());
        }
        else if (fs::is_regular_file(given, error))
            inputs.push_back(given);
        else
        {
            std::fprintf(stderr, "no seed file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    if (inputs.empty())
    {
        std::fprintf(stderr, "usage: %s SEED-FOLDER-OR-FILE...\n", argc > 0 ? argv[0] : "replay");
        return 2;
    }
    for (const fs::path& input : inputs)
    {
        std::ifstream file(input, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof())
        {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 2;
        }
        entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu passed, 0 failed\n", inputs.size());
    return 0;
}
} // namespace fuzz_replay
