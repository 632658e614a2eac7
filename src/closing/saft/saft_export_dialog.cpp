/*
 * Shows the dialog that exports the audit file for a period and writes the file to a chosen
 * folder. The constructor fills the fields from the stored parameters and the remembered rates,
 * Run handles the events until the user cancels or the export is accepted, and KeepSettings then
 * stores the fields before Export sets up a SaftExporter from them and writes the file. The ZIP
 * password edited here is the parameter that the download over HTTP reads; the file written by
 * this dialog does not use it.
 */
#include "closing/saft/saft_export_dialog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "closing/saft/saft_exporter.h"
#include "closing/saft/saft_file.h"
#include "data/catalogue/parameter_records.h"
#include "data/memory/remembered_values.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/company.h"
#include "data/tables/table.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/crypto/random.h"
#include "foundation/files/directory.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/text/fixed_text.h"
#include "foundation/translation/translate.h"
#include "ui/components/bar.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/dialogs/select_dialogs.h"
#include "ui/dialogs/tax_rates_dialog.h"
#include "ui/window/window.h"

namespace {

constexpr int kExportCode = 1;
constexpr int kCancelCode = 2;
constexpr int kNewPasswordCode = 4;
constexpr int kSelectPathCode = 6;
constexpr int kEscapeKey = 1;
constexpr int kPasswordChars = 20;
constexpr int kPathChars = 80;
constexpr int kPasswordLength = 12;
// A remembered rate smaller than this counts as not set.
constexpr double kZero = 1e-6;

constexpr const char* kSaftParamType = "SAFT";
constexpr const char* kActivityCode = "CAE";
constexpr const char* kFolderCode = "SAFTPA";

// The rate fields in their order on screen, each with its entry of the export parameters.
constexpr struct {
    const char* caption;
    int entry;  // index into kSaftRateEntries
} kRateFields[5] = {
    {"Taxa Isenta (%)", 3}, {"Taxa Reduzida (%)", 2}, {"Taxa Intermedia (%)", 0},
    {"Taxa Normal (%)", 1}, {"Outras (%)", 4},
};

// A password field whose text never reaches the log.
class SecretEdit final : public Edit {
  public:
    using Edit::Edit;
    String LoggedText() const override { return String(std::string(text.size(), '*')); }
};

Table* TypedParams() { return Table::Lookup(TypedParamRecord::kTableName); }

// Gives nullopt both when the table is missing and when it has no such record, so callers need a
// single test.
std::optional<TypedParamRecord> SaftParam(const char* code) {
    const Table* params = TypedParams();
    if (!params) return std::nullopt;
    return params->GetWhere<TypedParamRecord>(
        {{"param_type", String(kSaftParamType)}, {"code", String(code)}});
}

// A null text leaves its field as stored. Starting from the existing record preserves its other
// fields; for a new one the type and the code must be set, as SaftParam finds it by them. Without
// the table nothing is stored.
void StoreSaftParam(const char* code, const String* description, const String* extended) {
    Table* params = TypedParams();
    if (!params) return;
    TypedParamRecord record = SaftParam(code).value_or(TypedParamRecord());
    SetFixedText(record.param_type, kSaftParamType);
    SetFixedText(record.code, code);
    if (description) SetFixedText(record.description, description->View());
    if (extended) SetFixedText(record.extended_description, extended->View());
    (void)params->Put(&record, true);
    (void)params->Save();
}

class SaftExport {
  public:
    SaftExport()
        : window_(8, 0, 49, 56, Translate("SAFT file export")),
          start_(&window_, 1, 1, 22, "", int(EditType::Date), true, 0, Translate("Start date"), 0, 10, false,
                 0),
          end_(&window_, 25, 1, 22, "", int(EditType::Date), true, 0, Translate("End date"), 0, 10, false, 0),
          export_(&window_, 1, 6, 22, 5, Translate("Export"), kExportCode, kOkButtonColour, 0),
          cancel_(&window_, 25, 6, 22, 5, Translate("Cancel"), kCancelCode, kCancelButtonColour, kEscapeKey),
          compress_(&window_, 1, 12, 47, Translate("Compact file (gzip)"), 0, 0),
          simple_(&window_, 1, 15, 47, Translate("Simple Version"), 0, 0),
          processing_(&window_, 1, 18, Translate("Processing days ..."), 0, -1, 0, 0),
          warning_(&window_, 1, 20, Translate("Warning: File output can take several minutes"), 0, -1, 0, 0),
          progress_(&window_, 25, 41, 23, -1, "", 100, 0),
          region_(&window_, 1, 22, 22, 9, Translate("Fiscal Region"), 0),
          new_password_(&window_, 25, 22, 22, 5, Translate("Generate\\New Password"), kNewPasswordCode,
                        kOkButtonColour, 0),
          password_(&window_, 25, 28, 22, "", int(EditType::Text), true, 0, Translate("HTTP ZIP Password"), 0,
                    kPasswordChars, true, 0),
          activity_(&window_, 1, 44, 22, "", int(EditType::Text), true, 0, Translate("CAE"), 0, 5, false, 0),
          path_(&window_, 1, 49, 35, "", int(EditType::Text), true, 0, Translate("Path"), 0, kPathChars,
                false, 0),
          select_path_(&window_, 37, 48, 11, 6, Translate("Select\\Path"), kSelectPathCode, kOkButtonColour,
                       0) {
        // Places the fields in two columns, row by row: i = 3 gives column 25 and row 36, i = 4
        // gives column 1 and row 40.
        for (int i = 0; i < 5; ++i) {
            rates_[i].Init(&window_, 1 + (i % 2) * 24, 32 + (i / 2) * 4, 22, "", int(EditType::Calculator),
                           true, 0, Translate(kRateFields[i].caption), 0, 6, false, 0);
        }
        simple_.SetState(1);
        // The second argument is the code that Export uses as index into kRegions, so the two
        // lists must keep the same order.
        region_.AddItem("Continente", 0, 0);
        region_.AddItem("Madeira", 1, 0);
        region_.AddItem(String("A\xc3\xa7ores").ConvertCodePage(kUtf8CodePage, kProgramCodePage).CStr(), 2,
                        0);
        region_.SelectFirst();
        // The month before the business day's month.
        const PackedDate today = DayToDate(CurrentBusinessDay());
        // Going through the day before the first of the month handles month lengths and the turn
        // of the year: for 15 March 2024 the period is 1 to 29 February, for a day in January it
        // is the December before.
        const DayNumber first_of_this = DateToDay(today.Year(), today.Month(), 1);
        const PackedDate before = DayToDate(first_of_this - 1);
        start_.SetInt(DateToDay(before.Year(), before.Month(), 1));
        end_.SetInt(first_of_this - 1);
        for (int i = 0; i < 5; ++i) {
            const SaftRateEntry& entry = kSaftRateEntries[kRateFields[i].entry];
            // The key holds the index of the rate entry, not the position on screen, so the fields
            // can be rearranged without mixing up remembered rates. A value of about 0 gives way
            // to the entry's default.
            const double stored = RecallDouble("SAFT_VAT_%d", kRateFields[i].entry);
            rates_[i].SetDouble(std::fabs(stored) <= kZero ? entry.default_rate : stored);
        }
        password_.SetText(GetParamText("ZIPPWD").CStr());
        // The activity code is kept in the description of its record, the folder in the extended
        // description. Both are fixed-width fields, so trailing blanks are cut off.
        if (const std::optional<TypedParamRecord> cae = SaftParam(kActivityCode))
            activity_.SetText(String(cae->description).TrimRight().CStr());
        if (const std::optional<TypedParamRecord> folder = SaftParam(kFolderCode))
            path_.SetText(String(folder->extended_description).TrimRight().CStr());
    }

