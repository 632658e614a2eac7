#pragma once
// Small modal dialogs of the cash machines' operator menus, laid out by their callers:
// - a list chooser (a list of items with codes, OK and Cancel);
// - an amount prompt (a money field, an optional label, OK enabled only while the rule allows);
// - a button menu (buttons with captions, places and access codes, each with its action).
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "foundation/text/string.h"

struct CashRect {
    int left = 0;
    int top = 0;
    int width = 10;
    int height = 6;
};

struct CashChoice {
    const char* text;  // native, translated when shown
    int code;
};

struct CashListChooser {
    const char* title = "";
    CashRect window{1, 1, 50, 16};
    CashRect list{1, 1, 48, 8};
    CashRect ok{39, 10, 10, 6};
    CashRect cancel{28, 10, 10, 6};
    std::span<const CashChoice> choices;
    int selected = -1;  // the code shown chosen first; -1 the first item
};
// The chosen code, or nullopt on Cancel or a forced exit.
std::optional<int> RunCashListChooser(const CashListChooser& chooser);

struct CashAmountPrompt {
    const char* title = "";
    CashRect window{10, 10, 45, 14};
    const char* label = nullptr;  // shown at label_at when set
    CashRect label_at{1, 2, 40, 3};
    const char* caption = "Amount";
    CashRect field{1, 6, 20, 0};
    CashRect ok{34, 6, 10, 6};
    CashRect cancel{23, 6, 10, 6};
    double value = 0;
    // Whether OK may be pressed for a value; above 0 unless told otherwise.
    std::function<bool(double value)> allows;
};
// The amount, or nullopt on Cancel or a forced exit.
std::optional<double> RunCashAmountPrompt(const CashAmountPrompt& prompt);
// The rule of a prompt: its own, else above 0.
bool CashAmountAllowed(const CashAmountPrompt& prompt, double value);

struct CashMenuButton {
    int code;
    const char* caption;  // a '\' breaks the line
    int left, top;
    int access;       // operation code the employee needs; 0 none
    const char* log;  // logged (device category) when pressed and allowed; null none
    std::function<void()> action;
};
struct CashButtonMenu {
    const char* title = "";
    CashRect window{0, 0, 55, 55};
    int button_width = 15;
    int button_height = 8;
    std::span<const CashMenuButton> buttons;
    bool enabled = true;  // false shows every button disabled (a machine that does not answer)
    // Whether the employee may do the operation; the access checks unless a test answers.
    std::function<bool(int access)> may_do;
};
// Runs until the escape bar or a toolbar key; a refused button queues "User has no access to
// execute this function!" and does nothing else.
void RunCashButtonMenu(const CashButtonMenu& menu);
// What a press of the button with that code does (used by the loop and the tests): false when it
// was refused.
bool PressCashMenuButton(const CashButtonMenu& menu, int code);
