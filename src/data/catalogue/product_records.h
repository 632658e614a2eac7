#pragma once
// Products, families, menus, prices and warehouses. Each table is declared once here;
// data-dictionary.md in docs/ is generated from these declarations.
#include "data/tables/record_declaration.h"

// orvtmart: The products (articles).
#define PRODUCT_RECORD_FIELDS(F)                                                                            \
    F(code, 'N', 6, 0, kKey, kNoRelation, "product code")                                                   \
    F(name, 'C', 40, 0, kData, kNoRelation, "full name")                                                    \
    F(short_name, 'C', 13, 0, kData, kNoRelation, "name on lines, lists and hand-helds")                    \
    F(button_name, 'C', 30, 0, kData, kNoRelation, "caption of its button; blanks break the lines")         \
    F(button_color, 'N', 6, 0, kData, kNoRelation, "colour of its button")                                  \
    F(btn_order, 'N', 4, 0, kData, kNoRelation, "position among the buttons of its sub-family")             \
    F(order_code, 'N', 6, 0, kData, kNoRelation, "code keyed on keyboards and hand-helds, 0 for none")      \
    F(bar_code, 'C', 32, 0, kData, kNoRelation, "bar code")                                                 \
    F(family_code, 'N', 6, 0, kData, Refers("family", "code"), "its sub-family")                            \
    F(product_type, 'N', 1, 0, kData, kNoRelation,                                                          \
      "0 normal, 1 add-on, 2 information, 3 minimum consumption, 4 service tax, 5 sold with a serial "      \
      "number, 7 withholding, 8 tax free")                                                                  \
    F(price1, 'M', 10, 4, kData, kNoRelation, "price at level 1")                                           \
    F(price2, 'M', 10, 4, kData, kNoRelation, "price at level 2")                                           \
    F(price3, 'M', 10, 4, kData, kNoRelation, "price at level 3; the percentage for types 4 and 7")         \
    F(price4, 'M', 10, 4, kData, kNoRelation, "price at level 4; the fixed addition for type 4")            \
    F(price5, 'M', 10, 4, kData, kNoRelation, "price at level 5; the rounding step for type 4")             \
    F(change_sale_price, 'L', 1, 0, kData, kNoRelation,                                                     \
      "the price (for type 2 the text) is asked at the sale")                                               \
    F(table_tax, 'N', 2, 0, kData, Refers("param", "code", "param_type", "TIVA"), "usual tax code")         \
    F(direct_tax, 'N', 2, 0, kData, Refers("param", "code", "param_type", "TIVA"),                          \
      "tax code at locals that have `direct_tax` set")                                                      \
    F(accounting_type, 'N', 1, 0, kData, kNoRelation, "0 sold by the unit, otherwise by weight or measure") \
    F(unit, 'C', 2, 0, kData, Refers("unit", "code"), "unit of measure")                                    \
    F(net_weight, 'N', 6, 3, kData, kNoRelation, "tare taken off a weighed quantity")                       \
    F(unit_weight, 'N', 6, 3, kData, kNoRelation,                                                           \
      "weight of one unit when units are counted on the scale, else 0")                                     \
    F(radio_conversion, 'N', 6, 3, kData, kNoRelation,                                                      \
      "factor for quantities keyed on a hand-held; 0 counts as 1")                                          \
    F(halfdose_code, 'N', 6, 0, kData, Refers("product", "code"), "the half portion of this product")       \
    F(product_size, 'N', 4, 0, kData, kNoRelation,                                                          \
      "size group; add-ons are offered for products of the same size")                                      \
    F(discount_group, 'N', 2, 0, kData, kNoRelation, "selects the product's entry in a discount table")     \
    F(comission_group, 'N', 2, 0, kData, kNoRelation, "commission group, passed on to payment devices")     \
    F(print_zone, 'N', 2, 0, kData, kNoRelation, "kitchen print zone, 0 to 99")                             \
    F(print_sort_order, 'N', 4, 0, kData, kNoRelation, "position on order tickets")                         \
    F(class_, 'N', 1, 0, kData, kNoRelation, "beverage class of the dispenser, 0 to 9")                     \
    F(forsale, 'L', 1, 0, kData, kNoRelation, "may be sold")                                                \
    F(forpurchase, 'L', 1, 0, kData, kNoRelation, "may be bought")                                          \
    F(version, 'C', 1, 0, kData, kNoRelation, "\"A\" once start-up has upgraded the record")                \
    F(changed, 'L', 1, 0, kData, kNoRelation, "changed since the last export")                              \
    F(deleted, 'L', 1, 0, kData, kNoRelation, "deleted, but kept for old documents")                        \
    F(deleted_date, 'D', 10, 0, kData, kNoRelation, "day of the deletion; the start-up purge goes by it")   \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")                                                     \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")                                                     \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")                                                     \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(ProductRecord, "orvtmart", PRODUCT_RECORD_FIELDS)
