#include "payments/epay/qps.h"

#include <cmath>
#include <cstdarg>

#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/company.h"
#include "data/tables/table.h"
#include "documents/templates/field_codes.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/files/directory.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "payments/epay/celupay.h"
#include "payments/epay/epay_records.h"
#include "sales/lines/order_line_list.h"
#include "sales/tables/table_list.h"

namespace {

constexpr double kEpsilon = 0.000001;
constexpr int kMaxUrl = 255;
const char* const kPollTaskName = "QPS get payments task";

int runs_in_progress = 0;
int poll_timeout_ms = kQpsDefaultPollTimeout;
int64_t poll_start_ticks = 0;

void QpsLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void QpsLog(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const String text = String::FormatV(format, args);
    va_end(args);
    Log(LogCategory::Flow, level, "Celupay QPS: %s", text.CStr());
}

IniFile LoadQpsSettings() {
    IniFile settings;
    (void)settings.Load(kQpsSettingsFile);
    return settings;
}

// A whole number, also from a quoted text; nullopt when absent or not a number.
std::optional<int64_t> MemberInteger(const JsonValue& object, std::string_view name) {
    const std::optional<String> text = JsonMemberText(object, name);
    if (!text || text->IsEmpty()) return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(text->CStr(), &end, 10);
    if (end == text->CStr()) return std::nullopt;
    return value;
}

double MemberAmount(const JsonValue& object, std::string_view name) {
    const std::optional<String> text = JsonMemberText(object, name);
    if (!text) return 0;
    const double value = std::strtod(text->CStr(), nullptr);
    return std::isfinite(value) ? value : 0;
}

template <size_t N>
void SetMember(char (&field)[N], const JsonValue& object, std::string_view name) {
    if (const std::optional<String> text = JsonMemberText(object, name)) SetFixedText(field, text->View());
}

String ConfirmationForm(const CelupayTransaction& record) {
    FormData form;
    form.Add("localStoreID", GetStoreZone())
        .Add("paymentID", std::string_view(record.operation_id))
        .Add("statusOK", 1);
    return form.Text();
}

void SendConfirmation(const CelupayTransaction& record) {
    (void)StartQpsPlugin(QpsUrl("/confirmPayment.php"), ConfirmationForm(record), 1, 0, nullptr);
}

// The stored record that an arriving payment repeats: the same operation id, or, without one, the
// same document id, service reference and amount.
std::optional<CelupayTransaction> FindRepetition(const CelupayTransaction& record) {
    if (record.operation_id[0] != '\0') return FindCelupayTransaction(record.operation_id, kQpsMethod);
    const Table* table = EpayTransactionTable();
    if (!table) return std::nullopt;
    for (int i = 0; i < table->Count(); ++i) {
        const std::optional<CelupayTransaction> stored = table->GetAt<CelupayTransaction>(i);
        if (stored && std::string_view(stored->method) == kQpsMethod && stored->operation_id[0] == '\0' &&
            std::string_view(stored->external_trans_id) == std::string_view(record.external_trans_id) &&
            std::string_view(stored->external_operation_id) ==
                std::string_view(record.external_operation_id) &&
            std::fabs(stored->amount - record.amount) < kEpsilon)
            return stored;
    }
    return std::nullopt;
}

bool PollTaskCallback(void*);

}  // namespace

bool QpsActive() { return LoadQpsSettings().GetInt("QPSActive") != 0; }

String QpsUrl(std::string_view path) {
    const char* key = ProgramSettings.GetInt("testmode") != 0 ? "QPSTestAddress" : "QPSAddress";
    String url = ProgramSettings.GetText("%s", key) + String(path);
    return url.Length() > kMaxUrl ? url.Mid(0, kMaxUrl) : url;
}

String QpsProductionHost() {
    const String address = ProgramSettings.GetText("QPSAddress");
    std::string_view rest = address.View();
    if (const size_t scheme = rest.find("://"); scheme != std::string_view::npos)
        rest = rest.substr(scheme + 3);
    if (const size_t at = rest.find('@'); at != std::string_view::npos && at < rest.find('/'))
        rest = rest.substr(at + 1);
    return String(rest.substr(0, rest.find_first_of(":/?#")));
}

