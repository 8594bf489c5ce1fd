#pragma once
// A chart of "IBM" on the fake feed for the options-volume study tests: the
// underlying's bars, a chain of one expiration with a call and a put at
// every strike of a range, each with bars at the underlying's times, and the
// day's session counted as begun whatever the clock says.

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/window/Application.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/optionsvolume/OptionsVolumeDialog.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ovworld
{
constexpr int kDay = 86400;

// Option symbols are written without the locale.
inline std::string Contract(bool call, double strike)
{
    return std::string("IBM Z") + (call ? 'C' : 'P') + NumberToGeneralText(strike);
}

// Every pane of the chart repainted, then the chart's pixels.
inline uitest::WindowImage PaintChart(CStudyChartPane& chart)
{
    for (IChartDataPane* pane : chart.GetChartInfo().panes)
        if (auto* window = dynamic_cast<CWnd*>(pane))
            window->Invalidate();
    uitest::Pump(50);
    return uitest::PrintWindowToImage(&chart);
}

inline long CountColour(const uitest::WindowImage& image, COLORREF colour)
{
    return static_cast<long>(std::count(image.pixels.begin(), image.pixels.end(), colour));
}

// Adds a study from the chart's menu and ends its new dialog with OK;
// whether that dialog opened.
inline bool AddFromMenu(CStudyChartPane& chart, int commandId)
{
    bool dialogSeen = false;
    PostToUiThread(
        [&]
        {
            if (COptionsVolumeDialog* open = COptionsVolumeDialog::GetOpenDialog())
            {
                dialogSeen = true;
                open->EndDialog(kStudyDialogOk);
            }
        });
    chart.OnAddStudy(commandId);
    return dialogSeen;
}

class ChartWorld : public ::testing::Test
{
protected:
    class Chart : public CStudyChartPane
    {
    public:
        Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
    };

    // What the chain holds: strikes low..high; no put at `missingPut`;
    // every option bar trades `callVolume` or `putVolume`.
    struct Chain
    {
        double low = 90;
        double high = 110;
        double missingPut = 0;
        double callVolume = 10;
        double putVolume = 4;
    };

    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        today = TodayLocal();
        expiry = today + 9 * kDay;
    }
    void TearDown() override
    {
        chart.DestroyWindow();
        feed.WaitIdle();
    }

    // Bars of `interval` minutes for the underlying and the chain, then the chart on them.
    void OpenChart(int interval, const std::vector<CFakeFeed::Bar>& bars, const Chain& shape, CRect size)
    {
        std::vector<CFakeFeed::ChainOption> options;
        for (double strike = shape.low; strike <= shape.high; strike += 1)
            for (bool call : {true, false})
            {
                if (!call && strike == shape.missingPut)
                    continue;
                options.push_back({COption(Contract(call, strike), "IBM", strike, expiry), call});
                std::vector<CFakeFeed::Bar> optionBars;
                for (const CFakeFeed::Bar& bar : bars)
                    optionBars.push_back(
                        {bar.time, 1, 1, 1, 1, call ? shape.callVolume : shape.putVolume, DBL_MIN});
                feed.SetHistory(Contract(call, strike), interval, optionBars);
            }
        feed.SetOptionChain("IBM", options);
        feed.SetHistory("IBM", interval, bars);
        ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, size, nullptr, 0));
        chart.LayoutPanes();
        ASSERT_TRUE(chart.SetSymbol("IBM", 0, interval, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
        CDataSet* set = chart.GetChartInfo().GetDataSet();
        ASSERT_NE(set, nullptr);
        set->Lock();
        set->SetSession(0, kDay - 1);
        set->Unlock();
    }

    int LastBar() const { return chart.GetChartInfo().GetDataSet()->GetCount() - 1; }

    chart_test::InstalledFeed feed;
    std::unique_ptr<Chart> holder = std::make_unique<Chart>();
    Chart& chart = *holder;
    std::int32_t today = 0;
    std::int32_t expiry = 0;
};
} // namespace ovworld
