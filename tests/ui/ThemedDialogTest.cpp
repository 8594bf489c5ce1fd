/*
 * Creates themed dialogs, chromed dialogs and message boxes as real windows and checks them
 * through messages, wrapper classes and printed pixels. Modeless dialogs come from one shared
 * template: a test fills in a style or hooks, calls Create, then inspects the controls, band
 * colours or hit-test answers. Message boxes block in DoModal, so the code that looks at a box and
 * closes it is queued beforehand and runs inside the modal loop. Hooks, the accelerator table and
 * the main window pointer outlive a single call, so the tests that set them put them back before
 * their locals go.
 */
#include "ControlTestSupport.h"

#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/menus/MenuAccelerators.h"
#include "platform/paint/Icon.h"
#include "platform/window/Application.h"
#include "ui/controls/Button.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/DlgMessageBox.h"
#include "ui/controls/GroupBox.h"
#include "ui/controls/SpinButtonCtrl.h"
#include "ui/controls/ThemedDialog.h"

#include <functional>
#include <string>
#include <vector>

namespace ui_tests
{
namespace
{
// Both dialog classes here use this template, and the control ids from 1001 to 1015 in the tests
// are items of it. Changing an item's class, style or position there changes what these tests
// expect.
constexpr UINT kTestDialog = 9200;

// The template dialog of the tests; a derived dialog's own work comes before the base's.
class CTestDialog : public CMXThemedDialog
{
public:
    // The style is stored before Create, so it is already in place when OnInitDialog replaces the
    // controls.
    explicit CTestDialog(int backgroundStyle = 0) : CMXThemedDialog(kTestDialog)
    {
        m_backgroundStyle = backgroundStyle;
    }
    CEdit ownEdit;
    int schemeChanges = 0;
    // Runs at the start of OnInitDialog, while the controls are still as the template made them.
    std::function<void(CTestDialog&)> beforeTheming;
    // Called at the end of each data exchange, for loading and saving alike; left empty, the
    // dialog binds ownEdit and nothing more.
    std::function<void(CDataExchange*)> exchange;

    BOOL OnInitDialog() override
    {
        // Calling an empty std::function throws, so a test that sets no hook needs this check.
        if (beforeTheming)
            beforeTheming(*this);
        return CMXThemedDialog::OnInitDialog();
    }
    void OnColorSchemeChanged() override { ++schemeChanges; }

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        // Binds control 1006 to a member of the dialog, which gives it a permanent wrapper of its
        // own. The replacement test uses this to show that such a control keeps the wrapper it
        // has.
        DDX_Control(dx, 1006, ownEdit);
        if (exchange)
            exchange(dx);
    }
};

// Answers the permanent wrapper of a control as a T. FromHandlePermanent makes no temporary
// object, so null means that the control does not exist, that no C++ object is attached to it, or
// that the object is of another class.
template <class T> T* Wrapper(CWnd& dialog, int id)
{
    CWnd* item = dialog.GetDlgItem(id);
    return item != nullptr ? dynamic_cast<T*>(CWnd::FromHandlePermanent(item->GetSafeHwnd())) : nullptr;
}

// Converts the control's screen rectangle to the dialog's client coordinates, the system in which
// the band boundaries are compared. The id must exist, as the item is used without a null check.
CRect ClientRectOfControl(CWnd& dialog, int id)
{
    CRect rect;
    dialog.GetDlgItem(id)->GetWindowRect(&rect);
    dialog.ScreenToClient(&rect);
    return rect;
}
} // namespace

using ThemedDialogTest = ControlTest;