#undef PRODUCT_RECORD_FIELDS

// orvtmfam: Families and sub-families of products.
#define FAMILY_RECORD_FIELDS(F)                                                                \
    F(code, 'N', 6, 0, kKey, kNoRelation,                                                      \
      "a multiple of 100 is a family; any other code is a sub-family of the hundred below it") \
    F(name, 'C', 40, 0, kData, kNoRelation, "full name")                                       \
    F(short_name, 'C', 13, 0, kData, kNoRelation, "name in reports and on hand-helds")         \
    F(button_name, 'C', 30, 0, kData, kNoRelation, "caption of its button")                    \
    F(button_color, 'N', 6, 0, kData, kNoRelation, "colour of its button")                     \
    F(btn_order, 'N', 4, 0, kData, kNoRelation, "position in its row of buttons")              \
    F(auto_addon, 'L', 1, 0, kData, kNoRelation,                                               \
      "the sales screen shows the follow-up column for its products")                          \
    F(price1, 'M', 10, 4, kData, kNoRelation,                                                  \
      "price at level 1; the five prices are only converted by the currency changeover")       \
    F(price2, 'M', 10, 4, kData, kNoRelation, "price at level 2")                              \
    F(price3, 'M', 10, 4, kData, kNoRelation, "price at level 3")                              \
    F(price4, 'M', 10, 4, kData, kNoRelation, "price at level 4")                              \
    F(price5, 'M', 10, 4, kData, kNoRelation, "price at level 5")                              \
    F(changed, 'L', 1, 0, kData, kNoRelation, "changed since the last export")                 \
    F(deleted, 'L', 1, 0, kData, kNoRelation, "deleted")                                       \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")                                        \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")                                        \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")                                        \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")                                        \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused")                                        \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")                                        \
    F(unused7, 'C', 1, 0, kData, kNoRelation, "unused")                                        \
    F(unused8, 'C', 1, 0, kData, kNoRelation, "unused")                                        \
    F(unused9, 'C', 1, 0, kData, kNoRelation, "unused")                                        \
    F(unused10, 'C', 1, 0, kData, kNoRelation, "unused")                                       \
    F(unused11, 'C', 1, 0, kData, kNoRelation, "unused")                                       \
    F(unused12, 'C', 1, 0, kData, kNoRelation, "unused")                                       \
    F(unused13, 'C', 1, 0, kData, kNoRelation, "unused")                                       \
    F(unused14, 'C', 1, 0, kData, kNoRelation, "unused")                                       \
    F(unused15, 'C', 1, 0, kData, kNoRelation, "unused")                                       \
    F(unused16, 'C', 1, 0, kData, kNoRelation, "unused")                                       \
    F(unused17, 'C', 1, 0, kData, kNoRelation, "unused")                                       \
    F(unused18, 'C', 1, 0, kData, kNoRelation, "unused")                                       \
    F(unused19, 'C', 1, 0, kData, kNoRelation, "unused")                                       \
    F(unused20, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(FamilyRecord, "orvtmfam", FAMILY_RECORD_FIELDS)
#undef FAMILY_RECORD_FIELDS

// orvtprom: The products allowed at each position of a menu.
#define PROMOTION_RECORD_FIELDS(F)                                        \
    F(menu_code, 'N', 6, 0, kKey, Refers("product", "code"), "the menu")  \
    F(product_pos, 'N', 2, 0, kKey, kNoRelation, "position, 1 to 99")     \
    F(product_code, 'N', 6, 0, kKey, Refers("product", "code"), "")       \
    F(cost, 'M', 10, 2, kData, kNoRelation, "supplement for this choice") \
    F(hh_active_code, 'N', 6, 0, kData, kNoRelation, "carried unchanged") \
    F(hh_inactive_code, 'N', 6, 0, kData, kNoRelation, "carried unchanged")
ORVANTO_RECORD(PromotionRecord, "orvtprom", PROMOTION_RECORD_FIELDS)
#undef PROMOTION_RECORD_FIELDS

// orvttaut: Products that are added automatically.
#define AUTO_PRODUCT_RECORD_FIELDS(F)                                                                        \
    F(code, 'N', 7, 0, kKey, kNoRelation,                                                                    \
      "a local's code: when a table opens; plus 100: at payment; plus 200: at registration of the "          \
      "document; plus 300: at the start of the day; a product's code plus 1000: replaces that product when " \
      "ordered; negative: happy-hour entries from an import")                                                \
    F(product_code, 'N', 6, 0, kKey, Refers("product", "code"), "product to add")                            \
    F(qnt, 'N', 6, 3, kData, kNoRelation, "fixed quantity")                                                  \
    F(price, 'N', 1, 0, kData, kNoRelation, "price level; 0 for the table's own")                            \
    F(table_id, 'N', 6, 0, kData, kNoRelation, "table to take the product from, 0 for none")                 \
    F(flag, 'N', 2, 0, kData, kNoRelation, "bit 0: round the quantity to a whole number")                    \
    F(factor, 'N', 6, 3, kData, kNoRelation, "further quantity per guest")
ORVANTO_RECORD(AutoProductRecord, "orvttaut", AUTO_PRODUCT_RECORD_FIELDS)
#undef AUTO_PRODUCT_RECORD_FIELDS

// orvttpag: The products on the fast pages of the sales screen.
#define FAST_PAGE_PRODUCT_RECORD_FIELDS(F)                                                                 \
    F(page_code, 'N', 3, 0, kKey, Refers("param", "code", "param_type", "PAGR"), "page number, below 100") \
    F(product_code, 'N', 6, 0, kKey, Refers("product", "code"), "0 turns on the page's follow-up column")
ORVANTO_RECORD(FastPageProductRecord, "orvttpag", FAST_PAGE_PRODUCT_RECORD_FIELDS)
#undef FAST_PAGE_PRODUCT_RECORD_FIELDS

// productbarcode: Further bar codes of products, beside their own `bar_code`.
#define PRODUCT_BARCODE_RECORD_FIELDS(F)                             \
    F(code, 'C', 32, 0, kKey, kNoRelation, "the bar code")           \
    F(product_code, 'N', 6, 0, kData, Refers("product", "code"), "") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")              \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(ProductBarcodeRecord, "productbarcode", PRODUCT_BARCODE_RECORD_FIELDS)
#undef PRODUCT_BARCODE_RECORD_FIELDS

// unit: Units of measure. A change rebuilds `explodedproductpart`.
#define UNIT_RECORD_FIELDS(F)                                     \
    F(code, 'C', 2, 0, kKey, kNoRelation, "as in `product.unit`") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")           \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")           \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")           \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")           \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused")           \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")           \
    F(unused7, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(UnitRecord, "unit", UNIT_RECORD_FIELDS)
#undef UNIT_RECORD_FIELDS

// productpart: What a product is made of. A change rebuilds `explodedproductpart`.
#define PRODUCT_PART_RECORD_FIELDS(F)                                          \
    F(product_code, 'N', 6, 0, kKey, Refers("product", "code"), "")            \
    F(part_code, 'N', 6, 0, kKey, Refers("product", "code"), "the ingredient") \
    F(qnt, 'N', 6, 3, kData, kNoRelation, "quantity of the ingredient")        \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(ProductPartRecord, "productpart", PRODUCT_PART_RECORD_FIELDS)
#undef PRODUCT_PART_RECORD_FIELDS

// explodedproductpart: Derived from `productpart` and `unit`; registered, but held in memory only.
#define EXPLODED_PRODUCT_PART_RECORD_FIELDS(F)                                 \
    F(product_code, 'N', 6, 0, kKey, Refers("product", "code"), "")            \
    F(part_code, 'N', 6, 0, kKey, Refers("product", "code"), "the ingredient") \
    F(qnt, 'N', 6, 3, kData, kNoRelation, "quantity of the ingredient")
ORVANTO_RECORD(ExplodedProductPartRecord, "explodedproductpart", EXPLODED_PRODUCT_PART_RECORD_FIELDS)
#undef EXPLODED_PRODUCT_PART_RECORD_FIELDS

// orvtmarm: Warehouses; the first one not deleted is the default.
#define WAREHOUSE_RECORD_FIELDS(F)                          \
    F(code, 'N', 6, 0, kKey, kNoRelation, "warehouse code") \
    F(deleted, 'L', 1, 0, kData, kNoRelation, "deleted")    \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")     \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")     \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")     \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")     \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(WarehouseRecord, "orvtmarm", WAREHOUSE_RECORD_FIELDS)
