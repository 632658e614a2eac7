#include "data/catalogue/data_dictionary.h"

#include <string_view>

#include "data/catalogue/catalogue.h"

namespace {

constexpr const char* kIntroduction = R"(# Data dictionary

Every table of the record database, with its fields in the order of the columns of its file.
This file is generated from the declarations in `src/data/catalogue/`: after changing one, run
`build/tools/datadict docs/data-dictionary.md`. A unit test fails while the two differ.

## Legend

A field line reads `name TYPE width[.decimals]`, then its offset in the record in memory (`@n`),
then its meaning.

| Type | Holds | In memory | Characters in the file |
|---|---|---|---|
| C | text, left-aligned and padded with blanks | width + 1 bytes, NUL-terminated | width |
| D | date, written month/day/year | 32-bit day number | always 10 |
| E | integer; a value too long for the width is written in base-128 digits | 32-bit integer | width |
| L | logical, T or F | 32-bit 0 or 1 | always 1 |
| M | money | double with decimals, else 32-bit integer | width + 1 + decimals with decimals, else width |
| N | number | as M | as M |

- With decimals, the width counts only what stands before the point, minus sign included: `N 9.2`
  takes 12 characters. Type X (calculated) occurs only in query results and is never stored.
- **key** marks a key field. Keys compare in field order, and a lookup by key takes their values in
  that order.
- `→ table.field` is a relation. `→ param TYPE` means the `code` of the `orvttprm` record with that
  `param_type`; an integer is compared as its decimal text.
- "also called" gives another name that people use for a field. Only the first name exists in the
  table.
- "further fields, unused" are columns that nothing reads or writes, declared last as `unused1` and
  on, each `C 1`, and left blank. To put one to use, rename and retype it in its declaration.
- Files: table `x` is registered as `files.data.x` and stored in `files\data\x.000`; an alias `y`
  registers the same table as `files.data.y`. The tables with a point in their name give their own
  file.
- A table with a code is a day table: the day close writes it to
  `files\export\<code>yymmdd0.<zone>` and empties it. Tables without a code keep their records from
  day to day.
- Record in memory: fields follow in file order from offset 0; every field other than a text
  (doubles too) starts at a multiple of 4, and the size is rounded up to a multiple of 4; padding is
  zero. Only `fdocheader` departs from this. Record bytes travel in the journal and in messages, so
  no layout may change once files exist.
- Common values: client 999999 is "no client"; payment method 1 is cash; a price level 1 to 5 picks
  `price1` to `price5`; times of day are "HH:MM"; timestamps are seconds of the program's local
  clock.
)";

constexpr std::string_view kUnusedMeaning = "unused";

void AppendHeading(String& out, const CatalogueTable& table) {
    out.AppendFormat("\n### %s (", table.name);
    if (*table.code) out.AppendFormat("code %s; ", table.code);
    if (table.alias) out.AppendFormat("alias %s; ", table.alias);
    out += "key ";
    bool first = true;
    for (const FieldSpec& field : table.fields) {
        if (!field.primary_key) continue;
        out.AppendFormat("%s%.*s", first ? "" : ", ", static_cast<int>(field.name.size()), field.name.data());
        first = false;
    }
    if (first) out += "none";
    out.AppendFormat("; %zu field%s; %d bytes)\n", table.fields.size(), table.fields.size() == 1 ? "" : "s",
                     table.record_size);
}

void AppendRelation(String& out, const FieldRelation& relation) {
    if (!relation.table) return;
    const std::string_view table = relation.table;
    const std::string_view field = relation.field ? relation.field : "";
    const std::string_view on_field = relation.on_field ? relation.on_field : "";
    if (table == "param" && field == "code" && on_field == "param_type") {
        out.AppendFormat("; → param %s", relation.on_value);
    } else if (!on_field.empty()) {
        out.AppendFormat("; → %s.%s where %s is \"%s\"", relation.table, relation.field, relation.on_field,
                         relation.on_value ? relation.on_value : "");
    } else {
        out.AppendFormat("; → %s.%s", relation.table, relation.field);
    }
}

void AppendField(String& out, const FieldSpec& field) {
    out.AppendFormat("- `%.*s %c %d", static_cast<int>(field.name.size()), field.name.data(),
                     static_cast<char>(field.type), field.size);
    if (field.decimal != 0) out.AppendFormat(".%d", field.decimal);
    out += "`";
    if (field.primary_key) out += " **key**";
    out.AppendFormat(" @%d", field.offset);
    if (field.meaning && *field.meaning) out.AppendFormat("; %s", field.meaning);
    AppendRelation(out, field.relation);
    out += "\n";
}

void AppendTable(String& out, const CatalogueTable& table) {
    AppendHeading(out, table);
    if (*table.description) out.AppendFormat("%s\n", table.description);
    if (!table.stored) out += "Held in memory only; no file.\n";
    const auto& fields = table.fields;
    size_t i = 0;
    while (i < fields.size()) {
        if (fields[i].meaning == kUnusedMeaning) {
            size_t end = i;
            while (end < fields.size() && fields[end].meaning == kUnusedMeaning) ++end;
            const size_t count = end - i;
            out.AppendFormat("- %zu further field%s, unused\n", count, count == 1 ? "" : "s");
            i = end;
            continue;
        }
        AppendField(out, fields[i]);
        ++i;
    }
    if (*table.notes) out.AppendFormat("\n%s\n", table.notes);
}

}  // namespace

String DataDictionaryMarkdown() {
    String out = kIntroduction;
    bool have_section = false;
    CatalogueSection section{};
    for (const CatalogueTable& table : CatalogueTables()) {
        if (!have_section || table.section != section) {
            section = table.section;
            have_section = true;
            out.AppendFormat("\n## %s\n", CatalogueSectionTitle(section));
        }
        AppendTable(out, table);
    }
    return out;
}
