#include "payments/ingenico/ingenico_v2.h"

#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "data/exchange/doc_archives.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "devices/protocol/card_mask.h"
#include "devices/protocol/wire.h"
#include "devices/settings/settings_form.h"
#include "documents/archive/archived_text.h"
#include "documents/archive/document_archive.h"
#include "documents/jobs/print_job.h"
#include "foundation/core/error_types.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/text/string_list.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "payments/ingenico/ingenico_family.h"
#include "payments/ingenico/ingenico_protocol.h"
#include "payments/ingenico/ingenico_v2_windows.h"

namespace {

using ingenico::AnswerGroup;
using ingenico::Field;

constexpr const char* kLogoMarker = "@@logo_CTLS@@";

constexpr SettingChoice kPrintChoices[] = {
    {"TPA only\aTPA", 1},
    {"POS only (20 cols)\aTPA", 2},
    {"POS only (40 cols)\aTPA", 4},
};
constexpr SettingChoice kSelfServicePrintChoices[] = {
    {"POS only (20 cols)\aTPA", 2},
    {"POS only (40 cols)\aTPA", 4},
};

constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 30, "Ingenico v2"},
    {"TIME_OUT", "Timeout (seconds)", SettingKind::Number, 5, "120"},
    {"AUTO_REFUND", "Automatic Refund\aTPA", SettingKind::Check, 1, "0"},
    {"PRINT_RECEIPT", "Print receipt\aTPA", SettingKind::Choice, 1, "1", kPrintChoices},
    {"PRINT_MERCHANT", "Print merchant receipts", SettingKind::Check, 1, "1"},
    {"SHOW_CLOSE_OPEN_ACK", "Show Acknowledge\aTPA", SettingKind::Check, 1, "0"},
};
constexpr SettingsForm kForm("TPA Ingenico v2\aTPA", kRows);

constexpr SettingRow kSelfServiceRows[] = {
    {"NAME", "Name", SettingKind::Text, 30, "Ingenico iSelf Series"},
    {"TIME_OUT", "Timeout (seconds)", SettingKind::Number, 5, "120"},
    {"AUTO_REFUND", "Automatic Refund\aTPA", SettingKind::Check, 1, "0"},
    {"PRINT_RECEIPT", "Print receipt\aTPA", SettingKind::Choice, 1, "4", kSelfServicePrintChoices},
    {"SHOW_CLOSE_OPEN_ACK", "Show Acknowledge\aTPA", SettingKind::Check, 1, "0"},
};
constexpr SettingsForm kSelfServiceForm("TPA Ingenico iSelf Series", kSelfServiceRows);

void WriteCommonDefaults(DeviceConfig& config) {
    config.SetInt("PAYMENT_METHOD", 999999);
    config.SetInt("DISTINGUISH_BY_SIBS_CONTRACT", 0);
    config.SetInt("CASHIER", 0);
    config.SetInt("AUTO_CLOSE", 0);
}

void SetDefaults(DeviceConfig& config) {
    kForm.WriteDefaults(config);
    WriteCommonDefaults(config);
}

void SetSelfServiceDefaults(DeviceConfig& config) {
    kSelfServiceForm.WriteDefaults(config);
    WriteCommonDefaults(config);
    config.SetInt("PRINT_MERCHANT", 0);
    config.SetInt("UNATTENDED_MODE", 1);
}

void ConfigureSelfService(DeviceConfig& config) {
    config.SetInt("UNATTENDED_MODE", 1);
    if (config.GetInt("PRINT_RECEIPT") == 1) config.SetInt("PRINT_RECEIPT", 4);
    if (kSelfServiceForm.Run(config)) config.SetInt("PRINT_MERCHANT", 0);
}

constexpr TerminalCommand kCommands[] = {
    {"QUERY", TerminalCommandKind::Query},         {"EPAY", TerminalCommandKind::Payment},
    {"EPAY_CLOSE", TerminalCommandKind::Payment},  {"EPAY_OPEN", TerminalCommandKind::Payment},
    {"EPAY_REFUND", TerminalCommandKind::Payment}, {"SHOWMESSAGE", TerminalCommandKind::ShowMessage},
};

IngenicoV2::TimeoutChoice& TimeoutChoiceHook() {
    static IngenicoV2::TimeoutChoice choice;
    return choice;
}

