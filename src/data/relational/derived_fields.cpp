/*
 * Cuts comma lists into items and collects the fields of a result table. Add turns each source
 * field into a stored column with a name of its own and answers its position, and Build lays out
 * the collected fields and makes the definition. Build moves the list out, so it comes last, once
 * per object.
 */
#include "data/relational/derived_fields.h"

#include "foundation/text/string.h"

// The items are views into text, which must outlive them. "a,,b" gives "a", an empty item and "b",
// while "a," gives only "a". Blanks after an item stay: "a , b" gives "a " and "b". Items beyond
// the limit are dropped without a message.
std::vector<std::string_view> SplitCommaList(std::string_view text) {
    std::vector<std::string_view> items;
    size_t at = 0;
    while (static_cast<int>(items.size()) < kMaxListItems) {
        while (at < text.size() && static_cast<unsigned char>(text[at]) <= ' ') ++at;
        if (at >= text.size()) break;
        const size_t comma = text.find(',', at);
        const size_t end = comma == std::string_view::npos ? text.size() : comma;
        items.push_back(text.substr(at, end - at));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return items;
}

bool DerivedFields::IsPlaced(std::string_view name) const {
    for (const FieldDef& field : fields_) {
        // The comparison is exact, so names that differ only in case count as different.
        if (field.name.View() == name) return true;
    }
    return false;
}

int DerivedFields::Add(const TableDef& source, const FieldDef& field) {
    FieldDef copy = field;
    if (copy.memory_type == MemoryType::Calculated) {
        copy.type = FieldType::Number;
        copy.memory_type = MemoryType::Double;
        copy.decimal = 2;
        copy.program.reset();
    }
    const String base = source.Name().IsEmpty()
                            ? field.name
                            : String::Format("%s.%s", source.Name().CStr(), field.name.CStr());
    copy.SetName(base.View());
    // Taken after SetName, so the name as stored is checked and not the one passed in. The view
    // points into copy.name, so it must not be used once that is replaced below.
    const std::string_view name = copy.name.View();
    if (IsPlaced(name)) {
        const size_t dot = name.rfind('.');
        // Numbering starts at 2, as the first holder keeps the plain name: a second "a.b" becomes
        // "a2.b" and a third "a3.b", while a second "x" becomes "x2".
        for (int number = 2;; ++number) {
            const String candidate =
                dot == std::string_view::npos
                    ? String::Format("%.*s%d", static_cast<int>(name.size()), name.data(), number)
                    : String::Format("%.*s%d.%.*s", static_cast<int>(dot), name.data(), number,
                                     static_cast<int>(name.size() - dot - 1), name.data() + dot + 1);
            FieldDef probe;
            probe.SetName(candidate.View());
            if (!IsPlaced(probe.name.View())) {
                copy.name = probe.name;
                break;
            }
        }
    }
    fields_.push_back(std::move(copy));
    return static_cast<int>(fields_.size()) - 1;
}

std::shared_ptr<const TableDef> DerivedFields::Build() {
    // Fields() lets callers change a field after Add, so memory types are derived again before the
    // layout is made.
    for (FieldDef& field : fields_) field.DeriveMemoryType();
    TableDef::LayOutDerived(fields_);
    return std::make_shared<const TableDef>(std::string_view(), std::move(fields_));
}