// Looks up the wrapper that each template control has after Create. Expected null wrappers matter
// as much as the classes: they show which controls must stay plain.
TEST_F(ThemedDialogTest, TemplateControlsAreReplacedByClassAndStyle)
{
    // Style 0 stands for the plain background and 9 for a coloured one; the two differ in the
    // transparency of the button and the combo box's background flag.
    for (const int style : {0, 9})
    {
        CTestDialog dialog(style);
        // The checks are set before the base class replaces the controls, so finding them
        // afterwards proves that the state was carried over. 1003 is checked and 1002 is not,
        // which also shows that the radio buttons are not mixed up.
        dialog.beforeTheming = [](CTestDialog& d)
        {
            d.CheckDlgButton(1001, BST_CHECKED);
            d.CheckDlgButton(1003, BST_CHECKED);
        };
        ASSERT_TRUE(dialog.Create(kTestDialog, &parent));
        CMXButton* ok = Wrapper<CMXButton>(dialog, IDOK);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->m_bTransparent != FALSE, style != 0);
        ASSERT_NE(Wrapper<CMXCheckBox>(dialog, 1001), nullptr);
        EXPECT_EQ(dialog.IsDlgButtonChecked(1001), static_cast<UINT>(BST_CHECKED)) << "the check survives";
        ASSERT_NE(Wrapper<CMXRadioButton>(dialog, 1003), nullptr);
        EXPECT_EQ(dialog.IsDlgButtonChecked(1003), static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(dialog.IsDlgButtonChecked(1002), static_cast<UINT>(BST_UNCHECKED));
        EXPECT_NE(Wrapper<CMXGroupBox>(dialog, 1004), nullptr);
        EXPECT_EQ(CWnd::FromHandlePermanent(dialog.GetDlgItem(1005)->GetSafeHwnd()), nullptr)
            << "three-state";
        EXPECT_EQ(CWnd::FromHandlePermanent(dialog.GetDlgItem(1006)->GetSafeHwnd()), &dialog.ownEdit)
            << "subclassed by the dialog first: left alone";
        ASSERT_NE(Wrapper<CMXEdit>(dialog, 1015), nullptr);
        CMXComboBox* combo = Wrapper<CMXComboBox>(dialog, 1007);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->IsOnColoredBackground(), style != 0);
        CMXComboBox* dropDown = Wrapper<CMXComboBox>(dialog, 1008);
        ASSERT_NE(dropDown, nullptr);
        // The edit part of this combo box is a window of its own and must be attached too, not
        // just the outer control.
        EXPECT_NE(dropDown->GetEditField().GetSafeHwnd(), nullptr);
        EXPECT_NE(Wrapper<CMXSpinButtonCtrl>(dialog, 1009), nullptr);
        EXPECT_NE(Wrapper<CMXEtched>(dialog, 1010), nullptr);
        for (int id : {1011, 1012, 1013})
            EXPECT_EQ(CWnd::FromHandlePermanent(dialog.GetDlgItem(id)->GetSafeHwnd()), nullptr) << id;
        // The replacements delete themselves with their windows (the leak checker watches).
        dialog.DestroyWindow();
    }
}

// Prints the dialog in several background styles and samples two pixels near the right edge, one
// at the top and one at the bottom. Equal colours in a row mean that the dialog has a single band.
TEST_F(ThemedDialogTest, BackgroundStylesPaintBandsAndParts)
{
    const CMXColorScheme& s = GetColorScheme();
    struct Case
    {
        int style;
        // Whether SetBandTop is called with control 1014; without that call no lower band is
        // marked off.
        bool bandTop;
        COLORREF top;
        COLORREF lower;
    };
    // Style 9 shows the effect of the band top: with it the dialog is band0 above and band2 below,
    // without it band2 throughout. The unknown style 42 falls back to band0, and style 6 without
    // separators is band3 from top to bottom.
    const Case cases[] = {
        {0, true, s.band0, s.band0},  {1, true, s.band1, s.band1},  {5, true, s.band5, s.band5},
        {7, true, s.band1, s.band2},  {8, true, s.band0, s.band1},  {9, true, s.band0, s.band2},
        {9, false, s.band2, s.band2}, {42, true, s.band0, s.band0}, {6, true, s.band3, s.band3},
    };
    for (const Case& c : cases)
    {
        CTestDialog dialog(c.style);
        ASSERT_TRUE(dialog.Create(kTestDialog, &parent));
        if (c.bandTop)
            dialog.SetBandTop(1014);
        // The band top is set after the window exists, so the dialog is invalidated before it is
        // printed.
        dialog.Invalidate();
        CRect client;
        dialog.GetClientRect(&client);
        const uitest::WindowImage image = uitest::PrintWindowToImage(&dialog);
        EXPECT_EQ(image.Pixel(client.right - 3, 3), c.top) << "style " << c.style;
        EXPECT_EQ(image.Pixel(client.right - 3, client.bottom - 3), c.lower) << "style " << c.style;
        dialog.DestroyWindow();
    }
}

