// The SVDI operator menu with its three pages of service operations, and the dialogs that collect
// the data of a refund, a service payment, a customer survey, a new date and time and the option
// lists of two maintenance operations. Every operation chosen here runs without a document: its
// outcome is shown as a queued message.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/params/typed_params.h"
#include "devices/protocol/wire.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "integrations/epay/epay_senders.h"
#include "payments/svdi/svdi_terminal.h"
#include "payments/terminal/terminal_wait_box.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/window.h"

namespace {

constexpr int kOkColour = 511;
constexpr int kCancelColour = 767;
constexpr int kTabButton = 5;

struct MenuButton {
    int page;
    const char* caption;
    char kind;
    int left, top;
};

constexpr MenuButton kMenu[] = {
    {1, "Open Period", 'O', 2, 10},
    {1, "Close Period", 'V', 14, 10},
    {1, "Automatic\\Close & Open\\Period", 'A', 26, 10},
    {1, "Repeat\\Last Receipt", 'Z', 2, 18},
    {2, "Refund", 'D', 2, 10},
    {2, "Purchase", 'S', 14, 10},
    {2, "Service\\Payment", 'Q', 26, 10},
    {2, "Print Pending\\Authorization", 'u', 2, 18},
    {2, "Delete Pending\\Authorization", 'y', 14, 18},
    {2, "Authorization", 'H', 26, 18},
    {2, "Credit\\Authorization", 'B', 2, 26},
    {2, "Purchase After\\Authorization", 'K', 14, 26},
    {2, "Cancel Credit\\Authorization", 'E', 26, 26},
    {2, "Balance\\Inquiry", 's', 2, 34},
    {2, "Statement\\Inquiry", 'm', 14, 34},
    {2, "Customer\\Satisfaction\\Surveys", 'x', 26, 34},
    {3, "Print\\Pending\\Reversal", 'G', 2, 10},
    {3, "Delete\\Pending\\Reversal", 'g', 14, 10},
    {3, "Activate\\Maintenance", 'z', 26, 10},
    {3, "Print\\Offline\\Records", 'R', 2, 18},
    {3, "Delete\\Offline\\Records", 'r', 14, 18},
    {3, "Maintenance\\Intervention", 'M', 26, 18},
    {3, "Print\\Last ICC\\Transaction", 'T', 2, 26},
    {3, "Print\\Local Data", 'L', 14, 26},
    {3, "Software\\Update", 'c', 26, 26},
    {3, "Communication\\Test", 'C', 2, 34},
    {3, "Print Pinpad", '?', 14, 34},
    {3, "Pinpad Test", 'N', 26, 34},
    {3, "Set\\Date & Time", 'Y', 14, 42},
};

// Operations that send their kind with no data.
constexpr std::string_view kPlainKinds = "?ACGMNORTVZgmrsuy";
// The authorisations and their follow-ups, which need an authorisation reference that the till does
// not keep: offered by the service, not run here.
constexpr std::string_view kNotImplemented = "BEHK";

struct OptionItem {
    int code;
    const char* text;
};
constexpr OptionItem kLocalData[] = {
    {0, "Terminal and merchant parameters"},
    {1, "Communication parameters"},
    {2, "Payment systems keys"},
    {3, "Payment systems parameters"},
    {4, "Supported applications parameters"},
    {5, "Supported issuer programs"},
    {6, "BIN list (private label card)"},
    {7, "Payment codes (private label card)"},
};
constexpr OptionItem kSoftwareUpdate[] = {
    {1, "Print info ticket"},
    {2, "Manual download"},
    {3, "Test connection"},
    {4, "Automatic download"},
};

// A text of the card-terminal context in the interface language.
const char* Tpa(const char* text) { return Translate((std::string(text) + "\aTPA").c_str()); }

int Digits2(std::string_view text, size_t at) {
    if (text.size() < at + 2) return 0;
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
    return (a - '0') * 10 + (b - '0');
}

int Year4(std::string_view text) {
    if (text.size() < 10) return 0;
    int year = 0;
    for (size_t i = 6; i < 10; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        year = year * 10 + (text[i] - '0');
    }
    return year;
}

}  // namespace

