/*
 * Runs a settings dialog from a table of rows and moves the values between the device
 * configuration and the screen. The sheet copies one text per row out of the configuration, the
 * window edits that copy, and only OK writes it back. Rows, sheet values, window components and
 * button codes share one index, so every row needs an entry in each, captions included. After a
 * row is pressed, the window first collects the typed fields into the sheet and then refreshes,
 * because the enabling rules read the sheet and not the fields.
 */
#include "devices/settings/settings_form.h"

#include <cctype>
#include <memory>

#include "devices/config/device_config.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/component.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/window.h"

namespace {

// SettingsSheet::Value returns a reference, so an unknown key needs an empty text that outlives
// the call.
const String kNoValue;
constexpr int kOk = 1;
constexpr int kCancel = 2;
// Row codes start well above OK and Cancel, so the two kinds cannot be confused: row 3 answers
// with code 103.
constexpr int kFirstRowCode = 100;

String Text(std::string_view text) { return String(text.data(), static_cast<int>(text.size())); }

// Returns a pointer into the form's own table, or null when the value is not among the row's
// choices.
const SettingChoice* FindChoice(const SettingRow& row, int value) {
    for (const SettingChoice& choice : row.choices)
        if (choice.value == value) return &choice;
    return nullptr;
}

}  // namespace

// Enabling rules are not asked here, so a row that starts out disabled gets its default too.
void SettingsForm::WriteDefaults(DeviceConfig& config) const {
    for (const SettingRow& row : rows_)
        if (row.default_value && row.kind != SettingKind::Label) config.SetString(row.key, row.default_value);
}

// The presence of the key decides, not its content: a setting stored as an empty text wins over
// the default.
String SettingsForm::Value(const DeviceConfig& config, std::string_view key) const {
    if (config.Has(key)) return config.GetString(key);
    for (const SettingRow& row : rows_)
        if (key == row.key) return row.default_value ? String(row.default_value) : String();
    return String();
}

int SettingsForm::IntValue(const DeviceConfig& config, std::string_view key) const {
    return config.Has(key) ? config.GetInt(key) : DevicePropertyNumber(Value(config, key).View());
}

// Rows that store nothing get an entry as well, which keeps values_[i] in step with row i. The
// form is held by reference and must outlive the sheet.
SettingsSheet::SettingsSheet(const SettingsForm& form, const DeviceConfig& config) : form_(form) {
    values_.reserve(form.Rows().size());
    for (const SettingRow& row : form.Rows()) {
        if (config.Has(row.key))
            values_.push_back(config.GetString(row.key));
        else
            values_.push_back(row.default_value ? String(row.default_value) : String());
    }
}

int SettingsSheet::RowIndex(std::string_view key) const {
    auto rows = form_.Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (key == rows[i].key) return static_cast<int>(i);
    return -1;
}

const String& SettingsSheet::Value(std::string_view key) const {
    int row = RowIndex(key);
    return row < 0 ? kNoValue : values_[row];
}

int SettingsSheet::IntValue(std::string_view key) const { return DevicePropertyNumber(Value(key).View()); }

bool SettingsSheet::Set(std::string_view key, std::string_view text) {
    int row = RowIndex(key);
    return row >= 0 && SetAt(row, text);
}

// A refused text leaves the old value in place. Limits work differently by kind: text is cut to
// fit, while a number that is too long is refused whole.
bool SettingsSheet::SetAt(int index, std::string_view text) {
    if (index < 0 || index >= static_cast<int>(values_.size())) return false;
    const SettingRow& row = form_.Rows()[index];
    switch (row.kind) {
        case SettingKind::Text:
        case SettingKind::Secret:
            // With a limit of 30, a text of 35 characters keeps its first 30.
            values_[index] = Text(text.substr(0, std::min<size_t>(text.size(), row.limit)));
            return true;
        case SettingKind::Number:
            // An empty text passes this loop and is stored, so a number field can be cleared. A
            // sign or a decimal point is refused.
            for (char c : text)
                if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            if (static_cast<int>(text.size()) > row.limit) return false;
            values_[index] = Text(text);
            return true;
        case SettingKind::Choice:
            if (!FindChoice(row, DevicePropertyNumber(text))) return false;
            // The parsed number is turned back into text, so the stored form is that of the
            // matching choice, however it was typed.
            values_[index] = String::FromInt(DevicePropertyNumber(text));
            return true;
        case SettingKind::Check:
            if (text != "0" && text != "1") return false;
            values_[index] = Text(text);
            return true;
        case SettingKind::Label:
        case SettingKind::Action:
            return false;
    }
    return false;
}

