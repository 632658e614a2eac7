/*
 * Lets the user edit the currency changeover settings in one window, working on a configuration
 * loaded from the parameters when the window is built. Run shows it, handles events until a
 * toolbar command ends the loop, and then stores the fields, whichever command it was. The price
 * section holds one price level at a time: shown_level_ tells whose values its controls carry, and
 * these must be taken back before another level is shown. A price is stored as soon as it is left,
 * the other settings only at the end.
 */
#include "closing/screens/euro_configuration_dialog.h"

#include <array>
#include <cstdlib>
#include <optional>

#include "closing/currency/euro_configuration.h"
#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "documents/templates/template_files.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "ui/components/bevel.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Only kPrice gets a reaction in the event loop; the other controls are read when a price or the
// whole window is left.
enum EuroCode : int {
    kExecutionDate = 1,
    kBaseCurrency = 2,
    kBaseOnly = 3,
    kDocumentFile = 4,
    kDefaultPrecision = 5,
    kMethod = 6,
    kRangeField = 7,
    kPrice = 8,
    kCopyPrice = 9,
    kApplyConversion = 10,
};

// Counts both the rows and the columns of the range grid, and the row also indexes the
// configuration's ranges, so it cannot be changed for one direction alone.
constexpr int kRangeColumns = 3;
constexpr int kCalculator = static_cast<int>(EditType::Calculator);

// The price types of the site (typed parameters "TPRC"), by level.
void FillPriceTypes(ListBox& list) {
    const Table* typed = Table::Lookup(TypedParamRecord::kTableName);
    if (!typed) return;
    for (int i = 0; i < typed->Count(); ++i) {
        const std::optional<TypedParamRecord> record = typed->GetAt<TypedParamRecord>(i);
        if (!record || String(record->param_type).Trim() != "TPRC" || record->deleted) continue;
        // Text that does not start with a number gives 0 and is dropped by the range check below;
        // "03" gives level 3.
        const int level = std::atoi(record->code);
        if (level < 1 || level > kEuroPriceLevels) continue;
        // The level is the item code, so a selected code can index the price arrays directly.
        list.AddItem(String(record->description).Trim().CStr(), level, 0);
    }
}

class EuroConfigurationWindow {
  public:
    EuroConfigurationWindow()
        : window_(1, 1, 58, 50, Translate("Euro Configuration")),
          execution_date_(&window_, 1, 1, 18, "", static_cast<int>(EditType::Date), true, kExecutionDate,
                          Translate("Execution Date"), 0, 10, false, 0),
          base_currency_(&window_, 21, 1, 20, 8, Translate("Current Base Currency"), kBaseCurrency),
          base_only_(&window_, 33, 12, 24, Translate("Use only use base currency"), kBaseOnly, 0),
          document_file_(&window_, 1, 10, 30, "", static_cast<int>(EditType::Text), true, kDocumentFile,
                         Translate("Document Configuration File"), 0, 20, false, 0),
          round_label_(&window_, 2, 17, Translate("Round"), 2, -1, 0, 0),
          round_frame_(&window_, 1, 19, 57, 18, 1, 1),
          default_precision_(&window_, 2, 20, 16, "", kCalculator, true, kDefaultPrecision,
                             Translate("Default precision"), 0, 10, false, 0),
          method_(&window_, 2, 27, 16, 9, Translate("Method"), kMethod),
          lower_label_(&window_, 21, 20, ">=", 2, -1, 0, 0),
          upper_label_(&window_, 33, 20, "<", 2, -1, 0, 0),
          unit_label_(&window_, 45, 20, Translate("Precision"), 2, -1, 0, 0),
          price_label_(&window_, 2, 38, Translate("Price Change"), 2, -1, 0, 0),
          price_frame_(&window_, 1, 40, 57, 10, 1, 1),
          price_(&window_, 2, 41, 17, 8, Translate("Price"), kPrice),
          copy_price_(&window_, 21, 41, 17, 8, Translate("Copy Price"), kCopyPrice),
          apply_conversion_(&window_, 40, 43, 17, Translate("Apply conversion"), kApplyConversion, 0) {
        // The fields are default-built inside the array and get their place here. Columns start at
        // 21, 33 and 45, under the labels ">=", "<" and "Precision"; rows start at 22, 27 and 32.
        for (int row = 0; row < kRangeColumns; ++row)
            for (int column = 0; column < kRangeColumns; ++column)
                ranges_[row][column].Init(&window_, 21 + 12 * column, 22 + 5 * row, 11, "", kCalculator, true,
                                          kRangeField, "", 0, 10, false, 0);
    }