void SvdiTerminal::OperatorMenu() {
    int code = kNoDialogCode;
    {
        Window window(11, 4, 39, 50, Translate("Ingelink"));
        Button supervisor(&window, 1, 1, 12, 7, Translate("Supervisor"), 1, -1, 0);
        Button client(&window, 14, 1, 12, 7, Translate("Client"), 2, -1, 0);
        Button maintenance(&window, 27, 1, 11, 7, Translate("Maintenance"), 3, -1, 0);
        Button* pages[] = {&supervisor, &client, &maintenance};
        for (Button* page : pages) page->SetType(kTabButton);
        Bevel bevel(&window, 1, 9, 37, 40, 1, 1);
        std::vector<std::unique_ptr<Button>> buttons;
        for (const MenuButton& row : kMenu)
            buttons.push_back(std::make_unique<Button>(&window, row.left, row.top, 11, 7, Tpa(row.caption),
                                                       row.kind, -1, 0));
        const auto show_page = [&](int page) {
            for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->SetVisibleState(kMenu[i].page == page);
            for (int i = 0; i < 3; ++i) pages[i]->SetState(i + 1 == page ? 1 : 0);
        };
        show_page(1);
        window.show(false);
        for (;;) {
            code = Window::DoEvents(&window, 1, 0, 0);
            if (code >= 1 && code <= 3) {
                show_page(code);
                continue;
            }
            break;
        }
        window.hide();
    }
    if (code < 4) return;
    const char kind = static_cast<char>(code);
    if (kind == 'S') return;  // a purchase comes only from a sale
    if (states_.High() != High::Idle || IsBusy()) {
        QueueError(ErrorType::Hardware,
                   Translate(states_.High() == High::Init ? "Server not ready. Try again later\aTPA"
                                                          : "Server busy. Try again later\aTPA"));
        return;
    }
    if (kNotImplemented.find(kind) != std::string_view::npos) {
        WarningBox(Translate("Not implemented yet\aTPA"));
        return;
    }
    if (kPlainKinds.find(kind) != std::string_view::npos) {
        RunPlain(static_cast<SvdiKind>(kind));
        return;
    }
    switch (kind) {
        case 'D':
            RefundDialog();
            return;
        case 'Q':
            ServicePaymentDialog();
            return;
        case 'x':
            SurveyDialog();
            return;
        case 'Y':
            SetDateTimeDialog();
            return;
        case 'L':
        case 'c':
            OptionListDialog(static_cast<SvdiKind>(kind));
            return;
        case 'z': {
            const bool yes = Confirm(Translate("Activate Maintenance Menu?\aTPA"), nullptr);
            BeginMenuOperation();
            (void)Build(SvdiKind::ActivateMaintenanceMenu, 0, "", yes ? '1' : '0');
            return;
        }
        default:
            return;
    }
}

void SvdiTerminal::RunPlain(SvdiKind kind) {
    BeginMenuOperation();
    (void)Build(kind, 0, "");
    WaitForOperation(Tpa(SvdiKindName(static_cast<int>(kind))), true);
}

void SvdiTerminal::RunWithAmount(SvdiKind kind, int64_t cents, std::string_view data, const char* text,
                                 bool allow_abort) {
    BeginMenuOperation();
    if (!Build(kind, cents, data)) {
        Finish({false, 0, String(Translate("Unknown return code\aTPA"))});
        return;
    }
    WaitForOperation(text, allow_abort);
}

void SvdiTerminal::WaitForOperation(const char* text, bool allow_abort) {
    TerminalWaitBox box;
    box.text = text;
    box.allow_abort = allow_abort;
    if (RunTerminalWaitBox(box, [this] { return !IsBusy(); })) return;
    // Aborted: the service is left as it is and the driver starts again.
    DiscardUnsent();
    Finish({false, 0, String()});
    ResetExchange();
    states_.ResetLow();
    SetHigh(High::Init);
}

void SvdiTerminal::RefundDialog() {
    std::string data;
    int64_t cents = 0;
    {
        Window window(18, 11, 25, 24, Translate("Refund\aTPA"));
        Edit amount(&window, 1, 1, 23, "", static_cast<int>(EditType::Money), true, 3,
                    Translate("Amount\aTPA"), 0, 127, false, 0);
        Edit pinpad(&window, 1, 5, 23, "", static_cast<int>(EditType::WholeNumber), true, 6,
                    Translate("Pinpad's Id\aTPA"), 0, 8, false, 0);
        Edit date(&window, 1, 9, 11, "", static_cast<int>(EditType::Date), true, 4, Translate("Date"), 0, 8,
                  false, 0);
        Edit time(&window, 13, 9, 11, "", static_cast<int>(EditType::Time), true, 5, Translate("Time"), 0, 6,
                  false, 0);
        Button cancel(&window, 1, 16, 11, 7, Translate("Cancel"), 2, kCancelColour, 0);
        Button ok(&window, 13, 16, 11, 7, Translate("Ok"), 1, kOkColour, 0);
        ok.Disable();
        window.show(false);
        for (;;) {
            const int pressed = Window::DoEvents(&window, 1, 0, 0);
            const bool complete = amount.GetDouble() > 0 && !date.GetText().IsEmpty() &&
                                  !time.GetText().IsEmpty() && !pinpad.GetText().IsEmpty();
            ok.SetEnableState(complete);
            if (pressed == 2 || pressed == kNoDialogCode) return;
            if (pressed != 1 || !complete) continue;
            const std::string d(date.GetText().View()), t(time.GetText().View());
            data = SvdiRefundData(pinpad.GetInt(), Year4(d), Digits2(d, 3), Digits2(d, 0), Digits2(t, 0),
                                  Digits2(t, 3), Digits2(t, 6));
            cents = MoneyToCents(amount.GetDouble());
            break;
        }
        window.hide();
    }
    RunWithAmount(SvdiKind::Refund, cents, data, Translate("Refund...\aTPA"), false);
}

