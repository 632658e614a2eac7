/*
 * Closes a cashier's shift: it checks the user, takes the count and the safe-bag withdrawal, books
 * the balance out and either shuts the cashier or carries it into the next shift. Dialogs and
 * document layout come before the transaction; the cashier is then read again and all movements
 * are booked inside it. Printing and the drawer wait in AfterCommit until the transaction has
 * ended. Dialogs and reports are callbacks set from outside, and an unset one is handled as a
 * refusal or a report not made. The bag functions share one convention: the movement description
 * is a status digit followed by the bag code.
 */
#include "closing/cashiers/cashier_close.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cashday/common/cashday_links.h"
#include "cashday/common/record_text.h"
#include "cashday/movements/cash_movements.h"
#include "closing/reports/cashier_reports.h"
#include "closing/screens/close_problems.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/payment_records.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/archive/document_archive.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/document_context.h"
#include "documents/templates/field_codes.h"
#include "documents/templates/template_printing.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"

namespace {

// Amounts are sums of doubles, so a balance that should be nothing may keep a tiny remainder; up
// to this size it counts as zero.
constexpr double kMoneyEpsilon = 1e-6;
constexpr int kHighestShift = 9;
constexpr size_t kPlainBagCodeLength = 8;
constexpr size_t kCheckedBagCodeLength = 13;
// The movement's description holds "0" and the code in 18 characters; a longer code would be cut
// and could then be deposited again the same day.
constexpr size_t kLongestBagCode = 17;
constexpr int kWithdrawalTemplate = 15 << 8;
constexpr char kSafeBagArchiveLetter = 83;
constexpr int kWithdrawalCopies = 2;
enum ReportEvent : int { kShiftCloseEvent = 1, kCashierCloseEvent = 2 };

// Kept as a local static, so that the callbacks exist from the first use, whatever the order in
// which the program's globals are built. Reports() works the same way.
CashierCloseDialogs& Dialogs() {
    static CashierCloseDialogs dialogs;
    return dialogs;
}

CashierCloseReports& Reports() {
    static CashierCloseReports reports;
    return reports;
}

bool IsZero(double amount) { return std::fabs(amount) <= kMoneyEpsilon; }

std::optional<EmployeeRecord> FindEmployee(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
}

std::optional<PaymentMethodRecord> FindMethod(int method) {
    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    return methods ? methods->GetByCode<PaymentMethodRecord>(method) : std::nullopt;
}

String MethodName(int method) {
    const auto record = FindMethod(method);
    return record ? String(record->name) : String();
}

// "Count: cash", or plain "Count" for a method that is not on file.
String CountDescription(int method) {
    const auto record = FindMethod(method);
    return record ? TranslateFormat("Count: %s", record->name) : String(Translate("Count"));
}

String ClosingDescription(int method) {
    const auto record = FindMethod(method);
    return record ? TranslateFormat("Closing: %s", record->name) : String(Translate("Closing"));
}

CashMovement Movement(int type, int debit_kind, int debit, int credit_kind, int credit, int method,
                      double amount, std::string_view description) {
    CashMovement movement;
    movement.doc_type = type;
    movement.debt_entity_type = debit_kind;
    movement.debt_entity_number = debit;
    movement.credit_entity_type = credit_kind;
    movement.credit_entity_number = credit;
    movement.pay_method = method;
    movement.cashier_value = amount;
    SetFixedText(movement.description, description);
    return movement;
}

// What the committed close still has to do: print and open the drawer.
struct AfterCommit {
    // Filled while the movements are booked and used after EndTransaction, so that paper and
    // drawer do not hold up the transaction or run ahead of it.
    std::optional<PrintJob> withdrawal;
    int withdrawal_printer = 0;
    bool open_drawer = false;
};

// Books a movement of the close for the closing employee, who was checked against the cashier at
// its start: numbered, stored without a voucher, box or drawer; the drawer opens after the commit.
void Book(CashMovement movement, int employee, bool force, AfterCommit& after) {
    // A zero amount is dropped before a number is assigned, so it uses up none; force books it all
    // the same.
    if (IsZero(movement.cashier_value) && !force) return;
    AssignNumber(movement);
    // The count movements have the bag endpoint on both sides and so do not open the drawer. A
    // movement of the cashier does, if it is in cash or if DRAWERCASHONLY is 0.
    const bool touches_cashier =
        movement.debt_entity_type == kCashierEndpoint || movement.credit_entity_type == kCashierEndpoint;
    if (touches_cashier && !IsZero(movement.cashier_value) &&
        (movement.pay_method == kCashMethod || ProgramSettings.GetInt("DRAWERCASHONLY") == 0))
        after.open_drawer = true;
    StoreCashMovement(movement, true, employee, force);
}

// The cashier's own printer, or the terminal's system printer when it names none (printer 0 would
// discard the copies).
int WithdrawalPrinter(const CashierDefRecord& cashier) {
    return cashier.impr > 0 ? cashier.impr : ReportSystemPrinter();
}

PrintJob WithdrawalDocument(const String& code, int employee, const MethodAmounts& amounts,
                            const SafeBagMethodSet& methods) {
    // The print clock is refreshed first, and the hour and minute in the template context and in
    // the heading are both taken from it. The date is the business day, which after midnight may
    // differ from the calendar day.
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    const PackedDate day = DayToDate(CurrentBusinessDay());
    const auto person = FindEmployee(employee);
    const int zone = GetStoreZone();
    DocumentContext context;
    context.document_number = code;
    context.employee = employee;
    context.hours = clock.hours;
    context.minutes = clock.minutes;

    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    AddTemplateSection(job, kWithdrawalTemplate, false, context);
    job.AddDoubleCentredLine(Translate("WITHDRAWAL"));
    const String date = String::Format("%02d/%02d/%04d", day.Day(), day.Month(), day.Year());
    job.AddCentredLine(
        TranslateFormat("Day %s Hour %02d:%02d\aLEN 40", date.CStr(), clock.hours, clock.minutes).View());
    job.AddRule(1);
    job.AddLine(TranslateFormat("User: %s %s\aLEN 40", person ? person->identification : "",
                                person ? person->name : "")
                    .View());
    job.AddDoubleLine(TranslateFormat("Bag:  %s\aLEN 20", code.CStr()).View());
    job.AddDoubleLine(TranslateFormat("Zone: %d\aLEN 20", zone).View());
    job.AddRule(1);
    double total = 0.0;
    for (int method = 0; method < 100; ++method) {
        const double amount = amounts[static_cast<size_t>(method)];
        // Only methods that belong in the bag are listed and summed, the same test as for
        // bag_total in BookSafeBag, so paper and booking agree on the total.
        if (!methods.in_bag[static_cast<size_t>(method)] || IsZero(amount)) continue;
        total += amount;
        job.AddLine(
            String::Format("%-22s%18s", MethodName(method).CStr(), FormatMoney(amount).CStr()).View());
    }
    if (total > kMoneyEpsilon) {
        job.AddRule(1);
        job.AddDoubleLine(TranslateFormat("TOTAL: %13s\aLEN 20", FormatMoney(total).CStr()).View());
        // Code, zone, four zeros, date and the total in cents. Code 12345678, zone 7, 5 March 2024
        // and 1234.50 give 12345678 0007 0000 2024 03 05 0000000123450, without the spaces.
        // llround is needed because the product may fall just below the whole cent.
        const String control = String::Format("%s%04d0000%04d%02d%02d%013lld", code.CStr(), zone, day.Year(),
                                              day.Month(), day.Day(), std::llround(total * 100.0));
        job.AddLine(control.View());
        job.AddDoubleLine(
            TranslateFormat("CHECKDIGIT:       %2d\aLEN 20", ControlNumberCheckDigit(control.View())).View());
    }
    AddTemplateSection(job, kWithdrawalTemplate, true, context);
    job.AddControl(PrintCode::EndDocument);
    return job;
}

// The bag: its document, a movement into the bag for each method counted (the safe-bag methods
// under the bag code), the bag's total, and the document's archive copy. One nested transaction.
void BookSafeBag(const CashierDefRecord& cashier, const SafeBagWithdrawal& bag, PrintJob document,
                 const MethodAmounts& amounts, const SafeBagMethodSet& methods, int employee,
                 AfterCommit& after) {
    // The leading 0 marks a deposited bag; CancelSafeBag changes it to 1. CheckSafeBagCode and
    // DepositedSafeBags look for this exact form.
    const String bag_description = String::Format("0%s", bag.code.CStr());
    BeginTransaction();
    double bag_total = 0.0;
    for (int method = 0; method < 100; ++method) {
        const double amount = amounts[static_cast<size_t>(method)];
        if (IsZero(amount)) continue;
        const bool in_bag = methods.in_bag[static_cast<size_t>(method)];
        if (in_bag) bag_total += amount;
        // Debit and credit are the same bag endpoint, so this records what was counted without
        // moving anything from the cashier; BookClosing does that. A method outside the bag gets
        // the count text and so is not taken for part of the deposit.
        CashMovement count =
            Movement(kTillTransfer, kSafeBagEndpoint, cashier.codigo, kSafeBagEndpoint, cashier.codigo,
                     method, amount, in_bag ? bag_description.View() : CountDescription(method).View());
        SetFixedText(count.nif, String::Format("%d", employee).View());
        Book(count, employee, false, after);
    }
    // The total is stored under method 0, which DepositedSafeBags leaves out; otherwise the bag's
    // amount would be added twice.
    CashMovement total = Movement(kTillTransfer, kSafeBagEndpoint, cashier.codigo, kSafeBagEndpoint,
                                  cashier.codigo, 0, bag_total, bag_description.View());
    SetFixedText(total.nif, String::Format("%6d%6d", bag.approved_at_ok, bag.approved_at_start).View());
    // Numbered and stored here and not through Book, which works on its own copy: the number is
    // needed for the archive key below. The force argument stores the total even when it is zero.
    AssignNumber(total);
    StoreCashMovement(total, true, employee, true);

    // The code is split over two 32-bit key fields, since 13 digits or more do not fit in one.
    // 1234567890128 gives process 287 and number 1912276176, as 287 * 4294967296 + 1912276176 is
    // the code. With at most 17 digits it always fits in 64 bits.
    const unsigned long long number = std::strtoull(bag.code.CStr(), nullptr, 10);
    ArchiveKey key;
    key.letter = kSafeBagArchiveLetter;
    key.number = static_cast<uint32_t>(number & 0xFFFFFFFFu);
    key.process = static_cast<uint32_t>(number >> 32);
    key.value = static_cast<uint32_t>(total.doc_number) & 0xFFFFFFu;
    ArchiveDocumentViaServer(document, key);
    EndTransaction();
    // The job is moved only after archiving, which still needs it; document must not be used below
    // this point.
    after.withdrawal = std::move(document);
    after.withdrawal_printer = WithdrawalPrinter(cashier);
}

void RegisterOperation(int cashier, int shift, SessionOperation type, int employee) {
    SessionRecord operation;
    operation.cashier_code = cashier;
    operation.shift_number = shift;
    operation.operation_type = type;
    operation.employee_code = employee;
    (void)RegisterSessionOperation(operation);
}

void StoreTransportFund(int cashier, double transport) {
    Table* funds = Table::Lookup(CashierTransportRecord::kTableName);
    if (!funds) return;
    CashierTransportRecord fund;
    fund.code = cashier;
    fund.pay_method = kCashMethod;
    fund.value = transport;
    (void)funds->Put(&fund, true);
    (void)funds->Save();
}

void SaveCashier(CashierDefRecord& record) {
    if (Table* cashiers = Table::Lookup(CashierDefRecord::kTableName)) {
        (void)cashiers->Update(&record);
        (void)cashiers->Save();
    }
}

// The balance moves out to compensation, the transport fund to transport; then the cashier closes,
// or opens for the next shift with the fund carried back in.
void BookClosing(CashierDefRecord cashier, double transport, int next_shift, int employee,
                 AfterCommit& after) {
    // Read inside the transaction and not passed in from the dialogs, so sales booked in the
    // meantime are moved out as well.
    MethodAmounts balance{};
    (void)CashierBalance(kCashierEndpoint, cashier.codigo, &balance);
    for (int method = 0; method < 100; ++method) {
        double out = balance[static_cast<size_t>(method)];
        // Cash leaves in two parts: with 500 in cash and a fund of 100, 400 goes to compensation
        // here and 100 to transport below, which together empty the cashier. Other methods go out
        // in full.
        if (method == kCashMethod) out -= transport;
        if (IsZero(out)) continue;
        Book(Movement(kTillOutgoing, kHouseEndpoint, kCompensationAccount, kCashierEndpoint, cashier.codigo,
                      method, out, ClosingDescription(method).View()),
             employee, false, after);
    }
    Book(Movement(kTillOutgoing, kHouseEndpoint, kTransportAccount, kCashierEndpoint, cashier.codigo,
                  kCashMethod, transport, Translate("Balance transport\aLEN 18")),
         employee, false, after);
    // Registered before the shift number changes, so the closing is recorded under the shift that
    // ends.
    RegisterOperation(cashier.codigo, cashier.turno, kCashierClosed, employee);

    // Without a next shift the fund is kept in its own table and the cashier is marked closed. The
    // fund has already left the cashier's balance, so nothing is booked back.
    if (next_shift == 0) {
        StoreTransportFund(cashier.codigo, transport);
        cashier.aberta = 0;
        SaveCashier(cashier);
        return;
    }
    // The cashier stays open and just changes shift: aberta is left at 1. The new number is saved
    // before the opening is registered and before the fund is booked back in.
    cashier.turno = next_shift;
    SetFixedText(cashier.reserved, "");
    SaveCashier(cashier);
    RegisterOperation(cashier.codigo, next_shift, kCashierOpened, employee);
    // The reverse of the transport movement above, with the same amount, so the new shift starts
    // with the fund and the transport account is level again.
    Book(Movement(kTillReceipt, kCashierEndpoint, cashier.codigo, kHouseEndpoint, kTransportAccount,
                  kCashMethod, transport, Translate("Bal. transported\aLEN 18")),
         employee, false, after);
}

bool AnotherCashierOpenOnShift(int cashier, int shift) {
    const Table* cashiers = Table::Lookup(CashierDefRecord::kTableName);
    if (!cashiers) return false;
    for (int i = 0; i < cashiers->Count(); ++i) {
        const auto record = cashiers->GetAt<CashierDefRecord>(i);
        // The cashier itself is left out, so the answer is the same whether or not its own record
        // already shows it closed.
        if (record && record->codigo != cashier && record->aberta == 1 && record->turno == shift) return true;
    }
    return false;
}

}  // namespace

