#pragma once
// The phone payment service: the till announces a bill (its total and lines) to the service, which
// answers with a document id and lines to print on the bill; the customer pays through the service,
// and its payments reach the till by the master's polling task and by the service's calls to
// "/qps". Each new payment becomes a celupaytrans record that the sale takes, is printed as a receipt
// and is confirmed to the service. A payment method listed in on_demand is charged at the close: the
// till asks the service and waits for the outcome.
//
// Every request runs the service's plug-in ("plugins\<QPSPlugin>", "qps" by default) with the URL,
// "--timeout" and "-p" with the form data, each one argument; the plug-in prints the service's JSON.
// Settings: "files\epay\qps.ini" (QPSActive, on_demand, QPSPollTimeout, QPSNoPolling), read anew at
// each use; orvanto.ini's QPSPlugin, testmode, QPSAddress and QPSTestAddress.
#include <optional>
#include <string_view>

#include "data/catalogue/payment_records.h"
#include "documents/jobs/print_job.h"
#include "foundation/json/json_value.h"
#include "foundation/text/string.h"
#include "integrations/web/web_request.h"

class Mesa;
class OrderLineList;
class PaymentSet;

inline constexpr const char* kQpsSettingsFile = "files\\epay\\qps.ini";
inline constexpr const char* kQpsMethod = "__QPS__";
inline constexpr const char* kQpsOnDemandMethod = "__QPSDND__";
inline constexpr int kQpsDefaultPollTimeout = 60000;
inline constexpr int64_t kQpsPollDelayMs = 5000;

// The status field of a bill request.
enum class QpsRequestStatus : int { New = 0, AfterError = 1, AfterPayment = 2 };

// Whether QPSActive is set in the service's settings file.
bool QpsActive();
// The production or test base address (orvanto.ini's testmode) followed by path, at most 255.
String QpsUrl(std::string_view path);
// The host named by the production address ("" when it names none).
String QpsProductionHost();

// The plug-in program in program form ("plugins\qps").
String QpsPluginPath();
// The request the plug-in runs: the URL, "--timeout" when timeout_ms > 0, "-p" and the form data.
WebRequest BuildQpsRequest(const String& url, const String& form, int level, int timeout_ms);
// Runs the plug-in and waits for its output; counts as running meanwhile.
String RunQpsPlugin(const String& url, const String& form, int level, int timeout_ms);
// Starts the plug-in and returns at once; done (may be empty) gets the output. Counts as running
// until the plug-in has ended; false when it was not started.
bool StartQpsPlugin(const String& url, const String& form, int level, int timeout_ms,
                    std::function<void(const String& output)> done);
// The number of plug-in runs in progress.
int QpsRunsInProgress();

// The answer to a bill request: status 0 with the service's JSON, or -2 with the error text.
struct QpsAnswer {
    int status = -2;
    JsonValue response;
    String error;
};
// The form data of a bill request; the item values carry their descriptions with commas blanked.
String QpsBillForm(int process, int document_type, double total, int payment_method,
                   const OrderLineList& lines, QpsRequestStatus status);
QpsAnswer QpsRequestPayment(int process, int document_type, double total, int payment_method,
                            const OrderLineList& lines, QpsRequestStatus status);

// Start-up step: clears this terminal's old picture files and, on the master, starts polling.
void InitQps();

// ---- The bill ----
// Announces the bill and prints the service's lines into job; nothing when the service is off.
void QpsFetchDocumentPayment(int process, int document_type, double total, PrintJob& job, Mesa& table);
// The process of the document id's announcement record; 0 for none.
int QpsProcessOfDocument(std::string_view document_id);
// The service's print texts: "<s1>".."<s4>" and "<bc>" become the template's style and bar-code
// codes; everything else of a text prints as it stands (never read as template codes or tags);
// "<bitmap>" and "<qrcode>" enclose a Base64 PNG picture saved as a picture file.
void QpsPrintLines(const JsonValue& texts, int process, PrintJob& job);
void QpsPrintText(std::string_view text, int process, PrintJob& job, int& counter);
void QpsPrintPlain(std::string_view text, PrintJob& job);
// The picture file of this terminal, process and counter.
String QpsPictureFile(int process, int counter);

// ---- Payment on demand ----
// Asks the service for the payment and waits; true when it was made (reference receives its id).
bool QpsPayAndWait(int process, int document_type, double amount, int payment_method,
                   const OrderLineList& lines, String& reference);
bool QpsPayOnDemand(int process, int document_type, double amount, int payment_method,
                    const OrderLineList& lines);
// The close's step: charges every line of an on_demand method that is not already paid. A line is
// paid when an on-demand record of the document's process, method and amount exists that another
// line of this walk has not taken (a process closes once, so such a record comes from an earlier,
// failed attempt of this close). False at the first refused line.
bool QpsPayOnDemandPayments(const PaymentSet& payments, const Mesa& document, int document_type);
// Adds the close's payment-service step (QpsPayOnDemandPayments).
void RegisterQpsPaymentStep();
// The method codes of on_demand.
std::vector<int> QpsOnDemandMethods(std::string_view setting);

// ---- Payments received ----
// Where a payment came from: the poll asks the service itself; a call to "/qps" is taken as a
// payment of a bill only when its documentID is one the till announced for its process.
enum class QpsSource : uint8_t { Poll, Pushed };
// The "/qps" body: false when empty or not JSON.
bool QpsCallback(std::string_view body);
void ProcessQpsPayments(const JsonValue& object, QpsSource source);
void ProcessQpsPayment(const JsonValue& payment, QpsSource source);
void PrintQpsReceipt(const CelupayTransaction& record, const String& client_name,
                     const String& client_tax_number, const String& client_address, int terminal);
void StartQpsPollTask();
void QpsPollDone(const String& output);
