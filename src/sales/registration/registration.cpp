// The master's side of a close: every block of a REGISTA_MESA message is registered in one journal
// transaction, and what must be printed or pulsed goes out only once that transaction is committed,
// so that a crash can never leave a printed number that is drawn again.
#include "sales/registration/registration.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cashday/cashiers/cashiers.h"
#include "cashday/movements/cash_movements.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/journal/journal.h"
#include "data/params/doc_series.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/client_fiscal_data.h"
#include "data/site/site_lookups.h"
#include "data/tables/table_rollback.h"
#include "documents/archive/document_archive.h"
#include "documents/chain/doc_sign.h"
#include "documents/day/day_documents.h"
#include "documents/templates/field_codes.h"
#include "foundation/core/byte_reader.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/messages/net_message.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "sales/ordering/order_limits.h"
#include "sales/payment/device_money_table.h"
#include "sales/pricing/prices.h"
#include "sales/printing/document_printing.h"
#include "sales/tables/merge_all_lines.h"
#include "sales/tables/table_list.h"

namespace {

constexpr double kEpsilon = 1e-6;
constexpr int kMethodCount = 100;

// Header extras.
constexpr int kRegisteringTerminalExtra = 301;
constexpr int kOriginalNumberExtra = 302;
constexpr int kOriginalDateExtra = 303;
// Line extras.
constexpr int kRegistrationMarkExtra = 303;
// request_code of a registered line that belongs to a promotion.
constexpr int kPromotionLineMark = -1000;

template <class Record>
Table* DayTable() {
    return Table::Lookup(Record::kTableName);
}

template <class Record>
void InsertRecord(const Record& record) {
    if (Table* table = DayTable<Record>()) (void)table->Put(&record, true);
}

template <class Record>
void SaveTable() {
    if (Table* table = DayTable<Record>()) (void)table->Save();
}

std::optional<LocalRecord> FindLocal(int code) {
    const Table* locals = DayTable<LocalRecord>();
    return locals ? locals->GetByCode<LocalRecord>(code) : std::nullopt;
}

bool IsRegistered(int process) {
    const Table* headers = DayTable<DocHeaderRecord>();
    return process != 0 && headers && headers->Exists({process});
}

String HeaderExtraText(const Mesa& document, int code) {
    const auto extra = document.header_extra.Get<DocHeaderExtraRecord>({document.header.process, code, 0});
    return extra ? String(extra->value) : String();
}

// The document a refund or credit note corrects, as its payment names it ("series/number", the
// credit note window's "Reference"): the text of the first payment that has one.
String PaymentsReference(std::span<const PaymentLine> payments) {
    for (const PaymentLine& line : payments) {
        String text(std::string_view(line.text, strnlen(line.text, sizeof line.text)));
        text.Trim();
        if (!text.IsEmpty()) return text;
    }
    return String();
}

void PutHeaderExtra(Mesa& document, int code, std::string_view value) {
    DocHeaderExtraRecord extra;
    extra.process = document.header.process;
    extra.docextra_code = code;
    extra.index = 0;
    SetFixedText(extra.value, value);
    (void)document.header_extra.Put(&extra, true);
}

std::shared_ptr<Mesa> CopyOfDocument(const Mesa& document) {
    auto copy = std::make_shared<Mesa>(document.state.table_number, document.state.local_code, true);
    copy->CopyFrom(document);
    copy->no_file = 1;
    return copy;
}

void NegateQuantities(Mesa& document) {
    document.lines.ForEachItem([](LineItem& item) { item.qnt = -item.qnt; });
    document.pending_lines.ForEachItem([](LineItem& item) { item.qnt = -item.qnt; });
}

bool HasPricedItems(const Mesa& document) {
    bool priced = false;
    document.lines.ForEachLine([&](const OrderLine& line) {
        if (line.main.operation_type != 1) return;
        line.ForEachItem(
            [&](const LineItem& item) { priced = priced || std::fabs(item.base_price) > kEpsilon; });
    });
    return priced;
}

// The records of one line: its items in fdocdetail (and docdetailinfo), its extras and the signed
// bills it appeared on.
void WriteLineRecords(const OrderLine& line, int process, Table& signed_lines) {
    line.ForEachItem([&](const LineItem& item) {
        LineItem stored = item;
        stored.process = process;
        stored.SyncInfoKey();
        const DocDetailRecord detail = stored.Detail();
        InsertRecord(detail);
        (void)signed_lines.Put(&detail, false);
        if (stored.info_version != 0) InsertRecord(stored.Info());
    });
    line.WriteExtras(process);
    line.WriteSubnumbers(process);
}

void WriteDocumentLines(Mesa& document, int process, Table& signed_lines) {
    document.lines.ForEachLine([&](const OrderLine& line) { WriteLineRecords(line, process, signed_lines); });
    document.pending_lines.ForEachLine(
        [&](const OrderLine& line) { WriteLineRecords(line, process, signed_lines); });
    SaveTable<DocDetailRecord>();
    SaveTable<DocDetailInfoRecord>();
    SaveTable<SubDocDetailRecord>();
    // Serial numbers and offer records live in the line extras: a restart must find them.
    SaveTable<DocDetailExtraRecord>();
}

void WriteHeaderExtras(const Mesa& document) {
    for (int i = 0; i < document.header_extra.Count(); ++i)
        if (auto extra = document.header_extra.GetAt<DocHeaderExtraRecord>(i)) {
            extra->process = document.header.process;
            InsertRecord(*extra);
        }
    SaveTable<DocHeaderExtraRecord>();
}

// Whether a sale ticket is registered as a cash sale.
bool ConvertsSaleTicket(const Mesa& document, const LocalRecord* local) {
    const double total = document.state.is_open ? document.header.total : 0.0;
    if ((!document.state.is_open || total > -kEpsilon) && !document.lines.IsEmpty() && local &&
        HasLocalOption(*local, kLocalEveryPaymentPrintsDocument))
        return true;
    const String minimum = GetTerminalParamText("MINFAC", "999999.0", document.header.local);
    return total > std::strtod(minimum.CStr(), nullptr) - kEpsilon;
}

// Whether the master's counter signs a document of this type when it numbers it. A sale ticket may
// still become a cash sale.
bool NeedsSignature(int type) {
    if (!(CountryFlags & (kCertifiedDocuments | kChainWithLinesDigest)) || type == kDocNone) return false;
    return IsFiscalKind(DocumentKind(type)) ||
           (type == kDocSaleTicket && IsFiscalKind(DocumentKind(kDocCashSale)));
}

struct MethodSum {
    bool used = false;
    double amount = 0;
    const PaymentLine* last = nullptr;
};

void BookMovements(const Mesa& document, const RegistrationRequest& request, const SaleTarget& target,
                   int document_class, bool priced_zero, RegistrationOutput& output,
                   std::optional<CashMovement>& last_movement) {
    std::array<MethodSum, kMethodCount> sums{};
    for (const PaymentLine& line : request.payments) {
        if (line.method < 0 || line.method >= kMethodCount) continue;
        MethodSum& sum = sums[line.method];
        sum.used = true;
        sum.amount += line.value;
        sum.last = &line;
    }
    const int type = request.type;
    const bool forced = type == kDocManualInvoice || type == kDocRecoveredInvoice ||
                        type == kDocRecoveredCreditNote || type == kDocManualCreditNote;
    const bool masks = HasDocSeriesMask();
    for (int method = 0; method < kMethodCount; ++method) {
        MethodSum& sum = sums[method];
        if (forced) sum.amount = 0;
        const bool force = sum.used && (priced_zero || forced);
        if (std::fabs(sum.amount) <= kEpsilon && !force) continue;
        CashMovement movement;
        movement.doc_type = masks && document_class < 100 ? document_class + 100 : document_class;
        movement.doc_number = masks ? document.header.process : document.header.doc_number;
        if (IsClientAccountClass(document_class)) {
            movement.debt_entity_type = kClientAccount;
            movement.debt_entity_number = sum.last ? sum.last->account : kNoClientAccount;
        } else if (target.purse) {
            movement.debt_entity_type = kPurseEndpoint;
            movement.debt_entity_number = request.employee;
        } else {
            movement.debt_entity_type = kCashierEndpoint;
            movement.debt_entity_number = target.cashier;
        }
        movement.credit_entity_type = kHouseEndpoint;
        movement.credit_entity_number = kSalesAccount;
        movement.pay_method = method;
        movement.cashier_value = sum.amount;
        if (sum.last) {
            SetFixedText(movement.description, sum.last->text);
            SetFixedText(movement.nif, sum.last->reference);
        }
        // The money is taken already: the movement is booked without the cashier's user check,
        // and the drawer opens once the registration is committed.
        StoreCashMovement(movement, true, request.employee, force);
        if (!request.own_cashier && movement.debt_entity_type == kCashierEndpoint &&
            std::fabs(movement.cashier_value) > kEpsilon &&
            (method == kCashMethod || ProgramSettings.GetInt("DRAWERCASHONLY") == 0)) {
            const int cashier = target.cashier;
            const int employee = request.employee;
            output.Defer([cashier, employee] { OpenCashierDrawer(cashier, -1, employee, true); });
        }
        last_movement = movement;
    }
}

}  // namespace

