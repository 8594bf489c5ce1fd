// The yes/no/cancel question: each way of ending it answers, and the
// "Don't ask me this again." box is read back whichever way it ends.
#include "ControlTestSupport.h"

#include "platform/paint/Icon.h"
#include "ui/controls/DlgYNC.h"

#include <functional>

namespace ui_tests
{
namespace
{
using DlgYNCTest = ControlTest;

// Runs `during` once the dialog shows; the dialog is the focused control's parent.
void WhileShown(std::function<void(CWnd& dialog)> during)
{
    // DoModal does not return until the dialog ends, so the work is queued beforehand and runs
    // from the dialog's own message loop. `during` is captured by value because WhileShown has
    // returned by then.
    PostToUiThread(
        [during]
        {
            CWnd* focus = CWnd::GetFocus();
            ASSERT_NE(focus, nullptr);
            during(*focus->GetParent());
        });
}

TEST_F(DlgYNCTest, EveryWayOfEndingAnswersAndKeepsTheBoxState)
{
    // Button ids and virtual-key codes are both small positive numbers, so a key is stored
    // negated: Escape, 27, becomes -27, and the press below turns it back into 27 for SendKey.
    constexpr int kEscape = -VK_ESCAPE;
    constexpr int kEnter = -VK_RETURN;
    struct Case
    {
        int press; // a button id, or a key
        bool tick;
        int answer;
    };
    const Case cases[] = {
        {IDYES, true, IDYES},       {IDNO, false, IDNO},       {IDNO, true, IDNO},
        {IDCANCEL, true, IDCANCEL}, {kEscape, true, IDCANCEL}, {kEnter, false, IDYES},
    };
    for (const Case& c : cases)
    {
        CDlgYNC dialog(&parent);
        dialog.m_question = "This Page has been modified.\nDo you want to save it?";
        WhileShown(
            [&](CWnd& shown)
            {
                // The box has to be ticked first, since the press that follows ends the dialog.
                if (c.tick)
                    uitest::SendClick(shown.GetDlgItem(CDlgYNC::kDontAskId), MK_LBUTTON, CPoint(3, 3));
                if (c.press < 0)
                    uitest::SendKey(shown.GetDlgItem(IDYES), static_cast<UINT>(-c.press));
                else
                    uitest::SendClick(shown.GetDlgItem(c.press), MK_LBUTTON, CPoint(5, 5));
            });
        EXPECT_EQ(dialog.DoModal(), c.answer) << "press " << c.press;
        // The window is gone once DoModal returns, so the state must have reached the member,
        // after Cancel and Escape too.
        EXPECT_EQ(dialog.m_dontAsk, c.tick ? 1 : 0) << "press " << c.press;
    }
}

TEST_F(DlgYNCTest, ShowsTheQuestionBesideTheQuestionIcon)
{
    CDlgYNC dialog(&parent);
    dialog.m_question = "Save it?";
    std::string caption, question, box;
    bool iconShown = false;
    WhileShown(
        [&](CWnd& shown)
        {
            shown.GetWindowText(caption);
            shown.GetDlgItemText(CDlgYNC::kQuestionId, question);
            shown.GetDlgItemText(CDlgYNC::kDontAskId, box);
            // The icon is looked for among all children by handle. LoadIcon with a null instance
            // gives the shared system icon, so equal handles mean the same picture.
            for (CWnd* child : shown.GetChildren())
                iconShown |= reinterpret_cast<HICON>(child->SendMessage(STM_GETICON)) ==
                             LoadIcon(nullptr, IDI_QUESTION);
            uitest::SendKey(shown.GetDlgItem(IDYES), VK_ESCAPE);
        });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(caption, "Korvane for Tavro Group");
    EXPECT_EQ(question, "Save it?");
    EXPECT_EQ(box, "Don't ask me this again.");
    EXPECT_TRUE(iconShown);
}
} // namespace
} // namespace ui_tests
