#include "ui/help/help_prompts.h"

#include <utility>

#include "foundation/messages/message_queue.h"

namespace {
HelpPrompts& Prompts() {
    static HelpPrompts prompts;
    return prompts;
}
}  // namespace

void SetHelpPrompts(HelpPrompts prompts) { Prompts() = std::move(prompts); }

void ShowHelpError(ErrorType type, const char* text) {
    if (Prompts().error)
        Prompts().error(type, text);
    else
        QueueError(type, text);
}

void ShowHelpWarning(const char* text) {
    if (Prompts().warning)
        Prompts().warning(text);
    else
        QueueWarning(text);
}

bool ConfirmHelp(const char* text) { return Prompts().confirm && Prompts().confirm(text); }
