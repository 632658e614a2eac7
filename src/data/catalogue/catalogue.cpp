#include "data/catalogue/catalogue.h"

#include <iterator>

#include "foundation/core/memory.h"

#include "data/catalogue/cash_records.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/kept_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "data/catalogue/sensor_records.h"

namespace {

template <class Record>
constexpr CatalogueTable Declared(const char* code, const char* alias, CatalogueSection section,
                                  const char* description, const char* notes = "", bool stored = true) {
    return CatalogueTable{Record::kTableName,
                          FieldsOf<Record>(),
                          static_cast<int>(sizeof(Record)),
                          code,
                          alias,
                          stored,
                          section,
                          description,
                          notes};
}

// In the order of the data dictionary.
constexpr CatalogueTable kTables[] = {
    Declared<DocHeaderRecord>("c", nullptr, CatalogueSection::SalesDocuments,
                              "One record per closed document; also the `header` of a `Mesa`. 88 bytes in "
                              "memory, where the two hours lie side by side."),
    Declared<DocDetailRecord>("d", nullptr, CatalogueSection::SalesDocuments,
                              "One record per item of a document, menu components and add-ons included. 116 "
                              "bytes: the start of a `LineItem`. The lines digest of the signature is taken "
                              "over these file lines, so no width may change once documents exist."),
    Declared<DocDetailInfoRecord>(
        "1d", nullptr, CatalogueSection::SalesDocuments,
        "Menu and campaign figures of an item. 96 bytes: it follows the `fdocdetail` record inside a "
        "`LineItem`, whose last two members (`source_table`, `target_table`) are in no table."),
    Declared<DocFooterRecord>("r", nullptr, CatalogueSection::SalesDocuments, "The payments of a document."),
    Declared<DocHeaderExtraRecord>(
        "z", nullptr, CatalogueSection::SalesDocuments,
        "Coded texts attached to a document; also the layout of a `Mesa`'s `header_extra`. 264 bytes."),
    Declared<DocDetailExtraRecord>(
        "y", nullptr, CatalogueSection::SalesDocuments,
        "Coded texts attached to a line; also the extra records of an `OrderLine`. 88 bytes."),
    Declared<DocSignRecord>("h", nullptr, CatalogueSection::SalesDocuments,
                            "The signature record of a document (`DocSignRecord`). 420 bytes."),
    Declared<SubDetailRecord>("b", nullptr, CatalogueSection::SalesDocuments,
                              "The lines of a signed bill, written when the bill is printed and exported as "
                              "a working document. The tax rate is taken from the product at export."),
    Declared<SubDocDetailRecord>("g", nullptr, CatalogueSection::SalesDocuments,
                                 "The signed bills on which a line of a closed document appeared."),
    Declared<RefundedQuantityRecord>(
        "", nullptr, CatalogueSection::SalesDocuments,
        "What has been credited of each sold item, so that nothing is refunded twice."),
    Declared<AuxDocHeaderRecord>(
        "j", nullptr, CatalogueSection::SalesDocuments,
        "One record per transfer between tables and per cancellation of ordered lines."),
    Declared<AuxDocMoveRecord>("p", nullptr, CatalogueSection::SalesDocuments,
                               "The items of a transfer or cancellation."),
    Declared<DocArchiveHeaderRecord>("k", nullptr, CatalogueSection::SalesDocuments,
                                     "One record per stored printout of a card terminal or cash machine."),
    Declared<DocArchiveDetailRecord>("u", nullptr, CatalogueSection::SalesDocuments,
                                     "The text of a stored printout."),
    Declared<DocCounterRecord>(
        "", nullptr, CatalogueSection::SalesDocuments,
        "The master terminal's document counters and the end of each signature chain."),
    Declared<CashMovement>("x", nullptr, CatalogueSection::CashiersSessionsAndTheBusinessDay,
                           "Till movements (`CashMovement`). The tills themselves are in `orvtcaix`."),
    Declared<SessionRecord>("s", nullptr, CatalogueSection::CashiersSessionsAndTheBusinessDay,
                            "The day's log of cashier and employee operations."),
    Declared<CashierDefRecord>("", "cashierdef", CatalogueSection::CashiersSessionsAndTheBusinessDay,
                               "The cashiers (tills) and their present state."),
    Declared<CashierTransportRecord>("", nullptr, CatalogueSection::CashiersSessionsAndTheBusinessDay,
                                     "The fund left in a cashier for its next opening."),
    Declared<CurSessionRecord>("", "cursession", CatalogueSection::CashiersSessionsAndTheBusinessDay,
                               "Each employee's latest clock-in; the record stays after the clock-out."),
    Declared<AttendanceClockRecord>("", nullptr, CatalogueSection::CashiersSessionsAndTheBusinessDay,
                                    "The attendance clock, independent of `orvtses`."),
    Declared<BusinessDayRecord>(
        "", nullptr, CatalogueSection::CashiersSessionsAndTheBusinessDay,
        "The current business day; at most one record. The logger also reads the file directly."),
    Declared<DailyReportRecord>("", nullptr, CatalogueSection::CashiersSessionsAndTheBusinessDay,
                                "Daily report numbers and totals, kept only under country rule 0x10."),
    Declared<DayClosureRecord>("", nullptr, CatalogueSection::CashiersSessionsAndTheBusinessDay,
                               "Signed tax totals per closed day and rate, chained by their signatures."),
    Declared<ProductRecord>("", "product", CatalogueSection::ProductsMenusAndPrices,
                            "The products (articles)."),
    Declared<FamilyRecord>("", "family", CatalogueSection::ProductsMenusAndPrices,
                           "Families and sub-families of products."),
    Declared<PromotionRecord>("", "promotion", CatalogueSection::ProductsMenusAndPrices,
                              "The products allowed at each position of a menu."),
    Declared<AutoProductRecord>("", "autoproduct", CatalogueSection::ProductsMenusAndPrices,
                                "Products that are added automatically."),
    Declared<FastPageProductRecord>("", "fastpageproduct", CatalogueSection::ProductsMenusAndPrices,
                                    "The products on the fast pages of the sales screen."),
    Declared<ProductBarcodeRecord>("", nullptr, CatalogueSection::ProductsMenusAndPrices,
                                   "Further bar codes of products, beside their own `bar_code`."),
    Declared<UnitRecord>("", nullptr, CatalogueSection::ProductsMenusAndPrices,
                         "Units of measure. A change rebuilds `explodedproductpart`."),
    Declared<ProductPartRecord>("", nullptr, CatalogueSection::ProductsMenusAndPrices,
                                "What a product is made of. A change rebuilds `explodedproductpart`."),
    Declared<ExplodedProductPartRecord>(
        "", nullptr, CatalogueSection::ProductsMenusAndPrices,
        "Derived from `productpart` and `unit`; registered, but held in memory only.", "", false),
    Declared<WarehouseRecord>("", "warehouse", CatalogueSection::ProductsMenusAndPrices,
                              "Warehouses; the first one not deleted is the default."),
    Declared<WarehouseZoneRecord>("", "warehousezone", CatalogueSection::ProductsMenusAndPrices,
                                  "The warehouse that supplies each print zone of a local."),
    Declared<HappyHourRecord>("", "happyhour", CatalogueSection::ProductsMenusAndPrices,
                              "Happy hours; filled by imports only."),
    Declared<DailyMenuRecord>("", "daily", CatalogueSection::ProductsMenusAndPrices,
                              "The daily menu of the meals; filled by imports only."),
    Declared<DailyReserveRecord>("", "dailyreserve", CatalogueSection::ProductsMenusAndPrices,
                                 "Meals reserved and consumed."),
    Declared<UidCountRecord>("", nullptr, CatalogueSection::ProductsMenusAndPrices,
                             "Sequence numbers of the UID codes printed on meal tickets."),
    Declared<EmployeeRecord>("", "employee", CatalogueSection::EmployeesAndAccess, "The employees."),
    Declared<AccessRightRecord>(
        "", "foaccess", CatalogueSection::EmployeesAndAccess,
        "Rights per access level. Without a record an operation is allowed, except 326 and 530."),
    Declared<ReportAccessRecord>("", nullptr, CatalogueSection::EmployeesAndAccess,
                                 "Reports per access level. Without a record a report is allowed."),
    Declared<ExclusionRecord>("", "exclusion", CatalogueSection::EmployeesAndAccess,
                              "Things that are barred; a record's presence is the rule."),
    Declared<ShortEmployeeCodeRecord>("", nullptr, CatalogueSection::EmployeesAndAccess,
                                      "Short employee numbers for hand-helds."),
    Declared<PasswordMissesRecord>("", nullptr, CatalogueSection::EmployeesAndAccess, "Failed logins."),
    Declared<MessageRecord>("l", nullptr, CatalogueSection::EmployeesAndAccess,
                            "Messages between employees."),
    Declared<ClientRecord>("", "client", CatalogueSection::ClientsAndCards,
                           "Clients with an account or a card."),
    Declared<FiscalDataRecord>("", nullptr, CatalogueSection::ClientsAndCards,
                               "Names and addresses given for invoices."),
    Declared<OldFiscalDataRecord>("", nullptr, CatalogueSection::ClientsAndCards,
                                  "Older form of `fiscaldata`; start-up moves its records there."),
    Declared<OldestFiscalDataRecord>("", nullptr, CatalogueSection::ClientsAndCards,
                                     "Oldest form of `fiscaldata`; start-up moves its records there."),
    Declared<CardSeriesRecord>("", nullptr, CatalogueSection::ClientsAndCards,
                               "Ranges of consumption cards; a card's number is its table number. 348 bytes, "
                               "`minvalue` at offset 64."),
    Declared<CountryCodeRecord>("", nullptr, CatalogueSection::ClientsAndCards, "Country codes."),
    Declared<LocalRecord>(
        "", "local", CatalogueSection::LocalsAndTables, "The locals (areas, rooms) and their tables.",
        R"("Option" is the `conf_id` under which an import sets the bit; "type" is the `local_type` of an imported local.

| Word | Bit | Set by | Effect |
|---|---|---|---|
| `mloc_autf` | 0x2 | option 14 | the sales screen closes once the table is closed |
| `mloc_autf` | 0x4 | option 1 | the bill is printed after every request |
| `mloc_autf` | 0x8 | option 15 | paying needs the number of guests |
| `mloc_autf` | 0x10 | option 8 | a request closes the table at once |
| `mloc_autf` | 0x20 | option 4 | the bill is printed after a cancellation |
| `mloc_autf` | 0x40 | option 2 | a partial payment prints its bill |
| `mloc_autf` | 0x80 | option 6 | a partial bill by hand-held is always a printed document |
| `mloc_autf` | 0x100 | type 4 | delivery local |
| `mloc_autf` | 0x200 | option 5 | the bill is printed when the document is registered |
| `mloc_autf` | 0x800 | option 19 | products that an ordered product expands into cost nothing |
| `mloc_autf` | 0x1000 | type 3 | employee-consumption local |
| `mloc_autf` | 0x4000 | option 7 | every payment prints a document |
| `mloc_autf` | 0x8000 | option 11 | prices and menu supplements are kept without tax |
| `mloc_autf` | 0x10000 | type 1 | quantity mode of the sales screen |
| `mloc_autf` | 0x20000 | option 22 | a hand-held must give the guests when it opens a table |
| `mloc_autf` | 0x40000 | option 24 | only orders with components go to the kitchen |
| `mloc_autf` | 0x80000 | option 31 | the sales screen shows the meal button |
| `mloc_autf` | 0x200000 | option 25 | side-list layout of the sales screen |
| `mloc_autf` | 0x400000 | option 26 | a table is used once a day |
| `mloc_autf` | 0x800000 | option 27 | documents are handled by external software and get type 8 |
| `mloc_autf` | 0x1000000 | option 21 | the guests are asked first |
| `mloc_autf` | 0x2000000 | option 28 | equal lines are not merged |
| `mloc_autf` | 0x4000000 | option 23 | zero guests is accepted |
| `mloc_autf` | 0x8000000 | option 29 | menus are not composed from hand-held entries, and their components may be removed |
| `mloc_autf` | 0x10000000 | option 32 | the amount paid must be typed |
| `mloc_autf` | 0x20000000 | option 33 | the sales screen closes after every request |
| `mloc_autf` | 0x1, 0x400, 0x2000, 0x100000 | options 16, 18, 20, 17 | stored only |
| `mloc_aut2` | 0x1 | option 12 | order monitors show the order while it is entered |
| `mloc_aut2` | 0x2 | type 2 | quick mode, paid at the counter |
| `mloc_aut2` | 0x4 | option 30 | automatic local, whose tables may stay open over the day close |
| `mloc_aut2` | 0x8 | type 5 | refund local |
| `mloc_aut2` | 0x10 | type 6 | table mode of the sales screen |
| `mloc_aut2` | 0x20 | option 34 | stored only |
| `mloc_aut2` | 0x40 | | the subtotal button opens the partial subtotal |)"),
    Declared<LocalSettingRecord>("", nullptr, CatalogueSection::LocalsAndTables,
                                 "Numbered options of a local; `GetAreaParam` reads them. Options 1 to 34 "
                                 "take effect through `orvttloc`."),
    Declared<TableNameRecord>("", "tablename", CatalogueSection::LocalsAndTables, "Display names of tables."),
    Declared<TableMapRecord>("", "tablemap", CatalogueSection::LocalsAndTables,
                             "The areas of the graphical table map."),
    Declared<TableMapPointRecord>(
        "", "orvttpoints", CatalogueSection::LocalsAndTables,
        "Where the tables lie on an area's picture; a table may have several points."),
    Declared<ReservationRecord>(
        "", "reservation", CatalogueSection::LocalsAndTables,
        "Table reservations. A change refreshes the table map; nothing reads the records."),
    Declared<PaymentMethodRecord>("", nullptr, CatalogueSection::Payments,
                                  "The payment methods. The alias `paymethod` is another table."),
    Declared<CelupayTransaction>("w", nullptr, CatalogueSection::Payments,
                                 "Wallet and `QPS` transactions (`CelupayTransaction`)."),
    Declared<GloryOperationRecord>("1g", nullptr, CatalogueSection::Payments,
                                   "The day's completed operations of a Glory cash machine."),
    Declared<ParamRecord>("", "property", CatalogueSection::ParametersTerminalsAndPrinting,
                          "Parameters (`ParamRecord`), in `config\\orvtsc01.000`; opened before all other "
                          "tables, together with `orvttpos`."),
    Declared<TypedParamRecord>("", "param", CatalogueSection::ParametersTerminalsAndPrinting,
                               "Typed parameters: small coded lists, told apart by their type.",
                               R"(| Type | Holds |
|---|---|
| 0 | survey settings SVON, SVID, SVTT in `param_value` |
| ATR1, ATR2, ATR3 | names of document attributes |
| CATP, TRTP | cancellation and transfer reasons |
| CLOS | code MONTH: the month last printed, in `reserved1` |
| CMFX | commission options offered at clock-out |
| DSMK | empty code: the document-series mask, in `description` |
| FCVL | face values of notes and coins, in `param_value` |
| GCOE | employees' commission groups |
| GDSC, GDSM | clients' discount groups; entries under a two-number key |
| GLOR | code ENDMODE: the last end-of-day mode, in `reserved1` |
| MACR | products whose lines go to every print zone; the product code is in `description` or `param_value` |
| MIVA | per tax code: exemption reason in `description`, exemption code (M and two digits) in `text` |
| MPAG | payment methods of older files; start-up converts and erases them |
| NACS | access levels: name in `description`, hourly cost in `param_value` |
| PAGR | names of the fast pages |
| QCLI, ZONA | client classes and zones |
| SAFT | code CAE: activity code in `description`; code SAFTPA: output folder in `extended_description` |
| TIVA | per tax code: rate in `param_value`, the fiscal printer's tax identifier in `description` |
| TPRC | names of the price levels |
| USPR | code DFLT: default footer text, in `extended_description` |
| VSTL | code AGREEMENT: `reserved1` is 1 once the sales upload was agreed |)"),
    Declared<TerminalRecord>("", nullptr, CatalogueSection::ParametersTerminalsAndPrinting,
                             "The terminals of the site; opened before all other tables."),
    Declared<FunctionKeyRecord>("", nullptr, CatalogueSection::ParametersTerminalsAndPrinting,
                                "Function keys and key macros of each terminal."),
    Declared<PrintZoneRecord>(
        "", "printzone", CatalogueSection::ParametersTerminalsAndPrinting,
        "Printer routes and, under negative zones, their settings. A local key is origin × 1000 + local. "
        "`PrinterAssignment` records are its routes of zones 1 and 2.",
        R"(| `zimp_czon` | `zimp_cloc` | `zimp_cimp` |
|---|---|---|
| 0 to 99 | local key | a printer for the zone's order tickets; zone 1 also receives documents, zone 2 bills |
| -1 | zone | ticket mode 1 to 7, default 3 |
| -2 | zone | line layout, default 1 |
| -3 | zone | 1 lists the zone's lines on other sharing zones' tickets |
| -4 | zone | layout of those shared lines, default 1 |
| -5 | local key | `cd_doc` of the layout for bills and validation slips, default 1 |
| -6 | local key | `cd_doc` of the layout for documents, default 1 |
| -7 | printer × 10000 + local × 100 + zone | ticket mode in place of -1 |
| -8 | as -7 | line layout in place of -2 |
| -9 | zone | layout of component lines, default 1 |)"),
    Declared<DocLayoutRecord>(
        "", "doclayout", CatalogueSection::ParametersTerminalsAndPrinting,
        "Column layouts of order tickets and bills: one record for the layout and one per printed field."),
    Declared<ListReportRecord>("", nullptr, CatalogueSection::ParametersTerminalsAndPrinting,
                               "User-defined list reports."),
    Declared<ListReportColumnRecord>("", nullptr, CatalogueSection::ParametersTerminalsAndPrinting,
                                     "The columns of a list report."),
    Declared<TicketRecord>("", nullptr, CatalogueSection::ParametersTerminalsAndPrinting,
                           "Promotional tickets."),
    Declared<TicketTextRecord>("", nullptr, CatalogueSection::ParametersTerminalsAndPrinting,
                               "The text of a promotional ticket."),
    Declared<BeverageCreditRecord>("", nullptr, CatalogueSection::DispensersAndSensors,
                                   "Drinks paid for and not yet poured."),
    Declared<SensorRecord>("", nullptr, CatalogueSection::DispensersAndSensors, "The wireless sensors."),
    Declared<SensorAreaRecord>("", nullptr, CatalogueSection::DispensersAndSensors,
                               "Control areas that group the sensors."),
    Declared<AreaLimitRecord>("", nullptr, CatalogueSection::DispensersAndSensors,
                              "Alarm limits of a control area."),
    Declared<MeasureRecord>("m", nullptr, CatalogueSection::DispensersAndSensors,
                            "One record per sensor, reading type and quarter of an hour."),
    Declared<TaxRecord>("", "tax", CatalogueSection::TablesThatAreOnlyKept,
                        "Imported tax rates, in `files\\iva.dat`. Sales take their rates from `param` TIVA."),
    Declared<ExpenseAccountRecord>("", "expenseaccount", CatalogueSection::TablesThatAreOnlyKept,
                                   "Imported expense accounts, in `files\\ccontas.dat`."),
    Declared<ImportedPayMethodRecord>(
        "", "paymethod", CatalogueSection::TablesThatAreOnlyKept,
        "An imported back-office list, in `files\\fps.dat`. Sales use `paymentmethod`."),
    Declared<TempOrderRecord>(
        "", "temporder", CatalogueSection::TablesThatAreOnlyKept,
        "Delivery orders in progress. Start-up raises counter 32 from the lowest `proc`."),
    Declared<RemoteClientRecord>("", "remoteclient", CatalogueSection::TablesThatAreOnlyKept,
                                 "Remote clients."),
    Declared<StreetRecord>("", nullptr, CatalogueSection::TablesThatAreOnlyKept, "Street list."),
    Declared<FinancialClosingRecord>("", nullptr, CatalogueSection::TablesThatAreOnlyKept,
                                     "Financial closings."),
    Declared<PayMethodBalanceRecord>(
        "", nullptr, CatalogueSection::TablesThatAreOnlyKept,
        "Balances per payment method; start-up renames an older `ibersald.000` to this table's file."),
    Declared<EnvelopeRecord>("", nullptr, CatalogueSection::TablesThatAreOnlyKept, "Envelopes."),
    Declared<EnvelopeOperationRecord>("", nullptr, CatalogueSection::TablesThatAreOnlyKept,
                                      "Operations on envelopes."),
    Declared<OrvttwanRecord>("", nullptr, CatalogueSection::TablesThatAreOnlyKept,
                             "Kept for files that hold it."),
    Declared<OfflineLoyaltyRecord>("", nullptr, CatalogueSection::TablesThatAreOnlyKept,
                                   "Loyalty events not yet delivered."),
    Declared<AenaTransactionRecord>("1a", nullptr, CatalogueSection::TablesThatAreOnlyKept,
                                    "Transactions reported to the airport concession."),
    Declared<CttReceiptRecord>("", nullptr, CatalogueSection::TablesThatAreOnlyKept, "Electronic receipts."),
    Declared<ProdProductRecord>("", nullptr, CatalogueSection::TablesThatAreOnlyKept,
                                "Production planning: products. Start-up attaches a listener to it."),
    Declared<ProdChainRecord>("", nullptr, CatalogueSection::TablesThatAreOnlyKept,
                              "Production planning: what a product requires."),
    Declared<ProdResourceUsageRecord>("", nullptr, CatalogueSection::TablesThatAreOnlyKept,
                                      "Production planning: resources that a product uses."),
    Declared<ProdResourceRecord>("", nullptr, CatalogueSection::TablesThatAreOnlyKept,
                                 "Production planning: resources."),
    Declared<ProdGroupRecord>("", nullptr, CatalogueSection::TablesThatAreOnlyKept,
                              "Production planning: batches."),
    Declared<ProdEventRecord>("v", nullptr, CatalogueSection::TablesThatAreOnlyKept,
                              "Production planning: events."),
};

// The tables that the catalogue opens, in the order in which it opens them.
constexpr std::string_view kOpenOrder[] = {
    "fdocheader",
    "fdochash",
    "fdocdetail",
    "docdetailinfo",
    "fdocfooter",
    "cashier",
    "session",
    "orvtmart",
    "orvtmfam",
    "orvtmemp",
    "orvtmcli",
    "orvttprm",
    "orvtmarm",
    "paymentmethod",
    "orvtdlvr",
    "orvttrct",
    "orvtruas",
    "fechofin",
    "fcbalance",
    "files.iva_dat",
    "files.ccontas_dat",
    "orvtenv",
    "orvtenvo",
    "files.fps_dat",
    "comempcode",
    "orvtaccs",
    "orvtrepaccs",
    "orvtttec",
    "orvttpag",
    "orvthapy",
    "orvtexcl",
    "orvtdiar",
    "orvttres",
    "orvtprom",
    "orvtcaix",
    "cashiertransport",
    "orvtdata",
    "orvttzar",
    "orvttcdc",
    "orvttwan",
    "orvttloc",
    "localsetting",
    "orvttaut",
    "orvttali",
    "orvtses",
    "orvttclk",
    "orvtlsdc",
    "orvtlscp",
    "orvtrsv",
    "orvttzon",
    "orvttmap",
    "orvtpnt",
    "orvtdlyc",
    "orvtbev",
    "uidcount",
    "ticket",
    "tickettx",
    "fiscaldata",
    "fiscaldt",
    "tfiscald",
    "offlineloyalty",
    "subdetail",
    "subdocdetail",
    "sensor",
    "sensorarea",
    "arealimit",
    "measure",
    "prodproduct",
    "prodchain",
    "prodresusage",
    "prodresource",
    "prodgroup",
    "prodevents",
    "explodedproductpart",
    "unit",
    "productpart",
    "cardseries",
    "message",
    "productbarcode",
    "celupaytrans",
    "refundedquantity",
    "auxdocheader",
    "auxdocmov",
    "doccounter",
    "passwdmisses",
    "docheaderextra",
    "docdetailextra",
    "docarchiveheader",
    "docarchivedetail",
    "aenatransaction",
    "countrycode",
    "glory",
    "dayclosures",
    "cttreceipts",
};

constexpr CatalogueAlias kAliases[] = {
    {"files.data.product", "orvtmart"},
    {"files.data.family", "orvtmfam"},
    {"files.data.employee", "orvtmemp"},
    {"files.data.client", "orvtmcli"},
    {"files.data.warehouse", "orvtmarm"},
    {"files.data.param", "orvttprm"},
    {"files.data.temporder", "orvtdlvr"},
    {"files.data.remoteclient", "orvttrct"},
    {"files.data.foaccess", "orvtaccs"},
    {"files.data.property", "config.orvtsc01"},
    {"files.data.fastpageproduct", "orvttpag"},
    {"files.data.happyhour", "orvthapy"},
    {"files.data.exclusion", "orvtexcl"},
    {"files.data.daily", "orvtdiar"},
    {"files.data.dailyreserve", "orvttres"},
    {"files.data.promotion", "orvtprom"},
    {"files.data.cashierdef", "orvtcaix"},
    {"files.data.warehousezone", "orvttzar"},
    {"files.data.doclayout", "orvttcdc"},
    {"files.data.local", "orvttloc"},
    {"files.data.autoproduct", "orvttaut"},
    {"files.data.tablename", "orvttali"},
    {"files.data.cursession", "orvtses"},
    {"files.data.reservation", "orvtrsv"},
    {"files.data.printzone", "orvttzon"},
    {"files.data.tablemap", "orvttmap"},
    {"files.data.orvttpoints", "orvtpnt"},
    {"files.data.tax", "files.iva_dat"},
    {"files.data.expenseaccount", "files.ccontas_dat"},
    {"files.data.paymethod", "files.fps_dat"},
};

struct OpenOrderList {
    const CatalogueTable* tables[std::size(kOpenOrder)];
};

OpenOrderList BuildOpenOrder() {
    OpenOrderList list{};
    for (size_t i = 0; i < std::size(kOpenOrder); ++i) {
        list.tables[i] = FindCatalogueTable(kOpenOrder[i]);
        if (!list.tables[i]) CriticalError("Table catalogue: an opened table is not declared");
    }
    return list;
}

constexpr std::string_view kDataPrefix = "files.data.";

}  // namespace

