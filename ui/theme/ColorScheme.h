#pragma once
// The two UI colour schemes ("Light" and "Dark"), the chart colour presets
// and the list palettes: constant, compiled-in records. Switching schemes only
// changes which record is current (CMXVisualManager::SetColorScheme); windows
// read the current record each time they paint.
//
// Colours are COLORREF (0x00BBGGRR). The comment after each member is its
// number in the scheme record; numbers that nothing reads are not kept.

#include "platform/paint/GdiObjects.h"

#include <array>
#include <cstdint>

struct CMXColorScheme
{
    COLORREF workspace;        // 0: MDI client area, trade-ticket background
    COLORREF studyTab;         // 1
    COLORREF studyTabSelected; // 2
    // Background bands 0..5: a shared brush, its colour and a text colour
    // (see BandBrush/BandColor/BandText). Band 0 is the window background.
    CBrush* band0Brush;               // 3
    COLORREF band0;                   // 4: also COLOR_BTNFACE and COLOR_INFOBK
    CBrush* band1Brush;               // 5
    COLORREF band1;                   // 6
    CBrush* band2Brush;               // 7
    COLORREF band2;                   // 8
    CBrush* band3Brush;               // 9: the same brush as band 2
    COLORREF band3;                   // 10
    CBrush* band4Brush;               // 11
    COLORREF band4;                   // 12
    CBrush* band5Brush;               // 13
    COLORREF band5;                   // 14
    COLORREF panelSeparator;          // 15
    COLORREF text;                    // 16: also COLOR_INFOTEXT
    COLORREF band1Text;               // 17
    COLORREF band2Text;               // 18: bands 2 and 3
    COLORREF disabledText;            // 19: also COLOR_GRAYTEXT
    COLORREF line;                    // 21: frames, borders, separators
    COLORREF accentText;              // 22
    COLORREF calendarTitle;           // 23
    COLORREF actionButtonFace;        // 24
    COLORREF ticketButtonFace;        // 26
    COLORREF link;                    // 27
    COLORREF linkHovered;             // 28
    COLORREF gridBackground;          // 29
    COLORREF gridLines;               // 30
    COLORREF gridSelectionText;       // 31
    COLORREF gridSelectionBackground; // 32
    COLORREF cellText;                // 33
    COLORREF cellBackground;          // 34
    COLORREF headerText;              // 35
    COLORREF headerBackground;        // 36
    COLORREF risingValue;             // 37
    COLORREF fallingValue;            // 38
    COLORREF rowBackgrounds[2];       // 39, 40
    COLORREF markedCellBackground;    // 41
    COLORREF secondaryRowBackground;  // 42
    COLORREF emphasisFill;            // 43
    COLORREF optionCrossShades[2];    // 44, 46
    COLORREF tableFiller;             // 55
    COLORREF skewAccent;              // 58
    COLORREF badgePen;                // 59
    COLORREF badgeStripBackground;    // 62
    COLORREF badgeText;               // 63
    COLORREF badgePartOn;             // 64
    COLORREF badgePartOff;            // 65
    COLORREF strengthStronglyUp;      // 66
    COLORREF strengthUp;              // 67
    COLORREF strengthStronglyDown;    // 68
    COLORREF strengthDown;            // 69
    COLORREF strengthNeutral;         // 70
    COLORREF badgeFills[6];           // 71..76
    COLORREF scrollbar;               // 77: COLOR_SCROLLBAR
    COLORREF buttonShadow;            // 78: COLOR_BTNSHADOW
    COLORREF buttonText;              // 79: COLOR_BTNTEXT, symbol-font glyphs
    COLORREF selectionBackground;     // 80: COLOR_HIGHLIGHT
    COLORREF selectionText;           // 81: COLOR_HIGHLIGHTTEXT
    COLORREF buttonHighlight;         // 82: COLOR_BTNHIGHLIGHT
    COLORREF darkShadow;              // 83: COLOR_3DDKSHADOW
    COLORREF lightEdge;               // 84: COLOR_3DLIGHT, printed non-client fill
    COLORREF tab;                     // 85
    COLORREF tabActive;               // 86
    COLORREF strikeKinds[4];          // 89..92
    COLORREF snapshotText;            // 93
    COLORREF snapshotUp;              // 94
    COLORREF snapshotDown;            // 95
    COLORREF snapshotFlash;           // 96
    COLORREF captionTop;              // 97
    COLORREF captionBottom;           // 98
    COLORREF captionText;             // 99
    COLORREF inactiveCaption;         // 100
    COLORREF inactiveCaptionText;     // 101
    COLORREF chromeFrame;             // 102
    COLORREF chromeBorder;            // 103
    COLORREF pricePaneBackground;     // 104: also the inner deviation shading of the risk graph
    COLORREF deviationShadeMiddle;    // 105: risk graph, two deviations out
    COLORREF deviationShadeOuter;     // 106: risk graph, three deviations out
    COLORREF profitFill;              // 109: risk graph profit area
    COLORREF lossFill;                // 110: risk graph loss area
    COLORREF plotLine;                // 111
    COLORREF plotScaleText;           // 112
    COLORREF lineColors[8];           // 113..120
    COLORREF strategyKinds[8];        // 121..128: strategy kinds 25, 3, 4, 6, 12, 28, 5, 11
    COLORREF summarySegments[11];     // 129..139

    // Band 0..5; any other number gives band 0.
    CBrush* BandBrush(int band) const;
    COLORREF BandColor(int band) const;
    COLORREF BandText(int band) const;
};

constexpr int kSchemeLight = 0;
constexpr int kSchemeDark = 1;
constexpr int kSchemeCount = 2;

// The record of scheme `index` (0 Light, 1 Dark; anything else gives Dark).
const CMXColorScheme& GetSchemeRecord(int index);
// "Light", "Dark": the names in index order (the preferences combo lists them).
const std::array<const char*, kSchemeCount>& GetSchemeNames();

// A chart colour preset: 15 colours and 3 flags, copied whole into a chart's
// colour block.
struct CMXChartPalette
{
    COLORREF chartBackground;
    COLORREF chartGradient;
    COLORREF scaleBackground;
    COLORREF scaleGradient;
    COLORREF grid;
    COLORREF crosshairs;
    COLORREF text;
    COLORREF ohlcBars;
    COLORREF upBars;
    COLORREF downBars;
    COLORREF candleOutline;
    COLORREF closeLine;
    COLORREF area;
    COLORREF dataWindowBackground;
    COLORREF dataWindowText;
    std::int32_t chartGradientOn;
    std::int32_t scaleGradientOn;
    std::int32_t candleOutlineOn;
};

// A quote-sheet palette, copied whole into the sheet's colour block.
struct CMXListPalette
{
    COLORREF rowText;
    COLORREF background;
    COLORREF alternateBackground;
    COLORREF grid;
    COLORREF highlightBackground;
    COLORREF highlightText;
    COLORREF headerBackground;
    COLORREF headerText;
    COLORREF upText;
    COLORREF downText;
    std::int32_t alternateEvery; // rows, 0..100
    COLORREF extra[2];
};

constexpr int kChartPaletteCount = 6;
constexpr int kListPaletteCount = 3;

// "Light", "Dark", "Black & White", "Gray", "Blue", "Green".
const std::array<CMXChartPalette, kChartPaletteCount>& GetChartPalettes();
const std::array<const char*, kChartPaletteCount>& GetChartPaletteNames();
// "Light", "Dark", "Green".
const std::array<CMXListPalette, kListPaletteCount>& GetListPalettes();
const std::array<const char*, kListPaletteCount>& GetListPaletteNames();
