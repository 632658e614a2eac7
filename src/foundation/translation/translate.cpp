#include "foundation/translation/translate.h"

#include <strings.h>

#include <cstdarg>

namespace {

LanguageChangeListener& ChangeListener() {
    static LanguageChangeListener listener;
    return listener;
}

}  // namespace

Dictionary& GlobalDictionary() {
    static Dictionary dictionary;
    return dictionary;
}

const char* Translate(const char* text) { return GlobalDictionary().Translate(text); }

const char* TranslateTo(const char* text, std::string_view code) {
    return GlobalDictionary().TranslateTo(text, code);
}

String TranslateFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    String text = String::FormatV(Translate(format), args);
    va_end(args);
    return text;
}

bool SetLanguage(std::string_view code, bool redraw) {
    Dictionary& dictionary = GlobalDictionary();
    String old_code = dictionary.CurrentCode();
    if (!old_code.IsEmpty() && old_code.Length() == static_cast<int>(code.size()) &&
        strncasecmp(old_code.CStr(), code.data(), code.size()) == 0)
        return true;
    if (!old_code.IsEmpty() && redraw && ChangeListener()) ChangeListener()(old_code, String(code));
    return dictionary.SelectLanguage(code);
}

void LoadDictionary() {
    (void)GlobalDictionary().LoadFile("config\\orvtsc00.dic");
    (void)GlobalDictionary().SelectLanguage("en-GB");
}

void SetLanguageChangeListener(LanguageChangeListener listener) { ChangeListener() = std::move(listener); }