const char* CatalogueSectionTitle(CatalogueSection section) {
    switch (section) {
        case CatalogueSection::SalesDocuments:
            return "Sales documents";
        case CatalogueSection::CashiersSessionsAndTheBusinessDay:
            return "Cashiers, sessions and the business day";
        case CatalogueSection::ProductsMenusAndPrices:
            return "Products, menus and prices";
        case CatalogueSection::EmployeesAndAccess:
            return "Employees and access";
        case CatalogueSection::ClientsAndCards:
            return "Clients and cards";
        case CatalogueSection::LocalsAndTables:
            return "Locals and tables";
        case CatalogueSection::Payments:
            return "Payments";
        case CatalogueSection::ParametersTerminalsAndPrinting:
            return "Parameters, terminals and printing";
        case CatalogueSection::DispensersAndSensors:
            return "Dispensers and sensors";
        case CatalogueSection::TablesThatAreOnlyKept:
            return "Tables that are only kept";
    }
    return "";
}

std::span<const CatalogueTable> CatalogueTables() { return kTables; }

std::span<const CatalogueTable* const> CatalogueOpenOrder() {
    static const OpenOrderList list = BuildOpenOrder();
    return list.tables;
}

std::span<const CatalogueAlias> CatalogueAliases() { return kAliases; }

const CatalogueTable* FindCatalogueTable(std::string_view name) {
    if (name.starts_with(kDataPrefix)) name.remove_prefix(kDataPrefix.size());
    for (const CatalogueTable& table : kTables) {
        if (name == table.name) return &table;
    }
    for (const CatalogueAlias& alias : kAliases) {
        if (std::string_view(alias.alias).substr(kDataPrefix.size()) == name)
            return FindCatalogueTable(alias.table);
    }
    return nullptr;
}
