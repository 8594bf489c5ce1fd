// The link label: colours under the mouse, and only web addresses opened.
#include "ControlTestSupport.h"

#include "platform/system/Shell.h"
#include "ui/controls/StaticUrl.h"

namespace ui_tests
{
namespace
{
// Replaces the program-wide URL opener with one that only notes the address, so no click in these
// tests starts a browser.
class StaticUrlTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // SetUrlOpener answers the opener it replaces. TearDown has to put that back, because the
        // lambda refers to this fixture.
        previous = SetUrlOpener(
            [this](const std::string& url)
            {
                opened.push_back(url);
                return true;
            });
        ASSERT_TRUE(link.Create("Online Help", WS_CHILD | WS_VISIBLE, CRect(10, 10, 150, 30), &parent, 4501));
    }
    void TearDown() override { SetUrlOpener(previous); }

    UrlOpener previous;
    std::vector<std::string> opened;
    CMXStaticUrl link;
};

TEST_F(StaticUrlTest, OnlyHttpAndHttpsAddressesAreOpened)
{
    struct Case
    {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://help.example.com/guide", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"/usr/bin/xterm", false},
        {"calc.exe", false},
        {"https://", false},
    };
    for (const Case& c : cases)
    {
        // Emptied for each row, so the count below belongs to this click alone.
        opened.clear();
        link.SetUrl(c.url);
        uitest::SendClick(&link, MK_LBUTTON, CPoint(5, 5));
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
    }
}

TEST_F(StaticUrlTest, TheMouseOverTheLinkChangesItsColour)
{
    const CMXColorScheme& scheme = GetColorScheme();
    ASSERT_NE(scheme.link, scheme.linkHovered);
    // The link's whole area, 150 - 10 by 30 - 10, in its own coordinates.
    const CRect whole(0, 0, 140, 20);
    EXPECT_GT(Count(Image(link), whole, scheme.link), 0);
    EXPECT_EQ(Count(Image(link), whole, scheme.linkHovered), 0);

    // An empty address still reacts to the mouse.
    uitest::SendMouseMove(&link, CPoint(5, 5));
    EXPECT_TRUE(link.IsHovered());
    EXPECT_GT(Count(Image(link), whole, scheme.linkHovered), 0);
    EXPECT_EQ(Count(Image(link), whole, scheme.link), 0);

    uitest::SendMouseLeave(&link);
    // The hover state may end only once messages are served, so the test pumps until it does.
    EXPECT_TRUE(uitest::PumpUntil([&] { return !link.IsHovered(); }));
    EXPECT_GT(Count(Image(link), whole, scheme.link), 0);
    uitest::SendClick(&link, MK_LBUTTON, CPoint(5, 5));
    EXPECT_TRUE(opened.empty());
}
} // namespace
} // namespace ui_tests