// Checks the stripes in three ways: the computed boundaries, the brush handed to a control and the
// painted pixels. The three must agree, or a control would show a differently coloured box around
// itself.
TEST_F(ThemedDialogTest, StripesAndTheControlsInThem)
{
    CTestDialog dialog(6);
    ASSERT_TRUE(dialog.Create(kTestDialog, &parent));
    dialog.SetBandTop(1014);
    // A separator between two controls lies halfway between the bottom of the upper and the top of
    // the lower one: with edges at 40 and 50 it is at 45. A separator at a control lies at that
    // control's top edge.
    dialog.AddSeparatorBetween(1003, 1005); // between the second radio and the three-state box
    dialog.AddSeparatorAt(1010);
    dialog.AddSeparatorAt(4242); // no such control: nothing
    const CRect radio = ClientRectOfControl(dialog, 1003);
    const CRect three = ClientRectOfControl(dialog, 1005);
    // An id without a control must add no boundary, hence exactly two entries, in order from top
    // to bottom.
    ASSERT_EQ(dialog.GetBandBoundaries(),
              (std::vector<int>{(radio.bottom + three.top) / 2, ClientRectOfControl(dialog, 1010).top}));
    const int first = dialog.GetBandBoundaries()[0];
    const int second = dialog.GetBandBoundaries()[1];
    struct Case
    {
        int bottom;
        int band;
    };
    // A boundary belongs to the stripe above it: a bottom edge at first is still band 4, and first
    // + 1 is band 5. The same holds at second, where band 5 gives way to band 3, which is also the
    // answer at the band top itself.
    const Case cases[] = {{first - 1, 4}, {first, 4},      {first + 1, 5},
                          {second, 5},    {second + 1, 3}, {dialog.GetBandTop(), 3}};
    for (const Case& c : cases)
        EXPECT_EQ(dialog.BandOfBottom(c.bottom), c.band) << c.bottom;

    // A control takes the colours of the stripe its bottom edge lies in.
    const CMXColorScheme& s = GetColorScheme();
    // The colour message gets this CDC's address as its device context and answers with a CBrush
    // pointer, so the brushes below are compared by identity.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CWnd* label = dialog.GetDlgItem(1011); // below both boundaries, above the band top
    EXPECT_EQ(reinterpret_cast<CBrush*>(dialog.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(&dc),
                                                           reinterpret_cast<LPARAM>(label->GetSafeHwnd()))),
              s.band3Brush);
    CWnd* radioWnd = dialog.GetDlgItem(1003);
    EXPECT_EQ(
        reinterpret_cast<CBrush*>(dialog.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(&dc),
                                                     reinterpret_cast<LPARAM>(radioWnd->GetSafeHwnd()))),
        s.band4Brush);
    // The text colour is a side effect of the message just sent for the radio button, so it has to
    // be read before another colour message uses the same dc.
    EXPECT_EQ(dc.GetTextColor(), s.BandText(4));

    dialog.Invalidate();
    const uitest::WindowImage image = uitest::PrintWindowToImage(&dialog);
    CRect client;
    dialog.GetClientRect(&client);
    // The samples lie two pixels to either side of a boundary, clear of the boundary row itself.
    EXPECT_EQ(image.Pixel(client.right - 3, first - 2), s.band4);
    EXPECT_EQ(image.Pixel(client.right - 3, first + 2), s.band5);
    EXPECT_EQ(image.Pixel(client.right - 3, second + 2), s.band3);
    dialog.DestroyWindow();
}

// Checks who hears of a scheme change: an open dialog is told once per change, a destroyed one not
// at all.
TEST_F(ThemedDialogTest, SchemeChangesRepaintOpenDialogsOnly)
{
    // Allocated on the heap so that it can be deleted while the test goes on; a notification that
    // still went to it would then touch freed memory.
    auto* closed = new CTestDialog(0);
    ASSERT_TRUE(closed->Create(kTestDialog, &parent));
    closed->DestroyWindow();
    delete closed; // a scheme change must not reach it any more

    CTestDialog dialog(0);
    ASSERT_TRUE(dialog.Create(kTestDialog, &parent));
    dialog.ShowWindow(SW_SHOW);
    dialog.GetDlgItem(1006)->SetFocus();
    {
        // The guard switches to the dark scheme here and back at the end of the block, so the
        // dialog counts one change inside the block and a second after it.
        SchemeGuard dark(kSchemeDark);
        EXPECT_EQ(dialog.schemeChanges, 1);
        CRect client;
        dialog.GetClientRect(&client);
        EXPECT_EQ(uitest::PrintWindowToImage(&dialog).Pixel(client.right - 3, 3),
                  GetSchemeRecord(kSchemeDark).band0);
        EXPECT_EQ(CWnd::GetFocus(), dialog.GetDlgItem(1006))
            << "the focus comes back after the trackbar's turn";
    }
    EXPECT_EQ(dialog.schemeChanges, 2);
}

// Sends the measuring message by hand, as an owner-drawn combo box does to its parent, and checks
// the height that comes back.
TEST_F(ThemedDialogTest, OwnerDrawnCombosGetTheListItemHeight)
{
    CTestDialog dialog;
    ASSERT_TRUE(dialog.Create(kTestDialog, &parent));
    MEASUREITEMSTRUCT measure;
    measure.CtlType = ODT_COMBOBOX;
    // A start value unlike the expected height, so that an unhandled message shows up as a
    // failure.
    measure.itemHeight = 3;
    dialog.SendMessage(WM_MEASUREITEM, 1007, reinterpret_cast<LPARAM>(&measure));
    EXPECT_EQ(measure.itemHeight, static_cast<UINT>(GetPrivateFonts().listItemHeight));
    // The item height is the text height plus two pixels: a tmHeight of 16 gives 18.
    EXPECT_EQ(GetPrivateFonts().listItemHeight, GetPrivateFonts().metrics10.tmHeight + 2);
}

