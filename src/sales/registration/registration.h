#pragma once
// Closing a table and registering its document. The paying terminal sends REGISTA_MESA (one block
// per document: its payments and the image of its table, then the image of the table as it
// remains) to the master, which registers every block in one journal transaction: the final
// document type, the number and signature chain, the document records, the till movements of the
// sale's cashier and, once the transaction is committed, the printed documents and drawer pulses.
// A block whose document is already registered is skipped, so a message delivered twice books once.
// A block that cannot be booked (employee clocked out, cashier closed) registers nothing and its
// lines go back to the table on every terminal.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "net/counters/counters.h"
#include "sales/payment/payment_set.h"
#include "sales/printing/document_printing.h"
#include "sales/tables/mesa.h"

// One document of a close: a copy of a table and the payments of that document.
struct CloseElement {
    std::unique_ptr<Mesa> mesa;
    PaymentSet payments;
};

// Why a sale may not be booked; the texts are those the master queues.
enum class [[nodiscard]] SaleBooking : uint8_t{
    Allowed,
    NotClockedIn,    // "Employee has not clocked-in."
    CashierClosed,   // "Employee has clocked-in on a closed cashier."
    CashierRefused,  // a cashier reserved to another employee (CheckCashierUser)
};
// Where a sale of the employee closed at terminal is booked.
struct SaleTarget {
    SaleBooking booking = SaleBooking::NotClockedIn;
    int cashier = 0;
    bool fixed_cashier = false;  // the terminal's "CXFIXA" cashier
    bool purse = false;          // the money goes to the employee's purse
};
// The master's booking rules, usable before money is taken: the clock-in record must have a
// number, and the cashier (the terminal's open fixed cashier unless own_cashier, else the clock-in
// record's) must be open. check_user adds CheckCashierUser unless the money goes to a purse.
SaleTarget FindSaleTarget(int employee, bool own_cashier, int terminal, bool check_user);
// The translated refusal text of a booking; empty for Allowed.
String SaleBookingText(SaleBooking booking);

// Print jobs and drawer pulses of a registration, which go out only after its commit.
class RegistrationOutput {
  public:
    void Defer(std::function<void()> work) { work_.push_back(std::move(work)); }
    // Sends the held prints, then runs and forgets the deferred work, in order.
    void Flush();
    bool IsEmpty() const { return work_.empty() && prints.IsEmpty(); }

    PendingPrints prints;

  private:
    std::vector<std::function<void()>> work_;
};

// What RegisterDocument is given besides the document.
struct RegistrationRequest {
    int employee = 0;
    int origin = 0;
    int type = 0;  // becomes the final type: a converted sale ticket is 1
    std::span<const PaymentLine> payments;
    bool own_cashier = false;
    int source_terminal = 1;
    double change = 0;
};
enum class RegistrationStatus : uint8_t {
    Registered,
    NotRegistered,  // not open, or empty under "NEMPTY": the table is freed all the same
    Refused,        // not clocked in or the cashier is closed: the lines go back to the table
};
struct RegistrationResult {
    RegistrationStatus status = RegistrationStatus::NotRegistered;
    CounterReply counter;      // number 0 without a number (type 0 draws none)
    bool converted = false;    // a sale ticket became a cash sale and was printed as one
    int print_kind_done = -1;  // the print kind the registration itself printed, -1 none
};
// Registers one document inside the caller's transaction: header extra 301, the detail, header,
// hash and footer records, the number and the till movements. Print jobs and drawer pulses are
// deferred into output, to go out once the transaction is committed.
RegistrationResult RegisterDocument(Mesa& document, RegistrationRequest& request, RegistrationOutput& output);

// The checked layout of a REGISTA_MESA payload: the positions of its blocks and final image.
struct RegistrationBlockView {
    PaymentSet payments;
    std::span<const uint8_t> image;
};
struct RegistrationMessageView {
    int table_number = 0;
    bool no_file = false;
    std::vector<RegistrationBlockView> blocks;
    std::span<const uint8_t> final_image;
};
// Checks every count, length and image of the payload; nullopt when anything is short, negative or
// damaged, or when bytes are left over.
std::optional<RegistrationMessageView> ParseRegistrationMessage(std::span<const uint8_t> payload);
// Builds the payload from the blocks and the final image.
String BuildRegistrationMessage(int table_number, bool no_file, const std::vector<CloseElement>& elements,
                                std::string_view final_image);

// The REGISTA_MESA handler on the master; a bad payload is dropped and logged.
void OnRegisterTable();
// Adds the REGISTA_MESA row (deferred: never inside a transaction or a restricted wait).
void RegisterRegistrationHandler();
