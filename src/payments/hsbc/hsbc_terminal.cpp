#include "payments/hsbc/hsbc_terminal.h"

#include <cmath>
#include <memory>
#include <optional>

#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "devices/ports/port_device.h"
#include "devices/protocol/card_mask.h"
#include "devices/protocol/checks.h"
#include "devices/settings/settings_form.h"
#include "documents/jobs/print_job.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_filters.h"
#include "payments/terminal/dle_link.h"

namespace {

constexpr SettingChoice kModels[] = {{"ICT-220", 0}, {"IPP-350", 1}};
constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 30, "INGENICO (HSBC)"},
    {"TIME_OUT", "Timeout (seconds)", SettingKind::Number, 5, "240"},
    {"MODEL", "Model", SettingKind::Choice, 0, "0", kModels},
};
constexpr SettingsForm kForm("INGENICO (HSBC)", kRows);

constexpr TerminalCommand kCommands[] = {
    {"QUERY", TerminalCommandKind::Query},
    {"EPAY", TerminalCommandKind::Payment},
    {"SHOWMESSAGE", TerminalCommandKind::ShowMessage},
};

constexpr int kModelWithReceipts = 1;
constexpr int kAckMs = 2000;
constexpr int kControlPauseMs = 100;
constexpr size_t kBlockLimit = 6144;
constexpr size_t kAnswerArea = 80;
// Where the confirmation word of an end of day, a duplicate or a balance starts.
constexpr size_t kConfirmationAt = 70;
constexpr int kMaxRetries = 2;  // three attempts in all

constexpr const char* kNotResponding = "Terminal is not responding\aTPA";
constexpr const char* kNotReady =
    "Terminal not ready. Verify terminal configurations and try again later\aTPA";

struct ResultRow {
    char code;
    const char* text;
};
constexpr ResultRow kResultTexts[] = {
    {'0', "Transaction accepted\aTPA"},
    {'1', "Transaction authorised\aTPA"},
    {'2', "Phone call\aTPA"},
    {'3', "Transaction forced\aTPA"},
    {'4', "Transaction refused\aTPA"},
    {'5', "Card prohibited\aTPA"},
    {'6', "Cancelled by operator\aTPA"},
    {'7', "Transaction not completed\aTPA"},
    {'8', "Operation impossible\aTPA"},
    {'9', "Request taken into account\aTPA"},
};
constexpr char kCancelledCode = '6';

String ResultText(char code) {
    for (const ResultRow& row : kResultTexts)
        if (row.code == code) return String(Translate(row.text));
    return String(Translate("Unknown error\aTPA"));
}

const char* ControlName(int byte) {
    switch (byte) {
        case ctl::kAck:
            return "ACK";
        case ctl::kNak:
            return "NAK";
        case ctl::kEnq:
            return "ENQ";
        case ctl::kEot:
            return "EOT";
        default:
            return nullptr;
    }
}