void SvdiTerminal::ServicePaymentDialog() {
    std::string data;
    int64_t cents = 0;
    {
        Window window(18, 13, 25, 19, Translate("Service Payment\aTPA"));
        Edit amount(&window, 1, 1, 23, "", static_cast<int>(EditType::Money), true, 3,
                    Translate("Amount\aTPA"), 0, 9, false, 0);
        Edit entity(&window, 1, 5, 11, "", static_cast<int>(EditType::WholeNumber), true, 4,
                    Translate("Receiving Entity\aTPA"), 0, 5, false, 0);
        Edit reference(&window, 13, 5, 11, "", static_cast<int>(EditType::WholeNumber), true, 5,
                       Translate("Reference\aTPA"), 0, 9, false, 0);
        Button cancel(&window, 1, 11, 11, 7, Translate("Cancel"), 2, kCancelColour, 0);
        Button ok(&window, 13, 11, 11, 7, Translate("Ok"), 1, kOkColour, 0);
        ok.Disable();
        window.show(false);
        for (;;) {
            const int pressed = Window::DoEvents(&window, 1, 0, 0);
            const bool complete = amount.GetDouble() > 0 && entity.GetInt() > 0 && reference.GetInt() > 0;
            ok.SetEnableState(complete);
            if (pressed == 2 || pressed == kNoDialogCode) return;
            if (pressed != 1 || !complete) continue;
            data = SvdiServicePaymentData(entity.GetInt(), reference.GetInt());
            cents = MoneyToCents(amount.GetDouble());
            break;
        }
        window.hide();
    }
    RunWithAmount(SvdiKind::ServicePayment, cents, data, Translate("Service Payment...\aTPA"), false);
}

void SvdiTerminal::SurveyDialog() {
    XmlNode command;
    {
        Window window(18, 6, 30, 47, Translate("Customer Satisfaction Surveys\aTPA"));
        Bevel settings_group(&window, 1, 1, 28, 15, 1, 1);
        Label settings_label(&window, 2, 1, Translate("Settings\aTPA"), 2, -1, 0, 0);
        CheckBox enabled(&window, 5, 3, 23, Translate("Enabled\aTPA"), 0, 0);
        Edit survey(&window, 5, 7, 23, "", static_cast<int>(EditType::WholeNumber), true, 0,
                    Translate("Survey ID\aTPA"), 0, 2, false, 0);
        Edit timeout(&window, 5, 11, 23, "", static_cast<int>(EditType::WholeNumber), true, 0,
                     Translate("Timeout\aTPA"), 0, 2, false, 0);
        Bevel test_group(&window, 1, 17, 28, 21, 1, 1);
        Label test_label(&window, 2, 17, Translate("Test\aTPA"), 2, -1, 0, 0);
        Edit reference(&window, 5, 19, 23, "", static_cast<int>(EditType::WholeNumber), true, 0,
                       Translate("Reference\aTPA"), 0, 9, false, 0);
        Edit amount(&window, 5, 23, 23, "", static_cast<int>(EditType::Money), true, 0,
                    Translate("Amount\aTPA"), 0, 127, false, 0);
        CheckBox electronic(&window, 1, 27, 27, Translate("Paid using an electronic payment\aTPA"), 0, 0);
        Edit date(&window, 5, 31, 11, "", static_cast<int>(EditType::Date), true, 0, Translate("Date"), 0, 10,
                  false, 0);
        Edit time(&window, 17, 31, 11, "", static_cast<int>(EditType::Time), true, 0, Translate("Time"), 0, 8,
                  false, 0);
        Button cancel(&window, 6, 39, 11, 7, Translate("Cancel"), 1, kCancelColour, 0);
        Button ok(&window, 18, 39, 11, 7, Translate("Ok"), 10, kOkColour, 0);
        const UnixSeconds now = NowLocalSeconds();
        const DateAndTime today = UnixToDateTime(now);
        date.SetText(FormatDate(UnixToDay(now)).CStr());
        time.SetText(String::Format("%02d:%02d:%02d", today.time.hours, today.time.minutes, 0).CStr());
        enabled.SetState(static_cast<int>(GetTypedParamNumber("SVON", 0)) != 0 ? 1 : 0);
        survey.SetInt(static_cast<int>(GetTypedParamNumber("SVID", 0)));
        timeout.SetInt(static_cast<int>(GetTypedParamNumber("SVTT", 5)));
        electronic.SetState(1);
        window.Center(false);
        window.show(false);
        int pressed = 0;
        do pressed = Window::DoEvents(&window, 1, 0, 0);
        while (pressed != 10 && pressed != 1 && pressed != kNoDialogCode);
        window.hide();
        if (pressed != 10) return;
        SetTypedParamNumber("SVON", enabled.GetState() != 0 ? 1 : 0);
        SetTypedParamNumber("SVID", survey.GetInt());
        SetTypedParamNumber("SVTT", timeout.GetInt());
        if (amount.GetDouble() <= 0 || date.GetText().IsEmpty() || time.GetText().IsEmpty()) return;
        command = NewEpayCommand("epay_survey", NextEpayCommandId());
        XmlNode* data = command.Find("data");
        data->AddInt(String("survey"), survey.GetInt());
        data->AddInt(String("timeout"), timeout.GetInt());
        data->AddInt(String("payauto"), electronic.GetState() != 0 ? 1 : 0);
        data->AddInt(String("process"), reference.GetInt());
        data->AddDouble(String("original_amount"), amount.GetDouble());
        data->AddText(String("original_receipt_date"), date.GetText().CStr());
        data->AddText(String("original_receipt_time"), time.GetText().CStr());
    }
    HandleCommand(command, false, nullptr);
    WaitForOperation(Translate("Customer Satisfaction Survey...\aTPA"), false);
}

