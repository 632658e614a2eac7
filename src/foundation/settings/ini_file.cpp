#include "foundation/settings/ini_file.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

char FoldUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool HasSection(std::string_view entry) {
    size_t dot = entry.find('.');
    if (dot == std::string_view::npos) return false;
    size_t equals = entry.find('=');
    return equals == std::string_view::npos || dot < equals;
}

// Formats a key into a bounded buffer, as every getter and setter does.
struct KeyBuffer {
    char text[IniFile::kMaxKeyLength + 1];
    KeyBuffer(const char* format, va_list args) { std::vsnprintf(text, sizeof text, format, args); }
    std::string_view View() const { return text; }
};

bool EqualsNoCase(std::string_view a, const char* b) {
    size_t n = std::strlen(b);
    return a.size() == n && strncasecmp(a.data(), b, n) == 0;
}

// The value of an entry as a terminated text: it is the entry's tail.
const char* ValueText(const String& entry) {
    return entry.CStr() + (entry.Length() - IniFile::ValueOf(entry.View()).size());
}

}  // namespace

std::string_view IniFile::KeyOf(std::string_view entry) {
    size_t equals = entry.find('=');
    return equals == std::string_view::npos ? entry : entry.substr(0, equals);
}

std::string_view IniFile::ValueOf(std::string_view entry) {
    size_t equals = entry.find('=');
    return equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
}

int IniFile::KeyCompare(std::string_view probe, std::string_view entry) {
    // A key has a section when a dot comes before the '=' (or anywhere, with no '='), so the key
    // alone is searched for it.
    std::string_view a = KeyOf(entry), b = KeyOf(probe);
    const int probe_section = b.find('.') != std::string_view::npos;
    const int entry_section = a.find('.') != std::string_view::npos;
    if (probe_section != entry_section) return probe_section - entry_section;
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        auto x = static_cast<unsigned char>(FoldUpper(a[i]));
        auto y = static_cast<unsigned char>(FoldUpper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

namespace {
uint64_t lookups = 0;
}  // namespace

uint64_t IniFile::LookupCount() { return lookups; }

uint64_t IniFile::NextGeneration() {
    static uint64_t last = 0;
    return ++last;
}

IniFile::IniFile(IniFile&& other) noexcept
    : entries_(std::move(other.entries_)),
      change_count_(other.change_count_),
      saved_count_(other.saved_count_),
      generation_(other.generation_) {
    other.entries_.clear();
    other.generation_ = NextGeneration();
}

IniFile& IniFile::operator=(IniFile&& other) noexcept {
    if (this == &other) return *this;
    entries_ = std::move(other.entries_);
    change_count_ = other.change_count_;
    saved_count_ = other.saved_count_;
    generation_ = other.generation_;
    other.entries_.clear();
    other.generation_ = NextGeneration();
    return *this;
}

IniFile::Slot IniFile::Find(std::string_view key) const {
    ++lookups;
    auto it = std::lower_bound(
        entries_.begin(), entries_.end(), key,
        [](const String& entry, std::string_view k) { return KeyCompare(entry.View(), k) < 0; });
    bool found = it != entries_.end() && KeyCompare(key, it->View()) == 0;
    return {static_cast<size_t>(it - entries_.begin()), found};
}

const String* IniFile::FindEntry(std::string_view key) const {
    Slot slot = Find(key);
    return slot.found ? &entries_[slot.index] : nullptr;
}

void IniFile::LoadText(std::string_view text) {
    entries_.clear();
    String section;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, std::min<size_t>(end - start, kMaxLineLength));
        start = end + 1;

        if (!line.empty() && line[0] == ';') continue;
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.remove_suffix(1);
        if (line.empty()) continue;

        if (line[0] == '[' && line.find(']') != std::string_view::npos) {
            std::string_view name = line.substr(1, line.find(']') - 1);
            section = String(name.substr(0, 127));
            continue;
        }
        if (section.IsEmpty()) {
            entries_.emplace_back(line);
        } else {
            String entry = section;
            entry.AppendChar('.').Append(line);
            entries_.push_back(std::move(entry));
        }
    }

    // One entry per key: of the lines that name the same key, the last one stays.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const String& a, const String& b) { return KeyCompare(a.View(), b.View()) < 0; });
    std::vector<String> unique;
    unique.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        bool same_as_next =
            i + 1 < entries_.size() && KeyCompare(entries_[i].View(), entries_[i + 1].View()) == 0;
        if (!same_as_next) unique.push_back(std::move(entries_[i]));
    }
    entries_ = std::move(unique);
    change_count_ = saved_count_ = 0;
    generation_ = NextGeneration();
}