String QpsPluginPath() {
    String name = ProgramSettings.GetText("QPSPlugin");
    name.Trim();
    return String("plugins\\") + (name.IsEmpty() ? String("qps") : name);
}

WebRequest BuildQpsRequest(const String& url, const String& form, int level, int timeout_ms) {
    WebRequest request(QpsPluginPath(), LogCategory::Flow, level);
    request.Url(url);
    if (timeout_ms > 0) request.Timeout(timeout_ms);
    request.Post(form);
    return request;
}

String RunQpsPlugin(const String& url, const String& form, int level, int timeout_ms) {
    const WebRequest request = BuildQpsRequest(url, form, level, timeout_ms);
    QpsLog(level, "Running QPS plugin '%s' with args %s", request.PluginPath().CStr(),
           request.LogLine().CStr());
    ++runs_in_progress;
    const WebReply reply = request.Run();
    --runs_in_progress;
    return reply.Raw();
}

bool StartQpsPlugin(const String& url, const String& form, int level, int timeout_ms,
                    std::function<void(const String& output)> done) {
    const WebRequest request = BuildQpsRequest(url, form, level, timeout_ms);
    QpsLog(level, "Running QPS plugin '%s' with args %s", request.PluginPath().CStr(),
           request.LogLine().CStr());
    if (PluginProgram(request.PluginPath()).IsEmpty()) {
        QpsLog(1, "Error: plugin '%s' not found", request.PluginPath().CStr());
        return false;
    }
    ++runs_in_progress;
    request.Start([done](const WebReply& reply) {
        --runs_in_progress;
        if (done) done(reply.Raw());
    });
    return true;
}

int QpsRunsInProgress() { return runs_in_progress; }

String QpsBillForm(int process, int document_type, double total, int payment_method,
                   const OrderLineList& lines, QpsRequestStatus status) {
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    FormData form;
    form.Add("localStoreID", GetStoreZone())
        .Add("workstationID", ThisTerminal.number)
        .Add("localDocumentID", process)
        .Add("documentTotal", String::Format("%lf", total).View())
        .Add("documentTimeStamp", (FormatDateYmd(CurrentBusinessDay()) + "d").View())
        .Add("documentType", document_type)
        .Add("transactionTimeStamp",
             String::Format("%04d-%02d-%02ddt%02d:%02d:%02d", clock.year + 1900, clock.month + 1, clock.day,
                            clock.hours, clock.minutes, clock.seconds)
                 .View())
        .Add("currencyID", 1)
        .Add("showPayMethods", 0)
        .Add("showMode", 1)
        .Add("status", static_cast<int>(status));
    if (payment_method > 0) form.Add("payMethod_code", payment_method);
    int count = 0;
    for (int i = 0; i < lines.Count(); ++i) {
        lines.At(i).ForEachItem([&](const LineItem& item) {
            const String description = String(item.description).Replace(",", " ");
            ++count;
            form.Add(String::Format("l%d", count).View(),
                     String::Format("%lf,%d,%s,%lf", item.qnt, item.product_code, description.CStr(),
                                    GetNetValue(item) + GetDiscountAmount(item))
                         .View());
        });
    }
    form.Add("lcount", count);
    return form.Text();
}

QpsAnswer QpsRequestPayment(int process, int document_type, double total, int payment_method,
                            const OrderLineList& lines, QpsRequestStatus status) {
    const String form = QpsBillForm(process, document_type, total, payment_method, lines, status);
    const String output = RunQpsPlugin(QpsUrl(""), form, 1, 0);
    QpsLog(1, "Received response from QPS");
    QpsLog(4, "Response content '%s'", output.CStr());
    QpsAnswer answer;
    if (std::optional<JsonValue> parsed = JsonValue::Parse(output.View())) {
        answer.status = 0;
        answer.response = *parsed;
    } else {
        answer.error = "Received invalid JSON response";
        QpsLog(1, "%s", answer.error.CStr());
    }
    return answer;
}

