#pragma once
// The one-cell text editor that tables open over a cell. It takes the focus
// with the cell's text, ends on Enter, Tab, Esc, a navigation key or the loss
// of the focus, reports the text and the ending key to its owner (or parent)
// with kInPlaceEditMessage and then destroys itself. It is allocated on the
// heap and deletes itself once its window is gone; the owner forgets its
// pointer when the report arrives. UI thread only.

#include "platform/controls/Controls.h"

#include <string>

// WM_APP + 42, sent (not posted): wParam the edit's control id, lParam a
// pointer to this record, valid during the call only. Key 0 means the focus
// was lost, 27 Esc, 9 Tab, 13 Enter, 0x21 to 0x28 the navigation keys.
constexpr UINT kInPlaceEditMessage = 0x802A;

struct MXInPlaceEditReport
{
    int column = 0;
    int row = 0;
    std::string text;
    int key = 0;
};

class CMXInPlaceEdit : public CEdit
{
public:
    // Creates the window over `rect` and gives it the focus. `initialChar`:
    // 1 or 13 put the caret at the end; 8 puts it there and deletes the last
    // character; 9, 32 to 35 and 37 to 40 select the text; any other value
    // selects the text and types that character over it (0 types nothing).
    // When the window cannot be created the object stays without one.
    CMXInPlaceEdit(CWnd* parent, const CRect& rect, UINT id, int column, int row,
                   const std::string& initialText, UINT initialChar, bool upperCase);

    int GetColumn() const { return m_column; }
    int GetRow() const { return m_row; }
    int GetEndingKey() const { return m_key; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    // Reports once: the focus may be lost and the window destroyed after it.
    void Report();
    void EndWith(int key);

    std::string m_initialText;
    int m_column;
    int m_row;
    int m_key = 0;
    bool m_reported = false;
};
