#pragma once
// Wallet payments: the wallet service's validation and transaction callbacks, the records of the
// table celupaytrans and their verification with the service. A reported payment is stored first
// (status Verifying) and then asked of the service through the plug-in's verification request; only
// a payment the service confirms becomes one that the sale takes (status ToTake), and a repeated
// callback of the same operation is booked once. Every amount, reference and method that comes from
// outside is checked: the method must be a listed plug-in and the reference a bill of this site.
#include <optional>
#include <string_view>

#include "data/catalogue/payment_records.h"
#include "documents/jobs/print_job.h"
#include "foundation/text/string.h"
#include "integrations/web/web_request.h"
#include "payments/epay/epay_plugins.h"

class Mesa;

// The values of the record's status field; stored, so fixed.
enum class WalletStatus : int32_t {
    Verifying = 0,
    ToTake = 1,  // the sale takes it as a payment of its process
    Failed = 2,
    NoBill = 3,  // verified, but no bill of this site
    QpsDocument = 4,
    QpsOnDemand = 5,
};

// Fills a zeroed record from a callback body (a JSON object): known members only, texts cut to their
// fields, numbers also as quoted texts; ext_invoiceid -1 unless it is wholly a decimal number.
CelupayTransaction ParseCelupayCallback(std::string_view body);
// The transaction call: true when accepted (also a repetition or an event that is not a payment).
bool CelupayCallback(std::string_view body, std::optional<std::string_view> method);
// The validation call: the JSON answer text.
String ValidateCelupayCallback(std::string_view body);
// The stored record of that operation and method.
std::optional<CelupayTransaction> FindCelupayTransaction(std::string_view operation_id,
                                                         std::string_view method);
// Sets the record's date (the business day) and time ("%02d:%02d").
void StampCelupayTransaction(CelupayTransaction& record);
// The next code of celupaytrans, from the master's counter; nullopt when it cannot be asked.
std::optional<int32_t> NextCelupayCode();
// Stores the record (marked changed) and saves the table.
bool StoreCelupayTransaction(const CelupayTransaction& record);

// Starts the verification of a stored record; returns at once.
void StartCelupayVerification(const CelupayTransaction& record, const EpayPluginConfig& config,
                              std::string_view body);
// What the verification's reply does to the stored record of code.
void VerifyCelupayResponse(const WebReply& reply, const CelupayTransaction& copy);
// Whether a verification of the record of code is running.
bool CelupayVerificationRunning(int32_t code);

// Receipt pieces shared with the payment service.
void PrintClientLines(const String& name, const String& tax_number, const String& address, PrintJob& job);
void PrintDocumentReference(const CelupayTransaction& record, PrintJob& job);
void CopyClientToTable(const String& name, const String& tax_number, const String& address, Mesa& table);
// Sends the job to the printers of the open table of process (documents, kind 3), else to the
// terminal's system printer.
void SendPaymentReceipt(PrintJob& job, int process, int terminal);
