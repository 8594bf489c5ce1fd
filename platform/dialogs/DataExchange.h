#pragma once
// Dialog data exchange (UpdateData): DDX_* move values between controls and
// variables in both directions, DDV_* validate on saving. A failure shows
// its message through the exchange message hook, focuses the control and
// makes UpdateData return FALSE, so the dialog stays open.

#include "platform/base/Types.h"

#include <exception>
#include <functional>
#include <string>

class CWnd;

// Thrown by CDataExchange::Fail; UpdateData catches it.
class CUserException : public std::exception
{
public:
    const char* what() const noexcept override { return "data exchange failed"; }
};

class CDataExchange
{
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate);
    // The control with the id; remembered for Fail. Throws when it is missing.
    CWnd* PrepareCtrl(int id);
    CWnd* PrepareEditCtrl(int id);
    // Focuses the last prepared control (selecting an edit's text) and throws CUserException.
    [[noreturn]] void Fail();

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    int m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;
};

// The message of a failed exchange goes here: the application installs its
// message box (the default shows a plain one).
using DataExchangeMessageHook = std::function<void(const std::string& message)>;
void SetDataExchangeMessageHook(DataExchangeMessageHook hook);
// Shows `message` through the hook.
void ShowDataExchangeMessage(const std::string& message);

void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// `id` is the first radio button of the group; the value is the checked one's index (-1 none).
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, std::string& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
// Subclasses the template control with `control` the first time.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minimum, UINT maximum);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minimum, double maximum);
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int maxChars);