#undef WAREHOUSE_RECORD_FIELDS

// orvttzar: The warehouse that supplies each print zone of a local.
#define WAREHOUSE_ZONE_RECORD_FIELDS(F)                                    \
    F(local_code, 'N', 2, 0, kKey, Refers("local", "code"), "")            \
    F(zone_code, 'N', 2, 0, kKey, kNoRelation, "a product's `print_zone`") \
    F(warehouse_code, 'N', 6, 0, kData, Refers("warehouse", "code"), "")
ORVANTO_RECORD(WarehouseZoneRecord, "orvttzar", WAREHOUSE_ZONE_RECORD_FIELDS)
#undef WAREHOUSE_ZONE_RECORD_FIELDS

// orvthapy: Happy hours; filled by imports only.
#define HAPPY_HOUR_RECORD_FIELDS(F)                          \
    F(code, 'N', 6, 0, kKey, kNoRelation, "happy-hour code") \
    F(local, 'N', 2, 0, kKey, Refers("local", "code"), "")   \
    F(dow, 'N', 1, 0, kKey, kNoRelation, "day of the week")  \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")      \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")      \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(HappyHourRecord, "orvthapy", HAPPY_HOUR_RECORD_FIELDS)
#undef HAPPY_HOUR_RECORD_FIELDS