constexpr Field kResultText{13, 16};
constexpr Field kSource{29, 10};
constexpr Field kCode{10, 3};

String ConfigErrorText(int code) {
    switch (code) {
        case 3:
            return String(Translate("Invalid ECR Model\aTPA"));
        case 4:
            return String(Translate("Invalid ECR Specification Version\aTPA"));
        case 5:
            return String(Translate("Invalid ECR Printer Config\aTPA"));
        case 6:
            return String(Translate("Invalid ECR Comm Config\aTPA"));
        default:
            return String();
    }
}

String LocalErrorText(int code) {
    static constexpr const char* kTexts[] = {
        nullptr,
        "Invalid command length\aTPA",
        "Invalid command code\aTPA",
        "Invalid command version\aTPA",
        "Not open\aTPA",
        "Terminal busy\aTPA",
        "Cancelled by the operator, client or POS\aTPA",
        "Currency code is different from the terminal's currency\aTPA",
        "Pinpad error\aTPA",
        "Command not available\aTPA",
    };
    if (code >= 1 && code <= 9) return String(Translate(kTexts[code]));
    return String(Translate("Refused by host\aTPA"));
}

String ErrorText(std::string_view source, int code, std::string_view text) {
    if (source != "LOCAL POS") {
        const std::string copy(text);
        return String::Format("%s: %s", Translate("Refused by host\aTPA"), copy.c_str());
    }
    return LocalErrorText(code);
}

const char* OperationState(int operation) {
    switch (operation) {
        case 1:
            return "****** PR_PURCHASE *********\r\n";
        case 2:
            return "****** PR_CLOSE_ACCOUNT *********\r\n";
        case 3:
            return "****** PR_OPEN_ACCOUNT *********\r\n";
        case 4:
            return "****** PR_REFUND *********\r\n";
        case 5:
            return "****** PR_MENU_REQUEST *********\r\n";
        case 6:
            return "****** PR_PURCHASE_CONFIRMATION *********\r\n";
        case 0:
            return "******** PR_IDLE ***********\r\n";
        default:
            return "******** Unknown State **********\r\n";
    }
}

const char* LinkStateLine(int state) {
    static constexpr const char* kLines[] = {
        "  *** INT_INIT ***\r\n",  "  *** INT_ACK ***\r\n",         "  *** INT_WAIT_REPLY ***\r\n",
        "  *** INT_ERROR ***\r\n", "  *** INT_DIALOG_OPEN ***\r\n",
    };
    if (state >= 0 && state < static_cast<int>(std::size(kLines))) return kLines[state];
    return "  *** Unknown StateLowLevel ***\r\n";
}

std::string Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

const String& ContactlessLogo() {
    static const String logo = [] {
        FileStream file;
        if (!file.Open("config\\contactless.png", FileMode::Read)) return String();
        const int64_t size = file.Size();
        if (size <= 0 || size > 65536) return String();
        std::string bytes(static_cast<size_t>(size), '\0');
        if (file.Read(bytes.data(), static_cast<int>(size)) != static_cast<int>(size)) return String();
        return String(std::string_view(bytes)).Base64Encode();
    }();
    return logo;
}

void IngenicoV2::SetTimeoutChoice(TimeoutChoice choice) { TimeoutChoiceHook() = std::move(choice); }

IngenicoV2::IngenicoV2(bool unattended)
    : PaymentTerminal(kCommands),
      unattended_(unattended),
      exchange_(ingenico::LinkRule(), ingenico::LinkOptions(120)) {}

void IngenicoV2::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    const int seconds = kForm.IntValue(config, "TIME_OUT");
    exchange_.SetAnswerTime((seconds > 0 ? seconds : 120) * 1000);
    show_acknowledgements_ = config.GetInt("SHOW_CLOSE_OPEN_ACK") != 0;
    print_merchant_ = !unattended_ && kForm.IntValue(config, "PRINT_MERCHANT") != 0;
    // Read through the attended form also for a self-service terminal, whose own defaults are
    // written when it is added: one set up without a receipt choice prints as the attended one.
    print_receipt_ = kForm.IntValue(config, "PRINT_RECEIPT");
    if (print_receipt_ == 2 || print_receipt_ == 4) {
        layout_ = unattended_ ? "KB" : (print_receipt_ == 2 ? "IV" : "IU");
        print_flag_ = '1';
    } else {
        layout_ = "IX";
        print_flag_ = '0';
    }
}

