#pragma once
// Whether the options of the charted symbol are priced rich or cheap against
// the stock's own movement: a continuous implied volatility of the data
// service (mean, calls or puts) minus the historic volatility of the bars,
// "Overpriced" where positive and "Underpriced" where negative. Drawn as a
// two-coloured histogram of the difference or as the two lines with the
// area between them shaded. UI thread only, except the reply (see
// CivDataPath.h).

#include "studies/classic/CivDataPath.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CVolaDiffProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagOverColor = 145;
    static constexpr std::int32_t kTagUnderColor = 146;
    static constexpr std::int32_t kTagHistogram = 149;
    static constexpr std::int32_t kTagHistLength = 315;
    static constexpr std::int32_t kTagHistSource = 317;
    static constexpr std::int32_t kTagHistType = 319;
    static constexpr std::int32_t kTagCivKind = 322;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    CVolaDiffProperties() { CVolaDiffProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int civKind = 0; // 0 mean, 1 calls, 2 puts
    int histLength = 45;
    int histSource = 3; // the source study's output: "Close"
    int histType = 0;   // 0 sample, 1 population
    COLORREF overColor = RGB(102, 153, 153);
    COLORREF underColor = RGB(204, 102, 153);
    CPenStyle civPen;
    CPenStyle histPen;
    int histogram = 1;
};

class CVolaDiff : public CStudy, public CVolaDiffProperties
{
public:
    enum Output
    {
        kDiff = 0,
        kCiv = 1,
        kHist = 2,
        kLogDiffA = 3,
        kLogDiffB = 4,
    };

    CVolaDiff(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    // Drops the previous request; a data set asks for all three series of the chart symbol.
    void OnDataSetBound(CDataSet* set) override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

    void RequestVolatility();
    const CCivDataPath& GetDataPath() const { return m_civ; }

private:
    const CField* SourceOutput(int index) const;

    CCivDataPath m_civ;
};