SafeBagMethodSet SafeBagMethods() {
    // Reads a comma-separated list of method codes. "0, 3,x" marks methods 0 and 3: strtol skips
    // the blank before 3, and x yields no number and is ignored, as is a code outside 0 to 99.
    SafeBagMethodSet set;
    const String setting = ProgramSettings.GetText("SAFEBAG");
    const std::string_view text = setting.View();
    // Anything but white space turns the withdrawal on, even a text that names no usable method;
    // in that case in_bag stays empty.
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) set.any = true;
    size_t start = 0;
    while (start <= text.size()) {
        // After the last piece comma is the text's length, so start goes one past it and the loop
        // ends. An empty setting makes one pass over an empty piece.
        const size_t comma = std::min(text.find(',', start), text.size());
        const String piece(text.substr(start, comma - start));
        char* end = nullptr;
        const long code = std::strtol(piece.CStr(), &end, 10);
        if (end != piece.CStr() && code >= 0 && code < 100) set.in_bag[static_cast<size_t>(code)] = true;
        start = comma + 1;
    }
    return set;
}

SafeBagCodeCheck CheckSafeBagCode(std::string_view code) {
    // Digits are checked first because the checksum below subtracts '0' from each character.
    for (const char c : code)
        if (c < '0' || c > '9') return SafeBagCodeCheck::InvalidCharacters;
    // Lengths of 8 and of 13 to 17 pass. The 8-digit code has no check digit and goes straight to
    // the search for earlier use.
    if (code.size() != kPlainBagCodeLength &&
        (code.size() < kCheckedBagCodeLength || code.size() > kLongestBagCode))
        return SafeBagCodeCheck::WrongSize;
    if (code.size() >= kCheckedBagCodeLength) {
        int sum = 0;
        // The first twelve digits weigh 1 and 3 in turn and the thirteenth completes the sum to a
        // multiple of ten. For 1234567890128 the sum is 92, so (10 - 2) % 10 = 8 matches. The
        // outer % 10 turns 10 into 0 when the sum already ends in 0. Digits after the thirteenth
        // are not checked.
        for (size_t i = 0; i < kCheckedBagCodeLength - 1; ++i) sum += (code[i] - '0') * (i % 2 == 0 ? 1 : 3);
        if ((10 - sum % 10) % 10 != code[kCheckedBagCodeLength - 1] - '0')
            return SafeBagCodeCheck::WrongChecksum;
    }
    const String description = String::Format("0%.*s", static_cast<int>(code.size()), code.data());
    const Table* movements = Table::Lookup(CashMovement::kTableName);
    // A cancelled bag begins with 1 and no longer matches, so its code can be deposited again.
    if (movements && movements->ExistsWhere({{"description", description.View()}}))
        return SafeBagCodeCheck::AlreadyUsedToday;
    return SafeBagCodeCheck::Valid;
}

