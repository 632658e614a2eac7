#include "data/rpn/locate.h"

#include "data/tables/table.h"

double LocateValue(int key, int reference, int field) {
    const Table* table = LocateTable(reference);
    if (!table) return 0;
    const FieldDef* def = table->FieldAt(field);
    if (!def || def->memory_type == MemoryType::Calculated) return 0;
    // A table without a leading integer key has no records by code.
    if (table->FieldCount() == 0 || table->FieldAt(0)->memory_type != MemoryType::Integer) return 0;
    const uint8_t* record = table->FindByCode(key);
    if (!record) return 0;
    return table->GetFieldAs(record, field, ValueKind::Double).Double();
}