void IngenicoV2::LogState(const char* text) const { Log(LogCategory::Device, 4, "%s", text); }

void IngenicoV2::SetLink(Link next) {
    link_ = next;
    LogState(LinkStateLine(static_cast<int>(next)));
}

void IngenicoV2::LogSent(std::span<const uint8_t> body) const {
    Log(LogCategory::Device, 4, "--> [%d]: |%s|", static_cast<int>(body.size()),
        MaskCardNumbersIn(std::string_view(reinterpret_cast<const char*>(body.data()), body.size())).c_str());
}

std::vector<uint8_t> IngenicoV2::StatusRequest() const {
    WireWriter out;
    out.Text("M00005");
    out.FixedText(layout_, 2);
    out.Text("0200");
    out.U8(static_cast<uint8_t>(print_flag_));
    out.Text("0");
    return out.Take();
}

std::vector<uint8_t> IngenicoV2::OperationRequest(const char* id, const char* kind, const char* station,
                                                  std::string_view tail) const {
    WireWriter out;
    ingenico::WriteRequestHead(out, id, kind, '1', station);
    out.Text(tail);
    return out.Take();
}

std::vector<uint8_t> IngenicoV2::MenuRequest(int function) const {
    WireWriter out;
    out.Text("M005");
    (void)out.Digits(function, 2);
    return out.Take();
}

StartResult IngenicoV2::StartFromRequest(const XmlNode& request, String& reason) {
    const String name = request.GetText("command.name", "");
    process_ = request.GetInt("data.process", 0);
    closing_employee_ = request.GetInt("data.closing_emp", 0);
    if (name == "epay") {
        const int64_t cents = ingenico::AmountCents(request.GetDouble("data.value", 0));
        if (cents < 0) {
            reason = Translate("Invalid ammount\aTPA");
            return StartResult::Refused;
        }
        char digits[32];
        std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(cents));
        amount_cents_ = cents;
        Begin(Operation::Purchase, OperationRequest("P051", "00", "02", digits));
        return StartResult::Started;
    }
    if (name == "epay_open") {
        Begin(Operation::OpenPeriod, OperationRequest("P001", "00", "02", ""));
        return StartResult::Started;
    }
    if (name == "epay_close") {
        Begin(Operation::ClosePeriod, OperationRequest("P042", "10", "04", ""));
        return StartResult::Started;
    }
    if (name == "epay_refund") {
        std::optional<std::string> tail = IngenicoRefundTail(&request);
        if (!tail) {
            reason = IngenicoRefundRefusal(request);
            return StartResult::Refused;
        }
        WireReader fields{std::string_view(*tail)};
        amount_cents_ = ingenico::CutNumber(fields, {0, 8});
        Begin(Operation::Refund, OperationRequest("P061", "00", "02", *tail));
        return StartResult::Started;
    }
    return StartResult::Refused;
}

void IngenicoV2::Begin(Operation operation, std::vector<uint8_t> message) {
    operation_ = operation;
    message_ = std::move(message);
    status_ok_ = false;
    LogState(OperationState(static_cast<int>(operation)));
    SendNext();
}

void IngenicoV2::SendNext() {
    // Once the status is good, the operation's own request goes out.
    const std::vector<uint8_t> body = status_ok_ ? message_ : StatusRequest();
    SetLink(Link::Init);
    LogSent(body);
    exchange_.Send(body);
    SetLink(Link::Ack);
}

void IngenicoV2::End() {
    operation_ = Operation::None;
    interrupted_ = Operation::None;
    menu_function_ = -1;
    status_ok_ = false;
    // The idle line below stands for the link's return to its start too.
    link_ = Link::Init;
    amount_cents_ = 0;
    // A receipt not yet printed is dropped with the operation.
    receipt_copy_.clear();
    receipt_text_.clear();
    exchange_.Stop();
    LogState("******** PR_IDLE ***********\r\n");
}

void IngenicoV2::StopOperation() { End(); }

void IngenicoV2::EndSession() { End(); }

void IngenicoV2::Abort() {
    // Only an operation of the operator menu is aborted: it ends without a reply and shows nothing.
    EndOperation({false, 0, String(), false});
}

