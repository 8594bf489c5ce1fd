#pragma once

#include <cstdint>
#include <string>

// Asset-type codes of the broker's asset-type texts (CTavroFeed::AssetTypeCode); 7 is given
// to futures options made from an option space.
enum BrokerAssetCode
{
    ASSET_STOCK = 0,
    ASSET_INDEX = 1,
    ASSET_STOCK_OPTION = 2,
    ASSET_MUTUAL_FUND = 4,
    ASSET_CONTRACT_FUTURES = 6,
    ASSET_FUTURES_OPTION = 7,
    ASSET_BOND = 8,
    ASSET_FX_SPOT = 11,
    ASSET_STOCK_INDEX_OPTION = 12,
};

// One instrument of the broker, as the feed's instrument tables keep it. Records live as
// long as the feed; fields that a details request fills change only under the feed's
// instrument lock, so other threads read a record through CTavroFeed::ReadInstrument.
struct InstrumentRecord
{
    std::string assetType;         // the broker's text: "Stock", "StockOption", ...
    std::string symbol;            // "Symbol" (stocks carry an exchange suffix after ':')
    std::string keySymbol;         // key of the table by symbol
    int assetTypeCode = 0;         // BrokerAssetCode
    std::string description;       // "Description", or made up for options
    std::string exchangeId;        // "ExchangeId"
    std::int32_t instrumentId = 0; // "Identifier" / "Uic"
    std::int32_t groupId = 0;      // "GroupId"
    std::int32_t optionRootId = 0; // <= 0: none
    std::int32_t underlyingId = 0; // "UnderlyingUic"
    bool multiLegAllowed = false;  // "CanParticipateInMultiLegOrder"
    const InstrumentRecord* underlying = nullptr;
    int decimals = 2;
    double priceToContractFactor = 1.0;
    std::int32_t expiry = -1; // options: 00:00 local of the expiration day
    double strike = 0.0;
    bool isCall = false;
    int sessionStart = 34200; // seconds of the day, exchange time (09:30)
    int sessionEnd = 57600;   // (16:00)
    bool detailsLoaded = false;
};

// True for the option codes 2, 7 and 12.
inline bool IsOptionAssetType(const InstrumentRecord& record)
{
    return record.assetTypeCode == ASSET_STOCK_OPTION || record.assetTypeCode == ASSET_FUTURES_OPTION ||
           record.assetTypeCode == ASSET_STOCK_INDEX_OPTION;
}

// Gives an option the text every window shows for it, made from its underlying:
// "<underlying description> <Mon><yyyy> <strike> <C|P>" (for example "Alpha Corp Mar2027 42.5 C"),
// written without the locale. A record without an underlying, or whose expiry names no month,
// keeps its text.
void FormatOptionSymbolText(InstrumentRecord& record);

// One hit of the keyword search.
struct TavroSearchHit
{
    std::string assetType;
    std::string symbol;
    std::string description;
    std::string exchangeId;
    std::string issuerCountry;
    std::string currencyCode;
};