// Sends keys to an edit in the dialog and looks for the commands at the application's main window.
// The dialog's parent is another window, so a command in main's record came through m_pMainWnd and
// not up the parent chain.
TEST_F(ThemedDialogTest, TheMainWindowsShortcutsWorkWhileADialogHasTheFocus)
{
    CWinApp app;
    wndtest::CRecordingWnd main;
    ASSERT_TRUE(wndtest::CreateTopLevel(main));
    app.m_pMainWnd = &main;
    // Ctrl+C is put in the table on purpose: its absence from main's record below then shows that
    // the edit kept the key, not that the shortcut was unknown.
    const HACCEL table = LoadAcceleratorsFromText("Ctrl+Q 34435\nCtrl+C 57634\n");
    SetWindowAccelerators(main.GetSafeHwnd(), table);
    CTestDialog dialog;
    ASSERT_TRUE(dialog.Create(kTestDialog, &parent));
    CWnd* edit = dialog.GetDlgItem(1015);
    edit->SetFocus();
    uitest::SendKey(edit, 'Q', MK_CONTROL);
    ASSERT_NE(main.Last(WM_COMMAND), nullptr);
    EXPECT_EQ(LOWORD(main.Last(WM_COMMAND)->wParam), 34435);
    // Last would still find the Ctrl+Q command, so the record is emptied before testing for a
    // missing one.
    main.Clear();
    uitest::SendKey(edit, 'W', MK_CONTROL);
    EXPECT_EQ(main.Last(WM_COMMAND), nullptr);
    // An edit's clipboard keys stay with it.
    uitest::SendKey(edit, 'C', MK_CONTROL);
    EXPECT_EQ(main.Last(WM_COMMAND), nullptr);

    // The table is detached from the window before it is destroyed, so main never refers to a dead
    // table. The pointer in app is cleared because main, declared later, is destroyed before app.
    dialog.DestroyWindow();
    SetWindowAccelerators(main.GetSafeHwnd(), nullptr);
    DestroyAcceleratorTable(table);
    app.m_pMainWnd = nullptr;
}

// Passes an id list with a missing control in it to each helper; the controls after the gap must
// still be handled.
TEST_F(ThemedDialogTest, HelpersSkipMissingControls)
{
    CTestDialog dialog;
    ASSERT_TRUE(dialog.Create(kTestDialog, &parent));
    dialog.SetDlgItemText(1015, "text");
    auto* combo = Wrapper<CMXComboBox>(dialog, 1007);
    combo->AddString("a");
    combo->SetCurSel(0);
    // 4242 has no control. The calls below take parts of this list: the first two ids cover the
    // edit and the gap, ids + 1 with a count of 2 covers the gap and the combo box.
    const int ids[] = {1015, 4242, 1007};
    ClearDlgItemTexts(&dialog, ids, 2);
    std::string text;
    dialog.GetDlgItemText(1015, text);
    EXPECT_TRUE(text.empty());
    ClearComboSelections(&dialog, ids + 1, 2);
    EXPECT_EQ(combo->GetCurSel(), -1);
    EnableDlgItems(&dialog, ids, 3, false);
    EXPECT_FALSE(dialog.GetDlgItem(1015)->IsWindowEnabled());
    EXPECT_FALSE(combo->IsWindowEnabled());
    EnableDlgItems(&dialog, ids, 3, true);
    EXPECT_TRUE(combo->IsWindowEnabled());
}

// Runs numbers through UpdateData in both directions: FALSE writes the variables to the controls,
// TRUE reads them back. The second half covers input that must be refused.
TEST_F(ThemedDialogTest, DoubleExchangeReadsAndWritesWithoutTheLocale)
{
    CTestDialog dialog;
    double number = 0;
    double price = 0;
    double edited = 0.5;
    bool blankZero = true;
    // Captures by reference, so changing number, price or blankZero is enough to alter the next
    // exchange. The order of the calls matters too: the combo box comes before the price.
    dialog.exchange = [&](CDataExchange* dx)
    {
        DDX_DoubleText(dx, 1008, number);
        DDX_DoublePrecision(dx, 1015, price, 2, blankZero);
        DDX_DoubleText(dx, 1006, edited);
    };
    ASSERT_TRUE(dialog.Create(kTestDialog, &parent));
    auto* sizes = Wrapper<CMXComboBox>(dialog, 1008);
    // 2.5 is the middle entry, so a selection of 1 cannot be confused with the first entry or with
    // no selection (-1).
    for (const char* size : {"2", "2.5", "3"})
        sizes->AddString(size);

    number = 2.5;
    price = 0;
    dialog.UpdateData(FALSE);
    EXPECT_EQ(sizes->GetCurSel(), 1) << "the listed text is selected";
    std::string text;
    dialog.GetDlgItemText(1015, text);
    EXPECT_TRUE(text.empty()) << "blank zero";
    dialog.GetDlgItemText(1006, text);
    EXPECT_EQ(text, "0.5") << "an edit gets the number as text";

    // No list entry matches 7.25, so the value goes into the combo box's text field.
    number = 7.25;
    dialog.UpdateData(FALSE);
    sizes->GetWindowText(text);
    EXPECT_EQ(text, "7.25") << "not listed: the text";

    struct Case
    {
        const char* comboText;
        const char* editText;
        double number;
        double price;
    };
    // An empty text reads as zero, and a comma between digit groups is skipped: "1,003.75" gives
    // 1003.75.
    const Case cases[] = {{"", "", 0.0, 0.0}, {"12.5", "1,003.75", 12.5, 1003.75}};
    for (const Case& c : cases)
    {
        sizes->SetWindowText(c.comboText);
        dialog.SetDlgItemText(1015, c.editText);
        ASSERT_TRUE(dialog.UpdateData(TRUE));
        EXPECT_DOUBLE_EQ(number, c.number) << c.comboText;
        EXPECT_DOUBLE_EQ(price, c.price) << c.editText;
    }
    // A text that is no plain number is refused, not read for its leading digits: "12.5pt"
    // is not 12.5, "x" is not 0 and an exponent is no number a user types.
    std::vector<std::string> refusals;
    // Collects the refusal messages so that they can be counted. The hook refers to a local vector
    // and is therefore taken out again below.
    SetDataExchangeMessageHook([&refusals](const std::string& message) { refusals.push_back(message); });
    // In the first two rows the price text is valid, but the combo box is refused first and ends
    // the exchange, so price never becomes 3.75. In the third row 10 is accepted and the price
    // text is refused. Either way price keeps 1003.75 from the last good read.
    for (const auto& [comboText, editText] :
         {std::pair{"12.5pt", "3.75"}, std::pair{"x", "3.75"}, std::pair{"10", "-1.5e2"}})
    {
        sizes->SetWindowText(comboText);
        dialog.SetDlgItemText(1015, editText);
        EXPECT_FALSE(dialog.UpdateData(TRUE)) << comboText << " " << editText;
    }
    SetDataExchangeMessageHook(nullptr);
    // One message per failed exchange: three rows, three refusals.
    EXPECT_EQ(refusals.size(), 3u);
    EXPECT_DOUBLE_EQ(price, 1003.75) << "a refused field keeps its value";

    // With blankZero off, the same zero that left the edit empty earlier must now appear as text.
    blankZero = false;
    price = 0;
    dialog.UpdateData(FALSE);
    dialog.GetDlgItemText(1015, text);
    EXPECT_FALSE(text.empty());
}