// The rule is given this sheet, so it sees the values being edited and not those in the
// configuration. An index outside the table counts as disabled.
bool SettingsSheet::IsEnabled(int row) const {
    auto rows = form_.Rows();
    return row >= 0 && row < static_cast<int>(rows.size()) &&
           (!rows[row].enabled_when || rows[row].enabled_when(*this));
}

// A disabled row is skipped, so the configuration keeps whatever it held for that key before the
// dialog.
void SettingsSheet::Store(DeviceConfig& config) const {
    auto rows = form_.Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind != SettingKind::Label && rows[i].kind != SettingKind::Action &&
            IsEnabled(static_cast<int>(i)))
            config.SetString(rows[i].key, values_[i].View());
}

namespace {

// The window of a sheet: one field, choice button or check box per row, two columns of rows. A row
// is a label over a field, so that the longest form still fits a 600-line screen.
constexpr int kRowPitch = 5;

class SettingsWindow {
  public:
    SettingsWindow(const SettingsForm& form, SettingsSheet& sheet)
        : sheet_(sheet), window_(0, 0, 60, Height(form), Translate(form.Title())) {
        window_.Center(false);
        auto rows = form.Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            // Even rows go left and odd rows right: row 3 gets left 30 and top 6, beside row 2 at
            // left 1.
            int left = 1 + static_cast<int>(i % 2) * 29, top = 1 + static_cast<int>(i / 2) * kRowPitch;
            int code = kFirstRowCode + static_cast<int>(i);
            const SettingRow& row = rows[i];
            switch (row.kind) {
                case SettingKind::Text:
                case SettingKind::Secret:
                case SettingKind::Number: {
                    auto edit = std::make_unique<Edit>(
                        &window_, left, top + 2, 28, sheet.ValueAt(static_cast<int>(i)).CStr(),
                        static_cast<int>(row.kind == SettingKind::Number ? EditType::WholeNumber
                                                                         : EditType::Text),
                        true, code, Translate(row.label), 0, row.limit, row.kind == SettingKind::Secret, 0);
                    // Each kind adds exactly one component. Collect and Refresh rely on that to
                    // find row i at components_[i], and Collect also casts it by the row's kind,
                    // so a new kind must keep both rules.
                    components_.push_back(std::move(edit));
                    break;
                }
                case SettingKind::Choice:
                    // The caption stays empty here because it includes the chosen value; Refresh
                    // fills it in before the window is used.
                    components_.push_back(
                        std::make_unique<Button>(&window_, left, top + 2, 28, 3, "", code, -1, 0));
                    break;
                case SettingKind::Action:
                    components_.push_back(std::make_unique<Button>(&window_, left, top + 1, 28, 4,
                                                                   Translate(row.label), code, -1, 0));
                    break;
                case SettingKind::Check: {
                    auto box = std::make_unique<CheckBox>(&window_, left, top + 2, 28, Translate(row.label),
                                                          code, 0);
                    box->SetState(sheet.IntValue(row.key) ? 1 : 0);
                    components_.push_back(std::move(box));
                    break;
                }
                case SettingKind::Label:
                    components_.push_back(
                        std::make_unique<Label>(&window_, left, top + 2, Translate(row.label), 2, -1, 0, 0));
                    break;
            }
        }
        // Five rows take three lines of rows, so the height is 26 and the buttons start at 18,
        // below the last line of rows, which starts at 11.
        int bottom = Height(form) - 8;
        ok_ = std::make_unique<Button>(&window_, 48, bottom, 11, 6, Translate("OK"), kOk, kOkButtonColour, 0);
        cancel_ = std::make_unique<Button>(&window_, 36, bottom, 11, 6, Translate("Cancel"), kCancel,
                                           kCancelButtonColour, 0);
        Refresh();
    }