// The operation's own request has gone out only once the status was good.
bool IngenicoV2::RequestTaken() const { return status_ok_ && exchange_.MessageTaken(); }

double IngenicoV2::RequestAmount() const {
    const Operation operation = interrupted_ != Operation::None ? interrupted_ : operation_;
    if (operation != Operation::Purchase && operation != Operation::Refund &&
        operation != Operation::Confirmation)
        return 0;
    return static_cast<double>(amount_cents_) / 100;
}

bool IngenicoV2::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (IsBusy() || record.kind != DeviceMoneyKind::CardPayment) return false;
    settled_ = std::move(settled);
    Begin(Operation::Menu, MenuRequest(5));
    menu_function_ = 5;
    interrupted_ = Operation::Purchase;
    return true;
}

void IngenicoV2::Report(bool success, const String& reason, double paid) {
    const TerminalOutcome outcome{success, paid, reason};
    // The terminal's acknowledgement of its answer stays queued.
    if (!settled_) {
        EndOperation(outcome, Unsent::Keep);
        return;
    }
    // The last receipt is printed: the record's own question asks the operator, once.
    LogOutcome(outcome);
    DeviceMoneySettled settled = std::move(settled_);
    settled_ = nullptr;
    End();
    DeviceMoneyOutcome unknown;
    unknown.text = reason;
    settled(unknown);
}

String IngenicoV2::Error(const WireReader& answer) {
    status_ok_ = false;
    return ErrorText(ingenico::CutTrimmed(answer, kSource), ingenico::CutNumber(answer, kCode),
                     ingenico::CutTrimmed(answer, kResultText));
}

void IngenicoV2::Poll() {
    if (IsAsking() || link_ == Link::DialogOpen) return;
    switch (exchange_.Step(Input(0))) {
        case ExchangeEvent::Frame:
            if (operation_ != Operation::None) HandleFrame(exchange_.Payload());
            return;
        case ExchangeEvent::Acknowledged:
            Log(LogCategory::Device, 5, "<-- ACK");
            SetLink(Link::WaitReply);
            return;
        case ExchangeEvent::GaveUp: {
            SetLink(Link::Error);
            const char* text =
                exchange_.Answered() ? "Terminal Period Close\aTPA" : "Terminal is not responding\aTPA";
            DiscardUnsent();
            Report(false, String(Translate(text)));
            return;
        }
        case ExchangeEvent::AnswerTimeOut:
            TimeOut();
            return;
        case ExchangeEvent::None:
            return;
    }
}

void IngenicoV2::TimeOut() {
    const bool pays = operation_ == Operation::Purchase || operation_ == Operation::Refund ||
                      operation_ == Operation::Confirmation;
    const double amount = RequestAmount();
    if (!pays || !RequestTaken()) {
        Report(false, String(Translate("Communication Timeout\aTPA")), pays ? amount : 0);
        return;
    }
    if (unattended_) {
        Report(false, String(Translate("Communication Timeout\aTPA")), amount);
        return;
    }
    AskTimeout(amount);
}

void IngenicoV2::AskTimeout(double amount) {
    SetLink(Link::DialogOpen);
    const int choice = TimeoutChoiceHook() ? TimeoutChoiceHook()() : RunIngenicoV2TimeoutDialog();
    if (choice == kTimeoutPrintLast) {
        interrupted_ = operation_;
        operation_ = Operation::Menu;
        menu_function_ = 5;
        message_ = MenuRequest(5);
        DiscardUnsent();
        // The terminal's unread bytes go too: its answer to the lost request is of no use now.
        while (Input(0) && Input(0)->ReadByte() >= 0) {
        }
        status_ok_ = true;
        SendNext();
        return;
    }
    if (choice == kTimeoutOk)
        Report(true, String(Translate("Transaction was confirmed by operator\aTPA")), amount);
    else
        Report(false, String(Translate("Transaction was not confirmed by operator\aTPA")), amount);
}

void IngenicoV2::AskConfirmation(const char* text) {
    if (settled_) {
        Report(false, String(Translate(text)));
        return;
    }
    SetLink(Link::DialogOpen);
    const bool yes = AskOperator(Translate(text));
    const double amount = RequestAmount();
    Report(yes,
           String(Translate(yes ? "Transaction was confirmed by operator\aTPA"
                                : "Transaction was not confirmed by operator\aTPA")),
           amount);
}

