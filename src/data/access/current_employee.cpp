/*
 * Keeps the employee working at this terminal and what follows from him: the language, the
 * announcement of a change and the name in the log. Card reads are turned into employee records
 * here, but making one current is a separate call. The announcer and the card source are connected
 * from outside, and without them a change is silent and no card is found.
 */
#include "data/access/current_employee.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/log/log.h"
#include "foundation/translation/translate.h"

namespace {

// -1 until an employee is set; 0 is a value of its own, the anonymous employee.
int current_employee = -1;

std::function<void(int)>& Announcer() {
    static std::function<void(int)> announcer;
    return announcer;
}

std::function<long long()>& CardNumberSource() {
    static std::function<long long()> source;
    return source;
}

std::optional<EmployeeRecord> FindEmployee(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
}

// The result points into the caller's buffer, which must outlive it. A field of nothing but spaces
// gives an empty view.
std::string_view Trimmed(const char* text, size_t size) {
    std::string_view view(text, strnlen(text, size));
    while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
    while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
    return view;
}

const char* ActionName(EmployeeChange action) {
    switch (action) {
        case EmployeeChange::Create:
            return "EMPLOYEE_CREATE";
        case EmployeeChange::Remove:
            return "EMPLOYEE_REMOVE";
        case EmployeeChange::ChangePassword:
            return "EMPLOYEE_CHANGE_PASSWORD";
    }
    return "";
}

}  // namespace

int CurrentEmployee() { return current_employee; }

void SetEmployeeAnnouncer(std::function<void(int)> announcer) { Announcer() = std::move(announcer); }

void SetCurrentEmployee(int employee, bool redraw) {
    const auto record = FindEmployee(employee);
    // This view points into the record above, so the record has to stay alive until the language
    // text is built.
    const std::string_view own =
        record ? Trimmed(record->dictionary, sizeof record->dictionary) : std::string_view{};
    // The employee's own language comes first, then the parameter "MAINLG", then "en-GB".
    const String language = own.empty() ? GetParamText("MAINLG", "en-GB") : String(own);
    SetLanguage(language.View(), redraw);
    current_employee = employee;
    // Called after the new employee is stored, so an announcer that asks for the current employee
    // gets this one. Codes of 0 and below are set without an announcement.
    if (employee > 0 && Announcer()) Announcer()(employee);
}

void SetCardNumberSource(std::function<long long()> source) { CardNumberSource() = std::move(source); }

std::optional<EmployeeRecord> FindEmployeeByCard() {
    // 0 stands for no card, which is also the result without a source.
    const long long number = CardNumberSource() ? CardNumberSource()() : 0;
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    // Employee codes are 32-bit, so a read beyond them matches nobody (and is never negated).
    if (number == 0 || number < -0x7FFFFFFFLL || !employees) return std::nullopt;
    for (const RecordRef& ref : employees->Records()) {
        EmployeeRecord employee;
        std::memcpy(static_cast<void*>(&employee), ref.Bytes(), sizeof employee);
        // A deleted employee is passed over, so his card or code no longer finds him.
        if (employee.deleted) continue;
        // A negative read carries the employee code itself: -7 finds code 7. A positive one is
        // compared with the card numbers, and the first match in table order wins.
        if (number < 0 ? employee.code == -number : employee.card_number == number) return employee;
    }
    return std::nullopt;
}

// The changed employee is taken from the record passed in and not looked up, so he can be named
// even if he is no longer in the table. The acting employee is looked up and has an empty name
// when he is not on file.
void LogEmployeeChange(const EmployeeRecord& changed, EmployeeChange action, const char* description) {
    const auto current = FindEmployee(current_employee);
    const String current_name =
        current ? String(std::string_view(current->internal_name,
                                          strnlen(current->internal_name, sizeof current->internal_name)))
                : String();
    const String changed_name(std::string_view(changed.internal_name,
                                               strnlen(changed.internal_name, sizeof changed.internal_name)));
    // The same line goes to both log categories, so each can be read without the other.
    for (LogCategory category : {LogCategory::Control, LogCategory::CtrlEmployee})
        Log(category, 2, "[AUTO] %s, emp_code:%d, changed_emp_code:%d [DESC] %s, %s:%s, %s:%s",
            ActionName(action), current_employee, changed.code, description ? description : "",
            Translate("employee name\acontrol data"), current_name.CStr(),
            Translate("changed employee name\acontrol data"), changed_name.CStr());
}
