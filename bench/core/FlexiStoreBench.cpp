// Saving and loading a 5 MB tagged-record store of mixed records and nested
// groups, and passing over groups a loader does not know; against a raw write
// and read of the same bytes in alternating rounds of one run, so that the ratio
// is what the record format costs. The raw side is a floor: it moves the bytes and
// decodes nothing. Goals: a save within 1.5 times the raw safe write (encoding the
// records costs half the write's own time at most); a load within 8 times the single
// read, which runs at the speed of a memory copy, while the store decodes some 300,000
// small records one by one, each checked for its kind and length.

#include "bench/PairedRounds.h"
#include "core/store/FlexiStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace flexi_bench
{
constexpr std::int64_t kTargetBytes = 5 * 1024 * 1024;
constexpr double kSaveGoal = 1.5;
constexpr double kLoadGoal = 8;

std::string BenchPath()
{
    return (std::filesystem::temp_directory_path() /
            ("flexistore-bench-" + std::to_string(::getpid()) + ".kvp"))
        .string();
}

// One object: records, a style wrapped in two groups, a record after it.
void SaveObject(CFlexiStore& store, int index)
{
    static const std::string blob(64, '\x5A');
    store.BeginGroup();
    store.WriteInt(1, index);
    store.WriteDouble(2, index * 0.25);
    store.WriteString(3, "Object name " + std::to_string(index));
    store.WriteBlob(4, blob.data(), blob.size());
    store.BeginGroup();
    store.BeginGroup();
    for (int word = 0; word < 7; ++word)
        store.WriteInt(129 + word, index + word);
    store.EndGroup();
    store.EndGroup();
    store.WriteInt(5, -index);
    store.EndGroup();
}

std::int64_t SaveStore(const std::string& path)
{
    CFlexiStore store;
    if (!store.Open(path, CFlexiStore::modeWrite))
        return 0;
    for (int index = 0; store.GetLength() < kTargetBytes; ++index)
        SaveObject(store, index);
    const auto size = store.GetLength();
    store.Close();
    return size;
}

struct LoadedObject
{
    std::int64_t sum = 0;
    std::string name;
};

void LoadObject(CFlexiStore& store, LoadedObject& object, bool knowsStyle)
{
    store.BeginGroup();
    auto take = [&](const FlexiRecord& record)
    {
        std::int32_t length = 0;
        if (const char* text = record.GetString())
            object.name = text;
        else if (const auto* data = record.GetBlob(length))
            object.sum += data[0] + length;
        else
            object.sum += record.GetInt();
    };
    while (const auto* record = store.ReadNext())
        take(*record);
    if (knowsStyle)
    {
        store.BeginGroup();
        store.BeginGroup();
        while (const auto* record = store.ReadNext())
            take(*record);
        store.EndGroup();
        store.EndGroup();
        while (const auto* record = store.ReadNext())
            take(*record);
    }
    store.EndGroup(); // without the style: passes over it and the rest
}

// The bytes of a saved store, for the baselines.
std::string SavedBytes(const std::string& path)
{
    SaveStore(path);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The baseline of a save: the same bytes in one write, made safe the way the store
// makes its saves (a temporary file synced, then renamed over the target), so that
// only the record format differs.
bool WriteRaw(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    return written && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The baseline of a load: the same bytes in one read.
bool ReadRaw(const std::string& path, std::string& buffer)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), file));
    std::fclose(file);
    benchmark::DoNotOptimize(buffer.data());
    return true;
}

// Loading the store against reading its bytes in one go.
void LoadStore(benchmark::State& state, bool knowsStyle)
{
    const auto path = BenchPath();
    const std::string bytes = SavedBytes(path);
    std::string buffer(bytes.size(), '\0');
    benchpair::Paired(
        state,
        [&]
        {
            CFlexiStore store;
            store.Open(path, CFlexiStore::modeRead);
            LoadedObject object;
            while (!store.HasError())
                LoadObject(store, object, knowsStyle);
            benchmark::DoNotOptimize(object.sum);
        },
        [&]
        {
            if (!ReadRaw(path, buffer))
                state.SkipWithError("cannot open the file");
        },
        kLoadGoal);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    std::filesystem::remove(path);
}

// Saving the store against writing its bytes the same safe way, each to a file of its own.
void BM_FlexiStoreSave(benchmark::State& state)
{
    const auto path = BenchPath();
    const auto rawPath = path + ".raw";
    const std::string bytes = SavedBytes(path);
    benchpair::Paired(
        state, [&] { SaveStore(path); },
        [&]
        {
            if (!WriteRaw(rawPath, bytes))
                state.SkipWithError("cannot write the file");
        },
        kSaveGoal);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    std::filesystem::remove(path);
    std::filesystem::remove(rawPath);
}
BENCHMARK(BM_FlexiStoreSave)->Unit(benchmark::kMillisecond);

void BM_FlexiStoreLoad(benchmark::State& state)
{
    LoadStore(state, true);
}
BENCHMARK(BM_FlexiStoreLoad)->Unit(benchmark::kMillisecond);

void BM_FlexiStoreLoadSkippingStyles(benchmark::State& state)
{
    LoadStore(state, false);
}
BENCHMARK(BM_FlexiStoreLoadSkippingStyles)->Unit(benchmark::kMillisecond);
} // namespace flexi_bench
