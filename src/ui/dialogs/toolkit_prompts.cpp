#include "ui/dialogs/toolkit_prompts.h"

#include <cstdlib>

#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/message_boxes.h"

bool ToolkitFilePrompts::ErrorBox(ErrorType type, const String& text) {
    return ::ErrorBox(type, text.CStr()) != 0;
}

void ToolkitFilePrompts::EndProgram() {
    if (shutdown_) shutdown_();
    std::exit(EXIT_FAILURE);
}

int AskStoreZoneNumber(const char* title) { return InputNumberBox(title, 0, 0, true, false); }