// ---------------------------------------------------------------------------

class CChromeDialog : public CMXThemedChromeDialog
{
public:
    // The flag decides whether the caption has a close button; without one, the hit test answers
    // caption at that place.
    explicit CChromeDialog(bool close) : CMXThemedChromeDialog(kTestDialog, nullptr, close) {}
};

class ChromeDialogTest : public ControlTest
{
protected:
    // A screen point from window coordinates.
    static CPoint Screen(CWnd& wnd, int x, int y)
    {
        // Window coordinates count from the outer corner, so caption and frame points have small
        // positive values here, whereas client coordinates would make the caption's y negative.
        CRect window;
        wnd.GetWindowRect(&window);
        return CPoint(window.left + x, window.top + y);
    }
    // Asks the window what lies at a point, the way the system does for the mouse, with
    // WM_NCHITTEST in screen coordinates. The call also updates the hovered caption button, and
    // one test uses it just for that.
    static LRESULT Hit(CWnd& wnd, int x, int y)
    {
        const CPoint p = Screen(wnd, x, y);
        return wnd.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    }
};

// Checks that caption and frame are added around the client area instead of being cut out of it,
// then samples their colours.
TEST_F(ChromeDialogTest, CaptionAndFrameAreDrawnAroundTheTemplatesClientArea)
{
    CChromeDialog dialog(true);
    ASSERT_TRUE(dialog.Create(kTestDialog, &parent));
    dialog.SetWindowText("Settings");
    const MXMetrics& m = GetMXVisualManager()->GetMetrics();
    CRect window;
    dialog.GetWindowRect(&window);
    CRect client;
    dialog.GetClientRect(&client);
    EXPECT_EQ(window.Width() - client.Width(), 2 * m.frameWidth);
    // The frame counts at top and bottom, the caption once.
    EXPECT_EQ(window.Height() - client.Height(), 2 * m.frameHeight + m.captionHeight);
    // The template's size in dialog units; MapDialogRect turns it into pixels for the dialog's
    // font.
    CRect units(0, 0, 200, 160);
    dialog.MapDialogRect(&units);
    EXPECT_EQ(client.Size(), units.Size()) << "the client area keeps the template's size";

    const CMXColorScheme& s = GetColorScheme();
    const uitest::WindowImage image = uitest::PrintWindowToImage(&dialog);
    EXPECT_EQ(image.Pixel(2, window.Height() - 2), s.chromeFrame);
    EXPECT_EQ(image.Pixel(window.Width() - 2, window.Height() / 2), s.chromeFrame);
    const COLORREF caption = image.Pixel(window.Width() / 2, 2);
    // With two equal caption colours the pixel must match exactly. With two different ones the
    // expectation holds whatever the pixel is.
    EXPECT_TRUE(caption == s.captionTop || s.captionTop != s.captionBottom);
    // Adding 0.5 before the cast rounds to the nearest pixel: a scale of 1.1 gives 52.8 and so 53,
    // not 52.
    const int closeWidth = static_cast<int>(48 * GetPrivateFonts().scale + 0.5);
    // Counts pixels in the title's colour. The rectangle stops short of the close button, so the
    // button's own mark cannot pass for a title.
    EXPECT_GT(Count(image,
                    CRect(m.frameWidth, 0, window.Width() - m.frameWidth - closeWidth - m.frameWidth,
                          window.Height() - client.Height() - m.frameHeight),
                    s.captionText),
              5)
        << "the title";
    dialog.DestroyWindow();
}

