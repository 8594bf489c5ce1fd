// The drawing tools' property dialogs run modally with a user at the
// keyboard: what they refuse, what they take, and how their captions and
// controls follow the tool.
#include "chart/dialogs/LineToolDialogs.h"
#include "platform/controls/Controls.h"
#include "tests/chart/LineStudyFakes.h"
#include "tests/chart/ModalDialogTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace linetooldialogstest
{
namespace
{
using LineToolDialogsTest = chart_test::ModalDialogTest;

// A refused OK leaves the dialog up, so that run has to end by cancelling and gives IDCANCEL where
// an accepted one gives IDOK.
TEST_F(LineToolDialogsTest, AChartTextNeedsSomeTextAndASizeInRange)
{
    struct Case
    {
        const char* text;
        const char* size;
        bool stays;
        const char* box;
    };
    // Sizes 8 and 72 are the accepted ends; 7 and 73 sit one step outside. Text made of spaces and
    // line breaks counts as empty. Only a missing text brings up a message box: a size out of
    // range keeps the dialog open with boxes left empty.
    const Case cases[] = {
        {"", "10", true, "Enter some text."}, {"  \r\n\r\n", "10", true, "Enter some text."},
        {"Buy", "7", true, nullptr},          {"Buy", "73", true, nullptr},
        {"Buy", "8", false, nullptr},         {"Buy", "72", false, nullptr},
    };
    for (const Case& c : cases)
    {
        // Both lists belong to the fixture and outlast one pass of the loop. Without clearing, the
        // message from the empty text would still be in boxes when the size cases expect none.
        refusals.clear();
        boxes.clear();
        CDlgChartAddText dialog(&parent);
        int result = 0;
        const bool stayed = OkStaysOpen(
            dialog, {{CDlgChartAddText::kTextId, c.text}, {CDlgChartAddText::kSizeId, c.size}}, result);
        EXPECT_EQ(stayed, c.stays) << c.text << " " << c.size;
        EXPECT_EQ(result, c.stays ? IDCANCEL : IDOK) << c.text << " " << c.size;
        if (c.box != nullptr)
            EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.text;
        else
            EXPECT_TRUE(boxes.empty()) << c.text;
    }
}

// Factory settings are pressed after the text has been replaced, so the test shows that the reset
// covers colour, size, collapsed state and glyph size but leaves the typed lines alone.
TEST_F(LineToolDialogsTest, AChartTextKeepsItsLinesAndFactorySettingsKeepTheText)
{
    CDlgChartAddText dialog(&parent);
    dialog.m_settings.lines = {"first", "second"};
    dialog.m_settings.color = RGB(1, 2, 3);
    dialog.m_settings.size = 20;
    dialog.m_settings.collapsed = 1;
    dialog.m_settings.glyphSize = 2;
    std::string shown;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.GetDlgItemText(CDlgChartAddText::kTextId, shown);
                                    dialog.SetDlgItemText(CDlgChartAddText::kTextId, "one\r\n\r\nthree");
                                    uitest::SendClick(dialog.GetDlgItem(CDlgChartAddText::kFactorySettingsId),
                                                      MK_LBUTTON, CPoint(3, 3));
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_NE(shown.find("first"), std::string::npos);
    EXPECT_NE(shown.find("second"), std::string::npos);
    // The text is split at each line break, and the blank middle line survives as an empty string,
    // so there are three entries, not two.
    EXPECT_EQ(dialog.m_settings.lines, (std::vector<std::string>{"one", "", "three"}));
    const LineText factory;
    EXPECT_EQ(dialog.m_settings.color, factory.color);
    EXPECT_EQ(dialog.m_settings.size, 10);
    EXPECT_EQ(dialog.m_settings.collapsed, 0);
    EXPECT_EQ(dialog.m_settings.glyphSize, 1);
    EXPECT_EQ(dialog.m_settings.fontFace, "Arial");
}

// The button writes into segment 0 of the registered text prototype, so the test has to supply
// one. The registry is shared through GetLineStudyPrototypes, which is why the test first makes
// sure that the slot is unused and puts an empty type there at the end.
TEST_F(LineToolDialogsTest, SaveAsDefaultGivesTheTextToolItsSettings)
{
    LineStudyPrototypes& prototypes = GetLineStudyPrototypes();
    LineToolType textType;
    auto prototype = std::make_unique<line_test::PlainLine>();
    prototype->AddSegments(1);
    prototype->Segment(0).kind = LineSegment::kText;
    textType.prototype = std::move(prototype);
    const bool wasRegistered = prototypes.IsRegistered(line_tool::kText);
    ASSERT_FALSE(wasRegistered) << "the test would replace the program's text tool";
    prototypes.Register(line_tool::kText, std::move(textType));
    prototypes.defaultsChanged = false;

    CDlgChartAddText dialog(&parent);
    dialog.m_settings.lines = {"note"};
    RunShown(dialog,
             [&]
             {
                 dialog.SetDlgItemText(CDlgChartAddText::kSizeId, "14");
                 dialog.CheckDlgButton(CDlgChartAddText::kPushPinId, BST_CHECKED);
                 uitest::SendClick(dialog.GetDlgItem(CDlgChartAddText::kSaveAsDefaultId), MK_LBUTTON,
                                   CPoint(3, 3));
                 // The dialog is left by Cancel, so the saved defaults do not depend on OK being
                 // pressed.
                 uitest::SendClick(dialog.GetDlgItem(IDCANCEL), MK_LBUTTON, CPoint(3, 3));
             });
    // This pointer leads into the registered prototype, so it is used before the last line
    // replaces that prototype.
    const LineText* defaults = prototypes.GetPrototype(line_tool::kText)->Segment(0).text.get();
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->size, 14);
    EXPECT_EQ(defaults->collapsed, 1);
    EXPECT_TRUE(defaults->lines.empty()) << "the text itself is not a default";
    EXPECT_TRUE(prototypes.defaultsChanged);
    prototypes.Register(line_tool::kText, LineToolType{});
}

// Thickness 1..100 and a limit of 20..1000 bars when the lines are limited;
// a tool that extends its lines is confirmed with its limit of 0.
TEST_F(LineToolDialogsTest, FibonacciAndProfitLinesRefuseValuesOutOfRange)
{
    struct Case
    {
        int id;
        const char* text;
        bool limited;
        bool stays;
    };
    // The same ids are typed into both dialogs, so the two must share them. For 1265 the answer
    // depends on the limit: 19 and 1001 are just outside the range and refused while the limit
    // applies, and 0 passes when it does not.
    const Case cases[] = {
        {1074, "0", false, true},  {1074, "101", false, true},  {1047, "0", false, true},
        {1265, "19", true, true},  {1265, "1001", true, true},  {1265, "20", true, false},
        {1265, "0", false, false}, {1074, "100", false, false},
    };
    for (const Case& c : cases)
    {
        refusals.clear();
        CDlgFibLine fib(&parent, "");
        fib.m_settings.extent = c.limited ? 1 : 0;
        int result = 0;
        EXPECT_EQ(OkStaysOpen(fib, {{c.id, c.text}}, result), c.stays)
            << "Fibonacci " << c.id << " " << c.text;
        // Counted before the profit dialog runs, because refusals is cleared once per case and a
        // refusal there could add to it.
        EXPECT_EQ(refusals.size(), c.stays ? 1u : 0u) << c.id << " " << c.text;

        CDlgProfitLine profit(&parent, "");
        profit.m_settings.extent = c.limited ? 1 : 0;
        EXPECT_EQ(OkStaysOpen(profit, {{c.id, c.text}}, result), c.stays)
            << "profit " << c.id << " " << c.text;
    }
}

// Level 4 is switched off but still carries a percentage, a colour and a price flag, and these
// must not be lost because the level is hidden. Level 8 covers the other direction, from typed
// text to m_settings.
TEST_F(LineToolDialogsTest, FibonacciLevelsAndCaptionsRoundTrip)
{
    CDlgFibLine dialog(&parent, "Fibonacci Extension");
    dialog.m_settings.levels[4] = {0, 61.8, RGB(10, 20, 30), 1};
    std::string caption, percent;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.GetWindowText(caption);
                                    // The second index picks the control within a level's row.
                                    // Index 1 is the percentage: 61.8 is read from row 4, and
                                    // 261.8 typed into row 8 ends up in percent.
                                    dialog.GetDlgItemText(CDlgFibLine::kLevelIds[4][1], percent);
                                    dialog.SetDlgItemText(CDlgFibLine::kLevelIds[8][1], "261.8");
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(caption, "Fibonacci Extension");
    EXPECT_EQ(percent, "61.8");
    EXPECT_EQ(dialog.m_settings.levels[4].show, 0);
    EXPECT_EQ(dialog.m_settings.levels[4].color, RGB(10, 20, 30));
    EXPECT_EQ(dialog.m_settings.levels[4].showPrice, 1);
    EXPECT_EQ(dialog.m_settings.levels[8].percent, 261.8);

    CDlgFibLine untitled(&parent, "");
    RunShown(untitled,
             [&]
             {
                 untitled.GetWindowText(caption);
                 uitest::SendClick(untitled.GetDlgItem(IDCANCEL), MK_LBUTTON, CPoint(3, 3));
             });
    EXPECT_EQ(caption, "Fibonacci Lines");
}

TEST_F(LineToolDialogsTest, StraightLinesFollowTheirStyle)
{
    // Switching to "Ray" hides the arrow and renames the dialog; a thickness
    // beyond the spin's 100 is taken.
    CDlgLineStudyType dialog(true, &parent);
    std::string before, after;
    bool arrowBefore = false, arrowAfter = true;
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     dialog.GetWindowText(before);
                     arrowBefore = dialog.GetDlgItem(CDlgLineStudyType::kDrawArrowId)->IsWindowVisible();
                     CWnd* styles = dialog.GetDlgItem(CDlgLineStudyType::kStyleId);
                     styles->SendMessage(CB_SETCURSEL, 1);
                     // In Win32, CB_SETCURSEL changes the selection without sending CBN_SELCHANGE,
                     // so the notification that a user's choice would cause is sent by hand.
                     // Without it the dialog would not learn of the new style, and its caption and
                     // arrow would stay as they were.
                     dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgLineStudyType::kStyleId, CBN_SELCHANGE),
                                        reinterpret_cast<LPARAM>(styles->GetSafeHwnd()));
                     dialog.GetWindowText(after);
                     arrowAfter = dialog.GetDlgItem(CDlgLineStudyType::kDrawArrowId)->IsWindowVisible();
                     dialog.SetDlgItemText(CDlgLineStudyType::kThicknessId, "500");
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(before, "Trend Line");
    EXPECT_TRUE(arrowBefore);
    EXPECT_EQ(after, "Ray");
    EXPECT_FALSE(arrowAfter);
    EXPECT_EQ(dialog.m_settings.style, 1);
    EXPECT_EQ(dialog.m_settings.thickness, 500);

    // The same dialog object runs a second time, now holding 500. With 500 taken and 1001 refused,
    // the real upper limit lies between them, well above the spin's own.
    int refused = 0;
    EXPECT_TRUE(OkStaysOpen(dialog, {{CDlgLineStudyType::kThicknessId, "1001"}}, refused));

    // The speed-resistance line: no style box, its own caption, no arrow.
    CDlgLineStudyType fixed(false, &parent);
    // A style of -1 matches no entry of the style box. With that box hidden, OK must hand the
    // value back unchanged rather than store a selection.
    fixed.m_settings.style = -1;
    std::string caption;
    bool styleShown = true, arrowShown = true;
    RunShown(fixed,
             [&]
             {
                 fixed.GetWindowText(caption);
                 styleShown = fixed.GetDlgItem(CDlgLineStudyType::kStyleId)->IsWindowVisible();
                 arrowShown = fixed.GetDlgItem(CDlgLineStudyType::kDrawArrowId)->IsWindowVisible();
                 uitest::SendClick(fixed.GetDlgItem(IDOK), MK_LBUTTON, CPoint(3, 3));
             });
    EXPECT_EQ(caption, "Speed and Resistance Line");
    EXPECT_FALSE(styleShown);
    EXPECT_FALSE(arrowShown);
    EXPECT_EQ(fixed.m_settings.style, -1);
}

// An options profit line's dialog opens on "Options", so confirming its
// defaults does not turn them back to stocks.
TEST_F(LineToolDialogsTest, AProfitLineOpensOnItsStoredChoice)
{
    CDlgProfitLine dialog(&parent, "");
    // A value of 1 shows as the text Options, and a plain OK has to give back both the 1 and the
    // quantity of 5.
    dialog.m_settings.calculateFor = 1;
    dialog.m_settings.quantity = 5;
    std::string shown, caption;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.GetDlgItemText(CDlgProfitLine::kCalculateForId, shown);
                                    dialog.GetWindowText(caption);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shown, "Options");
    EXPECT_EQ(caption, "Profit Line");
    EXPECT_EQ(dialog.m_settings.calculateFor, 1);
    EXPECT_EQ(dialog.m_settings.quantity, 5);
}
} // namespace
} // namespace linetooldialogstest
