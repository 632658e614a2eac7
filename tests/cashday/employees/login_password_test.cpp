/*
 * Drives the login password check with scripted answers, and covers the override password, the
 * rules for a new password, the layout and contents of the employee chooser, and the request code
 * slots. The login tests replace the program's password prompts with callbacks that read from a
 * list, so no screen is needed. Stored state matters between calls: wrong passwords are counted
 * for each employee, and a changed password is read back at the next question.
 */
#include "cashday/employees/login_password.h"

#include "cashday/employees/employee_chooser.h"
#include "cashday/employees/request_codes.h"

#include "cashday/support/cash_day_rig.h"
#include "data/access/password_scramble.h"
#include "data/params/parameters.h"

namespace {

// Answers the password screen from a list; -1 once it runs out.
struct PasswordScreen {
    // The passwords to give, in order.
    std::vector<int> typed;
    // Index of the next answer and also the number of answers given. It stays put once the list is
    // used up, so the -1 answers are not counted.
    size_t asked = 0;
    int changes = 0;
    bool change_succeeds = true;

    // The callbacks keep a pointer to this object, so it must stay alive and in place while they
    // are set. Connecting a second screen replaces the first one's callbacks.
    void Connect() {
        SetLoginPrompts({[this](int) { return asked < typed.size() ? typed[asked++] : -1; },
                         [this](int) {
                             ++changes;
                             return change_succeeds;
                         }});
    }
    // Takes the callbacks out before the object they point to is gone.
    ~PasswordScreen() { SetLoginPrompts({}); }
};

// An employee without a record has no misses.
int Misses(CashDayRig& rig, int employee) {
    const auto record = rig.tables.Of<PasswordMissesRecord>().GetByCode<PasswordMissesRecord>(employee);
    return record ? record->misses : 0;
}

}  // namespace

TEST(LoginPassword, RightPasswordAfterAWrongOne) {
    CashDayRig rig;
    rig.Employee(5, "Ana", 0.0, ScramblePassword(4321));
    PasswordScreen screen{{1111, 4321}};
    screen.Connect();
    EXPECT_EQ(CheckLoginPassword(5, false), LoginResult::Accepted);
    EXPECT_THAT(rig.boxes, testing::ElementsAre("Invalid password"));
    // Both answers are used up, so the prompt returns -1, which counts as leaving the screen.
    EXPECT_EQ(CheckLoginPassword(5, false), LoginResult::Cancelled);  // the screen was left
}

TEST(LoginPassword, TenWrongPasswordsLockTheEmployeeOut) {
    CashDayRig rig;
    rig.Param("SECPAS", 1);
    rig.Employee(5, "Ana", 0.0, ScramblePassword(4321));
    // The round brackets give ten answers of 1; braces would give the two answers 10 and 1.
    PasswordScreen screen{std::vector<int>(10, 1)};
    screen.Connect();
    EXPECT_EQ(CheckLoginPassword(5, false), LoginResult::AttemptsExhausted);
    EXPECT_EQ(screen.asked, 10u);
    EXPECT_EQ(Misses(rig, 5), 10);

    // The stored misses decide before the prompt is reached, so even the right password is not
    // asked for.
    PasswordScreen later{{4321}};
    later.Connect();
    EXPECT_EQ(CheckLoginPassword(5, false), LoginResult::AttemptsExhausted);
    EXPECT_EQ(later.asked, 0u);
}

TEST(LoginPassword, ShortPasswordMustBeChangedUnderDataProtection) {
    CashDayRig rig;
    rig.Param("GDPRPW", 1);
    rig.Param("MINPSW", 7);  // passwords have at most 7 digits
    rig.Employee(5, "Ana", 0.0, ScramblePassword(123456));
    PasswordScreen screen{{123456, 1234567}};
    // Connect is not used here because its change callback stores nothing. The 6-digit password is
    // right but below the minimum of 7, so the callback must really save 1234567 for the second
    // answer to match.
    SetLoginPrompts(
        {[&](int) { return screen.asked < screen.typed.size() ? screen.typed[screen.asked++] : -1; },
         [&](int employee) {
             ++screen.changes;
             return StoreNewPassword(employee, 1234567);
         }});
    EXPECT_EQ(CheckLoginPassword(5, false), LoginResult::Accepted);
    EXPECT_EQ(screen.changes, 1);
    EXPECT_EQ(screen.asked, 2u);  // asked again after the change
}

TEST(LoginPassword, OverridePasswordIsKeptProtected) {
    CashDayRig rig;
    rig.Param("PASSBD", 0, "777123");
    rig.Employee(5, "Ana", 0.0, ScramblePassword(4321));

    EXPECT_TRUE(ProtectOverridePassword());
    const String stored = GetParamText("PASSBD");
    EXPECT_EQ(stored.View().front(), '#');
    EXPECT_EQ(stored.View().find("777123"), std::string_view::npos);
    // The stored form can be turned back into the number, while the clear digits no longer appear
    // in it.
    EXPECT_EQ(OverridePassword(), 777123);
    EXPECT_FALSE(ProtectOverridePassword());  // already protected

    // Without permission the override is just another wrong password: both answers miss, then the
    // empty list cancels.
    PasswordScreen screen{{777123, 777123}};
    screen.Connect();
    EXPECT_EQ(CheckLoginPassword(5, false), LoginResult::Cancelled);  // not allowed: wrong twice
    PasswordScreen allowed{{777123}};
    allowed.Connect();
    EXPECT_EQ(CheckLoginPassword(5, true), LoginResult::Accepted);

    // With this parameter set, the override is rejected even where the caller allows it.
    rig.Param("GDPRPW", 1);
    PasswordScreen barred{{777123}};
    barred.Connect();
    EXPECT_EQ(CheckLoginPassword(5, true), LoginResult::Cancelled);
}

