#include "studies/optionsvolume/OptionsVolumeMap.h"

#include "studies/optionsvolume/DlgPropOptionsVolumeMap.h"
#include "studies/optionsvolume/OptionsVolumeStudyProperties.h"

namespace ovmapprops
{
// The record's fields in their write order, with the ranges the dialog allows.
PropertyFields Fields(const COptionsVolumeMapProperties& p)
{
    using F = PropertyField;
    return {{375, F::kInt, PropertyAt(p.strikeCount), 1},
            {385, F::kInt, PropertyAt(p.monthsOut), 1, 24},
            {450, F::kFlag, PropertyAt(p.skipMonthly)},
            {451, F::kInt, PropertyAt(p.monthlySkipDays), 1, 90},
            {112, F::kInt, PropertyAt(p.model), 0, 2},
            {381, F::kFlag, PropertyAt(p.useWeeklies)},
            {419, F::kInt, PropertyAt(p.weeksOut), 1, 12},
            {452, F::kFlag, PropertyAt(p.skipWeekly)},
            {453, F::kInt, PropertyAt(p.weeklySkipDays), 1, 90},
            {128, F::kFlag, PropertyAt(p.expirationBackground)},
            {382, F::kColor, PropertyAt(p.volumePutColor)},
            {383, F::kColor, PropertyAt(p.volumeCallColor)},
            {391, F::kColor, PropertyAt(p.oiPutColor)},
            {392, F::kColor, PropertyAt(p.oiCallColor)},
            {352, F::kColor, PropertyAt(p.currentColor)},
            {389, F::kColor, PropertyAt(p.historicColor)},
            {384, F::kFlag, PropertyAt(p.displayLabels)},
            {388, F::kInt, PropertyAt(p.labelKind), 0, 2},
            {390, F::kFlag, PropertyAt(p.expirationsOnActualDate)},
            {420, F::kFlag, PropertyAt(p.historicVolume)},
            {449, F::kInt, PropertyAt(p.historicDisplay), 0, 2},
            {371, F::kDouble, PropertyAt(p.fontSize), 4.0, 96.0},
            {171, F::kInt, PropertyAt(p.widthFactor), 1, 15},
            {336, F::kInt, PropertyAt(p.historicHeightFactor), 1, 10},
            {115, F::kInt, PropertyAt(p.futureBars), 0, 100}};
}
} // namespace ovmapprops

void COptionsVolumeMapProperties::SetDefaults()
{
    volumePutColor = RGB(204, 51, 51);
    volumeCallColor = RGB(51, 102, 204);
    oiPutColor = RGB(204, 51, 204);
    oiCallColor = RGB(51, 204, 51);
    currentColor = RGB(102, 153, 255);
    historicColor = RGB(204, 127, 51);
    strikeCount = 3;
    monthsOut = 3;
    skipMonthly = 0;
    monthlySkipDays = 6;
    model = kOvmContractVolume;
    useWeeklies = 0;
    weeksOut = 3;
    skipWeekly = 0;
    weeklySkipDays = 6;
    expirationBackground = 1;
    displayLabels = 1;
    labelKind = 0;
    expirationsOnActualDate = 0;
    historicVolume = 1;
    historicDisplay = 0;
    fontSize = 10.0;
    widthFactor = 6;
    historicHeightFactor = 3;
    futureBars = 55;
}

void COptionsVolumeMapProperties::SaveFields(CFlexiStore& store) const
{
    SavePropertyFields(store, ovmapprops::Fields(*this));
}

void COptionsVolumeMapProperties::LoadField(const FlexiRecord& record)
{
    LoadPropertyField(record, ovmapprops::Fields(*this));
}

const char* COptionsVolumeMap::HeaderWord() const
{
    static const char* const kWords[] = {"PRICE VOL", "VOLUME", "OPEN INT"};
    return kWords[std::clamp(model, 0, 2)];
}

const char* COptionsVolumeMap::ModelSuffix() const
{
    static const char* const kSuffixes[] = {":PV", ":CV", ":OI"};
    return kSuffixes[std::clamp(model, 0, 2)];
}

int COptionsVolumeMap::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditOptionsVolumeProperties<CDlgPropOptionsVolumeMap, COptionsVolumeMapProperties>(
        *this, *this, parent, choices, isNew, nullptr, -1);
}
