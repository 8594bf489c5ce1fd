#pragma once
// What a dialog refuses of a typed field, and how it says so: the number a
// user may type, and the refusal that names the field by its label
// ("Std Dev: Please enter a number between 0.1 and 10.") the way every
// DDX_ and DDV_ function of DataExchange.h does.

#include <string>

class CDataExchange;

// A number as a user types it: blanks around it, an optional sign, digits
// with at most one point; false for anything else (an exponent, "inf",
// "nan", a hexadecimal form) and for a value past a double's range.
bool ParseTypedNumber(const std::string& text, double* value);

// Refuses the control exchanged last: shows `message` after the control's
// label and fails the exchange (the control takes the focus, the dialog
// stays open).
[[noreturn]] void DDV_Fail(CDataExchange* dx, const std::string& message);
