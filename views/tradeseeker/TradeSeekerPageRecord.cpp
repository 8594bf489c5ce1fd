/*
 * Writes the trade seeker's page settings to a tagged store and reads them back. Both directions
 * run the criteria through one table, CriteriaFields, which pairs a tag with the field it stands
 * for and the way that field is encoded, so a field added there is both saved and loaded. A page
 * is an outer group around three inner ones in fixed order: view settings, criteria and an empty
 * one. Save and Load must open and close these groups in step. Tags that Load does not know are
 * skipped.
 */
#include "views/tradeseeker/TradeSeekerPageRecord.h"

#include "core/store/FlexiStore.h"
#include "views/tradeseeker/ScanCatalog.h"

#include <cmath>
#include <variant>

namespace
{
// Tags that Save or Load name directly; the other criteria tags stand only in the CriteriaFields
// table. The numbers identify data in stored pages, so changing one makes existing pages lose that
// setting.
constexpr std::int32_t TAG_RECORD_TEXT = 102;
// Read but not written: Save stores the channel under TAG_LINK_CHANNEL, and Load still accepts
// this tag.
constexpr std::int32_t TAG_OLD_LINK_CHANNEL = 105;
constexpr std::int32_t TAG_LINK_CHANNEL = 357;
constexpr std::int32_t TAG_PANEL_EXPANDED = 538;
constexpr std::int32_t TAG_NUMBERING = 99;
constexpr std::int32_t TAG_ACTIVE_PAGE = 630;

// Where one criteria tag lives. Booleans are written as 1 and 0 and read as
// "not 0"; scan numbers follow the numbering flag.
struct BoolRef
{
    bool* field;
};
struct IntRef
{
    int* field;
};
// Names the scan by slot and not by address, because Load may have to translate the stored number
// before it goes into scanNumbers.
struct ScanRef
{
    int slot;
};
// Holds nothing: the panel page belongs to the record and not to the criteria, so Save and Load
// reach activePanelPage themselves. The type only gives the tag its place in the writing order.
struct PageRef
{
};
using FieldRef = std::variant<double*, IntRef, BoolRef, std::string*, ScanRef, PageRef>;

// The pointers lead into the criteria given to CriteriaFields, so that object must stay alive and
// in place while the list is in use.
struct TaggedField
{
    std::int32_t tag;
    FieldRef ref;
};

// The criteria group in writing order.
std::vector<TaggedField> CriteriaFields(TradeSeekerCriteria& c)
{
    TradeSeekerPriceFilter& p = c.price;
    TradeSeekerStockFilter& s = c.stock;
    TradeSeekerOptionFilter& o = c.option;
    TradeSeekerSignalScans& g = c.signals;
    TradeSeekerEarningsFilter& e = c.earnings;
    // Tag 99 must stand before the scan tags 520, 623 and 820 to 823: Load decides by the flag
    // read so far whether a number needs translating, and a scan record ahead of it would be taken
    // for a legacy id. The other entries may be in any order, since Load searches by tag. A tag
    // may appear only once, because that search stops at the first match.
    return {
        {517, &p.minPrice},
        {518, &p.maxPrice},
        {519, &p.minAverageVolume},
        {626, &p.minAtr},
        {627, &p.maxAtr},
        {628, IntRef{&p.etfSelection}},
        {TAG_NUMBERING, BoolRef{&c.numberingFlag}},
        {520, ScanRef{0}},
        {623, ScanRef{1}},
        {820, ScanRef{2}},
        {821, ScanRef{3}},
        {822, ScanRef{4}},
        {823, ScanRef{5}},
        {629, IntRef{&o.subFilterMask}},
        {521, &c.exchange},
        {550, IntRef{&c.groupSectorId}},
        {551, BoolRef{&s.stockRotationStrengthOn}},
        {552, BoolRef{&s.volatilityRangeOn}},
        {553, BoolRef{&s.stockRotationOn}},
        {554, BoolRef{&s.stockMediumStrengthOn}},
        {555, BoolRef{&s.stockLongStrengthOn}},
        {556, IntRef{&s.stockMediumStrength}},
        {557, IntRef{&s.stockRotationDirection}},
        {558, IntRef{&s.stockRotationDays}},
        {559, IntRef{&s.stockLongStrength}},
        {560, IntRef{&s.volatilityRangeType}},
        {561, IntRef{&s.volatilityRangeCompare}},
        {562, IntRef{&s.volatilityRangeValue}},
        {563, IntRef{&s.volatilityRangeLookback}},
        {564, BoolRef{&s.groupRotationStrengthOn}},
        {565, BoolRef{&s.groupRotationOn}},
        {566, BoolRef{&s.groupMediumStrengthOn}},
        {567, BoolRef{&s.groupLongStrengthOn}},
        {568, IntRef{&s.groupMediumStrength}},
        {569, IntRef{&s.groupRotationDirection}},
        {570, IntRef{&s.groupRotationDays}},
        {571, IntRef{&s.groupLongStrength}},
        {572, IntRef{&s.stockPresetId}},
        {573, IntRef{&o.optionPresetId}},
        {574, BoolRef{&o.optionFilterOn}},
        {575, &o.minOptionPrice},
        {576, &o.maxOptionPrice},
        {577, &o.minAverageOptionVolume},
        {578, &o.minOpenInterest},
        {579, &o.minDaysToExpiry},
        {580, &o.maxDaysToExpiry},
        {581, &o.minProbability},
        {582, &o.maxProbability},
        {583, &o.minImpliedVolatility},
        {584, &o.maxImpliedVolatility},
        {585, &o.minDelta},
        {586, &o.maxDelta},
        {587, IntRef{&o.callsPuts}},
        {588, IntRef{&o.moneyness}},
        {599, BoolRef{&c.etfScan}},
        {594, IntRef{&c.fundDirection}},
        {595, &c.fundCategory},
        {596, &c.fundFamily},
        {TAG_ACTIVE_PAGE, PageRef{}},
        {652, &o.minMoneynessRatio},
        {653, &o.maxMoneynessRatio},
        {654, IntRef{&s.minTotalCallPriceVolume}},
        {655, IntRef{&s.minTotalPutPriceVolume}},
        {656, BoolRef{&g.ewtpOn}},
        {657, IntRef{&g.ewtpInterval}},
        {658, IntRef{&g.ewtpDirection}},
        {659, IntRef{&g.ewtpSignalWindow}},
        {660, IntRef{&g.ewtpTerm}},
        {661, BoolRef{&e.earningsOn}},
        {677, BoolRef{&e.include}},
        {662, IntRef{&e.dateRange}},
        {663, IntRef{&e.startDate}},
        {676, IntRef{&e.endDate}},
        {664, BoolRef{&e.advancedEarningsOn}},
        {665, IntRef{&e.lookback}},
        {666, IntRef{&e.base}},
        {667, IntRef{&e.daysAfter}},
        {668, IntRef{&e.minMovePercent}},
        {669, IntRef{&e.maxMovePercent}},
        {800, BoolRef{&e.previousEarningsOn}},
        {801, BoolRef{&e.previousPositive}},
        {802, BoolRef{&e.previousNegative}},
        {803, BoolRef{&e.previousInclude}},
        {804, IntRef{&e.previousDateRange}},
        {805, IntRef{&e.previousStartDate}},
        {806, IntRef{&e.previousEndDate}},
        {670, BoolRef{&g.qslOn}},
        {671, IntRef{&g.qslInterval}},
        {672, IntRef{&g.qslLevel}},
        {673, BoolRef{&g.qslCrossReferenceOn}},
        {674, IntRef{&g.qslCrossReferenceInterval}},
        {675, IntRef{&g.qslCrossReferenceLevel}},
        {678, BoolRef{&s.priceRangeOn}},
        {679, IntRef{&s.priceRangeMinPercent}},
        {680, IntRef{&s.priceRangeMaxPercent}},
        {681, IntRef{&s.priceRangeLookback}},
        {682, BoolRef{&o.ignoreWeeklyOptions}},
        {685, BoolRef{&s.moodGaugeOn}},
        {686, IntRef{&s.moodGaugeInterval[0]}},
        {687, IntRef{&s.moodGaugeInterval[1]}},
        {688, BoolRef{&s.moodGaugeConfirmationOn[0]}},
        {689, BoolRef{&s.moodGaugeConfirmationOn[1]}},
        {690, IntRef{&s.moodGaugeConfirmation[0]}},
        {691, IntRef{&s.moodGaugeConfirmation[1]}},
        {692, BoolRef{&s.moodGaugeStageOn[0]}},
        {693, BoolRef{&s.moodGaugeStageOn[1]}},
        {694, IntRef{&s.moodGaugeStage[0]}},
        {695, IntRef{&s.moodGaugeStage[1]}},
        {696, BoolRef{&s.moodGaugeNearEma[0]}},
        {697, BoolRef{&s.moodGaugeNearEma[1]}},
        {807, IntRef{&p.callPutAverage}},
        {808, IntRef{&p.minValue}},
    };
}
} // namespace

