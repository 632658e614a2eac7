#pragma once
// The screen's clipboard for the server's SetClipboard and GetClipboard: under X11 the setter also
// claims the selection and the getter first takes another program's text.
#include <string_view>

#include "foundation/text/string.h"

void PutScreenClipboard(std::string_view text);
String ScreenClipboard();