// Hit-tests a fixed frame, then the same dialog with a sizing frame, then a dialog without a close
// button. Points are in window coordinates.
TEST_F(ChromeDialogTest, HitTestsByZone)
{
    CChromeDialog dialog(true);
    ASSERT_TRUE(dialog.Create(kTestDialog, &parent));
    const MXMetrics& m = GetMXVisualManager()->GetMetrics();
    CRect window;
    dialog.GetWindowRect(&window);
    const int w = window.Width();
    const int h = window.Height();
    const int closeWidth = dialog.GetCaptionButtons().entries.at(0).width;
    struct Case
    {
        int x, y;
        LRESULT hit;
    };
    // Without a sizing frame the sides and the bottom answer HTBORDER, and the caption reaches up
    // to the top edge. The third point is two pixels left of the close button and is caption
    // again.
    const Case fixed[] = {{w / 2, 2, HTCAPTION},
                          {w - m.frameWidth - closeWidth / 2, 5, HTCLOSE},
                          {w - m.frameWidth - closeWidth - 2, 5, HTCAPTION},
                          {w / 2, h / 2, HTCLIENT},
                          {2, h / 2, HTBORDER},
                          {w / 2, h - 2, HTBORDER}};
    for (const Case& c : fixed)
        EXPECT_EQ(Hit(dialog, c.x, c.y), c.hit) << c.x << "," << c.y;
    EXPECT_EQ(dialog.GetCaptionButtons().hovered, -1);
    // Called for its side effect: the hit test sets the hovered index to 0 over the button, and
    // the next call, in the client area, sets it back to -1.
    Hit(dialog, w - m.frameWidth - closeWidth / 2, 5);
    EXPECT_EQ(dialog.GetCaptionButtons().hovered, 0) << "over the close button";
    Hit(dialog, w / 2, h / 2);
    EXPECT_EQ(dialog.GetCaptionButtons().hovered, -1);

    // From here on the edges answer with sizing codes, and the caption starts below the top frame.
    dialog.ModifyStyle(0, WS_THICKFRAME);
    CRect client;
    dialog.GetClientRect(&client);
    // Moves the client rectangle to screen and then to window coordinates, as the points in the
    // table are relative to the window.
    dialog.ClientToScreen(&client);
    client.OffsetRect(-window.left, -window.top);
    // The point at client.right - 2 lies inside the client area and still counts as the right
    // edge, so the sizing zone is wider than the drawn frame.
    const Case sizing[] = {{2, 2, HTTOPLEFT},
                           {w / 2, 2, HTTOP},
                           {w - 2, 2, HTTOPRIGHT},
                           {2, h - 2, HTBOTTOMLEFT},
                           {w - 2, h - 2, HTBOTTOMRIGHT},
                           {w / 2, h - 2, HTBOTTOM},
                           {2, h / 2, HTLEFT},
                           {w - 2, h / 2, HTRIGHT},
                           {client.right - 2, h / 2, HTRIGHT},
                           {w / 2, m.frameHeight + 2, HTCAPTION}};
    for (const Case& c : sizing)
        EXPECT_EQ(Hit(dialog, c.x, c.y), c.hit) << c.x << "," << c.y;
    dialog.DestroyWindow();

    CChromeDialog plain(false);
    ASSERT_TRUE(plain.Create(kTestDialog, &parent));
    // Uses the point measured on the first dialog; both come from the same template, so it is
    // where the button would be.
    EXPECT_EQ(Hit(plain, w - m.frameWidth - closeWidth / 2, 5), HTCAPTION) << "no close button";
    plain.DestroyWindow();
}

// Tries a press and a release in the wrong combinations first, then the right one.
TEST_F(ChromeDialogTest, TheCloseButtonClosesOnlyWhenPressedAndReleasedOnIt)
{
    CChromeDialog dialog(true);
    ASSERT_TRUE(dialog.Create(kTestDialog, &parent));
    dialog.ShowWindow(SW_SHOW);
    CRect window;
    dialog.GetWindowRect(&window);
    const int closeWidth = dialog.GetCaptionButtons().entries.at(0).width;
    const CPoint onClose = Screen(dialog, window.Width() - 8 - closeWidth / 2, 5);
    const LPARAM at = MAKELPARAM(onClose.x, onClose.y);

    // The release on the caption ends the press, so the release on the button that follows has no
    // press of its own and must not close the dialog.
    dialog.SendMessage(WM_NCLBUTTONDOWN, HTCLOSE, at);
    dialog.SendMessage(WM_NCLBUTTONUP, HTCAPTION, at);
    dialog.SendMessage(WM_NCLBUTTONUP, HTCLOSE, at); // a release without a press there
    // Gives a close that was wrongly posted the time to arrive; checking at once would miss it.
    uitest::Pump(50);
    EXPECT_TRUE(dialog.IsWindowVisible());

    dialog.SendMessage(WM_NCLBUTTONDOWN, HTCLOSE, at);
    dialog.SendMessage(WM_NCLBUTTONUP, HTCLOSE, at);
    // The dialog closes by way of the message loop, so the test pumps until it is hidden. It is
    // modeless, and its window is destroyed separately.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !dialog.IsWindowVisible(); })) << "closed as Cancel";
    dialog.DestroyWindow();
}