void IngenicoV2::HandleFrame(const std::vector<uint8_t>& message) {
    const WireReader answer(message);
    AnswerGroup group = ingenico::GroupOf(answer);
    bool error_body = false;
    if (group == AnswerGroup::Unknown) {
        if (ingenico::ErrorCodeBody(answer) <= 0) return;  // not an answer: neither ACK nor NAK
        error_body = true;
        group = AnswerGroup::Error;
    }
    const bool needs_code =
        group != AnswerGroup::KeepAlive && group != AnswerGroup::ReceiptText && !error_body;
    // An answer too short to hold its result code is not taken.
    if (needs_code && !ingenico::ResultCode(answer, group)) return;
    // Received frames are logged by id, result and length: their text holds card data and slips.
    Log(LogCategory::Device, 4, "<-- [%d]: %s %s", answer.Size(), answer.TextAt(0, 4).c_str(),
        needs_code ? answer.TextAt(ingenico::ResultOffset(group), 3).c_str() : "");
    Log(LogCategory::Device, 5, "--> ACK");
    exchange_.Acknowledge(Input(0));
    const bool good = needs_code && ingenico::IsSuccess(answer, group);
    switch (group) {
        case AnswerGroup::Status:
            StatusAnswer(answer, good);
            return;
        case AnswerGroup::KeepAlive:
            exchange_.KeepAlive();
            return;
        case AnswerGroup::ReceiptText:
            AddReceiptText(answer.TextAt(4, 2, "  "), std::string_view(answer.TextAt(6, answer.Size() - 6)));
            return;
        case AnswerGroup::Error:
            Report(false, ErrorText("LOCAL POS", ingenico::CutNumber(answer, {4, 3}),
                                    ingenico::CutTrimmed(answer, {7, 16})));
            return;
        case AnswerGroup::MenuResult:
        case AnswerGroup::Confirmation:
            MenuAnswer(answer, good);
            return;
        default:
            OperationAnswer(answer, good);
            return;
    }
}

void IngenicoV2::StatusAnswer(const WireReader& answer, bool good) {
    if (!good) {
        status_ok_ = false;
        Report(false, ConfigErrorText(ingenico::ResultCode(answer, AnswerGroup::Status).value_or(0)));
        return;
    }
    status_ok_ = true;
    const std::optional<uint8_t> period = answer.At(43);
    if (operation_ == Operation::OpenPeriod && period == '2') {
        Report(true, show_acknowledgements_ ? String(Translate("Period is already opened\aTPA")) : String());
        return;
    }
    if (operation_ == Operation::ClosePeriod && period == '1') {
        Report(true, show_acknowledgements_ ? String(Translate("Period is already closed\aTPA")) : String());
        return;
    }
    SendNext();  // the operation's request, with sends of its own
}

void IngenicoV2::OperationAnswer(const WireReader& answer, bool good) {
    const AnswerGroup group = ingenico::GroupOf(answer);
    const double amount = RequestAmount();
    if (!good) {
        Report(false, Error(answer), group == AnswerGroup::Purchase ? amount : 0);
        return;
    }
    switch (group) {
        case AnswerGroup::Purchase: {
            const std::optional<uint8_t> flag = answer.At(111);
            if (flag == '1') QueueWarning(Translate("The signature must be verified.\aTPA"));
            if (flag == '2')
                QueueWarning(
                    Translate("The client must be identified and the identification must be registered "
                              "in the receipt.\aTPA"));
            if (flag == '3')
                QueueWarning(
                    Translate("The signature must be verified and the client must be identified and the "
                              "identification must be registered in the receipt.\aTPA"));
            PrintTerminalReceipt();
            if (unattended_) {
                // The self-service terminal's payment counts once it is confirmed; the
                // confirmation takes the sends the purchase left.
                operation_ = Operation::Confirmation;
                message_ = {'M', '0', '2', '0', '0', '1', '0'};
                status_ok_ = true;
                LogSent(message_);
                exchange_.SendAgain(message_);
                return;
            }
            Report(true, ingenico::SuccessText(ingenico::Cut(answer, kResultText), true, true), amount);
            return;
        }
        case AnswerGroup::OpenPeriod:
        case AnswerGroup::ClosePeriod:
            PrintTerminalReceipt();
            Report(true, show_acknowledgements_
                             ? ingenico::SuccessText(ingenico::Cut(answer, kResultText), true, true)
                             : String());
            return;
        case AnswerGroup::Refund:
            PrintTerminalReceipt();
            Report(true, String(), 0);
            return;
        default:
            return;
    }
}

