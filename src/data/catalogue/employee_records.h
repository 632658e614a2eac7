/*
 * Holds who works at the site and what each may do, with a field list per table handed to
 * `ORVANTO_RECORD`. An employee's `category` is the access level that both rights tables use as
 * `group_code`, so rights belong to levels, not to persons. The defaults run in opposite
 * directions: a missing right generally allows, whereas an exclusion bars by being there. In an
 * exclusion, `entity` means nothing without `entity_type`, since product 5 and employee 5 share
 * the same code. Relations call the employee table "employee", although its record is declared
 * with the name "orvtmemp".
 */
#pragma once
// Employees, access rights, exclusions and messages. Each table is declared once here;
// data-dictionary.md in docs/ is generated from these declarations.
#include "data/tables/record_declaration.h"

// orvtmemp: The employees.
#define EMPLOYEE_RECORD_FIELDS(F)                                                                            \
    F(code, 'N', 6, 0, kKey, kNoRelation, "employee code")                                                   \
    F(name, 'C', 40, 0, kData, kNoRelation, "full name")                                                     \
    F(internal_name, 'C', 16, 0, kData, kNoRelation, "name on buttons, lists and logs")                      \
    F(identification, 'C', 20, 0, kData, kNoRelation, "identity text printed on withdrawals")                \
    F(category, 'E', 1, 0, kData, Refers("param", "code", "param_type", "NACS"), "access level")             \
    F(passwfo, 'E', 4, 0, kData, kNoRelation,                                                                \
      "scrambled numeric password; 100000000 is added when it is due for change; -1 for no old password to " \
      "ask (in an import: keep the stored one)")                                                             \
    F(card_number, 'N', 10, 0, kData, kNoRelation, "identification card, 0 for none")                        \
    F(dictionary, 'C', 5, 0, kData, kNoRelation, "interface language; blank for the site's")                 \
    F(button_color, 'N', 6, 0, kData, kNoRelation, "colour of the employee's button and lines")              \
    F(table_group, 'C', 64, 0, kData, kNoRelation,                                                           \
      "`RangeSet` text of the tables the employee may serve; blank allows none")                             \
    F(cashierfund, 'M', 6, 2, kData, kNoRelation, "personal starting fund for a cashier")                    \
    F(update_cc, 'L', 1, 0, kData, kNoRelation,                                                              \
      "the session balance is settled against the employee's account at clock-out")                          \
    F(comission_code, 'N', 2, 0, kData, Refers("param", "code", "param_type", "GCOE"), "commission group")   \
    F(offer_price_code, 'N', 1, 0, kData, Refers("param", "code", "param_type", "TPRC"),                     \
      "price level at which offers are charged, 0 for the line's price")                                     \
    F(perc_offer_price, 'N', 3, 2, kData, kNoRelation, "percentage of an offer charged to the employee")     \
    F(base_offer, 'M', 10, 2, kData, kNoRelation, "offers free of charge per session")                       \
    F(consumption_price, 'N', 1, 0, kData, Refers("param", "code", "param_type", "TPRC"),                    \
      "price level of the employee's own consumption, 0 for the table's")                                    \
    F(perc_consumption_price, 'N', 3, 2, kData, kNoRelation,                                                 \
      "percentage of that price that the employee pays")                                                     \
    F(base_consumption, 'M', 10, 2, kData, kNoRelation, "consumption free of charge per session")            \
    F(changed, 'L', 1, 0, kData, kNoRelation, "changed since the last export")                               \
    F(deleted, 'L', 1, 0, kData, kNoRelation, "deleted")                                                     \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")                                                      \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")                                                      \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")                                                      \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")                                                      \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused")                                                      \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")                                                      \
    F(unused7, 'C', 1, 0, kData, kNoRelation, "unused")                                                      \
    F(unused8, 'C', 1, 0, kData, kNoRelation, "unused")                                                      \
    F(unused9, 'C', 1, 0, kData, kNoRelation, "unused")                                                      \
    F(unused10, 'C', 1, 0, kData, kNoRelation, "unused")                                                     \
    F(unused11, 'C', 1, 0, kData, kNoRelation, "unused")                                                     \
    F(unused12, 'C', 1, 0, kData, kNoRelation, "unused")                                                     \
    F(unused13, 'C', 1, 0, kData, kNoRelation, "unused")                                                     \
    F(unused14, 'C', 1, 0, kData, kNoRelation, "unused")                                                     \
    F(unused15, 'C', 1, 0, kData, kNoRelation, "unused")                                                     \
    F(unused16, 'C', 1, 0, kData, kNoRelation, "unused")                                                     \
    F(unused17, 'C', 1, 0, kData, kNoRelation, "unused")                                                     \
    F(unused18, 'C', 1, 0, kData, kNoRelation, "unused")                                                     \
    F(unused19, 'C', 1, 0, kData, kNoRelation, "unused")                                                     \
    F(unused20, 'C', 1, 0, kData, kNoRelation, "unused")
