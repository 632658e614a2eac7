// Calculated fields added to a table from an expression text or a compiled program.
#include <cstdlib>
#include <cstring>

#include "data/relational/derived_fields.h"
#include "data/rpn/rpn_program.h"
#include "data/tables/table.h"
#include "foundation/messages/message_queue.h"

namespace {

// Beyond this many words no further item may start (a constant takes five).
constexpr int kMaxWordsBeforeItem = 122;
// A longer item is cut to this length before it is looked up, not refused.
constexpr size_t kMaxItemLength = 91;

Table Refuse(const char* message) {
    QueueError(ErrorType::Database, message);
    return Table();
}

// The item as a complete double, or nullopt.
std::optional<double> AsNumber(const String& item) {
    // strtod would take an empty text for a complete 0, since it stops at the terminator at once.
    if (item.IsEmpty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(item.CStr(), &end);
    // Anything left over rejects the item: 12.5 is a number, 12x is not.
    if (*end != '\0') return std::nullopt;
    return value;
}

}  // namespace

Table Table::AddProgramField(std::string_view name, std::span<const uint16_t> words) const {
    std::optional<RpnProgram> program = ValidateProgram(words);
    if (!program) return Refuse("RPNFIELD: Invalid expression");
    std::vector<FieldDef> fields(Definition().Fields().begin(), Definition().Fields().end());
    FieldDef field;
    field.SetName(name);
    field.type = FieldType::Calculated;
    field.memory_type = MemoryType::Calculated;
    field.size = 16;
    field.decimal = 2;
    // The field has no bytes in the record, hence no offset; the record size stays as it was and
    // the records can be shared.
    field.offset = -1;
    field.program = std::make_shared<const RpnProgram>(*program);
    fields.push_back(std::move(field));
    auto definition = std::make_shared<const TableDef>(Name().View(), std::move(fields), RecordSize());
    return Table(std::move(definition), std::vector<RecordRef>(Records().begin(), Records().end()),
                 IsSorted());
}

Table AddRPNField(const Table& table, std::string_view name, std::string_view expression) {
    const std::vector<std::string_view> items = SplitCommaList(expression);
    if (items.empty()) return Refuse("AddRPNField: invalid operation string");
    std::vector<uint16_t> words;
    for (std::string_view raw : items) {
        // A constant starting at 122 words ends at 127, within the 128 that ValidateProgram
        // accepts.
        if (static_cast<int>(words.size()) > kMaxWordsBeforeItem)
            return Refuse("RPNFIELD: Expression too big");
        const String item(raw.substr(0, std::min(raw.size(), kMaxItemLength)));
        // Operations are tried first, then numbers, then fields, so a field called ABS or 1e3
        // cannot be reached by its name.
        if (const std::optional<RpnOperation> operation = FindOperation(item.View())) {
            words.push_back(static_cast<uint16_t>(*operation));
            continue;
        }
        if (const std::optional<double> number = AsNumber(item)) {
            uint16_t parts[4];
            // The double's bytes are split in memory order, the way EvaluateProgram copies them
            // back.
            std::memcpy(parts, &*number, sizeof parts);
            words.push_back(RpnProgram::kConstant);
            words.insert(words.end(), parts, parts + 4);
            continue;
        }
        std::string_view field_name = item.View();
        long position = 0;
        if (const size_t colon = field_name.find(':'); colon != std::string_view::npos) {
            // A suffix of :3 selects the text from character 3, counted from 0; for a text field
            // at offset 20 that gives 23. A suffix without digits counts as 0, and fields of other
            // types ignore it.
            position = std::strtol(String(field_name.substr(colon + 1)).CStr(), nullptr, 10);
            field_name = field_name.substr(0, colon);
        }
        const std::optional<int> index = table.FindField(field_name);
        if (!index) return Refuse("AddRPNField: invalid operation");
        const FieldDef& field = *table.FieldAt(*index);
        // Operands are read from record bytes, and a calculated field has none.
        if (field.memory_type == MemoryType::Calculated) return Refuse("AddRPNField: Invalid field type");
        int offset = field.offset;
        // A character position outside the text reads the terminator, which is the number 0.
        if (field.memory_type == MemoryType::Text)
            offset += position >= 0 && position < field.size ? position : field.size;
        // The limit 0x3FFE keeps the largest double operand at 0x7FFE, just below the constant
        // marker 0x7FFF.
        if (offset < 0 || offset > RpnProgram::kMaxOffset) return Refuse("AddRPNField: Invalid field type");
        const uint16_t base = field.memory_type == MemoryType::Double ? RpnProgram::kDoubleAt
                              : field.memory_type == MemoryType::Text ? RpnProgram::kTextNumberAt
                                                                      : RpnProgram::kIntegerAt;
        words.push_back(static_cast<uint16_t>(base + offset));
    }
    // Stack balance is not checked above; AddProgramField refuses a program such as a lone ADD.
    return table.AddProgramField(name, words);
}