void RegistrationOutput::Flush() {
    prints.SendAll();
    std::vector<std::function<void()>> work = std::move(work_);
    work_.clear();
    for (auto& step : work) step();
}

namespace {

// The identifier a hand-held gave its payment (header extra 306), "" when none.
String RemotePaymentId(const Mesa& document) {
    constexpr int32_t kRemotePaymentExtra = 306;
    for (const RecordRef& ref : document.header_extra.Records()) {
        DocHeaderExtraRecord extra;
        std::memcpy(&extra, ref.Bytes(), sizeof extra);
        if (extra.docextra_code == kRemotePaymentExtra)
            return String(std::string_view(extra.value, strnlen(extra.value, sizeof extra.value)));
    }
    return String();
}

// The definition of the table of a document's signed lines, built once: every registration makes
// such a table.
const std::shared_ptr<const TableDef>& SignedLinesDefinition() {
    static const std::shared_ptr<const TableDef> definition =
        std::make_shared<const TableDef>(DocDetailRecord::kTableName, FieldsOf<DocDetailRecord>());
    return definition;
}

// One document's registration inside the caller's transaction, as steps in the order their effects
// must happen; a refused sale leaves before the first of them.
class DocumentRegistration {
  public:
    DocumentRegistration(Mesa& document, RegistrationRequest& request, RegistrationOutput& output)
        : document_(document), request_(request), output_(output) {}