String IniFile::SaveText() const {
    String text;
    std::string_view previous;
    for (const String& entry : entries_) {
        std::string_view view = entry.View();
        if (HasSection(view)) {
            size_t dot = view.find('.');
            std::string_view section = view.substr(0, dot);
            if (section != previous) {
                text.AppendChar('[').Append(section).Append(std::string_view("]\r\n"));
                previous = section;
            }
            text.Append(view.substr(dot + 1)).Append(std::string_view("\r\n"));
        } else {
            text.Append(view).Append(std::string_view("\r\n"));
        }
    }
    return text;
}

void IniFile::Set(std::string_view key, const char* value) {
    Slot slot = Find(key);
    if (value) {
        if (slot.found && ValueOf(entries_[slot.index].View()) == value) return;
        String entry(key);
        entry.AppendChar('=').AppendText(value);
        if (slot.found)
            entries_[slot.index] = std::move(entry);
        else
            entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(slot.index), std::move(entry));
    } else if (slot.found) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(slot.index));
    }
    ++change_count_;
    generation_ = NextGeneration();
}

void IniFile::SetText(const char* value, const char* key_format, ...) {
    va_list args;
    va_start(args, key_format);
    KeyBuffer key(key_format, args);
    va_end(args);
    Set(key.View(), value);
}

void IniFile::SetInt(int value, const char* key_format, ...) {
    va_list args;
    va_start(args, key_format);
    KeyBuffer key(key_format, args);
    va_end(args);
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    Set(key.View(), text);
}

void IniFile::SetFloat(double value, const char* key_format, ...) {
    va_list args;
    va_start(args, key_format);
    KeyBuffer key(key_format, args);
    va_end(args);
    Set(key.View(), String::Format("%f", value).CStr());
}

void IniFile::Remove(const char* key_format, ...) {
    va_list args;
    va_start(args, key_format);
    KeyBuffer key(key_format, args);
    va_end(args);
    Set(key.View(), nullptr);
}

std::optional<String> IniFile::Get(const char* key_format, ...) const {
    va_list args;
    va_start(args, key_format);
    KeyBuffer key(key_format, args);
    va_end(args);
    const String* entry = FindEntry(key.View());
    if (!entry) return std::nullopt;
    return String(ValueOf(entry->View()));
}

String IniFile::GetText(const char* key_format, ...) const {
    va_list args;
    va_start(args, key_format);
    KeyBuffer key(key_format, args);
    va_end(args);
    const String* entry = FindEntry(key.View());
    return entry ? String(ValueOf(entry->View())) : String();
}

namespace {

// text is terminated right after its view.
int TerminatedValueToInt(const char* text, std::string_view view) {
    if (EqualsNoCase(view, "YES") || EqualsNoCase(view, "LINUX")) return 1;
    if (EqualsNoCase(view, "NO")) return 0;
    return static_cast<int>(std::strtol(text, nullptr, 0));
}

}  // namespace

int IniValueToInt(std::string_view text) {
    String terminated(text);
    return TerminatedValueToInt(terminated.CStr(), text);
}

int IniFile::GetInt(const char* key_format, ...) const {
    va_list args;
    va_start(args, key_format);
    KeyBuffer key(key_format, args);
    va_end(args);
    const String* entry = FindEntry(key.View());
    return entry ? TerminatedValueToInt(ValueText(*entry), ValueOf(entry->View())) : 0;
}

double IniFile::GetFloat(const char* key_format, ...) const {
    va_list args;
    va_start(args, key_format);
    KeyBuffer key(key_format, args);
    va_end(args);
    const String* entry = FindEntry(key.View());
    return entry ? std::strtod(ValueText(*entry), nullptr) : 0.0;
}

bool IniFile::Has(const char* key_format, ...) const {
    va_list args;
    va_start(args, key_format);
    KeyBuffer key(key_format, args);
    va_end(args);
    return FindEntry(key.View()) != nullptr;
}

String IniFile::GetScoped(const char* scope, const char* name) const {
    char key[kMaxKeyLength + 1];
    std::snprintf(key, sizeof key, "%s.%s", scope, name);
    const String* entry = FindEntry(key);
    if (!entry) entry = FindEntry(name);
    return entry ? String(ValueOf(entry->View())) : String();
}

int IniFile::GetScopedInt(const char* scope, const char* name) const {
    return static_cast<int>(std::strtol(GetScoped(scope, name).CStr(), nullptr, 10));
}

double IniFile::GetScopedFloat(const char* scope, const char* name) const {
    return std::strtod(GetScoped(scope, name).CStr(), nullptr);
}
