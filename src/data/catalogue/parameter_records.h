#pragma once
// Parameters, terminals, function keys, print routes and list reports. Each table is declared once here;
// data-dictionary.md in docs/ is generated from these declarations.
#include "data/tables/record_declaration.h"

// config.orvtsc01: Parameters (`ParamRecord`), in `config\orvtsc01.000`; opened before all other tables,
// together with `orvttpos`.
#define PARAM_RECORD_FIELDS(F)                                                                          \
    F(codigo, 'N', 6, 0, kKey, kNoRelation,                                                             \
      "0 for the whole site, else a terminal; for some codes a local (TXSERV, LOCLIM, MINFAC, TXFREE, " \
      "LCLCLR), cashier (GCXAUT), employee (EMPAUT, CXDEMP), origin (ORIGNM) or printer (OPSNSP)")      \
    F(tipo, 'C', 6, 0, kKey, kNoRelation, "parameter code, upper case")                                 \
    F(dscr, 'C', 20, 0, kData, kNoRelation, "text value; numbers outside -9 to 99 go here")             \
    F(valor, 'N', 2, 0, kData, kNoRelation, "integer value")
ORVANTO_RECORD(ParamRecord, "config.orvtsc01", PARAM_RECORD_FIELDS)
#undef PARAM_RECORD_FIELDS

// orvttprm: Typed parameters: small coded lists, told apart by their type.
#define TYPED_PARAM_RECORD_FIELDS(F)                                                        \
    F(param_type, 'C', 4, 0, kKey, kNoRelation, "the list, below")                          \
    F(code, 'C', 10, 0, kKey, kNoRelation,                                                  \
      "code within the list; numbers are written \"%d\", except \"%3d\" for CATP and TRTP") \
    F(description, 'C', 20, 0, kData, kNoRelation, "name or text value")                    \
    F(param_value, 'N', 10, 2, kData, kNoRelation, "numeric value")                         \
    F(text, 'C', 4, 0, kData, kNoRelation, "short text")                                    \
    F(changed, 'L', 1, 0, kData, kNoRelation, "changed since the last export")              \
    F(deleted, 'L', 1, 0, kData, kNoRelation, "deleted")                                    \
    F(deleted_date, 'D', 10, 0, kData, kNoRelation, "day of the deletion")                  \
    F(reserved1, 'N', 9, 0, kData, kNoRelation, "integer value of some lists")              \
    F(reserved2, 'N', 9, 0, kData, kNoRelation, "spare integer")                            \
    F(extended_description, 'C', 80, 0, kData, kNoRelation, "long text")
ORVANTO_RECORD(TypedParamRecord, "orvttprm", TYPED_PARAM_RECORD_FIELDS)
#undef TYPED_PARAM_RECORD_FIELDS

// orvttpos: The terminals of the site; opened before all other tables.
#define TERMINAL_RECORD_FIELDS(F)                                                                            \
    F(mpos_codg, 'N', 6, 0, kKey, kNoRelation, "terminal number; 1 is the master")                           \
    F(mpos_nome, 'C', 20, 0, kData, kNoRelation, "name")                                                     \
    F(mpos_tipo, 'N', 1, 0, kData, kNoRelation,                                                              \
      "0 required (its loss stops the others), 1 its loss is reported, 2 and above not watched; 3 also has " \
      "no toolbar options")                                                                                  \
    F(mpos_ttec, 'N', 3, 0, kData, kNoRelation,                                                              \
      "keyboard layout 1 to 50; above 50 the on-screen keyboard with layout 101 less the value; 0 counts "   \
      "as 100")                                                                                              \
    F(mpos_talt, 'N', 3, 0, kData, kNoRelation, "alternate layout, 0 for none")                              \
    F(mpos_rato, 'N', 1, 0, kData, kNoRelation, "non-zero: the pointer is enabled")                          \
    F(mpos_tscr, 'N', 1, 0, kData, kNoRelation, "kind of touch screen; 2 and 3 hide the cursor")             \
    F(mpos_clbm, 'N', 1, 0, kData, kNoRelation,                                                              \
      "calibration mode: 0 scales in 16384ths, 1 in 500ths, 2 as 1 with the axes swapped")                   \
    F(mpos_scxa, 'N', 9, 0, kData, kNoRelation, "x scale")                                                   \
    F(mpos_scxb, 'N', 9, 0, kData, kNoRelation, "x offset")                                                  \
    F(mpos_scya, 'N', 9, 0, kData, kNoRelation, "y scale")                                                   \
    F(mpos_scyb, 'N', 9, 0, kData, kNoRelation, "y offset")
