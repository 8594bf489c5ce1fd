#pragma once
// An edit box for one number shown in a display format. Typed characters are
// checked against the format (digits, at most one point with no more
// decimals than the format shows, a leading minus when negatives are allowed,
// and in fraction formats a whole part, a blank and one slash); a refused
// character beeps and is dropped, the text is never rewritten while typing.
// The first click into the box selects its whole text, later clicks place
// the caret. Members of their dialog: not self-deleting. UI thread only.

#include "ui/controls/Edit.h"

#include <cstdint>
#include <string_view>

// Whether typing `c` over the selection [start, end) of `text` is allowed
// under the display-format code. Fraction mode: codes 5001..5999.
bool NumberCharAccepted(std::string_view text, int start, int end, unsigned c, int formatCode,
                        bool allowNegative);

class CEditNumber : public CMXEdit
{
public:
    CEditNumber(int formatCode, bool allowNegative);

    void SetNumberFormat(int code);
    // Whether a leading minus may be typed.
    void SetAllowNegative(bool allow) { m_allowNegative = allow; }
    int GetNumberFormat() const { return m_formatCode; }
    bool IsFractionMode() const { return m_fractionMode; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void SelectAllAndShow();

    std::int32_t m_formatCode = 0;
    bool m_fractionMode = false;
    bool m_allowNegative = false;
    bool m_clicked = false;
};

// The window's text read as a number ("2.5", "1 3/4"); 0 when it holds none (a text that
// reads as infinite or as no number holds none).
double GetEditValue(CWnd* window);
// The value in the edit's own format; the missing value (DBL_MIN) leaves the text as it is.
void SetEditValue(CEditNumber* edit, double value);
