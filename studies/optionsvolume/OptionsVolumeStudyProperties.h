#pragma once
// Parameter blocks of the options-volume studies whose dialogs are built
// here ahead of their studies (the intraday options volume sentiment, the
// intraday underlying volume sentiment and the profile options volume map),
// and the field table these blocks read and write their records through.

#include "platform/base/Types.h"
#include "studies/framework/StudyProperties.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

struct FlexiRecord;

// One field of a parameter block under its record tag. Ints and doubles
// read from a record are held to [low, high]; a flag reads as 0 or 1.
struct PropertyField
{
    enum Kind
    {
        kInt,
        kFlag,
        kColor,
        kDouble,
        kText
    };
    std::int32_t tag;
    Kind kind;
    void* field;
    double low = -1e300;
    double high = 1e300;
};
using PropertyFields = std::vector<PropertyField>;

// A block's field for its table: the table is built on a const block for
// saving and on the block being loaded for loading.
template <class T> void* PropertyAt(const T& field)
{
    return const_cast<T*>(&field);
}

// Writes the fields in table order.
void SavePropertyFields(CFlexiStore& store, const PropertyFields& fields);
// The record's value into the field of its tag; other tags and kinds are skipped.
void LoadPropertyField(const FlexiRecord& record, const PropertyFields& fields);

class CIntraOptionsVolumeSentimentProperties : public CStudyProperties
{
public:
    CIntraOptionsVolumeSentimentProperties() { CIntraOptionsVolumeSentimentProperties::SetDefaults(); }
    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    COLORREF putsColor, callsColor, pvPutColor, pvCallColor, currentColor, historicColor;
    COLORREF callBuyColor, callSellColor, putBuyColor, putSellColor;
    int strikeCount;
    int autoReadjust;
    int model; // 0 "Price Volume", 1 "Contract Volume"
    int accumulated;
    int showDifference;
    int excitedVolume;
    int buySellMode; // 0 "TV + Buy" .. 4 "Net Buy"
    double basisFactor;
    int basicRotation;
    int callsLength;
    int putsLength;
    int autoResetBars;
    int splitLabels;
    int audibleAlert;
    std::string callsSound; // empty: the system sound
    std::string putsSound;

private:
    PropertyFields Fields() const;
};

class CIntraUnderlyingVolumeSentimentProperties : public CStudyProperties
{
public:
    CIntraUnderlyingVolumeSentimentProperties() { CIntraUnderlyingVolumeSentimentProperties::SetDefaults(); }
    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    COLORREF callBuyColor, callSellColor, putBuyColor, putSellColor;
    int buySellMode; // 0 "Buy Volume", 1 "Sell Volume"
    double basisFactor;
    int autoResetAtDayStart;

private:
    PropertyFields Fields() const;
};

// The options volume map's block; the profile map's block adds its
// alternative colours and two models.
class COptionsVolumeMapProperties : public CStudyProperties
{
public:
    COptionsVolumeMapProperties() { COptionsVolumeMapProperties::SetDefaults(); }
    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    COLORREF volumePutColor, volumeCallColor, oiPutColor, oiCallColor;
    COLORREF currentColor, historicColor;
    int strikeCount;
    int monthsOut;
    int skipMonthly;
    int monthlySkipDays;
    int model; // 0 "Price Volume", 1 "Contract Volume", 2 "Open Interest" (3, 4 the profiles)
    int useWeeklies;
    int weeksOut;
    int skipWeekly;
    int weeklySkipDays;
    int expirationBackground;
    int displayLabels;
    int labelKind; // 0 volume, 1 price, 2 strike
    int expirationsOnActualDate;
    int historicVolume;
    int historicDisplay; // 0 calls and puts, 1 difference, 2 ratio
    double fontSize;
    int widthFactor;
    int historicHeightFactor;
    int futureBars;

protected:
    // The fields in their write order; the profile map's two alternative
    // colours follow the open-interest pair and allow the profile models.
    PropertyFields MapFields(const COLORREF* altPut, const COLORREF* altCall) const;
};

class CQPOptionsVolumeMapProperties : public COptionsVolumeMapProperties
{
public:
    CQPOptionsVolumeMapProperties() { CQPOptionsVolumeMapProperties::SetDefaults(); }
    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    COLORREF altPutColor, altCallColor;
};
