#pragma once
// What the chart benchmarks share: a feed that answers nothing (each bench
// fills its data set itself) and the toolkit started without a screen.

#include "core/data/DataFeed.h"
#include "platform/base/UiThread.h"

#include <cstdlib>

namespace benchchart
{
class QuietFeed : public IDataFeed
{
public:
    QuietFeed() { SetDataFeed(this); }
    ~QuietFeed() override { SetDataFeed(nullptr); }
    int Connect() override { return 0; }
    void StopAll() override {}
    bool ParseOptionSymbol(const std::string&, std::string&, double&, std::int32_t&, bool&) override
    {
        return false;
    }
    void MarkTimeSalesLoaded(CTimeSales*) override {}
    void SpareF() override {}
    void SpareG(std::uintptr_t, std::uintptr_t) override {}
    void SpareH() override {}
    void RequestOptionList(COptionList*) override {}
    void RequestHistory(CDataSetHeader*) override {}
    void SubscribeQuote(const std::string&) override {}
    bool RequestAltQuote(const std::string&) override { return false; }
    bool MayRequestQuote(const std::string&) override { return false; }
    void UnsubscribeQuote(CSnapshotCache*) override {}
    void ReleaseAltQuote(const std::string&) override {}
};

struct HeadlessGui
{
    HeadlessGui()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureGuiApplication();
    }
};
} // namespace benchchart
