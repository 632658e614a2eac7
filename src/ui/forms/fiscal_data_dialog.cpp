#include "ui/forms/fiscal_data_dialog.h"

#include <cstring>
#include <string_view>

#include "data/catalogue/client_records.h"
#include "data/site/client_fiscal_data.h"
#include "data/tables/table.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/label.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

enum FiscalDataCode : int {
    kOk = 1,
    kCancel = 2,
    kTaxNumberField = 10,
    kRemember = 11,
};
constexpr int kNoClientCode = 999999;
constexpr int kTaxNumberSize = 32;
constexpr int kNameSize = 40;

String Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return String(text);
}

String FieldText(const char* field, size_t size) {
    return Trimmed(std::string_view(field, strnlen(field, size)));
}

class FiscalDataWindow {
  public:
    FiscalDataWindow(const FiscalDataRequest& request, const ClientFiscalData& data)
        : request_(request),
          window_(10, 8, 44, 31, Translate("Fiscal Data")),
          tax_number_(&window_, 1, 1, 42, data.tax_number.CStr(), static_cast<int>(EditType::Text), true,
                      kTaxNumberField, Translate("Tax Number"), 0, kTaxNumberSize, false, 0),
          check_(&window_, 1, 6, "", 2, -1, 0, 0),
          name_(&window_, 1, 9, 42, data.name.CStr(), static_cast<int>(EditType::Text), true, 0,
                Translate("Name"), 0, kNameSize, false, 0),
          address_(&window_, 1, 14, 42, data.address.CStr(), static_cast<int>(EditType::Text), true, 0,
                   Translate("Address"), 0, kNameSize, false, 0),
          remember_(&window_, 1, 19, 42, Translate("The client lets the data be remembered"), kRemember, 0),
          ok_(&window_, 1, 24, 20, 6, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 22, 24, 21, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0) {}

    bool Run(ClientFiscalData& data, String& reference) {
        OfferClient();
        ShowCheck();
        int code;
        for (;;) {
            code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) {
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                code = kCancel;
            }
            if (code == kTaxNumberField) FillKnownData();
            if (code == kCancel || (code == kOk && Acceptable())) break;
        }
        window_.hide();
        if (code != kOk) return false;
        const ClientTaxCheck check = CheckClientTaxNumber(tax_number_.GetText().View());
        data.tax_number = check.tax_number;
        data.name = Trimmed(name_.GetText().View());
        data.address = Trimmed(address_.GetText().View());
        reference =
            request_.register_data
                ? RegisterClientFiscalData(data.tax_number.View(), data.name.View(), data.address.View(),
                                           request_.process, remember_.GetState() != 0)
                : data.tax_number;
        return true;
    }

  private:
    // The client of the document fills the texts that were given empty.
    void OfferClient() {
        if (request_.client_code <= 0 || request_.client_code == kNoClientCode) return;
        const Table* clients = Table::Lookup(ClientRecord::kTableName);
        const auto client = clients ? clients->GetByCode<ClientRecord>(request_.client_code) : std::nullopt;
        if (!client) return;
        if (Trimmed(tax_number_.GetText().View()).IsEmpty())
            tax_number_.SetText(FieldText(client->tax_number, sizeof client->tax_number).CStr());
        if (Trimmed(name_.GetText().View()).IsEmpty())
            name_.SetText(FieldText(client->name, sizeof client->name).CStr());
        if (Trimmed(address_.GetText().View()).IsEmpty())
            address_.SetText(FieldText(client->address, sizeof client->address).CStr());
    }

    // A known tax number brings its name and address into the empty fields.
    void FillKnownData() {
        const ClientTaxCheck check = CheckClientTaxNumber(tax_number_.GetText().View());
        if (check.valid) {
            tax_number_.SetText(check.tax_number.CStr());
            if (Trimmed(name_.GetText().View()).IsEmpty()) name_.SetText(check.name.CStr());
            if (Trimmed(address_.GetText().View()).IsEmpty()) address_.SetText(check.address.CStr());
        }
        ShowCheck();
    }

    void ShowCheck() {
        const String typed = Trimmed(tax_number_.GetText().View());
        if (typed.IsEmpty()) {
            check_.SetCaption(request_.mandatory ? Translate("The tax number is required") : "");
            return;
        }
        check_.SetCaption(CheckClientTaxNumber(typed.View()).valid ? Translate("Valid tax number")
                                                                   : Translate("Invalid tax number"));
    }

    bool Acceptable() {
        const String typed = Trimmed(tax_number_.GetText().View());
        if (typed.IsEmpty()) {
            if (!request_.mandatory) return true;
            WarningBox(Translate("The tax number is required"));
            return false;
        }
        if (!CheckClientTaxNumber(typed.View()).valid) {
            WarningBox(Translate("Invalid tax number"));
            return false;
        }
        return true;
    }

    const FiscalDataRequest& request_;
    Window window_;
    Edit tax_number_;
    Label check_;
    Edit name_;
    Edit address_;
    CheckBox remember_;
    Button ok_;
    Button cancel_;
};

}  // namespace

bool EditClientFiscalData(const FiscalDataRequest& request, ClientFiscalData& data, String& reference) {
    return FiscalDataWindow(request, data).Run(data, reference);
}
