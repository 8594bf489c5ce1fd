/*
 * Keeps one signal per channel, made by the first Connect, and publishes by calling that signal.
 * The map is guarded by m_lock, but connecting a slot and running slots happen outside it on a
 * shared pointer, so a slot may itself connect or publish.
 */
#include "core/links/LinkManager.h"

std::optional<std::vector<std::string>> LinkPayload::GetList() const
{
    // A list payload with no texts gives an empty vector, not nullopt.
    if (m_kind != kTextList)
        return std::nullopt;
    return m_list;
}

std::optional<void*> LinkPayload::GetPointer() const
{
    if (m_kind != kTextPointer)
        return std::nullopt;
    return m_pointer;
}

LinkManager& LinkManager::GetInstance()
{
    static LinkManager instance;
    return instance;
}

void LinkManager::Forward(Signal& from, const std::shared_ptr<Signal>& allGroups)
{
    // Group 0: g++ 12 takes the empty group key of an ungrouped connect for
    // an uninitialised value. Within one group slots run in connection order.
    from.connect(0, [allGroups](const LinkPayload& payload) { (*allGroups)(payload); });
}

boost::signals2::connection LinkManager::Connect(int channel, const Slot& slot)
{
    std::shared_ptr<Signal> signal;
    {
        std::lock_guard guard(m_lock);
        std::shared_ptr<Signal>& entry = m_signals[channel];
        if (entry == nullptr)
        {
            entry = std::make_shared<Signal>();
            if (channel == kAllGroups)
            {
                for (auto& [other, otherSignal] : m_signals)
                {
                    // Skipping channel 5 keeps its signal from forwarding to itself without end.
                    if (other != kAllGroups)
                        Forward(*otherSignal, entry);
                }
            }
            else if (const auto all = m_signals.find(kAllGroups); all != m_signals.end())
            {
                // Channels older than channel 5 are wired above, later ones here, so each forwards
                // once. This precedes the caller's own slot: with channel 5 first and channel 2
                // second, a text on 2 runs channel 5's listeners before 2's.
                Forward(*entry, all->second);
            }
        }
        signal = entry;
    }
    return signal->connect(0, slot);
}

std::shared_ptr<LinkManager::Signal> LinkManager::Find(int channel) const
{
    std::lock_guard guard(m_lock);
    auto found = m_signals.find(channel);
    if (found == m_signals.end() && channel != kAllGroups)
        found = m_signals.find(kAllGroups);
    return found == m_signals.end() ? nullptr : found->second;
}

bool LinkManager::Publish(int channel, const LinkPayload& payload)
{
    // True means that a signal was found; its listeners may have disconnected since.
    const std::shared_ptr<Signal> signal = Find(channel);
    if (signal == nullptr)
        return false;
    (*signal)(payload);
    return true;
}

bool LinkManager::PublishText(int channel, const std::string& text)
{
    return Publish(channel, LinkPayload(text));
}

std::vector<int> LinkManager::PublishTextForAnswers(int channel, const std::string& text)
{
    // Slots get this one object by reference, forwarded ones too, so answers from channel 5's
    // listeners also collect in it.
    const LinkPayload payload(text);
    Publish(channel, payload);
    return payload.GetAnswers();
}

bool LinkManager::PublishTextList(int channel, const std::string& text, const std::vector<std::string>& list)
{
    return Publish(channel, LinkPayload(text, list));
}
