#include "api/oserver/classes/server_clipboard.h"

#include "ui/display/system_display.h"

void PutScreenClipboard(std::string_view text) { SetClipboardText(text); }

String ScreenClipboard() { return ClipboardText(); }
