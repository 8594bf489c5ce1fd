#pragma once
// The About box (template 100): the program's icon, title and version, the
// credits, and the "Online Help" link, which opens the help site in the
// browser.

#include "ui/controls/StaticUrl.h"
#include "ui/controls/ThemedDialog.h"

#include <string>

class CAboutDlg : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 100;
    static constexpr int kLinkId = 4501;
    static constexpr int kTitleId = 4502;
    static constexpr int kVersionId = 4503;

    explicit CAboutDlg(CWnd* parent = nullptr);

    std::string m_version;

    BOOL OnInitDialog() override;
    CMXStaticUrl& GetLink() { return m_link; }

private:
    CMXStaticUrl m_link;
};
