/*
 * Passes narrow and wide tooltip text requests to ToolTipRequestId, which must yield the tool's ID
 * or -1, and then to AnswerToolTipText, which must place the text in the buffer inside the same
 * request.
 */
#include "ControlTestSupport.h"

#include "ui/controls/ToolTipText.h"

#include <cwchar>
#include <string>

namespace tooltip_text_test
{
TEST(ToolTipText, RequestsNameTheirToolAndTakeTextCutToTheirBuffer)
{
    EnsureGuiApplication();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "tips", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
    CWnd tool;
    ASSERT_TRUE(tool.Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), &parent, 4321));

    NMTTDISPINFO byId;
    byId.hdr.code = TTN_NEEDTEXT;
    byId.hdr.idFrom = 33809;
    EXPECT_EQ(ToolTipRequestId(&byId.hdr), 33809);
    NMTTDISPINFOW byWindow;
    byWindow.hdr.code = TTN_NEEDTEXTW;
    // With TTF_IDISHWND set, idFrom carries a window handle, so the expected 4321 is the control
    // ID the child window was created with.
    byWindow.hdr.idFrom = reinterpret_cast<UINT_PTR>(tool.GetSafeHwnd());
    byWindow.uFlags = TTF_IDISHWND;
    EXPECT_EQ(ToolTipRequestId(&byWindow.hdr), 4321) << "a tool named by its window";
    NMHDR other;
    other.code = TTN_SHOW;
    EXPECT_EQ(ToolTipRequestId(&other), -1);
    EXPECT_EQ(ToolTipRequestId(nullptr), -1);

    const std::string longText(100, 'x');
    AnswerToolTipText(&byId.hdr, longText.c_str());
    // The text pointer must lead to the request's own buffer; this is asserted before the text is
    // read through it.
    ASSERT_EQ(byId.lpszText, byId.szText);
    EXPECT_EQ(std::string(byId.lpszText), std::string(79, 'x')) << "79 characters and the terminator";
    AnswerToolTipText(&byWindow.hdr, "Zoom In");
    ASSERT_EQ(byWindow.lpszText, byWindow.szText);
    EXPECT_EQ(std::wstring(byWindow.lpszText), L"Zoom In");
    parent.DestroyWindow();
}
} // namespace tooltip_text_test
