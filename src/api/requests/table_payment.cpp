#include "api/requests/table_payment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cashday/sessions/clock_in.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/payment_records.h"
#include "data/journal/journal.h"
#include "data/site/client_fiscal_data.h"
#include "data/site/company.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "documents/templates/field_codes.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/core/error_types.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "net/messages/net_message.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/payment_rules.h"
#include "sales/registration/registration.h"
#include "sales/tables/mesa.h"

namespace {

constexpr double kEpsilon = 1e-6;
// Payment methods the till books movements for.
constexpr int kTillMethods = 100;
constexpr int kTransactionTextExtra = 101;
constexpr int kTransactionIdExtra = 306;
constexpr int kDocumentWithoutPrint = 3;
// Print kinds of a close: nothing, or the document.
constexpr int kNoPrint = 0;
constexpr int kPrintDocument = 1;
// The printers of the bill, and those of documents.
constexpr int kBillPrinters = 3;
constexpr int kDocumentPrinters = 2;
constexpr const char* kStars = "               *   *   *";

std::optional<PaymentMethodRecord> FindMethod(int code) {
    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    return methods ? methods->GetByCode<PaymentMethodRecord>(code) : std::nullopt;
}

bool IsPayableMethod(int code) {
    if (code < 0 || code >= kTillMethods) return false;
    const std::optional<PaymentMethodRecord> method = FindMethod(code);
    return method && !method->deleted && method->forpay;
}

bool IsRegistered(int process) {
    const Table* headers = Table::Lookup(DocHeaderRecord::kTableName);
    return process != 0 && headers && headers->Exists({process});
}

DocHeaderExtraRecord HeaderExtra(const Mesa& table, int code, std::string_view text) {
    DocHeaderExtraRecord extra;
    extra.process = table.header.process;
    extra.docextra_code = code;
    extra.index = 0;
    SetFixedText(extra.value, text);
    return extra;
}

// The transaction identifiers of the day's document header extras, kept beside the table and
// following its changes one record at a time, so that finding a repeated payment does not look at
// every extra of the day. Each identifier extra is kept as its key and a hash of its text; the text
// itself is read back from the extra, which also tells apart two identifiers of one hash.
class TransactionIds {
  public:
    using Key = std::pair<int32_t, int32_t>;

