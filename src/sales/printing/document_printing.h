#pragma once
// Printing a table's sales documents: the document itself (receipt, invoice), the bill, the
// client-validation slip, credit notes and the refund and return forms. PrintTableDocument chooses
// the printer, the template and the copies; IssueDocument lays out one copy from the template of the
// document type and the table's lines and hands it to the printers.
//
// A document registered inside a journal transaction must not reach a printer before the
// transaction commits: the registration passes a PendingPrints, which keeps every delivery until it
// calls SendAll after the commit (or drops them when the registration is abandoned).
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "data/catalogue/document_records.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/document_context.h"
#include "foundation/text/string.h"
#include "net/counters/counters.h"
#include "sales/payment/payment_set.h"

class Mesa;
class OrderLineList;
struct LocalRecord;

// Print flags of a document print.
enum DocumentPrintFlag : int32_t {
    kPrintLayoutOnly = 0x8,  // lay the document out into the target job; nothing is printed
};

// Device type of a document printer that lays documents out itself; it receives the document's data
// and lines as a device message instead of a laid-out job.
inline constexpr int32_t kDocumentPrinterDeviceType = 0x1010003;
// Record kinds of the message to such a printer.
inline constexpr int32_t kDocumentPrinterRecordDocument = 4;
inline constexpr int32_t kDocumentPrinterRecordReturn = 7;

// Deliveries of printed documents held back until the caller's transaction has committed. A
// delivery not sent when the holder is destroyed is dropped: a registration that did not commit
// prints nothing.
class PendingPrints {
  public:
    PendingPrints() = default;
    PendingPrints(const PendingPrints&) = delete;
    PendingPrints& operator=(const PendingPrints&) = delete;
    ~PendingPrints();

    // Keeps a copy of the job for printer, with the document's data for the printer's driver.
    void AddJob(const PrintJob& job, int printer, const DocumentContext& context);
    // Keeps a message for a device (a document printer).
    void AddDeviceMessage(uint32_t device, String message);
    // Hands out every kept delivery in the order it was added, then forgets them.
    void SendAll();
    // Forgets every kept delivery without sending it.
    void Discard();
    int Count() const { return static_cast<int>(deliveries_.size()); }
    bool IsEmpty() const { return deliveries_.empty(); }

  private:
    struct Delivery {
        uint32_t device = 0;  // 0: a print job for printer
        int printer = 0;
        PrintJob job;
        DocumentContext context;
        String message;
    };
    std::vector<Delivery> deliveries_;
};

// What PrintTableDocument prints, besides the table.
struct DocumentPrintRequest {
    int print_kind = 1;        // PrintKind, 1 to 11
    int document_type = 0;     // DocumentType
    CounterReply counter;      // the document's number and series
    int closing_employee = 0;  // must exist in the employee table
    int origin = 0;
    int client = 999999;
    int first_payment_method = 1;
    double change = 0;  // below 0 counts as 0
    std::vector<PaymentLine> payments;
    int terminal = 0;                          // the registering terminal
    int flags = 0;                             // DocumentPrintFlag
    PrintJob* target = nullptr;                // the caller's job (the archive copy), else the call's own
    const DocSignRecord* signature = nullptr;  // else the document's record in fdochash
    int forced_printer = -1;                   // -1: the printers of the document's configuration
    PendingPrints* pending = nullptr;          // when given, every delivery waits there for the commit
};

// Prints every copy of one print kind of the table's document. Nothing is printed when the table is
// not open, the print kind is outside 1..11 or the closing employee is unknown.
void PrintTableDocument(Mesa& table, const DocumentPrintRequest& request);

// The printer, template and layout options that one print of a document uses.
struct DocumentLayoutChoice {
    int printer = 1;
    int template_key = 0;  // template type << 8 | index
    int options = 0;       // cd_flags bits 4, 5 and 6
    int line_width = 40;
    int copies_multiplier = 1;
};
// The template type of a print kind, refined by the document type for the document forms.
int DocumentTemplateType(int print_kind, int document_type);
// The printer of the print zone of documents (-6) or bills and validation slips (-5) of the
// origin's local; 1 when none.
int DocumentZonePrinter(int print_kind, int origin, int local);
// Printer, template key, layout options and copies multiplier for a print.
DocumentLayoutChoice ChooseDocumentLayout(int print_kind, int document_type, int origin, int local);

// One copy of a document as PrintTableDocument hands it to IssueDocument.
struct DocumentCopy {
    const DocumentPrintRequest* request = nullptr;
    DocumentLayoutChoice layout;
    DocumentContext context;                   // the document's data, filled further by IssueDocument
    PrintJob* job = nullptr;                   // the job the copy is laid out into
    int copy_number = 1;                       // 1 for the first copy
    int direct_tax = 0;                        // the local's direct_tax: articles take their direct_tax code
    const DocSignRecord* signature = nullptr;  // the document's signature record, when it has one
};
// Lays out one copy of the table's document into copy.job and, unless it is laid out only, hands
// it to the document's printers.
void IssueDocument(Mesa& table, DocumentCopy& copy);
// The payment blocks of the outside payment services, which the bill of a table with an amount due
// prints after its footer (payment references and bar codes, the payment service's lines). The
// payments module connects it; without it the bill has none.
using BillPaymentBlocks = std::function<void(Mesa& table, PrintJob& job, int document_type, double total)>;
void SetBillPaymentBlocks(BillPaymentBlocks blocks);

// The bill of an open table (print kind 3).
struct BillRequest {
    int employee = 0;
    int origin = 0;
    int client = 999999;
    int payment_method = 1;  // the local's payment type
    double change = 0;
    std::vector<PaymentLine> payments;
    int terminal = 0;
    OrderLineList* second_lines = nullptr;  // lines that also get the bill's consultation number
    bool reprint = false;
};
enum class [[nodiscard]] BillResult : int32_t{
    Printed = 0,
    ReprintRefused,  // "Subtotal cannot be reprinted"
    DatesRefused,    // the cashier-date or clock checks refused a signed bill
    NotPrinted,      // nothing to print here (an employee's table or a local without signed bills)
};
// Prints the bill; under the certified-document rules the bill is a numbered, signed table
// consultation stored with its lines (subdetail, fdochash) in one transaction.
BillResult IssueBill(Mesa& table, const BillRequest& request);

// Small operations on the lines of documents.
//
// (from - m, to + m) with the terminal's margin parameter m.
struct ProcessRange {
    int from = 0;
    int to = 0;
};
ProcessRange WidenByMargin(int terminal, int from, int to);
// Prepares a document read from the archive for display and reprint: offers and discounts of main
// items go, choice menus get back the unit price their components make up.
void ArchiveMenuValues(OrderLineList& lines);
// Takes the tax out of every item's unit price; the tax rates become 0.
void StripTaxFromPrices(OrderLineList& lines);
