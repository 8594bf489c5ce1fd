#include "studies/optionsvolume/OptionsVolumeStudyProperties.h"

#include "core/store/FlexiStore.h"

#include <algorithm>
#include <cmath>

void SavePropertyFields(CFlexiStore& store, const PropertyFields& fields)
{
    for (const PropertyField& f : fields)
        switch (f.kind)
        {
        case PropertyField::kInt:
        case PropertyField::kFlag:
            store.WriteInt(f.tag, *static_cast<const int*>(f.field));
            break;
        case PropertyField::kColor:
            store.WriteInt(f.tag, static_cast<std::int32_t>(*static_cast<const COLORREF*>(f.field)));
            break;
        case PropertyField::kDouble:
            store.WriteDouble(f.tag, *static_cast<const double*>(f.field));
            break;
        case PropertyField::kText:
            store.WriteString(f.tag, *static_cast<const std::string*>(f.field));
            break;
        }
}

void LoadPropertyField(const FlexiRecord& record, const PropertyFields& fields)
{
    const auto it = std::find_if(fields.begin(), fields.end(),
                                 [&](const PropertyField& f) { return f.tag == record.tag; });
    if (it == fields.end())
        return;
    const PropertyField& f = *it;
    // Outside bytes are held to the ranges the dialogs allow.
    switch (f.kind)
    {
    case PropertyField::kInt:
        if (record.kind == CFlexiStore::kindInt)
            *static_cast<int*>(f.field) =
                static_cast<int>(std::clamp(static_cast<double>(record.GetInt()),
                                            std::max(f.low, -2147483648.0), std::min(f.high, 2147483647.0)));
        break;
    case PropertyField::kFlag:
        if (record.kind == CFlexiStore::kindInt)
            *static_cast<int*>(f.field) = record.GetInt() != 0 ? 1 : 0;
        break;
    case PropertyField::kColor:
        if (record.kind == CFlexiStore::kindInt)
            *static_cast<COLORREF*>(f.field) = static_cast<COLORREF>(record.GetInt());
        break;
    case PropertyField::kDouble:
        if (record.kind == CFlexiStore::kindDouble && std::isfinite(record.GetDouble()))
            *static_cast<double*>(f.field) = std::clamp(record.GetDouble(), f.low, f.high);
        break;
    case PropertyField::kText:
        if (record.kind == CFlexiStore::kindString && record.GetString() != nullptr)
            *static_cast<std::string*>(f.field) = std::string(record.GetString()).substr(0, 260);
        break;
    }
}

namespace ovproperties
{
// The table's pointers are taken from a const block; loading writes through
// the same table built on the block being loaded.
template <class T> void* At(const T& field)
{
    return const_cast<T*>(&field);
}
} // namespace ovproperties

// ---- Intraday options volume sentiment ---------------------------------------------

void CIntraOptionsVolumeSentimentProperties::SetDefaults()
{
    putsColor = RGB(204, 51, 51);
    callsColor = RGB(51, 102, 204);
    pvPutColor = RGB(127, 51, 204);
    pvCallColor = RGB(0, 128, 128);
    currentColor = RGB(102, 153, 255);
    historicColor = RGB(204, 127, 51);
    callBuyColor = RGB(51, 204, 51);
    callSellColor = RGB(128, 128, 0);
    putBuyColor = RGB(127, 51, 204);
    putSellColor = RGB(102, 51, 0);
    strikeCount = 3;
    autoReadjust = 0;
    model = 1;
    accumulated = 1;
    showDifference = 0;
    excitedVolume = 0;
    buySellMode = 0;
    basisFactor = 0.55;
    basicRotation = 1;
    callsLength = 2;
    putsLength = 2;
    autoResetBars = 3;
    splitLabels = 1;
    audibleAlert = 0;
    callsSound.clear();
    putsSound.clear();
}

PropertyFields CIntraOptionsVolumeSentimentProperties::Fields() const
{
    using F = PropertyField;
    using ovproperties::At;
    return {{375, F::kInt, At(strikeCount), 1},     {225, F::kFlag, At(autoReadjust)},
            {112, F::kInt, At(model), 0, 1},        {382, F::kColor, At(putsColor)},
            {383, F::kColor, At(callsColor)},       {458, F::kColor, At(pvPutColor)},
            {459, F::kColor, At(pvCallColor)},      {352, F::kColor, At(currentColor)},
            {389, F::kColor, At(historicColor)},    {842, F::kColor, At(callBuyColor)},
            {843, F::kColor, At(callSellColor)},    {844, F::kColor, At(putBuyColor)},
            {845, F::kColor, At(putSellColor)},     {476, F::kFlag, At(accumulated)},
            {374, F::kFlag, At(showDifference)},    {398, F::kFlag, At(excitedVolume)},
            {438, F::kInt, At(buySellMode), 0, 4},  {819, F::kDouble, At(basisFactor)},
            {128, F::kFlag, At(basicRotation)},     {852, F::kInt, At(callsLength), 1, 100},
            {853, F::kInt, At(putsLength), 1, 100}, {231, F::kInt, At(autoResetBars), 1, 10},
            {298, F::kFlag, At(audibleAlert)},      {799, F::kText, At(callsSound)},
            {815, F::kText, At(putsSound)},         {440, F::kFlag, At(splitLabels)}};
}