    bool Run() {
        for (;;) {
            int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kOk || code == kCancel) {
                // Cancel collects as well, which changes only the sheet; SettingsForm::Run then
                // returns without storing it.
                Collect();
                window_.hide();
                return code == kOk;
            }
            if (code >= kFirstRowCode) Pressed(code - kFirstRowCode);
        }
    }

  private:
    // The row count is rounded up to whole pairs, so an odd last row gets a line of its own.
    static int Height(const SettingsForm& form) {
        return 11 + static_cast<int>((form.Rows().size() + 1) / 2) * kRowPitch;
    }

    // A choice button steps to the next choice at each press and wraps round: with three choices,
    // the last one (index 2) leads to (2 + 1) % 3 = 0. A value that matches no choice leaves next
    // at 0, the first choice.
    void Pressed(int index) {
        const SettingRow& row = sheet_.Form().Rows()[index];
        if (row.kind == SettingKind::Action && row.action) row.action();
        if (row.kind == SettingKind::Choice && !row.choices.empty()) {
            int current = DevicePropertyNumber(sheet_.ValueAt(index).View());
            size_t next = 0;
            for (size_t i = 0; i < row.choices.size(); ++i)
                if (row.choices[i].value == current) next = (i + 1) % row.choices.size();
            (void)sheet_.SetAt(index, String::FromInt(row.choices[next].value).View());
        }
        // Collect must come before Refresh, or the enabling rules would judge by the fields'
        // earlier contents. It leaves Choice rows alone, so the step made above survives.
        Collect();
        Refresh();
    }

    // Takes the texts of the fields and boxes into the sheet.
    void Collect() {
        auto rows = sheet_.Form().Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            Component* component = components_[i].get();
            if (rows[i].kind == SettingKind::Text || rows[i].kind == SettingKind::Secret ||
                rows[i].kind == SettingKind::Number)
                (void)sheet_.SetAt(static_cast<int>(i), static_cast<Edit*>(component)->GetText().View());
            else if (rows[i].kind == SettingKind::Check)
                (void)sheet_.SetAt(static_cast<int>(i),
                                   static_cast<CheckBox*>(component)->GetState() ? "1" : "0");
        }
    }

    // Every row is checked again, since a change in one row may enable or disable others.
    void Refresh() {
        auto rows = sheet_.Form().Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            Component* component = components_[i].get();
            component->SetEnableState(sheet_.IsEnabled(static_cast<int>(i)));
            if (rows[i].kind == SettingKind::Choice) {
                // A stored value outside the choices gives null, and the button then shows the
                // label with nothing after the colon.
                const SettingChoice* choice =
                    FindChoice(rows[i], DevicePropertyNumber(sheet_.ValueAt(i).View()));
                String caption =
                    String(Translate(rows[i].label)) + ": " + (choice ? Translate(choice->label) : "");
                component->SetCaption(caption.CStr());
            }
        }
    }

    SettingsSheet& sheet_;
    // Declared before the components, which are built with its address, so that they are destroyed
    // first and the window last.
    Window window_;
    std::vector<std::unique_ptr<Component>> components_;
    std::unique_ptr<Button> ok_;
    std::unique_ptr<Button> cancel_;
};

}  // namespace

// The configuration is untouched until Store, so leaving with Cancel drops the sheet's edits. What
// an action row did while the dialog was open is not undone.
bool SettingsForm::Run(DeviceConfig& config) const {
    SettingsSheet sheet(*this, config);
    SettingsWindow window(*this, sheet);
    if (!window.Run()) return false;
    sheet.Store(config);
    return true;
}
