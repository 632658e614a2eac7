#include "drivers/controllers/jarltech_dialog.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/config/device_config.h"
#include "devices/settings/settings_form.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/window.h"

namespace {

constexpr SettingChoice kBauds[] = {{"1200", 96}, {"2400", 48}, {"4800", 24}, {"9600", 12},
                                    {"19200", 6}, {"38400", 3}, {"57600", 2}, {"115200", 1}};
constexpr SettingChoice kFormats[] = {{"8d 1s none", 3},  {"7d 1s none", 2},  {"8d 2s none", 7},
                                      {"7d 2s none", 6},  {"8d 1s even", 27}, {"7d 1s even", 26},
                                      {"8d 2s even", 31}, {"7d 2s even", 30}, {"8d 1s odd", 11},
                                      {"7d 1s odd", 10},  {"8d 2s odd", 15},  {"7d 2s odd", 14}};
constexpr SettingChoice kFlow[] = {{"None\aflow control", 0}, {"CTS/RTS", 1}};
constexpr SettingChoice kVoltages[] = {{"12V", 0}, {"24V", 1}};

// A group of the dialog: its title and its rows (indexes into the form).
struct Group {
    String title;
    std::vector<int> rows;
};

// The rows of the form and the texts they point to, built once.
struct JarltechRows {
    std::vector<std::string> texts;
    std::vector<std::vector<SettingChoice>> counted;
    std::vector<SettingRow> rows;
    std::vector<Group> groups;

    const char* Keep(std::string text) {
        texts.push_back(std::move(text));
        return texts.back().c_str();
    }
    // Values low..high shown counted from 1.
    std::span<const SettingChoice> Counted(int low, int high) {
        std::vector<SettingChoice> list;
        for (int value = low; value <= high; ++value)
            list.push_back({Keep(std::to_string(value - low + 1)), value});
        counted.push_back(std::move(list));
        return counted.back();
    }
    void Add(Group& group, SettingRow row) {
        group.rows.push_back(static_cast<int>(rows.size()));
        rows.push_back(row);
    }

    JarltechRows() {
        // The texts and lists must not move once rows point into them.
        texts.reserve(512);
        counted.reserve(8);
        rows.push_back({"NAME", "Name", SettingKind::Text, 30});
        for (int n = 1; n <= 4; ++n) {
            Group group{String::Format(Translate("AUX%d"), n), {}};
            Add(group, {Keep(std::string(JarltechAuxKey(n, "BAUD").View())), "Baud Rate", SettingKind::Choice,
                        3, "12", kBauds});
            Add(group, {Keep(std::string(JarltechAuxKey(n, "FORMAT").View())), "Data Bits",
                        SettingKind::Choice, 3, "3", kFormats});
            Add(group, {Keep(std::string(JarltechAuxKey(n, "HANDSHAKE").View())), "Flow Control",
                        SettingKind::Choice, 1, "1", kFlow});
            groups.push_back(std::move(group));
        }
        Group display{String(Translate("Display")), {}};
        Add(display, {"DISPLAYLIGHT", "Brightness", SettingKind::Choice, 3, "63", Counted(0, 63)});
        Add(display, {"DISPLAYCONTRAST", "Contrast", SettingKind::Choice, 3, "2", Counted(0, 54)});
        groups.push_back(std::move(display));
        Group screen{String(Translate("Screen")), {}};
        Add(screen, {"LCDLIGHT", "Brightness", SettingKind::Choice, 3, "255", Counted(100, 255)});
        Add(screen, {"LCDCONTRAST", "Contrast", SettingKind::Choice, 3, "109", Counted(50, 190)});
        groups.push_back(std::move(screen));
        for (int n = 1; n <= 2; ++n) {
            Group drawer{String::Format("%s %d", Translate("Drawer"), n), {}};
            Add(drawer, {Keep("CD" + std::to_string(n) + "VOLTAGE"), "Voltage", SettingKind::Choice, 1, "1",
                         kVoltages});
            Add(drawer, {Keep("CD" + std::to_string(n) + "PERIOD"), "Period", SettingKind::Choice, 2, "10",
                         Counted(1, 19)});
            groups.push_back(std::move(drawer));
        }
    }
};

const JarltechRows& Rows() {
    static const JarltechRows rows;
    return rows;
}

const SettingChoice* FindChoice(const SettingRow& row, int value) {
    for (const SettingChoice& choice : row.choices)
        if (choice.value == value) return &choice;
    return nullptr;
}

// The dialog: the name, then the groups in bands of three columns, each group a title over one
// button per setting that steps through its choices.
class JarltechDialog {
  public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    static constexpr int kFirstRowCode = 100;
    static constexpr int kColumns = 3;
    static constexpr int kColumnPitch = 20;
    static constexpr int kRowPitch = 4;
    static constexpr int kWidth = 61;
    static constexpr int kHeight = 56;

