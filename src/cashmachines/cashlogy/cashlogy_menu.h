#pragma once
// The parts of the Cashlogy operator menu that act without a window of their own.
#include <functional>
#include <optional>

class CashlogyMachine;

// What a press of the menu's code does, after its access check (may_do answers it; the employee's
// rights when empty). choose_mode asks for the inventory mode. page follows the page buttons.
// False when refused or unknown.
bool PressCashlogyMenu(CashlogyMachine& machine, int code, const std::function<bool(int access)>& may_do,
                       const std::function<std::optional<int>()>& choose_mode, int& page);
// "Please Wait..." until the operation ends; after 120 s it offers to abort, which makes the
// machine idle.
void RunCashlogyWaitBox(CashlogyMachine& machine);
// The Fund button: the fund file's value, edited and written back on OK.
void RunCashlogyFundDialog();
