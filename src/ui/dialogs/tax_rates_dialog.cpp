#include "ui/dialogs/tax_rates_dialog.h"

#include <algorithm>
#include <vector>

#include "data/site/tax_rates.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// The widths of the typed parameters' fields.
constexpr int kIdentifierChars = 20;
constexpr int kReasonChars = 20;
constexpr int kReasonCodeChars = 4;

class TaxRatesWindow {
  public:
    TaxRatesWindow()
        : rates_(ReadTaxRates()),
          window_(5, 3, 58, 46, Translate("Tax Rates")),
          list_(&window_, 1, 1, 56, 22, Translate("Code\tRate\tIdentifier\tReason"), kRateList),
          identifier_(&window_, 1, 24, 14, "", int(EditType::Text), true, 0, Translate("Identifier"), 0,
                      kIdentifierChars, false, 0),
          rate_(&window_, 16, 24, 12, "", int(EditType::Calculator), true, 0, Translate("Rate"), 0, 8, false,
                0),
          reason_(&window_, 29, 24, 28, "", int(EditType::Text), true, 0, Translate("Reason Description"), 0,
                  kReasonChars, false, 0),
          reason_code_(&window_, 1, 30, 14, "", int(EditType::Text), true, 0, Translate("Reason Code"), 0,
                       kReasonCodeChars, false, 0),
          new_(&window_, 1, 38, 11, 7, "+", kNew, 0x1AFF, 0),
          cancel_(&window_, 33, 38, 12, 7, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          ok_(&window_, 46, 38, 11, 7, Translate("OK"), kOk, kOkButtonColour, 0) {
        const int stops[] = {0, 60, 160, 300};
        list_.SetTabs(4, stops);
        FillList(0);
    }

    void Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code < 0 && PendingToolbarCommand != kToolbarNone) {
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                break;
            }
            if (code == kCancel) break;
            TakeFields();
            if (code == kOk) {
                WriteTaxRates(rates_);
                break;
            }
            if (code == kNew) AddRate();
            if (code == kRateList) FillList(list_.SelectedIndex());
        }
        window_.hide();
    }

  private:
    enum Code : int { kOk = 1, kCancel = 2, kNew = 3, kRateList = 10 };

    void FillList(int selected) {
        list_.Clear();
        for (size_t i = 0; i < rates_.size(); ++i) {
            const TaxRate& rate = rates_[i];
            String row = String::Format("%d\t%.2f\t%s\t", rate.code, rate.rate, rate.identifier.CStr());
            if (rate.IsExempt()) row.AppendFormat("%s %s", rate.reason_code.CStr(), rate.reason.CStr());
            list_.AddItem(row.CStr(), static_cast<int>(i), 0);
        }
        list_.SetSelectedIndex(std::clamp(selected, 0, std::max(list_.Count() - 1, 0)));
        ShowSelected();
        window_.Invalidate();
    }

    void ShowSelected() {
        shown_ = list_.SelectedIndex() >= 0 && list_.Count() > 0 ? list_.SelectedCode() : -1;
        const TaxRate none;
        const TaxRate& rate = shown_ >= 0 ? rates_[static_cast<size_t>(shown_)] : none;
        identifier_.SetText(rate.identifier.CStr());
        rate_.SetText(String::Format("%.2f", rate.rate).CStr());
        reason_.SetText(rate.reason.CStr());
        reason_code_.SetText(rate.reason_code.CStr());
    }

    // The fields belong to the rate shown until another one is selected.
    void TakeFields() {
        if (shown_ < 0) return;
        TaxRate& rate = rates_[static_cast<size_t>(shown_)];
        rate.identifier = identifier_.GetText();
        rate.rate = rate_.GetText().ToDouble();
        rate.reason = reason_.GetText();
        rate.reason_code = reason_code_.GetText();
    }

    void AddRate() {
        int code = 1;
        for (const TaxRate& rate : rates_) code = std::max(code, rate.code + 1);
        rates_.push_back({code, {}, 0, {}, {}});
        FillList(static_cast<int>(rates_.size()) - 1);
    }

    std::vector<TaxRate> rates_;
    int shown_ = -1;
    Window window_;
    ListBox list_;
    Edit identifier_;
    Edit rate_;
    Edit reason_;
    Edit reason_code_;
    Button new_;
    Button cancel_;
    Button ok_;
};

}  // namespace

bool EditTaxRates(TaxRatesUse use) {
    if (use == TaxRatesUse::Edit) TaxRatesWindow().Run();
    return ExemptRatesHaveReasons(ReadTaxRates());
}