    explicit JarltechDialog(SettingsSheet& sheet)
        : sheet_(sheet), window_(0, 0, kWidth, kHeight, Translate(JarltechSettingsForm().Title())) {
        window_.Center(false);
        name_ = std::make_unique<Edit>(&window_, 1, 3, 36, sheet.Value("NAME").CStr(),
                                       static_cast<int>(EditType::Text), true, kFirstRowCode,
                                       Translate("Name"), 0, 30, false, 0);
        const auto& groups = Rows().groups;
        buttons_.resize(Rows().rows.size());
        for (size_t g = 0; g < groups.size(); ++g) {
            const int left = 1 + static_cast<int>(g % kColumns) * kColumnPitch;
            const int top = BandTop(static_cast<int>(g / kColumns));
            titles_.push_back(
                std::make_unique<Label>(&window_, left, top, groups[g].title.CStr(), 2, -1, 0, 0));
            for (size_t i = 0; i < groups[g].rows.size(); ++i) {
                const int row = groups[g].rows[i];
                buttons_[row] =
                    std::make_unique<Button>(&window_, left, top + 2 + static_cast<int>(i) * kRowPitch,
                                             kColumnPitch - 1, 3, "", kFirstRowCode + row, -1, 0);
            }
        }
        ok_ = std::make_unique<Button>(&window_, kWidth - 12, kHeight - 8, 11, 6, Translate("OK"), kOk,
                                       kOkButtonColour, 0);
        cancel_ = std::make_unique<Button>(&window_, kWidth - 24, kHeight - 8, 11, 6, Translate("Cancel"),
                                           kCancel, kCancelButtonColour, 0);
        Refresh();
    }

    bool Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kOk || code == kCancel) {
                (void)sheet_.Set("NAME", name_->GetText().View());
                window_.hide();
                return code == kOk;
            }
            if (code > kFirstRowCode && code < kFirstRowCode + static_cast<int>(buttons_.size()))
                Step(code - kFirstRowCode);
        }
    }

  private:
    // Each band is as tall as its tallest group.
    static int BandTop(int band) {
        const auto& groups = Rows().groups;
        int top = 9;
        for (int b = 0; b < band; ++b) {
            size_t rows = 0;
            for (size_t g = b * kColumns; g < groups.size() && g < static_cast<size_t>((b + 1) * kColumns);
                 ++g)
                rows = std::max(rows, groups[g].rows.size());
            top += 2 + static_cast<int>(rows) * kRowPitch;
        }
        return top;
    }

    // The next choice of the row, after the last the first.
    void Step(int row) {
        const SettingRow& setting = Rows().rows[row];
        const int current = sheet_.IntValue(setting.key);
        size_t next = 0;
        for (size_t i = 0; i < setting.choices.size(); ++i)
            if (setting.choices[i].value == current) next = (i + 1) % setting.choices.size();
        (void)sheet_.SetAt(row, String::FromInt(setting.choices[next].value).View());
        Refresh();
    }

    void Refresh() {
        for (size_t row = 1; row < buttons_.size(); ++row) {
            const SettingRow& setting = Rows().rows[row];
            const SettingChoice* choice = FindChoice(setting, sheet_.IntValue(setting.key));
            const String caption =
                String(Translate(setting.label)) + ": " + (choice ? Translate(choice->label) : "");
            buttons_[row]->SetCaption(caption.CStr());
        }
    }

    SettingsSheet& sheet_;
    Window window_;
    std::unique_ptr<Edit> name_;
    std::vector<std::unique_ptr<Label>> titles_;
    std::vector<std::unique_ptr<Button>> buttons_;  // by row; none for the name
    std::unique_ptr<Button> ok_;
    std::unique_ptr<Button> cancel_;
};

}  // namespace

String JarltechAuxKey(int n, const char* what) { return String::Format("AUX%d%s", n, what); }

const SettingsForm& JarltechSettingsForm() {
    static const SettingsForm form("Jarltech Series 8100", Rows().rows);
    return form;
}

void RunJarltechDialog(DeviceConfig& config) {
    SettingsSheet sheet(JarltechSettingsForm(), config);
    JarltechDialog dialog(sheet);
    if (dialog.Run()) sheet.Store(config);
}
