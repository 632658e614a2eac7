#pragma once
// Tables that are opened, imported, backed up and queried, but that no operation works with. Each table is
// declared once here; data-dictionary.md in docs/ is generated from these declarations.
#include "data/tables/record_declaration.h"

// files.iva_dat: Imported tax rates, in `files\iva.dat`. Sales take their rates from `param` TIVA.
#define TAX_RECORD_FIELDS(F)                          \
    F(code, 'N', 6, 0, kKey, kNoRelation, "tax code") \
    F(tax, 'N', 3, 2, kData, kNoRelation, "rate in percent")
ORVANTO_RECORD(TaxRecord, "files.iva_dat", TAX_RECORD_FIELDS)
#undef TAX_RECORD_FIELDS

// files.ccontas_dat: Imported expense accounts, in `files\ccontas.dat`.
#define EXPENSE_ACCOUNT_RECORD_FIELDS(F)                     \
    F(code, 'N', 6, 0, kKey, kNoRelation, "code")            \
    F(name, 'C', 40, 0, kData, kNoRelation, "name")          \
    F(sigla, 'C', 10, 0, kData, kNoRelation, "abbreviation") \
    F(used, 'L', 1, 0, kData, kNoRelation, "in use")
ORVANTO_RECORD(ExpenseAccountRecord, "files.ccontas_dat", EXPENSE_ACCOUNT_RECORD_FIELDS)
#undef EXPENSE_ACCOUNT_RECORD_FIELDS

// files.fps_dat: An imported back-office list, in `files\fps.dat`. Sales use `paymentmethod`.
#define IMPORTED_PAY_METHOD_RECORD_FIELDS(F)                                                              \
    F(code, 'N', 6, 0, kKey, kNoRelation, "code")                                                         \
    F(tax, 'N', 3, 2, kData, kNoRelation, "tax")                                                          \
    F(sugest, 'N', 6, 0, kData, kNoRelation, "carried unchanged; also called `sugere` in import packets") \
    F(name, 'C', 40, 0, kData, kNoRelation, "name")                                                       \
    F(used, 'L', 1, 0, kData, kNoRelation, "in use")
ORVANTO_RECORD(ImportedPayMethodRecord, "files.fps_dat", IMPORTED_PAY_METHOD_RECORD_FIELDS)
#undef IMPORTED_PAY_METHOD_RECORD_FIELDS

// orvtdlvr: Delivery orders in progress. Start-up raises counter 32 from the lowest `proc`.
#define TEMP_ORDER_RECORD_FIELDS(F)                                         \
    F(proc, 'N', 10, 0, kKey, kNoRelation, "order number; may be negative") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")                     \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")                     \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")                     \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")                     \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused")                     \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")                     \
    F(unused7, 'C', 1, 0, kData, kNoRelation, "unused")                     \
    F(unused8, 'C', 1, 0, kData, kNoRelation, "unused")                     \
    F(unused9, 'C', 1, 0, kData, kNoRelation, "unused")                     \
    F(unused10, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(TempOrderRecord, "orvtdlvr", TEMP_ORDER_RECORD_FIELDS)
#undef TEMP_ORDER_RECORD_FIELDS

// orvttrct: Remote clients.
#define REMOTE_CLIENT_RECORD_FIELDS(F)                                     \
    F(source, 'N', 6, 0, kKey, kNoRelation, "where the client comes from") \
    F(remote_cod, 'N', 9, 0, kKey, kNoRelation, "the client's code there") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(RemoteClientRecord, "orvttrct", REMOTE_CLIENT_RECORD_FIELDS)
#undef REMOTE_CLIENT_RECORD_FIELDS

// orvtruas: Street list.
#define STREET_RECORD_FIELDS(F)                           \
    F(linha, 'N', 9, 0, kKey, kNoRelation, "line number") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")   \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")   \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")   \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")   \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused")   \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")   \
    F(unused7, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(StreetRecord, "orvtruas", STREET_RECORD_FIELDS)
#undef STREET_RECORD_FIELDS

// fechofin: Financial closings.
#define FINANCIAL_CLOSING_RECORD_FIELDS(F)                   \
    F(dia, 'D', 10, 0, kKey, kNoRelation, "day")             \
    F(codigo, 'N', 6, 0, kKey, kNoRelation, "code")          \
    F(nseq, 'N', 6, 0, kKey, kNoRelation, "sequence number") \
    F(taxa, 'N', 3, 2, kKey, kNoRelation, "rate")            \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")      \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")      \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(FinancialClosingRecord, "fechofin", FINANCIAL_CLOSING_RECORD_FIELDS)
#undef FINANCIAL_CLOSING_RECORD_FIELDS

// fcbalance: Balances per payment method; start-up renames an older `ibersald.000` to this table's file.
#define PAY_METHOD_BALANCE_RECORD_FIELDS(F)                 \
    F(mpag, 'N', 6, 0, kKey, kNoRelation, "payment method") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(PayMethodBalanceRecord, "fcbalance", PAY_METHOD_BALANCE_RECORD_FIELDS)
#undef PAY_METHOD_BALANCE_RECORD_FIELDS