ORVANTO_RECORD(TerminalRecord, "orvttpos", TERMINAL_RECORD_FIELDS)
#undef TERMINAL_RECORD_FIELDS

// orvtttec: Function keys and key macros of each terminal.
#define FUNCTION_KEY_RECORD_FIELDS(F)                                                                         \
    F(mtec_post, 'N', 6, 0, kKey, Refers("orvttpos", "mpos_codg"), "")                                        \
    F(mtec_codg, 'N', 6, 0, kKey, kNoRelation,                                                                \
      "key code; from 4096 up a macro record: the low 12 bits are the key, the rest 1 for the length or n "   \
      "+ 1 for entry n")                                                                                      \
    F(mtec_func, 'N', 2, 0, kData, kNoRelation,                                                               \
      "1 table, 2 employee, 3 product, 4 product list, 5 quantity, 6 delete, 7 clear the request, 8 and 23 "  \
      "request, 9 and 25 bill, 10 pay, 11 price, 12 and 24 cancel, 13 drawer, 16 transfer, 17 registers, "    \
      "18 print, 19 amount paid, 20 partial payment, 21 discount, 22 guests, 26 log out, 27 delivery "        \
      "transfer, 28 print without detail, 30 payment method")                                                 \
    F(mtec_valo, 'N', 6, 0, kData, kNoRelation,                                                               \
      "the function's table, employee, order code, family or method; for a macro its length, or key code × " \
      "256 + character")
ORVANTO_RECORD(FunctionKeyRecord, "orvtttec", FUNCTION_KEY_RECORD_FIELDS)
#undef FUNCTION_KEY_RECORD_FIELDS

// orvttzon: Printer routes and, under negative zones, their settings. A local key is origin × 1000 + local.
// `PrinterAssignment` records are its routes of zones 1 and 2.
#define PRINT_ZONE_RECORD_FIELDS(F)                                                       \
    F(zimp_czon, 'N', 2, 0, kKey, kNoRelation, "print zone 0 to 99, or a setting, below") \
    F(zimp_cloc, 'N', 6, 0, kKey, kNoRelation, "what the record applies to")              \
    F(zimp_cimp, 'N', 6, 0, kKey, kNoRelation, "printer number or the setting's value")
ORVANTO_RECORD(PrintZoneRecord, "orvttzon", PRINT_ZONE_RECORD_FIELDS)
#undef PRINT_ZONE_RECORD_FIELDS

// orvttcdc: Column layouts of order tickets and bills: one record for the layout and one per printed field.
#define DOC_LAYOUT_RECORD_FIELDS(F)                                                                         \
    F(cd_tipo, 'N', 2, 0, kKey, kNoRelation, "0 request, 1 bill or document")                               \
    F(cd_doc, 'N', 2, 0, kKey, kNoRelation, "layout number, 1 to 99")                                       \
    F(cd_campo, 'N', 3, 0, kKey, kNoRelation,                                                               \
      "0 the layout itself, 1 quantity, 2 short name, 3 product, 4 code, 5 unit price, 6 total, 7 tax "     \
      "code, 8 tax, 9 subtotal, 10 total with discount, 11 discount")                                       \
    F(cd_col, 'N', 3, 0, kData, kNoRelation, "layout: line width; field: first column, from 1")             \
    F(cd_size, 'N', 3, 0, kData, kNoRelation, "layout: copies; field: width")                               \
    F(cd_flags, 'E', 3, 0, kData, kNoRelation,                                                              \
      "layout: low 4 bits template index + 1, 0x10 without price, 0x20 with price, 0x40 no price printed, " \
      "0x80 no lines, 0x100 no heading, 0x200 copies set; field: 2 left, 4 right, 6 centred, 0x08 "         \
      "emphasis, 0x10 double size")
