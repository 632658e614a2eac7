#pragma once
// The login password check with its attempt limit, the rules of a new password, and the site's
// override password.
//
// The override password (general parameter "PASSBD") is kept in the protected form of employee
// passwords behind the mark '#'; a clear number found there is converted by the master. The
// override is never shown or logged.
#include <functional>
#include <optional>

#include "foundation/text/string.h"

// The screens that the check needs; the employee screens connect them. ask returns the typed
// number, or -1 when the screen is left; change returns true when a new password was stored.
struct LoginPrompts {
    std::function<int(int employee)> ask_password;
    std::function<bool(int employee)> change_password;
};
void SetLoginPrompts(LoginPrompts prompts);

enum class [[nodiscard]] LoginResult : uint8_t{
    Accepted = 0,
    Cancelled = 1,
    AttemptsExhausted = 2,
};
// Asks the employee's password until it matches. Under "SECPAS" or "GDPRPW" failed attempts are
// counted in passwdmisses and "MAXATP" (default 10) of them lock the employee out; an employee
// without a password must set one first. With allow_override the override password is accepted
// too, unless "GDPRPW" is on.
LoginResult CheckLoginPassword(int employee, bool allow_override);

// The override password as a number; 0 for none.
int OverridePassword();
// On the master: a clear "PASSBD" is rewritten in its protected form. True when it was.
bool ProtectOverridePassword();

// Why a new password may not be stored, or nullopt when it may (the translated message of the
// password change). old_password is what was typed as the old one, unless that field is skipped;
// login_text is the text the employee logged in with.
std::optional<String> PasswordChangeProblem(int employee, std::optional<int> old_password, int new_password,
                                            int repeated, std::string_view login_text);
// Stores the new password of the employee in its protected form and saves the employee table.
bool StoreNewPassword(int employee, int new_password);