    void Run() {
        Show();
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
            if (code == kPrice) ChoosePrice();
        }
        // Escape is used up by this window; another command stays pending for whoever opened it.
        // The fields are stored in both cases.
        if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
        window_.hide();
        Leave();
    }

  private:
    void Show() {
        execution_date_.SetInt(configuration_.execution_day);
        base_currency_.AddItem(Translate("National"), 0, 0);
        base_currency_.AddItem(Translate("Euro"), 1, 0);
        if (base_currency_.SetSelected(configuration_.base_currency) < 0) base_currency_.SelectFirst();
        base_only_.SetState(configuration_.base_only ? 1 : 0);
        document_file_.SetText(configuration_.document_file.CStr());
        default_precision_.SetText(String::Format("%.2f", configuration_.default_unit).CStr());
        method_.AddItem(Translate("round"), 0, 0);
        method_.AddItem(Translate("floor\arounding"), 1, 0);
        method_.AddItem(Translate("ceil\arounding"), 2, 0);
        if (method_.SetSelected(configuration_.method) < 0) method_.SelectFirst();
        for (int row = 0; row < kRangeColumns; ++row) {
            const EuroConfiguration::Range& range = configuration_.ranges[row];
            ranges_[row][0].SetText(range.lower.CStr());
            ranges_[row][1].SetText(range.upper.CStr());
            ranges_[row][2].SetText(range.unit.CStr());
        }
        FillPriceTypes(price_);
        FillPriceTypes(copy_price_);
        // ShowPrice reads the selection, so both lists must be filled and a price selected before
        // it runs.
        price_.SelectFirst();
        ShowPrice();
    }

    int ShownLevel() const { return price_.SelectedCode(); }

    void ShowPrice() {
        // Recorded before the range check, so that with no valid price selected TakeShownPrice
        // also does nothing.
        shown_level_ = ShownLevel();
        if (shown_level_ < 1 || shown_level_ > kEuroPriceLevels) return;
        if (copy_price_.SetSelected(configuration_.price_source[shown_level_]) < 0) copy_price_.SelectFirst();
        apply_conversion_.SetState(configuration_.price_converted[shown_level_] ? 1 : 0);
    }

    // The fields of the price shown so far are kept and stored before the chosen one is shown.
    void TakeShownPrice() {
        if (shown_level_ < 1 || shown_level_ > kEuroPriceLevels) return;
        const int source = copy_price_.SelectedCode();
        // With no valid source selected, the source held so far stays.
        if (source >= 1 && source <= kEuroPriceLevels) configuration_.price_source[shown_level_] = source;
        configuration_.price_converted[shown_level_] = apply_conversion_.GetState() != 0;
        configuration_.StorePrice(shown_level_);
    }

    void ChoosePrice() {
        if (ShownLevel() == shown_level_) return;
        // The list already points at the new price while the controls still hold the old one.
        // Going from level 1 to 2, shown_level_ is still 1 here, so the values go to level 1;
        // calling ShowPrice first would overwrite them.
        TakeShownPrice();
        ShowPrice();
    }

    void Leave() {
        // The last price shown has had no later choice to trigger its storing, so it is taken
        // here.
        TakeShownPrice();
        configuration_.execution_day = execution_date_.GetDate();
        const int base = base_currency_.SelectedCode();
        // A code outside the known choices, as when nothing is selected, leaves the loaded value;
        // the method below is treated alike.
        if (base == 0 || base == 1) configuration_.base_currency = base;
        configuration_.base_only = base_only_.GetState() != 0;
        configuration_.default_unit = default_precision_.GetDouble();
        const int method = method_.SelectedCode();
        if (method >= 0 && method <= 2) configuration_.method = method;
        // The limits and units are kept as trimmed text, so an empty field stays empty instead of
        // turning into 0.
        for (int row = 0; row < kRangeColumns; ++row) {
            EuroConfiguration::Range& range = configuration_.ranges[row];
            range.lower = ranges_[row][0].GetText().Trim();
            range.upper = ranges_[row][1].GetText().Trim();
            range.unit = ranges_[row][2].GetText().Trim();
        }
        const String file = document_file_.GetText().Trim();
        // The result only decides whether the message appears; whether the name is kept depends on
        // the test after it. An empty name is accepted and clears the setting.
        const DocumentFileCheck check = CheckDocumentConfigurationFile(
            file, [](const char* question) { return Confirm(question, nullptr); });
        if (check == DocumentFileCheck::Invalid) (void)ErrorBox(ErrorType::File, Translate("Invalid File"));
        // A name that would reach outside config\ is not kept.
        if (file.IsEmpty() || IsPlainTemplateFileName(file)) configuration_.document_file = file;
        configuration_.Store();
    }

    EuroConfiguration configuration_ = EuroConfiguration::FromParameters();
    int shown_level_ = 0;
    // Must stay ahead of the controls: members are built in declaration order and destroyed in
    // reverse, so the window exists before the controls that receive its address and outlasts
    // them.
    Window window_;
    Edit execution_date_;
    ListBox base_currency_;
    CheckBox base_only_;
    Edit document_file_;
    Label round_label_;
    Bevel round_frame_;
    Edit default_precision_;
    ListBox method_;
    Label lower_label_;
    Label upper_label_;
    Label unit_label_;
    std::array<std::array<Edit, kRangeColumns>, kRangeColumns> ranges_;
    Label price_label_;
    Bevel price_frame_;
    ListBox price_;
    ListBox copy_price_;
    CheckBox apply_conversion_;
};

}  // namespace

void EuroConfigurationDialog() { EuroConfigurationWindow().Run(); }
