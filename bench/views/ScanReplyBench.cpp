// A trade-seeker scan reply of 5,000 rows and 40 fields (numbers, whole numbers
// and texts mixed, as the service sends them): read and parsed into result rows,
// against a plain JSON read of the same text, in the same iteration.
// Goal: the full parse takes at most 2.5 times the plain JSON read.

#include "bench/ui/PairedBench.h"
#include "views/tradeseeker/TradeSeekerScan.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <memory>
#include <string>

namespace ScanReplyBench
{
constexpr int Rows = 5000;
constexpr int Fields = 40;

const std::string& ReplyText()
{
    static const std::string text = []
    {
        Json::Value reply(Json::objectValue);
        std::string fields = "sym";
        for (int f = 1; f < Fields; ++f)
            fields += ",field" + std::to_string(f);
        reply["Fields"] = fields;
        reply["FieldOrder"] = "sym,last,change,vol," + fields.substr(4);
        Json::Value data(Json::arrayValue);
        for (int r = 0; r < Rows; ++r)
        {
            Json::Value row(Json::objectValue);
            row["sym"] = "S" + std::to_string(r);
            for (int f = 1; f < Fields; ++f)
            {
                const std::string key = "field" + std::to_string(f);
                if (f % 3 == 0)
                    row[key] = r * 10 + f;
                else if (f % 3 == 1)
                    row[key] = r * 0.37 + f / 7.0;
                else
                    row[key] = "text" + std::to_string(f);
            }
            data.append(row);
        }
        reply["Data"] = data;
        return Json::writeString(Json::StreamWriterBuilder(), reply);
    }();
    return text;
}

Json::Value Read(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
    return value;
}

void BM_ScanReplyParse(benchmark::State& state)
{
    const std::string& text = ReplyText();
    uibench::Paired(
        state, "parse_us",
        [&]
        {
            TradeSeekerResponse response;
            ParseScanReply(Read(text), false, response);
            benchmark::DoNotOptimize(response.rows.data());
        },
        [&]
        {
            Json::Value value = Read(text);
            benchmark::DoNotOptimize(&value);
        });
}
BENCHMARK(BM_ScanReplyParse)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace ScanReplyBench
