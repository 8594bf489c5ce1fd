#pragma once
// A stand-in for the chart's price study with its six price fields (open,
// high, low, close, (H + L) / 2, (H + L + C) / 3) over bars the test sets,
// for the overlays that read the fields by position.

#include "core/store/FlexiStore.h"
#include "studies/framework/Study.h"
#include "tests/studies/PriceFakes.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>
#include <string>

#include <cmath>
#include <vector>

namespace studytest
{
class PriceFieldsRoot : public FakePrice
{
public:
    explicit PriceFieldsRoot(std::vector<PriceBar> bars, int id = 0) : FakePrice(std::move(bars), id, 6) {}

    void GetTitle(std::string& title) const override { title = "Bars"; }

    // The six fields as input choices, as the chart lists them first; the
    // chart's dialogs name them after the study ("Bars - Close").
    StudyInputChoices Choices(const std::string& prefix = "")
    {
        StudyInputChoices choices;
        for (int i = 0; i < 6; ++i)
            choices.push_back({prefix + outputs[static_cast<size_t>(i)]->Name(), this, i});
        return choices;
    }
};

// A wavy fixture: rises, falls and rises again, with ranges of varying width.
inline std::vector<PriceBar> WavyBars(int count)
{
    std::vector<PriceBar> bars;
    for (int i = 0; i < count; ++i)
    {
        const double mid = 50 + 10 * std::sin(i * 0.35) + 0.2 * i;
        const double half = 1 + (i % 4) * 0.5;
        const double close = mid + ((i % 3) - 1) * 0.4 * half;
        bars.push_back({mid - 0.3, mid + half, mid - half, close});
    }
    return bars;
}

inline void SaveStudyFile(const CStudy& study, const std::string& path)
{
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
    study.Save(store);
    store.Close();
}

inline bool LoadStudyFile(CStudy& study, const std::string& path)
{
    CFlexiStore store;
    if (!store.Open(path, CFlexiStore::modeRead))
        return false;
    const bool ok = study.Load(store);
    store.Close();
    return ok;
}

// The field's cells up to its count; NO_VALUE cells as they are.
inline std::vector<double> FieldValues(const CField& field)
{
    std::vector<double> values;
    for (int i = 0; i < field.count(); ++i)
        values.push_back(field.value(i));
    return values;
}

inline void ExpectSeriesNear(const CField& field, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ(field.count(), static_cast<int>(expected.size())) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const double value = field.value(static_cast<int>(i));
        if (expected[i] == NO_VALUE)
            EXPECT_EQ(value, NO_VALUE) << what << " bar " << i;
        else
            EXPECT_NEAR(value, expected[i], 1e-9) << what << " bar " << i;
    }
}

// The modal dialog of type T that holds the focus, once it shows.
template <class T> T* WaitForDialog()
{
    T* dialog = nullptr;
    uitest::PumpUntil(
        [&]
        {
            for (CWnd* wnd = CWnd::GetFocus(); wnd != nullptr && dialog == nullptr; wnd = wnd->GetParent())
                dialog = dynamic_cast<T*>(wnd);
            return dialog != nullptr;
        },
        5000);
    return dialog;
}
} // namespace studytest
