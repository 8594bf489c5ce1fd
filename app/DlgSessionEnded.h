#pragma once
// The message that ends the session after a fatal condition of the feed:
// the reason, centred, and OK. The caption is the application title followed
// by the caption suffix, " Is Shutting Down" unless another was set.

#include "ui/controls/ThemedDialog.h"

#include <string>

class DlgSessionEnded : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 186;
    static constexpr int kMessageId = 1082;

    explicit DlgSessionEnded(CWnd* parent = nullptr);

    std::string m_message;
    std::string m_captionSuffix;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};

// The text for a session ended for `reason`: 0 the network, otherwise the
// status text the feed left (which may be empty) and the advice to restart.
std::string SessionEndedMessage(int reason, const std::string& statusText);
