#include "foundation/translation/dictionary.h"

#include "foundation/codepage/code_pages.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

bool SameCode(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

String Dictionary::Unescape(std::string_view text) {
    String out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == '\\' || next == 't' || next == 'n') {
                out.AppendChar(next == '\\' ? '\\' : next == 't' ? '\t' : '\n');
                ++i;
                continue;
            }
        }
        out.AppendChar(c);
    }
    return out;
}

void Dictionary::Clear() {
    natives_.clear();
    languages_.clear();
    current_ = -1;
    cut_fallbacks_.clear();
}

void Dictionary::Load(const std::vector<SourceEntry>& entries) {
    Clear();
    struct Kept {
        String key;
        const SourceEntry* source;
    };
    std::vector<Kept> kept;
    for (const SourceEntry& entry : entries) {
        if (!entry.has_translations || entry.native.IsEmpty()) continue;
        String key = entry.native;
        if (!entry.context.IsEmpty()) key.AppendChar('\a').Append(entry.context);
        if (key.Length() > kMaxKeyLength) key = String(key.View().substr(0, kMaxKeyLength));
        kept.push_back({Unescape(key.View()), &entry});
        for (const auto& [code, text] : entry.translations) {
            if (!FindLanguage(code.View())) {
                String short_code =
                    code.Length() > kMaxCodeLength ? String(code.View().substr(0, kMaxCodeLength)) : code;
                languages_.push_back({short_code, {}});
            }
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Kept& a, const Kept& b) { return a.key.View() < b.key.View(); });

    natives_.reserve(kept.size());
    for (const Kept& k : kept) natives_.push_back(k.key);
    for (Language& language : languages_) {
        language.translations.reserve(kept.size());
        for (const Kept& k : kept) {
            String translation;
            for (const auto& [code, text] : k.source->translations) {
                if (code.View().substr(0, kMaxCodeLength) == language.code.View()) {
                    translation = Utf8ToProgram(Unescape(text.View()).View());
                    break;
                }
            }
            language.translations.push_back(std::move(translation));
        }
    }
}

const Dictionary::Language* Dictionary::FindLanguage(std::string_view code) const {
    for (const Language& language : languages_) {
        if (SameCode(language.code.View(), code)) return &language;
    }
    return nullptr;
}

bool Dictionary::SelectLanguage(std::string_view code) {
    const Language* language = FindLanguage(code);
    if (!language) return false;
    current_ = static_cast<int>(language - languages_.data());
    return true;
}

String Dictionary::CurrentCode() const { return current_ < 0 ? String() : languages_[current_].code; }

std::vector<String> Dictionary::LanguageCodes() const {
    std::vector<String> codes;
    for (const Language& language : languages_) codes.push_back(language.code);
    return codes;
}

const char* Dictionary::TranslateIn(const Language* language, const char* text) const {
    std::string_view wanted(text);
    if (language) {
        auto it =
            std::lower_bound(natives_.begin(), natives_.end(), wanted,
                             [](const String& native, std::string_view t) { return native.View() < t; });
        if (it != natives_.end() && it->View() == wanted) {
            const String& translation = language->translations[static_cast<size_t>(it - natives_.begin())];
            if (!translation.IsEmpty()) return translation.CStr();
        }
    }
    const char* bel = std::strchr(text, '\a');
    if (!bel) return text;
    auto found = cut_fallbacks_.find(wanted);
    if (found == cut_fallbacks_.end())
        found = cut_fallbacks_.emplace(std::string(wanted), String(text, static_cast<int>(bel - text))).first;
    return found->second.CStr();
}

const char* Dictionary::Translate(const char* text) const {
    return TranslateIn(current_ < 0 ? nullptr : &languages_[current_], text);
}

const char* Dictionary::TranslateTo(const char* text, std::string_view code) const {
    return TranslateIn(FindLanguage(code), text);
}

std::optional<String> Dictionary::NativeOf(std::string_view translated, std::string_view code) const {
    const Language* language = FindLanguage(code);
    if (!language) return std::nullopt;
    for (size_t i = 0; i < natives_.size(); ++i) {
        if (!language->translations[i].IsEmpty() && language->translations[i].View() == translated)
            return natives_[i];
    }
    return std::nullopt;
}