ORVANTO_RECORD(DocLayoutRecord, "orvttcdc", DOC_LAYOUT_RECORD_FIELDS)
#undef DOC_LAYOUT_RECORD_FIELDS

// orvtlsdc: User-defined list reports.
#define LIST_REPORT_RECORD_FIELDS(F)                                                   \
    F(lst_codg, 'N', 4, 0, kKey, kNoRelation, "configuration number")                  \
    F(lst_nome, 'C', 20, 0, kData, kNoRelation, "name")                                \
    F(lst_tabl, 'C', 32, 0, kData, kNoRelation, "full name of the listed table")       \
    F(lst_lpp, 'N', 3, 0, kData, kNoRelation, "lines per page; written 0 and ignored") \
    F(lst_cols, 'N', 3, 0, kData, kNoRelation, "line width")
ORVANTO_RECORD(ListReportRecord, "orvtlsdc", LIST_REPORT_RECORD_FIELDS)
#undef LIST_REPORT_RECORD_FIELDS

// orvtlscp: The columns of a list report.
#define LIST_REPORT_COLUMN_RECORD_FIELDS(F)                                              \
    F(lscp_doc, 'N', 4, 0, kKey, Refers("orvtlsdc", "lst_codg"), "")                     \
    F(lscp_codg, 'N', 2, 0, kKey, kNoRelation, "index of the field in the listed table") \
    F(lscp_col, 'N', 3, 0, kData, kNoRelation, "first column, from 1")                   \
    F(lscp_tam, 'N', 2, 0, kData, kNoRelation, "width")                                  \
    F(lscp_just, 'N', 1, 0, kData, kNoRelation, "0 left, 1 centred, 2 right")            \
    F(lscp_tot, 'L', 1, 0, kData, kNoRelation, "the column is totalled")                 \
    F(lscp_limi, 'L', 1, 0, kData, kNoRelation, "the limits apply")                      \
    F(lscp_inf, 'C', 15, 0, kData, kNoRelation, "lower limit")                           \
    F(lscp_sup, 'C', 15, 0, kData, kNoRelation, "upper limit")                           \
    F(lscp_ord, 'L', 1, 0, kData, kNoRelation, "the list is sorted by it")               \
    F(lscp_pri, 'N', 2, 0, kData, kNoRelation, "sort priority; higher decides first")    \
    F(lscp_facA, 'N', 5, 3, kData, kNoRelation, "multiplier")                            \
    F(lscp_facB, 'N', 5, 3, kData, kNoRelation, "addend")
ORVANTO_RECORD(ListReportColumnRecord, "orvtlscp", LIST_REPORT_COLUMN_RECORD_FIELDS)
#undef LIST_REPORT_COLUMN_RECORD_FIELDS

// ticket: Promotional tickets.
#define TICKET_RECORD_FIELDS(F)                          \
    F(code, 'N', 9, 0, kKey, kNoRelation, "ticket code") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")  \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")  \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")  \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")  \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused")  \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")  \
    F(unused7, 'C', 1, 0, kData, kNoRelation, "unused")  \
    F(unused8, 'C', 1, 0, kData, kNoRelation, "unused")  \
    F(unused9, 'C', 1, 0, kData, kNoRelation, "unused")  \
    F(unused10, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused11, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(TicketRecord, "ticket", TICKET_RECORD_FIELDS)
#undef TICKET_RECORD_FIELDS

// tickettx: The text of a promotional ticket.
#define TICKET_TEXT_RECORD_FIELDS(F)                             \
    F(code, 'N', 9, 0, kKey, Refers("ticket", "code"), "")       \
    F(line, 'N', 4, 0, kKey, kNoRelation, "line number, from 1") \
    F(text, 'C', 55, 0, kData, kNoRelation, "the line")
ORVANTO_RECORD(TicketTextRecord, "tickettx", TICKET_TEXT_RECORD_FIELDS)
#undef TICKET_TEXT_RECORD_FIELDS
