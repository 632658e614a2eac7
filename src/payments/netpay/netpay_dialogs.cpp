#include "payments/netpay/netpay_dialogs.h"

#include <string>

#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/window.h"

namespace {

enum MenuCode : int { kSessionClose = 1, kRefund = 2, kPayment = 3, kReprint = 4 };
enum DialogCode : int { kOk = 1, kCancel = 2 };
constexpr int kOkColour = 511;
constexpr int kCancelColour = 767;

}  // namespace

NetpayMenuChoice RunNetpayMenu() {
    Window window(14, 14, 34, 14, "Netpay");
    Button close(&window, 1, 1, 15, 5, Translate("Session\\Close"), kSessionClose, kOkColour, 0);
    Button refund(&window, 17, 1, 15, 5, Translate("Refund"), kRefund, kOkColour, 0);
    Button payment(&window, 1, 7, 15, 5, Translate("Payment"), kPayment, kOkColour, 0);
    Button reprint(&window, 17, 7, 15, 5, Translate("Reprint"), kReprint, kOkColour, 0);
    int code = kNoDialogCode;
    do {
        code = Window::DoEvents(&window, 1, 0, 0);
    } while (code != kNoDialogCode && (code < kSessionClose || code > kReprint));
    window.hide();
    return code == kNoDialogCode ? NetpayMenuChoice::None : static_cast<NetpayMenuChoice>(code);
}

std::optional<double> AskNetpayPayment() {
    Window window(16, 16, 30, 14, Translate("Netpay Payment"));
    Edit amount(&window, 1, 1, 27, "", static_cast<int>(EditType::Money), true, 0, Translate("Amount"), 0, 10,
                false, 0);
    Button cancel(&window, 1, 8, 13, 5, Translate("Cancel"), kCancel, kCancelColour, 0);
    Button ok(&window, 15, 8, 13, 5, Translate("OK"), kOk, kOkColour, 0);
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        if (code == kOk) {
            window.hide();
            const double value = amount.GetDouble();
            if (value > 0.000001) return value;
            return std::nullopt;
        }
        if (code == kCancel || code == kNoDialogCode) break;
    }
    window.hide();
    return std::nullopt;
}

std::optional<Netpay::RefundData> AskNetpayRefund() {
    Window window(14, 8, 34, 30, Translate("Netpay Refund"));
    Edit amount(&window, 1, 1, 31, "", static_cast<int>(EditType::Money), true, 0, Translate("Amount"), 0, 10,
                false, 0);
    Edit tml(&window, 1, 6, 31, "", static_cast<int>(EditType::WholeNumber), true, 0, Translate("TML"), 0, 8,
             false, 0);
    Edit date(&window, 1, 11, 31, "", static_cast<int>(EditType::Date), true, 0, Translate("Date"), 0, 10,
              false, 0);
    Edit auth(&window, 1, 16, 31, "", static_cast<int>(EditType::Text), true, 0, Translate("Auth. Code"), 0,
              6, false, 0);
    Button cancel(&window, 1, 23, 15, 5, Translate("Cancel"), kCancel, kCancelColour, 0);
    Button ok(&window, 17, 23, 15, 5, Translate("OK"), kOk, kOkColour, 0);
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        if (code == kCancel || code == kNoDialogCode) break;
        if (code != kOk) continue;
        window.hide();
        Netpay::RefundData refund;
        refund.amount = amount.GetDouble();
        if (!(refund.amount > 0.000001)) return std::nullopt;
        refund.tml = ParseEditInt(tml.GetText().View());
        // The date reads as dd/mm/yyyy: day in characters 1-2, month in 4-5, year in 7-10.
        const std::string text = date.GetText().CStr();
        if (text.size() >= 10) refund.date = text.substr(6, 4) + text.substr(3, 2) + text.substr(0, 2);
        for (char c : refund.date)
            if (c < '0' || c > '9') refund.date.clear();
        refund.auth_code = auth.GetText().CStr();
        return refund;
    }
    window.hide();
    return std::nullopt;
}