// With two displayed keys, index 1 gives the second key, 2 gives "none" and -1 an empty text, so a
// caller can tell a missing index from one past the end.
std::string TradeSeekerPageRecord::ColumnKeyAt(int index) const
{
    if (index < 0)
        return {};
    if (index >= static_cast<int>(displayedColumnKeys.size()))
        return "none";
    return displayedColumnKeys[index];
}

void TradeSeekerPageRecord::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.BeginGroup();
    store.WriteString(TAG_RECORD_TEXT, recordText);
    store.WriteInt(TAG_LINK_CHANNEL, linkChannel);
    store.WriteInt(TAG_PANEL_EXPANDED, panelExpanded ? 1 : 0);
    store.EndGroup();

    store.BeginGroup();
    TradeSeekerCriteria copy = criteria; // the field table takes addresses
    for (const TaggedField& item : CriteriaFields(copy))
    {
        // Tag 99 is written as 1 whatever the flag says. Load translates the scans of an old page
        // to catalogue numbers but leaves its flag false; written as 0, the next load would
        // translate those numbers a second time.
        std::visit(
            [&](auto ref)
            {
                using T = decltype(ref);
                // The last branch takes whatever the earlier ones did not, so a new FieldRef
                // alternative needs its own branch here and in Load, or it would be treated as the
                // panel page.
                if constexpr (std::is_same_v<T, double*>)
                    store.WriteDouble(item.tag, *ref);
                else if constexpr (std::is_same_v<T, IntRef>)
                    store.WriteInt(item.tag, *ref.field);
                else if constexpr (std::is_same_v<T, BoolRef>)
                    store.WriteInt(item.tag, item.tag == TAG_NUMBERING || *ref.field ? 1 : 0);
                else if constexpr (std::is_same_v<T, std::string*>)
                    store.WriteString(item.tag, *ref);
                else if constexpr (std::is_same_v<T, ScanRef>)
                    store.WriteInt(item.tag, copy.scanNumbers[ref.slot]);
                else
                    store.WriteInt(item.tag, activePanelPage);
            },
            item.ref);
    }
    store.EndGroup();

    // Load opens and closes a third group as well, so this one has to be written even though it
    // holds no records.
    store.BeginGroup();
    store.EndGroup();
    store.EndGroup();
}

