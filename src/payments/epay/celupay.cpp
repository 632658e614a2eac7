#include "payments/epay/celupay.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <set>
#include <string>

#include "cashday/common/record_text.h"
#include "data/catalogue/document_records.h"
#include "data/params/doc_series.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/company.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "documents/chain/doc_sign.h"
#include "documents/templates/field_codes.h"
#include "drivers/printers/system_printer.h"
#include "foundation/format/money.h"
#include "foundation/format/text_routines.h"
#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/translation/translate.h"
#include "payments/epay/epay_records.h"
#include "sales/tables/table_list.h"

namespace {

constexpr double kEpsilon = 0.000001;
const char* const kFailedAnswer = "{ \"status\": \"FAILED\" }";

// The codes of the records whose verification is running.
std::set<int32_t>& RunningVerifications() {
    static std::set<int32_t> running;
    return running;
}

void FlowLog(int level, const char* method, const char* format, ...) __attribute__((format(printf, 3, 4)));
void FlowLog(int level, const char* method, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const String text = String::FormatV(format, args);
    va_end(args);
    if (method && *method)
        Log(LogCategory::Flow, level, "Celupay [%s]: %s", method, text.CStr());
    else
        Log(LogCategory::Flow, level, "Celupay: %s", text.CStr());
}

// The body as the log shows it: the values that name the customer and the payment reference are
// replaced by stars, wherever the members stand and whether or not the body is well-formed.
String MaskedCallbackBody(std::string_view body) {
    std::string text(body);
    auto is_name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (std::string_view key : {"ext_email", "ext_customerid", "mb_ref"}) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            if (at > 0 && is_name_char(text[at - 1])) continue;
            size_t i = at + key.size();
            if (i < text.size() && is_name_char(text[i])) continue;
            if (i < text.size() && text[i] == '"') ++i;
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            if (i >= text.size() || text[i] != ':') continue;
            ++i;
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            size_t end = i;
            if (i < text.size() && text[i] == '"') {
                end = ++i;
                while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
                end = std::min(end, text.size());
            } else {
                while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != '\n' &&
                       text[end] != '\r')
                    ++end;
            }
            if (end > i) text.replace(i, end - i, "***");
        }
    }
    return String(text);
}

template <size_t N>
void SetMember(char (&field)[N], const JsonValue& object, std::string_view name) {
    if (const std::optional<String> text = JsonMemberText(object, name)) SetFixedText(field, text->View());
}

std::optional<int> WholeDecimal(const String& text) {
    if (text.IsEmpty() || text.Length() > 10) return std::nullopt;
    for (char c : text.View())
        if (c < '0' || c > '9') return std::nullopt;
    const long long value = std::strtoll(text.CStr(), nullptr, 10);
    if (value > 0x7fffffff) return std::nullopt;
    return static_cast<int>(value);
}

int ReadInvoiceId(const JsonValue& object) {
    const std::optional<String> text = JsonMemberText(object, "ext_invoiceid");
    if (!text) return -1;
    return WholeDecimal(*text).value_or(-1);
}

std::optional<double> ReadAmount(const JsonValue& object, std::string_view name) {
    const std::optional<String> text = JsonMemberText(object, name);
    if (!text) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text->CStr(), &end);
    if (end == text->CStr()) return std::nullopt;
    return value;
}

JsonValue ParseObject(std::string_view body) {
    std::optional<JsonValue> parsed = JsonValue::Parse(body);
    if (!parsed || parsed->Kind() != JsonKind::Object) return JsonValue();
    return *parsed;
}

// The verification reply's body members.
struct VerificationReply {
    String client_tax_number, client_name, client_address, operation_id;
    int ext_invoiceid = -1;
    double amount = 0;
    bool confirmed = false;
};

VerificationReply ReadVerification(const String& content) {
    VerificationReply reply;
    String trimmed = content;
    trimmed.Trim();
    if (trimmed == "true") {
        reply.confirmed = true;
        return reply;
    }
    const JsonValue object = ParseObject(content.View());
    auto cut = [&](std::string_view name, int width) {
        String text = JsonMemberText(object, name).value_or(String());
        return text.Length() > width ? text.Mid(0, width) : text;
    };
    reply.client_tax_number = cut("client_tax_number", 12);
    reply.client_name = cut("client_name", 40);
    reply.client_address = cut("client_address", 40);
    reply.operation_id = cut("operation_id", 40);
    reply.ext_invoiceid = ReadInvoiceId(object);
    reply.amount = ReadAmount(object, "amount").value_or(0);
    reply.confirmed = JsonMemberText(object, "status").value_or(String()) == "OK";
    return reply;
}