void InitQps() {
    const IniFile settings = LoadQpsSettings();
    if (settings.GetInt("QPSActive") == 0) return;
    for (const String& path :
         ListDirectory(String::Format("temp\\bitmap_qps_%03d*.000", ThisTerminal.number).CStr(), kListAll))
        (void)DeleteFile(path.CStr());
    (void)MakeDirectory("files\\epay");
    if (settings.Has("QPSPollTimeout")) poll_timeout_ms = settings.GetInt("QPSPollTimeout");
    if (ThisTerminal.IsMaster() && settings.GetInt("QPSNoPolling") == 0) StartQpsPollTask();
}

// ---- Payments received ----

bool QpsCallback(std::string_view body) {
    if (body.empty()) return false;
    QpsLog(1, "Received callback");
    QpsLog(4, "Callback content '%.*s'", static_cast<int>(body.size()), body.data());
    const std::optional<JsonValue> parsed = JsonValue::Parse(body);
    if (!parsed) {
        QpsLog(1, "Error parsing JSON");
        return false;
    }
    ProcessQpsPayments(*parsed, QpsSource::Pushed);
    return true;
}

void ProcessQpsPayments(const JsonValue& object, QpsSource source) {
    const std::optional<JsonValue> documents = object.GetMember("documents");
    if (!documents || documents->Kind() != JsonKind::Array) return;
    for (int i = 0; i < documents->Count(); ++i)
        if (const std::optional<JsonValue> payment = documents->GetElement(i))
            ProcessQpsPayment(*payment, source);
}

void ProcessQpsPayment(const JsonValue& payment, QpsSource source) {
    CelupayTransaction record;
    SetMember(record.pay_method_name, payment, "method");
    SetMember(record.external_operation_id, payment, "external_operation_id");
    record.amount = MemberAmount(payment, "amount");
    SetMember(record.currency, payment, "currency");
    record.pay_method_code = static_cast<int32_t>(MemberInteger(payment, "pay_method_code").value_or(0));
    if (const std::optional<int64_t> operation = MemberInteger(payment, "operation_id"))
        SetFixedText(record.operation_id, String::Format("%lld", static_cast<long long>(*operation)).View());
    SetMember(record.external_trans_id, payment, "documentID");
    record.process = static_cast<int32_t>(MemberInteger(payment, "localDocumentID").value_or(-1));
    const int terminal = static_cast<int>(MemberInteger(payment, "workstationID").value_or(0));
    const String client_name = JsonMemberText(payment, "client_name").value_or(String());
    const String client_tax_number = JsonMemberText(payment, "client_tax_number").value_or(String());
    const String client_address = JsonMemberText(payment, "client_address").value_or(String());
    SetFixedText(record.method, kQpsMethod);
    record.status = static_cast<int32_t>(WalletStatus::ToTake);
    StampCelupayTransaction(record);
    QpsLog(5, "Received payment: %s", payment.ToText().CStr());

    if (record.operation_id[0] == '\0') QpsLog(1, "Warning: payment is missing operation id");
    if (std::optional<CelupayTransaction> stored = FindRepetition(record)) {
        QpsLog(1, "Repeated operation %s, with code %d,  has status %d", stored->operation_id, stored->code,
               stored->status);
        // A payment held because its call named no bill of ours is taken once the service itself
        // delivers it, with what the service says of it.
        if (source == QpsSource::Poll && stored->status == static_cast<int32_t>(WalletStatus::NoBill)) {
            const int32_t code = stored->code;
            *stored = record;
            stored->code = code;
            if (StoreCelupayTransaction(*stored)) {
                QpsLog(1, "Operation %s confirmed by the service, status %d", stored->operation_id,
                       stored->status);
                PrintQpsReceipt(*stored, client_name, client_tax_number, client_address, terminal);
            }
        }
        if (stored->status != static_cast<int32_t>(WalletStatus::NoBill)) SendConfirmation(*stored);
        return;
    }

    bool known_bill = false;
    if (record.external_trans_id[0] == '\0') {
        QpsLog(1, "Warning: payment is missing document id");
    } else {
        const int announced = QpsProcessOfDocument(record.external_trans_id);
        known_bill = announced != 0 && announced == record.process;
        if (!known_bill)
            QpsLog(1, "Warning: Wrong process from transaction %s (expected %d, got %d)",
                   record.external_trans_id, announced, record.process);
    }
    // A call to "/qps" is not the service answering the till: without a bill it announced, the
    // payment is kept aside for the operator and not confirmed.
    const bool held = source == QpsSource::Pushed && !known_bill;
    if (held) record.status = static_cast<int32_t>(WalletStatus::NoBill);

    const std::optional<int32_t> code = NextCelupayCode();
    if (!code) {
        QpsLog(1, "Error: no code for operation %s", record.operation_id);
        return;
    }
    record.code = *code;
    if (!StoreCelupayTransaction(record)) {
        QpsLog(1, "Error: operation %s could not be saved", record.operation_id);
        return;
    }
    QpsLog(1, "New operation %s saved with code %d and status %d", record.operation_id, record.code,
           record.status);
    if (held) {
        QueueWarning(String::Format("%s %s %.2f", Translate("QPS payment without a bill of this site:"),
                                    record.external_operation_id, RoundMoney(record.amount))
                         .CStr());
        return;
    }
    PrintQpsReceipt(record, client_name, client_tax_number, client_address, terminal);
    SendConfirmation(record);
}