// orvtdiar: The daily menu of the meals; filled by imports only.
#define DAILY_MENU_RECORD_FIELDS(F)                                                 \
    F(days, 'N', 6, 0, kKey, kNoRelation, "the days or meal that the entry is for") \
    F(source_product, 'N', 6, 0, kKey, Refers("product", "code"), "")               \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")                             \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(DailyMenuRecord, "orvtdiar", DAILY_MENU_RECORD_FIELDS)
#undef DAILY_MENU_RECORD_FIELDS

// orvttres: Meals reserved and consumed.
#define DAILY_RESERVE_RECORD_FIELDS(F)                             \
    F(data, 'D', 10, 0, kKey, kNoRelation, "business day")         \
    F(refeicao, 'N', 2, 0, kKey, kNoRelation, "meal number")       \
    F(cliente, 'N', 6, 0, kKey, Refers("client", "code"), "")      \
    F(artigo, 'N', 6, 0, kKey, Refers("product", "code"), "")      \
    F(qt_res, 'N', 6, 3, kData, kNoRelation, "quantity reserved")  \
    F(qt_cons, 'N', 6, 3, kData, kNoRelation, "quantity consumed") \
    F(loja, 'N', 3, 0, kKey, kNoRelation, "store zone")
ORVANTO_RECORD(DailyReserveRecord, "orvttres", DAILY_RESERVE_RECORD_FIELDS)
#undef DAILY_RESERVE_RECORD_FIELDS

// uidcount: Sequence numbers of the UID codes printed on meal tickets.
#define UID_COUNT_RECORD_FIELDS(F)                                                                       \
    F(date_meal, 'N', 10, 0, kKey, kNoRelation, "the day-and-meal key of the code; also called \"key\"") \
    F(counter, 'N', 10, 0, kData, kNoRelation, "last sequence number handed out")
ORVANTO_RECORD(UidCountRecord, "uidcount", UID_COUNT_RECORD_FIELDS)
#undef UID_COUNT_RECORD_FIELDS