    RegistrationResult Run();

  private:
    bool Admitted();
    void TakeFigures();
    bool BillsAtRegistration() const;
    void DeferBill();
    void SettleType();
    void WriteLines();
    void FillHeader();
    DocSignRecord SignRecord();
    void DrawNumber(DocSignRecord& record);
    void WriteHeader(DocSignRecord& record);
    void WriteFooters();
    void BookReturnedDiscount(const CashMovement& last_movement);

    Mesa& document_;
    RegistrationRequest& request_;
    RegistrationOutput& output_;
    RegistrationResult result_;
    SaleTarget target_;
    int process_ = 0;
    double returned_discount_ = 0;
    bool priced_zero_ = false;
    std::optional<LocalRecord> local_;
    int32_t abs_number_ = 0;
    int type_ = 0;
    int kind_ = 0;
    Table signed_lines_{SignedLinesDefinition()};
    DayAndTime closed_{};
    String series_;
};

RegistrationResult DocumentRegistration::Run() {
    PutHeaderExtra(document_, kRegisteringTerminalExtra,
                   String::Format("%03d", request_.source_terminal).View());
    if (!document_.state.is_open) return result_;
    if (GetParamInt("NEMPTY", 0) != 0 && document_.lines.IsEmpty() && document_.pending_lines.IsEmpty())
        return result_;
    if (!Admitted()) {
        result_.status = RegistrationStatus::Refused;
        return result_;
    }

    TakeFigures();
    if (BillsAtRegistration()) DeferBill();
    abs_number_ = GetCounterNumber(kSessionCounter, 0);
    SettleType();
    WriteLines();
    FillHeader();
    DocSignRecord record = SignRecord();
    DrawNumber(record);
    WriteHeader(record);
    WriteFooters();

    std::optional<CashMovement> last_movement;
    BookMovements(document_, request_, target_, DocumentClass(type_), priced_zero_, output_, last_movement);
    if (IsCreditDocument(type_) && std::fabs(returned_discount_) > kEpsilon && last_movement)
        BookReturnedDiscount(*last_movement);
    result_.status = RegistrationStatus::Registered;
    return result_;
}

// Whether the sale may be booked; a refusal is queued and draws no number.
bool DocumentRegistration::Admitted() {
    // A sale that cannot be booked draws no number and writes nothing.
    target_ = FindSaleTarget(request_.employee, request_.own_cashier, request_.source_terminal, false);
    if (target_.booking != SaleBooking::Allowed) {
        QueueError(target_.booking == SaleBooking::NotClockedIn ? ErrorType::Internal : ErrorType::Database,
                   SaleBookingText(target_.booking).CStr());
        return false;
    }
    // A sale on a disk that is nearly full is refused before it changes anything.
    if (ThisTerminal.IsMaster() && !HasRoomForSale()) {
        QueueError(ErrorType::File, Translate(kNoRoomForSaleText));
        return false;
    }
    // A document of a signed series is never registered unsigned: without the site's signing key it
    // draws no number and its lines go back to the table.
    if (NeedsSignature(request_.type) && !SigningKeyUsable()) {
        QueueError(ErrorType::Internal,
                   Translate("Documents cannot be signed: there is no usable signing key."));
        return false;
    }
    return true;
}

// The document's totals and the figures read from it before anything is written.
void DocumentRegistration::TakeFigures() {
    document_.NumberPendingLines();
    document_.RecalcTotal();
    process_ = document_.header.process;
    returned_discount_ = ProgramSettings.GetInt("DiscountReturn") != 0 ? document_.lines.OfferTotal() : 0;
    priced_zero_ = std::fabs(document_.header.total) <= kEpsilon && HasPricedItems(document_);
    local_ = FindLocal(document_.header.local);
}

bool DocumentRegistration::BillsAtRegistration() const {
    return !document_.lines.IsEmpty() && local_ && HasLocalOption(*local_, kLocalBillAtRegistration) &&
           request_.type != kDocCreditNote && request_.type != kDocCreditNote18 &&
           (HasLocalOption(*local_, kLocalExternalSoftware) || !HasLocalOption2(*local_, kLocal2Refund));
}

// The bill of the document as it stands now, issued once the transaction is committed.
void DocumentRegistration::DeferBill() {
    BillRequest bill;
    bill.employee = request_.employee;
    bill.origin = request_.origin;
    bill.client = document_.header.client_code;
    bill.payment_method = local_->payment_type;
    bill.change = request_.change;
    bill.payments.assign(request_.payments.begin(), request_.payments.end());
    bill.terminal = request_.source_terminal;
    std::shared_ptr<Mesa> copy = CopyOfDocument(document_);
    output_.Defer([copy, bill] { (void)IssueBill(*copy, bill); });
}

// The final type (a sale ticket may become a cash sale) and the lines' operation type.
void DocumentRegistration::SettleType() {
    if (request_.type == kDocSaleTicket && ConvertsSaleTicket(document_, local_ ? &*local_ : nullptr)) {
        request_.type = kDocCashSale;
        result_.converted = true;
    }
    type_ = request_.type;
    kind_ = DocumentKind(type_);

    const Mesa* live = FindMesa(document_.state.table_number);
    const bool consumption = live ? live->employee_consumption != 0 : document_.employee_consumption != 0;
    document_.lines.SetOperationType(consumption ? 4 : 1);
}

// The line records, taxed for the final type; those signed are kept for the signature.
void DocumentRegistration::WriteLines() {
    if (!document_.lines.IsEmpty() || !document_.pending_lines.IsEmpty()) {
        document_.NumberPendingLines();
        // The lines of a promotion are marked, and their parts carry the promotion with them.
        document_.lines.ForEachLine([](OrderLine& line) {
            if (line.main.promotion == 0) return;
            line.main.request_code = kPromotionLineMark;
            for (LineItem& component : line.components) {
                component.promotion = line.main.promotion;
                component.menus_as_discount = line.main.menus_as_discount;
            }
        });
        if (GetParamInt("RGPT", 0) != 0) {
            if (IsCreditDocument(type_) || type_ == kDocRefundLocal) {
                document_.RemoveRegistrationExtras();
            } else {
                const long long now = static_cast<long long>(NowLocalSeconds());
                for (int i = 0; i < document_.lines.Count(); ++i)
                    (void)document_.lines.At(i).AddExtra(kRegistrationMarkExtra, 0,
                                                         String::Format("%lld", now + i).View(), false);
            }
        }
        document_.lines.ForEachItem([&](LineItem& item) { document_.ApplyItemTax(item, type_); });
        document_.pending_lines.ForEachItem([&](LineItem& item) { document_.ApplyItemTax(item, type_); });
        WriteDocumentLines(document_, process_, signed_lines_);
    }
    if (type_ == kDocEmployeeConsumption) document_.RecalcTotal();
}

void DocumentRegistration::FillHeader() {
    DocHeaderRecord& header = document_.header;
    header.doc_date = CurrentBusinessDay();
    const auto cashier = FindCashier(target_.cashier);
    header.shift = cashier ? cashier->turno : 0;
    header.abs_number = abs_number_;
    header.local = document_.state.local_code;
    header.table_id = document_.state.table_number;
    // One reading of the clock gives the closing hour and the signature's entry day and seconds, so
    // that a minute or a day that turns meanwhile cannot split them.
    closed_ = CurrentDayAndTime();
    SetFixedText(header.closing_hour,
                 String::Format("%02d:%02d", closed_.time.hours, closed_.time.minutes).View());
    header.closing_emp = request_.employee;
    header.doc_type = type_;
    header.canceled = 0;
    if (header.persons < 0) header.persons = 0;
    if (header.persons == 0 && !(local_ && HasLocalOption(*local_, kLocalZeroGuestsAccepted)))
        header.persons = 1;
    if (const int meal = GetCurrentMeal(); meal != 0) {
        header.atr3 = meal;
    } else if (const auto series = document_.CardSeries()) {
        header.atr3 = series->id;
    }
}

// The document's entry in the signature chain, as yet without its number and hash.
DocSignRecord DocumentRegistration::SignRecord() {
    series_ = IsFiscalKind(kind_) ? FormatDocSeries(request_.employee, document_.header.local, GetStoreZone())
                                  : DefaultDocSeries();
    const String original = HeaderExtraText(document_, kOriginalNumberExtra);
    const String original_date = HeaderExtraText(document_, kOriginalDateExtra);
    const String reference = PaymentsReference(request_.payments);
    DocSignSource source;
    source.header = &document_.header;
    source.lines = &signed_lines_;
    source.seconds = closed_.time.seconds;
    source.entry_day = closed_.day;
    source.series = series_.View();
    source.reference = reference.View();
    source.original = original.View();
    source.original_date = original_date.View();
    DocSignRecord record = BuildDocSignRecord(source);
    if (CountryFlags & kChainWithLinesDigest)
        SetFixedText(record.doc_fingerprint, DocumentLinesDigest(signed_lines_).View());
    return record;
}

void DocumentRegistration::DrawNumber(DocSignRecord& record) {
    // Type 0 is no document: it draws no number (its counter would overflow the stored field).
    if (type_ != kDocNone) {
        if ((CountryFlags & (kCertifiedDocuments | kChainWithLinesDigest)) && IsFiscalKind(kind_)) {
            result_.counter = GetCounter(kind_, 1, &record, series_.View());
            SetFixedText(record.hash, result_.counter.signature.View());
        } else {
            result_.counter = GetCounter(kind_, 1, nullptr, series_.View());
        }
        SetDocSignNumber(record, result_.counter.number);
    }
    document_.header.doc_number = result_.counter.number;
}

// The header, its extras and the signature record; what the registration prints itself is named.
void DocumentRegistration::WriteHeader(DocSignRecord& record) {
    InsertRecord(document_.header);
    SaveTable<DocHeaderRecord>();
    WriteHeaderExtras(document_);

    if (type_ != kDocNone) {
        record.doc_type = kSignSalesDocument;
        record.number = process_;
        InsertRecord(record);
        SaveTable<DocSignRecord>();
        if (result_.converted) {
            result_.print_kind_done = kPrintDocument;
        } else if (IsCreditDocument(type_)) {
            result_.print_kind_done = kPrintCreditNote;
        }
    }
}

void DocumentRegistration::WriteFooters() {
    for (size_t i = 0; i < request_.payments.size(); ++i) {
        const PaymentLine& line = request_.payments[i];
        DocFooterRecord footer;
        footer.process = process_;
        footer.seq_number = static_cast<int32_t>(i);
        footer.abs_number = abs_number_;
        footer.pay_value = line.value;
        footer.pay_method = line.method;
        footer.client_code = line.account;
        InsertRecord(footer);
    }
    SaveTable<DocFooterRecord>();
}

// A credit note hands back the discount its sale was given, as a till receipt beside its movement.
void DocumentRegistration::BookReturnedDiscount(const CashMovement& last_movement) {
    DayDocuments day;
    day.OpenDay(CurrentBusinessDay());
    CashMovement movement = last_movement;
    movement.doc_type = kTillReceipt;
    movement.doc_number = 0;
    movement.cashier_value = returned_discount_;
    SetFixedText(movement.description,
                 String::Format("DD:%s", DocumentIdText(day, process_, false).CStr()).View());
    AssignNumber(movement);
    StoreCashMovement(movement, true, request_.employee, false);
}

}  // namespace