void LogControl(int byte, const char* direction) {
    if (const char* name = ControlName(byte))
        Log(LogCategory::Debug, 5, "%s %s", direction, name);
    else
        Log(LogCategory::Debug, 5, "%s", "");
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The receipt document after normalisation: attributes under "__ATTRIBUTE__", element content
// under "__VALUE__".
std::string Attribute(const XmlNode& element, std::string_view name) {
    const XmlNode* attributes = nullptr;
    for (const std::unique_ptr<XmlNode>& child : element.Children())
        if (SameText(child->Name().View(), "__ATTRIBUTE__")) attributes = child.get();
    if (!attributes) return {};
    for (const std::unique_ptr<XmlNode>& child : attributes->Children())
        if (SameText(child->Name().View(), name)) return child->Text("").CStr();
    return {};
}

std::span<const std::unique_ptr<XmlNode>> Content(const XmlNode& element) {
    for (const std::unique_ptr<XmlNode>& child : element.Children())
        if (SameText(child->Name().View(), "__VALUE__") && child->ChildCount() > 0) return child->Children();
    return element.Children();
}

std::string ValueText(const XmlNode& element) {
    for (const std::unique_ptr<XmlNode>& child : element.Children())
        if (SameText(child->Name().View(), "__VALUE__")) return child->Text("").CStr();
    return element.Text("").CStr();
}

void FindReceipts(const XmlNode& node, std::vector<const XmlNode*>& found) {
    for (const std::unique_ptr<XmlNode>& child : node.Children()) {
        if (SameText(child->Name().View(), "RECEIPT"))
            found.push_back(child.get());
        else if (!SameText(child->Name().View(), "__ATTRIBUTE__"))
            FindReceipts(*child, found);
    }
}

// The terminal's answer holds its RECEIPT elements side by side at the top level: they are put
// under one root, after the declaration, so that the parse reads every one of them.
std::string UnderOneRoot(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    std::string_view declaration;
    if (text.starts_with("<?")) {
        const size_t end = text.find("?>");
        if (end != std::string_view::npos) {
            declaration = text.substr(0, end + 2);
            text.remove_prefix(end + 2);
        }
    }
    return std::string(declaration) + "<ANSWER>" + std::string(text) + "</ANSWER>";
}

bool IsYes(const XmlNode& line, std::string_view mark) { return SameText(Attribute(line, mark), "YES"); }

std::string CentreInStars(std::string_view text, int width) {
    const int room = std::max(0, width - static_cast<int>(text.size()));
    const int left = room / 2;
    std::string line = "*";
    line.append(static_cast<size_t>(left), ' ');
    line.append(text);
    line.append(static_cast<size_t>(room - left), ' ');
    line += '*';
    return line;
}

void AddBox(PrintJob& job, std::string_view word) {
    job.AddLine("* * * * * * * * * * * *");
    job.AddLine(CentreInStars(word, 21));
    job.AddLine("* * * * * * * * * * * *");
}

void AddLayout(PrintJob& job, std::string_view token) {
    if (token == "CR") {
        job.AddControl(PrintCode::LineFeed);
    } else if (token == "LS") {
        job.AddLine("       --------");
    } else if (token == "DLS") {
        job.AddLine("       ========");
    } else if (token == "TF") {
        job.AddControl(PrintCode::LineFeed);
        job.AddControl(PrintCode::LineFeed);
    } else if (token == "VOIDBOX") {
        AddBox(job, "VOID");
    } else if (token == "DECLINEBOX") {
        AddBox(job, "DECLINED");
    }
}

}  // namespace

std::string HsbcTerminal::BuildRequest(Kind kind, int64_t cents) {
    const bool payment = kind == Kind::Purchase || kind == Kind::Refund;
    const bool with_amount = payment || kind == Kind::Receipt || kind == Kind::Reversal;
    const char* word = "          ";
    if (kind == Kind::Receipt) word = "TICKET    ";
    if (kind == Kind::Report) word = "REPORT    ";
    if (kind == Kind::Reversal) word = "REVERSAL  ";
    if (kind == Kind::EndOfDay) word = "EOD       ";
    if (kind == Kind::Duplicate) word = "DUPLIC    ";
    if (kind == Kind::XBalance) word = "XBAL      ";
    if (kind == Kind::ZBalance) word = "ZBAL      ";
    std::string request = "99";
    request += String::Format("%08lld", static_cast<long long>(with_amount ? cents : 0)).CStr();
    request += payment ? '2' : '1';
    request += '0';
    request += kind == Kind::Refund ? '1' : '0';
    request += "826";
    request += word;
    request += "A010B012";
    return request;
}

HsbcTerminal::HsbcTerminal() : PaymentTerminal(kCommands) {}

void HsbcTerminal::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    const int seconds = kForm.IntValue(config, "TIME_OUT");
    answer_ms_ = static_cast<int>((seconds > 0 ? seconds : 240) * 1000LL);
    model_ = kForm.IntValue(config, "MODEL");
}

bool HsbcTerminal::RequestTaken() const {
    return purchase_taken_ && (kind_ == Kind::Purchase || kind_ == Kind::Refund);
}