const char* SafeBagRefusalText(SafeBagCodeCheck check) {
    switch (check) {
        case SafeBagCodeCheck::Valid:
            return "";
        case SafeBagCodeCheck::InvalidCharacters:
            return Translate("Invalid barcode: invalid characters");
        case SafeBagCodeCheck::WrongSize:
            return Translate("Invalid barcode: wrong size");
        case SafeBagCodeCheck::WrongChecksum:
            return Translate("Invalid barcode: wrong checksum");
        case SafeBagCodeCheck::AlreadyUsedToday:
            return Translate("Invalid barcode: already used today");
    }
    return "";
}

int ControlNumberCheckDigit(std::string_view control_number) {
    int sum = 0;
    int position = 0;
    for (const char c : control_number) {
        // Positions count from 1 and a character that is no digit still takes one up. "99999"
        // gives 9 * (1 + 2 + 3 + 4 + 5) = 135, and 135 % 99 = 36. The result lies between 0 and
        // 98, hence two places on the document.
        ++position;
        if (c >= '0' && c <= '9') sum += position * (c - '0');
    }
    return sum % 99;
}

// Adds up the method movements by bag code, which is the description without its leading 0;
// cashier 0 takes the bags of all cashiers. Cancelled bags begin with 1 and drop out, and so does
// the total under method 0.
std::map<std::string, double> DepositedSafeBags(int cashier) {
    std::map<std::string, double> bags;
    const Table* movements = Table::Lookup(CashMovement::kTableName);
    if (!movements) return bags;
    for (int i = 0; i < movements->Count(); ++i) {
        const auto movement = movements->GetAt<CashMovement>(i);
        if (!movement || movement->debt_entity_type != kSafeBagEndpoint || movement->pay_method == 0 ||
            movement->description[0] != '0')
            continue;
        if (cashier != 0 && movement->debt_entity_number != cashier) continue;
        bags[movement->description + 1] += movement->cashier_value;
    }
    return bags;
}

