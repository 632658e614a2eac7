#pragma once
// The numeric password entry and the password change, the screens behind CheckLoginPassword
// (connected by ConnectPasswordDialogs).
#include <string_view>

// The typed password, or -1 when the screen was left. With an employee given, its button
// "Change password" opens ChangePassword first.
int AskPassword(std::string_view login_text, int employee);
// The "Change password" window; true when a new password was stored.
bool ChangePassword(int employee, std::string_view login_text);
// Makes these the screens of CheckLoginPassword.
void ConnectPasswordDialogs();
