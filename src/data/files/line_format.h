#pragma once
// The fixed-width text line of a record in a table file: the stored fields in field order, each in
// exactly its text width, then CR LF. Every line of a table has the same length, so a record can be
// rewritten in place at line × (length + 2). A value that has no room in its width is refused
// before it reaches a file (FieldThatDoesNotFit); written anyway, it fills its width with '*' and
// reads back as 0, and the line keeps its length.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "data/tables/table_def.h"
#include "foundation/text/string.h"

class LineFormat {
  public:
    static constexpr int kMaxLineBytes = 4095;

    explicit LineFormat(const TableDef& def);

    // Characters of one line without its CR LF.
    int LineLength() const { return line_length_; }

    // Appends the record's line and CR LF to out.
    void AppendLine(const void* record, String& out) const;
    String Line(const void* record) const;
    // True when both records give the same line.
    bool SameLine(const void* a, const void* b) const;
    // Index (in the definition) of the first stored field whose value has no room in its width.
    std::optional<int> FieldThatDoesNotFit(const void* record) const;
    // Fills the record (RecordSize() bytes, zeroed first) from a line without its CR LF; a shorter
    // line reads as if filled with NUL bytes, so its missing fields are empty or zero.
    void ReadLine(std::string_view line, void* record) const;

  private:
    struct StoredField {
        int index;
        FieldType type;
        MemoryType memory_type;
        int offset;
        int position;  // first character in the line
        int width;
        int size;
        int decimal;
    };
    void WriteField(const StoredField& field, const uint8_t* record, char* out) const;
    bool Fits(const StoredField& field, const uint8_t* record) const;
    void ReadField(const StoredField& field, const char* text, uint8_t* record) const;

    std::vector<StoredField> fields_;
    int line_length_ = 0;
    int record_size_ = 0;
};