// `passwfo` mixes a value with two marks: a scrambled 1234 that is due for change is stored as
// 100001234, and -1 is no password at all, so test for -1 before taking the 100000000 off. Zero is
// a special case in both price levels: the line's price for offers, the table's for own
// consumption. The percentages are the part the employee pays; 30 on an offer of 10.00 charges
// 3.00. A blank `table_group` bars every table, so a new employee needs one. Deletion is a flag,
// so lists have to filter on `deleted`.
ORVANTO_RECORD(EmployeeRecord, "orvtmemp", EMPLOYEE_RECORD_FIELDS)
#undef EMPLOYEE_RECORD_FIELDS

// orvtaccs: Rights per access level. Without a record an operation is allowed, except 326 and 530.
#define ACCESS_RIGHT_RECORD_FIELDS(F)                                                             \
    F(group_code, 'N', 2, 0, kKey, Refers("param", "code", "param_type", "NACS"), "access level") \
    F(access_id, 'N', 4, 0, kKey, kNoRelation, "operation code")                                  \
    F(allow, 'N', 1, 0, kData, kNoRelation, "0 denied, otherwise allowed")
ORVANTO_RECORD(AccessRightRecord, "orvtaccs", ACCESS_RIGHT_RECORD_FIELDS)
#undef ACCESS_RIGHT_RECORD_FIELDS

// orvtrepaccs: Reports per access level. Without a record a report is allowed.
#define REPORT_ACCESS_RECORD_FIELDS(F)                                                            \
    F(group_code, 'N', 2, 0, kKey, Refers("param", "code", "param_type", "NACS"), "access level") \
    F(report_file, 'C', 255, 0, kKey, kNoRelation, "path of the report definition")               \
    F(allow, 'N', 1, 0, kData, kNoRelation, "0 denied, otherwise allowed")
ORVANTO_RECORD(ReportAccessRecord, "orvtrepaccs", REPORT_ACCESS_RECORD_FIELDS)
#undef REPORT_ACCESS_RECORD_FIELDS

// orvtexcl: Things that are barred; a record's presence is the rule.
#define EXCLUSION_RECORD_FIELDS(F)                                                                         \
    F(local_code, 'N', 2, 0, kKey, kNoRelation, "the terminal (`ex_type` 0), the local (1), else 0")       \
    F(ex_type, 'N', 1, 0, kKey, kNoRelation,                                                               \
      "0 barred at a terminal, 1 barred at a local, 2 sold only inside a menu, 3 blacklisted")             \
    F(entity, 'E', 6, 0, kKey, kNoRelation,                                                                \
      "code of what is barred; operation kinds are 1 quantity entry, 2 transfer, 3 billing, 4 cancelling " \
      "or crediting a closed document, 6 transfer from")                                                   \
    F(entity_type, 'N', 1, 0, kKey, kNoRelation,                                                           \
      "0 product, 1 employee, 2 family, 3 operation kind, 4 table or card")                                \
    F(entity_aux, 'E', 6, 0, kKey, kNoRelation,                                                            \
      "the employee to whom a barred operation kind applies; 0 for everybody and in all other rules")      \
    F(entity_type_aux, 'N', 1, 0, kKey, kNoRelation, "1 when `entity_aux` names an employee, else 0")
ORVANTO_RECORD(ExclusionRecord, "orvtexcl", EXCLUSION_RECORD_FIELDS)
#undef EXCLUSION_RECORD_FIELDS

// comempcode: Short employee numbers for hand-helds.
#define SHORT_EMPLOYEE_CODE_RECORD_FIELDS(F)                              \
    F(slot, 'N', 2, 0, kKey, kNoRelation, "1 to 91; keyed as 900 + slot") \
    F(code, 'N', 6, 0, kData, Refers("employee", "code"), "0 for an empty slot")
ORVANTO_RECORD(ShortEmployeeCodeRecord, "comempcode", SHORT_EMPLOYEE_CODE_RECORD_FIELDS)
#undef SHORT_EMPLOYEE_CODE_RECORD_FIELDS

// passwdmisses: Failed logins.
#define PASSWORD_MISSES_RECORD_FIELDS(F)                    \
    F(emp, 'N', 6, 0, kKey, Refers("employee", "code"), "") \
    F(misses, 'N', 4, 0, kData, kNoRelation, "wrong passwords since the last right one")
ORVANTO_RECORD(PasswordMissesRecord, "passwdmisses", PASSWORD_MISSES_RECORD_FIELDS)
#undef PASSWORD_MISSES_RECORD_FIELDS

// message: Messages between employees.
#define MESSAGE_RECORD_FIELDS(F)                                                                     \
    F(id, 'N', 9, 0, kKey, kNoRelation, "from counter 13")                                           \
    F(seq_number, 'N', 4, 0, kKey, kNoRelation, "record number within the message")                  \
    F(dest_terminal, 'N', 6, 0, kData, kNoRelation, "terminal addressed, 0 for none")                \
    F(dest_employee, 'N', 6, 0, kData, Refers("employee", "code"), "employee addressed, 0 for none") \
    F(is_read, 'L', 1, 0, kData, kNoRelation, "the addressee has seen it")                           \
    F(text, 'C', 127, 0, kData, kNoRelation, "the text")                                             \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")                                              \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")                                              \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")                                              \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")                                              \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused")                                              \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(MessageRecord, "message", MESSAGE_RECORD_FIELDS)
#undef MESSAGE_RECORD_FIELDS
