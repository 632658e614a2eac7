#include "closing/radio/receiver_monitor.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "cashday/employees/request_codes.h"
#include "cashday/sessions/clock_in.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/product_records.h"
#include "data/site/products.h"
#include "data/tables/table.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kLastMessageItems = 36;
constexpr double kNoConversion = 1e-6;

enum MonitorCode : int {
    kActiveList = 10,
    kLastList = 11,
    kTableField = 12,
    kEmployeeField = 13,
    kRequestCodes = 14,
};

struct LastRadioMessage {
    RadioCommand command;
    std::vector<RadioEntry> items;
};

LastRadioMessage& Last() {
    static LastRadioMessage last;
    return last;
}

std::optional<EmployeeRecord> FindEmployee(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

// The employee attached to a hand-held, for a message that named none.
int EmployeeOfHandheld(int terminal) {
    const Table* sessions = Table::Lookup(CurSessionRecord::kTableName);
    if (!sessions || terminal <= 0) return 0;
    const auto at = sessions->FindWhere({{"comando", terminal}});
    const auto session = at ? sessions->GetAt<CurSessionRecord>(*at) : std::nullopt;
    return session ? session->codigo : 0;
}

class ReceiverMonitorWindow {
  public:
    ReceiverMonitorWindow()
        : window_(4, 3, 72, 44, Translate("Receiver")),
          active_(&window_, 1, 1, 40, 36, Translate("R\tE\tName\tShift\aRemote terminal,Employee"),
                  kActiveList),
          table_(&window_, 42, 1, 28, "", static_cast<int>(EditType::WholeNumber), false, kTableField,
                 Translate("Table"), 0, 6, false, 0),
          employee_(&window_, 42, 6, 28, "", static_cast<int>(EditType::Text), false, kEmployeeField,
                    Translate("Employee"), 0, 16, false, 0),
          last_(&window_, 42, 11, 28, 26, Translate("Last Message"), kLastList),
          codes_(&window_, 42, 38, 28, 5, Translate("Set employee\\codes"), kRequestCodes, 0xFF, 0) {
        // Hand-held, employee, name and shift, in eighths of a cell.
        static constexpr int kStops[] = {0, 40, 96, 260};
        active_.SetTabs(4, kStops);
    }

    void Run() {
        Refresh();
        ShowLast();
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
            if (code == kRequestCodes) {
                EditRequestCodes();
                Refresh();
            }
        }
        window_.hide();
    }

    // The clocked-in employees, each with the hand-held attached to him.
    void Refresh() {
        active_.Clear();
        const Table* sessions = Table::Lookup(CurSessionRecord::kTableName);
        if (!sessions) return;
        for (int i = 0; i < sessions->Count(); ++i) {
            const auto session = sessions->GetAt<CurSessionRecord>(i);
            if (!session || session->numero == 0) continue;
            const auto person = FindEmployee(session->codigo);
            active_.AddItem(String::Format("%d\t%d\t%s\t%d", session->comando, session->codigo,
                                           person ? person->internal_name : "", session->numero)
                                .CStr(),
                            session->comando * 16 + 15, person ? person->button_color : 0);
        }
    }

    // A request's lines: each quantity in the article's radio units and its short name.
    void ShowLast() {
        const LastRadioMessage& last = Last();
        if (last.command.type != 'P') return;
        last_.Clear();
        const Table* products = Table::Lookup(ProductRecord::kTableName);
        for (const RadioEntry& item : last.items) {
            const int article = ProductCodeByOrderCode(item.code);
            const auto record =
                article != 0 && products ? products->GetByCode<ProductRecord>(article) : std::nullopt;
            if (!record) {
                last_.AddItem(String::Format("%d ----", static_cast<int>(item.quantity)).CStr(), 0, 0);
                continue;
            }
            const double conversion =
                std::fabs(record->radio_conversion) < kNoConversion ? 1.0 : record->radio_conversion;
            last_.AddItem(String::Format("%s %s", FormatQuantity(item.quantity * conversion, &*record).CStr(),
                                         record->short_name)
                              .CStr(),
                          0, 0);
        }
        table_.SetInt(last.command.table);
        const int employee =
            last.command.employee != 0 ? last.command.employee : EmployeeOfHandheld(last.command.terminal);
        const auto person = FindEmployee(employee);
        employee_.SetText(person ? person->internal_name : "");
    }

  private:
    Window window_;
    ListBox active_;
    Edit table_;
    Edit employee_;
    ListBox last_;
    Button codes_;
};

ReceiverMonitorWindow* open_monitor = nullptr;

}  // namespace

void NoteRadioMessage(const RadioCommand& command, std::span<const RadioEntry> items) {
    LastRadioMessage& last = Last();
    last.command = command;
    last.items.assign(items.begin(), items.begin() + std::min<size_t>(items.size(), kLastMessageItems));
    if (open_monitor) open_monitor->ShowLast();
}

void ShowActiveEmployees() {
    if (open_monitor) open_monitor->Refresh();
}

void ReceiverMonitor() {
    ReceiverMonitorWindow monitor;
    open_monitor = &monitor;
    monitor.Run();
    open_monitor = nullptr;
}