TEST(LoginPassword, OnlyTheMasterConvertsAClearOverride) {
    CashDayRig rig;
    rig.Param("PASSBD", 0, "4040");
    // The terminal number is global, so it is set back to 1 at the end. The checks in between are
    // EXPECT, which carry on after a failure and so still reach that line.
    ThisTerminal.number = 2;
    EXPECT_FALSE(ProtectOverridePassword());
    EXPECT_STREQ(GetParamText("PASSBD").CStr(), "4040");
    EXPECT_EQ(OverridePassword(), 4040);
    ThisTerminal.number = 1;
}

TEST(LoginPassword, NewPasswordRules) {
    CashDayRig rig;
    rig.Param("SECPAS", 1);
    rig.Param("MINPSW", 4);
    rig.Employee(5, "Ana", 0.0, ScramblePassword(4321));
    struct Case {
        std::optional<int> old_password;
        int new_password, repeated;
        const char* login;
        const char* problem;
    } cases[] = {
        {4321, 123, 123, "5", "Password must be at least 4 digits long"},
        {1111, 5555, 5555, "5", "The old password is not valid"},
        {4321, 4321, 4321, "5", "The new password cannot have the same value as the current one"},
        {4321, 5000, 5000, "5000", "The new password cannot be the same as the login"},
        {4321, 5555, 5556, "5", "The new password and its confirmation do not match"},
        {std::nullopt, 5555, 5555, "5", nullptr},
    };
    // Each case breaks one rule, except the last, which gives no old password and so skips that
    // comparison. The login is compared as a number's text: 5000 clashes with "5000".
    for (const Case& c : cases) {
        const auto problem = PasswordChangeProblem(5, c.old_password, c.new_password, c.repeated, c.login);
        if (c.problem) {
            ASSERT_TRUE(problem.has_value()) << c.problem;
            EXPECT_STREQ(problem->CStr(), c.problem);
        } else {
            // The streamed text is evaluated only when the expectation fails, which is when there
            // is a problem to read.
            EXPECT_FALSE(problem.has_value()) << problem->CStr();
        }
    }
    EXPECT_TRUE(StoreNewPassword(5, 5555));
    EXPECT_EQ(UnscramblePassword(rig.tables.Of<EmployeeRecord>().GetByCode<EmployeeRecord>(5)->passwfo),
              5555);
}

TEST(EmployeeChooser, PagesAreFilledEvenly) {
    struct Case {
        int employees, pages, per_page, height;
    } cases[] = {{1, 1, 4, 17}, {24, 1, 24, 52}, {25, 2, 16, 38}, {49, 3, 20, 45}};
    // Employees are spread over the pages and each page is rounded up to full rows of four: 25 on
    // 2 pages need 13 each, hence 16 rather than 24 and 1. The height is 7 for each row plus 10,
    // so 16 buttons give 4 * 7 + 10 = 38.
    for (const Case& c : cases) {
        const ChooserLayout layout = LayoutChooser(c.employees);
        EXPECT_EQ(layout.pages, c.pages) << c.employees;
        EXPECT_EQ(layout.buttons_per_page, c.per_page) << c.employees;
        EXPECT_EQ(layout.window_height, c.height) << c.employees;
    }
}

TEST(EmployeeChooser, QualifyingEmployees) {
    CashDayRig rig;
    rig.Employee(5, "Ana");
    rig.Employee(6, "Rui");
    rig.Employee(7, "Eva");
    EmployeeRecord gone = *rig.tables.Of<EmployeeRecord>().GetByCode<EmployeeRecord>(7);
    // A deleted employee stays in the table as a marked record, so the count has to skip it: 2 of
    // 3 remain.
    gone.deleted = 1;
    rig.tables.Put(gone);
    CurSessionRecord session;
    session.codigo = 6;
    session.numero = 1;
    rig.tables.Put(session);
    EXPECT_EQ(CountEmployeesWithAccess(300), 2);
    EXPECT_EQ(CountClockedInWithAccess(300), 1);
    EXPECT_THAT(EmployeesWithAccess(300, true), testing::ElementsAre(6));
}

TEST(RequestCodes, AllSlotsAreRewrittenTogether) {
    CashDayRig rig;
    ShortEmployeeCodeRecord stale;
    stale.slot = 4;
    stale.code = 9;
    rig.tables.Put(stale);
    RequestCodeSlots slots = ReadRequestCodes();
    EXPECT_EQ(slots[4], 9);
    slots[4] = 0;
    slots[91] = 5;
    // Writing stores the empty slots too. That is why the table ends with a row for every slot,
    // and why the stale code 9 is overwritten with 0 instead of surviving.
    WriteRequestCodes(slots);
    Table& table = rig.tables.Of<ShortEmployeeCodeRecord>();
    EXPECT_EQ(table.Count(), kRequestSlots);
    EXPECT_EQ(table.GetByCode<ShortEmployeeCodeRecord>(4)->code, 0);
    EXPECT_EQ(table.GetByCode<ShortEmployeeCodeRecord>(91)->code, 5);
}
