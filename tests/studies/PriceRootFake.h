#pragma once
// A price study for study tests: the bars study's outputs 0..5 (open, high,
// low, close, (H + L) / 2, (H + L + C) / 3) from a list of bars, offered as
// inputs under the price-field names.

#include "studies/framework/Study.h"

#include <string>
#include <vector>

namespace studytest
{
struct Ohlc
{
    double high;
    double low;
    double close;
};

// A price study with the bars study's six price outputs.
class OhlcRoot : public CStudy
{
public:
    explicit OhlcRoot(std::vector<Ohlc> bars) : CStudy(nullptr, 0), bars(std::move(bars))
    {
        commandId = 33799;
        input.sourceId = -1;
        for (const char* name : {"Open", "High", "Low", "Close", "(H + L) / 2", "(H + L + C) / 3"})
            AddField(outputs, name, std::string(name) == "Close" ? FIELD_PRIMARY : 0);
    }
    void Calculate() override
    {
        const int n = static_cast<int>(bars.size());
        GrowFields(outputs, 0, n, kSpareCells, true);
        for (int i = 0; i < n; ++i)
        {
            const Ohlc& bar = bars[static_cast<size_t>(i)];
            (*outputs[0])[i] = bar.close;
            (*outputs[1])[i] = bar.high;
            (*outputs[2])[i] = bar.low;
            (*outputs[3])[i] = bar.close;
            (*outputs[4])[i] = (bar.high + bar.low) / 2;
            (*outputs[5])[i] = (bar.high + bar.low + bar.close) / 3;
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
    bool Load(CFlexiStore&) override { return true; }
    void Save(CFlexiStore&) const override {}

    std::vector<Ohlc> bars;
};

// The six outputs as the chart offers them.
inline StudyInputChoices PriceChoices(OhlcRoot& root)
{
    StudyInputChoices choices;
    for (int i = 0; i < static_cast<int>(root.outputs.size()); ++i)
        choices.push_back({"Bars - " + root.outputs[static_cast<size_t>(i)]->Name(), &root, i});
    return choices;
}
} // namespace studytest
