#pragma once
// Clients, fiscal data and consumption cards. Each table is declared once here;
// data-dictionary.md in docs/ is generated from these declarations.
#include "data/tables/record_declaration.h"

// orvtmcli: Clients with an account or a card.
#define CLIENT_RECORD_FIELDS(F)                                                                         \
    F(code, 'N', 6, 0, kKey, kNoRelation, "client code")                                                \
    F(name, 'C', 40, 0, kData, kNoRelation, "name")                                                     \
    F(address, 'C', 40, 0, kData, kNoRelation, "street address")                                        \
    F(city, 'C', 40, 0, kData, kNoRelation, "city")                                                     \
    F(postal_code, 'C', 20, 0, kData, kNoRelation, "postal code")                                       \
    F(phone, 'C', 20, 0, kData, kNoRelation, "telephone")                                               \
    F(tax_number, 'C', 32, 0, kData, kNoRelation, "tax number, possibly after two country letters")     \
    F(card_number, 'N', 10, 0, kData, kNoRelation, "client card, 0 for none")                           \
    F(associate, 'N', 6, 0, kData, Refers("client", "code"), "parent client, 0 for none")               \
    F(discount_group, 'N', 2, 0, kData, Refers("param", "code", "param_type", "GDSC"),                  \
      "with the setting \"LocalFromClientCard\" also the local of the client's card")                   \
    F(class_code, 'N', 4, 0, kData, Refers("param", "code", "param_type", "QCLI"), "carried unchanged") \
    F(zone_code, 'N', 4, 0, kData, Refers("param", "code", "param_type", "ZONA"), "carried unchanged")  \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")                                                 \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")                                                 \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")                                                 \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")                                                 \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused")                                                 \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")                                                 \
    F(unused7, 'C', 1, 0, kData, kNoRelation, "unused")                                                 \
    F(unused8, 'C', 1, 0, kData, kNoRelation, "unused")                                                 \
    F(unused9, 'C', 1, 0, kData, kNoRelation, "unused")                                                 \
    F(unused10, 'C', 1, 0, kData, kNoRelation, "unused")                                                \
    F(unused11, 'C', 1, 0, kData, kNoRelation, "unused")                                                \
    F(unused12, 'C', 1, 0, kData, kNoRelation, "unused")                                                \
    F(unused13, 'C', 1, 0, kData, kNoRelation, "unused")                                                \
    F(unused14, 'C', 1, 0, kData, kNoRelation, "unused")                                                \
    F(unused15, 'C', 1, 0, kData, kNoRelation, "unused")                                                \
    F(unused16, 'C', 1, 0, kData, kNoRelation, "unused")                                                \
    F(unused17, 'C', 1, 0, kData, kNoRelation, "unused")                                                \
    F(unused18, 'C', 1, 0, kData, kNoRelation, "unused")                                                \
    F(unused19, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(ClientRecord, "orvtmcli", CLIENT_RECORD_FIELDS)
#undef CLIENT_RECORD_FIELDS

// fiscaldata: Names and addresses given for invoices.
#define FISCAL_DATA_RECORD_FIELDS(F)                                                       \
    F(number, 'C', 32, 0, kKey, kNoRelation,                                               \
      "tax number, or \"#\" and the process number for data that belongs to one document") \
    F(name, 'C', 40, 0, kData, kNoRelation, "name")                                        \
    F(address, 'C', 40, 0, kData, kNoRelation, "address")                                  \
    F(last_update, 'D', 10, 0, kData, kNoRelation, "day of the last change")               \
    F(allow_remember, 'L', 1, 0, kData, kNoRelation, "the client lets the data be remembered")
ORVANTO_RECORD(FiscalDataRecord, "fiscaldata", FISCAL_DATA_RECORD_FIELDS)
#undef FISCAL_DATA_RECORD_FIELDS

// fiscaldt: Older form of `fiscaldata`; start-up moves its records there.
#define OLD_FISCAL_DATA_RECORD_FIELDS(F)                                     \
    F(number, 'C', 12, 0, kKey, kNoRelation, "tax number")                   \
    F(name, 'C', 40, 0, kData, kNoRelation, "name")                          \
    F(last_update, 'D', 10, 0, kData, kNoRelation, "day of the last change") \
    F(address, 'C', 40, 0, kData, kNoRelation, "address")
ORVANTO_RECORD(OldFiscalDataRecord, "fiscaldt", OLD_FISCAL_DATA_RECORD_FIELDS)
#undef OLD_FISCAL_DATA_RECORD_FIELDS

// tfiscald: Oldest form of `fiscaldata`; start-up moves its records there.
#define OLDEST_FISCAL_DATA_RECORD_FIELDS(F)                \
    F(number, 'C', 12, 0, kKey, kNoRelation, "tax number") \
    F(name, 'C', 40, 0, kData, kNoRelation, "name")        \
    F(last_update, 'D', 10, 0, kData, kNoRelation, "day of the last change")
ORVANTO_RECORD(OldestFiscalDataRecord, "tfiscald", OLDEST_FISCAL_DATA_RECORD_FIELDS)
#undef OLDEST_FISCAL_DATA_RECORD_FIELDS

// cardseries: Ranges of consumption cards; a card's number is its table number. 348 bytes, `minvalue` at
// offset 64.
#define CARD_SERIES_RECORD_FIELDS(F)                                                                        \
    F(id, 'N', 6, 0, kKey, kNoRelation, "series number")                                                    \
    F(description, 'C', 50, 0, kData, kNoRelation, "name")                                                  \
    F(start, 'N', 6, 0, kData, kNoRelation, "first card")                                                   \
    F(end, 'N', 6, 0, kData, kNoRelation, "last card, inclusive")                                           \
    F(minvalue, 'M', 10, 2, kData, kNoRelation, "minimum consumption; also called the price of the series") \
    F(maxvalue, 'M', 10, 2, kData, kNoRelation,                                                             \
      "limit of the total, 0 for none; a negative m means -(m + 1), but no less than the minimum "          \
      "consumption")                                                                                        \
    F(tipo, 'N', 2, 0, kData, kNoRelation, "carried unchanged")                                             \
    F(obsreq, 'C', 120, 0, kData, kNoRelation, "carried unchanged")                                         \
    F(obsclose, 'C', 120, 0, kData, kNoRelation, "carried unchanged")                                       \
    F(fixed_comission, 'N', 6, 0, kData, kNoRelation, "carried unchanged")                                  \
    F(fixed_discount, 'N', 6, 0, kData, kNoRelation, "carried unchanged")                                   \
    F(discount_group, 'N', 2, 0, kData, kNoRelation, "carried unchanged")                                   \
    F(active, 'L', 1, 0, kData, kNoRelation, "its cards may be used")                                       \
    F(needs_activation, 'L', 1, 0, kData, kNoRelation,                                                      \
      "only an employee with operation 106 may open one of its cards")
ORVANTO_RECORD(CardSeriesRecord, "cardseries", CARD_SERIES_RECORD_FIELDS)
static_assert(sizeof(CardSeriesRecord) == 348);
static_assert(offsetof(CardSeriesRecord, minvalue) == 64);
#undef CARD_SERIES_RECORD_FIELDS

// countrycode: Country codes.
#define COUNTRY_CODE_RECORD_FIELDS(F)                                    \
    F(alpha_2, 'C', 2, 0, kKey, kNoRelation, "two-letter ISO 3166 code") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")                  \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")                  \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")                  \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(CountryCodeRecord, "countrycode", COUNTRY_CODE_RECORD_FIELDS)
#undef COUNTRY_CODE_RECORD_FIELDS