// ---------------------------------------------------------------------------

class MessageBoxTest : public ControlTest
{
protected:
    // Runs `during` once the box shows; the box is the dialog of the focused button.
    static void WhileShown(std::function<void(CWnd& box)> during)
    {
        // Must be called before DoModal, whose loop then runs the posted function. It is captured
        // by value because WhileShown has returned by that time.
        PostToUiThread(
            [during]
            {
                CWnd* focus = CWnd::GetFocus();
                ASSERT_NE(focus, nullptr);
                during(*focus->GetParent());
            });
    }
    // Gives the button texts from left to right as the user sees them. Hidden buttons and children
    // of other window classes are left out.
    static std::vector<std::string> VisibleButtons(CWnd& box)
    {
        std::vector<std::pair<int, std::string>> found;
        for (CWnd* child : box.GetChildren())
        {
            char name[16] = {};
            GetClassName(child->GetSafeHwnd(), name, sizeof name);
            if (std::string(name) != "Button" || !child->IsWindowVisible())
                continue;
            CRect r;
            child->GetWindowRect(&r);
            std::string text;
            child->GetWindowText(text);
            found.emplace_back(r.left, text);
        }
        // Pairs sort by their first member, here the left edge, so the order in which the children
        // were created plays no part.
        std::sort(found.begin(), found.end());
        std::vector<std::string> texts;
        for (auto& f : found)
            texts.push_back(f.second);
        return texts;
    }
};

// One row per way of answering a box: it compares the visible buttons, then presses a button or a
// key and checks what DoModal returns.
TEST_F(MessageBoxTest, EachTypeShowsItsOwnButtonsAndReturnsThePressedOne)
{
    struct Case
    {
        UINT type;
        std::vector<std::string> buttons;
        int press; // a button id, or a key with kKey
        int result;
    };
    // Button ids are positive, so a negated key code fits in the same field: Escape, 27, is stored
    // as -27 and negated again before it is sent.
    constexpr int kEscape = -VK_ESCAPE;
    constexpr int kEnter = -VK_RETURN;
    // Escape depends on the buttons: a lone OK answers IDCANCEL, Yes and No answer IDNO, and a box
    // with Cancel answers IDCANCEL. Enter takes the default button, which MB_DEFBUTTON2 or
    // MB_DEFBUTTON3 moves.
    const Case cases[] = {
        {MB_OK, {"OK"}, IDOK, IDOK},
        {MB_OK, {"OK"}, kEscape, IDCANCEL},
        {MB_OKCANCEL, {"OK", "&Cancel"}, IDCANCEL, IDCANCEL},
        {MB_OKCANCEL, {"OK", "&Cancel"}, kEnter, IDOK},
        {MB_YESNO, {"Yes", "NO"}, IDYES, IDYES},
        {MB_YESNO, {"Yes", "NO"}, IDNO, IDNO},
        {MB_YESNO, {"Yes", "NO"}, kEscape, IDNO},
        {MB_YESNOCANCEL, {"Yes", "NO", "&Cancel"}, IDNO, IDNO},
        {MB_YESNOCANCEL, {"Yes", "NO", "&Cancel"}, kEscape, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {"Yes", "NO", "&Cancel"}, kEnter, IDCANCEL},
        {MB_RETRYCANCEL, {"&Retry", "&Cancel"}, IDRETRY, IDRETRY},
        {MB_ABORTRETRYIGNORE, {"&Abort", "&Retry", "&Ignore"}, IDIGNORE, IDIGNORE},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {"&Abort", "&Retry", "&Ignore"}, kEnter, IDRETRY},
    };
    for (const Case& c : cases)
    {
        CMXDlgMessageBox box("Proceed?", c.type);
        std::vector<std::string> shown;
        WhileShown(
            [&](CWnd& dialog)
            {
                // The texts are read before the press, because the press closes the box.
                shown = VisibleButtons(dialog);
                if (c.press < 0)
                    uitest::SendKey(CWnd::GetFocus(), static_cast<UINT>(-c.press));
                else
                    uitest::SendClick(dialog.GetDlgItem(c.press), MK_LBUTTON, CPoint(5, 5));
            });
        EXPECT_EQ(box.DoModal(), c.result) << "type " << c.type << " press " << c.press;
        EXPECT_EQ(shown, c.buttons) << "type " << c.type;
    }
}