    void Run() {
        int code = 0;
        for (;;) {
            code = Window::DoEvents(&window_, 0, 0, 0);
            // The password shows only right after it was generated.
            password_.password = code != kNewPasswordCode;
            // Runs after each event, so a start date moved past the end pulls the end along and
            // the period covers at least one day.
            if (end_.GetDate() < start_.GetDate()) end_.SetInt(start_.GetDate());
            if (code == kNewPasswordCode) NewPassword();
            if (code == kSelectPathCode) SelectPath();
            if (code == kCancelCode) break;
            // When the rates are not accepted the loop goes on and the dialog stays open with what
            // was entered.
            if (code == kExportCode && RatesAccepted()) break;
            password_.Invalidate();
        }
        // The loop can end by either button, and the settings are stored in both cases: Cancel
        // drops the export, not the edited password, activity code or folder.
        password_.password = true;
        KeepSettings();
        // The window is hidden after the export because the progress bar is part of it.
        if (code == kExportCode) Export();
        window_.hide();
    }

  private:
    // The 32 random bytes give 44 Base64 characters, of which the first 12 are kept. They stand
    // for the first 9 bytes, or 72 random bits, and contain no '=' padding, which can occur only
    // at the end. The password is just put into the field here; KeepSettings stores it when the
    // dialog closes.
    void NewPassword() {
        std::array<uint8_t, 32> bytes{};
        RandomBytes(bytes.data(), bytes.size());
        const String encoded =
            String(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
                .Base64Encode();
        password_.SetText(encoded.Mid(0, kPasswordLength).CStr());
    }

    void SelectPath() {
        const String chosen = SelectFolderDialog(path_.GetText().CStr());
        // An empty answer leaves the path as it was.
        if (!chosen.IsEmpty()) path_.SetText(chosen.CStr());
    }

    // The tax rates are shown for checking first; exempt rates must carry their reason before a file
    // can name them.
    static bool RatesAccepted() { return EditTaxRates(TaxRatesUse::Edit); }

    void KeepSettings() {
        SetParamText("ZIPPWD", password_.GetText().View());
        const String activity = activity_.GetText();
        StoreSaftParam(kActivityCode, &activity, nullptr);
        const String path = path_.GetText();
        // An empty path is not stored, so the folder saved earlier comes back the next time,
        // although this export uses the bare file name.
        if (path.Length() >= 1 && path.Length() <= kPathChars) StoreSaftParam(kFolderCode, nullptr, &path);
    }

    // Reads the fields once, passes them to the exporter and then writes the file in a single
    // call, which returns when the file is written or has failed.
    void Export() {
        const CompanyIdentity company = LoadCompanyIdentity();
        const bool compress = compress_.GetState() != 0;
        const DayNumber first = start_.GetDate();
        const DayNumber last = end_.GetDate();
        // The same compress flag goes into the name and into the writing below, so that the two
        // agree.
        String name = SaftFileName(company.tax_number, GetStoreZone(), first, last, compress);
        const String folder = path_.GetText();
        if (!folder.IsEmpty()) name = String::Format("%s\\%s", folder.CStr(), name.CStr());

        SaftExporter exporter;
        std::array<double, 5> rates{};
        for (int i = 0; i < 5; ++i) {
            const int entry = kRateFields[i].entry;
            // The exporter takes the rates by entry index: the first field on screen, i = 0, fills
            // rates[3]. The five entries of kRateFields are 0 to 4 without repeats, so no rate is
            // left at 0 by omission.
            rates[entry] = rates_[i].GetDouble();
            RememberDouble(true, rates[entry], "SAFT_VAT_%d", entry);
        }
        static constexpr const char* kRegions[] = {"PT", "PT-MA", "PT-AC"};
        exporter.SetRates(rates);
        exporter.SetPeriod(first, last);
        // The clamp keeps the index inside the array when the selected code is out of range: -1
        // would give "PT".
        exporter.SetTaxRegion(kRegions[std::clamp(region_.SelectedCode(), 0, 2)]);
        exporter.SetSimpleVersion(simple_.GetState() != 0);
        exporter.SetActivityCode(activity_.GetText().View());
        // The callback holds this dialog's address. That is sound because the exporter is local to
        // this method and ends before the dialog does.
        exporter.SetProgress([this](int percent) {
            progress_.SetValue(percent);
            // Lets the screen show the bar; no other operation runs meanwhile.
            RunScheduler(0, true, Restriction::Restricted, "SAFT export progress");
        });
        // On failure the partly written file is deleted before the message is shown, so no
        // incomplete file is left under the final name if the deletion succeeds.
        if (WriteSaftFile(exporter, name.CStr(), compress) != SaftFileResult::Written) {
            (void)DeleteFile(name.CStr());
            WarningBox(Translate("Error creating SAFT file - verify free space on device"));
            return;
        }
        WarningBox(Translate("SAFT file created with success"));
    }

    // The window must stay the first member: the controls take its address while they are built,
    // and it is destroyed after them.
    Window window_;
    Edit start_, end_;
    Button export_, cancel_;
    CheckBox compress_, simple_;
    Label processing_, warning_;
    Bar progress_;
    ListBox region_;
    std::array<Edit, 5> rates_;
    Button new_password_;
    SecretEdit password_;
    Edit activity_;
    Edit path_;
    Button select_path_;
};

}  // namespace

void SaftExportDialog() {
    SaftExport dialog;
    dialog.Run();
}