void SvdiTerminal::SetDateTimeDialog() {
    std::string data;
    {
        Window window(17, 18, 27, 15, Translate("Set Date and Time\aTPA"));
        Edit date(&window, 1, 1, 12, "", static_cast<int>(EditType::Date), true, 3, Translate("Date"), 0, 10,
                  false, 0);
        Edit time(&window, 14, 1, 12, "", static_cast<int>(EditType::Time), true, 4, Translate("Time"), 0, 8,
                  false, 0);
        Button cancel(&window, 1, 8, 12, 6, Translate("Cancel"), 2, kCancelColour, 0);
        Button ok(&window, 14, 8, 12, 6, Translate("Ok"), 1, kOkColour, 0);
        window.show(false);
        int pressed = 0;
        do pressed = Window::DoEvents(&window, 1, 0, 0);
        while (pressed != 1 && pressed != 2 && pressed != kNoDialogCode);
        window.hide();
        if (pressed != 1) return;
        const std::string d(date.GetText().View()), t(time.GetText().View());
        char text[32];
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d00000000", Year4(d), Digits2(d, 3),
                      Digits2(d, 0), Digits2(t, 0), Digits2(t, 3), Digits2(t, 6));
        data = text;
    }
    BeginMenuOperation();
    (void)Build(SvdiKind::SetDateTime, 0, data);
}

void SvdiTerminal::OptionListDialog(SvdiKind kind) {
    const bool local = kind == SvdiKind::PrintLocalData;
    const std::span<const OptionItem> items =
        local ? std::span<const OptionItem>(kLocalData) : std::span<const OptionItem>(kSoftwareUpdate);
    int option = -1;
    {
        Window window(12, 11, 39, 30, Translate(local ? "Print local data\aTPA" : "Software Update\aTPA"));
        ListBox list(&window, 1, 1, 37, 20, Translate("Choose an option\aTPA"), 0);
        for (const OptionItem& item : items) list.AddItem(Tpa(item.text), item.code, 0);
        list.SelectFirst();
        Button cancel(&window, 15, 22, 11, 7, Translate("Cancel"), 2, kCancelColour, 0);
        Button ok(&window, 27, 22, 11, 7, Translate("Ok"), 1, kOkColour, 0);
        window.show(false);
        int pressed = 0;
        do pressed = Window::DoEvents(&window, 1, 0, 0);
        while (pressed != 1 && pressed != 2 && pressed != kNoDialogCode);
        window.hide();
        if (pressed != 1 || list.SelectedCode() < 0) return;
        option = list.SelectedCode();
    }
    BeginMenuOperation();
    (void)Build(kind, 0, SvdiOptionData(option));
}