// Looks at three boxes from inside their modal loops. Each function ends with Enter, which lets
// DoModal return.
TEST_F(MessageBoxTest, LayoutIconAndCaption)
{
    CMXDlgMessageBox box("Something happened.", MB_OK);
    box.SetCaption("Korvane");
    WhileShown(
        [](CWnd& dialog)
        {
            std::string text;
            dialog.GetWindowText(text);
            EXPECT_EQ(text, "Korvane");
            dialog.GetDlgItemText(CMXDlgMessageBox::kMessageId, text);
            EXPECT_EQ(text, "Something happened.");
            // System icons are shared, so loading the same one again gives the same handle and the
            // handles can be compared.
            EXPECT_EQ(
                reinterpret_cast<HICON>(dialog.SendDlgItemMessage(CMXDlgMessageBox::kIconId, STM_GETICON)),
                LoadIcon(nullptr, IDI_INFORMATION));
            // The single button stands where the right-hand one was.
            CRect units(149, 69, 199, 83);
            // MapDialogRect belongs to CDialog, hence the cast from CWnd; the box is a dialog, so
            // the cast holds.
            static_cast<CDialog&>(dialog).MapDialogRect(&units);
            CRect ok;
            dialog.GetDlgItem(IDOK)->GetWindowRect(&ok);
            dialog.ScreenToClient(&ok);
            EXPECT_EQ(ok.TopLeft(), units.TopLeft());
            // The buttons stand on band 2.
            const CMXColorScheme& s = GetColorScheme();
            CRect client;
            dialog.GetClientRect(&client);
            const uitest::WindowImage image = uitest::PrintWindowToImage(&dialog);
            // The lower left corner is in the button band and the upper right corner in the
            // message area.
            EXPECT_EQ(image.Pixel(2, client.bottom - 2), s.band2);
            EXPECT_EQ(image.Pixel(client.right - 2, 2), s.band0);
            uitest::SendKey(CWnd::GetFocus(), VK_RETURN);
        });
    EXPECT_EQ(box.DoModal(), IDOK);

    CMXDlgMessageBox question("Sure?", MB_YESNO);
    WhileShown(
        [](CWnd& dialog)
        {
            EXPECT_EQ(
                reinterpret_cast<HICON>(dialog.SendDlgItemMessage(CMXDlgMessageBox::kIconId, STM_GETICON)),
                LoadIcon(nullptr, IDI_QUESTION));
            uitest::SendKey(CWnd::GetFocus(), VK_RETURN);
        });
    EXPECT_EQ(question.DoModal(), IDYES);

    // The added third button is the leftmost: Tab runs from it to the next one.
    CMXDlgMessageBox three("Save first?", MB_YESNOCANCEL);
    // Yes has the focus first and Tab moves it to No. Enter then presses the focused button, so
    // the answer is IDNO and not the initial default.
    WhileShown(
        [](CWnd& dialog)
        {
            EXPECT_EQ(CWnd::GetFocus(), dialog.GetDlgItem(IDYES));
            uitest::SendKey(CWnd::GetFocus(), VK_TAB);
            EXPECT_EQ(CWnd::GetFocus(), dialog.GetDlgItem(IDNO));
            uitest::SendKey(CWnd::GetFocus(), VK_RETURN);
        });
    EXPECT_EQ(three.DoModal(), IDNO);
}

// Opens boxes by way of the general functions and checks by dynamic_cast that the window shown is
// the themed class.
TEST_F(MessageBoxTest, TheProgramsMessageBoxesGoThroughTheThemedBox)
{
    // Clears the hook first, so that a themed box below can come only from the install call, and
    // keeps the old hook for the end.
    const MessageBoxHook previous = SetMessageBoxHook(nullptr);
    InstallThemedMessageBox();
    bool themed = false;
    WhileShown(
        [&](CWnd& dialog)
        {
            themed = dynamic_cast<CMXDlgMessageBox*>(&dialog) != nullptr;
            uitest::SendKey(CWnd::GetFocus(), VK_ESCAPE);
        });
    EXPECT_EQ(AfxMessageBox("Delete the page?", MB_YESNO), IDNO);
    EXPECT_TRUE(themed);
    WhileShown([](CWnd& dialog)
               { uitest::SendClick(dialog.GetDlgItem(IDCANCEL), MK_LBUTTON, CPoint(5, 5)); });
    EXPECT_EQ(AfxMessageBox("Save first?", MB_YESNOCANCEL), IDCANCEL);

    // A dialog's refusal of a typed value too: in the scheme's colours, not a plain light box.
    themed = false;
    WhileShown(
        [&](CWnd& dialog)
        {
            themed = dynamic_cast<CMXDlgMessageBox*>(&dialog) != nullptr;
            uitest::SendKey(CWnd::GetFocus(), VK_RETURN);
        });
    ShowDataExchangeMessage("Please enter a number between 1 and 100.");
    EXPECT_TRUE(themed);
    // The install call also covers the data exchange messages, so both hooks are undone.
    SetDataExchangeMessageHook(nullptr);
    SetMessageBoxHook(previous);
}
} // namespace ui_tests
