/*
 * Gives the banded oscillators one shared way to draw their levels, add a value badge, fill the
 * display type combo and store the band settings. The display type steers the drawing: it decides
 * separately whether level lines and shading appear. The store functions come in a double and an
 * int form that share the tags, and a study has to load with the form it saved with. The functions
 * keep no state of their own; all they work on comes in as arguments.
 */
#include "studies/classic/OscillatorBands.h"

#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "platform/base/ControlMessages.h"
#include "studies/framework/Study.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <type_traits>

void DrawOscillatorBands(const CStudy& study, CDC* dc, const CRect& plot,
                         const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                         std::initializer_list<const COperator*> shaded, const OscillatorBands& bands)
{
    using namespace oscillator_display;
    // The two tests overlap on purpose: type 1 draws lines only, type 3 shading only, and type 2
    // passes both. Type 0, or a number outside the four, draws neither.
    if (bands.displayType == kLineWithBands || bands.displayType == kLineWithBandsAndShading)
    {
        study.DrawLevelLine(dc, plot, valueAxis, bands.upperLevel, bands.upperColor, bands.lineWidth);
        study.DrawLevelLine(dc, plot, valueAxis, bands.lowerLevel, bands.lowerColor, bands.lineWidth);
    }
    if (bands.displayType == kLineWithBandsAndShading || bands.displayType == kLineWithShading)
        for (const COperator* series : shaded)
            study.FillLevelZones(dc, plot, valueAxis, timeAxis, *series, bands.upperColor, bands.lowerColor,
                                 bands.upperLevel, bands.lowerLevel);
}

void AddLastValueBadge(CStudy& study, const COperator& series, int bar, int format, COLORREF fill)
{
    // An empty series has to leave here, as count() - 1 below would give -1.
    if (bar < 0 || series.count() <= 0)
        return;
    // The bar may lie past the end of the series: bar 120 with 100 values is looked up as bar 99.
    const double value = SeriesLastValid(series, std::min(bar, series.count() - 1));
    if (value == NO_VALUE)
        return;
    study.valueScale.AddBadge(value, format, ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
}

void FillDisplayTypeCombo(CWnd* dialog, int comboId)
{
    // The names follow the order of the oscillator_display constants, so in an unsorted combo the
    // position of an entry is its display type: "Line with Shading" is 3.
    static constexpr const char* kNames[] = {"Line", "Line with Bands", "Line with Bands and Shading",
                                             "Line with Shading"};
    if (CWnd* combo = dialog->GetDlgItem(comboId))
        for (const char* name : kNames)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
}

namespace oscillatorbands_detail
{
void SaveColors(CFlexiStore& store, COLORREF upperColor, COLORREF lowerColor)
{
    // Colours are unsigned and the store takes signed ints; the cast here and the one back in
    // LoadField keep the same 32 bits.
    store.WriteInt(band_tags::kUpperColor, static_cast<std::int32_t>(upperColor));
    store.WriteInt(band_tags::kLowerColor, static_cast<std::int32_t>(lowerColor));
}

// Levels come back only in the kind the study writes them.
template <class Level>
bool LoadField(const FlexiRecord& record, int& displayType, Level& upper, Level& lower, COLORREF& upperColor,
               COLORREF& lowerColor)
{
    // The accepted kind is fixed at compile time from the level type, which the two LoadBandField
    // overloads supply through their arguments.
    constexpr std::uint8_t levelKind =
        std::is_same_v<Level, double> ? CFlexiStore::kindDouble : CFlexiStore::kindInt;
    const bool isInt = record.kind == CFlexiStore::kindInt;
    switch (record.tag)
    {
    case band_tags::kDisplayType:
        if (isInt)
            displayType = record.GetInt();
        // True means that the tag belongs to the bands, not that a value was taken. A record of
        // the wrong kind is used up here with the setting unchanged.
        return true;
    case band_tags::kUpperLevel:
    case band_tags::kLowerLevel:
        if (record.kind == levelKind)
        {
            // Both levels share one branch: tag 143 picks the upper level, tag 144 the lower.
            Level& level = record.tag == band_tags::kUpperLevel ? upper : lower;
            if constexpr (std::is_same_v<Level, double>)
                level = record.GetDouble();
            else
                level = record.GetInt();
        }
        return true;
    case band_tags::kUpperColor:
    case band_tags::kLowerColor:
        if (isInt)
            (record.tag == band_tags::kUpperColor ? upperColor : lowerColor) =
                static_cast<COLORREF>(record.GetInt());
        return true;
    default:
        // False leaves the record to the caller, which can then try its own tags.
        return false;
    }
}
} // namespace oscillatorbands_detail

void SaveBandLevels(CFlexiStore& store, double upper, double lower, COLORREF upperColor, COLORREF lowerColor)
{
    // The display type is not written here. The caller has to store it under kDisplayType for
    // LoadBandField to bring it back.
    store.WriteDouble(band_tags::kUpperLevel, upper);
    store.WriteDouble(band_tags::kLowerLevel, lower);
    oscillatorbands_detail::SaveColors(store, upperColor, lowerColor);
}

void SaveBandLevels(CFlexiStore& store, int upper, int lower, COLORREF upperColor, COLORREF lowerColor)
{
    // Levels written as ints are read back only by the int overload of LoadBandField; the double
    // one would skip a stored 70 and keep its old level.
    store.WriteInt(band_tags::kUpperLevel, upper);
    store.WriteInt(band_tags::kLowerLevel, lower);
    oscillatorbands_detail::SaveColors(store, upperColor, lowerColor);
}

bool LoadBandField(const FlexiRecord& record, int& displayType, double& upper, double& lower,
                   COLORREF& upperColor, COLORREF& lowerColor)
{
    return oscillatorbands_detail::LoadField(record, displayType, upper, lower, upperColor, lowerColor);
}

bool LoadBandField(const FlexiRecord& record, int& displayType, int& upper, int& lower, COLORREF& upperColor,
                   COLORREF& lowerColor)
{
    return oscillatorbands_detail::LoadField(record, displayType, upper, lower, upperColor, lowerColor);
}
