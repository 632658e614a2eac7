#include "ui/input/card_data.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/log/log.h"
#include "foundation/regex/regex.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "ui/input/key_ring.h"
#include "ui/input/keyboard_layout.h"

bool CardInputFiltering = true;

namespace {
constexpr int kTagRepeatTicks = 272;
constexpr int kSources = 100;
constexpr int kForcedEvents = 64;

CardSlot slot;
bool card_event = false;
int forced_events = 0;
bool sources[kSources] = {};

struct RememberedTag {
    int64_t code;
    int64_t ticks;
};
std::vector<RememberedTag>& Tags() {
    static std::vector<RememberedTag> tags;
    return tags;
}

bool IsBlank(const String& text) {
    for (int i = 0; i < text.Length(); ++i)
        if (!std::isspace(text.Byte(i))) return false;
    return true;
}

bool IsLengthModifier(char c) {
    return c == 'h' || c == 'l' || c == 'j' || c == 'z' || c == 't' || c == 'L' || c == 'q';
}

// Rewrites a formatted-input pattern so that its one integer conversion reads a 64-bit value.
// Refuses anything but literal text, "%%", suppressed conversions and exactly one integer one.
std::optional<std::pair<String, bool>> SafeScanPattern(const String& pattern) {
    String safe;
    int conversions = 0;
    bool is_unsigned = false;
    const char* p = pattern.CStr();
    while (*p) {
        if (*p != '%') {
            safe.AppendChar(*p++);
            continue;
        }
        ++p;
        if (*p == '%') {
            safe.Append("%%");
            ++p;
            continue;
        }
        const bool suppressed = *p == '*';
        if (suppressed) ++p;
        String width;
        while (*p >= '0' && *p <= '9') width.AppendChar(*p++);
        while (IsLengthModifier(*p)) ++p;
        const char conversion = *p;
        if (!conversion) return std::nullopt;
        ++p;
        if (suppressed) {
            if (!std::strchr("diouxXaAeEfFgGsc[", conversion)) return std::nullopt;
            safe.Append("%*").Append(width).AppendChar(conversion);
            if (conversion == '[') {
                // The set runs to the first ']' that is not its first member.
                if (*p == '^') safe.AppendChar(*p++);
                if (*p == ']') safe.AppendChar(*p++);
                while (*p && *p != ']') safe.AppendChar(*p++);
                if (*p != ']') return std::nullopt;
                safe.AppendChar(*p++);
            }
            continue;
        }
        if (!std::strchr("diouxX", conversion)) return std::nullopt;
        if (++conversions > 1) return std::nullopt;
        is_unsigned = conversion != 'd' && conversion != 'i';
        safe.AppendChar('%').Append(width).Append("ll").AppendChar(conversion);
    }
    if (conversions != 1) return std::nullopt;
    return std::make_pair(safe, is_unsigned);
}
}  // namespace

std::optional<int64_t> ScanWithPattern(const String& text, const String& pattern) {
    const auto safe = SafeScanPattern(pattern);
    if (!safe) return std::nullopt;
    if (safe->second) {
        unsigned long long value = 0;
        if (std::sscanf(text.CStr(), safe->first.CStr(), &value) != 1) return std::nullopt;
        return static_cast<int64_t>(value);
    }
    long long value = 0;
    if (std::sscanf(text.CStr(), safe->first.CStr(), &value) != 1) return std::nullopt;
    return static_cast<int64_t>(value);
}

std::optional<String> FormatWithPattern(const String& pattern, int64_t value) {
    String safe;
    int conversions = 0;
    const char* p = pattern.CStr();
    while (*p) {
        if (*p != '%') {
            safe.AppendChar(*p++);
            continue;
        }
        ++p;
        if (*p == '%') {
            safe.Append("%%");
            ++p;
            continue;
        }
        String spec("%");
        while (*p && std::strchr("-+ #0", *p)) spec.AppendChar(*p++);
        while (*p >= '0' && *p <= '9') spec.AppendChar(*p++);
        if (*p == '.') {
            spec.AppendChar(*p++);
            while (*p >= '0' && *p <= '9') spec.AppendChar(*p++);
        }
        while (IsLengthModifier(*p)) ++p;
        const char conversion = *p;
        if (!conversion || !std::strchr("diouxX", conversion)) return std::nullopt;
        ++p;
        if (++conversions > 1) return std::nullopt;
        safe.Append(spec).Append("ll").AppendChar(conversion);
    }
    if (conversions != 1) return std::nullopt;
    String out;
    out.AppendFormat(safe.CStr(), static_cast<long long>(value));
    return out;
}

String ApplyCardFilter(const String& text, const CardFilter& filter) {
    if (IsBlank(filter.input)) return text;
    if (filter.regex) {
        Regex regex(filter.input);
        if (!regex.IsValid() || IsBlank(filter.output)) return text;
        RegexMatch match(regex, text);
        if (!match.Matched()) return text;
        const String expanded = match.Expand(filter.output.View());
        String number;
        number.AppendFormat("%" PRIu64, expanded.ToUInt64());
        return number;
    }
    if (filter.input.Length() == 8 && filter.input.StartsWith("__END__")) {
        const int cut = text.Find(std::string_view(filter.input.CStr() + 7, 1));
        return cut < 0 ? text : String(text.View().substr(0, cut));
    }
    const auto value = ScanWithPattern(text, filter.input);
    if (!value || IsBlank(filter.output)) return text;
    const auto formatted = FormatWithPattern(filter.output, *value);
    return formatted ? *formatted : text;
}