RegistrationResult RegisterDocument(Mesa& document, RegistrationRequest& request,
                                    RegistrationOutput& output) {
    return DocumentRegistration(document, request, output).Run();
}

namespace {

// Whether the block's sale counts as a simplified invoice.
bool IsSimpleSale(Mesa& document, const ClientRecord* client) {
    if (CountryFlags & kChainWithLinesDigest) return true;
    double total = document.state.is_open ? document.header.total : 0.0;
    double limit = 400;
    if ((CountryFlags & kSpanishRules) == 0) {
        limit = 100;
        total = document.TotalWithoutTax();
    }
    if (ProgramSettings.Has("SimpleInvoiceLimit")) limit = ProgramSettings.GetFloat("SimpleInvoiceLimit");
    if (CountryFlags & kCertifiedDocuments) limit = std::min(limit, 1000.0);
    if (CountryFlags & kSpanishRules) limit = std::min(limit, 3000.0);
    const bool anonymous =
        !client || (String(client->name).Trim().IsEmpty() && String(client->address).Trim().IsEmpty());
    return total < limit + kEpsilon && anonymous;
}

// The local of a table this terminal does not know, as the image states it.
int ImageLocal(std::span<const uint8_t> image) {
    ByteReader reader(image.data(), image.size());
    (void)reader.Skip(32);
    return reader.I32();
}

// What the handler prints of one block once the transaction is committed.
struct BlockPrint {
    std::shared_ptr<Mesa> document;
    DocumentPrintRequest request;
};

class BlockRegistration {
  public:
    BlockRegistration(Mesa& working, const RegistrationBlockView& block, int source,
                      RegistrationOutput& output)
        : working_(working), payments_(block.payments), source_(source), output_(output) {}

