#pragma once
// The key tools behind the command-line words that encrypt, decrypt or generate the keys of the
// loyalty service, the built-in server's service and the data integration. This system has no such
// keys: each tool does nothing and the program then ends with status 0.
#include "foundation/text/string.h"

void KeyToolEncrypt(const String& text, const String& stored_key);
void KeyToolDecrypt(const String& text);
void KeyToolGenerate();
