#pragma once
// Shared pieces of the oscillator study tests: a price root with Open, High,
// Low and Close, a small daily fixture, comparison of an output with a plain
// calculation, and a record written to and read from a file.

#include "core/store/FlexiStore.h"
#include "studies/framework/Study.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace osctest
{
// Closes of a small daily fixture; highs one above, lows one below (bar 7 wider).
inline std::vector<double> Closes()
{
    return {10, 11, 12, 11, 13, 15, 14, 16, 17, 15, 14, 13, 12, 14, 16, 18, 19, 18, 20, 21,
            20, 19, 17, 18, 16, 15, 17, 19, 22, 21, 23, 22, 20, 19, 21, 24, 25, 23, 22, 24};
}
inline std::vector<double> Highs()
{
    std::vector<double> highs;
    for (double c : Closes())
        highs.push_back(c + 1);
    highs[7] += 3;
    return highs;
}
inline std::vector<double> Lows()
{
    std::vector<double> lows;
    for (double c : Closes())
        lows.push_back(c - 1);
    lows[7] -= 2;
    return lows;
}

// A root study publishing Open, High, Low and Close; Close is primary.
class PriceRoot : public CStudy
{
public:
    PriceRoot(std::vector<double> highBars, std::vector<double> lowBars, std::vector<double> closeBars)
        : CStudy(nullptr, 0), highs(std::move(highBars)), lows(std::move(lowBars)),
          closes(std::move(closeBars))
    {
        commandId = 33799;
        removable = false;
        numberFormat = 2;
        input.sourceId = -1;
        AddField(outputs, "Open", 0);
        AddField(outputs, "High", 0);
        AddField(outputs, "Low", 0);
        AddField(outputs, "Close", FIELD_PRIMARY);
    }
    PriceRoot() : PriceRoot(Highs(), Lows(), Closes()) {}

    // The first n bars of the fixture.
    void Keep(size_t n)
    {
        const PriceRoot whole;
        highs.assign(whole.highs.begin(), whole.highs.begin() + static_cast<long>(n));
        lows.assign(whole.lows.begin(), whole.lows.begin() + static_cast<long>(n));
        closes.assign(whole.closes.begin(), whole.closes.begin() + static_cast<long>(n));
    }

    void Calculate() override
    {
        const int n = static_cast<int>(closes.size());
        GrowFields(outputs, 0, n, kSpareCells, false);
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t>(i);
            (*outputs[0])[i] = closes[k];
            (*outputs[1])[i] = highs[k];
            (*outputs[2])[i] = lows[k];
            (*outputs[3])[i] = closes[k];
        }
        SetFieldCounts(outputs, n);
        if (n > 0)
            EndCalculate(n);
    }
    void Draw(CDC*, const CRect&, const CVerticalPriceScale&, const CTimeScalePane*) override {}
    void GetValueRange(int, int) override {}
    void FillDataWindow(int, DataWindowRows&) override {}
    int EditProperties(CWnd*, const StudyInputChoices&, bool) override { return kStudyDialogCancel; }
    void GetTitle(std::string& title) const override { title = "Bars"; }
    bool Load(CFlexiStore& store) override { return LoadStudyRecord(store, nullptr); }
    void Save(CFlexiStore& store) const override { SaveStudyRecord(store, nullptr, false); }

    std::vector<double> highs;
    std::vector<double> lows;
    std::vector<double> closes;
};

inline void ExpectSeries(const COperator& field, const std::vector<double>& expected, double tolerance = 1e-9)
{
    ASSERT_EQ(field.count(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const double value = field.value(static_cast<int>(i));
        if (expected[i] == NO_VALUE)
            EXPECT_EQ(value, NO_VALUE) << "bar " << i;
        else
            EXPECT_NEAR(value, expected[i], tolerance) << "bar " << i;
    }
}

inline void WriteStore(const std::string& path, const std::function<void(CFlexiStore&)>& body)
{
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
    body(store);
    store.Close();
}

inline bool ReadStudy(const std::string& path, CStudy& study)
{
    CFlexiStore store;
    if (!store.Open(path, CFlexiStore::modeRead))
        return false;
    const bool ok = study.Load(store);
    store.Close();
    return ok;
}

// Saves `saved`, loads it into `loaded`, saves that again: the two files must match.
inline void ExpectRoundTrip(const CStudy& saved, CStudy& loaded)
{
    studytest::TempFolder folder;
    WriteStore(folder.File("first.kvs"), [&](CFlexiStore& s) { saved.Save(s); });
    ASSERT_TRUE(ReadStudy(folder.File("first.kvs"), loaded));
    WriteStore(folder.File("second.kvs"), [&](CFlexiStore& s) { loaded.Save(s); });
    EXPECT_EQ(studytest::ReadFileBytes(folder.File("first.kvs")),
              studytest::ReadFileBytes(folder.File("second.kvs")));
}

// A record as older versions wrote it: without the input reference.
inline void LoadOldRecord(const CStudy& saved, const CStudyProperties& block, CStudy& loaded)
{
    studytest::TempFolder folder;
    WriteStore(folder.File("old.kvs"), [&](CFlexiStore& s) { saved.SaveStudyRecord(s, &block, false); });
    ASSERT_TRUE(ReadStudy(folder.File("old.kvs"), loaded));
}
} // namespace osctest
