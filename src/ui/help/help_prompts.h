#pragma once
// The message boxes that the help viewer and editor open. The message-box module connects them at
// start-up; until then an error or warning is queued for the toolkit to show, and a question is
// answered no, so that nothing is deleted unasked.
#include <functional>

#include "foundation/core/error_types.h"

struct HelpPrompts {
    std::function<void(ErrorType type, const char* text)> error;
    std::function<void(const char* text)> warning;
    // True when the user confirmed.
    std::function<bool(const char* text)> confirm;
};
void SetHelpPrompts(HelpPrompts prompts);

void ShowHelpError(ErrorType type, const char* text);
void ShowHelpWarning(const char* text);
bool ConfirmHelp(const char* text);