void IngenicoV2::MenuAnswer(const WireReader& answer, bool good) {
    const double amount = RequestAmount();
    if (ingenico::GroupOf(answer) == AnswerGroup::Confirmation) {
        if (good) PrintTerminalReceipt();
        if (good)
            Report(true, String(Translate("Successful payment\aTPA")), amount);
        else
            Report(false, String(Translate("Refused by host\aTPA")), amount);
        return;
    }
    if (!good) {
        const int code = ingenico::ResultCode(answer, AnswerGroup::MenuResult).value_or(-1);
        Report(false, code == 0   ? String(Translate("OK"))
                      : code == 1 ? String(Translate("Menu option not available\aTPA"))
                                  : String());
        return;
    }
    PrintTerminalReceipt();
    if (menu_function_ == 5 && (interrupted_ == Operation::Purchase || interrupted_ == Operation::Refund)) {
        AskConfirmation(
            interrupted_ == Operation::Purchase
                ? "Please confirm that the transaction terminated successfully. Do you want to close "
                  "table?\aTPA"
                : "Please confirm that the transaction terminated successfully.\aTPA");
        return;
    }
    Report(true, String());
}

void IngenicoV2::AddReceiptText(const std::string& copy, std::string_view text) {
    if (!receipt_copy_.empty() && receipt_copy_ != copy) PrintTerminalReceipt();
    receipt_copy_ = copy;
    receipt_text_.append(text);
}

void IngenicoV2::PrintTerminalReceipt() {
    if (receipt_text_.empty()) return;
    const int copy = std::atoi(receipt_copy_.c_str());
    // Card numbers in the terminal's text never reach the paper, the spool or the archive.
    String text(std::string_view(MaskCardNumbersIn(receipt_text_)));
    receipt_text_.clear();
    receipt_copy_.clear();
    text = text.ConvertCodePage("8859-15", nullptr);
    std::string lines_text;
    const std::string_view source = text.View();
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\r') {
            lines_text += "\r\n";
            if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
            continue;
        }
        lines_text += source[i];
        if (lines_text.ends_with(kLogoMarker)) lines_text += "\r\n";
    }
    const int width = print_receipt_ == 2 ? 20 : 40;
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    for (const String& raw : StringList::SplitLines(lines_text)) {
        std::string line(raw.View());
        if (Trimmed(line) == kLogoMarker) {
            if (!ContactlessLogo().IsEmpty()) {
                job.AddControl(PrintCode::PictureData);
                job.AddText(ContactlessLogo().View());
            }
            continue;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (static_cast<int>(line.size()) < width) line.resize(static_cast<size_t>(width), ' ');
        job.AddCentredLine(line);
    }
    job.AddControl(PrintCode::EndDocument);
    const Operation operation = interrupted_ != Operation::None ? interrupted_ : operation_;
    const bool merchant_copy_skipped = !print_merchant_ && copy == 1 &&
                                       (operation == Operation::Purchase || operation == Operation::Refund ||
                                        operation == Operation::Confirmation);
    if (!merchant_copy_skipped) PrintSlip(job, 1);
    // Archived printed or not, at the next idle moment: the master's counter is a network
    // round-trip that a poll must not wait for.
    pending_archives_.push_back(job);
    PostDriverIdleCall(InstanceId(), [](Device& device) {
        if (auto* terminal = dynamic_cast<IngenicoV2*>(&device)) terminal->ArchiveReceipts();
    });
}

