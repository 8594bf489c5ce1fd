#pragma once
// A root study shaped like the price study: outputs 0..11 are open, high,
// low, close, median, typical, volume, open interest and the Heikin-Ashi
// candle, filled from the bars the test gives (NO_VALUE leaves a gap).

#include "studies/framework/Study.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace studytest
{
struct PriceBar
{
    double open = NO_VALUE;
    double high = NO_VALUE;
    double low = NO_VALUE;
    double close = NO_VALUE;
    double volume = NO_VALUE;
    double openInterest = NO_VALUE;
    // Heikin-Ashi open, high, low, close.
    double haOpen = NO_VALUE;
    double haHigh = NO_VALUE;
    double haLow = NO_VALUE;
    double haClose = NO_VALUE;
};

class FakePrice : public CStudy
{
public:
    // The first `fieldCount` of the twelve outputs (at least the four prices).
    explicit FakePrice(std::vector<PriceBar> priceBars = {}, int id = 0, size_t fieldCount = 12)
        : CStudy(nullptr, id), bars(std::move(priceBars))
    {
        commandId = 33799;
        removable = false;
        numberFormat = 2;
        input.sourceId = -1;
        const char* const names[] = {"Open",   "High",   "Low",    "Close",  "(H + L) / 2", "(H + L + C) / 3",
                                     "Volume", "OpenInt", "HAOpen", "HAHigh", "HALow",      "HAClose"};
        for (size_t k = 0; k < std::clamp<size_t>(fieldCount, 4, std::size(names)); ++k)
            AddField(outputs, names[k], 0);
        outputs[3]->SetFlags(FIELD_PRIMARY);
    }

    void Calculate() override
    {
        const int n = static_cast<int>(bars.size());
        GrowFields(outputs, 0, n, kSpareCells, false);
        for (int i = 0; i < n; ++i)
        {
            const PriceBar& b = bars[static_cast<size_t>(i)];
            const bool hl = b.high != NO_VALUE && b.low != NO_VALUE;
            const double values[] = {b.open,
                                     b.high,
                                     b.low,
                                     b.close,
                                     hl ? (b.high + b.low) / 2 : NO_VALUE,
                                     hl && b.close != NO_VALUE ? (b.high + b.low + b.close) / 3 : NO_VALUE,
                                     b.volume,
                                     b.openInterest,
                                     b.haOpen,
                                     b.haHigh,
                                     b.haLow,
                                     b.haClose};
            for (size_t c = 0; c < outputs.size(); ++c)
                (*outputs[c])[i] = values[c];
        }
        SetFieldCounts(outputs, n);
        if (n > 0)
            EndCalculate(n);
    }
    void Draw(CDC*, const CRect&, const CVerticalPriceScale&, const CTimeScalePane*) override {}
    void GetValueRange(int, int) override {}
    void FillDataWindow(int, DataWindowRows&) override {}
    int EditProperties(CWnd*, const StudyInputChoices&, bool) override { return kStudyDialogCancel; }
    void GetTitle(std::string& title) const override { title = "Price"; }
    bool Load(CFlexiStore& store) override { return LoadStudyRecord(store, nullptr); }
    void Save(CFlexiStore& store) const override { SaveStudyRecord(store, nullptr, false); }

    std::vector<PriceBar> bars;
};

// Bars with the given closes and volumes; open = previous close, high and
// low one above and below the wider of the two.
inline std::vector<PriceBar> BarsOf(const std::vector<double>& closes, const std::vector<double>& volumes)
{
    std::vector<PriceBar> out;
    for (size_t i = 0; i < closes.size(); ++i)
    {
        PriceBar b;
        b.close = closes[i];
        b.open = i > 0 ? closes[i - 1] : closes[i];
        b.high = std::max(b.open, b.close) + 1;
        b.low = std::min(b.open, b.close) - 1;
        b.volume = i < volumes.size() ? volumes[i] : NO_VALUE;
        out.push_back(b);
    }
    return out;
}
} // namespace studytest