void PrintWalletReceipt(const CelupayTransaction& record, const VerificationReply& reply) {
    const std::optional<EpayPluginConfig> config = LoadEpayPlugin(record.method);
    const String print_name = config ? config->print_name : String();
    Mesa* table = record.process != 0 ? FindMesaByProcess(record.process) : nullptr;
    const CompanyIdentity company = LoadCompanyIdentity();
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddLine(company.name.View());
    job.AddLine(company.address.View());
    job.AddLine(String::Format("%s, %s", company.postal_code.CStr(), company.city.CStr()).View());
    job.AddLine(String::Format("%s: %s", Translate("Phone"), company.phone.CStr()).View());
    job.AddLine(String::Format("%s: %s", Translate("Tax Number"), company.tax_number.CStr()).View());
    job.AddLine(String::Format("%s: %d", Translate("Store"), GetStoreZone()).View());
    job.AddLine("");
    PrintClientLines(reply.client_name, reply.client_tax_number, reply.client_address, job);
    job.AddLine("");
    if (record.status == static_cast<int32_t>(WalletStatus::ToTake)) {
        if (record.ext_invoiceid != 0)
            job.AddCentredLine(String::Format("%d %s", record.ext_invoiceid, record.operation_id).View());
        else
            job.AddCentredLine(String::Format("%s %s", record.external_trans_id, record.operation_id).View());
    } else {
        job.AddCentredLine(
            String::Format("%s %s", Translate("Unknown Transaction"), record.operation_id).View());
    }
    if (table)
        job.AddDoubleCentredLine(
            String::Format("%s %s", Translate("Table"), table->DisplayName().CStr()).View());
    else
        job.AddDoubleCentredLine(Translate("Unknown Table"));
    PrintDocumentReference(record, job);
    job.AddCentredLine(
        String::Format("%s    %s", print_name.CStr(), FormatMoney(record.amount).CStr()).View());
    job.AddLine("");
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    job.AddCentredLine(
        String::Format("%s %02d:%02d", FormatDate(CurrentBusinessDay()).CStr(), clock.hours, clock.minutes)
            .View());
    job.AddDoubleCentredLine(ProgramSettings.GetText("celu_pay_message").View());
    job.AddLine("");
    job.AddControl(PrintCode::EndDocument);
    if (table) CopyClientToTable(reply.client_name, reply.client_tax_number, reply.client_address, *table);
    SendPaymentReceipt(job, record.process, ThisTerminal.number);
}

}  // namespace

CelupayTransaction ParseCelupayCallback(std::string_view body) {
    CelupayTransaction record;
    const JsonValue object = ParseObject(body);
    SetMember(record.ext_email, object, "ext_email");
    record.ext_invoiceid = ReadInvoiceId(object);
    SetMember(record.mb_ref, object, "mb_ref");
    SetMember(record.operation_id, object, "operation_id");
    SetMember(record.event, object, "event");
    SetMember(record.currency, object, "currency");
    SetMember(record.ext_customerid, object, "ext_customerid");
    record.amount = ReadAmount(object, "amount").value_or(0);
    SetMember(record.operation_status, object, "operation_status");
    SetMember(record.user, object, "user");
    SetMember(record.method, object, "method");
    return record;
}

std::optional<CelupayTransaction> FindCelupayTransaction(std::string_view operation_id,
                                                         std::string_view method) {
    const Table* table = EpayTransactionTable();
    if (!table) return std::nullopt;
    for (int i = 0; i < table->Count(); ++i) {
        const std::optional<CelupayTransaction> record = table->GetAt<CelupayTransaction>(i);
        if (record && std::string_view(record->operation_id) == operation_id &&
            std::string_view(record->method) == method)
            return record;
    }
    return std::nullopt;
}

void StampCelupayTransaction(CelupayTransaction& record) {
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    record.date = CurrentBusinessDay();
    SetFixedText(record.time, String::Format("%02d:%02d", clock.hours, clock.minutes).View());
}

std::optional<int32_t> NextCelupayCode() {
    const Table* table = EpayTransactionTable();
    if (!table) return std::nullopt;
    return table->NextCounter();
}

bool StoreCelupayTransaction(const CelupayTransaction& record) {
    Table* table = EpayTransactionTable();
    if (!table) return false;
    (void)table->Put(&record, true);
    return table->Save() != Table::SaveResult::Failed;
}

