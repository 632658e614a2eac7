// The payment service at the bill and at the close: the bill's announcement and print lines, and
// the payments charged on demand.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <set>

#include "data/tables/table.h"
#include "documents/templates/document_context.h"
#include "documents/templates/template_printing.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/text/string_list.h"
#include "foundation/translation/translate.h"
#include "payments/epay/celupay.h"
#include "payments/epay/qps.h"
#include "sales/lines/order_line_list.h"
#include "sales/payment/payment_set.h"
#include "sales/payment/payment_steps.h"
#include "sales/tables/mesa.h"
#include "ui/graphics/picture_files.h"

namespace {

constexpr double kEpsilon = 0.000001;

void QpsLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void QpsLog(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const String text = String::FormatV(format, args);
    va_end(args);
    Log(LogCategory::Flow, level, "Celupay QPS: %s", text.CStr());
}

Table* Transactions() {
    Table* table = Table::Lookup(CelupayTransaction::kTableName);
    if (!table || table->RecordSize() != static_cast<int>(sizeof(CelupayTransaction))) return nullptr;
    return table;
}

// The style tags of the service's texts and the template codes they stand for.
struct StyleTag {
    std::string_view tag;
    std::string_view code;
};
constexpr StyleTag kStyleTags[] = {
    {"<s1>", "\\s1"}, {"<s2>", "\\s2"}, {"<s3>", "\\s3"}, {"<s4>", "\\s4"}, {"<bc>", "\\bc"},
};

// One line of the service: its bytes print as they stand, only the style tags become codes.
ExpandedLine StyledLine(std::string_view text) {
    ExpandedLine line;
    size_t at = 0;
    while (at < text.size()) {
        bool matched = false;
        for (const StyleTag& style : kStyleTags) {
            if (text.substr(at, style.tag.size()) == style.tag) {
                line.Append(style.code, false);
                at += style.tag.size();
                matched = true;
                break;
            }
        }
        if (matched) continue;
        const size_t next = text.find('<', at + 1);
        const size_t end = next == std::string_view::npos ? text.size() : next;
        line.Append(text.substr(at, end - at), true);
        at = end;
    }
    return line;
}

String PaymentMethodName(int code) {
    if (const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName))
        if (const std::optional<PaymentMethodRecord> method = methods->GetByCode<PaymentMethodRecord>(code))
            return String(method->name);
    return String::Format("M.Pagamento: %d\n", code);
}

}  // namespace

int QpsProcessOfDocument(std::string_view document_id) {
    const Table* table = Transactions();
    if (!table || document_id.empty()) return 0;
    for (int i = 0; i < table->Count(); ++i) {
        const std::optional<CelupayTransaction> record = table->GetAt<CelupayTransaction>(i);
        if (record && record->status == static_cast<int32_t>(WalletStatus::QpsDocument) &&
            std::string_view(record->external_trans_id) == document_id)
            return record->process;
    }
    return 0;
}

void QpsFetchDocumentPayment(int process, int document_type, double total, PrintJob& job, Mesa& table) {
    if (!QpsActive()) return;
    const QpsAnswer answer =
        QpsRequestPayment(process, document_type, total, 0, table.lines, QpsRequestStatus::New);
    if (answer.status != 0) {
        QueueWarning(Translate("Error communicating with server"));
        return;
    }
    const String id = answer.response.MemberText("documentID", String());
    if (id.IsEmpty()) {
        QpsLog(1, "Ignored id \"%s\"", id.CStr());
        return;
    }
    const int holder = QpsProcessOfDocument(id.View());
    if (holder == process) {
        QpsLog(1, "Process %d assigned id %s [repeated]", process, id.CStr());
    } else if (holder != 0) {
        QpsLog(1, "Warning: id %s is already assigned to process %d, not to %d", id.CStr(), holder, process);
    } else if (const std::optional<int32_t> code = NextCelupayCode()) {
        CelupayTransaction record;
        record.code = *code;
        record.status = static_cast<int32_t>(WalletStatus::QpsDocument);
        record.process = process;
        SetFixedText(record.external_trans_id, id.View());
        StampCelupayTransaction(record);
        if (StoreCelupayTransaction(record))
            QpsLog(1, "Process %d assigned id %s", process, id.CStr());
        else
            QpsLog(1, "Error: id %s of process %d could not be saved", id.CStr(), process);
    } else {
        QpsLog(1, "Error: no code for id %s of process %d", id.CStr(), process);
    }
    if (const std::optional<JsonValue> print = answer.response.GetMember("print"))
        QpsPrintLines(*print, process, job);
}

