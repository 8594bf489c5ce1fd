#pragma once
// How pop-up menus paint: the system colours unless the program installs a look of its own
// (its visual manager does, so that menus follow the colour scheme like the rest of the UI).

#include "platform/base/Types.h"

class CDC;

class CMenuLook
{
public:
    virtual ~CMenuLook() = default;
    virtual COLORREF Background() const;
    virtual COLORREF Border() const;
    virtual COLORREF Separator() const;
    // Fills a highlighted item and sets `text` to the colour its text takes.
    virtual void HighlightItem(CDC* dc, const CRect& rect, COLORREF* text) const;
    virtual COLORREF ItemText(bool highlighted, bool disabled) const;
};

// The look menus use from now on; null restores the system colours. The look must outlive
// its installation.
void SetMenuLook(const CMenuLook* look);
const CMenuLook& GetMenuLook();
