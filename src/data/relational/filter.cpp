// FILTER and FILTER IN / NOT IN.
#include <algorithm>
#include <compare>
#include <cstdlib>

#include "data/relational/field_read.h"
#include "data/tables/table.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/messages/message_queue.h"
#include "foundation/text/string.h"

namespace {

// Selects the records of a table by comparing one field with a constant or with another field, or
// by looking its value up among the values of a field in a second table. For a comparison, the
// operator becomes a bit mask and each record yields one outcome bit; the record stays when the
// two overlap. For membership, the second table's values are sorted once and searched by binary
// search. Both ways scan in table order, so a result keeps its source's sorted flag. Refusals
// queue an error; methods that return a table then return an empty one.
constexpr int kMaxComparedText = 127;

// The outcomes a comparison operator accepts: bit 1 less, 2 equal, 4 greater (the code plus one).
std::optional<int> OutcomeMask(int operation) {
    // Operators arrive either as a character or as a code from 0 to 5, and characters are first
    // turned into codes. Code plus one is the mask: '<' gives 0 and mask 1, '!' gives 4 and mask 5
    // (less or greater), while code 2 gives mask 3 (less or equal).
    switch (operation) {
        case '<':
            operation = 0;
            break;
        case '=':
            operation = 1;
            break;
        case '>':
            operation = 3;
            break;
        case '!':
            operation = 4;
            break;
        default:
            break;
    }
    // Other characters keep their own value, which is above 5, so they are refused here along with
    // codes out of range.
    if (operation < 0 || operation > 5) return std::nullopt;
    return operation + 1;
}

int OutcomeBit(std::strong_ordering order) { return order < 0 ? 1 : order == 0 ? 2 : 4; }
int OutcomeBit(std::partial_ordering order) {
    return order < 0 ? 1 : order == 0 ? 2 : order > 0 ? 4 : 0;  // NaN matches nothing
}
int OutcomeBit(int collate) { return collate < 0 ? 1 : collate == 0 ? 2 : 4; }

std::string_view Prefix(std::string_view text, size_t length) {
    return text.substr(0, std::min(text.size(), length));
}

Table EmptyResult(const char* message) {
    QueueError(ErrorType::Database, message);
    return Table();
}

// How each record's value compares with the operand.
struct Comparison {
    // The table and field definitions are borrowed, so a Comparison must not outlive the table it
    // was made for.
    const Table& table;
    const FieldDef& left;
    const FieldDef* right = nullptr;  // the operand's field, or null for a constant
    double constant_double = 0;
    int64_t constant_int = 0;
    // A view into text owned by the caller, which has to stay alive while records are compared.
    std::string_view constant_text;

