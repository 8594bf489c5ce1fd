#pragma once
// Symbol links between views. A view in a link group publishes its symbol on
// the group's channel when it changes, and every view listening on that
// channel loads it. Channel 5 (all groups) hears every channel: each other
// channel's signal forwards what it carries to channel 5's, so a listener on
// channel 5 follows every group, while what is published on channel 5 reaches
// channel 5's listeners only.
//
// Channels: -1 no link, 0..4 the groups 1..5, 5 all groups. Signals are never
// removed; a listener keeps its connection for as long as it listens.
//
// Views publish and listen on the UI thread; slots run synchronously, in
// connection order, on the publishing thread.

#include "core/data/LockOrder.h"
#include "core/util/BoostSignal.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What travels on a channel: a symbol, a symbol with a list of texts, or a
// text with an object the receiver knows how to read (not owned).
class LinkPayload
{
public:
    enum Kind
    {
        kText = 0,
        kTextList = 1,
        kTextPointer = 2,
    };

    explicit LinkPayload(std::string text) : m_kind(kText), m_text(std::move(text)) {}
    LinkPayload(std::string text, std::vector<std::string> list)
        : m_kind(kTextList), m_text(std::move(text)), m_list(std::move(list))
    {
    }
    LinkPayload(std::string text, void* pointer)
        : m_kind(kTextPointer), m_text(std::move(text)), m_pointer(pointer)
    {
    }
    virtual ~LinkPayload() = default;

    Kind GetKind() const { return m_kind; }
    const std::string& GetText() const { return m_text; }
    // The list of a kind-1 payload; nothing for the other kinds.
    std::optional<std::vector<std::string>> GetList() const;
    // The object of a kind-2 payload; nothing for the other kinds.
    std::optional<void*> GetPointer() const;

    // A receiver may answer what it did with a payload (1: it showed the symbol itself); the
    // publisher reads the answers once every receiver has run.
    void Answer(int value) const { m_answers.push_back(value); }
    const std::vector<int>& GetAnswers() const { return m_answers; }

private:
    Kind m_kind;
    std::string m_text;
    std::vector<std::string> m_list;
    void* m_pointer = nullptr;
    mutable std::vector<int> m_answers;
};

class LinkManager
{
public:
    static constexpr int kNoLink = -1;
    static constexpr int kAllGroups = 5;

    using Signal = boost::signals2::signal<void(const LinkPayload&)>;
    using Slot = Signal::slot_type;

    LinkManager() = default;
    LinkManager(const LinkManager&) = delete;
    LinkManager& operator=(const LinkManager&) = delete;
    virtual ~LinkManager() = default;

    // The process-wide hub.
    static LinkManager& GetInstance();

    // Connects `slot` to the channel; the caller keeps the connection while it listens.
    boost::signals2::connection Connect(int channel, const Slot& slot);

    // Publishing on a channel nobody ever listened to reaches the all-groups
    // listeners; false when nobody at all can hear it.
    bool PublishText(int channel, const std::string& text);
    bool PublishTextList(int channel, const std::string& text, const std::vector<std::string>& list);
    bool Publish(int channel, const LinkPayload& payload);
    // Publishes the text and answers what the receivers answered, in the order they ran.
    std::vector<int> PublishTextForAnswers(int channel, const std::string& text);

private:
    std::shared_ptr<Signal> Find(int channel) const;
    // Forwards everything `from` carries to the all-groups signal.
    static void Forward(Signal& from, const std::shared_ptr<Signal>& allGroups);

    mutable lockorder::OrderedLock m_lock{lockorder::RANK_LEAF, 0, "the links"};
    std::unordered_map<int, std::shared_ptr<Signal>> m_signals;
};