    // The (process, index) keys of the identifier extras holding id, in key order.
    std::vector<Key> Find(Table& extras, std::string_view id) {
        Follow(extras);
        std::vector<Key> keys;
        const auto [first, last] = by_hash_.equal_range(Hash(id));
        for (auto holder = first; holder != last; ++holder) {
            const auto [process, index] = holder->second;
            const uint8_t* record = extras.Find({process, kTransactionIdExtra, index});
            if (record && ValueOf(record) == id) keys.push_back(holder->second);
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }

  private:
    struct Entry {
        Key key;
        uint32_t hash;
    };

    static int32_t IntAt(const uint8_t* bytes, size_t offset) {
        int32_t value = 0;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    }
    static Key KeyOf(const uint8_t* bytes) {
        return {IntAt(bytes, offsetof(DocHeaderExtraRecord, process)),
                IntAt(bytes, offsetof(DocHeaderExtraRecord, index))};
    }
    static bool IsIdentifier(const uint8_t* bytes) {
        return IntAt(bytes, offsetof(DocHeaderExtraRecord, docextra_code)) == kTransactionIdExtra;
    }
    static std::string_view ValueOf(const uint8_t* bytes) {
        const char* value = reinterpret_cast<const char*>(bytes + offsetof(DocHeaderExtraRecord, value));
        return std::string_view(value, strnlen(value, sizeof DocHeaderExtraRecord::value));
    }
    static uint32_t Hash(std::string_view text) {
        return static_cast<uint32_t>(std::hash<std::string_view>{}(text));
    }

    // The first entry whose key does not order before key.
    std::vector<Entry>::iterator Place(const Key& key) {
        return std::lower_bound(by_key_.begin(), by_key_.end(), key,
                                [](const Entry& entry, const Key& wanted) { return entry.key < wanted; });
    }

    // Extras come in key order nearly always, so an entry is added at the end.
    void Add(const uint8_t* bytes) {
        const Entry entry{KeyOf(bytes), Hash(ValueOf(bytes))};
        by_key_.insert(Place(entry.key), entry);
        by_hash_.emplace(entry.hash, entry.key);
    }
    void Remove(const Key& key) {
        const auto stored = Place(key);
        if (stored == by_key_.end() || stored->key != key) return;
        const auto [first, last] = by_hash_.equal_range(stored->hash);
        for (auto holder = first; holder != last; ++holder) {
            if (holder->second != key) continue;
            by_hash_.erase(holder);
            break;
        }
        by_key_.erase(stored);
    }

    void Follow(Table& extras) {
        extras.KeepChangeTrail();
        if (version_ == extras.Version()) return;
        if (const auto changed = extras.ChangedSince(version_)) {
            for (const uint8_t* record : *changed) {
                if (!IsIdentifier(record)) continue;
                Remove(KeyOf(record));
                if (const uint8_t* now = extras.FindRecordOf(record)) Add(now);
            }
        } else {
            by_key_.clear();
            by_hash_.clear();
            for (const RecordRef& record : extras.Records())
                if (IsIdentifier(record.Bytes())) Add(record.Bytes());
        }
        version_ = extras.Version();
    }

    uint64_t version_ = 0;
    // In key order.
    std::vector<Entry> by_key_;
    std::unordered_multimap<uint32_t, Key> by_hash_;
};

// The registered process of this table whose payment carries the transaction identifier, if any:
// of several, the first in the extras' key order.
std::optional<int> BookedProcess(const Mesa& table, std::string_view id) {
    Table* extras = Table::Lookup(DocHeaderExtraRecord::kTableName);
    const Table* headers = Table::Lookup(DocHeaderRecord::kTableName);
    if (!extras || !headers) return std::nullopt;
    const auto matches = [&](int32_t process) {
        const std::optional<DocHeaderRecord> header = headers->Get<DocHeaderRecord>({process});
        return header && header->table_id == table.state.table_number;
    };
    if (extras->IsSorted()) {
        static TransactionIds ids;
        for (const auto& [process, index] : ids.Find(*extras, id))
            if (matches(process)) return process;
        return std::nullopt;
    }
    // Out of key order, table order is what counts: each extra is looked at in place.
    for (int i = 0; i < extras->Count(); ++i) {
        const uint8_t* bytes = extras->RecordAt(i);
        if (!bytes) continue;
        int32_t code = 0;
        std::memcpy(&code, bytes + offsetof(DocHeaderExtraRecord, docextra_code), sizeof code);
        if (code != kTransactionIdExtra) continue;
        const char* value = reinterpret_cast<const char*>(bytes + offsetof(DocHeaderExtraRecord, value));
        if (std::string_view(value, strnlen(value, sizeof DocHeaderExtraRecord::value)) != id) continue;
        int32_t process = 0;
        std::memcpy(&process, bytes + offsetof(DocHeaderExtraRecord, process), sizeof process);
        if (matches(process)) return process;
    }
    return std::nullopt;
}

// On a client the close has only been queued for the master: the payment counts once the master
// has handled it, which is waited for however long the link to the master lives (a master that
// does not take the link back ends this terminal before anybody is told). A close the master
// refused, or one lost with its link, is not registered: that stays so, since nothing sends it
// again, and a repeat pays the table anew.
bool ClientCloseRegistered(const Mesa& table, int process) {
    table.AwaitMasterHandledClose(kMasterAnswerSeconds);
    (void)ProcessDeferredMessages(static_cast<int>(NetCode::NetworkTransaction));
    return IsRegistered(process);
}
String Field(const char* text, size_t size) { return String(std::string_view(text, strnlen(text, size))); }

void SendToPrinters(PrintJob& job, const std::vector<int>& printers) {
    // Delivery sets the job's printer and puts its spool sequence back; the job is otherwise sent as
    // it stands, so the one job serves every printer.
    const int16_t printer = job.info.printer;
    for (int target : printers) {
        job.Send(target);
        job.info.printer = printer;
    }
}

// A hand-held's payment as read from its request: the till's payment lines and their sums.
struct RequestedPayment {
    String id;  // the transaction identifier in the program's code page
    std::vector<PaymentLine> lines;
    double paid = 0;
    double change = 0;
};

bool MatchesTotal(const Mesa& table, const RequestedPayment& payment) {
    return std::fabs(payment.paid - payment.change - table.header.total) <= kEpsilon;
}

// The payment lines of the request's non-zero amounts, or the fault that refuses them.
std::optional<RequestFault> ReadPayments(const Mesa& table, std::span<const RequestPayment> payments,
                                         RequestedPayment& payment) {
    const String text = String::Format("RPC:%s", payment.id.CStr());
    for (const RequestPayment& requested : payments) {
        if (std::fabs(requested.amount) <= kEpsilon) continue;
        // A method the till does not book would leave the payment without its till movement.
        if (!IsPayableMethod(requested.method)) return RequestFault::InvalidPayMethod;
        if (static_cast<int>(payment.lines.size()) >= kMaxRequestPayments) return RequestFault::NotProcessed;
        PaymentLine line;
        line.value = requested.amount;
        line.method = requested.method;
        line.account = kNoClientAccount;
        line.SetText(text.View());
        line.SetReference(Field(table.state.client_tax_number, sizeof table.state.client_tax_number).View());
        payment.lines.push_back(line);
        if (requested.amount > 0)
            payment.paid += requested.amount;
        else
            payment.change -= requested.amount;
    }
    return std::nullopt;
}

// The answer to a payment the till has seen before, or to a table that cannot be paid as asked.
std::optional<RequestFault> AnswerBeforeLock(const Mesa& table, const RequestedPayment& payment) {
    // A repeat of a payment that was booked (its first answer lost on the way) is told it was paid;
    // nothing is booked again.
    if (BookedProcess(table, payment.id.View())) return RequestFault::Ok;
    // Money a device took or may have taken for this table and that is not settled: nothing goes to
    // a device again, and the hand-held is told which payment waits (a repeat of an approved one
    // goes on, to be booked with that approval).
    // A repeat of a payment the device refused, or that the till gave up waiting for, is told so
    // again: a new attempt comes under a new identifier.
    if (const std::optional<DeviceMoneyRecord> last =
            FindDeviceMoney(payment.id.View(), table.state.table_number);
        last && ((last->state == DeviceMoneyState::Refused && !last->HoldsMoney()) ||
                 last->state == DeviceMoneyState::GivenUp)) {
        QueueError(ErrorType::Devices,
                   last->note.IsEmpty() ? Translate("Payment not successful.") : last->note.CStr());
        return RequestFault::NotProcessed;
    }
    PaymentSet asked;
    asked.unattended = true;
    asked.transaction = payment.id;
    asked.SetLines(payment.lines);
    if (const std::optional<String> unsettled = UnsettledPaymentText(table, asked)) {
        QueueError(ErrorType::Devices, unsettled->CStr());
        return RequestFault::NotProcessed;
    }
    // A free table has nothing to pay: never a success.
    if (!table.state.is_open) return RequestFault::NotProcessed;
    if (!MatchesTotal(table, payment)) return RequestFault::InvalidAmount;
    return std::nullopt;
}

// Takes the table's lock for the payment; nullopt once it is held and the sale may be booked, else
// the answer, with the lock given back.
std::optional<RequestFault> LockForPayment(Mesa& table, const RequestedPayment& payment, int employee) {
    switch (table.RetryLockWhileShort()) {
        case TableLockResult::Held:
            break;
        case TableLockResult::InUse:
            return RequestFault::TableInUse;
        case TableLockResult::NoAnswer:
            return RequestFault::NotProcessed;
    }
    // Taking the lock applies what other terminals did meanwhile: the table may have been paid or
    // changed there, so the open flag and the total count only as they are under the lock.
    if (!table.state.is_open) {
        table.Unlock(false);
        return BookedProcess(table, payment.id.View()) ? RequestFault::Ok : RequestFault::NotProcessed;
    }
    if (!MatchesTotal(table, payment)) {
        table.Unlock(false);
        return RequestFault::InvalidAmount;
    }
    // The master refuses a sale it cannot book; asked here, no box waits on the till's screen.
    const SaleTarget target = FindSaleTarget(employee, false, ThisTerminal.number, false);
    if (target.booking != SaleBooking::Allowed) {
        table.Unlock(false);
        return target.booking == SaleBooking::NotClockedIn ? RequestFault::NotClockedIn
                                                           : RequestFault::NotProcessed;
    }

    if (ThisTerminal.IsMaster() && !HasRoomForSale()) {
        table.Unlock(false);
        return RequestFault::NotProcessed;
    }
    return std::nullopt;
}

void RegisterTableClient(const Mesa& table) {
    const String tax_number = Field(table.state.client_tax_number, sizeof table.state.client_tax_number);
    const String name = Field(table.state.client_name, sizeof table.state.client_name);
    const String address = Field(table.state.client_address, sizeof table.state.client_address);
    if (!tax_number.IsEmpty() || !name.IsEmpty() || !address.IsEmpty())
        (void)RegisterClientFiscalData(tax_number.View(), name.View(), address.View(), table.header.process,
                                       false);
}

// The close of a hand-held's payment, unattended and booked as the terminal's cashier would book it;
// printed as a document when the table's total or its local asks for one.
PaymentSet RequestCloseSet(const Mesa& table, const RequestedPayment& payment, int employee, int origin) {
    PaymentSet set;
    set.employee = employee;
    set.origin = origin;
    set.own_cashier = 0;
    set.document_type = kDocumentWithoutPrint;
    set.unattended = true;
    set.transaction = payment.id;
    set.print_kind = ExceedsMinimumInvoice(table.header.total, table.state.local_code) ||
                             (table.LocalAutoFlags() & kLocalEveryPaymentPrintsDocument)
                         ? kPrintDocument
                         : kNoPrint;
    set.SetLines(payment.lines);
    set.change = payment.change;
    return set;
}

using TransactionExtras = std::array<DocHeaderExtraRecord, 2>;

// The header extras that name the payment's transaction, put on the table.
TransactionExtras MarkTransaction(Mesa& table, const String& id) {
    const TransactionExtras extras = {
        HeaderExtra(table, kTransactionTextExtra,
                    TranslateFormat(Translate("Transaction Payment ID: %s"), id.CStr()).View()),
        HeaderExtra(table, kTransactionIdExtra, id.View())};
    for (const DocHeaderExtraRecord& extra : extras) (void)table.header_extra.Put(&extra, true);
    return extras;
}

// Closes the locked table with the payment and waits until its document is registered; the table's
// lock is given back either way, and a close that is not sent takes the transaction's extras back.
RequestFault CloseAndAwaitRegistration(Mesa& table, const PaymentSet& set,
                                       const TransactionExtras& transaction_extras) {
    const int process = table.header.process;
    if (table.CloseDocument(set, 0, false) != Mesa::CloseResult::Sent) {
        // The table stays open with its lines: the transaction is not its own.
        for (const DocHeaderExtraRecord& extra : transaction_extras)
            (void)table.header_extra.Erase(&extra, false);
        table.Unlock(true);
        return RequestFault::NotProcessed;
    }
    // The master's registration writes the table's new image.
    table.Unlock(false);
    if (ThisTerminal.IsMaster()) {
        // The registration waits for a pass like this one: it runs now, so that the client hears of
        // its payment only once the document is committed.
        (void)ProcessDeferredMessages(static_cast<int>(NetCode::RegistaMesa));
        if (!IsRegistered(process)) return RequestFault::NotProcessed;
    } else if (!ClientCloseRegistered(table, process)) {
        return RequestFault::NotProcessed;
    }
    return RequestFault::Ok;
}

}  // namespace

RequestFault PayTableByRequest(Mesa& table, int employee, std::span<const RequestPayment> payments,
                               std::string_view transaction, int terminal) {
    if (transaction.empty()) return RequestFault::InvalidTransaction;
    RequestedPayment payment;
    payment.id = ConvertCodePage(transaction, kUtf8CodePage, kProgramCodePage);
    if (const std::optional<RequestFault> fault = ReadPayments(table, payments, payment)) return *fault;
    if (const std::optional<RequestFault> answer = AnswerBeforeLock(table, payment)) return *answer;
    if (const std::optional<RequestFault> answer = LockForPayment(table, payment, employee)) return *answer;

    RegisterTableClient(table);
    const TransactionExtras transaction_extras = MarkTransaction(table, payment.id);
    const int origin = FindOrigin(OriginKind::Terminal, terminal);
    const PaymentSet set = RequestCloseSet(table, payment, employee, origin);
    Mesa paid_copy(table.state.table_number, table.state.local_code, true);
    paid_copy.CopyFrom(table);
    paid_copy.no_file = 1;
    if (const RequestFault closed = CloseAndAwaitRegistration(table, set, transaction_extras);
        closed != RequestFault::Ok)
        return closed;

    if (ProgramSettings.GetInt("RPC_NoPrintProcessPayment") == 0) {
        PrintJob voucher = PaymentVoucher(paid_copy, payment.lines, payment.change, transaction);
        SendToPrinters(voucher, paid_copy.DocumentPrinters(kBillPrinters, origin));
    }
    return RequestFault::Ok;
}

PrintJob PaymentVoucher(const Mesa& paid, std::span<const PaymentLine> lines, double change,
                        std::string_view transaction) {
    PrintJob job;
    const CompanyIdentity company = LoadCompanyIdentity();
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    job.AddControl(PrintCode::StartDocument);
    job.AddLine(company.name.View());
    job.AddLine(company.address.View());
    if (!company.postal_code.IsEmpty() || !company.city.IsEmpty())
        job.AddLine(String::Format("%s, %s", company.postal_code.CStr(), company.city.CStr()).View());
    else
        job.AddLine("");
    job.AddLine("");
    job.AddDoubleCentredLine(Translate("Automatic Payment"));
    const auto add_client = [&](const char* label, const char* text, size_t size) {
        const String value = Field(text, size);
        if (!value.IsEmpty()) job.AddLine(String::Format("%s: %s", Translate(label), value.CStr()).View());
    };
    add_client("Name", paid.state.client_name, sizeof paid.state.client_name);
    add_client("Address", paid.state.client_address, sizeof paid.state.client_address);
    add_client("Tax Number", paid.state.client_tax_number, sizeof paid.state.client_tax_number);
    job.AddLine(kStars);
    job.AddLine("");
    const String id = ConvertCodePage(transaction, kUtf8CodePage, kProgramCodePage);
    job.AddLine(TranslateFormat(Translate("Transaction Payment ID: %s"), id.CStr()).View());
    job.AddLine(
        String::Format("%s %02d:%02d",
                       FormatDocumentDate(DateToDay(clock.year + 1900, clock.month + 1, clock.day)).CStr(),
                       clock.hours, clock.minutes)
            .View());
    job.AddLine(TranslateFormat(Translate("Table %s"), paid.DisplayName().CStr()).View());
    job.AddLine("");
    const double total = paid.state.is_open ? paid.header.total : 0;
    job.AddDoubleLine(String::Format("%-12s%8s", Translate("Total"), FormatMoney(total).CStr()).View());
    for (const PaymentLine& line : lines) {
        if (line.value <= 0) continue;
        const std::optional<PaymentMethodRecord> method = FindMethod(line.method);
        const String name = method ? String(Field(method->name, sizeof method->name)).Trim() : String();
        job.AddLine(String::Format("%-24s%16s", name.CStr(), FormatMoney(line.value).CStr()).View());
    }
    job.AddDoubleLine(String::Format("%-12s%8s", Translate("Troco"), FormatMoney(change).CStr()).View());
    job.AddLine(kStars);
    if (CountryFlags & kCertifiedDocuments) job.AddCentredLine("Este documento nao serve de factura");
    job.AddLine("");
    job.AddControl(PrintCode::EndDocument);
    return job;
}

void PrintClientVoucher(const Mesa& table, std::string_view text, int origin) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        job.AddLine(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    job.AddControl(PrintCode::EndDocument);
    SendToPrinters(job, table.DocumentPrinters(kDocumentPrinters, origin));
}
