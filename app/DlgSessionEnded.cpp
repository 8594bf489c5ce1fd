/*
 * Titles and fills the dialog that reports the end of a session, and composes its text. The caller
 * sets m_message and m_captionSuffix before opening it, since they are read while the dialog is
 * set up.
 */
#include "app/DlgSessionEnded.h"

#include "app/AppSupport.h"
#include "platform/dialogs/DataExchange.h"

DlgSessionEnded::DlgSessionEnded(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, false) {}

void DlgSessionEnded::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Text(dx, kMessageId, m_message);
}

BOOL DlgSessionEnded::OnInitDialog()
{
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    // The suffix brings its own leading space, because nothing is put between it and the title.
    SetWindowText(GetAppTitle() +
                  (m_captionSuffix.empty() ? std::string(" Is Shutting Down") : m_captionSuffix));
    return result;
}

std::string SessionEndedMessage(int reason, const std::string& statusText)
{
    // For reason 0 statusText is ignored, even when it is not empty.
    if (reason == 0)
        return "A network error has occurred and the server could not be reached. The application must now "
               "close. Please restart the application or try again later.";
    // The feed normally leaves its reason; without one the user still learns what failed.
    const std::string reasonText =
        statusText.empty() ? "The connection to the broker has failed." : statusText;
    return reasonText + " Please restart the application or try again later.";
}