bool CelupayCallback(std::string_view body, std::optional<std::string_view> method) {
    if (body.empty()) return false;
    FlowLog(1, nullptr, "Received callback");
    FlowLog(4, nullptr, "Callback content '%s'", MaskedCallbackBody(body).CStr());
    CelupayTransaction record = ParseCelupayCallback(body);
    if (method) SetFixedText(record.method, *method);
    const String name(record.method);
    // Only a plug-in that the listing names exactly: the name becomes part of a path.
    const std::optional<EpayPluginConfig> config =
        IsListedEpayPlugin(name.View()) ? LoadEpayPlugin(name.View()) : std::nullopt;
    if (IsBlank(name.View()) || !config) {
        FlowLog(1, nullptr, "Ignored callback for unspecified or unknown payment method");
        return false;
    }
    if (name == "walletpt" && !(std::string_view(record.event) == "COMPLETED" &&
                                std::string_view(record.operation_status) == "COMPLETED")) {
        FlowLog(1, name.CStr(), "Ignored callback event '%s' with operation status '%s'", record.event,
                record.operation_status);
        return true;
    }
    if (const std::optional<CelupayTransaction> stored =
            FindCelupayTransaction(record.operation_id, record.method)) {
        FlowLog(1, name.CStr(), "Repeated operation %s, with code %d,  has status %d", stored->operation_id,
                stored->code, stored->status);
        // A record whose verification could not run would wait for good: the repeat asks again.
        if (stored->status == static_cast<int32_t>(WalletStatus::Verifying) &&
            !CelupayVerificationRunning(stored->code))
            StartCelupayVerification(*stored, *config, body);
        return stored->status != static_cast<int32_t>(WalletStatus::Failed);
    }
    const std::optional<int32_t> code = NextCelupayCode();
    if (!code) {
        FlowLog(1, name.CStr(), "Error: no code for operation %s", record.operation_id);
        return false;
    }
    record.code = *code;
    StampCelupayTransaction(record);
    record.process = 0;
    if (record.ext_invoiceid >= 0)
        if (const std::optional<ReferencedBill> bill = FindProcessByReference(record.ext_invoiceid))
            record.process = bill->process;
    record.status = static_cast<int32_t>(WalletStatus::Verifying);
    // Stored before the service is asked, so that its answer always finds the record.
    if (!StoreCelupayTransaction(record)) {
        FlowLog(1, name.CStr(), "Error: operation %s could not be saved", record.operation_id);
        return false;
    }
    FlowLog(1, name.CStr(), "New operation %s saved with code %d and status %d", record.operation_id,
            record.code, record.status);
    StartCelupayVerification(record, *config, body);
    return true;
}

String ValidateCelupayCallback(std::string_view body) {
    if (body.empty()) return String(kFailedAnswer);
    FlowLog(1, nullptr, "Received validation callback");
    FlowLog(4, nullptr, "Callback content '%s'", MaskedCallbackBody(body).CStr());
    const CelupayTransaction record = ParseCelupayCallback(body);
    const String name(record.method);
    if (IsBlank(name.View()) || !IsListedEpayPlugin(name.View()) || !LoadEpayPlugin(name.View())) {
        FlowLog(1, nullptr, "Ignored callback for unspecified or unknown payment method");
        return String(kFailedAnswer);
    }
    String answer("{ ");
    const std::optional<ReferencedBill> bill =
        record.ext_invoiceid >= 0 ? FindProcessByReference(record.ext_invoiceid) : std::nullopt;
    if (!bill) {
        FlowLog(1, name.CStr(), "Unknown process %d", record.ext_invoiceid);
        answer += "\"status\": \"FAILED\"";
    } else {
        const double due = bill->amount;
        const double difference = due - record.amount;
        if (difference < -kEpsilon) {
            FlowLog(1, name.CStr(), "Invalid amount");
            answer += "\"status\": \"FAILED\"";
        } else {
            answer += String::Format("\"status\": \"OK%s\", ", difference > kEpsilon ? "_PARCIAL" : "");
            answer += String::Format("\"total\": %.2lf ", due > kEpsilon ? RoundMoney(due) : 0.0);
        }
    }
    answer += " }";
    return answer;
}

bool CelupayVerificationRunning(int32_t code) { return RunningVerifications().count(code) != 0; }

void StartCelupayVerification(const CelupayTransaction& record, const EpayPluginConfig& config,
                              std::string_view body) {
    const String program =
        String("plugins\\") + (IsBlank(config.plugin.View()) ? String("obrowser") : config.plugin);
    WebRequest request(program, LogCategory::Flow, 5);
    request.Url(config.verification_server)
        .Header("Authorization", config.auth_key)
        .Post(String(body))
        .Option("--content-type", String("application/json"))
        .Option("-v")
        .Option("-v")
        .Option("-s")
        .Option("--sml");
    FlowLog(1, record.method, "Running verification plugin '%s' with args %s", program.CStr(),
            request.LogLine().CStr());
    RunningVerifications().insert(record.code);
    const CelupayTransaction copy = record;
    request.Start([copy](const WebReply& reply) {
        RunningVerifications().erase(copy.code);
        VerifyCelupayResponse(reply, copy);
    });
}