    // Returns exactly one outcome bit, or 0 for a record that no operator can accept. The left
    // field's kind decides how both sides are read, so a text must already be paired with a text;
    // Matches refuses mixed pairs before its loop.
    int Outcome(const uint8_t* record) const {
        const int size = table.RecordSize();
        if (right) {
            switch (left.memory_type) {
                case MemoryType::Calculated:
                case MemoryType::Double:
                    return OutcomeBit(FieldAsDouble(record, size, left) <=>
                                      FieldAsDouble(record, size, *right));
                case MemoryType::Text:
                    // Only the right text is cut, to 127 bytes; the left one is compared at its
                    // full stored length.
                    return OutcomeBit(CollateCompare(StoredText(record, left),
                                                     Prefix(StoredText(record, *right), kMaxComparedText)));
                case MemoryType::Integer: {
                    // Comparing in 64 bits keeps a large right value from wrapping into the int32
                    // range. A right value of 2.5 rounds to 3, so an integer field holding 3
                    // counts as equal to it.
                    const int64_t other = right->memory_type == MemoryType::Integer
                                              ? StoredInt(record, *right)
                                              : RoundedInt64(FieldAsDouble(record, size, *right));
                    return OutcomeBit(int64_t{StoredInt(record, left)} <=> other);
                }
            }
            return 0;
        }
        switch (left.memory_type) {
            case MemoryType::Integer:
                return OutcomeBit(int64_t{StoredInt(record, left)} <=> constant_int);
            case MemoryType::Text:
                return OutcomeBit(CollateCompare(StoredText(record, left), constant_text));
            default:
                // Double and Calculated fields come here; both are read as doubles and compared
                // without any tolerance.
                return OutcomeBit(FieldAsDouble(record, size, left) <=> constant_double);
        }
    }
};

// The matching records of table, in table order; nullopt after a refusal (already queued).
std::optional<std::vector<RecordRef>> Matches(const Table& table, std::string_view field_name, int operation,
                                              std::string_view operand, FilterOperand kind) {
    const std::optional<int> mask = OutcomeMask(operation);
    if (!mask) {
        QueueError(ErrorType::Database, "FILTER: Invalid operation");
        return std::nullopt;
    }
    const std::optional<int> field = table.Definition().FieldIndexOrReport("FILTER", field_name);
    if (!field) return std::nullopt;
    Comparison comparison{table, *table.FieldAt(*field), nullptr, 0, 0, {}};
    // An owned copy gives strtod a terminated string, which a string_view does not promise. It
    // also backs constant_text, so it must live until the record loop is done.
    const String operand_text(operand);
    // With this kind a field name wins over a constant of the same spelling; an operand that names
    // no field falls through to the constant.
    if (kind == FilterOperand::FieldOrConstant) {
        if (const std::optional<int> other = table.FindField(operand))
            comparison.right = table.FieldAt(*other);
    }
    if (comparison.right) {
        const bool left_text = comparison.left.memory_type == MemoryType::Text;
        const bool right_text = comparison.right->memory_type == MemoryType::Text;
        // Integer, Double and Calculated fields may be mixed freely; only a text against a
        // non-text is refused.
        if (left_text != right_text) {
            QueueError(ErrorType::Database, "FILTER: Fields can not have different types");
            return std::nullopt;
        }
    } else {
        // All three forms are prepared once, and Outcome picks the one that suits the left field.
        // An operand that does not begin with a number becomes 0 for numeric fields.
        comparison.constant_double = std::strtod(operand_text.CStr(), nullptr);
        comparison.constant_int = RoundedInt64(comparison.constant_double);
        comparison.constant_text = operand_text.View();
    }
    std::vector<RecordRef> kept;
    kept.reserve(table.Count() / 2);
    for (const RecordRef& record : table.Records()) {
        // With mask 3 (less or equal), outcomes 1 and 2 keep the record and 4 drops it. An outcome
        // of 0 fails every mask, "not equal" included.
        if (comparison.Outcome(record.Bytes()) & *mask) kept.push_back(record);
    }
    return kept;
}

// One field's value, held in its kind, for the membership search.
struct Member {
    // Selects which one of the three values below is meaningful; the other two stay at their
    // defaults.
    MemoryType type;
    int32_t integer = 0;
    double number = 0;
    // Points into the record's own bytes, so the record must outlive the Member.
    std::string_view text;