int HsbcTerminal::Control(std::span<const uint8_t> message) {
    if (kind_ != Kind::None) return 5;
    if (model_ != kModelWithReceipts) return 6;
    constexpr uint8_t kReportByte = 5;
    if (!message.empty() && message[0] == kReportByte && !ThisTerminal.IsMaster()) {
        origin_ = Kind::None;
        BeginMenuOperation();
        Begin(Kind::Report);
    }
    return 0;
}

void HsbcTerminal::SetLink(Link link) {
    link_ = link;
    static constexpr const char* kNames[] = {"  *** HSBC_INT_INIT ***", "  *** HSBC_INT_ACK ***",
                                             "  *** HSBC_INT_WAIT_REPLY ***", "  *** HSBC_INT_ERROR ***"};
    Log(LogCategory::Debug, 4, "%s", kNames[static_cast<int>(link)]);
}

StartResult HsbcTerminal::StartFromRequest(const XmlNode& request, String& reason) {
    if (status != 0) {
        reason = Translate(kNotReady);
        return StartResult::Refused;
    }
    if (request.GetText("command.name", "") != "epay") return StartResult::Refused;
    const double value = request.GetDouble("data.value", 0);
    if (value == 0) return StartResult::Refused;
    const int64_t cents = EightDigitCents(std::fabs(value));
    if (cents <= 0) {
        reason = Translate("Invalid ammount\aTPA");
        return StartResult::Refused;
    }
    cents_ = cents;
    purchase_taken_ = false;
    origin_ = Kind::None;
    Begin(value > 0 ? Kind::Purchase : Kind::Refund);
    return StartResult::Started;
}

void HsbcTerminal::Begin(Kind kind) {
    kind_ = kind;
    request_ = BuildRequest(kind, cents_);
    enquiry_first_ = true;
    SetLink(Link::Send);
    result_ = Result::None;
    retries_ = 0;
    acknowledgement_ = 0;
    block_.clear();
    answer_text_.clear();
    deadline_.Stop();
    SetIdle(false);
}

void HsbcTerminal::StopOperation() { ReturnToIdle(); }

bool HsbcTerminal::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (IsBusy() || record.kind != DeviceMoneyKind::CardPayment) return false;
    settled_ = std::move(settled);
    origin_ = Kind::Duplicate;
    cents_ = 0;
    purchase_taken_ = false;
    Begin(Kind::Duplicate);
    return true;
}

bool HsbcTerminal::StartMenuOperation(Kind kind, int64_t cents) {
    if (IsBusy()) return false;
    origin_ = kind;
    BeginMenuOperation();
    cents_ = kind == Kind::Refund ? cents : 0;
    purchase_taken_ = false;
    Begin(kind);
    return true;
}

bool HsbcTerminal::Close(bool force) {
    // Once the payment has its own answer, a forced close answers that.
    if (force && (kind_ == Kind::Receipt || kind_ == Kind::Reversal)) {
        AnswerSaved();
        ReturnToIdle();
    }
    return PaymentTerminal::Close(force);
}

void HsbcTerminal::SetInitState() {
    if (!has_idle_told_ && idle_told_) return;
    // Told once; the next healthy poll tells its state again.
    has_idle_told_ = false;
    idle_told_ = true;
    Log(LogCategory::Debug, 4, "******** HSBC_PR_INIT ***********");
}

void HsbcTerminal::SetIdle(bool idle) {
    if (has_idle_told_ && idle_told_ == idle) return;
    has_idle_told_ = true;
    idle_told_ = idle;
    Log(LogCategory::Debug, 4,
        idle ? "******** HSBC_PR_IDLE ***********" : "****** HSBC_PR_PURCHASE *********");
    // A Bluetooth port keeps its connection open while an operation runs.
    if (DeviceLinkEnd* link = Input(0)) {
        const uint8_t code = static_cast<uint8_t>(idle ? PortCode::OpenOnDemand : PortCode::KeepOpen);
        (void)link->ControlPeer({&code, 1});
    }
}

