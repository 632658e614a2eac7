#include "data/exchange/packet_table.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/codepage/code_pages.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"

namespace {

constexpr int kIntegerWidth = 10;
constexpr int kFloatDecimals = 10;
constexpr int kDefaultTextWidth = 64;
// The most characters of a refused value that its error shows.
constexpr int kShownValueLength = 40;

// The field that a metadata child describes; nullopt for a type text the packets do not use.
std::optional<FieldDef> FieldOfMetadata(const XmlNode& child) {
    const String type = child.Text();
    FieldDef field;
    field.SetName(child.Name().View());
    switch (type.IsEmpty() ? '\0' : type.View()[0]) {
        case 'I':
        case 'i':
            field.type = FieldType::Number;
            field.size = kIntegerWidth;
            break;
        case 'F':
        case 'f':
            field.type = FieldType::Number;
            field.size = kIntegerWidth;
            field.decimal = kFloatDecimals;
            break;
        case 'D':
        case 'd':
            field.type = FieldType::Date;
            field.size = 10;
            break;
        case 'S':
        case 's': {
            const int open = type.Find("(");
            const int width = open >= 0 ? std::atoi(type.CStr() + open + 1) : 0;
            field.type = FieldType::Text;
            field.size = static_cast<int16_t>(width > 0 && width < 4000 ? width : kDefaultTextWidth);
            break;
        }
        default:
            return std::nullopt;
    }
    field.DeriveMemoryType();
    return field;
}

// Whether an integer field's text is a date "yyyy-mm-dd" rather than a number.
bool LooksLikeDate(std::string_view text) {
    return text.size() > 4 && text[0] >= '0' && text[0] <= '9' && text[4] == '-';
}

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An integer field's text: decimal (a leading 0 changes nothing), or hexadecimal after "0x", with
// an optional sign; an empty text is 0. nullopt for anything else, or a number that a 32-bit field
// cannot hold (a hexadecimal one without a sign may use all 32 bits, as flag words do).
std::optional<int32_t> PacketInteger(std::string_view text) {
    text = Trimmed(text);
    if (text.empty()) return 0;
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') text.remove_prefix(1);
    const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hexadecimal) text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (IsDigit(c))
            digit = c - '0';
        else if (hexadecimal && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hexadecimal && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * (hexadecimal ? 16 : 10) + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (hexadecimal && !negative) return static_cast<int32_t>(static_cast<uint32_t>(value));
    if (value > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
}

// A floating field's text: a decimal number with a point, optionally an exponent ("2.50", "-3",
// ".5", "1e3"); an empty text is 0. nullopt for anything else ("2,50", "inf", "0x1p3").
std::optional<double> PacketDecimal(std::string_view text) {
    text = Trimmed(text);
    if (text.empty()) return 0.0;
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        return i - start;
    };
    if (text[i] == '-' || text[i] == '+') ++i;
    size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        if (digits() == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Stores the value text into the record's field; false (the field untouched) when a number field's
// text is not a number in the field's form.
bool StoreValue(const Table& table, uint8_t* record, int index, const String& text) {
    const FieldDef& field = *table.FieldAt(index);
    switch (field.memory_type) {
        case MemoryType::Text: {
            String value = Utf8ToProgram(text.View());
            if (value.Length() > field.size) value = value.Mid(0, field.size);
            value.Trim();
            table.SetText(record, index, value.View());
            break;
        }
        case MemoryType::Integer: {
            const std::optional<int32_t> value = LooksLikeDate(text.View())
                                                     ? std::optional<int32_t>(ParseDateDashed(text.View()))
                                                     : PacketInteger(text.View());
            if (!value) return false;
            if (field.type == FieldType::Date)
                table.SetDay(record, index, *value);
            else
                table.SetInt(record, index, *value);
            break;
        }
        case MemoryType::Double: {
            const std::optional<double> value = PacketDecimal(text.View());
            if (!value) return false;
            table.SetDouble(record, index, *value);
            break;
        }
        case MemoryType::Calculated:
            break;
    }
    return true;
}

// The rows of a table packet: those of "rowset", or the packet's own children when its second
// child is a row.
XmlNode* RowsOf(XmlNode& packet) {
    if (XmlNode* second = packet.Child(1); second && second->Name().CompareNoCase(String("row")) == 0)
        return &packet;
    return packet.Find("rowset");
}

const char* MetadataType(const FieldDef& field) {
    switch (field.type) {
        case FieldType::Text:
            return nullptr;
        case FieldType::Date:
            return "DATE";
        case FieldType::Calculated:
            return "FLOAT";
        default:
            return field.decimal != 0 ? "FLOAT" : "INTEGER";
    }
}

}  // namespace

std::optional<String> PacketPhrase() {
    String phrase = ProgramSettings.GetText("PacketPhrase");
    if (phrase.IsEmpty()) return std::nullopt;
    return phrase;
}

PacketHash::PacketHash(std::string_view phrase, std::string_view partner, std::string_view valid_thru) {
    String seed = String::Format("%.*s~%.*s~%.*s", static_cast<int>(phrase.size()), phrase.data(),
                                 static_cast<int>(partner.size()), partner.data(),
                                 static_cast<int>(valid_thru.size()), valid_thru.data());
    context_.Update(Md5HexOfBuffer(seed.View()).View());
}

PacketLoad LoadDataPacketTable(Table& table, XmlNode& packet, bool verify, bool drop_rows) {
    table.Clear();
    std::optional<PacketHash> hash;
    const XmlNode* signature = nullptr;
    if (verify) {
        signature = packet.Find("signature");
        if (!signature) {
            Log(LogCategory::Debug, 3, "Packet '%s' has no signature", packet.Name().CStr());
            return PacketLoad::Refused;
        }
        std::optional<String> phrase = PacketPhrase();
        if (!phrase) {
            Log(LogCategory::Debug, 1, "Packet '%s' refused: no integrity phrase is set (PacketPhrase)",
                packet.Name().CStr());
            return PacketLoad::Refused;
        }
        hash.emplace(phrase->View(), signature->GetText("partnerid", "").View(),
                     signature->GetText("validthru", "").View());
    }

    const XmlNode* metadata = packet.Find("metadata");
    if (!metadata) {
        Log(LogCategory::Debug, 3, "Packet '%s' has no metadata", packet.Name().CStr());
        return PacketLoad::Refused;
    }
    std::vector<FieldDef> fields;
    for (const auto& child : metadata->Children()) {
        std::optional<FieldDef> field = FieldOfMetadata(*child);
        if (!field) {
            Log(LogCategory::Debug, 3, "Packet '%s': unknown type '%s' of field '%s'", packet.Name().CStr(),
                child->Text().CStr(), child->Name().CStr());
            return PacketLoad::Refused;
        }
        fields.push_back(std::move(*field));
    }
    TableDef::LayOutDerived(fields);
    table.Assign(Table(std::make_shared<const TableDef>(packet.Name().View(), std::move(fields))), false);

    std::vector<RecordRef> records;
    int row_number = 0;
    int refused_rows = 0;
    String first_refusal;
    if (XmlNode* rows = RowsOf(packet)) {
        records.reserve(static_cast<size_t>(rows->ChildCount()));
        for (const auto& row : rows->Children()) {
            if (row->Name().CompareNoCase(String("row")) != 0) continue;
            ++row_number;
            RecordRef record = RecordRef::Make(nullptr, table.RecordSize());
            record->SetChanged(true);
            bool refused = false;
            for (const auto& value : row->Children()) {
                const String text = value->Text();
                if (hash) hash->AddValue(text.View());
                // A refused row's later values still count for the integrity value.
                if (refused) continue;
                std::optional<int> field = table.FindField(value->Name().View());
                if (!field) {
                    Log(LogCategory::Debug, 3, "Field name '%s' doesn't exist in table metadata",
                        value->Name().CStr());
                    break;
                }
                if (StoreValue(table, record->Bytes(), *field, text)) continue;
                // A number read from its start would be another number than the one meant ("2,50"
                // is not 2): the row is left out, and whoever imports is told which one.
                refused = true;
                const FieldDef& definition = *table.FieldAt(*field);
                String shown = Utf8ToProgram(text.View());
                if (shown.Length() > kShownValueLength) shown = shown.Mid(0, kShownValueLength);
                const String refusal = TranslateFormat(
                    "Table %s, row %d: field %s holds \"%s\", which is not %s. The row was not imported.",
                    packet.Name().CStr(), row_number, value->Name().CStr(), shown.CStr(),
                    definition.memory_type == MemoryType::Double ? Translate("a decimal number")
                    : definition.type == FieldType::Date         ? Translate("a date or a whole number")
                                                                 : Translate("a whole number"));
                Log(LogCategory::Debug, 1, "%s", refusal.CStr());
                if (refused_rows++ == 0) first_refusal = refusal;
            }
            if (!refused) records.push_back(std::move(record));
            if (drop_rows) row->FreeContent(true);
        }
    }
    if (refused_rows == 1) QueueError(ErrorType::Database, first_refusal.CStr());
    if (refused_rows > 1) {
        const String text = TranslateFormat("%s\n%d rows of table %s were not imported.",
                                            first_refusal.CStr(), refused_rows, packet.Name().CStr());
        QueueError(ErrorType::Database, text.CStr());
    }
    // Packet tables have no key fields, so their rows are never compared for duplicates: every row
    // is a record of its own.
    table.SetRecords(std::move(records), true);

    if (hash) {
        const String computed = hash->Final();
        if (computed != signature->GetText("hash", "")) {
            table.Clear();
            Log(LogCategory::Debug, 3, "Hash mismatch!");
            Log(LogCategory::Debug, 1, "Packet '%s' refused: its integrity value does not match its rows",
                packet.Name().CStr());
            return PacketLoad::Refused;
        }
    }
    return PacketLoad::Loaded;
}

String PacketValueText(const Table& table, const void* record, int index) {
    const FieldDef& field = *table.FieldAt(index);
    if (field.type == FieldType::Date) return FormatDateYmd(table.GetDay(record, index));
    switch (field.memory_type) {
        case MemoryType::Text:
            return ToUtf8(table.GetText(record, index).View());
        case MemoryType::Integer:
            return String::Format("%d", table.GetInt(record, index));
        case MemoryType::Double:
            return String::Format("%.*f", static_cast<int>(field.decimal), table.GetDouble(record, index));
        case MemoryType::Calculated:
            return String::Format("%.10g", table.GetDouble(record, index));
    }
    return String();
}

void TableToPacketNode(const Table& table, XmlNode& node, PacketHash* hash) {
    XmlNode* metadata = node.AddElement("metadata");
    for (int i = 0; i < table.FieldCount(); ++i) {
        const FieldDef& field = *table.FieldAt(i);
        const char* type = MetadataType(field);
        const String text = type ? String(type) : String::Format("STRING(%d)", static_cast<int>(field.size));
        metadata->AddText(table.Definition().FieldShortName(i), text.CStr());
    }
    XmlNode* rowset = node.AddElement("rowset");
    for (const RecordRef& record : table.Records()) {
        XmlNode* row = rowset->AddElement("row");
        for (int i = 0; i < table.FieldCount(); ++i) {
            const String text = PacketValueText(table, record.Bytes(), i);
            if (hash) hash->AddValue(text.View());
            row->AddText(table.Definition().FieldShortName(i), text.CStr());
        }
    }
}

void RecordToNode(const Table& table, const void* record, XmlNode& node) {
    for (int i = 0; i < table.FieldCount(); ++i)
        node.AddText(table.Definition().FieldShortName(i), PacketValueText(table, record, i).CStr());
}

void NodeToRecord(const Table& table, const XmlNode& node, void* record) {
    for (const auto& child : node.Children())
        if (std::optional<int> field = table.FindField(child->Name().View()))
            (void)StoreValue(table, static_cast<uint8_t*>(record), *field, child->Text());
}
