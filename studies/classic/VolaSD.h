#pragma once
// Standard-deviation bands around a moving average of a volatility series,
// so that unusually high or low volatility stands out: the continuous
// implied volatility of the symbol, its group or its sector (data service),
// or the historic volatility of the bars; its simple average; and bands a
// chosen number of standard deviations of that average away. UI thread
// only, except the reply (see CivDataPath.h).

#include "studies/classic/CivLevel.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CVolaSDProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagMaLength = 139;
    static constexpr std::int32_t kTagHistLength = 147;
    static constexpr std::int32_t kTagStdDevs = 299;
    static constexpr std::int32_t kTagKind = 301;
    static constexpr std::int32_t kTagLevel = 305;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;
    static constexpr int kHistoricKind = 3;

    CVolaSDProperties() { CVolaSDProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int level = 0; // 0 symbol, 1 group, 2 sector
    int kind = 0;  // 0 CIV mean, 1 calls, 2 puts, 3 historic
    int maLength = 21;
    int histLength = 45;
    double stdDevs = 2.0;
    CPenStyle volaPen;
    CPenStyle maPen;
    CPenStyle upperPen;
    CPenStyle lowerPen;
};

class CVolaSD : public CStudy, public CVolaSDProperties
{
public:
    enum Output
    {
        kVola = 0,
        kVolaMa = 1,
        kUpper = 2,
        kLower = 3,
        kLogDiff = 4,
    };

    CVolaSD(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    // Resolves the level and asks for the chosen series; with no data set it
    // only reruns the resolution (the lists changed).
    void OnDataSetBound(CDataSet* set) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

    const CCivLevelRequest& GetLevelRequest() const { return m_civ; }

private:
    CCivLevelRequest m_civ;
};
