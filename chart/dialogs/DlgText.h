#pragma once
// A one-line text prompt with a caller-given title: the caller sets m_text
// before DoModal and reads it back after OK.

#include "ui/controls/ThemedDialog.h"

#include <string>

class CDlgText : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 4519;
    static constexpr int kTextId = 34441;

    CDlgText(std::string title, CWnd* parent);

    std::string m_text;
    // Bytes the text may hold; 0 for no limit.
    int m_maxLength = 0;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    std::string m_title;
};
