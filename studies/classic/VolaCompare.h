#pragma once
// The implied volatility of the symbol's options beside its historic
// volatility, in one study pane: up to three continuous implied volatility
// lines of the data service (mean, calls, puts; each optionally smoothed)
// and up to three historic volatilities of the bars, each with its own
// length, price field and type. UI thread only, except the reply (see
// CivDataPath.h).

#include "studies/classic/CivDataPath.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <array>
#include <cstdint>

class CVolaCompareProperties : public CStudyProperties
{
public:
    static constexpr int kMinLength = 2;
    static constexpr int kMaxLength = 1000;

    // Per CIV variant (mean, calls, puts) and per historic volatility.
    static constexpr std::array<std::int32_t, 3> kTagShowCiv = {267, 268, 269};
    static constexpr std::array<std::int32_t, 3> kTagShowHist = {278, 279, 280};
    static constexpr std::array<std::int32_t, 3> kTagDisabled = {365, 366, 367};
    static constexpr std::array<std::int32_t, 3> kTagSmooth = {281, 282, 283};
    static constexpr std::array<std::int32_t, 3> kTagSmoothLength = {284, 285, 286};
    static constexpr std::array<std::int32_t, 3> kTagHistLength = {287, 288, 289};
    static constexpr std::array<std::int32_t, 3> kTagHistSource = {290, 291, 292};
    static constexpr std::array<std::int32_t, 3> kTagHistType = {293, 294, 295};

    CVolaCompareProperties() { CVolaCompareProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    std::array<int, 3> showCiv{};
    std::array<int, 3> showHist{};
    std::array<int, 3> smooth{};
    // Not in the dialog: a disabled variant is neither asked for nor merged.
    std::array<int, 3> disabled{};
    std::array<int, 3> smoothLength{};
    std::array<int, 3> histLength{};
    std::array<int, 3> histSource{}; // output of the source study: 0 Open .. 4 (H + L) / 2
    std::array<int, 3> histType{};   // 0 sample, 1 population
    // In output order: CIV mean, calls, puts, historic 1, 2, 3.
    std::array<CPenStyle, 6> pens{};
};

class CVolaCompare : public CStudy, public CVolaCompareProperties
{
public:
    enum Output
    {
        kCivMeanMA = 0,
        kHistVol1 = 3,
        kMerged = 6,  // merged mean, calls, puts: 6, 7, 8
        kLogDiff = 9, // log returns of the historic volatilities: 9, 10, 11
    };

    CVolaCompare(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    // Drops the previous request; a data set asks for all three series of
    // the chart symbol unless every variant is disabled.
    void OnDataSetBound(CDataSet* set) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "KV Volatility Comparison(Mean(3))": the shown CIV lines only.
    void GetTitle(std::string& title) const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

    void RequestVolatility();
    // The bar the next merge of a variant starts from.
    int GetNextBar(int variant) const { return m_nextBar[static_cast<size_t>(variant)]; }

private:
    bool IsShown(int output) const;
    const CField* SourceOutput(int index) const;

    CCivDataPath m_civ;
    std::array<int, 3> m_nextBar{};
};