void IngenicoV2::ArchiveReceipts() {
    std::vector<PrintJob> jobs = std::move(pending_archives_);
    pending_archives_.clear();
    for (PrintJob& job : jobs) {
        const int number = GetCounterNumber(19, 1);
        ArchiveKey key;
        key.letter = 'T';
        key.number = static_cast<uint32_t>(number);
        key.process = static_cast<uint32_t>(process_);
        key.value = 0;
        key.type_index = 21;
        PrintJob archived(job);
        ArchiveDocumentViaServer(archived, key);
        ArchivedText document;
        document.doc_class = 4;
        document.doc_type = 21;
        document.doc_id = number;
        document.process = process_;
        document.type = 84;
        document.employee = closing_employee_;
        (void)StoreDocArchive(job, document);
    }
}

int IngenicoV2::Control(std::span<const uint8_t> message) {
    if (IsBusy()) return 5;
    if (message.empty()) return 0;
    if (message[0] == 1) {
        BeginMenuOperation();
        Begin(Operation::ClosePeriod, OperationRequest("P042", "10", "04", ""));
    } else if (message[0] == 2) {
        BeginMenuOperation();
        Begin(Operation::OpenPeriod, OperationRequest("P001", "00", "02", ""));
    }
    return 0;
}

void IngenicoV2::StartMenuFunction(int function, const char* wait_text) {
    BeginMenuOperation();
    menu_function_ = function;
    Begin(Operation::Menu, MenuRequest(function));
    menu_function_ = function;
    WaitWindow(wait_text);
}

void IngenicoV2::OperatorMenu() {
    const int code = RunIngenicoV2Menu();
    if (code >= 4) RunMenuAction(code);
}

void IngenicoV2::RunMenuAction(int code) {
    if (IsBusy()) {
        QueueError(ErrorType::Hardware, Translate("Server busy. Try again later\aTPA"));
        return;
    }
    switch (code) {
        case 4:
            BeginMenuOperation();
            Begin(Operation::OpenPeriod, OperationRequest("P001", "00", "02", ""));
            WaitWindow("Open Accounting Period...\aTPA");
            return;
        case 5:
            BeginMenuOperation();
            Begin(Operation::ClosePeriod, OperationRequest("P042", "10", "04", ""));
            WaitWindow("Close Accounting Period...\aTPA");
            return;
        case 6:
            interrupted_ = Operation::None;
            StartMenuFunction(5, "Print Last Receipt...\aTPA");
            return;
        case 7: {
            const std::optional<std::string> tail = IngenicoRefundTail(nullptr);
            if (!tail) return;
            WireReader fields{std::string_view(*tail)};
            BeginMenuOperation();
            amount_cents_ = ingenico::CutNumber(fields, {0, 8});
            Begin(Operation::Refund, OperationRequest("P061", "00", "02", *tail));
            amount_cents_ = ingenico::CutNumber(fields, {0, 8});
            // A refund under way is never given up: its outcome is what the terminal says.
            WaitWindow("Refund...\aTPA", false);
            return;
        }
        case 8:
            StartMenuFunction(8, "Upload offline records...\aTPA");
            return;
        case 9:
            StartMenuFunction(9, "Print offline records...\aTPA");
            return;
        case 10:
            StartMenuFunction(10, "Helpdesk ticket...\aTPA");
            return;
        case 11:
            StartMenuFunction(4, "Communication test...\aTPA");
            return;
        case 12:
            StartMenuFunction(0, "Main menu...\aTPA");
            return;
        case 13:
            StartMenuFunction(3, "Client menu...\aTPA");
            return;
        case 14:
            StartMenuFunction(1, "Supervisor menu...\aTPA");
            return;
        case 15:
            StartMenuFunction(2, "Maintenance menu...\aTPA");
            return;
        default:
            return;
    }
}

void IngenicoV2::WaitWindow(const char* text, bool may_abort) {
    std::function<void()> abort;
    if (may_abort) abort = [this] { Abort(); };
    (void)RunIngenicoV2Wait(
        text, [this] { return !IsBusy(); }, std::move(abort));
}

const DeviceType kIngenicoV2Type{
    IngenicoV2::kTypeId,
    "Ingenico v2",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<IngenicoV2>(false); },
    nullptr,
    SetDefaults,
    0,
    1,
    81,
    99,
    &kForm};

const DeviceType kIngenicoISelfType{
    IngenicoV2::kSelfServiceTypeId,
    "Ingenico iSelf Series",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<IngenicoV2>(true); },
    ConfigureSelfService,
    SetSelfServiceDefaults,
    0,
    1,
    81,
    99,
    &kSelfServiceForm};
