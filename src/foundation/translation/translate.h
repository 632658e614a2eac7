#pragma once
// Translation of the program's own texts into the interface language. The global dictionary is
// loaded at start-up from "config\orvtsc00.dic"; until a language is selected every text comes back
// as written, without its context.
#include <functional>
#include <string_view>

#include "foundation/text/string.h"
#include "foundation/translation/dictionary.h"

// The dictionary of the program's texts.
Dictionary& GlobalDictionary();

// The current language's text for text, or text itself (cut at a context BEL) when the dictionary
// has none. The result stays valid until the dictionary is loaded again.
const char* Translate(const char* text);
// The same in the language named by code.
const char* TranslateTo(const char* text, std::string_view code);
// Translates the format, then formats the arguments into it.
String TranslateFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Loads the global dictionary from "config\orvtsc00.dic" (a missing or broken file leaves it
// empty) and selects "en-GB".
void LoadDictionary();
// Switches the interface language; nothing happens when code is already current (any case).
// With redraw set, the listener below re-translates what is on the screen. False when the
// dictionary has no such language.
bool SetLanguage(std::string_view code, bool redraw);

// Called by SetLanguage with redraw, before the switch, with the old and the new code; the window
// core connects it to re-translate its open windows.
using LanguageChangeListener = std::function<void(const String& old_code, const String& new_code)>;
void SetLanguageChangeListener(LanguageChangeListener listener);