String QpsPictureFile(int process, int counter) {
    return String::Format("temp\\bitmap_qps_%03d_%d_%d.000", ThisTerminal.number, process, counter);
}

void QpsPrintLines(const JsonValue& texts, int process, PrintJob& job) {
    if (texts.Kind() != JsonKind::Array) return;
    int counter = 0;
    for (int i = 0; i < texts.Count(); ++i) {
        const std::optional<JsonValue> text = texts.GetElement(i);
        if (text && text->Kind() == JsonKind::String)
            QpsPrintText(text->Text().View(), process, job, counter);
    }
}

void QpsPrintText(std::string_view text, int process, PrintJob& job, int& counter) {
    while (!text.empty()) {
        const size_t bitmap = text.find("<bitmap>");
        const size_t qrcode = text.find("<qrcode>");
        if (bitmap == std::string_view::npos && qrcode == std::string_view::npos) {
            QpsPrintPlain(text, job);
            return;
        }
        const bool is_bitmap = bitmap < qrcode;
        const size_t open = is_bitmap ? bitmap : qrcode;
        const std::string_view closing = is_bitmap ? "</bitmap>" : "</qrcode>";
        QpsPrintPlain(text.substr(0, open), job);
        const size_t data_start = open + 8;
        const size_t close = text.find(closing, data_start);
        const std::string_view data = text.substr(
            data_start, close == std::string_view::npos ? std::string_view::npos : close - data_start);
        const String bytes = String(data).Base64Decode();
        if (const std::optional<Bitmap> picture = LoadPng(bytes.View())) {
            const String path = QpsPictureFile(process, counter++);
            if (picture->SaveBmp(path.CStr(), false)) {
                job.AddControl(PrintCode::PictureFile);
                job.AddLine(path.View());
            } else {
                QpsLog(1, "Error: picture file %s could not be written", path.CStr());
            }
        }
        text = close == std::string_view::npos ? std::string_view() : text.substr(close + closing.size());
    }
}

void QpsPrintPlain(std::string_view text, PrintJob& job) {
    if (text.empty()) return;
    const DocumentContext context;
    const StringList lines = StringList::SplitLines(text);
    for (int i = 0; i < lines.Count(); ++i) PrintTemplateText(job, StyledLine(lines[i].View()), context);
}

// ---- Payment on demand ----

bool QpsPayAndWait(int process, int document_type, double amount, int payment_method,
                   const OrderLineList& lines, String& reference) {
    const QpsAnswer answer =
        QpsRequestPayment(process, document_type, amount, payment_method, lines, QpsRequestStatus::New);
    if (answer.status != 0) {
        (void)QpsRequestPayment(process, document_type, amount, payment_method, lines,
                                QpsRequestStatus::AfterError);
        QueueWarning(Translate("Error communicating with server"));
        return false;
    }
    const int result = answer.response.MemberInt("result", 0);
    reference = answer.response.MemberText("reference", String());
    if (result == 0) {
        QpsLog(1, "Payment failed (reference %s)", reference.CStr());
        QueueWarning(Translate("QPS Payment failed"));
        return false;
    }
    if (result == 2) {
        QpsLog(1, "Payment timeout (reference %s)", reference.CStr());
        QueueWarning(Translate("QPS Payment timeout"));
        return false;
    }
    (void)QpsRequestPayment(process, document_type, amount, payment_method, lines,
                            QpsRequestStatus::AfterPayment);
    return true;
}

