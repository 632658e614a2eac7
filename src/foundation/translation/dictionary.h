#pragma once
// Dictionary: native (English) texts and their translations in any number of languages. A native
// text may carry a context after a BEL character (code 7), so that one word can translate
// differently in different places; the context never shows when there is no translation.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

class XmlNode;

class Dictionary {
  public:
    // One entry as a dictionary file states it: texts still escaped ("\\", "\t", "\n"), translations
    // in UTF-8, keyed by language code.
    struct SourceEntry {
        String native;
        String context;
        bool has_translations = false;
        std::vector<std::pair<String, String>> translations;
    };

    // Longest key (native, BEL and context).
    static constexpr int kMaxKeyLength = 255;
    // Longest language code.
    static constexpr int kMaxCodeLength = 31;

    // Replaces the contents. Entries without native text or without translations are ignored;
    // languages are kept in order of first appearance. No language is current afterwards.
    void Load(const std::vector<SourceEntry>& entries);
    // Replaces the contents from a dictionary tree: every child of the root is one entry with the
    // children "native", optionally "context", and "trans" holding one child per language code.
    void LoadXml(const XmlNode& tree);
    // Reads a dictionary file (any tree form). A missing file leaves the dictionary empty and gives
    // false; a broken one also queues the parse error.
    bool LoadFile(const char* name);
    void Clear();

    // Makes the language with this code (any case) current; false, with the current language kept,
    // when the dictionary has no such language.
    [[nodiscard]] bool SelectLanguage(std::string_view code);
    // The current language's code, or "" when none is current.
    String CurrentCode() const;

    // The current language's translation of text, else text cut at its first BEL. The result stays
    // valid until the dictionary is loaded or cleared again, or as long as text when it is returned.
    const char* Translate(const char* text) const;
    // The same in the language named by code (any case); an unknown code gives the fallback.
    const char* TranslateTo(const char* text, std::string_view code) const;
    // The native key whose translation in that language is exactly text, or nullopt.
    std::optional<String> NativeOf(std::string_view translated, std::string_view code) const;

    // The language codes in order of first appearance.
    std::vector<String> LanguageCodes() const;
    size_t NativeCount() const { return natives_.size(); }

    // Turns the escapes "\\", "\t" and "\n" into a backslash, a tab and a line feed.
    static String Unescape(std::string_view text);

  private:
    struct Language {
        String code;
        // Parallel to natives_; an empty text means no translation.
        std::vector<String> translations;
    };
    const Language* FindLanguage(std::string_view code) const;
    const char* TranslateIn(const Language* language, const char* text) const;

    std::vector<String> natives_;
    std::vector<Language> languages_;
    int current_ = -1;
    // Fallback texts cut at their BEL, kept so that the pointers Translate returns stay valid.
    mutable std::map<std::string, String, std::less<>> cut_fallbacks_;
};
