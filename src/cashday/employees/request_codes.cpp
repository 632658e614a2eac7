#include "cashday/employees/request_codes.h"

#include "data/catalogue/employee_records.h"
#include "data/tables/table.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/window.h"

namespace {

enum DialogCode : int {
    kOk = 1,
    kCancel = 2,
    kAssign = 3,
    kEmpty = 4,
    kEmployeeList = 10,
    kSlotList = 11,
};

Table* RequestCodes() { return Table::Lookup(ShortEmployeeCodeRecord::kTableName); }

String EmployeeName(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    const auto person = employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
    return person ? String(person->internal_name) : String();
}

class RequestCodesDialog {
  public:
    RequestCodesDialog()
        : slots_(ReadRequestCodes()),
          window_(4, 4, 62, 30, Translate("Employee Request Codes")),
          employees_(&window_, 1, 1, 24, 20, Translate("employees"), kEmployeeList),
          codes_(&window_, 26, 1, 34, 20, Translate("slot\temployee"), kSlotList),
          assign_(&window_, 1, 22, 14, 6, ">>", kAssign, -1, 0),
          empty_(&window_, 16, 22, 14, 6, "<<", kEmpty, -1, 0),
          ok_(&window_, 31, 22, 14, 6, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 46, 22, 14, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0) {}

    void Run() {
        if (const Table* employees = Table::Lookup(EmployeeRecord::kTableName)) {
            for (int i = 0; i < employees->Count(); ++i)
                if (const auto person = employees->GetAt<EmployeeRecord>(i))
                    employees_.AddItem(person->internal_name, person->code, 0);
        }
        employees_.SelectFirst();
        FillSlots(0);
        int code;
        do {
            code = Window::DoEvents(&window_, 1, 0, 0);
            const int slot = codes_.SelectedIndex() >= 0 ? codes_.SelectedCode() : 0;
            if (code == kAssign && slot > 0 && employees_.SelectedIndex() >= 0) {
                slots_[static_cast<size_t>(slot)] = employees_.SelectedCode();
                FillSlots(codes_.SelectedIndex());
            }
            if (code == kEmpty && slot > 0) {
                slots_[static_cast<size_t>(slot)] = 0;
                FillSlots(codes_.SelectedIndex());
            }
        } while (code != kOk && code != kCancel && code >= 0);
        window_.hide();
        if (code == kOk) WriteRequestCodes(slots_);
    }

  private:
    void FillSlots(int selected) {
        codes_.Clear();
        for (int slot = 1; slot <= kRequestSlots; ++slot) {
            const int employee = slots_[static_cast<size_t>(slot)];
            const String name = employee ? EmployeeName(employee) : String(Translate("(empty)"));
            codes_.AddItem(String::Format("%d\t%s", slot, name.CStr()).CStr(), slot, 0);
        }
        codes_.SetSelectedIndex(selected);
    }

    RequestCodeSlots slots_;
    Window window_;
    ListBox employees_;
    ListBox codes_;
    Button assign_;
    Button empty_;
    Button ok_;
    Button cancel_;
};

}  // namespace

RequestCodeSlots ReadRequestCodes() {
    RequestCodeSlots slots{};
    if (const Table* table = RequestCodes()) {
        for (int i = 0; i < table->Count(); ++i) {
            const auto record = table->GetAt<ShortEmployeeCodeRecord>(i);
            if (record && record->slot >= 1 && record->slot <= kRequestSlots)
                slots[static_cast<size_t>(record->slot)] = record->code;
        }
    }
    return slots;
}

void WriteRequestCodes(const RequestCodeSlots& slots) {
    Table* table = RequestCodes();
    if (!table) return;
    table->BeginEdit();
    Table& working = table->Working();
    for (int slot = 1; slot <= kRequestSlots; ++slot) {
        ShortEmployeeCodeRecord record;
        record.slot = slot;
        record.code = slots[static_cast<size_t>(slot)];
        (void)working.Put(&record, true);
    }
    table->Commit();
}

void EditRequestCodes() { RequestCodesDialog().Run(); }
