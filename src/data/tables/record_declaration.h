#pragma once
// Typed records. A table is declared once, as a list of its fields in file order:
//
//   #define PRODUCT_FIELDS(F)
//       F(code, 'N', 6, 0, kKey, kNoRelation, "product code")
//       F(price1, 'M', 10, 4, kData, kNoRelation, "price at level 1")
//   ORVANTO_RECORD(ProductRecord, "orvtmart", PRODUCT_FIELDS)
//
// which gives both the struct that code uses (product.price1 is a double) and its field list,
// RecordFields<ProductRecord>::kFields, from which the table's definition is built. Record bytes
// travel in the journal and in messages, so the layout is a format: fields follow in file order,
// texts take size + 1 bytes, every other value starts at a multiple of 4 (doubles too), the size
// is a multiple of 4 and padding is zero. Each declaration checks that layout at compile time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "data/tables/field_def.h"

// The C++ type of a field's value in a record.
template <char Type, int Size, int Decimal>
using FieldStorage =
    std::conditional_t<Type == 'C', char[Size + 1],
                       std::conditional_t<(Type == 'M' || Type == 'N') && Decimal != 0, double, int32_t>>;

// Specialised by ORVANTO_RECORD: kFields is the record's field list in file order.
template <class Record>
struct RecordFields;

template <class Record>
constexpr std::span<const FieldSpec> FieldsOf() {
    return RecordFields<Record>::kFields;
}

// True when the declared offsets follow the record layout rule above and the struct has the size
// it gives.
constexpr bool FollowsRecordLayout(std::span<const FieldSpec> fields, size_t struct_size) {
    int offset = 0;
    for (const FieldSpec& field : fields) {
        const MemoryType memory_type = DeriveMemoryType(field.type, field.decimal);
        if (memory_type == MemoryType::Calculated) return false;
        if (memory_type != MemoryType::Text) offset = (offset + 3) & ~3;
        if (field.offset != offset) return false;
        offset += MemoryTypeSize(memory_type, field.size);
    }
    return static_cast<size_t>((offset + 3) & ~3) == struct_size;
}

#define ORVANTO_RECORD_MEMBER(member, type, size, decimal, key, relation, meaning) \
    FieldStorage<type, size, decimal> member;

#define ORVANTO_RECORD_FIELD(member, type, size, decimal, key, relation, meaning) \
    FieldSpec{FieldNameOfMember(#member),                                         \
              static_cast<FieldType>(type),                                       \
              key,                                                                \
              size,                                                               \
              decimal,                                                            \
              static_cast<int32_t>(offsetof(Record, member)),                     \
              relation,                                                           \
              meaning},

// The field list of a struct declared by hand (for a record whose stored layout departs from the
// rule, which must then be checked by the caller).
#define ORVANTO_RECORD_FIELDS(Struct, FIELDS)                                  \
    template <>                                                                \
    struct RecordFields<Struct> {                                              \
        using Record = Struct;                                                 \
        static constexpr FieldSpec kFields[] = {FIELDS(ORVANTO_RECORD_FIELD)}; \
    };

// Declares the struct of a table's record (zero-filled on construction, padding included), its
// field list, and checks its layout.
#define ORVANTO_RECORD(Struct, table_name, FIELDS)                                      \
    _Pragma("pack(push, 4)") struct alignas(4) Struct {                                 \
        static constexpr const char* kTableName = table_name;                           \
        FIELDS(ORVANTO_RECORD_MEMBER)                                                   \
        Struct() noexcept { std::memset(static_cast<void*>(this), 0, sizeof(Struct)); } \
    };                                                                                  \
    _Pragma("pack(pop)") static_assert(std::is_trivially_copyable_v<Struct>);           \
    ORVANTO_RECORD_FIELDS(Struct, FIELDS)                                               \
    static_assert(FollowsRecordLayout(RecordFields<Struct>::kFields, sizeof(Struct)),   \
                  #Struct " does not follow the record layout");
