// What the SVDI driver does with a reply's content: the service's receipts, the totals of an
// accounting-period answer, the cardholder-verification notice, private-label cards and the
// confirmation of an unknown outcome.
#include <memory>
#include <utility>

#include "devices/drivers_process/device_drivers.h"
#include "devices/links/device_connection.h"
#include "devices/protocol/card_mask.h"
#include "documents/archive/document_archive.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/document_context.h"
#include "documents/templates/template_printing.h"
#include "foundation/log/log.h"
#include "foundation/translation/translate.h"
#include "integrations/epay/epay_senders.h"
#include "net/counters/counters.h"
#include "payments/svdi/svdi_terminal.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/speaker.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/window.h"

namespace {

// Header and footer of the receipts; a site without it prints those of its type's first template.
constexpr int kReceiptTemplate = 264;
// Each archived receipt draws its own number from this counter, in ArchiveReceipts.
constexpr int kReceiptCounter = 19;
constexpr char kReceiptLetter = 84;
constexpr uint8_t kReceiptTypeIndex = 21;
constexpr int kOkColour = 511;
constexpr int kCancelColour = 767;
// Code of the "(none)" entry. It lies far outside the three digits PrivateLabelCard writes, and
// ChoosePaymentOption turns it into 0 before returning, so it does not reach the request.
constexpr int kNoOption = 999999;
// Data sent in place of an option when the card's rule fails or the operator cancels. The service
// still gets an answer, so the exchange goes on instead of being dropped here.
constexpr const char* kRefusedCard = "CAN0000000000000000000";

// One chooser shared by all terminals of the process, created on first use. While it is empty,
// ChoosePaymentOption opens its own window.
SvdiTerminal::OptionChooser& Chooser() {
    static SvdiTerminal::OptionChooser chooser;
    return chooser;
}

// Shared like the chooser. What it returns is read as a button code: 1 confirms, 3 reprints the
// last receipt, and any other value counts as "no".
SvdiTerminal::ConfirmationBox& Confirmation() {
    static SvdiTerminal::ConfirmationBox box;
    return box;
}

// Spaces and control characters count as blank. The cast keeps bytes from 0x80 up, such as
// accented letters, above the space where char is signed; without it a text made of them would
// pass for blank.
bool IsBlank(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

int Integer(const XmlNode& fields, const char* tag) { return fields.GetInt(tag, 0); }

std::string Text(const XmlNode& fields, const char* tag) { return fields.GetText(tag, "").CStr(); }

// A missing sign field reads as plus, so an amount without one stays positive.
char FirstChar(const String& text) { return text.IsEmpty() ? '+' : text.View()[0]; }

}  // namespace

void SvdiTerminal::SetOptionChooser(OptionChooser chooser) { Chooser() = std::move(chooser); }
void SvdiTerminal::SetConfirmationBox(ConfirmationBox box) { Confirmation() = std::move(box); }

// Prints each receipt in the reply and queues the same job for archiving. ProcessAnswer calls this
// before it looks at the return code, so receipts of refused transactions are printed too.
void SvdiTerminal::PrintReceipts(const FixedReply& reply) {
    if (reply.receipt.empty()) return;
    // Read now because ArchiveReceipts runs later, when the current request may be a different
    // one.
    archive_process_ = Request().GetInt("data.process", 0);
    // The configured number of copies applies to these three kinds; a receipt from any other kind,
    // such as a period close, prints once.
    const bool with_copies =
        kind_ == SvdiKind::Purchase || kind_ == SvdiKind::Refund || kind_ == SvdiKind::PrivateLabel;
    for (const std::string& piece : SplitSvdiReceipts(reply.receipt)) {
        // Card numbers in the service's text never reach the paper, the spool or the archive.
        const String text =
            String(std::string_view(MaskCardNumbersIn(piece))).ConvertCodePage("8859-15", nullptr);
        // The splitter returns an empty piece when two separators meet or the text begins with
        // one. Skipping it here avoids a slip with nothing but header and footer.
        if (IsBlank(text.View())) continue;
        PrintJob job;
        job.AddControl(PrintCode::StartDocument);
        AddTemplateSection(job, kReceiptTemplate, false, DocumentContext{});
        job.AddTextBlock(text.View());
        AddTemplateSection(job, kReceiptTemplate, true, DocumentContext{});
        job.AddControl(PrintCode::EndDocument);
        PrintSlip(job, with_copies ? copies_ : 1);
        Log(LogCategory::Device, 4, "SVDI receipt printed [%d lines]", job.LineCount());
        // Archived at the next idle moment: the master's counter is a network round trip that a
        // poll must not wait for.
        pending_archives_.push_back(std::move(job));
    }
    if (pending_archives_.empty()) return;
    // Posted once for the whole batch. The callback captures nothing and gets the device as an
    // argument, so it holds no pointer to this terminal while it waits; the cast ignores a device
    // of another type.
    PostDriverIdleCall(InstanceId(), [](Device& device) {
        if (auto* terminal = dynamic_cast<SvdiTerminal*>(&device)) terminal->ArchiveReceipts();
    });
}

void SvdiTerminal::ArchiveReceipts() {
    // The list is emptied before the slow work starts. Receipts queued meanwhile wait for their
    // own idle call, and a second call that finds nothing left does nothing. The clear is needed
    // because a moved-from vector has no guaranteed content.
    std::vector<PrintJob> jobs = std::move(pending_archives_);
    pending_archives_.clear();
    for (PrintJob& job : jobs) {
        ArchiveKey key;
        key.letter = kReceiptLetter;
        key.number = static_cast<uint32_t>(GetCounterNumber(kReceiptCounter, 1));
        key.process = static_cast<uint32_t>(archive_process_);
        key.value = 0;
        key.type_index = kReceiptTypeIndex;
        ArchiveDocumentViaServer(job, key);
    }
}

// Collects the totals from every command whose A030 starts with P142. With several such commands
// the single values come from the last one, while transactions and contracts accumulate.
// ProcessAnswer also calls this for P102 answers; a tree with P102 commands alone gives back the
// default totals.
SvdiPeriodTotals ReadPeriodTotals(const XmlNode& tree) {
    SvdiPeriodTotals totals;
    for (const std::unique_ptr<XmlNode>& command : tree.Children()) {
        if (command->Name() != "command") continue;
        const XmlNode* fields = command->Find("fields");
        if (!fields) continue;
        const String code = fields->GetText("A030", "");
        if (!code.View().starts_with("P142")) continue;
        totals.message_code = code.CStr();
        totals.a001 = Integer(*fields, "A001");
        totals.a031 = Integer(*fields, "A031");
        totals.a032 = Integer(*fields, "A032");
        totals.a029 = Integer(*fields, "A029");
        totals.e181 = Integer(*fields, "E181");
        totals.e188 = Integer(*fields, "E188");
        totals.a104 = Integer(*fields, "A104");
        totals.a038 = Text(*fields, "A038");
        totals.a085 = Text(*fields, "A085");
        // A164 occurs twice in one message: the first gives the number of transactions, the second
        // the number of contracts. SvdiReplyTree keeps both under "fields" in order of arrival,
        // which this reading by position depends on.
        totals.transaction_count = TwoDigitCount(NthFieldText(*fields, "A164", 0).View());
        totals.contract_count = TwoDigitCount(NthFieldText(*fields, "A164", 1).View());
        // The amount and its sign are separate fields. A089 "0000012345" with A149 "-" gives
        // -123.45.
        totals.total =
            ParseCents(fields->GetText("A089", "").View(), 10, FirstChar(fields->GetText("A149", "")));
        Log(LogCategory::Device, 5, "  |A030| |%s|\r\n", totals.message_code.c_str());
        Log(LogCategory::Device, 5, "  |A001| |%d|\r\n", totals.a001);
        Log(LogCategory::Device, 5, "  |A031| |%d|\r\n", totals.a031);
        Log(LogCategory::Device, 5, "  |A032| |%d|\r\n", totals.a032);
        Log(LogCategory::Device, 5, "  |A029| |%d|\r\n", totals.a029);
        Log(LogCategory::Device, 5, "  |A038| |%s|\r\n", totals.a038.c_str());
        Log(LogCategory::Device, 5, "  |A085| |%s|\r\n", totals.a085.c_str());
        Log(LogCategory::Device, 5, "  |E181| |%d|\r\n", totals.e181);
        Log(LogCategory::Device, 5, "  |E188| |%d|\r\n", totals.e188);
        Log(LogCategory::Device, 5, "  |A104| |%d|\r\n", totals.a104);
        Log(LogCategory::Device, 5, "  |A164| |%d|\r\n", totals.transaction_count);
        Log(LogCategory::Device, 5, "  |A164| |%d|\r\n", totals.contract_count);
        Log(LogCategory::Device, 5, "  |*A149 & *A103| |%f|\r\n", totals.total);
        const XmlNode* transactions = command->Find("transactions");
        // Skipping the contracts as well loses nothing: SvdiReplyTree opens "contracts" only once
        // "transactions" exists.
        if (!transactions) continue;
        for (const std::unique_ptr<XmlNode>& t : transactions->Children()) {
            SvdiPeriodTotals::Transaction row;
            row.a054 = Text(*t, "A054");
            row.a052 = Integer(*t, "A052");
            // A transaction has no sign field of its own, so only a minus inside A053 itself makes
            // it negative.
            row.a053 = ParseCents(t->GetText("A053", "").View(), 10, '+');
            Log(LogCategory::Device, 5, "     T |A054| |%s|\r\n", row.a054.c_str());
            Log(LogCategory::Device, 5, "     T |A052| |%d|\r\n", row.a052);
            Log(LogCategory::Device, 5, "     T |A053| |%f|\r\n", row.a053);
            totals.transactions.push_back(std::move(row));
        }
        const XmlNode* contracts = command->Find("contracts");
        if (!contracts) continue;
        for (const std::unique_ptr<XmlNode>& c : contracts->Children()) {
            SvdiPeriodTotals::Contract row;
            row.a054 = Text(*c, "A054");
            row.a052 = Integer(*c, "A052");
            // A contract carries two A149 fields: the first is the sign of A053, the second the
            // sign of A103. Swapping the positions would swap the signs of the two amounts.
            row.a053 = ParseCents(c->GetText("A053", "").View(), 10, FirstChar(NthFieldText(*c, "A149", 0)));
            row.a103 = ParseCents(c->GetText("A103", "").View(), 8, FirstChar(NthFieldText(*c, "A149", 1)));
            Log(LogCategory::Device, 5, "     C |A054| |%s|\r\n", row.a054.c_str());
            Log(LogCategory::Device, 5, "     C |A052| |%d|\r\n", row.a052);
            Log(LogCategory::Device, 5, "     C |A053| |%f|\r\n", row.a053);
            Log(LogCategory::Device, 5, "     C |A103| |%f|\r\n", row.a103);
            totals.contracts.push_back(std::move(row));
        }
    }
    return totals;
}

// Runs after the operation has ended. That works because ResetExchange leaves tree_ alone. Demands
// 1 to 3 have a text; 0, which also stands for a missing field, shows nothing.
void SvdiTerminal::ShowVerificationNotice() {
    const int demand = tree_.GetInt("command.fields.A090", 0);
    const char* text = nullptr;
    if (demand == 1)
        text = "The signature must be verified.\aTPA";
    else if (demand == 2)
        text = "The client must be identified and the identification must be registered in the receipt.\aTPA";
    else if (demand == 3)
        text =
            "The signature must be verified and the client must be identified and the identification must be "
            "registered in the receipt.\aTPA";
    if (text) WarningBox(Translate(text));
}

// Answers return code 77. The card's BIN leads to an option, and a new request carries that option
// with the same purchase amount; the next poll sends it. The purchase_ flag stays set, so the
// answer is still treated as a purchase.
void SvdiTerminal::PrivateLabelCard(std::span<const uint8_t, kFixedReplySize> record) {
    const std::string bin = ReadFixedShortText(record).value_or("");
    Log(LogCategory::Device, 4, "  private label BIN |%s|", MaskCardNumbersIn(bin).c_str());
    // Polls that run while the option window is open find this state and neither read nor send.
    SetLow(Low::DialogOpen);
    std::string data;
    if (!CheckPrivateLabelRule(Request(), bin)) {
        data = kRefusedCard;
    } else {
        int code = -1;
        // An empty configured prefix is skipped, since every BIN starts with an empty string. If
        // both prefixes match, the first one wins.
        if (!bin_.empty() && bin.starts_with(bin_))
            code = private_label_;
        else if (!bin2_.empty() && bin.starts_with(bin2_))
            code = private_label2_;
        // 999 is sent when the card passes the rule but matches neither prefix; the operator is
        // then not asked.
        int option = 999;
        if (code >= 0) option = ChoosePaymentOption(code);
        if (option < 0) {
            data = kRefusedCard;
        } else {
            char text[32];
            // Three digits, then zeros up to the data size: option 7 becomes "007" followed by
            // zeros, and "(none)" becomes all zeros.
            std::snprintf(text, sizeof text, "%03d", option);
            data = text;
            data.resize(kFixedDataSize, '0');
        }
    }
    // Must come before Build, which overwrites kind_.
    previous_kind_ = kind_;
    (void)Build(SvdiKind::PrivateLabel, purchase_cents_, data);
    SetLow(Low::Init);
}

// Returns -1 on cancel, 0 for "(none)" and otherwise the chosen number. The caller sends a refusal
// only for a negative value, so "(none)" still continues the purchase.
int SvdiTerminal::ChoosePaymentOption(int code) {
    (void)code;  // the family's options: the site keeps none, so only "(none)" is offered
    std::vector<std::pair<int, String>> items;
    items.emplace_back(kNoOption, String(Translate("(none)")));
    if (Chooser()) {
        const int chosen = Chooser()(Translate("Choose a payment option\aTPA"), items);
        return chosen < 0 ? -1 : chosen == kNoOption ? 0 : chosen;
    }
    Window window(12, 11, 39, 30, Translate("Choose a payment option\aTPA"));
    ListBox list(&window, 1, 1, 37, 20, Translate("Code\tDescription"), 0);
    for (const auto& [number, text] : items) list.AddItem(text.CStr(), number, 0);
    list.SelectFirst();
    Button cancel(&window, 15, 22, 11, 7, Translate("Cancel"), 2, kCancelColour, 0);
    Button ok(&window, 27, 22, 11, 7, Translate("Ok"), 1, kOkColour, 0);
    window.show(false);
    int pressed = 0;
    // Ends on Ok, Cancel or kNoDialogCode; the last is treated as a cancel below.
    do pressed = Window::DoEvents(&window, 1, 0, 0);
    while (pressed != 1 && pressed != 2 && pressed != kNoDialogCode);
    window.hide();
    if (pressed != 1) return -1;
    const int selected = list.SelectedCode();
    return selected == kNoOption || selected < 0 ? 0 : selected;
}

// Lets the operator decide an outcome the service could not give. Yes and no both end the
// operation, and a "no" reports an amount of 0. A reprint keeps it open and sends another request.
void SvdiTerminal::ConfirmTransaction() {
    const double amount = OutcomeAmount();
    SetLow(Low::DialogOpen);
    int pressed = 0;
    if (Confirmation()) {
        pressed = Confirmation()();
    } else {
        Window window(8, 16, 50, 14, Translate("Confirmation"));
        Label first(&window, 1, 1,
                    Translate("Please confirm that the transaction terminated successfully.\aTPA"), 2, -1, 0,
                    0);
        Label second(&window, 1, 3, Translate("Advise to reprint the last transaction's receipt.\aTPA"), 2,
                     -1, 0, 0);
        Button print(&window, 1, 7, 10, 6, Translate("Print\\Last Receipt\aTPA"), 3, -1, 0);
        Button cancel(&window, 26, 7, 11, 6, Translate("Cancel"), 2, kCancelColour, 0);
        Button ok(&window, 38, 7, 11, 6, Translate("Ok"), 1, kOkColour, 0);
        window.show(false);
        Beep();
        // Unlike the option window, only the three buttons end this loop, so a definite answer is
        // needed.
        do pressed = Window::DoEvents(&window, 1, 0, 0);
        while (pressed < 1 || pressed > 3);
        window.hide();
    }
    if (pressed == 3) {
        // Reprint the last receipt; its answer comes back to this box's question.
        if (previous_kind_ == SvdiKind::None) previous_kind_ = kind_;
        (void)Build(SvdiKind::RepeatLastReceipt, 0, "");
        // Leftover bytes would otherwise be read as the start of the reprint's answer.
        DiscardInput();
        SetLow(Low::Init);
        return;
    }
    const bool yes = pressed == 1;
    End({yes, yes ? amount : 0,
         String(Translate(yes ? "Transaction was confirmed by operator\aTPA"
                              : "Transaction was not confirmed by operator\aTPA"))});
}