void CancelSafeBag(std::string_view code) {
    Table* movements = Table::Lookup(CashMovement::kTableName);
    if (!movements) return;
    const String deposited = String::Format("0%.*s", static_cast<int>(code.size()), code.data());
    // The matches are copied first and updated afterwards, so the table is not changed while it is
    // being walked. They include the bag's total, which carries the same description.
    std::vector<CashMovement> changed;
    for (int i = 0; i < movements->Count(); ++i) {
        const auto movement = movements->GetAt<CashMovement>(i);
        if (movement && movement->debt_entity_type == kSafeBagEndpoint &&
            deposited.View() == std::string_view(movement->description))
            changed.push_back(*movement);
    }
    BeginTransaction();
    for (CashMovement& movement : changed) {
        // Only the status digit changes: the movements keep their numbers and amounts, and the
        // cashier's balance is not touched here.
        movement.description[0] = '1';
        (void)movements->Update(&movement);
    }
    (void)movements->Save();
    EndTransaction();
}

void SetCashierCloseDialogs(CashierCloseDialogs dialogs) { Dialogs() = std::move(dialogs); }
void SetCashierCloseReports(CashierCloseReports reports) { Reports() = std::move(reports); }

// Gives -1 when the cashier is missing or not open, when there is no session table, or when no
// opening of the current shift is found.
int ShiftOpener(int cashier) {
    const auto record = FindCashier(cashier);
    if (!record || record->aberta != 1) return -1;
    const Table* sessions = Table::Lookup(SessionRecord::kTableName);
    if (!sessions) return -1;
    int opener = -1;
    int latest = -1;
    for (int i = 0; i < sessions->Count(); ++i) {
        const auto operation = sessions->GetAt<SessionRecord>(i);
        // The same shift may have been opened more than once; the opening with the highest
        // abs_number wins, and on equal numbers the later row.
        if (!operation || operation->cashier_code != cashier || operation->shift_number != record->turno ||
            operation->operation_type != kCashierOpened || operation->abs_number < latest)
            continue;
        latest = operation->abs_number;
        opener = operation->employee_code;
    }
    return opener;
}