void HsbcTerminal::SendControl(uint8_t byte, bool pause) {
    LogControl(byte, "-->");
    DeviceLinkEnd* link = Input(0);
    if (!link) return;
    if (pause) link->Pause(kControlPauseMs);
    link->Write({&byte, 1});
}

void HsbcTerminal::Poll() {
    if (status != last_status_) {
        last_status_ = status;
        Log(LogCategory::Debug, 5, "--- state |%x| ---", status);
    }
    if (status != 0) {
        SetInitState();
        if (DeviceLinkEnd* link = Input(0)) link->ClearIncoming();
        if (kind_ == Kind::Receipt || kind_ == Kind::Reversal) {
            AnswerSaved();
        } else if (kind_ != Kind::None) {
            DiscardUnsent();
            Finish({false, 0, String(Translate(kNotReady))});
        }
        if (kind_ != Kind::None) ReturnToIdle();
        return;
    }
    if (asking_ || IsAsking()) return;
    if (kind_ == Kind::None) {
        // Nothing waits for an answer: what the terminal sends now is stale.
        if (DeviceLinkEnd* link = Input(0)) link->ClearIncoming();
        SetIdle(true);
        return;
    }
    ReceiveBytes();
    if (kind_ != Kind::None) SendStep();
}

void HsbcTerminal::SendStep() {
    DeviceLinkEnd* link = Input(0);
    switch (link_) {
        case Link::Send: {
            result_ = Result::None;
            if (retries_ > kMaxRetries) {
                SendControl(ctl::kEot, false);
                retries_ = 0;
                SetLink(Link::Error);
                SendStep();
                return;
            }
            if (enquiry_first_) {
                SendControl(ctl::kEnq, false);
            } else {
                std::vector<uint8_t> frame;
                frame.push_back(ctl::kStx);
                frame.insert(frame.end(), request_.begin(), request_.end());
                frame.push_back(ctl::kEtx);
                frame.push_back(Xor8({frame.data() + 1, frame.size() - 1}));
                Log(LogCategory::Debug, 5, "--> [%d]: |%s|", static_cast<int>(request_.size()),
                    request_.c_str());
                if (link) link->Write(frame);
            }
            acknowledgement_ = 0;
            SetLink(Link::AwaitAck);
            deadline_.Start(kAckMs);
            return;
        }
        case Link::AwaitAck:
            if (acknowledgement_ == ctl::kAck) {
                if (enquiry_first_) {
                    SetLink(Link::Send);
                } else {
                    SendControl(ctl::kEot, false);
                    SetLink(Link::AwaitAnswer);
                    if (kind_ == Kind::Purchase || kind_ == Kind::Refund) purchase_taken_ = true;
                }
                enquiry_first_ = false;
                acknowledgement_ = 0;
                retries_ = 0;
                deadline_.Start(answer_ms_);
            } else if (acknowledgement_ == ctl::kNak) {
                acknowledgement_ = 0;
                ++retries_;
                SetLink(Link::Send);
            } else if (deadline_.HasPassed()) {
                SendControl(ctl::kEot, false);
                ++retries_;
                SetLink(Link::Send);
            }
            return;
        case Link::AwaitAnswer:
            if (result_ != Result::None) {
                ActOnResult();
                return;
            }
            if (!deadline_.HasPassed()) return;
            DiscardUnsent();
            if (kind_ == Kind::Receipt || kind_ == Kind::Reversal) {
                // The payment has its own answer already: a late receipt or reversal changes nothing
                // of what the card was charged.
                AnswerSaved();
            } else {
                Log(LogCategory::Debug, 4, "  *** HSBC_INT_DIALOG_TIMEOUT ***");
                FinishUnknown(RequestAmount());
            }
            ReturnToIdle();
            return;
        case Link::Error:
            DiscardUnsent();
            if (kind_ == Kind::Receipt || kind_ == Kind::Reversal)
                AnswerSaved();
            else
                Finish({false, 0, String(Translate(kNotResponding))});
            ReturnToIdle();
            return;
    }
}

