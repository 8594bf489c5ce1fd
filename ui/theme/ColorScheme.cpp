/*
 * Holds the program's fixed colour tables and hands them out by reference. GetSchemeRecord picks
 * one of two scheme records, whose BandBrush, BandColor and BandText then answer for a band
 * number; the brushes are shared objects that the records merely point to. Chart and list palettes
 * are parallel arrays of values and names, so one index must serve both. The tables are constant
 * and live as long as the program, so callers may keep the references.
 */
#include "ui/theme/ColorScheme.h"

namespace
{
// The ten shared band brushes, created once with their fixed colours and
// never changed: Light 0..4, Dark 5..9.
struct BandBrushes
{
    CBrush brush[10];
    BandBrushes()
    {
        // COLORREF values read blue, green, red from the left: 0xB8CCD0 is blue B8, green CC, red
        // D0. The position counts, because the schemes refer to the brushes by index.
        constexpr COLORREF colors[10] = {0xB8CCD0, 0x3A78D8, 0x6B4924, 0xE5E5E5, 0xFFFFFF,
                                         0x444444, 0x20457F, 0x52381B, 0x333333, 0x000000};
        for (int i = 0; i < 10; ++i)
            brush[i].CreateSolidBrush(colors[i]);
    }
};
// The schemes store only addresses into this object. The brushes behind them exist once its
// constructor has run, so static initialisers in other source files must not paint with them.
BandBrushes g_bands;

// In Light, bands 4 and 5 pair each brush with the other band's colour.
const CMXColorScheme kLight = {
    0x542A15,
    0xB8CCD0,
    0x80B2FF,
    &g_bands.brush[0],
    0xB8CCD0,
    &g_bands.brush[1],
    0x3A78D8,
    &g_bands.brush[2],
    0x6B4924,
    &g_bands.brush[2],
    0x6B4924,
    &g_bands.brush[3],
    0xFFFFFF,
    &g_bands.brush[4],
    0xE5E5E5,
    0xB2B2B2,
    0x000000,
    0x000000,
    0xFFFFFF,
    0x666666,
    0xB2B2B2,
    0xCC6633,
    0x4C4C4C,
    0x33CC33,
    0x208020,
    0x265F99,
    0xEE0000,
    0xFFFFFF,
    0xB2B2B2,
    0x000000,
    0xF3E0D6,
    0x000000,
    0xFFFFFF,
    0xFFFFFF,
    0x6B4924,
    0x008000,
    0x0000FF,
    {0xE5E5E5, 0xFFFFFF},
    0x99FFFF,
    0xE5E5E5,
    0xE5E5FF,
    {0xCCB1A3, 0xCCA3B7},
    0xE5E5E5,
    0xCCCCCC,
    0xFFFFFF,
    0xB8CCD0,
    0x000000,
    0x3A78D8,
    0xCCCCCC,
    0x9B0000,
    0xDEBD9B,
    0x00008D,
    0x9BA5DE,
    0xBBBBBB,
    {0xCC9966, 0xE5CCB2, 0xF2E5D9, 0x6666CC, 0xB2B2E5, 0xD9D9F2},
    0xE5E5E5,
    0xA2B4B8,
    0x000000,
    0xCC6633,
    0xFFFFFF,
    0xD0E6EB,
    0x8C9B9E,
    0xE2FAFF,
    0xA2B4B8,
    0xCEE6EB,
    {0xBF0000, 0x0000BF, 0xBF00BF, 0x0000FF},
    0xCC6633,
    0x259925,
    0x0000FF,
    0x99FFFF,
    0x9AB1B7,
    0x9AB1B7,
    0x2E3334,
    0x708085,
    0x191919,
    0xB8CCD0,
    0x7D8A8C,
    0xF0F0F0,
    0xE6E6E6,
    0xD9D9D9,
    0xC8EBC8,
    0xC8C8FF,
    0x333333,
    0x333333,
    {0xFF9966, 0x337FCC, 0xCC337F, 0x33CCCC, 0xCC3333, 0x259925, 0xCC33CC, 0x262699},
    {0xCC6633, 0xCCCC33, 0x33CC33, 0x269999, 0x3333CC, 0xCC33CC, 0x337FCC, 0x262699},
    {0xFF9966, 0x7FFFBF, 0x7F7FFF, 0x7FDFFF, 0xFF7FFF, 0xFFFF7F, 0x99CC99, 0x6699FF, 0x7FFFFF, 0xFF7FBF,
     0xE5E5E5},
};

// Values are matched to the members of CMXColorScheme by position, as in kLight. A new member
// needs its value at the same place in both records; a shift among neighbouring colours would
// still compile. Here each band's brush and colour agree, for example brush 8 and its colour are
// both 0x333333.
const CMXColorScheme kDark = {
    0x333333,
    0x444444,
    0x374D6E,
    &g_bands.brush[5],
    0x444444,
    &g_bands.brush[6],
    0x20457F,
    &g_bands.brush[7],
    0x52381B,
    &g_bands.brush[7],
    0x52381B,
    &g_bands.brush[8],
    0x333333,
    &g_bands.brush[9],
    0x000000,
    0x4C4C4C,
    0xCCCCCC,
    0xFFFFFF,
    0xC0C0C0,
    0x999999,
    0x7F7F7F,
    0x00CCFF,
    0x7F7F7F,
    0x208020,
    0x208020,
    0xFF9966,
    0x00CCFF,
    0x000000,
    0x4C4C4C,
    0x000000,
    0xC0C0C0,
    0xC0C0C0,
    0x000000,
    0xC0C0C0,
    0x52381B,
    0x00FF00,
    0x0000FF,
    {0x000000, 0x151515},
    0x262626,
    0x333333,
    0x333366,
    {0x542A15, 0x541534},
    0x333333,
    0x333333,
    0x5C5C5C,
    0x444444,
    0xCCCCCC,
    0x4588E8,
    0x4C4C4C,
    0xAA3300,
    0xAE9984,
    0x2233CC,
    0x858CB1,
    0x999999,
    {0x6B4924, 0x645240, 0x60574E, 0x000055, 0x2E2E58, 0x45455A},
    0x333333,
    0x333333,
    0xCCCCCC,
    0xCC6633,
    0xFFFFFF,
    0x666666,
    0x191919,
    0x7F7F7F,
    0x2B2B2B,
    0x5E5E5E,
    {0xFFABAB, 0xABABFF, 0xFFABFF, 0x0000FF},
    0x00CCFF,
    0x33CC33,
    0x0000FF,
    0x333333,
    0x191919,
    0x191919,
    0xCCCCCC,
    0x444444,
    0xB2B2B2,
    0x444444,
    0x666666,
    0x191919,
    0x262626,
    0x333333,
    0x1E4D1E,
    0x1E1E66,
    0xCCCCCC,
    0xCCCCCC,
    {0xFF9966, 0x337FCC, 0xCC337F, 0x33CCCC, 0xCC3333, 0x259925, 0xCC33CC, 0x262699},
    {0xFFCCCC, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0x0066FF, 0xCC99FF},
    {0x400000, 0x004000, 0x000040, 0x004040, 0x400040, 0x404000, 0x00207F, 0x273300, 0x990033, 0x002A54,
     0x191919},
};

// The position is the scheme index, so the order must agree with GetSchemeRecord. If kSchemeCount
// grows without a new name here, the extra entry is a null pointer.
const std::array<const char*, kSchemeCount> kSchemeNames = {"Light", "Dark"};

// The outer braces belong to std::array, the inner ones to the array inside it. Rows must stay in
// the order of kChartPaletteNames.
const std::array<CMXChartPalette, kChartPaletteCount> kChartPalettes = {{
    // Light
    {0xFFFFFF, 0xE5E5E5, 0xFFFFFF, 0xB2B2B2, 0xCCCCCC, 0x3333CC, 0x000000, 0x000000, 0x33CC33, 0x3333CC,
     0x000000, 0x000000, 0xCC6633, 0xFFFFFF, 0x7F7F7F, 0, 0, 0},
    // Dark
    {0x000000, 0x191919, 0x000000, 0x4C4C4C, 0x333333, 0x33CCCC, 0xB2B2B2, 0xB2B2B2, 0x33CC33, 0x3333CC,
     0xB2B2B2, 0xB2B2B2, 0xCC6633, 0x000000, 0xB2B2B2, 0, 0, 0},
    // Black & White
    {0xFFFFFF, 0xB2B2B2, 0xFFFFFF, 0xB2B2B2, 0x000000, 0x000000, 0x000000, 0x000000, 0xFFFFFF, 0x000000,
     0x000000, 0x000000, 0x000000, 0xFFFFFF, 0x000000, 0, 0, 1},
    // Gray
    {0xE5E5E5, 0xB2B2B2, 0xE5E5E5, 0xB2B2B2, 0x999999, 0x191919, 0x4C4C4C, 0x4C4C4C, 0xE5E5E5, 0x4C4C4C,
     0x4C4C4C, 0x4C4C4C, 0x666666, 0xCCCCCC, 0x4C4C4C, 1, 1, 1},
    // Blue
    {0x660000, 0x993300, 0x660000, 0x993300, 0xCC6633, 0x3333CC, 0xB2B200, 0xB2B200, 0x33CC33, 0x3333CC,
     0xB2B200, 0xB2B200, 0xCC285F, 0x660000, 0xB2B200, 1, 1, 0},
    // Green
    {0xCCFFCC, 0x99CC99, 0xCCFFCC, 0x99CC99, 0x7F7F7F, 0x3333CC, 0x000000, 0x000000, 0xFFFFFF, 0x3333CC,
     0x000000, 0x000000, 0x999966, 0x99CC99, 0x4C4C4C, 0, 0, 1},
}};
// Index 3, for example, is "Gray" here and the row starting with 0xE5E5E5 in kChartPalettes.
const std::array<const char*, kChartPaletteCount> kChartPaletteNames = {"Light", "Dark", "Black & White",
                                                                        "Gray",  "Blue", "Green"};

// These rows are identified only by their position in kListPaletteNames: the third, with 0x669966
// as its second value, is "Green".
const std::array<CMXListPalette, kListPaletteCount> kListPalettes = {{
    {0x000000,
     0xFFFFFF,
     0xE5E5E5,
     0xB2B2B2,
     0x99FFFF,
     0x000000,
     0x6B4924,
     0xFFFFFF,
     0x006633,
     0x333399,
     2,
     {0x996633, 0x00CCFF}},
    {0xC0C0C0,
     0x000000,
     0x151515,
     0x4C4C4C,
     0x333333,
     0xC0C0C0,
     0x52381B,
     0xC0C0C0,
     0x00FF00,
     0x0000FF,
     1,
     {0x996633, 0x00CCFF}},
    {0x000000,
     0x669966,
     0x99CC99,
     0x336600,
     0x339999,
     0x000000,
     0x33CC33,
     0x000000,
     0xFF0000,
     0x000080,
     1,
     {0x333300, 0x00CCFF}},
}};
const std::array<const char*, kListPaletteCount> kListPaletteNames = {"Light", "Dark", "Green"};
} // namespace

