#pragma once
// A static text that looks and acts like a web link: it shows in the
// scheme's link colour, in the hovered-link colour while the mouse is over
// it, and opens its address in the browser when clicked. Only http and https
// addresses are opened; anything else is refused and nothing is run.
// UI thread only.

#include "platform/controls/Controls.h"

#include <string>

class CMXStaticUrl : public CStatic
{
public:
    CMXStaticUrl() = default;

    void SetUrl(std::string url) { m_url = std::move(url); }
    const std::string& GetUrl() const { return m_url; }
    bool IsHovered() const { return m_hovered; }

    // Hands the address to the desktop; false when it is empty or refused.
    bool OpenUrlNow();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint();
    void RepaintNow();

    std::string m_url;
    bool m_hovered = false;
};