void HsbcTerminal::ReceiveBytes() {
    DeviceLinkEnd* link = Input(0);
    if (!link) return;
    for (int byte = link->ReadByte(); byte >= 0; byte = link->ReadByte()) {
        if (block_.empty()) {
            if (byte == ctl::kStx) {
                block_.push_back(static_cast<uint8_t>(byte));
                continue;
            }
            LogControl(byte, "<--");
            if (link_ == Link::AwaitAck && (byte == ctl::kAck || byte == ctl::kNak)) {
                acknowledgement_ = byte;
                return;
            }
            if (link_ == Link::AwaitAnswer && byte == ctl::kEnq) {
                SendControl(ctl::kAck, true);
                return;
            }
            continue;
        }
        if (block_.size() >= kBlockLimit) {
            block_.clear();
            continue;
        }
        block_.push_back(static_cast<uint8_t>(byte));
        const size_t n = block_.size();
        if (n < 3 || (block_[n - 2] != ctl::kEtx && block_[n - 2] != ctl::kEtb)) continue;
        const bool last = block_[n - 2] == ctl::kEtx;
        const bool good = Xor8({block_.data() + 1, n - 2}) == block_[n - 1];
        if (good) answer_text_.append(reinterpret_cast<const char*>(block_.data() + 1), n - 3);
        block_.clear();
        if (!good) {
            // Only this block is lost: the terminal repeats it and it joins the blocks before it.
            SendControl(ctl::kNak, true);
            if (last) return;
            continue;
        }
        if (!last) {
            SendControl(ctl::kAck, true);
            continue;
        }
        HandleAnswer();
        answer_text_.clear();
        return;
    }
}

void HsbcTerminal::HandleAnswer() {
    if (result_ != Result::None || link_ != Link::AwaitAnswer) {
        SendControl(ctl::kNak, true);
        return;
    }
    Log(LogCategory::Debug, 5, "<-- [%d]: |%s|", static_cast<int>(answer_text_.size()),
        MaskCardNumbersIn(answer_text_).c_str());
    if (answer_text_.empty() || answer_text_[0] != '<') answer_area_ = answer_text_.substr(0, kAnswerArea);
    SendControl(ctl::kAck, true);
    switch (kind_) {
        case Kind::Receipt:
            if (!ParseReceipts()) {
                // Unreadable receipts leave the payment's own answer standing.
                AnswerSaved();
                ReturnToIdle();
                return;
            }
            result_ = Result::Receipt;
            return;
        case Kind::Reversal:
            result_ = ResultCode() == '0' ? Result::ReversalAck : Result::ReversalNak;
            return;
        case Kind::Report:
            // An unreadable report prints nothing; the operator asked for it and sees no slip.
            if (!ParseReceipts()) {
                Finish({false, 0, String()});
                ReturnToIdle();
                return;
            }
            result_ = Result::Report;
            return;
        case Kind::Purchase:
        case Kind::Refund:
            result_ = ResultCode() == '0' ? Result::PurchaseAck : Result::PurchaseNak;
            return;
        case Kind::EndOfDay:
        case Kind::Duplicate:
        case Kind::XBalance:
        case Kind::ZBalance: {
            static constexpr const char* kWords[] = {"EODOK", "DUPLICDONE", "XBALOK", "ZBALOK"};
            const char* word = kWords[static_cast<int>(kind_) - static_cast<int>(Kind::EndOfDay)];
            const std::string_view confirmation = answer_text_.size() > kConfirmationAt
                                                      ? std::string_view(answer_text_).substr(kConfirmationAt)
                                                      : "";
            if (!confirmation.starts_with(word)) {
                // Not confirmed: the terminal did nothing, and there is nothing to show.
                Finish({false, 0, String()});
                ReturnToIdle();
                return;
            }
            result_ = kind_ == Kind::Duplicate ? Result::DuplicateDone : Result::Confirmed;
            return;
        }
        case Kind::None:
            return;
    }
}

