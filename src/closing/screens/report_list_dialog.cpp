#include "closing/screens/report_list_dialog.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "closing/reports/cashier_reports.h"
#include "data/memory/remembered_values.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "devices/configuration/device_tree.h"
#include "documents/reports/report_parameters.h"
#include "documents/reports/report_run.h"
#include "foundation/core/error_types.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

enum DialogCode : int {
    kOk = 1,
    kCancel = 2,
    kPrint = 1,
    kDelete = 2,
    kEdit = 3,
    kNew = 4,
    kParameterControl = 100,
    kToggleMark = 200,
    kMarkAll = 300,
};

constexpr int kMinimumFormWidth = 21;
constexpr int kFormMargin = 2;
constexpr int kButtonRows = 8;
constexpr int kDateWidth = 16;
constexpr int kChecklistButtonRows = 6;
constexpr int kMaxSeconds = 24 * 3600;
constexpr int kGroupHeadingCode = -1;
// "Select Config" without its own dates and printer: the list and the buttons beside it.
constexpr int kConfigButtonsHeight = 30;

// Leaves a dialog on a pending toolbar command; the escape is the dialog's own.
bool ToolbarEndsDialog(int code) {
    if (code != kNoDialogCode || PendingToolbarCommand == kToolbarNone) return false;
    if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
    return true;
}

// "h:mm:ss" read as seconds since midnight; 0 for hours above 24 or minutes or seconds of 60 or more.
int SecondsOfText(const String& text) {
    int parts[3] = {0, 0, 0};
    int count = 0;
    for (std::string_view rest = text.View(); count < 3;) {
        const size_t colon = rest.find(':');
        parts[count++] = static_cast<int>(String(rest.substr(0, colon)).ToInt());
        if (colon == std::string_view::npos) break;
        rest = rest.substr(colon + 1);
    }
    if (parts[0] > 24 || parts[1] >= 60 || parts[2] >= 60 || parts[0] < 0 || parts[1] < 0 || parts[2] < 0)
        return 0;
    return std::min(parts[0] * 3600 + parts[1] * 60 + parts[2], kMaxSeconds);
}