    // Registers the block; the status says whether its lines must go back to the table.
    RegistrationStatus Run(int default_type);

  private:
    void DecideType(int default_type);
    void PriceLines();
    void ComposeMenus();
    void Print(int print_kind, int type);

    Mesa& working_;
    PaymentSet payments_;
    int source_;
    RegistrationOutput& output_;
    std::optional<LocalRecord> local_;
    std::optional<ClientRecord> client_;
    int type_ = 0;
    int print_kind_ = 0;
    CounterReply counter_;
};

void BlockRegistration::DecideType(int default_type) {
    type_ = payments_.document_type;
    print_kind_ = payments_.print_kind;
    local_ = FindLocal(working_.state.local_code);
    if (local_ && HasLocalOption(*local_, kLocalExternalSoftware)) {
        type_ = kDocRefundLocal;
        print_kind_ = kPrintRefundLocal;
    }
    if (!IsCreditDocument(type_) && type_ != kDocNone) {
        const int area = working_.state.local_code;
        if (GetAreaParam(area, 55, 0) != 0) {
            type_ = kDocRecoveredInvoice;
            if (print_kind_ != 0) print_kind_ = kPrintManualOrRecovered;
        } else if (GetAreaParam(area, 46, 0) != 0) {
            type_ = kDocManualInvoice;
            if (print_kind_ != 0) print_kind_ = kPrintManualOrRecovered;
        }
    }
    if (const Table* clients = DayTable<ClientRecord>())
        client_ = clients->GetByCode<ClientRecord>(working_.header.client_code);
    if (payments_.LineCount() > 0 && client_ && String(payments_.Lines()[0].reference).Trim().IsEmpty()) {
        std::vector<PaymentLine> lines = payments_.Lines();
        lines[0].SetReference(CheckClientTaxNumber(client_->tax_number).tax_number.View());
        payments_.SetLines(std::move(lines));
    }
    if (working_.CertifiedInForce()) {
        const bool simple = IsSimpleSale(working_, client_ ? &*client_ : nullptr);
        if (type_ == kDocCashSale || type_ == kDocSaleTicket)
            type_ = simple ? kDocSimpleInvoice : kDocInvoiceReceipt;
        else if (type_ == kDocSimpleInvoice12)
            type_ = kDocInvoice;
    }
    const bool refund_tables = local_ && HasLocalOption2(*local_, kLocal2Refund);
    if (IsCreditDocument(type_) || (type_ == kDocRefundLocal && refund_tables)) {
        NegateQuantities(working_);
        working_.RecalcTotal();
        std::vector<PaymentLine> lines = payments_.Lines();
        for (PaymentLine& line : lines) line.value = -line.value;
        payments_.SetLines(std::move(lines));
        payments_.change = -payments_.change;
        working_.ScaleLineExtra306(-1);
        if (IsCreditDocument(type_)) print_kind_ = kPrintNothing;
    } else {
        PriceLines();
    }
    if (type_ != kDocEmployeeConsumption && type_ != kDocRefundLocal && working_.state.is_open &&
        std::fabs(working_.header.total) <= kEpsilon) {
        if (std::fabs(working_.lines.DiscountTotal()) <= kEpsilon && GetParamInt("VDZERO", 0) == 0) {
            type_ = kDocNone;
            print_kind_ = kPrintNothing;
        } else if (type_ == kDocInvoice) {
            type_ = default_type;
        }
    }
    if (type_ == kDocEmployeeConsumption) {
        const Table* employees = DayTable<EmployeeRecord>();
        const auto employee =
            employees ? employees->GetByCode<EmployeeRecord>(payments_.employee) : std::nullopt;
        const double percent = employee ? employee->perc_consumption_price : 100.0;
        // The employee pays percent of the price; the rest is his discount.
        working_.lines.DiscountByFactor(1.0 - percent / 100.0);
        working_.RecalcTotal();
    }
    ComposeMenus();
}

void BlockRegistration::PriceLines() {
    OrderLineList automatic;
    if (automatic.AddAutomaticProducts(4, payments_.employee, working_, working_.state.local_code) ==
            RequestResult::Ok &&
        !automatic.IsEmpty())
        (void)working_.Register(automatic, payments_.employee, kPrintNothing, payments_.origin,
                                working_.header.persons, 1);
    working_.lines.PriceSpecialProducts(false);
    (void)working_.lines.AddServiceCharge(false);
    working_.lines.ForEachItem([&](LineItem& item) { working_.ApplyItemTax(item, type_); });
    working_.NumberPendingLines();
    working_.RecalcTotal();
}

void BlockRegistration::ComposeMenus() {
    working_.lines.flags |= kNoSpecialProducts;
    const bool positive_for_menus =
        type_ == kDocRefundLocal && local_ && HasLocalOption2(*local_, kLocal2Refund);
    if (positive_for_menus) NegateQuantities(working_);
    if (IsCreditDocument(type_)) {
        working_.lines.ComputeTotals();
        working_.lines.UpdatePercentages();
    } else {
        working_.lines.PrepareMenusForIssue();
    }
    if (positive_for_menus) NegateQuantities(working_);
    working_.RecalcTotal();
}

void BlockRegistration::Print(int print_kind, int type) {
    BlockPrint print{CopyOfDocument(working_), {}};
    DocumentPrintRequest& request = print.request;
    request.print_kind = print_kind;
    request.document_type = type;
    request.counter = counter_;
    request.closing_employee = payments_.employee;
    request.origin = payments_.origin;
    request.client = working_.header.client_code;
    request.first_payment_method = payments_.LineCount() > 0 ? payments_.Lines()[0].method : kCashMethod;
    request.change = payments_.change;
    request.payments = payments_.Lines();
    request.terminal = source_;
    request.pending = &output_.prints;
    // Laid out now, from the document as registered; delivered once the transaction is committed.
    PrintTableDocument(*print.document, request);
}

RegistrationStatus BlockRegistration::Run(int default_type) {
    DecideType(default_type);
    working_.AddDayStatistics();

    RegistrationRequest request;
    request.employee = payments_.employee;
    request.origin = payments_.origin;
    request.type = type_;
    request.payments = payments_.Lines();
    request.own_cashier = payments_.own_cashier != 0;
    request.source_terminal = source_;
    request.change = payments_.change;
    const OrderLineList saved = working_.lines;
    const RegistrationResult result = RegisterDocument(working_, request, output_);
    working_.lines = saved;
    if (result.status == RegistrationStatus::Refused) return result.status;
    type_ = request.type;
    counter_ = result.counter;

    working_.lines.ForEachItem([&](LineItem& item) { working_.ApplyItemTax(item, type_); });
    const bool has_client = working_.header.client_code != kNoClient;
    if ((print_kind_ == kPrintInvoiceForm ||
         (has_client && std::fabs(working_.lines.DiscountTotal()) > kEpsilon)) &&
        GetParamInt("EXCLVC", 0) == 0)
        Print(kPrintClientValidation, kDocNone);
    // A converted ticket or a credit note was printed by the registration as its own kind: once.
    if (result.print_kind_done > 0) Print(result.print_kind_done, type_);
    if (print_kind_ != kPrintNothing && print_kind_ != result.print_kind_done) Print(print_kind_, type_);

    if (GetParamInt("DOCARQ", 0) != 0 && type_ != kDocNone && type_ != kDocEmployeeConsumption &&
        type_ != kDocUnused7 && type_ != kDocUnused21) {
        int archive_kind = kPrintDocument;
        if (type_ == kDocCreditNote || type_ == kDocCreditNote18 || type_ == kDocRecoveredCreditNote ||
            type_ == kDocManualCreditNote)
            archive_kind = kPrintCreditNote;
        else if (type_ == kDocManualInvoice || type_ == kDocRecoveredInvoice)
            archive_kind = kPrintManualOrRecovered;
        else if (type_ == kDocRefundLocal)
            archive_kind = kPrintRefundLocal;
        PrintJob archive;
        DocumentPrintRequest layout;
        layout.print_kind = archive_kind;
        layout.document_type = type_;
        layout.counter = counter_;
        layout.closing_employee = payments_.employee;
        layout.origin = payments_.origin;
        layout.client = working_.header.client_code;
        layout.change = payments_.change;
        layout.payments = payments_.Lines();
        layout.terminal = source_;
        layout.flags = kPrintLayoutOnly;
        layout.target = &archive;
        PrintTableDocument(working_, layout);
        static constexpr char kLetters[] = "0VFVCFVPXRMVFVVFVRRVR";
        ArchiveKey key;
        key.letter = type_ <= 20 ? kLetters[type_] : 0;
        key.number = static_cast<uint32_t>(counter_.number);
        key.process = static_cast<uint32_t>(working_.header.process);
        key.value = 0;
        key.type_index = static_cast<uint8_t>(type_);
        ArchiveDocumentViaServer(archive, key);
    }
    return result.status;
}

// The lines of a block that could not be booked go back onto the table as it remains.
void PutBackLines(Mesa& table, const Mesa& document) {
    if (!table.state.is_open) {
        table.CopyFrom(document);
        table.no_file = 0;
        return;
    }
    OrderLineList lines = document.lines;
    MergeAllLines(table, lines);
    document.pending_lines.ForEachLine(
        [&](const OrderLine& line) { table.pending_lines.Append(line.Clone()); });
    table.NumberPendingLines();
    table.RecalcTotal();
}

// A message whose commit was refused: nothing of it was written or sent, so the table goes back to
// what it was (its day figures as in live_before), every block's lines on it, here and on the other
// terminals. The master's file of the table still holds that state.
void PutBackRefusedMessage(const RegistrationMessageView& message, Mesa* live,
                           const TableStateBlock& live_before, int local) {
    if (!live || message.no_file) return;
    const auto as_view = [](std::span<const uint8_t> bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    Mesa restored(message.table_number, local, true);
    (void)restored.ApplyImage(as_view(message.final_image));
    for (const RegistrationBlockView& block : message.blocks) {
        Mesa original(message.table_number, local, true);
        if (original.ApplyImage(as_view(block.image)) == Mesa::ApplyResult::Applied)
            PutBackLines(restored, original);
    }
    restored.state.day_takings = live_before.day_takings;
    restored.state.day_persons = live_before.day_persons;
    restored.state.day_seconds = live_before.day_seconds;
    const String image = restored.BuildImage();
    if (!live->LockHeld()) (void)live->ApplyImage(image.View());
    AnnounceJournalEntry(restored.MakeJournalEntry(image.View()).View());
}

}  // namespace

void OnRegisterTable() {
    if (!ThisTerminal.IsMaster()) return;
    const std::span<const uint8_t> payload = CurrentNetPayload();
    const int source = CurrentNetSource();
    const std::optional<RegistrationMessageView> message = ParseRegistrationMessage(payload);
    if (!message) {
        Log(LogCategory::OrvNet, 1, "REGISTA_MESA of %zu bytes from terminal %d is damaged: dropped",
            payload.size(), source);
        return;
    }
    Mesa* live = FindMesa(message->table_number);
    RefreshPrintDateTime();
    const int local = live                      ? live->state.local_code
                      : message->blocks.empty() ? 0
                                                : ImageLocal(message->blocks[0].image);
    Mesa working(message->table_number, local, true);
    Mesa remaining(message->table_number, local, true);
    const auto as_view = [](std::span<const uint8_t> bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    (void)remaining.ApplyImage(as_view(message->final_image));
    const int default_type = working.CertifiedInForce() ? kDocInvoiceReceipt : kDocCashSale;

    RegistrationOutput output;
    bool any_applied = false;
    bool any_refused = false;
    // The figures that a registration adds to the live table, as they were before it.
    const TableStateBlock live_before = live ? live->state : TableStateBlock{};
    // A commit refused for a full disk leaves every table in memory as it was before the message.
    TableRollback rollback;
    BeginTransaction();
    for (const RegistrationBlockView& block : message->blocks) {
        if (working.ApplyImage(as_view(block.image)) != Mesa::ApplyResult::Applied) continue;
        // A message delivered twice books once: the document of this process is on file already.
        if (IsRegistered(working.header.process)) {
            Log(LogCategory::OrvNet, 2, "REGISTA_MESA table %d process %d is registered already: skipped",
                message->table_number, working.header.process);
            working.ClearDocument();
            continue;
        }
        any_applied = true;
        BlockRegistration registration(working, block, source, output);
        const int32_t process = working.header.process;
        const String transaction = RemotePaymentId(working);
        if (registration.Run(default_type) == RegistrationStatus::Refused) {
            any_refused = true;
            Mesa original(message->table_number, local, true);
            (void)original.ApplyImage(as_view(block.image));
            PutBackLines(remaining, original);
        } else {
            // The money the devices took for this sale is booked with it, in the same commit.
            BookDeviceMoney(process, transaction.View(), block.payments);
        }
        working.ClearDocument();
    }
    if (any_applied && live && !message->no_file) {
        // The figures the registration added to the table's day stay in its image.
        remaining.state.day_takings = live->state.day_takings;
        remaining.state.day_persons = live->state.day_persons;
        remaining.state.day_seconds = live->state.day_seconds;
        const String image = remaining.BuildImage();
        live->JournalImage(image.View());
        if ((source != 1 || any_refused) && !live->LockHeld()) (void)live->ApplyImage(image.View());
    }
    if (EndRefusableTransaction() == CommitOutcome::Refused) {
        rollback.Restore();
        PutBackRefusedMessage(*message, live, live_before, local);
        QueueError(ErrorType::File, Translate(kNoRoomForSaleText));
        return;
    }
    output.Flush();
}

void RegisterRegistrationHandler() { RegisterNetHandler(NetCode::RegistaMesa, false, OnRegisterTable); }
