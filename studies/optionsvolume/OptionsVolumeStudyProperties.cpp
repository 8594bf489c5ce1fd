/*
 * Moves the settings of the options-volume studies to and from a tagged store. Each properties
 * class describes its persistent members once, in a table of tag, kind, address and optional
 * limits, and both directions walk that table, so a setting added to it is saved and loaded alike.
 * Saving writes one record per row; loading gets one record at a time, finds the row with its tag
 * and writes through the row's address. Records with an unknown tag or the wrong kind change
 * nothing, so defaults have to be set before loading, not after it.
 */
#include "studies/optionsvolume/OptionsVolumeStudyProperties.h"

#include "core/store/FlexiStore.h"

#include <algorithm>
#include <cmath>

// Writes in table order, but loading looks rows up by tag, so rows can be rearranged freely.
// Values go out as they stand; limits are applied only on loading.
void SavePropertyFields(CFlexiStore& store, const PropertyFields& fields)
{
    for (const PropertyField& f : fields)
        switch (f.kind)
        {
        // Flags are held in int members, so both kinds can be read through the same pointer type.
        // A row whose kind does not match its member's real type would make the cast read the
        // wrong bytes.
        case PropertyField::kInt:
        case PropertyField::kFlag:
            store.WriteInt(f.tag, *static_cast<const int*>(f.field));
            break;
        case PropertyField::kColor:
            // A COLORREF is an unsigned 32-bit value; it is stored as a signed int of the same
            // width and cast back on loading, so no bits are lost.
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
    // The first row with the tag wins, so a tag must be unique within one table; a second row with
    // the same tag would be saved but never loaded.
    const auto it = std::find_if(fields.begin(), fields.end(),
                                 [&](const PropertyField& f) { return f.tag == record.tag; });
    // A tag this table does not know is skipped without error, for example 840 arriving at a map
    // table built without the alternative colors.
    if (it == fields.end())
        return;
    const PropertyField& f = *it;
    // Outside bytes are held to the ranges the dialogs allow.
    switch (f.kind)
    {
    case PropertyField::kInt:
        // The clamp runs in double, which holds every 32-bit int exactly, and the row's limits are
        // first narrowed to the int range so the cast back cannot overflow. With limits 1 to 24, a
        // stored 0 becomes 1 and a stored 99 becomes 24.
        if (record.kind == CFlexiStore::kindInt)
            *static_cast<int*>(f.field) =
                static_cast<int>(std::clamp(static_cast<double>(record.GetInt()),
                                            std::max(f.low, -2147483648.0), std::min(f.high, 2147483647.0)));
        break;
    case PropertyField::kFlag:
        // Any nonzero number becomes 1, so a stored 7 reads back as 1.
        if (record.kind == CFlexiStore::kindInt)
            *static_cast<int*>(f.field) = record.GetInt() != 0 ? 1 : 0;
        break;
    case PropertyField::kColor:
        if (record.kind == CFlexiStore::kindInt)
            *static_cast<COLORREF*>(f.field) = static_cast<COLORREF>(record.GetInt());
        break;
    case PropertyField::kDouble:
        // NaN would pass through std::clamp unchanged, so it is rejected first. An infinity is
        // rejected as well and leaves the member's current value instead of landing on a limit.
        if (record.kind == CFlexiStore::kindDouble && std::isfinite(record.GetDouble()))
            *static_cast<double*>(f.field) = std::clamp(record.GetDouble(), f.low, f.high);
        break;
    case PropertyField::kText:
        // The null test comes first because building a std::string from a null pointer is
        // undefined. Longer text is cut to its first 260 characters.
        if (record.kind == CFlexiStore::kindString && record.GetString() != nullptr)
            *static_cast<std::string*>(f.field) = std::string(record.GetString()).substr(0, 260);
        break;
    }
}

// ---- Intraday options volume sentiment ---------------------------------------------

void CIntraOptionsVolumeSentimentProperties::SetDefaults()
{
    // Where the table below gives a setting limits, its default has to lie within them, or a save
    // and load would alter a setting nobody touched.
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
    // Cleared explicitly so that calling this on an object already in use also drops sounds chosen
    // earlier.
    callsSound.clear();
    putsSound.clear();
}

// The rows hold addresses of this object's members, and loading writes through them although the
// method is const. A table is therefore valid only while the object lives and must not be used for
// a copy of it.
PropertyFields CIntraOptionsVolumeSentimentProperties::Fields() const
{
    using F = PropertyField;
    // The numbers after the address are the lower and upper limits; a row without them takes those
    // PropertyField itself supplies. Tags identify saved values, so changing one orphans what was
    // stored under it.
    return {{375, F::kInt, PropertyAt(strikeCount), 1},     {225, F::kFlag, PropertyAt(autoReadjust)},
            {112, F::kInt, PropertyAt(model), 0, 1},        {382, F::kColor, PropertyAt(putsColor)},
            {383, F::kColor, PropertyAt(callsColor)},       {458, F::kColor, PropertyAt(pvPutColor)},
            {459, F::kColor, PropertyAt(pvCallColor)},      {352, F::kColor, PropertyAt(currentColor)},
            {389, F::kColor, PropertyAt(historicColor)},    {842, F::kColor, PropertyAt(callBuyColor)},
            {843, F::kColor, PropertyAt(callSellColor)},    {844, F::kColor, PropertyAt(putBuyColor)},
            {845, F::kColor, PropertyAt(putSellColor)},     {476, F::kFlag, PropertyAt(accumulated)},
            {374, F::kFlag, PropertyAt(showDifference)},    {398, F::kFlag, PropertyAt(excitedVolume)},
            {438, F::kInt, PropertyAt(buySellMode), 0, 4},  {819, F::kDouble, PropertyAt(basisFactor)},
            {128, F::kFlag, PropertyAt(basicRotation)},     {852, F::kInt, PropertyAt(callsLength), 1, 100},
            {853, F::kInt, PropertyAt(putsLength), 1, 100}, {231, F::kInt, PropertyAt(autoResetBars), 1, 10},
            {298, F::kFlag, PropertyAt(audibleAlert)},      {799, F::kText, PropertyAt(callsSound)},
            {815, F::kText, PropertyAt(putsSound)},         {440, F::kFlag, PropertyAt(splitLabels)}};
}

void CIntraOptionsVolumeSentimentProperties::SaveFields(CFlexiStore& store) const
{
    SavePropertyFields(store, Fields());
}

void CIntraOptionsVolumeSentimentProperties::LoadField(const FlexiRecord& record)
{
    // The table is rebuilt for each record, which keeps no state between calls and lets records
    // come in any order.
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
    // Tags have meaning only within their own class: 128 is a number from 0 to 1 here, but a flag
    // in the other tables.
    return {{842, F::kColor, PropertyAt(callBuyColor)},      {843, F::kColor, PropertyAt(callSellColor)},
            {844, F::kColor, PropertyAt(putBuyColor)},       {845, F::kColor, PropertyAt(putSellColor)},
            {128, F::kInt, PropertyAt(buySellMode), 0, 1},   {819, F::kDouble, PropertyAt(basisFactor)},
            {857, F::kFlag, PropertyAt(autoResetAtDayStart)}};
}

void CIntraUnderlyingVolumeSentimentProperties::SaveFields(CFlexiStore& store) const
{
    SavePropertyFields(store, Fields());
}

void CIntraUnderlyingVolumeSentimentProperties::LoadField(const FlexiRecord& record)
{
    LoadPropertyField(record, Fields());
}

// ---- Options volume maps -------------------------------------------------------------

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
    model = 1;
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

// Builds the table shared by the plain and the profile map. The two pointers are either both null
// or both set to members of the calling object; they decide the model range and whether the two
// extra color rows exist.
PropertyFields COptionsVolumeMapProperties::MapFields(const COLORREF* altPut, const COLORREF* altCall) const
{
    using F = PropertyField;
    // The model's upper limit is 4 with the alternative colors and 2 without, so a stored model of
    // 3 stays 3 in the profile map but loads as 2 in the plain one.
    PropertyFields fields = {{375, F::kInt, PropertyAt(strikeCount), 1},
                             {385, F::kInt, PropertyAt(monthsOut), 1, 24},
                             {450, F::kFlag, PropertyAt(skipMonthly)},
                             {451, F::kInt, PropertyAt(monthlySkipDays), 1, 90},
                             {112, F::kInt, PropertyAt(model), 0, altPut != nullptr ? 4.0 : 2.0},
                             {381, F::kFlag, PropertyAt(useWeeklies)},
                             {419, F::kInt, PropertyAt(weeksOut), 1, 12},
                             {452, F::kFlag, PropertyAt(skipWeekly)},
                             {453, F::kInt, PropertyAt(weeklySkipDays), 1, 90},
                             {128, F::kFlag, PropertyAt(expirationBackground)},
                             {382, F::kColor, PropertyAt(volumePutColor)},
                             {383, F::kColor, PropertyAt(volumeCallColor)},
                             {391, F::kColor, PropertyAt(oiPutColor)},
                             {392, F::kColor, PropertyAt(oiCallColor)}};
    if (altPut != nullptr && altCall != nullptr)
    {
        // Dereferencing passes the caller's own member on, so the row addresses that member and
        // not the local pointer; loading then writes the color into the object.
        fields.push_back({840, F::kColor, PropertyAt(*altPut)});
        fields.push_back({841, F::kColor, PropertyAt(*altCall)});
    }
    fields.insert(fields.end(), {{352, F::kColor, PropertyAt(currentColor)},
                                 {389, F::kColor, PropertyAt(historicColor)},
                                 {384, F::kFlag, PropertyAt(displayLabels)},
                                 {388, F::kInt, PropertyAt(labelKind), 0, 2},
                                 {390, F::kFlag, PropertyAt(expirationsOnActualDate)},
                                 {420, F::kFlag, PropertyAt(historicVolume)},
                                 {449, F::kInt, PropertyAt(historicDisplay), 0, 2},
                                 {371, F::kDouble, PropertyAt(fontSize), 4.0, 96.0},
                                 {171, F::kInt, PropertyAt(widthFactor), 1, 15},
                                 {336, F::kInt, PropertyAt(historicHeightFactor), 1, 10},
                                 {115, F::kInt, PropertyAt(futureBars), 0, 100}});
    return fields;
}

void COptionsVolumeMapProperties::SaveFields(CFlexiStore& store) const
{
    SavePropertyFields(store, MapFields(nullptr, nullptr));
}

void COptionsVolumeMapProperties::LoadField(const FlexiRecord& record)
{
    LoadPropertyField(record, MapFields(nullptr, nullptr));
}

// ---- Profile options volume map -----------------------------------------------------

void CQPOptionsVolumeMapProperties::SetDefaults()
{
    // The base defaults must come first: they set model to 1, which is replaced by 3 below. In the
    // reverse order the profile map would start with 1.
    COptionsVolumeMapProperties::SetDefaults();
    altPutColor = RGB(127, 51, 204);
    altCallColor = RGB(51, 204, 204);
    model = 3;
}

void CQPOptionsVolumeMapProperties::SaveFields(CFlexiStore& store) const
{
    SavePropertyFields(store, MapFields(&altPutColor, &altCallColor));
}

void CQPOptionsVolumeMapProperties::LoadField(const FlexiRecord& record)
{
    // Has to pass the same two colors as saving does. With nulls, tags 840 and 841 would be
    // ignored and models 3 and 4 would be cut to 2.
    LoadPropertyField(record, MapFields(&altPutColor, &altCallColor));
}
