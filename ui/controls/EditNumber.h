#pragma once
// An edit box for one number shown in a display format. Typed characters are
// checked against the format (digits, at most one point with no more
// decimals than the format shows, a leading minus when negatives are allowed,
// and in fraction formats a whole part, a blank and one slash); a refused
// character beeps and is dropped, the text is never rewritten while typing.
// A paste is refused whole unless each of its characters could be typed; an
// entry with a refused character is refused as a whole when the dialog reads it.
// The first click into the box selects its whole text, later clicks place
// the caret. Members of their dialog: not self-deleting. UI thread only.

#include "ui/controls/Edit.h"

#include <cstdint>
#include <string_view>

// Whether typing `c` over the selection [start, end) of `text` is allowed
// under the display-format code. Fraction mode: codes 5001..5999.
bool NumberCharAccepted(std::string_view text, int start, int end, unsigned c, int formatCode,
                        bool allowNegative);

// Whether pasting `pasted` (blanks around it dropped) over the selection is
// allowed: every character of it must be one that could be typed there.
bool NumberPasteAccepted(std::string_view text, int start, int end, std::string_view pasted, int formatCode,
                         bool allowNegative);

class CEditNumber : public CMXEdit
{
public:
    CEditNumber(int formatCode, bool allowNegative);

    void SetNumberFormat(int code);
    // Whether a leading minus may be typed.
    void SetAllowNegative(bool allow) { m_allowNegative = allow; }
    bool AllowsNegative() const { return m_allowNegative; }
    int GetNumberFormat() const { return m_formatCode; }
    bool IsFractionMode() const { return m_fractionMode; }
    // A character was refused since the entry began: what the edit shows is not what was
    // typed ("1e308" shows 1308). Typing over the whole text, emptying it or setting it anew
    // starts a fresh entry.
    bool HoldsRefusedTyping() const { return m_refusedTyping; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void SelectAllAndShow();
    void ForgetRefusalWhenEmpty();

    std::int32_t m_formatCode = 0;
    bool m_fractionMode = false;
    bool m_allowNegative = false;
    bool m_clicked = false;
    bool m_refusedTyping = false;
};

// The window's text read as a number ("2.5", "1 3/4"); 0 when it holds none (a text that
// reads as infinite or as no number holds none).
double GetEditValue(CWnd* window);
// The value in the edit's own format; the missing value (DBL_MIN) leaves the text as it is.
void SetEditValue(CEditNumber* edit, double value);
// The window's text as a number when it holds one ("2.5", "-3", "1 3/4"); false for an empty
// text, one without digits or with anything else, and a value past a double's range.
bool ReadEditValue(CWnd* window, double& value);

class CDataExchange;
// Data exchange of a numeric edit of the dialog: SetEditValue when showing; when saving, a
// text that holds no number, or an entry typed with a refused character, is refused with the
// message naming the field, as DDX_Text does.
void DDX_EditNumber(CDataExchange* dx, CEditNumber& edit, double& value);
// The saving half alone, for a dialog that fills the edit itself: reads the number of edit `id`
// into `value` or refuses the field; showing does nothing.
void DDX_EditNumberSave(CDataExchange* dx, int id, double& value);
