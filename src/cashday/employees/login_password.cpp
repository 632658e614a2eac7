#include "cashday/employees/login_password.h"

#include <cstdlib>

#include "cashday/common/cashday_links.h"
#include "data/access/password_scramble.h"
#include "data/catalogue/employee_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"

namespace {

constexpr char kProtectedMark = '#';
constexpr int kDueForChange = 100000000;
constexpr int kNoOldPassword = -1;
constexpr int kDefaultMaxAttempts = 10;

LoginPrompts& Prompts() {
    static LoginPrompts prompts;
    return prompts;
}

Table* Employees() { return Table::Lookup(EmployeeRecord::kTableName); }

std::optional<EmployeeRecord> FindEmployee(int employee) {
    const Table* employees = Employees();
    return employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
}

// The stored field read as the password and whether it is due for change.
struct StoredPassword {
    int password = 0;
    bool due_for_change = false;
};
StoredPassword ReadStoredPassword(int stored) {
    StoredPassword result;
    result.due_for_change = stored > kDueForChange;
    result.password = UnscramblePassword(stored >= kDueForChange ? stored - kDueForChange : stored);
    return result;
}

int DigitCount(int number) {
    int digits = 1;
    for (number = std::abs(number); number >= 10; number /= 10) ++digits;
    return digits;
}

int MinimumDigits() { return GetParamInt("MINPSW", 0); }

int StoredMisses(int employee) {
    const Table* misses = Table::Lookup(PasswordMissesRecord::kTableName);
    const auto record = misses ? misses->GetByCode<PasswordMissesRecord>(employee) : std::nullopt;
    return record ? record->misses : 0;
}

void StoreMisses(int employee, int count) {
    Table* misses = Table::Lookup(PasswordMissesRecord::kTableName);
    if (!misses) return;
    PasswordMissesRecord record;
    record.emp = employee;
    record.misses = count;
    if (misses->Put(&record, true) == PutResult::Stored) (void)misses->Save();
}

}  // namespace

void SetLoginPrompts(LoginPrompts prompts) { Prompts() = std::move(prompts); }

int OverridePassword() {
    const String text = GetParamText("PASSBD");
    const std::string_view view = text.View();
    if (!view.empty() && view.front() == kProtectedMark)
        return UnscramblePassword(std::atoi(String(view.substr(1)).CStr()));
    return TextAsNumber(view);
}

bool ProtectOverridePassword() {
    if (!ThisTerminal.IsMaster()) return false;
    const String text = GetParamText("PASSBD");
    if (text.View().empty() || text.View().front() == kProtectedMark) return false;
    const int clear = TextAsNumber(text.View());
    if (clear == 0) return false;
    SetParamText("PASSBD", String::Format("%c%d", kProtectedMark, ScramblePassword(clear)).View());
    return true;
}

LoginResult CheckLoginPassword(int employee, bool allow_override) {
    (void)ProtectOverridePassword();
    const LoginPrompts& prompts = Prompts();
    if (!prompts.ask_password) return LoginResult::Cancelled;
    const bool data_protection = GetParamInt("GDPRPW", 0) != 0;
    const bool counting = data_protection || GetParamInt("SECPAS", 0) != 0;
    int misses = counting ? StoredMisses(employee) : 0;
    auto finish = [&](LoginResult result) {
        if (counting) StoreMisses(employee, misses);
        return result;
    };

    if (counting) {
        const auto person = FindEmployee(employee);
        if (person && ReadStoredPassword(person->passwfo).password == 0) {
            if (!prompts.change_password || !prompts.change_password(employee)) return LoginResult::Cancelled;
            misses = 0;
        }
    }
    const int max_attempts = GetParamInt("MAXATP", kDefaultMaxAttempts);
    for (;;) {
        if (counting && misses >= max_attempts) {
            ReportCashError(ErrorType::Access,
                            Translate("The maximum number of login attempts has been reached"));
            return finish(LoginResult::AttemptsExhausted);
        }
        const int typed = prompts.ask_password(employee);
        if (typed == -1) return finish(LoginResult::Cancelled);
        if (allow_override && !data_protection) {
            const int override_password = OverridePassword();
            if (override_password != 0 && typed == override_password) return finish(LoginResult::Accepted);
        }
        const auto person = FindEmployee(employee);
        const StoredPassword stored = ReadStoredPassword(person ? person->passwfo : 0);
        if (typed != stored.password) {
            ReportCashError(ErrorType::Access, Translate("Invalid password"));
            ++misses;
            continue;
        }
        misses = 0;
        if (data_protection && (DigitCount(stored.password) < MinimumDigits() || stored.due_for_change)) {
            if (!prompts.change_password || !prompts.change_password(employee))
                return finish(LoginResult::Cancelled);
            continue;
        }
        return finish(LoginResult::Accepted);
    }
}

std::optional<String> PasswordChangeProblem(int employee, std::optional<int> old_password, int new_password,
                                            int repeated, std::string_view login_text) {
    const bool rules = GetParamInt("SECPAS", 0) != 0;
    if (DigitCount(new_password) < MinimumDigits())
        return TranslateFormat("Password must be at least %d digits long", MinimumDigits());
    if (new_password == 0 && rules) return String(Translate("Password cannot be null"));
    const auto person = FindEmployee(employee);
    const int stored = person ? person->passwfo : 0;
    const int current = ReadStoredPassword(stored).password;
    if (old_password && stored != kNoOldPassword && *old_password != current)
        return String(Translate("The old password is not valid"));
    if (rules && new_password == current)
        return String(Translate("The new password cannot have the same value as the current one"));
    if (rules && new_password == TextAsNumber(login_text))
        return String(Translate("The new password cannot be the same as the login"));
    if (new_password != repeated)
        return String(Translate("The new password and its confirmation do not match"));
    return std::nullopt;
}

bool StoreNewPassword(int employee, int new_password) {
    Table* employees = Employees();
    auto person = FindEmployee(employee);
    if (!employees || !person) return false;
    person->passwfo = ScramblePassword(new_password);
    if (employees->Update(&*person) != EditResult::Done) return false;
    (void)employees->Save();
    return true;
}
