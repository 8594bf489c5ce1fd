#pragma once
// Extreme texts typed into every number field of a dialog, one field at a
// time (the others keep what they show): OK either takes a value the
// dialog's range allows or says why it refuses and stays open.

#include "platform/base/ControlMessages.h"
#include "tests/chart/ModalDialogTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace typed_numbers
{
inline const char* const kTexts[] = {
    "nan",         "inf", "-inf", "1e300", "-1e300", "2147483647", "-2147483648",         "2147483648",
    "-2147483649", "0",   "-1",   "",      "12abc",  "1e999",      "99999999999999999999"};

// One dialog of a table: how it is made, and what must hold of its values after an OK.
struct DialogCase
{
    const char* name;
    std::function<std::unique_ptr<CDialog>(CWnd* parent)> make;
    std::function<void(CDialog&)> check;
};

inline bool Finite(std::initializer_list<double> values)
{
    for (const double value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}

template <class Dialog> Dialog& As(CDialog& dialog)
{
    return static_cast<Dialog&>(dialog);
}

// Whether the user types into the control: an edit, or a combo box with an edit of its own.
inline bool TakesTypedText(CWnd& control)
{
    char name[16] = {};
    ::GetClassName(control.GetSafeHwnd(), name, sizeof name);
    const std::string kind = name;
    if (kind == "Edit")
        return true;
    return kind == "ComboBox" && (control.GetStyle() & 0x3) != CBS_DROPDOWNLIST;
}

// A dialog fixture that types the texts: each enabled typed field of a case's dialog meets
// `textsPerField` of the texts in turn, so that over the fields every text meets every kind
// of field; with `textsPerField` at least the count of texts every field meets every text.
class TypedNumberTest : public chart_test::ModalDialogTest
{
protected:
    void TypeExtremeTexts(const DialogCase& c, std::size_t textsPerField)
    {
        // The enabled fields of the dialog, found once.
        std::vector<int> fields;
        {
            std::unique_ptr<CDialog> probe = c.make(&parent);
            RunShown(*probe,
                     [&]
                     {
                         for (CWnd* child : probe->GetChildren())
                             if (TakesTypedText(*child) && child->IsWindowEnabled() &&
                                 child->GetDlgCtrlID() > 0)
                                 fields.push_back(child->GetDlgCtrlID());
                         Click(*probe, IDCANCEL);
                     });
        }
        EXPECT_FALSE(fields.empty()) << c.name;
        const std::size_t perField = std::min(textsPerField, std::size(kTexts));
        for (std::size_t k = 0; k < fields.size(); ++k)
            for (std::size_t t = 0; t < perField; ++t)
            {
                const char* text = kTexts[(perField * k + t) % std::size(kTexts)];
                SCOPED_TRACE(std::string(c.name) + " field " + std::to_string(fields[k]) + " \"" + text +
                             "\"");
                std::unique_ptr<CDialog> dialog = c.make(&parent);
                int result = 0;
                if (!OkStaysOpen(*dialog, {{fields[k], text}}, result))
                {
                    EXPECT_EQ(result, IDOK);
                    c.check(*dialog);
                }
            }
    }
};
} // namespace typed_numbers