void PrintQpsReceipt(const CelupayTransaction& record, const String& client_name,
                     const String& client_tax_number, const String& client_address, int terminal) {
    const int receipt_terminal = terminal > 0 ? terminal : ThisTerminal.number;
    Mesa* table = record.process > 0 ? FindMesaByProcess(record.process) : nullptr;
    const CompanyIdentity company = LoadCompanyIdentity();
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddLine(company.name.View());
    job.AddLine(company.address.View());
    job.AddLine(String::Format("%s, %s", company.postal_code.CStr(), company.city.CStr()).View());
    job.AddLine("");
    PrintClientLines(client_name, client_tax_number, client_address, job);
    job.AddLine("               *   *   *");
    job.AddLine("");
    job.AddLine(Utf8ToProgram(String::Format("Operação N: %s", record.external_operation_id).View()).View());
    job.AddLine(String::Format("%s %s", FormatDate(record.date).CStr(), record.time).View());
    if (table) {
        job.AddDoubleCentredLine(String::Format("Mesa N: %s", table->DisplayName().CStr()).View());
        CopyClientToTable(client_name, client_tax_number, client_address, *table);
    } else {
        job.AddDoubleCentredLine(Translate("Unknown Table"));
    }
    PrintDocumentReference(record, job);
    job.AddLine(
        Utf8ToProgram(String::Format("%s         %.2f", record.currency, record.amount).View()).View());
    job.AddLine(std::string_view(record.pay_method_name));
    job.AddLine("               *   *   *");
    job.AddLine(String::Format("   processado por %s", QpsProductionHost().CStr()).View());
    job.AddLine("");
    job.AddControl(PrintCode::EndDocument);
    SendPaymentReceipt(job, table ? record.process : 0, receipt_terminal);
}

// ---- Polling ----

namespace {

bool PollTaskCallback(void*) {
    poll_start_ticks = GetTicks();
    UnregisterProcess(PollTaskCallback, nullptr);
    bool started = false;
    if (runs_in_progress > 0) {
        QpsLog(5, "QPS plugin already running [%d]", runs_in_progress);
    } else {
        FormData form;
        form.Add("localStoreID", GetStoreZone());
        started = StartQpsPlugin(QpsUrl("/getPayments.php"), form.Text(), 5, poll_timeout_ms, QpsPollDone);
    }
    if (started) {
        QpsLog(5, "Getting payments from QPS");
    } else {
        QpsLog(5, "Failed to run plugin to get payments from QPS");
        StartQpsPollTask();
    }
    return true;
}

}  // namespace

void StartQpsPollTask() {
    RegisterProcess(kPollTaskName, PollTaskCallback, nullptr, kProcessOrdinary);
    SetProcessDelay(PollTaskCallback, nullptr, kQpsPollDelayMs);
}

void QpsPollDone(const String& output) {
    if (const std::optional<JsonValue> parsed = JsonValue::Parse(output.View()))
        ProcessQpsPayments(*parsed, QpsSource::Poll);
    StartQpsPollTask();
    QpsLog(5, "Getting payments from QPS [DONE] %lldms",
           static_cast<long long>((GetTicks() - poll_start_ticks) * 10));
}