char HsbcTerminal::ResultCode() const { return answer_area_.size() > 2 ? answer_area_[2] : '\0'; }

void HsbcTerminal::ActOnResult() {
    switch (result_) {
        case Result::PurchaseAck:
        case Result::PurchaseNak:
            if (model_ == kModelWithReceipts && ResultCode() != kCancelledCode) {
                saved_ = result_;
                Begin(Kind::Receipt);
                return;
            }
            Answer(result_);
            ReturnToIdle();
            return;
        case Result::Receipt:
            AfterReceipt();
            return;
        case Result::ReversalAck:
            // The reversal's own code says the reversal went through, not the sale: the sale is
            // refused for its signature.
            PrintReceipt("CUSTOMER", true);
            Finish({false, 0, String(Translate("SIGNATURE NOT ACCEPTED\aTPA"))});
            ReturnToIdle();
            return;
        case Result::ReversalNak:
            PrintReceipt("CUSTOMER", false);
            Answer(Result::PurchaseNak);
            ReturnToIdle();
            WarnNotReversed();
            return;
        case Result::Report:
            PrintReceipt("AUXILIARY", false);
            Finish({true, 0, String()});
            ReturnToIdle();
            return;
        case Result::Confirmed:
            // The day's figures follow as the report, which the operator waits for in the box.
            Finish({true, 0, String()});
            ReturnToIdle();
            BeginMenuOperation();
            Begin(Kind::Report);
            WaitForMenuOperation(Translate("Waiting for report...\aTPA"));
            return;
        case Result::DuplicateDone:
            // The duplicate goes on like a payment's answer: its receipt, then the result.
            result_ = ResultCode() == '0' ? Result::PurchaseAck : Result::PurchaseNak;
            ActOnResult();
            return;
        case Result::None:
            return;
    }
}

void HsbcTerminal::AfterReceipt() {
    PrintReceipt("MERCHANT", false);
    // A duplicate asked after a restart checks no signature: the operator judges the payment.
    if (HasSignatureBox() && !settled_) {
        Log(LogCategory::Debug, 4, "  *** HSBC_INT_DIALOG_SIGNATURE ***");
        if (!Ask(Translate("Signature OK?\aTPA"))) {
            // The card stays charged until the terminal confirms the reversal.
            saved_ = Result::PurchaseNak;
            Begin(Kind::Reversal);
            return;
        }
    }
    if (HasCustomerCopy()) {
        Log(LogCategory::Debug, 4, "  *** HSBC_INT_DIALOG_PRINT_CUSTOMER_RECEIPT ***");
        // A duplicate is asked for both copies.
        if (origin_ == Kind::Duplicate || Ask(Translate("Do you want to print customer receipt?\aTPA")))
            PrintReceipt("CUSTOMER", false);
    }
    AnswerSaved();
    ReturnToIdle();
}

bool HsbcTerminal::Ask(const char* text) {
    asking_ = true;
    const bool yes = AskOperator(text);
    asking_ = false;
    return yes;
}

bool HsbcTerminal::ParseReceipts() {
    const String converted = String(std::string_view(answer_text_)).ConvertCodePage("8859-1", "orvanto");
    const String normal = NormalizeXmlText(converted);
    Log(LogCategory::Debug, 5, "xml_string:\r\n|%s|", MaskCardNumbersIn(normal.View()).c_str());
    XmlReadOptions options;
    options.report_errors = false;
    options.force_xml = true;
    std::optional<XmlNode> tree = XmlNode::Parse(UnderOneRoot(normal.View()), options);
    signature_box_ = false;
    customer_copy_ = false;
    receipts_.FreeContent(false);
    if (!tree) return false;
    receipts_ = std::move(*tree);
    std::vector<const XmlNode*> found;
    FindReceipts(receipts_, found);
    if (SameText(receipts_.Name().View(), "RECEIPT")) found.push_back(&receipts_);
    for (const XmlNode* receipt : found) {
        if (SameText(Attribute(*receipt, "STYPE"), "CUSTOMER")) customer_copy_ = true;
        for (const std::unique_ptr<XmlNode>& line : Content(*receipt))
            if (SameText(line->Name().View(), "LF") && Attribute(*line, "ID") == "31" &&
                Attribute(*line, "ID_NAME") == "SIGNATURE BOX")
                signature_box_ = true;
    }
    return true;
}

