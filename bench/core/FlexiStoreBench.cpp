// Saving and loading a 5 MB tagged-record store of mixed records and nested
// groups, and passing over groups a loader does not know.

#include "core/store/FlexiStore.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace flexi_bench
{
constexpr std::int64_t kTargetBytes = 5 * 1024 * 1024;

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

void LoadStore(benchmark::State& state, bool knowsStyle)
{
    const auto path = BenchPath();
    const auto size = SaveStore(path);
    for (auto _ : state)
    {
        CFlexiStore store;
        store.Open(path, CFlexiStore::modeRead);
        LoadedObject object;
        while (!store.HasError())
            LoadObject(store, object, knowsStyle);
        benchmark::DoNotOptimize(object.sum);
    }
    state.SetBytesProcessed(state.iterations() * size);
    std::filesystem::remove(path);
}

void BM_FlexiStoreSave(benchmark::State& state)
{
    const auto path = BenchPath();
    std::int64_t size = 0;
    for (auto _ : state)
        size = SaveStore(path);
    state.SetBytesProcessed(state.iterations() * size);
    std::filesystem::remove(path);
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
