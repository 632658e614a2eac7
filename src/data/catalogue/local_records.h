#pragma once
// Locals, their options, table names and the table map. Each table is declared once here;
// data-dictionary.md in docs/ is generated from these declarations.
#include "data/tables/record_declaration.h"

// orvttloc: The locals (areas, rooms) and their tables.
#define LOCAL_RECORD_FIELDS(F)                                                                              \
    F(code, 'N', 2, 0, kKey, kNoRelation, "1 to 99")                                                        \
    F(description, 'C', 31, 0, kData, kNoRelation, "name")                                                  \
    F(tables, 'C', 32, 0, kData, kNoRelation, "`RangeSet` text of its table numbers")                       \
    F(price_type, 'N', 1, 0, kData, kNoRelation, "price level, 1 to 5")                                     \
    F(payment_type, 'N', 2, 0, kData, Refers("paymentmethod", "code"), "default payment method")            \
    F(direct_tax, 'L', 1, 0, kData, kNoRelation,                                                            \
      "products are taxed by their `direct_tax` and not their `table_tax` (option 10)")                     \
    F(mloc_autf, 'N', 10, 0, kData, kNoRelation, "option bits, below")                                      \
    F(mloc_aut2, 'N', 10, 0, kData, kNoRelation, "further option bits, below")                              \
    F(mloc_celm, 'L', 1, 0, kData, kNoRelation, "lines are shown in their employee's colour (option 13)")   \
    F(mloc_cmco, 'L', 1, 0, kData, kNoRelation, "a subtotal asked by hand-held prints the bill (option 3)") \
    F(mloc_fcom, 'L', 1, 0, kData, kNoRelation, "a request by hand-held closes the table (option 9)")
ORVANTO_RECORD(LocalRecord, "orvttloc", LOCAL_RECORD_FIELDS)
#undef LOCAL_RECORD_FIELDS

// localsetting: Numbered options of a local; `GetAreaParam` reads them. Options 1 to 34 take effect through
// `orvttloc`.
#define LOCAL_SETTING_RECORD_FIELDS(F)                                                                       \
    F(local_code, 'N', 2, 0, kKey, Refers("local", "code"), "")                                              \
    F(conf_id, 'N', 4, 0, kKey, kNoRelation,                                                                 \
      "36 ask a table name, 37 loyalty, 39 tables for client cards, 41 free menu grouping, 42 loyalty "      \
      "before the bill, 43 request on an exact amount, 45 fiscal data on quick payment, 46 manual "          \
      "documents, 47 always ask the purchase document, 48 guests from loyalty, 49 regrouped menus take the " \
      "list price, 51 and 59 options of the fiscal-data dialog, 53 no default payment method, 54 reason "    \
      "required, 55 recovered documents, 56 elapsed time on map buttons, 58 reuse of a table without a "     \
      "sale today, 60 with 53 the payment dialog on a request, 61 offered lines print their amount, 65 "     \
      "prices typed tax free")                                                                               \
    F(value, 'N', 9, 0, kData, kNoRelation, "0 is off; also called `checked` in import packets")
ORVANTO_RECORD(LocalSettingRecord, "localsetting", LOCAL_SETTING_RECORD_FIELDS)
#undef LOCAL_SETTING_RECORD_FIELDS

// orvttali: Display names of tables.
#define TABLE_NAME_RECORD_FIELDS(F)                                                  \
    F(local, 'N', 6, 0, kKey, kNoRelation,                                           \
      "a table number, or minus a local's code for a pattern that covers the local") \
    F(nome, 'C', 31, 0, kData, kNoRelation,                                          \
      "the name; in a pattern `\\nm` stands for the table number less `offset`")     \
    F(offset, 'N', 6, 0, kData, kNoRelation, "subtracted from the table number in a pattern")
ORVANTO_RECORD(TableNameRecord, "orvttali", TABLE_NAME_RECORD_FIELDS)
#undef TABLE_NAME_RECORD_FIELDS

// orvttmap: The areas of the graphical table map.
#define TABLE_MAP_RECORD_FIELDS(F)                          \
    F(maparea, 'N', 6, 0, kKey, kNoRelation, "area number") \
    F(areadesc, 'C', 100, 0, kData, kNoRelation, "name")    \
    F(mapimg, 'C', 100, 0, kData, kNoRelation, "name of its picture")
ORVANTO_RECORD(TableMapRecord, "orvttmap", TABLE_MAP_RECORD_FIELDS)
#undef TABLE_MAP_RECORD_FIELDS

// orvtpnt: Where the tables lie on an area's picture; a table may have several points.
#define TABLE_MAP_POINT_RECORD_FIELDS(F)                                              \
    F(maparea, 'N', 6, 0, kKey, Refers("tablemap", "maparea"), "")                    \
    F(tablecodigo, 'N', 6, 0, kKey, kNoRelation, "table number")                      \
    F(pointx, 'N', 5, 0, kKey, kNoRelation, "ten-thousandths of the picture's width") \
    F(pointy, 'N', 5, 0, kKey, kNoRelation, "ten-thousandths of its height")
ORVANTO_RECORD(TableMapPointRecord, "orvtpnt", TABLE_MAP_POINT_RECORD_FIELDS)
#undef TABLE_MAP_POINT_RECORD_FIELDS

// orvtrsv: Table reservations. A change refreshes the table map; nothing reads the records.
#define RESERVATION_RECORD_FIELDS(F)                                  \
    F(Rsv_codigo, 'N', 9, 0, kKey, kNoRelation, "reservation number") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")               \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")               \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")               \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")               \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused")               \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")               \
    F(unused7, 'C', 1, 0, kData, kNoRelation, "unused")               \
    F(unused8, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(ReservationRecord, "orvtrsv", RESERVATION_RECORD_FIELDS)
#undef RESERVATION_RECORD_FIELDS