void HsbcTerminal::PrintReceipt(const char* type, bool void_marking) const {
    std::vector<const XmlNode*> found;
    FindReceipts(receipts_, found);
    if (SameText(receipts_.Name().View(), "RECEIPT")) found.push_back(&receipts_);
    PrintJob job;
    bool any = false;
    for (const XmlNode* receipt : found) {
        if (!SameText(Attribute(*receipt, "STYPE"), type)) continue;
        any = true;
        job.AddControl(PrintCode::StartDocument);
        for (const std::unique_ptr<XmlNode>& line : Content(*receipt)) {
            if (SameText(line->Name().View(), "LO")) {
                AddLayout(job, ValueText(*line));
                continue;
            }
            if (!SameText(line->Name().View(), "LF")) continue;
            std::string text = ValueText(*line);
            const std::string id_name = Attribute(*line, "ID_NAME");
            if (void_marking && (id_name.empty() || id_name == "CVM RESULT")) {
                AddBox(job, "VOID");
                text = Translate("SIGNATURE NOT ACCEPTED\aTPA");
            }
            if (IsYes(*line, "W")) job.AddControl(PrintCode::DoubleOn);
            if (IsYes(*line, "B") || IsYes(*line, "H")) job.AddControl(PrintCode::RedOn);
            job.AddLine(MaskCardNumbersIn(text));
            job.AddControl(PrintCode::DoubleOff);
            job.AddControl(PrintCode::RedOff);
        }
        job.AddControl(PrintCode::EndDocument);
    }
    if (any) PrintSlip(job, 1);
}

void HsbcTerminal::Answer(Result result) {
    if (kind_ == Kind::Receipt || kind_ == Kind::Reversal) result = saved_;
    const char code = ResultCode();
    switch (result) {
        case Result::PurchaseAck:
            Finish({true, RequestAmount(), ResultText(code)});
            return;
        case Result::PurchaseNak:
            // A refused duplicate has nothing to tell.
            Finish({false, 0, origin_ == Kind::Duplicate ? String() : ResultText(code)});
            return;
        default:
            Finish({false, 0, String(Translate("Unknown Answer\aTPA"))});
            return;
    }
}

void HsbcTerminal::AnswerSaved() {
    const bool reversing = kind_ == Kind::Reversal;
    Answer(saved_);
    if (reversing) WarnNotReversed();
}

void HsbcTerminal::WarnNotReversed() {
    QueueWarning(Translate(
        "Transaction Not Reversed. Please Refund Previous Transaction on Point of Sale and Credit Card "
        "Terminal.\aTPA"));
}

void HsbcTerminal::ReturnToIdle() {
    // However a duplicate asked after a restart ended, the record's own question asks the
    // operator, once, when the driver is idle again.
    DeviceMoneySettled settled = std::move(settled_);
    settled_ = nullptr;
    SetLink(Link::Send);
    kind_ = Kind::None;
    result_ = Result::None;
    saved_ = Result::None;
    acknowledgement_ = 0;
    retries_ = 0;
    purchase_taken_ = false;
    enquiry_first_ = false;
    signature_box_ = false;
    customer_copy_ = false;
    answer_area_.clear();
    answer_text_.clear();
    block_.clear();
    deadline_.Stop();
    SetIdle(true);
    if (settled) settled(DeviceMoneyOutcome{});
}

const DeviceType kHsbcType{
    HsbcTerminal::kTypeId,
    "Ingenico (HSBC)",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<HsbcTerminal>(); },
    nullptr,
    nullptr,
    0,
    1,
    81,
    99,
    &kForm};