bool QpsPayOnDemand(int process, int document_type, double amount, int payment_method,
                    const OrderLineList& lines) {
    String reference;
    if (!QpsPayAndWait(process, document_type, amount, payment_method, lines, reference)) return false;
    CelupayTransaction record;
    record.status = static_cast<int32_t>(WalletStatus::QpsOnDemand);
    record.process = process;
    SetFixedText(record.method, kQpsOnDemandMethod);
    SetFixedText(record.pay_method_name, PaymentMethodName(payment_method).View());
    SetFixedText(record.external_operation_id, reference.View());
    record.pay_method_code = payment_method;
    record.amount = amount;
    const MoneySettings& money = CurrentMoneySettings();
    SetFixedText(record.currency, ToUtf8(money.Format(money.current_currency).symbol.View()).View());
    StampCelupayTransaction(record);
    // The money is taken: the record is kept before anything else can fail, so that a repeated
    // close finds it instead of charging again.
    const std::optional<int32_t> code = NextCelupayCode();
    if (code) record.code = *code;
    if (!code || !StoreCelupayTransaction(record)) {
        QpsLog(1, "Error: payment %s of process %d for %.2f could not be saved", reference.CStr(), process,
               RoundMoney(amount));
        QueueWarning(String::Format("%s %s %.2f", Translate("QPS payment made but not recorded:"),
                                    reference.CStr(), RoundMoney(amount))
                         .CStr());
    }
    PrintQpsReceipt(record, String(), String(), String(), ThisTerminal.number);
    return true;
}

std::vector<int> QpsOnDemandMethods(std::string_view setting) {
    std::vector<int> methods;
    const String compact = String(setting).Replace(" ", "").Replace("\t", "");
    const StringList parts = StringList::Split(compact.View(), ",");
    for (int i = 0; i < parts.Count(); ++i) {
        const String& part = parts[i];
        if (part.IsEmpty()) continue;
        bool digits = true;
        for (char c : part.View()) digits = digits && ((c >= '0' && c <= '9') || c == '-');
        if (digits) methods.push_back(std::atoi(part.CStr()));
    }
    return methods;
}

bool QpsPayOnDemandPayments(const PaymentSet& payments, const Mesa& document, int document_type) {
    IniFile settings;
    (void)settings.Load(kQpsSettingsFile);
    if (settings.GetInt("QPSActive") == 0) return true;
    const std::vector<int> methods = QpsOnDemandMethods(settings.GetText("on_demand").View());
    const int process = document.header.process;
    std::set<int32_t> counted;
    for (const PaymentLine& line : payments.Lines()) {
        if (std::find(methods.begin(), methods.end(), line.method) == methods.end()) continue;
        if (const Table* table = Transactions()) {
            bool paid = false;
            for (int i = 0; i < table->Count() && !paid; ++i) {
                const std::optional<CelupayTransaction> record = table->GetAt<CelupayTransaction>(i);
                if (record && record->status == static_cast<int32_t>(WalletStatus::QpsOnDemand) &&
                    record->process == process && std::string_view(record->method) == kQpsOnDemandMethod &&
                    record->pay_method_code == line.method &&
                    std::fabs(record->amount - line.value) < kEpsilon &&
                    counted.insert(record->code).second) {
                    QpsLog(1, "Payment %s of process %d for %.2f already made", record->external_operation_id,
                           process, RoundMoney(line.value));
                    paid = true;
                }
            }
            if (paid) continue;
        }
        if (!QpsPayOnDemand(process, document_type, line.value, line.method, document.lines)) return false;
        // The record just made belongs to this line.
        if (const Table* table = Transactions())
            for (int i = table->Count() - 1; i >= 0; --i)
                if (const std::optional<CelupayTransaction> record = table->GetAt<CelupayTransaction>(i);
                    record && record->status == static_cast<int32_t>(WalletStatus::QpsOnDemand) &&
                    record->process == process && record->pay_method_code == line.method &&
                    !counted.count(record->code)) {
                    counted.insert(record->code);
                    break;
                }
    }
    return true;
}

void RegisterQpsPaymentStep() {
    AddPaymentStep(PaymentStepKind::PaymentService, "payment service",
                   [](Mesa& document, PaymentSet& payments) {
                       return QpsPayOnDemandPayments(payments, document, payments.document_type)
                                  ? PaymentStepResult::Passed
                                  : PaymentStepResult::Failed;
                   });
}