String MaskCardText(std::string_view text, int type) {
    if (type == kCardBarCode) return String(text);
    String masked;
    const size_t shown = text.size() > 8 ? 4 : 0;
    for (size_t i = 0; i < text.size(); ++i) masked.AppendChar(i + shown < text.size() ? '*' : text[i]);
    return masked;
}

const CardSlot& CardData() { return slot; }

namespace {
// This terminal's parameter record whose code begins with "BR" and whose text is the read.
std::optional<int> KeyParameterFor(const String& text) {
    const Table* table = ParamTable();
    if (!table) return std::nullopt;
    for (const RecordRef& ref : table->Records()) {
        ParamRecord record;
        std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
        if (record.codigo != ThisTerminal.number) continue;
        const std::string_view code(record.tipo, strnlen(record.tipo, sizeof record.tipo));
        if (!code.starts_with("BR")) continue;
        String value(std::string_view(record.dscr, strnlen(record.dscr, sizeof record.dscr)));
        value.TrimRight();
        if (!value.EqualsNoCase(text)) continue;
        return static_cast<int>(String(code.substr(2, 4)).ToInt());
    }
    return std::nullopt;
}
}  // namespace

void InjectCardData(std::string_view text, int type, int source) {
    if (text.empty()) return;
    // Drivers pass -1 for "no source".
    if (source >= 0 && source < kSources) sources[source] = true;
    // Card numbers, key ids and bar codes name people and their money: only the length is logged.
    Log(LogCategory::Debug, 5, "card read: %d characters (%d %d)", static_cast<int>(text.size()), type,
        source);
    slot.text = String(text.substr(0, CardSlot::kMaxText));
    slot.type = type;

    if (CardInputFiltering && (type == kCardMagnetic || type == kCardBarCode)) {
        const char* suffix = type == kCardMagnetic ? "MG" : "BR";
        CardFilter filter;
        filter.input = GetTerminalParamText(String("FLTI").Append(suffix).View());
        filter.regex = GetTerminalParamInt(String("FLTR").Append(suffix).View(), 0) != 0;
        filter.output = GetTerminalParamText(String("FLTO").Append(suffix).View());
        slot.text = ApplyCardFilter(slot.text, filter);
    }
    slot.pending = true;

    if (const auto key = KeyParameterFor(slot.text)) {
        PushKey(*key, KeyChar(*key));
        slot.pending = false;
        return;
    }
    card_event = true;
}

void ClearCardData() {
    slot.pending = false;
    slot.type = 0;
    slot.text.Clear();
}

bool CardDataPending() {
    if (!slot.pending) return false;
    if (slot.type != kCardTag) return true;
    const int64_t number = CardDataNumber();
    if (number == 0) return false;
    for (const RememberedTag& tag : Tags()) {
        if (tag.code == number && GetTicks() - tag.ticks < kTagRepeatTicks) {
            ClearCardData();
            return false;
        }
    }
    return true;
}

const String& CardDataText() { return slot.text; }

int64_t CardDataNumber() {
    const String& t = slot.text;
    int i = 0;
    while (i < t.Length() && !std::isdigit(t.Byte(i))) ++i;
    if (i == t.Length()) return 0;
    const bool negative = i > 0 && t[i - 1] == '-';
    int end = i;
    while (end < t.Length() && std::isdigit(t.Byte(end))) ++end;
    if (!negative && end - i > 9) i = end - 9;
    // A long run with a sign saturates rather than overflowing.
    int64_t value = 0;
    for (int k = i; k < end; ++k) {
        if (value > (INT64_MAX - 9) / 10) {
            value = INT64_MAX;
            break;
        }
        value = value * 10 + (t[k] - '0');
    }
    return negative ? -value : value;
}

bool CardDataMatches(int mask) { return (slot.type & mask) != 0 || (slot.type & 1) != 0; }
bool CardDataIs(int mask) { return (slot.type & mask) != 0; }

void RememberTagCode(int64_t code) {
    for (RememberedTag& tag : Tags()) {
        if (tag.code == code) {
            tag.ticks = GetTicks();
            return;
        }
    }
    Tags().push_back({code, GetTicks()});
}

bool CardSourceSeen(int source) { return source >= 0 && source < kSources && sources[source]; }
void ClearCardSources() { std::memset(sources, 0, sizeof sources); }

bool CardEventRaised() { return card_event; }
void LowerCardEvent() { card_event = false; }
void SignalCardEvent() { card_event = true; }
void ForceCardEvents() {
    forced_events = kForcedEvents;
    card_event = true;
}
int& ForcedCardEvents() { return forced_events; }
