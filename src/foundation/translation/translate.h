#pragma once
// Translation of the program's own texts into the current language.

// The current language's text for text, or text itself when the dictionary has none. The result
// stays valid until the dictionary is loaded again.
const char* Translate(const char* text);
