/*
 * Checks how LinkManager carries payloads between views on numbered channels. A publish reaches
 * the listeners of its own channel and those on kAllGroups, while a publish on kAllGroups stays
 * there. Delivery happens inside the publish call, so the tests read the recorded texts straight
 * afterwards. Listeners must connect first, since nothing published earlier is replayed, and they
 * hear payloads for as long as their connection lives.
 */
#include "core/links/LinkManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// A fresh hub per test (the process-wide one keeps its channels for good),
// with named listeners that record what reached them.
struct Listeners
{
    // Declared before the connections, so it is destroyed after them and they disconnect while the
    // hub still exists.
    LinkManager hub;
    std::map<std::string, std::vector<std::string>> heard;
    std::vector<boost::signals2::scoped_connection> connections;

    // The callback keeps a pointer to this object, so a Listeners must stay where it is while its
    // connections are open.
    void Listen(const std::string& name, int channel)
    {
        heard[name];
        connections.emplace_back(hub.Connect(channel, [this, name](const LinkPayload& payload)
                                             { heard[name].push_back(payload.GetText()); }));
    }
    std::vector<std::string> Of(const std::string& name) { return heard[name]; }
};
using Texts = std::vector<std::string>;
} // namespace

TEST(LinkManager, AGroupReachesItsMembersAndTheAllGroupsViewsButNotTheOtherWayRound)
{
    Listeners views;
    views.Listen("group2 a", 1);
    views.Listen("group2 b", 1);
    views.Listen("all", LinkManager::kAllGroups);
    views.Listen("group1", 0);

    EXPECT_TRUE(views.hub.PublishText(1, "IBM"));
    EXPECT_EQ(views.Of("group2 a"), Texts{"IBM"});
    EXPECT_EQ(views.Of("group2 b"), Texts{"IBM"});
    EXPECT_EQ(views.Of("all"), Texts{"IBM"});
    EXPECT_EQ(views.Of("group1"), Texts{});

    // A symbol changed in the all-groups view reaches no grouped view.
    EXPECT_TRUE(views.hub.PublishText(LinkManager::kAllGroups, "SPY"));
    EXPECT_EQ(views.Of("all"), (Texts{"IBM", "SPY"}));
    EXPECT_EQ(views.Of("group2 a"), Texts{"IBM"});
    EXPECT_EQ(views.Of("group1"), Texts{});
}

TEST(LinkManager, AChannelNobodyListensOnReachesTheAllGroupsViews)
{
    Listeners views;
    // The answer tells whether anyone received the payload. This "IBM" is lost: the view that
    // joins on the next line hears "QQQ" alone.
    EXPECT_FALSE(views.hub.PublishText(2, "IBM")); // nobody at all
    views.Listen("all", LinkManager::kAllGroups);
    EXPECT_TRUE(views.hub.PublishText(2, "QQQ"));
    EXPECT_EQ(views.Of("all"), Texts{"QQQ"});
}

// A channel must be tied to the all-groups channel whichever of them is made first, and just once:
// a second tie would show as a repeated "A" or "B".
TEST(LinkManager, GroupsJoinedBeforeOrAfterTheAllGroupsChannelBothForwardOnce)
{
    Listeners views;
    views.Listen("group1", 0); // before channel 5 exists
    views.Listen("all", LinkManager::kAllGroups);
    views.Listen("group4", 3); // after
    views.Listen("second all", LinkManager::kAllGroups);

    views.hub.PublishText(0, "A");
    views.hub.PublishText(3, "B");
    EXPECT_EQ(views.Of("all"), (Texts{"A", "B"}));
    EXPECT_EQ(views.Of("second all"), (Texts{"A", "B"}));
    EXPECT_EQ(views.Of("group1"), Texts{"A"});
    EXPECT_EQ(views.Of("group4"), Texts{"B"});
}

TEST(LinkManager, AReleasedConnectionHearsNothingMore)
{
    Listeners views;
    views.Listen("group1", 0);
    views.Listen("other", 0);
    // Connections are stored in the order of the Listen calls, so the front one belongs to
    // "group1"; "other" on the same channel must go on hearing.
    views.connections.front().disconnect();
    views.hub.PublishText(0, "IBM");
    EXPECT_EQ(views.Of("group1"), Texts{});
    EXPECT_EQ(views.Of("other"), Texts{"IBM"});
}

// The name text is there for all three kinds, while asking for a list or pointer the payload
// doesn't carry gives an empty optional rather than an empty list or a null pointer.
TEST(LinkManager, PayloadsAnswerOnlyForTheirOwnKind)
{
    const LinkPayload text("IBM");
    EXPECT_EQ(text.GetText(), "IBM");
    EXPECT_FALSE(text.GetList().has_value());
    EXPECT_FALSE(text.GetPointer().has_value());

    const LinkPayload list("IBM", Texts{"IBM 240119C150", "IBM 240119P150"});
    EXPECT_EQ(list.GetText(), "IBM");
    ASSERT_TRUE(list.GetList().has_value());
    EXPECT_EQ(list.GetList()->size(), 2u);
    EXPECT_FALSE(list.GetPointer().has_value());

    int object = 0;
    const LinkPayload pointer("spread", &object);
    EXPECT_EQ(pointer.GetPointer(), std::optional<void*>(&object));
    EXPECT_FALSE(pointer.GetList().has_value());

    // A list travels whole.
    Listeners views;
    // The optional separates "nothing arrived" from "an empty list arrived".
    std::optional<std::vector<std::string>> received;
    views.connections.emplace_back(
        views.hub.Connect(2, [&](const LinkPayload& payload) { received = payload.GetList(); }));
    views.hub.PublishTextList(2, "IBM", Texts{"a", "b"});
    EXPECT_EQ(received, (std::optional<Texts>(Texts{"a", "b"})));
}

TEST(LinkManager, TheProcessHasOneHub)
{
    EXPECT_EQ(&LinkManager::GetInstance(), &LinkManager::GetInstance());
}

TEST(LinkManager, ReceiversAnswersComeBackToThePublisherInOrder)
{
    LinkManager hub;
    EXPECT_TRUE(hub.PublishTextForAnswers(2, "IBM").empty()) << "nobody listens";
    // The connections need names: a scoped_connection left as a temporary would disconnect at the
    // end of its line.
    boost::signals2::scoped_connection group = hub.Connect(2, [](const LinkPayload& p) { p.Answer(21); });
    boost::signals2::scoped_connection all = hub.Connect(5, [](const LinkPayload& p) { p.Answer(1); });
    boost::signals2::scoped_connection silent = hub.Connect(2, [](const LinkPayload&) {});
    // The channel's own listener answers before the all-groups one, giving 21 and then 1. The
    // silent receiver adds no placeholder, so a position in the result can't be matched to a
    // receiver.
    EXPECT_EQ(hub.PublishTextForAnswers(2, "IBM"), (std::vector<int>{21, 1}));
    EXPECT_EQ(hub.PublishTextForAnswers(5, "IBM"), std::vector<int>{1});
}