// orvtenv: Envelopes.
#define ENVELOPE_RECORD_FIELDS(F)                                       \
    F(envelope_codigo, 'N', 9, 0, kKey, kNoRelation, "record number")   \
    F(envelope_envcode, 'C', 20, 0, kKey, kNoRelation, "envelope code") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")                 \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(EnvelopeRecord, "orvtenv", ENVELOPE_RECORD_FIELDS)
#undef ENVELOPE_RECORD_FIELDS

// orvtenvo: Operations on envelopes.
#define ENVELOPE_OPERATION_RECORD_FIELDS(F)                          \
    F(envop_operation, 'N', 2, 0, kKey, kNoRelation, "operation")    \
    F(envop_envcode, 'C', 20, 0, kKey, kNoRelation, "envelope code") \
    F(envop_dia, 'D', 10, 0, kKey, kNoRelation, "day")               \
    F(envop_hora, 'C', 5, 0, kKey, kNoRelation, "time of day")       \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")              \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(EnvelopeOperationRecord, "orvtenvo", ENVELOPE_OPERATION_RECORD_FIELDS)
#undef ENVELOPE_OPERATION_RECORD_FIELDS

// orvttwan: Kept for files that hold it.
#define ORVTTWAN_RECORD_FIELDS(F)                       \
    F(codigo, 'N', 6, 0, kKey, kNoRelation, "code")     \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(OrvttwanRecord, "orvttwan", ORVTTWAN_RECORD_FIELDS)
#undef ORVTTWAN_RECORD_FIELDS

// offlineloyalty: Loyalty events not yet delivered.
#define OFFLINE_LOYALTY_RECORD_FIELDS(F)                                  \
    F(process, 'N', 9, 0, kKey, kNoRelation, "the sale's process number") \
    F(event, 'N', 2, 0, kKey, kNoRelation, "kind of event")               \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")                   \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(OfflineLoyaltyRecord, "offlineloyalty", OFFLINE_LOYALTY_RECORD_FIELDS)
#undef OFFLINE_LOYALTY_RECORD_FIELDS

// aenatransaction: Transactions reported to the airport concession.
#define AENA_TRANSACTION_RECORD_FIELDS(F)                       \
    F(code, 'N', 9, 0, kKey, kNoRelation, "transaction number") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")         \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")         \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")         \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")         \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused")         \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")         \
    F(unused7, 'C', 1, 0, kData, kNoRelation, "unused")         \
    F(unused8, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(AenaTransactionRecord, "aenatransaction", AENA_TRANSACTION_RECORD_FIELDS)
#undef AENA_TRANSACTION_RECORD_FIELDS

// cttreceipts: Electronic receipts.
#define CTT_RECEIPT_RECORD_FIELDS(F)                                       \
    F(num_proc, 'N', 9, 0, kKey, kNoRelation, "the sale's process number") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")                    \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")                    \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")                    \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")                    \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused")                    \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(CttReceiptRecord, "cttreceipts", CTT_RECEIPT_RECORD_FIELDS)
#undef CTT_RECEIPT_RECORD_FIELDS

// prodproduct: Production planning: products. Start-up attaches a listener to it.
#define PROD_PRODUCT_RECORD_FIELDS(F)                   \
    F(code, 'N', 6, 0, kKey, kNoRelation, "product")    \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(ProdProductRecord, "prodproduct", PROD_PRODUCT_RECORD_FIELDS)
#undef PROD_PRODUCT_RECORD_FIELDS

// prodchain: Production planning: what a product requires.
#define PROD_CHAIN_RECORD_FIELDS(F)                                  \
    F(product, 'N', 6, 0, kKey, kNoRelation, "product")              \
    F(require, 'N', 6, 0, kKey, kNoRelation, "the product required") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(ProdChainRecord, "prodchain", PROD_CHAIN_RECORD_FIELDS)
#undef PROD_CHAIN_RECORD_FIELDS

// prodresusage: Production planning: resources that a product uses.
#define PROD_RESOURCE_USAGE_RECORD_FIELDS(F)              \
    F(product, 'N', 6, 0, kKey, kNoRelation, "product")   \
    F(resource, 'N', 6, 0, kKey, kNoRelation, "resource") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(ProdResourceUsageRecord, "prodresusage", PROD_RESOURCE_USAGE_RECORD_FIELDS)
#undef PROD_RESOURCE_USAGE_RECORD_FIELDS

// prodresource: Production planning: resources.
#define PROD_RESOURCE_RECORD_FIELDS(F)                  \
    F(code, 'N', 6, 0, kKey, kNoRelation, "resource")   \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(ProdResourceRecord, "prodresource", PROD_RESOURCE_RECORD_FIELDS)
#undef PROD_RESOURCE_RECORD_FIELDS

// prodgroup: Production planning: batches.
#define PROD_GROUP_RECORD_FIELDS(F)                       \
    F(product, 'N', 6, 0, kKey, kNoRelation, "product")   \
    F(quantity, 'N', 6, 0, kKey, kNoRelation, "quantity") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(ProdGroupRecord, "prodgroup", PROD_GROUP_RECORD_FIELDS)
#undef PROD_GROUP_RECORD_FIELDS

// prodevents: Production planning: events.
#define PROD_EVENT_RECORD_FIELDS(F)                     \
    F(id, 'N', 9, 0, kKey, kNoRelation, "event number") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused") \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(ProdEventRecord, "prodevents", PROD_EVENT_RECORD_FIELDS)
#undef PROD_EVENT_RECORD_FIELDS