String TimeText(int seconds) {
    return String::Format("%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// One declared parameter on the form: its control, and the option table or static values it lists.
struct ParameterControl {
    const XmlNode* declaration = nullptr;
    ParameterType type = ParameterType::List;
    std::optional<Table> options;
    std::unique_ptr<ListBox> list;
    std::unique_ptr<CheckBox> box;
    std::unique_ptr<Edit> time;
    std::unique_ptr<Button> toggle, mark_all;
};

class ReportDataWindow {
  public:
    ReportDataWindow(const XmlNode& parameters, XmlNode& data, bool print_form)
        : parameters_(parameters), data_(data), print_form_(print_form) {
        int width = kMinimumFormWidth, height = 0;
        for (const auto& declaration : parameters.Children()) {
            const ParameterDimension d = ParameterDimensionOf(*declaration);
            width = std::max(width, d.left + d.width);
            height = std::max(height, d.top + d.height);
        }
        const int form_width = std::max(width + kFormMargin, 2 * kDateWidth + 4);
        const int form_height = height + kFormMargin + kButtonRows + (print_form ? 7 : 0) + 8;
        window_ = std::make_unique<Window>(0, 0, form_width + 2, form_height, Translate("Report data"));
        const int below = height + kFormMargin;
        if (print_form) {
            start_ = std::make_unique<Edit>(window_.get(), 1, below, kDateWidth, "",
                                            static_cast<int>(EditType::Date), true, 0,
                                            Translate("Initial Date"), 0, 10, false, 0);
            end_ = std::make_unique<Edit>(window_.get(), kDateWidth + 2, below, kDateWidth, "",
                                          static_cast<int>(EditType::Date), true, 0, Translate("Final Date"),
                                          0, 10, false, 0);
        } else {
            for (size_t i = 0; i < std::size(kReportEventSettings); ++i)
                events_.push_back(std::make_unique<CheckBox>(window_.get(), 1,
                                                             below + 3 * static_cast<int>(i), form_width - 2,
                                                             Translate(kReportEventSettings[i].label), 0, 0));
        }
        const int printer_top =
            below + (print_form ? 6 : 3 * static_cast<int>(std::size(kReportEventSettings)));
        printer_ = std::make_unique<ListBox>(window_.get(), 1, printer_top, form_width - 14, 6,
                                             Translate(print_form ? "Printer" : "Event Printer"), 0);
        ok_ = std::make_unique<Button>(window_.get(), form_width - 11, printer_top, 11, 6, Translate("OK"),
                                       kOk, kOkButtonColour, 0);
        cancel_ = std::make_unique<Button>(window_.get(), form_width - 11, printer_top + 7, 11, 6,
                                           Translate("Cancel"), kCancel, kCancelButtonColour, 0);
        window_->SetSize(form_width + 2, printer_top + 15);
        window_->Center(false);
        BuildControls();
    }

    // Runs the form; true after OK, with the data rewritten.
    bool Run(ReportPrintChoice* choice) {
        if (choice) {
            start_->SetInt(CurrentBusinessDay());
            end_->SetInt(CurrentBusinessDay());
            AddPrintersToList(*printer_, true, false);
            (void)printer_->SetSelected(ReportSystemPrinter());
        } else {
            printer_->AddItem(Translate("None"), 0, 0);
            AddPrintersToList(*printer_, true, false);
            (void)printer_->SetSelected(data_.GetInt(kReportEventPrinterKey, 0));
            for (size_t i = 0; i < events_.size(); ++i)
                events_[i]->SetState(data_.GetInt(kReportEventSettings[i].key, 0) != 0 ? 1 : 0);
        }
        window_->show(false);
        bool answered = false;
        for (;;) {
            const int code = Window::DoEvents(window_.get(), 1, 0, 0);
            if (code == kOk) {
                answered = true;
                break;
            }
            if (code == kCancel || ToolbarEndsDialog(code)) break;
            MarkAll(code);
        }
        window_->hide();
        if (!answered) return false;
        Store(choice);
        return true;
    }

  private:
    void BuildControls() {
        std::vector<std::optional<Table>> options = LoadParameterOptions(parameters_);
        for (int i = 0; i < parameters_.ChildCount(); ++i) {
            const XmlNode& declaration = *parameters_.Child(i);
            const std::optional<ParameterType> type = ParameterTypeOf(declaration);
            if (!type) break;
            ParameterControl control;
            control.declaration = &declaration;
            control.type = *type;
            control.options = std::move(options[static_cast<size_t>(i)]);
            const ParameterDimension d = ParameterDimensionOf(declaration);
            const String caption = ReportText(declaration.GetText("name", "").CStr());
            const XmlNode* stored = StoredParameterValue(&data_, declaration);
            const int left = d.left + 1, top = d.top + 1;
            switch (*type) {
                case ParameterType::TimeOfDay: {
                    control.time = std::make_unique<Edit>(
                        window_.get(), left, top, d.width, declaration.GetText("values.value", "").CStr(),
                        static_cast<int>(EditType::Time), true, kParameterControl + i, caption.CStr(), 0, 8,
                        false, 0);
                    if (stored) control.time->SetText(TimeText(stored->Int()).CStr());
                    break;
                }
                case ParameterType::Checkbox:
                    control.box = std::make_unique<CheckBox>(window_.get(), left, top, d.width,
                                                             caption.CStr(), kParameterControl + i, 0);
                    control.box->SetState(stored && stored->Int() != 0 ? 1 : 0);
                    break;
                case ParameterType::List:
                case ParameterType::Checklist: {
                    const bool checklist = *type == ParameterType::Checklist;
                    control.list = std::make_unique<ListBox>(
                        window_.get(), left, top, d.width,
                        checklist ? std::max(d.height - kChecklistButtonRows, 3) : d.height, caption.CStr(),
                        kParameterControl + i);
                    if (checklist) {
                        const int half = std::max(d.width / 2, 4);
                        const int row = top + std::max(d.height - kChecklistButtonRows, 3);
                        control.toggle = std::make_unique<Button>(
                            window_.get(), left, row, half, 5, Translate("Mark"), kToggleMark + i, 0xFF, 0);
                        control.mark_all = std::make_unique<Button>(window_.get(), left + half, row, half, 5,
                                                                    Translate("All"), kMarkAll + i, 0xFF, 0);
                        control.list->MakeCheckList(control.toggle.get());
                    }
                    FillList(control, declaration, stored);
                    break;
                }
            }
            controls_.push_back(std::move(control));
        }
    }

    static void FillList(ParameterControl& control, const XmlNode& declaration, const XmlNode* stored) {
        ListBox& list = *control.list;
        if (control.options) {
            const Table& table = *control.options;
            for (int r = 0; r < table.Count() && table.FieldCount() >= 2; ++r)
                list.AddItem(table.GetText(table.RecordAt(r), 1).CStr(), table.GetInt(table.RecordAt(r), 0),
                             0);
            list.SelectFirst();
            if (control.type == ParameterType::Checklist) {
                // Marks follow the option codes named by the stored "i<code>" children.
                if (stored)
                    for (const auto& child : stored->Children())
                        if (child->Name().Length() > 1)
                            list.SetMarkByCode(
                                static_cast<int>(String(child->Name().View().substr(1)).ToInt()), true);
            } else if (stored) {
                (void)list.SetSelected(stored->Int());
            }
            return;
        }
        if (const XmlNode* values = declaration.Find("values"))
            for (int v = 0; v < values->ChildCount(); ++v)
                list.AddItem(ReportText(values->Child(v)->GetText("name", "").CStr()).CStr(), v, 0);
        list.SelectFirst();
        if (stored && control.type == ParameterType::List) list.SetSelectedIndex(stored->Int());
    }

    void MarkAll(int code) {
        const int index = code - kMarkAll;
        if (index < 0 || index >= static_cast<int>(controls_.size())) return;
        ListBox* list = controls_[static_cast<size_t>(index)].list.get();
        if (!list) return;
        list->SetAllMarks(list->CountMarks() != list->Count());
        list->Repaint();
    }

    void Store(ReportPrintChoice* choice) {
        data_.FreeContent(true);
        for (const ParameterControl& control : controls_) {
            const String var = control.declaration->GetText("var", "");
            switch (control.type) {
                case ParameterType::TimeOfDay:
                    (void)data_.AddInt(var, SecondsOfText(control.time->GetText()));
                    break;
                case ParameterType::Checkbox:
                    (void)data_.AddInt(var, control.box->GetState() != 0 ? 1 : 0);
                    break;
                case ParameterType::Checklist: {
                    XmlNode* marks = data_.AddElement(var);
                    for (int item = 0; item < control.list->Count(); ++item)
                        if (control.list->GetMark(item))
                            (void)marks->AddInt(String::Format("i%d", control.list->CodeFromIndex(item)),
                                                item);
                    break;
                }
                case ParameterType::List:
                    (void)data_.AddInt(
                        var, control.options ? control.list->SelectedCode() : control.list->SelectedIndex());
                    break;
            }
        }
        if (choice) {
            choice->start = start_->GetDate();
            choice->end = end_->GetDate();
            choice->printer = printer_->SelectedCode();
            return;
        }
        for (size_t i = 0; i < events_.size(); ++i)
            (void)data_.AddInt(kReportEventSettings[i].key, events_[i]->GetState() != 0 ? 1 : 0);
        (void)data_.AddInt(kReportEventPrinterKey, std::max(printer_->SelectedCode(), 0));
    }

    const XmlNode& parameters_;
    XmlNode& data_;
    bool print_form_;
    std::unique_ptr<Window> window_;
    std::vector<ParameterControl> controls_;
    std::unique_ptr<Edit> start_, end_;
    std::vector<std::unique_ptr<CheckBox>> events_;
    std::unique_ptr<ListBox> printer_;
    std::unique_ptr<Button> ok_, cancel_;
};

// The dates and printer of the report list, when it shows them.
struct ListChoice {
    Edit* start = nullptr;
    Edit* end = nullptr;
    ListBox* printer = nullptr;
};

std::function<void(const String& title)>& ReportReadRecorder() {
    static std::function<void(const String& title)> recorder;
    return recorder;
}

// With "GDPRLG" set, every report printed from a configuration is a "Report"/"Read" entry.
void WriteReportAudit(const String& title) {
    if (GetParamInt("GDPRLG", 0) == 0 || !ReportReadRecorder()) return;
    ReportReadRecorder()(title);
}

class SelectConfigWindow {
  public:
    SelectConfigWindow(const ReportListEntry& entry, const ListChoice& list_choice)
        : entry_(entry),
          list_choice_(list_choice),
          window_(20, 4, 40, 42, Translate("Select Config")),
          configurations_(&window_, 1, 1, 24, 20, Translate("Config"), 0),
          delete_(&window_, 27, 1, 12, 6, Translate("Delete"), kDelete, 0xFF, 0),
          new_(&window_, 27, 8, 12, 6, Translate("New"), kNew, 0xFF, 0),
          edit_(&window_, 27, 15, 12, 6, Translate("Edit"), kEdit, 0xFF, 0),
          print_(&window_, 27, 22, 12, 6, Translate("Print"), kPrint, kOkButtonColour, 0),
          start_(&window_, 1, 23, kDateWidth, "", static_cast<int>(EditType::Date), true, 0,
                 Translate("Initial Date"), 0, 10, false, 0),
          end_(&window_, 1, 29, kDateWidth, "", static_cast<int>(EditType::Date), true, 0,
               Translate("Final Date"), 0, 10, false, 0),
          printer_(&window_, 1, 35, 24, 6, Translate("Printer"), 0) {}

    void Run() {
        XmlReadOptions options;
        options.report_errors = false;
        std::optional<XmlNode> definition = XmlNode::LoadFile(entry_.path.CStr(), options);
        if (!definition) return;
        definition_ = std::move(*definition);
        ScopedReportDictionary dictionary(definition_);
        configurations_tree_ = LoadConfigurations(entry_.path.View());
        if (list_choice_.start) {
            start_.Hide();
            end_.Hide();
            printer_.Hide();
            window_.SetSize(window_.width, kConfigButtonsHeight);
        } else {
            start_.SetInt(CurrentBusinessDay());
            end_.SetInt(CurrentBusinessDay());
            AddPrintersToList(printer_, true, false);
            (void)printer_.SetSelected(ReportSystemPrinter());
        }
        Refill();
        window_.show(false);
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (ToolbarEndsDialog(code)) break;
            if (code == kNew) New();
            XmlNode* chosen = Selected();
            if (!chosen) continue;
            if (code == kDelete) Delete(chosen);
            if (code == kEdit) Edit(chosen);
            if (code == kPrint) Print(chosen);
        }
        window_.hide();
    }

  private:
    void Refill() {
        configurations_.Clear();
        shown_ = UserConfigurations(configurations_tree_);
        for (size_t i = 0; i < shown_.size(); ++i)
            configurations_.AddItem(shown_[i]->GetText("name", "").CStr(), static_cast<int>(i), 0);
        configurations_.SelectFirst();
        configurations_.Repaint();
    }

    // The configuration the user picked, found among those shown (the hidden ones keep their place).
    XmlNode* Selected() const {
        const int index = configurations_.SelectedCode();
        return index >= 0 && index < static_cast<int>(shown_.size()) ? shown_[static_cast<size_t>(index)]
                                                                     : nullptr;
    }

    void Save() {
        if (!SaveConfigurations(entry_.path.View(), configurations_tree_))
            ErrorBox(
                ErrorType::File,
                TranslateFormat("Can't write file %s", ConfigurationPath(entry_.path.View()).CStr()).CStr());
    }

    void New() {
        const String name = InputTextDialog(Translate("Configuration Name"), kMaxConfigurationName, "");
        if (name.IsEmpty()) return;
        XmlNode* configuration = configurations_tree_.AddElement("cfg");
        (void)configuration->AddText("name", name.CStr());
        XmlNode* data = configuration->AddElement("data");
        if (EditReportParameters(definition_, *data, nullptr) == ParametersAnswer::Ok)
            Save();
        else
            (void)configurations_tree_.RemoveChild(configuration);
        Refill();
    }

    void Delete(XmlNode* configuration) {
        if (!Confirm(Translate("Are you sure you want to delete this configuration?"), nullptr)) return;
        (void)configurations_tree_.RemoveChild(configuration);
        Save();
        Refill();
    }

    void Edit(XmlNode* configuration) {
        XmlNode* data = configuration->Find("data");
        if (!data) data = configuration->AddElement("data");
        if (EditReportParameters(definition_, *data, nullptr) == ParametersAnswer::Ok) Save();
    }

    void Print(XmlNode* configuration) {
        const bool from_list = list_choice_.start != nullptr;
        const DayNumber start = from_list ? list_choice_.start->GetDate() : start_.GetDate();
        const DayNumber end = from_list ? list_choice_.end->GetDate() : end_.GetDate();
        const int printer = from_list ? list_choice_.printer->SelectedCode() : printer_.SelectedCode();
        (void)RunReport(&definition_, configuration->Find("data"), start, end, printer, entry_.title);
        WriteReportAudit(entry_.title);
    }

    ReportListEntry entry_;
    ListChoice list_choice_;
    XmlNode definition_;
    XmlNode configurations_tree_;
    std::vector<XmlNode*> shown_;
    Window window_;
    ListBox configurations_;
    Button delete_;
    Button new_;
    Button edit_;
    Button print_;
    ::Edit start_;
    ::Edit end_;
    ListBox printer_;
};

class ReportListWindow {
  public:
    ReportListWindow()
        : window_(22, 2, 35, 50, Translate("Report List")),
          reports_(&window_, 1, 1, 33, 27, Translate("Available Reports"), 0),
          start_(&window_, 1, 29, kDateWidth, "", static_cast<int>(EditType::Date), true, 0,
                 Translate("Initial Date"), 0, 10, false, 0),
          end_(&window_, 18, 29, kDateWidth, "", static_cast<int>(EditType::Date), true, 0,
               Translate("Final Date"), 0, 10, false, 0),
          printer_(&window_, 1, 36, 20, 8, Translate("Printer"), 0),
          print_(&window_, 22, 37, 12, 6, Translate("Print"), kPrint, kOkButtonColour, 0) {}

    void Run() {
        const int remembered_start = RecallInt("REPORT_DI");
        start_.SetInt(remembered_start != 0 ? remembered_start : CurrentBusinessDay());
        const int remembered_end = RecallInt("REPORT_DF");
        end_.SetInt(remembered_end != 0 ? remembered_end : CurrentBusinessDay());
        AddPrintersToList(printer_, true, false);
        (void)printer_.SetSelected(ReportSystemPrinter());
        entries_ = ListReportDefinitions(true);
        String group;
        for (size_t i = 0; i < entries_.size(); ++i) {
            const ReportListEntry& entry = entries_[i];
            if (entry.group.CompareNoCase(group) != 0) {
                reports_.AddItem(entry.group.CStr(), kGroupHeadingCode, 0);
                group = entry.group;
            }
            reports_.AddItem(("\t" + entry.title).CStr(), 16 * static_cast<int>(i) + 15, 0);
        }
        // The first report, not the heading above it.
        reports_.SelectFirst();
        if (reports_.SelectedCode() == kGroupHeadingCode && reports_.Count() > 1)
            reports_.SetSelectedIndex(1);
        window_.show(false);
        for (;;) {
            if (end_.GetDate() < start_.GetDate()) end_.SetInt(start_.GetDate());
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) {
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                break;
            }
            const int item = reports_.SelectedCode();
            if (code == kPrint && item >= 0 && item / 16 < static_cast<int>(entries_.size())) {
                SelectConfigWindow(entries_[static_cast<size_t>(item / 16)],
                                   ListChoice{&start_, &end_, &printer_})
                    .Run();
            }
        }
        window_.hide();
        RememberInt(false, start_.GetDate(), "REPORT_DI");
        RememberInt(false, end_.GetDate(), "REPORT_DF");
    }

  private:
    std::vector<ReportListEntry> entries_;
    Window window_;
    ListBox reports_;
    Edit start_;
    Edit end_;
    ListBox printer_;
    Button print_;
};

}  // namespace

ParametersAnswer EditReportParameters(const ReportDefinition& definition, XmlNode& data,
                                      ReportPrintChoice* choice) {
    const XmlNode* parameters = definition.Find("parameters");
    if (!parameters) {
        ErrorBox(ErrorType::Syntax, Translate("The report file doesn't have a parameter section"));
        return ParametersAnswer::NoParameters;
    }
    ReportDataWindow window(*parameters, data, choice != nullptr);
    return window.Run(choice) ? ParametersAnswer::Ok : ParametersAnswer::Cancelled;
}

void ShowReportList() { ReportListWindow().Run(); }

void SetReportReadRecorder(std::function<void(const String& title)> recorder) {
    ReportReadRecorder() = std::move(recorder);
}

void RunDirectButtonReport(const DirectButtonReport& report) {
    ScopedReportDictionary dictionary(report.definition);
    XmlNode data;
    data.CopyFrom(&report.data);
    ReportPrintChoice choice;
    if (EditReportParameters(report.definition, data, &choice) != ParametersAnswer::Ok) return;
    (void)RunReport(&report.definition, &data, choice.start, choice.end, choice.printer,
                    ReportText(report.definition.GetText("properties.name", "").CStr()));
}