// The brush stays owned by the shared set, so callers must neither delete nor alter it: bands 2
// and 3 point to the same one, and a change would show in both.
CBrush* CMXColorScheme::BandBrush(int band) const
{
    switch (band)
    {
    case 1:
        return band1Brush;
    case 2:
        return band2Brush;
    case 3:
        return band3Brush;
    case 4:
        return band4Brush;
    case 5:
        return band5Brush;
    // Band 0 and every number outside 1 to 5 end here, so a bad band number still gets a brush.
    default:
        return band0Brush;
    }
}

// Not interchangeable with BandBrush: in Light, BandColor(4) answers 0xFFFFFF while BandBrush(4)
// fills with 0xE5E5E5.
COLORREF CMXColorScheme::BandColor(int band) const
{
    switch (band)
    {
    case 1:
        return band1;
    case 2:
        return band2;
    case 3:
        return band3;
    case 4:
        return band4;
    case 5:
        return band5;
    default:
        return band0;
    }
}

COLORREF CMXColorScheme::BandText(int band) const
{
    switch (band)
    {
    case 1:
        return band1Text;
    case 2:
    // Band 3 has no text colour of its own; it shares band 2's, as it shares its brush.
    case 3:
        return band2Text;
    // Bands 0, 4 and 5, and numbers out of range, use the scheme's general text colour.
    default:
        return text;
    }
}

const CMXColorScheme& GetSchemeRecord(int index)
{
    // Every index other than kSchemeLight answers Dark, negative or too large ones included, so no
    // range check is needed here.
    return index == kSchemeLight ? kLight : kDark;
}

const std::array<const char*, kSchemeCount>& GetSchemeNames()
{
    return kSchemeNames;
}

const std::array<CMXChartPalette, kChartPaletteCount>& GetChartPalettes()
{
    return kChartPalettes;
}

const std::array<const char*, kChartPaletteCount>& GetChartPaletteNames()
{
    return kChartPaletteNames;
}

const std::array<CMXListPalette, kListPaletteCount>& GetListPalettes()
{
    // Unlike GetSchemeRecord, this leaves the index to the caller, who must keep it below
    // kListPaletteCount; operator[] of std::array does not promise a check.
    return kListPalettes;
}

const std::array<const char*, kListPaletteCount>& GetListPaletteNames()
{
    return kListPaletteNames;
}