// Stopped is returned before anything is booked, so a refusal at any step leaves the cashier as it
// was. transport is the cash fund kept for the next opening, and next_shift 0 closes the cashier
// for good.
CashierCloseResult CountAndCloseCashier(int cashier, double transport, int next_shift, int employee,
                                        CashierCloseMode mode) {
    const auto record = FindCashier(cashier);
    if (!record || record->aberta != 1) {
        ReportCloseProblem(ErrorType::Internal, Translate("Closed cashier."), mode);
        return CashierCloseResult::Stopped;
    }
    // The shift field holds one digit: a shift beyond 9 cannot be opened, here as at any opening.
    if (next_shift < 0 || next_shift > kHighestShift) {
        ReportCloseProblem(ErrorType::Database, Translate("Cashier was opened today on superior shift."),
                           mode);
        return CashierCloseResult::Stopped;
    }
    // Checked once, for the closing employee; every movement below is booked for him, so that none
    // of them can be refused half-way through the close.
    const bool interactive = mode == CashierCloseMode::Interactive;
    if (CheckCashierUser(employee, cashier, interactive) == CashierUse::Refused) {
        if (!interactive) {
            const auto opener = FindEmployee(ShiftOpener(cashier));
            const String text = String::Format("%s%s", Translate("This cashier was assigned to user: "),
                                               opener ? opener->internal_name : "");
            ReportCloseProblem(ErrorType::Access, text.CStr(), mode);
        }
        return CashierCloseResult::Stopped;
    }

    MethodAmounts balance{};
    const double total = CashierBalance(kCashierEndpoint, cashier, &balance);
    // Without a count the booked balance stands in for the counted amounts, and the withdrawal
    // then works on it.
    MethodAmounts amounts = balance;
    bool counting = false;
    const bool holds_money = !IsZero(total);
    const bool count_required = GetParamInt("CXCONT", 0) != 0;

    // An automatic close cannot count money, so it stops with a warning. An interactive one asks,
    // and a dialog that is not set counts as cancelled. The remaining mode passes both this step
    // and the withdrawal and closes on the booked balance.
    if (count_required && holds_money) {
        if (mode == CashierCloseMode::Automatic) {
            QueueWarning(
                Translate("The day cannot be auto closed because its need to do manually the safebag"));
            return CashierCloseResult::Stopped;
        }
        if (interactive) {
            MethodAmounts counted{};
            if (!Dialogs().count || !Dialogs().count(employee, cashier, record->dscr, counted, transport))
                return CashierCloseResult::Stopped;
            counting = true;
            amounts = counted;
        }
    }

    const SafeBagMethodSet methods = SafeBagMethods();
    std::optional<SafeBagWithdrawal> withdrawal;
    if (methods.any && holds_money) {
        if (mode == CashierCloseMode::Automatic) {
            QueueWarning(
                Translate("The day cannot be auto closed becuase its need to do manually an withdrawal"));
            return CashierCloseResult::Stopped;
        }
        if (interactive) {
            if (!Dialogs().withdrawal) return CashierCloseResult::Stopped;
            withdrawal = Dialogs().withdrawal(employee, cashier, amounts, methods);
            if (!withdrawal) return CashierCloseResult::Stopped;
        }
    }

    // The document is laid out before the transaction: its template may warn the user.
    const bool into_bag = withdrawal && !withdrawal->code.IsEmpty();
    std::optional<PrintJob> document;
    if (into_bag) document = WithdrawalDocument(withdrawal->code, employee, amounts, methods);

    AfterCommit after;
    BeginTransaction();
    // Sales may have been booked to the cashier while the dialogs were open: what closes is the
    // cashier as it stands now.
    const auto current = FindCashier(cashier);
    // Another terminal may have closed the cashier while a dialog was open. Nothing is booked yet,
    // so the transaction ends empty.
    if (!current || current->aberta != 1) {
        EndTransaction();
        ReportCloseProblem(ErrorType::Internal, Translate("Closed cashier."), mode);
        return CashierCloseResult::Stopped;
    }
    // The bag books the counted amounts itself, so the plain count movements are made only when
    // there is no bag; both together would record the count twice.
    if (into_bag)
        BookSafeBag(*current, *withdrawal, std::move(*document), amounts, methods, employee, after);
    else if (counting)
        for (int method = 0; method < 100; ++method)
            Book(Movement(kTillTransfer, kSafeBagEndpoint, cashier, kSafeBagEndpoint, cashier, method,
                          amounts[static_cast<size_t>(method)], CountDescription(method).View()),
                 employee, false, after);
    // Runs last in the transaction and with the record just read, not the one from the start, so
    // that saving it does not bring back old field values.
    BookClosing(*current, transport, next_shift, employee, after);
    EndTransaction();

    if (after.withdrawal)
        for (int copy = 0; copy < kWithdrawalCopies; ++copy)
            CashLinks().send_print_job(*after.withdrawal, after.withdrawal_printer);
    // Uses holds_money from before the booking, since the balance has been moved out by now.
    if (count_required && holds_money && Reports().cashier_count)
        Reports().cashier_count(cashier, employee, transport);
    // Opened once, however many movements asked for it.
    if (after.open_drawer) OpenCashierDrawer(cashier, -1, employee, true);
    return CashierCloseResult::Closed;
}

// The shift is taken from the record passed in, so the caller must hand over the record of the
// shift being closed and not one already moved to the next.
void PrintCloseReports(const CashierDefRecord& cashier) {
    const CashierCloseReports& reports = Reports();
    const int shift = cashier.turno;
    if (GetParamInt("GAPUR2", 0) != 0 && reports.cashier_report)
        reports.cashier_report(shift, cashier.codigo);
    if (GetParamInt("GAP2S", 0) != 0 && reports.sessions_report) reports.sessions_report(cashier.codigo);
    if (reports.event_reports) reports.event_reports(kCashierCloseEvent, shift, cashier.codigo);
    // The shift reports wait for the last cashier on the shift. If cashiers 1 and 2 are both on
    // shift 1, closing 1 prints just its own reports, and closing 2 then adds those of the shift.
    if (AnotherCashierOpenOnShift(cashier.codigo, shift)) return;
    if (GetParamInt("GAPUR3", 0) != 0 && reports.shift_report) reports.shift_report(shift);
    if (GetParamInt("GAP3S", 0) != 0 && reports.sessions_report) reports.sessions_report(0);
    if (reports.event_reports) reports.event_reports(kShiftCloseEvent, shift, 0);
}