void CIntraOptionsVolumeSentimentProperties::SaveFields(CFlexiStore& store) const
{
    SavePropertyFields(store, Fields());
}

void CIntraOptionsVolumeSentimentProperties::LoadField(const FlexiRecord& record)
{
    LoadPropertyField(record, Fields());
}

// ---- Intraday underlying volume sentiment ------------------------------------------

void CIntraUnderlyingVolumeSentimentProperties::SetDefaults()
{
    callBuyColor = RGB(51, 204, 51);
    callSellColor = RGB(128, 128, 0);
    putBuyColor = RGB(127, 51, 204);
    putSellColor = RGB(102, 51, 0);
    buySellMode = 0;
    basisFactor = 0.55;
    autoResetAtDayStart = 1;
}

PropertyFields CIntraUnderlyingVolumeSentimentProperties::Fields() const
{
    using F = PropertyField;
    using ovproperties::At;
    return {{842, F::kColor, At(callBuyColor)},      {843, F::kColor, At(callSellColor)},
            {844, F::kColor, At(putBuyColor)},       {845, F::kColor, At(putSellColor)},
            {128, F::kInt, At(buySellMode), 0, 1},   {819, F::kDouble, At(basisFactor)},
            {857, F::kFlag, At(autoResetAtDayStart)}};
}

void CIntraUnderlyingVolumeSentimentProperties::SaveFields(CFlexiStore& store) const
{
    SavePropertyFields(store, Fields());
}

void CIntraUnderlyingVolumeSentimentProperties::LoadField(const FlexiRecord& record)
{
    LoadPropertyField(record, Fields());
}

// ---- Profile options volume map -----------------------------------------------------

void CQPOptionsVolumeMapProperties::SetDefaults()
{
    volumePutColor = RGB(204, 51, 51);
    volumeCallColor = RGB(51, 102, 204);
    oiPutColor = RGB(204, 51, 204);
    oiCallColor = RGB(51, 204, 51);
    altPutColor = RGB(127, 51, 204);
    altCallColor = RGB(51, 204, 204);
    currentColor = RGB(102, 153, 255);
    historicColor = RGB(204, 127, 51);
    strikeCount = 3;
    monthsOut = 3;
    skipMonthly = 0;
    monthlySkipDays = 6;
    model = 3;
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

PropertyFields CQPOptionsVolumeMapProperties::Fields() const
{
    using F = PropertyField;
    using ovproperties::At;
    return {{375, F::kInt, At(strikeCount), 1},
            {385, F::kInt, At(monthsOut), 1, 24},
            {450, F::kFlag, At(skipMonthly)},
            {451, F::kInt, At(monthlySkipDays), 1, 90},
            {112, F::kInt, At(model), 0, 4},
            {381, F::kFlag, At(useWeeklies)},
            {419, F::kInt, At(weeksOut), 1, 12},
            {452, F::kFlag, At(skipWeekly)},
            {453, F::kInt, At(weeklySkipDays), 1, 90},
            {128, F::kFlag, At(expirationBackground)},
            {382, F::kColor, At(volumePutColor)},
            {383, F::kColor, At(volumeCallColor)},
            {391, F::kColor, At(oiPutColor)},
            {392, F::kColor, At(oiCallColor)},
            {840, F::kColor, At(altPutColor)},
            {841, F::kColor, At(altCallColor)},
            {352, F::kColor, At(currentColor)},
            {389, F::kColor, At(historicColor)},
            {384, F::kFlag, At(displayLabels)},
            {388, F::kInt, At(labelKind), 0, 2},
            {390, F::kFlag, At(expirationsOnActualDate)},
            {420, F::kFlag, At(historicVolume)},
            {449, F::kInt, At(historicDisplay), 0, 2},
            {371, F::kDouble, At(fontSize), 4.0, 96.0},
            {171, F::kInt, At(widthFactor), 1, 15},
            {336, F::kInt, At(historicHeightFactor), 1, 10},
            {115, F::kInt, At(futureBars), 0, 100}};
}

void CQPOptionsVolumeMapProperties::SaveFields(CFlexiStore& store) const
{
    SavePropertyFields(store, Fields());
}

void CQPOptionsVolumeMapProperties::LoadField(const FlexiRecord& record)
{
    LoadPropertyField(record, Fields());
}