void VerifyCelupayResponse(const WebReply& reply, const CelupayTransaction& copy) {
    const char* method = copy.method;
    FlowLog(1, method, "Received verification response for operation %s", copy.operation_id);
    FlowLog(4, method, "Response content '%s'", reply.Raw().CStr());
    if (!reply.HasTree()) {
        FlowLog(1, method, "Error: Received invalid verification response for operation %s",
                copy.operation_id);
        return;
    }
    const Table* table = EpayTransactionTable();
    std::optional<CelupayTransaction> record =
        table ? table->GetByCode<CelupayTransaction>(copy.code) : std::nullopt;
    if (!record) {
        FlowLog(1, method, "Error: Received verification response for operation %s with invalid code %d",
                copy.operation_id, copy.code);
        return;
    }
    if (record->status != static_cast<int32_t>(WalletStatus::Verifying)) {
        FlowLog(1, method,
                "Error: Received verification response for operation %s, which is not being verified",
                copy.operation_id);
        return;
    }
    VerificationReply verified;
    WalletStatus status = WalletStatus::Failed;
    if (reply.HttpCode() == 200) {
        verified = ReadVerification(reply.Content());
        const bool other_bill =
            verified.ext_invoiceid >= 0 && verified.ext_invoiceid != record->ext_invoiceid;
        const bool other_operation = !IsBlank(verified.operation_id.View()) &&
                                     verified.operation_id.View() != std::string_view(record->operation_id);
        if (!other_bill && !other_operation && verified.confirmed)
            status = record->process != 0 ? WalletStatus::ToTake : WalletStatus::NoBill;
        if (verified.confirmed && verified.amount > kEpsilon) {
            record->amount = verified.amount;
            FlowLog(1, method, "Verification for operation %s contains amount %.2lf", record->operation_id,
                    RoundMoney(verified.amount));
        }
    }
    record->status = static_cast<int32_t>(status);
    FlowLog(1, method, "Verification for operation %s: %s", record->operation_id,
            status == WalletStatus::ToTake   ? "OK"
            : status == WalletStatus::Failed ? "FAILED"
                                             : "UNKOWN PROCESS");
    StoreCelupayTransaction(*record);
    if (status != WalletStatus::Failed) PrintWalletReceipt(*record, verified);
}

void PrintClientLines(const String& name, const String& tax_number, const String& address, PrintJob& job) {
    if (!IsBlank(name.View())) job.AddLine(String::Format("%s: %s", Translate("Name"), name.CStr()).View());
    if (!IsBlank(address.View()))
        job.AddLine(String::Format("%s: %s", Translate("Address"), address.CStr()).View());
    if (!IsBlank(tax_number.View()))
        job.AddLine(String::Format("%s: %s", Translate("Tax Number"), tax_number.CStr()).View());
}

void PrintDocumentReference(const CelupayTransaction& record, PrintJob& job) {
    if (record.process == 0) return;
    const Table* documents = Table::Lookup(DocHeaderRecord::kTableName);
    if (!documents) return;
    const std::optional<DocHeaderRecord> header = documents->GetByCode<DocHeaderRecord>(record.process);
    if (!header) return;
    job.AddDoubleCentredLine(String::Format("%s %s/%d", DocumentCodeOfType(header->doc_type),
                                            DocSeriesForCode(record.process).CStr(), header->doc_number)
                                 .View());
}

void CopyClientToTable(const String& name, const String& tax_number, const String& address, Mesa& table) {
    if (!IsBlank(name.View())) SetFixedText(table.state.client_name, name.View());
    if (!IsBlank(tax_number.View())) SetFixedText(table.state.client_tax_number, tax_number.View());
    if (!IsBlank(address.View())) SetFixedText(table.state.client_address, address.View());
}

void SendPaymentReceipt(PrintJob& job, int process, int terminal) {
    const Mesa* table = process != 0 ? FindMesaByProcess(process) : nullptr;
    if (table) {
        for (int printer : table->DocumentPrinters(3, FindOrigin(OriginKind::Terminal, terminal)))
            job.Send(printer);
    } else {
        job.Send(GetSystemPrinter(terminal));
    }
    job.Clear();
}