    static Member Of(const uint8_t* record, int record_size, const FieldDef& field) {
        switch (field.memory_type) {
            case MemoryType::Integer:
                return {MemoryType::Integer, StoredInt(record, field), 0, {}};
            case MemoryType::Text:
                return {MemoryType::Text, 0, 0, StoredText(record, field)};
            default:
                // Calculated values are held as Double, which lets a calculated field be looked up
                // among stored doubles.
                return {MemoryType::Double, 0, FieldAsDouble(record, record_size, field), {}};
        }
    }
    // Integers by value, doubles exactly, texts byte by byte.
    std::weak_ordering operator<=>(const Member& other) const {
        // Only this side's type is examined, so both Members must be of one kind. Membership makes
        // sure of that before it builds any.
        switch (type) {
            case MemoryType::Integer:
                return integer <=> other.integer;
            case MemoryType::Text:
                return text <=> other.text;
            default:
                return number < other.number   ? std::weak_ordering::less
                       : other.number < number ? std::weak_ordering::greater
                                               : std::weak_ordering::equivalent;
        }
    }
    // A hand-written operator<=> does not bring an == with it, so equality is spelled out through
    // the ordering.
    bool operator==(const Member& other) const { return (*this <=> other) == 0; }
};

Table Membership(const Table& table, std::string_view field_name, const Table& other,
                 std::string_view other_name, bool keep_found) {
    const std::optional<int> field = table.Definition().FieldIndexOrReport("FILTER", field_name);
    if (!field) return Table();
    const std::optional<int> other_field = other.Definition().FieldIndexOrReport("FILTER", other_name);
    if (!other_field) return Table();
    const FieldDef& left = *table.FieldAt(*field);
    const FieldDef& right = *other.FieldAt(*other_field);
    // The restriction is one-sided: the field being filtered may be calculated, the field searched
    // may not.
    if (right.memory_type == MemoryType::Calculated)
        return EmptyResult("FILTER: can not filter against a calculated field");
    const MemoryType left_type =
        left.memory_type == MemoryType::Calculated ? MemoryType::Double : left.memory_type;
    // Kinds must agree exactly; unlike the comparison filter, an Integer is not converted to meet
    // a Double.
    if (left_type != right.memory_type) return EmptyResult("FILTER: Fields can not have different types");

    std::vector<Member> members;
    members.reserve(other.Count());
    for (const RecordRef& record : other.Records())
        members.push_back(Member::Of(record.Bytes(), other.RecordSize(), right));
    // The search below needs this order and must use the same comparison. Duplicates can stay,
    // since only presence is asked for.
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a < b; });

    std::vector<RecordRef> kept;
    for (const RecordRef& record : table.Records()) {
        const Member value = Member::Of(record.Bytes(), table.RecordSize(), left);
        const bool found = std::binary_search(members.begin(), members.end(), value,
                                              [](const Member& a, const Member& b) { return a < b; });
        // One test serves both directions: IN keeps the found, NOT IN the rest. When the other
        // table is empty nothing is found, so IN keeps no record and NOT IN keeps them all.
        if (found == keep_found) kept.push_back(record);
    }
    return Table(table.SharedDefinition(), std::move(kept), table.IsSorted());
}

}  // namespace

Table Table::Filter(std::string_view field, int operation, std::string_view operand,
                    FilterOperand kind) const {
    std::optional<std::vector<RecordRef>> kept = Matches(*this, field, operation, operand, kind);
    if (!kept) return Table();
    return Table(definition_, std::move(*kept), IsSorted());
}

// Goes through text so that one path parses all operands: 42 becomes "42" and is converted back in
// Matches.
Table Table::FilterInt(std::string_view field, int operation, int32_t value) const {
    return Filter(field, operation, String::Format("%d", value).View());
}

// Fifteen significant digits drop the noise of binary fractions: 0.30000000000000004 is passed on
// as "0.3".
Table Table::FilterDouble(std::string_view field, int operation, double value) const {
    return Filter(field, operation, String::Format("%.15g", value).View());
}

// After a refusal the table keeps its records and no change is counted, whereas Filter returns an
// empty table.
void Table::FilterInPlace(std::string_view field, int operation, std::string_view operand,
                          FilterOperand kind) {
    std::optional<std::vector<RecordRef>> kept = Matches(*this, field, operation, operand, kind);
    if (!kept) return;
    const bool sorted = IsSorted();
    // The record set may be rewritten only when this table is its sole holder and it is not the
    // common empty set. Otherwise other tables would see their records vanish.
    if (records_.use_count() == 1 && records_ != RecordSet::Empty()) {
        records_->records = std::move(*kept);
    } else {
        // A fresh set leaves the other holders untouched. It has to be given the sorted flag,
        // which the branch above keeps by reusing its set.
        records_ = std::make_shared<RecordSet>();
        records_->records = std::move(*kept);
        records_->sorted = sorted;
    }
    CountChange();
}

Table Table::FilterIn(std::string_view field, const Table& other, std::string_view other_field) const {
    return Membership(*this, field, other, other_field, true);
}

Table Table::FilterNotIn(std::string_view field, const Table& other, std::string_view other_field) const {
    return Membership(*this, field, other, other_field, false);
}
