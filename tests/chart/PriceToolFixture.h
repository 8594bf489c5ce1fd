#pragma once
// A chart on the fake feed with scripted bars, and an owner that offers the
// chart's prices to the drawing tools as the price study does: Open, High,
// Low, Close as outputs 0 to 3 up to the chart's bar count (fewer in bar
// replay), Close as the primary output.

#include "chart/ChartInfo.h"
#include "chart/tools/LineStudy.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/LineStudyFakes.h"
#include "tests/core/FlexiStoreTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace price_tool_test
{
// A column of the chart's data set, cut at the chart's bar count.
class VisibleColumn : public COperator
{
public:
    VisibleColumn(const CChartInfo& chart, int column) : m_chart(chart), m_column(column) {}
    double value(int i) const override { return i < count() ? Column()->value(i) : NO_VALUE; }
    int count() const override
    {
        const CField* field = Column();
        return field ? std::min(field->count(), m_chart.GetBarCount()) : 0;
    }

private:
    const CField* Column() const
    {
        const CDataSet* set = m_chart.GetDataSet();
        return set ? set->GetField(m_column) : nullptr;
    }
    const CChartInfo& m_chart;
    int m_column;
};

class PriceOwner : public ILineStudyOwner
{
public:
    PriceOwner(const CChartInfo& chart, const ITimeScaleMapping& axis) : m_chart(chart), m_axis(axis)
    {
        for (int k = 0; k < 4; ++k)
            m_columns.push_back(std::make_unique<VisibleColumn>(chart, k));
    }
    const ITimeScaleMapping* GetTimeScale() const override { return &m_axis; }
    int GetStudyCommandId() const override { return commandId; }
    const COperator* GetStudyOutput(int index) const override
    {
        return index >= 0 && index < 4 ? m_columns[static_cast<size_t>(index)].get() : nullptr;
    }
    const COperator* GetStudyPrimaryOutput() const override { return primary ? primary : m_columns[3].get(); }
    int GetChartBarCount() const override { return m_chart.GetBarCount(); }

    int commandId = kPriceStudy;
    const COperator* primary = nullptr; // another study's output in place of Close

private:
    const CChartInfo& m_chart;
    const ITimeScaleMapping& m_axis;
    std::vector<std::unique_ptr<VisibleColumn>> m_columns;
};

struct Hlc
{
    double high;
    double low;
    double close;
};

// A plain series for studies other than the price study.
class ValueSeries : public COperator
{
public:
    explicit ValueSeries(std::vector<double> values) : values(std::move(values)) {}
    double value(int i) const override
    {
        return i >= 0 && i < count() ? values[static_cast<size_t>(i)] : NO_VALUE;
    }
    int count() const override { return static_cast<int>(values.size()); }
    std::vector<double> values;
};

class PriceToolTest : public testing::Test
{
protected:
    // Daily bars with these prices (open = close) become the chart's data.
    void Load(const std::vector<Hlc>& prices)
    {
        std::vector<CFakeFeed::Bar> bars = chart_test::DailyBars(static_cast<int>(prices.size()));
        for (size_t i = 0; i < prices.size(); ++i)
        {
            bars[i].open = bars[i].close = prices[i].close;
            bars[i].high = prices[i].high;
            bars[i].low = prices[i].low;
        }
        // Each load is a symbol of its own, so a chart that showed other bars loads again.
        const std::string symbol = "TOOL" + std::to_string(++m_loads);
        feed.SetHistory(symbol, std::move(bars));
        ASSERT_TRUE(chart.LoadSymbol(symbol, 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_NE(chart.GetDataSet(), nullptr);
        ASSERT_EQ(chart.GetBarCount(), static_cast<int>(prices.size()));
        axis.bars = static_cast<int>(prices.size());
        axis.lastVisible = axis.bars + 30;
    }
    // Closes only; high and low a point either side.
    void LoadCloses(const std::vector<double>& closes)
    {
        std::vector<Hlc> prices;
        for (double c : closes)
            prices.push_back({c + 1, c - 1, c});
        Load(prices);
    }
    // Writes the tool and reads it back into `read` after its type record.
    void RoundTrip(const CLineStudy& tool, CLineStudy& read)
    {
        const std::string path = folder.File("tool.dat");
        {
            CFlexiStore store;
            ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
            tool.SaveTool(store);
            store.Close();
        }
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        const FlexiRecord* r = store.ReadNext();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->GetInt(), tool.typeId);
        ASSERT_TRUE(read.LoadTool(store));
        read.RemapAnchors(&axis);
    }
    LinePoint Bar(int index, double value) const { return LinePoint{axis.IndexToTime(index), value, index}; }

    chart_test::InstalledFeed feed;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    line_test::FakeTimeAxis axis;
    PriceOwner owner{chart, axis};
    CVerticalPriceScale valueAxis;
    ValueScale scale;
    flexi_test::TempFolder folder;

private:
    int m_loads = 0;
};

inline void ExpectSameSegments(const CLineStudy& a, const CLineStudy& b)
{
    ASSERT_EQ(a.SegmentCount(), b.SegmentCount());
    for (int k = 0; k < a.SegmentCount(); ++k)
    {
        const LineSegment& x = a.Segment(k);
        const LineSegment& y = b.Segment(k);
        EXPECT_EQ(x.kind, y.kind) << k;
        EXPECT_EQ(x.flags & ~LineSegment::kSelected, y.flags & ~LineSegment::kSelected) << k;
        EXPECT_EQ(x.first.time, y.first.time) << k;
        EXPECT_EQ(x.first.value, y.first.value) << k;
        EXPECT_EQ(x.second.time, y.second.time) << k;
        EXPECT_EQ(x.second.value, y.second.value) << k;
        EXPECT_EQ(x.style.positiveColor, y.style.positiveColor) << k;
        EXPECT_EQ(x.style.width, y.style.width) << k;
    }
}
} // namespace price_tool_test
