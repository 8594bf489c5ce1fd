// The chart's small dialogs run modally with a user at the keyboard: the
// format dialog's ranges, its palettes and Apply, the global settings'
// symbol rules, the name prompt, and choosing a combo item by its text.
#include "chart/dialogs/ChartDialogs.h"
#include "platform/controls/Controls.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "ui/theme/VisualManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace chartdialogstest
{
namespace
{
using chart_test::DailyBars;
using chart_test::InstalledFeed;

// Adds to the modal test base a way to find a format dialog that the chart creates itself, for
// which a test holds no object.
class ChartDialogsTest : public chart_test::ModalDialogTest
{
protected:
    // The shown format dialog: the focused control's nearest ancestor holding the font size.
    static CWnd* ShownFormatDialog()
    {
        // Walks up from the focused control to the first window that has the font size field. Null
        // means that nothing has the focus or that no ancestor holds the field.
        for (CWnd* wnd = CWnd::GetFocus(); wnd != nullptr; wnd = wnd->GetParent())
            if (wnd->GetDlgItem(CDlgChartColors::kFontSizeId) != nullptr)
                return wnd;
        return nullptr;
    }
};

TEST_F(ChartDialogsTest, FormatRangesKeepTheDialogOpen)
{
    struct Case
    {
        int controlId;
        const char* text;
    };
    // Just past an edge: 10001 is refused here while 10000 is taken further down. 49 tries the low
    // side of the bar count and 101 the high side of the offset.
    const Case cases[] = {
        {CDlgChartColors::kBarsToLoadId, "49"},
        {CDlgChartColors::kBarsToLoadId, "10001"},
        {CDlgChartColors::kRightOffsetId, "101"},
    };
    for (const Case& c : cases)
    {
        // A fresh dialog for each case, so a refused text cannot carry over into the next one.
        CDlgChartColors dialog(nullptr, &parent);
        int result = 0;
        EXPECT_TRUE(OkStaysOpen(dialog, {{c.controlId, c.text}}, result)) << c.text;
        // OK was refused, so the dialog can only have ended through Cancel.
        EXPECT_EQ(result, IDCANCEL) << c.text;
    }

    // The edges of the ranges are taken.
    CDlgChartColors dialog(nullptr, &parent);
    // Set up before DoModal, which does not return until the dialog closes; the lambda runs in
    // between and must end by closing it.
    WhileShown(
        [&]
        {
            dialog.SetDlgItemText(CDlgChartColors::kBarsToLoadId, "10000");
            dialog.SetDlgItemText(CDlgChartColors::kRightOffsetId, "0");
            Click(dialog, IDOK);
        });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Read from the object after the window is gone: OK has copied the typed texts into m_format.
    EXPECT_EQ(dialog.m_format.barsToLoad, 10000);
    EXPECT_EQ(dialog.m_format.rightOffset, 0);
}

TEST_F(ChartDialogsTest, FormatDialogShowsTheValuesItWasGiven)
{
    CDlgChartColors dialog(nullptr, &parent);
    // The settings go in before DoModal, because the dialog fills its controls from them when it
    // opens.
    dialog.m_format.barsToLoad = 750;
    dialog.m_format.rightOffset = 12;
    dialog.m_format.fontSize = 14;
    dialog.m_format.priceSide = 2;
    dialog.m_format.followTheme = false;
    dialog.m_format.colours.upBars = RGB(1, 2, 3); // not in the colour table: shown as "Custom"
    dialog.m_format.colours.candleOutlineOn = 1;
    // The controls exist only while the dialog is shown, so their contents are copied out here and
    // compared after DoModal returns.
    std::string bars, offset, size, side;
    bool sideShown = false;
    COLORREF up = 0;
    UINT outline = 0, follow = 0;
    WhileShown(
        [&]
        {
            dialog.GetDlgItemText(CDlgChartColors::kBarsToLoadId, bars);
            dialog.GetDlgItemText(CDlgChartColors::kRightOffsetId, offset);
            dialog.GetDlgItemText(CDlgChartColors::kFontSizeId, size);
            dialog.GetDlgItemText(CDlgChartColors::kPriceSideId, side);
            sideShown = dialog.GetDlgItem(CDlgChartColors::kPriceSideId)->IsWindowVisible() &&
                        dialog.GetDlgItem(1245)->IsWindowVisible();
            // The colour combo is asked by message, since its text says only "Custom" for this
            // colour and not which one it is.
            up = static_cast<COLORREF>(dialog.GetDlgItem(1089)->SendMessage(CColorComboBox::kMsgGetColor));
            outline = dialog.IsDlgButtonChecked(1911);
            follow = dialog.IsDlgButtonChecked(CDlgChartColors::kFollowThemeId);
            Click(dialog, IDOK);
        });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(bars, "750");
    EXPECT_EQ(offset, "12");
    EXPECT_EQ(size, "14");
    // Price side 2 is the choice shown as "Ask".
    EXPECT_EQ(side, "Ask");
    EXPECT_TRUE(sideShown);
    EXPECT_EQ(up, RGB(1, 2, 3));
    EXPECT_EQ(outline, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(follow, static_cast<UINT>(BST_UNCHECKED));
    // A colour outside the table must come through OK unchanged and not be replaced by the nearest
    // listed one.
    EXPECT_EQ(dialog.m_format.colours.upBars, RGB(1, 2, 3));
}

TEST_F(ChartDialogsTest, APaletteReplacesTheColoursAndStopsFollowingTheTheme)
{
    for (int index = 0; index < kChartPaletteCount; ++index)
    {
        CDlgChartColors dialog(nullptr, &parent);
        // Switched on first, so finding it off afterwards proves that choosing a palette did it.
        dialog.m_format.followTheme = true;
        WhileShown(
            [&]
            {
                // Palette commands are consecutive: index 2 sends the first command + 2 and must
                // yield the colours of GetChartPalette(2).
                dialog.SendMessage(WM_COMMAND, CDlgChartColors::kFirstPaletteCommand + index);
                Click(dialog, IDOK);
            });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        const ChartColorTable& palette = GetMXVisualManager()->GetChartPalette(index);
        EXPECT_FALSE(dialog.m_format.followTheme) << index;
        // Two colours and two on/off switches stand for the whole table, showing that both kinds
        // of entry are copied.
        EXPECT_EQ(dialog.m_format.colours.chartBackground, palette.chartBackground) << index;
        EXPECT_EQ(dialog.m_format.colours.dataWindowText, palette.dataWindowText) << index;
        EXPECT_EQ(dialog.m_format.colours.chartGradientOn, palette.chartGradientOn) << index;
        EXPECT_EQ(dialog.m_format.colours.candleOutlineOn, palette.candleOutlineOn) << index;
    }
}

// Through the chart: a font size below the least one is ignored, one that is
// not in the list is taken, above the list's largest too, up to a sane bound;
// Apply writes to the chart and keeps the dialog.
TEST_F(ChartDialogsTest, TheChartTakesWhatTheFormatDialogAllows)
{
    // Declared before the chart, so it is destroyed after it and the feed is there for the chart's
    // whole life.
    InstalledFeed feed;
    feed.SetHistory("IBM", DailyBars(20));
    CChartInfo chart(kLinkChannelAll, 0, {}, 1);

    struct Case
    {
        const char* typed;
        double fontSize;
        bool taken;
    };
    // A size outside the chart's range is refused by name and the dialog stays open.
    for (const Case c :
         {Case{"5", 10.0, false}, Case{"13", 13.0, true}, Case{"96", 96.0, true}, Case{"5000", 10.0, false}})
    {
        // Reset for each case, so 10.0 after a refusal means the typed size left the chart alone
        // and is not a leftover.
        chart.fontSize = 10.0;
        // The list of refusals grows over all the cases, so only an increase from this point
        // counts for the present one.
        const size_t refused = refusals.size();
        WhileShown(
            [&]
            {
                CWnd* dialog = ShownFormatDialog();
                ASSERT_NE(dialog, nullptr);
                dialog->SetDlgItemText(CDlgChartColors::kFontSizeId, c.typed);
                Click(*dialog, IDOK);
                // A refused size leaves the dialog open, and without this Cancel ShowFormatDialog
                // would not return. An accepted one has already closed it.
                if (refusals.size() > refused)
                    Click(*dialog, IDCANCEL);
            });
        EXPECT_EQ(chart.ShowFormatDialog(&parent), c.taken) << c.typed;
        EXPECT_EQ(chart.fontSize, c.fontSize) << c.typed;
        EXPECT_EQ(refusals.size() > refused, !c.taken) << c.typed;
    }

    int formatSignals = 0;
    // Counts how often the chart announces a format change; the slot refers to a local variable,
    // so it relies on that variable still being in scope when the signal fires.
    chart.formatChanged.connect([&] { ++formatSignals; });
    bool openAfterApply = false;
    WhileShown(
        [&]
        {
            CWnd* dialog = ShownFormatDialog();
            ASSERT_NE(dialog, nullptr);
            dialog->CheckDlgButton(1905, BST_UNCHECKED);
            Click(*dialog, CDlgChartColors::kApplyId);
            // Sampled between Apply and Cancel, the only moment that shows whether Apply kept the
            // dialog up.
            openAfterApply = dialog->IsWindowVisible();
            Click(*dialog, IDCANCEL);
        });
    // Still in time, as the lambda above has only been scheduled: the dialog opens on the next
    // line with the grid on, and Apply turns it to 0.
    chart.grid = 1;
    // False because the dialog ended with Cancel, even though Apply has already written to the
    // chart and Cancel does not undo it.
    EXPECT_FALSE(chart.ShowFormatDialog(&parent));
    EXPECT_TRUE(openAfterApply);
    EXPECT_EQ(chart.grid, 0);
    // The one signal belongs to Apply; cancelling afterwards must not send another.
    EXPECT_EQ(formatSignals, 1);
}

TEST_F(ChartDialogsTest, GlobalSettingsTrimAndRaiseTheSymbolAndFollowUseLastOpened)
{
    CDlgPreferences dialog(&parent);
    // Given in lower case on purpose: the dialog must show "MSFT", so raising happens on the way
    // in as well as on OK.
    dialog.m_defaultSymbol = "msft";
    dialog.m_defaultPeriod = 60;
    dialog.m_askSave = 0;
    dialog.m_theme = 1;
    bool enabledAtFirst = false, disabledByClick = true;
    std::string shownSymbol, shownPeriod;
    UINT askSaveOff = 0;
    WhileShown(
        [&]
        {
            dialog.GetDlgItemText(CDlgPreferences::kSymbolId, shownSymbol);
            dialog.GetDlgItemText(CDlgPreferences::kPeriodId, shownPeriod);
            askSaveOff = dialog.IsDlgButtonChecked(1266);
            enabledAtFirst = dialog.GetDlgItem(CDlgPreferences::kSymbolId)->IsWindowEnabled();
            // The first click turns "Use last opened" on and disables the symbol field; the second
            // turns it off again, so the symbol can be edited and the setting ends at 0.
            Click(dialog, CDlgPreferences::kLastOpenedId);
            disabledByClick = !dialog.GetDlgItem(CDlgPreferences::kSymbolId)->IsWindowEnabled();
            Click(dialog, CDlgPreferences::kLastOpenedId);
            // Blanks on both sides and small letters together: "  ibm " must be stored as "IBM".
            dialog.SetDlgItemText(CDlgPreferences::kSymbolId, "  ibm ");
            SelectComboText(dialog.GetDlgItem(CDlgPreferences::kPeriodId), "Weekly");
            Click(dialog, 1268);
            Click(dialog, IDOK);
        });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shownSymbol, "MSFT");
    EXPECT_EQ(shownPeriod, "1 Hour");
    EXPECT_EQ(askSaveOff, static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(enabledAtFirst);
    EXPECT_TRUE(disabledByClick);
    EXPECT_EQ(dialog.m_defaultSymbol, "IBM");
    // The period is stored as a number, where 60 reads "1 Hour" and \"Weekly\" is kept as -1.
    EXPECT_EQ(dialog.m_defaultPeriod, -1);
    EXPECT_EQ(dialog.m_askSave, 1);
    EXPECT_EQ(dialog.m_useLastOpened, 0);
    // The theme was not touched in the dialog, so OK must hand back the value it was given.
    EXPECT_EQ(dialog.m_theme, 1);

    // Opened with "Use last opened" on, the symbol cannot be edited.
    CDlgPreferences again(&parent);
    again.m_useLastOpened = 1;
    // Starts as true, so the false expected below can only have come from the dialog.
    bool enabled = true;
    WhileShown(
        [&]
        {
            enabled = again.GetDlgItem(CDlgPreferences::kSymbolId)->IsWindowEnabled();
            Click(again, IDCANCEL);
        });
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_FALSE(enabled);
}

TEST_F(ChartDialogsTest, TheNamePromptReturnsTheTypedName)
{
    CDlgName dialog(&parent);
    // A non-empty start value, so the empty string expected later shows that the field was really
    // read and opened blank.
    std::string shown = "x";
    WhileShown(
        [&]
        {
            dialog.GetDlgItemText(CDlgName::kNameId, shown);
            dialog.SetDlgItemText(CDlgName::kNameId, "Tech Stocks");
            Click(dialog, IDOK);
        });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, "");
    EXPECT_EQ(dialog.m_name, "Tech Stocks");
}

TEST_F(ChartDialogsTest, SelectComboTextPrefersTheWholeTextThenAPart)
{
    CComboBox combo;
    // Without CBS_SORT the items keep the order in which they are added, and the expected indexes
    // below depend on that.
    ASSERT_TRUE(
        combo.Create(WS_CHILD | CBS_DROPDOWNLIST | CBS_HASSTRINGS, CRect(0, 0, 100, 200), &parent, 7));
    for (const char* item : {"15", "5", "1 Hour", "2 Hours"})
        combo.AddString(item);
    struct Case
    {
        const char* text;
        int selection;
    };
    // "5" takes the whole item at 1 although "15" comes earlier and contains it. "Hour" has no
    // whole match and takes the first item containing it, 2. "Daily" matches nothing and leaves
    // the previous 3 selected. "1" falls back to a part and finds "15" at 0.
    const Case cases[] = {{"5", 1}, {"Hour", 2}, {"2 Hours", 3}, {"Daily", 3}, {"1", 0}};
    for (const Case& c : cases) // each starts from the previous selection
    {
        SelectComboText(&combo, c.text);
        EXPECT_EQ(combo.GetCurSel(), c.selection) << c.text;
    }
}
} // namespace
} // namespace chartdialogstest
