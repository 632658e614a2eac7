#include "foundation/translation/translate.h"

#include <strings.h>

#include <cstdarg>
#include <cstring>

namespace {

LanguageChangeListener& ChangeListener() {
    static LanguageChangeListener listener;
    return listener;
}

// The arguments a printf format takes: per conversion its '*' widths, length letters and conversion
// letter; "%%" takes none.
String FormatArguments(const char* format) {
    String arguments;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (*++p == '%') continue;
        while (*p && std::strchr("-+ #0'", *p)) ++p;
        for (; *p && (std::strchr("*.", *p) || (*p >= '0' && *p <= '9')); ++p)
            if (*p == '*') arguments.AppendChar('*');
        for (; *p && std::strchr("hlLqjzt", *p); ++p) arguments.AppendChar(*p);
        if (!*p) break;
        arguments.AppendChar(*p).AppendChar(' ');
    }
    return arguments;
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
    // A translation that asks for other arguments than its native text would read the wrong ones,
    // so the native text (without its context) is used instead.
    const char* bel = std::strchr(format, '\a');
    String native = bel ? String(format, static_cast<int>(bel - format)) : String(format);
    const char* translated = Translate(format);
    if (FormatArguments(translated) != FormatArguments(native.CStr())) translated = native.CStr();
    va_list args;
    va_start(args, format);
    String text = String::FormatV(translated, args);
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