// Changes only what the page has records for, apart from the numbering flag; on a new record the
// rest keeps its defaults. If a tag occurs twice, the later record wins.
void TradeSeekerPageRecord::Load(CFlexiStore& store)
{
    store.BeginGroup();
    store.BeginGroup();
    // Kept apart from linkChannel until the end, so the outcome does not depend on which of the
    // two channel tags comes first.
    int oldLinkChannel = -1;
    while (const FlexiRecord* record = store.ReadNext())
    {
        switch (record->tag)
        {
        case TAG_RECORD_TEXT:
            // A record of another kind clears the text instead of being converted.
            recordText = record->kind == CFlexiStore::kindString ? record->GetString() : "";
            break;
        case TAG_LINK_CHANNEL:
            linkChannel = record->GetInt();
            break;
        case TAG_OLD_LINK_CHANNEL:
            oldLinkChannel = record->GetInt();
            break;
        case TAG_PANEL_EXPANDED:
            // Exactly 1 means expanded here, while the criteria flags below take any value but 0
            // as set.
            panelExpanded = record->GetInt() == 1;
            break;
        default:
            break;
        }
    }
    store.EndGroup();

    store.BeginGroup();
    criteria.numberingFlag = false; // a page without tag 99 names its scans by legacy id
    // Built once for the whole group: loading assigns through these pointers and does not replace
    // the criteria object, so they stay valid.
    std::vector<TaggedField> fields = CriteriaFields(criteria);
    while (const FlexiRecord* record = store.ReadNext())
    {
        for (const TaggedField& item : fields)
        {
            if (item.tag != record->tag)
                continue;
            // If tag 99 was read as 1, a scan number is stored as it is; otherwise it goes through
            // the catalogue's legacy lookup first. A panel page outside 0 to 7 is dropped and the
            // former page stays.
            std::visit(
                [&](auto ref)
                {
                    using T = decltype(ref);
                    if constexpr (std::is_same_v<T, double*>)
                    {
                        // Open limits are stored as infinities; no number keeps what was there.
                        if (!std::isnan(record->GetDouble()))
                            *ref = record->GetDouble();
                    }
                    else if constexpr (std::is_same_v<T, IntRef>)
                        *ref.field = record->GetInt();
                    else if constexpr (std::is_same_v<T, BoolRef>)
                        *ref.field = record->GetInt() != 0;
                    else if constexpr (std::is_same_v<T, std::string*>)
                        *ref = record->kind == CFlexiStore::kindString ? record->GetString() : "";
                    else if constexpr (std::is_same_v<T, ScanRef>)
                        criteria.scanNumbers[ref.slot] =
                            criteria.numberingFlag
                                ? record->GetInt()
                                : ScanCatalog::Instance().ScanNumberOfLegacyId(record->GetInt());
                    else if (record->GetInt() >= 0 && record->GetInt() <= 7)
                        activePanelPage = record->GetInt();
                },
                item.ref);
            // Ends only the search of the table; the outer loop goes on with the next record.
            break;
        }
    }
    store.EndGroup();

    store.BeginGroup();
    store.EndGroup();
    store.EndGroup();

    // An old channel replaces the one from tag 357, while -1, meaning none was read, leaves
    // linkChannel alone.
    if (oldLinkChannel != -1)
        linkChannel = oldLinkChannel;
}
