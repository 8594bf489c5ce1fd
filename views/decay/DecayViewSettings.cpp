/*
 * Converts the decay view's settings to and from the nested groups of a page's record store.
 * Writer and reader walk the same fixed order of groups, so a change to the nesting on one side
 * has to be made on the other as well. A list is stored as a marker record followed by a group
 * with one inner group per entry; when the reader meets a marker, it hands the store to a shared
 * list reader, which consumes that group before the outer loop goes on. Panes are then brought
 * into a range the view can lay out, while the other lists are taken as read.
 */
#include "views/decay/DecayViewSettings.h"

#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"

#include <cmath>
#include <optional>

namespace
{
// These numbers are what saved pages contain, so changing one makes the reader skip the records
// already stored under it. Options and models share the colour tag, which works because each list
// is read with its own record handler.
enum DecayTag : std::int32_t
{
    kDecayTagSymbol = 102,
    // Read but not written here: the writer stores the channel under kDecayTagChannel.
    kDecayTagOldChannel = 105,
    kDecayTagUserModels = 112,
    kDecayTagChannel = 357,
    kDecayTagSweetSpot = 372,
    kDecayTagPanes = 373,
    kDecayTagPaneType = 265,
    kDecayTagPaneShare = 336,
    kDecayTagCurrentOption = 640,
    kDecayTagOptions = 641,
    kDecayTagModels = 642,
    kDecayTagColor = 643,
    kDecayTagExpiration = 644,
    kDecayTagStrike = 645,
    kDecayTagIsCall = 646,
    kDecayTagIsPercent = 647,
    kDecayTagPriceOffset = 648,
    kDecayTagVolatilityOffset = 649,
};

// Reads the list group that follows a marker: one group per entry, ending at
// the first group that holds none of the entry's tags.
template <typename Entry, typename ReadRecord>
std::vector<Entry> ReadDecayList(CFlexiStore& store, const Entry& blank, ReadRecord readRecord)
{
    // No count is stored, so the end has to be recognised by a group without a known tag. Such a
    // group in the middle of a list also ends it, and the entries after it are not returned. The
    // marker must therefore be followed directly by the list's group.
    std::vector<Entry> list;
    store.BeginGroup();
    for (;;)
    {
        store.BeginGroup();
        // Starting from the blank keeps a tag missing in one entry from taking over the value of
        // the entry before it.
        Entry entry = blank;
        bool found = false;
        // The handler stands on the left of the || so that it runs for each record. With the
        // operands swapped, the first match would stop the later fields of the entry from being
        // read.
        while (const FlexiRecord* record = store.ReadNext())
            found = readRecord(entry, *record) || found;
        store.EndGroup();
        if (!found)
            break;
        list.push_back(entry);
    }
    store.EndGroup();
    return list;
}

// Holds a pane list read from a page to what the view can lay out: at least one
// pane (an empty list keeps `previous`, so there is a pane to right-click), at
// most kMaxDecayPanes, known data types, and positive shares that sum to 1.
void BoundPanes(std::vector<DecayPaneSetting>& panes, const std::vector<DecayPaneSetting>& previous)
{
    if (panes.empty())
    {
        panes = previous;
        return;
    }
    // Cutting comes before summing, so the shares of dropped panes do not count and the remaining
    // ones still fill the whole height.
    if (panes.size() > kMaxDecayPanes)
        panes.resize(kMaxDecayPanes);
    double sum = 0.0;
    // One bad share spoils the whole set: 0.5, 0 and 0.3 become a third each, since a sum that
    // includes a bad value gives no sensible proportions.
    bool usable = true;
    for (DecayPaneSetting& pane : panes)
    {
        // An unknown type becomes Theta rather than removing the pane, so the pane count and the
        // shares stay as they were read.
        if (pane.dataType < 0 || pane.dataType >= DecayCommon::kDataTypeCount)
            pane.dataType = DecayCommon::Theta;
        usable = usable && std::isfinite(pane.share) && pane.share > 0.0;
        sum += pane.share;
    }
    // The sum is tested again because shares that are each finite can still overflow to infinity
    // when added.
    usable = usable && std::isfinite(sum) && sum > 0.0;
    // Shares that already sum to 1 (up to rounding) are kept bit for bit.
    if (usable && std::abs(sum - 1.0) <= 1e-9)
        return;
    // Usable shares keep their proportions: 1 and 3 sum to 4 and become 0.25 and 0.75.
    for (DecayPaneSetting& pane : panes)
        pane.share = usable ? pane.share / sum : 1.0 / static_cast<double>(panes.size());
}
} // namespace

// Each BeginGroup needs its EndGroup at the same depth, because the reader finds the view,
// selection and empty groups by position and not by a tag.
void WriteDecaySettings(const DecayViewSettings& settings, CFlexiStore& store)
{
    store.BeginGroup();

    store.BeginGroup();
    store.WriteString(kDecayTagSymbol, settings.symbol);
    store.WriteInt(kDecayTagChannel, settings.linkChannel);
    store.WriteInt(kDecayTagUserModels, settings.userModels ? 1 : 0);
    store.WriteInt(kDecayTagSweetSpot, settings.sweetSpot);
    // The marker's value is not looked at when reading; the tag alone announces that the next
    // group is the pane list.
    store.WriteInt(kDecayTagPanes, 0);
    store.BeginGroup();
    for (const DecayPaneSetting& pane : settings.panes)
    {
        store.BeginGroup();
        store.WriteInt(kDecayTagPaneType, pane.dataType);
        store.WriteDouble(kDecayTagPaneShare, pane.share);
        store.EndGroup();
    }
    store.EndGroup();
    store.EndGroup();

    store.BeginGroup();
    // The unsigned index is stored as a signed 32-bit value, and the reader casts it back. Colours
    // go through the same round trip.
    store.WriteInt(kDecayTagCurrentOption, static_cast<std::int32_t>(settings.currentOption));
    store.WriteInt(kDecayTagOptions, 0);
    store.BeginGroup();
    for (const DecayCommon::SelectedOption& option : settings.selectedOptions)
    {
        store.BeginGroup();
        store.WriteInt(kDecayTagColor, static_cast<std::int32_t>(option.color));
        store.WriteInt(kDecayTagExpiration, option.expiration);
        store.WriteDouble(kDecayTagStrike, option.strike);
        store.WriteInt(kDecayTagIsCall, option.isCall ? 1 : 0);
        store.EndGroup();
    }
    store.EndGroup();
    store.WriteInt(kDecayTagModels, 0);
    store.BeginGroup();
    for (const DecayCommon::OptionModel& model : settings.models)
    {
        store.BeginGroup();
        store.WriteInt(kDecayTagColor, static_cast<std::int32_t>(model.color));
        store.WriteInt(kDecayTagIsPercent, model.isPercent ? 1 : 0);
        store.WriteDouble(kDecayTagPriceOffset, model.priceOffset);
        store.WriteDouble(kDecayTagVolatilityOffset, model.volatilityOffset);
        store.EndGroup();
    }
    store.EndGroup();
    store.EndGroup();

    // Holds nothing, but the reader opens and closes a third group here, so the two must stay in
    // step.
    store.BeginGroup();
    store.EndGroup();

    store.EndGroup();
}

void ReadDecaySettings(DecayViewSettings& settings, CFlexiStore& store)
{
    // Held back until all groups are read, so that an old channel record wins over
    // kDecayTagChannel whichever of them comes first.
    std::optional<int> oldChannel;
    store.BeginGroup();

    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        switch (record->tag)
        {
        case kDecayTagSymbol:
            // A record without text leaves the current symbol in place.
            if (const char* text = record->GetString())
                settings.symbol = text;
            break;
        case kDecayTagChannel:
            settings.linkChannel = record->GetInt();
            break;
        case kDecayTagUserModels:
            // Just the stored value 1 switches the models on, whereas the call and percent flags
            // below accept any nonzero value.
            settings.userModels = record->GetInt() == 1;
            break;
        case kDecayTagSweetSpot:
            // Any value other than Early falls back to Normal, so an unknown number cannot end up
            // in the enum.
            settings.sweetSpot = record->GetInt() == DecayCommon::Early ? DecayCommon::Early : DecayCommon::Normal;
            break;
        case kDecayTagOldChannel:
            oldChannel = record->GetInt();
            break;
        case kDecayTagPanes:
        {
            // Copied first because the assignment below overwrites the panes, and BoundPanes needs
            // the old list if the stored one turns out empty.
            const std::vector<DecayPaneSetting> previous = settings.panes;
            // The blank share of 0 is deliberately not usable: an entry stored without a share
            // makes BoundPanes divide the height equally.
            settings.panes = ReadDecayList(store, DecayPaneSetting{0, 0.0},
                                           [](DecayPaneSetting& pane, const FlexiRecord& item) {
                                               if (item.tag == kDecayTagPaneType)
                                                   pane.dataType = item.GetInt();
                                               else if (item.tag == kDecayTagPaneShare)
                                                   pane.share = item.GetDouble();
                                               else
                                                   return false;
                                               return true;
                                           });
            BoundPanes(settings.panes, previous);
            break;
        }
        default:
            break;
        }
    }
    store.EndGroup();

    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        switch (record->tag)
        {
        case kDecayTagCurrentOption:
            settings.currentOption = static_cast<unsigned>(record->GetInt());
            break;
        case kDecayTagOptions:
            // Unlike the panes, an empty stored list is accepted here and clears the selection;
            // just a missing marker keeps the old one.
            settings.selectedOptions =
                ReadDecayList(store, DecayCommon::SelectedOption{0, 0.0, true, 0},
                              [](DecayCommon::SelectedOption& option, const FlexiRecord& item) {
                                  switch (item.tag)
                                  {
                                  case kDecayTagColor:
                                      option.color = static_cast<COLORREF>(item.GetInt());
                                      return true;
                                  case kDecayTagExpiration:
                                      option.expiration = StartOfTradingDay(item.GetInt());
                                      return true;
                                  case kDecayTagStrike:
                                      option.strike = item.GetDouble();
                                      return true;
                                  case kDecayTagIsCall:
                                      option.isCall = item.GetInt() != 0;
                                      return true;
                                  default:
                                      return false;
                                  }
                              });
            break;
        case kDecayTagModels:
            // A tag missing from an entry leaves the default that OptionModel gives that field.
            settings.models = ReadDecayList(store, DecayCommon::OptionModel{},
                                            [](DecayCommon::OptionModel& model, const FlexiRecord& item) {
                                                switch (item.tag)
                                                {
                                                case kDecayTagColor:
                                                    model.color = static_cast<COLORREF>(item.GetInt());
                                                    return true;
                                                case kDecayTagIsPercent:
                                                    model.isPercent = item.GetInt() != 0;
                                                    return true;
                                                case kDecayTagPriceOffset:
                                                    model.priceOffset = item.GetDouble();
                                                    return true;
                                                case kDecayTagVolatilityOffset:
                                                    model.volatilityOffset = item.GetDouble();
                                                    return true;
                                                default:
                                                    return false;
                                                }
                                            });
            break;
        default:
            break;
        }
    }
    store.EndGroup();

    // Steps over the empty third group, so that the last EndGroup closes the settings group
    // itself.
    store.BeginGroup();
    store.EndGroup();

    store.EndGroup();
    if (oldChannel)
        settings.linkChannel = *oldChannel;
}
